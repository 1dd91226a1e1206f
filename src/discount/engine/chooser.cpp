/*
 * Asks the host's class registry to create the form by name, then casts it; a missing registry and
 * an object of another type both reach notAnObject.
 */
#include "discount/engine/chooser.h"

#include "discount/engine/zak_slevy.h"
#include "host/framework/class_lib.h"
#include "host/session/host.h"

namespace discount {

std::shared_ptr<DiscountChooser> createChooser() {
  auto& h = host::host();
  if (!h.classes) host::framework::notAnObject("frmvybratslevu");
  auto form = std::dynamic_pointer_cast<DiscountChooser>(
      h.classes->createInModule(kChooserClass, kEngineLibrary, kCommonModule));
  if (!form) host::framework::notAnObject("frmvybratslevu");
  return form;
}

}  // namespace discount
