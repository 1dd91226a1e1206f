// Test fixture of the discount engine: the host of host::testing::HostFixture
// with every known table (but those a test leaves out), the engine and the
// test plug-in of brand 063 and a scripted UI; helpers
// that put tariff rows, customers, vehicles, variants and job orders in
// place, and a small job-order card to make the active form.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "discount/engine/classes.h"
#include "discount/engine/zak_slevy.h"
#include "discount/rules/test_plugin_063.h"
#include "host/db/db.h"
#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/customers.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/schema/schema.h"
#include "host/schema/vehicles.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "host/session/vorncommu.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"
#include "host/ui/job_order_card.h"

namespace discount::testing {

using host::testing::Row;

// The markers of every model (width of m_kodmod) and every variant (t_var).
inline const std::string kAnyModel = db::padRight("…", 10);
inline const std::string kAnyVariant = db::padRight("…", 2);

// A host's job-order card: cusZakazka, ident_oblast and the panel holder.
class TestCard : public host::ui::Form {
 public:
  explicit TestCard(db::BagPtr jobOrder, std::string area = "ZAKAZKA") {
    setName("frmZakazka");
    props().set(host::ui::card::kJobOrder, db::Value(std::move(jobOrder)));
    props().set(host::ui::card::kArea, db::Value(std::move(area)));
    add<host::ui::Container>(host::ui::card::kPanelHolder);
  }
};

class EngineFixture : public host::testing::HostFixture {
 protected:
  // Tables the test leaves out of the data root.
  virtual std::vector<std::string> missingTables() const { return {}; }

  void SetUp() override {
    script = std::make_shared<Plugin063Script>();
    ui = std::make_shared<host::ui::HeadlessUi>();
    options.createTables = false;
    options.ui = ui;
    options.classes = [this](host::ClassRegistry& registry) {
      registerEngineClasses(registry);
      registerTestPlugin063(registry, script);
    };
    HostFixture::SetUp();
    classes = h.classes;
    auto missing = missingTables();
    for (const auto& t : host::schema::all()) {
      bool skip = false;
      for (const auto& m : missing) skip = skip || db::Engine::tableName(m) == db::Engine::tableName(t.path);
      if (!skip) h.engine->ensureTable(t.path, t.layout);
    }
    insert("servis\\free\\zakazky", {{"z_ukonzak", 1}});
    variant("SP");
  }

  void today(int y, int m, int d) { clock->set(db::DateTime::of(db::Date::ymd(y, m, d), 9, 15, 0)); }

