#include "host/schema/joborder_items.h"

namespace host::schema {

std::vector<TableDef> joborderItemTables() {
  using db::Layout;
  return {
      {kTrOper, Layout()
                    .I("oper_id")
                    .C("nazev", 40)
                    .C("kodfirmy", 10)   // installation's client firm code, blank every installation
                    .I("znac_podp")      // brand module needed, 0 or 999999 none
                    .I("znac_id")        // brand, 999999 every brand
                    .N("pozice", 1)      // above 0 serves positions, 2 their default group
                    .N("material", 1)    // above 0 serves material, 2 its default group
                    .tag("OPER_ID", "oper_id")},
      {kPozicMj, Layout()
                     .I("znac_id")        // brand, 999999 every brand
                     .C("mj", 5)          // unit
                     .C("popis", 30)
                     .N("casova", 2)      // 1 a time unit
                     .N("prevod", 8, 3)}, // units per hour
  };
}

}  // namespace host::schema
