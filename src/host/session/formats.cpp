/*
 * Writes dates, times, numbers and money as text and reads dates and times back, following the
 * settings in a Formats. orderOf reduces the many date styles to three field orders, which the
 * writers, the format patterns and the reader share. ctod and ctot trim the text and let readDate
 * take the date, then look at what follows it; text that does not parse gives an empty value, not
 * an error. The overloads without a Formats use currentFormats.
 */
#include "host/session/formats.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/db/hostfn.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace host {

namespace {

enum class Order { Dmy, Mdy, Ymd };

Order orderOf(DateStyle s) {
  switch (s) {
    case DateStyle::American:
    case DateStyle::Usa:
    case DateStyle::Mdy: return Order::Mdy;
    case DateStyle::Ansi:
    case DateStyle::Japan:
    case DateStyle::Taiwan:
    case DateStyle::Ymd: return Order::Ymd;
    // The remaining styles, among them British, French, German, Italian and Dmy, put the day
    // first.
    default: return Order::Dmy;
  }
}

std::string twoDigits(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

std::string trimmed(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The date at the start of s (after the caller trimmed it); pos is moved past it.
std::optional<db::Date> readDate(std::string_view s, std::size_t& pos, const Formats& f) {
  std::string mark = f.dateMark();
  // The common separators are accepted whatever the style, and each is checked on its own, so
  // "5.3/2024" reads like "5.3.2024".
  auto isSep = [&](char c) { return c == '.' || c == '/' || c == '-' || (!mark.empty() && c == mark[0]); };
  int parts[3];
  int digits[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= s.size() || !isSep(s[pos])) return std::nullopt;
      ++pos;
    }
    int n = 0, d = 0;
    // The limit of five digits keeps n small; a year of five digits is still read here and then
    // refused by the check of its length.
    while (pos < s.size() && isDigit(s[pos]) && d < 5) {
      n = n * 10 + (s[pos] - '0');
      ++pos;
      ++d;
    }
    if (d == 0) return std::nullopt;
    parts[i] = n;
    digits[i] = d;
  }
  int y, m, d, yDigits;
  // The fields are assigned by the style's order, and the day and month may have at most two
  // digits, so "2024-03-05" is refused under a day-first style.
  switch (orderOf(f.date)) {
    case Order::Dmy: d = parts[0], m = parts[1], y = parts[2], yDigits = digits[2];
      if (digits[0] > 2 || digits[1] > 2) return std::nullopt;
      break;
    case Order::Mdy: m = parts[0], d = parts[1], y = parts[2], yDigits = digits[2];
      if (digits[0] > 2 || digits[1] > 2) return std::nullopt;
      break;
    default: y = parts[0], m = parts[1], d = parts[2], yDigits = digits[0];
      if (digits[1] > 2 || digits[2] > 2) return std::nullopt;
      break;
  }
  // Two-digit years turn at 50: 49 becomes 2049 and 50 becomes 1950. Years of one, three or five
  // digits are refused.
  if (yDigits == 2)
    y += y < 50 ? 2000 : 1900;
  else if (yDigits != 4)
    return std::nullopt;
  auto date = db::fn::makeDate(y, m, d);
  // The second check refuses the year 0000, which passes the test for four digits.
  if (!date || y < 1) return std::nullopt;
  return date;
}

// True when the whole text is the blank pattern of an empty date or date-time
// (blanks and separators only).
bool blankPattern(std::string_view s) {
  for (char c : s)
    if (isDigit(c) || std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::optional<DateStyle> Formats::styleByName(std::string_view name) {
  std::string n = db::upperName(trimmed(name));
  static const std::pair<const char*, DateStyle> names[] = {
      {"AMERICAN", DateStyle::American}, {"ANSI", DateStyle::Ansi},     {"BRITISH", DateStyle::British},
      {"FRENCH", DateStyle::French},     {"GERMAN", DateStyle::German}, {"ITALIAN", DateStyle::Italian},
      {"JAPAN", DateStyle::Japan},       {"TAIWAN", DateStyle::Taiwan}, {"USA", DateStyle::Usa},
      {"MDY", DateStyle::Mdy},           {"DMY", DateStyle::Dmy},       {"YMD", DateStyle::Ymd},
  };
  for (const auto& [k, v] : names)
    if (n == k) return v;
  return std::nullopt;
}

std::string Formats::dateMark() const {
  // Only the first character of a mark set by hand counts, as readDate compares single characters;
  // the style's own mark applies when none is set.
  if (!mark.empty()) return mark.substr(0, 1);
  switch (date) {
    case DateStyle::Ansi:
    case DateStyle::German: return ".";
    case DateStyle::Italian:
    case DateStyle::Usa: return "-";
    default: return "/";
  }
}

std::string Formats::dateFormat() const {
  std::string m = dateMark();
  std::string yy = century ? "YYYY" : "YY";
  switch (orderOf(date)) {
    case Order::Dmy: return "DD" + m + "MM" + m + yy;
    case Order::Mdy: return "MM" + m + "DD" + m + yy;
    default: return yy + m + "MM" + m + "DD";
  }
}

std::string Formats::dateTimeFormat() const {
  std::string t = hours == 12 ? "hh:MM" : "HH:MM";
  if (seconds) t += ":SS";
  if (hours == 12) t += " AM";
  return dateFormat() + " " + t;
}

const Formats& currentFormats() {
  // Static because a reference to it is returned; it serves as long as there is no host or the
  // host has no goVC.
  static const Formats defaults;
  auto* h = currentHost();
  if (h && h->goVC) return h->goVC->formats();
  return defaults;
}

std::string dtoc(db::Date d, const Formats& f) {
  std::string m = f.dateMark();
  // An empty date keeps its separators and has blanks for digits, so it is as wide as a real one:
  // "  .  .    " under the German style with century on. ctod reads that pattern back as empty.
  std::string dd = "  ", mm = "  ", yy = f.century ? "    " : "  ";
  if (!d.isEmpty()) {
    dd = twoDigits(d.day());
    mm = twoDigits(d.month());
    char b[8];
    if (f.century)
      std::snprintf(b, sizeof b, "%04d", d.year());
    else
      std::snprintf(b, sizeof b, "%02d", d.year() % 100);
    yy = b;
  }
  switch (orderOf(f.date)) {
    case Order::Dmy: return dd + m + mm + m + yy;
    case Order::Mdy: return mm + m + dd + m + yy;
    default: return yy + m + mm + m + dd;
  }
}

std::string dtoc(db::Date d) { return dtoc(d, currentFormats()); }

db::Date ctod(std::string_view text, const Formats& f) {
  std::string s = trimmed(text);
  if (s.empty() || blankPattern(s)) return {};
  std::size_t pos = 0;
  auto d = readDate(s, pos, f);
  // Anything left after the date makes the whole text invalid, so a date followed by a time gives
  // an empty date here; ctot is the one that reads both.
  if (!d || pos != s.size()) return {};
  return *d;
}

db::Date ctod(std::string_view text) { return ctod(text, currentFormats()); }

std::string ttoc(db::DateTime t, const Formats& f) {
  bool twelve = f.hours == 12;
  if (t.isEmpty()) {
    // Blanks stand in for the hour and minute, and below for the seconds and the AM or PM, so the
    // text is as wide as that of a filled value.
    std::string r = dtoc(db::Date(), f) + "   :  ";
    if (f.seconds) r += ":  ";
    if (twelve) r += "   ";
    return r;
  }
  int h = t.hour();
  std::string suffix;
  if (twelve) {
    suffix = h < 12 ? " AM" : " PM";
    // Maps 0 to 12 AM, 12 to 12 PM and 13 to 1 PM; the suffix has to be chosen first, while h is
    // still the 24-hour value.
    h %= 12;
    if (h == 0) h = 12;
  }
  std::string r = dtoc(t.date(), f) + " " + twoDigits(h) + ":" + twoDigits(t.minute());
  if (f.seconds) r += ":" + twoDigits(t.second());
  return r + suffix;
}

std::string ttoc(db::DateTime t) { return ttoc(t, currentFormats()); }

db::DateTime ctot(std::string_view text, const Formats& f) {
  std::string s = trimmed(text);
  if (s.empty() || blankPattern(s)) return {};
  std::size_t pos = 0;
  auto d = readDate(s, pos, f);
  if (!d) return {};
  // A date alone is valid and gets no time of its own.
  if (pos == s.size()) return db::DateTime::of(*d);
  if (s[pos] != ' ') return {};
  while (pos < s.size() && s[pos] == ' ') ++pos;
  int fields[3] = {0, 0, 0};
  int n = 0;
  while (n < 3) {
    int v = 0, digits = 0;
    // Takes up to three digits so that a field that is too long is noticed and refused below, not
    // cut after two.
    while (pos < s.size() && isDigit(s[pos]) && digits < 3) {
      v = v * 10 + (s[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 2) return {};
    fields[n++] = v;
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      continue;
    }
    break;
  }
  // An hour alone is not a time; the seconds may be missing and then stay 0.
  if (n < 2) return {};
  while (pos < s.size() && s[pos] == ' ') ++pos;
  std::string rest = db::upperName(s.substr(pos));
  int h = fields[0];
  // The suffix is accepted whatever f.hours says. With it the hour must be 1 to 12: 12 AM becomes
  // 0, 12 PM stays 12 and 1 PM becomes 13.
  if (rest == "AM" || rest == "PM") {
    if (h < 1 || h > 12) return {};
    if (rest == "AM" && h == 12) h = 0;
    if (rest == "PM" && h != 12) h += 12;
  } else if (!rest.empty()) {
    return {};
  }
  // Checked after the conversion, so it covers 24-hour input and hours with a suffix alike.
  if (h > 23 || fields[1] > 59 || fields[2] > 59) return {};
  return db::DateTime::of(*d, h, fields[1], fields[2]);
}

db::DateTime ctot(std::string_view text) { return ctot(text, currentFormats()); }

namespace {

// Digits of |n| rounded half away from zero to the decimals: whole part and
// fraction, as text.
std::pair<std::string, std::string> splitNumber(double n, int decimals, bool& negative) {
  if (decimals < 0) decimals = 0;
  // Works on the absolute value, so the sign is decided apart from the digits; the padding to the
  // width of 40 is trimmed off.
  std::string s = db::fn::allTrim(db::fn::str(std::fabs(n), 40, decimals));
  // A value that rounds to zero has no sign.
  bool nonzero = false;
  for (char c : s)
    if (c >= '1' && c <= '9') nonzero = true;
  // For example -0.004 with two decimals gives the digits 0.00 and therefore no minus.
  negative = n < 0 && nonzero;
  auto dot = s.find('.');
  if (dot == std::string::npos) return {s, std::string(static_cast<std::size_t>(decimals), '0')};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

}  // namespace

std::string numberText(double n, int decimals, const Formats& f) {
  bool negative = false;
  auto [whole, frac] = splitNumber(n, decimals, negative);
  std::string r = negative ? "-" : "";
  r += whole;
  // The decimal point of the settings replaces the "." found by splitNumber; zero or negative
  // decimals give the whole part alone.
  if (decimals > 0) r += f.point + frac;
  return r;
}

std::string numberText(double n, int decimals) { return numberText(n, decimals, currentFormats()); }

std::string currencyText(db::Money m, const Formats& f) {
  // Rounded before the sign is read, so an amount that rounds to zero gets no minus.
  db::Money r = m.round(2);
  std::int64_t units = r.units();
  bool negative = units < 0;
  // Adding 1 before negating avoids overflow for the lowest 64-bit value, which has no positive
  // counterpart; the 1 is given back in unsigned arithmetic.
  std::uint64_t a = negative ? static_cast<std::uint64_t>(-(units + 1)) + 1 : static_cast<std::uint64_t>(units);
  // Units are ten-thousandths: 12345600 gives 1234 whole and a rest of 5600, which is 56 cents.
  std::uint64_t whole = a / 10000;
  std::uint64_t cents = (a % 10000) / 100;
  std::string digits = std::to_string(whole);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A blank goes in wherever a multiple of three digits remains: "1234" becomes "1 234" and
    // "1234567" becomes "1 234 567". The test for i > 0 prevents a leading blank in "123".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  std::string amount = (negative ? "-" : "") + grouped + f.point + twoDigits(static_cast<int>(cents));
  if (f.currencySymbol.empty()) return amount;
  return f.currencyLeft ? f.currencySymbol + " " + amount : amount + " " + f.currencySymbol;
}

std::string currencyText(db::Money m) { return currencyText(m, currentFormats()); }

void setExact(db::DataSession& ds, bool on) { ds.setExact(on); }

}  // namespace host
