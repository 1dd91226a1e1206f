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
      // One row per outcome of an unattended job.
      {kSupportLogTable, Layout()
                             .C("p_soubor", 10)   // kind of job
                             .I("p_znacka")       // brand
                             .C("p_stat", 3)      // country of the installation
                             .I("p_aplik")        // application
                             .T("p_datcas")       // local date and time of the row
                             .N("p_vysledek", 1)  // 1 success, 0 failure
                             .M("p_popis")        // description
                             .I("p_uzi_id")       // user
                             .I("p_sta_id")       // workstation
                             .C("p_uzi_jm", 40).null()  // user name
                             .C("p_sta_jm", 40)   // workstation name
                             .C("p_jmenos", 100)  // the file the row concerns
                             .tag("P_DATCAS", "p_datcas")},
      // The host's code list of cost centres (code list 2).
      {kCostCentreTable, Layout().C("cislo_po", 7).C("nazev_po", 50).tag("CISLO_PO", "cislo_po")},
  };
}

}  // namespace host::schema
