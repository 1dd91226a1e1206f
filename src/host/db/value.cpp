/*
 * Implements the engine's values: money in ten-thousandths, dates as day counts, date-times as
 * seconds, a tagged value over these, and two containers, a bag of named values and a collection
 * with optional keys. A value's accessors convert between related types and raise a type mismatch
 * for the rest. Bags of one shape share a block of names, which is copied before a shared one is
 * changed; large blocks get a hash index. A row bag hands its list of values to a pool of its
 * thread when it is destroyed, and later rows of that shape can take it from there.
 */
#include "host/db/value.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/db/error.h"

namespace host::db {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
constexpr std::int32_t daysFromCivil(int y, int m, int d) {
  // January and February count to the year before, which puts the leap day at the end of a year:
  // 2024-02-29 becomes day 365 (from 0) of the year that began in March 2023.
  y -= m <= 2;
  // Division rounds towards zero, so a negative year is moved down first: -1 gives (-1 - 399) /
  // 400 = -1, not 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01, era is 4 and doe 135080: 584388 + 135080 - 719468
  // = 0.
  return era * 146097 + static_cast<int>(doe) - 719468;
}

struct Civil {
  int y, m, d;
};

// The inverse of daysFromCivil, with the same years that start in March.
constexpr Civil civilFromDays(std::int32_t z) {
  z += 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last day of an era, 146096, gives (146096
  // - 100 + 4 - 1) / 365 = 399; without the last term it would give 400, a year too many.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int y = static_cast<int>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // mp counts months from March (0), so 10 and 11 are January and February, which belong to the
  // next calendar year.
  return {y + (m <= 2), static_cast<int>(m), static_cast<int>(d)};
}

bool validYmd(int y, int m, int d) {
  // The bound on the year keeps a date that passes this check within the four digits iso() and
  // dtos() write for it.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int max = len[m - 1];
  // 2000 and 2024 have a 29 February, 1900 has none.
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
  return d <= max;
}

// Takes digits alone, without sign or blank, and leaves `out` as it was on failure. Callers pass
// pieces of two or four digits, so the int cannot overflow.
bool parseDigits(std::string_view s, int& out) {
  if (s.empty()) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Being noreturn, it can end an accessor that has no value to return.
[[noreturn]] void mismatch(const char* wanted) {
  throw Error(err::kTypeMismatch, std::string("Data type mismatch: ") + wanted + " expected");
}

std::string formatNumber(double d) {
  if (std::isnan(d)) return "NaN";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10f", d);
  std::string s(buf);
  auto dot = s.find('.');
  // Zeros are cut only behind a decimal point, so 100 stays "100" while 2.5000000000 becomes "2.5"
  // and 3.0000000000 becomes "3".
  if (dot != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative number such as -0.00000000001 rounds to "-0.0000000000" and would be left as
  // "-0".
  if (s == "-0") s = "0";
  return s;
}

// Types of one rank compare by content, as the three numeric types and the two text types do;
// values of different ranks are ordered by rank alone, nulls first.
int kindRank(Type t) {
  switch (t) {
    case Type::Null: return 0;
    case Type::Logical: return 1;
    case Type::Number:
    case Type::Integer:
    case Type::Money: return 2;
    case Type::Date: return 3;
    case Type::DateTime: return 4;
    case Type::Text:
    case Type::Memo: return 5;
    case Type::Object: return 6;
  }
  return 7;
}

}  // namespace

// Number and Integer share a letter, so the letter does not tell them apart; Text and Memo have
// one each.
char typeLetter(Type t) {
  switch (t) {
    case Type::Null: return 'X';
    case Type::Text: return 'C';
    case Type::Number: return 'N';
    case Type::Integer: return 'N';
    case Type::Money: return 'Y';
    case Type::Logical: return 'L';
    case Type::Date: return 'D';
    case Type::DateTime: return 'T';
    case Type::Memo: return 'M';
    case Type::Object: return 'O';
  }
  return 'U';
}

// ---- Money ----

Money Money::fromDouble(double d) { return fromUnits(static_cast<std::int64_t>(std::llround(d * 10000.0))); }

// Reads digit by digit into integers, so a decimal fraction is not bent by a double. "-12,34567"
// gives whole 12 and frac 3456, raised to 3457 by the fifth decimal, and so -123457 units. Point
// and comma both count as the decimal sign, which may stand once; grouped thousands are refused.
std::optional<Money> Money::parse(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return std::nullopt;
  bool neg = false;
  if (t.front() == '-' || t.front() == '+') {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  std::int64_t whole = 0, frac = 0;
  int fracDigits = 0;
  bool seenDot = false, any = false;
  for (char c : t) {
    if (c == '.' || c == ',') {
      if (seenDot) return std::nullopt;
      seenDot = true;
      continue;
    }
    // Digits after the fifth decimal are still checked here, though they no longer change the
    // amount.
    if (c < '0' || c > '9') return std::nullopt;
    any = true;
    if (!seenDot) {
      whole = whole * 10 + (c - '0');
    } else if (fracDigits < 4) {
      frac = frac * 10 + (c - '0');
      ++fracDigits;
    } else if (fracDigits == 4) {
      if (c >= '5') ++frac;  // round the fifth decimal
      ++fracDigits;
    }
  }
  // Refuses a sign or a decimal point without a digit; ".5" and "5." pass.
  if (!any) return std::nullopt;
  while (fracDigits < 4) {
    frac *= 10;
    ++fracDigits;
  }
  // The sum carries a fraction rounded up to a whole: "1.99995" gives frac 10000, and 10000 +
  // 10000 is 2.0000. The sign comes last, so halves round away from zero.
  std::int64_t u = whole * 10000 + frac;
  return fromUnits(neg ? -u : u);
}

std::string Money::toString() const {
  // The sign is written on its own, because the whole part of an amount such as -5000 units is 0
  // and would lose it: "-0.5000".
  std::int64_t a = units_ < 0 ? -units_ : units_;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%lld.%04lld", units_ < 0 ? "-" : "", static_cast<long long>(a / 10000),
                static_cast<long long>(a % 10000));
  return buf;
}

// Rounds halves away from zero, working on the amount without its sign. With 2 decimals the step
// is 100, so 12350 units (1.2350) have the remainder 50 and become 12400. Negative `decimals`
// count as 0; four or more change nothing.
Money Money::round(int decimals) const {
  if (decimals >= 4) return *this;
  if (decimals < 0) decimals = 0;
  std::int64_t step = 1;
  for (int i = decimals; i < 4; ++i) step *= 10;
  // In unsigned arithmetic, so that amounts at the ends of the range do not overflow.
  std::uint64_t a = units_ < 0 ? 0 - static_cast<std::uint64_t>(units_) : static_cast<std::uint64_t>(units_);
  std::uint64_t s = static_cast<std::uint64_t>(step);
  std::uint64_t r = a / s * s + (a % s >= s / 2 + s % 2 ? s : 0);
  if (r > static_cast<std::uint64_t>(INT64_MAX)) r -= s;  // no room to round up: the nearest representable amount
  return fromUnits(units_ < 0 ? -static_cast<std::int64_t>(r) : static_cast<std::int64_t>(r));
}

// The product goes through a double and is rounded to four decimals again, so large amounts have a
// double's precision.
Money Money::operator*(double f) const { return fromDouble(toDouble() * f); }

// ---- Date ----

Date Date::ymd(int y, int m, int d) {
  // Parts that form no date raise an error here, while parseIso() answers nullopt for them.
  if (!validYmd(y, m, d)) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "Invalid date %04d-%02d-%02d", y, m, d);
    throw Error(err::kTypeMismatch, buf);
  }
  return fromDays(daysFromCivil(y, m, d));
}

// Takes 2024-02-29 and 20240229. An empty or blank text is a valid answer, the empty date; nullopt
// means the text is no date, so callers must tell the two apart.
std::optional<Date> Date::parseIso(std::string_view t) {
  if (t.empty()) return Date();
  // A character below '0' wraps to a huge unsigned number, so the one test for <= 9 refuses
  // characters on both sides of the digits.
  auto dig = [&](std::size_t i) { return static_cast<unsigned>(t[i] - '0'); };
  if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
    bool digits = true;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) digits = digits && dig(i) <= 9;
    if (digits) {
      int y = static_cast<int>(dig(0) * 1000 + dig(1) * 100 + dig(2) * 10 + dig(3));
      int m = static_cast<int>(dig(5) * 10 + dig(6)), d = static_cast<int>(dig(8) * 10 + dig(9));
      if (!validYmd(y, m, d)) return std::nullopt;
      return fromDays(daysFromCivil(y, m, d));
    }
  }
  int y, m, d;
  if (t.size() == 10 && t[4] == '-' && t[7] == '-' && parseDigits(t.substr(0, 4), y) &&
      parseDigits(t.substr(5, 2), m) && parseDigits(t.substr(8, 2), d) && validYmd(y, m, d))
    return fromDays(daysFromCivil(y, m, d));
  if (t.size() == 8 && parseDigits(t.substr(0, 4), y) && parseDigits(t.substr(4, 2), m) &&
      parseDigits(t.substr(6, 2), d) && validYmd(y, m, d))
    return fromDays(daysFromCivil(y, m, d));
  // Blank texts of any length end here, so the eight blanks dtos() writes for an empty date are
  // read back as one.
  if (t.find_first_not_of(' ') == std::string_view::npos) return Date();
  return std::nullopt;
}

