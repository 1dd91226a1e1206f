#include "app/demo_import.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "frame/module.h"
#include "host/platform/winpath.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/session/formats.h"
#include "import/import_063_krs.h"
#include "import/master_file.h"

namespace app::demo {

namespace fs = std::filesystem;
using host::db::Money;
using host::db::Value;

namespace {

Value money(double amount) { return Value(Money::fromDouble(amount)); }

// The dealership's Bryn Halde parts, first in the file.
struct KnownPart {
  const char* number;
  const char* name;
  const char* group;
  std::int64_t cents;
};
const KnownPart kKnownParts[] = {
    {"BH-15208-65F", "Filtr oleje", "A1", 31900},
    {"BH-OIL-5W30", "Olej motorový 5W-30 1 l", "C3", 26900},
    {"BH-41060-4BA", "Destičky brzdové přední, sada", "A1", 249000},
    {"BH-16546-3TA", "Filtr vzduchu", "A1", 54500},
    {"BH-27277-4EA", "Filtr kabinový", "B2", 47000},
    {"BH-22401-5RB", "Svíčka zapalovací", "B2", 35900},
    {"BH-13028-3RC", "Sada rozvodového řemene", "A1", 649000},
};

const char* const kNames[] = {"Těsnění víka ventilů", "Čep kulový", "Ložisko kola zadní", "Hadice chladiče",
                              "Žárovka H7", "Stěrač zadní", "Silentblok ramene", "Lišta dveří přední",
                              "Kryt zrcátka levý", "Senzor parkovací"};
const char* const kGroups[] = {"A1", "B2", "C3", "D4"};

std::string generatedPart(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "BH-%05d-%02dX", 40000 + i * 7, i % 97);
  return buf;
}

}  // namespace

std::vector<TableRows> importTables() {
  namespace s = host::schema;
  return {
      // The Brno accessories warehouse buys from two suppliers, Bryn Halde among them.
      {s::kSklady,
       {"sklad_id", "nazev", "znacka_id", "ob_dod", "def_cen", "smin_rab", "min_rab"},
       {{4, "Sklad příslušenství Brno", 0, 0.0, "", true, 25.0}}},
      {s::kSkdoda,
       {"sklad_id", "d_id", "znacka_id", "def_cen"},
       {{4, 501, 20, "cen_cv_pris"}, {4, 502, 63, "cen_bh_pris"}}},
      {s::kSklad,
       {"poloz_id", "sklad_id", "znac_id", "sjkpov", "snazev", "sjedno", "sucet", "sanal", "skusy", "scena", "sgcena",
        "socena", "sprocena", "sdan", "volna_int"},
       {
           // Prices of its own (volna_int 1): the import leaves them.
           {9016, 3, 63, "BH-16546-3TA", "Filtr vzduchu", "ks", "132", "100", 4.0, money(300), money(300),
            money(520), money(520), 1.0, 1},
           {9017, 4, 63, generatedPart(3), "Kryt zrcátka levý", "ks", "132", "100", 2.0, money(0), money(0),
            money(0), money(0), 1.0, 0},
           {9018, 4, 63, generatedPart(5), "Senzor parkovací", "ks", "132", "100", 3.0, money(800), money(800),
            money(900), money(900), 1.0, 0},
       }},
      // What the lists held before: an item the file no longer has, and one of another brand.
      {s::priceListPath("cen_020"),
       {"sjkpov", "snazev", "srabsk", "socena", "sprocena", "scena", "sgcena", "znac_id", "typdph", "sjedno"},
       {{"BH-15208-65F", "Filtr oleje", "A1", money(299), money(299), money(190), money(190), 63, 1, "ks"},
        {"BH-99999-OLD", "Díl zrušený výrobcem", "A1", money(100), money(100), money(70), money(70), 63, 1, "ks"},
        {"CV-0650-172", "Filtr oleje Corvel", "", money(245), money(245), money(150), money(150), 20, 1, "ks"}}},
      {s::priceListPath("cen_030"),
       {"sjkpov", "snazev", "srabsk", "socena", "sprocena", "znac_id", "typdph", "sjedno"},
       {{"BH-22401-5RB", "Svíčka zapalovací", "B2", money(330), money(330), 63, 1, "ks"}}},
      {s::priceListPath("cen_bh_pris"), {"sjkpov"}, {}},
      {s::kCenikX,
       {"soubor", "popis", "nas_pro", "nas_ser"},
       {{"CEN_020", "Ceník Bryn Halde Praha", 1.0, 1.0}, {"CEN_030", "", 1.0, 1.1}}},
      {s::kSkladRs,
       {"sklad_id", "srabsk", "nazev", "pnbn", "pnen"},
       {{2, "A1", "Originální díly", 30.0, 35.0},
        {2, "B2", "Filtry a zapalování", 25.0, 28.0},
        {2, "C3", "Oleje", 15.0, 18.0},
        {3, "A1", "Originální díly", 32.0, 36.0}}},
      {s::kSnahrady,
       {"sklad_id", "sjkpov", "n_jkpon", "n_kodn", "n_kus"},
       {{0, "BH-15208-65E", "BH-15208-65F", 1, 1.0}}},
      {s::kUpdKarty,
       {"sklad_id", "status", "skl_pol", "cen_pol", "popis"},
       {
           {2, 3, "socena", "socena", "Prodejní cena z ceníku"},
           {2, 3, "sprocena", "=sprocena", "Servisní cena z ceníku"},
           {2, 3, "scena", "scena", "Skladová cena z ceníku"},
           {2, 3, "sgcena", "sgcena", "Záruční cena z ceníku"},
           {2, 2, "snazev", "snazev", "Název z ceníku (vypnuto)"},
           {3, 3, "socena", "socena * 1.05", "Prodejní cena z ceníku + 5 %"},
           {3, 3, "sprocena", "sprocena", "Servisní cena z ceníku"},
           {3, 3, "scena", "scena", "Skladová cena z ceníku"},
           {3, 3, "snazev", "snazev", "Název z ceníku"},
           {4, 3, "socena", "sklad.scena * 1.1", "Prodejní cena = skladová + 10 %"},
           {4, 3, "sprocena", "sklad.scena * 1.2", "Servisní cena = skladová + 20 %"},
       }},
  };
}

