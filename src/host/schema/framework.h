// Tables of the maker's framework services: the id counter, the operation
// log and the cost-centre code list.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

inline constexpr const char* kZzidTable = "system\\zzid";
inline constexpr const char* kOperationLogTable = "system\\oper_log";
inline constexpr const char* kCostCentreTable = "system\\stredisk";

std::vector<TableDef> frameworkTables();

}  // namespace host::schema
