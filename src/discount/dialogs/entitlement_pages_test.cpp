#include "discount/dialogs/entitlement_pages.h"

#include <filesystem>
#include <functional>
#include <optional>

#include "discount/dialogs/dialogs_fixture.h"
#include "host/schema/discount.h"
#include "host/db/hostfn.h"
#include "host/ui/format.h"

using namespace discount;
using namespace discount::dialogs;
using discount::dialogs::testing::DialogsFixture;
using db::Date;
using db::Money;
using db::Value;
using Rows = std::vector<std::vector<std::string>>;

namespace {

class PagesTest : public DialogsFixture {
 protected:
  std::string all() const { return " ..." + t("KRS30615"); }
  // A text as a cursor of 30 characters keeps it.
  static std::string cut(const std::string& text) { return db::trimRight(db::fn::left(text, 30)); }
  void categories() {
    insert(host::schema::kTfPrace, {{"p_id", 1}, {"p_popis", "Mechanické práce"}});
    ds().use(host::schema::kTfPrace, {}, {.select = false});
  }
  static LabourPtr named(std::int64_t id, int kind, double percent, std::string name) {
    auto r = labourRow(id, kind, {}, percent);
    r->p_popis = std::move(name);
    return r;
  }
};

}  // namespace

TEST_F(PagesTest, TheGridsShowTheEntitlementsRowsWithTheTextsOfTheirKinds) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<ReadOnlyPage>()> page;
    NarokPtr narok;
    bool categoriesOpen;
    Rows labour;
    Rows material;
  };
  auto page = [](auto make) { return [make] { return std::unique_ptr<ReadOnlyPage>(make()); }; };
  const std::string none = t("KRS30580"), rate = t("KRS30585"), percent = t("KRS30586");
  const Case cases[] = {
      {"no labour rows and no material discount: one row of each, for every category",
       page([] { return new cntsleva_1; }), entitlement(source::kVehicleCard), false,
       {{"", all(), none, ""}}, {{none, "  0.00 %"}}},
      {"a row of every category (-1) with a percent, material off the selling price",
       page([] { return new cntsleva_2; }),
       entitlement(source::kVariant, 1, 12.5, {labourRow(kAllCategories, 2, {}, 10)}), true,
       {{"", all(), percent, " 10.00 %"}}, {{t("KRS30611"), " 12.50 %"}}},
      {"a special rate as money and a percent row in one grid; a category missing from tf_prace",
       page([] { return new cntsleva_7; }),
       entitlement(source::kVehicleAge, 4, 0,
                   {labourRow(1, 1, Money::fromDouble(450)), labourRow(9, 2, {}, 5), labourRow(3, 0)}),
       true,
       {{"1", " Mechanické práce", rate, "   450.00Kč"}, {"9", "", percent, "  5.00 %"}, {"3", "", none, ""}},
       {{cut(t("KRS30620")), "  0.00 %"}}},
      {"tf_prace not open: no category names", page([] { return new cntsleva_1; }),
       entitlement(source::kVehicleCard, 2, 15, {labourRow(1, 2, {}, 3)}), false, {{"1", "", percent, "  3.00 %"}},
       {{t("KRS30612"), " 15.00 %"}}},
      {"the contract page takes the names of its rows, cut to 30 characters",
       page([] { return new cntsleva_3; }),
       entitlement(source::kContract, 3, 40,
                   {named(3, 2, 7, "Elektrikářské práce"), named(5, 2, 1, std::string(34, 'x')),
                    named(kAllCategories, 2, 2, "")}),
       true,
       {{"3", " Elektrikářské práce", percent, "  7.00 %"}, {"5", " " + std::string(30, 'x'), percent, "  1.00 %"},
        {"", all(), percent, "  2.00 %"}},
       {{cut(t("KRS30613")), " 40.00 %"}}},
      {"margin by the rabat groups on the customer-card page", page([] { return new cntsleva_4; }),
       entitlement(source::kCustomerCard, 5, 3), false, {{"", all(), none, ""}}, {{cut(t("KRS30616")), "  3.00 %"}}},
      {"that kind on a page without a text of its own for it takes the customer card's",
       page([] { return new cntsleva_1; }), entitlement(source::kVehicleCard, 5, 3), false,
       {{"", all(), none, ""}}, {{cut(t("KRS30616")), "  3.00 %"}}},
      {"a kind beyond every table shows no text", page([] { return new cntsleva_8; }),
       entitlement(source::kLoyaltyCard, 6, 1), false, {{"", all(), none, ""}}, {{"", "  1.00 %"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.categoriesOpen) categories();
    auto p = c.page();
    ASSERT_TRUE(p->napln_objekty(c.narok, customerObject("", {}), nullptr));
    EXPECT_EQ(p->oSleva, c.narok);
    EXPECT_EQ(shown(p->grdPrace), c.labour);
    EXPECT_EQ(shown(p->grdMater), c.material);
    EXPECT_EQ(p->grdPrace.activeRow(), 1);
    auto& mat = ds().area(p->cAliasMat);
    EXPECT_EQ(mat.get("s_mater").integer(), c.narok->oSlevMsyst->s_mater);
    EXPECT_EQ(ds().area(p->cAliasPoz).get("p_id").integer(), c.narok->oSlevP.empty() || c.narok->oSlevP[0]->p_id < 0
                                                                  ? 0
                                                                  : c.narok->oSlevP[0]->p_id);
    if (ds().used("tf_prace")) ds().close("tf_prace");
  }
}

TEST_F(PagesTest, TheGridsOnlyShow) {
  cntsleva_2 page;
  page.napln_objekty(entitlement(source::kVariant, 1, 5, {labourRow(kAllCategories, 2, {}, 4)}), nullptr, nullptr);
  for (ui::Grid* g : {&page.grdPrace, &page.grdMater}) {
    SCOPED_TRACE(g->name());
    EXPECT_TRUE(g->ReadOnly);
    EXPECT_FALSE(g->RecordMark || g->DeleteMark || g->AllowAddNew || g->AllowCellSelection || g->HighlightRow);
    EXPECT_FALSE(g->AllowHeaderSizing || g->AllowRowSizing);
    EXPECT_EQ(g->ScrollBars, 2);
    EXPECT_EQ(g->HighlightForeColor, (ui::Rgb{0, 0, 0}));
    for (int c = 1; c <= g->columnCount(); ++c) {
      EXPECT_FALSE(g->column(c).Movable || g->column(c).Resizable || g->column(c).Header1.FontBold);
      EXPECT_EQ(g->column(c).Header1.Alignment, ui::Align::Center);
    }
    EXPECT_FALSE(g->setCell(1, 2, Value(1)));
  }
  EXPECT_EQ(page.grdPrace.column(2).Header1.Caption, t("KRS30609"));
  EXPECT_EQ(page.grdPrace.column(4).Header1.Caption, t("KRS30610"));
  EXPECT_EQ(page.grdMater.column(2).Header1.Caption, t("KRS30608"));
  EXPECT_FALSE(page.grdMater.Enabled);
  EXPECT_FALSE(page.grdMater.When());
  EXPECT_EQ(page.lblNadpis.Caption, t("KRS30588"));
  EXPECT_EQ(page.lblPrace.Caption, t("KRS30572"));
  EXPECT_EQ(page.lblMaterial.Caption, t("KRS30573"));
  EXPECT_FALSE(page.cntInfo.Visible);
  EXPECT_EQ(std::filesystem::path(page.Image1.Picture),
            std::filesystem::path(vc().cfn_root()) / "graphics" / "bmp" / "variantazak32.bmp");
}

TEST_F(PagesTest, TheContractPagesHeadingAndInfoBox) {
  const Date today = Date::ymd(2026, 3, 10);
  struct Case {
    const char* what;
    std::optional<bool> fromVehicle;
    int validDays;
    const char* vehicleModel;  // null: no vehicle object
    const char* heading;
    ui::Rgb validity;
    std::optional<ui::Rgb> model;
  };
  const ui::Rgb red = cntsleva_3::kRed, grey = cntsleva_3::kDarkGrey;
  const Case cases[] = {
      {"valid 31 days ahead, the vehicle's own model", {}, 31, "FJ20D", "KRS30567", grey, grey},
      {"valid 30 days ahead, another model", {}, 30, "FK11", "KRS30567", red, red},
      {"ending today", {}, 0, "FJ20D   ", "KRS30567", red, grey},
      {"ended", {}, -5, "FJ20D", "KRS30567", red, grey},
      {"from the vehicle card: the member counts, not its value", false, 400, "FJ20D", "KRS30827", grey, grey},
      {"no vehicle: the model code keeps its colour", true, 400, nullptr, "KRS30827", grey, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto n = entitlement(source::kContract, 1, 8);
    n->oSmlouva->set("s_kod", "FLOTILA").set("s_popis", "Rámcová smlouva pro firemní flotily").set("m_kodmod", "FJ20D");
    n->xSmlouvaNaVozidlo = c.fromVehicle;
    db::BagPtr vehicle;
    if (c.vehicleModel) {
      vehicle = db::Bag::make();
      vehicle->set("v_kodmod", c.vehicleModel);
    }
    auto customer = customerObject("FLOTILA", today + c.validDays);
    cntsleva_3 page;
    page.txtKodMod.ForeColor = ui::Rgb{1, 2, 3};
    ASSERT_TRUE(page.napln_objekty(n, customer, vehicle));
    EXPECT_EQ(page.oZakaznik, customer);
    EXPECT_EQ(page.oVozidlo, vehicle);
    EXPECT_EQ(page.lblNadpis.Caption, t(c.heading));
    EXPECT_TRUE(page.cntInfo.Visible);
    EXPECT_EQ(page.txtKodMod.Value, Value("FJ20D"));
    EXPECT_EQ(page.txtPlatnost.text(), ui::formatDate(today + c.validDays));
    EXPECT_EQ(page.txtS_kod.Value, Value("FLOTILA"));
    EXPECT_EQ(page.txtS_popis.Value, Value("Rámcová smlouva pro firemní flotily"));
    EXPECT_EQ(page.txtPlatnost.ForeColor, c.validity);
    EXPECT_EQ(page.txtKodMod.ForeColor, c.model);
    EXPECT_TRUE(page.txtKodMod.ReadOnly && page.txtPlatnost.ReadOnly && page.txtS_kod.ReadOnly &&
                page.txtS_popis.ReadOnly);
  }
}

TEST_F(PagesTest, TheCustomerCardPageShowsItsTwoRabatGroups) {
  auto n = entitlement(source::kCustomerCard, 4, 0, {labourRow(kAllCategories, 1, Money::fromDouble(1190))});
  n->oSmlouva->set("s_popis_mat", "BH-MAT - Bryn Halde - materiál").set("s_popis_poz", "BH-PRAC - Bryn Halde - práce");
  cntsleva_4 page;
  page.napln_objekty(n, nullptr, nullptr);
  EXPECT_EQ(page.txtS_popis_mat.Value, Value("BH-MAT - Bryn Halde - materiál"));
  EXPECT_EQ(page.txtS_popis_poz.Value, Value("BH-PRAC - Bryn Halde - práce"));
  EXPECT_EQ(shown(page.grdMater), (Rows{{cut(t("KRS30614")), "  0.00 %"}}));

  // A member that is not text, or missing, gives an empty field.
  auto other = entitlement(source::kCustomerCard);
  other->oSmlouva->set("s_popis_mat", 7);
  other->oSmlouva->remove("s_popis_poz");
  page.napln_objekty(other, nullptr, nullptr);
  EXPECT_EQ(page.txtS_popis_mat.Value, Value(""));
  EXPECT_EQ(page.txtS_popis_poz.Value, Value(""));
}

TEST_F(PagesTest, TheLoyaltyPageListsTheCardsOfAnEntitlementThatHoldsSeveral) {
  auto card = [](std::int64_t number, double labour, double rate, double material, std::int64_t id) {
    auto b = db::Bag::make();
    b->set("k_karta", number).set("sleva_v", labour).set("k_pevsaz", Value(Money::fromDouble(rate)))
        .set("sleva_m", material).set("id", id);
    return Value(b);
  };
  auto several = entitlement(source::kLoyaltyCard);
  several->oKarty = db::Collection::make();
  several->oKarty->add(card(100102, 8, 0, 0, 4), keyOf(4));
  several->oKarty->add(card(-1, 0, 1150, 3, 5), keyOf(5));
  several->oKarty->add(card(-2, 6, 0, 2.5, 6), keyOf(6));

  cntsleva_8 page;
  EXPECT_EQ(page.cAliasKarty.rfind("ccSeznamVernostnichKaret_8_", 0), 0u);
  ASSERT_TRUE(page.napln_objekty(several, nullptr, nullptr));
  EXPECT_TRUE(page.cntViceKaret.Visible);
  EXPECT_FALSE(page.grdPrace.Visible || page.grdMater.Visible || page.lblPrace.Visible || page.lblMaterial.Visible);
  EXPECT_EQ(page.grdPrace.RecordSource, "");  // not bound while the card list shows
  EXPECT_EQ(page.lblVyberte.Caption, t("KRS30577"));
  EXPECT_EQ(shown(page.grdKarty), (Rows{{"100102", "  8.00 %", "", ""},
                                        {"-1", "", "    1 150.00Kč", "  3.00 %"},
                                        {"-2", "  6.00 %", "", "  2.50 %"}}));
  EXPECT_EQ(page.grdKarty.activeRow(), 1);
  EXPECT_TRUE(page.grdKarty.HighlightRow);
  EXPECT_EQ(page.grdKarty.column(3).Header1.Caption, t("KRS30622"));
  EXPECT_EQ(ds().area(page.cAliasKarty).get("id").integer(), 4);

  // One card: no list, the grids.
  page.napln_objekty(entitlement(source::kLoyaltyCard, 1, 4, {labourRow(kAllCategories, 2, {}, 5)}), nullptr, nullptr);
  EXPECT_FALSE(page.cntViceKaret.Visible);
  EXPECT_TRUE(page.grdPrace.Visible && page.grdMater.Visible);
  EXPECT_EQ(page.grdKarty.rowCount(), 0);
  EXPECT_EQ(shown(page.grdPrace), (Rows{{"", all(), t("KRS30586"), "  5.00 %"}}));
}

TEST_F(PagesTest, TwoPagesOfOneClassKeepTheirOwnCursorsAndCloseThemWhenTheyGo) {
  auto two = entitlement(source::kContract, 1, 5, {labourRow(1, 2, {}, 1), labourRow(3, 2, {}, 2)});
  auto one = entitlement(source::kContract, 0, 0, {labourRow(5, 1, Money::fromDouble(990))});
  std::vector<std::string> names;
  {
    ui::Form form;
    auto& a = form.add<cntsleva_3>("a");
    auto& b = form.add<cntsleva_3>("b");
    EXPECT_NE(a.cAliasPoz, b.cAliasPoz);
    EXPECT_NE(a.cAliasMat, b.cAliasMat);
    EXPECT_EQ(a.cAliasPoz.rfind("ccSlevaPrace_3_", 0), 0u);
    EXPECT_EQ(b.cAliasMat.rfind("ccSlevaMater_3_", 0), 0u);
    a.napln_objekty(two, nullptr, nullptr);
    b.napln_objekty(one, nullptr, nullptr);
    EXPECT_EQ(a.grdPrace.rowCount(), 2);
    EXPECT_EQ(b.grdPrace.rowCount(), 1);

    // A second fill replaces every row; no entitlement changes nothing.
    a.napln_objekty(one, nullptr, nullptr);
    EXPECT_EQ(shown(a.grdPrace), shown(b.grdPrace));
    EXPECT_FALSE(a.napln_objekty(nullptr, nullptr, nullptr));
    EXPECT_EQ(a.oSleva, one);
    EXPECT_EQ(a.grdPrace.rowCount(), 1);

    names = {a.cAliasPoz, a.cAliasMat, b.cAliasPoz, b.cAliasMat};
    for (const auto& n : names) EXPECT_TRUE(ds().used(n));
    form.release();  // the form's release closes them
    for (const auto& n : names) EXPECT_FALSE(ds().used(n)) << n;
  }
  {
    cntsleva_8 page;
    page.napln_objekty(one, nullptr, nullptr);
    names = {page.cAliasPoz, page.cAliasMat, page.cAliasKarty};
  }  // and so does their destruction
  for (const auto& n : names) EXPECT_FALSE(ds().used(n)) << n;
}
