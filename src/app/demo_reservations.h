// The part reservations of the demo dealership: the order types of its
// Bryn Halde warehouses with a default each, a supersession stored for the
// Praha warehouse with the superseding part in stock there, and a part that
// the Praha warehouse stocks only lightly, so that reserving more of it
// orders the rest.
#pragma once

#include <vector>

#include "app/demo_data.h"

namespace app::demo {

std::vector<TableRows> reservationTables();

}  // namespace app::demo
