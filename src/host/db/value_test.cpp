#include "host/db/value.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "host/db/error.h"
#include "host/db/value_text.h"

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

// Every kind copied, moved and assigned over every kind: the value taken
// is the one given, the one copied from stays as it was, and a text
// overwritten by a text keeps its storage.
TEST(Value, CopiesAndAssignmentsOverEveryKindKeepWhatWasGiven) {
  const auto bag = Bag::make();
  const std::vector<Value> kinds = {Value(),
                                    Value("kratky"),
                                    Value(std::string(40, 'x') + "dlouhy"),
                                    Value::memo(std::string(30, 'm')),
                                    Value(2.5),
                                    Value(-7),
                                    Value(Money::parse("12.3456").value()),
                                    Value(true),
                                    Value(Date::ymd(2026, 2, 28)),
                                    Value(DateTime::of(Date::ymd(2026, 3, 1), 8, 30, 5)),
                                    Value(Date()),
                                    Value(bag)};
  auto same = [](const Value& a, const Value& b) { return a.type() == b.type() && a == b; };
  for (const auto& from : kinds)
    for (const auto& over : kinds) {
      const std::string label = from.toString() + " over " + over.toString();
      Value copied(from);
      EXPECT_TRUE(same(copied, from)) << label;
      Value target(over);
      target = from;
      EXPECT_TRUE(same(target, from)) << label;
      Value source(from), moved(over);
      moved = std::move(source);
      EXPECT_TRUE(same(moved, from)) << label;
      Value built(std::move(moved));
      EXPECT_TRUE(same(built, from)) << label;
      Value self(from);
      const Value& alias = self;
      self = alias;
      EXPECT_TRUE(same(self, from)) << label;
    }
  Value text(std::string(50, 'a'));
  const char* storage = text.text().data();
  const Value shorter(std::string(20, 'b'));
  text = shorter;
  EXPECT_EQ(text.text(), std::string(20, 'b'));
  EXPECT_EQ(text.text().data(), storage);
  text.setText(std::string(30, 'c'));
  EXPECT_EQ(text.text().data(), storage);
  text.setText("memo", Type::Memo);
  EXPECT_EQ(text.type(), Type::Memo);
  text.setInteger(3);
  EXPECT_EQ(text.type(), Type::Integer);
  EXPECT_EQ(text.integer(), 3);
  EXPECT_EQ(bag.use_count(), 2);  // only the table above holds it besides
}

