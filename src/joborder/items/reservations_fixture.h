// Test fixture of the part reservations: the host of the job-order services
// with the discount engine and the item classes; a variant "SP" (service)
// and an open job order SP000001 of customer 1001 and vehicle 6001;
// warehouses 4 and 9 of brand 63 with stock items, a supersession and a loop
// of supersessions; helpers for stock items, price lists and parts.
#pragma once

#include <memory>
#include <string>

#include "discount/engine/classes.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/schema/session_tables.h"
#include "joborder/frame/service_fixture.h"
#include "joborder/items/classes.h"
#include "joborder/items/reservations.h"

namespace joborder::testing {

class ReservationFixture : public ServiceFixture {
 protected:
  void registerClasses(host::ClassRegistry& r) override {
    discount::registerEngineClasses(r);
    registerItemClasses(r);
  }

  void SetUp() override {
    ServiceFixture::SetUp();
    namespace s = host::schema;
    vc().set("uzi_id", 7).set("uzi_jmeno", "Jana Dvořáková").set("uzi_uzjm", "dvorakova");
    insert(s::kWorkshopSettings, {{"z_ukonzak", 1}});
    insert(s::kVzk, {{"dzk_id", "S"}, {"tzk_id", "P"}, {"vzk_nazev", "Servis"}, {"tzk_tzk", 1}, {"znacka_id", 63}});
    header("SP000001");
    insert(s::kSklady, {{"sklad_id", 4}, {"nazev", "Sklad dílů"}, {"znacka_id", 63}, {"ob_dod", 1}});
    insert(s::kSklady, {{"sklad_id", 9}, {"nazev", "Sklad pneu"}, {"znacka_id", 63}, {"ob_dod", 1}});
    stock(401, 4, "BRZ-100", 3);
    stock(901, 9, "BRZ-100", 10);
    stock(402, 4, "BRZ-200", 6);
    supersession(4, "BRZ-100", "BRZ-200");
    stock(411, 4, "FLT-1", 1);
    stock(412, 4, "FLT-2", 1);
    stock(413, 4, "FLT-3", 1);
    supersession(0, "FLT-1", "FLT-2");
    supersession(0, "FLT-2", "FLT-1");
    supersession(0, "FLT-2", "FLT-3");
  }

  // A stored job-order header of customer 1001 and vehicle 6001, open.
  void header(const std::string& czak, Row fields = {}) {
    auto& wa = ds().use(host::schema::kAozak, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("czak", czak).set("avar", czak.substr(0, 2)).set("tzk_tzk", 1).set("z_id", 1001).set("v_id", 6001);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  // A stock item: stock price 100, warranty 110, service 150, selling 200.
  void stock(std::int64_t id, std::int64_t warehouse, const std::string& part, double inStock, Row fields = {}) {
    auto& wa = ds().use(host::schema::kSklad, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("poloz_id", id).set("sklad_id", warehouse).set("sjkpov", part).set("snazev", "Díl " + part);
    row->set("skusy", inStock).set("sjedno", "KS").set("sdan", 1).set("srabsk", "R1");
    row->set("scena", money("100")).set("sgcena", money("110")).set("sprocena", money("150")).set("socena", money("200"));
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  void supersession(std::int64_t lead, const std::string& part, const std::string& by) {
    insert(host::schema::kSnahrady, {{"sklad_id", lead}, {"sjkpov", part}, {"n_jkpon", by}});
  }
  // A price list with one row per part given.
  void priceList(const std::string& name, std::initializer_list<std::string> parts) {
    auto& engine = *h.engine;
    const std::string path = host::schema::priceListPath(name);
    if (!engine.tableExists(path)) engine.createTable(path, host::schema::priceListLayout());
    for (const auto& p : parts)
      insert(path, {{"sjkpov", p}, {"snazev", "Ceníkový " + p}, {"snazed", name}, {"sjedno", "SAD"},
                    {"scena", money("40")}, {"sprocena", money("60")}, {"socena", money("70")},
                    {"sgcena", money("50")}, {"typdph", 2}, {"sdan", 21.0}, {"srabsk", "C" + name}});
  }

  static db::BagPtr bag(Row fields) {
    auto b = db::Bag::make();
    for (const auto& [name, value] : fields) b->set(name, value);
    return b;
  }
  static db::Value money(const char* amount) { return db::Value(db::Money::parse(amount).value()); }
  static db::Value parts(std::initializer_list<db::BagPtr> items) {
    auto c = db::Collection::make();
    for (const auto& i : items) c->add(db::Value(i));
    return db::Value(c);
  }

  // The result element of a part.
  static db::BagPtr result(const ReservationService& r, std::size_t i) { return r.oVysledky->item(i).as<db::Bag>(); }
  // The breakdown of a result as "warehouse/part/quantity" joined by blanks.
  static std::string breakdown(const db::Bag& e) {
    std::string out;
    auto rows = e.get("oRozpis").as<db::Collection>();
    for (std::size_t i = 1; i <= rows->count(); ++i) {
      auto b = rows->item(i).as<db::Bag>();
      if (!out.empty()) out += ' ';
      out += b->get("iSklad_id").toString() + "/" + db::trimRight(b->get("cSjkpov").toString()) + "/" +
             b->get("nRezervovano").toString();
    }
    return out;
  }
  double reservedOn(std::int64_t polozId) {
    return storedValue(host::schema::kSklad, "poloz_id", db::Value(polozId), "srezer").number();
  }
};

}  // namespace joborder::testing
