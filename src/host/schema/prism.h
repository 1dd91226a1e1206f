// Tables of the PRISM dealer data extract: the PRISM settings of each brand
// per branch (reported variants, classes of labour categories, stock
// accounts), written by the PRISM settings form and read by the extract, and
// the customer registers that the extract opens with its other tables.
#pragma once

#include <vector>

#include "host/schema/schema.h"

namespace host::schema {

// Rows with a deletion mark are no part of the settings.
//
// Reported job-order variants per branch: var (dzk_id + tzk_id of the
// variant, as a job order's avar), f_id, typ 0 not reported (a row kept for
// the variant's next kind), 1 mechanical workshop, 2 body shop, 3 paint shop,
// 4 counter sale. The tag VAR_F_TYP finds a row by variant, branch and kind:
// var + BINTOC(f_id) + BINTOC(typ).
inline constexpr const char* kPrismVariants020 = "020\\Free\\prism_var_020";
inline constexpr const char* kPrismVariants063 = "063\\Free\\prism_var_063";
inline constexpr const char* kPrismVariantTag = "VAR_F_TYP";
// Class of each labour category per branch, the first three fields in this
// order: p_id (a position's bkods), typ 0 not classed, 1 mechanical,
// 2 electrical, 3 body, 4 paint, 5 body and paint, f_id.
inline constexpr const char* kPrismCategories020 = "020\\Free\\prism_kat_020";
inline constexpr const char* kPrismCategories063 = "063\\Free\\prism_kat_063";
// Stock accounts per branch and the goods they hold: ms_id (the row's
// number, unique in the table), sklad_id, sucet, sanal (as wide as the stock
// accounts hold them), f_id, typ 1 original parts, 2 original accessories,
// 3 oils, 4 paints, 5 tyres, 6 non-original parts, 7 non-original
// accessories, 8 other.
inline constexpr const char* kPrismAccounts020 = "020\\Free\\prism_sucty_020";
inline constexpr const char* kPrismAccounts063 = "063\\Free\\prism_sucty_063";

// Customer registers the extract opens beside the customer tables; the
// module reads none of their fields (the host's customer object does).
inline constexpr const char* kCustomerAccounts = "zakaznik\\zakuct_d";
inline constexpr const char* kCustomerRelations = "zakaznik\\zakaz_rr";
inline constexpr const char* kCustomerGroupCodes = "zakaznik\\ze_cissk";
inline constexpr const char* kCustomerGroupMembers = "zakaznik\\ze_zarsk";
inline constexpr const char* kCustomerGroupRelations = "zakaznik\\ze_relat";
inline constexpr const char* kCountries = "free\\csStat_f";

std::vector<TableDef> prismTables();

}  // namespace host::schema
