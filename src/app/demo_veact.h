// The demo dealership's rows for the VEACT export: the customers who buy
// from the dealership marked as buyers, the code list of fuel texts, the
// tyre sets that the branches store for their customers' vehicles, and
// tyre-change appointments booked weeks ago for the coming days.
#pragma once

#include <vector>

#include "app/demo_data.h"

namespace app::demo {

// Adds the rows to the dealership's tables.
void addVeact(std::vector<TableRows>& tables, host::db::Date today);

}  // namespace app::demo
