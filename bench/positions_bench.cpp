// The labour-position writer against raw SQLite doing the same work: for
// every position the job order's header, variant and vehicle, the units and
// the operation groups, the category's rate and the job order's labour
// discount are read, the row is inserted, and the positions of a job order
// are committed together.
//
//   positions_bench [--orders N] [--items N] [--reps N] [--keep]
//   ratio positions_write <ours / raw>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_host.h"
#include "discount/engine/classes.h"
#include "discount/rates/classes.h"
#include "host/schema/discount.h"
#include "host/schema/joborder_items.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/schema/vehicles.h"
#include "joborder/items/classes.h"
#include "joborder/items/zapis_pozice.h"
#include "timeattendance/classes.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Value;

// Times two writers over the same fixture and prints the ratio of their best times. main fills a
// host data root with populate and a separate SQLite file in the constructor of Raw, then lets
// ours and raw take turns once per run. Both fixtures depend on the same order numbers, vehicle
// ids from 6001 up and category count, so a change to one side has to be made on the other as
// well. Neither side is reset between runs; the run number goes into the position code so that
// codes of different runs differ.
constexpr int kCategories = 5;

std::string order(int i) { return bench::numbered("SP", i + 1); }

void populate(db::DataSession& ds, const bench::RunOptions& o) {
  // Closes the alias after each row, so one alias serves a different table on every call.
  auto insert = [&](const char* path, std::initializer_list<std::pair<std::string_view, Value>> fields) {
    auto& wa = ds.use(path, "_b", {.select = false});
    auto b = wa.blankBag();
    for (const auto& [n, v] : fields) b->set(n, v);
    wa.append(*b);
    ds.close("_b");
  };
  insert(schema::kWorkshopSettings, {{"z_ukonzak", 1}, {"z_sazbame", 300.0}});
  insert(schema::kVzk, {{"dzk_id", "S"}, {"tzk_id", "P"}, {"vzk_nazev", "Servis"}, {"tzk_tzk", 1}, {"znacka_id", 63}});
  // The rates run from 1100 for category 1 to 1500 for category 5, the same figures the raw
  // database gets.
  for (int c = 1; c <= kCategories; ++c)
    insert(schema::kTypSazby, {{"profese", c}, {"druh", "Kategorie"}, {"yy_rcc", "SP"}, {"yy_pmc", 300.0},
                               {"yy_psc", 1000.0 + 100 * c}});
  insert(schema::kPozicMj, {{"znac_id", 63}, {"mj", "ČJ"}, {"casova", 1}, {"prevod", 10.0}});
  insert(schema::kTrOper, {{"oper_id", 11}, {"znac_id", 63}, {"pozice", 2}});
  auto& headers = ds.use(schema::kAozak, "_h", {.select = false});
  auto& vehicles = ds.use(schema::kVehicleTable, "_v", {.select = false});
  for (int i = 0; i < o.orders; ++i) {
    auto h = headers.blankBag();
    // The vehicle id is the link between the two rows: job order i points at 6001 + i, and the
    // vehicle appended below carries that id.
    h->set("czak", order(i)).set("avar", "SP").set("tzk_tzk", 1).set("v_id", 6001 + i);
    if (i % 2) h->set("aslevj", 1).set("asleva", 10.0);  // every other job order has its own discount
    headers.append(*h);
    auto v = vehicles.blankBag();
    v->set("v_id", 6001 + i).set("v_znac_id", 63).set("v_kodmod", "XXB1");
    vehicles.append(*v);
  }
  ds.close("_h");
  ds.close("_v");
}

