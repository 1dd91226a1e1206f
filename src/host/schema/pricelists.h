// The register of the price lists of the brand's warehouses.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// One row per price list: soubor its table's name under servis\ceniky
// (without folder and extension, compared ignoring case), nas_pro and nas_ser
// the multipliers of its selling and service prices (0 counts as 1).
inline constexpr const char* kCenikX = "servis\\ceniky\\cenik_x";

std::vector<TableDef> priceListTables();

}  // namespace host::schema
