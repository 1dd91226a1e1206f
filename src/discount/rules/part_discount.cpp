// The material discount of one part: the parameter test of the question,
// the applied discount or the job order's own discount (steps A and B), the
// rabat-group resolutions and the stock rabat matrix, and the advantages of
// the maker's advantages module with the greater-advantage rule.
#include "discount/rules/engine_state.h"
#include "discount/rules/plugins.h"
#include "discount/rules/rows.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/framework/framework_services.h"
#include "host/framework/wait.h"
#include "host/framework/zvyhodneni.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace discount {

using db::Value;

namespace {

constexpr int kNotAnObject = 1924;
constexpr std::int64_t kSales = 9;
// s_flags bit 2 of a contract: an advantage replaces its material discount without comparison.
constexpr std::int64_t kAdvantageWins = 4;

// The members of the facts object, in their order.
constexpr const char* kFacts[] = {"znac_id_var", "znac_id_vuz", "znac_id_skl", "oZakazka", "oVzk", "czak", "var",
                                  "sklad_id", "sjkpov", "srabsk", "smarkkod", "socena", "scena", "z_id", "z_smlcis",
                                  "z_smlcis_uplatnena", "s_kod", "v_dat_prod", "bhodc", "bkcnc", "bkods", "bpol"};

// A customer group's kind of discount into the answer: 1 off the selling
// price, 3 a margin on the stock price; without a value (for kind 1 also 0)
// the stock rabat matrix decides. False when the matrix was to decide.
bool byGroupValue(const db::Bag& group, MaterialDiscount& answer) {
  const Value value = member(&group, "rs_rbtHodn");
  switch (integerMember(&group, "rs_rbtTyp")) {
    case 1:
      if (!value.isNumeric() || value.number() == 0) return false;
      answer.s_mater = 3;
      answer.sm_proc = value.number();
      return true;
    case 3:
      if (!value.isNumeric()) return false;
      answer.s_mater = 5;
      answer.sm_proc = value.number();
      return true;
    default:
      return true;
  }
}

}  // namespace

void EngineState::novy_oUdaje() {
  auto facts = db::Bag::make();
  for (const char* name : kFacts) facts->set(name, Value());
  oUdaje = facts;
}

std::int64_t EngineState::znacka_dotazu(std::int64_t vehicleId, db::BagPtr* vehicle) {
  if (vehicle) *vehicle = nullptr;
  std::int64_t brand = integerMember(oVzk.get(), "znacka_id");
  if ((brand == kNoBrand || brand == kEveryBrand) && vehicleId > 0) {
    auto& vozid = ds().area(alias::kVozidEv);
    if (vozid.seek(Value(vehicleId), "V_ID")) {
      brand = vozid.get("v_znac_id").integer();
      if (vehicle) *vehicle = vozid.scatter();
    }
  }
  return brand;
}

bool EngineState::test_parametru_mat(const Value& tcCzak) {
  return krok([&] {
    novy_oUdaje();
    const std::string czak = zakazka_dotazu(tcCzak);
    if (!napln_ovzk_jine_varianty(czak)) host::refuse();

    // The brand of the query: the variant's, the vehicle's, the warehouse's.
    db::BagPtr vehicle;
    iZnacka_id = znacka_dotazu(integerMember(oZakazka.get(), "v_id"), &vehicle);
    auto& f = *oUdaje;
    f.set("znac_id_var", member(oVzk.get(), "znacka_id"));
    if (vehicle) f.set("znac_id_vuz", vehicle->get("v_znac_id")).set("v_dat_prod", vehicle->get("v_dat_prod"));
    if (part_.sklad_id.isNumeric() && part_.sklad_id.number() > 0) {
      auto& sklady = ds().area(alias::kSklady);
      if (sklady.seek(Value(part_.sklad_id.integer()), "SKLAD_ID")) {
        iZnacka_id = sklady.get("znacka_id").integer();
        f.set("znac_id_skl", sklady.get("znacka_id")).set("sklad_id", sklady.get("sklad_id"));
      }
    }
    f.set("oZakazka", Value(oZakazka)).set("oVzk", Value(oVzk)).set("czak", czak).set("var", varianta_ovzk());
    if (part_.sjkpov.isText()) f.set("sjkpov", part_.sjkpov);
    if (part_.rabsk.isText()) f.set("srabsk", part_.rabsk);
    if (part_.markkod.isText()) f.set("smarkkod", part_.markkod);
    if (part_.bezna.isNumeric()) f.set("socena", part_.bezna);
    if (part_.skladova.isNumeric()) f.set("scena", part_.skladova);
    std::int64_t customer = integerMember(oZakazka.get(), "f_id");
    f.set("z_id", customer != 0 ? customer : integerMember(oZakazka.get(), "z_id"));

    // The advantages module, once per engine.
    if (!oZv) {
      auto zv = std::dynamic_pointer_cast<host::framework::zvyhodneni_comm>(
          host::framework::createFrameworkObject("zvyhodneni_comm", host::framework::kLibComKrsTools));
      if (!zv) host::raise(kNotAnObject, "OZV is not an object");
      zv->lNezaviratData = lNezaviratData;
      oZv = zv;
    }
  });
}

