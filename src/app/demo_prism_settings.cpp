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
      // The rate types by the variants they price (yy_rcc), the wage rate 0
      // taking the workshop's general one.
      {host::schema::kTypSazby,
       {"profese", "druh", "sazba", "yy_rcc", "yy_pmc", "yy_psc"},
       {
           {1, "Mechanické práce", 1390.0, "SPIP", 0.0, 1390.0},
           {1, "Mechanické práce - záruka", 1150.0, "ZP", 0.0, 1150.0},
           {1, "Mechanické práce Brno", 1290.0, "SB", 0.0, 1290.0},
           {3, "Elektrikářské práce", 1490.0, "SPSBIP", 480.0, 1490.0},
           {5, "Klempířské a lakýrnické práce", 1290.0, "SPSB", 0.0, 1290.0},
       }},
  };
}

}  // namespace app::demo
