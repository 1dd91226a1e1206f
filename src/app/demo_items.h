// The demo dealership's code lists of job-order items: the units of labour
// positions and the operation groups of positions and material.
#pragma once

#include <vector>

#include "app/demo_data.h"

namespace app::demo {

std::vector<TableRows> itemCodeLists();

}  // namespace app::demo
