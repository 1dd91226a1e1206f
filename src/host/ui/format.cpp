/*
 * Turns database values into the text a control shows, and typed text back into values.
 * displayText switches on the value's type and hands dates to formatDate and masked numbers to
 * applyNumericMask. parseInput switches on the type of a sample value and uses parseDate for dates
 * and for the date half of a date-time. Text that cannot be read comes back as nullopt, which
 * callers must keep apart from an empty date. The only shared state is the currency setting, which
 * displayText reads at each call that has the $ code.
 */
#include "host/ui/format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/db/hostfn.h"

namespace host::ui {

namespace {

bool isDigitPlace(char c) { return c == '9' || c == '#'; }

bool allOf(std::string_view s, std::string_view chars) {
  return s.find_first_not_of(chars) == std::string_view::npos;
}

// Accepts one to four digits and nothing else, so signs and inner blanks fail and strtol cannot
// overflow. The copy into a string supplies the terminating null that strtol needs.
std::optional<long> readInt(std::string_view s) {
  if (s.empty() || s.size() > 4 || !allOf(s, "0123456789")) return std::nullopt;
  return std::strtol(std::string(s).c_str(), nullptr, 10);
}

}  // namespace

std::string formatDate(db::Date d) {
  if (d.isEmpty()) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day(), d.month(), d.year());
  return buf;
}

std::optional<db::Date> parseDate(std::string_view text) {
  std::string t = db::fn::allTrim(text);
  // An empty string passes allOf too, so blank input ends here as the empty date and not as an
  // error.
  if (allOf(t, " ./-")) return db::Date();
  if (auto iso = db::Date::parseIso(t); iso && t.size() == 10 && t[4] == '-') return iso;
  std::string_view s = t;
  std::optional<long> part[3];
  for (int i = 0; i < 3; ++i) {
    // The first two parts end at a separator; the third takes all the rest, so a further separator
    // lands in it and readInt rejects it.
    auto sep = i < 2 ? s.find_first_of("./") : std::string_view::npos;
    if (i < 2 && sep == std::string_view::npos) return std::nullopt;
    part[i] = readInt(db::fn::allTrim(s.substr(0, sep)));
    if (!part[i]) return std::nullopt;
    s = i < 2 ? s.substr(sep + 1) : std::string_view{};
  }
  long year = *part[2];
  // The digits are counted in the text because the number has lost its leading zeros: "26" becomes
  // 2026 and "76" becomes 1976, while "0026" is passed on as 26.
  std::size_t yearDigits = db::fn::allTrim(t.substr(t.find_last_of("./") + 1)).size();
  if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;
  return db::fn::makeDate(year, *part[1], *part[0]);
}

std::string applyNumericMask(double n, std::string_view mask) {
  std::string out(mask);
  auto point = mask.find('.');
  std::size_t intEnd = point == std::string_view::npos ? mask.size() : point;
  int intPlaces = 0;
  int decPlaces = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!isDigitPlace(mask[i])) continue;
    (i < intEnd ? intPlaces : decPlaces)++;
  }
  double scale = std::pow(10.0, decPlaces);
  // std::round takes halves away from zero: 0.005 with two decimals scales to 0.5, rounds to 1 and
  // gives 0.01.
  double rounded = std::round(std::fabs(n) * scale) / scale;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decPlaces, rounded);
  std::string digits = buf;
  std::string intDigits = digits.substr(0, digits.find('.'));
  std::string decDigits = decPlaces > 0 ? digits.substr(digits.find('.') + 1) : std::string();
  // Testing the rounded value keeps a minus off a zero: -0.001 under "9.99" shows "0.00".
  bool negative = n < 0 && rounded != 0;
  if (negative) intDigits.insert(intDigits.begin(), '-');
  // The minus uses up a digit place, so -15 fits "999" but -100 needs four places and turns into
  // "***".
  if (static_cast<int>(intDigits.size()) > intPlaces) {
    for (char& c : out)
      if (isDigitPlace(c)) c = '*';
    return out;
  }
  // Whole part, from the point leftwards.
  int next = static_cast<int>(intDigits.size()) - 1;
  // Ends up as the index of the highest digit written. For 450 in "99 999.99" the digits go to 5,
  // 4 and 3, so it is 3 and the places at 0 and 1 are blanked.
  std::size_t leftmostUsed = intEnd;
  for (std::size_t i = intEnd; i-- > 0;) {
    if (!isDigitPlace(mask[i])) continue;
    if (next >= 0) {
      out[i] = intDigits[static_cast<std::size_t>(next--)];
      leftmostUsed = i;
    } else {
      out[i] = ' ';
    }
  }
  // Separators and blanks among the unused leading digit places.
  bool unusedToTheLeft = false;
  // Only separators after an unused digit place are blanked, so literals in front of the first
  // place stay. With 12 in "9,999" the comma at 1 follows the unused place at 0 and gives "   12".
  for (std::size_t i = 0; i < leftmostUsed; ++i) {
    if (isDigitPlace(mask[i])) unusedToTheLeft = true;
    else if (unusedToTheLeft && (mask[i] == ',' || mask[i] == ' ')) out[i] = ' ';
  }
  std::size_t d = 0;
  for (std::size_t i = intEnd; i < mask.size(); ++i)
    if (isDigitPlace(mask[i])) out[i] = d < decDigits.size() ? decDigits[d++] : '0';
  return out;
}

// Returns a reference to the one instance, built with the struct's defaults on first use;
// assigning through it changes what later displayText calls show.
CurrencyFormat& currencyFormat() {
  static CurrencyFormat f;
  return f;
}

