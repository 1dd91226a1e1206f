#include "host/schema/stock_accounts.h"

namespace host::schema {

std::vector<TableDef> stockAccountTables() {
  using db::Layout;
  return {
      {kStockAccounts, Layout()
                           .I("sklad_id")               // warehouse
                           .C("sucet", kAccountWidth)   // synthetic account
                           .C("sanal", kAccountWidth)   // analytic account
                           .C("stext", 40)              // the account's name
                           .tag("SKLAD_ID", "sklad_id")},
  };
}

}  // namespace host::schema
