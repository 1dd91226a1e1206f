// The classes of the price-list import's library that the host creates by name.
#pragma once

#include "host/session/class_registry.h"

namespace importer {

// Registers the library's classes with the class factory: import_063_krs of
// library import_063_krs.
void registerImportClasses(host::ClassRegistry& registry);

}  // namespace importer
