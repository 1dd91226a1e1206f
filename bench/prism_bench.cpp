// The PRISM extract end to end against raw SQLite reading the same rows.
//
// A data root holds a month of invoiced job orders of brand 63 over two
// branches (each reports one variant), each with labour positions and issued
// parts, customers with a contact and an address, vehicles, users, stock of
// the brand in each branch's warehouse, and the settings of PRISM central.
// One side runs the scheduled extract (prism_020, _is_scheduled and
// _create) with the send guard of the maker's computers on, so that every
// document is built, stripped and left in the outgoing folder, nothing
// submitted; between runs the documents and state files are removed. The
// other side reads, on the engine's own connection, the rows the documents
// are made of - the month's headers with their users, their priced labour
// positions, their issued parts with the stock items, the customers with
// contact and address, the vehicles and the branches' stock - every column
// of every row, and writes nothing. Both sides run the same number of times,
// taking turns; the best time counts. Prints documents per second and
//
//   ratio prism_documents <extract time / raw time>
//
// Options:
//   --orders N   invoiced job orders of the month over both branches (10000)
//   --items N    labour positions plus issued parts per job order (4)
//   --reps N     runs of each side (3)
//   --keep       keep the temporary folder
#include <sqlite3.h>

#include "bench_common.h"
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/module.h"
#include "host/db/db.h"
#include "host/db/sqlite_store.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/joborders.h"
#include "host/schema/prism.h"
#include "host/schema/reports.h"
#include "host/session/error_handler.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "host/session/vorncommu.h"
#include "reports/prism/prism_020.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Date;
using db::Money;
using db::Value;

#define NOINLINE [[gnu::noinline]]

using Options = bench::RunOptions;

const Date kFrom = Date::ymd(2026, 3, 1);
const Date kTo = Date::ymd(2026, 3, 31);
constexpr int kCustomers = 400;
constexpr int kVehicles = 800;

std::string number(const char* prefix, int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
  return buf;
}

// ------------------------------------------------------------------ data

struct Loader {
  db::DataSession& ds;
  int nextId = 1;

  void row(const char* table, std::initializer_list<std::pair<std::string_view, Value>> fields) {
    auto& wa = ds.area(table);
    auto b = wa.blankBag();
    for (const auto& [name, value] : fields) b->set(name, value);
    wa.append(*b);
  }

