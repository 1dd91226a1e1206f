// The slot writers of clocked time and the two splits of charged hours.
#include <algorithm>
#include <array>
#include <optional>

#include "host/db/hostfn.h"
#include "host/framework/closedf.h"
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

constexpr const char* kLinkedTimes = "_c_invisible_cas";

using Triple = std::array<double, 3>;

Triple slotValues(const db::WorkArea& p, const char* SlotFields::*field) {
  Triple t{};
  for (std::size_t n = 0; n < kSlots.size(); ++n) t[n] = p.get(kSlots[n].*field).number();
  return t;
}

// Shares of the charged hours by slot time, rounded; the last occupied slot
// takes what is left.
Triple sharesOf(double charged, const Triple& times, double total, const Triple& mechanics, int decimals) {
  Triple s{};
  for (std::size_t n = 0; n < 3; ++n) s[n] = db::fn::round(charged * times[n] / total, decimals);
  if (mechanics[2] > 0) s[2] = db::fn::round(charged - s[0] - s[1], decimals);
  else if (mechanics[1] > 0) s[1] = db::fn::round(charged - s[0], decimals);
  else if (mechanics[0] > 0) s[0] = charged;
  return s;
}

}  // namespace

void custimepro::record(const host::ErrorInfo& e) { recordError(self(), e, false); }

void custimepro::record(std::exception_ptr error, std::source_location where) {
  record(host::caught(error, where));
}

void custimepro::change(db::WorkArea& wa, std::initializer_list<std::pair<std::string_view, db::Value>> fields) {
  if (own_ && &own_->area() == &wa) own_->replace(fields);
  else replaceChanged(wa, fields);
}

bool custimepro::udax_napln_cas(const db::Value& tiID, const db::Value& tiMechanik, const db::Value& tnCas,
                                const db::Value& tcCzak) {
  return writeClockedTime(Writer::Adds, tiID, tiMechanik, tnCas, tcCzak, {}, {}, std::source_location::current());
}

bool custimepro::udax_napln_cas_new(const db::Value& tiID, const db::Value& tiMechanik, const db::Value& tnCas,
                                    const db::Value& tcCzak, const db::Value& tiDataSession) {
  return writeClockedTime(Writer::Overwrites, tiID, tiMechanik, tnCas, tcCzak, {}, tiDataSession,
                          std::source_location::current());
}

bool custimepro::udax_napln_cas_datum(const db::Value& tiID, const db::Value& tiMechanik, const db::Value& tnCas,
                                      const db::Value& tcCzak, const db::Value& tdDatum,
                                      const db::Value& tiDataSession) {
  return writeClockedTime(Writer::PerDay, tiID, tiMechanik, tnCas, tcCzak, tdDatum, tiDataSession,
                          std::source_location::current());
}

bool custimepro::writeClockedTime(Writer kind, const db::Value& tiID, const db::Value& tiMechanik,
                                  const db::Value& tnCas, const db::Value& tcCzak, const db::Value& tdDatum,
                                  const db::Value& tiDataSession, std::source_location where) {
  auto& engine = *host::host().engine;
  const bool linking = kind != Writer::Adds;
  const int callerSession = engine.currentSessionId();
  try {
    if (linking && tiDataSession.isNumeric() && tiDataSession.integer() != callerSession)
      engine.setSession(static_cast<int>(tiDataSession.integer()));
  } catch (...) {
    record(std::current_exception(), where);
    return false;
  }
  auto& ds = engine.session();
  const std::string caller = ds.currentAlias();
  if (linking) journalOff(true);

  bool ok = false;
  std::optional<fw::closedf> guard;
  try {
    if (!ds.used(kLinksAlias)) ds.use(kLinksPath, kLinksAlias, {.select = false}).setOrder("realpoz_id");
    if (!ds.used(kPositionsAlias) || !ds.used(kMechanicsAlias)) guard.emplace();
    if (!ds.used(kPositionsAlias))
      ds.use(kPositionsPath, kPositionsAlias, {.select = false}).setBuffering(db::buffering::kTablePessimistic);
    if (!ds.used(kMechanicsAlias)) ds.use(kMechanicsPath, kMechanicsAlias, {.select = false});

    OwnChanges own(ds.area(kPositionsAlias));
    own_ = &own;
    // Failed: what went wrong is recorded (a hidden-position step records
    // its own errors, and the per-day writer records no missing mechanic).
    bool failed = false;
    try {
      auto& mechanics = ds.area(kMechanicsAlias);
      if (!findMechanic(mechanics, tiMechanik)) {
        failed = true;
        if (kind != Writer::PerDay) host::refuse(db::Value(kNoMechanic), where);
      } else if (!writeSlot(kind, tiID.integer(), mechanics.get("zak_os_cislo").integer(), tnCas.number(),
                            tcCzak.text(), dayOf(tdDatum))) {
        failed = true;
      } else {
        udax_rozdel_bskut_vc_invisible();
        if (own.commit()) {
          ok = true;
        } else {
          // Not forced: a row that another user changed meanwhile fails the commit.
          host::ErrorInfo e;
          e.number = host::kRefusal;
          e.message = own.area().updateError() ? own.area().updateError()->what() : std::string(host::kRefusalMessage);
          e.procedure = host::procedureName(where);
          e.line = static_cast<int>(where.line());
          record(e);
          own.revert();
        }
      }
    } catch (...) {
      failed = true;
      record(std::current_exception(), where);
    }
    if (failed) own.revert();
    own_ = nullptr;
  } catch (...) {
    own_ = nullptr;
    ok = false;
    record(std::current_exception(), where);
  }

  try {
    if (!caller.empty() && ds.used(caller)) ds.select(caller);
    guard.reset();  // the tables opened here
  } catch (...) {
    record(std::current_exception(), where);
  }
  if (linking) {
    if (engine.currentSessionId() != callerSession) engine.setSession(callerSession);
    journalOff(false);
  }
  return ok;
}

