// Host tables behind the session objects: firms and branches, the workshop
// settings record, VAT rates, user rights and document numbering series.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// The workshop settings: one record.
inline constexpr const char* kWorkshopSettings = "servis\\free\\zakazky";
// Document numbering series.
inline constexpr const char* kNumberingSeries = "system\\doklrady";

std::vector<TableDef> sessionTables();

}  // namespace host::schema