  void fill(int orders, int items) {
    const char* tables[] = {"system\\sysfma_d", schema::kBrandSettings063, schema::kPrismVariants063,
                            schema::kPrismCategories063, schema::kPrismAccounts063, schema::kSklady, schema::kSklad,
                            schema::kUsersTable, "zakaznik\\zakaz_ev", "zakaznik\\zakaz_ko", "zakaznik\\zakadr_d",
                            "zakaznik\\zakaz_ts", "vozidla\\vozid_ev", schema::kAozak, schema::kAopozice,
                            schema::kSkarty, schema::kAotext, "servis\\free\\zakazky"};
    for (const char* t : tables) ds.use(t, {}, {.select = false});
    ds.begin();
    row("zakazky", {{"z_sazbame", 450.0}});
    for (int f = 1; f <= 2; ++f) {
      row("sysfma_d", {{"f_id", f}, {"f_nazev", "Autoservis pobočka " + std::to_string(f)}});
      row("nast_063", {{"f_id", f}, {"p_cislod", "D00" + std::to_string(f)}});
      row("prism_var_063", {{"var", "S" + std::to_string(f)}, {"f_id", f}, {"typ", 1}});
      for (int cat = 1; cat <= 5; ++cat) row("prism_kat_063", {{"p_id", cat}, {"f_id", f}, {"typ", cat}});
      row("sklady", {{"sklad_id", f}});
      row("prism_sucty_063", {{"sklad_id", f}, {"sucet", "132"}, {"sanal", "100"}, {"f_id", f}, {"typ", 1}});
      row("prism_sucty_063", {{"sklad_id", f}, {"sucet", "132"}, {"sanal", "400"}, {"f_id", f}, {"typ", 4}});
      for (int i = 0; i < 200; ++i)
        row("sklad", {{"poloz_id", f * 1000 + i},
                      {"sklad_id", f},
                      {"znac_id", 63},
                      {"sjkpov", "1K0" + std::to_string(698000 + i)},
                      {"sucet", "132"},
                      {"sanal", i % 10 == 0 ? "400" : "100"},
                      {"skusy", static_cast<double>(i % 7)},
                      {"sdatum", kFrom - i % 90},
                      {"tdatum", kFrom - i % 60},
                      {"scena", Money::fromDouble(100 + i)}});
    }
    for (int u = 1; u <= 20; ++u)
      row("uzivev_d", {{"uzi_id", u}, {"uzi_jmeno", "Technik " + std::to_string(u)}, {"uzi_uzjm", "tech" + std::to_string(u)}});
    for (int c = 1; c <= kCustomers; ++c) {
      const bool person = c % 3 != 0;
      row("zakaz_ev", {{"z_id", c}, {"z_pf", person ? 10 : 20}, {"z_hkoid", c * 10}, {"z_aproid", c * 10},
                       {"z_dic", person ? "" : "CZ" + std::to_string(25000000 + c)}});
      row("zakaz_ko", {{"zk_id", c * 10}, {"z_id", c}, {"zk_prijmeni", "Novák" + std::to_string(c)},
                       {"zk_jmeno1", "Jan"}, {"zk_titul1", c % 5 == 0 ? "Ing." : ""}});
      row("zakadr_d", {{"za_id", c * 10}, {"z_id", c}, {"za_firma1", person ? "" : "Doprava " + std::to_string(c) + " s.r.o."},
                       {"za_ulice1", "Hlavní " + std::to_string(c)}, {"za_misto", "Příbram"}, {"za_psc", "261 01"}});
      row("zakaz_ts", {{"zs_id", c * 10}, {"zk_id", c * 10}, {"zs_typ", 30}, {"zs_spoj", "+420 603 " + std::to_string(100000 + c)}});
    }
    for (int v = 1; v <= kVehicles; ++v)
      row("vozid_ev", {{"v_id", v}, {"v_z_id", 1 + v % kCustomers}, {"v_spz", "1AB" + std::to_string(1000 + v)},
                       {"v_vin", "TMBJJ7NE" + std::to_string(100000000 + v)}, {"v_vyrobce", "Bryn Halde"},
                       {"v_model", "Halde 5"}, {"v_dat_prod", Date::ymd(2020, 1 + v % 12, 1)}});
    const int positions = items / 2;
    for (int i = 0; i < orders; ++i) {
      const int f = 1 + i % 2;
      const std::string czak = number(f == 1 ? "S1" : "S2", i);
      const int customer = 1 + i % kCustomers;
      row("aozak", {{"aozak_id", i + 1}, {"czak", czak}, {"avar", "S" + std::to_string(f)}, {"tzk_tzk", 1},
                    {"z_id", customer}, {"v_id", 1 + i % kVehicles}, {"atypz", "H"}, {"uzi_id_uza", 1 + i % 20},
                    {"aprevz", "Technik " + std::to_string(1 + i % 20)}, {"adatpr", kFrom + i % 31},
                    {"adatfa", kFrom + i % 31}, {"atachom", std::to_string(10000 + i)},
                    {"akoncena", Money::fromDouble(2500 + i % 5000)}, {"aprac1", Money::fromDouble(1500)},
                    {"amate1", Money::fromDouble(1000)}, {"djm", Money::fromDouble(35)}});
      row("aotext", {{"id", nextId++}, {"czak", czak}, {"typ_textu", 0}, {"t_poloz", "Pravidelná servisní prohlídka"}});
      for (int p = 0; p < positions; ++p)
        row("aopozice", {{"id", nextId++}, {"czak", czak}, {"bpol", "0" + std::to_string(11000 + p * 17)},
                         {"btext1", "Servisní práce " + std::to_string(p)}, {"bkods", 1 + p % 5}, {"casova", 1},
                         {"prevod", 1.0}, {"bskut", 1.5}, {"bskutm", 1.2}, {"kulcc", 1.0},
                         {"bhodc", Money::fromDouble(950)}, {"bscnc", Money::fromDouble(1425)},
                         {"bkcnc", Money::fromDouble(1282.5)}, {"bslevc", 10.0}});
      for (int s = positions; s < items; ++s)
        row("skarty", {{"id", nextId++}, {"czak", czak}, {"sklad_id", f}, {"poloz_id", f * 1000 + (i + s) % 200},
                       {"sjkpov", "1K0" + std::to_string(698000 + (i + s) % 200)}, {"spocet", -1.0},
                       {"scena", Money::fromDouble(410)}, {"sbcena", Money::fromDouble(700)},
                       {"skcenac", Money::fromDouble(620)}, {"kulcc", 1.0}});
    }
    ds.end();
    for (const auto& a : ds.aliases()) ds.close(a);
  }
};

