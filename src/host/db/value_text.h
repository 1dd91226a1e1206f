// Pieces of the rendering of values as the report files write them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/db/hostfn.h"
#include "host/db/value.h"

namespace host::db {

// The fewest decimals, 0 to 4, with which a number is exact (the value times
// ten to that power is whole, up to the binary rounding of its last digits),
// else 5. Integers need none; money counts its four stored decimals.
inline int fewestDecimals(const Value& v) {
  if (v.type() == Type::Integer) return 0;
  if (v.type() == Type::Money) {
    std::int64_t u = v.money().units();
    int d = 0;
    for (std::int64_t step = 10000; d < 4 && u % step != 0; step /= 10) ++d;
    return d;
  }
  double x = v.number();
  double scale = 1;
  for (int d = 0; d <= 4; ++d, scale *= 10) {
    const double s = x * scale, a = std::fabs(s);
    // Binary rounding: a billionth of the value, at most a hundredth, and
    // never less than a few units of its last binary place.
    const double slack = std::max(std::min(1e-9 * std::max(1.0, a), 0.01), 4 * (std::nextafter(a, INFINITY) - a));
    if (std::fabs(s - std::round(s)) <= slack) return d;
  }
  return 5;
}

// The text of a field without the blanks around it; "" for a value that is
// no text.
inline std::string trimmedText(const Value& v) { return v.isText() ? fn::allTrim(v.text()) : std::string(); }

// The whole number of a field (rounded); 0 for a value that is no number.
inline std::int64_t wholeNumber(const Value& v) { return v.isNumeric() ? v.integer() : 0; }

// A text as the reports write it: blanks around it removed, then every
// character of code 31 or below dropped (trimming comes first, so a blank
// before a trailing line break stays).
inline std::string cleanText(std::string_view text) {
  std::size_t from = 0, to = text.size();
  while (from < to && text[from] == ' ') ++from;
  while (to > from && text[to - 1] == ' ') --to;
  // Up to the first character to drop the text is taken as it stands.
  std::size_t at = from;
  while (at < to && static_cast<unsigned char>(text[at]) >= 32) ++at;
  std::string out(text.substr(from, at - from));
  if (at == to) return out;
  out.reserve(to - from);
  for (std::size_t i = at; i < to; ++i)
    if (static_cast<unsigned char>(text[i]) >= 32) out += text[i];
  return out;
}

}  // namespace host::db
