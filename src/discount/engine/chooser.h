// The discount chooser `frmvybratslevu` as its callers drive it: a modal
// form created by class name from the engine's class library in the maker's
// common executable, filled with a search's entitlements, shown, and read.
//
//   auto form = discount::createChooser();               // throws when it cannot be made
//   form->napln_objekty(engine->oSlevy_Narok, engine->oZakaznik, engine->oVozidlo);
//   form->show(*host::host().ui);                        // returns when applied or left
//   if (form->exists()) engine->iZdrojSlevy = form->iZdrojSlevy;   // applied
//
// The user applies an entitlement (the form hides itself and still exists,
// iZdrojSlevy names its source) or leaves (the form is released: nothing
// chosen). The user cannot close it by the window's close box.
#pragma once

#include <cstdint>
#include <memory>

#include "discount/rules/types.h"
#include "host/ui/form.h"

namespace discount {

inline constexpr const char* kChooserClass = "frmvybratslevu";
// The maker's common executable, which holds the engine's class library.
inline constexpr const char* kCommonModule = "..\\Commons\\krs_common.exe";

class DiscountChooser : public host::ui::Form {
 public:
  // The source of the applied entitlement; 0 until one is applied.
  std::int64_t iZdrojSlevy = 0;
  // One page per entitlement; the customer and the vehicle (null without
  // one) are shown on the pages.
  virtual void napln_objekty(const NarokCollectionPtr& toSlevy, const db::BagPtr& toZakaznik,
                             const db::BagPtr& toVozidlo) = 0;
};

// The chooser from the installed host's class registry; HostError as the
// registry raises it when the class is not there, HostError 1924 when the
// class makes no chooser.
std::shared_ptr<DiscountChooser> createChooser();

}  // namespace discount
