#include <functional>

#include "discount/engine/engine_fixture.h"
#include "host/framework/zvyhodneni.h"
#include "host/schema/discount.h"

using namespace discount;
using namespace discount::testing;
namespace fw = host::framework;
using db::Money;
using db::Value;

namespace {

// The answer of one part, with what the engine left.
struct Answer {
  int kind;
  double percent;
  std::int64_t source;
  int result;
};

class PartDiscountTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    terms = std::make_shared<fw::AdvantageTerms>();
    fw::registerAdvantages(*classes, terms);
    customer(1001);
    customer(1002);
    warehouse(5);
    stockItem(501, 5, "XC0615301", {{"scena", m(100)}, {"socena", m(150)}, {"sprocena", m(140)}, {"srabsk", "A1"}});
  }
  static Money m(double v) { return Money::fromDouble(v); }

  Answer ask(zak_slevy& e, const std::string& czak, Value warehouse = {}, Value sjkpov = {}, Value rabsk = {},
             Value bezna = {}, Value skladova = {}) {
    auto a = e._mat_zjistit_slevu(Value(czak), warehouse, sjkpov, rabsk, {}, bezna, skladova);
    EXPECT_EQ(a, e.oSlevM);
    return {a->s_mater, a->sm_proc, a->sm_zdroj, e.iResult};
  }

  std::shared_ptr<fw::AdvantageTerms> terms;
};

void expectAnswer(const Answer& got, int kind, double percent, std::int64_t source, int result = 1) {
  EXPECT_EQ(got.kind, kind);
  EXPECT_DOUBLE_EQ(got.percent, percent);
  EXPECT_EQ(got.source, source);
  EXPECT_EQ(got.result, result);
}

// ---- the question and its refusals ------------------------------------------

