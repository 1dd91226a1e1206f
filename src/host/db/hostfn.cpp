#include "host/db/hostfn.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "host/db/text.h"

namespace host::db::fn {

namespace {

// Letters of Windows-1250 outside ASCII that have a case pair: lower, upper.
constexpr std::array<std::pair<char16_t, char16_t>, 40> kCasePairs = {{
    {0x00E1, 0x00C1}, {0x00E2, 0x00C2}, {0x00E4, 0x00C4}, {0x00E7, 0x00C7}, {0x00E9, 0x00C9},
    {0x00EB, 0x00CB}, {0x00ED, 0x00CD}, {0x00EE, 0x00CE}, {0x00F3, 0x00D3}, {0x00F4, 0x00D4},
    {0x00F6, 0x00D6}, {0x00FA, 0x00DA}, {0x00FC, 0x00DC}, {0x00FD, 0x00DD}, {0x0103, 0x0102},
    {0x0105, 0x0104}, {0x0107, 0x0106}, {0x010D, 0x010C}, {0x010F, 0x010E}, {0x0111, 0x0110},
    {0x0119, 0x0118}, {0x011B, 0x011A}, {0x013A, 0x0139}, {0x013E, 0x013D}, {0x0142, 0x0141},
    {0x0144, 0x0143}, {0x0148, 0x0147}, {0x0151, 0x0150}, {0x0155, 0x0154}, {0x0159, 0x0158},
    {0x015B, 0x015A}, {0x015F, 0x015E}, {0x0161, 0x0160}, {0x0163, 0x0162}, {0x0165, 0x0164},
    {0x016F, 0x016E}, {0x0171, 0x0170}, {0x017A, 0x0179}, {0x017C, 0x017B}, {0x017E, 0x017D},
}};

char16_t mapCase(char16_t c, bool toUpper) {
  for (const auto& [lo, up] : kCasePairs) {
    if (toUpper && c == lo) return up;
    if (!toUpper && c == up) return lo;
  }
  return c;
}

// All mapped letters lie in U+00C0..U+017F, which UTF-8 writes in two bytes
// with a lead byte 0xC3..0xC5; everything else is copied as it is.
std::string convertCase(std::string_view s, bool toUpper) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (toUpper && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      else if (!toUpper && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
      r += static_cast<char>(c);
      continue;
    }
    if (c >= 0xC3 && c <= 0xC5 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      auto cp = static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
      char16_t m = mapCase(cp, toUpper);
      r += static_cast<char>(0xC0 | (m >> 6));
      r += static_cast<char>(0x80 | (m & 0x3F));
      ++i;
      continue;
    }
    r += static_cast<char>(c);
  }
  return r;
}

std::string_view fillChar(std::string_view fill) {
  auto f = charPrefix(fill, 1);
  return f.empty() ? std::string_view(" ") : f;
}

std::string repeat(std::string_view unit, std::int64_t n) {
  std::string r;
  if (n <= 0) return r;
  r.reserve(unit.size() * static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) r.append(unit);
  return r;
}

// STR on a number given as its sign and decimal digits (whole part, and the
// fraction digits that follow the point).
std::string formatDecimal(bool negative, std::string whole, std::string frac, std::int64_t width,
                          std::int64_t decimals) {
  if (width <= 0) return {};
  if (decimals < 0) decimals = 0;
  // A text with d decimals is at least d + 2 wide.
  std::int64_t start = std::min(decimals, std::max<std::int64_t>(width - 2, 0));
  for (std::int64_t d = start; d >= 0; --d) {
    auto dd = static_cast<std::size_t>(d);
    std::string digits = whole + frac.substr(0, std::min(dd, frac.size()));
    if (frac.size() < dd) digits.append(dd - frac.size(), '0');
    bool up = frac.size() > dd && frac[dd] >= '5';
    if (up) {
      std::size_t i = digits.size();
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) digits.insert(digits.begin(), '1');
      else ++digits[i - 1];
    }
    std::string intPart = digits.substr(0, digits.size() - dd);
    std::size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !zero ? "-" : "") + intPart;
    if (dd > 0) out += "." + digits.substr(digits.size() - dd);
    if (static_cast<std::int64_t>(out.size()) <= width)
      return std::string(static_cast<std::size_t>(width) - out.size(), ' ') + out;
  }
  return std::string(static_cast<std::size_t>(width), '*');
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::int64_t kMinDay = -719162;  // 0001-01-01
constexpr std::int64_t kMaxDay = 2932896;  // 9999-12-31

