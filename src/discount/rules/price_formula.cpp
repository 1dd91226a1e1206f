// The price formula of a variant (price kind 6): an arithmetic expression
// over the fields of the record a part is priced from, read by the host
// layer's arithmetic and never run as code.
#include <string>
#include <vector>

#include "discount/rules/engine_state.h"
#include "discount/rules/price_kind.h"
#include "host/db/arith.h"

namespace discount {

namespace {

// The name under which the record is offered to formulas.
constexpr std::string_view kRecordName = "goSklPol";

// A field as written: "scena" or "goSklPol.scena" (any case); nullopt for
// any other prefix.
std::optional<std::string_view> fieldOf(std::string_view written) {
  const auto dot = written.find('.');
  if (dot == std::string_view::npos) return written;
  if (db::lowerName(written.substr(0, dot)) != db::lowerName(kRecordName)) return std::nullopt;
  return written.substr(dot + 1);
}

}  // namespace

std::optional<double> priceByFormula(const std::string& formula, const db::Bag& record) {
  std::vector<std::string> fields;
  try {
    auto expr = db::ArithmeticExpr::compile(formula, [&](std::string_view written) -> std::optional<int> {
      auto field = fieldOf(written);
      if (!field || !record.has(*field)) return std::nullopt;
      fields.emplace_back(*field);
      return static_cast<int>(fields.size() - 1);
    });
    return expr.eval([&](int slot) { return record.get(fields[static_cast<std::size_t>(slot)]); });
  } catch (const db::ArithmeticError&) {
    return std::nullopt;  // a formula that does not read, or gives no number, counts as absent
  }
}

std::optional<double> EngineState::cena_vzorcem(const std::string& formula, const db::Bag& record) {
  return priceByFormula(formula, record);
}

}  // namespace discount
