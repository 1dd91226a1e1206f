// The host's job-order card creating a job order on the demo dealership,
// alone and from the order list, with a stand-in of the engine's apply.
#include "app/job_card.h"

#include <gtest/gtest.h>

#include "app/demo_root_fixture.h"
#include "host/card/panel_holder.h"
#include "host/schema/joborders.h"
#include "host/ui/job_order_card.h"
#include "joborder/create/creation_fixture.h"
#include "reports/prism/orderlist_actions.h"

namespace app {
namespace {

namespace ui = host::ui;
using host::db::Date;
using host::db::Value;
using joborder::testing::ScriptedEngine;

// The demo dealership with a person at the screen, and a stand-in of the
// engine's apply; the discount chooser is the real one.
class JobCardTest : public testing::DemoRootFixture {
 protected:
  void SetUp() override {
    DemoRootFixture::SetUp();
    app->host().classes->add(discount::kEngineClass, discount::kEngineLibrary,
                             [s = engine] { return std::make_shared<ScriptedEngine>(s); });
  }
  // The user's part: a variant, a customer, a vehicle and a text.
  static ui::ModalScript& fill(ui::ModalScript& s, const char* variant, int customer, int vehicle) {
    return s.pick("cboVarianta", std::string(variant))
        .type("txtZakaznik", Value(customer))
        .type("txtVozidlo", Value(vehicle))
        .typeText("edtText", "Výměna čelního skla");
  }

  std::shared_ptr<ScriptedEngine::Script> engine = std::make_shared<ScriptedEngine::Script>();
};

}  // namespace

TEST_F(JobCardTest, TheCardCreatesAndCommitsAJobOrderAndTheChooserFollows) {
  fill(ui->onModal("frmZakazka"), "SK - Karosárna Praha", 1003, 6003)
      .check([](ui::Form& f) {
        EXPECT_EQ(ui::identOblast(&f), std::optional<std::string>(ui::card::kCreating));
        EXPECT_TRUE(ui::creatingJobOrder(&f));
        auto job = ui::cusZakazka(&f);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->get("dzk_id").text(), "S");
        EXPECT_EQ(job->get("tzk_id").text(), "K");
        EXPECT_TRUE(ui::jobOrderObject(&f, "oKoncovy"));
        EXPECT_TRUE(ui::jobOrderMember(&f, "oZak_slevy"));
        EXPECT_NE(f.get<ui::Label>("lblZakaznikJmeno").Caption, "zákazník neexistuje");
        EXPECT_EQ(f.get<ui::TextBox>("txtDatPrij").Value, Value(Date::ymd(2026, 3, 10)));
      })
      .click("cmdVytvorit");
  ui->onModal("frmvybratslevu").click("cmdExit");  // the customer's entitlements, none taken
  ui->answer(ui::Answer::No);  // the vehicle is leased: its leasing company does not become the end customer
  frmZakazka card;
  card.show(*ui);
  EXPECT_EQ(card.cCzak, "SK000001");
  EXPECT_EQ(card.iResult, 1);
  EXPECT_FALSE(card.exists() && card.Visible);
  EXPECT_EQ(ui->modalForms(), (std::vector<std::string>{"frmZakazka", "frmvybratslevu"}));
  EXPECT_TRUE(engine->calls.empty());
  ASSERT_FALSE(ui->boxes().empty());
  EXPECT_EQ(ui->boxes().back().box.text, "Zakázka SK000001 byla vytvořena.");
  EXPECT_EQ(stored(host::schema::kAozak, "CZAK", Value("SK000001"), "z_id"), "1003");
  EXPECT_EQ(stored(host::schema::kAozak, "CZAK", Value("SK000001"), "v_id"), "6003");
  EXPECT_EQ(stored(host::schema::kAozak, "CZAK", Value("SK000001"), "stredisko"), "110");
  EXPECT_EQ(stored(host::schema::kAskupiny, "CZAK", Value("SK000001"), "kat_kod"), "5");
  EXPECT_EQ(stored(host::schema::kSystzak, "CZAK", Value("SK000001"), "akce"), "1");
}

