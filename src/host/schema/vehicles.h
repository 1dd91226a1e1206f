// The host's vehicle register.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

inline constexpr const char* kVehicleTable = "vozidla\\vozid_ev";

std::vector<TableDef> vehiclesTables();

}  // namespace host::schema
