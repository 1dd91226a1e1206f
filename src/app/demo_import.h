// The brand price-list import of the demo dealership: the price lists of its
// Bryn Halde warehouses (Praha cen_020, Brno cen_030, and the Brno accessories
// warehouse of two suppliers with its list cen_bh_pris and a minimum margin),
// their register rows, the rabat groups that give purchase prices, the
// stock-card update rules, a supersession valid in every warehouse, and a
// master price list of a few hundred items waiting in the import folder, so
// that `brandmod run import_063_automat` imports it. Also the launcher that
// the module carries, and the import's settings file.
#pragma once

#include <string>
#include <vector>

#include "app/demo_data.h"
#include "host/session/vorncommu.h"

namespace app::demo {

// The rows of the import's tables (warehouse, supplier and stock-card rows
// besides those of the dealership).
std::vector<TableRows> importTables();

// The master price list of the demo: the header and one record per item
// (the dealership's Bryn Halde parts among them), some superseded.
inline constexpr int kMasterItems = 300;
std::string masterFile(host::db::Date today);

// Writes the master price list into the import folder (Import\063 under the
// installation disk), the launcher carried by the module (063 under the
// installation root, with the workshop module's folder Opravar beside it)
// and the import's settings file under the system root.
void writeImportFiles(const host::VornCommu& vc, host::db::Date today);

}  // namespace app::demo