// ------------------------------------------------------------------- raw

NOINLINE std::size_t readAll(sqlite3* db, const char* sql, const std::string& from, const std::string& to) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  if (sqlite3_bind_parameter_count(st) >= 2) {
    sqlite3_bind_text(st, 1, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, to.data(), static_cast<int>(to.size()), SQLITE_STATIC);
  }
  std::size_t rows = 0, bytes = 0;
  rows = bench::readAllRows(db, st, bytes);
  sqlite3_finalize(st);
  static volatile std::size_t sink = 0;
  sink = sink + bytes;
  return rows;
}

#define MONTH_ "(SELECT czak FROM \"servis/zakazky/aozak\" WHERE adatfa BETWEEN ?1 AND ?2)"

const char* const kRaw[] = {
    "SELECT h.*, u.uzi_jmeno, u.uzi_uzjm FROM \"servis/zakazky/aozak\" h LEFT JOIN \"uzivatel/uzivev_d\" u "
    "ON u.uzi_id = h.uzi_id_uza WHERE h.adatfa BETWEEN ?1 AND ?2",
    "SELECT p.* FROM \"servis/zakazky/aopozice\" p WHERE p.kulcc <> 0 AND p.czak IN " MONTH_,
    "SELECT s.*, k.znac_id, k.sucet, k.sanal FROM \"sklady/skarty\" s LEFT JOIN \"sklady/sklad\" k "
    "ON k.poloz_id = s.poloz_id WHERE s.kulcc <> 0 AND s.czak IN " MONTH_,
    "SELECT t.* FROM \"servis/zakazky/aotext\" t WHERE t.czak IN " MONTH_,
    "SELECT c.*, k.*, a.*, t.* FROM \"servis/zakazky/aozak\" h JOIN \"zakaznik/zakaz_ev\" c ON c.z_id = h.z_id "
    "LEFT JOIN \"zakaznik/zakaz_ko\" k ON k.zk_id = c.z_hkoid LEFT JOIN \"zakaznik/zakadr_d\" a ON a.za_id = c.z_aproid "
    "LEFT JOIN \"zakaznik/zakaz_ts\" t ON t.zk_id = k.zk_id WHERE h.adatfa BETWEEN ?1 AND ?2",
    "SELECT v.* FROM \"servis/zakazky/aozak\" h JOIN \"vozidla/vozid_ev\" v ON v.v_id = h.v_id "
    "WHERE h.adatfa BETWEEN ?1 AND ?2",
    "SELECT k.* FROM \"sklady/sklad\" k WHERE k.znac_id = 63 AND k.skusy > 0 ORDER BY k.sklad_id, k.sjkpov",
};

NOINLINE std::size_t rawRead(sqlite3* db) {
  const std::string from = kFrom.iso(), to = kTo.iso();
  std::size_t rows = 0;
  for (const char* sql : kRaw) rows += readAll(db, sql, from, to);
  return rows;
}

