// The discount chooser and each of its pages drawn by the Qt UI, without a screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "discount/dialogs/chooser.h"
#include "discount/dialogs/dialogs_fixture.h"
#include "discount/dialogs/editor_page.h"
#include "discount/dialogs/entitlement_pages.h"
#include "discount/dialogs/nonaddressed_page.h"
#include "host/ui/qt/qt_ui.h"

using namespace discount;
using namespace discount::dialogs;
using discount::dialogs::testing::DialogsFixture;
using discount::testing::kSource063;
using db::Date;
using db::Money;
using db::Value;
namespace hq = host::ui::qt;

namespace {

class ChooserQtTest : public DialogsFixture {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hq::ensureApplication();
  }

  // Every source with a page: made by hand, the non-addressed one by the engine.
  NarokCollectionPtr everySource() {
    nonAddressedContracts();
    auto engine = this->engine();
    engine->_zak_zjistit_slevu(Value("SP"), Value(1001), Value(6001));
    NarokPtr nonAddressed = engine->oSlevy_Narok->bySource(source::kNonAddressed);
    EXPECT_TRUE(nonAddressed);

    auto contractNarok = entitlement(source::kContract, 1, 8, {labourRowOf3()});
    contractNarok->oSmlouva->set("s_kod", "FLOTILA").set("s_popis", "Rámcová smlouva pro firemní flotily")
        .set("m_kodmod", "FJ20D");
    auto customerCard = entitlement(source::kCustomerCard, 4, 0, {labourRow(kAllCategories, 1, Money::fromDouble(1190))});
    customerCard->oSmlouva->set("s_popis_mat", "BH-MAT - Bryn Halde - materiál")
        .set("s_popis_poz", "BH-PRAC - Bryn Halde - práce");
    auto loyalty = entitlement(source::kLoyaltyCard);
    loyalty->oKarty = db::Collection::make();
    for (auto [number, labour, rate, material] : {std::tuple{100102, 8.0, 0.0, 0.0}, std::tuple{-1, 0.0, 1150.0, 3.0},
                                                  std::tuple{-2, 6.0, 0.0, 2.0}}) {
      auto b = db::Bag::make();
      b->set("k_karta", number).set("sleva_v", labour).set("k_pevsaz", Value(Money::fromDouble(rate)))
          .set("sleva_m", material).set("id", number + 10);
      loyalty->oKarty->add(Value(b), keyOf(number + 10));
    }
    auto brand = entitlement(kSource063, 1, 2, {labourRow(kAllCategories, 2, {}, 5)});
    brand->oSmlouva->set("s_popis", "Bonus Bryn Halde").set("page_caption", "Bonus 063");
    return collection({entitlement(source::kJobOrderCard),
                       entitlement(source::kVehicleCard, 1, 5, {labourRow(kAllCategories, 2, {}, 5)}),
                       entitlement(source::kVariant, 2, 15, {labourRow(kAllCategories, 1, Money::fromDouble(1150))}),
                       contractNarok, customerCard,
                       entitlement(source::kVehicleAge, 4, 0, {labourRow(kAllCategories, 2, {}, 10)}), loyalty,
                       nonAddressed, brand});
  }
  static LabourPtr labourRowOf3() {
    auto r = labourRow(1, 2, {}, 10);
    r->p_popis = "Mechanické práce";
    return r;
  }

