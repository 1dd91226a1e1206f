/*
 * Changes the norm or the price of one stored labour position and leaves the row in the buffer of
 * aopozice until the save. A call puts its arguments into the members, then runs test_parametru,
 * which fills oPozice and oAozak, and after it zmena, which computes on oPozice and writes it
 * back. The sign of nNewBnh selects the path: from 0 up the charged time is recomputed, below 0
 * the norm and the times stay.
 */
#include "joborder/items/zmena_normy.h"

#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "joborder/items/item_rules.h"
#include "joborder/items/shares.h"

namespace joborder {

using db::Value;
using items::num;
namespace a = items::alias;

namespace {

constexpr const char* kOccupied = "Záznam je obsazen - s pozicí pravděpodobně pracuje jiný uživatel";
constexpr const char* kSharedClosed =
    "Pozice je kulančně rozdělena mezi více zakázek, z nichž některá je již uzavřená nebo ukončená";

// Money counts as numeric too but is refused as an id or a norm, so isNumeric() would admit too
// much here.
bool plainNumber(const Value& v) { return v.type() == db::Type::Number || v.type() == db::Type::Integer; }

}  // namespace

zmena_normy::zmena_normy()
    : JobOrderService(kNormChangeClass, {.init = Initialisation::AtConstruction,
                                         .discard = Discard::OutsideTransaction,
                                         .writtenWord = "pozice"}) {
  construct();
}

std::vector<ServiceTable> zmena_normy::tables() const {
  return {{.path = host::schema::kAozak},
          {.path = host::schema::kAopozice, .buffering = db::buffering::kTableOptimistic, .written = true},
          {.path = host::schema::kWorkshopSettings}};
}

int zmena_normy::_write(const Value& tiID, const Value& tnNewBnh, const Value& tyPrice) {
  iID = tiID;
  nNewBnh = tnNewBnh;
  // A price that is not numeric becomes false, so a call without a price does not work with that
  // of the call before it.
  yPrice = tyPrice.isNumeric() ? tyPrice : Value(false);
  return entry([&] { return test_parametru() && zmena(); });
}

bool zmena_normy::test_parametru() {
  return step([&] {
    require(plainNumber(iID), "Nesprávně předaný parametr ID - očekává se numerická hodnota");
    require(plainNumber(nNewBnh), "Nesprávně předaný parametr Norma - očekává se numerická hodnota");
    auto& ds = session();
    auto& wa = ds.area(a::kAopozice);
    require(wa.seek(iID, "ID"), "Pozice s předaným identifikátorem neexistuje");
    // The probe: a row that another user holds locked is refused in every
    // buffering mode; writing bdef onto itself then finds what the write meets.
    require(items::rowAvailable(wa, "bdef"), kOccupied);
    oPozice = wa.scatter();
    // Category 95 is refused with norm 1 but passes with norm -1, since a direct price needs no
    // norm.
    if (nNewBnh.number() >= 0) {
      const double k = num(*oPozice, "bkods");
      require(k >= 1 && k <= 89, "Uvedená pozice nemá definovanou normu (kategorie práce musí být 1-89)");
    }
    auto& aozak = ds.area(a::kAozak);
    const bool endedRefused = items::endedOrdersRefused(ds);
    const std::string own = items::text(*oPozice, "czak");
    switch (items::orderState(aozak, own, endedRefused)) {
      case items::OrderState::Missing:
        refuseWith("Pozice je vykázána na neexistující zakázku");
      case items::OrderState::Closed:
        refuseWith("Zakázka s uvedenou pozicí je již uzavřená");
      case items::OrderState::Ended:
        refuseWith("Zakázka s uvedenou pozicí je již ukončená a na ukončených zakázkách není povoleno provádět operace");
      case items::OrderState::Open:
        break;
    }
    // The header is copied before the loop, because the lookups of the derived orders go through
    // the same work area; the seek after the loop returns it to the position's own order.
    oAozak = aozak.scatter();
    for (int n = 1; n <= 6; ++n) {
      if (num(*oPozice, "kulc" + std::to_string(n)) == 0) continue;
      const std::string derived = db::trimRight(items::text(*oAozak, "czak" + std::to_string(n)));
      require(!derived.empty() && items::orderState(aozak, derived, endedRefused) == items::OrderState::Open,
              kSharedClosed);
    }
    aozak.seek(Value(own), "CZAK");
  });
}

bool zmena_normy::zmena() {
  return step([&] {
    auto& P = *oPozice;
    const bool priced = yPrice.isNumeric();
    // Divides by the bskut that P holds at the call, so the new charged time must be set first: 2
    // × 2.5 = 5 and a price of 300 give the rate 60.
    auto price = [&] {
      const double p = yPrice.number();
      P.set("bscnc", Value(p));
      const double bskut = num(P, "bskut");
      if (bskut != 0) P.set("bhodc", Value(p / bskut));
    };
    if (nNewBnh.number() >= 0) {
      P.set("bnh", nNewBnh);
      const double bskut = num(P, "bvyx") * num(P, "bnh");
      P.set("bskut", Value(bskut));
      if (priced) price();
      else P.set("bscnc", Value(bskut * num(P, "bhodc")));
      P.set("bmcn", Value(bskut * num(P, "bhodm")));
      P.set("bkcnc", Value(num(P, "bscnc") * (1 - num(P, "bslevc") / 100)));
      // There are no caller values to keep (nullptr), and slots without a share follow too: bhod2
      // 50 at a charged time of 5 gives bscn2 250.
      items::recomputeDerivedShares(P, bskut, nullptr, true);
      items::scaleMechanics(P, bskut);
    } else {
      if (priced) price();
      // The derived shares keep their amounts on this path. Without a price, a stored bscnc of 400
      // at a discount of 10 still yields bkcnc 360.
      P.set("bkcnc", Value(num(P, "bscnc") * (1 - num(P, "bslevc") / 100)));
    }
    auto& wa = session().area(a::kAopozice);
    wa.seek(iID, "ID");
    wa.gather(P);
    items::readBack(P, wa);
  });
}

}  // namespace joborder
