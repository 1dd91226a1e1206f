/*
 * Checks the labour-rate resolver against tables that the fixture fills. A test stores rate types
 * or tariff rows, settings and job orders first, then calls the resolver and reads the answer from
 * cSazby for a whole table or from oSazba for a single category. ZakSazbyTest works with rates by
 * category, ByModelTest switches the settings to the tariff by vehicle model, and OverlayTest
 * prepares what an applied discount is laid over. Resolvers within a test share one data session,
 * so open aliases and the switch for deleted rows carry over from one to the next. The last two
 * tests compare a resolver inside a run with a fresh one asked the same question outside it.
 */
#include "discount/rates/zak_sazby.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "discount/rates/rates_fixture.h"
#include "host/testing/child_runs.h"

using namespace discount;
using namespace discount::testing;
using db::Money;
using db::Value;

namespace {

class ZakSazbyTest : public RatesFixture {};

using Rates = std::map<std::int64_t, double>;

// ---- the rate table by labour category -----------------------------------------

TEST_F(ZakSazbyTest, ByCategoryAVariantBelongsToARateTypeOnlyOnACodeBoundary) {
  // The arguments are category, name, variant codes, wage rate and price rate. The codes are a
  // string of two-character pairs: AKBA holds AK and BA, while the KB in its middle straddles two
  // pairs and must not match.
  rateType(1, "Mechanika", "AKBA", 0, 600);
  rateType(2, "Elektro", "SPBA", 250, 700);
  rateType(3, "Lakovna", "KB", 0, 800);
  for (const char* v : {"AK", "BA", "KB"}) variant(v);
  struct Case {
    const char* var;
    Rates rates;
  };
  const Case cases[] = {
      {"AK", {{1, 600}}},
      {"BA", {{1, 600}, {2, 700}}},
      {"KB", {{3, 800}}},  // not of AKBA, where KB stands at the even position 2
  };
  // One resolver answers the cases in turn, so each call has to build cSazby afresh. A row left
  // from BA would break the exact comparison for KB.
  auto r = resolver();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.var);
    EXPECT_EQ(r->_napln_sazby(Value(c.var)), 1) << r->cErrorMessage;
    EXPECT_EQ(r->iNastaveniSazeb, 1);
    EXPECT_EQ(priceRates(), c.rates);
  }
  auto rows = sazby();  // KB
  EXPECT_EQ(rows[0]->get("bhodm").number(), 300);  // yy_pmc 0: the general wage rate
  r->_napln_sazby(Value("BA"));
  rows = sazby();
  // BA has rows for categories 1 and 2, so index 1 is Elektro. Its rate type carries a wage rate
  // of its own, 250, which goes before the general 300.
  EXPECT_EQ(rows[1]->get("bhodm").number(), 250);
  EXPECT_EQ(db::trimRight(rows[1]->get("druh").text()), "Elektro");
}

TEST_F(ZakSazbyTest, DerivedRatesFollowTheVariantsOrTheJobOrdersDerivedJobOrders) {
  rateType(1, "Mechanika", "SPZR", 0, 600);
  // A second row of category 1 that holds ZR. The search for a derived rate stops at the first
  // match in the category, so 600 from the row above is expected below and 450 must not appear.
  rateType(1, "Mechanika záruka", "ZR", 0, 450);
  rateType(2, "Elektro", "SP", 0, 700);
  // Slot 1 of variant SP leads to ZR, which is what fills bhod1 when the table is asked for a
  // variant rather than a job order.
  variantFields("SP", {{"odvoz_1", "ZR"}});
  variant("SX", {{"odvoz_2", "ZR"}});
  variant("ZR");
  // For a job order the slots come from its header. Slot 2 names ZR000009, whose first two
  // characters give the variant ZR to look up.
  header("SX000001", {{"czak2", "ZR000009"}});

  auto r = resolver();
  ASSERT_EQ(r->_napln_sazby(Value("SP")), 1) << r->cErrorMessage;
  auto rows = sazby();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->get("bhod1").number(), 600);  // the first row of category 1 that holds ZR
  EXPECT_EQ(rows[1]->get("bhod1").number(), 0);    // no row of category 2 holds ZR
  EXPECT_EQ(rows[0]->get("bhod2").number(), 0);

  // Stored while the resolver still holds its tables from the first call, and it must be seen by
  // the next one. SX stands in category 1 alone, hence the single row expected.
  rateType(1, "Mechanika SX", "SX", 0, 610);
  ASSERT_EQ(r->_napln_sazby(Value("SX000001")), 1) << r->cErrorMessage;
  rows = sazby();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->get("bhod1").number(), 0);    // the job order's slot 1 is empty
  EXPECT_EQ(rows[0]->get("bhod2").number(), 600);  // slot 2 holds a job order of variant ZR
}

