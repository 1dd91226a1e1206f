#include "discount/dialogs/chooser.h"

#include "discount/dialogs/dialogs_fixture.h"
#include "discount/dialogs/editor_page.h"
#include "discount/dialogs/entitlement_pages.h"
#include "discount/dialogs/nonaddressed_page.h"
#include "discount/rules/rows.h"
#include "host/schema/joborders.h"

using namespace discount;
using namespace discount::dialogs;
using discount::dialogs::testing::DialogsFixture;
using discount::testing::kAnyModel;
using discount::testing::kAnyVariant;
using discount::testing::kSource063;
using db::Date;
using db::Money;
using db::Value;

namespace {

class ChooserTest : public DialogsFixture {
 protected:
  // The page number of a page frame whose page is of the class; 0 when none.
  static int pageOf(const ui::PageFrame& pf, const std::string& cls) {
    for (int i = 1; i <= pf.pageCount(); ++i)
      if (auto* p = pf.page(i).findAs<EntitlementPage>("cntSleva"); p && ui::sameName(p->className(), cls)) return i;
    return 0;
  }
  static std::string pagePath(const char* frame, int page, const std::string& rest = {}) {
    return std::string(frame) + ".Page" + std::to_string(page) + ".cntSleva" + (rest.empty() ? "" : "." + rest);
  }
  std::shared_ptr<frmvybratslevu> filled(const NarokCollectionPtr& entitlements) {
    auto f = std::make_shared<frmvybratslevu>();
    f->napln_objekty(entitlements, customerObject("", {}), nullptr);
    return f;
  }
  static Value card(std::int64_t number, double labour, double rate, double material, std::int64_t id) {
    auto b = db::Bag::make();
    b->set("k_karta", number).set("sleva_v", labour).set("k_pevsaz", Value(Money::fromDouble(rate)))
        .set("sleva_m", material).set("id", id);
    return Value(b);
  }
  // The data of a job order whose orderer 1001 and end customer 1002 differ:
  // the end customer has a contract, the variant SB a discount of its own.
  void twoCustomers() {
    variant("SB", {{"vzk_sl_typ", 1}, {"vzk_sl_vyk", 5.0}});
    contract(1, "FLOTILA");
    materialRow(1, kAnyModel, kAnyVariant, 1, 8.0);
    labourRowOf(1, kAnyModel, -1, kAnyVariant, 2, 0, 10);
    vehicle(6001);
  }
  db::BagPtr cardJobOrder() {
    auto orderer = customerWithId(1001);
    auto endCustomer = customerWithId(1002, "FLOTILA", Date::ymd(2027, 1, 31));
    auto vehicleObject = db::Bag::make();
    vehicleObject->set("v_id", 6001).set("v_kodmod", "FJ20D").set("v_znac_id", 63);
    auto zak = jobOrder(orderer, endCustomer, vehicleObject);
    zak->set("tzk_id", "B");
    return zak;
  }
  // The search of the card's set-discount button for the end customer, and
  // the chooser filled with it and given the engine and the job-order object.
  std::shared_ptr<frmvybratslevu> cardChooser(const std::shared_ptr<zak_slevy>& engine, const db::BagPtr& zak) {
    engine->lSlevaTechnik = true;
    int found = engine->_zak_zjistit_slevu(Value("SB"), zak->get("oKoncovy"), zak->get("oVozidla"));
    engine->lSlevaTechnik = false;
    EXPECT_EQ(found & found::kDone, found::kDone);
    auto f = std::make_shared<frmvybratslevu>();
    f->oZak_slevy = engine;
    f->oCusZakazka = zak;
    f->napln_objekty(engine->oSlevy_Narok, engine->oZakaznik, engine->oVozidlo);
    return f;
  }
};

}  // namespace

