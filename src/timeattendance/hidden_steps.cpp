// The find-or-write steps of hidden time positions: each finds the
// mechanic's hidden position that the step's search gives and writes the time
// onto it, or appends a new one (and its link row, for the linking steps).
#include <chrono>

#include "host/framework/zzid.h"
#include "host/session/host.h"
#include "timeattendance/custimepro.h"
#include "timeattendance/hidden_position.h"
#include "timeattendance/own_changes.h"
#include "timeattendance/positions.h"

namespace timeattendance {

namespace db = host::db;
namespace fw = host::framework;
using namespace detail;

namespace {

// How long the host's allocator is asked for the id of a new hidden position.
constexpr std::chrono::milliseconds kIdLimit{60000};

db::WorkArea& positionsOf() { return host::host().session().area(kPositionsAlias); }

// The first hidden position of the mechanic on the job order in the order of
// CZAKBPOL (the work area is set to that order); false at its end.
bool firstHiddenOf(db::WorkArea& positions, std::int64_t mechanic, const std::string& czak) {
  positions.setOrder("CZAKBPOL");
  if (!seekPrefix(positions, orderKey(czak) + std::string(host::schema::kHiddenPositionCode), {})) return false;
  for (; !positions.eof() && sameOrder(positions.get("czak"), czak) && host::schema::isHiddenPosition(positions.get("bpol"));
       positions.skip())
    if (positions.get("bcmech1").number() == static_cast<double>(mechanic)) return true;
  return false;
}

bool anyOrder(const db::WorkArea&, std::int64_t, const std::string&, db::Date) { return true; }
bool ofOrder(const db::WorkArea& p, std::int64_t, const std::string& czak, db::Date) {
  return sameOrder(p.get("czak"), czak);
}
bool ofDay(const db::WorkArea& p, std::int64_t, const std::string&, db::Date day) {
  return p.get("bdatum1").date() == day;
}
bool ofOrderAndDay(const db::WorkArea& p, std::int64_t m, const std::string& czak, db::Date day) {
  return ofOrder(p, m, czak, day) && ofDay(p, m, czak, day);
}

db::Date orToday(db::Date day) { return day.isEmpty() ? today() : day; }

}  // namespace

bool custimepro::newHiddenPosition(const std::string& czak, std::int64_t mechanic, db::Date day, double time,
                                   std::optional<std::int64_t> linkTo) {
  const std::int64_t id = fw::zzidRetry(kIdLimit);
  if (id == 0) host::refuse(db::Value("Nepodařilo se přidělit jedinečné ID nové pozice s časem mechanika"));
  auto& ds = host::host().session();
  appendHiddenPosition(ds.area(kPositionsAlias), id, {czak, mechanic, day, time});
  // The link row is stored at once, whatever becomes of the position row.
  if (linkTo) appendHiddenLink(ds.area(kLinksAlias), *linkTo, id);
  return true;
}

bool custimepro::udax_napln_invisible(std::int64_t mechanic, double time, const std::string& czak) {
  try {
    auto& positions = positionsOf();
    if (firstHiddenOf(positions, mechanic, czak)) {
      change(positions, {{"bskutm1", positions.get("bskutm1").number() + time},
                         {"bskutm", positions.get("bskutm").number() + time}});
      return true;
    }
    return newHiddenPosition(czak, mechanic, today(), time, std::nullopt);
  } catch (...) {
    record(std::current_exception(), std::source_location::current());
    return false;
  }
}

bool custimepro::linkedStep(std::int64_t mechanic, double time, const std::string& czak, std::int64_t realId,
                            db::Date day, LinkTest matches) {
  try {
    auto& ds = host::host().session();
    auto& links = ds.area(kLinksAlias);
    auto& positions = ds.area(kPositionsAlias);
    links.setOrder("realpoz_id");
    bool found = false;
    if (links.seek(db::Value(realId))) {
      for (; !links.eof() && links.get("realpoz_id").integer() == realId; links.skip()) {
        // A link whose position was never stored (or is gone) passes over.
        if (positions.seek(links.get("invisib_id"), "ID") && host::schema::isHiddenPosition(positions.get("bpol")) &&
            positions.get("bcmech1").number() == static_cast<double>(mechanic) &&
            matches(positions, mechanic, czak, day)) {
          found = true;
          break;
        }
      }
    }
    if (found) {
      change(positions, {{"bskutm1", time}, {"bskutm", time}});
      return true;
    }
    return newHiddenPosition(czak, mechanic, day, time, realId);
  } catch (...) {
    record(std::current_exception(), std::source_location::current());
    return false;
  }
}

bool custimepro::udax_napln_invisible_new(std::int64_t mechanic, double time, const std::string& czak,
                                          std::int64_t realId) {
  return linkedStep(mechanic, time, czak, realId, today(), anyOrder);
}

bool custimepro::udax_napln_invisible_pro_real_0(std::int64_t mechanic, double time, const std::string& czak) {
  return linkedStep(mechanic, time, czak, 0, today(), ofOrder);
}

bool custimepro::udax_napln_invisible_datum(std::int64_t mechanic, double time, const std::string& czak,
                                            std::int64_t realId, db::Date day) {
  return linkedStep(mechanic, time, czak, realId, orToday(day), ofDay);
}

bool custimepro::udax_napln_invisible_pro_real_0_datum(std::int64_t mechanic, double time, const std::string& czak,
                                                       db::Date day) {
  return linkedStep(mechanic, time, czak, 0, orToday(day), ofOrderAndDay);
}

bool custimepro::obec_napln_invisible(std::int64_t mechanic, double time, const std::string& czak, db::Date day) {
  auto& ds = host::host().session();
  const std::string caller = ds.currentAlias();
  db::WorkArea* positions = ds.find(kPositionsAlias);
  const std::string order = positions ? positions->order() : std::string();
  bool ok = false;
  try {
    positions = &positionsOf();
    if (firstHiddenOf(*positions, mechanic, czak)) {
      change(*positions, {{"bskutm1", time}, {"bskutm", time}});
      ok = true;
    } else {
      ok = newHiddenPosition(czak, mechanic, orToday(day), time, std::nullopt);
    }
  } catch (...) {
    record(std::current_exception(), std::source_location::current());
  }
  try {
    if (positions) positions->setOrder(order);
    if (!caller.empty() && ds.used(caller)) ds.select(caller);
  } catch (...) {
    record(std::current_exception(), std::source_location::current());
    ok = false;
  }
  return ok;
}

}  // namespace timeattendance
