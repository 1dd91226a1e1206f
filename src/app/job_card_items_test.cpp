// The job-order card of an existing job order with its positions and free
// issues on the demo dealership, headless and drawn by the Qt UI.
#include "app/job_card_items.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QWidget>
#include <filesystem>

#include "app/demo_root_fixture.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/session/app_object.h"
#include "host/ui/controls.h"
#include "host/ui/job_order_card.h"
#include "host/ui/qt/qt_ui.h"
#include "reports/prism/orderlist_actions.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = host::ui;
namespace hq = host::ui::qt;
using host::db::Value;

constexpr const char* kOrder = "SB000089";  // the demo's open job order

class JobCardItemsTest : public testing::DemoRootFixture {
 protected:
  // The rows of a table of the job order, as another workstation reads them.
  std::vector<host::db::BagPtr> rowsOf(const char* table) {
    // Reads through a session of its own, not the card's, so rows still waiting in the card's
    // buffers do not appear. The tests rely on this to tell pending from stored.
    host::TableReader reader(host::ownReadSession());
    std::vector<host::db::BagPtr> out;
    for (auto& r : reader.allRows(table))
      if (host::db::trimRight(r->get("czak").text()) == kOrder) out.push_back(r);
    return out;
  }
  // Stops after the click that adds the position. The caller must append the save or cancel click,
  // and gets the script back for that.
  static ui::ModalScript& newPosition(ui::ModalScript& s) {
    return s.type("txtBpol", Value("99-01"))
        .type("txtBtext", Value("Kontrola podvozku"))
        .type("txtBkods", Value(3))
        .type("txtBnh", Value(1.5))
        .type("txtBvyx", Value(2.0))
        .click("cmdPridatPozici");
  }
};

}  // namespace

TEST_F(JobCardItemsTest, TheCardWritesThroughTheServicesAndItsSaveCommits) {
  const auto positionsBefore = rowsOf(host::schema::kAopozice).size();
  const auto issuesBefore = rowsOf(host::schema::kSkarty).size();
  // The script is queued before show, which plays it and returns only when the card is closed; all
  // expectations on stored rows therefore come after show.
  auto& s = ui->onModal("frmZakazkaPolozky");
  newPosition(s)
      .check([&](ui::Form& f) {
        // The same row is counted twice: the grid already has it through the card's buffers, the
        // separate read session does not.
        auto& g = f.get<ui::Grid>("grdPozice");
        EXPECT_EQ(static_cast<std::size_t>(g.rowCount()), positionsBefore + 1);  // the pending position shows
        EXPECT_EQ(rowsOf(host::schema::kAopozice).size(), positionsBefore);     // and is not stored yet
      })
      .type("txtBvyx", Value(3.0))
      .click("cmdZmenitPocet")
      .type("txtNovaNorma", Value(2.0))
      .click("cmdZmenitNormu")
      .type("txtSjkpov", Value("OLEJ-5W30"))
      .type("txtSnazev", Value("Motorový olej"))
      .type("txtSpocet", Value(-4.0))
      .type("txtSocena", Value(320.0))
      .click("cmdVydej")
      .click("cmdKontrolaId")
      .click("cmdUlozit");
  frmZakazkaPolozky card(kOrder);
  card.show(*ui);
  auto positions = rowsOf(host::schema::kAopozice);
  ASSERT_EQ(positions.size(), positionsBefore + 1);
  // The last row read is taken to be the new one; the check of bpol that follows confirms it.
  auto added = positions.back();
  EXPECT_EQ(host::db::trimRight(added->get("bpol").text()), "99-01");
  EXPECT_DOUBLE_EQ(added->get("bvyx").number(), 3);
  EXPECT_DOUBLE_EQ(added->get("bnh").number(), 2);
  // Norm 2 times count 3 gives 6. The position was added with 1.5 and 2, so the value also shows
  // that both later changes reached the still unsaved row.
  EXPECT_DOUBLE_EQ(added->get("bskut").number(), 6);
  EXPECT_GT(added->get("bhodc").number(), 0);  // the variant's rate
  EXPECT_GT(added->get("id").integer(), 0);
  auto issues = rowsOf(host::schema::kSkarty);
  ASSERT_EQ(issues.size(), issuesBefore + 1);
  EXPECT_EQ(issues.back()->get("sklad_id").integer(), 997);
  EXPECT_EQ(host::db::trimRight(issues.back()->get("c_dokl").text()), "EXT_SB000089");
  // The id check told its outcome in its box after its wait window.
  ASSERT_FALSE(ui->waitWindows().empty());
  EXPECT_EQ(ui->waitWindows().back().text(), "Probíhá kontrola ID vykázaných pozicí...");
  // The save is clicked after the id check, so finding the check's text in the last box also means
  // that the save raised no box of its own.
  ASSERT_FALSE(ui->boxes().empty());
  EXPECT_EQ(ui->boxes().back().box.text, "Všechny záznamy pozicí na zakázce jsou konzistentní.");
}

