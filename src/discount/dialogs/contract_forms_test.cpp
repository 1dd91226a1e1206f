// Showing a job order's contract, the insurer-contract picker and the
// warning after a changed first-registration date.
#include <gtest/gtest.h>

#include "discount/dialogs/contract_forms.h"
#include "discount/dialogs/dialogs_fixture.h"
#include "discount/rates/classes.h"
#include "host/session/table_reader.h"

namespace discount::dialogs {
namespace {

using db::Value;
using discount::testing::kAnyModel;
using discount::testing::kAnyVariant;

class ContractFormsTest : public testing::DialogsFixture {
 protected:
  void SetUp() override {
    DialogsFixture::SetUp();
    registerRatesClasses(*classes);
    today(2026, 6, 1);
  }
  // Customer 1002 with the contract FLOTILA valid until the date, 8 % off
  // parts and 15 % off every labour category; vehicle 6001.
  void fleet(db::Date validTo = db::Date::ymd(2027, 12, 31)) {
    customer(1002, "FLOTILA", validTo);
    vehicle(6001);
    contract(20, "FLOTILA", {{"s_popis", "Flotila Lipová"}});
    materialRow(20, kAnyModel, kAnyVariant, 1, 8.0);
    labourRowOf(20, kAnyModel, -1, kAnyVariant, 2, 0, 15);
  }
  db::BagPtr customerCard(std::int64_t id) { return h.goVC->Zakaznik_Karta(Value(id), 2, 3, h.dataSessionId()).as<db::Bag>(); }
  std::size_t storedContracts() {
    host::TableReader r(ds());
    return r.allRows(host::schema::kTsSmlouvy).size();
  }
  // The header of a job order as the host's aozak stands on it.
  void standOn(const std::string& czak) {
    auto& aozak = ds().use(host::schema::kAozak, {}, {.select = false});
    ASSERT_TRUE(aozak.seek(Value(czak), "CZAK"));
  }
  ui::ModalScript& showForm() { return ui->onModal(kShowContractClass); }
  ui::ModalScript& picker() { return ui->onModal(kInsurerPickerClass); }
};

TEST_F(ContractFormsTest, ShowsTheAppliedContractWithoutApply) {
  customer(1001);
  header("SP000146", {{"z_id", 1001}});
  const auto ts = applied("SP000146", {{"s_kod", "JARO"}, {"s_popis", "Jarní akce"}, {"m_kodmod", "XY10"}});
  appliedMaterial(ts, 2, 6.0);
  appliedLabour(ts, -1, 2, 0, 12.0);
  appliedLabour(ts, 10, 1, 380.0);
  insert(host::schema::kTfPrace, {{"p_id", 10}, {"p_popis", "Mechanické práce"}});
  auto customer = customerObject("JARO", db::Date::ymd(2026, 6, 21));  // 20 days left
  auto car = db::Bag::make();
  car->set("v_kodmod", "FJ20D");
  auto e = std::make_shared<zak_slevy>();
  showForm()
      .check([](ui::Form& f) {
        auto& form = dynamic_cast<frmzobrazitslevu&>(f);
        EXPECT_FALSE(form.cmdUplatnit.Visible);
        EXPECT_EQ(db::trimRight(form.txtS_kod.Value.text()), "JARO");
        EXPECT_EQ(form.txtPlatnost.ForeColor, frmzobrazitslevu::kRed);
        EXPECT_EQ(form.txtKodMod.ForeColor, frmzobrazitslevu::kRed);  // not the vehicle's model
        auto labour = shown(form.grdPrace);
        ASSERT_EQ(labour.size(), 2u);
        EXPECT_EQ(labour[1][1], " Mechanické práce");
        EXPECT_EQ(db::trimBoth(labour[0][3]), "12.00 %");
        EXPECT_EQ(shown(form.grdMater).size(), 1u);
      })
      .click("cmdExit");
  e->_zak_zobrazit_slevu(Value("SP000146"), Value(customer), Value(car));
  EXPECT_EQ(ui->modalForms().size(), 1u);
  EXPECT_TRUE(ui->boxes().empty());
  // Both cursors live only during the call.
  EXPECT_FALSE(ds().used(kShownLabour));
  EXPECT_FALSE(ds().used(kShownMaterial));
}

TEST_F(ContractFormsTest, ApplyOfTheContractASearchFindsStoresIt) {
  fleet(db::Date::ymd(2026, 7, 11));  // 40 days left
  header("SP000146", {{"z_id", 1002}, {"v_id", 6001}});
  auto e = std::make_shared<zak_slevy>();
  auto orderer = customerCard(1002);
  showForm()
      .check([](ui::Form& f) {
        auto& form = dynamic_cast<frmzobrazitslevu&>(f);
        EXPECT_TRUE(form.cmdUplatnit.Visible);
        EXPECT_EQ(form.txtPlatnost.ForeColor, frmzobrazitslevu::kDarkGrey);
        EXPECT_FALSE(form.txtKodMod.ForeColor.has_value());  // no vehicle object
      })
      .click("cmdUplatnit");
  e->_zak_zobrazit_slevu(Value("SP000146"), Value(orderer), Value(), Value(1));
  EXPECT_EQ(storedContracts(), 1u) << e->cErrorMessage;
}

TEST_F(ContractFormsTest, WithoutAContractAStopBoxTells) {
  struct Case {
    const char* what;
    const char* czak;
    std::int64_t chosen;
    int flags;
    const char* title;
  };
  const Case cases[] = {
      {"five characters", "SP001", 0, 0, "KRS30683"},
      {"created, a loyalty card chosen", "SP", source::kLoyaltyCard, 1, "KRS30682"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = std::make_shared<zak_slevy>();
    e->iZdrojSlevy = c.chosen;
    e->iLastZSResult = 1 | found::kContractCode;
    const std::size_t before = ui->boxes().size();
    e->_zak_zobrazit_slevu(Value(c.czak), Value(), Value(), Value(c.flags));
    ASSERT_EQ(ui->boxes().size(), before + 1);
    EXPECT_EQ(ui->boxes().back().box.icon, ui::Icon::Stop);
    EXPECT_EQ(ui->boxes().back().box.title, text(c.title));
    EXPECT_EQ(ui->boxes().back().box.text, text("KRS30681"));
  }
  EXPECT_TRUE(ui->modalForms().empty());
}

TEST_F(ContractFormsTest, PickerListsInsurersPreviewsAndHandsBackTheChoice) {
  fleet();
  contract(30, "POJ-MODRA", {{"s_popis", "Pojišťovna Modrá"}, {"s_pojist", 5}});
  materialRow(30, kAnyModel, kAnyVariant, 1, 20.0);
  customer(1001);
  header("SP000146", {{"z_id", 1001}});  // no vehicle
  standOn("SP000146");
  auto e = std::make_shared<zak_slevy>();
  picker()
      .check([](ui::Form& f) {
        auto& p = dynamic_cast<frmslseznampojistoven&>(f);
        auto rows = shown(p.cntGrid.grdSeznam);
        ASSERT_EQ(rows.size(), 1u);  // the contract of s_pojist 0 is not listed
        EXPECT_EQ(rows[0][0], "POJ-MODRA");
        // A job order without a vehicle is previewed without one.
        EXPECT_TRUE(p.cntSmlouva.Visible);
        EXPECT_TRUE(p.cmdUplatnit.Enabled);
        EXPECT_EQ(p.cntSmlouva.lblNadpis.Caption, "POJ-MODRA - Pojišťovna Modrá");
        EXPECT_EQ(p.cntSmlouva.txtPlatnost.Value.text(), "neuvedeno");
        EXPECT_TRUE(p.cntSmlouva.txtPlatnost.FontItalic);
      })
      .key(ui::Key::enter());
  EXPECT_EQ(e->_zak_vybrat_pojistovnu(), 1);
  EXPECT_EQ(e->iZdrojSlevy, source::kContract);
  EXPECT_GT(e->iLastZSResult, 0);
  ASSERT_TRUE(e->oSlevy_Narok->bySource(source::kContract));

  // Exit: nothing taken.
  picker().key(ui::Key::esc());
  e->_zak_vybrat_pojistovnu();
  EXPECT_EQ(e->iZdrojSlevy, 0);
  EXPECT_EQ(e->iLastZSResult, 0);
}

TEST_F(ContractFormsTest, PickerWithAnEmptyListOffersNoApply) {
  fleet();
  header("SP000146", {{"z_id", 1002}});
  standOn("SP000146");
  auto e = std::make_shared<zak_slevy>();
  picker()
      .check([](ui::Form& f) {
        auto& p = dynamic_cast<frmslseznampojistoven&>(f);
        EXPECT_FALSE(p.cntSmlouva.Visible);
        EXPECT_FALSE(p.cmdUplatnit.Enabled);
      })
      .click("cntTlacitka.cmdExit");
  e->_zak_vybrat_pojistovnu();
  EXPECT_EQ(e->iZdrojSlevy, 0);
}

TEST_F(ContractFormsTest, RegistrationDateWarnings) {
  const std::string a = "Na zakázce je uplatněna zákaznická smlouva, která má některé slevy závislé na stáří vozu.";
  const std::string b = "Na zakázce je uplatněná sleva závislá na stáří vozu.";
  const std::string c = "Existují slevy závislé stáří vozu.";
  // Contract 40 has a labour row of 0 to 36 months; contract 41, of the
  // same code, has none: the applied record's s_id decides.
  contract(41, "VEK", {{"s_popis", "Bez věku"}});
  labourRowOf(41, kAnyModel, -1, kAnyVariant, 2, 0, 5);
  contract(40, "VEK", {{"s_popis", "S věkem"}});
  labourRowOf(40, kAnyModel, -1, kAnyVariant, 2, 0, 10, 0, 36);
  header("SP000001");
  applied("SP000001", {{"s_id", 40}, {"s_kod", "VEK"}});
  header("SP000002");
  applied("SP000002", {{"s_id", 41}, {"s_kod", "VEK"}});
  header("SP000003");
  applied("SP000003", {{"s_zdroj", source::kVehicleAge}});
  header("SP000004", {{"adatfa", db::Date::ymd(2026, 5, 30)}});
  applied("SP000004", {{"s_zdroj", source::kVehicleAge}});
  header("SP000005");
  standOn("SP000005");  // the host stands on another, open job order

  const db::Date before = db::Date::ymd(2020, 1, 1), after = db::Date::ymd(2021, 3, 1);
  struct Case {
    const char* what;
    const char* czak;
    db::Date from;
    bool ageRows;
    std::string warning;  // "" none
  };
  const Case cases[] = {
      {"contract with age rows", "SP000001", before, false, a},
      {"same code without age rows", "SP000002", before, false, ""},
      {"same code, the age table has rows", "SP000002", before, true, c},
      {"vehicle age applied", "SP000003", before, false, b},
      {"invoiced", "SP000004", before, true, ""},
      {"equal dates", "SP000003", after, true, ""},
  };
  bool ageRows = false;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.ageRows && !ageRows) {
      insert(host::schema::kTfStariVozu, {{"rok", 3}, {"znac_id", 63}, {"s_prace", 2}, {"sp_proc", 5.0}});
      ageRows = true;
    }
    auto e = std::make_shared<zak_slevy>();
    const std::size_t boxes = ui->boxes().size();
    EXPECT_EQ(e->_zmena_data_registrace(Value(k.czak), Value(k.from), Value(after)), 1) << e->cErrorMessage;
    if (k.warning.empty()) {
      EXPECT_EQ(ui->boxes().size(), boxes);
      continue;
    }
    ASSERT_EQ(ui->boxes().size(), boxes + 1);
    const auto& box = ui->boxes().back().box;
    EXPECT_EQ(box.title, "Upozornění");
    EXPECT_EQ(box.icon, ui::Icon::Exclamation);
    EXPECT_EQ(box.text.rfind(k.warning, 0), 0u) << box.text;
  }
}

}  // namespace
}  // namespace discount::dialogs