int Date::year() const { return isEmpty() ? 0 : civilFromDays(days_).y; }
int Date::month() const { return isEmpty() ? 0 : civilFromDays(days_).m; }
int Date::day() const { return isEmpty() ? 0 : civilFromDays(days_).d; }
// Answers 1 for Sunday to 7 for Saturday, 0 for an empty date. The added 7 lifts the negative
// remainder of days before 1970: day -1 gives (-1 + 7 + 4) % 7 = 3 and so 4, a Wednesday.
int Date::dayOfWeek() const {
  if (isEmpty()) return 0;
  // 1970-01-01 was a Thursday (5 in the host's numbering).
  int w = ((days_ % 7) + 7 + 4) % 7;  // 0 Sunday
  return w + 1;
}

namespace {
// Writes n as `width` digits (n is not negative and fits).
void putDigits(char* at, int n, int width) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
}
}  // namespace

std::string Date::iso() const {
  if (isEmpty()) return {};
  auto c = civilFromDays(days_);
  // Starts as ten dashes; the digits written over them leave those at 4 and 7 as separators.
  std::string r(10, '-');
  putDigits(&r[0], c.y, 4);
  putDigits(&r[5], c.m, 2);
  putDigits(&r[8], c.d, 2);
  return r;
}

std::string Date::dtos() const {
  // As wide as a written date, and sorted before one as text, since a blank is below the digits.
  if (isEmpty()) return std::string(8, ' ');
  auto c = civilFromDays(days_);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.y, c.m, c.d);
  return buf;
}