db::BagPtr EngineState::najdi_uplatnenou_smlouvu(const std::string& tcCzak) {
  auto& ts = ds().area(alias::kTsSmlouvy);
  if (!ts.eof() && !ts.deleted() && db::comparePadded(ts.get("czak").text(), tcCzak) == 0) return ts.scatter();
  return ts.seek(Value(tcCzak), "CZAK") ? ts.scatter() : nullptr;
}

bool EngineState::pravidla_mat(MaterialDiscount& answer) {
  return krok([&]() -> bool {
    part_.applied = false;
    // Step A: the applied discount.
    db::BagPtr header;
    if (auto held = textMember(oSmlouva.get(), "czak"); held && db::comparePadded(*held, part_.czak) == 0)
      header = oSmlouva;
    else if ((header = najdi_uplatnenou_smlouvu(part_.czak)))
      oSmlouva = header;
    if (header) {
      part_.applied = true;
      std::int64_t src = integerMember(header.get(), "s_zdroj");
      if (src == 0) src = source::kContract;
      part_.appliedSource = src;
      answer.sm_zdroj = src;
      if (source::isBrand(src)) {
        if (auto plugin = createPluginOfSource(src); plugin && plugin->has(BrandDiscountPlugin::Hook::MatZjistitSlevu)) {
          auto offer = plugin->_mat_zjistit_slevu(*this);
          if (offer && offer->sm_zdroj == src) {
            answer.s_mater = offer->s_mater;
            answer.sm_proc = offer->sm_proc;
            answer.sm_zdroj = offer->sm_zdroj;
            answer.sm_cena = offer->sm_cena;
            return true;
          }
        }
      }
      auto& slevm = ds().area(alias::kTsSlevm);
      if (!slevm.seek(header->get("ts_id"), "TS_ID")) return true;
      answer.s_mater = engineKind(static_cast<int>(slevm.get("s_mater").integer()));
      answer.sm_proc = slevm.get("sm_proc").number();
      if (answer.s_mater == 7) {
        if (src == source::kCustomerCard) return narok_na_slevu_mat_zakaznik(part_.czak, answer);
        if (src == source::kContract || src == source::kNonAddressed)
          return narok_na_slevu_mat_podle_zs_a_rs(part_.czak, answer);
      } else if (answer.s_mater == 8 && src == source::kCustomerCard) {
        return narok_na_slevu_mat_zakaznik(part_.czak, answer);
      }
      return true;
    }

    // Step B: the job order's own discount, for a part of a warehouse.
    if (!part_.sklad_id.isNumeric() || answer.sm_zdroj != 0) return true;
    const db::Bag* own = oZakazka.get();
    const double percent = numberMember(own, "asleva");
    auto set = [&](int kind, double p) {
      answer.s_mater = kind;
      answer.sm_proc = p;
      answer.sm_zdroj = source::kJobOrderCard;
    };
    switch (integerMember(own, "aslevj")) {
      case 1:
      case 3: set(3, percent); break;
      case 4: set(3, numberMember(own, "aslevm")); break;
      case 5: set(5, percent); break;
      case 6: set(6, percent); break;
      case 7: return narok_na_slevu_mat_zakaznik(part_.czak, answer);
      default: break;
    }
    return true;
  });
}

