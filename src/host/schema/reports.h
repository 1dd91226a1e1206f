// Tables the report jobs read: the brand settings per branch and the users.
#pragma once

#include "host/schema/schema.h"

namespace host::schema {

inline constexpr const char* kBrandSettings020 = "020\\Free\\nast_020";
inline constexpr const char* kBrandSettings063 = "063\\Free\\nast_063";
inline constexpr const char* kUsersTable = "uzivatel\\uzivev_d";

std::vector<TableDef> reportTables();

}  // namespace host::schema
