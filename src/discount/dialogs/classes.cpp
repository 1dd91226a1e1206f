#include "discount/dialogs/classes.h"

#include <memory>

#include "discount/dialogs/applied_panels.h"
#include "discount/dialogs/chooser.h"
#include "discount/engine/zak_slevy.h"

namespace discount::dialogs {

void registerDialogClasses(host::ClassRegistry& registry) {
  registry.add(kChooserClass, kEngineLibrary, [] { return db::ObjectPtr(std::make_shared<frmvybratslevu>()); });
  registerPanelClasses(registry);
}

}  // namespace discount::dialogs
