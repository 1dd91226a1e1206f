// The issue price of a part: the record it is priced from (the stock item of
// the warehouse, the warehouse's price list, a stock item of any warehouse),
// the price kind of the variant or its order type, the price list of a
// warehouse and its multipliers.
#include "discount/rules/engine_state.h"
#include "discount/rules/price_kind.h"
#include "discount/rules/rows.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/framework/data_object.h"
#include "host/schema/pricelists.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace discount {

using db::Value;

namespace {

db::Money price(const db::Bag& record, const char* field) {
  Value v = member(&record, field);
  return v.isNumeric() ? v.money() : db::Money();
}

}  // namespace

db::Money priceByKind(const db::Bag& record, std::int64_t kind, std::int64_t orderType,
                      const std::optional<double>& formula) {
  // Order types that choose a price when the variant's price kind does not.
  constexpr std::int64_t kService = 1;
  constexpr std::int64_t kWarranty = 2;
  constexpr std::int64_t kSales = 9;
  switch (kind) {
    case 1: return price(record, "scena");
    case 2: return price(record, "sgcena");
    case 3: return price(record, "sprocena");
    case 4: return price(record, "socena");
    default: break;
  }
  if (kind == kFormulaPriceKind && formula) return db::Money::fromDouble(*formula);
  switch (orderType) {
    case kService: return price(record, "sprocena");
    case kWarranty: return price(record, "sgcena");
    case kSales: return price(record, "socena");
    default: return price(record, "scena");
  }
}

bool EngineState::vydejni_cena(const Value& tiSklad_id, const Value& tePoloz_id, const Value& tcVar,
                               db::Money& tyCena, const Value& tiD_id, const Value& tiFlags) {
  tyCena = db::Money();
  return krok([&]() -> bool {
    ySkladovaCena = db::Money();
    const std::int64_t flags = tiFlags.isNumeric() ? tiFlags.integer() : 0;
    if (!napln_ovzk_jine_varianty(tcVar.isText() ? tcVar.text() : std::string())) return false;

    db::BagPtr record;
    if (tePoloz_id.isNumeric()) {
      auto& sklad = ds().area(alias::kSklad);
      if (!sklad.seek(Value(tePoloz_id.integer()), "POLOZ_ID"))
        refuseKeeping(text("KRS30687") + " Poloz_id: " + tePoloz_id.toString());
      record = sklad.scatter();
      if (oUdaje) oUdaje->set("smarkkod", record->get("smarkkod")).set("srabsk", record->get("srabsk"));
    } else if (tePoloz_id.isText()) {
      auto& sklad = ds().area(alias::kSklad);
      const std::string part = db::padRight(tePoloz_id.text(), static_cast<std::size_t>(sklad.fieldWidth("sjkpov")));
      if (!tiSklad_id.isNumeric()) return false;
      // a. the warehouse's own stock item.
      if (sklad.seek(Value(db::fn::str(tiSklad_id.integer(), 10) + part), "SKLSJKPOV")) record = sklad.scatter();
      // b. the warehouse's price list, its prices times the list's multipliers.
      std::string list;
      if (!record && urci_relevantni_cenik(tiSklad_id, list, tiD_id)) {
        auto& cenik = ds().area(list);
        const Value key{db::padRight(tePoloz_id.text(), static_cast<std::size_t>(cenik.fieldWidth("sjkpov")))};
        if (cenik.seek(key, "SJKPOV")) {
          record = cenik.scatter();
          const PriceMultipliers m = zjisti_nasobky_cen(list);
          record->set("socena", price(*record, "socena") * m.nas_pro);
          record->set("sprocena", price(*record, "sprocena") * m.nas_ser);
          if (oUdaje) oUdaje->set("smarkkod", record->get("smarkkod")).set("srabsk", record->get("srabsk"));
        }
      }
      // c. a stock item of any warehouse.
      if (!record && sklad.seek(Value(part), "SJKPOV")) record = sklad.scatter();
      if (!record) {
        cErrorMessage = text("KRS30688") + " Sjkpov: " + part;
        host::refuse();
      }
    } else {
      return false;
    }

    const std::int64_t kind = integerMember(oVzk.get(), "vzk_d_ceny");
    std::optional<double> formula;
    if (kind == kFormulaPriceKind) {
      const std::string written = db::trimBoth(member(oVzk.get(), "vzk_def_ce").toString());
      if (!written.empty()) formula = cena_vzorcem(written, *record);
    }
    ySkladovaCena = price(*record, "scena");
    tyCena = (flags & 1) != 0 ? price(*record, "scena")
                             : priceByKind(*record, kind, integerMember(oVzk.get(), "tzk_tzk"), formula);
    return true;
  });
}

