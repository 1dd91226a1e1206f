// The applied-discount panels on the host's job-order card: the enabled
// states by rights and the job order's state, the buttons outside and
// during creation, failures in stop boxes with what is stored shown.
#include <gtest/gtest.h>

#include "discount/dialogs/applied_panels.h"
#include "discount/dialogs/dialogs_fixture.h"
#include "discount/rates/classes.h"
#include "host/card/job_card.h"
#include "host/session/app_object.h"
#include "host/session/table_reader.h"

namespace discount::dialogs {
namespace {

using db::Value;
using host::card::frmZakazkaKarta;

class PanelsTest : public testing::DialogsFixture {
 protected:
  void SetUp() override {
    DialogsFixture::SetUp();
    registerRatesClasses(*classes);
    customer(1001);
    rights(2, 1, 0);
  }
  void TearDown() override {
    card_.reset();
    DialogsFixture::TearDown();
  }
  // The user's levels of the rights 31, 7 and 48 for every variant.
  void rights(int edit, int give, int cancel) {
    const std::pair<int, int> levels[] = {{31, edit}, {7, give}, {48, cancel}};
    auto& wa = ds().use("uzivatel\\uzivprav", "_rights", {.select = false});
    bool any = false;
    ui::forEachRow(wa, [&] {
      any = true;
      for (auto [right, level] : levels)
        if (wa.get("upr_pravo").integer() == right) wa.replace("upr_uroven", Value(level));
    });
    ds().close("_rights");
    if (!any)
      for (auto [right, level] : levels)
        insert("uzivatel\\uzivprav", {{"uzi_id", 0}, {"upr_obl", 3}, {"upr_klic", 0}, {"upr_sub", 0},
                                    {"upr_pravo", right}, {"upr_uroven", level}});
  }
  void ending(int z_ukonzak) {
    auto s = db::Bag::make();
    s->set("z_ukonzak", z_ukonzak);
    h.goApp->setObecneNastaveni(s);
  }
  // The card of SP000146 with its engine, shown as the active form.
  using Fields = std::vector<std::pair<std::string, Value>>;
  frmZakazkaKarta& card(bool creating = false, const Fields& fields = {}) {
    auto zak = host::card::jobOrderObject();
    zak->set("czak", creating ? std::string(8, ' ') : std::string("SP000146")).set("dzk_id", "S").set("tzk_id", "P");
    auto orderer = customerWithId(1001);
    zak->set("oObjednatel", Value(orderer)).set("oKoncovy", Value(orderer));
    auto vzk = db::Bag::make();
    vzk->set("zakaz_slev", 0);
    zak->set("oVzk", Value(vzk));
    for (const auto& [name, value] : fields) zak->set(name, value);
    engine_ = std::make_shared<zak_slevy>();
    zak->set("oZak_slevy", Value(std::static_pointer_cast<db::Object>(engine_)));
    card_ = std::make_unique<frmZakazkaKarta>(zak, creating);
    ui->show(*card_);
    return *card_;
  }
  host::card::AppliedDiscountPanel& shown() { return *card_->holder().shownPanel(); }
  template <typename T>
  T& panel(std::int64_t src) {
    return dynamic_cast<T&>(*card_->holder().panelOf(src));
  }
  void showStored() {
    ASSERT_GT(engine_->_zak_zjistit_slevu(Value("SP000146")), 0) << engine_->cErrorMessage;
    engine_->iZdrojSlevy = engine_->oSleva_Uplatnena ? engine_->oSleva_Uplatnena->iZdrojSlevy : 0;
    card_->holder().napln_objekty(Value(std::static_pointer_cast<db::Object>(engine_)));
  }
  std::size_t stored(const char* path) {
    host::TableReader r(ds());
    return r.allRows(path).size();
  }
  // Customer 1002 with the valid contract FLOTILA (8 % off parts), the
  // orderer of the card shown.
  frmZakazkaKarta& contractCard() {
    contract(20, "FLOTILA", {{"s_popis", "Flotila Lipová"}});
    materialRow(20, discount::testing::kAnyModel, discount::testing::kAnyVariant, 1, 8.0);
    insert("zakaznik\\zakaz_ev", {{"z_id", 1002}, {"z_smlcis", "FLOTILA"}, {"z_smldp", db::Date::ymd(2027, 12, 31)}});
    today(2026, 6, 1);
    auto& c = card();
    auto orderer = customerWithId(1002, "FLOTILA", db::Date::ymd(2027, 12, 31));
    c.cusZakazka()->set("oObjednatel", Value(orderer)).set("oKoncovy", Value(orderer));
    return c;
  }
  // In the chooser: the page of the contract made active.
  static void contractPage(ui::Form& f) {
    auto& pgf = f.get<ui::PageFrame>("pgfSlevy");
    for (int n = 1; n <= pgf.pageCount(); ++n)
      if (pgf.page(n).get<ui::Control>("cntSleva").className() == "cntsleva_3") pgf.userActivate(n);
  }
  std::shared_ptr<zak_slevy> engine_;
  std::unique_ptr<frmZakazkaKarta> card_;
};

TEST_F(PanelsTest, EnabledStatesFollowRightsAndTheOpenJobOrder) {
  struct Case {
    const char* what;
    int edit, give, cancel;
    bool invoiced, ended;
    int z_ukonzak, zakaz_slev;
    bool set, insurer, change, cancelOk;
  };
  const Case cases[] = {
      {"every right, open", 2, 1, 0, false, false, 1, 0, true, true, true, true},
      {"invoiced", 2, 1, 1, true, false, 0, 0, false, false, false, false},
      {"ended, z_ukonzak 0", 2, 1, 0, false, true, 0, 0, true, true, true, true},
      {"ended, z_ukonzak set", 2, 1, 0, false, true, 1, 0, false, false, false, false},
      {"zakaz_slev", 2, 1, 0, false, false, 1, 1, false, true, true, true},
      {"right 31 at 1", 1, 2, 2, false, false, 1, 0, false, false, false, false},
      {"right 7 at 0, 48 set", 2, 0, 1, false, false, 1, 0, false, true, false, true},
      {"right 7 at 0, no 48", 2, 0, 0, false, false, 1, 0, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rights(c.edit, c.give, c.cancel);
    ending(c.z_ukonzak);
    Fields fields;
    if (c.invoiced) fields.push_back({"zak_datfa", db::Date::ymd(2026, 3, 1)});
    if (c.ended) fields.push_back({"zak_datuk", db::Date::ymd(2026, 2, 27)});
    auto vzk = db::Bag::make();
    vzk->set("zakaz_slev", c.zakaz_slev);
    fields.push_back({"oVzk", Value(vzk)});
    card(false, fields);
    auto& none = panel<cntuplsleva_0>(0);
    none.Refresh();
    EXPECT_EQ(none.cmdNastavitSlevu.Enabled, c.set);
    EXPECT_EQ(none.cmdPojistovna.Enabled, c.insurer);
    auto& own = panel<cntuplsleva_5>(5);
    own.Refresh();
    EXPECT_EQ(own.cmdNastavitSlevu.Enabled, c.change);
    EXPECT_EQ(own.cmdZrusitSlevu.Enabled, c.cancelOk);
    auto& contract = panel<ContractPanel>(3);
    contract.Refresh();
    EXPECT_EQ(contract.cmdZrusit.Enabled, c.cancelOk);
    EXPECT_TRUE(contract.cmdZobrazit.Enabled);
    auto& ten = panel<ContractPanel>(10);
    ten.Refresh();
    EXPECT_EQ(ten.cmdZrusit.Enabled, c.cancelOk);
  }
}

TEST_F(PanelsTest, HolderHasNoDiscountPanelAndNonAddressedPanelAndShowsTheSource) {
  auto& c = card();
  auto& holder = c.holder();
  ASSERT_NE(holder.find("cntuplsleva_0"), nullptr);
  auto* ten = holder.findAs<ContractPanel>("cnt_10");
  ASSERT_NE(ten, nullptr);
  EXPECT_FALSE(ten->Visible);
  EXPECT_EQ(shown().className(), "cntuplsleva_0");

  // An entitlement of the vehicle age with a labour row of several rows and
  // a material kind of the customer card: the first row, an empty material box.
  auto n = entitlement(source::kVehicleAge, 4, 9.0,
                       {labourRow(-1, 2, {}, 15.0), labourRow(10, 1, db::Money::fromDouble(300), 0)});
  ASSERT_TRUE(holder.napln_objekty(Value(n)));
  auto& age = dynamic_cast<TermsPanel&>(shown());
  EXPECT_EQ(age.className(), "cntuplsleva_7");
  EXPECT_EQ(age.txtTypPrace.Value.text(), text("KRS30586"));
  EXPECT_EQ(age.txtSlevaPrace.Value.number(), 15.0);
  EXPECT_EQ(age.txtSlevaPrace.InputMask, "999.99 %");
  EXPECT_TRUE(age.txtSlevaPrace.Visible);
  EXPECT_EQ(age.txtTypMaterial.Value.text(), text("KRS30580"));
  EXPECT_TRUE(age.txtSlevaMaterial.Visible);
  EXPECT_EQ(age.txtSlevaMaterial.Value.number(), 0.0);

  // On the customer card's panel kind 4 has its own text, with the value 0.
  ASSERT_TRUE(holder.napln_objekty(Value(entitlement(source::kCustomerCard, 4, 9.0))));
  auto& card4 = dynamic_cast<TermsPanel&>(shown());
  EXPECT_EQ(card4.txtTypMaterial.Value.text(), text("KRS30614"));
  EXPECT_EQ(card4.txtSlevaMaterial.Value.number(), 0.0);
  EXPECT_EQ(card4.txtTypPrace.Value.text(), text("KRS30580"));
  EXPECT_FALSE(card4.txtSlevaPrace.Visible);

  // A special hourly rate as money.
  ASSERT_TRUE(holder.napln_objekty(
      Value(entitlement(source::kVehicleCard, 1, 5.0, {labourRow(-1, 1, db::Money::fromDouble(420), 0)}))));
  auto& vehicleCard = dynamic_cast<TermsPanel&>(shown());
  EXPECT_EQ(vehicleCard.txtTypPrace.Value.text(), text("KRS30585"));
  EXPECT_EQ(vehicleCard.txtSlevaPrace.InputMask, "999 999.99");
  EXPECT_EQ(vehicleCard.txtTypMaterial.Value.text(), text("KRS30611"));
  EXPECT_EQ(vehicleCard.txtSlevaMaterial.Value.number(), 5.0);

  // An insurer's contract: its heading, no validity.
  auto insurer = entitlement(source::kContract);
  insurer->oSmlouva->set("s_kod", "POJ1").set("s_popis", "Pojišťovna Modrá").set("s_pojist", 5);
  ASSERT_TRUE(holder.napln_objekty(Value(insurer)));
  auto& contract = dynamic_cast<ContractPanel&>(shown());
  EXPECT_EQ(contract.lblNadpis.Caption, "Uplatněna smlouva na pojišťovnu");
  EXPECT_FALSE(contract.txtPlatnost.Visible);
  EXPECT_EQ(db::trimRight(contract.txtS_kod.Value.text()), "POJ1");
  auto own = entitlement(source::kContract);
  own->oSmlouva->set("s_kod", "FLOTILA").set("s_pojist", 0);
  ASSERT_TRUE(holder.napln_objekty(Value(own)));
  EXPECT_EQ(contract.lblNadpis.Caption, "Uplatněna zákaznická smlouva");
  EXPECT_TRUE(contract.txtPlatnost.Visible);

  // Not an engine or an entitlement: nothing changes.
  EXPECT_FALSE(holder.napln_objekty(Value(42)));
  EXPECT_EQ(&shown(), &contract);
}

TEST_F(PanelsTest, SetDiscountAppliesTheChoiceOnASavedJobOrderAndKeepsItDuringCreation) {
  header("SP000146", {{"z_id", 1002}});
  auto& c = contractCard();
  auto orderer = c.cusZakazka()->get("oObjednatel");

  // Leaving the chooser: nothing applied, the holder as it was.
  chooser().click("cmdExit");
  card_->userClick(panel<cntuplsleva_0>(0).cmdNastavitSlevu);
  EXPECT_EQ(stored(host::schema::kTsSmlouvy), 0u);
  EXPECT_EQ(shown().className(), "cntuplsleva_0");

  // Applying the contract's page: stored, and the holder shows it read back.
  chooser()
      .check(contractPage)
      .click("cmdUplatnit");
  ui->answer(ui::Answer::Yes);  // reprice the items already there
  card_->userClick(panel<cntuplsleva_0>(0).cmdNastavitSlevu);
  EXPECT_EQ(stored(host::schema::kTsSmlouvy), 1u);
  EXPECT_EQ(shown().className(), "cntuplsleva_3");
  EXPECT_EQ(db::trimRight(dynamic_cast<ContractPanel&>(shown()).txtS_kod.Value.text()), "FLOTILA");

  // During creation the choice stays in the engine and the job-order object.
  auto& fresh = card(true);
  fresh.cusZakazka()->set("oObjednatel", orderer).set("oKoncovy", orderer);
  chooser()
      .check(contractPage)
      .click("cmdUplatnit");
  card_->userClick(panel<cntuplsleva_0>(0).cmdNastavitSlevu);
  EXPECT_EQ(stored(host::schema::kTsSmlouvy), 1u);
  EXPECT_EQ(engine_->iZdrojSlevy, source::kContract);
  EXPECT_EQ(fresh.cusZakazka()->get("iSmlouvaZdroj").integer(), source::kContract);
  EXPECT_EQ(shown().className(), "cntuplsleva_3");
}

TEST_F(PanelsTest, ARefusedApplyIsShownInAStopBoxAndTheHolderShowsWhatIsStored) {
  // The job order is not in aozak: the engine refuses the apply.
  contractCard();
  chooser().click("cmdUplatnit");
  card_->userClick(panel<cntuplsleva_0>(0).cmdNastavitSlevu);
  ASSERT_FALSE(ui->boxes().empty());
  const auto& box = ui->boxes().back().box;
  EXPECT_EQ(box.icon, ui::Icon::Stop);
  EXPECT_EQ(box.title, text("KRS30628"));
  EXPECT_FALSE(box.text.empty());
  EXPECT_EQ(stored(host::schema::kTsSmlouvy), 0u);
  EXPECT_EQ(shown().className(), "cntuplsleva_0");
}

TEST_F(PanelsTest, CancelAsksOrTakesThePresetAnswer) {
  header("SP000146", {{"z_id", 1001}, {"aslevj", 2}, {"asleva", 10.0}});
  auto& c = card();
  showStored();
  ASSERT_EQ(shown().className(), "cntuplsleva_5");
  auto& own = panel<cntuplsleva_5>(5);

  // A preset answer other than Yes: the discount stays, the answer is used up.
  own.cmdZrusitSlevu.props().set("iOdp", 7);
  card_->userClick(own.cmdZrusitSlevu);
  EXPECT_EQ(own.presetAnswer(), 0);
  EXPECT_EQ(shown().className(), "cntuplsleva_5");
  EXPECT_EQ(ui->boxes().size(), 0u);

  // The next cancel asks; No keeps it, Yes cancels it and shows panel 0.
  ui->answer(ui::Answer::No);
  card_->userClick(own.cmdZrusitSlevu);
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].box.text, text("KRS30625") + "   ");
  EXPECT_EQ(ui->boxes()[0].box.title, text("KRS30626") + "...");
  EXPECT_EQ(shown().className(), "cntuplsleva_5");
  c.cusZakazka()->set("lSmlouva", true).set("zak_typslevy", 2);
  ui->answer(ui::Answer::Yes);
  ui->answer(ui::Answer::Yes);  // reprice the items
  card_->userClick(own.cmdZrusitSlevu);
  EXPECT_EQ(shown().className(), "cntuplsleva_0");
  EXPECT_FALSE(c.cusZakazka()->get("lSmlouva").logical());
  EXPECT_EQ(c.cusZakazka()->get("zak_typslevy").integer(), 0);
  EXPECT_EQ(engine_->iZdrojSlevy, 0);
  host::TableReader r(ds());
  EXPECT_EQ(r.rowByKey(host::schema::kAozak, "CZAK", Value("SP000146"))->get("aslevj").integer(), 0);
}

TEST_F(PanelsTest, CancelDuringCreationCallsNoEngineCancelAndShowsPanelZero) {
  auto& c = card(true);
  auto n = entitlement(source::kVehicleAge, 1, 4.0);
  engine_->oSlevy_Narok->add(n, keyOf(source::kVehicleAge));
  engine_->iZdrojSlevy = source::kVehicleAge;
  engine_->iLastZSResult = 0;
  c.holder().napln_objekty(Value(std::static_pointer_cast<db::Object>(engine_)));
  ASSERT_EQ(shown().className(), "cntuplsleva_7");
  c.cusZakazka()->set("lSmlouva", true);
  ui->answer(ui::Answer::Yes);
  card_->userClick(panel<TermsPanel>(7).cmdZrusitSlevu);
  EXPECT_EQ(engine_->iLastZSResult, 1);
  EXPECT_EQ(shown().className(), "cntuplsleva_0");
  EXPECT_FALSE(c.cusZakazka()->get("lSmlouva").logical());
}

TEST_F(PanelsTest, ChangeOfTheTechniciansDiscount) {
  header("SP000146", {{"z_id", 1001}, {"aslevj", 2}, {"asleva", 10.0}});
  card();
  showStored();
  auto& own = panel<cntuplsleva_5>(5);
  // The chooser with the technician's entitlement alone; left: nothing changes.
  chooser()
      .check([](ui::Form& f) {
        EXPECT_EQ(dynamic_cast<frmvybratslevu&>(f).oSlevy_Narok->count(), 1u);
        EXPECT_EQ(dynamic_cast<frmvybratslevu&>(f).oZak_slevy, nullptr);
      })
      .click("cmdExit");
  card_->userClick(own.cmdNastavitSlevu);
  host::TableReader r(ds());
  EXPECT_EQ(r.rowByKey(host::schema::kAozak, "CZAK", Value("SP000146"))->get("asleva").number(), 10.0);
  EXPECT_EQ(shown().className(), "cntuplsleva_5");
}

}  // namespace
}  // namespace discount::dialogs
