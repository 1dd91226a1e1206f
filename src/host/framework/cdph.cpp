#include "host/framework/cdph.h"

#include <cmath>

#include "host/db/error.h"

namespace host::framework {

namespace {

using i128 = __int128;

[[noreturn]] void badArgument(const std::string& what) {
  throw db::Error(db::err::kFunctionArgument, "cdph.dph: " + what);
}

// n / d rounded by a rounding type (d > 0).
i128 divideRounded(i128 n, i128 d, int type) {
  i128 q = n / d, r = n % d;  // truncated towards zero
  if (r == 0) return q;
  switch (type) {
    case dph_roundtype_top: return n > 0 ? q + 1 : q;
    case dph_roundtype_bot: return n < 0 ? q - 1 : q;
    default: {  // halves away from zero
      i128 twice = (r < 0 ? -r : r) * 2;
      if (twice >= d) return n > 0 ? q + 1 : q - 1;
      return q;
    }
  }
}

}  // namespace

db::Money cdph::dph(const db::Value& base, const db::Value& rate, const db::Value& mode,
                    const db::Value& roundingType, const db::Value& decimals) const {
  int m = bez_dph;
  if (!mode.isNull()) {
    if (!mode.isNumeric()) badArgument("the calculation mode is not a number");
    m = static_cast<int>(mode.integer());
    if (m != ne_dph && m != bez_dph && m != s_dph) badArgument("unknown calculation mode " + mode.toString());
  }
  int type = dph_roundtype_alg;
  if (!roundingType.isNull()) {
    if (!roundingType.isNumeric()) badArgument("the rounding type is not a number");
    type = static_cast<int>(roundingType.integer());
    if (type < dph_roundtype_top || type > dph_roundtype_alg)
      badArgument("unknown rounding type " + roundingType.toString());
  }
  int d = 2;
  if (!decimals.isNull()) {
    if (!decimals.isNumeric()) badArgument("the decimals are not a number");
    auto v = decimals.integer();
    d = v > 4 ? 4 : v < -8 ? -8 : static_cast<int>(v);
  }
  if (!base.isNumeric()) badArgument("the base is not money or a number");
  if (!rate.isNumeric()) badArgument("the rate is not a number");
  if (m == ne_dph) return db::Money();

  std::int64_t baseUnits = base.money().units();  // ten-thousandths
  double r = rate.number();
  if (!std::isfinite(r) || std::fabs(r) > 1e6) badArgument("the rate is out of range");
  std::int64_t rateUnits = std::llround(r * 10000.0);  // ten-thousandths of a percent

  // VAT in money units = base * rate / 100       = B * R / 1e6
  //                   or base * rate / (100 + rate) = B * R / (1e6 + R)
  i128 num = static_cast<i128>(baseUnits) * rateUnits;
  i128 den = m == s_dph ? 1000000 + static_cast<i128>(rateUnits) : 1000000;
  if (den == 0) badArgument("the rate -100 % leaves no base");
  if (den < 0) {
    num = -num;
    den = -den;
  }
  i128 step = 1;  // money units per step of the result
  if (type != dph_roundtype_not)
    for (int i = d; i < 4; ++i) step *= 10;
  i128 steps = divideRounded(num, den * step, type == dph_roundtype_not ? dph_roundtype_alg : type);
  i128 units = steps * step;
  if (units > INT64_MAX || units < INT64_MIN) badArgument("the VAT does not fit money");
  return db::Money::fromUnits(static_cast<std::int64_t>(units));
}

}  // namespace host::framework
