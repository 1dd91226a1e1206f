// The host's text, number and date functions as plain C++, shared by the key
// expressions (KeyExpr::eval) and the SQL functions registered on a SQLite
// connection, so that a key computed in C++ and the same key computed by
// SQLite are always the same text.
//
// Text is UTF-8; counts and positions are in characters (code points).
// Counts taken from numbers are truncated toward zero (countOf).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/db/value.h"

namespace host::db::fn {

// A number used as a count or position: truncated toward zero, clamped to
// the int64 range (NaN gives 0).
std::int64_t countOf(double n);

// PADR/PADL: pad with the first character of fill (a blank when fill is
// empty) to n characters; a longer text is cut to its first n characters
// (also by PADL); n <= 0 gives "".
std::string padR(std::string_view s, std::int64_t n, std::string_view fill = " ");
std::string padL(std::string_view s, std::int64_t n, std::string_view fill = " ");

// ALLTRIM, LTRIM, RTRIM/TRIM: blanks only.
std::string allTrim(std::string_view s);
std::string lTrim(std::string_view s);
std::string rTrim(std::string_view s);

// LEFT, RIGHT, SUBSTR (start 1-based; without len to the end). A start
// before the first or after the last character, or a count <= 0, gives "".
std::string left(std::string_view s, std::int64_t n);
std::string right(std::string_view s, std::int64_t n);
std::string substr(std::string_view s, std::int64_t start, std::optional<std::int64_t> len = std::nullopt);

// STRTRAN: every occurrence of find replaced; an empty find returns s.
std::string strTran(std::string_view s, std::string_view find, std::string_view repl);

// The host's text minus: a concatenated with its trailing blanks moved to
// the end of the result ("AB  " - "CD" = "ABCD  ").
std::string textMinus(std::string_view a, std::string_view b);

// UPPER/LOWER of the host's code page (Windows-1250: Czech, Slovak and the
// other Central European letters, plus ASCII); other characters unchanged.
std::string upper(std::string_view s);
std::string lower(std::string_view s);

// STR(n, width, decimals): rounded half away from zero to the decimals,
// right-aligned in width; when it does not fit, fewer decimals are shown,
// and when even the whole part does not fit, width asterisks. width <= 0
// gives "", negative decimals count as 0. Integers are formatted exactly.
std::string str(double n, std::int64_t width = 10, std::int64_t decimals = 0);
std::string str(std::int64_t n, std::int64_t width = 10, std::int64_t decimals = 0);

// Ten to the n-th, exact from 0 to 20.
double pow10(int n);

// ROUND: to the decimals (negative ones round to tens, hundreds ...), halves
// away from zero; never a negative zero.
double round(double n, int decimals);

// VAL: the number at the start of s after leading blanks (sign, digits,
// point, exponent); 0 when there is none.
double val(std::string_view s);

// EMPTY of a text: only blanks, tabs, CR and LF (also "").
bool emptyText(std::string_view s);

// Dates as stored: 'YYYY-MM-DD' (or '' for the empty date) and date-times
// 'YYYY-MM-DD HH:MM:SS' ('' empty). Both parsers accept either form (a date
// read as a date-time is its midnight; a date-time read as a date is its
// date); nullopt on any other text.
std::optional<Date> parseDate(std::string_view s);
std::optional<DateTime> parseDateTime(std::string_view s);
// True when s has the form of a date-time (not a plain date).
bool looksLikeDateTime(std::string_view s);

// GOMONTH: n months later (earlier when negative), the day clamped to the
// length of the target month; the empty date and a result outside the years
// 1..9999 give the empty date.
Date goMonth(Date d, std::int64_t n);
// A valid date or nullopt.
std::optional<Date> makeDate(std::int64_t y, std::int64_t m, std::int64_t d);
// Date plus days / date-time plus seconds; empty stays empty; nullopt when
// the result leaves the years 1..9999.
std::optional<Date> addDays(Date d, std::int64_t n);
std::optional<DateTime> addSeconds(DateTime t, std::int64_t n);

// TTOC(t, 1): 'YYYYMMDDHHMMSS', fourteen blanks for the empty date-time.
std::string ttocCompact(DateTime t);

// BINTOC(n): the number as a four-byte integer, most significant byte first,
// with the sign bit inverted, so that keys sort like the numbers. Texts are
// UTF-8 here, so each byte b is the character U+0100 + b (four characters,
// eight bytes, ordered as the bytes are). Nullopt when n does not fit in
// four bytes.
std::optional<std::string> bintoc(std::int64_t n);

}  // namespace host::db::fn
