// Tables of the maker's framework services and of the host's modules: the id
// counter, the operation log, the support log and the cost-centre code list.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

inline constexpr const char* kZzidTable = "system\\zzid";
inline constexpr const char* kOperationLogTable = "system\\oper_log";
inline constexpr const char* kCostCentreTable = "system\\stredisk";
// The support log: one row per outcome of an unattended job of any module of
// the host, appended and never changed.
inline constexpr const char* kSupportLogTable = "free\\podpory";

std::vector<TableDef> frameworkTables();

}  // namespace host::schema
