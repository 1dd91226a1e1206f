// The demo rows that the PRISM settings form lists: the stock accounts of
// the demo warehouses and the rate types of the labour categories.
#pragma once

#include <vector>

#include "app/demo_data.h"

namespace app::demo {

std::vector<TableRows> prismSettingsLists();

}  // namespace app::demo