TEST_F(ZakSazbyTest, TheArgumentsAreCheckedAndCSazbyMayStayEmpty) {
  struct Case {
    const char* name;
    Value var;
    std::string message;
  };
  const Case cases[] = {
      {"3 characters", Value("SPX"), t("KRS30652") + " - cVar " + t("KRS30715")},
      {"not text", Value(2), t("KRS30652") + " - cVar " + t("KRS30715")},
      {"a variant vzk lacks", Value("QQ"), t("KRS30716")},
      {"no such job order", Value("SP000999"), t("KRS30651")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = resolver();
    EXPECT_EQ(r->_napln_sazby(c.var), -2);
    EXPECT_EQ(r->cErrorMessage, c.message);
    // A failed call still leaves cSazby open and without rows, so a caller that goes straight to
    // the area finds an empty table instead of a missing alias.
    ASSERT_TRUE(ds().used("cSazby"));
    EXPECT_TRUE(sazby().empty());
  }
  // A resolver without the host's session object fails every call with its code.
  h.goVC.reset();
  auto r = resolver();
  EXPECT_FALSE(r->lInitialized);
  // The arguments have a valid form, so -2 and the message KRS30647 come from the failed
  // initialisation and not from the argument checks above.
  EXPECT_EQ(r->_napln_sazby(Value("SP")), -2);
  EXPECT_EQ(r->_urci_sazbu(Value("SP"), Value(""), Value(1)), -2);
  EXPECT_EQ(r->cErrorMessage, t("KRS30647"));
}

// ---- the rate table by vehicle model ------------------------------------------

class ByModelTest : public ZakSazbyTest {
 protected:
  void SetUp() override {
    ZakSazbyTest::SetUp();
    // The first argument selects the tariff by vehicle model, which the tests see as
    // iNastaveniSazeb 2. The second is the general wage rate, expected wherever a row's own wage
    // rate does not apply.
    settings(true, 300);
    // The table build takes in a category of the tariff only when it has a tf_prace row, so
    // categories 1 to 4 get theirs here.
    for (int p = 1; p <= 4; ++p) category(p, "Kategorie " + std::to_string(p));
  }
};

TEST_F(ByModelTest, FourPassesFromTheModelAndVariantToEveryModelAndEveryVariant) {
  // The arguments are model, category, variant, price rate, wage rate and t_zdrojsm. With FJ20D
  // and SP, category 1 is settled by this exact row, 2 by the model for every variant, 3 by every
  // model for SP, and 4 by the row open on both sides.
  tariff("FJ20D", 1, "SP", 700, 280, 1);
  tariff("FJ20D", 2, kAnyVariant, 710, 999, 0);  // t_zdrojsm 0: the general wage rate
  // Loses to the 710 of the row above when the model is known, since a category already priced is
  // not priced again. Without a model this row is the first match for category 2, which gives 999.
  tariff(kAnyModel, 2, "SP", 999);
  tariff(kAnyModel, 3, "SP", 730);
  tariff(kAnyModel, 4, kAnyVariant, 740);
  tariff("FJ20D", 9, "SP", 790);  // a category without its tf_prace row takes no part
  // No model is passed for the job order, so FJ20D has to be reached from the header's v_id
  // through the vehicle to its v_kodmod.
  vehicle(6001, {{"v_kodmod", "FJ20D"}});
  header("SP000001", {{"v_id", 6001}});
  struct Case {
    const char* name;
    Value var, model;
    Rates rates;
  };
  const Case cases[] = {
      {"the model given", Value("SP"), Value("FJ20D"), {{1, 700}, {2, 710}, {3, 730}, {4, 740}}},
      {"the job order's vehicle", Value("SP000001"), Value(""), {{1, 700}, {2, 710}, {3, 730}, {4, 740}}},
      {"no model: every model, passes c and d left out", Value("SP"), Value(""), {{2, 999}, {3, 730}, {4, 740}}},
      {"a model not text", Value("SP"), Value(7), {{2, 999}, {3, 730}, {4, 740}}},
  };
  // The resolver is shared on purpose of the order of cases: after two calls with FJ20D, the calls
  // without a usable model must not keep it, or category 1 would turn up again with 700.
  auto r = resolver();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r->_napln_sazby(c.var, c.model), 1) << r->cErrorMessage;
    EXPECT_EQ(r->iNastaveniSazeb, 2);
    EXPECT_EQ(priceRates(), c.rates);
  }
  r->_napln_sazby(Value("SP"), Value("FJ20D"));
  auto rows = sazby();
  EXPECT_EQ(rows[0]->get("bhodm").number(), 280);  // t_zdrojsm above 0: the row's wage rate
  EXPECT_EQ(rows[1]->get("bhodm").number(), 300);
  EXPECT_EQ(db::trimRight(rows[0]->get("druh").text()), "Kategorie 1");
}