  // A variant of brand 63, order type 1, that allows discounts.
  void variant(const std::string& code, Row fields = {}) {
    auto& wa = ds().use(host::schema::kVzk, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("dzk_id", code.substr(0, 1)).set("tzk_id", code.substr(1, 1)).set("tzk_tzk", 1).set("znacka_id", 63);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  void customer(std::int64_t id, const std::string& contract = "", db::Date validTo = {}) {
    insert("zakaznik\\zakaz_ev", {{"z_id", id}, {"z_smlcis", contract}, {"z_smldp", validTo}});
  }
  void vehicle(std::int64_t id, Row fields = {}) {
    auto& wa = ds().use(host::schema::kVehicleTable, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("v_id", id).set("v_znac_id", 63).set("v_kodmod", "FJ20D");
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  // Customer 1001 with contract K1 (valid to the end of 2026): 10 % off
  // material, of every model and variant.
  void customerWithContract() {
    customer(1001, "K1", db::Date::ymd(2026, 12, 31));
    contract(1, "K1");
    materialRow(1, kAnyModel, kAnyVariant, 1, 10);
  }
  // A customer object as a caller hands it in.
  static db::BagPtr customerObject(const std::string& contract, db::Date validTo) {
    auto c = db::Bag::make();
    c->set("z_id", 1).set("z_smlcis", contract).set("z_smldp", validTo);
    return c;
  }
  void contract(std::int64_t id, const std::string& code, Row fields = {}) {
    auto& wa = ds().use(host::schema::kTfSmlouvy, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("s_id", id).set("s_kod", code).set("s_popis", "Smlouva " + code);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  void materialRow(std::int64_t contract, const std::string& model, const std::string& var, int code, double percent,
                   int from = 0, int to = 0) {
    insert(host::schema::kTfSlevm, {{"s_id", contract}, {"m_kodmod", model}, {"t_var", var}, {"s_mater", code},
                                    {"sm_proc", percent}, {"mes_od", from}, {"mes_do", to}});
  }
  void labourRowOf(std::int64_t contract, const std::string& model, std::int64_t category, const std::string& var,
                   int kind, double rate, double percent, int from = 0, int to = 0) {
    insert(host::schema::kTfSlevp, {{"s_id", contract}, {"m_kodmod", model}, {"p_id", category}, {"t_var", var},
                                    {"s_prace", kind}, {"sp_sazba", db::Money::fromDouble(rate)},
                                    {"sp_proc", percent}, {"mes_od", from}, {"mes_do", to}});
  }
  void header(const std::string& czak, Row fields = {}) {
    auto& wa = ds().use(host::schema::kAozak, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("czak", czak).set("avar", czak.substr(0, 2)).set("tzk_tzk", 1);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }

  // The discount applied to a job order: its header (ts_id answered), its
  // material row and its labour rows.
  std::int64_t applied(const std::string& czak, Row fields = {}) {
    auto& wa = ds().use(host::schema::kTsSmlouvy, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("czak", czak).set("s_zdroj", source::kContract);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    wa.goBottom();
    const std::int64_t id = wa.get("ts_id").integer();
    ds().close("_fixture");
    return id;
  }
  void appliedMaterial(std::int64_t ts_id, int code, double percent) {
    insert(host::schema::kTsSlevm, {{"ts_id", ts_id}, {"s_mater", code}, {"sm_proc", percent}});
  }
  void appliedLabour(std::int64_t ts_id, std::int64_t category, int kind, double rate, double percent = 0) {
    insert(host::schema::kTsSlevp, {{"ts_id", ts_id}, {"p_id", category}, {"s_prace", kind},
                                    {"sp_sazba", db::Money::fromDouble(rate)}, {"sp_proc", percent}});
  }
  // A warehouse of brand 63 with one supplier, and a stock item in it.
  void warehouse(std::int64_t id, Row fields = {}) {
    auto& wa = ds().use(host::schema::kSklady, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("sklad_id", id).set("znacka_id", 63).set("ob_dod", 1);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  void stockItem(std::int64_t poloz_id, std::int64_t sklad_id, const std::string& sjkpov, Row fields = {}) {
    auto& wa = ds().use(host::schema::kSklad, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("poloz_id", poloz_id).set("sklad_id", sklad_id).set("sjkpov", sjkpov);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  // A price list (made when missing) with one item, and its register row.
  void priceListItem(const std::string& list, const std::string& sjkpov, Row fields = {}) {
    h.engine->ensureTable(host::schema::priceListPath(list), host::schema::priceListLayout());
    auto& wa = ds().use(host::schema::priceListPath(list), "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("sjkpov", sjkpov);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  void priceListRegister(const std::string& list, double nas_pro, double nas_ser) {
    insert(host::schema::kCenikX, {{"soubor", list}, {"nas_pro", nas_pro}, {"nas_ser", nas_ser}});
  }
  // A rabat group of the code list, given to a customer when a customer id is named.
  void rabatGroup(std::int64_t rs_id, const std::string& code, int type, std::int64_t brand, int rbtTyp,
                  db::Value value, std::int64_t customerId = 0) {
    insert("zakaznik\\zakaz_rs", {{"rs_id", rs_id}, {"rs_kod", code}, {"rs_nazev", "Skupina " + code}, {"rs_typ", type},
                                   {"znac_id", brand}, {"rs_rbtTyp", rbtTyp}, {"rs_rbtHodn", value}});
    if (customerId != 0) insert("zakaznik\\zakaz_zrs", {{"z_id", customerId}, {"rs_id", rs_id}});
  }

  std::shared_ptr<zak_slevy> engine() { return std::make_shared<zak_slevy>(); }

  // A labour answer: its kind, rate and percent.
  struct Row3 {
    int kind;
    double rate, percent;
  };
  static void expectRow(const LabourPtr& got, Row3 want) {
    ASSERT_TRUE(got);
    EXPECT_EQ(got->s_prace, want.kind);
    EXPECT_EQ(got->sp_sazba, db::Money::fromDouble(want.rate));
    EXPECT_DOUBLE_EQ(got->sp_proc, want.percent);
  }

  // The text of a message, and of two joined by " - " as the engine joins them.
  static std::string t(const char* id) { return host::framework::messageText(id); }
  static std::string t(const char* first, const char* second) { return t(first) + " - " + t(second); }

  std::shared_ptr<host::ClassRegistry> classes;
  std::shared_ptr<Plugin063Script> script;
  std::shared_ptr<host::ui::HeadlessUi> ui;
};

}  // namespace discount::testing
