// The discounts of the demo dealership: the labour categories and the
// contract tariff with rows by vehicle age (a fleet contract, an insurer's
// contract, two non-addressed contracts, a contract written on a vehicle),
// discounts by vehicle age, rabat groups of a customer, a vehicle's own
// discount, loyalty cards with their thresholds by vehicle age and by the
// length of the membership, the labour rates by model, the stock rabat
// matrix, part promotions, an open job order whose orderer and end customer
// differ, and the fleet contract applied to an open job order.
#pragma once

#include <vector>

#include "app/demo_data.h"

namespace app::demo {

// Adds the discount tables to the dealership's and gives some of its
// customers and vehicles their contract codes and discounts.
void addDiscounts(std::vector<TableRows>& tables, host::db::Date today);

}  // namespace app::demo
