// The operation info of job orders against raw SQLite reading the same rows.
//
// A data root holds N job orders of about ten items each (labour positions,
// issued parts with their stock items, a reservation and an open supplier
// order), two text lines and a JOB record each. One side reads every job
// order as the extracts do: a fresh operation-info object, _get with the
// number and bit 0 (summing of issued parts), the elements read, the object
// released. It runs twice: with the job-order tables already open in the
// caller's data session (as in a report run, which has them open), and with
// nothing open (the object's data object opens and closes its sixteen tables
// for every job order; this run reads at most --closed job orders, as
// opening the tables costs the most). The raw side runs, on a connection of its
// own to the engine's data file (with the engine's functions and collation), per job order one prepared statement per
// table that the read touches - header, positions, issues joined with their
// stock items, reservations, open orders, texts, JOB records, financial
// items - and reads every column of every row. The sides take turns; the
// best time counts. Prints the time per job order of each side and
//
//   ratio operation_info <ours with the tables open / raw>
//   ratio operation_info_open <ours opening the tables / raw>
//
// Options:
//   --orders N   job orders (10000)
//   --items N    items per job order (10)
//   --reps N     runs of each side (3)
//   --closed N   job orders read with nothing open (1000)
//   --side S     open, closed, raw or all (all); with one side no ratio is printed
//   --keep       keep the temporary folder
#include <sqlite3.h>

#include "bench_common.h"
#include "bench_host.h"
#include "joborder/info/classes.h"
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
#include "host/schema/schema.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "joborder/info/operation_info.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Money;
using db::Value;
using Clock = std::chrono::steady_clock;

#define NOINLINE [[gnu::noinline]]

struct Options {
  int orders = 10000;
  int items = 10;
  int reps = 3;
  int closed = 1000;
  std::string side = "all";
  bool keep = false;
};

Options parseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> int {
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + a);
      return std::atoi(argv[++i]);
    };
    if (a == "--orders") o.orders = next();
    else if (a == "--items") o.items = next();
    else if (a == "--reps") o.reps = next();
    else if (a == "--closed") o.closed = next();
    else if (a == "--keep") o.keep = true;
    else if (a == "--side" && i + 1 < argc) o.side = argv[++i];
    else throw std::runtime_error("unknown option " + a);
  }
  if (o.orders < 1 || o.items < 1 || o.reps < 1) throw std::runtime_error("counts must be positive");
  return o;
}

std::string number(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "SE%06d", i);
  return buf;
}

// ------------------------------------------------------------------ data