// A value given that lives in an object the target holds alone: the target
// lets the object go only after it took the value.
TEST(Value, AValueTakenFromAnObjectItHoldsAloneOutlivesTheObject) {
  const std::string longText = std::string(40, 'z') + " v objektu";
  auto holder = [&] {
    auto b = Bag::make();
    b->set("text", Value(longText)).set("number", Value(42)).set("inner", Value(Bag::make()));
    return Value(b);
  };
  Value v = holder();
  v = v.as<Bag>()->get("text");
  EXPECT_EQ(v.text(), longText);
  v = holder();
  v = v.as<Bag>()->get("number");
  EXPECT_EQ(v.integer(), 42);
  v = holder();
  v = v.as<Bag>()->get("inner");
  EXPECT_EQ(v.type(), Type::Object);
  EXPECT_EQ(v.as<Bag>()->size(), 0u);
  v = holder();
  v.setText(v.as<Bag>()->get("text").text());
  EXPECT_EQ(v.text(), longText);
  // Moved out of the object.
  for (const Value& item : {Value(longText), Value(42), Value(Bag::make())}) {
    auto items = Collection::make();
    items->add(item);
    Value w(items);
    items.reset();
    w = std::move(w.as<Collection>()->itemRef(1));
    EXPECT_TRUE(w.type() == item.type() && w == item) << item.toString();
  }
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

TEST(Bag, CopiesOfALargeBagShareItsNamesButNotItsMembers) {
  // More members than a bag searches in order: found by an index of names.
  Bag big;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back((i % 2 ? "M" : "m") + std::to_string(i) + (i % 3 ? "_x" : ""));
  for (std::size_t i = 0; i < names.size(); ++i) big.set(names[i], Value(static_cast<int>(i)));
  auto copy = std::make_shared<Bag>(big);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(copy->get(upperName(names[i])).integer(), static_cast<int>(i)) << names[i];
    EXPECT_EQ(big.get(lowerName(names[i])).integer(), static_cast<int>(i)) << names[i];
  }
  for (const char* missing : {"m", "m1", "m10", "m40", "M0_x", "", "m39_xx"}) EXPECT_FALSE(copy->has(missing)) << missing;

  // Members added or removed on one side are not seen on the other.
  copy->set("Novy", Value(1)).set("m0", Value(-1));
  big.set("jiny", Value(2));
  EXPECT_TRUE(copy->has("NOVY"));
  EXPECT_FALSE(big.has("novy"));
  EXPECT_FALSE(copy->has("jiny"));
  EXPECT_EQ(big.get("m0").integer(), 0);
  EXPECT_TRUE(big.remove("M1_X"));
  EXPECT_FALSE(big.has("m1_x"));
  EXPECT_EQ(big.get("m2_x").integer(), 2);
  EXPECT_EQ(copy->get("m1_x").integer(), 1);
  EXPECT_EQ(copy->members()[40].first, "Novy");

  // Values go in by position, one for each member; the names stay.
  Bag small;
  small.set("a", Value(1)).set("B", Value(2));
  small.assign(std::vector<Value>{Value("x"), Value("y")});
  EXPECT_EQ(small.get("b").text(), "y");
  EXPECT_EQ(small.members()[1].first, "B");
  try {
    small.assign(std::vector<Value>{Value(1)});
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kFunctionArgument);
  }
  EXPECT_EQ(small.get("a").text(), "x");

  // A bag made of a shape takes values moved in as it takes copies: the
  // shape's names, shared, and exactly one value for each of them.
  std::vector<Value> moved{Value(std::string(40, 'q')), Value(3)};
  const Bag made(small, std::move(moved));
  EXPECT_TRUE(made.sharesNames(small));
  EXPECT_EQ(made.get("A").text(), std::string(40, 'q'));
  EXPECT_EQ(made.get("b").integer(), 3);
  EXPECT_EQ(small.get("a").text(), "x");
  try {
    Bag wrong(small, std::vector<Value>{Value(1), Value(2), Value(3)});
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kFunctionArgument);
  }

  // A value put in at a position lands there only under its name: after the
  // bag lost a member it goes in by name, a missing one is added.
  small.setAt(1, "B", Value(5));
  EXPECT_EQ(small.get("b").integer(), 5);
  small.remove("a");
  small.setAt(1, "B", Value(6)).setAt(0, "c", Value(7));
  EXPECT_EQ(small.size(), 2u);
  EXPECT_EQ(small.get("B").integer(), 6);
  EXPECT_EQ(small.get("c").integer(), 7);
}

TEST(Bag, NamesAreFoundInAnyCaseOfTheirLettersOnly) {
  // Long names, names that differ late, and characters next to the letters
  // or outside ASCII, in a bag searched in order and in one with an index.
  const std::vector<std::string> names = {"yCena_pred_slevou", "yCena_pred_slevoU2", "yZaklad_dph1", "yZaklad_dph2",
                                          "a@b",  "a[b", "a{b", "a`b", "cNázev", "cNÁZEV_dílu", "x", "X_",
                                          "abcdefgh", "abcdefghi", "abcdefgh_abcdefgh", "abcdefgh_abcdefgi"};
  for (std::size_t count : {std::size_t{6}, names.size()}) {
    Bag b;
    for (std::size_t i = 0; i < count; ++i) b.set(names[i], Value(static_cast<int>(i)));
    ASSERT_EQ(b.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(b.get(upperName(names[i])).integer(), static_cast<int>(i)) << names[i];
      EXPECT_EQ(b.get(lowerName(names[i])).integer(), static_cast<int>(i)) << names[i];
    }
    // Only ASCII letters fold: '@' is no capital of '`', nor '[' of '{', nor 'Á' of 'á'.
    for (const char* other : {"a`c", "yCena_pred_slevo", "yZaklad_dph3", "cnÁzev", "abcdefgh_abcdefgj", "abcdefg", ""})
      EXPECT_FALSE(b.has(other)) << other << " in " << count;
    if (count == names.size()) {
      EXPECT_EQ(b.get("A@B").integer(), 4);
      EXPECT_EQ(b.get("A`B").integer(), 7);
      EXPECT_EQ(b.get("A{B").integer(), 6);
      EXPECT_EQ(b.get("cnázev").integer(), 8);
    }
  }
}

