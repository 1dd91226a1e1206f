#include "host/schema/framework.h"

namespace host::schema {

std::vector<TableDef> frameworkTables() {
  using db::Layout;
  return {
      // One row: the last id the allocator gave.
      {kZzidTable, Layout().I("zz_posl")},
      // One row per operation-log entry.
      {kOperationLogTable, Layout()
                               .I("ol_id").autoinc()
                               .T("ol_cas")
                               .I("id_oper")
                               .N("logtabulka", 1)
                               .N("result", 1)
                               .M("log")
                               .C("uzivatel", 30)
                               .C("pocitac", 40)
                               .tag("ID_OPER", "id_oper")
                               .tag("OL_CAS", "ol_cas")},
      // The host's code list of cost centres (code list 2).
      {kCostCentreTable, Layout().C("cislo_po", 7).C("nazev_po", 50).tag("CISLO_PO", "cislo_po")},
  };
}

}  // namespace host::schema
