// The demo dealership's rows for the brand data extract: the showroom's
// stores, sold cars and their documents, earlier owners of vehicles, and
// the used-car module of the installation in its folder Ojetin.
#pragma once

#include <vector>

#include "app/demo_data.h"

namespace app::demo {

std::vector<TableRows> extractRows(host::db::Date today);

}  // namespace app::demo
