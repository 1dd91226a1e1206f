// Values of the extract records: value2string, the telephone form, the
// amount text and the code functions that turn the host's codes into the
// receiver's words.
#include <gtest/gtest.h>

#include <cmath>

#include "reports/extract/extract_fixture.h"

using namespace reports::extract;
using namespace reports::extract::testing;
using host::db::Bag;

namespace {

class ValuesTest : public ExtractFixture {};

}  // namespace

TEST(ExtractValues, ValueToString) {
  struct Case {
    const char* what;
    Value value;
    const char* text;
  };
  const Case cases[] = {
      {"blanks and a trailing tab go", Value("  Hora\t"), "Hora"},
      {"a blank before a trailing line break stays", Value("Hora \n"), "Hora "},
      {"control characters inside go", Value("A\r\nB\x01"), "AB"},
      {"characters above 127 stay", Value("Dvořák"), "Dvořák"},
      {"memo", Value::memo(" poznámka "), "poznámka"},
      {"whole number", Value(12.0), "12"},
      {"one decimal", Value(12.5), "12.5"},
      {"negative with three decimals", Value(-0.125), "-0.125"},
      {"a third", Value(1.0 / 3.0), "0.33333"},
      {"binary rounding of 0.7", Value(0.7), "0.7"},
      {"more than four decimals", Value(1.000001), "1.00000"},
      {"a whole number held as a number", Value(100.00), "100"},
      {"integer", Value(42), "42"},
      {"negative zero", Value(-0.0), "0"},
      {"wider than fifteen characters, never cut", Value(123456789012345.5), "123456789012345.5"},
      {"within a hundredth of a whole number, large", Value(99999999999.9999), "100000000000"},
      {"the same beyond a thousand billion", Value(999999999999.9999), "1000000000000"},
      {"three decimals near a thousand billion units", Value(999999999999.125), "999999999999.125"},
      {"three decimals beyond them", Value(1999999999999.125), "1999999999999.125"},
      {"a sum of binary fractions", Value(0.1 + 0.2), "0.3"},
      {"negative with four decimals", Value(-12.3456), "-12.3456"},
      {"a ten-thousandth", Value(0.0001), "0.0001"},
      {"negative, whole", Value(-7.0), "-7"},
      {"a whole number beyond the exact integers", Value(1e22), "10000000000000000000000"},
      {"half of an odd number of hundredths", Value(0.125 * 3), "0.375"},
      {"money with two decimals", money("1234.5"), "1234.50"},
      {"money rounded", money("0.005"), "0.01"},
      {"negative money", money("-12.3"), "-12.30"},
      {"true", Value(true), ".t."},
      {"false", Value(false), ".f."},
      {"date", Value(day(2024, 2, 3)), "03/02/2024"},
      {"date of a year below a thousand", Value(day(987, 12, 31)), "31/12/0987"},
      {"only blanks", Value("   "), ""},
      {"a blank after a leading control character stays", Value(" \x01 a "), " a"},
      {"empty date", Value(Date()), ""},
      {"date-time", Value(DateTime::of(day(2024, 2, 3), 14, 5, 9)), "2024-02-03T14:05:09"},
      {"null", Value(), ""},
      {"object", Value(Bag::make()), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(value2string(c.value), c.text) << c.what;

  ExtractRecord record;
  AddField(record, "A", Value(1));
  AddField(record, "A", Value(" x "));
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[1].name, "A");
  EXPECT_EQ(record[1].value, "x");
  // A name made at run time outlives the text it was made from.
  for (int i = 0; i < 3; ++i) {
    std::string made = "Member of a row number " + std::to_string(i);
    AddField(record, made, Value(i));
    made.assign(made.size(), '#');
  }
  ASSERT_EQ(record.size(), 5u);
  EXPECT_EQ(record[2].name, "Member of a row number 0");
  EXPECT_EQ(record[4].name, "Member of a row number 2");
  EXPECT_EQ(record[4].value, "2");

  // Each field keeps its own value, empty ones too, wherever it stands and
  // however many fields follow it.
  ExtractRecord fields;
  const std::pair<const char*, Value> added[] = {
      {"Empty first", Value("")}, {"Town", Value(" Příbram ")}, {"Empty", Value()}, {"Count", Value(12)},
      {"Town", Value("Beroun")},  {"Day", Value(day(2024, 2, 3))}, {"Empty last", Value("  ")}};
  const char* const rendered[] = {"", "Příbram", "", "12", "Beroun", "03/02/2024", ""};
  for (int round = 0; round < 40; ++round)
    for (const auto& [name, value] : added) AddField(fields, name, value);
  ASSERT_EQ(fields.size(), 40 * std::size(added));
  std::size_t k = 0;
  for (const auto& field : fields) {
    EXPECT_EQ(field.name, added[k % std::size(added)].first) << k;
    EXPECT_EQ(field.value, rendered[k % std::size(added)]) << k;
    EXPECT_EQ(fields[k].value, field.value) << k;
    ++k;
  }
  EXPECT_EQ(k, fields.size());
}

// A record that follows a layout keeps its names and values as one that
// does not, also when its names leave the layout.
TEST(ExtractValues, RecordsThatFollowALayout) {
  std::vector<std::string> made;
  for (int i = 0; i < 20; ++i) made.push_back("F" + std::to_string(i));
  FieldLayout twenty;
  for (const auto& m : made) twenty.push_back(FieldName(m));
  const FieldLayout* layout = keptLayout(twenty);
  EXPECT_EQ(keptLayout(twenty), layout);  // kept once
  EXPECT_NE(keptLayout(FieldLayout(twenty.begin(), twenty.end() - 1)), layout);
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  const std::vector<std::string> all(made.begin(), made.end());
  auto with = [&](std::size_t at, const char* name) {
    auto names = all;
    names[at] = name;
    return names;
  };
  auto more = all;
  more.push_back("F20");
  more.push_back("F0");
  const Case cases[] = {
      {"the layout's names", all},
      {"fewer names", std::vector<std::string>(all.begin(), all.begin() + 5)},
      {"more names than the layout", more},
      {"another name at the first field", with(0, "Other")},
      {"another name in the middle", with(11, "F12")},
      {"another name at the last field", with(19, "Last")},
  };
  for (const auto& c : cases) {
    ExtractRecord record(layout);
    for (std::size_t k = 0; k < c.names.size(); ++k)
      AddField(record, c.names[k], Value(k % 3 ? std::string(k, 'v') + " " : std::string()));
    const ExtractRecord copy = record;
    ASSERT_EQ(record.size(), c.names.size()) << c.what;
    std::size_t k = 0;
    for (const auto& field : copy) {
      EXPECT_EQ(field.name, c.names[k]) << c.what << " " << k;
      EXPECT_EQ(field.value, k % 3 ? std::string(k, 'v') : std::string()) << c.what << " " << k;
      EXPECT_EQ(record[k].name, c.names[k]) << c.what << " " << k;
      EXPECT_EQ(record[k].value, field.value) << c.what << " " << k;
      ++k;
    }
  }
}

TEST(ExtractValues, CzechTelephoneForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"603 111 222", "+420603111222"},     // nine digits in three groups
      {"420603111222", "+420603111222"},    // twelve beginning with 420
      {"+420 603 111 222", "+420603111222"},  // thirteen: only the blanks go
      {"603-111-222", "603-111-222"},       // eleven characters: unchanged
      {"", ""},
      {"12345", "12345"},
      {"60311122", "60311122"},             // eight: unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(uprav_telefon(c.in), c.out) << c.in;
}