  // The controls each page class names, as paths below its cntSleva.
  static std::vector<std::string> named(const std::string& cls) {
    const std::vector<std::string> grids{"Image1", "lblNadpis", "lblPrace", "grdPrace", "lblMaterial", "grdMater"};
    auto with = [&](std::vector<std::string> more) {
      auto all = grids;
      all.insert(all.end(), more.begin(), more.end());
      return all;
    };
    if (cls == "cntsleva_3")
      return with({"cntInfo", "cntInfo.lblKodMod", "cntInfo.txtKodMod", "cntInfo.lblPlatnost", "cntInfo.txtPlatnost",
                   "cntInfo.lblKod", "cntInfo.txtS_kod", "cntInfo.lblPopis", "cntInfo.txtS_popis"});
    if (cls == "cntsleva_4") return with({"txtS_popis_mat", "txtS_popis_poz"});
    if (cls == "cntsleva_8") return {"Image1", "lblNadpis", "cntViceKaret", "cntViceKaret.lblVyberte", "cntViceKaret.grdKarty"};
    if (cls == "cntsleva_5")
      return {"Image1", "lblNadpis", "cntSlevaMaterial", "cntSlevaMaterial.lblTitulek", "cntSlevaMaterial.opgTypSlevy",
              "cntSlevaMaterial.txtSleva", "cntSlevaMaterial.lblSleva", "cntSlevaPrace", "cntSlevaPrace.lblTitulek",
              "cntSlevaPrace.opgTypSlevy", "cntSlevaPrace.txtSazba", "cntSlevaPrace.lblSazba"};
    if (cls == "cntsleva_10")
      return {"Image1", "lblNadpis", "cntGrid", "cntGrid.grdSeznam", "cntSmlouva", "cntSmlouva.lblPrace",
              "cntSmlouva.grdPrace", "cntSmlouva.lblMaterial", "cntSmlouva.grdMater"};
    if (cls.rfind("cntSleva_", 0) == 0) return {"lblNadpis"};
    return grids;
  }

  static void savePng(hq::FormView& view, const std::string& name) {
    QImage img = view.grab();
    std::filesystem::path png = std::filesystem::path(BRANDMOD_TEST_OUTPUT_DIR) / (name + ".png");
    ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
  }
};

}  // namespace

