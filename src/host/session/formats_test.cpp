#include "host/session/formats.h"

#include <gtest/gtest.h>

#include "host/testing/host_fixture.h"

using namespace host;
using db::Date;
using db::DateTime;

TEST(FormatsTest, CzechByDefault) {
  Formats f;
  EXPECT_EQ(f.dateFormat(), "DD.MM.YYYY");
  EXPECT_EQ(f.dateTimeFormat(), "DD.MM.YYYY HH:MM:SS");
  EXPECT_EQ(dtoc(Date::ymd(2026, 3, 5), f), "05.03.2026");
  EXPECT_EQ(ttoc(DateTime::of(Date::ymd(2026, 3, 5), 9, 7, 3), f), "05.03.2026 09:07:03");
  EXPECT_EQ(dtoc(Date(), f), "  .  .    ");
  // Without a host the functions use the same defaults.
  EXPECT_EQ(currentHost(), nullptr);
  EXPECT_EQ(dtoc(Date::ymd(2026, 3, 5)), "05.03.2026");
}

TEST(FormatsTest, EveryStyleWritesAndReadsItsOwnText) {
  struct Case {
    const char* style;
    bool century;
    const char* mark;
    int hours;
    const char* date;
    const char* dateTime;
  } cases[] = {
      {"GERMAN", true, "", 24, "05.03.2026", "05.03.2026 14:07:03"},
      {"GERMAN", false, "", 24, "05.03.26", "05.03.26 14:07:03"},
      {"BRITISH", true, "", 24, "05/03/2026", "05/03/2026 14:07:03"},
      {"AMERICAN", true, "", 12, "03/05/2026", "03/05/2026 02:07:03 PM"},
      {"USA", true, "", 24, "03-05-2026", "03-05-2026 14:07:03"},
      {"ANSI", true, "", 24, "2026.03.05", "2026.03.05 14:07:03"},
      {"JAPAN", false, "", 24, "26/03/05", "26/03/05 14:07:03"},
      {"ITALIAN", true, "", 24, "05-03-2026", "05-03-2026 14:07:03"},
      {"dmy", true, ".", 24, "05.03.2026", "05.03.2026 14:07:03"},
      {"YMD", true, "-", 24, "2026-03-05", "2026-03-05 14:07:03"},
  };
  Date d = Date::ymd(2026, 3, 5);
  DateTime t = DateTime::of(d, 14, 7, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Formats f;
    auto style = Formats::styleByName(c.style);
    ASSERT_TRUE(style);
    f.date = *style;
    f.century = c.century;
    f.mark = c.mark;
    f.hours = c.hours;
    EXPECT_EQ(dtoc(d, f), c.date);
    EXPECT_EQ(ttoc(t, f), c.dateTime);
    EXPECT_EQ(ctod(c.date, f), d);
    EXPECT_EQ(ctot(c.dateTime, f), t);
    EXPECT_EQ(ctod(dtoc(Date(), f), f), Date());
    EXPECT_EQ(ctot(ttoc(DateTime(), f), f), DateTime());
  }
  EXPECT_FALSE(Formats::styleByName("KLINGON"));
}

TEST(FormatsTest, TextThatIsNoDateGivesTheEmptyDate) {
  Formats f;
  struct Case {
    const char* text;
    Date expected;
  } cases[] = {
      {"", Date()},
      {"   ", Date()},
      {"  .  .    ", Date()},
      {"31.02.2026", Date()},
      {"2026-03-05", Date()},  // not the session's order
      {"20260305", Date()},
      {"5.3", Date()},
      {"05.03.2026x", Date()},
      {"05.03.2026 10:00", Date()},
      {"aa.bb.cccc", Date()},
      {"05.03.202", Date()},
      {"005.03.2026", Date()},
      {" 5.3.2026 ", Date::ymd(2026, 3, 5)},
      {"05/03/2026", Date::ymd(2026, 3, 5)},
      {"05.03.26", Date::ymd(2026, 3, 5)},  // two-digit years, whatever the century setting
      {"05.03.49", Date::ymd(2049, 3, 5)},
      {"05.03.50", Date::ymd(1950, 3, 5)},
      {"29.02.2024", Date::ymd(2024, 2, 29)},
  };
  for (const auto& c : cases) EXPECT_EQ(ctod(c.text, f), c.expected) << '"' << c.text << '"';
}

