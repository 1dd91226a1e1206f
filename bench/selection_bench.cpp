// The selection of closed job orders against raw SQLite reading the same rows.
//
// A data root holds two months of closed job orders (the selected month and
// the one before), each with text lines, labour positions and issued parts;
// a fifth of the selected month lies in the archive, and every tenth job
// order hands shares of its items to a derived job order of the same month.
// One side runs the selection class as the export does (create, _get,
// release); the other runs, on a connection of its own to the engine's data
// file (with the engine's functions and collation), one SQL statement per result - headers, texts, positions with
// their shares, parts with their shares - and reads every column of every
// row; it neither copies the rows into cursors nor merges the parts. Both sides run the same number of times, taking turns; the best time
// counts. Prints the time per job order and
//
//   ratio selection <selection time / raw time>
//
// Options:
//   --orders N   closed job orders in the selected month (5000)
//   --items N    labour positions plus issued parts per job order (10)
//   --reps N     runs of each side (5)
//   --keep       keep the temporary folder
#include <sqlite3.h>

#include "bench_common.h"
#include "bench_host.h"
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/db/db.h"
#include "host/db/sqlite_store.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/joborders.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "joborder/info/selection.h"
#include "joborder/info/classes.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Date;
using db::Money;
using db::Value;

#define NOINLINE [[gnu::noinline]]

using Options = bench::RunOptions;

const Date kFrom = Date::ymd(2026, 2, 1);
const Date kTo = Date::ymd(2026, 2, 28);

// ------------------------------------------------------------------ data

std::string number(const char* prefix, int i) { return bench::numbered(prefix, i); }

struct Loader {
  db::DataSession& ds;
  int nextId = 1;

  void row(const char* table, std::initializer_list<std::pair<std::string_view, Value>> fields) {
    bench::appendRow(ds, table, fields);
  }

  // One job order with its texts and items; `derived` receives a share of every item.
  void jobOrder(bool archive, const std::string& czak, Date closed, const std::string& derived, int items, int seed) {
    const char* h = archive ? "_aozak" : "aozak";
    const char* t = archive ? "_aotext" : "aotext";
    const char* p = archive ? "_aopozic" : "aopozice";
    const char* s = archive ? "_skarty" : "skarty";
    row(h, {{"czak", czak},
            {"adatfa", closed},
            {"czak1", derived},
            {"aobjed", "Autodoprava Novák s.r.o."},
            {"aspz", "1AB" + std::to_string(1000 + seed % 9000)},
            {"akaros", "XXBJJ7NE" + std::to_string(100000000 + seed)},
            {"atypv", "Corvel Avant 2.0 TDX"},
            {"akoncena", Money::fromDouble(1000 + seed % 20000)}});
    row(t, {{"id", nextId++}, {"czak", czak}, {"typ_textu", 0}, {"t_poloz", "Pravidelná servisní prohlídka"}});
    row(t, {{"id", nextId++}, {"czak", czak}, {"typ_textu", 1}, {"t_poloz", "Výměna oleje a filtrů, kontrola brzd"}});
    const double own = derived.empty() ? 1.0 : 0.6;
    const double moved = derived.empty() ? 0.0 : 0.4;
    const int positions = items / 2;
    for (int i = 0; i < positions; ++i) {
      row(p, {{"id", nextId++},
              {"czak", czak},
              {"bpol", "0" + std::to_string(11000 + i * 17)},
              {"btext1", "Servisní práce " + std::to_string(i)},
              {"bkods", 10 + i % 3},
              {"casova", 1},
              {"bskut", 1.5},
              {"bskutm", 1.2},
              {"kulcc", own},
              {"kulc1", moved},
              {"bhodc", Money::fromDouble(950)},
              {"bscnc", Money::fromDouble(1425)},
              {"bkcnc", Money::fromDouble(1282.5)},
              {"bslevc", 10.0},
              {"bhod1", Money::fromDouble(800)},
              {"bscn1", Money::fromDouble(1200)},
              {"bkcn1", Money::fromDouble(1200)}});
    }
    for (int i = positions; i < items; ++i) {
      // Every job order issues its first part twice (one row after the merge).
      const int part = i == items - 1 && items - positions > 1 ? positions : i;
      row(s, {{"id", nextId++},
              {"czak", czak},
              {"sklad_id", 1},
              {"poloz_id", 100 + part},
              {"sjkpov", "XC0" + std::to_string(698000 + part)},
              {"snazev", "Destičky brzdové přední"},
              {"spocet", -1.0},
              {"scena", Money::fromDouble(410)},
              {"socena", Money::fromDouble(690)},
              {"skcenac", Money::fromDouble(620)},
              {"sslev", 10.0},
              {"socena1", Money::fromDouble(650)},
              {"skcena1", Money::fromDouble(650)},
              {"kulcc", own},
              {"kulc1", moved},
              {"typdph", 1},
              {"paket", (part % 4 == 0) ? "OLEJ PEVNA_CENA" : ""}});
    }
  }

