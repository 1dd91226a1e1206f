// The host's tyre storage (sets of a vehicle stored by a branch, their tyres
// and the tyres' movements) and the code list of fuel texts.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// A stored set of a vehicle, its tyres and their movements.
inline constexpr const char* kTyreSets = "Pneu\\pn_vozidlo";
inline constexpr const char* kTyres = "Pneu\\pn_sklad";
inline constexpr const char* kTyreMovements = "Pneu\\pn_pohyb";
// Fuel texts as the vehicle cards write them and the code that stands for each.
inline constexpr const char* kFuelCodes = "specifika\\cbx\\free\\FuelCode";

std::vector<TableDef> tyreTables();

}  // namespace host::schema