// ---------------------------------------------------------------- ours

// The work folder's documents and state files, so that the next run is due
// and numbers its documents from 1 again.
void resetWorkFolder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder / "XML", ec);
  for (const char* f : {"Prism_063_last.txt", "Prism_063_0001.txt", "Prism_063_0002.txt",
                        "Prism_sequence_063_0001.txt", "Prism_sequence_063_0002.txt", "Prism_063.log"})
    fs::remove(folder / f, ec);
}

NOINLINE std::size_t ourRun(const fs::path& folder) {
  resetWorkFolder(folder);
  reports::prism::prism_020 job;
  if (!job._is_scheduled(Value(63))) throw std::runtime_error("extract not due: " + job.cErrorMessage);
  if (job._create(Value(63)) != 1) throw std::runtime_error("extract: " + job.cErrorMessage);
  if (job.iCountAll_failed != 0) throw std::runtime_error("extract: documents failed: " + job.cErrorMessage);
  std::size_t documents = 0;
  for (const auto& e : fs::directory_iterator(folder / "XML"))
    if (e.is_regular_file()) ++documents;
  return documents;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options opts = bench::parseRunOptions(argc, argv, {10000, 4, 3, false});
    const fs::path root = fs::temp_directory_path() / ("prism_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // Documents are built and kept, never submitted.
    ::setenv("COMPUTERNAME", "VORN-BENCH", 1);
    double ours = 1e300, raw = 1e300;
    std::size_t documents = 0, rawRows = 0;
    {
      auto classes = std::make_shared<host::ClassRegistry>();
      host::framework::registerFrameworkClasses(*classes);
      host::framework::registerFrameworkServices(*classes);
      frame::registerFrameClasses(*classes);
      reports::registerPrismClasses(*classes);
      host::HostParts parts;
      parts.goLn = std::make_shared<host::MessageLibrary>();
      parts.goEr = std::make_shared<host::ErrorHandler>();
      parts.classes = classes;
      parts.clock = std::make_shared<host::ManualClock>(db::DateTime::of(kTo, 22, 0, 0));
      parts.createTables = true;
      host::Host h = host::makeHost(root, parts);
      host::HostScope scope(h);
      h.goVC->set("cVersion", "1.1806.35");
      auto& ds = h.engine->session();
      Loader{ds}.fill(opts.orders, opts.items);
      const fs::path folder = fs::path(h.goVC->cfn_systemroot()) / "106" / "Prism_063";
      fs::create_directories(folder);
      {
        std::FILE* f = std::fopen((folder / "Prism_063_min.txt").c_str(), "wb");
        if (!f) throw std::runtime_error("start-date file");
        std::string d = host::dtoc(kFrom);
        std::fwrite(d.data(), 1, d.size(), f);
        std::fclose(f);
      }
      sqlite3* conn = ds.conn().db();
      for (int r = 0; r < opts.reps; ++r) {
        ours = std::min(ours, bench::timeOnce([&] { documents = ourRun(folder); }));
        raw = std::min(raw, bench::timeOnce([&] { rawRows = rawRead(conn); }));
      }
    }
    if (!opts.keep) fs::remove_all(root);
    if (documents != static_cast<std::size_t>(opts.orders))
      throw std::runtime_error("expected " + std::to_string(opts.orders) + " documents, got " +
                               std::to_string(documents));
    std::printf("PRISM extract of %d job orders (%d items each) over 2 branches: %zu documents, %.1f ms, "
                "%.0f documents per second\n",
                opts.orders, opts.items, documents, ours, documents * 1000.0 / ours);
    std::printf("raw SQLite reading the same rows: %zu rows, %.1f ms\n", rawRows, raw);
    std::printf("ratio prism_documents %.2f\n", ours / raw);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prism_bench: %s\n", e.what());
    return 1;
  }
}