// Many members added in one step are found by name with the bag's own,
// before and after the bag grows past the size searched in order, and a copy
// that shared the bag's names keeps only its own.
TEST(Bag, MembersAddedTogetherAreFoundAfterTheOwnOnes) {
  for (int own : {2, 20}) {
    Bag bag;
    for (int i = 0; i < own; ++i) bag.set("own" + std::to_string(i), Value(i));
    const Bag copy(bag);
    ASSERT_TRUE(bag.has("OWN0"));  // the names are looked up (and indexed) before the step
    std::vector<std::pair<std::string, Value>> more;
    for (int i = 0; i < 30; ++i) more.emplace_back("New" + std::to_string(i), Value(100 + i));
    bag.addMissing(std::move(more));
    ASSERT_EQ(bag.size(), static_cast<std::size_t>(own + 30));
    EXPECT_EQ(bag.members()[static_cast<std::size_t>(own)].first, "New0");
    for (int i = 0; i < own; ++i) EXPECT_EQ(bag.get("OWN" + std::to_string(i)).integer(), i) << own;
    for (int i = 0; i < 30; ++i) EXPECT_EQ(bag.get("new" + std::to_string(i)).integer(), 100 + i) << own;
    EXPECT_FALSE(copy.has("new0"));
    EXPECT_EQ(copy.size(), static_cast<std::size_t>(own));
  }
}

// A copy shares its original's names until one of the two gains or loses a
// member; whatever either does leaves the other as it was, in a bag searched
// in order and in one with an index of its names.
TEST(Bag, ACopyAndItsOriginalChangeApart) {
  struct Change {
    const char* what;
    bool namesChange;
    std::function<void(Bag&)> apply;
  };
  const std::vector<Change> changes = {
      {"overwrite", false, [](Bag& b) { b.set("M1", Value("changed")); }},
      {"overwrite at", false, [](Bag& b) { b.setAt(2, "m2", Value("changed")); }},
      {"assign", false, [](Bag& b) { b.assign(std::vector<Value>(b.size(), Value("changed"))); }},
      {"add", true, [](Bag& b) { b.set("extra", Value("changed")); }},
      {"add many", true,
       [](Bag& b) {
         std::vector<std::pair<std::string, Value>> more;
         for (int i = 0; i < 70; ++i) more.emplace_back("extra" + std::to_string(i), Value("changed"));
         b.addMissing(std::move(more));
       }},
      {"remove", true, [](Bag& b) { b.remove("M0"); }},
  };
  for (int count : {3, 40}) {
    Bag shape;
    for (int i = 0; i < count; ++i) shape.set("m" + std::to_string(i), Value("v" + std::to_string(i)));
    auto intact = [&](const Bag& b, const std::string& label) {
      ASSERT_EQ(b.size(), static_cast<std::size_t>(count)) << label;
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(b.name(static_cast<std::size_t>(i)), "m" + std::to_string(i)) << label;
        EXPECT_EQ(b.get("M" + std::to_string(i)).text(), "v" + std::to_string(i)) << label;
      }
      EXPECT_FALSE(b.has("extra")) << label;
      EXPECT_FALSE(b.has("extra69")) << label;
    };
    for (const auto& change : changes)
      for (bool onCopy : {true, false}) {
        const std::string label = std::string(change.what) + (onCopy ? " on the copy of " : " on the original of ") +
                                  std::to_string(count);
        Bag original(shape);
        Bag copy(original);
        Bag third = copy;  // shares them too
        ASSERT_TRUE(copy.sharesNames(original)) << label;
        change.apply(onCopy ? copy : original);
        const Bag& changed = onCopy ? copy : original;
        const Bag& other = onCopy ? original : copy;
        intact(other, label);
        intact(third, label);
        EXPECT_EQ(changed.sharesNames(other), !change.namesChange) << label;
        EXPECT_TRUE(third.sharesNames(other)) << label;
        // The changed one finds its own members by any case.
        const std::string what = change.what;
        if (what == "add many") {
          EXPECT_EQ(changed.get("EXTRA69").text(), "changed") << label;
        } else if (what == "remove") {
          EXPECT_FALSE(changed.has("m0")) << label;
          EXPECT_EQ(changed.get("m1").text(), "v1") << label;
        } else if (!change.namesChange) {
          EXPECT_EQ(changed.get("m2").text(), what == "overwrite" ? "v2" : "changed") << label;
        }
      }
    // A bag made from a shape and values (copied or moved in) shares the
    // shape's names, and its members seen in order are the shape's with the
    // values given; a count of values other than the shape's is refused.
    std::vector<Value> values;
    for (int i = 0; i < count; ++i) values.emplace_back(i);
    Bag made(shape, values);
    Bag moved(shape, std::vector<Value>(values));
    for (const Bag* b : {&made, &moved}) {
      EXPECT_TRUE(b->sharesNames(shape));
      std::size_t at = 0;
      for (const auto& [name, value] : b->members()) {
        EXPECT_EQ(name, shape.name(at));
        EXPECT_EQ(value.integer(), static_cast<std::int64_t>(at));
        ++at;
      }
      EXPECT_EQ(at, static_cast<std::size_t>(count));
    }
    for (bool move : {false, true}) {
      std::vector<Value> short_(values.begin(), values.end() - 1);
      try {
        if (move) Bag bad(shape, std::move(short_));
        else Bag bad(shape, short_);
        ADD_FAILURE() << "too few values taken, moved " << move;
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::kFunctionArgument);
      }
    }
    shape.set("later", Value(1));
    EXPECT_FALSE(made.has("later"));
    EXPECT_FALSE(moved.has("later"));
    EXPECT_EQ(made.get("m0").integer(), 0);
  }
}

