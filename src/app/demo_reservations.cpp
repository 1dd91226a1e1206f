#include "app/demo_reservations.h"

#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"

namespace app::demo {

using host::db::Money;
using host::db::Value;

std::vector<TableRows> reservationTables() {
  namespace s = host::schema;
  auto money = [](double amount) { return Value(Money::fromDouble(amount)); };
  return {
      {s::kSkurgent,
       {"sklad_id", "znacka_id", "typob", "nazev", "urg_def"},
       {
           {2, 63, "STD", "Běžná objednávka", true},
           {2, 63, "EXP", "Expresní objednávka", false},
           {3, 63, "STD", "Běžná objednávka", true},
       }},
      // The oil filter of the Praha warehouse is superseded there by a newer one.
      {s::kSnahrady, {"sklad_id", "sjkpov", "n_jkpon", "n_kodn", "n_kus"}, {{2, "BH-15208-65F", "BH-15208-65G", 1, 1.0}}},
      {s::kSklad,
       {"poloz_id", "sklad_id", "znac_id", "sjkpov", "snazev", "sjedno", "skusy", "srezer", "scena", "sgcena",
        "socena", "sprocena", "sdan", "srabsk"},
       {
           {9101, 2, 63, "BH-15208-65G", "Filtr oleje (nové provedení)", "ks", 8.0, 0.0, money(190), money(190),
            money(305), money(305), 1.0, "A1"},
           {9102, 2, 63, "BH-22401-5RB", "Svíčka zapalovací", "ks", 4.0, 2.0, money(210), money(210), money(330),
            money(330), 1.0, "B2"},
       }},
  };
}

}  // namespace app::demo
