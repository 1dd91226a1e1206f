#include "host/schema/pricelists.h"

#include <cstdio>

#include "host/db/engine.h"

namespace host::schema {

using db::Layout;

namespace {

constexpr int kListNameWidth = 20;
constexpr int kPartNumberWidth = 25;  // as sklad.sjkpov

}  // namespace

const db::Layout& priceListLayout() {
  static const Layout layout = Layout()
                                   .C("sjkpov", kPartNumberWidth)
                                   .C("snazev", 40)
                                   .C("snazed", 40)
                                   .C("srabsk", 10)     // rabat group
                                   .N("minobmn", 10, 3) // minimum order quantity
                                   .N("svaha", 20, 3)   // weight
                                   .Y("socena")         // selling price
                                   .Y("sprocena")       // service price
                                   .Y("scena")          // purchase (stock) price
                                   .Y("sgcena")         // warranty price
                                   .Y("ssena")          // retail price less the group's second percent
                                   .I("znac_id")        // brand
                                   .N("typdph", 1)      // VAT type 1, 2, 3
                                   .N("sdan", 6, 2)     // VAT rate in percent
                                   .C("sjedno", 5)      // unit
                                   .C("smarkkod", 10)   // marketing code
                                   .C("snahrada", 2)    // supersession mark
                                   .tag("SJKPOV", "sjkpov");
  return layout;
}

std::string priceListPath(std::string_view name) { return std::string(kPriceListFolder) + std::string(name); }

bool isPriceListPath(std::string_view path) {
  const std::string name = db::Engine::tableName(path);
  const std::string folder = db::Engine::tableName(std::string(kPriceListFolder) + "x");
  const std::string prefix = folder.substr(0, folder.size() - 1);
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  return rest != db::Engine::tableName("cenik_x") && isPriceListName(rest);
}

bool isPriceListName(std::string_view name) {
  if (name.empty() || name.size() > static_cast<std::size_t>(kListNameWidth)) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

std::optional<std::string> defaultPriceListName(std::int64_t warehouseId) {
  if (warehouseId < 0 || warehouseId > 99) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "cen_%02lld0", static_cast<long long>(warehouseId));
  return std::string(buf);
}

std::vector<TableDef> priceListTables() {
  return {
      {kCenikX, Layout()
                    .C("soubor", kListNameWidth)
                    .N("nas_pro", 8, 4)
                    .N("nas_ser", 8, 4)
                    .C("popis", 60)          // title of the list
                    .C("zdroj1", 254)        // the file last imported into it
                    .D("dat_zdroj1")         // that file's date
                    .D("dat_imp1")           // the day of the import
                    .I("pocet_pol1")         // items in that file
                    .tag("SOUBOR", "UPPER(soubor)")},
      {kSnahrady, Layout()
                      .I("sklad_id")
                      .C("sjkpov", kPartNumberWidth)   // superseded part
                      .C("n_jkpon", kPartNumberWidth)  // the part that supersedes it
                      .N("n_kodn", 2)                  // supersession code
                      .N("n_kus", 10, 3)               // quantity
                      .N("n_mesa", 2)
                      .N("n_roka", 4)
                      .C("n_vazba", 10)
                      .tag("SKLSJSN", "STR(sklad_id,10)+sjkpov+n_jkpon")
                      .tag("SKLSJKPOV", "STR(sklad_id,10)+sjkpov")
                      .tag("SKLN_JKPON", "STR(sklad_id,10)+n_jkpon")},
      {kSkladRs, Layout()
                     .I("sklad_id")
                     .C("srabsk", 10)      // rabat group of the parts
                     .C("nazev", 40)
                     .N("pnbn", 6, 2)      // first percent: purchase and warranty price
                     .N("pnen", 6, 2)      // second percent
                     .tag("SRABATSSU", "STR(sklad_id,10)+srabsk")},
      {kUpdKarty, Layout()
                      .I("sklad_id")
                      .N("status", 1)       // 3: applied
                      .C("skl_pol", 30)     // the stock card's field
                      .C("cen_pol", 120)    // its source: a field or an expression
                      .C("popis", 60)
                      .tag("SKLAD_ID", "sklad_id")},
  };
}

}  // namespace host::schema