  // Two months: the one before the selected month, all in the working
  // tables, then the selected one with a fifth in the archive.
  void fill(int orders, int items) {
    for (const char* table : {schema::kAozak, schema::kAotext, schema::kAopozice, schema::kSkarty,
                              schema::kAozakArchive, schema::kAotextArchive, schema::kAopoziceArchive,
                              schema::kSkartyArchive})
      ds.use(table, {}, {.select = false});
    ds.begin();
    for (int month = 0; month < 2; ++month) {
      const Date first = month == 0 ? kFrom - 31 : kFrom;
      for (int i = 0; i < orders; ++i) {
        // A fifth of the selected month is archived (never a parent or its derived job order).
        const bool archive = month == 1 && i % 5 == 4;
        const char* prefix = month == 0 ? "ZL" : "ZA";
        // Every tenth job order hands shares to the next one, which is closed in the same month.
        const std::string derived = i % 10 == 0 && i + 1 < orders ? number(prefix, i + 1) : std::string();
        jobOrder(archive, number(prefix, i), first + (i % 28), derived, items, month * orders + i);
      }
    }
    ds.end();
    for (const auto& a : ds.aliases()) ds.close(a);
  }
};

// ------------------------------------------------------------------- raw

// Every column of every row of a statement, read as its kind.
NOINLINE std::size_t readAll(sqlite3* db, const char* sql, const std::string& from, const std::string& to) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  sqlite3_bind_text(st, 1, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 2, to.data(), static_cast<int>(to.size()), SQLITE_STATIC);
  std::size_t rows = 0, bytes = 0;
  rows = bench::readAllRows(db, st, bytes);
  sqlite3_finalize(st);
  static volatile std::size_t sink = 0;
  sink = sink + bytes;
  return rows;
}

// The same rows straight from the tables: headers of the month (working,
// then archived ones not among them), their texts, and the positions and
// parts of every share that a selected job order bears. The selected numbers
// and the headers with a selected job order in a slot are taken once, and the
// items are found from them through the index on the job-order number.
#define WITH_                                                                                          \
  "WITH w AS MATERIALIZED (SELECT czak FROM \"servis/zakazky/aozak\" WHERE adatfa BETWEEN ?1 AND ?2), " \
  "a AS MATERIALIZED (SELECT czak FROM \"servis/zakazk_a/_aozak\" WHERE adatfa BETWEEN ?1 AND ?2 "       \
  "AND czak NOT IN w), "                                                                                \
  "pw AS MATERIALIZED (SELECT czak, czak1, czak2, czak3, czak4, czak5, czak6 FROM "                     \
  "\"servis/zakazky/aozak\" WHERE czak1 IN w OR czak2 IN w OR czak3 IN w OR czak4 IN w OR czak5 IN w "  \
  "OR czak6 IN w), "                                                                                    \
  "pa AS MATERIALIZED (SELECT czak, czak1, czak2, czak3, czak4, czak5, czak6 FROM "                     \
  "\"servis/zakazk_a/_aozak\" WHERE czak1 IN a OR czak2 IN a OR czak3 IN a OR czak4 IN a OR czak5 IN a " \
  "OR czak6 IN a) "
#define SLOT_(n, items, parents, range, extra)                                                   \
  " UNION ALL SELECT i.*, p.czak" n ", i.kulc" n " FROM " parents " p CROSS JOIN " items       \
  " i ON i.czak = p.czak WHERE p.czak" n " IN " range " AND i.kulc" n " > 0" extra
