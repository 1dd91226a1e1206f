// What the PRISM extract makes of the settings that the settings form saved:
// a row the save marked deleted is no setting for it.
#include <gtest/gtest.h>

#include "host/db/text.h"
#include "host/schema/stock_accounts.h"
#include "reports/prism/prism_run_fixture.h"
#include "reports/prism/settings_form.h"

using namespace reports::prism;
using namespace reports::prism::runtesting;

namespace {

class SettingsAndExtract : public PrismRunFixture {
 protected:
  std::vector<std::string> column(const char* alias, const char* field) {
    std::vector<std::string> out;
    auto& c = ds().area(alias);
    for (c.goTop(); !c.eof(); c.skip()) out.push_back(host::db::trimRight(c[field].toString()));
    return out;
  }
  double paintMaterial(const char* czak) {
    auto& c = ds().area("cSubtotals");
    for (c.goTop(); !c.eof(); c.skip())
      if (host::db::trimRight(c["czak"].text()) == czak) return c["SubtotalPaintMaterial"].number();
    return -1;
  }
};

}  // namespace

TEST_F(SettingsAndExtract, AnAccountRowTheSaveMarkedIsNoSettingOfTheExtract) {
  dealership();
  // Warehouse 4 holds the paints of branch 1, and S1000001 took a can of paint from it.
  warehouse(4);
  insert(host::schema::kStockAccounts, {{"sklad_id", 1}, {"sucet", "132"}, {"sanal", "100"}, {"stext", "Díly"}});
  insert(host::schema::kStockAccounts, {{"sklad_id", 4}, {"sucet", "132"}, {"sanal", "400"}, {"stext", "Barvy"}});
  account(4, "132", "400", 1, 4);
  stockItem(41, 4, 63, 7, "L-41", "132", "400");
  part("S1000001", 41, 80, -1, {{"sklad_id", 4}});
  auto firm = host::db::Bag::make();
  firm->set("f_id", 1);
  vc().setFirma(firm);

  std::unique_ptr<RunPrism> run;  // its cursors live as long as it does
  auto branchSelection = [&] {
    run.reset();
    run = std::make_unique<RunPrism>();
    EXPECT_TRUE(run->selectRun(day(2026, 3, 1), day(2026, 3, 10))) << run->cErrorMessage;
    EXPECT_TRUE(run->selectBranch(1)) << run->cErrorMessage;
  };
  branchSelection();
  EXPECT_EQ(column("cSklady", "sklad_id"), (std::vector<std::string>{"1", "4"}));
  EXPECT_EQ(paintMaterial("S1000001"), 80);

  // The user takes the paints off warehouse 4: its row stays, marked.
  run.reset();
  {
    frmPrism063_nastaveni form;
    ASSERT_TRUE(form.init());
    auto& list = form.dataSession()->area("cSucty_1");
    ASSERT_TRUE(list.locate([&] { return list["sklad_id"].integer() == 4; }));
    ASSERT_TRUE(list["barvy"].logical());
    list.replace("barvy", Value(false));
    ASSERT_TRUE(form.ulozit_zmeny());
  }
  auto& stored = ds().use(host::schema::kPrismAccounts063, "stored");
  ASSERT_TRUE(stored.locate([&] { return stored["sklad_id"].integer() == 4; }));
  EXPECT_TRUE(stored.deleted());
  ds().close("stored");

  branchSelection();
  EXPECT_EQ(column("cSklady", "sklad_id"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(paintMaterial("S1000001"), 0);
}