TEST_F(ValuesTest, AmountsCarryTheCurrencyCodeAndTheSessionsDecimalPointUncut) {
  extract_020 job;
  struct Case {
    const char* amount;
    const char* text;
  };
  const Case cases[] = {
      {"1234.5", "CZK1234,50"},
      {"-1815", "CZK-1815,00"},
      {"0.004", "CZK0,00"},
      // Ten million and more would not fit ten characters: written whole.
      {"12345678.9", "CZK12345678,90"},
      {"123456789012.345", "CZK123456789012,35"},
      {"-0.004", "CZK0,00"},
      {"-0.005", "CZK-0,01"},
      {"999999999999.994", "CZK999999999999,99"},
      {"-1000000000000.5", "CZK-1000000000000,50"},
  };
  for (const auto& c : cases) EXPECT_EQ(job.amountText(Money::parse(c.amount).value()), c.text) << c.amount;
  vc().formats().point = '.';
  EXPECT_EQ(job.amountText(Money::parse("7.5").value()), "CZK7.50");

  // In a record an amount field is its text as a text field carries it,
  // whatever the currency code holds.
  const char* const currencies[] = {"CZK", "", " CZK", "  ", "CZK ", "C\x01ZK", "\tCZK"};
  for (const char* currency : currencies)
    for (const auto& c : cases) {
      const Money amount = Money::parse(c.amount).value();
      ExtractRecord record;
      extract_020::addAmount(record, FieldName("Amount"), amount, currency);
      ASSERT_EQ(record.size(), 1u);
      EXPECT_EQ(record[0].value, value2string(Value(job.amountText(amount, currency))))
          << "[" << currency << "] " << c.amount;
    }
}

