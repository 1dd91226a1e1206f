/*
 * Binds three class names of one library to factories in the host's class registry; each factory
 * call makes a new default-constructed object, so two creations never share an instance.
 */
#include "joborder/info/classes.h"

#include <memory>

#include "joborder/info/operation_info.h"
#include "joborder/info/placeholders.h"
#include "joborder/info/selection.h"

namespace joborder {

void registerJobOrderInfoClasses(host::ClassRegistry& registry) {
  registry.add(kInfoClass, kInfoLibrary, [] { return std::make_shared<zak_operace_info>(); });
  registry.add("zastupne_texty", kInfoLibrary, [] { return std::make_shared<zastupne_texty>(); });
  registry.add("vyber_zakazek_vcetne_polozek", kInfoLibrary,
               [] { return std::make_shared<vyber_zakazek_vcetne_polozek>(); });
}

}  // namespace joborder
