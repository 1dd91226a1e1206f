/*
 * Binds the name of each item service to a factory in the host's class registry, all under the one
 * library name kJobOrderLibrary. The factories build nothing at registration; each call to one
 * makes a new object held by a shared pointer.
 */
#include "joborder/items/classes.h"

#include "joborder/items/id_pozice.h"
#include "joborder/items/zapis_pozice.h"
#include "joborder/items/zapis_volneho_vydeje.h"
#include "joborder/items/zmena_normy.h"
#include "joborder/items/zmena_pozice.h"
#include "joborder/items/reservations.h"
#include "joborder/items/warranty_split.h"

namespace joborder {

// Nothing is captured by the lambdas, so they stay valid after this function returns.
// kIdRepairClass is also the name id_pozice hands to its base constructor, so both uses must keep
// the same constant.
void registerItemClasses(host::ClassRegistry& registry) {
  registry.add(kPositionWriterClass, kJobOrderLibrary, [] { return std::make_shared<zapis_pozice>(); });
  registry.add(kPositionEditClass, kJobOrderLibrary, [] { return std::make_shared<zmena_pozice>(); });
  registry.add(kNormChangeClass, kJobOrderLibrary, [] { return std::make_shared<zmena_normy>(); });
  registry.add(kFreeIssueClass, kJobOrderLibrary, [] { return std::make_shared<zapis_volneho_vydeje>(); });
  registry.add(kIdRepairClass, kJobOrderLibrary, [] { return std::make_shared<id_pozice>(); });
  registry.add(kReservationClass, kJobOrderLibrary, [] { return std::make_shared<rezervace_dilu>(); });
  registry.add(kPositionSplitClass, kJobOrderLibrary, [] { return std::make_shared<kulancni_rozdeleni_pozice>(); });
  registry.add(kMaterialSplitClass, kJobOrderLibrary, [] { return std::make_shared<kulancni_rozdeleni_materialu>(); });
  registry.add(kOlderReservationClass, kJobOrderLibrary, [] { return std::make_shared<zmena_dilu>(); });
}

}  // namespace joborder