TEST_F(ByModelTest, RowsForEveryCategoryBecomePlaceholdersWhenNoCategoryHasARate) {
  // Category -1 stands for every category. These rows are priced 500 to 540; row 0 becomes
  // placeholder 50 at 500 and row 39 becomes placeholder 89 at 539, where the numbering ends, so
  // the row at 540 is dropped.
  for (int i = 0; i < 41; ++i) tariff("FJ20D", -1, "SP", 500 + i);
  tariff(kAnyModel, -1, kAnyVariant, 999);  // the table is no longer empty after the first step
  tariff("FJ20D", 50, "ZR", 111);           // a category's row never prices a placeholder
  tariff(kAnyModel, -1, "ZR", 222);
  // Gives the placeholders a derived variant. Their bhod1 has to come from the ZR row for every
  // category, 222, even for placeholder 50, whose number matches the category row priced 111.
  variantFields("SP", {{"odvoz_1", "ZR"}});
  auto r = resolver();
  ASSERT_EQ(r->_napln_sazby(Value("SP"), Value("FJ20D")), 1) << r->cErrorMessage;
  auto rows = sazby();
  ASSERT_EQ(rows.size(), 40u);  // the 41st row adds nothing
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]->get("profese").integer(), 50 + static_cast<std::int64_t>(i));
    EXPECT_EQ(rows[i]->get("bhodc").number(), 500 + static_cast<double>(i));
    EXPECT_TRUE(rows[i]->get("p_falesna").logical());
    EXPECT_EQ(db::trimRight(rows[i]->get("druh").text()), t("KRS30714"));
    EXPECT_EQ(rows[i]->get("bhod1").number(), 222);
  }
}

TEST_F(ByModelTest, ATableWithoutTheWageSourceFieldTakesTheGeneralWageRate) {
  // The layout of the tariff without t_zdrojsm. The two tags are kept because the resolver
  // searches the tariff by them.
  h.engine->ensureTable("servis\\tarify\\tf_sazby_old", db::Layout()
                                                           .C("m_kodmod", 10)
                                                           .I("p_id")
                                                           .C("t_var", 2)
                                                           .N("t_sazba", 10, 2)
                                                           .N("t_sazbame", 10, 2)
                                                           .tag("M_P_VAR", "m_kodmod+STR(p_id,10)+t_var")
                                                           .tag("M_VAR", "m_kodmod+t_var"));
  // The alias has to be taken before the resolver's first call, so that the resolver works with
  // this table instead of the fixture's tariff.
  auto& old = ds().use("servis\\tarify\\tf_sazby_old", "tf_sazby");  // open under the tariff's alias
  auto row = old.blankBag();
  // The wage rate 280 is stored but must not be used: without t_zdrojsm nothing says that the
  // row's own rate applies, so the general 300 is expected.
  row->set("m_kodmod", "FJ20D").set("p_id", 1).set("t_var", "SP").set("t_sazba", 700.0).set("t_sazbame", 280.0);
  old.append(*row);
  auto r = resolver();
  ASSERT_EQ(r->_napln_sazby(Value("SP"), Value("FJ20D")), 1) << r->cErrorMessage;
  auto rows = sazby();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->get("bhodm").number(), 300);
}

TEST_F(ByModelTest, TheSettingsOfTheHostApplicationObjectComeFirst) {
  auto settings = db::Bag::make();
  // Both values differ from what SetUp stored: z_flags 0 has bit 24 clear, which means rates by
  // category, and 333 stands against 300. The result therefore shows which source was read.
  settings->set("z_flags", 0).set("z_sazbame", 333.0);
  h.goApp->setObecneNastaveni(settings);
  rateType(1, "Mechanika", "SP", 0, 600);
  auto r = resolver();
  EXPECT_TRUE(r->lGoApp);
  ASSERT_EQ(r->_napln_sazby(Value("SP")), 1) << r->cErrorMessage;
  EXPECT_EQ(r->iNastaveniSazeb, 1);  // by category, as goApp says
  EXPECT_EQ(sazby()[0]->get("bhodm").number(), 333);
  // The workshop settings table is not even opened when goApp supplies the settings.
  EXPECT_FALSE(ds().used("zakazky"));
}

