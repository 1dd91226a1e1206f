// The classes of job-order creation that the host creates by name, in the
// job-order library (zak_000).
#pragma once

#include "host/session/class_registry.h"

namespace joborder {

// Registers the library's classes with the class factory: zak_tvorba.
void registerCreationClasses(host::ClassRegistry& registry);

}  // namespace joborder
