// The classes of the discount engine's library that the host creates by name.
#pragma once

#include "host/session/class_registry.h"

namespace discount {

// Registers the library's classes with the class factory: zak_slevy and
// akce_na_dily of library zak_slevy.
void registerEngineClasses(host::ClassRegistry& registry);

}  // namespace discount