double ours(const bench::RunOptions& o, int run) {
  return bench::timeOnce([&] {
    for (int i = 0; i < o.orders; ++i) {
      // One writer serves one job order, so its construction and destruction fall inside the
      // measured time.
      joborder::zapis_pozice w;
      for (int k = 0; k < o.items; ++k) {
        auto p = db::Bag::make();
        p->set("czak", order(i)).set("bpol", "R" + std::to_string(run) + "-" + std::to_string(k));
        // Categories cycle with the position: k = 0 gives 1, k = 4 gives 5, k = 5 gives 1 again.
        p->set("btext1", "Práce").set("bkods", 1 + k % kCategories).set("bnh", 1.5).set("bvyx", 2.0);
        p->set("bcmech1", 101.0);
        // Any result but 1 ends the benchmark, since a refused write would otherwise count as a
        // fast one.
        if (w._write(Value(p)) != 1) throw std::runtime_error("write: " + w.cErrorMessage);
      }
      // Saving once after all items of the job order is the counterpart of the single COMMIT in
      // raw.
      if (w._save(Value(true)) != 1) throw std::runtime_error("save: " + w.cErrorMessage);
    }
  });
}

// Owns the connection and the prepared statements and releases them in its destructor, so it is
// passed by reference and not copied.
struct Raw {
  sqlite3* db = nullptr;
  sqlite3_stmt *header = nullptr, *variant = nullptr, *vehicle = nullptr, *units = nullptr, *groups = nullptr,
               *settings = nullptr, *rate = nullptr, *applied = nullptr, *insert = nullptr, *nextId = nullptr,
               *storeId = nullptr;
  std::size_t sink = 0;
  // Column count of aopozice, reached while the constructor builds the table; write uses it as the
  // bound of its binding loop.
  int fields = 0;
  std::int64_t id = 0;