// ---- the job order's discount terms -------------------------------------------

class OverlayTest : public ZakSazbyTest {
 protected:
  void SetUp() override {
    ZakSazbyTest::SetUp();
    // Categories 1 and 2 are the plain table of SP. Categories 3 and 6 get a name but no rate, so
    // they can enter the table only through a discount's labour terms.
    rateType(1, "Mechanika", "SP", 0, 600);
    rateType(2, "Elektro", "SP", 0, 700);
    category(3, "Klempíř");
    category(6, "Čalouník");
    customer(1001);
  }
};

TEST_F(OverlayTest, TheAppliedDiscountsLabourTermsAreLaidOverTheTable) {
  struct Expected {
    std::int64_t profese;
    double bhodc, sp_proc;
    std::int64_t flags;
    double bhodm;
  };
  struct Case {
    const char* name;
    std::vector<std::tuple<std::int64_t, int, double, double>> rows;  // category, kind, rate, percent
    std::vector<Expected> table;
    // Empty when no percent applies to every category; the resolver must then report
    // lUniversalniSleva false and nUniversalniSleva 0.
    std::optional<double> universal;
  };
  // Kind 1 brings an hourly rate and may carry a percent, kind 2 a percent alone, and kind 0 is
  // passed over. Terms for category -1 also reach the categories that the discount adds: category
  // 3 keeps its own 900 but takes the general 10 %, and category 6, named only with 7 %, is
  // charged the general 850. In the last case category 1 has just a rate of its own, and its flags
  // stay 0.
  const Case cases[] = {
      {"10 % on every category, 900 for category 3, which the table lacks",
       {{-1, 2, 0, 10}, {3, 1, 900, 0}},
       {{1, 600, 10, 1, 300}, {2, 700, 10, 1, 300}, {3, 900, 10, 1, 300}},
       10.0},
      {"850 an hour on every category with 5 %, 7 % on category 6",
       {{-1, 1, 850, 5}, {6, 2, 0, 7}},
       {{1, 850, 5, 1, 300}, {2, 850, 5, 1, 300}, {6, 850, 7, 1, 300}},
       5.0},
      {"a special rate on every category without a percent",
       {{-1, 1, 850, 0}},
       {{1, 850, 0, 1, 300}, {2, 850, 0, 1, 300}},
       std::nullopt},
      {"the table's categories: a rate, a percent, a row of kind 0",
       {{1, 1, 640, 0}, {2, 2, 0, 4}, {3, 0, 990, 0}},
       {{1, 640, 0, 0, 300}, {2, 700, 4, 1, 300}},
       std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own job order, SP000010, SP000011 and so on, so the discount of an
    // earlier case cannot be found. Counting from 10 keeps the number at the eight characters that
    // mark a job order.
    const std::string czak = "SP0000" + std::to_string(10 + n++);
    header(czak, {{"z_id", 1001}});
    auto id = applied(czak);
    for (const auto& [cat, kind, rate, percent] : c.rows) appliedLabour(id, cat, kind, rate, percent);
    auto r = resolver();
    EXPECT_EQ(r->_napln_sazby(Value(czak)), 1) << r->cErrorMessage;
    auto rows = sazby();
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(rows.size(), c.table.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& row = *rows[i];
      const auto& want = c.table[i];
      SCOPED_TRACE(want.profese);
      EXPECT_EQ(row.get("profese").integer(), want.profese);
      EXPECT_EQ(row.get("bhodc").number(), want.bhodc);
      EXPECT_EQ(row.get("sp_proc").number(), want.sp_proc);
      EXPECT_EQ(row.get("flags").integer(), want.flags);
      EXPECT_EQ(row.get("bhodm").number(), want.bhodm);
      EXPECT_FALSE(row.get("p_falesna").logical());
    }
    EXPECT_EQ(r->lUniversalniSleva, c.universal.has_value());
    EXPECT_EQ(r->nUniversalniSleva, c.universal.value_or(0));
  }
}

TEST_F(OverlayTest, ACategoryAddedByAPercentAloneIsChargedItsOrdinaryRateNotZero) {
  // Turns to the tariff by model, so the rate types stored in SetUp no longer count and category 1
  // needs the tf_prace row added next.
  settings(true, 300);
  category(1, "Mechanika");
  tariff(kAnyModel, 1, "SP", 700);
  tariff(kAnyModel, -1, kAnyVariant, 760);  // what an hour of any other category costs
  header("SP000001", {{"z_id", 1001}});
  appliedLabour(applied("SP000001"), 3, 2, 0, 7);
  auto r = resolver();
  ASSERT_EQ(r->_napln_sazby(Value("SP000001")), 1) << r->cErrorMessage;
  // Category 6 has a tf_prace row too but stays out: the tariff row for every category prices a
  // category that the discount adds, yet does not add categories to a table that already has rows.
  EXPECT_EQ(priceRates(), (Rates{{1, 700}, {3, 760}}));
  // The single rate of that category says the same.
  ASSERT_EQ(r->_urci_beznou_sazbu(Value("SP000001"), Value(""), Value(3)), 1);
  EXPECT_EQ(r->oSazba->get("bhodc").number(), 760);
}

TEST_F(OverlayTest, WithoutAnEngineTheTableKeepsItsPlainRatesAndAVariantNeverAsksOne) {
  header("SP000001", {{"z_id", 1001}});
  appliedLabour(applied("SP000001"), -1, 1, 850, 0);
  classes->setMissing(kEngineLibrary);
  auto r = resolver();
  // Code 3 is not a total failure: the table is filled with its plain rates and only the
  // discount's terms are missing.
  EXPECT_EQ(r->_napln_sazby(Value("SP000001")), 3);
  EXPECT_EQ(r->cErrorMessage, t("KRS30722"));
  EXPECT_EQ(priceRates(), (Rates{{1, 600}, {2, 700}}));
  EXPECT_EQ(r->_napln_sazby(Value("SP")), 1);
  // The message of the previous call must be cleared, or a caller would read an old error beside a
  // result of 1.
  EXPECT_EQ(r->cErrorMessage, "");
}

TEST_F(OverlayTest, TheRateTableStaysWithTheCallerWhenTheResolverIsReleased) {
  auto r = resolver();
  ASSERT_EQ(r->_urci_sazbu(Value("SP"), Value(""), Value(1)), 1);  // the tables open before cSazby exists
  ASSERT_EQ(r->_napln_sazby(Value("SP")), 1);
  ASSERT_EQ(r->_napln_sazby(Value("SP")), 1);  // made again
  // Drops the test's only hold on the resolver. Its own tables must close with it, while cSazby,
  // although the resolver made it twice, belongs to the caller.
  r.reset();
  ASSERT_TRUE(ds().used("cSazby"));
  EXPECT_EQ(priceRates(), (Rates{{1, 600}, {2, 700}}));
  for (const char* alias : {"tf_sazby", "typsazby", "vzk", "aozak", "ts_slevp", "zakazky"})
    EXPECT_FALSE(ds().used(alias)) << alias;
}

// ---- a single rate --------------------------------------------------------------

TEST_F(ByModelTest, ASingleRateSearchesItsEightStepsInItsOwnOrder) {
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, std::int64_t, std::string, double, double>> rows;  // model, category, variant, price, wage
    bool firstOfVariant;
    double bhodc, bhodm;
  };
  // Rows naming the category are tried before rows for every category, and among them every model
  // with the variant goes before the model with every variant. That is why 710 beats 720 and 730
  // beats 740. The variant's first rate is a last resort and is tried only when asked for.
  const Case cases[] = {
      {"every model and the variant before the model and every variant",
       {{kAnyModel, 7, "SP", 710, 210}, {"FJ20D", 7, kAnyVariant, 720, 220}}, false, 710, 210},
      {"the category's row before the model's row for every category",
       {{kAnyModel, 7, kAnyVariant, 730, 0}, {"FJ20D", -1, "SP", 740, 0}}, false, 730, 0},
      {"a row for every category", {{kAnyModel, -1, kAnyVariant, 750, 250}}, false, 750, 250},
      {"nothing", {{"FJ20D", 8, "SP", 760, 260}}, false, 0, 300},
      {"the variant's first rate of the model", {{"FJ20D", 8, "SP", 760, 260}}, true, 760, 260},
      {"the variant's first rate of every model", {{kAnyModel, 8, "SP", 770, 270}}, true, 770, 270},
      {"the variant's first rate of another model", {{"QX5", 8, "SP", 780, 280}}, true, 780, 280},
  };
  ds().setDeletedHidden(true);  // the rows of a case are deleted after it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [model, cat, var, price, wage] : c.rows) tariff(model, cat, var, price, wage);
    auto r = resolver();
    r->lPrvniSazbaProVariantu = c.firstOfVariant;
    EXPECT_EQ(r->_urci_sazbu(Value("SP"), Value("FJ20D"), Value(7)), 1) << r->cErrorMessage;
    EXPECT_EQ(r->oSazba->get("bhodc").number(), c.bhodc);
    // A found row's wage rate is taken as it stands, even the 0 of the second case. The general
    // 300 appears only in the case where no row is found.
    EXPECT_EQ(r->oSazba->get("bhodm").number(), c.bhodm);
    r.reset();
    auto& all = ds().use(host::schema::kTfSazby, "_t");
    // The tariff is emptied after each case because a remaining row could answer the next one: the
    // 710 of the first case would also win over the 730 of the second.
    for (all.goTop(); !all.eof(); all.skip()) all.deleteRecord();
    ds().close("_t");
  }
  // The table build takes the model's row where the single rate takes every model's.
  tariff(kAnyModel, 7, "SP", 710, 210);
  tariff("FJ20D", 7, kAnyVariant, 720, 220);
  // The table build needs this tf_prace row. The single rates above were found for category 7
  // without one.
  category(7, "Sedm");
  auto r = resolver();
  ASSERT_EQ(r->_napln_sazby(Value("SP"), Value("FJ20D")), 1);
  EXPECT_EQ(priceRates()[7], 720);
}

