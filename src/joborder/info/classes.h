// The classes of the job-order information library (zak_000, kInfoLibrary)
// that the host creates by name.
#pragma once

#include "host/session/class_registry.h"

namespace joborder {

// Registers the library's classes with the class factory: the operation
// info, the text placeholders ("zastupne_texty") and the selection of closed
// job orders ("vyber_zakazek_vcetne_polozek").
void registerJobOrderInfoClasses(host::ClassRegistry& registry);

}  // namespace joborder