TEST_F(ChooserQtTest, EveryPageAndTheChooserAreDrawnWithEveryControlVisible) {
  auto entitlements = everySource();
  frmvybratslevu chooser;
  chooser.oCusZakazka = jobOrder(customerWithId(1001), customerWithId(1002, "FLOTILA", Date::ymd(2027, 1, 31)));
  chooser.napln_objekty(entitlements, customerObject("FLOTILA", Date::ymd(2026, 3, 30)), nullptr);
  // The editor with both its fields shown.
  auto& editor = chooser.pgfSlevy.page(1).get<cntsleva_5>("cntSleva");
  editor.opgMaterial.pick(2);
  editor.opgPrace.pick(2);
  ASSERT_TRUE(editor.txtSazba.type(Value(450.0)));
  chooser.Visible = true;
  hq::FormView view(chooser);
  view.showOffscreen();

  auto* tabs = qobject_cast<QTabWidget*>(view.widgetFor(chooser.pgfSlevy));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 9);
  EXPECT_EQ(view.dialog().windowTitle(), QString::fromStdString(t("KRS30637") + "..."));
  auto flags = view.dialog().windowFlags();
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  for (const char* path : {"lblNadpis", "opgZakaznik", "opgZakaznik.Option1", "opgZakaznik.Option2", "pgfSlevy",
                           "cmdUplatnit", "cmdExit"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(chooser.get<ui::Control>(path).shownOnForm());
    ASSERT_NE(view.widgetFor(chooser.get<ui::Control>(path)), nullptr);
    EXPECT_TRUE(view.widgetFor(chooser.get<ui::Control>(path))->isVisible());
  }
  EXPECT_EQ(qobject_cast<QPushButton*>(view.widgetFor(chooser.cmdUplatnit))->text(),
            QString::fromStdString("  " + t("KRS30643")));

  for (int i = 1; i <= chooser.pgfSlevy.pageCount(); ++i) {
    chooser.pgfSlevy.setActivePage(i);
    view.sync();
    auto& page = chooser.pgfSlevy.page(i).get<EntitlementPage>("cntSleva");
    SCOPED_TRACE(page.className());
    EXPECT_EQ(tabs->currentIndex(), i - 1);
    EXPECT_EQ(tabs->tabText(i - 1), QString::fromStdString(chooser.pgfSlevy.page(i).Caption));
    EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
    for (const auto& path : named(page.className())) {
      SCOPED_TRACE(path);
      ui::Control& c = page.get<ui::Control>(path);
      EXPECT_TRUE(c.shownOnForm());
      QWidget* w = view.widgetFor(c);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(w->isVisible());
      EXPECT_TRUE(view.dialog().rect().contains(w->mapTo(&view.dialog(), w->rect().bottomRight())));
    }
    savePng(view, "discount_chooser_" + page.className());
  }

  // What the widgets show: grid texts by each row's kind, the fixed columns, the colours.
  auto* prace = qobject_cast<QTableView*>(view.widgetFor(chooser.pgfSlevy.page(3).get<ui::Grid>("cntSleva.grdPrace")));
  ASSERT_NE(prace, nullptr);
  EXPECT_EQ(prace->model()->index(0, 3).data().toString(), " 1 150.00Kč");
  EXPECT_EQ(prace->horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
  EXPECT_EQ(prace->model()->headerData(1, Qt::Horizontal).toString(), QString::fromStdString(t("KRS30609")));
  auto& info = chooser.pgfSlevy.page(4).get<cntsleva_3>("cntSleva");
  auto* validity = qobject_cast<QLineEdit*>(view.widgetFor(info.txtPlatnost));
  EXPECT_EQ(validity->text(), "30.03.2026");
  EXPECT_EQ(validity->palette().color(QPalette::Text), QColor(248, 0, 0));
  auto* rate = qobject_cast<QLineEdit*>(view.widgetFor(editor.txtSazba));
  EXPECT_EQ(rate->text(), "   450.00Kč");
  auto* cards = qobject_cast<QTableView*>(view.widgetFor(chooser.pgfSlevy.page(7).get<ui::Grid>("cntSleva.cntViceKaret.grdKarty")));
  EXPECT_EQ(cards->model()->rowCount(), 3);
  EXPECT_EQ(cards->model()->index(1, 0).data().toString().trimmed(), "-1");
  auto* list = qobject_cast<QTableView*>(view.widgetFor(chooser.pgfSlevy.page(8).get<ui::Grid>("cntSleva.cntGrid.grdSeznam")));
  EXPECT_EQ(list->model()->rowCount(), 3);
  EXPECT_EQ(list->model()->index(1, 0).data().toString().trimmed(), "LETO");
}

TEST_F(ChooserQtTest, TheOrderersFrameAndTheLoyaltyPageOfOneCardAreDrawnToo) {
  frmvybratslevu chooser;
  chooser.oCusZakazka = jobOrder(customerWithId(1001), customerWithId(1002));
  chooser.napln_objekty(collection({entitlement(source::kLoyaltyCard, 1, 4, {labourRow(kAllCategories, 2, {}, 5)})}),
                        nullptr, nullptr);
  // The orderer's frame, as the switch shows it.
  chooser.opgZakaznik.Value = 1;
  chooser.napln_objekty(collection({entitlement(source::kVariant, 1, 3), entitlement(source::kVehicleAge, 1, 2)}),
                        nullptr, nullptr);
  chooser.Visible = true;
  hq::FormView view(chooser);
  view.showOffscreen();
  EXPECT_FALSE(view.widgetFor(chooser.pgfSlevy)->isVisible());
  EXPECT_TRUE(view.widgetFor(chooser.pgfSlevy_objednatel)->isVisible());
  EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
  savePng(view, "discount_chooser_orderer");

  chooser.opgZakaznik.Value = 2;
  chooser.napln_objekty(chooser.oSlevy_Narok, nullptr, nullptr);  // filled before: only shown
  view.sync();
  auto& loyalty = chooser.pgfSlevy.page(1).get<cntsleva_8>("cntSleva");
  EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
  for (ui::Control* c : std::initializer_list<ui::Control*>{&loyalty.grdPrace, &loyalty.grdMater, &loyalty.lblPrace,
                                                            &loyalty.lblMaterial})
    EXPECT_TRUE(view.widgetFor(*c)->isVisible());
  EXPECT_FALSE(view.widgetFor(loyalty.cntViceKaret)->isVisible());
  savePng(view, "discount_chooser_cntsleva_8_one_card");
}