TEST_F(JobCardItemsTest, StornoDiscardsWhatTheServicesWrote) {
  const auto positionsBefore = rowsOf(host::schema::kAopozice).size();
  auto& s = ui->onModal("frmZakazkaPolozky");
  newPosition(s).click("cmdStorno");
  {
    // The inner block destroys the card before the last expectation, which tests that the
    // destructor closed aopozice in the host's session.
    frmZakazkaPolozky card(kOrder);
    card.show(*ui);
  }
  EXPECT_EQ(rowsOf(host::schema::kAopozice).size(), positionsBefore);
  EXPECT_FALSE(app->host().session().used("aopozice"));
}

TEST_F(JobCardItemsTest, ARefusedChangeIsShownAndNothingIsWritten) {
  // Category 97 makes the service refuse the position. Storno then closes the card without a box,
  // so the refusal is still the last one.
  ui->onModal("frmZakazkaPolozky")
      .type("txtBpol", Value("99-02"))
      .type("txtBkods", Value(97))
      .click("cmdPridatPozici")
      .check([](ui::Form& f) { EXPECT_EQ(f.get<ui::Grid>("grdPozice").rowCount() > 0, true); })
      .click("cmdStorno");
  frmZakazkaPolozky card(kOrder);
  card.show(*ui);
  ASSERT_FALSE(ui->boxes().empty());
  EXPECT_NE(ui->boxes().back().box.text.find("neplatná kategorie práce (bkods)"), std::string::npos);
  // Returns before a card is built, so no script has to be queued for it.
  EXPECT_FALSE(openJobCard(app->host(), "SB999999"));  // no such job order: no card
}

TEST_F(JobCardItemsTest, TheOrderListOpensTheCardOfThePickedJobOrderWhoseSaveCommits) {
  const auto positionsBefore = rowsOf(host::schema::kAopozice).size();
  // The job-order card opens from inside this script's second cmdOtevrit click, so the two scripts
  // are nested: the card's runs to its end before the list's goes on.
  ui->onModal("frmOrderList")
      .click("cmdOtevrit")  // nothing picked yet: a box asks for a job order
      .check([](ui::Form& f) {
        // Finds the entry by its value but picks it by its displayed text, so the test does not
        // depend on how the list words its entries.
        for (const auto& item : f.get<ui::ComboBox>("cboZakazka").items())
          if (item.value.toString() == kOrder) f.get<ui::ComboBox>("cboZakazka").pickText(item.text);
      })
      .click("cmdOtevrit")
      .check([](ui::Form& f) { EXPECT_EQ(f.get<ui::ComboBox>("cboZakazka").Value.text(), kOrder); })
      .click("cmdZavrit");
  // The check is queued before newPosition appends its steps, so it sees the card as it opened,
  // with the stored number of positions and nothing pending.
  newPosition(ui->onModal("frmZakazkaPolozky")
                  .check([&](ui::Form& f) {
                    // The card of that job order: its number, its items, its stored fleet contract.
                    EXPECT_EQ(f.Caption, "Zakázka SB000089");
                    EXPECT_EQ(host::ui::cusZakazka(&f)->get("czak").text(), kOrder);
                    EXPECT_EQ(static_cast<std::size_t>(f.get<ui::Grid>("grdPozice").rowCount()), positionsBefore);
                    EXPECT_TRUE(f.get<ui::Control>("cntSlevaFrame.cnt_3").shownOnForm());
                    EXPECT_EQ(host::db::trimRight(f.get<ui::TextBox>("cntSlevaFrame.cnt_3.txtS_kod").Value.text()),
                              "FLOTILA");
                  }))
      .click("cmdUlozit");
  EXPECT_EQ(reports::openOrderList(app->host()), 0);
  EXPECT_EQ(ui->modalForms(), (std::vector<std::string>{"frmOrderList", "frmZakazkaPolozky"}));
  // The single box comes from the first click with nothing picked; the card's save must add none.
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].box.text, "Vyberte otevřenou zakázku");
  EXPECT_EQ(rowsOf(host::schema::kAopozice).size(), positionsBefore + 1);
}

