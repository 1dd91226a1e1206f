// The classes of the job-order item services, as the host creates them by
// name from the job-order library (zak_000).
#pragma once

#include "host/session/class_registry.h"

namespace joborder {

// The job-order library that the host creates the item services from.
inline constexpr const char* kItemsLibrary = "zak_000";

// Registers zapis_pozice, zmena_pozice, zmena_normy, zapis_volneho_vydeje and id_pozice.
void registerItemClasses(host::ClassRegistry& registry);

}  // namespace joborder