  void exec(const std::string& sql) { bench::rawExec(db, sql); }
  sqlite3_stmt* prepare(const std::string& sql) { return bench::rawPrepare(db, sql); }
  // Reads every row of a statement with one text parameter (or none).
  void read(sqlite3_stmt* st, const std::string& key = {}) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes first.
    sqlite3_reset(st);
    // A reset keeps old bindings, so an empty key fits only statements without a parameter; on
    // others the previous key would stay in force.
    if (!key.empty()) sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    bench::readAllRows(db, st, sink);
  }

  Raw(const fs::path& file, const bench::RunOptions& o) {
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite: cannot open");
    exec("PRAGMA journal_mode=WAL");
    // In WAL mode this setting leaves out the sync at each commit and syncs at checkpoints.
    exec("PRAGMA synchronous=NORMAL");
    exec("CREATE TABLE aozak (czak TEXT, avar TEXT, tzk_tzk INTEGER, v_id INTEGER, adatfa TEXT, adatuk TEXT, "
         "avyvoz INTEGER, aslevj INTEGER, asleva REAL, pev_saz REAL)");
    exec("CREATE INDEX aozak_czak ON aozak (czak)");
    exec("CREATE TABLE vzk (dzk_id TEXT, tzk_id TEXT, vzk_dan INTEGER, znacka_id INTEGER)");
    exec("CREATE INDEX vzk_dztz ON vzk (dzk_id, tzk_id)");
    exec("CREATE TABLE vozid_ev (v_id INTEGER, v_znac_id INTEGER, v_kodmod TEXT)");
    exec("CREATE INDEX vozid_ev_v ON vozid_ev (v_id)");
    exec("CREATE TABLE pozic_mj (znac_id INTEGER, mj TEXT, casova INTEGER, prevod REAL)");
    exec("CREATE TABLE tr_oper (oper_id INTEGER, kodfirmy TEXT, znac_podp INTEGER, znac_id INTEGER, pozice INTEGER)");
    exec("CREATE TABLE zakazky (z_ukonzak INTEGER, z_casvykon INTEGER, z_casvykc INTEGER, z_flags INTEGER)");
    exec("CREATE TABLE typsazby (profese INTEGER, yy_rcc TEXT, yy_pmc REAL, yy_psc REAL)");
    exec("CREATE INDEX typsazby_p ON typsazby (profese)");
    exec("CREATE TABLE ts_smlouvy (ts_id INTEGER, czak TEXT, s_zdroj INTEGER)");
    exec("CREATE INDEX ts_smlouvy_czak ON ts_smlouvy (czak)");
    exec("CREATE TABLE zzid (zz_posl INTEGER)");
    // Both texts grow in step, one column and one placeholder per layout field, so parameter f + 1
    // belongs to field f. Three fields give "?, ?, ?"; the closing brackets are added where the
    // texts are used.
    std::string create = "CREATE TABLE aopozice (", values = "INSERT INTO aopozice VALUES (";
    for (const auto& f : schema::layout(schema::kAopozice).fields()) {
      const bool text = f.type == db::FieldType::Char || f.type == db::FieldType::Date ||
                        f.type == db::FieldType::DateTime;
      create += (fields ? ", " : "") + f.name + (text ? " TEXT" : " REAL");
      values += fields ? ", ?" : "?";
      ++fields;
    }
    exec(create + ")");
    exec("CREATE INDEX aopozice_id ON aopozice (id)");
    exec("CREATE INDEX aopozice_czak ON aopozice (czak)");
    // One transaction around the fixture avoids a commit for every row.
    exec("BEGIN");
    exec("INSERT INTO vzk VALUES ('S', 'P', 0, 63)");
    exec("INSERT INTO pozic_mj VALUES (63, 'ČJ', 1, 10)");
    exec("INSERT INTO tr_oper VALUES (11, '', 0, 63, 2)");
    exec("INSERT INTO zakazky VALUES (1, 0, 0, 0)");
    exec("INSERT INTO zzid VALUES (0)");
    for (int c = 1; c <= kCategories; ++c)
      exec("INSERT INTO typsazby VALUES (" + std::to_string(c) + ", 'SP', 300, " + std::to_string(1000 + 100 * c) + ")");
    for (int i = 0; i < o.orders; ++i) {
      exec("INSERT INTO aozak VALUES ('" + order(i) + "', 'SP', 1, " + std::to_string(6001 + i) + ", '', '', 0, " +
           (i % 2 ? "1, 10" : "0, 0") + ", 0)");
      exec("INSERT INTO vozid_ev VALUES (" + std::to_string(6001 + i) + ", 63, 'XXB1')");
    }
    exec("COMMIT");
    header = prepare("SELECT * FROM aozak WHERE czak = ?");
    // The two codes are joined before comparing, so the row 'S', 'P' answers to the single key SP.
    variant = prepare("SELECT * FROM vzk WHERE dzk_id || tzk_id = ?");
    vehicle = prepare("SELECT * FROM vozid_ev WHERE v_id = ?");
    units = prepare("SELECT * FROM pozic_mj");
    groups = prepare("SELECT * FROM tr_oper");
    settings = prepare("SELECT * FROM zakazky");
    // instr returns a position counted from 1, and 0 when the text is absent.
    rate = prepare("SELECT * FROM typsazby WHERE profese = ? AND instr(yy_rcc, 'SP') > 0");
    applied = prepare("SELECT * FROM ts_smlouvy WHERE czak = ?");
    insert = prepare(values + ")");
    nextId = prepare("SELECT zz_posl + 1 FROM zzid");
    storeId = prepare("UPDATE zzid SET zz_posl = ?");
  }
  ~Raw() {
    // Statements go before the connection, because sqlite3_close refuses to close while any are
    // left; finalizing a null one does nothing.
    for (auto* st : {header, variant, vehicle, units, groups, settings, rate, applied, insert, nextId, storeId})
      sqlite3_finalize(st);
    sqlite3_close(db);
  }

  // Does the lookups for position k of job order i, draws an id, and inserts the row. It expects
  // the caller to have opened the transaction; without one, the counter update and the insert
  // would each commit on their own.
  void write(int i, int k, int run) {
    const std::string czak = order(i);
    read(header, czak);
    read(settings);
    read(variant, "SP");
    // read binds text only, so the numeric keys here and for the rate are bound by hand.
    sqlite3_reset(vehicle);
    sqlite3_bind_int64(vehicle, 1, 6001 + i);
    bench::readAllRows(db, vehicle, sink);
    read(units);
    read(groups);
    sqlite3_reset(rate);
    sqlite3_bind_int(rate, 1, 1 + k % kCategories);
    bench::readAllRows(db, rate, sink);
    read(applied, czak);
    read(header, czak);  // the job order's own discount
    sqlite3_reset(nextId);
    if (sqlite3_step(nextId) != SQLITE_ROW) throw std::runtime_error("zzid");
    // The column has to be fetched while the statement still stands on its row. With a counter of
    // 0 the first id is 1, which is stored back, so the next position gets 2.
    id = sqlite3_column_int64(nextId, 0);
    sqlite3_reset(storeId);
    sqlite3_bind_int64(storeId, 1, id);
    sqlite3_step(storeId);
    sqlite3_reset(insert);
    const auto& l = schema::layout(schema::kAopozice);
    for (int f = 0; f < fields; ++f) {
      const std::string& name = l[static_cast<std::size_t>(f)].name;
      // Every parameter is bound anew on each call, so nothing carries over from the previous
      // position. Fields without a branch of their own get an empty text if they are Char and 1.0
      // otherwise.
      if (name == "id") sqlite3_bind_int64(insert, f + 1, id);
      else if (name == "czak") sqlite3_bind_text(insert, f + 1, czak.c_str(), -1, SQLITE_TRANSIENT);
      else if (name == "bpol") {
        const std::string code = "R" + std::to_string(run) + "-" + std::to_string(k);
        // SQLite must take its own copy, because code is destroyed at the end of this branch,
        // before the insert is stepped.
        sqlite3_bind_text(insert, f + 1, code.c_str(), -1, SQLITE_TRANSIENT);
      } else if (name == "bskut") sqlite3_bind_double(insert, f + 1, 3.0);
      else if (l[static_cast<std::size_t>(f)].type == db::FieldType::Char) sqlite3_bind_text(insert, f + 1, "", 0, SQLITE_STATIC);
      else sqlite3_bind_double(insert, f + 1, 1.0);
    }
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
  }
};

