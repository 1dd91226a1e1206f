/*
 * Puts a text box for the vehicle's internal number on the card and mirrors it in v_vozidlo of a
 * bag kept as a property of the card. Typing and a change of vehicle both end in typed(), which
 * copies the trimmed text into that bag.
 */
#include "app/job_card_vehicle.h"

#include "app/card_layout.h"
#include "host/db/text.h"

namespace app {

namespace db = host::db;
namespace ui = host::ui;
using db::Value;
using namespace layout;

namespace {

// Has to match the names of the nested containers built in the constructor, since the box is
// looked up by this path.
constexpr const char* kField = "cPageframe1.page2.cntPage.cntInterniCisloVozu.txtInterniCisloVozu";
constexpr const char* kVehicle = "oVozidlo";
constexpr int kWidth = 7;  // v_vozidlo

}  // namespace

InternalNumberField::InternalNumberField(ui::Form& card, int left, int top) : card_(card) {
  auto& frame = card.add<ui::Container>("cPageframe1");
  place(frame, left, top, 140, 23);
  auto& page = frame.add<ui::Container>("page2");
  place(page, 0, 0, 140, 23);
  auto& inner = page.add<ui::Container>("cntPage");
  place(inner, 0, 0, 140, 23);
  auto& box = inner.add<ui::Container>("cntInterniCisloVozu");
  place(box, 0, 0, 140, 23);
  place(box.add<ui::Label>("lblInterniCisloVozu"), 0, 3, 34, 17).Caption = "IČV:";
  auto& number = place(box.add<ui::TextBox>("txtInterniCisloVozu"), 40, 0, 96, 23);
  number.Value = Value(std::string());
  number.MaxLength = kWidth;
  number.ToolTipText = "Interní číslo vozidla";
  number.InteractiveChange = [this] { typed(); };
  auto vehicle = db::Bag::make();
  vehicle->set("v_vozidlo", std::string());
  card.props().set(kVehicle, Value(vehicle));
}

std::string InternalNumberField::value() const {
  const Value& v = card_.get<ui::TextBox>(kField).Value;
  return v.isText() ? db::trimBoth(v.text()) : std::string();
}

void InternalNumberField::typed() {
  card_.props().get(kVehicle).as<db::Bag>()->set("v_vozidlo", value());
}

void InternalNumberField::vehicleChanged(const db::BagPtr& vehicle) {
  // No vehicle, no such field or a value that is not text empties the box, so the previous
  // vehicle's number does not linger.
  const Value* v = vehicle ? vehicle->find("v_vozidlo") : nullptr;
  card_.get<ui::TextBox>(kField).Value = Value(v && v->isText() ? db::trimBoth(v->text()) : std::string());
  // Called directly, so the bag follows without relying on InteractiveChange for a value set by
  // code.
  typed();
}

}  // namespace app