TEST_F(PartDiscountTest, AQuestionThatCannotBeAnsweredAnswersKindMinusOne) {
  header("SP000001", {{"z_id", 1001}});
  header("XX000001", {{"z_id", 1001}});
  struct Case {
    const char* name;
    Value czak;
    int result;
    std::string message;
  };
  const Case cases[] = {
      {"7 characters", Value("SP00001"), -2, t("KRS30652", "KRS30676")},
      {"not text", Value(1), -2, t("KRS30652", "KRS30676")},
      {"no such job order", Value("SP000099"), -2, t("KRS30651")},
      {"variant not in the code list", Value("XX000001"), -1, t("KRS30689")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = engine();
    auto a = e->_mat_zjistit_slevu(c.czak, Value(5));
    EXPECT_EQ(a->s_mater, -1);
    EXPECT_EQ(e->iResult, c.result);
    EXPECT_EQ(e->cErrorMessage, c.message);
  }
}

TEST_F(PartDiscountTest, TheAppliedDiscountAnswersByItsStoredRowAndTheOwnFieldsOnlyWithoutOne) {
  struct Case {
    const char* name;
    int aslevj;
    std::optional<int> storedCode;  // none: an applied discount without a material row
    bool appliedDiscount;
    bool warehouseGiven;
    Answer expected;
  };
  const Case cases[] = {
      {"stored code 1", 1, 1, true, true, {3, 12, 3, 1}},
      {"stored code 3", 1, 3, true, true, {6, 12, 3, 1}},
      {"stored code 0", 1, 0, true, true, {0, 12, 3, 1}},
      {"no material row", 1, std::nullopt, true, true, {0, 0, 3, 1}},
      {"own type 1", 1, std::nullopt, false, true, {3, 10, 5, 1}},
      {"own type 3", 3, std::nullopt, false, true, {3, 10, 5, 1}},
      {"own type 4 takes aslevm", 4, std::nullopt, false, true, {3, 4, 5, 1}},
      {"own type 5", 5, std::nullopt, false, true, {5, 10, 5, 1}},
      {"own type 6", 6, std::nullopt, false, true, {6, 10, 5, 1}},
      {"own type 2 (labour only)", 2, std::nullopt, false, true, {0, 0, 0, 1}},
      {"own type 0", 0, std::nullopt, false, true, {0, 0, 0, 1}},
      {"own type 1 without a warehouse id", 1, std::nullopt, false, false, {0, 0, 0, 1}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string czak = "SP0000" + std::to_string(10 + n++);
    header(czak, {{"z_id", 1001}, {"aslevj", c.aslevj}, {"asleva", 10.0}, {"aslevm", 4.0}});
    if (c.appliedDiscount) {
      auto id = applied(czak);
      if (c.storedCode) appliedMaterial(id, *c.storedCode, 12);
    }
    auto e = engine();
    auto got = ask(*e, czak, c.warehouseGiven ? Value(5) : Value());
    expectAnswer(got, c.expected.kind, c.expected.percent, c.expected.source, c.expected.result);
    EXPECT_EQ(e->oSmlouva != nullptr, c.appliedDiscount);
  }
}

TEST_F(PartDiscountTest, TheBrandOfTheQueryAndTheFactsObject) {
  variant("NB", {{"znacka_id", 999999}});
  vehicle(6001, {{"v_znac_id", 20}, {"v_dat_prod", db::Date::ymd(2020, 5, 1)}});
  header("NB000001", {{"z_id", 1001}});
  header("NB000002", {{"z_id", 1001}, {"f_id", 1002}, {"v_id", 6001}});
  header("SP000001", {{"z_id", 1001}, {"v_id", 6001}});
  warehouse(20, {{"znacka_id", 20}});
  struct Case {
    const char* czak;
    Value warehouse;
    std::int64_t brand;
    Value vehicleBrand, warehouseBrand, warehouseId, customer;
  };
  const Case cases[] = {
      // A variant of no brand without a vehicle keeps 999999.
      {"NB000001", Value(), 999999, Value(), Value(), Value(), Value(1001)},
      // ... with one, the vehicle decides; the end customer is the customer.
      {"NB000002", Value(), 20, Value(20), Value(), Value(), Value(1002)},
      // A variant of a brand keeps it whatever the vehicle.
      {"SP000001", Value(), 63, Value(), Value(), Value(), Value(1001)},
      // A warehouse that sklady lacks leaves the brand and no warehouse id.
      {"SP000001", Value(99), 63, Value(), Value(), Value(), Value(1001)},
      // A warehouse found decides the brand.
      {"NB000002", Value(20), 20, Value(20), Value(20), Value(20), Value(1002)},
      {"SP000001", Value(20), 20, Value(), Value(20), Value(20), Value(1001)},
  };
  auto e = engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.czak << " warehouse " << c.warehouse.toString());
    e->_mat_zjistit_slevu(Value(c.czak), c.warehouse, Value("XC0615301"), Value("A1"), Value("MK"), Value(m(150)),
                          Value(m(100)));
    ASSERT_EQ(e->iResult, 1) << e->cErrorMessage;
    EXPECT_EQ(e->iZnacka_id, c.brand);
    const auto& f = *e->oUdaje;
    EXPECT_EQ(f.get("znac_id_vuz"), c.vehicleBrand);
    EXPECT_EQ(f.get("znac_id_skl"), c.warehouseBrand);
    EXPECT_EQ(f.get("sklad_id"), c.warehouseId);
    EXPECT_EQ(f.get("z_id"), c.customer);
    EXPECT_EQ(f.get("czak").text(), c.czak);
    EXPECT_EQ(f.get("var").text(), std::string(c.czak).substr(0, 2));
    EXPECT_EQ(f.get("sjkpov").text(), "XC0615301");
    EXPECT_EQ(f.get("srabsk").text(), "A1");
    EXPECT_EQ(f.get("smarkkod").text(), "MK");
    EXPECT_EQ(f.get("socena"), Value(m(150)));
    EXPECT_EQ(f.get("scena"), Value(m(100)));
    EXPECT_EQ(f.get("oZakazka").as<db::Bag>(), e->oZakazka);
    EXPECT_EQ(f.get("v_dat_prod").isNull(), c.vehicleBrand.isNull());
    for (const char* empty : {"z_smlcis", "z_smlcis_uplatnena", "s_kod", "bhodc", "bkcnc", "bkods", "bpol"})
      EXPECT_TRUE(f.get(empty).isNull()) << empty;
  }
  // The facts come in their order.
  const auto& members = e->oUdaje->members();
  ASSERT_EQ(members.size(), 22u);
  EXPECT_EQ(members.front().first, "znac_id_var");
  EXPECT_EQ(members.back().first, "bpol");
}

