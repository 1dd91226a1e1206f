/*
 * Runs the discount engine's search against seeded tables and checks what it leaves behind: the
 * result bits, the message, the list of entitlements by source and the applied discount read back
 * from a job order. Tests add their rows first, then make an engine and call _zak_zjistit_slevu
 * with a variant such as SP or a job-order number such as SP000001, and then read the engine's
 * fields. A positive result is a set of bits, a negative one a refusal. Some tests look at the
 * session instead, since the caller's open tables and pending changes have to survive a search.
 */
#include "discount/engine/zak_slevy.h"

#include <functional>

#include "discount/engine/engine_fixture.h"

using namespace discount;
using namespace discount::testing;
using db::Bag;
using db::Date;
using db::Money;
using db::Value;

namespace {

// Customer 1001 holds contract code K1, valid to the end of 2026, and contract 1 gives 10 percent
// on material for any model and variant. A plain search for SP and 1001 therefore returns 1 | 4 |
// 8. Tests that need to know whose contract was found add a second one with 20 or 30 percent and
// tell them apart by sm_proc.
class ZakSlevyTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    customer(1001, "K1", Date::ymd(2026, 12, 31));
    vehicle(6001);
    contract(1, "K1");
    materialRow(1, kAnyModel, kAnyVariant, 1, 10);
  }
};

// ---- initialisation -------------------------------------------------------

TEST_F(ZakSlevyTest, AMissingHostObjectLeavesTheEngineUninitialisedAndFailsEverySearch) {
  struct Case {
    const char* name;
    std::function<void(host::Host&)> remove;
    std::string message;
  };
  // The texts are looked up while the host is still whole, before the loop takes an object away.
  // The goLn message is written out, since the object it reports as absent is the one for the
  // language libraries.
  const Case cases[] = {
      {"goLn", [](host::Host& x) { x.goLn.reset(); }, "Není zaveden objekt jazykových knihoven (goLn)"},
      {"goVC", [](host::Host& x) { x.goVC.reset(); }, t("KRS30647")},
      {"goEr", [](host::Host& x) { x.goEr.reset(); }, t("KRS30648")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy keeps the removed object, and assigning it back at the end of the round gives the
    // next case a host that lacks one object and not two.
    host::Host saved = h;
    c.remove(h);
    auto e = engine();
    EXPECT_FALSE(e->lInitialized);
    EXPECT_EQ(e->iResult, -2);
    EXPECT_EQ(e->cErrorMessage, c.message);
    // The arguments are good ones; the search still returns the -2 and the message left by the
    // constructor, with nothing in the list.
    EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), -2);
    EXPECT_EQ(e->cErrorMessage, c.message);
    EXPECT_EQ(e->oSlevy_Narok->count(), 0u);
    h = saved;
  }
}

// ---- the parameter test ---------------------------------------------------