TEST_F(ChooserTest, HeadingTitleAndPageCaptionsFollowTheEntitlements) {
  const std::string many = t("KRS30637") + "...";
  auto brandWithCaption = entitlement(kSource063, 1, 2);
  brandWithCaption->oSmlouva->set("s_popis", "Bonus Bryn Halde").set("page_caption", "Bonus 063");
  auto brandWithout = entitlement(kSource063 + 1, 1, 2);
  brandWithout->oSmlouva->set("s_popis", "Druhý bonus").set("page_caption", "   ");
  brandPage(kSource063 + 1);
  auto brandWithoutPage = entitlement(kSource063 + 2, 1, 2);  // the brand's library has no page for it
  brandWithoutPage->oSmlouva->set("s_popis", "Třetí bonus");
  struct Case {
    const char* what;
    std::vector<NarokPtr> entitlements;
    std::string heading, title;
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {"one contract", {entitlement(3)}, t("KRS30640"), t("KRS30641"), {t("KRS30632")}},
      {"only the technician's", {entitlement(5)}, t("KRS30642") + "...", t("KRS30641"), {t("KRS3")}},
      {"the technician's and a loyalty card", {entitlement(5), entitlement(8)}, t("KRS30639"), many,
       {t("KRS3"), t("KRS30635")}},
      {"the technician's, a contract and a loyalty card", {entitlement(5), entitlement(3), entitlement(8)},
       t("KRS30638"), many, {t("KRS3"), t("KRS30632"), t("KRS30635")}},
      {"two without the technician's", {entitlement(1), entitlement(10)}, t("KRS30636"), many,
       {t("KRS30630"), t("000181")}},
      {"every own source", {entitlement(2), entitlement(4), entitlement(7)}, t("KRS30636"), many,
       {t("KRS30631"), t("KRS30633"), t("KRS30634")}},
      {"brand pages: page_caption, else s_popis; a source without a page keeps the tab's caption",
       {brandWithCaption, brandWithout, brandWithoutPage, entitlement(9)}, t("KRS30636"), many,
       {"Bonus 063", "Druhý bonus", "Page3", "Page4"}},
      {"nothing found: the design texts stay", {}, t("KRS30591"), t("KRS30590"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto list = NarokCollection::make();
    for (const auto& n : c.entitlements) list->add(n, keyOf(n->iZdrojSlevy));
    auto f = filled(list);
    EXPECT_EQ(f->lblNadpis.Caption, c.heading);
    EXPECT_EQ(f->Caption, c.title);
    EXPECT_EQ(f->oSlevy_Narok, list);
    EXPECT_EQ(f->oPgf, &f->pgfSlevy);
    ASSERT_EQ(f->pgfSlevy.pageCount(), static_cast<int>(c.captions.size()));
    for (int i = 1; i <= f->pgfSlevy.pageCount(); ++i) {
      EXPECT_EQ(f->pgfSlevy.page(i).Caption, c.captions[static_cast<std::size_t>(i - 1)]);
      auto* page = f->pgfSlevy.page(i).findAs<EntitlementPage>("cntSleva");
      NarokPtr n = c.entitlements[static_cast<std::size_t>(i - 1)];
      EXPECT_EQ(n->iSubjekt, 0);
      if (n->iZdrojSlevy == 9 || n == brandWithoutPage) {
        EXPECT_EQ(page, nullptr);
        continue;
      }
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->oSleva, n);
      EXPECT_TRUE(page->Visible);
      EXPECT_EQ(page->className(), frmvybratslevu::pageKind(*n).className);
    }
    EXPECT_FALSE(f->opgZakaznik.Visible);
    EXPECT_FALSE(f->pgfSlevy_objednatel.Visible);
  }
}

TEST_F(ChooserTest, ApplyOnTheLoyaltyPageTakesTheCardPicked) {
  auto several = entitlement(source::kLoyaltyCard);
  several->oKarty = db::Collection::make();
  several->oKarty->add(card(100101, 5, 0, 0, 1), keyOf(1));
  several->oKarty->add(card(100102, 12, 0, 0, 2), keyOf(2));
  several->oKarty->add(card(100103, 0, 0, 4, 3), keyOf(3));
  auto f = filled(collection({entitlement(source::kJobOrderCard), several}));
  chooser()
      .page("pgfSlevy", 2)
      .row(pagePath("pgfSlevy", 2, "cntViceKaret.grdKarty"), 2)
      .click("cmdUplatnit");
  f->Show();
  ASSERT_TRUE(f->exists());
  EXPECT_FALSE(f->Visible);
  EXPECT_EQ(f->iZdrojSlevy, source::kLoyaltyCard);
  ASSERT_EQ(several->oSlevP.size(), 1u);
  EXPECT_EQ(several->oSlevP[0]->p_id, kAllCategories);
  EXPECT_EQ(several->oSlevP[0]->s_prace, 2);
  EXPECT_EQ(several->oSlevP[0]->sp_proc, 12);
  EXPECT_EQ(several->oSlevMsyst->s_mater, 0);
  EXPECT_EQ(several->iResult & (found::kLabour | found::kMaterial), found::kLabour);
  EXPECT_EQ(several->iSubjekt, 2);  // no job-order object: the end customer's

  // A single card: its discount stays as the search built it.
  auto single = entitlement(source::kLoyaltyCard, 1, 3, {labourRow(kAllCategories, 2, {}, 6)});
  auto g = filled(collection({single}));
  chooser().click("cmdUplatnit");
  g->Show();
  EXPECT_EQ(g->iZdrojSlevy, source::kLoyaltyCard);
  ASSERT_EQ(single->oSlevP.size(), 1u);
  EXPECT_EQ(single->oSlevP[0]->sp_proc, 6);
  EXPECT_EQ(single->oSlevMsyst->sm_proc, 3);
}

TEST_F(ChooserTest, ExitAfterEditingReleasesTheWindowAndHandsBackNothing) {
  auto technician = entitlement(source::kJobOrderCard);
  auto f = filled(collection({technician, entitlement(source::kContract, 1, 8)}));
  std::vector<std::string> cursors;
  for (int i = 1; i <= 2; ++i)
    if (auto* p = f->pgfSlevy.page(i).findAs<ReadOnlyPage>("cntSleva")) cursors = {p->cAliasPoz, p->cAliasMat};
  ASSERT_EQ(cursors.size(), 2u);
  chooser()
      .option(pagePath("pgfSlevy", 1, "cntSlevaMaterial.opgTypSlevy"), 2)
      .type(pagePath("pgfSlevy", 1, "cntSlevaMaterial.txtSleva"), Value(15.0))
      .click("cmdExit");
  f->Show();
  EXPECT_FALSE(f->exists());
  EXPECT_EQ(f->iZdrojSlevy, 0);
  EXPECT_EQ(technician->oSlevMsyst->sm_proc, 15);  // the edit stays in the object; nothing applies it
  for (const auto& c : cursors) EXPECT_FALSE(ds().used(c)) << c;
}

TEST_F(ChooserTest, ApplyOnAPageWithoutAnEntitlementHandsBackNothing) {
  auto f = filled(collection({entitlement(9), entitlement(source::kVariant, 1, 2)}));
  chooser()
      .click("cmdUplatnit")
      .check([](ui::Form& form) { EXPECT_TRUE(form.Visible); })
      .page("pgfSlevy", 2)
      .click("cmdUplatnit");
  f->Show();
  EXPECT_EQ(f->iZdrojSlevy, source::kVariant);
}

TEST_F(ChooserTest, TheOrdererAndTheEndCustomerEachHaveTheirPageFrame) {
  twoCustomers();
  auto zak = cardJobOrder();
  auto engine = this->engine();
  auto f = cardChooser(engine, zak);

  // The end customer's entitlements first, the option on the end customer.
  EXPECT_TRUE(f->opgZakaznik.Visible);
  EXPECT_TRUE(f->lProbehlo_urceni_zakaznika);
  EXPECT_EQ(f->opgZakaznik.Value, 2);
  EXPECT_EQ(f->opgZakaznik.button(1).Caption, "Autodoprava Lipová");
  EXPECT_EQ(f->opgZakaznik.button(2).Caption, "Leasing Javor");
  const int technician = pageOf(f->pgfSlevy, "cntsleva_5");
  const int variantPage = pageOf(f->pgfSlevy, "cntsleva_2");
  ASSERT_GT(technician, 0);
  ASSERT_GT(variantPage, 0);
  ASSERT_GT(pageOf(f->pgfSlevy, "cntsleva_3"), 0);
  NarokPtr shownTechnician = f->pgfSlevy.page(technician).findAs<EntitlementPage>("cntSleva")->oSleva;

  chooser()
      .page("pgfSlevy", variantPage)
      .option("opgZakaznik", 1)
      .check([&](ui::Form&) {
        // The orderer's frame, filled once, on the page of the same class; no contract there.
        EXPECT_TRUE(f->pgfSlevy_objednatel.Visible);
        EXPECT_FALSE(f->pgfSlevy.Visible);
        EXPECT_EQ(f->oPgf, &f->pgfSlevy_objednatel);
        EXPECT_EQ(pageOf(f->pgfSlevy_objednatel, "cntsleva_3"), 0);
        const int there = pageOf(f->pgfSlevy_objednatel, "cntsleva_2");
        ASSERT_GT(there, 0);
        EXPECT_EQ(f->pgfSlevy_objednatel.activePage(), there);
        EXPECT_EQ(integerMember(engine->oZakaznik.get(), "z_id"), 1001);
        // Two pages of one class keep their own cursors.
        auto* mine = f->pgfSlevy.page(variantPage).findAs<ReadOnlyPage>("cntSleva");
        auto* theirs = f->pgfSlevy_objednatel.page(there).findAs<ReadOnlyPage>("cntSleva");
        EXPECT_NE(mine->cAliasPoz, theirs->cAliasPoz);
        EXPECT_TRUE(ds().used(mine->cAliasPoz) && ds().used(theirs->cAliasPoz));
      })
      .page("pgfSlevy_objednatel", 1)
      .option("opgZakaznik", 2)
      .check([&](ui::Form&) {
        // Back on the end customer's frame, not filled again; the search ran again.
        EXPECT_TRUE(f->pgfSlevy.Visible);
        EXPECT_EQ(f->oPgf, &f->pgfSlevy);
        EXPECT_EQ(f->pgfSlevy.page(technician).findAs<EntitlementPage>("cntSleva")->oSleva, shownTechnician);
        EXPECT_NE(engine->oSlevy_Narok->bySource(source::kJobOrderCard), shownTechnician);
      })
      .page("pgfSlevy", technician)
      .option(pagePath("pgfSlevy", technician, "cntSlevaMaterial.opgTypSlevy"), 3)
      .type(pagePath("pgfSlevy", technician, "cntSlevaMaterial.txtSleva"), Value(20.0))
      .click("cmdUplatnit");
  f->Show();
  ASSERT_TRUE(f->exists());
  EXPECT_EQ(f->iZdrojSlevy, source::kJobOrderCard);
  // The engine applies what the page showed and edited.
  NarokPtr applied = engine->oSlevy_Narok->bySource(source::kJobOrderCard);
  EXPECT_EQ(applied, shownTechnician);
  EXPECT_EQ(applied->oSlevMsyst->s_mater, 2);
  EXPECT_EQ(applied->oSlevM->s_mater, 5);
  EXPECT_EQ(applied->iSubjekt, 2);
  EXPECT_EQ(engine->oSlevy_Narok->at(1), applied);  // in its place
  EXPECT_EQ(integerMember(engine->oZakaznik.get(), "z_id"), 1002);
}

TEST_F(ChooserTest, ApplyInTheOrderersFrameHandsBackSubject1) {
  twoCustomers();
  auto zak = cardJobOrder();
  auto engine = this->engine();
  auto f = cardChooser(engine, zak);
  const int contractPage = pageOf(f->pgfSlevy, "cntsleva_3");
  ASSERT_GT(contractPage, 0);
  chooser()
      .page("pgfSlevy", contractPage)
      .option("opgZakaznik", 1)
      .check([&](ui::Form&) {
        // The orderer has no contract: the frame's active page stays its first.
        EXPECT_EQ(f->pgfSlevy_objednatel.activePage(), 1);
        EXPECT_TRUE(f->pgfSlevy_objednatel.userActivate(pageOf(f->pgfSlevy_objednatel, "cntsleva_2")));
      })
      .click("cmdUplatnit");
  f->Show();
  EXPECT_EQ(f->iZdrojSlevy, source::kVariant);
  EXPECT_EQ(engine->oSlevy_Narok->bySource(source::kVariant)->iSubjekt, 1);
}

TEST_F(ChooserTest, ASwitchWhoseSearchFailsKeepsTheFrameAndItsOption) {
  twoCustomers();
  auto zak = cardJobOrder();
  auto broken = db::Bag::make();
  broken->set("z_id", 1001);  // no contract code member: the engine refuses it
  zak->set("oObjednatel", Value(broken));
  auto engine = this->engine();
  auto f = cardChooser(engine, zak);
  const int pages = f->pgfSlevy.pageCount();
  chooser()
      .option("opgZakaznik", 1)
      .check([&](ui::Form&) {
        EXPECT_EQ(f->opgZakaznik.Value, 2);
        EXPECT_TRUE(f->pgfSlevy.Visible);
        EXPECT_FALSE(f->pgfSlevy_objednatel.Visible);
        EXPECT_EQ(f->pgfSlevy.pageCount(), pages);
      })
      .page("pgfSlevy", pageOf(f->pgfSlevy, "cntsleva_3"))
      .click("cmdUplatnit");
  f->Show();
  ASSERT_EQ(ui->notices().size(), 1u);
  EXPECT_EQ(ui->notices()[0], engine->cErrorMessage);
  EXPECT_EQ(f->iZdrojSlevy, source::kContract);
  EXPECT_EQ(engine->oSlevy_Narok->bySource(source::kContract)->iSubjekt, 2);
}

TEST_F(ChooserTest, TheOptionStaysHiddenUnlessTheTwoCustomersDiffer) {
  struct Case {
    const char* what;
    db::BagPtr jobOrder;
  };
  const Case cases[] = {
      {"no job-order object", nullptr},
      {"the same customer", jobOrder(customerWithId(1001), customerWithId(1001))},
      {"no end customer", jobOrder(customerWithId(1001), nullptr)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = std::make_shared<frmvybratslevu>();
    f->oCusZakazka = c.jobOrder;
    auto contract = entitlement(source::kContract, 1, 4);
    f->napln_objekty(collection({contract}), customerObject("", {}), nullptr);
    EXPECT_FALSE(f->opgZakaznik.Visible);
    EXPECT_FALSE(f->lProbehlo_urceni_zakaznika);
    chooser().click("cmdUplatnit");
    f->Show();
    EXPECT_EQ(contract->iSubjekt, 2);
  }
}

TEST_F(ChooserTest, TheNonAddressedContractPickedBringsItsOwnDiscountAndBits) {
  nonAddressedContracts();
  auto engine = this->engine();
  engine->_zak_zjistit_slevu(Value("SP"), Value(1001), Value(6001));
  NarokPtr narok = engine->oSlevy_Narok->bySource(source::kNonAddressed);
  ASSERT_TRUE(narok);
  ASSERT_EQ(narok->oSmlouvy->count(), 3u);
  EXPECT_EQ(narok->iResult & (found::kLabour | found::kMaterial), found::kMaterial);  // the last contract's

  auto f = std::make_shared<frmvybratslevu>();
  f->napln_objekty(engine->oSlevy_Narok, engine->oZakaznik, engine->oVozidlo);
  const int page = pageOf(f->pgfSlevy, "cntsleva_10");
  ASSERT_GT(page, 0);
  chooser().page("pgfSlevy", page).row(pagePath("pgfSlevy", page, "cntGrid.grdSeznam"), 2).click("cmdUplatnit");
  f->Show();
  EXPECT_EQ(f->iZdrojSlevy, source::kNonAddressed);
  NarokPtr second = narok->oSmlouvy->at(2);
  EXPECT_EQ(narok->oSmlouva, second->oSmlouva);
  EXPECT_EQ(integerMember(narok->oSmlouva.get(), "s_id"), 12);
  EXPECT_EQ(narok->oSlevP, second->oSlevP);
  EXPECT_EQ(narok->oSlevMsyst, second->oSlevMsyst);
  EXPECT_EQ(narok->oSlevM, second->oSlevM);
  // Labour only: the material bit of the last contract does not stay.
  EXPECT_EQ(narok->iResult & (found::kLabour | found::kMaterial), found::kLabour);
  EXPECT_EQ(narok->iSubjekt, 2);
}

TEST_F(ChooserTest, TheChooserComesFromTheEnginesLibraryByItsName) {
  auto made = std::dynamic_pointer_cast<frmvybratslevu>(classes->create(kChooserClass, kEngineLibrary));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Caption, t("KRS30590"));
  EXPECT_EQ(made->lblNadpis.Caption, t("KRS30591"));
  EXPECT_TRUE(made->isModal());
  EXPECT_FALSE(made->ControlBox || made->MinButton || made->MaxButton);
  EXPECT_TRUE(made->AutoCenter);
  EXPECT_EQ(made->cmdUplatnit.Caption, "  " + t("KRS30643"));
  EXPECT_EQ(made->cmdUplatnit.ToolTipText, t("KRS30644"));
  EXPECT_EQ(made->cmdExit.Caption, t("KRS30592"));
  EXPECT_EQ(made->iZdrojSlevy, 0);
  EXPECT_EQ(frmvybratslevu::iSubjekt(made->pgfSlevy_objednatel), 1);
  EXPECT_EQ(frmvybratslevu::iSubjekt(made->pgfSlevy), 2);
}