bool EngineState::narok_na_slevu_mat_zakaznik(const std::string&, MaterialDiscount& answer) {
  bool ok = krok([&]() -> bool {
    std::int64_t customer = integerMember(oZakazka.get(), "f_id");
    if (customer == 0) customer = integerMember(oZakazka.get(), "z_id");
    auto& h = host::host();
    auto card = h.goVC ? h.goVC->Zakaznik_Karta(Value(customer), 2, 1, ds().id()).as<db::Bag>() : nullptr;
    if (!card) host::raise(kNotAnObject, "The customer card of customer " + std::to_string(customer) + " is not an object");
    const int kind = integerMember(oZakazka.get(), "tzk_tzk") == kSales ? kSalesMaterialGroup : kMaterialGroup;
    auto group = customerGroup(card.get(), kind, iZnacka_id);
    if (!group) return true;
    answer.sm_zdroj = source::kCustomerCard;
    return byGroupValue(*group, answer) || narok_na_slevu_mat_srabsk(*group, answer);
  });
  if (!ok) answer.s_mater = -1;
  return ok;
}

db::BagPtr EngineState::skupina_smlouvy(const db::Bag* contract) {
  const bool sales = integerMember(oZakazka.get(), "tzk_tzk") == kSales;
  const int kind = sales ? kSalesMaterialGroup : kMaterialGroup;
  const std::string code = member(contract, sales ? "s_rs_pro" : "s_rs_vyd").toString();
  auto& rs = ds().area(alias::kZakazRs);
  db::BagPtr group;
  for (rs.goTop(); !rs.eof(); rs.skip()) {
    if (db::comparePadded(rs.get("rs_kod").toString(), code) != 0 || rs.get("rs_typ").integer() != kind) continue;
    const std::int64_t brand = rs.get("znac_id").integer();
    if (brand != kEveryBrand && brand != iZnacka_id) continue;
    group = rs.scatter();
    if (brand == iZnacka_id) break;
  }
  return group;
}

bool EngineState::narok_na_slevu_mat_podle_zs_a_rs(const std::string&, MaterialDiscount& answer) {
  bool ok = krok([&]() -> bool {
    ds().area(alias::kZakazRs).clearOrder();
    auto group = skupina_smlouvy(oSmlouva.get());
    if (!group) return true;
    answer.sm_zdroj = source::kContract;
    return byGroupValue(*group, answer) || narok_na_slevu_mat_srabsk(*group, answer);
  });
  if (!ok) answer.s_mater = -1;
  return ok;
}

bool EngineState::narok_na_slevu_mat_srabsk(const db::Bag& group, MaterialDiscount& answer) {
  bool ok = krok([&] {
    if (!part_.sklad_id.isNumeric()) refuseWith(texts("KRS30692", "KRS30693"));
    const std::int64_t warehouse = part_.sklad_id.integer();
    const std::string warehouseKey = db::fn::str(warehouse, 10);

    // The part's rabat group: given, of the warehouse's stock item, of its price list, or blank.
    std::string partGroup;
    if (part_.rabsk.isText()) {
      partGroup = part_.rabsk.text();
    } else {
      if (!part_.sjkpov.isText()) refuseWith(text("KRS30694"));
      auto& sklad = ds().area(alias::kSklad);
      const std::string part = db::padRight(part_.sjkpov.text(), static_cast<std::size_t>(sklad.fieldWidth("sjkpov")));
      if (sklad.seek(Value(warehouseKey + part), "SKLSJKPOV")) {
        partGroup = sklad.get("srabsk").toString();
      } else {
        // A list that cannot be determined is no failure here: the group stays blank.
        const std::string kept = cErrorMessage;
        std::string list;
        if (urci_relevantni_cenik(Value(warehouse), list)) {
          auto& cenik = ds().area(list);
          const Value key{db::padRight(part_.sjkpov.text(), static_cast<std::size_t>(cenik.fieldWidth("sjkpov")))};
          if (cenik.seek(key, "SJKPOV")) partGroup = cenik.get("srabsk").toString();
        }
        cErrorMessage = kept;
      }
    }

    auto& matrix = ds().area(alias::kSrabaty);
    const std::string customerGroupCode =
        db::padRight(member(&group, "rs_kod").toString(), static_cast<std::size_t>(matrix.fieldWidth("srabatz")));
    const auto partWidth = static_cast<std::size_t>(matrix.fieldWidth("srabats"));
    const std::int64_t type = integerMember(&group, "rs_rbtTyp");
    for (const std::string& g : {db::padRight(partGroup, partWidth), db::padRight("", partWidth)}) {
      if (!matrix.seek(Value(warehouseKey + g + customerGroupCode), "SRABATSSZ")) continue;
      answer.sm_zdroj = source::kStockRabat;
      if (type == 1) {
        answer.s_mater = 3;
        answer.sm_proc = matrix.get("shrabsl").number();
      } else if (type == 3) {
        answer.s_mater = 5;
        answer.sm_proc = matrix.get("shrabrb").number();
      }
      return;
    }
    // No row: an applied contract keeps the percent it was stored with.
    if (type != 1 && type != 3) return;
    if (part_.applied && part_.appliedSource == source::kContract && answer.sm_proc > 0) {
      answer.s_mater = type == 1 ? 3 : 5;
    } else {
      answer.s_mater = 0;
      answer.sm_proc = 0;
    }
  });
  if (!ok) answer.s_mater = -1;
  return ok;
}

