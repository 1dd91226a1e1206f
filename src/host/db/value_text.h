// Pieces of the rendering of values as the report files write them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

namespace textscan {
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull, kBlanks = kOnes * ' ';
inline std::uint64_t word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// Whether one of the eight bytes is below 32 (bytes of 0x80 and above never are).
inline bool hasControl(std::uint64_t w) { return ((w - kOnes * 32) & ~w & kHighs) != 0; }
}  // namespace textscan

// A text as the reports write it: blanks around it removed, then every
// character of code 31 or below dropped (trimming comes first, so a blank
// before a trailing line break stays), appended to `out`. Read eight bytes
// at a time where they are all blanks, or none of them is to be dropped.
inline void appendCleanText(std::string& out, std::string_view text) {
  using namespace textscan;
  const char* p = text.data();
  std::size_t from = 0, to = text.size();
  while (to - from >= 8 && word(p + to - 8) == kBlanks) to -= 8;
  while (to > from && p[to - 1] == ' ') --to;
  while (to - from >= 8 && word(p + from) == kBlanks) from += 8;
  while (from < to && p[from] == ' ') ++from;
  // Up to the first character to drop the text is taken as it stands.
  std::size_t at = from;
  while (to - at >= 8 && !hasControl(word(p + at))) at += 8;
  while (at < to && static_cast<unsigned char>(p[at]) >= 32) ++at;
  out.append(p + from, at - from);
  for (std::size_t i = at; i < to; ++i)
    if (static_cast<unsigned char>(p[i]) >= 32) out += p[i];
}

// The same as a text of its own.
inline std::string cleanText(std::string_view text) {
  std::string out;
  appendCleanText(out, text);
  return out;
}

}  // namespace host::db