// Bags made alike member by member come to share one block of names, and
// each keeps its own values and changes apart from the other afterwards; a
// bag with other names, another order or another spelling keeps its own.
TEST(Bag, BagsMadeAlikeShareTheirNames) {
  for (int count : {3, 40}) {
    auto made = [&](const std::function<std::string(int)>& nameOf, const char* value) {
      Bag b;
      for (int i = 0; i < count; ++i) b.set(nameOf(i), Value(value + std::to_string(i)));
      return b;
    };
    auto plain = [](int i) { return "m" + std::to_string(i); };
    const std::string label = std::to_string(count) + " members";
    Bag first = made(plain, "a"), second = made(plain, "b");
    ASSERT_FALSE(second.sharesNames(first)) << label;
    ASSERT_TRUE(second.shareNamesOf(first)) << label;
    EXPECT_TRUE(second.sharesNames(first)) << label;
    EXPECT_TRUE(second.shareNamesOf(first)) << label;  // again: nothing changes
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(second.get("M" + std::to_string(i)).text(), "b" + std::to_string(i)) << label;
      EXPECT_EQ(first.get("m" + std::to_string(i)).text(), "a" + std::to_string(i)) << label;
    }
    second.set("extra", Value(1));
    second.remove("m0");
    EXPECT_FALSE(first.has("extra")) << label;
    EXPECT_TRUE(first.has("m0")) << label;
    EXPECT_EQ(first.get("m1").text(), "a1") << label;
    EXPECT_EQ(second.get("m1").text(), "b1") << label;

    const struct {
      const char* what;
      std::function<std::string(int)> nameOf;
    } others[] = {
        {"other spelling", [](int i) { return i == 1 ? std::string("M1") : "m" + std::to_string(i); }},
        {"other order", [&](int i) { return "m" + std::to_string(count - 1 - i); }},
        {"other name", [](int i) { return i == 2 ? std::string("n2") : "m" + std::to_string(i); }},
    };
    for (const auto& other : others) {
      Bag b = made(other.nameOf, "c");
      EXPECT_FALSE(b.shareNamesOf(first)) << other.what << ", " << label;
      EXPECT_FALSE(b.sharesNames(first)) << other.what << ", " << label;
      EXPECT_EQ(b.name(1), other.nameOf(1)) << other.what << ", " << label;
    }
    Bag shorter = made(plain, "d");
    shorter.remove("m2");
    EXPECT_FALSE(shorter.shareNamesOf(first)) << label;
    EXPECT_FALSE(Bag().shareNamesOf(first)) << label;
  }
}

