// The host's workshop planner: its bookings.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// Bookings of the workshop planner.
inline constexpr const char* kBookings = "planovac\\objednav";

std::vector<TableDef> plannerTables();

}  // namespace host::schema