// ---- DateTime ----

DateTime DateTime::of(Date d, int h, int mi, int s) {
  // An empty date stays empty whatever the time: it has no day to add hours to.
  if (d.isEmpty()) return DateTime();
  // The days are widened before they are multiplied, as the seconds of dates after January 2038 do
  // not fit in 32 bits.
  return fromSeconds(static_cast<std::int64_t>(d.days()) * 86400 + h * 3600 + mi * 60 + s);
}

// Takes a date alone (midnight), or one with hours and minutes after a blank or 'T', the seconds
// being optional. An empty or blank text gives the empty date-time, but a time behind a blank date
// is refused.
std::optional<DateTime> DateTime::parseIso(std::string_view t) {
  if (t.empty() || t.find_first_not_of(' ') == std::string_view::npos) return DateTime();
  auto d = Date::parseIso(t.substr(0, 10));
  if (!d || d->isEmpty()) return std::nullopt;
  if (t.size() == 10) return of(*d);
  // s starts at 0 because the 16-character form has no seconds to parse.
  int h, m, s = 0;
  if ((t.size() == 19 || t.size() == 16) && (t[10] == ' ' || t[10] == 'T') && t[13] == ':' &&
      parseDigits(t.substr(11, 2), h) && parseDigits(t.substr(14, 2), m) &&
      (t.size() == 16 || (t[16] == ':' && parseDigits(t.substr(17, 2), s))) && h < 24 && m < 60 && s < 60)
    return of(*d, h, m, s);
  return std::nullopt;
}

Date DateTime::date() const {
  if (isEmpty()) return Date();
  // Rounds down, also before 1970: second -1 gives -((1 + 86399) / 86400) = -1, the last day of
  // 1969, where plain division would give day 0.
  std::int64_t days = secs_ >= 0 ? secs_ / 86400 : -((-secs_ + 86399) / 86400);
  return Date::fromDays(static_cast<std::int32_t>(days));
}
// The time of day is counted from the start of date(). As that rounds down, the rest lies between
// 0 and 86399: second -1 is 23:59:59.
int DateTime::hour() const { return isEmpty() ? 0 : static_cast<int>((secs_ - date().days() * 86400LL) / 3600); }
int DateTime::minute() const { return isEmpty() ? 0 : static_cast<int>((secs_ - date().days() * 86400LL) % 3600 / 60); }
int DateTime::second() const { return isEmpty() ? 0 : static_cast<int>((secs_ - date().days() * 86400LL) % 60); }

std::string DateTime::iso() const {
  if (isEmpty()) return {};
  std::string r = date().iso();
  std::int64_t s = secs_ - static_cast<std::int64_t>(date().days()) * 86400;
  // The places added are filled with ':', which leaves the colons at 13 and 16 once the digits and
  // the blank are written.
  r.resize(19, ':');
  r[10] = ' ';
  putDigits(&r[11], static_cast<int>(s / 3600), 2);
  putDigits(&r[14], static_cast<int>(s % 3600 / 60), 2);
  putDigits(&r[17], static_cast<int>(s % 60), 2);
  return r;
}

// ---- Value ----

void Value::release() {
  // Destroys the one payload that owns something, a text or an object handle. type_ is left as it
  // was, so the payload must not be used again until a new one is built in its place.
  if (holdsText()) p_.s.~basic_string();
  else if (type_ == Type::Object) p_.o.~ObjectPtr();
}

void Value::notText() { mismatch("text"); }

// A null is not read as zero: it raises the mismatch like a text or a date.
double Value::otherNumber() const {
  switch (type_) {
    case Type::Number: return p_.d;
    case Type::Integer: return static_cast<double>(p_.i);
    case Type::Money: return p_.m.toDouble();
    default: mismatch("number");
  }
}

// Fractions round to the nearest whole number, halves away from zero, for numbers and money alike:
// 2.5 gives 3 and -2.5 gives -3.
std::int64_t Value::otherInteger() const {
  switch (type_) {
    case Type::Integer: return p_.i;
    case Type::Number: return static_cast<std::int64_t>(std::llround(p_.d));
    case Type::Money: {
      auto u = p_.m.round(0).units();
      return u / 10000;
    }
    default: mismatch("integer");
  }
}

// A text is not parsed here but raises the mismatch; Money::parse() is the way for texts.
Money Value::money() const {
  switch (type_) {
    case Type::Money: return p_.m;
    case Type::Integer: return Money::fromUnits(p_.i * 10000);
    case Type::Number: return Money::fromDouble(p_.d);
    default: mismatch("money");
  }
}

bool Value::logical() const {
  if (type_ != Type::Logical) mismatch("logical");
  return p_.b;
}

// A date-time loses its time of day here; dateTime() turns a date into midnight of that day, and
// an empty one stays empty both ways.
Date Value::date() const {
  if (type_ == Type::Date) return p_.dt;
  if (type_ == Type::DateTime) return p_.ts.date();
  mismatch("date");
}

DateTime Value::dateTime() const {
  if (type_ == Type::DateTime) return p_.ts;
  if (type_ == Type::Date) return DateTime::of(p_.dt);
  mismatch("date-time");
}

const ObjectPtr& Value::object() const {
  if (type_ != Type::Object) mismatch("object");
  return p_.o;
}

