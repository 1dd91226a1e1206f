// The internal vehicle number (IČV) on the host's job-order card while a
// job order is created: the card's own field
// cPageframe1.page2.cntPage.cntInterniCisloVozu.txtInterniCisloVozu (a form
// that has it is the job-order card, so the cost-centre list opened from it
// shows no IČV box of its own) and the card's member oVozidlo, whose text
// v_vozidlo the cost-centre list takes when the vehicle's record has none.
//
//   app::InternalNumberField icv(card, 316, 108);  // "IČV:" and its field at left, top
//   icv.vehicleChanged(record);                    // the vehicle's number, or blank
//   p->set("icv", icv.value());                    // for creation's values row
#pragma once

#include <string>

#include "host/db/value.h"
#include "host/ui/form.h"

namespace app {

class InternalNumberField {
 public:
  InternalNumberField(host::ui::Form& card, int left, int top);
  // A vehicle was chosen (null: none): the field and oVozidlo take its v_vozidlo.
  void vehicleChanged(const host::db::BagPtr& vehicle);
  // The field's value, trimmed.
  std::string value() const;

 private:
  void typed();
  host::ui::Form& card_;
};

}  // namespace app
