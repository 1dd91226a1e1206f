// The classes of the job-order item services, as the host creates them by
// name from the job-order library (zak_000).
#pragma once

#include "host/session/class_registry.h"
#include "joborder/library.h"

namespace joborder {

// Registers zapis_pozice, zmena_pozice, zmena_normy, zapis_volneho_vydeje, id_pozice,
// rezervace_dilu, zmena_dilu, kulancni_rozdeleni_pozice and
// kulancni_rozdeleni_materialu.
void registerItemClasses(host::ClassRegistry& registry);

}  // namespace joborder