#define SHARES_(items, parents, range, extra)                                                         \
  "SELECT i.*, i.czak AS czak_skut, i.kulcc AS kulc_skut FROM " range " r CROSS JOIN " items     \
  " i ON i.czak = r.czak WHERE i.kulcc > 0" extra SLOT_("1", items, parents, range, extra)       \
  SLOT_("2", items, parents, range, extra) SLOT_("3", items, parents, range, extra)                \
  SLOT_("4", items, parents, range, extra) SLOT_("5", items, parents, range, extra)                \
  SLOT_("6", items, parents, range, extra)
#define NOT_W_ " AND i.czak NOT IN w"

const char* const kRawHeaders =
    WITH_ "SELECT h.* FROM \"servis/zakazky/aozak\" h WHERE adatfa BETWEEN ?1 AND ?2 UNION ALL "
    "SELECT h.* FROM \"servis/zakazk_a/_aozak\" h WHERE adatfa BETWEEN ?1 AND ?2 AND czak NOT IN w";
const char* const kRawTexts =
    WITH_ "SELECT t.* FROM w CROSS JOIN \"servis/zakazky/aotext\" t ON t.czak = w.czak"
    " UNION ALL SELECT t.* FROM a CROSS JOIN \"servis/zakazk_a/_aotext\" t ON t.czak = a.czak";
const char* const kRawPositions =
    WITH_ SHARES_("\"servis/zakazky/aopozice\"", "pw", "w", "")
    " UNION ALL " SHARES_("\"servis/zakazk_a/_aopozic\"", "pa", "a", NOT_W_);
const char* const kRawParts =
    WITH_ SHARES_("\"sklady/skarty\"", "pw", "w", "")
    " UNION ALL " SHARES_("\"sklad_a/_skarty\"", "pa", "a", NOT_W_);

NOINLINE std::size_t rawSelection(sqlite3* db) {
  const std::string from = kFrom.iso(), to = kTo.iso();
  std::size_t rows = 0;
  for (const char* sql : {kRawHeaders, kRawTexts, kRawPositions, kRawParts}) rows += readAll(db, sql, from, to);
  return rows;
}

// ---------------------------------------------------------------- ours

NOINLINE std::size_t ourSelection(db::DataSession& ds) {
  auto par = db::Bag::make();
  par->set("dUzavrenoOD", kFrom).set("dUzavrenoDO", kTo);
  {
    joborder::vyber_zakazek_vcetne_polozek v;
    if (v._get(Value(par)) != 1) throw std::runtime_error("selection: " + v.cErrorMessage);
  }
  std::size_t rows = 0;
  for (const char* c : {"cVZ_Aozak", "cVZ_Aotext", "cVZ_aopozice", "cVZ_skarty"}) {
    rows += static_cast<std::size_t>(ds.area(c).recCount());
    ds.close(c);
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options opts = bench::parseRunOptions(argc, argv, {5000, 10, 5, false});
    const fs::path root = fs::temp_directory_path() / ("selection_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    double ours = 1e300, raw = 1e300;
    std::size_t ourRows = 0, rawRows = 0;
    {
      host::Host h = bench::benchHost(root, nullptr, [](host::ClassRegistry& classes) { joborder::registerJobOrderInfoClasses(classes); });
      host::HostScope scope(h);
      auto& ds = h.engine->session();
      Loader{ds}.fill(opts.orders, opts.items);
      auto rawConn = bench::rawConnection(*h.engine);
      sqlite3* conn = rawConn->db();
      for (int r = 0; r < opts.reps; ++r) {
        ours = std::min(ours, bench::timeOnce([&] { ourRows = ourSelection(ds); }));
        raw = std::min(raw, bench::timeOnce([&] { rawRows = rawSelection(conn); }));
      }
    }
    if (!opts.keep) fs::remove_all(root);
    std::printf("selection of %d closed job orders (%d items each): %zu rows, %.1f ms, %.1f us per job order\n",
                opts.orders, opts.items, ourRows, ours, ours * 1000.0 / opts.orders);
    std::printf("raw SQLite reading the same rows: %zu rows, %.1f ms\n", rawRows, raw);
    std::printf("ratio selection %.2f\n", ours / raw);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "selection_bench: %s\n", e.what());
    return 1;
  }
}
