// The single questions of the discount engine and the labour-rate resolver,
// as the job-order item writers ask them, against raw SQLite.
//
// A data root holds one job order with an applied contract (a material
// percent, a labour percent for every category and a special rate for one),
// N parts in stock and the rate types of ten labour categories. Our side asks
// every part and every position of the job order as the item writers do:
// per part a fresh engine answers the issue price (_mat_zjistit_cenu) and
// then the part's discount (_mat_zjistit_slevu); per position a fresh
// resolver answers the rate (_urci_sazbu) and a fresh engine the labour
// discount (_poz_zjistit_slevu). Each opens and releases its tables. The kept
// run asks the same with one engine for the parts (lNezaviratData, flags bit
// 1), one resolver and one engine for the positions, the tables staying
// open. The raw side, on a connection of its own to the engine's data file, prepares and runs for
// each question the lookups the question needs (variant, stock item,
// warehouse, header, applied discount with its rows, rate type) and reads
// every column of the rows found. The sides take turns; the best time
// counts. Prints the time per question of each side and
//
//   ratio discount_item_questions <ours, fresh objects / raw>
//   ratio discount_item_questions_kept <ours, tables kept / raw>
//
// Options:
//   --parts N      parts of the job order (2000)
//   --positions N  labour positions (500)
//   --reps N       runs of each side (3)
//   --keep         keep the temporary folder
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_host.h"
#include "discount/engine/classes.h"
#include "discount/engine/zak_slevy.h"
#include "discount/rates/classes.h"
#include "discount/rates/zak_sazby.h"
#include "host/db/db.h"
#include "host/db/sqlite_store.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/schema.h"
#include "host/schema/vehicles.h"
#include "host/session/host.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Money;
using db::Value;
using Clock = std::chrono::steady_clock;

#define NOINLINE [[gnu::noinline]]

constexpr const char* kCzak = "SP000001";
constexpr int kWarehouse = 5;
constexpr int kCategories = 10;

struct Options {
  int parts = 2000;
  int positions = 500;
  int reps = 3;
  bool keep = false;
};

Options parseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--parts") o.parts = bench::numberArg(next());
    else if (a == "--positions") o.positions = bench::numberArg(next());
    else if (a == "--reps") o.reps = bench::numberArg(next());
    else if (a == "--keep") o.keep = true;
    else throw std::runtime_error("unknown option " + a);
  }
  return o;
}

std::string part(int i) { return "XC0" + std::to_string(100000 + i); }
int category(int i) { return i % kCategories + 1; }

// ------------------------------------------------------------------ data

void append(db::DataSession& ds, const char* path, std::initializer_list<std::pair<std::string_view, Value>> fields) {
  auto& wa = ds.use(path, "_p", {.select = false});
  auto row = wa.blankBag();
  for (const auto& [name, value] : fields) row->set(name, value);
  wa.append(*row);
  ds.close("_p");
}

void populate(db::DataSession& ds, const Options& o) {
  ds.begin();
  append(ds, "servis\\free\\zakazky", {{"z_sazbame", 450.0}});
  append(ds, schema::kVzk, {{"dzk_id", "S"}, {"tzk_id", "P"}, {"tzk_tzk", 1}, {"znacka_id", 63}});
  append(ds, schema::kSklady, {{"sklad_id", kWarehouse}, {"znacka_id", 63}, {"ob_dod", 1}});
  append(ds, schema::kVehicleTable, {{"v_id", 6001}, {"v_znac_id", 63}, {"v_kodmod", "FJ20D"}});
  append(ds, "zakaznik\\zakaz_ev", {{"z_id", 1001}});
  append(ds, schema::kAozak, {{"czak", kCzak}, {"avar", "SP"}, {"tzk_tzk", 1}, {"z_id", 1001}, {"v_id", 6001}});
  append(ds, schema::kTsSmlouvy, {{"czak", kCzak}, {"s_zdroj", 3}, {"s_kod", "FLOTILA"}});
  append(ds, schema::kTsSlevm, {{"ts_id", 1}, {"s_mater", 1}, {"sm_proc", 8.0}});
  append(ds, schema::kTsSlevp, {{"ts_id", 1}, {"p_id", -1}, {"s_prace", 2}, {"sp_proc", 10.0}});
  append(ds, schema::kTsSlevp, {{"ts_id", 1}, {"p_id", 3}, {"s_prace", 1}, {"sp_sazba", Money::fromDouble(900)}});
  for (int c = 1; c <= kCategories; ++c) {
    append(ds, schema::kTfPrace, {{"p_id", c}, {"p_popis", "Kategorie " + std::to_string(c)}});
    append(ds, schema::kTypSazby, {{"profese", c}, {"druh", "Kategorie " + std::to_string(c)}, {"yy_rcc", "SPSB"},
                                   {"yy_pmc", 0.0}, {"yy_psc", 1000.0 + 10 * c}});
  }
  auto& sklad = ds.use(schema::kSklad, "_p", {.select = false});
  auto row = sklad.blankBag();
  for (int i = 1; i <= o.parts; ++i) {
    row->set("poloz_id", i).set("sklad_id", kWarehouse).set("sjkpov", part(i)).set("srabsk", "A1");
    row->set("scena", Money::fromDouble(40 + i % 50)).set("socena", Money::fromDouble(90 + i % 50));
    row->set("sprocena", Money::fromDouble(85 + i % 50));
    sklad.append(*row);
  }
  ds.close("_p");
  ds.end();
}

