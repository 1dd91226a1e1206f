// The classes of the labour-rate library that the host creates by name.
#pragma once

#include "host/session/class_registry.h"

namespace discount {

// Registers the library's classes with the class factory: zak_sazby and
// zak_spec_sazby.
void registerRatesClasses(host::ClassRegistry& registry);

}  // namespace discount