bool hasFormatCode(std::string_view format, char code) {
  // The casts matter because toupper is undefined for negative char values, which bytes of UTF-8
  // text can be.
  for (char c : format)
    if (std::toupper(static_cast<unsigned char>(c)) == std::toupper(static_cast<unsigned char>(code))) return true;
  return false;
}

std::string displayText(const db::Value& v, std::string_view format, std::string_view inputMask) {
  bool blankZero = hasFormatCode(format, 'Z');
  switch (v.type()) {
    case db::Type::Null: return ".NULL.";
    case db::Type::Text:
    case db::Type::Memo: {
      std::string s = v.text();
      if (hasFormatCode(format, 'T')) s = db::fn::allTrim(s);
      // The emptiness test is needed because allOf is true for an empty mask, which would put all
      // unmasked text in upper case.
      if (hasFormatCode(format, '!') || (!inputMask.empty() && allOf(inputMask, "!"))) s = db::fn::upper(s);
      return s;
    }
    case db::Type::Number:
    case db::Type::Integer:
    case db::Type::Money: {
      // Comes before the mask and the currency symbol, so a blanked zero shows neither mask
      // literals nor a symbol.
      if (blankZero && v.number() == 0) return {};
      std::string s;
      if (!inputMask.empty()) {
        s = applyNumericMask(v.number(), inputMask);
      } else if (v.type() == db::Type::Money) {
        // Two decimals, four when the money has them.
        s = v.money().toString();
        // Cuts the last two of four decimals when both are zero: "450.0000" becomes "450.00",
        // while "1.2345" stays whole.
        if (s.size() > 2 && s.compare(s.size() - 2, 2, "00") == 0) s.resize(s.size() - 2);
      } else {
        s = v.toString();
      }
      // The symbol is added after masking, so it takes no digit place and lies outside the mask's
      // width. No blank is put between them; a symbol that wants one must contain it.
      if (hasFormatCode(format, '$')) {
        const CurrencyFormat& cf = currencyFormat();
        s = cf.right ? s + cf.symbol : cf.symbol + s;
      }
      return s;
    }
    case db::Type::Logical: return v.logical() ? ".T." : ".F.";
    case db::Type::Date: return formatDate(v.date());
    case db::Type::DateTime: {
      auto t = v.dateTime();
      if (t.isEmpty()) return {};
      char buf[16];
      std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", t.hour(), t.minute(), t.second());
      return formatDate(t.date()) + buf;
    }
    case db::Type::Object: return v.toString();
  }
  return {};
}

std::optional<db::Value> parseInput(std::string_view text, const db::Value& like, std::string_view inputMask) {
  switch (like.type()) {
    case db::Type::Date: {
      auto d = parseDate(text);
      if (!d) return std::nullopt;
      return db::Value(*d);
    }
    case db::Type::DateTime: {
      std::string t = db::fn::allTrim(text);
      // The colon is in this set so that an unfilled date and time picture also reads as empty.
      if (allOf(t, " ./-:")) return db::Value(db::DateTime());
      auto space = t.find(' ');
      // Without a blank, space is npos and substr takes the whole text, so a date alone gets the
      // time 00:00:00.
      auto d = parseDate(t.substr(0, space));
      if (!d) return std::nullopt;
      int hms[3] = {0, 0, 0};
      if (space != std::string::npos) {
        std::string_view rest = std::string_view(t).substr(space + 1);
        // Parts that were not typed keep their zero: "10:30" gives 10, 30, 0.
        for (int i = 0; i < 3 && !rest.empty(); ++i) {
          auto colon = rest.find(':');
          auto part = readInt(db::fn::allTrim(rest.substr(0, colon)));
          if (!part) return std::nullopt;
          hms[i] = static_cast<int>(*part);
          rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
      }
      // Upper limits are enough, since readInt lets no sign through.
      if (hms[0] > 23 || hms[1] > 59 || hms[2] > 59) return std::nullopt;
      return db::Value(db::DateTime::of(*d, hms[0], hms[1], hms[2]));
    }
    case db::Type::Number:
    case db::Type::Integer:
    case db::Type::Money: {
      // Keep the sign, digits and the decimal point; a comma counts as the
      // point only when the mask has no comma of its own and no point was typed.
      bool commaIsSeparator = inputMask.find(',') != std::string_view::npos || text.find('.') != std::string_view::npos;
      std::string s;
      for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') s += c;
        else if (c == ',' && !commaIsSeparator) s += '.';
      }
      if (s.empty()) s.push_back('0');
      char* end = nullptr;
      double n = std::strtod(s.c_str(), &end);
      // strtod must consume the whole string: "1-2" stops at the minus and is refused, as is a
      // lone "-".
      if (end == s.c_str() || *end != '\0') return std::nullopt;
      // Rounds to the nearest whole number, halves away from zero, so 42.6 becomes 43.
      if (like.type() == db::Type::Integer) return db::Value(static_cast<std::int64_t>(std::llround(n)));
      if (like.type() == db::Type::Money) return db::Value(db::Money::fromDouble(n));
      return db::Value(n);
    }
    case db::Type::Logical: {
      std::string t = db::fn::upper(db::fn::allTrim(text));
      if (t == "T" || t == "Y" || t == ".T." || t == ".Y.") return db::Value(true);
      // Blank text counts as false here and not as unreadable.
      if (t == "F" || t == "N" || t == ".F." || t == ".N." || t.empty()) return db::Value(false);
      return std::nullopt;
    }
    // Built through memo() so that the result keeps the memo kind; the text is not trimmed.
    case db::Type::Memo: return db::Value::memo(std::string(text));
    case db::Type::Null:
    case db::Type::Text:
    case db::Type::Object: return db::Value(std::string(text));
  }
  return std::nullopt;
}

}  // namespace host::ui
