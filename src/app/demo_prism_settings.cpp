#include "app/demo_prism_settings.h"

#include "host/schema/discount.h"
#include "host/schema/stock_accounts.h"

namespace app::demo {

std::vector<TableRows> prismSettingsLists() {
  // The demo stock lies in 132/100 (parts) and 132/110 (oils) of each warehouse.
  TableRows accounts{host::schema::kStockAccounts, {"sklad_id", "sucet", "sanal", "stext"}, {}};
  for (int warehouse : {1, 2, 3}) {
    accounts.rows.push_back({warehouse, "132", "100", "Náhradní díly"});
    accounts.rows.push_back({warehouse, "132", "110", "Oleje a provozní kapaliny"});
    accounts.rows.push_back({warehouse, "132", "200", "Příslušenství"});
    accounts.rows.push_back({warehouse, "132", "400", "Barvy a laky"});
  }
  return {
      accounts,
      // The categories of the tariff (tf_prace) come with the discount demo.
      {host::schema::kTypSazby,
       {"profese", "druh", "sazba"},
       {
           {1, "Mechanické práce", 1390.0},
           {1, "Mechanické práce - záruka", 1150.0},
           {3, "Elektrikářské práce", 1490.0},
           {5, "Klempířské a lakýrnické práce", 1290.0},
       }},
  };
}

}  // namespace app::demo