int daysInMonth(std::int64_t y, std::int64_t m) {
  static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return len[m - 1];
}

}  // namespace

std::int64_t countOf(double n) {
  if (std::isnan(n)) return 0;
  if (n >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (n <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(n));
}

std::string padR(std::string_view s, std::int64_t n, std::string_view fill) {
  if (n <= 0) return {};
  auto have = static_cast<std::int64_t>(charCount(s));
  if (have >= n) return std::string(charPrefix(s, static_cast<std::size_t>(n)));
  return std::string(s) + repeat(fillChar(fill), n - have);
}

std::string padL(std::string_view s, std::int64_t n, std::string_view fill) {
  if (n <= 0) return {};
  auto have = static_cast<std::int64_t>(charCount(s));
  if (have >= n) return std::string(charPrefix(s, static_cast<std::size_t>(n)));
  return repeat(fillChar(fill), n - have) + std::string(s);
}

std::string allTrim(std::string_view s) { return trimBoth(s); }
std::string lTrim(std::string_view s) { return trimLeft(s); }
std::string rTrim(std::string_view s) { return trimRight(s); }

std::string left(std::string_view s, std::int64_t n) {
  if (n <= 0) return {};
  return std::string(charPrefix(s, static_cast<std::size_t>(n)));
}

std::string right(std::string_view s, std::int64_t n) {
  if (n <= 0) return {};
  auto have = static_cast<std::int64_t>(charCount(s));
  if (n >= have) return std::string(s);
  return std::string(s.substr(charPrefix(s, static_cast<std::size_t>(have - n)).size()));
}

std::string substr(std::string_view s, std::int64_t start, std::optional<std::int64_t> len) {
  if (start < 1 || (len && *len <= 0)) return {};
  auto have = static_cast<std::int64_t>(charCount(s));
  if (start > have) return {};
  auto rest = s.substr(charPrefix(s, static_cast<std::size_t>(start - 1)).size());
  if (!len) return std::string(rest);
  return std::string(charPrefix(rest, static_cast<std::size_t>(*len)));
}

std::string strTran(std::string_view s, std::string_view find, std::string_view repl) {
  if (find.empty()) return std::string(s);
  std::string r;
  std::size_t pos = 0;
  for (;;) {
    auto hit = s.find(find, pos);
    if (hit == std::string_view::npos) break;
    r.append(s.substr(pos, hit - pos));
    r.append(repl);
    pos = hit + find.size();
  }
  r.append(s.substr(pos));
  return r;
}

std::string textMinus(std::string_view a, std::string_view b) {
  std::string head = trimRight(a);
  std::size_t blanks = a.size() - head.size();
  head.append(b);
  head.append(blanks, ' ');
  return head;
}

std::string upper(std::string_view s) { return convertCase(s, true); }
std::string lower(std::string_view s) { return convertCase(s, false); }

std::string str(double n, std::int64_t width, std::int64_t decimals) {
  if (width <= 0) return {};
  if (!std::isfinite(n)) return std::string(static_cast<std::size_t>(width), '*');
  // The shortest decimal text that reads back as n, so that 2.345 rounds as
  // the 2.345 it was written as and not as its binary neighbour 2.34499...
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(n), std::chars_format::fixed);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  auto dot = text.find('.');
  std::string whole(text.substr(0, dot));
  std::string frac(dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1));
  return formatDecimal(std::signbit(n), std::move(whole), std::move(frac), width, decimals);
}

std::string str(std::int64_t n, std::int64_t width, std::int64_t decimals) {
  auto mag = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  return formatDecimal(n < 0, std::to_string(mag), {}, width, decimals);
}