TEST(FormatsTest, DateTimesReadWithOrWithoutSecondsAndTwelveHours) {
  Formats f;
  Date d = Date::ymd(2026, 3, 5);
  struct Case {
    const char* text;
    DateTime expected;
  } cases[] = {
      {"05.03.2026", DateTime::of(d)},
      {"05.03.2026 14:30", DateTime::of(d, 14, 30)},
      {"05.03.2026  14:30:15", DateTime::of(d, 14, 30, 15)},
      {"05.03.2026 02:30:00 PM", DateTime::of(d, 14, 30)},
      {"05.03.2026 12:05 AM", DateTime::of(d, 0, 5)},
      {"05.03.2026 12:05 pm", DateTime::of(d, 12, 5)},
      {"05.03.2026 13:05 PM", DateTime()},
      {"05.03.2026 24:00", DateTime()},
      {"05.03.2026 10:60", DateTime()},
      {"05.03.2026 10", DateTime()},
      {"05.03.2026T10:00", DateTime()},
      {"05.03.2026 10:00 X", DateTime()},
  };
  for (const auto& c : cases) EXPECT_EQ(ctot(c.text, f), c.expected) << '"' << c.text << '"';
  f.seconds = false;
  EXPECT_EQ(ttoc(DateTime::of(d, 8, 9, 59), f), "05.03.2026 08:09");
}

TEST(FormatsTest, NumbersAndAmounts) {
  Formats f;
  EXPECT_EQ(numberText(1234.5, 2, f), "1234,50");
  EXPECT_EQ(numberText(-0.004, 2, f), "0,00");
  EXPECT_EQ(numberText(-2.5, 0, f), "-3");
  EXPECT_EQ(currencyText(db::Money::fromDouble(1234567.5), f), "1 234 567,50 Kč");
  EXPECT_EQ(currencyText(db::Money::fromDouble(-0.505), f), "-0,51 Kč");
  EXPECT_EQ(currencyText(db::Money(), f), "0,00 Kč");
  f.point = '.';
  f.currencySymbol = "€";
  f.currencyLeft = true;
  EXPECT_EQ(currencyText(db::Money::fromDouble(999.994), f), "€ 999.99");
  EXPECT_EQ(numberText(0.125, 2, f), "0.13");
}

namespace {
class SessionFormatsTest : public host::testing::SessionFixture {};
}  // namespace

TEST_F(SessionFormatsTest, TheSessionObjectsFormatsAreTheCurrentOnes) {
  vc().formats().date = DateStyle::Ansi;
  EXPECT_EQ(dtoc(Date::ymd(2026, 3, 5)), "2026.03.05");
  EXPECT_EQ(ctod("2026.03.05"), Date::ymd(2026, 3, 5));
  EXPECT_EQ(ctod("05.03.2026"), Date());
  vc().formats().point = '.';
  EXPECT_EQ(numberText(1.5, 1), "1.5");
}

TEST_F(SessionFormatsTest, ExactSwitchOfADataSession) {
  auto& c = ds().createCursor("cKody", db::Layout().C("kod", 6).tag("KOD", "kod"));
  c.appendValues({db::Value("AB1234")});
  c.setOrder("KOD");
  setExact(ds(), false);
  EXPECT_TRUE(c.seek("AB"));
  setExact(ds(), true);
  EXPECT_FALSE(c.seek("AB"));
  EXPECT_TRUE(c.seek("AB1234"));
}
