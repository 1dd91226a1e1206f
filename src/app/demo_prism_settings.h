// The demo rows that the PRISM settings form lists: the stock accounts of
// the demo warehouses, the rate types of the labour categories and the
// workshop's tariff.
#pragma once

#include <vector>

#include "app/demo_data.h"

namespace app::demo {

std::vector<TableRows> prismSettingsLists();

}  // namespace app::demo