// Zero, false, empty dates and null count as empty, and so does a text made of nothing but blanks,
// tabs and line ends.
bool Value::empty() const {
  switch (type_) {
    case Type::Null: return true;
    case Type::Text:
    case Type::Memo: {
      for (char c : p_.s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
      return true;
    }
    case Type::Number: return p_.d == 0.0;
    case Type::Integer: return p_.i == 0;
    case Type::Money: return p_.m.units() == 0;
    case Type::Logical: return !p_.b;
    case Type::Date: return p_.dt.isEmpty();
    case Type::DateTime: return p_.ts.isEmpty();
    case Type::Object: return p_.o == nullptr;
  }
  return true;
}

// A null handle to an object reads like a null value. An empty date or date-time gives an empty
// text, which its parseIso() takes back.
std::string Value::toString() const {
  switch (type_) {
    case Type::Null: return ".NULL.";
    case Type::Text:
    case Type::Memo: return p_.s;
    case Type::Number: return formatNumber(p_.d);
    case Type::Integer: return std::to_string(p_.i);
    case Type::Money: return p_.m.toString();
    case Type::Logical: return p_.b ? ".T." : ".F.";
    case Type::Date: return p_.dt.iso();
    case Type::DateTime: return p_.ts.iso();
    case Type::Object: {
      auto& o = p_.o;
      return o ? "(" + o->className() + ")" : ".NULL.";
    }
  }
  return {};
}

bool operator==(const Value& a, const Value& b) {
  if (a.isNumeric() && b.isNumeric()) {
    // Two integers, or two amounts of money, are compared exactly: as doubles, 9007199254740992
    // and 9007199254740993 would be equal. Mixed pairs do go through double.
    if (a.type_ == Type::Integer && b.type_ == Type::Integer)
      return a.p_.i == b.p_.i;
    if (a.type_ == Type::Money && b.type_ == Type::Money) return a.p_.m == b.p_.m;
    return a.number() == b.number();
  }
  // Text and memo are equal by their bytes, so capitals and trailing blanks count, unlike in
  // comparePadded().
  if (a.isText() && b.isText()) return a.p_.s == b.p_.s;
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case Type::Null: return true;
    case Type::Logical: return a.p_.b == b.p_.b;
    case Type::Date: return a.p_.dt == b.p_.dt;
    case Type::DateTime: return a.p_.ts == b.p_.ts;
    case Type::Object: return a.p_.o == b.p_.o;
    default: return false;
  }
}

