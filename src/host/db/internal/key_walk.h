// Inside the data engine: the walk along the rows of a list of keys in an
// order, written once for the work area's pointer and for the rows read
// straight from a table.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "host/db/value.h"

namespace host::db::internal {

// A place in an order that the walk moves, as a cursor gives it:
//   bool onRow() const               it stands on a row (not at the end)
//   Value key() const                that row's key
//   bool matches(const Value&) const that row's key matches a search key (seek rule)
//   bool seek(const Value&)          to the first row of a key: true when found, at the end when not
//   void next()                      to the next row in the order
//
// For each key in turn, row(i) is called on each row of keys[i] in the
// order: one seek for a key whose rows do not follow those of the key
// before, else the walk goes on (over a few rows of lower numbers at most).
template <typename Cursor, typename Row>
void walkKeys(Cursor& at, const std::vector<Value>& keys, Row&& row) {
  // After the rows of the number `before`, on an order seen to rise: skips a
  // few rows of numbers below `key`. True when it stands on the first row
  // of the key; false when the key has no rows (it passed where they would
  // be); nullopt when it cannot tell (a seek tells).
  auto walkOnTo = [&](double before, const Value& key) -> std::optional<bool> {
    constexpr int kSteps = 4;
    if (!key.isNumeric() || !(before < key.number())) return std::nullopt;
    for (int step = 0; at.onRow(); ++step) {
      const Value here = at.key();
      if (!here.isNumeric() || !(before < here.number())) return std::nullopt;
      if (here.number() == key.number()) return at.matches(key) ? std::optional<bool>(true) : std::nullopt;
      if (key.number() < here.number()) return false;
      if (step == kSteps) return std::nullopt;
      before = here.number();
      at.next();
    }
    return std::nullopt;
  };
  bool after = false;  // it stands after the rows of the key before
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto& key = keys[i];
    std::optional<bool> there;
    if (after && at.onRow()) {
      if (at.matches(key)) there = true;
      else if (keys[i - 1].isNumeric()) there = walkOnTo(keys[i - 1].number(), key);
    }
    if (!there) there = at.seek(key);
    if (!*there) {
      // It stays where the walk left it, after rows of other keys.
      after = after && at.onRow();
      continue;
    }
    for (; at.onRow() && at.matches(key); at.next()) row(i);
    after = true;
  }
}

}  // namespace host::db::internal
