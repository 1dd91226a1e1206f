/*
 * Derives slot amounts and mechanics' times in place in the given bag, writing no table itself.
 */
#include "joborder/items/shares.h"

#include <string>

#include "joborder/items/item_rules.h"

namespace joborder::items {

void recomputeDerivedShares(db::Bag& P, double bskut, const db::Bag* keep, bool allSlots) {
  for (int n = 1; n <= 6; ++n) {
    const std::string s = std::to_string(n);
    if (!allSlots && num(P, "kulc" + s) == 0) continue;
    const std::string before = "bscn" + s, after = "bkcn" + s;
    if (!keep || !keep->has(before)) P.set(before, db::Value(bskut * num(P, "bhod" + s)));
    // Reads bscn back from the bag, so a kept bscn also feeds a recomputed bkcn.
    if (!keep || !keep->has(after)) P.set(after, db::Value(num(P, before) * (1 - num(P, "bslev" + s) / 100)));
  }
}

void scaleMechanics(db::Bag& P, double bskut) {
  const double sum = num(P, "bskut1") + num(P, "bskut2") + num(P, "bskut3");
  if (sum == 0) return;
  double t[3];
  for (int i = 0; i < 3; ++i) t[i] = num(P, "bskut" + std::to_string(i + 1)) * bskut / sum;
  // Rounding can leave the sum beside bskut; t[0] is then rebuilt as the remainder.
  if (t[0] + t[1] + t[2] != bskut) t[0] = bskut - t[1] - t[2];
  for (int i = 0; i < 3; ++i) P.set("bskut" + std::to_string(i + 1), db::Value(t[i]));
}

}  // namespace joborder::items
