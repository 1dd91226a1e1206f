#include "app/demo_creation.h"

#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"

namespace app::demo {

namespace schema = host::schema;

std::vector<TableRows> creationSettings() {
  // Order types: 1 service, 2 warranty, 3 internal. str_pri 2 with the
  // restriction below: a cost centre at creation (the variant's own here).
  TableRows variants{schema::kVzk,
                     {"dzk_id", "tzk_id", "vzk_nazev", "tzk_tzk", "znacka_id", "f_id", "czk_id", "vzk_bez_v",
                      "skup_defa", "kat_kod", "str_pri", "vzk_str", "odvoz_1", "odvoz_2"},
                     {
                         {"S", "K", "Karosárna Praha", 1, 63, 1, 11, 0, 1, 5, 1, "110", "ZK", "IK"},
                         {"Z", "K", "Záruka karosárna Praha", 2, 63, 1, 12, 0, 0, 0, 1, "110", "", ""},
                         {"I", "K", "Interní karosárna Praha", 3, 999999, 1, 13, 1, 0, 0, 1, "100", "", ""},
                         {"S", "C", "Servis Praha, středisko povinné", 1, 999999, 1, 14, 0, 0, 0, 2, "110", "",
                          ""},
                     }};
  TableRows series{schema::kNumberingSeries,
                   {"czk_id", "czk_nazev", "czk_posl"},
                   {
                       {11, "Zakázky karosárna Praha (SK)", 0},
                       {12, "Zakázky záruka karosárna Praha (ZK)", 0},
                       {13, "Interní zakázky karosárna Praha (IK)", 0},
                       {14, "Zakázky servis Praha se střediskem (SC)", 0},
                   }};
  TableRows restrictions{schema::kZakazkyRestrikce,
                         {"rst_id", "rst_popis", "flags_1"},
                         {{schema::kRestrictionCostCentre, "Středisko povinné již při tvorbě zakázky", 2}}};
  return {variants, series, restrictions};
}

}  // namespace app::demo
