// The stock accounts of the warehouses: one row per synthetic and analytic
// account of a warehouse, with the account's name.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

inline constexpr const char* kStockAccounts = "sklady\\sucty";
// Width of a synthetic (sucet) and an analytic (sanal) account wherever a
// table holds one.
inline constexpr int kAccountWidth = 6;

std::vector<TableDef> stockAccountTables();

}  // namespace host::schema