TEST_F(ZakSazbyTest, ASingleRateByCategoryAndTheAppliedSpecialRate) {
  rateType(3, "Klempíř", "XA", 0, 500);
  rateType(12, "Dvanáct", "SQXA", 240, 650);
  rateType(4, "Čtyři", "SP", 260, 720);
  rateType(5, "Pět", "SP", 0, 730);
  customer(1001);
  header("SP000001", {{"z_id", 1001}});
  auto id = applied("SP000001");
  appliedLabour(id, -1, 1, 800);
  appliedLabour(id, 4, 2, 0, 10);  // percents are not read
  // Stored after the percent row of the same category, so the search has to go past that row to
  // reach 950. Category 4 then gets 950 and category 5, without a row of its own, the 800 for
  // every category.
  appliedLabour(id, 4, 1, 950);
  struct Case {
    const char* name;
    Value var;
    std::int64_t category;
    bool firstOfVariant;
    double bhodc, bhodm;
  };
  // By category, a search that finds nothing leaves both rates at 0; the general wage rate of 300
  // fills in only for a rate type that was found with a wage rate of 0.
  const Case cases[] = {
      {"no row of the category", Value("SP"), 3, false, 0, 0},
      {"the variant's first row", Value("SQ"), 3, true, 650, 240},
      {"a variant vzk lacks is looked up all the same", Value("XA"), 3, false, 500, 300},
      {"the category's own special rate", Value("SP000001"), 4, false, 950, 260},
      {"the special rate for every category", Value("SP000001"), 5, false, 800, 300},
      {"a variant never reads the applied discount", Value("SP"), 5, false, 730, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = resolver();
    r->lPrvniSazbaProVariantu = c.firstOfVariant;
    EXPECT_EQ(r->_urci_sazbu(c.var, Value(""), Value(c.category)), 1) << r->cErrorMessage;
    EXPECT_EQ(r->oSazba->get("bhodc").number(), c.bhodc);
    EXPECT_EQ(r->oSazba->get("bhodm").number(), c.bhodm);
  }
  auto r = resolver();
  // The same job order and category gave 950 through _urci_sazbu; here the discount is left out
  // and the rate type's 720 remains.
  EXPECT_EQ(r->_urci_beznou_sazbu(Value("SP000001"), Value(""), Value(4)), 1);
  EXPECT_EQ(r->oSazba->get("bhodc").number(), 720);  // without the special rate
}

TEST_F(ZakSazbyTest, ACategoryThatIsNoNumberAndTheReleaseAfterEveryCall) {
  rateType(1, "Mechanika", "SP", 0, 600);
  auto r = resolver();
  // The category is text that merely looks like a number, and it is refused instead of being
  // converted.
  EXPECT_EQ(r->_urci_sazbu(Value("SP"), Value(""), Value("1")), -2);
  EXPECT_EQ(r->cErrorMessage, t("KRS30652") + " iP_id - " + t("KRS30693"));
  // This method reports failure only as -1, so the -2 of _urci_sazbu for the same argument is not
  // passed on.
  EXPECT_EQ(r->_urci_beznou_sazbu(Value("SP"), Value(""), Value("1")), -1);
  EXPECT_EQ(r->_urci_sazbu(Value("SP"), Value(""), Value(1)), 1);
  EXPECT_TRUE(r->oData);  // kept for the next call
  r->lZavritData = true;
  EXPECT_EQ(r->_urci_sazbu(Value("SP"), Value(""), Value(1)), 1);
  EXPECT_FALSE(r->oData);
  EXPECT_FALSE(ds().used("typsazby"));
  EXPECT_EQ(r->_urci_sazbu(Value("SP"), Value(""), Value(1)), 1);  // opened again
  // lZavritData is still on, so the tables are already released again here; oSazba has to outlive
  // them.
  EXPECT_EQ(r->oSazba->get("bhodc").number(), 600);
}

TEST_F(ZakSazbyTest, ARunAnswersAsSingleQuestionsDoAndTheNextRunReadsWhatIsStoredThen) {
  rateType(1, "Mechanika XA", "XA", 0, 500);
  rateType(1, "Mechanika", "SPZR", 250, 600);
  rateType(1, "Mechanika 2", "SP", 0, 610);  // not the first of the category
  // Deleted in the block below. With deleted rows hidden, a run must pass over its 999 just as a
  // single question does.
  rateType(2, "Elektro staré", "SP", 0, 999);
  {
    auto& wa = ds().use(host::schema::kTypSazby, "_fixture", {.select = false});
    wa.setOrder("PROFESE");
    // The seek relies on this being the only row of category 2 so far. The row that is to stay, at
    // 700, is therefore stored after the deletion.
    if (wa.seek(Value(2))) wa.deleteRecord();
    ds().close("_fixture");
  }
  rateType(2, "Elektro", "SP", 0, 700);
  rateType(3, "Lakovna", "ZR", 0, 800);
  struct Case {
    const char* var;
    const char* model;
    std::int64_t category;
    bool firstOfVariant;
  };
  // The third and fourth questions differ only in the flag for the variant's first rate: SP has no
  // row in category 3, so the answer is 0 without it and 600 from category 1 with it. A kept
  // answer must not serve for the other.
  const Case cases[] = {
      {"SP", "", 1, false}, {"SP", "", 2, false}, {"SP", "", 3, false}, {"SP", "", 3, true},
      {"SP", "FJ20D", 2, false}, {"ZR", "", 3, false}, {"ZR", "", 1, false}, {"XA", "", 1, false},
      {"SP", "", 1, false},  // again, from what the run read
  };
  // The reference answer: a new resolver outside a run has nothing kept and reads the tables
  // itself.
  auto single = [&](const Case& c) {
    auto r = resolver();
    r->lPrvniSazbaProVariantu = c.firstOfVariant;
    EXPECT_EQ(r->_urci_sazbu(Value(c.var), Value(c.model), Value(c.category)), 1) << r->cErrorMessage;
    return std::make_pair(r->oSazba->get("bhodc").number(), r->oSazba->get("bhodm").number());
  };
  const bool hidden = ds().deletedHidden();
  ds().setDeletedHidden(true);
  auto run = resolver();
  run->startRun();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.var) + " " + c.model + " " + std::to_string(c.category));
    run->lPrvniSazbaProVariantu = c.firstOfVariant;
    ASSERT_EQ(run->_urci_sazbu(Value(c.var), Value(c.model), Value(c.category)), 1) << run->cErrorMessage;
    EXPECT_EQ(std::make_pair(run->oSazba->get("bhodc").number(), run->oSazba->get("bhodm").number()), single(c));
  }
  // The end of the run gives back its tables.
  run->endRun();
  EXPECT_FALSE(run->oData);
  EXPECT_FALSE(ds().used("typsazby"));
  // Another workstation changes a rate type and the general wage rate: the next run reads them.
  const pid_t pid = host::testing::runInChild(root, [&] {
    auto& s = host::host().session();
    auto& typ = s.use(host::schema::kTypSazby, "_theirs");
    typ.scan([&] {
      // The deleted row of category 2 is left alone, so just the live one goes from 700 to 720.
      if (typ.get("profese").integer() == 2 && !typ.deleted()) typ.replace("yy_psc", Value(720.0));
    });
    auto& settings = s.use("servis\\free\\zakazky", "_settings");
    settings.goTop();
    settings.replace("z_sazbame", Value(320.0));
    s.closeAll();
    return 0;
  });
  // The child must have finished its changes before the next run starts, since a run checks at its
  // start whether the kept rates still stand.
  ASSERT_EQ(host::testing::finishChild(pid), 0);
  run->startRun();
  run->lPrvniSazbaProVariantu = false;
  ASSERT_EQ(run->_urci_sazbu(Value("SP"), Value(""), Value(2)), 1) << run->cErrorMessage;
  EXPECT_EQ(run->oSazba->get("bhodc").number(), 720);
  // Elektro has a wage rate of 0, so the changed general rate of 320 shows here, while the price
  // comes from the changed rate type.
  EXPECT_EQ(run->oSazba->get("bhodm").number(), 320);
  run->endRun();
  ds().setDeletedHidden(hidden);
}