// Orders values of different kinds too, by kindRank(), so a mixed list can be sorted without a
// type mismatch; a null equals a null and comes before everything else.
std::strong_ordering compare(const Value& a, const Value& b) {
  int ra = kindRank(a.type_), rb = kindRank(b.type_);
  if (ra != rb) return ra <=> rb;
  switch (ra) {
    case 0: return std::strong_ordering::equal;
    case 1: return a.p_.b <=> b.p_.b;
    case 2: {
      if (a.type_ == Type::Integer && b.type_ == Type::Integer)
        return a.p_.i <=> b.p_.i;
      if (a.type_ == Type::Money && b.type_ == Type::Money)
        return a.p_.m <=> b.p_.m;
      double x = a.number(), y = b.number();
      return x < y ? std::strong_ordering::less : x > y ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
    case 3: return a.p_.dt <=> b.p_.dt;
    case 4: return a.p_.ts <=> b.p_.ts;
    case 5: {
      // Bytes compare as unsigned, so UTF-8 texts sort by code point, without regard to language;
      // a shorter text comes before a longer one it begins.
      int c = a.p_.s.compare(b.p_.s);
      return c <=> 0;
    }
    default: {
      auto pa = a.p_.o.get(), pb = b.p_.o.get();
      // Objects are ordered by address: enough to tell them apart, but the order says nothing of
      // their content and can differ from run to run.
      return std::compare_three_way{}(pa, pb);
    }
  }
}

// ---- names ----

std::string lowerName(std::string_view s) {
  std::string r(s);
  // Changes ASCII letters alone, whatever the locale; the bytes of other UTF-8 characters are left
  // as they are.
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string upperName(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

namespace {
// The last 1 to 7 bytes of a name as one word, the bytes after them zeros:
// read in at most two loads (that overlap), never through a word in memory
// filled byte by byte, whose reading would wait for the bytes' stores.
inline std::uint64_t tailWord(const char* p, std::size_t n) {
  // The two loads overlap for fewer than eight bytes. With n = 5 the second holds bytes 1 to 4 and
  // moves up by one byte, so bytes 1 to 3 meet themselves and the OR leaves them unchanged.
  if (n >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    return low | static_cast<std::uint64_t>(high) << ((n - 4) * 8);
  }
  const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (i * 8); };
  // Covers one to three bytes without a branch: n = 1 takes byte 0 three times, n = 2 bytes 0, 1,
  // 1 and n = 3 bytes 0, 1, 2. n must not be 0, or n - 1 would wrap.
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// The word with the ASCII capitals among its bytes made small.
inline std::uint64_t smallLetters(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  // A byte's high bit tells whether it lies in 'A'..'Z' (bytes of 0x80 and above never do).
  const std::uint64_t low7 = w & ~highs;
  // Adding 0x3F sets the high bit of a byte from 'A' (0x41) up, adding 0x25 that of one from '['
  // (0x5B) up; the first without the second marks the capitals. No sum exceeds 0xBE, so nothing
  // carries into the next byte.
  const std::uint64_t capital = (low7 + ones * (0x80 - 'A')) & ~(low7 + ones * (0x80 - 'Z' - 1)) & ~w & highs;
  // The mark 0x80 moved by two is 0x20, the bit that tells 'a' from 'A'.
  return w | capital >> 2;
}
}  // namespace

// Eight bytes at a time; words that differ are compared again with their
// capitals made small (as a rule names are spelt alike).
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const char *p = a.data(), *q = b.data();
  std::size_t n = a.size();
  for (; n >= 8; p += 8, q += 8, n -= 8) {
    std::uint64_t x, y;
    std::memcpy(&x, p, 8);
    std::memcpy(&y, q, 8);
    if (x != y && smallLetters(x) != smallLetters(y)) return false;
  }
  // tailWord() needs at least one byte, so a length that is a multiple of eight ends here.
  if (n == 0) return true;
  const std::uint64_t x = tailWord(p, n), y = tailWord(q, n);
  return x == y || smallLetters(x) == smallLetters(y);
}

// Eight bytes at a time, the ASCII capitals made small, each word mixed in
// by multiplication; the bytes after a name's end count as zeros.
std::uint32_t nameHash(std::string_view name) {
  // The length goes in first: with zeros as filling alone, a name and the same name followed by a
  // zero byte would hash alike.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
  for (std::size_t at = 0; at < name.size(); at += 8) {
    std::uint64_t w;
    if (name.size() - at >= 8) std::memcpy(&w, name.data() + at, 8);
    else w = tailWord(name.data() + at, name.size() - at);
    // Needed for agreement with sameName(): names it calls the same must have the same hash, or
    // the index would miss them.
    w = smallLetters(w);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    // Multiplication carries bits upwards only; this brings the upper half down into the 32 bits
    // returned, whose lowest ones choose the place in an index.
    h ^= h >> 32;
  }
  return static_cast<std::uint32_t>(h);
}

// ---- Bag ----

namespace {
// From this many names on, lookups use the hash index; below it they walk the list. The same bound
// decides whether a copied row takes a list from the pool.
constexpr std::size_t kIndexFrom = 16;
constexpr std::size_t npos = static_cast<std::size_t>(-1);

}  // namespace

// Copies the values but shares the names until one of the two bags changes them. row_ is not taken
// over from the source.
Bag::Bag(const Bag& o) : Object(o), names_(o.shared()), values_(o.values_) {}

Bag::Bag(const Bag& shape, const std::vector<Value>& values) : Object(shape) {
  // Keeps the rule the whole class rests on, one value for each name at the same position.
  shape.checkValues(values.size());
  names_ = shape.shared();
  // A large one is a row's copy: its values go into a freed row's list
  // (reusing its texts' storage), which it keeps in turn.
  if (values.size() >= kIndexFrom) {
    values_ = spareValues(shape);
    row_ = true;
  }
  values_ = values;
}

Bag::Bag(const Bag& shape, std::vector<Value>&& values) : Object(shape) {
  shape.checkValues(values.size());
  names_ = shape.shared();
  values_ = std::move(values);
}

// row_ stays as it was, since it belongs to how this bag was made and not to what it is given.
Bag& Bag::operator=(const Bag& o) {
  names_ = o.shared();
  values_ = o.values_;
  return *this;
}

// Makes two equal shapes one, so that later checks of them, and the pool's search for a shape, are
// settled by comparing pointers. False when either bag has no names.
bool Bag::shareNamesOf(const Bag& o) {
  if (!names_ || !o.names_) return false;
  if (names_ == o.names_) return true;
  // Exact, unlike sameName(): taking over a list spelt otherwise would change this bag's own
  // spelling.
  if (names_->list != o.names_->list) return false;
  names_ = o.shared();
  return true;
}

// Adds the members that `wider` has beyond this bag's, with their values, and keeps the values
// already here: {a, b} grown like {a, b, c} takes only c. False, with nothing changed, when the
// names of `wider` do not begin with this bag's.
bool Bag::growLike(const Bag& wider) {
  const std::size_t own = values_.size();
  if (!wider.names_ || wider.values_.size() < own) return false;
  if (names_ != wider.names_) {
    // Reads no further than the names of `wider` go, because the sizes were compared above.
    if (names_ && !std::equal(names_->list.begin(), names_->list.end(), wider.names_->list.begin())) return false;
    names_ = wider.shared();
  }
  values_.reserve(wider.values_.size());
  values_.insert(values_.end(), wider.values_.begin() + static_cast<std::ptrdiff_t>(own), wider.values_.end());
  return true;
}

void Bag::Names::index() {
  // A power of two, so a mask can replace the remainder, and at least twice the number of names:
  // 40 names give 128 places. The free half ends the search for a name that is not there.
  std::size_t size = 64;
  while (size < list.size() * 2) size *= 2;
  table.assign(size, 0);
  for (std::size_t i = 0; i < list.size(); ++i) insert(list[i], i);
  // Gives `seen` its size, which position() relies on when it picks a slot.
  seen.assign(kSeen, 0);
}

void Bag::Names::insert(std::string_view name, std::size_t position) { insert(nameHash(name), position); }

// Takes the next free place from the hash on. An entry holds the hash in its upper half and the
// position plus one in its lower, so that 0 can mean free: position 2 is stored as 3. The table
// must have a free place, or the search would not end.
void Bag::Names::insert(std::uint32_t hash, std::size_t position) {
  const std::size_t mask = table.size() - 1;
  std::size_t i = hash & mask;
  while (table[i] != 0) i = (i + 1) & mask;
  table[i] = (static_cast<std::uint64_t>(hash) << 32) | static_cast<std::uint32_t>(position + 1);
}

// Builds the index before the block gets another owner: position() is const, and building it there
// later would write into a block that other bags read.
const std::shared_ptr<Bag::Names>& Bag::shared() const {
  if (names_ && names_->list.size() >= kIndexFrom && names_->table.empty()) names_->index();
  return names_;
}

// Must be called before a change to the names: it answers a block that belongs to this bag alone.
// The pool counts as an owner while it holds the shape, so a block it knows is not changed under
// it.
Bag::Names& Bag::own() {
  if (!names_) {
    names_ = std::make_shared<Names>();
    // A bag made member by member takes its first few without growing.
    names_->list.reserve(8);
  } else if (names_.use_count() > 1) {
    // The copy brings the index along, so set() can add to it instead of building it again.
    names_ = std::make_shared<Names>(*names_);
  }
  return *names_;
}

// A short list is walked. A longer one is looked up first by the address of the name's characters,
// then by hash. hashOut is filled only if the hash was needed, so a caller must be ready to find
// it empty.
std::size_t Bag::position(std::string_view name, std::optional<std::uint32_t>* hashOut) const {
  if (!names_) return npos;
  // Names of another length are passed over without a comparison.
  const std::size_t size = name.size();
  const auto& list = names_->list;
  if (list.size() < kIndexFrom) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string& m = list[i];
      if (m.size() == size && sameName(m, name)) return i;
    }
    return npos;
  }
  // Names shared with another bag have their index already: only a bag's
  // own are indexed here.
  if (names_->table.empty()) names_->index();
  // The position found last for a name at this address, when the name
  // there is the one sought (names in a bag are never there twice).
  constexpr std::uint64_t kAddress = (std::uint64_t{1} << 48) - 1;
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name.data()));
  // One slot packs the position into the upper 16 bits and the address into the lower 48. It is
  // read and written atomically, since even const lookups write it.
  std::atomic_ref<std::uint64_t> slot(names_->seen[(address >> 3 ^ address >> 10 ^ size) & (Names::kSeen - 1)]);
  const std::uint64_t seen = slot.load(std::memory_order_relaxed);
  if ((seen & kAddress) == (address & kAddress)) {
    const std::size_t at = static_cast<std::size_t>(seen >> 48);
    // The address is no more than a hint, as its memory may hold another name by now; comparing
    // the name itself makes an old entry harmless.
    if (at < list.size() && list[at].size() == size && sameName(list[at], name)) return at;
  }
  const auto& table = names_->table;
  const std::size_t mask = table.size() - 1;
  const std::uint32_t hash = nameHash(name);
  if (hashOut) *hashOut = hash;
  for (std::size_t i = hash & mask; table[i] != 0; i = (i + 1) & mask) {
    // Comparing the stored hashes first spares most comparisons of names that merely share a
    // place.
    if (static_cast<std::uint32_t>(table[i] >> 32) != hash) continue;
    const std::size_t at = static_cast<std::uint32_t>(table[i]) - 1;
    const std::string& m = list[at];
    if (m.size() == size && sameName(m, name)) {
      // A position above 65535 does not fit the 16 bits and is not remembered. Relaxed order is
      // enough: the word holds all there is to the entry, and each use checks it against the list.
      if (at <= 0xFFFF) slot.store((address & kAddress) | static_cast<std::uint64_t>(at) << 48, std::memory_order_relaxed);
      return at;
    }
  }
  return npos;
}

