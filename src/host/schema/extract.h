// Tables that the brand data extract reads besides the job-order, vehicle,
// customer and firm tables: the showroom's stores, car records and
// documents of the car-sales module, the earlier-ownership rows of the
// vehicle register, and the tables of the used-car module of the
// installation.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// Showroom stores: skl_id, the branch f_id of the store, the brand znac_id.
inline constexpr const char* kShowroomStores = "Salon\\SystmSal\\sklnast";
// Car records of the showroom (one per car taken into a store); the extract
// opens them under the alias auta_a.
inline constexpr const char* kShowroomCars = "Salon\\SkladSal\\autaar";
// Showroom documents of the cars: operace "FA" a sale invoice, "FD" the
// document that cancels it; a later document has a higher evdo_id.
inline constexpr const char* kShowroomDocuments = "Salon\\SkladSal\\evdokl";
// Equipment and price items of the showroom's car records: d_typ "S" marks
// a discount, with its two amounts d_cena1 and d_cena2.
inline constexpr const char* kShowroomCarItems = "Salon\\SkladSal\\vybavy_a";
// Earlier ownerships of a vehicle: one row per earlier owner.
inline constexpr const char* kVehicleOwnerships = "vozidla\\vozid_pm";

std::vector<TableDef> extractTables();

// The used-car module of the installation keeps its tables in the folder
// Ojetin (or Data\Ojetin) under the installation root goVC.cfn_root, in its
// subfolder DATA; data\memory marks the folder as the module's. These tables
// belong to another program: ensureAll does not make them. Their paths
// below are relative to the module's folder.
inline constexpr const char* kUsedCarFolder = "Ojetin";
inline constexpr const char* kUsedCarFolderUnderData = "Data\\Ojetin";
inline constexpr const char* kUsedCarMarker = "data\\memory.dbf";
inline constexpr const char* kUsedCarArchive = "DATA\\ArchAuta";
inline constexpr const char* kUsedCarTechnical = "DATA\\ArchTech";

// The used-car tables with paths relative to the installation root, the
// module in its folder Ojetin (where a data root's own installation keeps it).
std::vector<TableDef> usedCarTables();

}  // namespace host::schema