std::string masterFile(host::db::Date today) {
  std::string out = importer::masterHeaderLine(today.dtos()) + "\r\n";
  auto add = [&](const importer::MasterLine& l) { out += importer::masterLine(l) + "\r\n"; };
  for (const auto& p : kKnownParts)
    add({.partNumber = p.number, .rabatGroup = p.group, .price = importer::priceField(p.cents), .vatCode = "1",
         .description = p.name, .weight = "250", .marketingCode = "M01"});
  const int generated = kMasterItems - static_cast<int>(std::size(kKnownParts));
  for (int i = 0; i < generated; ++i) {
    importer::MasterLine l;
    l.partNumber = generatedPart(i);
    l.rabatGroup = kGroups[i % 4];
    l.price = importer::priceField(4900 + (i * 7919) % 250000);
    l.vatCode = i % 10 == 9 ? "2" : "1";
    l.description = kNames[i % 10];
    // Every twentieth part is superseded by the next one.
    if (i % 20 == 19 && i + 1 < generated) l.supersededBy = generatedPart(i + 1);
    l.minimumOrder = i % 8 == 0 ? "4" : "1";
    l.weight = std::to_string(100 + i * 13 % 5000);
    l.marketingCode = i % 3 == 0 ? "M02" : "M01";
    add(l);
  }
  return out;
}

namespace {

void writeFile(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string shellQuoted(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// A folder of the host under a local base (its existing parts in any letters).
fs::path under(const std::string& base, const std::string& folder) {
  return host::platform::resolveForWrite(folder, base).value();
}

}  // namespace

void writeImportFiles(const host::VornCommu& vc, host::db::Date today) {
  writeFile(under(vc.cfn_vcdisk(), importer::kImportFolder) / importer::kMasterFileName, masterFile(today));
  writeFile(under(vc.cfn_systemroot(), importer::kSettingsFile),
            "# Settings of the brand price-list import.\n"
            "# kurz: the exchange-rate coefficient by which the retail prices of the\n"
            "# master price list are multiplied; 1 for a list in the local currency.\n"
            "kurz = 1\n");
  // The launcher the module carries runs the import of this data root.
  const fs::path root = fs::absolute(vc.cfn_dataroot()).lexically_normal();
  const fs::path carried = under(vc.cfl_vornroot(), frame::launcher::kCarried);
  writeFile(carried,
            "#!/bin/sh\n"
            "# The import launcher: runs the brand price-list import of this data root\n"
            "# as the host's scheduler does. BRANDMOD names the program when it is not\n"
            "# on the PATH.\n"
            "exec \"${BRANDMOD:-brandmod}\" run import_063_automat --root " +
                shellQuoted(root.string()) + " \"$@\"\n");
  fs::permissions(carried, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add);
  fs::create_directories(under(vc.cfl_vornroot(), frame::launcher::kWorkshopFolder));
}

}  // namespace app::demo
