// The price lists of the brand's warehouses and what goes with them: one
// table per price list under servis\ceniky, the register of the lists, the
// part supersessions, the warehouse rabat table that gives the purchase
// prices, and the rules by which stock cards follow a list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// One row per price list: soubor its table's name under servis\ceniky
// (without folder and extension, compared ignoring case), nas_pro and nas_ser
// the multipliers of its selling and service prices (0 counts as 1), and the
// last import into it: the source file (zdroj1) with its date, the day of
// the import and the number of items the file held.
inline constexpr const char* kCenikX = "servis\\ceniky\\cenik_x";
// Supersessions: in warehouse sklad_id (0 every warehouse) the part sjkpov
// is superseded by the part n_jkpon.
inline constexpr const char* kSnahrady = "sklady\\snahrady";
// Rabat groups of a warehouse: pnbn and pnen, the two percentages by which
// the purchase prices of a group's parts lie below the retail price.
inline constexpr const char* kSkladRs = "sklady\\sklad_rs";
// Rules by which the stock cards of a warehouse follow its price list: the
// card's field skl_pol takes the value of cen_pol; only rules of status 3
// are applied.
inline constexpr const char* kUpdKarty = "free\\upd_karty";

// The folder of the price lists; a list's table is this folder and its name.
inline constexpr const char* kPriceListFolder = "servis\\ceniky\\";

// The layout every price list shares: one row per part number (tag SJKPOV),
// snahrada the supersession mark ("", ">", "<", "<>").
const db::Layout& priceListLayout();
// The table of a price list: servis\ceniky\<name>.
std::string priceListPath(std::string_view name);
// Whether a path names a price list (a table of the price-list folder other
// than the register).
bool isPriceListPath(std::string_view path);
// A name a price list can have: letters, digits, '_' and '-', at most the
// width of cenik_x.soubor; nothing that could name another folder or file.
bool isPriceListName(std::string_view name);
// The default list of a warehouse: "cen_", its id in two digits, "0"
// (warehouse 5: cen_050, warehouse 12: cen_120); nullopt for an id that two
// digits cannot hold.
std::optional<std::string> defaultPriceListName(std::int64_t warehouseId);

std::vector<TableDef> priceListTables();

}  // namespace host::schema
