// The entitlements by vehicle age (source 7), by the customer's rabat groups
// (4), by the discount written on the vehicle (1) and on the variant (2).
#include <optional>

#include "discount/rules/engine_state.h"
#include "discount/rules/rows.h"
#include "host/db/text.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace discount {

using db::Value;

namespace {

constexpr int kSalesOrder = 9;

std::string describe(const db::Bag& group) {
  return db::trimRight(member(&group, "rs_kod").toString()) + " - " + db::trimRight(member(&group, "rs_nazev").toString());
}

void setMaterial(narok_slevy& n, int kind, double percent) {
  n.oSlevM = materialDiscount(kind, percent);
  n.oSlevMsyst = materialDiscount(storedCode(kind), percent);
  n.iResult |= found::kMaterial;
}

void addLabour(narok_slevy& n, int kind, db::Money rate, double percent) {
  n.oSlevP.push_back(labourRow(kAllCategories, kind, rate, percent));
  n.iResult |= found::kLabour;
}

// The rule of a discount type over a labour percent, a material percent and
// (the variant's) special hourly rate.
void typeRule(narok_slevy& n, std::int64_t type, double labour, double material, db::Money rate = {}) {
  auto labourOfType2 = [&] {
    if (rate > db::Money()) addLabour(n, 1, rate, 0);
    else addLabour(n, 2, {}, labour);
  };
  switch (type) {
    case 1:
      addLabour(n, 2, {}, labour);
      setMaterial(n, 3, labour);
      break;
    case 2:
      labourOfType2();
      break;
    case 3:
      setMaterial(n, 3, material);
      break;
    case 4:
      labourOfType2();
      setMaterial(n, 3, material);
      break;
    case 5:
      setMaterial(n, 5, material);
      break;
    case 6:
      setMaterial(n, 6, material);
      break;
    default:
      break;
  }
}

NarokPtr describedNarok(std::int64_t source, const std::string& code, const std::string& description) {
  auto n = add_narok_create_element();
  n->iZdrojSlevy = source;
  n->oSmlouva = create_element_smlouva();
  n->oSmlouva->set("s_kod", code).set("s_popis", description);
  return n;
}

bool anyDiscount(const narok_slevy& n) { return (n.iResult & (found::kLabour | found::kMaterial)) != 0; }

}  // namespace

bool EngineState::prohledej_stari_vozu() {
  return krok([&]() -> bool {
    db::Date registered = dateMember(oVozidlo.get(), "v_dat_prod");
    if (registered.isEmpty()) return true;
    const double years = wholeMonths(registered, today()) / 12.0;

    auto& t = ds().area(alias::kTfStariVozu);
    int brandColumn = t.layout().indexOf("znac_id");
    bool byBrand = brandColumn >= 0 && t.layout()[static_cast<std::size_t>(brandColumn)].type != db::FieldType::Char;
    // The row of the greatest threshold not above the age, the first of it in
    // stored order; among the rows of one brand when one is given.
    auto pick = [&](std::optional<std::int64_t> brand) -> db::BagPtr {
      db::BagPtr best;
      t.clearOrder();
      for (t.goTop(); !t.eof(); t.skip()) {
        if (brand && t.get("znac_id").integer() != *brand) continue;
        std::int64_t rok = t.get("rok").integer();
        if (rok > years) continue;
        if (!best || rok > best->get("rok").integer()) best = t.scatter();
      }
      return best;
    };
    db::BagPtr row;
    if (byBrand) {
      row = pick(integerMember(oVozidlo.get(), "v_znac_id"));
      if (!row) row = pick(kEveryBrand);
    } else {
      row = pick(std::nullopt);
    }
    if (!row) return true;

    std::int64_t rok = row->get("rok").integer();
    const char* unit = rok == 1 ? "KRS30697" : (rok >= 2 && rok <= 4) ? "KRS30698" : "KRS30699";
    auto n = describedNarok(source::kVehicleAge, text("KRS30634"),
                            text("KRS30700") + " " + std::to_string(rok) + " " + text(unit));
    if (auto model = textMember(oVozidlo.get(), "v_kodmod")) n->oSmlouva->set("m_kodmod", *model);
    int labour = static_cast<int>(row->get("s_prace").integer());
    if (labour > 0) addLabour(*n, labour, row->get("sp_sazba").money(), row->get("sp_proc").number());
    int code = static_cast<int>(row->get("s_mater").integer());
    if (code > 0) {
      n->oSlevMsyst = materialDiscount(code, row->get("sm_proc").number());
      n->oSlevM = materialDiscount(engineKind(code), row->get("sm_proc").number());
      n->iResult |= found::kMaterial;
    }
    if (anyDiscount(*n)) oSlevy_Narok->add(n, keyOf(source::kVehicleAge));
    return true;
  });
}