// A bag grows like a wider bag whose names begin with its own: it takes the
// wider bag's names and, for the members it lacked, the wider bag's values,
// and keeps its own values; afterwards each changes apart from the other. A
// wider bag that does not begin with the bag's names leaves it as it was.
TEST(Bag, BagsGrowLikeAWiderBagThatBeginsWithTheirNames) {
  for (int count : {3, 40}) {
    const std::string label = std::to_string(count) + " members";
    // A bag of the names nameOf(0..count-1) and the values value0, value1, ...
    auto made = [&](const std::function<std::string(int)>& nameOf, const std::string& value) {
      Bag b;
      for (int i = 0; i < count; ++i) b.set(nameOf(i), Value(value + std::to_string(i)));
      return b;
    };
    auto plain = [](int i) { return "m" + std::to_string(i); };
    const Bag shape = made(plain, "s");
    Bag wider(shape);
    wider.set("extra1", Value("x1")).set("Extra2", Value(2));
    // Grown from the shape's very names, and from names spelled alike of a bag made apart.
    std::vector<Bag> grown = {Bag(shape, std::vector<Value>(static_cast<std::size_t>(count), Value("g"))),
                              made(plain, "a")};
    for (auto& g : grown) {
      const std::string before = g.value(1).text();
      ASSERT_TRUE(g.growLike(wider)) << label;
      EXPECT_TRUE(g.sharesNames(wider)) << label;
      ASSERT_EQ(g.size(), wider.size()) << label;
      EXPECT_EQ(g.get("M1").text(), before) << label;
      EXPECT_EQ(g.get("EXTRA1").text(), "x1") << label;
      EXPECT_EQ(g.get("extra2").integer(), 2) << label;
      EXPECT_TRUE(g.growLike(wider)) << label;  // again: nothing changes
      EXPECT_EQ(g.size(), wider.size()) << label;
      g.set("extra1", Value("changed")).set("later", Value(1));
      EXPECT_EQ(wider.get("extra1").text(), "x1") << label;
      EXPECT_FALSE(wider.has("later")) << label;
    }
    // A bag without members takes them all.
    Bag none;
    ASSERT_TRUE(none.growLike(wider)) << label;
    EXPECT_EQ(none.get("m0").text(), "s0") << label;
    EXPECT_EQ(none.get("extra1").text(), "x1") << label;

    const struct {
      const char* what;
      Bag bag;
    } refused[] = {
        {"other spelling", made([](int i) { return i == 1 ? std::string("M1") : "m" + std::to_string(i); }, "r")},
        {"other order", made([&](int i) { return "m" + std::to_string(count - 1 - i); }, "r")},
        {"other name", made([](int i) { return i == 2 ? std::string("n2") : "m" + std::to_string(i); }, "r")},
        {"wider than it", Bag(wider).set("extra3", Value(3))},
    };
    for (const auto& r : refused) {
      Bag b = r.bag;
      EXPECT_FALSE(b.growLike(wider)) << r.what << ", " << label;
      ASSERT_EQ(b.size(), r.bag.size()) << r.what << ", " << label;
      EXPECT_TRUE(b.sharesNames(r.bag)) << r.what << ", " << label;
      EXPECT_EQ(b.value(0).toString(), r.bag.value(0).toString()) << r.what << ", " << label;
    }
    EXPECT_FALSE(made(plain, "r").growLike(Bag())) << label;
  }
}

// The hash of a name of any length reads the name's own bytes only, every
// one of them, and folds the case of its ASCII letters alone.
TEST(Bag, NameHashesReadEveryByteOfTheNameAndNoOther) {
  const std::string letters = "aBcDeFgHiJkLmNoPqRsTuVwXyZ_0123";
  for (std::size_t length = 0; length <= 24; ++length) {
    const std::string name = letters.substr(0, length);
    const std::string padded = name + "#junk past the end";
    const std::uint32_t hash = nameHash(name);
    EXPECT_EQ(nameHash(std::string_view(padded).substr(0, length)), hash) << name;
    EXPECT_EQ(nameHash(upperName(name)), hash) << name;
    EXPECT_EQ(nameHash(lowerName(name)), hash) << name;
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = name;
      other[at] = '@';  // no letter: folds to nothing else
      EXPECT_NE(nameHash(other), hash) << name << " at " << at;
    }
  }
}

// Names compare alike when they differ only in the case of ASCII letters,
// whatever their length; every byte counts, and no byte past the end.
TEST(Bag, NamesCompareByEveryByteWithoutRegardToCase) {
  const std::string letters = "aBcDeFgHiJkLmNoPqRsTuVwXyZ_0123";
  for (std::size_t length = 0; length <= 24; ++length) {
    const std::string name = letters.substr(0, length);
    const std::string padded = name + "#junk past the end";
    const std::string other = name + "@other junk";
    EXPECT_TRUE(sameName(std::string_view(padded).substr(0, length), std::string_view(other).substr(0, length))) << name;
    EXPECT_TRUE(sameName(upperName(name), lowerName(name))) << name;
    EXPECT_FALSE(sameName(name, name + "a")) << name;
    for (std::size_t at = 0; at < length; ++at) {
      std::string changed = name;
      changed[at] = '@';  // '@' and '[' lie next to the capitals, '`' and '{' next to the small letters
      EXPECT_FALSE(sameName(changed, name)) << name << " at " << at;
      for (char c : {'[', '`', '{'}) {
        changed[at] = c;
        EXPECT_FALSE(sameName(changed, name)) << name << " at " << at << " " << c;
      }
      changed[at] = static_cast<char>(0xC1);  // a byte above ASCII is never folded
      EXPECT_FALSE(sameName(changed, upperName(name))) << name << " at " << at;
    }
  }
  EXPECT_FALSE(sameName("\xC3\xA1", "\xC3\x81"));  // only ASCII letters fold
}