TEST_F(JobCardTest, ADiscountChosenOnTheCardIsAppliedByTheCardsEngineAfterTheCommit) {
  fill(ui->onModal("frmZakazka"), "SP - Servis Praha", 1003, 6003)
      .click("cmdSleva")
      .check([](ui::Form& f) {
        EXPECT_EQ(ui::cusZakazka(&f)->get("iSmlouvaZdroj"), Value(3));
        EXPECT_EQ(f.get<ui::Label>("lblSleva").Caption, "Zvolena sleva: Rámcová smlouva pro firemní flotily");
        // The holder shows the chosen contract's panel.
        auto* shown = f.get<host::card::cntSlevaFrame>("cntSlevaFrame").shownPanel();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->className(), "cntuplsleva_3");
      })
      .click("cmdVytvorit");
  // Asked on the card, before the job order: the first page is the fleet contract of customer 1003.
  ui->onModal("frmvybratslevu").click("cmdUplatnit");
  ui->answer(ui::Answer::No);  // the leasing question
  frmZakazka card;
  card.show(*ui);
  ASSERT_FALSE(card.cCzak.empty());
  // Creation offers no chooser of its own then.
  EXPECT_EQ(ui->modalForms(), (std::vector<std::string>{"frmZakazka", "frmvybratslevu"}));
  ASSERT_EQ(engine->calls.size(), 1u);
  EXPECT_EQ(engine->calls[0].czak, card.cCzak);
  EXPECT_EQ(engine->calls[0].source, 3);
  EXPECT_EQ(engine->calls[0].txnLevel, 0);
  EXPECT_TRUE(engine->calls[0].headerStored);
  EXPECT_EQ(ui::cusZakazka(&card)->get("lSmlouva"), Value(true));
}

TEST_F(JobCardTest, ARefusedCreationIsShownAndTheCardStaysOpenUntilLeft) {
  ui->onModal("frmZakazka")
      .pick("cboVarianta", std::string("SP - Servis Praha"))
      .type("txtZakaznik", Value(1003))
      .click("cmdVytvorit")
      .check([](ui::Form& f) { EXPECT_TRUE(f.exists() && f.Visible); })
      .click("cmdStorno");
  frmZakazka card;
  card.show(*ui);
  EXPECT_TRUE(card.cCzak.empty());
  EXPECT_EQ(card.iResult, 9);
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].box.text,
            "Zakázku se nepodařilo vytvořit.\r\nPředaná varianta zakázky vyžaduje zařazení vozidla, ale v_id nebylo "
            "předáno");
  EXPECT_EQ(ui->boxes()[0].box.icon, ui::Icon::Stop);
  EXPECT_EQ(stored(host::schema::kAozak, "CZAK", Value("SP000001"), "czak"), "(none)");
}

TEST_F(JobCardTest, TheOrderListOpensTheCardForANewJobOrderAndListsIt) {
  ui->onModal("frmOrderList")
      .click("cmdNova")
      .check([](ui::Form& f) {
        bool listed = false;
        for (const auto& item : f.get<ui::ComboBox>("cboZakazka").items())
          listed = listed || item.value.toString() == "IK000001";
        EXPECT_TRUE(listed);
      })
      .click("cmdZavrit");
  fill(ui->onModal("frmZakazka"), "IK - Interní karosárna Praha", 1001, 0).click("cmdVytvorit");
  ui->onModal("frmvybratslevu").click("cmdExit");
  EXPECT_EQ(reports::openOrderList(app->host()), 0);
  EXPECT_EQ(stored(host::schema::kAozak, "CZAK", Value("IK000001"), "tzk_tzk"), "3");
}

}  // namespace app
