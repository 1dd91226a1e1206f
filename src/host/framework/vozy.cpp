/*
 * Looks a vehicle up by its id and either hands its record over as a bag or passes it to a viewer
 * that shows the card. call_frm checks its arguments, reads through vehicleRecord and then
 * branches on the mode. The viewer is one static function shared by all O_VOZY objects, and the
 * message box stands in while it is empty.
 */
#include "host/framework/vozy.h"

#include "host/db/db.h"
#include "host/framework/wait.h"
#include "host/schema/vehicles.h"
#include "host/session/host.h"

namespace host::framework {

namespace {

// Null gives an empty text, and only trailing spaces, the padding of character fields, are cut.
std::string trimmed(const db::Value& v) {
  std::string s = v.isNull() ? std::string() : v.toString();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void defaultViewer(const db::BagPtr& v) {
  std::string text = "Vozidlo " + trimmed(v->get("v_id")) + "\r\n" +
                     "SPZ: " + trimmed(v->get("v_spz")) + "\r\n" +
                     "VIN: " + trimmed(v->get("v_vin")) + "\r\n" +
                     "Výrobce: " + trimmed(v->get("v_vyrobce")) + "\r\n" +
                     "Model: " + trimmed(v->get("v_model")) + "\r\n" +
                     "Datum prodeje: " + trimmed(v->get("v_dat_prod"));
  messageBox(text, kMbOk | kMbIconInformation, "Karta vozidla");
}

O_VOZY::CardViewer& viewer() {
  static O_VOZY::CardViewer v;
  return v;
}

}  // namespace

db::BagPtr vehicleRecord(std::int64_t vehicleId) {
  static constexpr const char* kAlias = "_o_vozy_vozid";
  db::DataSession* ds = nullptr;
  try {
    // Obtained inside the try, so ds is still null in the handler when this is what failed.
    ds = &host().session();
    // Not selecting the work area leaves the caller's current one as it was.
    auto& wa = ds->use(schema::kVehicleTable, kAlias, {.readOnly = true, .select = false});
    // An id of 0 or less skips the search and gets the blank bag, just as an unknown id does.
    db::BagPtr bag = vehicleId > 0 && wa.seek(db::Value(vehicleId), "V_ID") ? wa.scatter() : wa.blankBag();
    ds->close(kAlias);
    return bag;
  } catch (const db::Error&) {
    if (ds) ds->close(kAlias);
    return nullptr;
  }
}

db::Value O_VOZY::call_frm(const db::Value& vehicleId, const db::Value& /*second*/, const db::Value& mode) {
  if (!vehicleId.isNumeric() || !mode.isNumeric()) return {};
  auto m = mode.integer();
  // Tested before the read, so an unknown mode opens no table.
  if (m != kVozyCard && m != kVozyObject) return {};
  auto bag = vehicleRecord(vehicleId.integer());
  if (m == kVozyObject) return bag ? db::Value(bag) : db::Value();
  // Both an unreadable register and an unknown vehicle answer false here; only mode 4 tells them
  // apart.
  if (!bag || bag->get("v_id").integer() == 0) return false;
  auto show = viewer() ? viewer() : CardViewer(defaultViewer);
  show(bag);
  return true;
}

O_VOZY::CardViewer O_VOZY::setCardViewer(CardViewer v) {
  // Moved out before the new one goes in, so the caller can hand the old viewer back later.
  auto old = std::move(viewer());
  viewer() = std::move(v);
  return old;
}

}  // namespace host::framework
