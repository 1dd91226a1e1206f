// The demo dealership's settings for creating job orders: variants with
// their own numbering series (a body-shop service variant whose job orders
// derive warranty and internal job orders into slots 1 and 2), a variant
// whose cost centre is mandatory at creation, and the workshop restriction
// that makes it so.
#pragma once

#include <vector>

#include "app/demo_data.h"

namespace app::demo {

std::vector<TableRows> creationSettings();

}  // namespace app::demo
