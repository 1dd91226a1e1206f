// The value formatter of the six files by every format code, the size
// designations of tyres and the codes that the Vehicles file maps free texts
// and financing to.
#include <gtest/gtest.h>

#include "host/db/error.h"
#include "reports/veact/veact_fixture.h"

using namespace reports::veact;
using namespace reports::veact::testing;

// The decimal point is an argument of the free value2string, so the table can try both "," and "."
// without a job object or host settings.
TEST(VeactValues, EachFormatCodeRendersItsValues) {
  struct Case {
    const char* what;
    Value value;
    const char* code;
    char point;
    const char* expected;
  };
  // Money counts in ten-thousandths: 12345000 units are 1234.5 and -15000 units are -1.5. Under C
  // the backslash that stands for CR LF is a single one, so the doubling must not reach it, while
  // a backslash from the value itself comes out twice.
  const Case cases[] = {
      {"C: zero is an empty field", Value(0), "C", ',', ""},
      {"C: a number in quotes", Value(15), "C", ',', "\"15\""},
      {"C: a number with decimals", Value(2.5), "C", ',', "\"2,5\""},
      {"C: blanks only", Value("   "), "C", ',', ""},
      {"C: trimmed", Value("  Hora  "), "C", ',', "\"Hora\""},
      {"C: a double quote is dropped", Value("ústně \"ano\""), "C", ',', "\"ústně ano\""},
      {"C: a backslash doubled", Value("a\\b"), "C", ',', "\"a\\\\b\""},
      {"C: CR LF as \\n", Value("Přivézt klíče\r\nod vozu"), "C", ',', "\"Přivézt klíče\\nod vozu\""},
      {"C: a lone LF, a lone CR and a tab disappear", Value("a\nb\rc\td"), "C", ',', "\"abcd\""},
      {"C: a semicolon stays inside the quotes", Value("a;b"), "C", ',', "\"a;b\""},
      {"C: diacritics pass", Value("Černá"), "C", ',', "\"Černá\""},
      {"C: money", Value(host::db::Money::fromUnits(12345000)), "C", ',', "\"1234,5\""},
      {"C1: bare and trimmed", Value(" Customer "), "C1", ',', "Customer"},
      {"C1: keeps what C drops", Value("a\"b"), "C1", ',', "a\"b"},
      {"N: zero", Value(0), "N", ',', "0"},
      {"N1: zero is empty", Value(0.0), "N1", ',', ""},
      {"N: two and a half with the decimal point", Value(2.5), "N", ',', "2,5"},
      {"N: the decimal point of the host", Value(2.5), "N", '.', "2.5"},
      {"N: whole without a separator", Value(1968.0), "N", ',', "1968"},
      {"N: a half with its zero", Value(0.5), "N", ',', "0,5"},
      {"N: a negative half", Value(-0.5), "N", ',', "-0,5"},
      {"N: four decimals, trailing zeros dropped", Value(83.9580), "N", ',', "83,958"},
      {"N: money", Value(host::db::Money::fromUnits(-15000)), "N", ',', "-1,5"},
      {"N: a text with a comma", Value("2,25"), "N", ',', "2,25"},
      {"N: a text with a full stop", Value("2.25"), "N", ',', "2,25"},
      {"N1: a text's leading number", Value("110 kW"), "N1", ',', "110"},
      {"N1: a text without a number", Value("kW"), "N1", ',', ""},
      {"L: false", Value(false), "L", ',', "false"},
      {"L: true", Value(true), "L", ',', "true"},
      {"D: an empty date", Value(Date()), "D", ',', ""},
      {"D: a date", Value(day(2024, 5, 2)), "D", ',', "2024-05-02"},
      {"D: of a date-time its date", Value(at(2024, 5, 2, 8, 30)), "D", ',', "2024-05-02"},
      {"D: an empty date-time", Value(DateTime()), "D", ',', ""},
      {"T: a date-time", Value(at(2024, 5, 2, 8, 30, 5)), "T", ',', "2024-05-02T08:30:05"},
      {"T: a date at midnight", Value(day(2024, 5, 2)), "T", ',', "2024-05-02T00:00:00"},
      {"T: empty", Value(DateTime()), "T", ',', ""},
      {"an unknown code", Value("x"), "X", ',', ""},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the row's label tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(value2string(c.value, c.code, c.point), c.expected) << c.what;
}

// The codes do not convert between kinds, apart from N and N1 reading a number out of a text: a
// date given as text is refused by D. An unknown code, by contrast, gives an empty field and
// raises nothing.
TEST(VeactValues, AValueOfAKindItsCodeDoesNotTakeIsAnError) {
  // A default-made Value is refused by C, unlike a blank text or a zero, which give an empty
  // field.
  const std::pair<Value, const char*> wrong[] = {
      {Value(5), "C1"}, {Value("2024-05-02"), "D"}, {Value("x"), "T"}, {Value(1), "L"}, {Value(true), "N"}, {Value(), "C"},
  };
  for (const auto& [value, code] : wrong) {
    try {
      value2string(value, code, ',');
      // Reached only when nothing was thrown; the failure is recorded and the remaining pairs
      // still run.
      ADD_FAILURE() << code << " took " << value.toString();
    } catch (const host::db::Error& e) {
      // The error number is checked too, so a host error raised for another reason does not pass.
      EXPECT_EQ(e.number(), host::db::err::kTypeMismatch) << code;
    }
  }
}

// A part that the text lacks, or that is out of range, is expected as 0 while the other parts keep
// their values.
TEST(VeactValues, SizeDesignationsGiveSectionWidthAspectRatioAndRim) {
  struct Case {
    const char* text;
    double width, ratio, rim;
  };
  // A rim without a width before it gives nothing at all ("R17"), whereas a width without a rim is
  // kept ("225/45"). In "99999/45 R17" only the width falls to 0; 45 and 17 stay.
  const Case cases[] = {
      {"225/45 R17", 225, 45, 17},
      {"225/45r17", 225, 45, 17},       // lower-case r
      {"195/65 R15 91T", 195, 65, 15},  // load and speed index after the rim
      {"205/55R16", 205, 55, 16},
      {"225\\45 R17", 225, 45, 17},
      {"225/45ZR17", 225, 45, 17},
      {"225/45 zr 17", 225, 45, 17},
      {" 225 / 45 R 17 ", 225, 45, 17},
      {"195R15", 195, 0, 15},
      {"P215/60R16 94H", 215, 60, 16},
      {"LT265/70R17", 265, 70, 17},
      {"295/80 R22,5", 295, 80, 22.5},
      {"225/45", 225, 45, 0},
      {"zimní sada", 0, 0, 0},  // not a designation
      {"R17", 0, 0, 0},
      {"", 0, 0, 0},
      {"99999/45 R17", 0, 45, 17},  // too wide for a size
  };
  for (const auto& c : cases) {
    const TyreSize s = parseTyreSize(c.text);
    // Exact comparison of doubles holds here because whole numbers and 22.5 have exact binary
    // forms.
    EXPECT_EQ(s.width, c.width) << c.text;
    EXPECT_EQ(s.ratio, c.ratio) << c.text;
    EXPECT_EQ(s.rim, c.rim) << c.text;
  }
}

TEST(VeactValues, GearboxModelYearAndPaymentTexts) {
  // A text that names neither kind gives one blank, not an empty string. When both are named, as
  // in "man./aut.", the automatic wins.
  const std::pair<const char*, const char*> gearboxes[] = {
      {"Automat", "A"}, {"Robotizovaná", "A"}, {"Manuální", "M"}, {"6MT", "M"}, {"8AT", "A"},
      {"CVT", " "},     {"man./aut.", "A"},    {"", " "},
  };
  for (const auto& [text, letter] : gearboxes) EXPECT_EQ(veact_020::getprev(Value(text)), letter) << text;
  // A year needs four digits and a plausible range: 1899 and 3001 both give 0. Of "2020/2021" the
  // first year counts.
  const std::pair<const char*, int> years[] = {{"2019", 2019}, {"19", 0}, {"1899", 0}, {"2020/2021", 2020},
                                               {" 2024 ", 2024}, {"3001", 0}, {"", 0}};
  for (const auto& [text, year] : years) EXPECT_EQ(veact_020::getmodelr(Value(text)), year) << text;
  // Kinds 2 and 3 share one payment text, though only kind 2 fills the loan date columns in the
  // financing test below; kinds outside 1 to 3 count as cash.
  const std::pair<int, const char*> payments[] = {{1, "Leasing"}, {2, "Hire/Financing"}, {3, "Hire/Financing"},
                                                  {0, "Cash"},    {4, "Cash"}};
  for (const auto& [kind, text] : payments) EXPECT_EQ(veact_020::getpayt(Value(kind)), text) << kind;
}

namespace {
// Needs a suite of its own, since GoogleTest does not allow TEST and TEST_F to share a suite name;
// the fixture supplies the data session for the cursor.
class VeactFinancing : public VeactFixture {};
}  // namespace

TEST_F(VeactFinancing, LeasingAndLoanColumnsFollowTheFinancingKind) {
  struct Case {
    const char* what;
    int kind;
    Date from, to;
    Value ls, le, fs, fe, ld;
  };
  const Date a = day(2021, 3, 15), b = day(2024, 2, 1), none;
  // The 35 months are the difference of the calendar months, 3 * 12 + 2 - 3, with the days left
  // out: from 15 March 2021 to 1 February 2024 only 34 full months pass. Without an end date the
  // length is 0.
  const Case cases[] = {
      {"a leasing", 1, a, b, Value(a), Value(b), Value(none), Value(none), Value(35)},
      {"a leasing without its end", 1, a, none, Value(a), Value(none), Value(none), Value(none), Value(0)},
      {"a loan", 2, a, b, Value(none), Value(none), Value(a), Value(b), Value(0)},
      {"other financing", 3, a, b, Value(none), Value(none), Value(none), Value(none), Value(0)},
  };
  // The field names must be those getfinanc looks up, and their order is the order of the values
  // appended below.
  auto& cursor = ds().createCursor("cVozid", host::db::Layout().I("v_l_typ").D("v_l_oddatum").D("v_l_dodatum"));
  for (const auto& c : cases) {
    cursor.appendValues({Value(c.kind), Value(c.from), Value(c.to)});
    // Rows pile up in the one cursor, so the case just appended is the last row and has to be made
    // current before it is read.
    cursor.goBottom();
    // Row keeps a reference to the cursor and reads whatever row is current, so the cursor must
    // not move until the five checks are done.
    Row r(cursor);
    EXPECT_EQ(veact_020::getfinanc(r, "LS"), c.ls) << c.what;
    EXPECT_EQ(veact_020::getfinanc(r, "LE"), c.le) << c.what;
    EXPECT_EQ(veact_020::getfinanc(r, "FS"), c.fs) << c.what;
    EXPECT_EQ(veact_020::getfinanc(r, "FE"), c.fe) << c.what;
    EXPECT_EQ(veact_020::getfinanc(r, "LD"), c.ld) << c.what;
  }
}