TEST_F(ValuesTest, CodeFunctionsByOrderTypeSexAndVehicle) {
  extract_020 job;
  job.oAozak = Bag::make();
  struct Order {
    int type;
    Value czech, slovak;
    const char* description;
  };
  const Order orders[] = {
      {1, Value(4), Value(4), "Commercial"}, {2, Value(2), Value(2), "Warranty"},
      {3, Value(0), Value(""), "Internal"},  {4, Value(""), Value(""), "Internal"},
      {5, Value(1), Value(""), "PDI"},       {6, Value(""), Value(""), ""},
      {7, Value(""), Value(""), ""},         {8, Value(""), Value(""), "Complaint"},
      {9, Value(1), Value(""), "Counter"},   {0, Value(""), Value(""), ""},
  };
  for (const auto& o : orders) {
    job.oAozak->set("tzk_tzk", Value(o.type));
    vc().set("iNarodSpec", 1);
    EXPECT_EQ(value2string(job.urci_eventtype()), value2string(o.czech)) << o.type;
    EXPECT_EQ(job.urci_eventtype().type(), o.czech.type()) << o.type;
    vc().set("iNarodSpec", 2);
    EXPECT_EQ(value2string(job.urci_eventtype()), value2string(o.slovak)) << o.type;
    EXPECT_EQ(job.urci_orderdescription(), o.description) << o.type;
  }
  vc().set("iNarodSpec", 1);

  job.oZakaznik = std::make_shared<host::CustomerCard>();
  struct Sex {
    int sex;
    const char* title;
    const char* gender;
  };
  for (const Sex& s : {Sex{1, "Pan", "Male"}, Sex{2, "Paní", "Female"}, Sex{0, "Pan/Paní", "Male"}}) {
    job.oZakaznik->set("zk_pohlavi", Value(s.sex));
    EXPECT_EQ(job.urci_title(), s.title) << s.sex;
    EXPECT_EQ(job.urci_gender(), s.gender) << s.sex;
  }

  job.oVozidlo = Bag::make();
  struct Vehicle {
    int earlier;
    double own;
    int cycle;
  };
  for (const Vehicle& v : {Vehicle{2, 0, 3}, Vehicle{0, 1, 1}, Vehicle{0, 0, 0}}) {
    job.oVozidlo->set("poc_pm", Value(v.earlier)).set("v_vlastni", Value(v.own));
    EXPECT_EQ(job.urci_ownershipcycle().integer(), v.cycle) << v.earlier << " " << v.own;
  }
  EXPECT_TRUE(job.cErrorMessage.empty()) << job.cErrorMessage;
}

TEST_F(ValuesTest, ACodeFunctionThatFailsAnswersItsFallbackAndKeepsTheFirstMessage) {
  extract_020 job;
  // No record context at all: every function traps its error.
  EXPECT_EQ(value2string(job.urci_eventtype()), "");
  EXPECT_EQ(job.urci_orderdescription(), "");
  EXPECT_EQ(job.urci_title(), "");
  EXPECT_EQ(job.urci_gender(), "Male");
  EXPECT_EQ(value2string(job.urci_ownershipcycle()), "");
  EXPECT_EQ(job.cErrorMessage.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u) << job.cErrorMessage;
  const std::string first = job.cErrorMessage;
  job.oAozak = Bag::make();  // a member missing: another error
  job.urci_orderdescription();
  EXPECT_EQ(job.cErrorMessage, first);
}

TEST_F(ValuesTest, PartMakerOnlyForTheBrandsWarehouses) {
  warehouse(1, 63);
  warehouse(2, 20);
  startOn(day(2026, 3, 1));
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  ASSERT_TRUE(job.open_data_export_order() && job.test_parametru_create()) << job.cErrorMessage;
  auto element = [](int warehouseId) {
    auto row = Bag::make();
    row->set("sklad_id", Value(warehouseId));
    Bag el;
    el.set("oVeta", Value(row));
    return el;
  };
  EXPECT_EQ(job.urci_partmanufacturer(element(1)), "Bryn Halde");
  EXPECT_EQ(job.urci_partmanufacturer(element(2)), "");
  EXPECT_EQ(job.urci_partmanufacturer(element(9)), "");
}
