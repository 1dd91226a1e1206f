/*
 * Writes an edited labour position back to aopozice from a bag that need hold no more than the id
 * and the changed fields. A call goes through three steps in a fixed order: test_parametru reads
 * the stored row into oAopozice and tests the job orders, doplneni_vlastnosti fills the gaps of
 * the bag from that row and notes in passed_ what the caller gave, and vykaz_pozice recomputes
 * times and amounts and gathers the bag into the buffer.
 */
#include "joborder/items/zmena_pozice.h"

#include "host/db/text.h"
#include "host/schema/discount.h"
#include "host/schema/joborder_items.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/schema/timeattendance.h"
#include "host/schema/vehicles.h"
#include "joborder/items/item_rules.h"
#include "joborder/items/shares.h"

namespace joborder {

using db::Value;
using items::num;
namespace a = items::alias;

zmena_pozice::zmena_pozice()
    : JobOrderService(kPositionEditClass,
                      {.init = Initialisation::EveryCall, .idAllocator = true, .writtenWord = "pozice"}) {
  construct();
}

std::vector<ServiceTable> zmena_pozice::tables() const { return items::positionWriterTables(); }

int zmena_pozice::_write(const Value& toPozice) {
  oPozice = toPozice.as<db::Bag>();
  return entry([&] { return test_parametru(toPozice) && doplneni_vlastnosti() && vykaz_pozice(); });
}

void zmena_pozice::testShares(const db::Bag& row) {
  auto& ds = session();
  auto& aozak = ds.area(a::kAozak);
  const std::string own = items::text(row, "czak");
  require(aozak.seek(Value(own), "CZAK"), "Pozice s předaným ID se odkazuje na neexistující zakázku");
  std::vector<std::string> orders;
  // The own order has to exist in any case but is tested for being open only when it bears a part:
  // kulcc 0 with kulc1 1 tests the order of slot 1 alone.
  if (num(row, "kulcc") != 0) orders.push_back(own);
  for (int n = 1; n <= 6; ++n) {
    if (num(row, "kulc" + std::to_string(n)) == 0) continue;
    // Read from the parent's record, so the list is completed before orderState looks up other
    // orders in the same area.
    const std::string derived = db::trimRight(aozak["czak" + std::to_string(n)].text());
    require(!derived.empty(),
            "Nekonzistentní data - pozice je převedena na odvozenou zakázku, na kterou není v rodičovské zakázce odkaz");
    orders.push_back(derived);
  }
  const bool endedRefused = items::endedOrdersRefused(ds);
  for (const auto& czak : orders) {
    switch (items::orderState(aozak, czak, endedRefused)) {
      case items::OrderState::Missing:
        refuseWith("Pozice je převedena na zakázku, která se nenachází v pracovní evidenci");
      case items::OrderState::Closed:
        refuseWith("Zakázka " + czak + " je již uzavřená");
      case items::OrderState::Ended:
        refuseWith("Zakázka " + czak + " je již ukončená a na ukončených zakázkách není povoleno provádět operace");
      case items::OrderState::Open:
        break;
    }
  }
  aozak.seek(Value(own), "CZAK");
}

bool zmena_pozice::test_parametru(const Value& toPozice) {
  return step([&] {
    require(toPozice.isObject() && oPozice, std::string(items::kBadParameter) + "očekává se objekt");
    const Value id = oPozice->getOr("id", {});
    require(id.isNumeric(), std::string(items::kBadParameter) + "neplatné ID pozice");
    auto& ds = session();
    auto& wa = ds.area(a::kAopozice);
    // Counts the rows of this id, which must stand next to each other in the ID order. The loop
    // runs past them, hence the second seek.
    int same = 0;
    if (wa.seek(id, "ID"))
      for (; !wa.eof() && wa["id"] == id; wa.skip()) ++same;
    require(same <= 1, "Nekonzistentní data - v souboru pozicí existuje více než jedna pozice s předaným ID");
    require(wa.seek(id, "ID"), "Pracovní pozice s předaným ID neexistuje");
    oAopozice = wa.scatter();
    testShares(*oAopozice);
    // A bag that moves the position or changes its shares: the job orders it names must be open too.
    bool moves = false;
    // A value that does not fit its field counts as not passed, just as in doplneni_vlastnosti.
    // Order numbers are compared trimmed, so padding alone is no move.
    for (const char* f : {"czak", "kulcc", "kulc1", "kulc2", "kulc3", "kulc4", "kulc5", "kulc6"}) {
      const Value* v = oPozice->find(f);
      const Value& stored = oAopozice->get(f);
      if (v && items::fitsField(wa.layout()[static_cast<std::size_t>(wa.layout().indexOf(f))], *v) &&
          !(f == std::string("czak") ? db::trimRight(v->text()) == db::trimRight(stored.text()) : *v == stored))
        moves = true;
    }
    if (moves) {
      auto target = oAopozice->clone();
      for (const char* f : {"czak", "kulcc", "kulc1", "kulc2", "kulc3", "kulc4", "kulc5", "kulc6"})
        if (const Value* v = oPozice->find(f);
            v && items::fitsField(wa.layout()[static_cast<std::size_t>(wa.layout().indexOf(f))], *v))
          target->set(f, *v);
      testShares(*target);
      ds.area(a::kAozak).seek(oAopozice->get("czak"), "CZAK");
    }
    // vykaz_pozice gathers into the current record without a seek of its own, so the area must be
    // left on this row.
    wa.seek(id, "ID");
  });
}

bool zmena_pozice::doplneni_vlastnosti() {
  return step([&] {
    const auto& l = session().area(a::kAopozice).layout();
    // Has to be noted during the completion, since afterwards passed and stored values look alike
    // in the bag. A bnh passed as the text "3" is not noted and gives way to the stored 1.5.
    passed_ = db::Bag::make();
    for (std::size_t i = 0; i < l.size(); ++i) {
      const auto& f = l[i];
      const Value* v = oPozice->find(f.name);
      if (v && items::fitsField(f, *v)) passed_->set(f.name, *v);
      else oPozice->set(f.name, oAopozice->get(f.name));
    }
  });
}

bool zmena_pozice::vykaz_pozice() {
  return step([&] {
    auto& P = *oPozice;
    // The results overwrite what the bag passes for the same fields. Count 2 × norm 1.5 = 3, at
    // the rate 1000 an amount of 3000, less 10 % 2700.
    const double bskut = num(P, "bvyx") * num(P, "bnh");
    P.set("bskut", Value(bskut));
    P.set("bscnc", Value(bskut * num(P, "bhodc")));
    P.set("bmcn", Value(bskut * num(P, "bhodm")));
    P.set("bkcnc", Value(num(P, "bscnc") * (1 - num(P, "bslevc") / 100)));
    if (bskut != num(*oAopozice, "bskut")) items::recomputeDerivedShares(P, bskut, passed_.get());
    if (num(P, "bcmech1") + num(P, "bcmech2") + num(P, "bcmech3") > 0 &&
        num(P, "bskut1") + num(P, "bskut2") + num(P, "bskut3") != bskut) {
      // The first mechanic takes up the difference: 4 - 0.5 - 0.5 = 3. With a charged time of 2
      // and 3 on the second it would get -1, so the split is scaled instead and 1 and 3 become 0.5
      // and 1.5.
      const double first = bskut - num(P, "bskut2") - num(P, "bskut3");
      if (first >= 0) P.set("bskut1", Value(first));
      else items::scaleMechanics(P, bskut);
    }
    auto& wa = session().area(a::kAopozice);
    P.set("id", oAopozice->get("id"));
    wa.gather(P);
    items::readBack(P, wa);
  });
}

}  // namespace joborder
