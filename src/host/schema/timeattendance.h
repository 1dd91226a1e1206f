// The exchange tables of the outside time-attendance system: dBASE table
// files with their index files in one folder under the data root (they are
// not tables of the data root's database, so all() does not list them).
#pragma once

#include "host/schema/schema.h"

namespace host::schema {

inline constexpr const char* kTimeProFolder = "Servis\\Free\\TimePro";
// One row per exported job order.
inline constexpr const char* kTproZak = "Servis\\Free\\TimePro\\TPRO_ZAK.DBF";
// Worked hours and revenues of job orders, and the mechanics: filled by the outside system.
inline constexpr const char* kTproNh = "Servis\\Free\\TimePro\\TPRO_NH.DBF";
inline constexpr const char* kTproTr = "Servis\\Free\\TimePro\\TPRO_TR.DBF";
inline constexpr const char* kTproMec = "Servis\\Free\\TimePro\\TPRO_MEC.DBF";
// One row per exported labour position.
inline constexpr const char* kTproPoz = "Servis\\Free\\TimePro\\TPRO_POZ.DBF";

// The five tables in the order they are made.
std::vector<TableDef> timeAttendanceTables();

// Host tables of the data root that time attendance reads and writes beside
// the labour positions (these are in all()).
// The mechanics: p_id is the mechanic's id, zak_os_cislo his personal number
// (what the slots of a position hold).
inline constexpr const char* kMechanics = "mzdy\\zak";
// Which real position (0: the job order as a whole) a hidden time position belongs to.
inline constexpr const char* kHiddenTimeLinks = "servis\\free\\invisible";
// The workshop's code lists.
inline constexpr const char* kWorkshopCodeLists = "servis\\ciselnik\\zzcis";
// The settings of the brand-10 installation.
inline constexpr const char* kBrand10Settings = "010\\free\\nastnora";

std::vector<TableDef> timeAttendanceHostTables();

}  // namespace host::schema
