// The stand-in customer and vehicle cards, alone and as the close hook's
// dialog opens them from the order list's close action.
#include "app/host_cards.h"

#include <gtest/gtest.h>

#include "app/demo_root_fixture.h"
#include "host/db/text.h"
#include "host/framework/vozy.h"
#include "host/schema/vehicles.h"
#include "host/session/table_reader.h"
#include "host/session/vorncommu.h"
#include "reports/extract/close_hook.h"
#include "reports/prism/orderlist_actions.h"

namespace app {
namespace {

namespace ui = host::ui;
using host::db::Date;
using host::db::Value;

// The demo dealership with a person at the screen. SP000146 is open: its
// customer 1006 has the contact 2007 (Tomáš Beneš, no e-mail address), its
// vehicle 6005 model year 2020.
class CardsTest : public testing::DemoRootFixture {
 protected:
  static std::vector<std::string> emails(std::int64_t contact) {
    host::TableReader reader(host::ownReadSession());
    std::vector<std::string> out;
    for (const auto& ch : reader.rowsByKey("zakaznik\\zakaz_ts", "ZK_ID", Value(contact)))
      if (ch->get("zs_typ").integer() == 40) out.push_back(host::db::trimRight(ch->get("zs_spoj").text()));
    return out;
  }
  void customerCard(std::int64_t id) { app->host().goVC->Zakaznik_Karta(Value(id), 1, 1, app->host().dataSessionId()); }
  void vehicleCard(std::int64_t id) { host::framework::O_VOZY().call_frm(Value(id), Value(1), Value(1)); }
};

}  // namespace

TEST_F(CardsTest, TheCustomerCardEditsTheContactsFirstNameAndEmail) {
  // Customer 1003 has two contacts; the main one (2003, Karel Dušek) comes first.
  ui->onModal("frmZakaznikKarta")
      .check([](ui::Form& f) {
        EXPECT_EQ(f.get<ui::ComboBox>("cboOsoba").items().size(), 2u);
        EXPECT_EQ(f.get<ui::TextBox>("txtJmeno").Value.text(), "Karel");
        EXPECT_EQ(f.get<ui::TextBox>("txtEmail").Value.text(), "dusek@stavby-morava.example.com");
      })
      .pick("cboOsoba", "Pokorná Ivana")
      .check([](ui::Form& f) { EXPECT_EQ(f.get<ui::TextBox>("txtEmail").Value.text(), "pokorna@stavby-morava.example.com"); })
      .type("txtJmeno", Value("Iva"))
      .type("txtEmail", Value("pokorna@"))
      .click("cmdUlozit")  // refused: the address is not a plain one
      .check([](ui::Form& f) { EXPECT_TRUE(f.Visible); })
      .type("txtEmail", Value("ivana.pokorna@example.com"))
      .click("cmdUlozit");
  customerCard(1003);
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].box.text, "Neplatná e-mailová adresa: pokorna@");
  EXPECT_EQ(stored("zakaznik\\zakaz_ko", "ZK_ID", Value(2004), "zk_jmeno1"), "Iva");
  EXPECT_EQ(emails(2004), std::vector<std::string>{"ivana.pokorna@example.com"});
  EXPECT_EQ(stored("zakaznik\\zakaz_ko", "ZK_ID", Value(2003), "zk_jmeno1"), "Karel");

  // Storno keeps what is stored.
  ui->onModal("frmZakaznikKarta").type("txtJmeno", Value("")).key(ui::Key::esc());
  customerCard(1003);
  EXPECT_EQ(stored("zakaznik\\zakaz_ko", "ZK_ID", Value(2003), "zk_jmeno1"), "Karel");
}

TEST_F(CardsTest, TheVehicleCardEditsModelYearPlateAndFirstRegistration) {
  ui->onModal("frmVozidloKarta")
      .check([](ui::Form& f) {
        EXPECT_EQ(f.get<ui::TextBox>("txtModelr").Value.text(), "2020");
        EXPECT_EQ(f.get<ui::TextBox>("txtSpz").Value.text(), "5AR 6620");
        EXPECT_EQ(f.get<ui::TextBox>("txtDatProd").Value.date(), Date::ymd(2020, 4, 9));
      })
      .type("txtModelr", Value(""))
      .type("txtSpz", Value("5AR 6621"))
      .typeText("txtDatProd", "10.04.2020")
      .click("cmdUlozit");
  vehicleCard(6005);
  EXPECT_EQ(stored(host::schema::kVehicleTable, "V_ID", Value(6005), "v_modelr"), "");
  EXPECT_EQ(stored(host::schema::kVehicleTable, "V_ID", Value(6005), "v_spz"), "5AR 6621");
  EXPECT_EQ(stored(host::schema::kVehicleTable, "V_ID", Value(6005), "v_dat_prod"), "2020-04-10");
}