bool Bag::has(std::string_view name) const { return position(name) != npos; }

// A name already there keeps its place and its spelling and gets the new value; a new one goes to
// the end.
Bag& Bag::set(std::string_view name, Value v) {
  std::optional<std::uint32_t> hash;
  std::size_t at = position(name, &hash);
  if (at != npos) {
    values_[at] = std::move(v);
    return *this;
  }
  Names& n = own();
  n.list.emplace_back(name);
  if (!n.table.empty()) {
    // A full index is made again at the next lookup.
    if (n.list.size() * 2 > n.table.size()) n.table.clear();
    else n.insert(hash ? *hash : nameHash(name), n.list.size() - 1);
  }
  if (values_.capacity() == 0) values_.reserve(8);
  values_.push_back(std::move(v));
  return *this;
}

Bag& Bag::setAt(std::size_t position, std::string_view name, Value v) {
  // The position is a guess by the caller and is used when exactly this name stands there;
  // otherwise the name is looked up. An empty bag fails the first test, so names_ is not touched
  // while null.
  if (position < values_.size() && names_->list[position] == name) {
    values_[position] = std::move(v);
    return *this;
  }
  return set(name, std::move(v));
}

// Looks no name up: the caller must make sure that none of them is in the bag or given twice, as a
// bag holds each name once.
Bag& Bag::addMissing(std::vector<std::pair<std::string, Value>>&& members) {
  if (members.empty()) return *this;
  Names& n = own();
  n.list.reserve(n.list.size() + members.size());
  values_.reserve(values_.size() + members.size());
  for (auto& m : members) {
    n.list.push_back(std::move(m.first));
    values_.push_back(std::move(m.second));
  }
  n.table.clear();  // made afresh, for every member, at the next lookup
  return *this;
}

void Bag::checkValues(std::size_t count) const {
  if (count != values_.size())
    throw Error(err::kFunctionArgument, "A bag of " + std::to_string(values_.size()) + " members cannot take " +
                                            std::to_string(count) + " values");
}

Bag& Bag::assign(std::vector<Value>&& values) {
  checkValues(values.size());
  values_ = std::move(values);
  return *this;
}