TEST_F(ZakSlevyTest, TheParameterTestRefusesWhatItCannotTake) {
  header("SP000001", {{"z_id", 1001}});
  auto noContract = Bag::make();
  noContract->set("z_smldp", Date::ymd(2026, 12, 31));
  auto codeNotText = customerObject("", Date::ymd(2026, 12, 31));
  codeNotText->set("z_smlcis", 12);
  auto noValidity = Bag::make();
  noValidity->set("z_smlcis", "K1");
  auto validityNotDate = customerObject("K1", {});
  validityNotDate->set("z_smldp", "31.12.2026");
  auto noModel = Bag::make();
  noModel->set("v_id", 6001);
  auto modelNotText = Bag::make();
  modelNotText->set("v_kodmod", 20);

  struct Case {
    const char* name;
    Value var, zak, vuz;
    int result;
    std::string message;
  };
  // Variant faults come first, then customer, then vehicle, and the arguments before the faulty
  // one are good, so the message points at a single check. The unknown variant XX is the one case
  // with -4; the others give -2.
  const Case cases[] = {
      {"variant not text", Value(12), Value(1001), {}, -2, t("KRS30649", "KRS30650")},
      {"6 characters", Value("SP0001"), Value(1001), {}, -2, t("KRS30652", "KRS30653")},
      {"job order not there", Value("SP000999"), Value(1001), {}, -2, t("KRS30651")},
      {"variant not in the code list", Value("XX"), Value(1001), {}, -4, t("KRS30689")},
      {"customer id 0", Value("SP"), Value(0), {}, -2, t("KRS30652", "KRS30654")},
      {"customer id unknown", Value("SP"), Value(99999), {}, -2, t("KRS30655")},
      {"customer object without code", Value("SP"), Value(noContract), {}, -2, t("KRS30656", "KRS30657") + " .z_smlcis"},
      {"code not text", Value("SP"), Value(codeNotText), {}, -2,
       t("KRS30656", "KRS30659") + " .z_smlcis " + t("KRS30660")},
      {"customer object without validity", Value("SP"), Value(noValidity), {}, -2,
       t("KRS30661", "KRS30657") + " .z_smldp"},
      {"validity not a date", Value("SP"), Value(validityNotDate), {}, -2,
       t("KRS30661", "KRS30659") + " .z_smldp " + t("KRS30662")},
      {"no customer", Value("SP"), Value(), {}, -2, t("KRS30652", "KRS30663")},
      {"vehicle id 0", Value("SP"), Value(1001), Value(0), -2, t("KRS30652", "KRS30664")},
      {"vehicle id unknown", Value("SP"), Value(1001), Value(98765), -2, t("KRS30665")},
      {"vehicle object without model", Value("SP"), Value(1001), Value(noModel), -2,
       t("KRS30666", "KRS30667") + " .v_kodmod"},
      {"model not text", Value("SP"), Value(1001), Value(modelNotText), -2,
       t("KRS30666", "KRS30659") + " .v_kodmod " + t("KRS30668")},
  };
  // One engine serves the whole table of cases, so a message left over from the case before would
  // show up as a mismatch.
  auto e = engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(e->_zak_zjistit_slevu(c.var, c.zak, c.vuz), c.result);
    EXPECT_EQ(e->iLastZSResult, c.result);
    EXPECT_EQ(e->cErrorMessage, c.message);
    EXPECT_EQ(e->oSlevy_Narok->count(), 0u);
  }
  // A valid search afterwards starts afresh.
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 1 | 4 | 8);
  // The text of the last refusal, the one about v_kodmod, must be gone.
  EXPECT_EQ(e->cErrorMessage, "");
}

// SP000001 names both an orderer (z_id 1001) and an end customer (f_id 1002); the end customer
// wins and contract 2 gives 20 percent. SP000002 has no f_id, so orderer 1001 is searched and gets
// 10. It has no v_id either, which leaves oVozidlo null and the model at kAnyModel.
TEST_F(ZakSlevyTest, AJobOrderNumberGivesTheSearchItsEndCustomerOrOrdererAndItsVehicle) {
  customer(1002, "K2", Date::ymd(2026, 12, 31));
  contract(2, "K2");
  materialRow(2, kAnyModel, kAnyVariant, 1, 20);
  header("SP000001", {{"z_id", 1001}, {"f_id", 1002}, {"v_id", 6001}});
  header("SP000002", {{"z_id", 1001}});
  struct Case {
    const char* czak;
    std::int64_t customer;
    double percent;
    bool vehicle;
  };
  for (const auto& c : {Case{"SP000001", 1002, 20, true}, Case{"SP000002", 1001, 10, false}}) {
    SCOPED_TRACE(c.czak);
    auto e = engine();
    EXPECT_EQ(e->_zak_zjistit_slevu(Value(c.czak)), 1 | 4 | 8) << e->cErrorMessage;
    EXPECT_EQ(e->cCzak, c.czak);
    EXPECT_EQ(e->cVar, "SP");
    ASSERT_TRUE(e->oZakazka);
    EXPECT_EQ(e->oZakazka->get("czak").text(), c.czak);
    EXPECT_EQ(e->oZakaznik->get("z_id").integer(), c.customer);
    EXPECT_EQ(e->oSlevy_Narok->bySource(source::kContract)->oSlevM->sm_proc, c.percent);
    EXPECT_EQ(e->oVozidlo != nullptr, c.vehicle);
    // The model is held padded to 10 characters, so a bare FJ20D would not compare equal.
    if (c.vehicle) EXPECT_EQ(e->cKodMod, db::padRight("FJ20D", 10));
    else EXPECT_EQ(e->cKodMod, kAnyModel);
  }
}

