#include "host/schema/reports.h"

namespace host::schema {

std::vector<TableDef> reportTables() {
  using db::Layout;
  // One row per branch that reports the brand: its firm id and the dealer
  // number that the brand gave it.
  auto brandSettings = Layout().I("f_id").C("p_cislod", 20).C("p_pozn", 40);
  return {
      {kBrandSettings020, brandSettings},
      {kBrandSettings063, brandSettings},
      {kUsersTable, Layout()
                        .I("uzi_id")
                        .C("uzi_jmeno", 40)  // full name
                        .C("uzi_uzjm", 20)   // login name
                        .I("f_id")           // branch of the user, 0 none
                        .I("uzi_stat")
                        .tag("UZI_ID", "uzi_id")},
  };
}

}  // namespace host::schema