// A large bag remembers where it found a name asked for from one place;
// what it remembers never gives another member's value: the text asked by
// changes in its place, members go and come, a copy changes apart, and
// threads ask the names they share at once.
TEST(Bag, NamesAskedAgainFromOnePlaceFindTheirMembers) {
  Bag bag;
  for (int i = 0; i < 40; ++i) bag.set("m" + std::to_string(i), Value(i));
  std::string asked = "m5";  // a short text keeps its storage: the same address every time
  const char* const address = asked.data();
  EXPECT_EQ(bag.get(asked).integer(), 5);
  EXPECT_EQ(bag.get(asked).integer(), 5);
  asked = "M7";
  ASSERT_EQ(asked.data(), address);
  EXPECT_EQ(bag.get(asked).integer(), 7);
  asked = "m40";
  EXPECT_EQ(bag.find(asked), nullptr);
  bag.set(asked, Value(40));
  EXPECT_EQ(bag.get(asked).integer(), 40);
  asked = "m7";
  EXPECT_EQ(bag.get(asked).integer(), 7);
  bag.remove("m3");  // the members after it move up
  EXPECT_EQ(bag.get(asked).integer(), 7);
  EXPECT_EQ(bag.name(6), "m7");
  asked = "m3";
  EXPECT_EQ(bag.find(asked), nullptr);
  bag.set(asked, Value(-3));  // back as the last member
  EXPECT_EQ(bag.get(asked).integer(), -3);
  Bag copy = bag;
  asked = "m20";
  EXPECT_EQ(copy.get(asked).integer(), 20);
  copy.remove("m0");
  EXPECT_EQ(copy.get(asked).integer(), 20);
  EXPECT_EQ(bag.get(asked).integer(), 20);
  EXPECT_EQ(bag.name(19), "m20");
  EXPECT_EQ(copy.name(18), "m20");

  // Bags sharing one block of names, each asked by its own thread.
  std::vector<Bag> bags;
  for (int t = 0; t < 4; ++t) {
    std::vector<Value> values;
    for (std::size_t i = 0; i < bag.size(); ++i) values.emplace_back(static_cast<std::int64_t>(t * 1000) + bag.value(i).integer());
    bags.emplace_back(bag, std::move(values));
  }
  std::vector<int> wrong(bags.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < bags.size(); ++t)
    threads.emplace_back([&, t] {
      const std::vector<std::string> names = {"m1", "m39", "m7", "M12", "m3", "m40"};
      const std::int64_t expected[] = {1, 39, 7, 12, -3, 40};
      for (int round = 0; round < 2000; ++round)
        for (std::size_t k = 0; k < names.size(); ++k)
          if (bags[t].get(names[k]).integer() != static_cast<std::int64_t>(t * 1000) + expected[k]) ++wrong[t];
    });
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < bags.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

namespace {

// A shape of many members, of its own block of names.
Bag rowShape(int members) {
  Bag shape;
  for (int i = 0; i < members; ++i) shape.set("pole" + std::to_string(i), Value());
  return shape;
}

// Values for a row of a shape: texts of the length given, a number, an object.
std::vector<Value> rowValues(const Bag& shape, std::size_t textLength, const ObjectPtr& object = nullptr) {
  std::vector<Value> values;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i == 1 && object) values.emplace_back(object);
    else if (i % 3 == 2) values.emplace_back(static_cast<std::int64_t>(i));
    else values.emplace_back(std::string(textLength, static_cast<char>('a' + i % 26)));
  }
  return values;
}

}  // namespace