// Brand 999999 stands for no brand. Vehicle 6002 is registered with brand 20, so the object that
// claims 63 still gives 20, and the unregistered 6099 stays at 999999 although it claims 63 as
// well. SP has brand 63 and keeps it with vehicle 6002 too.
TEST_F(ZakSlevyTest, AVariantOfNoBrandTakesTheBrandOfTheVehicleFromTheRegister) {
  variant("SN", {{"znacka_id", 999999}});
  vehicle(6002, {{"v_znac_id", 20}});
  auto claimsOther = Bag::make();
  claimsOther->set("v_id", 6002).set("v_kodmod", "VN16").set("v_znac_id", 63);
  auto notRegistered = Bag::make();
  notRegistered->set("v_id", 6099).set("v_kodmod", "VN16").set("v_znac_id", 63);
  struct Case {
    const char* name;
    const char* var;
    Value vehicle;
    std::int64_t brand;
  };
  const Case cases[] = {
      {"vehicle id", "SN", Value(6002), 20},
      {"vehicle object: the register's brand", "SN", Value(claimsOther), 20},
      {"vehicle not in the register", "SN", Value(notRegistered), 999999},
      {"no vehicle", "SN", Value(), 999999},
      {"variant of a brand", "SP", Value(6002), 63},
  };
  // The engine is reused, so the brand 20 found in the first two cases must not linger into the
  // third, which expects 999999.
  auto e = engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(e->_zak_zjistit_slevu(Value(c.var), Value(1001), c.vehicle), 0) << e->cErrorMessage;
    EXPECT_EQ(e->iZnacka_id, c.brand);
  }
}

// ---- the search -------------------------------------------------------------

TEST_F(ZakSlevyTest, AVariantThatBansDiscountsYieldsOnlyTheTechniciansEntitlementAndStillReadsBack) {
  // The variant forbids discounts yet carries a material discount of its own at 5 percent, and a
  // brand is set up to be asked, so there are sources that would add entries if the ban were not
  // obeyed.
  variant("SZ", {{"zakaz_slev", 1}, {"vzk_sl_typ", 3}, {"vzk_sl_mat", 5.0}});
  header("SZ000001", {{"z_id", 1001}, {"aslevj", 3}, {"asleva", 12.0}});
  vc().setZnacPodpory({63});
  auto e = engine();
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SZ"), Value(1001)), 1);
  EXPECT_EQ(e->oSlevy_Narok->count(), 0u);

  e->lSlevaTechnik = true;
  // The entitlement takes kind 3 and 12 percent from the header's aslevj and asleva. The result
  // stays 1, as this entry adds no further bits, and the list holds the very object that is also
  // the applied discount.
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SZ000001")), 1);
  ASSERT_EQ(e->oSlevy_Narok->count(), 1u);
  auto five = e->oSlevy_Narok->bySource(source::kJobOrderCard);
  EXPECT_EQ(five, e->oSleva_Uplatnena);
  EXPECT_EQ(five->oSlevM->s_mater, 3);
  EXPECT_EQ(five->oSlevM->sm_proc, 12.0);
  EXPECT_TRUE(script->calls.empty());  // the brands are not asked
}

