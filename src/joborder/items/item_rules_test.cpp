#include <gtest/gtest.h>

#include "joborder/items/item_rules.h"

namespace joborder::items {
namespace {

using db::Value;
using Members = std::vector<std::pair<std::string, Value>>;

db::BagPtr bagOf(const Members& members) {
  auto b = db::Bag::make();
  for (const auto& [n, v] : members) b->set(n, v);
  return b;
}

Members membersOf(const db::Bag& b) {
  Members m;
  for (const auto& [name, value] : b.members()) m.emplace_back(name, value);
  return m;
}

// A completion from a kept shape gives, bag after bag, exactly what a fresh
// completion gives: the members in the same order and spelling, the values,
// the fields passed and the positions, also when the names, their case or
// the layout change between bags.
TEST(RecordCompletion, EveryBagIsCompletedAsAFreshCompletionWould) {
  db::Layout layout = db::Layout().C("czak", 8).I("id").N("bnh", 6, 2).C("btext1", 5).D("bdatum1");
  const db::Date day = db::Date::ymd(2026, 5, 6);
  struct Case {
    const char* what;
    Members members;
    bool grow = false;  // a field is added to the layout first
  };
  const std::vector<Case> cases = {
      {"a first bag", {{"czak", "SP000001"}, {"bnh", 1.5}}},
      {"the same names, other values", {{"czak", "SP000002"}, {"bnh", 2.5}}},
      {"a value that does not fit its field", {{"czak", "SP000003"}, {"bnh", "x"}}},
      {"the same names spelt in capitals", {{"CZAK", "SP000004"}, {"BNH", 3.0}}},
      {"the names in another order", {{"bnh", 4.0}, {"czak", "SP000005"}}},
      {"a member that is no field", {{"czak", "SP000006"}, {"navic", Value::memo("m")}, {"bdatum1", day}}},
      {"the same again", {{"czak", "SP000007"}, {"navic", 7}, {"bdatum1", day}}},
      {"every field", {{"czak", "SP000008"}, {"id", 8}, {"bnh", 8.0}, {"btext1", "t"}, {"bdatum1", day}}},
      {"a field added to the layout", {{"czak", "SP000009"}, {"id", 9}, {"bnh", 9.0}, {"btext1", "u"}, {"bdatum1", day}},
       true},
      {"no member", {}},
  };
  RecordCompletion kept;
  for (const auto& c : cases) {
    if (c.grow) layout.L("lnovy");
    auto fresh = bagOf(c.members), again = bagOf(c.members);
    db::Bag freshPassed, keptPassed;
    std::vector<std::size_t> freshPositions, keptPositions;
    completeBag(*fresh, layout, &freshPassed, &freshPositions);
    kept.complete(*again, layout, &keptPassed, &keptPositions);
    EXPECT_EQ(membersOf(*again), membersOf(*fresh)) << c.what;
    EXPECT_EQ(membersOf(keptPassed), membersOf(freshPassed)) << c.what;
    EXPECT_EQ(keptPositions, freshPositions) << c.what;
    // The completed bag is the caller's own: a change of it reaches no other bag.
    again->set("czak", "ZMENA").set("pridany", 1);
    EXPECT_EQ(again->get("czak").text(), "ZMENA") << c.what;
  }
  auto next = bagOf({{"czak", "SP000010"}, {"bnh", 1.0}});
  kept.complete(*next, layout);
  EXPECT_EQ(next->get("czak").text(), "SP000010");
  EXPECT_FALSE(next->has("pridany"));
}

}  // namespace
}  // namespace joborder::items
