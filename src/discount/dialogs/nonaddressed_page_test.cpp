#include "discount/dialogs/nonaddressed_page.h"

#include "discount/dialogs/dialogs_fixture.h"
#include "discount/rules/rows.h"

using namespace discount;
using namespace discount::dialogs;
using discount::dialogs::testing::DialogsFixture;
using db::Value;
using Rows = std::vector<std::vector<std::string>>;

namespace {

class NonAddressedTest : public DialogsFixture {
 protected:
  NarokPtr searched(std::shared_ptr<zak_slevy>& engine) {
    engine = this->engine();
    EXPECT_EQ(engine->_zak_zjistit_slevu(Value("SP"), Value(1001), Value(6001)) & found::kDone, found::kDone);
    return engine->oSlevy_Narok->bySource(source::kNonAddressed);
  }
  std::vector<std::int64_t> listed() {
    std::vector<std::int64_t> out;
    auto& list = ds().area(cntsleva_10::kList);
    ui::forEachRow(list, [&] { out.push_back(list.get("s_id").integer() * 10 + list.get("index").integer()); });
    return out;
  }
  std::string all() const { return " ..." + t("KRS30615"); }
};

}  // namespace

TEST_F(NonAddressedTest, ListsTheContractsAndPreviewsTheOneOnTheCurrentRow) {
  nonAddressedContracts();
  std::shared_ptr<zak_slevy> engine;
  NarokPtr narok = searched(engine);
  ASSERT_TRUE(narok);
  ASSERT_EQ(narok->oSmlouvy->count(), 3u);
  const auto entitlements = engine->oSlevy_Narok->count();

  cntsleva_10 page;
  ASSERT_TRUE(page.napln_objekty(narok, nullptr, nullptr));
  EXPECT_EQ(page.oSleva, narok);
  EXPECT_EQ(listed(), (std::vector<std::int64_t>{111, 122, 133}));  // s_id and index 1, 2, 3 in order
  EXPECT_EQ(shown(page.cntGrid.grdSeznam), (Rows{{"JARO", "Jarní servisní akce"}, {"LETO", "Letní prohlídka"},
                                                  {"ZIMA", std::string(100, 'z')}}));
  EXPECT_EQ(page.cntGrid.grdSeznam.activeRow(), 1);

  // The preview of the first contract, through a fresh engine.
  EXPECT_TRUE(page.cntSmlouva.Visible);
  EXPECT_EQ(page.cntSmlouva.cAliasPoz.rfind("ccSlevaPrace_10_", 0), 0u);
  EXPECT_EQ(page.cntSmlouva.cAliasMat.rfind("ccSlevaMater_10_", 0), 0u);
  EXPECT_EQ(shown(page.cntSmlouva.grdPrace), (Rows{{"", all(), t("KRS30586"), " 20.00 %"}}));
  EXPECT_EQ(shown(page.cntSmlouva.grdMater), (Rows{{t("KRS30611"), " 12.00 %"}}));

  // Another row, another preview; the chooser's engine is not touched.
  ASSERT_TRUE(page.cntGrid.grdSeznam.selectRow(2));
  EXPECT_EQ(shown(page.cntSmlouva.grdPrace), (Rows{{"", all(), t("KRS30586"), "  5.00 %"}}));
  EXPECT_EQ(shown(page.cntSmlouva.grdMater), (Rows{{t("KRS30580"), "  0.00 %"}}));
  EXPECT_EQ(integerMember(page.cntSmlouva.oSleva->oSmlouva.get(), "s_id"), 12);
  EXPECT_EQ(engine->oSlevy_Narok->count(), entitlements);
  EXPECT_EQ(engine->oSlevy_Narok->bySource(source::kNonAddressed), narok);
  EXPECT_EQ(ds().area(cntsleva_10::kList).get("index").integer(), 2);
}

