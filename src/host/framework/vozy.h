// The vehicle module `O_VOZY`: a vehicle's record as an object, or its card
// shown to the user.
//
//   framework::O_VOZY vozy;
//   auto v = vozy.call_frm(v_id, 1, 4).as<db::Bag>();   // null: no object
//   if (v && v->get("v_id").integer() == 0) ...          // no such vehicle
//   vozy.call_frm(v_id, 1, 1);                           // the card, until the user closes it
#pragma once

#include <functional>
#include <string>

#include "host/db/value.h"

namespace host::framework {

inline constexpr int kVozyCard = 1;    // show the vehicle card
inline constexpr int kVozyObject = 4;  // answer the vehicle object

class O_VOZY : public db::Object {
 public:
  // Mode 4: a bag with every field of the vehicle's record (blank, v_id 0,
  // when there is no such vehicle); null when the vehicle register cannot be
  // read or the id is not a number. Mode 1: shows the card of the vehicle and
  // answers true when it was shown, false when there is no such vehicle.
  // Other modes answer null. The second argument is not used.
  db::Value call_frm(const db::Value& vehicleId, const db::Value& second, const db::Value& mode);

  std::string className() const override { return "O_VOZY"; }

  // What shows a card (the vehicle's bag); by default a message box with the
  // vehicle's main data on the host's UI. Tests put their own; an empty one
  // puts the default back. Answers the one it replaced.
  using CardViewer = std::function<void(const db::BagPtr& vehicle)>;
  static CardViewer setCardViewer(CardViewer viewer);
};

// The vehicle's record as a bag (blank with v_id 0 when there is none);
// null when the register cannot be read.
db::BagPtr vehicleRecord(std::int64_t vehicleId);

}  // namespace host::framework