// ------------------------------------------------------------------- ours

struct Answers {
  std::int64_t sum = 0;  // what the answers came to, so that nothing is optimised away
  void add(Money m) { sum += m.units(); }
  void add(double d) { sum += static_cast<std::int64_t>(d * 100); }
};

void check(int result, const std::string& message, const char* what) {
  if (result < 1) throw std::runtime_error(std::string(what) + ": " + message);
}

NOINLINE double oursFresh(const Options& o, Answers& a) {
  auto t0 = Clock::now();
  for (int i = 1; i <= o.parts; ++i) {
    {
      discount::zak_slevy price;
      a.add(price._mat_zjistit_cenu(Value("SP"), Value(kWarehouse), Value(i)));
      check(price.iResult, price.cErrorMessage, "_mat_zjistit_cenu");
    }
    discount::zak_slevy e;
    auto m = e._mat_zjistit_slevu(Value(kCzak), Value(kWarehouse), Value(part(i)), Value("A1"), Value(""),
                                  Value(Money::fromDouble(90)), Value(Money::fromDouble(40)));
    check(e.iResult, e.cErrorMessage, "_mat_zjistit_slevu");
    a.add(m->sm_proc);
  }
  for (int i = 1; i <= o.positions; ++i) {
    {
      discount::zak_sazby r;
      check(r._urci_sazbu(Value(kCzak), Value(""), Value(category(i))), r.cErrorMessage, "_urci_sazbu");
      a.add(r.oSazba->get("bhodc").number());
    }
    discount::zak_slevy e;
    auto l = e._poz_zjistit_slevu(Value(kCzak), Value(category(i)));
    check(e.iResult, e.cErrorMessage, "_poz_zjistit_slevu");
    a.add(l->sp_proc);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

NOINLINE double oursKept(const Options& o, Answers& a) {
  auto t0 = Clock::now();
  {
    discount::zak_slevy e;
    e.lNezaviratData = true;
    for (int i = 1; i <= o.parts; ++i) {
      a.add(e._mat_zjistit_cenu(Value("SP"), Value(kWarehouse), Value(i), {}, Value(2)));
      check(e.iResult, e.cErrorMessage, "_mat_zjistit_cenu");
      auto m = e._mat_zjistit_slevu(Value(kCzak), Value(kWarehouse), Value(part(i)), Value("A1"), Value(""),
                                    Value(Money::fromDouble(90)), Value(Money::fromDouble(40)));
      check(e.iResult, e.cErrorMessage, "_mat_zjistit_slevu");
      a.add(m->sm_proc);
    }
  }
  {
    discount::zak_sazby r;
    discount::zak_slevy e;
    for (int i = 1; i <= o.positions; ++i) {
      check(r._urci_sazbu(Value(kCzak), Value(""), Value(category(i))), r.cErrorMessage, "_urci_sazbu");
      a.add(r.oSazba->get("bhodc").number());
      auto l = e._poz_zjistit_slevu(Value(kCzak), Value(category(i)));
      check(e.iResult, e.cErrorMessage, "_poz_zjistit_slevu");
      a.add(l->sp_proc);
    }
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// ------------------------------------------------------------------- raw

struct Raw {
  sqlite3* db;
  std::size_t rows = 0, sink = 0;

  // Prepares, binds, runs and reads one lookup.
  void lookup(const char* sql, std::initializer_list<Value> params) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db) + " in " + sql);
    int n = 1;
    for (const auto& p : params) {
      if (p.isText()) sqlite3_bind_text(st, n++, p.text().data(), static_cast<int>(p.text().size()), SQLITE_TRANSIENT);
      else sqlite3_bind_int64(st, n++, p.integer());
    }
    rows += bench::readAllRows(db, st, sink);
    sqlite3_finalize(st);
  }

  NOINLINE void part(int i) {
    // The issue price: the variant, the stock item.
    lookup("SELECT * FROM \"servis/ciselnik/vzk\" WHERE dzk_id = ?1 AND tzk_id = ?2 AND _del = 0", {Value("S"), Value("P")});
    lookup("SELECT * FROM \"sklady/sklad\" WHERE poloz_id = ?1 AND _del = 0", {Value(i)});
    // The discount: the header, the variant, the warehouse, the applied discount and its material row.
    lookup("SELECT * FROM \"servis/zakazky/aozak\" WHERE czak = ?1 AND _del = 0", {Value(kCzak)});
    lookup("SELECT * FROM \"servis/ciselnik/vzk\" WHERE dzk_id = ?1 AND tzk_id = ?2 AND _del = 0", {Value("S"), Value("P")});
    lookup("SELECT * FROM \"sklady/sklady\" WHERE sklad_id = ?1 AND _del = 0", {Value(kWarehouse)});
    lookup("SELECT * FROM \"servis/zakrelat/ts_smlouvy\" WHERE czak = ?1 AND _del = 0", {Value(kCzak)});
    lookup("SELECT * FROM \"servis/zakrelat/ts_slevm\" WHERE ts_id = ?1 AND _del = 0", {Value(1)});
  }

  NOINLINE void position(int i) {
    // The rate: the header, its vehicle, the rate type, the applied special rate.
    lookup("SELECT * FROM \"servis/zakazky/aozak\" WHERE czak = ?1 AND _del = 0", {Value(kCzak)});
    lookup("SELECT * FROM \"vozidla/vozid_ev\" WHERE v_id = ?1 AND _del = 0", {Value(6001)});
    lookup("SELECT * FROM \"servis/ciselnik/typsazby\" WHERE profese = ?1 AND _del = 0", {Value(category(i))});
    lookup("SELECT * FROM \"servis/zakrelat/ts_smlouvy\" WHERE czak = ?1 AND _del = 0", {Value(kCzak)});
    lookup("SELECT * FROM \"servis/zakrelat/ts_slevp\" WHERE ts_id = ?1 AND p_id IN (?2, -1) AND _del = 0",
           {Value(1), Value(category(i))});
    // The labour discount: the header, the variant, the applied discount, its rows of the category and of every one.
    lookup("SELECT * FROM \"servis/zakazky/aozak\" WHERE czak = ?1 AND _del = 0", {Value(kCzak)});
    lookup("SELECT * FROM \"servis/ciselnik/vzk\" WHERE dzk_id = ?1 AND tzk_id = ?2 AND _del = 0", {Value("S"), Value("P")});
    lookup("SELECT * FROM \"servis/zakrelat/ts_smlouvy\" WHERE czak = ?1 AND _del = 0", {Value(kCzak)});
    lookup("SELECT * FROM \"servis/zakrelat/ts_slevp\" WHERE ts_id = ?1 AND p_id = ?2 AND _del = 0",
           {Value(1), Value(category(i))});
    lookup("SELECT * FROM \"servis/zakrelat/ts_slevp\" WHERE ts_id = ?1 AND p_id = -1 AND _del = 0", {Value(1)});
  }
};

NOINLINE double raw(sqlite3* conn, const Options& o, std::size_t& rows) {
  Raw r{conn};
  auto t0 = Clock::now();
  for (int i = 1; i <= o.parts; ++i) r.part(i);
  for (int i = 1; i <= o.positions; ++i) r.position(i);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  rows = r.rows;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options o = parseArgs(argc, argv);
    const fs::path root = bench::freshRoot("discount_bench");
    {
      host::Host h = bench::benchHost(root, nullptr, [](host::ClassRegistry& classes) {
        discount::registerEngineClasses(classes);
        discount::registerRatesClasses(classes);
      });
      host::HostScope scope(h);
      auto& ds = h.engine->session();
      ds.setDeletedHidden(true);
      populate(ds, o);
      auto rawConn = bench::rawConnection(*h.engine);
      sqlite3* conn = rawConn->db();

      const int questions = 2 * (o.parts + o.positions);
      double bestFresh = 1e300, bestKept = 1e300, bestRaw = 1e300;
      Answers fresh, kept;
      std::size_t rows = 0;
      for (int r = 0; r < o.reps; ++r) {
        fresh = {};
        kept = {};
        bestFresh = std::min(bestFresh, oursFresh(o, fresh));
        bestRaw = std::min(bestRaw, raw(conn, o, rows));
        bestKept = std::min(bestKept, oursKept(o, kept));
      }
      if (fresh.sum != kept.sum) throw std::runtime_error("the kept run answered otherwise than the fresh one");
      std::printf("questions: %d parts and %d positions, two questions each\n", o.parts, o.positions);
      std::printf("ours, fresh objects: %.1f us per question\n", bestFresh * 1000 / questions);
      std::printf("ours, tables kept:   %.1f us per question\n", bestKept * 1000 / questions);
      std::printf("raw SQLite:          %.1f us per question (%zu rows)\n", bestRaw * 1000 / questions, rows);
      std::printf("ratio discount_item_questions %.2f\n", bestFresh / bestRaw);
      std::printf("ratio discount_item_questions_kept %.2f\n", bestKept / bestRaw);
    }
    if (!o.keep) fs::remove_all(root);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "discount_bench: %s\n", e.what());
    return 1;
  }
}