// Times one run with one transaction per job order. If a write throws, the COMMIT is skipped and
// closing the connection rolls the open job order back.
double raw(Raw& r, const bench::RunOptions& o, int run) {
  return bench::timeOnce([&] {
    for (int i = 0; i < o.orders; ++i) {
      r.exec("BEGIN");
      for (int k = 0; k < o.items; ++k) r.write(i, k, run);
      r.exec("COMMIT");
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  try {
    auto o = bench::parseRunOptions(argc, argv, {.orders = 500, .items = 20, .reps = 3});
    const fs::path root = bench::freshRoot("positions_bench");
    {
      host::Host h = bench::benchHost(root, nullptr, [](host::ClassRegistry& r) {
        discount::registerEngineClasses(r);
        discount::registerRatesClasses(r);
        timeattendance::registerTimeAttendanceClasses(r);
        joborder::registerItemClasses(r);
      });
      host::HostScope scope(h);
      h.engine->session().setDeletedHidden(true);
      populate(h.engine->session(), o);
      Raw r(root / "raw.sqlite", o);
      // Larger than any real measurement, so the first run always replaces it.
      double bestOurs = 1e300, bestRaw = 1e300;
      for (int run = 0; run < o.reps; ++run) {
        // Keeping the minimum drops runs slowed by other load, and alternating the sides exposes
        // both to similar conditions.
        bestOurs = std::min(bestOurs, ours(o, run));
        bestRaw = std::min(bestRaw, raw(r, o, run));
      }
      const int n = o.orders * o.items;
      // The times are in milliseconds, hence the factor 1000: with 500 job orders of 20 items,
      // 2000 ms over 10000 positions prints as 200.0 us.
      std::printf("position writer: %.1f us per position (%d positions over %d job orders, %d runs)\n",
                  bestOurs * 1000 / n, n, o.orders, o.reps);
      std::printf("raw SQLite: %.1f us per position\n", bestRaw * 1000 / n);
      std::printf("ratio positions_write %.2f\n", bestOurs / bestRaw);
    }
    // The host and the raw connection ended with the block above, so their files are closed before
    // the folder is deleted. An exception skips this step and leaves the folder in place.
    if (!o.keep) fs::remove_all(root);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "positions_bench: %s\n", e.what());
    return 1;
  }
}
