/*
 * Ties class names of one library to factories, each call of which builds a new shared object.
 */
#include "joborder/info/selection_classes.h"

#include <memory>

#include "joborder/info/placeholders.h"
#include "joborder/info/selection.h"

namespace joborder {

void registerSelectionClasses(host::ClassRegistry& registry) {
  registry.add("zastupne_texty", kZakLibrary, [] { return std::make_shared<zastupne_texty>(); });
  // The name is found regardless of case: VYBER_ZAKAZEK_VCETNE_POLOZEK creates it too.
  registry.add("vyber_zakazek_vcetne_polozek", kZakLibrary,
               [] { return std::make_shared<vyber_zakazek_vcetne_polozek>(); });
}

}  // namespace joborder
