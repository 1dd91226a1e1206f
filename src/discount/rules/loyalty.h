// The card discount rule of the loyalty cards, which the loyalty step applies
// to a single card and the discount chooser to the card the user picks.
#pragma once

#include "discount/rules/types.h"

namespace discount {

// Labour: a fixed rate k_pevsaz above 0 gives a special-rate row for every
// category, else a labour percent sleva_v above 0 a percent row; material: a
// percent sleva_m above 0 gives a discount off the selling price (stored
// code 1, engine kind 3). The row is added to the rows there; bits 1 and 2 of
// iResult are set for what was given.
void applyCardRule(narok_slevy& narok, db::Money k_pevsaz, double sleva_v, double sleva_m);

}  // namespace discount