// The first entry of the list is also oSleva_Zakazka, while iZdrojSlevy is still 0 after the
// search. Saving afterwards returns the same bits as the search did.
TEST_F(ZakSlevyTest, TheSourcesComeInTheirOrderWithTheTechniciansFirst) {
  variant("SV", {{"vzk_sl_typ", 3}, {"vzk_sl_mat", 5.0}});
  vehicle(6002, {{"v_typslevy", 2}, {"v_slevavvk", 8.0}});
  vc().setZnacPodpory({63});
  auto e = engine();
  e->lSlevaTechnik = true;
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SV"), Value(1001), Value(6002)), 1 | 4 | 8);
  std::vector<std::string> keys;
  // Entries are numbered from 1, so the loop runs up to and including count().
  for (std::size_t i = 1; i <= e->oSlevy_Narok->count(); ++i) keys.push_back(e->oSlevy_Narok->key(i));
  EXPECT_EQ(keys, (std::vector<std::string>{keyOf(5), keyOf(3), keyOf(1), keyOf(2), keyOf(kSource063)}));
  EXPECT_EQ(e->oSleva_Zakazka, e->oSlevy_Narok->at(1));
  EXPECT_EQ(e->iZdrojSlevy, 0);
  EXPECT_EQ(e->_zak_ulozit_slevu(Value(true)), 1 | 4 | 8);
}

// The caller passes 1001, worth 10 percent, while the card on show has an end customer with code
// KCARD, worth 30. The percentage thus tells who was searched: 30 with the card on top, 10 with
// lForceCustomer, and 10 again with another form over the card.
TEST_F(ZakSlevyTest, WhileTheJobOrderCardIsActiveItsEndCustomerIsSearchedUnlessForced) {
  contract(2, "KCARD");
  materialRow(2, kAnyModel, kAnyVariant, 1, 30);
  auto zak = Bag::make();
  zak->set("czak", "SP000001").set("oKoncovy", Value(customerObject("KCARD", Date::ymd(2026, 12, 31))));
  TestCard card(zak);
  ui->show(card);
  auto e = engine();
  // Gives -1 when the list has no contract entry, a value that matches no expectation, so a
  // missing entry fails the comparison without a null being followed.
  auto percent = [&] {
    EXPECT_GT(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 0) << e->cErrorMessage;
    auto n = e->oSlevy_Narok->bySource(source::kContract);
    return n ? n->oSlevM->sm_proc : -1.0;
  };
  EXPECT_EQ(percent(), 30.0);
  e->lForceCustomer = true;
  EXPECT_EQ(percent(), 10.0);
  // Switched off again so that the last 10 percent comes from the form on top and not from the
  // force flag.
  e->lForceCustomer = false;
  // Another form on top (the chooser): the customer passed counts.
  host::ui::Form chooser;
  chooser.setName("frmvybratslevu");
  ui->show(chooser);
  EXPECT_EQ(percent(), 10.0);
}

// ---- the table set ----------------------------------------------------------

TEST_F(ZakSlevyTest, TheSearchPutsTheCallersTablesBackAndClosesWhatItOpened) {
  auto& aozak = ds().use(host::schema::kAozak, "aozak");
  aozak.setOrder("AOZAK_ID");
  ds().select("aozak");
  const bool hidden = ds().deletedHidden();
  auto e = engine();
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 1 | 4 | 8);
  EXPECT_EQ(ds().aliases(), (std::vector<std::string>{"AOZAK"}));
  EXPECT_EQ(aozak.buffering(), db::buffering::kNone);
  EXPECT_EQ(aozak.order(), "AOZAK_ID");
  EXPECT_EQ(ds().currentAlias(), "AOZAK");
  EXPECT_EQ(ds().deletedHidden(), hidden);
  EXPECT_FALSE(e->oData);
}

// Has the same rows as the base class, but the table of labour categories is named as missing, so
// the engine cannot open its whole set.
class MissingTableTest : public ZakSlevyTest {
 protected:
  std::vector<std::string> missingTables() const override { return {host::schema::kTfPrace}; }
};