bool EngineState::narok_na_zvyhodneni_mat(MaterialPtr& answer) {
  return krok([&] {
    if (lIgnorovatZvyhodneni) return;
    const std::int64_t orderType = integerMember(oVzk.get(), "tzk_tzk");
    if (orderType != 1 && orderType != kSales) return;
    auto& f = *oUdaje;
    if (f.get("sjkpov").isNull()) return;
    if (f.get("scena").isNull() || f.get("socena").isNull()) {
      // The issue price fills both; a lookup that fails leaves them.
      const std::string kept = cErrorMessage;
      db::Money issue;
      if (vydejni_cena(f.get("sklad_id"), f.get("sjkpov"), f.get("czak"), issue)) {
        f.set("scena", ySkladovaCena).set("socena", issue);
      } else {
        cErrorMessage = kept;
      }
    }
    auto zv = std::dynamic_pointer_cast<host::framework::zvyhodneni_comm>(oZv);
    if (!zv) host::raise(kNotAnObject, "OZV is not an object");
    zv->oZak_slevy = self();
    auto offerBag = zv->_mat_zjistit_slevu(oUdaje);
    if (!offerBag) host::raise(kNotAnObject, "The offer of zvyhodneni_comm is not an object");
    auto offer = materialDiscount(static_cast<int>(offerBag->get("s_mater").integer()), offerBag->get("sm_proc").number());
    offer->sm_zdroj = offerBag->get("sm_zdroj").integer();
    offer->sm_cena = offerBag->get("sm_cena").money();
    if (offer->s_mater == -1) {
      auto& h = host::host();
      if (h.goVC && h.goVC->lDevMode()) host::framework::messageBox(zv->cErrorMessage, 0, "zvyhodneni_comm");
      return;
    }
    if (offer->s_mater == 0) return;
    if (part_.applied && oSmlouva && (integerMember(oSmlouva.get(), "s_flags") & kAdvantageWins)) {
      answer = offer;
      return;
    }
    if (auto better = vetsi_vyhoda_mat(f, answer, offer)) answer = better;
  });
}

MaterialPtr EngineState::vetsi_vyhoda_mat(const db::Bag& facts, const MaterialPtr& rule, const MaterialPtr& offer) {
  MaterialPtr winner;
  krok([&] {
    const auto e1 = urci_koncovou_cenu_mat(facts, *rule);
    const auto e2 = urci_koncovou_cenu_mat(facts, *offer);
    if (!e1 && !e2) {
      if (rule->s_mater != offer->s_mater) return;
      switch (rule->s_mater) {
        case 3: winner = offer->sm_proc > rule->sm_proc ? offer : rule; break;
        case 5:
        case 6: winner = offer->sm_proc < rule->sm_proc ? offer : rule; break;
        case 9: winner = offer->sm_cena < rule->sm_cena ? offer : rule; break;
        default: break;
      }
      return;
    }
    if (!e1) winner = offer;
    else if (!e2) winner = rule;
    else winner = *e1 > *e2 ? offer : rule;
  });
  return winner;
}

std::optional<db::Money> EngineState::urci_koncovou_cenu_mat(const db::Bag& facts, const MaterialDiscount& offer) {
  std::optional<db::Money> end;
  krok([&] {
    const Value p = member(&facts, "socena"), s = member(&facts, "scena");
    const double percent = offer.sm_proc / 100;
    switch (offer.s_mater) {
      case 3:
        if (p.isNumeric()) end = db::Money::fromDouble(p.number() * (1 - percent));
        break;
      case 5:
        if (s.isNumeric()) end = db::Money::fromDouble(s.number() * (1 + percent));
        break;
      case 6:
        if (p.isNumeric() && s.isNumeric()) end = db::Money::fromDouble(s.number() + (p.number() - s.number()) * percent);
        break;
      case 9:
        end = offer.sm_cena;
        break;
      default:
        if (p.isNumeric()) end = p.money();
        break;
    }
  });
  return end;
}

}  // namespace discount
