// The issue price of a part row by the job order's variant, and the
// material discount that a fresh discount engine gives the part.
#include "discount/engine/zak_slevy.h"
#include "discount/rules/price_kind.h"
#include "host/db/text.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "joborder/items/reservations.h"

namespace joborder {

using db::Value;
namespace r = reservation;

namespace {

constexpr const char* kVzk = "vzk";
constexpr const char* kVariantMissing = "Předaná varianta zakázky neexistuje";

// A missing or non-numeric field counts as zero money, so pricing from an incomplete row goes on
// with 0 instead of stopping here.
db::Money moneyOf(const db::Bag& b, std::string_view field) {
  const Value v = b.getOr(field, {});
  return v.isNumeric() ? v.money() : db::Money();
}
std::int64_t integerOf(const db::Bag& b, std::string_view field) {
  const Value v = b.getOr(field, {});
  return v.isNumeric() ? v.integer() : 0;
}
std::string textOf(const db::Bag& b, std::string_view field) {
  const Value v = b.getOr(field, {});
  return v.isText() ? v.text() : std::string();
}

}  // namespace

bool ReservationService::napln_ovzk(const std::string& tcVar) {
  return step([&] {
    const std::string code(db::charPrefix(tcVar, 2));
    auto& vzk = session().area(kVzk);
    if (!vzk.seek(Value(code), "DZTZ")) {
      // The old variant is dropped before the refusal, so a failed lookup leaves no other order's
      // variant behind for vydejni_cena to reuse.
      oVzk.reset();
      refuseWith(kVariantMissing, -1);
    }
    oVzk = vzk.scatter();
  });
}

std::optional<db::Money> ReservationService::vydejni_cena() {
  std::optional<db::Money> price;
  const bool ok = step([&]() -> bool {
    const db::Bag& record = *oSklad;
    // Rows of no job order have no variant of their own: a customer's row
    // is priced at the selling price, a stock order at the stock price.
    if (typRezObj() == r::kForCustomer) {
      price = moneyOf(record, "socena");
      return true;
    }
    if (typRezObj() == r::kForStock) {
      price = moneyOf(record, "scena");
      return true;
    }
    const std::string code(db::charPrefix(cCzak, 2));
    // The variant kept from an earlier row serves as long as its two id parts joined equal the
    // first two characters of cCzak, as C and N do for CN000001. Otherwise it is looked up again,
    // and a failed lookup makes the price nullopt.
    if (!oVzk || textOf(*oVzk, "dzk_id") + textOf(*oVzk, "tzk_id") != code) {
      if (!napln_ovzk(code)) return false;
    }
    const std::int64_t kind = integerOf(*oVzk, "vzk_d_ceny");
    std::optional<double> formula;
    if (kind == discount::kFormulaPriceKind) {
      // Blank formula text leaves the formula unset, so priceByKind has to choose a price without
      // it.
      const std::string written = db::trimBoth(textOf(*oVzk, "vzk_def_ce"));
      if (!written.empty()) formula = discount::priceByFormula(written, record);
    }
    price = discount::priceByKind(record, kind, integerOf(*oVzk, "tzk_tzk"), formula);
    return true;
  });
  if (!ok) return std::nullopt;
  return price;
}

// Without whenZero a given price is returned at once, even a zero one, and no variant is read.
// With whenZero the computed price goes first and the given one only replaces a computed zero:
// given 90, a computed 200 stays 200 and a computed 0 becomes 90. A failed computation stays
// nullopt in both modes.
std::optional<db::Money> ReservationService::cena_radku(const std::optional<db::Money>& tyCena, bool whenZero) {
  if (tyCena && !whenZero) return tyCena;
  auto price = vydejni_cena();
  if (price && whenZero && *price == db::Money() && tyCena && *tyCena != db::Money()) price = tyCena;
  return price;
}

// The row's price must already stand in toRezervace under priceField, because kind 6 reads it from
// there.
bool ReservationService::zjistit_slevu(db::Bag& toRezervace, const char* priceField,
                                       const std::optional<db::Money>& tyCena, std::int64_t flags) {
  return step([&] {
    // This bit is tested before the engine is created, so the price in the row stays untouched.
    if (flags & r::kNoDiscount) {
      toRezervace.set("sslev", Value(0.0));
      return;
    }
    auto engine = std::dynamic_pointer_cast<discount::zak_slevy>(
        host::host().classes->create(discount::kEngineClass, discount::kEngineLibrary));
    if (!engine) host::raise(1924, "OZAK_SLEVY is not an object");
    const db::Bag& record = *oSklad;
    auto answer = engine->_mat_zjistit_slevu(Value(cCzak), record.getOr("sklad_id", Value(0)),
                                             record.getOr("sjkpov", Value("")), record.getOr("srabsk", Value("")));
    if (engine->iResult != 1) refuseWith(engine->cErrorMessage, -1);
    // Without an answer the kind is 0, which matches no branch below, so the row keeps its sslev
    // and price.
    const double percent = answer ? answer->sm_proc : 0;
    const int kind = answer ? answer->s_mater : 0;
    const db::Money cost = moneyOf(record, "scena");
    if (kind == 3) {
      toRezervace.set("sslev", Value(percent));
    } else if (kind == 5 && !tyCena) {
      toRezervace.set("sslev", Value(0.0));
      // The percent is a margin on the stock price: 100 with 20 percent gives 120. It is already
      // in the price, so sslev is 0.
      toRezervace.set(priceField, Value(cost * (1 + percent / 100)));
    } else if (kind == 6 && !tyCena) {
      const db::Money issue = moneyOf(toRezervace, priceField);
      toRezervace.set("sslev", Value(0.0));
      toRezervace.set(priceField, Value(cost + (issue - cost) * (percent / 100)));
    }
  });
}

}  // namespace joborder