void populate(db::DataSession& ds, const Options& o) {
  auto& aozak = ds.use(schema::kAozak, "p_aozak", {.select = false});
  auto& pos = ds.use(schema::kAopozice, "p_pos", {.select = false});
  auto& iss = ds.use(schema::kSkarty, "p_iss", {.select = false});
  auto& rez = ds.use(schema::kSkrezer, "p_rez", {.select = false});
  auto& obj = ds.use(schema::kSkobjed, "p_obj", {.select = false});
  auto& txt = ds.use(schema::kAotext, "p_txt", {.select = false});
  auto& jobs = ds.use(schema::kZakJobs, "p_jobs", {.select = false});
  auto& sklad = ds.use(schema::kSklad, "p_sklad", {.select = false});
  auto& settings = ds.use("servis\\free\\zakazky", "p_set", {.select = false});
  auto b = settings.blankBag();
  b->set("z_sazbame", Value(300.0));
  settings.append(*b);

  ds.begin();
  const int parts = 500;
  for (int p = 1; p <= parts; ++p) {
    auto row = sklad.blankBag();
    row->set("poloz_id", Value(p)).set("sklad_id", Value(1)).set("sjkpov", Value("XC0" + std::to_string(100000 + p)));
    row->set("snazev", Value("Díl " + std::to_string(p))).set("scena", Value(Money::fromDouble(40 + p % 50)));
    sklad.append(*row);
  }
  auto header = aozak.blankBag();
  auto position = pos.blankBag();
  auto part = iss.blankBag();
  auto reservation = rez.blankBag();
  auto order = obj.blankBag();
  auto line = txt.blankBag();
  auto jobRow = jobs.blankBag();
  std::int64_t id = 0;
  for (int i = 1; i <= o.orders; ++i) {
    std::string czak = number(i);
    header->set("czak", Value(czak)).set("avar", Value("SE")).set("tzk_tzk", Value(1)).set("adanova", Value(1));
    header->set("asazdph1", Value(21.0)).set("asazdph2", Value(12.0)).set("djm", Value(Money::fromDouble(35)));
    aozak.append(*header);
    jobRow->set("czak", Value(czak)).set("nadpis", Value("Servisní prohlídka")).set("aktivni", Value(1));
    jobs.append(*jobRow);
    std::int64_t job = jobs["ajobs_id"].integer();
    for (int t = 0; t < 2; ++t) {
      line->set("czak", Value(czak)).set("typ_textu", Value(t)).set("ajobs_id", Value(t ? job : 0));
      line->set("t_poloz", Value(t ? "Provedena prohlídka dle plánu údržby" : "Zákazník žádá servisní prohlídku"));
      txt.append(*line);
    }
    // Of the items: a reservation, an open order, the rest half positions, half issues.
    int rest = std::max(0, o.items - 2);
    for (int k = 0; k < rest; ++k) {
      if (k % 2 == 0) {
        position->set("id", Value(++id)).set("czak", Value(czak)).set("bpol", Value("01" + std::to_string(k)));
        position->set("btext1", Value("Práce " + std::to_string(k))).set("bkods", Value(k % 4 == 0 ? 10 : 99));
        position->set("bmj", Value("hod")).set("prevod", Value(1.0)).set("typdph", Value(1)).set("kulcc", Value(1.0));
        position->set("bskut", Value(1.5)).set("bskutm", Value(1.2)).set("bhodc", Value(Money::fromDouble(800)));
        position->set("bscnc", Value(Money::fromDouble(1200))).set("bkcnc", Value(Money::fromDouble(1080)));
        position->set("bslevc", Value(10.0)).set("bhodm", Value(Money::fromDouble(k % 4 == 0 ? 250 : 0)));
        position->set("ajobs_id", Value(k == 0 ? job : 0));
        pos.append(*position);
      } else {
        int p = (i * 7 + k) % parts + 1;
        part->set("id", Value(++id)).set("czak", Value(czak)).set("sklad_id", Value(1)).set("poloz_id", Value(p));
        part->set("sjkpov", Value("XC0" + std::to_string(100000 + p))).set("snazev", Value("Díl " + std::to_string(p)));
        part->set("skod", Value(1)).set("spocet", Value(-2.0)).set("sjedno", Value("ks")).set("typdph", Value(1));
        part->set("kulcc", Value(1.0)).set("scena", Value(Money::fromDouble(40))).set("socena", Value(Money::fromDouble(95)));
        part->set("sslev", Value(5.0)).set("ajobs_id", Value(k == 1 ? job : 0));
        iss.append(*part);
      }
    }
    if (o.items >= 1) {
      reservation->set("czak", Value(czak)).set("poloz_id", Value(i % parts + 1)).set("skusy", Value(1.0));
      reservation->set("socena", Value(Money::fromDouble(120))).set("scena", Value(Money::fromDouble(60)));
      reservation->set("sjkpov", Value("XC0" + std::to_string(100000 + i % parts + 1))).set("typdph", Value(1));
      rez.append(*reservation);
    }
    if (o.items >= 2) {
      order->set("czak", Value(czak)).set("poloz_id", Value(0)).set("skusy", Value(4.0)).set("sjkpov", Value("OBJ"));
      order->set("sprocena", Value(Money::fromDouble(15))).set("scena", Value(Money::fromDouble(9))).set("typdph", Value(1));
      obj.append(*order);
    }
  }
  ds.end();
  for (const char* a : {"p_aozak", "p_pos", "p_iss", "p_rez", "p_obj", "p_txt", "p_jobs", "p_sklad", "p_set"}) ds.close(a);
}

// ------------------------------------------------------------------- ours

// The tables of the operation info, as a report run has them open.
const char* const kTables[] = {
    schema::kAozak,  schema::kAotext,  schema::kAopozice, schema::kDfinpol, schema::kZakFinpol, schema::kVzk,
    schema::kSkarty, schema::kSkobjed, schema::kSkrezer,  schema::kSklad,   "servis\\free\\zakazky",
    schema::kAozakArchive, schema::kAopoziceArchive, schema::kAotextArchive, schema::kSkartyArchive, schema::kZakJobs};

