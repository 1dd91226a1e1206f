/*
 * Registers the two rate classes with the host's class factory, giving it for each a function that
 * makes a new object per call.
 */
#include "discount/rates/classes.h"

#include <memory>

#include "discount/rates/zak_sazby.h"
#include "discount/rates/zak_spec_sazby.h"

namespace discount {

void registerRatesClasses(host::ClassRegistry& registry) {
  registry.add(kRatesClass, kRatesLibrary, [] { return db::ObjectPtr(std::make_shared<zak_sazby>()); });
  registry.add(kSpecRatesClass, kRatesLibrary, [] { return db::ObjectPtr(std::make_shared<zak_spec_sazby>()); });
}

}  // namespace discount
