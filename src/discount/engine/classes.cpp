/*
 * Pairs each class name and the shared library name with a factory lambda, so every creation by
 * name gives a new instance.
 */
#include "discount/engine/classes.h"

#include <memory>

#include "discount/engine/akce_na_dily.h"
#include "discount/engine/zak_slevy.h"

namespace discount {

void registerEngineClasses(host::ClassRegistry& registry) {
  registry.add(kEngineClass, kEngineLibrary, [] { return db::ObjectPtr(std::make_shared<zak_slevy>()); });
  registry.add(kPromotionCheckClass, kEngineLibrary, [] { return db::ObjectPtr(std::make_shared<akce_na_dily>()); });
}

}  // namespace discount