TEST_F(MissingTableTest, ATableOfTheSetThatCannotBeOpenedFailsTheSearchWithItsPath) {
  auto e = engine();
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), -4);
  // rfind from position 0 can match at the start alone, so this checks that the message begins
  // with the KRS30419 text and a colon.
  EXPECT_EQ(e->cErrorMessage.rfind(t("KRS30419") + ": ", 0), 0u) << e->cErrorMessage;
  EXPECT_NE(e->cErrorMessage.find("tf_prace"), std::string::npos);
  // A failed opening leaves nothing behind: tables of the set that did open are closed again.
  EXPECT_TRUE(ds().aliases().empty());
}

// The base rows hold a single contract, so the top row is the one to delete. The customer still
// names K1, and the search reports that with kUndefinedContract in place of bit 4 and with a
// message, while the result stays positive.
TEST_F(ZakSlevyTest, ADeletedContractIsNotFound) {
  auto& tf = ds().use(host::schema::kTfSmlouvy, "_fixture");
  tf.goTop();
  tf.deleteRecord();
  ds().close("_fixture");
  auto e = engine();
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 1 | 8 | found::kUndefinedContract);
  EXPECT_EQ(e->cErrorMessage, t("KRS30674"));
}

// The caller's job-order headers held in a buffer (job-order creation holds
// its new headers pending): the engine neither changes their buffering nor
// stores them by moving off them.
TEST_F(ZakSlevyTest, ABufferedHeaderTableKeepsItsModeAndItsPendingRows) {
  header("SP000001", {{"z_id", 1001}});
  header("SP000002", {{"z_id", 1001}});
  struct Case {
    const char* name;
    int mode;
  };
  for (const auto& c : {Case{"table buffering", db::buffering::kTableOptimistic},
                        Case{"row buffering", db::buffering::kRowOptimistic}}) {
    SCOPED_TRACE(c.name);
    auto& aozak = ds().use(host::schema::kAozak, "aozak");
    aozak.setBuffering(c.mode);
    aozak.setOrder("CZAK");
    ASSERT_TRUE(aozak.seek(Value("SP000001")));
    aozak.replace("asleva", Value(7.5));  // a change the user may still discard
    auto e = engine();
    EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP000002")), 1 | 4 | 8) << e->cErrorMessage;
    EXPECT_EQ(e->oZakazka->get("czak").text(), "SP000002");
    EXPECT_EQ(aozak.buffering(), c.mode);
    EXPECT_TRUE(aozak.hasPending());
    // Reads what is stored, past the buffer: still 0, not 7.5.
    EXPECT_EQ(storedValue(host::schema::kAozak, "czak", Value("SP000001"), "asleva").number(), 0.0);
    // One reverted row proves that the single change was still pending, and it leaves the stored
    // header unchanged for the second mode.
    EXPECT_EQ(aozak.tableRevert(db::Rows::All), 1);
    ds().close("aozak");
  }
}