// The list of values of a freed row's bag is kept in its thread for a row
// of the same shape: handed out once, never while the row lives, never for
// another shape, with its texts' storage and without the objects and long
// texts it held (they go with the row). Bags made otherwise keep nothing.
TEST(Bag, AFreedRowsListServesOneRowOfItsShapeNext) {
  const Bag shape = rowShape(20), other = rowShape(20);
  EXPECT_TRUE(Bag::spareValues(shape).empty());
  auto object = Bag::make();
  std::weak_ptr<Bag> objectAlive = object;
  auto values = rowValues(shape, 40, object);
  object.reset();
  values[0] = Value(std::string(300, 'L'));
  auto row = Bag::row(shape, std::move(values));
  EXPECT_TRUE(row->sharesNames(shape));
  EXPECT_EQ(row->get("pole3").text(), std::string(40, 'd'));
  const char* const storage = row->value(3).text().data();
  const std::size_t before = Bag::spareBytes();
  EXPECT_TRUE(Bag::spareValues(shape).empty()) << "the row lives";
  row.reset();
  EXPECT_TRUE(objectAlive.expired()) << "an object held outlives its row";
  EXPECT_GT(Bag::spareBytes(), before);
  EXPECT_TRUE(Bag::spareValues(other).empty()) << "another shape's";
  auto list = Bag::spareValues(shape);
  ASSERT_EQ(list.size(), shape.size());
  EXPECT_EQ(Bag::spareBytes(), before);
  EXPECT_TRUE(Bag::spareValues(shape).empty()) << "handed out twice";
  EXPECT_EQ(list[3].text().data(), storage);
  EXPECT_TRUE(list[0].isNull() && list[1].isNull()) << "a long text or an object kept";
  // A row put into it takes the storage of its texts.
  list[3].setText(std::string(40, 'z'));
  EXPECT_EQ(list[3].text().data(), storage);

  // Bags made otherwise, copies of a row among them, keep nothing.
  auto kept = Bag::row(shape, rowValues(shape, 40));
  {
    Bag plain(shape, rowValues(shape, 40));
    Bag copy(*kept);
    auto clone = kept->clone();
    Bag moved(std::move(*kept));  // the row's list moves with it
  }
  EXPECT_EQ(Bag::spareValues(shape).size(), shape.size()) << "the moved row's list";
  EXPECT_TRUE(Bag::spareValues(shape).empty());
  kept.reset();
  EXPECT_TRUE(Bag::spareValues(shape).empty()) << "a row moved from";

  // A large bag made of a shape and a copy of values is a row's copy: it
  // takes a kept list for the values and keeps its own.
  auto row2 = Bag::row(shape, rowValues(shape, 40));
  const char* const kept3 = row2->value(3).text().data();
  row2.reset();
  const auto copied = rowValues(shape, 30);
  auto copy = std::make_shared<Bag>(shape, copied);
  EXPECT_EQ(copy->value(3).text().data(), kept3);
  for (std::size_t i = 0; i < shape.size(); ++i) EXPECT_EQ(copy->value(i), copied[i]) << i;
  EXPECT_EQ(copy->value(3).text(), std::string(30, 'd'));
  EXPECT_TRUE(Bag::spareValues(shape).empty());
  copy.reset();
  EXPECT_EQ(Bag::spareValues(shape).size(), shape.size());
  const Bag smallShape = rowShape(5);
  {
    Bag small(smallShape, rowValues(smallShape, 40));
    const auto values = rowValues(smallShape, 40);
    Bag smallCopy(smallShape, values);
  }
  EXPECT_TRUE(Bag::spareValues(smallShape).empty()) << "a small bag's list";
}

// The lists kept never hold more than their bound: lists of the shapes
// asked for last take the room of those asked for before (or never), and
// never the other way round.
TEST(Bag, TheListsKeptStayWithinTheirBound) {
  const Bag old = rowShape(64), asked = rowShape(64);
  const std::size_t rowBytes = 64 * sizeof(Value) + 43 * 201;  // 43 texts of 200 bytes
  const std::size_t fit = Bag::kSpareBytes / rowBytes;
  auto free = [](const Bag& shape, std::size_t rows) {
    std::vector<BagPtr> made;
    for (std::size_t i = 0; i < rows; ++i) made.push_back(Bag::row(shape, rowValues(shape, 200)));
    made.clear();
    EXPECT_LE(Bag::spareBytes(), Bag::kSpareBytes);
  };
  auto take = [](const Bag& shape) {
    std::size_t n = 0;
    for (; !Bag::spareValues(shape).empty(); ++n) {
    }
    return n;
  };
  const std::size_t before = Bag::spareBytes();  // of rows freed before
  free(old, fit + 50);
  EXPECT_GT(Bag::spareBytes(), Bag::kSpareBytes - rowBytes);
  EXPECT_TRUE(Bag::spareValues(asked).empty());  // asked for now: its lists take the old ones' room
  free(asked, 100);
  EXPECT_EQ(take(asked), 100u);
  free(asked, 100);
  free(old, 100);  // asked for before: no room of the others is taken
  EXPECT_EQ(take(asked), 100u);
  EXPECT_LT(take(old), fit);
  EXPECT_LE(Bag::spareBytes(), before);
  // A list larger than the bound is never kept.
  const Bag huge = rowShape(static_cast<int>(Bag::kSpareBytes / sizeof(Value)) + 1);
  Bag::spareValues(huge);
  Bag::row(huge, std::vector<Value>(huge.size()));
  EXPECT_TRUE(Bag::spareValues(huge).empty());
}

