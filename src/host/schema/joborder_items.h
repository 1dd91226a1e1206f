// The code lists that the writers of job-order items read: the operation
// groups of positions and material, and the units of labour positions.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// Operation groups (oper_id) of labour positions and material; a row serves
// positions when pozice is above 0 (2: the default group of positions) and
// material when material is above 0 (2: the default group of material).
// kodfirmy names the installation of a row of its own (blank: every
// installation), znac_podp the brand module it needs (0 or 999999 none),
// znac_id its brand (999999 every brand).
inline constexpr const char* kTrOper = "servis\\ciselnik\\tr_oper";
// Units of labour positions by brand (999999 every brand): casova 1 a time
// unit, prevod the units per hour.
inline constexpr const char* kPozicMj = "servis\\free\\pozic_mj";

// Every brand in the code lists.
inline constexpr int kAllBrands = 999999;

std::vector<TableDef> joborderItemTables();

}  // namespace host::schema