// Assigns to the values already there instead of replacing the list, as the overload that moves
// does.
Bag& Bag::assign(const std::vector<Value>& values) {
  checkValues(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) values_[i] = values[i];
  return *this;
}

// Gives a member its first value: one that is there already, even as null, is left alone.
Bag& Bag::add(std::string_view name, Value v) {
  if (!has(name)) set(name, std::move(v));
  return *this;
}

bool Bag::remove(std::string_view name) {
  std::size_t at = position(name);
  if (at == npos) return false;
  Names& n = own();
  n.list.erase(n.list.begin() + static_cast<std::ptrdiff_t>(at));
  // The members behind the removed one move down, so the positions in the index no longer hold.
  n.table.clear();
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

// The pointer goes into the bag's list, so adding or removing a member can leave it dangling.
const Value* Bag::find(std::string_view name) const {
  std::size_t at = position(name);
  return at == npos ? nullptr : &values_[at];
}

const Value& Bag::get(std::string_view name) const {
  if (auto* v = find(name)) return *v;
  throw Error(err::kPropertyNotFound, "Property " + upperName(name) + " is not found");
}

Value Bag::getOr(std::string_view name, Value fallback) const {
  if (auto* v = find(name)) return *v;
  return fallback;
}

// A missing member and a null one look the same here; has() tells them apart.
Type Bag::typeOf(std::string_view name) const {
  auto* v = find(name);
  return v ? v->type() : Type::Null;
}

std::shared_ptr<Bag> Bag::clone() const { return std::make_shared<Bag>(*this); }

// ---- the lists of freed rows ----

// The lists of values of the row bags freed in one thread, by the block of
// names of their shape (held, so that a block's address names no other
// shape while lists of it are kept), for a few shapes at a time. The bytes
// kept stay within kSpareBytes: a list that finds no room there takes it
// from the shapes whose lists were asked for least recently (a shape never
// asked for takes only free room), else it goes with its row.
struct Bag::Spare {
  static constexpr std::size_t kShapes = 8;
  // A text of more bytes is released when its list is kept.
  static constexpr std::size_t kLongestText = 256;
  // `bytes` is the size counted when the list was kept. The same number is taken off when it
  // leaves, so the pool's sum stays right.
  struct List {
    std::vector<Value> values;
    std::size_t bytes;
  };
  // A shape is known by the address of its block, not by its names: equal lists in two blocks are
  // two shapes.
  struct Shape {
    std::shared_ptr<Names> names;
    std::vector<List> lists;
    std::uint64_t asked = 0;  // when its lists were last asked for (0: never)
  };
  std::vector<Shape> shapes;
  std::size_t bytes = 0;
  // Counts the calls of take(), not time; it serves to order the shapes by their last request.
  std::uint64_t clock = 0;

  // The pool of this thread; none while the thread ends.
  static Spare* here();
  void keep(const std::shared_ptr<Names>& names, std::vector<Value>&& values);
  std::vector<Value> take(const std::shared_ptr<Names>& names);
  // The place of a shape's lists; null when all places hold lists of others.
  Shape* place(const std::shared_ptr<Names>& names);
  // Frees lists of shapes asked for before `asked` until `size` more bytes fit.
  bool makeRoom(std::size_t size, std::uint64_t asked);
};

namespace {
// Set once the thread's pool is gone: bags freed after it free their lists.
thread_local bool spareGone = false;
}  // namespace

Bag::Spare* Bag::Spare::here() {
  struct Holder {
    Spare spare;
    // The flag is set before the member `spare` is destroyed, so a bag freed from then on no
    // longer reaches for the pool.
    ~Holder() { spareGone = true; }
  };
  if (spareGone) return nullptr;
  thread_local Holder holder;
  return &holder.spare;
}

void Bag::Spare::keep(const std::shared_ptr<Names>& names, std::vector<Value>&& values) {
  // What the values hold beyond their own bytes; objects go now, as they
  // would with the row.
  std::size_t size = values.capacity() * sizeof(Value);
  for (Value& v : values) {
    if (v.isText()) {
      const std::size_t capacity = v.text().capacity();
      if (capacity > kLongestText) v.setNull();
      else if (capacity >= sizeof(std::string)) size += capacity + 1;  // beyond the text kept in the value itself
    } else if (v.type() == Type::Object) {
      v.setNull();
    }
  }
  Shape* at = place(names);
  // A shape not asked for yet has `asked` 0, and no shape is older than that, so it pushes nothing
  // out. place() must come first, as it supplies that number.
  if (!at || (bytes + size > kSpareBytes && !makeRoom(size, at->asked))) return;  // the list goes with its row
  at->lists.push_back({std::move(values), size});
  // Added after the list is stored, so that a push_back that throws leaves the sum right.
  bytes += size;
}

Bag::Spare::Shape* Bag::Spare::place(const std::shared_ptr<Names>& names) {
  for (auto& s : shapes)
    if (s.names == names) return &s;
  if (shapes.size() < kShapes) {
    shapes.emplace_back().names = names;
    return &shapes.back();
  }
  // The place of the shape without lists asked for least recently.
  Shape* at = nullptr;
  // A shape that still has lists is not displaced, which is why there may be no place to give.
  for (auto& s : shapes)
    if (s.lists.empty() && (!at || s.asked < at->asked)) at = &s;
  // Replacing the entry also lets go of the old shape's block of names.
  if (at) *at = Shape{names, {}, 0};
  return at;
}

// Drops one list at a time from the shape asked for longest ago. With A asked at 5 and B at 3, a
// freed row of A may push out lists of B, but not the other way round. Lists dropped before it
// answers false stay dropped.
bool Bag::Spare::makeRoom(std::size_t size, std::uint64_t asked) {
  // A list larger than the whole allowance would empty the pool for nothing.
  if (size > kSpareBytes) return false;
  while (bytes + size > kSpareBytes) {
    Shape* oldest = nullptr;
    for (auto& s : shapes)
      if (!s.lists.empty() && s.asked < asked && (!oldest || s.asked < oldest->asked)) oldest = &s;
    if (!oldest) return false;
    bytes -= oldest->lists.back().bytes;
    oldest->lists.pop_back();
  }
  return true;
}

std::vector<Value> Bag::Spare::take(const std::shared_ptr<Names>& names) {
  Shape* at = place(names);
  if (!at) return {};
  // Noted even when there is no list to give: the request shows that the shape is in use, so its
  // next freed row may claim room.
  at->asked = ++clock;
  if (at->lists.empty()) return {};
  List list = std::move(at->lists.back());
  at->lists.pop_back();
  bytes -= list.bytes;
  return std::move(list.values);
}

// Marks the bag as a row, which makes its destructor offer the list to the pool.
std::shared_ptr<Bag> Bag::row(const Bag& shape, std::vector<Value>&& values) {
  auto bag = std::make_shared<Bag>(shape, std::move(values));
  bag->row_ = true;
  return bag;
}

// The list may still hold the values of the freed row, so the caller has to overwrite them.
// Without a pool or names it is empty.
std::vector<Value> Bag::spareValues(const Bag& shape) {
  Spare* spare = Spare::here();
  if (!spare || !shape.names_) return {};
  return spare->take(shape.names_);
}

std::size_t Bag::spareBytes() {
  const Spare* spare = Spare::here();
  return spare ? spare->bytes : 0;
}

Bag::~Bag() {
  // A bag whose values were moved away has no list worth keeping.
  if (!row_ || values_.empty() || !names_) return;
  // Keeping a list can allocate and so throw, which must not leave a destructor.
  try {
    if (Spare* spare = Spare::here()) spare->keep(names_, std::move(values_));
  } catch (...) {
    // No room for it: the list went with the row.
  }
}

// ---- Collection ----

void Collection::add(Value item, std::string_view key) {
  if (!key.empty() && hasKey(key))
    throw Error(err::kCollectionKey, "Key " + std::string(key) + " already exists in the collection");
  // Items without a key are stored with an empty one, so several of them can stand side by side.
  items_.emplace_back(std::string(key), std::move(item));
  // An index already built is kept up to date; otherwise indexOf() builds it when it is needed.
  if (keysIndexed_ && !key.empty()) keyIndex_.emplace(items_.back().first, items_.size() - 1);
}

void Collection::indexKeys() const {
  keyIndex_.clear();
  keyIndex_.reserve(items_.size() * 2);
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].first.empty()) keyIndex_.emplace(items_[i].first, i);
  keysIndexed_ = true;
}