// Each thread keeps the lists of the rows it frees, whoever made them; a
// row freed after its thread's lists went is freed with its list.
TEST(Bag, EachThreadKeepsTheListsOfTheRowsItFrees) {
  const Bag shape = rowShape(20);
  auto row = Bag::row(shape, rowValues(shape, 40));
  std::size_t there = 0;
  std::thread([&] {
    row.reset();
    there = Bag::spareValues(shape).size();
  }).join();
  EXPECT_EQ(there, shape.size());
  EXPECT_TRUE(Bag::spareValues(shape).empty());
  row = Bag::row(shape, rowValues(shape, 40));
  std::thread([&] {
    // Made before the thread's lists, so gone after them.
    thread_local std::shared_ptr<Bag> late;
    late = std::move(row);
    auto spare = Bag::row(shape, rowValues(shape, 40));
    spare.reset();
    EXPECT_EQ(Bag::spareValues(shape).size(), shape.size());
  }).join();
  EXPECT_TRUE(Bag::spareValues(shape).empty());
}

// A text as the reports write it loses the blanks around it and every
// character below code 32, wherever they stand against the eight-byte words
// it is read in; bytes of 128 and above (UTF-8) stay, and so does a blank
// that is no longer at the end once a line break after it is dropped.
TEST(ValueText, CleanTextTrimsBlanksAndDropsControlsAnywhere) {
  const struct {
    const char* text;
    const char* clean;
  } cases[] = {
      {"", ""},
      {"        ", ""},
      {"                   ", ""},
      {"Novák", "Novák"},
      {"   Novák Jan                          ", "Novák Jan"},
      {"\tNovák", "Novák"},
      {"Novák \r\n", "Novák "},
      {"a\x01" "b\x1F" "c\x7F", "abc\x7F"},
      {"Příbram, Hlavní 12\n", "Příbram, Hlavní 12"},
      {"        x        ", "x"},
      {"abcdefgh\x1fijklmnop", "abcdefghijklmnop"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanText(c.text), c.clean) << c.text;
  // Appended, the clean text follows what the string held, which stays.
  std::string joined = "Kód;";
  for (const auto& c : cases) {
    const std::string before = joined;
    appendCleanText(joined, c.text);
    EXPECT_EQ(joined, before + c.clean) << c.text;
  }
  const std::string content = "Dvořák a syn, s.r.o. 1234567";
  for (std::size_t before = 0; before <= 17; ++before)
    for (std::size_t after = 0; after <= 17; ++after) {
      const std::string padded = std::string(before, ' ') + content + std::string(after, ' ');
      // What lies past the text's end is never read as part of it.
      const std::string withTail = padded + " \x01 junk";
      EXPECT_EQ(cleanText(std::string_view(withTail).substr(0, padded.size())), content) << before << " " << after;
      for (std::size_t at = 0; at < content.size(); ++at) {
        std::string marked = padded;
        marked.insert(before + at, 1, '\x1e');
        EXPECT_EQ(cleanText(marked), content) << before << " " << after << " at " << at;
      }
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

// A large collection finds its keys at their positions as items come and go.
TEST(Collection, ManyKeysFollowAddsAndRemovals) {
  auto c = Collection::make();
  for (int i = 1; i <= 40; ++i) c->add(Value(i), i % 5 == 0 ? std::string() : "k" + std::to_string(i));
  EXPECT_EQ(c->indexOf("k7"), 7u);
  EXPECT_EQ(c->indexOf("k5"), 0u);  // item 5 has no key
  EXPECT_THROW(c->add(Value(0), "k39"), Error);
  c->add(Value(41), "k41");
  EXPECT_EQ(c->item("k41").integer(), 41);
  c->remove(std::size_t{3});
  EXPECT_EQ(c->indexOf("k3"), 0u);
  EXPECT_EQ(c->indexOf("k7"), 6u);
  EXPECT_EQ(c->item("k41").integer(), 41);
  c->add(Value(3), "k3");
  EXPECT_EQ(c->indexOf("k3"), 41u);
  c->clear();
  EXPECT_EQ(c->indexOf("k7"), 0u);
  c->add(Value(7), "k7");
  EXPECT_EQ(c->indexOf("k7"), 1u);
}
