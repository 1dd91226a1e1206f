// Output settings of the host session: the date and date-time format (the
// host's SET DATE, SET CENTURY, SET MARK, SET HOURS, SET SECONDS), the
// decimal point, the currency symbol and its side, and the exact-comparison
// switch of a data session.
//
// Dates written into state files and logs use these settings and are read
// back with them: dtoc/ctod and ttoc/ctot round trip. A text that does not
// read as a date gives the empty date (the empty date-time).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/db/engine.h"
#include "host/db/value.h"

namespace host {

// The orders of SET DATE. Each has its own mark unless SET MARK gives one.
enum class DateStyle {
  American,  // mm/dd/yy
  Ansi,      // yy.mm.dd
  British,   // dd/mm/yy
  French,    // dd/mm/yy
  German,    // dd.mm.yy
  Italian,   // dd-mm-yy
  Japan,     // yy/mm/dd
  Taiwan,    // yy/mm/dd
  Usa,       // mm-dd-yy
  Mdy,       // mm/dd/yy
  Dmy,       // dd/mm/yy
  Ymd,       // yy/mm/dd
};

struct Formats {
  DateStyle date = DateStyle::German;
  bool century = true;      // four-digit years
  std::string mark;         // date separator; empty: the style's own
  int hours = 24;           // 12 or 24
  bool seconds = true;      // date-times show seconds
  char point = ',';         // decimal point of numbers shown to people
  std::string currencySymbol = "Kč";
  bool currencyLeft = false;  // symbol before the amount

  // A style by its SET DATE name ("GERMAN", "dmy", ...); nullopt when unknown.
  static std::optional<DateStyle> styleByName(std::string_view name);
  std::string dateMark() const;
  // The pattern of dates and date-times: "DD.MM.YYYY", "DD.MM.YYYY HH:MM:SS".
  std::string dateFormat() const;
  std::string dateTimeFormat() const;
};

// The formats of the installed host's session object; Czech defaults when
// there is no host or no session object.
const Formats& currentFormats();

// DTOC: the date in the format; the empty date gives the pattern with
// blanks in place of the digits ("  .  .    ").
std::string dtoc(db::Date d, const Formats& f);
std::string dtoc(db::Date d);
// CTOD: the date of a text in the format. Day and month may have one or two
// digits, the year four digits or (either century setting) two, which mean
// 1950..2049; the separators are the mark or any of ". / -"; blanks around
// the text are ignored. Anything else, and a day that does not exist, gives
// the empty date.
db::Date ctod(std::string_view text, const Formats& f);
db::Date ctod(std::string_view text);
// TTOC and CTOT: date, a blank and the time "HH:MM:SS" (without seconds when
// SET SECONDS is off; "hh:MM:SS AM" with SET HOURS 12). CTOT reads a date
// alone as its midnight, a time of hours and minutes with or without
// seconds, and AM/PM in either hours setting.
std::string ttoc(db::DateTime t, const Formats& f);
std::string ttoc(db::DateTime t);
db::DateTime ctot(std::string_view text, const Formats& f);
db::DateTime ctot(std::string_view text);

// A number with the session's decimal point and a fixed count of decimals
// (rounded half away from zero), no grouping: "1234,50".
std::string numberText(double n, int decimals, const Formats& f);
std::string numberText(double n, int decimals);
// An amount for people: digits in groups of three separated by blanks, the
// decimal point, two decimals and the currency symbol on its side, separated
// by a blank: "1 234 567,50 Kč".
std::string currencyText(db::Money m, const Formats& f);
std::string currencyText(db::Money m);

// SET EXACT of a data session: on, texts compare in full; off, a text equals
// every text it begins with (seeks and comparisons of the engine).
void setExact(db::DataSession& ds, bool on);

}  // namespace host
