#include <functional>

#include "discount/engine/engine_fixture.h"

using namespace discount;
using namespace discount::testing;
using db::Money;
using db::Value;

namespace {

class LabourDiscountTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    customer(1001);
  }
  static Money m(double v) { return Money::fromDouble(v); }
};

TEST_F(LabourDiscountTest, TheCategorysRowsComeFirstAndTheRowsForEveryCategoryFillWhatIsMissing) {
  struct AppliedRow {
    std::int64_t category;
    int kind;
    double rate, percent;
  };
  struct Case {
    const char* name;
    std::vector<AppliedRow> rows;
    Value category;
    Row3 expected;
  };
  const Case cases[] = {
      {"95 with a special rate for every category", {{-1, 1, 900, 0}}, Value(95), {0, 0, 0}},
      {"95 with a percent for every category", {{-1, 2, 0, 8}}, Value(95), {2, 0, 8}},
      {"5: its own percent and a rate for every category", {{5, 2, 0, 10}, {-1, 1, 900, 0}}, Value(5), {1, 900, 10}},
      {"5: its own rate alone", {{5, 1, 800, 0}}, Value(5), {1, 800, 0}},
      {"5: its own rate and percent rows", {{5, 1, 800, 0}, {5, 2, 0, 5}, {-1, 2, 0, 20}}, Value(5), {1, 800, 5}},
      {"5: its own row of kind 0 and a percent for every category", {{5, 0, 0, 0}, {-1, 2, 0, 6}}, Value(5), {2, 0, 6}},
      {"-1: the rows for every category", {{-1, 1, 700, 0}, {-1, 2, 0, 3}}, Value(-1), {1, 700, 3}},
      {"left out: every category", {{-1, 1, 700, 0}, {4, 2, 0, 9}}, Value(), {1, 700, 0}},
      {"not a number: every category", {{-1, 2, 0, 4}}, Value("5"), {2, 0, 4}},
      {"no labour rows", {}, Value(5), {0, 0, 0}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string czak = "SP0000" + std::to_string(10 + n++);
    header(czak, {{"z_id", 1001}, {"aslevj", 1}, {"asleva", 50.0}});  // never read with an applied discount
    auto id = applied(czak);
    for (const auto& r : c.rows) appliedLabour(id, r.category, r.kind, r.rate, r.percent);
    auto e = engine();
    expectRow(e->_poz_zjistit_slevu(Value(czak), c.category), c.expected);
    EXPECT_EQ(e->iResult, 1);
    ASSERT_TRUE(e->oSmlouva);
    EXPECT_EQ(e->oSmlouva->get("ts_id").integer(), id);
    EXPECT_FALSE(e->oData);  // released
  }
}

TEST_F(LabourDiscountTest, WithoutAnAppliedDiscountTheJobOrdersOwnDiscountAnswersForEveryCategory) {
  rabatGroup(1, "PRA", 1, 999999, 2, Value(990.0), 1001);
  struct Case {
    int aslevj;
    double pevSaz;
    Row3 expected;
  };
  const Case cases[] = {
      {0, 0, {0, 0, 0}},   {1, 0, {2, 0, 10}},   {2, 850, {1, 850, 0}}, {2, 0, {2, 0, 10}},
      {3, 0, {0, 0, 0}},   {4, 850, {1, 850, 0}}, {4, 0, {2, 0, 10}},   {5, 0, {0, 0, 0}},
      {6, 0, {0, 0, 0}},   {7, 0, {1, 990, 0}},   {9, 0, {0, 0, 0}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "aslevj " << c.aslevj << " pev_saz " << c.pevSaz);
    const std::string czak = "SP0000" + std::to_string(10 + n++);
    header(czak, {{"z_id", 1001}, {"aslevj", c.aslevj}, {"asleva", 10.0}, {"pev_saz", m(c.pevSaz)}});
    for (int category : {3, 95}) {
      auto e = engine();
      expectRow(e->_poz_zjistit_slevu(Value(czak), Value(category)), c.expected);
      EXPECT_FALSE(e->oSmlouva);
    }
  }
}

TEST_F(LabourDiscountTest, ABrandPluginsAnswerReplacesTheStoredRowsEvenWithKind0) {
  header("SP000001", {{"z_id", 1001}});
  auto id = applied("SP000001", {{"s_zdroj", kSource063}});
  appliedLabour(id, -1, 2, 0, 15);
  auto e = engine();
  expectRow(e->_poz_zjistit_slevu(Value("SP000001"), Value(3)), {2, 0, 7});  // the test plug-in's answer
  script->labour = labourRow(kAllCategories, 0);
  expectRow(e->_poz_zjistit_slevu(Value("SP000001"), Value(3)), {0, 0, 0});
  script->constructorFails = true;
  expectRow(e->_poz_zjistit_slevu(Value("SP000001"), Value(3)), {2, 0, 15});
}

TEST_F(LabourDiscountTest, TheQuestionRefusesWhatItCannotTakeAndFillsTheFacts) {
  variant("NB", {{"znacka_id", 999998}});
  vehicle(6001, {{"v_znac_id", 20}, {"v_kodmod", "QX5"}});
  header("NB000001", {{"z_id", 1001}, {"f_id", 1002}, {"v_id", 6001}});
  header("XX000001", {{"z_id", 1001}});
  struct Case {
    const char* name;
    Value czak;
    int result;
    std::string message;
  };
  const Case cases[] = {
      {"7 characters", Value("SP00001"), -2, t("KRS30652", "KRS30676")},
      {"no such job order", Value("SP000099"), -2, t("KRS30651")},
      {"variant not in the code list", Value("XX000001"), -1, t("KRS30689")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = engine();
    expectRow(e->_poz_zjistit_slevu(c.czak, Value(5)), {-1, 0, 0});
    EXPECT_EQ(e->iResult, c.result);
    EXPECT_EQ(e->cErrorMessage, c.message);
    EXPECT_FALSE(e->oData);
  }
  auto e = engine();
  e->_poz_zjistit_slevu(Value("NB000001"), Value(5));
  ASSERT_EQ(e->iResult, 1) << e->cErrorMessage;
  EXPECT_EQ(e->iZnacka_id, 20);
  const auto& f = *e->oUdaje;
  EXPECT_EQ(f.get("znac_id_var"), Value(999998));
  EXPECT_EQ(f.get("znac_id_vuz"), Value(20));
  EXPECT_EQ(db::trimRight(f.get("v_kodmod").text()), "QX5");
  EXPECT_EQ(f.get("z_id"), Value(1002));
  EXPECT_EQ(f.get("bkods"), Value(5));
  EXPECT_EQ(f.get("czak").text(), "NB000001");
  EXPECT_TRUE(f.get("sklad_id").isNull());
  EXPECT_EQ(e->cCzak, "NB000001");
}

TEST_F(LabourDiscountTest, EveryLabourRowOfTheJobOrdersDiscount) {
  ds().use(host::schema::kAozak, "aozak");  // as the labour-rate resolver has it open
  header("SP000001", {{"z_id", 1001}});
  auto id = applied("SP000001");
  appliedLabour(id, -1, 1, 950, 0);
  appliedLabour(id, 4, 0, 0, 0);
  appliedLabour(id, 8, 2, 0, 12);
  header("SP000002", {{"z_id", 1001}, {"aslevj", 2}, {"pev_saz", m(850)}});
  header("SP000003", {{"z_id", 1001}});
  auto e = engine();

  auto rows = e->_poz_zjistit_vsechny_slevy(Value("SP000001"));
  ASSERT_TRUE(rows) << e->cErrorMessage;
  ASSERT_EQ(rows->count(), 3u);
  const std::pair<std::int64_t, Row3> want[] = {{-1, {1, 950, 0}}, {4, {0, 0, 0}}, {8, {2, 0, 12}}};
  for (std::size_t i = 0; i < 3; ++i) {
    auto row = rows->item(i + 1).as<LabourDiscount>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->p_id, want[i].first);
    expectRow(row, want[i].second);
  }
  EXPECT_FALSE(e->oData);

  rows = e->_poz_zjistit_vsechny_slevy(Value("SP000002"));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->count(), 1u);
  EXPECT_EQ(rows->item(1).as<LabourDiscount>()->p_id, -1);
  expectRow(rows->item(1).as<LabourDiscount>(), {1, 850, 0});

  rows = e->_poz_zjistit_vsechny_slevy(Value("SP000003"));
  ASSERT_TRUE(rows);  // an empty collection, not null
  EXPECT_EQ(rows->count(), 0u);

  e->iResult = 1;
  EXPECT_FALSE(e->_poz_zjistit_vsechny_slevy(Value("SP0003")));
  EXPECT_EQ(e->iResult, -2);
  EXPECT_EQ(e->cErrorMessage, t("KRS30652", "KRS30676"));
}

TEST_F(LabourDiscountTest, ThePriceOfALabourCategoryIsNotComputed) {
  struct Case {
    Value var;
    double price;
    int result;
  };
  const Case cases[] = {{Value("SP"), 0, 1}, {Value("SP000001"), 0, 1}, {Value("SP0"), -1, -2}, {Value(7), -1, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.var.toString());
    auto e = engine();
    const auto before = ds().aliases();
    EXPECT_EQ(e->_poz_zjistit_cenu(c.var, Value(3), Value("")), m(c.price));
    EXPECT_EQ(e->iResult, c.result);
    EXPECT_EQ(ds().aliases(), before);
    EXPECT_EQ(e->cErrorMessage, c.result < 0 ? t("KRS30652", "KRS30696") : "");
  }
}

}  // namespace
