#include "discount/dialogs/classes.h"

#include <memory>

#include "discount/dialogs/applied_panels.h"
#include "discount/dialogs/chooser.h"
#include "discount/dialogs/contract_forms.h"
#include "discount/engine/zak_slevy.h"

namespace discount::dialogs {

void registerDialogClasses(host::ClassRegistry& registry) {
  registry.add(kChooserClass, kEngineLibrary, [] { return db::ObjectPtr(std::make_shared<frmvybratslevu>()); });
  registerPanelClasses(registry);
  registry.add(kShowContractClass, kEngineLibrary, [] { return db::ObjectPtr(std::make_shared<frmzobrazitslevu>()); });
  registry.add(kInsurerPickerClass, kEngineLibrary,
               [] { return db::ObjectPtr(std::make_shared<frmslseznampojistoven>()); });
}

}  // namespace discount::dialogs