// The rates one run found serve the next run only while nothing they were
// found from has changed for the data session: every change shows in the
// next run's answer as a single question gives it.
TEST_F(ZakSazbyTest, ARunTakesTheRatesAnEarlierRunFoundOnlyWhileTheyStandAsTheyWere) {
  rateType(1, "Mechanika", "SP", 0, 600);
  rateType(2, "Elektro", "SP", 0, 700);
  // The data session is a parameter so that the same change can be made by the resolver's own
  // session or by another one.
  auto setRate = [&](db::DataSession& s, std::int64_t category, double price) {
    auto& typ = s.use(host::schema::kTypSazby, "_change", {.select = false});
    typ.scan([&] {
      if (typ.get("profese").integer() == category) typ.replace("yy_psc", Value(price));
    });
    s.close("_change");
  };
  const int other = h.engine->createSession();
  // The test keeps hold of this bag so that a later case can change its values in place, without
  // goApp being handed new settings.
  auto offered = db::Bag::make();
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The cases run in this order and build on each other. Category 1 goes from 600 to 610, category
  // 2 from 700 to 710, and the latter is then deleted, shown and hidden again. The last case takes
  // the settings back from goApp, so the stored general wage rate of 330 counts once more.
  const std::vector<Case> cases = {
      {"nothing", [] {}},
      {"the session's own stored change", [&] { setRate(ds(), 1, 610); }},
      {"a commit of another data session", [&] { setRate(h.engine->session(other), 2, 710); }},
      {"a change that waits in the buffer of the session's own work area of the table",
       [&] {
         // Opened under the alias the resolver itself uses, so the next run works on this area and
         // its unsaved 620.
         auto& typ = ds().use(host::schema::kTypSazby, "typsazby", {.select = false});
         typ.setBuffering(db::buffering::kTableOptimistic);
         typ.scan([&] {
           if (typ.get("profese").integer() == 1) typ.replace("yy_psc", Value(620.0));
         });
       }},
      {"the buffered change reverted and its work area closed",
       [&] {
         // Relies on typsazby still being open after the runs and single questions of the previous
         // case: the resolvers leave an area open that they did not open themselves.
         ds().area("typsazby").tableRevert(db::Rows::All);
         ds().close("typsazby");
       }},
      {"a rate type deleted", [&] {
         auto& typ = ds().use(host::schema::kTypSazby, "_change", {.select = false});
         typ.setOrder("PROFESE");
         if (typ.seek(Value(2))) typ.deleteRecord();
         ds().close("_change");
       }},
      {"deleted rows shown", [&] { ds().setDeletedHidden(false); }},
      {"deleted rows hidden again", [&] { ds().setDeletedHidden(true); }},
      {"the general wage rate", [&] { settings(false, 330); }},
      {"settings that goApp offers", [&] {
         offered->set("z_flags", 0).set("z_sazbame", 340.0);
         h.goApp->setObecneNastaveni(offered);
       }},
      {"goApp's settings changed where they stand", [&] { offered->set("z_sazbame", 350.0); }},
      {"goApp offering none again", [&] { h.goApp->setObecneNastaveni(nullptr); }},
  };
  auto single = [&](std::int64_t category) {
    auto r = resolver();
    EXPECT_EQ(r->_urci_sazbu(Value("SP"), Value(""), Value(category)), 1) << r->cErrorMessage;
    return std::make_pair(r->oSazba->get("bhodc").number(), r->oSazba->get("bhodm").number());
  };
  const bool hidden = ds().deletedHidden();
  ds().setDeletedHidden(true);
  // One resolver lasts through all the cases because the rates found by a run are kept in the
  // resolver; a new one would have nothing outdated to give.
  auto run = resolver();
  auto inRun = [&](std::int64_t category) {
    EXPECT_EQ(run->_urci_sazbu(Value("SP"), Value(""), Value(category)), 1) << run->cErrorMessage;
    return std::make_pair(run->oSazba->get("bhodc").number(), run->oSazba->get("bhodm").number());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run->startRun();
    // The answers are ignored here. This run only fills the kept rates under the state before the
    // change, so that the second run has something to reuse or discard.
    for (std::int64_t category : {1, 2}) inRun(category);
    run->endRun();
    // Made between two runs, because within a run the settings are read once and a change need not
    // show.
    c.change();
    run->startRun();
    for (std::int64_t category : {1, 2}) EXPECT_EQ(inRun(category), single(category)) << category;
    run->endRun();
  }
  ds().setDeletedHidden(hidden);
  h.engine->releaseSession(other);
}

}  // namespace
