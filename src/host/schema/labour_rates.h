// The labour categories of the workshop's tariff and the rate types of each
// category.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// One row per labour category (the number labour positions carry as bkods).
inline constexpr const char* kLabourCategories = "servis\\tarify\\tf_prace";
// Rate types: several rows per labour category (profese).
inline constexpr const char* kRateTypes = "servis\\ciselnik\\typsazby";

std::vector<TableDef> labourRateTables();

}  // namespace host::schema