TEST_F(PartDiscountTest, ABrandPluginAnswersOnlyForItsOwnSource) {
  header("SP000001", {{"z_id", 1001}});
  auto id = applied("SP000001", {{"s_zdroj", kSource063}});
  appliedMaterial(id, 1, 6);
  auto e = engine();
  // The test plug-in answers kind 3 at 4 % for its own source.
  expectAnswer(ask(*e, "SP000001", Value(5)), 3, 4, kSource063);
  EXPECT_EQ(script->calls, std::vector<std::string>{"_mat_zjistit_slevu"});
  auto other = materialDiscount(9, 0);
  other->sm_zdroj = 1020001;
  other->sm_cena = m(1);
  script->material = other;
  expectAnswer(ask(*e, "SP000001", Value(5)), 3, 6, kSource063);
  // A plug-in that cannot be made is no error: the stored row decides.
  script->constructorFails = true;
  expectAnswer(ask(*e, "SP000001", Value(5)), 3, 6, kSource063);
}

// ---- rabat groups -----------------------------------------------------------

TEST_F(PartDiscountTest, TheCustomerCardsGroupOfTheBrandDecidesElseTheGroupForEveryBrand) {
  variant("SB", {{"tzk_tzk", 9}});
  rabatGroup(1, "VSE", 2, 999999, 1, Value(5.0), 1001);
  rabatGroup(2, "BH1", 2, 63, 1, Value(7.0), 1001);
  rabatGroup(3, "BH2", 2, 63, 1, Value(9.0), 1001);   // the later one of the brand wins
  rabatGroup(4, "PRO", 3, 63, 1, Value(11.0), 1001);  // sales orders only
  rabatGroup(5, "CEL", 2, 999999, 3, Value(0.0), 1002);  // a margin of 0 is a margin
  header("SP000001", {{"z_id", 1001}, {"aslevj", 7}});
  header("SB000001", {{"z_id", 1001}, {"tzk_tzk", 9}, {"aslevj", 7}});
  header("SP000002", {{"z_id", 1001}, {"f_id", 1002}, {"aslevj", 7}});
  auto e = engine();
  expectAnswer(ask(*e, "SP000001", Value(5)), 3, 9, 4);
  expectAnswer(ask(*e, "SB000001", Value(5)), 3, 11, 4);
  expectAnswer(ask(*e, "SP000002", Value(5)), 5, 0, 4);  // the end customer's groups
}