bool EngineState::urci_relevantni_cenik(const Value& tiSklad_id, std::string& tcAliasCenik, const Value& tiD_id) {
  tcAliasCenik.clear();
  return krok([&] {
    const std::int64_t warehouse = tiSklad_id.isNumeric() ? tiSklad_id.integer() : 0;
    const std::int64_t supplier = tiD_id.isNumeric() ? tiD_id.integer() : 0;
    auto& sklady = ds().area(alias::kSklady);
    if (!sklady.seek(Value(warehouse), "SKLAD_ID"))
      refuseKeeping(text("KRS30690") + " (" + text("KRS30691") + " " + std::to_string(warehouse) + ")");

    // The warehouse's own list, or its supplier's.
    std::string stored;
    if (sklady.get("ob_dod").integer() == 1) {
      stored = db::trimBoth(sklady.get("def_cen").toString());
    } else {
      auto& skdoda = ds().area(alias::kSkdoda);
      skdoda.setOrder("SKLAD_ID");
      const Value key{warehouse};
      for (bool at = skdoda.seek(key); at && !skdoda.eof() && skdoda.keyMatches(key); skdoda.skip()) {
        if (supplier != 0 && skdoda.get("d_id").integer() != supplier) continue;
        stored = db::trimBoth(skdoda.get("def_cen").toString());
        break;
      }
    }
    std::string name;
    if (!stored.empty()) {
      // A name from the tables becomes a file's name: nothing else may come of it.
      if (!host::schema::isPriceListPath(host::schema::priceListPath(stored)))
        refuseKeeping("Ceník \"" + stored + "\" skladu " + std::to_string(warehouse) +
                      " nemá platný název souboru ceníku (jen písmena, číslice, '_' a '-'); ceník nebyl otevřen");
      name = stored;
    } else if (auto byDefault = host::schema::defaultPriceListName(warehouse)) {
      name = *byDefault;
    } else {
      refuseKeeping("Sklad " + std::to_string(warehouse) +
                    " nemá výchozí ceník: výchozí název ceníku má místo jen pro dvoumístné číslo skladu");
    }

    if (!ds().used(name)) {
      const std::string path = host::schema::priceListPath(name);
      try {
        ds().use(path, name, {.select = false});
      } catch (...) {
        auto e = host::caught(std::current_exception());
        auto& h = host::host();
        std::string root = h.goVC ? h.goVC->getOr("cfn_dataroot", Value(std::string())).toString() : std::string();
        if (!root.empty() && root.back() != '\\') root += '\\';
        refuseKeeping(text("KRS30419") + ": " + root + path + ".dbf\r\n(" + e.message + ")");
      }
    }
    nechat_otevreny(name);
    tcAliasCenik = name;
  });
}

PriceMultipliers EngineState::zjisti_nasobky_cen(const std::string& tcAlias) {
  PriceMultipliers result;
  krok([&] {
    const std::string listAlias = db::trimBoth(tcAlias).empty() ? std::string("CENIK") : tcAlias;
    auto* list = ds().find(listAlias);
    if (!list) return;
    std::string file = list->tableName();
    auto slash = file.find_last_of("/\\:");
    if (slash != std::string::npos) file = file.substr(slash + 1);
    auto& register_ = ds().area(alias::kCenikX);
    const Value key{db::padRight(db::fn::upper(file), static_cast<std::size_t>(register_.fieldWidth("soubor")))};
    if (!register_.seek(key, "SOUBOR")) return;
    PriceMultipliers m;
    const double pro = register_.get("nas_pro").number(), ser = register_.get("nas_ser").number();
    m.nas_pro = pro == 0 ? 1 : pro;
    m.nas_ser = ser == 0 ? 1 : ser;
    result = m;
  });
  return result;
}

void EngineState::nechat_otevreny(const std::string& alias) {
  for (const auto* data : {&oData, &oDataMatSleva, &oDataMatCena, &oDataPrepocet, &oDataZmenaDatReg})
    if (auto c = std::dynamic_pointer_cast<host::framework::com_data>(*data)) c->_not_close(alias);
}

}  // namespace discount
