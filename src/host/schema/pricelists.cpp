#include "host/schema/pricelists.h"

namespace host::schema {

std::vector<TableDef> priceListTables() {
  using db::Layout;
  return {
      {kCenikX, Layout().C("soubor", 20).N("nas_pro", 8, 4).N("nas_ser", 8, 4).tag("SOUBOR", "UPPER(soubor)")},
  };
}

}  // namespace host::schema