double pow10(int n) {
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                                   1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
  return n >= 0 && n <= 20 ? kPowers[n] : std::pow(10.0, n);
}

double round(double n, int decimals) {
  double p = pow10(decimals);
  double r = std::round(n * p) / p;
  return r == 0.0 ? 0.0 : r;
}

double val(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string num;
  std::size_t b = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  num.append(b == i ? "0" : s.substr(b, i - b));
  bool any = b != i;
  if (i < s.size() && s[i] == '.') {
    std::size_t f = ++i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i > f) {
      num += '.';
      num.append(s.substr(f, i - f));
      any = true;
    }
  }
  if (!any) return 0.0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    std::size_t d = e;
    while (d < s.size() && isDigit(s[d])) ++d;
    if (d > e) num.append(s.substr(i, d - i));
  }
  double v = 0.0;
  auto res = std::from_chars(num.data(), num.data() + num.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    bool tiny = num.find("e-") != std::string::npos || num.find("E-") != std::string::npos;
    v = tiny ? 0.0 : HUGE_VAL;
  }
  if (v == 0.0) return 0.0;
  return negative ? -v : v;
}

bool emptyText(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

bool looksLikeDateTime(std::string_view s) { return s.size() >= 16 && (s[10] == ' ' || s[10] == 'T'); }

std::optional<Date> parseDate(std::string_view s) {
  if (looksLikeDateTime(s)) {
    auto t = DateTime::parseIso(s);
    if (!t) return std::nullopt;
    return t->date();
  }
  return Date::parseIso(s);
}

std::optional<DateTime> parseDateTime(std::string_view s) { return DateTime::parseIso(s); }

std::optional<Date> makeDate(std::int64_t y, std::int64_t m, std::int64_t d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
  return Date::ymd(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

Date goMonth(Date d, std::int64_t n) {
  if (d.isEmpty()) return d;
  constexpr std::int64_t kSpan = 10000 * 12;
  if (n > kSpan || n < -kSpan) return Date();
  std::int64_t total = std::int64_t{d.year()} * 12 + (d.month() - 1) + n;
  std::int64_t y = total / 12, m = total % 12 + 1;
  if (y < 1 || y > 9999) return Date();
  std::int64_t day = std::min<std::int64_t>(d.day(), daysInMonth(y, m));
  return Date::ymd(static_cast<int>(y), static_cast<int>(m), static_cast<int>(day));
}

std::optional<Date> addDays(Date d, std::int64_t n) {
  if (d.isEmpty()) return d;
  if (n > kMaxDay - kMinDay || n < kMinDay - kMaxDay) return std::nullopt;
  std::int64_t r = std::int64_t{d.days()} + n;
  if (r < kMinDay || r > kMaxDay) return std::nullopt;
  return Date::fromDays(static_cast<std::int32_t>(r));
}

std::optional<DateTime> addSeconds(DateTime t, std::int64_t n) {
  if (t.isEmpty()) return t;
  constexpr std::int64_t lo = kMinDay * 86400, hi = kMaxDay * 86400 + 86399;
  if (n > hi - lo || n < lo - hi) return std::nullopt;
  std::int64_t r = t.seconds() + n;
  if (r < lo || r > hi) return std::nullopt;
  return DateTime::fromSeconds(r);
}

std::string ttocCompact(DateTime t) {
  if (t.isEmpty()) return std::string(14, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.hour(), t.minute(), t.second());
  return t.date().dtos() + buf;
}

std::optional<std::string> bintoc(std::int64_t n) {
  if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  const std::uint32_t u = static_cast<std::uint32_t>(static_cast<std::int32_t>(n)) ^ 0x80000000u;
  std::string r;
  r.reserve(8);
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned cp = 0x100u + ((u >> shift) & 0xFFu);
    r += static_cast<char>(0xC0u | (cp >> 6));
    r += static_cast<char>(0x80u | (cp & 0x3Fu));
  }
  return r;
}

}  // namespace host::db::fn
