#include "app/demo_items.h"

#include "host/schema/joborder_items.h"

namespace app::demo {

namespace schema = host::schema;

std::vector<TableRows> itemCodeLists() {
  // Time units: the brand's standard hour of ten units, the general hour;
  // pieces and a flat rate are no time units.
  TableRows units{schema::kPozicMj,
                  {"znac_id", "mj", "popis", "casova", "prevod"},
                  {
                      {63, "ČJ", "Časová jednotka", 1, 10.0},
                      {20, "ČJ", "Časová jednotka", 1, 12.0},
                      {schema::kAllBrands, "HOD", "Hodina", 1, 1.0},
                      {schema::kAllBrands, "KS", "Kus", 0, 1.0},
                      {schema::kAllBrands, "PAU", "Paušál", 0, 1.0},
                  }};
  // Operation groups: the brand's default groups, and general ones.
  TableRows groups{schema::kTrOper,
                   {"oper_id", "nazev", "kodfirmy", "znac_podp", "znac_id", "pozice", "material"},
                   {
                       {1000072, "Servisní práce", "", 0, schema::kAllBrands, 1, 1},
                       {1000073, "Práce Bryn Halde", "", 63, 63, 2, 0},
                       {1000074, "Práce Corvel", "", 20, 20, 2, 0},
                       {1000075, "Materiál", "", 0, schema::kAllBrands, 0, 2},
                       {1000076, "Karosářské práce", "", 0, schema::kAllBrands, 1, 1},
                   }};
  return {units, groups};
}

}  // namespace app::demo
