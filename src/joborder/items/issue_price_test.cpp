// The issue price of a part row by the variant's price kind, formula and
// order type, and the material discount kinds of the discount engine.
#include <gtest/gtest.h>

#include "joborder/items/reservations_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;
namespace r = joborder::reservation;

namespace {

class IssuePriceTest : public ReservationFixture {};

// Each case writes one reservation and compares the socena stored for it. A formula that gives no
// price falls back to the same result as kind 0 for the order type: 150 for type 1, 110 for type
// 2, 200 for type 9.
TEST_F(IssuePriceTest, PriceByKindFormulaAndOrderType) {
  struct Case {
    const char* name;
    int kind;
    int orderType;
    const char* formula;
    const char* price;  // of a record: scena 80, sgcena 110, sprocena 150, socena 200
  };
  const Case cases[] = {
      {"kind 1", 1, 1, "", "80"},
      {"kind 2", 2, 1, "", "110"},
      {"kind 3", 3, 2, "", "150"},
      {"kind 4", 4, 2, "", "200"},
      {"kind 0, service", 0, 1, "", "150"},
      {"kind 0, warranty", 0, 2, "", "110"},
      {"kind 0, sales", 0, 9, "", "200"},
      {"kind 0, other", 0, 5, "", "80"},
      {"formula", 6, 1, "  goSklPol.scena * 1.5 ", "120"},
      {"formula with parentheses", 6, 1, "(goSklPol.scena + goSklPol.sgcena) / 2", "95"},
      {"formula of text", 6, 1, "'sto'", "150"},
      {"formula of a function", 6, 1, "ROUND(goSklPol.scena, 0)", "150"},
      {"formula of an unknown field", 6, 1, "goSklPol.nic * 2", "150"},
      {"formula dividing by 0", 6, 2, "goSklPol.scena / 0", "110"},
      {"empty formula", 6, 9, "", "200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is torn down and set up by hand for each case, because all cases insert a
    // variant under the same key C and N and would otherwise share one session.
    TearDown();
    SetUp();
    insert(host::schema::kVzk, {{"dzk_id", "C"}, {"tzk_id", "N"}, {"tzk_tzk", c.orderType},
                                {"vzk_d_ceny", c.kind}, {"vzk_def_ce", c.formula}});
    header("CN000001", {{"tzk_tzk", c.orderType}});
    // The stock price of 80 is the base of the formula cases: 80 * 1.5 is 120, and (80 + 110) / 2
    // is 95.
    stock(601, 4, "SVP-1", 5, {{"scena", money("80")}});
    auto res = std::make_shared<rezervace_dilu>();
    // The no-discount bit keeps the discount engine out, so the stored price is the variant's
    // price alone.
    ASSERT_EQ(res->_write(Value("CN000001"), Value("SVP-1"), Value(1.0), {}, Value(4), Value(r::kNoDiscount)), 1)
        << res->cErrorMessage;
    EXPECT_EQ(storedValue(host::schema::kSkrezer, "poloz_id", Value(601), "socena").money(),
              db::Money::parse(c.price).value());
  }
}

// One service object writes all three rows, since the variant is kept in the object between calls.
TEST_F(IssuePriceTest, TheVariantIsReadOnceAndAMissingOneFailsTheRow) {
  auto res = std::make_shared<rezervace_dilu>();
  ASSERT_EQ(res->_write(Value("SP000001"), Value("BRZ-100"), Value(1.0), {}, Value(4), Value(r::kNoDiscount)), 1);
  ASSERT_TRUE(res->oVzk);
  auto first = res->oVzk;
  ASSERT_EQ(res->_write(Value("SP000001"), Value("BRZ-100"), Value(1.0), {}, Value(4), Value(r::kNoDiscount)), 1);
  // Comparing the pointers shows that the same bag was kept; a second read with equal values would
  // not pass.
  EXPECT_EQ(res->oVzk, first);
  // The header row is added so that the write gets past the job order test and fails on the
  // variant QQ.
  header("QQ000001");
  EXPECT_EQ(res->_write(Value("QQ000001"), Value("BRZ-100"), Value(1.0), {}, Value(4)), -1);
  EXPECT_EQ(res->cErrorMessage, "Předaná varianta zakázky neexistuje");
  // The two accepted writes reserved 1 each, and the refused third added nothing.
  EXPECT_EQ(reservedOn(401), 2);
  EXPECT_TRUE(errors().empty());
}

TEST_F(IssuePriceTest, MaterialDiscountKinds) {
  // The job order's own discount: 3 a percent off, 5 a margin on the stock
  // price, 6 a share of the margin between stock price and issue price.
  struct Case {
    const char* name;
    int aslevj;
    double asleva;
    // An empty value lets the variant set the price. A given price switches off kinds 5 and 6,
    // which would replace it, but not the percent of kind 3.
    Value given;
    std::int64_t flags;
    const char* price;
    // The expected sslev. It is 0 for kinds 5 and 6 because their percent goes into the price.
    double discount;
  };
  // Stock price 100; the variant prices at socena, 200.
  const Case cases[] = {
      {"kind 3", 3, 10, Value(), 0, "200", 10},
      {"kind 3 with a given price", 3, 10, money("90"), 0, "90", 10},
      {"kind 5", 5, 20, Value(), 0, "120", 0},
      {"kind 6", 6, 50, Value(), 0, "150", 0},
      {"kind 5 with a given price", 5, 20, money("90"), 0, "90", 0},
      {"kind 6 with a given price", 6, 50, money("90"), 0, "90", 0},
      {"no discount bit", 3, 10, Value(), r::kNoDiscount, "200", 0},
      {"no discount on the job order", 0, 0, Value(), 0, "200", 0},
  };
  // From stock price 100 and issue price 200, kind 5 with 20 percent gives 100 * 1.2 = 120, and
  // kind 6 with 50 percent gives 100 + (200 - 100) * 0.5 = 150.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The ids P and R match the start of PR000001, and price kind 4 takes socena whatever the
    // order type.
    insert(host::schema::kVzk, {{"dzk_id", "P"}, {"tzk_id", "R"}, {"tzk_tzk", 9}, {"vzk_d_ceny", 4}});
    header("PR000001", {{"tzk_tzk", 9}, {"aslevj", c.aslevj}, {"asleva", c.asleva}});
    auto res = std::make_shared<rezervace_dilu>();
    ASSERT_EQ(res->_write(Value("PR000001"), Value("BRZ-100"), Value(1.0), c.given, Value(4), Value(c.flags), {},
                          {}, {}),
              1)
        << res->cErrorMessage;
    // The values are read from the stored reservation row, not from the service object, so the
    // test covers what was really written.
    auto v = [&](const char* f) { return storedValue(host::schema::kSkrezer, "poloz_id", Value(401), f); };
    EXPECT_EQ(v("socena").money(), db::Money::parse(c.price).value());
    EXPECT_EQ(v("sslev").number(), c.discount);
  }
}

}  // namespace