TEST_F(PartDiscountTest, AGroupWithoutItsOwnPercentIsResolvedByTheStockRabatMatrix) {
  insert(host::schema::kSrabaty, {{"sklad_id", 5}, {"srabats", "A1"}, {"srabatz", "MAT"}, {"shrabsl", 15.0}, {"shrabrb", 25.0}});
  insert(host::schema::kSrabaty, {{"sklad_id", 5}, {"srabats", ""}, {"srabatz", "MAT"}, {"shrabsl", 3.0}, {"shrabrb", 4.0}});
  insert(host::schema::kSrabaty, {{"sklad_id", 5}, {"srabats", "L7"}, {"srabatz", "MAT"}, {"shrabsl", 17.0}});
  insert(host::schema::kSrabaty, {{"sklad_id", 5}, {"srabats", "A1"}, {"srabatz", "MRZ"}, {"shrabsl", 1.0}, {"shrabrb", 30.0}});
  priceListItem("cen_050", "7L0000001", {{"srabsk", "L7"}});
  rabatGroup(1, "MAT", 2, 63, 1, Value(0.0), 1001);   // 0: the matrix decides
  rabatGroup(2, "MRZ", 2, 63, 3, Value(), 1002);      // a margin without a value
  header("SP000001", {{"z_id", 1001}, {"aslevj", 7}});
  header("SP000002", {{"z_id", 1002}, {"aslevj", 7}});
  struct Case {
    const char* name;
    const char* czak;
    Value sjkpov, rabsk;
    Answer expected;
  };
  const Case cases[] = {
      {"the part's group given", "SP000001", Value(), Value("A1"), {3, 15, 6, 1}},
      {"a blank group given: the row for every group", "SP000001", Value("XC0615301"), Value(""), {3, 3, 6, 1}},
      {"the group of the stock item", "SP000001", Value("XC0615301"), Value(), {3, 15, 6, 1}},
      {"the group of the price list", "SP000001", Value("7L0000001"), Value(), {3, 17, 6, 1}},
      {"a part of no group: the row for every group", "SP000001", Value("0X0"), Value(), {3, 3, 6, 1}},
      {"a margin group", "SP000002", Value(), Value("A1"), {5, 30, 6, 1}},
      {"a margin group without a row", "SP000002", Value(), Value("Z9"), {0, 0, 4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = engine();
    expectAnswer(ask(*e, c.czak, Value(5), c.sjkpov, c.rabsk), c.expected.kind, c.expected.percent, c.expected.source,
                 c.expected.result);
    EXPECT_EQ(e->cErrorMessage, "");
  }
}

TEST_F(PartDiscountTest, AnAppliedContractsGroupKeepsItsStoredPercentWhereTheMatrixHasNoRow) {
  variant("SB", {{"tzk_tzk", 9}});
  rabatGroup(1, "FLOT", 2, 999999, 1, Value(), 0);
  rabatGroup(2, "FLOT", 2, 63, 1, Value(6.0), 0);     // the brand's row wins
  rabatGroup(3, "FLOTP", 3, 999999, 1, Value(8.0), 0);
  rabatGroup(4, "NEAD", 2, 999999, 1, Value(), 0);
  struct Case {
    const char* name;
    const char* czak;
    std::int64_t source;
    const char* code;
    double stored;
    Answer expected;
  };
  const Case cases[] = {
      {"a group with its percent", "SP000001", 3, "FLOT", 20, {3, 6, 3, 1}},
      {"a sales order takes s_rs_pro", "SB000001", 3, "FLOTP", 20, {3, 8, 3, 1}},
      {"a contract: the stored percent", "SP000002", 3, "NEAD", 20, {3, 20, 3, 1}},
      {"a non-addressed contract: nothing", "SP000003", 10, "NEAD", 20, {0, 0, 3, 1}},
      {"no group of the code: unresolved", "SP000004", 3, "NIKDO", 20, {7, 20, 3, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    header(c.czak, {{"z_id", 1001}, {"tzk_tzk", std::string(c.czak).substr(0, 2) == "SB" ? 9 : 1}});
    auto id = applied(c.czak, {{"s_zdroj", c.source}, {"s_rs_vyd", c.code}, {"s_rs_pro", c.code}});
    appliedMaterial(id, 4, c.stored);
    auto e = engine();
    expectAnswer(ask(*e, c.czak, Value(5), Value(), Value("A1")), c.expected.kind, c.expected.percent,
                 c.expected.source, c.expected.result);
  }
}

TEST_F(PartDiscountTest, TheCustomerCardResolutionOfAnAppliedDiscount) {
  rabatGroup(1, "MAT", 2, 63, 1, Value(), 1002);
  insert(host::schema::kSrabaty, {{"sklad_id", 5}, {"srabats", "A1"}, {"srabatz", "MAT"}, {"shrabsl", 15.0}});
  // The end customer's groups, also when the discount follows the orderer (s_flags bit 1).
  header("SP000001", {{"z_id", 1001}, {"f_id", 1002}});
  appliedMaterial(applied("SP000001", {{"s_zdroj", 4}, {"s_flags", 2}}), 4, 0);
  // A customer without a group of the kind leaves kind 8 unresolved.
  header("SP000002", {{"z_id", 1001}});
  appliedMaterial(applied("SP000002", {{"s_zdroj", 4}}), 5, 9);
  // Kind 8 of another source stays unresolved.
  header("SP000003", {{"z_id", 1002}});
  appliedMaterial(applied("SP000003", {{"s_zdroj", 3}}), 5, 9);
  auto e = engine();
  expectAnswer(ask(*e, "SP000001", Value(5), Value(), Value("A1")), 3, 15, 6);
  expectAnswer(ask(*e, "SP000002", Value(5), Value(), Value("A1")), 8, 9, 4);
  expectAnswer(ask(*e, "SP000003", Value(5), Value(), Value("A1")), 8, 9, 3);
}

TEST_F(PartDiscountTest, TheMatrixRefusesAQuestionWithoutWarehouseOrPart) {
  rabatGroup(1, "MAT", 2, 63, 1, Value(), 1001);
  header("SP000001", {{"z_id", 1001}});
  appliedMaterial(applied("SP000001", {{"s_zdroj", 4}}), 4, 0);
  struct Case {
    const char* name;
    Value warehouse, sjkpov, rabsk;
    std::string message;
  };
  const Case cases[] = {
      {"no warehouse id", Value(), Value("XC0615301"), Value("A1"), t("KRS30692", "KRS30693")},
      {"neither a group nor a catalogue number", Value(5), Value(), Value(), t("KRS30694")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = engine();
    auto got = ask(*e, "SP000001", c.warehouse, c.sjkpov, c.rabsk);
    EXPECT_EQ(got.kind, -1);
    EXPECT_EQ(got.result, -2);
    EXPECT_EQ(e->cErrorMessage, c.message);
  }
  // The host gives no customer object: an error of its own.
  header("SP000003", {{"z_id", 4242}});
  appliedMaterial(applied("SP000003", {{"s_zdroj", 4}}), 4, 0);
  auto e = engine();
  auto got = ask(*e, "SP000003", Value(5), Value(), Value("A1"));
  EXPECT_EQ(got.kind, -1);
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(e->cErrorMessage.rfind(t("KRS30669") + "\r\n\r\n", 0), 0u) << e->cErrorMessage;
}

// ---- advantages ---------------------------------------------------------------

TEST_F(PartDiscountTest, TheGreaterAdvantageDecidesBetweenTheRuleAndTheOffer) {
  struct Case {
    const char* name;
    int aslevj;        // 1: the rule discount is kind 3 at 10 %
    Value bezna, skladova;
    int offerKind;
    double offerPercent, offerPrice;
    Answer expected;
  };
  const Case cases[] = {
      {"no discount, a fixed price below the ordinary one", 0, Value(m(150)), Value(m(100)), 9, 0, 120, {9, 0, 9, 1}},
      {"no discount, a fixed price above the ordinary one", 0, Value(m(150)), Value(m(100)), 9, 0, 160, {0, 0, 0, 1}},
      {"equal end prices keep the rule", 1, Value(m(150)), Value(m(100)), 9, 0, 135, {3, 10, 5, 1}},
      {"a lower end price of a margin", 1, Value(m(150)), Value(m(100)), 5, 20, 0, {5, 20, 9, 1}},
      {"a share of the margin", 1, Value(m(150)), Value(m(100)), 6, 60, 0, {6, 60, 9, 1}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string czak = "SP0000" + std::to_string(10 + n++);
    header(czak, {{"z_id", 1001}, {"aslevj", c.aslevj}, {"asleva", 10.0}});
    terms->offer = [&](const db::Bag&, fw::zvyhodneni_comm&) {
      return fw::zvyhodneni_comm::offer(c.offerKind, c.offerPercent, 9, m(c.offerPrice));
    };
    auto e = engine();
    expectAnswer(ask(*e, czak, Value(5), Value("XC0615301"), Value(), c.bezna, c.skladova), c.expected.kind,
                 c.expected.percent, c.expected.source, c.expected.result);
  }
}

TEST_F(PartDiscountTest, WithoutPricesTheKindDecidesAndAnAppliedContractMayLetTheOfferWin) {
  header("SP000001", {{"z_id", 1001}, {"aslevj", 1}, {"asleva", 10.0}});
  // No warehouse: the issue price cannot fill the prices, both stay empty.
  terms->offer = [](const db::Bag&, fw::zvyhodneni_comm&) { return fw::zvyhodneni_comm::offer(3, 12); };
  auto e = engine();
  auto a = e->_mat_zjistit_slevu(Value("SP000001"), Value(5), Value("0X0"));
  EXPECT_EQ(a->s_mater, 3);
  EXPECT_EQ(a->sm_proc, 12);
  EXPECT_EQ(e->cErrorMessage, "");  // the failed lookup fails nothing
  terms->offer = [](const db::Bag&, fw::zvyhodneni_comm&) { return fw::zvyhodneni_comm::offer(5, 1); };
  a = e->_mat_zjistit_slevu(Value("SP000001"), Value(5), Value("0X0"));
  EXPECT_EQ(a->s_mater, 3);  // different kinds without prices: no decision
  EXPECT_EQ(a->sm_proc, 10);

  // s_flags bit 2 of the applied discount: the offer, even at a higher end price.
  header("SP000002", {{"z_id", 1001}});
  appliedMaterial(applied("SP000002", {{"s_flags", 4}}), 1, 30);
  terms->offer = [](const db::Bag&, fw::zvyhodneni_comm&) { return fw::zvyhodneni_comm::offer(9, 0, 9, m(149)); };
  a = engine()->_mat_zjistit_slevu(Value("SP000002"), Value(5), Value("XC0615301"));
  EXPECT_EQ(a->s_mater, 9);
  EXPECT_EQ(a->sm_cena, m(149));
  // Without the bit the rule's 30 % stays.
  header("SP000003", {{"z_id", 1001}});
  appliedMaterial(applied("SP000003"), 1, 30);
  a = engine()->_mat_zjistit_slevu(Value("SP000003"), Value(5), Value("XC0615301"));
  EXPECT_EQ(a->s_mater, 3);
}

TEST_F(PartDiscountTest, TheModuleIsAskedOnlyForServiceAndSalesPartsWithACatalogueNumber) {
  variant("SZ", {{"tzk_tzk", 2}});
  header("SP000001", {{"z_id", 1001}});
  header("SZ000001", {{"z_id", 1001}});
  terms->offer = [](const db::Bag&, fw::zvyhodneni_comm&) { return fw::zvyhodneni_comm::offer(9, 0, 9, m(1)); };
  struct Case {
    const char* name;
    const char* czak;
    Value sjkpov;
    bool ignore;
    bool asked;
  };
  const Case cases[] = {
      {"a service part", "SP000001", Value("XC0615301"), false, true},
      {"lIgnorovatZvyhodneni", "SP000001", Value("XC0615301"), true, false},
      {"a warranty variant", "SZ000001", Value("XC0615301"), false, false},
      {"no catalogue number", "SP000001", Value(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terms->asked.clear();
    auto e = engine();
    e->lIgnorovatZvyhodneni = c.ignore;
    auto a = e->_mat_zjistit_slevu(Value(c.czak), Value(5), c.sjkpov, {}, {}, Value(m(150)), Value(m(100)));
    EXPECT_EQ(terms->asked.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(a->s_mater, c.asked ? 9 : 0);
  }
}

TEST_F(PartDiscountTest, TheIssuePriceFillsTheMissingPricesOfTheFacts) {
  header("SP000001", {{"z_id", 1001}});
  warehouse(7);
  priceListItem("cen_070", "2H0698151", {{"scena", m(60)}, {"sprocena", m(90)}, {"srabsk", "R4"}, {"smarkkod", "MK1"}});
  struct Case {
    const char* name;
    Value warehouse, sjkpov, bezna;
    Value socena, scena, srabsk, smarkkod;
  };
  const Case cases[] = {
      {"a stock item", Value(5), Value("XC0615301"), Value(), Value(m(140)), Value(m(100)), Value(), Value()},
      {"a price-list item", Value(7), Value("2H0698151"), Value(), Value(m(90)), Value(m(60)), Value("R4"), Value("MK1")},
      {"one price given: both are the issue price's", Value(5), Value("XC0615301"), Value(m(1)), Value(m(140)),
       Value(m(100)), Value(), Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db::BagPtr seen;
    terms->offer = [&](const db::Bag& facts, fw::zvyhodneni_comm& module) {
      seen = facts.clone();
      EXPECT_TRUE(module.oZak_slevy);
      return fw::zvyhodneni_comm::offer(0);
    };
    auto e = engine();
    e->_mat_zjistit_slevu(Value("SP000001"), c.warehouse, c.sjkpov, {}, {}, c.bezna);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->get("socena"), c.socena);
    EXPECT_EQ(seen->get("scena"), c.scena);
    if (!c.srabsk.isNull()) {
      EXPECT_EQ(db::trimRight(seen->get("srabsk").text()), c.srabsk.text());
      EXPECT_EQ(db::trimRight(seen->get("smarkkod").text()), c.smarkkod.text());
    }
  }
}

TEST_F(PartDiscountTest, AModuleThatFailsKeepsTheRuleAndAnOfferThatLacksAMemberFailsTheQuery) {
  header("SP000001", {{"z_id", 1001}, {"aslevj", 1}, {"asleva", 10.0}});
  terms->offer = [](const db::Bag&, fw::zvyhodneni_comm& module) {
    module.cErrorMessage = "Výhody nelze zjistit";
    return fw::zvyhodneni_comm::offer(-1);
  };
  auto e = engine();
  expectAnswer(ask(*e, "SP000001", Value(5), Value("XC0615301")), 3, 10, 5);
  EXPECT_TRUE(ui->boxes().empty());
  // In development mode the module's text is shown.
  vc().set("lDevMode", true);
  expectAnswer(ask(*e, "SP000001", Value(5), Value("XC0615301")), 3, 10, 5);
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].box.text, "Výhody nelze zjistit");

  terms->offer = [](const db::Bag&, fw::zvyhodneni_comm&) {
    auto o = fw::zvyhodneni_comm::offer(3, 12);
    o->remove("sm_cena");
    return o;
  };
  auto got = ask(*e, "SP000001", Value(5), Value("XC0615301"));
  EXPECT_EQ(got.kind, -1);
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(e->cErrorMessage.rfind(t("KRS30669") + "\r\n\r\n", 0), 0u) << e->cErrorMessage;
}

TEST_F(PartDiscountTest, KeptTablesServeTheNextPartAndTheModuleIsMadeOncePerEngine) {
  header("SP000001", {{"z_id", 1001}, {"aslevj", 1}, {"asleva", 10.0}});
  auto e = engine();
  e->lNezaviratData = true;
  ask(*e, "SP000001", Value(5), Value("XC0615301"));
  auto kept = e->oDataMatSleva;
  ASSERT_TRUE(kept);
  for (const char* alias : {"ts_smlouvy", "ts_slevp", "ts_slevm", "aozak", "sklad", "sklady", "srabaty", "skdoda", "vzk",
                            "vozid_ev", "cenik_x", "zakaz_rs"})
    EXPECT_TRUE(ds().used(alias)) << alias;
  expectAnswer(ask(*e, "SP000001", Value(5), Value("XC0615301")), 3, 10, 5);
  EXPECT_EQ(e->oDataMatSleva, kept);
  EXPECT_EQ(terms->created, 1);
  auto zv = std::dynamic_pointer_cast<fw::zvyhodneni_comm>(e->oZv);
  ASSERT_TRUE(zv);
  EXPECT_TRUE(zv->lNezaviratData);
  e->lNezaviratData = false;
  ask(*e, "SP000001", Value(5), Value("XC0615301"));
  EXPECT_FALSE(e->oDataMatSleva);
  EXPECT_FALSE(ds().used("srabaty"));
}

}  // namespace
