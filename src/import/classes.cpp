#include "import/classes.h"

#include <memory>

#include "frame/module.h"
#include "import/import_063_krs.h"

namespace importer {

void registerImportClasses(host::ClassRegistry& registry) {
  registry.add(frame::classes::kImport, frame::classes::kImportLib, [] { return std::make_shared<import_063_krs>(); });
}

}  // namespace importer
