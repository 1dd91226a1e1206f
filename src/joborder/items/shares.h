// The computations on a labour position that the edit and the norm change
// share: the amounts of the derived shares and the mechanics' charged times.
#pragma once

#include "host/db/db.h"

namespace joborder::items {

namespace db = host::db;

// bscn<n> = bskut × bhod<n> and bkcn<n> = bscn<n> × (1 − bslev<n> / 100) for
// every slot n of 1 to 6 whose share kulc<n> is not 0, or for every slot when
// `allSlots`; a member that `keep` holds stays as it is.
void recomputeDerivedShares(db::Bag& position, double bskut, const db::Bag* keep, bool allSlots = false);

// The mechanics' charged times bskut1 to bskut3 scaled to a new charged
// time: each × bskut ÷ their sum (multiplied first); when the three then
// differ from bskut, the first takes up the difference. A sum of 0 leaves
// them as they are.
void scaleMechanics(db::Bag& position, double bskut);

}  // namespace joborder::items
