// Host tables behind the session objects: firms and branches, the workshop
// settings record, VAT rates, user rights and document numbering series.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

std::vector<TableDef> sessionTables();

}  // namespace host::schema
