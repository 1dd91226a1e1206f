// The VAT class `cdph`: the VAT amount of a base at a rate, rounded by the
// host's rounding type, computed exactly on money (no binary fractions).
//
//   framework::cdph vat;
//   db::Money tax = vat.dph(db::Money::parse("1000").value(), 21, {}, framework::dph_roundtype_alg, 2);  // 210.00
#pragma once

#include <string>

#include "host/db/value.h"
#include "host/session/app_object.h"

namespace host::framework {

// The host's VAT calculation modes and rounding types (the host constants
// of the VAT defaults goap).
inline constexpr int ne_dph = VatDefaults::ne_dph;        // no VAT
inline constexpr int bez_dph = VatDefaults::bez_dph;      // the amount is without VAT
inline constexpr int s_dph = VatDefaults::s_dph;          // the amount includes VAT
inline constexpr int dph_roundtype_top = VatDefaults::dph_roundtype_top;  // up (towards +infinity)
inline constexpr int dph_roundtype_not = VatDefaults::dph_roundtype_not;  // none: money's four decimals
inline constexpr int dph_roundtype_bot = VatDefaults::dph_roundtype_bot;  // down (towards -infinity)
inline constexpr int dph_roundtype_alg = VatDefaults::dph_roundtype_alg;  // arithmetic, halves away from zero
static_assert(dph_roundtype_top < dph_roundtype_alg && dph_roundtype_not > dph_roundtype_top &&
              dph_roundtype_bot > dph_roundtype_not && dph_roundtype_alg > dph_roundtype_bot);

class cdph : public db::Object {
 public:
  // The VAT of `base` (money or a number, taken to four decimals) at `rate`
  // percent (up to four decimals). `mode`: null (left out) or bez_dph the
  // base is without VAT, s_dph it includes VAT, ne_dph answers zero.
  // `roundingType`: one of the types above, null for arithmetic. `decimals`:
  // the places to round to, null for 2; above 4 counts as 4, below -8 as -8.
  // Error 11 for an argument of the wrong type or out of range.
  db::Money dph(const db::Value& base, const db::Value& rate, const db::Value& mode = {},
                const db::Value& roundingType = {}, const db::Value& decimals = {}) const;
  std::string className() const override { return "cdph"; }
};

}  // namespace host::framework