// Two tables hold pending rows of the caller: a new one in ts_smlouvy and a changed header in
// aozak. The flag lModifiedAozak is set by hand, so the release is also tried where the engine
// takes the header for changed without having written to it.
TEST_F(ZakSlevyTest, ReleasingTheEngineLeavesTheRowsItsCallerLeftBuffered) {
  header("SP000001");
  struct Case {
    const char* name;
    bool headerModified, inTransaction;
  };
  const Case cases[] = {
      {"the engine changed no header", false, false},
      {"the engine flagged the header", true, false},
      {"inside the caller's transaction", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& ts = ds().use(host::schema::kTsSmlouvy, "ts_smlouvy");
    ts.setBuffering(db::buffering::kTablePessimistic);
    ts.appendBlank();
    auto& aozak = ds().use(host::schema::kAozak, "aozak");
    aozak.setBuffering(db::buffering::kTablePessimistic);
    aozak.goTop();
    aozak.replace("aslevj", Value(3));
    if (c.inTransaction) ds().begin();
    auto e = engine();
    e->lModifiedAozak = c.headerModified;
    // Destroys the engine; the release is the step under test.
    e.reset();
    // Only what the engine wrote is its to discard.
    EXPECT_TRUE(ts.hasPending());
    EXPECT_TRUE(aozak.hasPending());
    EXPECT_EQ(aozak.get("aslevj").integer(), 3);
    // The round cleans up for the next one: the transaction ends first, then the pending rows go,
    // then the tables close.
    if (c.inTransaction) ds().rollback();
    ts.tableRevert(db::Rows::All);
    aozak.tableRevert(db::Rows::All);
    ds().closeAll();
  }
}

// ---- the read-back of the applied discount ----------------------------------

TEST_F(ZakSlevyTest, TheJobOrdersOwnDiscountFieldsAreReadBackByTheirKind) {
  insert("zakaznik\\zakaz_rs", {{"rs_id", 1}, {"rs_kod", "MAT"}, {"rs_nazev", "Materiál flotila"}, {"rs_typ", 2},
                                {"znac_id", 999999}, {"rs_rbtTyp", 1}, {"rs_rbtHodn", 8.0}});
  insert("zakaznik\\zakaz_rs", {{"rs_id", 2}, {"rs_kod", "PRA"}, {"rs_nazev", "Práce flotila"}, {"rs_typ", 1},
                                {"znac_id", 999999}, {"rs_rbtTyp", 2}, {"rs_rbtHodn", 900.0}});
  insert("zakaznik\\zakaz_zrs", {{"z_id", 1001}, {"rs_id", 1}});
  insert("zakaznik\\zakaz_zrs", {{"z_id", 1001}, {"rs_id", 2}});
  struct Case {
    int aslevj;
    double pevSaz;
    std::int64_t source;
    int materialKind;
    double materialPercent;
    int labourKind;
    double rate, labourPercent;
    int bits;
  };
  // The header has 10 in asleva and 4 in aslevm, and the customer's groups give 8 percent on
  // material and a labour rate of 900. Kind 1 puts 10 percent on both. Kind 4 takes 4 for
  // material, and for labour the rate 250 when pev_saz is set, else 10 percent. Kind 7 uses the
  // groups and has source 4. In the bits, 2 is labour and 4 is material, so both make 6.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0},          {1, 0, 5, 3, 10, 2, 0, 10, 6},
      {2, 250, 5, 0, 0, 1, 250, 0, 2},      {2, 0, 5, 0, 0, 2, 0, 10, 2},
      {3, 0, 5, 3, 10, 0, 0, 0, 4},         {4, 250, 5, 3, 4, 1, 250, 0, 6},
      {4, 0, 5, 3, 4, 2, 0, 10, 6},         {5, 0, 5, 5, 10, 0, 0, 0, 4},
      {6, 0, 5, 6, 10, 0, 0, 0, 4},         {7, 0, 4, 3, 8, 1, 900, 0, 6},
      {9, 0, 5, 0, 0, 0, 0, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "aslevj " << c.aslevj << " pev_saz " << c.pevSaz);
    // Counting from 10 keeps the number at eight characters: the cases run from SP000110 to
    // SP000120.
    std::string czak = "SP0001" + std::to_string(10 + n++);
    header(czak, {{"z_id", 1001}, {"aslevj", c.aslevj}, {"asleva", 10.0}, {"aslevm", 4.0},
                  {"pev_saz", Money::fromDouble(c.pevSaz)}});
    auto e = engine();
    EXPECT_GT(e->_zak_zjistit_slevu(Value(czak)), 0) << e->cErrorMessage;
    auto& u = *e->oSleva_Uplatnena;
    EXPECT_EQ(u.iZdrojSlevy, c.source);
    EXPECT_EQ(u.oSlevM->s_mater, c.materialKind);
    EXPECT_EQ(u.oSlevM->sm_proc, c.materialPercent);
    // oSlevMsyst has the kind in its stored coding, which storedCode derives from the expected
    // one.
    EXPECT_EQ(u.oSlevMsyst->s_mater, storedCode(c.materialKind));
    EXPECT_EQ(u.iResult, c.bits);
    if (c.labourKind == 0) {
      EXPECT_TRUE(u.oSlevP.empty());
    } else {
      ASSERT_EQ(u.oSlevP.size(), 1u);
      EXPECT_EQ(u.oSlevP[0]->p_id, kAllCategories);
      EXPECT_EQ(u.oSlevP[0]->s_prace, c.labourKind);
      EXPECT_EQ(u.oSlevP[0]->sp_sazba, Money::fromDouble(c.rate));
      EXPECT_EQ(u.oSlevP[0]->sp_proc, c.labourPercent);
    }
    if (c.aslevj == 0) {
      EXPECT_FALSE(u.oSmlouva);
    } else {
      ASSERT_TRUE(u.oSmlouva);
      // No discount record is stored for these job orders, so the one made from the header carries
      // -999999 as its ts_id. Kind 0 means no discount and has no record at all.
      EXPECT_EQ(u.oSmlouva->get("ts_id").integer(), -999999);
      EXPECT_EQ(u.oSmlouva->get("s_popis_mat").text(), c.aslevj == 7 ? "MAT - Materiál flotila" : "");
    }
  }
}

