/*
 * Checks the formatting and parsing functions from both sides: values to text, then typed text to
 * values. Dates and masks run through tables of cases, and each loop streams its input so that a
 * failure names the row. The display and input tests call displayText and parseInput directly, one
 * expectation per rule. The display test also changes the process-wide currency setting and has to
 * restore it.
 */
#include <gtest/gtest.h>

#include "host/ui/format.h"

using host::db::Date;
using host::db::Money;
using host::db::Value;
using namespace host::ui;

TEST(Format, DatesReadAndShownInTheHostFormat) {
  EXPECT_EQ(formatDate(Date::ymd(2026, 1, 5)), "05.01.2026");
  EXPECT_EQ(formatDate(Date()), "");
  struct Case {
    const char* text;
    // nullopt means the text must be refused; an empty Date means blank input that must be
    // accepted. The comparison tells the two apart.
    std::optional<Date> date;
  } cases[] = {
      {"21.12.2026", Date::ymd(2026, 12, 21)},
      {"1.2.2026", Date::ymd(2026, 2, 1)},
      {" 1. 2.2026 ", Date::ymd(2026, 2, 1)},
      {"21.12.26", Date::ymd(2026, 12, 21)},
      {"21.12.76", Date::ymd(1976, 12, 21)},
      {"2026-12-21", Date::ymd(2026, 12, 21)},
      {"", Date()},
      {"  .  .    ", Date()},
      {"31.02.2026", std::nullopt},
      {"12.2026", std::nullopt},
      {"ab.cd.efgh", std::nullopt},
      {"1.1.2026x", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(parseDate(c.text), c.date) << c.text;
}

TEST(Format, NumericMasks) {
  struct Case {
    double n;
    const char* mask;
    const char* shown;
  } cases[] = {
      {450, "99 999.99", "   450.00"},
      {12345.678, "99 999.99", "12 345.68"},
      {12.5, "999.99 %", " 12.50 %"},
      {0, "999.99 %", "  0.00 %"},
      {-15, "999.99 %", "-15.00 %"},
      {1234567.5, "9 999 999.99", "1 234 567.50"},
      {1234, "9,999", "1,234"},
      {12, "9,999", "   12"},
      {1000, "999.99", "***.**"},
      {-100, "999", "***"},
      {0.005, "9.99", "0.01"},
  };
  // Blanks in the expected text count: the result must keep the mask's width, also when it
  // overflows into stars.
  for (auto& c : cases) EXPECT_EQ(applyNumericMask(c.n, c.mask), c.shown) << c.n << " " << c.mask;
}

TEST(Format, DisplayTextFollowsKindFormatAndMask) {
  EXPECT_EQ(displayText(Value(0), "Z"), "");
  EXPECT_EQ(displayText(Value(0.0), "KZ", "999.99"), "");
  EXPECT_EQ(displayText(Value(3.5), "Z", "999.99"), "  3.50");
  EXPECT_EQ(displayText(Value("  ab  "), "T"), "ab");
  EXPECT_EQ(displayText(Value("žluť"), "!"), "ŽLUŤ");
  // Money units are ten-thousandths, so 1234500 is 123.45.
  EXPECT_EQ(displayText(Value(Money::fromUnits(1234500))), "123.45");
  EXPECT_EQ(displayText(Value(Date::ymd(2026, 3, 4))), "04.03.2026");
  EXPECT_EQ(displayText(Value(true)), ".T.");
  EXPECT_EQ(displayText(Value()), ".NULL.");
  EXPECT_EQ(displayText(Value(450.0), "$", "99 999.99"), "   450.00Kč");
  // The right flag is false, which puts the symbol in front, and the blank after EUR is part of
  // the symbol.
  currencyFormat() = {"EUR ", false};
  EXPECT_EQ(displayText(Value(Money::fromUnits(4500000)), "$"), "EUR 450.00");
  // Puts the defaults back for whatever runs later in the process. EXPECT does not leave the test
  // on failure, so this line is still reached after a failed check above.
  currencyFormat() = {};
  EXPECT_EQ(displayText(Value(0), "Z$", "999.99"), "");
}

TEST(Format, TypedTextReadAsTheKindOfTheValue) {
  auto read = [](const char* text, const Value& like, const char* mask = "") { return parseInput(text, like, mask); };
  EXPECT_EQ(read("31.01.2026", Value(Date()))->date(), Date::ymd(2026, 1, 31));
  // All three parts read as numbers, so the refusal comes from building the date with month 13.
  EXPECT_FALSE(read("31.13.2026", Value(Date())));
  EXPECT_EQ(read("  12.50 %", Value(0.0), "999.99 %")->number(), 12.5);
  EXPECT_EQ(read("12,5", Value(0.0))->number(), 12.5);           // a typed comma is the point
  EXPECT_EQ(read("1,234.5", Value(0.0), "9,999.9")->number(), 1234.5);
  EXPECT_EQ(read("", Value(7))->integer(), 0);
  EXPECT_EQ(read("-15", Value(0.0))->number(), -15);
  // The blank and the currency letters are dropped, leaving "1450.00", which is 14500000 units.
  EXPECT_EQ(read("1 450.00 Kč", Value(Money()), "99 999.99")->money(), Money::fromUnits(14500000));
  // The sample value decides the kind: a typed fraction still comes back as an integer.
  EXPECT_EQ(read("42.6", Value(1))->type(), host::db::Type::Integer);
  EXPECT_FALSE(read("1-2", Value(0.0)));
  EXPECT_TRUE(read(".T.", Value(false))->logical());
  EXPECT_FALSE(read("x", Value(false)));
  EXPECT_EQ(read("abc", Value("")), Value("abc"));
  EXPECT_EQ(read("21.12.2026 10:30", Value(host::db::DateTime()))->dateTime().hour(), 10);
}
