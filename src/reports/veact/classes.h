// The classes of the VEACT export's library that the host creates by name.
#pragma once

#include "host/session/class_registry.h"

namespace reports::veact {

// Registers the library's classes with the class factory: the export
// veact_020 in its library veact_020.
void registerVeactClasses(host::ClassRegistry& registry);

}  // namespace reports::veact