// Reads job orders 1 to `orders`; answers the milliseconds.
NOINLINE double ours(db::DataSession& ds, int orders, bool tablesOpen, std::size_t& elements) {
  if (tablesOpen)
    for (const char* t : kTables) ds.use(t, {}, {.select = false});
  auto t0 = Clock::now();
  elements = 0;
  for (int i = 1; i <= orders; ++i) {
    joborder::zak_operace_info info;
    int n = info._get(Value(number(i)), Value(joborder::flags::kSumIssues));
    if (n < 0) throw std::runtime_error("_get: " + info.cErrorMessage);
    for (std::size_t k = 1; k <= info.oOperace->count(); ++k)
      elements += info.oOperace->item(k).as<db::Bag>()->get("yCena_po_sleve").money().units() != 0;
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (tablesOpen) ds.closeAll();
  return ms;
}

// ------------------------------------------------------------------- raw

struct Raw {
  sqlite3* db;
  std::vector<sqlite3_stmt*> statements;
  std::size_t rows = 0, sink = 0;

  explicit Raw(sqlite3* d) : db(d) {
    const char* sql[] = {
        "SELECT * FROM \"servis/zakazky/aozak\" WHERE czak = ?1 AND _del = 0",
        "SELECT * FROM \"servis/zakazky/aopozice\" WHERE czak = ?1 AND _del = 0 ORDER BY _recno",
        "SELECT s.*, k.* FROM \"sklady/skarty\" s LEFT JOIN \"sklady/sklad\" k ON k.poloz_id = s.poloz_id "
        "WHERE s.czak = ?1 AND s._del = 0 ORDER BY s._recno",
        "SELECT r.*, k.* FROM \"sklady/skrezer\" r LEFT JOIN \"sklady/sklad\" k ON k.poloz_id = r.poloz_id "
        "WHERE r.czak = ?1 AND r._del = 0 ORDER BY r._recno",
        "SELECT * FROM \"sklady/skobjed\" WHERE czak = ?1 AND _del = 0 AND vykryto = 0 ORDER BY _recno",
        "SELECT * FROM \"servis/zakazky/aotext\" WHERE czak = ?1 AND _del = 0 ORDER BY _recno",
        "SELECT * FROM \"servis/zakrelat/zak_jobs\" WHERE czak = ?1 AND _del = 0 ORDER BY _recno",
        "SELECT f.* FROM \"servis/zakrelat/zak_finpol\" f JOIN \"servis/zakazky/aozak\" h ON h.aozak_id = f.aozak_id "
        "WHERE h.czak = ?1 AND f.aktivni = 1",
    };
    for (const char* s : sql) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, s, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db) + " in " + s);
      statements.push_back(st);
    }
  }
  ~Raw() {
    for (auto* st : statements) sqlite3_finalize(st);
  }

  // Every column of every row, read as its kind.
  NOINLINE void read(const std::string& czak) {
    for (auto* st : statements) {
      sqlite3_bind_text(st, 1, czak.data(), static_cast<int>(czak.size()), SQLITE_STATIC);
      rows += bench::readAllRows(db, st, sink);
      sqlite3_reset(st);
    }
  }
};

NOINLINE double raw(sqlite3* conn, const Options& o, std::size_t& rows) {
  Raw r(conn);
  auto t0 = Clock::now();
  for (int i = 1; i <= o.orders; ++i) r.read(number(i));
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  rows = r.rows;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options o = parseArgs(argc, argv);
    fs::path root = fs::temp_directory_path() / ("joborder_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    {
      host::Host h = bench::benchHost(root, nullptr, [](host::ClassRegistry& classes) { joborder::registerJobOrderInfoClasses(classes); });
      host::HostScope scope(h);
      auto& ds = h.engine->session();
      ds.setDeletedHidden(true);
      auto t0 = Clock::now();
      populate(ds, o);
      std::printf("data: %d job orders of %d items in %.0f ms\n", o.orders, o.items,
                  std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      auto rawConn = bench::rawConnection(*h.engine);
      sqlite3* conn = rawConn->db();

      double bestOpen = 1e300, bestClosed = 1e300, bestRaw = 1e300;
      std::size_t elements = 0, rows = 0;
      const bool all = o.side == "all";
      const int closedOrders = std::max(1, std::min(o.orders, o.closed));
      for (int r = 0; r < o.reps; ++r) {
        if (all || o.side == "open") bestOpen = std::min(bestOpen, ours(ds, o.orders, true, elements));
        if (all || o.side == "raw") bestRaw = std::min(bestRaw, raw(conn, o, rows));
        if (all || o.side == "closed") {
          std::size_t ignored = 0;
          bestClosed = std::min(bestClosed, ours(ds, closedOrders, false, ignored));
        }
      }
      if (all || o.side == "open")
        std::printf("operation info, tables open:    %.1f us per job order (%zu elements)\n",
                    bestOpen * 1000 / o.orders, elements);
      if (all || o.side == "closed")
        std::printf("operation info, opening tables: %.1f us per job order (%d job orders)\n",
                    bestClosed * 1000 / closedOrders, closedOrders);
      if (all || o.side == "raw")
        std::printf("raw SQLite:                     %.1f us per job order (%zu rows)\n", bestRaw * 1000 / o.orders,
                    rows);
      if (all) {
        std::printf("ratio operation_info %.2f\n", bestOpen / bestRaw);
        std::printf("ratio operation_info_open %.2f\n", (bestClosed / closedOrders) / (bestRaw / o.orders));
      }
    }
    if (!o.keep) fs::remove_all(root);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "joborder_bench: %s\n", e.what());
    return 1;
  }
}
