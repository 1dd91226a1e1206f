#include "host/framework/cdph.h"

#include <gtest/gtest.h>

#include "host/db/db.h"
#include "host/testing/host_fixture.h"

namespace host::framework {
namespace {

db::Value money(const char* text) { return db::Value(db::Money::parse(text).value()); }

TEST(CdphTest, VatByRoundingType) {
  constexpr int top = dph_roundtype_top, not_ = dph_roundtype_not, bot = dph_roundtype_bot,
                alg = dph_roundtype_alg;
  struct Case {
    db::Value base;
    double rate;
    db::Value mode;
    db::Value type;
    db::Value decimals;
    const char* vat;
  } cases[] = {
      // base without VAT
      {money("100"), 21, {}, top, 2, "21.0000"},
      {money("-10.005"), 10, {}, top, 2, "-1.0000"},  // up is towards +infinity
      {money("-10.005"), 10, {}, bot, 2, "-1.0100"},  // down towards -infinity
      {money("-10.005"), 10, {}, alg, 2, "-1.0000"},
      {money("-10.005"), 10, {}, not_, 2, "-1.0005"},
      {money("0.5"), 10, {}, alg, 1, "0.1000"},       // a half goes away from zero
      {money("-0.5"), 10, {}, alg, 1, "-0.1000"},
      {money("0.49"), 10, {}, alg, 1, "0.0000"},
      {money("123.45"), 15, {}, alg, 0, "19.0000"},   // 18.5175
      {money("123.45"), 15, {}, bot, 0, "18.0000"},
      {money("123.40"), 15, bez_dph, top, 0, "19.0000"},     // 18.51
      {money("1234"), 21, bez_dph, alg, -1, "260.0000"},     // 259.14 to tens
      {money("80"), 12.5, bez_dph, alg, 2, "10.0000"},
      {money("10"), 21, {}, alg, 7, "2.1000"},                // more than four places: money's four
      {db::Value(0.1 + 0.2), 21, {}, alg, 2, "0.0600"},       // a number is taken as money first
      {db::Value(100), 21, {}, {}, {}, "21.0000"},            // left out: arithmetic to 2 places
      // base including VAT: exact, not through a rounded coefficient
      {money("100"), 21, s_dph, top, 2, "17.3600"},           // 17.3553...
      {money("100"), 21, s_dph, bot, 2, "17.3500"},
      {money("100"), 21, s_dph, not_, 2, "17.3554"},
      {money("1000"), 21, s_dph, alg, 2, "173.5500"},         // 173.5537...; 0.1736 * 1000 would give 173.60
      {money("121"), 21, s_dph, alg, 2, "21.0000"},
      // no VAT
      {money("999.99"), 21, ne_dph, top, 2, "0.0000"},
      {money("100"), 0, {}, top, 2, "0.0000"},
  };
  cdph vat;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base.toString() + " at " + std::to_string(c.rate) + " type " + c.type.toString());
    EXPECT_EQ(vat.dph(c.base, c.rate, c.mode, c.type, c.decimals).toString(), c.vat);
  }
}

TEST(CdphTest, RefusesArgumentsOfTheWrongKind) {
  cdph vat;
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"text base", [&] { vat.dph("100", 21); }},
      {"text rate", [&] { vat.dph(100, "21"); }},
      {"unknown mode", [&] { vat.dph(100, 21, 7); }},
      {"rounding type below the range", [&] { vat.dph(100, 21, {}, 0); }},
      {"rounding type above the range", [&] { vat.dph(100, 21, {}, 5); }},
      {"text decimals", [&] { vat.dph(100, 21, {}, dph_roundtype_alg, "2"); }},
      {"rate -100 on a base with VAT", [&] { vat.dph(100, -100, s_dph); }},
  };
  for (const auto& c : cases) EXPECT_EQ(host::testing::errorOf(c.call), db::err::kFunctionArgument) << c.what;
}

}  // namespace
}  // namespace host::framework