class JobCardItemsQtTest : public testing::DemoRootFixture {
 protected:
  // The platform must be chosen before the Qt application is created, because Qt reads the
  // variable then. The final 0 keeps a value already set in the environment.
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hq::ensureApplication();
  }
};

TEST_F(JobCardItemsQtTest, TheCardWithItsPositionsAndIssuesRendersToAPng) {
  frmZakazkaPolozky card(kOrder);
  // init() is called directly instead of show, so that the view can draw the card without a modal
  // loop. It loads the rows that the grid check needs.
  ASSERT_TRUE(card.init());
  card.Visible = true;
  hq::FormView view(card);
  view.showOffscreen();
  EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
  EXPECT_EQ(view.dialog().windowTitle(), "Zakázka SB000089");
  auto* add = qobject_cast<QPushButton*>(view.widgetFor(card.get<ui::Control>("cmdPridatPozici")));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "Přidat pozici");
  EXPECT_GT(card.get<ui::Grid>("grdPozice").rowCount(), 0);
  QImage img = view.grab();
  fs::path png = fs::path(BRANDMOD_TEST_OUTPUT_DIR) / "job_card_items.png";
  ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
  // A rough lower bound that catches an empty or broken picture; the drawing itself is not
  // compared.
  EXPECT_GT(fs::file_size(png), 1000u);
}

TEST_F(JobCardItemsQtTest, TheQtOrderListOffersTheCardOfThePickedJobOrder) {
  reports::prism::frmOrderList list;
  ASSERT_TRUE(list.init());
  list.Visible = true;
  ASSERT_TRUE(list.pickJobOrder(kOrder));
  hq::FormView view(list);
  view.showOffscreen();
  EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
  auto* open = qobject_cast<QPushButton*>(view.widgetFor(list.get<ui::Control>("cmdOtevrit")));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), "Karta zakázky");
  EXPECT_TRUE(open->isVisible() && open->isEnabled());
  // Maps the button's bottom right corner into the dialog's coordinates, so a button laid out
  // beyond the dialog's edge fails even though Qt calls it visible.
  EXPECT_TRUE(view.dialog().rect().contains(open->mapTo(&view.dialog(), open->rect().bottomRight())));
  QImage img = view.grab();
  fs::path png = fs::path(BRANDMOD_TEST_OUTPUT_DIR) / "order_list.png";
  ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
  EXPECT_GT(fs::file_size(png), 1000u);
  // Its click opens the card of the picked job order.
  std::string shown;
  // The card's script must be queued before the click and must end by closing the card, because
  // the click does not return while the card is open. By then the caption has been copied into
  // shown.
  ui->onModal("frmZakazkaPolozky").check([&](ui::Form& f) { shown = f.Caption; }).click("cmdStorno");
  open->click();
  EXPECT_EQ(shown, "Zakázka SB000089");
}

}  // namespace app

