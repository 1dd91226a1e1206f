// Test fixture of the PRISM settings form: branch 1 as the current firm,
// two warehouses with their stock accounts (and one account of a warehouse
// that is not there), variants of two brands, labour categories in the rate
// types and in the tariff, the workshop settings record, and helpers that
// write the settings tables and read them back as another user would.
#pragma once

#include <string>
#include <vector>

#include "host/db/text.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/prism.h"
#include "host/schema/stock_accounts.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"
#include "reports/prism/classes.h"
#include "reports/prism/settings_form.h"

namespace reports::prism::settingstesting {

using host::db::Bag;
using host::db::Value;
using Lines = std::vector<std::string>;
namespace ui = host::ui;
namespace sc = host::schema;

class SettingsFixture : public host::testing::HostFixture {
 public:
  void SetUp() override {
    HostFixture::SetUp();
    ui = std::make_shared<ui::HeadlessUi>();
    h.ui = ui;
    registerPrismClasses(*h.classes);
    auto firm = Bag::make();
    firm->set("f_id", 1).set("f_nazev", "Praha");
    vc().setFirma(firm);
    insert(sc::kSklady, {{"sklad_id", 2}, {"nazev", "Sklad Brno"}});
    insert(sc::kSklady, {{"sklad_id", 1}, {"nazev", "Sklad Praha"}});
    account(2, "132", "100", "Díly Brno");
    account(1, "132", "110", "Oleje");
    account(1, "132", "100", "Díly originální a příslušenství k vozům");
    account(3, "131", "100", "Sklad, který chybí");
    variant("S", "P", "Servis Praha", 999999);
    variant("Z", "P", "Záruka Corvel", 20);
    variant("A", "B", "Autobazar", 63);
    insert(sc::kTypSazby, {{"profese", 3}, {"druh", "Elektro"}});
    insert(sc::kTypSazby, {{"profese", 1}, {"druh", "Mechanika"}});
    insert(sc::kTypSazby, {{"profese", 1}, {"druh", "Mechanika II"}});
    insert(sc::kTypSazby, {{"profese", 0}, {"druh", "Bez kategorie"}});
    insert(sc::kTfPrace, {{"p_id", 5}, {"p_popis", "Lakování"}});
    insert(sc::kTfPrace, {{"p_id", 0}, {"p_popis", "Nezařazeno"}});
    insert(sc::kTfPrace, {{"p_id", 1}, {"p_popis", "Mechanické práce"}});
    insert("servis\\free\\zakazky", {{"z_flags", 0}});
  }
  void TearDown() override {
    EXPECT_EQ(ui->takeFailures(), std::vector<std::string>{});
    HostFixture::TearDown();
  }

  void account(int warehouse, const char* sucet, const char* sanal, const char* name) {
    insert(sc::kStockAccounts, {{"sklad_id", warehouse}, {"sucet", sucet}, {"sanal", sanal}, {"stext", name}});
  }
  void variant(const char* kind, const char* type, const char* name, int brand) {
    insert(sc::kVzk, {{"dzk_id", kind}, {"tzk_id", type}, {"vzk_nazev", name}, {"znacka_id", brand}});
  }
  // Rows of the settings tables as they stand before the form opens.
  void accountRow(int msId, int warehouse, const char* sucet, const char* sanal, int branch, int typ,
                  bool marked = false) {
    add(sc::kPrismAccounts063,
        {{"ms_id", msId}, {"sklad_id", warehouse}, {"sucet", sucet}, {"sanal", sanal}, {"f_id", branch}, {"typ", typ}},
        marked);
  }
  void variantRow(const char* var, int branch, int typ, bool marked = false) {
    add(sc::kPrismVariants063, {{"var", var}, {"f_id", branch}, {"typ", typ}}, marked);
  }
  void categoryRow(int pId, int typ, int branch, bool marked = false) {
    add(sc::kPrismCategories063, {{"p_id", pId}, {"typ", typ}, {"f_id", branch}}, marked);
  }
  void add(const char* table, host::testing::Row fields, bool marked) {
    auto& wa = ds().use(table, "_fixture", {.select = false});
    auto row = wa.blankBag();
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    if (marked) wa.deleteRecord();
    ds().close("_fixture");
  }

  // A table as another user reads it, in record order, the marked rows with
  // a trailing "*": "ms_id sklad_id sucet/sanal f_id typ", "var f_id typ",
  // "p_id typ f_id".
  Lines stored(const char* table) {
    int id = h.engine->createSession();
    Lines out;
    {
      auto& wa = h.engine->session(id).use(table, "t");
      auto text = [&](const char* f) {
        Value v = wa[f];
        return v.isText() ? host::db::trimRight(v.text()) : v.toString();
      };
      for (wa.goTop(); !wa.eof(); wa.skip()) {
        std::string line;
        if (std::string(table) == sc::kPrismAccounts063)
          line = text("ms_id") + " " + text("sklad_id") + " " + text("sucet") + "/" + text("sanal") + " " +
                 text("f_id") + " " + text("typ");
        else if (std::string(table) == sc::kPrismVariants063)
          line = text("var") + " " + text("f_id") + " " + text("typ");
        else
          line = text("p_id") + " " + text("typ") + " " + text("f_id");
        out.push_back(line + (wa.deleted() ? "*" : ""));
      }
    }
    h.engine->releaseSession(id);
    return out;
  }

  // The values of some fields of every row of a cursor of the form, in its order.
  static Lines cursor(frmPrism063_nastaveni& form, const char* alias, std::vector<const char*> fields) {
    Lines out;
    auto& wa = form.dataSession()->area(alias);
    host::ui::forEachRow(wa, [&] {
      std::string line;
      for (const char* f : fields) {
        Value v = wa[f];
        std::string t = v.isText() ? host::db::trimRight(v.text())
                        : v.type() == host::db::Type::Logical ? (v.logical() ? "x" : ".")
                                                               : v.toString();
        line += (line.empty() ? "" : "|") + t;
      }
      out.push_back(line);
    });
    return out;
  }
  // Sets a field of the row of a cursor whose field `keyField` holds `key`.
  static void set(frmPrism063_nastaveni& form, const char* alias, const char* keyField, const std::string& key,
                  const char* field, const Value& v) {
    auto& wa = form.dataSession()->area(alias);
    ASSERT_TRUE(wa.locate([&] { return host::db::trimRight(wa[keyField].toString()) == key; })) << key;
    wa.replace(field, v);
  }
  // Sets a field of the account row of that warehouse and accounts.
  static void setAccount(frmPrism063_nastaveni& form, int warehouse, const char* sucet, const char* sanal,
                         const char* field, bool on) {
    auto& wa = form.dataSession()->area("cSucty_1");
    ASSERT_TRUE(wa.locate([&] {
      return wa["sklad_id"].integer() == warehouse && host::db::trimRight(wa["sucet"].text()) == sucet &&
             host::db::trimRight(wa["sanal"].text()) == sanal;
    }));
    wa.replace(field, Value(on));
  }

  std::shared_ptr<ui::HeadlessUi> ui;
};

}  // namespace reports::prism::settingstesting