bool EngineState::prohledej_kartu_zakaznika() {
  return krok([&]() -> bool {
    if (integerMember(oZakaznik.get(), "iRabSkupin") == 0) return true;
    auto n = describedNarok(source::kCustomerCard, "", "");
    n->oSmlouva->set("s_popis_mat", "").set("s_popis_poz", "");
    if (!prohledej_kartu_zakaznika_material(*n) || !prohledej_kartu_zakaznika_prace(*n)) return false;
    if (anyDiscount(*n)) oSlevy_Narok->add(n, keyOf(source::kCustomerCard));
    return true;
  });
}

bool EngineState::prohledej_kartu_zakaznika_material(narok_slevy& toSleva) {
  return krok([&] {
    int kind = integerMember(oVzk.get(), "tzk_tzk") == kSalesOrder ? kSalesMaterialGroup : kMaterialGroup;
    auto group = customerGroup(oZakaznik.get(), kind, iZnacka_id);
    if (!group) return;
    Value value = member(group.get(), "rs_rbtHodn");
    bool none = !value.isNumeric();
    int engine = 0;
    double percent = 0;
    switch (integerMember(group.get(), "rs_rbtTyp")) {
      case 1:  // percent off the selling price; without a value the part's group decides
        engine = none || value.number() == 0 ? 7 : 3;
        break;
      case 3:  // margin on the stock price; 0 is a margin
        engine = none ? 8 : 5;
        break;
      default:
        return;
    }
    if (engine == 3 || engine == 5) percent = value.number();
    setMaterial(toSleva, engine, percent);
    if (!toSleva.oSmlouva) toSleva.oSmlouva = create_element_smlouva();
    toSleva.oSmlouva->set("s_popis_mat", describe(*group));
  });
}

bool EngineState::prohledej_kartu_zakaznika_prace(narok_slevy& toSleva) {
  return krok([&] {
    // The labour groups are those of the job order's end customer.
    if (oZakazka) {
      std::int64_t endCustomer = integerMember(oZakazka.get(), "f_id");
      if (endCustomer == 0) endCustomer = integerMember(oZakazka.get(), "z_id");
      if (!oZakaznik || integerMember(oZakaznik.get(), "z_id", -1) != endCustomer) {
        auto& h = host::host();
        auto card = h.goVC ? h.goVC->Zakaznik_Karta(Value(endCustomer), 2, 3, ds().id()).as<db::Bag>() : nullptr;
        if (!card) return;  // no such customer: no labour discount by the card
        oZakaznik = card;
      }
    }
    auto group = customerGroup(oZakaznik.get(), kLabourGroup, iZnacka_id);
    if (!group) return;
    Value value = member(group.get(), "rs_rbtHodn");
    if (!value.isNumeric() || value.number() == 0) return;
    switch (integerMember(group.get(), "rs_rbtTyp")) {
      case 1:
        addLabour(toSleva, 2, {}, value.number());
        break;
      case 2:
        addLabour(toSleva, 1, db::Money::fromDouble(value.number()), 0);
        break;
      default:
        return;
    }
    if (!toSleva.oSmlouva) toSleva.oSmlouva = create_element_smlouva();
    toSleva.oSmlouva->set("s_popis_poz", describe(*group));
  });
}

bool EngineState::prohledej_kartu_vozidla() {
  return krok([&]() -> bool {
    std::int64_t type = integerMember(oVozidlo.get(), "v_typslevy");
    if (!oVozidlo || type == 0) return true;
    auto n = describedNarok(source::kVehicleCard, text("KRS30705"), text("KRS30603"));
    typeRule(*n, type, numberMember(oVozidlo.get(), "v_slevavvk"), numberMember(oVozidlo.get(), "v_slevamat"));
    if (anyDiscount(*n)) oSlevy_Narok->add(n, keyOf(source::kVehicleCard));
    return true;
  });
}

bool EngineState::prohledej_variantu() {
  return krok([&] {
    auto n = describedNarok(source::kVariant, text("KRS30704"), text("KRS30588"));
    const db::Bag* v = oVzk.get();
    typeRule(*n, integerMember(v, "vzk_sl_typ"), numberMember(v, "vzk_sl_vyk"), numberMember(v, "vzk_sl_mat"),
             db::Money::fromDouble(numberMember(v, "vzk_pevsaz")));
    if (anyDiscount(*n)) oSlevy_Narok->add(n, keyOf(source::kVariant));
  });
}

}  // namespace discount
