// The classes of job-order creation that the host creates by name, in the
// job-order library (zak_000).
#pragma once

#include "host/session/class_registry.h"

namespace joborder {

// Registers the library's classes with the class factory: zak_tvorba.
void registerCreationClasses(host::ClassRegistry& registry);
// Registers the library's classes of the steps of creation: job_tvorba,
// zapis_textu, urceni_koncoveho_odberatele and vyber_strediska.
void registerCreationStepClasses(host::ClassRegistry& registry);

}  // namespace joborder
