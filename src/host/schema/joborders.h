// The host's job-order tables: headers, texts, groups, JOB records, labour
// positions, stock movements with reservations and supplier orders, stock
// items and warehouses, financial items, variants and the job-order journal.
// Closed job orders may lie in archive twins that share the layout of their
// working tables.
#pragma once

#include <string_view>
#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// Job-order headers and their archive twin.
inline constexpr const char* kAozak = "servis\\zakazky\\aozak";
inline constexpr const char* kAozakArchive = "servis\\zakazk_a\\_aozak";
// Text lines of job orders (kind 0 job-order text, 1 repair description).
inline constexpr const char* kAotext = "servis\\zakazky\\aotext";
inline constexpr const char* kAotextArchive = "servis\\zakazk_a\\_aotext";
// Operation groups of job orders.
inline constexpr const char* kAskupiny = "servis\\zakazky\\askupiny";
// JOB records (customer requests); an installation may lack the table.
inline constexpr const char* kZakJobs = "servis\\zakrelat\\zak_jobs";
// Labour positions.
inline constexpr const char* kAopozice = "servis\\zakazky\\aopozice";
inline constexpr const char* kAopoziceArchive = "servis\\zakazk_a\\_aopozic";
// Stock movements, among them the parts issued to job orders.
inline constexpr const char* kSkarty = "sklady\\skarty";
inline constexpr const char* kSkartyArchive = "sklad_a\\_skarty";
// Part reservations, supplier orders and quotation claims.
inline constexpr const char* kSkrezer = "sklady\\skrezer";
inline constexpr const char* kSkobjed = "sklady\\skobjed";
inline constexpr const char* kSkkobjed = "sklady\\skkobjed";
// Stock items and warehouses.
inline constexpr const char* kSklad = "sklady\\sklad";
inline constexpr const char* kSklady = "sklady\\sklady";
// The suppliers of each warehouse with the price list that counts for them.
inline constexpr const char* kSkdoda = "sklady\\skdoda";
// The order types (urgencies) of a warehouse and brand; urg_def marks the
// default one.
inline constexpr const char* kSkurgent = "sklady\\skurgent";
// Financial items of job orders and the code list of their types.
inline constexpr const char* kZakFinpol = "servis\\zakrelat\\zak_finpol";
inline constexpr const char* kDfinpol = "servis\\ciselnik\\dfinpol";
// Job-order variants.
inline constexpr const char* kVzk = "servis\\ciselnik\\vzk";
// The job-order journal: one row per event of a job order.
inline constexpr const char* kSystzak = "servis\\free\\systzak";
// Values of job orders by kind (9: the internal vehicle number of one installation).
inline constexpr const char* kZakValues = "servis\\zakrelat\\zak_values";
inline constexpr int kValueInternalVehicleNumber = 9;
// Restrictions of the workshop; the record of rst_id 5 makes a cost centre
// mandatory at the creation of a job order when bit 1 of its flags_1 is set.
inline constexpr const char* kZakazkyRestrikce = "servis\\free\\zakazky_restrikce";
inline constexpr int kRestrictionCostCentre = 5;
// Default end customers of variants: the first row of a variant counts.
inline constexpr const char* kVzkz = "servis\\ciselnik\\vzkz";
// Cost centres allowed per variant; a variant without rows allows every one.
inline constexpr const char* kVzkStred = "servis\\ciselnik\\vzk_stred";
// Brand-5 settings per branch, and the brand-5 text record of a job order
// (eight texts with a price each); installations may lack both.
inline constexpr const char* kNast005 = "005\\free\\nast_005";
inline constexpr const char* kZakText005 = "005\\free\\ZakText005";

// Movement code of the cost row that goes with an issue into negative stock.
inline constexpr int kSkodCostRow = 27;
// Warehouse of free (non-stock) issues.
inline constexpr int kFreeIssueWarehouse = 997;

// The code of a hidden time position: a row of aopozice that carries one
// mechanic's clocked time and nothing to charge, which only time attendance
// writes. The code is the host's byte 0xFF (U+02D9 in the host's code page)
// followed by "INVISIBLE", ten characters, the rest of bpol blank; readers of
// positions leave such rows out by the code alone (its category 98 is also
// that of ordinary positions of other units).
inline constexpr std::string_view kHiddenPositionCode = "\xCB\x99INVISIBLE";
inline constexpr std::size_t kHiddenPositionCodeLength = 10;
// Whether a position code is the hidden code (its first ten characters).
bool isHiddenPositionCode(std::string_view bpol);
bool isHiddenPosition(const db::Value& bpol);

// The layout of an archive twin: the fields and tags of its working table,
// without the numbering of new rows (archived rows keep their ids).
db::Layout archiveLayout(const db::Layout& working);

std::vector<TableDef> joborderTables();

}  // namespace host::schema