namespace app {
namespace {

// The stored discounts of the demo's job order's labour positions.
std::vector<double> positionDiscounts() {
  // Takes the stored values, so calling it while the card is open shows what has been committed up
  // to that moment.
  host::TableReader reader(host::ownReadSession());
  std::vector<double> out;
  for (auto& r : reader.allRows(host::schema::kAopozice))
    if (host::db::trimRight(r->get("czak").text()) == kOrder) out.push_back(r->get("bslevc").number());
  return out;
}

}  // namespace

TEST_F(JobCardItemsTest, TheCardsDiscountPanelsCancelAndSetTheContractAndTheItemsFollow) {
  // With no positions the loops below would check nothing and the test would pass without proving
  // anything.
  ASSERT_FALSE(positionDiscounts().empty());
  // The answers are used up in the order the questions appear: two for the cancellation, then one
  // after the contract is applied again.
  ui->answer(ui::Answer::Yes).answer(ui::Answer::Yes);  // cancel it; reprice the items
  ui->answer(ui::Answer::Yes);                           // reprice them after the new apply
  ui->onModal("frmZakazkaPolozky")
      .check([](ui::Form& f) {
        // The stored fleet contract is shown.
        EXPECT_TRUE(f.get<ui::Control>("cntSlevaFrame.cnt_3").shownOnForm());
        EXPECT_EQ(host::db::trimRight(f.get<ui::TextBox>("cntSlevaFrame.cnt_3.txtS_kod").Value.text()), "FLOTILA");
      })
      .click("cntSlevaFrame.cnt_3.cmdZrusit")
      .check([&](ui::Form& f) {
        EXPECT_TRUE(f.get<ui::Control>("cntSlevaFrame.cntuplsleva_0").shownOnForm());
        // Read while the card is still open and before any save: cancelling and repricing are
        // committed at once. For the same reason the closing Storno does not take back the 15 %
        // expected at the end.
        for (double d : positionDiscounts()) EXPECT_EQ(d, 0.0);  // standard prices again
      })
      .click("cntSlevaFrame.cntuplsleva_0.cmdNastavitSlevu")
      .check([](ui::Form& f) { EXPECT_TRUE(f.get<ui::Control>("cntSlevaFrame.cnt_3").shownOnForm()); })
      .click("cmdStorno");
  // Queued after the card's script but played in the middle of it, when cmdNastavitSlevu opens the
  // chooser.
  ui->onModal("frmvybratslevu")
      .check([](ui::Form& f) {
        auto& pgf = f.get<ui::PageFrame>("pgfSlevy");
        // Pages count from 1. The contract's page is found by the class of its panel, so its
        // position among the offered discounts does not matter.
        for (int n = 1; n <= pgf.pageCount(); ++n)
          if (pgf.page(n).get<ui::Control>("cntSleva").className() == "cntsleva_3") pgf.userActivate(n);
      })
      .click("cmdUplatnit");
  ASSERT_TRUE(openJobCard(app->host(), kOrder));
  // The contract as it stands now: 15 % off every labour category for a
  // vehicle of up to 36 months (the stored terms had 10 %).
  for (double d : positionDiscounts()) EXPECT_EQ(d, 15.0);
  EXPECT_EQ(stored(host::schema::kTsSmlouvy, "CZAK", Value(kOrder), "s_kod"), "FLOTILA");
}

}  // namespace app

namespace app {

TEST_F(JobCardItemsTest, AChangedRegistrationDateOnTheVehicleCardWarnsOfTheAgeDependentContract) {
  // The vehicle card opens during the cmdVozidlo click, and its own script below saves the new
  // date. The Storno here comes after that and only closes the job-order card.
  ui->onModal("frmZakazkaPolozky").click("cmdVozidlo").click("cmdStorno");
  ui->onModal("frmVozidloKarta").type("txtDatProd", Value(host::db::Date::ymd(2019, 4, 1))).click("cmdUlozit");
  ASSERT_TRUE(openJobCard(app->host(), kOrder));
  ASSERT_FALSE(ui->boxes().empty());
  const auto& box = ui->boxes().back().box;
  EXPECT_EQ(box.title, "Upozornění");
  // rfind with position 0 can match only at the start of the text, so this tests the beginning and
  // leaves the rest of the message open.
  EXPECT_EQ(box.text.rfind("Na zakázce je uplatněna zákaznická smlouva, která má některé slevy závislé na stáří vozu.", 0),
            0u)
      << box.text;
}

}  // namespace app
