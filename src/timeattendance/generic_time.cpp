// The generic writers of custimepro: one mechanic's time spread over his
// positions on a job order, and the clearing of a job order's clocked times.
#include <memory>

#include "host/framework/class_lib.h"
#include "host/framework/data_object.h"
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

// A step that failed and recorded its error itself.
struct Recorded {};

}  // namespace

db::Value custimepro::obec_napln_cas_datum(const db::Value& tiMechanik, const db::Value& tnCas,
                                           const db::Value& tcCzak, const db::Value& tdDatum,
                                           const db::Value& /*tiDataSession*/) {
  auto& ds = host::host().session();
  const std::string caller = ds.currentAlias();
  iResult = 0;
  std::shared_ptr<fw::DataObject> data;
  try {
    data = fw::createFrameworkObjectAs<fw::DataObject>("data", fw::names::kKrsTools, "oData");
    data->_add_table(db::Value("servis\\zakazky\\aopozice.dbf"), {}, {}, db::Value("CZAK"),
                     db::Value(db::buffering::kTablePessimistic));
    data->_add_table(db::Value("servis\\ciselnik\\zzcis.dbf"));
    data->_add_table(db::Value("mzdy\\zak.dbf"));
    if (data->_open_tables() != 1) return db::Value(false);
  } catch (...) {
    record(std::current_exception(), std::source_location::current());
    return db::Value(false);
  }
  journalOff(true);

  auto& positions = ds.area(kPositionsAlias);
  OwnChanges own(positions);
  own_ = &own;
  try {
    auto& mechanics = ds.area(kMechanicsAlias);
    if (!findMechanic(mechanics, tiMechanik)) host::refuse(db::Value(kNoMechanic));
    const std::int64_t mechanic = mechanics.get("zak_os_cislo").integer();
    const double time = tnCas.number();
    const std::string czak = tcCzak.text();
    const db::Date day = dayOf(tdDatum);
    const bool splitOff = splitSwitchedOff();

    // His positions on the job order, the rows pending in the buffer with them.
    auto takesPart = [&] { return !isWholeAmountCategory(positions) && slotOf(positions, mechanic) > 0; };
    double prices = 0;
    int count = 0;
    positions.setOrder("CZAK");
    forEachOfOrder(positions, czak, [&] {
      if (!takesPart()) return;
      prices += positions.get("bscnc").number();
      ++count;
    });
    if (count == 0) {
      iResult |= 2;
      if (!obec_napln_invisible(mechanic, time, czak, day)) throw Recorded{};
    }
    forEachOfOrder(positions, czak, [&] {
      if (!takesPart()) return;
      const auto& slot = kSlots[static_cast<std::size_t>(slotOf(positions, mechanic) - 1)];
      const double factor = positions.get("prevod").number();
      if (prices > 0) change(positions, {{slot.time, time * positions.get("bscnc").number() / prices * factor}});
      else if (count > 0) change(positions, {{slot.time, time / count * factor}});
    });
    forEachOfOrder(positions, czak, [&] {
      if (isWholeAmountCategory(positions)) return;
      double clocked = 0;
      for (const auto& s : kSlots) clocked += positions.get(s.time).number();
      change(positions, {{"bskutm", clocked}});
      if (!splitOff && !obec_rozdel_bskut()) throw Recorded{};
    });
    // The host's list of the positions.
    if (auto* list = ds.find("c_aopozice")) {
      for (list->goTop(); !list->eof(); list->skip()) {
        if (!positions.seek(list->get("id"), "ID")) continue;
        list->replace({{"bskutm", positions.get("bskutm")},
                       {"bskutm1", positions.get("bskutm1")},
                       {"bskutm2", positions.get("bskutm2")},
                       {"bskutm3", positions.get("bskutm3")},
                       {"bskut1", positions.get("bskut1")},
                       {"bskut2", positions.get("bskut2")},
                       {"bskut3", positions.get("bskut3")}});
      }
    }
    // Not forced: a row that another user changed meanwhile fails the commit.
    if (!own.commit()) {
      own.revert();
      iResult = -1;
    }
  } catch (const Recorded&) {
    own.revert();
    iResult = -1;
  } catch (...) {
    auto e = host::caught(std::current_exception());
    try {
      own.revert();
    } catch (...) {
      record(std::current_exception(), std::source_location::current());
    }
    if (!host::isRefusal(e)) record(e);
    iResult = -1;
  }
  own_ = nullptr;

  if (!caller.empty() && ds.used(caller)) ds.select(caller);
  journalOff(false);
  data.reset();  // puts the position table's order and buffering back and closes what it opened
  return db::Value(iResult);
}

bool custimepro::vynuluj_casy_v_pozicich(const db::Value& tcCzak) {
  auto& ds = host::host().session();
  const std::string caller = ds.currentAlias();
  db::WorkArea* positions = nullptr;
  std::string order;
  bool ok = true;
  try {
    positions = &ds.area(kPositionsAlias);
    order = positions->order();
    positions->setOrder("CZAKBPOL");
    forEachOfOrder(*positions, tcCzak.text(), [&] {
      if (!hasClockedTime(*positions)) return;
      if (host::schema::isHiddenPosition(positions->get("bpol")))
        change(*positions, {{"bskutm", 0}, {"bskutm1", 0}, {"bskutm2", 0}, {"bskutm3", 0}, {"bnhm", 0}});
      else
        change(*positions, {{"bskutm", 0}, {"bskutm1", 0}, {"bskutm2", 0}, {"bskutm3", 0}});
    });
  } catch (...) {
    recordError(self(), host::caught(std::current_exception()), true);
    ok = false;
  }
  try {
    if (!caller.empty() && ds.used(caller)) ds.select(caller);
    if (positions) positions->setOrder(order);
  } catch (...) {
  }
  return ok;
}

}  // namespace timeattendance
