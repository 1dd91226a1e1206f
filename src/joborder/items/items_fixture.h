// Test fixture of the job-order item services: the host of the job-order
// services with the discount engine, the labour rates, time attendance and
// the item classes registered; the workshop settings, VAT rates, a variant
// "SP" of brand 63 with rates of categories 3, 7 and 12, units and operation
// groups, an open job order SP000001 with a vehicle of brand 63, and helpers
// for further job orders and stored positions.
#pragma once

#include <memory>
#include <string>

#include "discount/engine/classes.h"
#include "discount/rates/classes.h"
#include "host/schema/discount.h"
#include "host/schema/joborder_items.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/schema/vehicles.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"
#include "joborder/items/classes.h"
#include "timeattendance/classes.h"

namespace joborder::testing {

namespace db = host::db;
using host::testing::Row;

class ItemsFixture : public host::testing::HostFixture {
 protected:
  ItemsFixture() {
    options.classes = [](host::ClassRegistry& r) {
      discount::registerEngineClasses(r);
      discount::registerRatesClasses(r);
      timeattendance::registerTimeAttendanceClasses(r);
      registerItemClasses(r);
    };
    options.ui = ui;
  }

  void SetUp() override {
    HostFixture::SetUp();
    classes = h.classes;
    namespace s = host::schema;
    insert(s::kWorkshopSettings, {{"z_ukonzak", 1}, {"z_sazbame", 300.0}, {"z_volmec", 0}});
    insert("system\\sazbydph", {{"dph_typ", 1}, {"dph_sazba", 21.0}});
    insert("system\\sazbydph", {{"dph_typ", 2}, {"dph_sazba", 12.0}});
    auto firm = db::Bag::make();
    firm->set("f_id", 1).set("f_platdph", 1);
    vc().setFirma(firm);
    insert(s::kVzk, {{"dzk_id", "S"}, {"tzk_id", "P"}, {"vzk_nazev", "Servis"}, {"tzk_tzk", 1}, {"znacka_id", 63}});
    for (auto [category, price] : {std::pair{3, 1000.0}, {7, 1200.0}, {12, 800.0}})
      insert(s::kTypSazby, {{"profese", category}, {"druh", "Kategorie " + std::to_string(category)},
                            {"yy_rcc", "SP"}, {"yy_pmc", 300.0}, {"yy_psc", price}});
    insert(s::kPozicMj, {{"znac_id", 63}, {"mj", "ČJ"}, {"casova", 1}, {"prevod", 10.0}});
    insert(s::kPozicMj, {{"znac_id", 63}, {"mj", "KS"}, {"casova", 0}, {"prevod", 1.0}});
    insert(s::kPozicMj, {{"znac_id", 999999}, {"mj", "HOD"}, {"casova", 1}, {"prevod", 1.0}});
    insert(s::kTrOper, {{"oper_id", 11}, {"znac_id", 63}, {"pozice", 2}, {"material", 1}});
    insert(s::kTrOper, {{"oper_id", 12}, {"znac_id", 999999}, {"pozice", 1}, {"material", 2}});
    insert(s::kVehicleTable, {{"v_id", 6001}, {"v_znac_id", 63}, {"v_kodmod", "XXB1"}});
    header("SP000001", {{"v_id", 6001}});
  }

  // A stored header, open unless the fields say otherwise.
  void header(const std::string& czak, Row fields = {}) {
    auto& wa = ds().use(host::schema::kAozak, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("czak", czak).set("avar", czak.substr(0, 2)).set("tzk_tzk", 1).set("asazdph1", 21.0).set("asazdph2", 12.0);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  // A stored position.
  void position(std::int64_t id, const std::string& czak, Row fields = {}) {
    auto& wa = ds().use(host::schema::kAopozice, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("id", id).set("czak", czak).set("bpol", "P" + std::to_string(id)).set("bkods", 3).set("kulcc", 1.0);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  // A bag of fields.
  static db::BagPtr bag(Row fields) {
    auto b = db::Bag::make();
    for (const auto& [name, value] : fields) b->set(name, value);
    return b;
  }
  static db::Value money(const char* amount) { return db::Value(db::Money::parse(amount).value()); }

  db::Value storedPosition(std::int64_t id, std::string_view field) {
    return storedValue(host::schema::kAopozice, "id", db::Value(id), field);
  }
  // The stored rows of a table whose field holds the value (every row when
  // the field is empty), as another workstation counts them.
  int storedCount(std::string_view path, std::string_view field = {}, const db::Value& value = {}) {
    int id = h.engine->createSession();
    auto& other = h.engine->session(id);
    other.setDeletedHidden(true);
    auto& wa = other.use(path, "t");
    int n = 0;
    for (wa.goTop(); !wa.eof(); wa.skip())
      if (field.empty() || wa.get(field) == value) ++n;
    h.engine->releaseSession(id);
    return n;
  }
  // The pending rows of an alias of the test's data session (0 when it is not open).
  int pending(std::string_view alias) {
    auto* wa = ds().find(alias);
    return wa ? static_cast<int>(wa->pendingRecords().size()) : 0;
  }
  const std::vector<host::ErrorHandler::Entry>& errors() const { return h.goEr->entries(); }

  std::shared_ptr<host::ui::HeadlessUi> ui = std::make_shared<host::ui::HeadlessUi>();
  std::shared_ptr<host::ClassRegistry> classes;
};

}  // namespace joborder::testing