bool custimepro::writeSlot(Writer kind, std::int64_t id, std::int64_t mechanic, double time, const std::string& czak,
                           db::Date day) {
  auto& positions = host::host().session().area(kPositionsAlias);
  if (kind != Writer::Adds && id == 0) {
    return kind == Writer::Overwrites ? udax_napln_invisible_pro_real_0(mechanic, time, czak)
                                      : udax_napln_invisible_pro_real_0_datum(mechanic, time, czak, day);
  }
  bool found = positions.seek(db::Value(id), "ID");
  // The linking writers take a position of another job order as missing.
  if (found && kind != Writer::Adds && !sameOrder(positions.get("czak"), czak)) found = false;
  if (found) {
    const Triple times = slotValues(positions, &SlotFields::time);
    if (int slot = slotOf(positions, mechanic)) {
      const auto& f = kSlots[static_cast<std::size_t>(slot - 1)];
      if (kind == Writer::Adds) {
        change(positions, {{f.time, times[static_cast<std::size_t>(slot - 1)] + time},
                           {"bskutm", positions.get("bskutm").number() + time}});
        return true;
      }
      if (kind == Writer::PerDay && positions.get(f.date).date() != day)
        return udax_napln_invisible_datum(mechanic, time, czak, id, day);
      Triple after = times;
      after[static_cast<std::size_t>(slot - 1)] = time;
      change(positions, {{f.time, time}, {"bskutm", after[0] + after[1] + after[2]}});
      return true;
    }
    for (std::size_t n = 0; n < kSlots.size(); ++n) {
      if (positions.get(kSlots[n].mechanic).number() != 0) continue;
      double total = time;
      for (std::size_t k = 0; k < n; ++k) total += times[k];
      const double count = positions.get("bvyx").number();
      change(positions, {{kSlots[n].mechanic, mechanic},
                         {kSlots[n].date, kind == Writer::PerDay ? day : today()},
                         {kSlots[n].time, time},
                         {"bskutm", total},
                         {"bnhm", count != 0 ? total / count : 0.0}});
      return true;
    }
  }
  // Every slot holds another mechanic, or there is no such position.
  switch (kind) {
    case Writer::Adds: return udax_napln_invisible(mechanic, time, czak);
    case Writer::Overwrites: return udax_napln_invisible_new(mechanic, time, czak, id);
    case Writer::PerDay: return udax_napln_invisible_datum(mechanic, time, czak, id, day);
  }
  return false;
}

void custimepro::udax_rozdel_bskut_vc_invisible() {
  auto& ds = host::host().session();
  const std::string caller = ds.currentAlias();
  auto& positions = ds.area(kPositionsAlias);
  auto& links = ds.area(kLinksAlias);
  Triple times = slotValues(positions, &SlotFields::time);
  const Triple mechanics = slotValues(positions, &SlotFields::mechanic);
  // The times of the hidden positions linked to this one, as stored.
  links.setOrder("realpoz_id");
  const db::Value id = positions.get("id");
  if (!positions.eof() && links.seek(id)) {
    for (; !links.eof() && links.get("realpoz_id") == id; links.skip()) {
      auto& linked = ds.query("SELECT bcmech1, bskutm1 FROM aopozice WHERE id = ?1", {links.get("invisib_id")},
                              kLinkedTimes);
      linked.goTop();
      const double mechanic = linked.eof() ? 0 : linked.get("bcmech1").number();
      const double time = linked.eof() ? 0 : linked.get("bskutm1").number();
      ds.close(kLinkedTimes);
      if (mechanic == 0) continue;
      for (std::size_t n = 0; n < 3; ++n) {
        if (mechanics[n] == mechanic) {
          times[n] += time;
          break;
        }
      }
    }
  }
  const double total = times[0] + times[1] + times[2];
  const bool universal = std::find(mechanics.begin(), mechanics.end(), static_cast<double>(kUniversalMechanic)) !=
                         mechanics.end();
  if (total != 0 && !universal) {
    const Triple s = sharesOf(positions.get("bskut").number(), times, total, mechanics, 3);
    change(positions, {{"bskut1", s[0]}, {"bskut2", s[1]}, {"bskut3", s[2]}});
  }
  if (!caller.empty() && ds.used(caller)) ds.select(caller);
}

bool custimepro::obec_rozdel_bskut() {
  try {
    auto& positions = host::host().session().area(kPositionsAlias);
    const double charged = positions.get("bskut").number();
    const double total = positions.get("bskutm").number();
    const Triple mechanics = slotValues(positions, &SlotFields::mechanic);
    if (total != 0) {
      const Triple s = sharesOf(charged, slotValues(positions, &SlotFields::time), total, mechanics, 4);
      change(positions, {{"bskut1", s[0]}, {"bskut2", s[1]}, {"bskut3", s[2]}});
    } else if (mechanics[2] > 0) {
      const double third = db::fn::round(charged / 3, 4);
      change(positions, {{"bskut1", third}, {"bskut2", third}, {"bskut3", db::fn::round(charged - 2 * third, 4)}});
    } else if (mechanics[1] > 0) {
      const double half = db::fn::round(charged / 2, 4);
      change(positions, {{"bskut1", half}, {"bskut2", db::fn::round(charged - half, 4)}});
    } else if (mechanics[0] > 0) {
      change(positions, {{"bskut1", charged}});
    }
    return true;
  } catch (...) {
    record(std::current_exception(), std::source_location::current());
    return false;
  }
}

}  // namespace timeattendance
