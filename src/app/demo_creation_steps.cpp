#include "app/demo_creation_steps.h"

#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"

namespace app::demo {

namespace schema = host::schema;

std::vector<TableRows> creationStepSettings() {
  TableRows variants{schema::kVzk,
                     {"dzk_id", "tzk_id", "vzk_nazev", "tzk_tzk", "znacka_id", "f_id", "czk_id", "vzk_bez_v",
                      "str_pri", "vzk_str"},
                     {
                         {"S", "5", "Servis Brno, značka 5", 1, 5, 2, 21, 1, 0, ""},
                         {"S", "V", "Servis Praha, středisko ze seznamu", 1, 999999, 1, 22, 0, 2, ""},
                         {"I", "D", "Interní zakázky dílny", 3, 999999, 1, 23, 1, 0, ""},
                     }};
  TableRows series{schema::kNumberingSeries,
                   {"czk_id", "czk_nazev", "czk_posl"},
                   {
                       {21, "Zakázky značky 5 Brno (S5)", 0},
                       {22, "Zakázky servis Praha, středisko (SV)", 0},
                       {23, "Interní zakázky dílny (ID)", 0},
                   }};
  // The cost centres allowed on SV: a choice between two of the code list's.
  TableRows allowed{schema::kVzkStred, {"dzk_id", "tzk_id", "cislo_po"}, {{"S", "V", "110"}, {"S", "V", "120"}}};
  // The default end customer of the workshop's internal job orders.
  TableRows endCustomers{schema::kVzkz, {"Dzk_id", "tzk_id", "z_id"}, {{"I", "D", 1007}}};
  // Brno keeps the job-order text of brand-5 job orders in the brand-5 record.
  TableRows brand5{schema::kNast005, {"f_id", "p_zaktext"}, {{1, 1}, {2, 0}}};
  return {variants, series, allowed, endCustomers, brand5};
}

}  // namespace app::demo