// The header's own fields say 50 percent and the stored rows say 15 on material; the stored
// discount has to win.
TEST_F(ZakSlevyTest, AStoredDiscountIsReadBackAndTakesThePlaceOfTheTechniciansEntitlement) {
  header("SP000001", {{"z_id", 1001}, {"aslevj", 1}, {"asleva", 50.0}});
  insert(host::schema::kTsSmlouvy, {{"czak", "SP000001"}, {"s_zdroj", 0}, {"s_kod", "K1"}, {"s_id", 1}});
  auto& ts = ds().use(host::schema::kTsSmlouvy, "_fixture");
  ts.goTop();
  // The insert gave no ts_id, so the value is read back here; the material and labour rows are
  // tied to the record by it.
  const std::int64_t id = ts.get("ts_id").integer();
  ds().close("_fixture");
  insert(host::schema::kTsSlevm, {{"ts_id", id}, {"s_mater", 3}, {"sm_proc", 15.0}});
  insert(host::schema::kTsSlevp, {{"ts_id", id}, {"p_id", -1}, {"s_prace", 2}, {"sp_proc", 10.0}});
  insert(host::schema::kTsSlevp, {{"ts_id", id}, {"p_id", 12}, {"s_prace", 1}, {"sp_sazba", Money::fromDouble(800)}});

  auto e = engine();
  e->lSlevaTechnik = true;
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP000001")), 1 | 4 | 8) << e->cErrorMessage;
  auto& u = *e->oSleva_Uplatnena;
  EXPECT_EQ(u.iZdrojSlevy, source::kContract);  // a stored source 0 is a contract
  EXPECT_EQ(u.oSmlouva->get("ts_id").integer(), id);
  EXPECT_EQ(db::trimRight(u.oSmlouva->get("s_kod").text()), "K1");
  EXPECT_TRUE(u.oSmlouva->has("s_popis_mat"));
  EXPECT_EQ(u.oSlevMsyst->s_mater, 3);
  // The stored kind 3 reads back as 6 here and stays 3 in oSlevMsyst.
  EXPECT_EQ(u.oSlevM->s_mater, 6);
  EXPECT_EQ(u.oSlevM->sm_proc, 15.0);
  ASSERT_EQ(u.oSlevP.size(), 2u);
  EXPECT_EQ(u.oSlevP[1]->p_id, 12);
  EXPECT_EQ(u.oSlevP[1]->sp_sazba, Money::fromDouble(800));
  EXPECT_EQ(u.iResult, 6);
  // The technician's key now holds the applied discount, last.
  const auto last = e->oSlevy_Narok->count();
  EXPECT_EQ(e->oSlevy_Narok->key(last), keyOf(5));
  EXPECT_EQ(e->oSlevy_Narok->at(last), e->oSleva_Uplatnena);
  EXPECT_EQ(e->oSlevy_Narok->key(1), keyOf(3));

  // The snapshot: its own record and material objects, the same labour rows.
  auto& p = *e->oSleva_Puvodni;
  EXPECT_EQ(p.iZdrojSlevy, u.iZdrojSlevy);
  // Separate objects let the applied discount change while the original keeps its values. The
  // labour rows are shared, so a change made inside one of them shows in both.
  EXPECT_NE(p.oSmlouva, u.oSmlouva);
  EXPECT_EQ(p.oSmlouva->get("ts_id").integer(), id);
  EXPECT_NE(p.oSlevM, u.oSlevM);
  EXPECT_EQ(p.oSlevM->sm_proc, 15.0);
  EXPECT_EQ(p.oSlevP, u.oSlevP);
  EXPECT_EQ(p.iResult, u.iResult);
}