// Answers the position counted from 1, so 0 is free to mean not found; the index itself counts
// from 0. An empty key finds nothing, even where items without a key exist.
std::size_t Collection::indexOf(std::string_view key) const {
  if (key.empty()) return 0;
  // A small collection is walked without building an index, but an index that exists is used
  // whatever the size.
  if (items_.size() <= kLinearKeys && !keysIndexed_) {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].first == key) return i + 1;
    return 0;
  }
  if (!keysIndexed_) indexKeys();
  auto it = keyIndex_.find(key);
  return it == keyIndex_.end() ? 0 : it->second + 1;
}

bool Collection::hasKey(std::string_view key) const { return indexOf(key) != 0; }

const Value& Collection::item(std::size_t position) const {
  if (position < 1 || position > items_.size())
    throw Error(err::kCollectionIndex, "Collection index " + std::to_string(position) + " is out of range");
  return items_[position - 1].second;
}

// Writing through the reference changes the item and not its key, so the index stays valid.
Value& Collection::itemRef(std::size_t position) {
  if (position < 1 || position > items_.size())
    throw Error(err::kCollectionIndex, "Collection index " + std::to_string(position) + " is out of range");
  return items_[position - 1].second;
}

const Value& Collection::item(std::string_view key) const {
  auto i = indexOf(key);
  // Raises the same error number as a position out of range, not the one for a duplicate key.
  if (i == 0) throw Error(err::kCollectionIndex, "Key " + std::string(key) + " not found in the collection");
  return items_[i - 1].second;
}

std::string Collection::key(std::size_t position) const {
  if (position < 1 || position > items_.size())
    throw Error(err::kCollectionIndex, "Collection index " + std::to_string(position) + " is out of range");
  return items_[position - 1].first;
}

void Collection::remove(std::size_t position) {
  if (position < 1 || position > items_.size())
    throw Error(err::kCollectionIndex, "Collection index " + std::to_string(position) + " is out of range");
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position - 1));
  // The items behind the removed one have moved down, so the stored positions are wrong; a later
  // lookup builds the index anew if it needs one.
  keyIndex_.clear();
  keysIndexed_ = false;
}

bool Collection::remove(std::string_view key) {
  auto i = indexOf(key);
  if (i == 0) return false;
  remove(i);
  return true;
}

void Collection::clear() {
  items_.clear();
  keyIndex_.clear();
  keysIndexed_ = false;
}

}  // namespace host::db
