// The host's customer tables under the folder "zakaznik": customers, their
// contact persons, addresses and contact channels, rabat groups, customer
// groups and the consent records of contact persons.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

std::vector<TableDef> customerTables();

}  // namespace host::schema
