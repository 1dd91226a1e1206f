#include "timeattendance/positions.h"

#include "host/db/text.h"
#include "host/session/app_object.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace timeattendance::detail {

namespace db = host::db;

int slotOf(const db::WorkArea& position, std::int64_t mechanic) {
  for (std::size_t n = 0; n < kSlots.size(); ++n)
    if (position.get(kSlots[n].mechanic).number() == static_cast<double>(mechanic)) return static_cast<int>(n + 1);
  return 0;
}

bool hasClockedTime(const db::WorkArea& position) {
  for (const char* f : {"bskutm", "bskutm1", "bskutm2", "bskutm3"})
    if (position.get(f).number() != 0) return true;
  return false;
}

bool isWholeAmountCategory(const db::WorkArea& position) {
  auto c = position.get("bkods").integer();
  return c == 95 || c == 96 || c == 97;
}

std::string orderKey(std::string_view czak) { return db::padRight(czak, 8); }

bool sameOrder(const db::Value& czakField, std::string_view czak) {
  return czakField.isText() && db::trimRight(czakField.text()) == db::trimRight(czak);
}

bool seekPrefix(db::WorkArea& wa, const std::string& key, std::string_view tag) {
  auto& ds = wa.session();
  const bool exact = ds.exact();
  ds.setExact(false);
  try {
    bool found = wa.seek(db::Value(key), tag);
    ds.setExact(exact);
    return found;
  } catch (...) {
    ds.setExact(exact);
    throw;
  }
}

void forEachOfOrder(db::WorkArea& positions, std::string_view czak, const std::function<void()>& body) {
  if (!seekPrefix(positions, orderKey(czak), {})) return;
  while (!positions.eof() && sameOrder(positions.get("czak"), czak)) {
    body();
    positions.skip();
  }
}

bool findMechanic(db::WorkArea& mechanics, const db::Value& id) {
  return mechanics.locate([&] { return mechanics.get("p_id") == id; });
}

db::Date dayOf(const db::Value& v) { return v.isNull() || v.empty() ? db::Date() : v.date(); }

db::Date today() { return host::host().clock->now().date(); }

void recordError(const db::ObjectPtr& obj, const host::ErrorInfo& e, bool restore) {
  host::handleQuietly(obj, e, restore);
}

void journalOff(bool on) {
  auto* h = host::currentHost();
  if (h && h->goVC) h->goVC->set("lNeprovadetChgJrl", on);
}

bool splitSwitchedOff() {
  auto* h = host::currentHost();
  if (!h || !h->goApp) return false;
  auto settings = h->goApp->oObecneNastaveni();
  if (!settings) return false;
  const db::Value flags = settings->getOr("z_flags", db::Value(0));
  return flags.isNumeric() && (flags.integer() & 32) != 0;
}

}  // namespace timeattendance::detail
