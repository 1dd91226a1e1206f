// The loyalty-card entitlement (source 8): the customer's cards, a virtual
// card by the vehicle's age and one by the length of the membership.
#include "discount/rules/loyalty.h"

#include <cmath>

#include "discount/rules/engine_state.h"
#include "discount/rules/rows.h"
#include "host/db/text.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace discount {

using db::Value;

namespace {

constexpr std::int64_t kByVehicleAge = -1;
constexpr std::int64_t kByMembership = -2;
// The working list keeps percentages with two decimals up to 100.
constexpr double kMaxPercent = 100.0;

double twoPlaces(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

void applyCardRule(narok_slevy& narok, db::Money k_pevsaz, double sleva_v, double sleva_m) {
  if (k_pevsaz > db::Money()) {
    narok.oSlevP.push_back(labourRow(kAllCategories, 1, k_pevsaz, 0));
    narok.iResult |= found::kLabour;
  } else if (sleva_v > 0) {
    narok.oSlevP.push_back(labourRow(kAllCategories, 2, {}, sleva_v));
    narok.iResult |= found::kLabour;
  }
  if (sleva_m > 0) {
    narok.oSlevMsyst = materialDiscount(1, sleva_m);
    narok.oSlevM = materialDiscount(engineKind(1), sleva_m);
    narok.iResult |= found::kMaterial;
  }
}

bool EngineState::prohledej_kartovy_system() {
  return krok([&]() -> bool {
    karty_.clear();
    std::int64_t orderType = integerMember(oVzk.get(), "tzk_tzk");
    if (orderType != 1 && orderType != 9) return true;
    auto& h = host::host();
    if (h.goVC && db::trimRight(h.goVC->cKodFirmy()) == "VESTRUPA") {
      std::string letter = db::trimRight(textMember(oVzk.get(), "tzk_id").value_or(""));
      if (letter != "B" && letter != "H" && letter != "Y") return true;
    }
    if (integerMember(oVzk.get(), "zakaz_slev") > 0) return true;

    // The card list: the customer's cards, or the card asked for whoever holds it.
    auto& karta = ds().area(alias::kKarta);
    auto take = [&](const std::vector<db::BagPtr>& rows) {
      for (const auto& row : rows) {
        Card c;
        c.row = row;
        c.k_karta = row->get("k_karta").integer();
        c.k_pevsaz = row->get("k_pevsaz").money();
        c.k_datpro = row->get("k_datpro").date();
        karty_.push_back(std::move(c));
      }
    };
    if (iCisloKarty == 0) {
      if (auto ids = member(oZakaznik.get(), "aHist_z_Id").as<db::Collection>())
        for (std::size_t i = 1; i <= ids->count(); ++i)
          if (ids->item(i).isNumeric()) take(rowsByKey(karta, "ID_VORN", Value(ids->item(i).integer())));
    } else {
      take(rowsByKey(karta, "K_KARTA", Value(iCisloKarty)));
    }

    // The kinds; a card whose percent the list cannot hold (above 100) is left out.
    std::int64_t id = 0;
    for (auto& c : karty_) {
      std::string kind = db::trimRight(c.row->get("k_slevz").text());
      double first = twoPlaces(c.row->get("k_procz").number());
      double second = twoPlaces(c.row->get("k_proco").number());
      if (kind != "Z" && kind != "V" && kind != "M" && kind != "O") continue;
      c.sleva_v = kind == "M" ? 0 : first;
      c.sleva_m = kind == "V" ? 0 : kind == "O" ? second : first;
      if (c.sleva_v > kMaxPercent || c.sleva_m > kMaxPercent) {
        c.sleva_v = c.sleva_m = 0;
        continue;
      }
      c.shown = true;
      c.id = ++id;
    }

    prohledej_kartovy_system_stari_vozu();
    prohledej_kartovy_system_delka_clenstvi();

    std::size_t shown = 0;
    for (const auto& c : karty_) shown += c.shown ? 1 : 0;
    if (shown == 0) return true;
    return shown == 1 ? prohledej_kartovy_system_jedna_karta() : prohledej_kartovy_system_vice_karet();
  });
}

// The threshold row for a number of months and a brand: the greatest mes_od
// not above the months (the first in table order among equal ones), among
// the rows of the brand, else of every brand, when the table has a brand.
db::BagPtr EngineState::prah(const char* table, int months, std::int64_t brand) {
  auto& t = ds().area(table);
  int column = t.layout().indexOf("znac_id");
  bool byBrand = column >= 0 && t.layout()[static_cast<std::size_t>(column)].type != db::FieldType::Char;
  auto pick = [&](std::optional<std::int64_t> b) -> db::BagPtr {
    db::BagPtr best;
    t.clearOrder();
    for (t.goTop(); !t.eof(); t.skip()) {
      if (b && t.get("znac_id").integer() != *b) continue;
      std::int64_t from = t.get("mes_od").integer();
      if (from > months) continue;
      if (!best || from > best->get("mes_od").integer()) best = t.scatter();
    }
    return best;
  };
  if (!byBrand) return pick(std::nullopt);
  auto row = pick(brand);
  return row ? row : pick(kEveryBrand);
}

void EngineState::pridej_virtualni_kartu(std::int64_t number, const db::BagPtr& threshold) {
  Card c;
  c.row = ds().area(alias::kKarta).blankBag();
  c.row->set("k_karta", Value(number)).set("k_slevz", "O");
  c.k_karta = number;
  c.id = static_cast<std::int64_t>(karty_.size()) + 1;
  switch (threshold->get("s_prace").integer()) {
    case 1: c.k_pevsaz = threshold->get("sp_sazba").money(); break;
    case 2: c.sleva_v = twoPlaces(threshold->get("sp_proc").number()); break;
    default: break;
  }
  if (threshold->get("s_mater").integer() == 1) c.sleva_m = twoPlaces(threshold->get("sm_proc").number());
  c.row->set("k_pevsaz", Value(c.k_pevsaz));
  c.shown = c.sleva_v <= kMaxPercent && c.sleva_m <= kMaxPercent;
  karty_.push_back(std::move(c));
}

bool EngineState::prohledej_kartovy_system_stari_vozu() {
  return krok([&] {
    db::Date registered = dateMember(oVozidlo.get(), "v_dat_prod");
    if (!lKartaClenstvi || registered.isEmpty()) return;
    int months = wholeMonths(registered, today());
    auto row = prah(alias::kKartaStariVozu, months, integerMember(oVozidlo.get(), "v_znac_id"));
    if (row) pridej_virtualni_kartu(kByVehicleAge, row);
  });
}

bool EngineState::prohledej_kartovy_system_delka_clenstvi() {
  return krok([&] {
    if (!lKartaClenstvi) return;
    db::Date start;
    for (const auto& c : karty_)
      if (!c.k_datpro.isEmpty() && (start.isEmpty() || c.k_datpro < start)) start = c.k_datpro;
    int months = start.isEmpty() ? 0 : wholeMonths(start, today());
    std::int64_t brand = oVozidlo ? integerMember(oVozidlo.get(), "v_znac_id") : kEveryBrand;
    auto row = prah(alias::kKartaDelkaClenstvi, months, brand);
    if (row) pridej_virtualni_kartu(kByMembership, row);
  });
}

bool EngineState::prohledej_kartovy_system_jedna_karta() {
  return krok([&] {
    for (const auto& c : karty_) {
      if (!c.shown) continue;
      auto n = add_narok_create_element();
      n->iZdrojSlevy = source::kLoyaltyCard;
      n->oSmlouva = create_element_smlouva();
      n->oSmlouva->set("s_kod", text("KRS30709")).set("s_popis", text("KRS30710") + " " + std::to_string(c.k_karta));
      applyCardRule(*n, c.k_pevsaz, c.sleva_v, c.sleva_m);
      if (n->iResult & (found::kLabour | found::kMaterial)) oSlevy_Narok->add(n, keyOf(source::kLoyaltyCard));
      return;
    }
  });
}

bool EngineState::prohledej_kartovy_system_vice_karet() {
  return krok([&] {
    auto n = add_narok_create_element();
    n->iZdrojSlevy = source::kLoyaltyCard;
    n->oSmlouva = create_element_smlouva();
    n->oSmlouva->set("s_kod", text("KRS30709")).set("s_popis", text("KRS30711"));
    n->oKarty = db::Collection::make();
    for (const auto& c : karty_) {
      if (!c.shown) continue;
      auto card = db::Bag::make();
      card->set("k_karta", Value(c.k_karta))
          .set("sleva_v", Value(c.sleva_v))
          .set("k_pevsaz", Value(c.k_pevsaz))
          .set("sleva_m", Value(c.sleva_m))
          .set("k_procz", Value(c.row->get("k_procz").number()))
          .set("k_proco", Value(c.row->get("k_proco").number()))
          .set("id", Value(c.id));
      n->oKarty->add(Value(card), keyOf(c.id));
    }
    oSlevy_Narok->add(n, keyOf(source::kLoyaltyCard));
  });
}

}  // namespace discount
