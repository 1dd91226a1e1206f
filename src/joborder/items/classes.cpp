#include "joborder/items/classes.h"

#include "joborder/items/id_pozice.h"
#include "joborder/items/zapis_pozice.h"
#include "joborder/items/zapis_volneho_vydeje.h"
#include "joborder/items/zmena_normy.h"
#include "joborder/items/zmena_pozice.h"

namespace joborder {

void registerItemClasses(host::ClassRegistry& registry) {
  registry.add(kPositionWriterClass, kItemsLibrary, [] { return std::make_shared<zapis_pozice>(); });
  registry.add(kPositionEditClass, kItemsLibrary, [] { return std::make_shared<zmena_pozice>(); });
  registry.add(kNormChangeClass, kItemsLibrary, [] { return std::make_shared<zmena_normy>(); });
  registry.add(kFreeIssueClass, kItemsLibrary, [] { return std::make_shared<zapis_volneho_vydeje>(); });
  registry.add(kIdRepairClass, kItemsLibrary, [] { return std::make_shared<id_pozice>(); });
}

}  // namespace joborder
