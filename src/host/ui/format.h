// How the host's controls show values and read back what the user typed:
// dates in the host's date format (dd.mm.yyyy), numbers through an input mask
// ("999.99 %", "99 999.99"), and the Format codes of a text box.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/db/value.h"

namespace host::ui {

// The host's date format (SET DATE GERMAN, SET CENTURY ON): "21.12.2026";
// the empty date shows as "".
std::string formatDate(db::Date d);
// Reads "21.12.2026", "1.2.2026", "21.12.26" (years below 50 are 20xx),
// "2026-12-21"; blank text, and the empty date's picture "  .  .    ", give
// the empty date. Nothing when the text is not a valid date.
std::optional<db::Date> parseDate(std::string_view text);

// A number through a numeric input mask: each 9 or # is a digit place, the
// point is the decimal point, a comma a thousands separator; every other
// character stands as it is, except that separators and blanks inside the
// unused leading digit places become blanks ("99 999.99" with 450 gives
// "   450.00"). A number that does not fit fills the digit places with '*'.
std::string applyNumericMask(double n, std::string_view mask);

// The currency symbol that the Format code $ adds to a number, and on which
// side (the host's SET CURRENCY); the session sets it from its own settings.
struct CurrencyFormat {
  std::string symbol = "Kč";
  bool right = true;
};
CurrencyFormat& currencyFormat();

// The text of a value as a text box shows it. Format codes used: Z (blank
// when zero or empty), ! (upper case), T (trimmed), $ (the currency symbol
// right after, or before, the number); the mask applies to numbers. Null
// shows as ".NULL.", logical values as ".T." / ".F.".
std::string displayText(const db::Value& v, std::string_view format = {}, std::string_view inputMask = {});

// Reads typed text as a value of the kind of `like` (the control's current
// value): a date for a date, a number of the same kind for numbers (the mask's
// literals, blanks and thousands separators are dropped; blank text is zero),
// a logical from T/Y/.T. and F/N/.F., text as typed for text and null.
// Nothing when the text does not read as that kind.
std::optional<db::Value> parseInput(std::string_view text, const db::Value& like, std::string_view inputMask = {});

// Whether a Format text holds the code (case-insensitive): hasFormatCode("KZ", 'z').
bool hasFormatCode(std::string_view format, char code);

}  // namespace host::ui
