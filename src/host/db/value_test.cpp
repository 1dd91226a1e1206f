#include "host/db/value.h"

#include <gtest/gtest.h>

#include "host/db/error.h"

using namespace host::db;

TEST(Value, EmptyDateSortsBeforeEveryDate) {
  EXPECT_LT(Date(), Date::ymd(1, 1, 1));
  EXPECT_TRUE(compare(Value(Date()), Value(Date::ymd(1900, 1, 1))) < 0);
  EXPECT_LT(DateTime(), DateTime::of(Date::ymd(1900, 1, 1)));
  EXPECT_TRUE(Value(Date()).empty());
  EXPECT_EQ(Date::ymd(2026, 12, 21).iso(), "2026-12-21");
  EXPECT_EQ(Date::ymd(2026, 12, 21).dayOfWeek(), 2);  // Monday
  EXPECT_EQ(Date::parseIso("20240229")->iso(), "2024-02-29");
  EXPECT_FALSE(Date::parseIso("2023-02-29").has_value());
  EXPECT_THROW(Date::ymd(2023, 2, 29), Error);
}

TEST(Value, MoneyIsExactToFourDecimals) {
  Money a = Money::parse("0.1").value(), b = Money::parse("0.2").value();
  EXPECT_EQ((a + b), Money::parse("0.3").value());
  EXPECT_EQ(Money::parse("12.34565")->toString(), "12.3457");
  EXPECT_EQ(Money::parse("-1.005")->round(2).toString(), "-1.0100");
  EXPECT_FALSE(Money::parse("1.2.3").has_value());
  // The ends of the range round without overflowing.
  EXPECT_EQ(Money::fromUnits(INT64_MAX).round(2).toString(), "922337203685477.5800");
  EXPECT_EQ(Money::fromUnits(INT64_MIN + 1).round(2).toString(), "-922337203685477.5800");
  EXPECT_EQ(Money::parse("2.005")->round(2).toString(), "2.0100");
}

TEST(Value, AccessorsRefuseOtherKinds) {
  try {
    (void)Value("abc").number();
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 9);
  }
  EXPECT_EQ(Value(2.5).integer(), 3);
  EXPECT_EQ(Value(Money::parse("2.5").value()).integer(), 3);
  EXPECT_EQ(Value(7) , Value(7.0));
}

TEST(Bag, MembersAreCaseInsensitiveAndOrdered) {
  auto b = Bag::make();
  b->set("cAlias", "X").set("iBuffering", 5);
  EXPECT_TRUE(b->has("CALIAS"));
  EXPECT_EQ(b->get("calias").text(), "X");
  EXPECT_EQ(b->typeOf("ibuffering"), Type::Integer);
  EXPECT_EQ(b->typeOf("missing"), Type::Null);
  b->add("CALIAS", "Y");  // existing member keeps its value
  EXPECT_EQ(b->get("cAlias").text(), "X");
  EXPECT_EQ(b->members()[1].first, "iBuffering");
  EXPECT_TRUE(b->remove("calias"));
  EXPECT_EQ(b->members()[0].first, "iBuffering");
  EXPECT_TRUE(b->has("IBUFFERING"));
  try {
    b->get("cAlias");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 1734);
  }
}

TEST(Collection, ByKeyAndPosition) {
  auto c = Collection::make();
  c->add(Value(1), "A");
  c->add(Value(2));
  c->add(Value(3), "C");
  EXPECT_EQ(c->count(), 3u);
  EXPECT_EQ(c->item("C").integer(), 3);
  EXPECT_EQ(c->item(2).integer(), 2);
  EXPECT_EQ(c->indexOf("c"), 0u);  // keys are case-sensitive
  EXPECT_THROW(c->add(Value(4), "A"), Error);
  EXPECT_THROW(c->item(4), Error);
  c->remove("A");
  EXPECT_EQ(c->item(1).integer(), 2);
}