TEST_F(NonAddressedTest, TheListAndThePreviewAreSetUpAsTheyShow) {
  nonAddressedContracts();
  std::shared_ptr<zak_slevy> engine;
  cntsleva_10 page;
  page.napln_objekty(searched(engine), nullptr, nullptr);
  auto& list = page.cntGrid;
  EXPECT_TRUE(list.Visible);
  EXPECT_FALSE(list.lCntTitulek || list.lCntHledani || list.lCntPocet || list.lCntSum);
  EXPECT_FALSE(list.lblTitulek.Visible || list.cntHledani.Visible || list.cntPocet.Visible);
  EXPECT_EQ(list.cTitulek, "Vyberte smlouvu");
  EXPECT_EQ(list.cRecordSource, "cTf_neadresne");
  ASSERT_EQ(list.aSloupce.size(), 2u);
  EXPECT_EQ(list.aSloupce[0].cOperatory, "=,==,|=,$");
  EXPECT_EQ(list.aSloupce[1].iSirka, 354);
  const ui::Grid& g = list.grdSeznam;
  EXPECT_TRUE(g.RecordMark);
  EXPECT_FALSE(g.AllowCellSelection);
  EXPECT_EQ(g.ScrollBars, 2);
  EXPECT_TRUE(g.column(1).ReadOnly && g.column(2).ReadOnly);
  EXPECT_EQ(g.column(1).Header1.Caption, "Kód");
  EXPECT_EQ(g.column(2).Header1.Caption, "Popis");
  // The page's row change replaces the container's own, which colours the row.
  EXPECT_EQ(list.iVybranyZaznam, 0);
  EXPECT_FALSE(page.cntSmlouva.lblNadpis.Visible || page.cntSmlouva.Image1.Visible || page.cntSmlouva.cntInfo.Visible);
  EXPECT_EQ(page.lblNadpis.Caption, t("000179"));
}

TEST_F(NonAddressedTest, AJobOrderWithoutAVehicleIsPreviewedWithoutOne) {
  nonAddressedContracts(0);
  std::shared_ptr<zak_slevy> engine;
  cntsleva_10 page;
  ASSERT_TRUE(page.napln_objekty(searched(engine), nullptr, nullptr));
  EXPECT_TRUE(page.cntSmlouva.Visible);
  EXPECT_EQ(page.cntSmlouva.oVozidlo, nullptr);
  EXPECT_EQ(shown(page.cntSmlouva.grdMater), (Rows{{t("KRS30611"), " 12.00 %"}}));

  // Without a job-order header to stand on there is nothing to preview; the list stays.
  ds().close("aozak");
  ASSERT_TRUE(page.cntGrid.grdSeznam.selectRow(3));
  EXPECT_FALSE(page.cntSmlouva.Visible);
  EXPECT_EQ(page.cntGrid.grdSeznam.activeRow(), 3);
}

TEST_F(NonAddressedTest, AListLeftOpenIsUsedOnlyWhenItHoldsThePagesOwnContracts) {
  nonAddressedContracts();
  // A list that another entitlement left: other contracts.
  auto& stale = ds().createCursor(cntsleva_10::kList, db::Layout().I("index").I("s_id").C("s_kod", 15).C("s_popis", 100));
  stale.appendBlank();
  stale.replace({{"index", 1}, {"s_id", 99}, {"s_kod", "STARA"}});
  stale.appendBlank();
  stale.replace({{"index", 2}, {"s_id", 98}, {"s_kod", "JINA"}});

  std::shared_ptr<zak_slevy> first, second;
  ui::Form form;
  auto& a = form.add<cntsleva_10>("a");
  a.napln_objekty(searched(first), nullptr, nullptr);
  EXPECT_EQ(listed(), (std::vector<std::int64_t>{111, 122, 133}));
  ASSERT_TRUE(a.cntGrid.grdSeznam.selectRow(3));

  // The other page frame's page of a new search of the same contracts shares the list (its fill
  // goes to the first row) and its current row.
  auto& b = form.add<cntsleva_10>("b");
  b.napln_objekty(searched(second), nullptr, nullptr);
  EXPECT_EQ(listed(), (std::vector<std::int64_t>{111, 122, 133}));
  ASSERT_TRUE(b.cntGrid.grdSeznam.selectRow(2));
  EXPECT_EQ(a.cntGrid.grdSeznam.activeRow(), 2);

  // The page closes the list when it goes, and the preview its cursors.
  std::vector<std::string> names{b.cntSmlouva.cAliasPoz, b.cntSmlouva.cAliasMat};
  form.release();
  EXPECT_FALSE(ds().used(cntsleva_10::kList));
  for (const auto& n : names) EXPECT_FALSE(ds().used(n));
  EXPECT_FALSE(a.napln_objekty(nullptr, nullptr, nullptr));
}
