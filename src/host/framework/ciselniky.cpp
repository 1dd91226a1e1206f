#include "host/framework/ciselniky.h"

#include <cctype>

#include "host/db/db.h"
#include "host/schema/framework.h"
#include "host/session/host.h"

namespace host::framework {

namespace {

bool isAliasName(std::string_view a) {
  if (a.empty() || a.size() > 128 || !(std::isalpha(static_cast<unsigned char>(a[0])) || a[0] == '_')) return false;
  for (char c : a)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

}  // namespace

bool ciselniky::dej_ciselnik(const db::Value& kind, std::string_view alias) {
  popischyby.clear();
  kodchyby = 0;
  if (!kind.isNumeric() || kind.integer() != kCiselnikStrediska) {
    popischyby = "Číselník " + kind.toString() + " není k dispozici";
    kodchyby = db::err::kFunctionArgument;
    return false;
  }
  if (!isAliasName(alias)) {
    popischyby = "Neplatný název kurzoru číselníku: " + std::string(alias);
    kodchyby = db::err::kFunctionArgument;
    return false;
  }
  static constexpr const char* kSource = "_cis_strediska";
  db::DataSession* ds = nullptr;
  try {
    ds = &host().session();
    ds->use(schema::kCostCentreTable, kSource, {.readOnly = true, .select = false});
    ds->query("SELECT cislo_po, nazev_po FROM _cis_strediska ORDER BY cislo_po", {}, alias,
              {.readWrite = true});
    ds->close(kSource);
    ds->area(alias).goTop();
    return true;
  } catch (const db::Error& e) {
    if (ds) ds->close(kSource);
    popischyby = std::string("Číselník středisek se nepodařilo načíst: ") + e.what();
    kodchyby = e.number();
  } catch (const std::exception& e) {
    if (ds) ds->close(kSource);
    popischyby = std::string("Číselník středisek se nepodařilo načíst: ") + e.what();
    kodchyby = db::err::kStorage;
  }
  return false;
}

}  // namespace host::framework
