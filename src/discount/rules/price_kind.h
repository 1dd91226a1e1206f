// The issue price of a part by a variant: the variant's price kind
// (vzk_d_ceny) chooses one of the record's prices, or its formula (kind 6,
// vzk_def_ce), or, for any other kind, the variant's order type (tzk_tzk)
// does. The discount engine and the part-reservation services price by it.
//
//   std::optional<double> formula;
//   if (kind == discount::kFormulaPriceKind) formula = discount::priceByFormula("goSklPol.scena * 1.5", *record);
//   db::Money price = discount::priceByKind(*record, kind, orderType, formula);
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/db/value.h"

namespace discount {

inline constexpr int kFormulaPriceKind = 6;

// The price of the record: kind 1 scena, 2 sgcena, 3 sprocena, 4 socena, 6
// the formula's value when it has one; otherwise by the order type: 1
// (service) sprocena, 2 (warranty) sgcena, 9 (sales) socena, any other
// scena. A missing or non-numeric price field counts as 0.
db::Money priceByKind(const db::Bag& record, std::int64_t kind, std::int64_t orderType,
                      const std::optional<double>& formula);

// The value of a price formula over the record's fields (named as written,
// or as goSklPol.<field>), through the host layer's arithmetic: numbers,
// fields, + - * /, parentheses and nothing else. nullopt when the formula
// does not read, names a field the record lacks, or gives no number; it is
// never run as code.
std::optional<double> priceByFormula(const std::string& formula, const db::Bag& record);

}  // namespace discount
