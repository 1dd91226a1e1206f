#include "timeattendance/hidden_position.h"

namespace timeattendance {

namespace db = host::db;

void appendHiddenPosition(db::WorkArea& positions, std::int64_t id, const HiddenTime& t) {
  // Members not named take the fields' blank (default) values.
  db::Bag row;
  row.set("id", id)
      .set("czak", t.czak)
      .set("bpol", std::string(host::schema::kHiddenPositionCode))
      .set("bkods", 98)
      .set("bvyx", 1)
      .set("bnh", 0)
      .set("bmj", "x")
      .set("typdph", 1)
      .set("kulcc", 1)
      .set("casova", 1)
      .set("prevod", 1)
      .set("bcmech1", t.mechanic)
      .set("bdatum1", t.day)
      .set("bskutm1", t.time)
      .set("bskutm", t.time)
      .set("bnhm", t.time);
  positions.append(row);
}

void appendHiddenLink(db::WorkArea& links, std::int64_t realId, std::int64_t hiddenId) {
  db::Bag row;
  row.set("realpoz_id", realId).set("invisib_id", hiddenId);
  links.append(row);
}

}  // namespace timeattendance