// The stored material kind 4 reads back as 7, and the customer's material group supplies its code
// and name as text. The customer has no labour group, which leaves s_popis_poz empty.
TEST_F(ZakSlevyTest, AStoredCustomerCardDiscountGetsTheDescriptionsOfItsGroups) {
  insert("zakaznik\\zakaz_rs", {{"rs_id", 1}, {"rs_kod", "MAT"}, {"rs_nazev", "Flotila"}, {"rs_typ", 2},
                                {"znac_id", 63}, {"rs_rbtTyp", 1}, {"rs_rbtHodn", 8.0}});
  insert("zakaznik\\zakaz_zrs", {{"z_id", 1001}, {"rs_id", 1}});
  header("SP000001", {{"z_id", 1001}});
  insert(host::schema::kTsSmlouvy, {{"czak", "SP000001"}, {"s_zdroj", 4}});
  insert(host::schema::kTsSlevm, {{"ts_id", 1}, {"s_mater", 4}, {"sm_proc", 0.0}});
  auto e = engine();
  EXPECT_GT(e->_zak_zjistit_slevu(Value("SP000001")), 0) << e->cErrorMessage;
  auto& u = *e->oSleva_Uplatnena;
  EXPECT_EQ(u.iZdrojSlevy, 4);
  EXPECT_EQ(u.oSlevM->s_mater, 7);  // the stored kind, the card only describes it
  EXPECT_EQ(u.oSmlouva->get("s_popis_mat").text(), "MAT - Flotila");
  EXPECT_EQ(u.oSmlouva->get("s_popis_poz").text(), "");
}

// The last argument narrows the choice to one kind, and -1 accepts either. Category 12 with kind 2
// passes over its own row of kind 1 and takes the row of category -1. Category 13 with kind 1 fits
// neither row and gets a blank one with p_id -1 and kind 0; the call still returns true.
TEST_F(ZakSlevyTest, TheLabourRowOfACategoryIsItsOwnElseThatOfEveryCategoryElseABlankOne) {
  const LabourRows rows = {labourRow(-1, 2, {}, 10), labourRow(12, 1, Money::fromDouble(300))};
  struct Case {
    std::int64_t category;
    int kind;
    std::int64_t p_id;
    int s_prace;
  };
  const Case cases[] = {{12, 2, -1, 2}, {12, 1, 12, 1}, {13, 1, -1, 0}, {12, -1, 12, 1}, {13, -1, -1, 2}};
  auto e = engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "category " << c.category << " kind " << c.kind);
    LabourPtr row;
    EXPECT_TRUE(e->objekt_slevy_na_konkretni_pozici(c.category, rows, row, c.kind));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->p_id, c.p_id);
    EXPECT_EQ(row->s_prace, c.s_prace);
    if (c.s_prace == 0) {
      EXPECT_EQ(row->sp_proc, 0.0);
    }
  }
}

}  // namespace