TEST_F(CardsTest, TheCloseOfTheOrderListAsksForTheMissingItemsAndTheCardsCompleteThem) {
  // The model year of the vehicle has gone missing meanwhile.
  ui->onModal("frmVozidloKarta").type("txtModelr", Value("")).click("cmdUlozit");
  vehicleCard(6005);

  // The scenes in the order the forms come up: the order list, the close
  // hook's dialog, from there the vehicle card and then the customer card.
  ui->onModal("frmOrderList")
      .check([](ui::Form& f) {
        EXPECT_TRUE(f.get<ui::ComboBox>("cboZakazka").items().at(0).text.starts_with("SP000146 - "));
      })
      .pick("cboZakazka", 1)
      .click("cmdUzavrit")
      .click("cmdZavrit");
  auto listed = [](ui::Form& f) { return f.get<ui::EditBox>("edtNadpis").Value.text(); };
  ui->onModal(reports::extract::kMandatoryDialog)
      .check([&](ui::Form& f) {
        EXPECT_NE(listed(f).find("modelový rok"), std::string::npos) << listed(f);
        EXPECT_NE(listed(f).find("e-mailová adresa"), std::string::npos) << listed(f);
      })
      .click("cmdVozidlo")
      .check([&](ui::Form& f) {
        EXPECT_EQ(listed(f).find("modelový rok"), std::string::npos) << listed(f);
        EXPECT_NE(listed(f).find("e-mailová adresa"), std::string::npos) << listed(f);
      })
      .click("cmdDrzitel");  // nothing is missing after it: the dialog closes by itself
  ui->onModal("frmVozidloKarta").type("txtModelr", Value("2020")).click("cmdUlozit");
  ui->onModal("frmZakaznikKarta")
      .check([](ui::Form& f) { EXPECT_EQ(f.get<ui::TextBox>("txtJmeno").Value.text(), "Tomáš"); })
      .type("txtEmail", Value("tomas.benes@example.com"))
      .click("cmdUlozit");
  reports::prism::frmOrderList list;
  list.show(*ui);
  EXPECT_EQ(ui->modalForms(), (std::vector<std::string>{"frmVozidloKarta", "frmOrderList",
                                                        reports::extract::kMandatoryDialog, "frmVozidloKarta",
                                                        "frmZakaznikKarta"}));
  EXPECT_EQ(list.iCloseResult, 1);
  EXPECT_FALSE(list.lCloseRefused);
  ASSERT_FALSE(ui->boxes().empty());
  EXPECT_EQ(ui->boxes().back().box.text, "Zakázku SP000146 lze uzavřít.");
  // The new e-mail channel of the contact has an id of the host's allocator.
  EXPECT_EQ(emails(2007), std::vector<std::string>{"tomas.benes@example.com"});
  EXPECT_EQ(stored(host::schema::kVehicleTable, "V_ID", Value(6005), "v_modelr"), "2020");

  // Left with the model year missing, the close is refused with the reason.
  ui->onModal("frmVozidloKarta").type("txtModelr", Value("")).click("cmdUlozit");
  vehicleCard(6005);
  ui->onModal("frmOrderList").pick("cboZakazka", 1).click("cmdUzavrit").click("cmdZavrit");
  ui->onModal(reports::extract::kMandatoryDialog).click("cmdExit");
  reports::prism::frmOrderList again;
  again.show(*ui);
  EXPECT_TRUE(again.lCloseRefused);
  EXPECT_EQ(ui->boxes().back().box.icon, ui::Icon::Stop);
  EXPECT_NE(ui->boxes().back().box.text.find("modelový rok"), std::string::npos) << ui->boxes().back().box.text;
}

}  // namespace app
