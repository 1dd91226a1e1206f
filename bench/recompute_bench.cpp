// The full recomputation of job orders' items (_operace_prepocitat_slevu)
// against raw SQLite.
//
// A data root holds N job orders, each under a contract (8 % off material,
// 10 % off labour of every category and a special rate of 900 for category
// 3), with 10 labour positions and 10 issued parts, and the rate types of
// ten labour categories. Our side recomputes every job order with one
// engine, each call opening its tables, reading the discount back, putting
// every item on standard rates and prices and the discount on again, and
// committing the items in a transaction of its own. The raw side, on a
// connection of its own to the engine's data file, does per job order in one
// transaction what that needs: it reads the header, the applied discount
// with its rows, the positions with the rate type of each one's category and
// the issued parts, and writes the same prices with prepared UPDATEs. The
// sides take turns and check what they stored; the best time counts. Prints
// the time per job order of each side and
//
//   ratio discount_recompute <ours / raw>
//
// Options:
//   --orders N  job orders (1000)
//   --items N   positions and issued parts per job order (10 each)
//   --reps N    runs of each side (3)
//   --keep      keep the temporary folder
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench_common.h"
#include "bench_host.h"
#include "discount/engine/classes.h"
#include "discount/engine/zak_slevy.h"
#include "discount/rates/classes.h"
#include "host/db/db.h"
#include "host/db/sqlite_store.h"
#include "host/schema/customers.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/schema.h"
#include "host/session/host.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Money;
using db::Value;
using Clock = std::chrono::steady_clock;

#define NOINLINE [[gnu::noinline]]

constexpr int kWarehouse = 5;
constexpr int kCategories = 10;
constexpr int kSpecialCategory = 3;
constexpr double kSpecialRate = 900;
constexpr double kLabourPercent = 10;
constexpr double kMaterialPercent = 8;
constexpr double kHours = 1.5;

// With k counted from 1, item 1 has category 2, item 9 category 10 and item 10 category 1. Ten
// items thus meet each category once, and the special category 3 comes up at items 2, 12 and so
// on.
int category(int k) { return k % kCategories + 1; }
double standardRate(int c) { return 1000.0 + 10 * c; }
// Item 1 costs 91 and item 10 costs 100, so each part of a job order has a price of its own and a
// mix-up between parts is noticed.
double standardPrice(int k) { return 90.0 + k; }
std::string czak(int i) { return bench::numbered("SP", i); }

// What every job order's items hold after a recomputation.
double rateOf(int c) { return c == kSpecialCategory ? kSpecialRate : standardRate(c); }
// Rounds to four decimals, halves away from zero. Both verify and the raw side use it, so the
// expected and the stored prices are rounded alike.
double money(double v) { return std::round(v * 10000) / 10000; }

// ------------------------------------------------------------------ data

void populate(db::DataSession& ds, const bench::RunOptions& o) {
  // The whole load is one transaction, ended before the tables are closed. The raw connection is
  // opened only after that.
  ds.begin();
  auto open = [&](const char* path, const char* alias) { ds.use(path, alias, {.select = false}); };
  open("servis\\free\\zakazky", "zakazky");
  bench::appendRow(ds, "zakazky", {{"z_sazbame", 450.0}});
  open(schema::kVzk, "vzk");
  bench::appendRow(ds, "vzk", {{"dzk_id", "S"}, {"tzk_id", "P"}, {"tzk_tzk", 1}, {"znacka_id", 63}});
  open(schema::kSklady, "sklady");
  bench::appendRow(ds, "sklady", {{"sklad_id", kWarehouse}, {"znacka_id", 63}, {"ob_dod", 1}});
  open(schema::kCustomers, "zakaz_ev");
  bench::appendRow(ds, "zakaz_ev", {{"z_id", 1001}});
  open(schema::kTypSazby, "typsazby");
  // The standard rate is stored in yy_psc, from where the raw side reads it back for each
  // position.
  for (int c = 1; c <= kCategories; ++c)
    bench::appendRow(ds, "typsazby", {{"profese", c}, {"druh", "Kategorie " + std::to_string(c)}, {"yy_rcc", "SP"},
                                      {"yy_pmc", 0.0}, {"yy_psc", standardRate(c)}});
  open(schema::kSklad, "sklad");
  // The same price goes to the stock item here and to sbcena of the issued part below, so both
  // places name the same standard price.
  for (int k = 1; k <= o.items; ++k)
    bench::appendRow(ds, "sklad", {{"poloz_id", k}, {"sklad_id", kWarehouse}, {"sjkpov", "DIL-" + std::to_string(k)},
                                   {"scena", Money::fromDouble(40)}, {"sprocena", Money::fromDouble(standardPrice(k))}});
  for (const char* path : {schema::kAozak, schema::kTsSmlouvy, schema::kTsSlevm, schema::kTsSlevp, schema::kAopozice,
                           schema::kSkarty})
    ds.use(path, {}, {.select = false});
  // Counts on over all job orders. Position k and part k of a job order share one id, which is
  // possible because they lie in different tables.
  std::int64_t id = 0;
  for (int i = 1; i <= o.orders; ++i) {
    const std::string number = czak(i);
    bench::appendRow(ds, "aozak", {{"czak", number}, {"avar", "SP"}, {"tzk_tzk", 1}, {"z_id", 1001}});
    bench::appendRow(ds, "ts_smlouvy", {{"czak", number}, {"s_zdroj", 3}, {"s_kod", "FLOTILA"}});
    // Read back from the record just appended, because the key was not among the given fields. It
    // must be read before the next append to this table.
    const Value ts = ds.area("ts_smlouvy").get("ts_id");
    bench::appendRow(ds, "ts_slevm", {{"ts_id", ts}, {"s_mater", 1}, {"sm_proc", kMaterialPercent}});
    // As the raw side reads these rows, p_id -1 with a percentage applies to every category, while
    // s_prace 1 in the next row sets a rate for one category.
    bench::appendRow(ds, "ts_slevp", {{"ts_id", ts}, {"p_id", -1}, {"s_prace", 2}, {"sp_proc", kLabourPercent}});
    bench::appendRow(ds, "ts_slevp", {{"ts_id", ts}, {"p_id", kSpecialCategory}, {"s_prace", 1},
                                      {"sp_sazba", Money::fromDouble(kSpecialRate)}});
    // The prices start out wrong on purpose, a rate of 1 and a part discount of 50 %, as spoil
    // sets them again before each run.
    for (int k = 1; k <= o.items; ++k) {
      bench::appendRow(ds, "aopozice", {{"id", ++id}, {"czak", number}, {"bpol", "P" + std::to_string(k)},
                                        {"bkods", category(k)}, {"bskut", kHours}, {"kulcc", 1.0},
                                        {"bhodc", Money::fromDouble(1)}});
      bench::appendRow(ds, "skarty", {{"id", id}, {"czak", number}, {"sklad_id", kWarehouse}, {"poloz_id", k},
                                      {"scena", Money::fromDouble(40)}, {"sbcena", Money::fromDouble(standardPrice(k))},
                                      {"socena", Money::fromDouble(1)}, {"sslev", 50.0}});
    }
  }
  ds.end();
  ds.closeAll();
}

// Spoils the prices of every item, so that each run has them to put right.
void spoil(sqlite3* conn) {
  // None of these values can pass verify: the lowest valid rate is 900 and the valid discounts are
  // 10 and 8, not 50. A run that leaves an item untouched is therefore caught.
  for (const char* sql : {"UPDATE \"servis/zakazky/aopozice\" SET bhodc = 1, bslevc = 50, bscnc = 0, bkcnc = 0",
                          "UPDATE \"sklady/skarty\" SET socena = 1, sslev = 50, skcenac = 0"})
    if (sqlite3_exec(conn, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(conn));
}

// Every item of every job order as a recomputation leaves it.
void verify(sqlite3* conn, const bench::RunOptions& o, const char* side) {
  // Puts the name of the side in front, so the message tells whose run stored the wrong value.
  auto fail = [&](const std::string& what) { throw std::runtime_error(std::string(side) + ": " + what); };
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(conn, "SELECT bkods, bhodc, bslevc, bscnc, bkcnc FROM \"servis/zakazky/aopozice\" WHERE _del = 0",
                     -1, &st, nullptr);
  int n = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++n;
    // Category 2 gives 1020 as rate, 1530 for 1.5 hours and 1377 after 10 % off. Rate, percentage
    // and price before discount must match exactly; the discounted price may differ by 1e-9, since
    // it can be computed in a slightly different order.
    const double rate = rateOf(sqlite3_column_int(st, 0));
    if (sqlite3_column_double(st, 1) != rate || sqlite3_column_double(st, 2) != kLabourPercent ||
        sqlite3_column_double(st, 3) != money(rate * kHours) ||
        std::abs(sqlite3_column_double(st, 4) - money(rate * kHours * (1 - kLabourPercent / 100))) > 1e-9)
      fail("a position holds other prices");
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(conn, "SELECT poloz_id, socena, sslev, skcenac FROM \"sklady/skarty\" WHERE _del = 0", -1, &st,
                     nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++n;
    // The item id is the k of the loader, so it leads back to the price: item 1 costs 91 and 83.72
    // after 8 % off.
    const double price = standardPrice(sqlite3_column_int(st, 0));
    if (sqlite3_column_double(st, 1) != price || sqlite3_column_double(st, 2) != kMaterialPercent ||
        std::abs(sqlite3_column_double(st, 3) - money(price * (1 - kMaterialPercent / 100))) > 1e-9)
      fail("an issued part holds other prices");
  }
  sqlite3_finalize(st);
  // Counts positions and parts together, 20000 with the defaults. A reading loop that stops early
  // on an error also ends up here, with too few rows.
  if (n != 2 * o.orders * o.items) fail("items missing");
}

// ------------------------------------------------------------------- ours

NOINLINE double ours(const bench::RunOptions& o) {
  // The clock starts before the engine object is created, so its construction is part of the time.
  // One object serves all job orders, and a result other than 1 stops the benchmark.
  auto t0 = Clock::now();
  discount::zak_slevy e;
  for (int i = 1; i <= o.orders; ++i)
    if (e._operace_prepocitat_slevu(Value(czak(i))) != 1)
      throw std::runtime_error("_operace_prepocitat_slevu " + czak(i) + ": " + e.cErrorMessage);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// ------------------------------------------------------------------- raw

class Statement {
 public:
  // Wraps a prepared statement that is used again for each job order. It must be reset before new
  // values are bound: row does that when it reaches the end, and done does it after a partial
  // read.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // If this throws, the destructor doesn't run, but SQLite has then left the handle null and
    // nothing is lost.
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db) + " in " + sql);
  }
  // Has to run before the connection is closed. Copying is forbidden because two objects would
  // finalize the same handle.
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& bind(int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away before the statement
    // runs.
    sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Statement& bind(int i, double v) {
    sqlite3_bind_double(st_, i, v);
    return *this;
  }
  // Returns true with a row ready to read. At the end it resets the statement and returns false,
  // so a loop that runs to its end needs no done.
  bool row() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    sqlite3_reset(st_);
    return false;
  }
  // Steps to the end and leaves the statement reset, ready for the next values.
  void run() {
    while (row()) {
    }
  }
  // Reads every column of every row, as the engine reads the rows it copies.
  std::size_t readAll(std::size_t& sink) {
    const std::size_t n = bench::readAllRows(db_, st_, sink);
    sqlite3_reset(st_);
    return n;
  }
  // Columns count from 0 here, while the parameters in bind count from 1.
  std::int64_t integer(int i) const { return sqlite3_column_int64(st_, i); }
  double number(int i) const { return sqlite3_column_double(st_, i); }
  // Needed after reading only the first row. Otherwise the statement would stay active and refuse
  // the values of the next job order.
  void done() { sqlite3_reset(st_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// Takes a connection that must have no transaction open, since it starts one per job order itself.
NOINLINE double raw(sqlite3* conn, const bench::RunOptions& o) {
  // All statements are prepared before the clock starts, so their compilation is not timed. BEGIN
  // IMMEDIATE takes the write lock at once instead of at the first UPDATE.
  Statement begin(conn, "BEGIN IMMEDIATE"), commit(conn, "COMMIT");
  Statement header(conn, "SELECT * FROM \"servis/zakazky/aozak\" WHERE czak = ?1 AND _del = 0");
  Statement applied(conn, "SELECT ts_id FROM \"servis/zakrelat/ts_smlouvy\" WHERE czak = ?1 AND _del = 0");
  Statement appliedRow(conn, "SELECT * FROM \"servis/zakrelat/ts_smlouvy\" WHERE ts_id = ?1");
  Statement material(conn, "SELECT s_mater, sm_proc FROM \"servis/zakrelat/ts_slevm\" WHERE ts_id = ?1 AND _del = 0");
  Statement labour(conn,
                   "SELECT p_id, s_prace, sp_sazba, sp_proc FROM \"servis/zakrelat/ts_slevp\" WHERE ts_id = ?1 AND "
                   "_del = 0");
  Statement positions(conn,
                      "SELECT _recno, bkods, bskut FROM \"servis/zakazky/aopozice\" WHERE czak = ?1 AND _del = 0 "
                      "ORDER BY _recno");
  Statement rate(conn, "SELECT yy_psc FROM \"servis/ciselnik/typsazby\" WHERE profese = ?1 AND _del = 0");
  Statement parts(conn,
                  "SELECT _recno, sbcena FROM \"sklady/skarty\" WHERE czak = ?1 AND _del = 0 ORDER BY _recno");
  // Parameter ?1 is the row number although it stands last in the text; the prices are ?2 to ?5.
  Statement writePosition(conn,
                          "UPDATE \"servis/zakazky/aopozice\" SET bhodc = ?2, bslevc = ?3, bscnc = ?4, bkcnc = ?5, "
                          "_ver = _ver + 1 WHERE _recno = ?1");
  Statement writePart(conn,
                      "UPDATE \"sklady/skarty\" SET socena = ?2, sslev = ?3, skcenac = ?4, _ver = _ver + 1 WHERE "
                      "_recno = ?1");
  // Collects what the full reads deliver, and the check at the end uses it.
  std::size_t sink = 0;
  auto t0 = Clock::now();
  for (int i = 1; i <= o.orders; ++i) {
    const std::string number = czak(i);
    begin.run();
    header.bind(1, number).readAll(sink);
    // The loader gives each job order a contract, so a missing one means the data are not as
    // expected.
    if (!applied.bind(1, number).row()) throw std::runtime_error("no applied discount of " + number);
    const std::int64_t ts = applied.integer(0);
    applied.done();
    appliedRow.bind(1, ts).readAll(sink);
    // Without a material row the percentage stays 0 and the parts keep their standard price.
    double partPercent = 0;
    if (material.bind(1, ts).row()) partPercent = material.number(1);
    material.done();
    double allPercent = 0;
    std::vector<std::pair<std::int64_t, double>> special;
    labour.bind(1, ts);
    // Splits the rows into special rates and the general percentage. With the loaded data this
    // gives one special rate, 900 for category 3, and 10 % for all.
    while (labour.row()) {
      if (labour.integer(1) == 1) special.emplace_back(labour.integer(0), labour.number(2));
      else if (labour.integer(0) == -1) allPercent = labour.number(3);
    }
    positions.bind(1, number);
    // The rows are copied out before the first UPDATE, so the table is not changed while a SELECT
    // still walks through it.
    std::vector<std::tuple<std::int64_t, std::int64_t, double>> rows;
    while (positions.row()) rows.emplace_back(positions.integer(0), positions.integer(1), positions.number(2));
    for (const auto& [recno, c, hours] : rows) {
      // Stays 0 if the category has no rate type.
      double r = 0;
      if (rate.bind(1, c).row()) r = rate.number(0);
      rate.done();
      // Comes after the standard rate was read, so a special rate replaces it.
      for (const auto& [p, s] : special)
        if (p == c) r = s;
      // Rounded first, and the discount is then taken from the rounded price: 1020 for 1.5 hours
      // is 1530, less 10 % is 1377.
      const double price = money(r * hours);
      writePosition.bind(1, recno).bind(2, r).bind(3, allPercent).bind(4, price);
      // Only here is the UPDATE run, once all five values are bound.
      writePosition.bind(5, money(price * (1 - allPercent / 100))).run();
    }
    parts.bind(1, number);
    // Copied out first for the same reason as the positions.
    std::vector<std::pair<std::int64_t, double>> items;
    while (parts.row()) items.emplace_back(parts.integer(0), parts.number(1));
    for (const auto& [recno, standard] : items)
      writePart.bind(1, recno).bind(2, standard).bind(3, partPercent).bind(4, money(standard * (1 - partPercent / 100)))
          .run();
    // One commit per job order, so this side pays for as many transactions as there are job
    // orders, like the engine.
    commit.run();
  }
  // Fails if the full reads delivered nothing, and keeps their result in use.
  if (sink == 0) throw std::runtime_error("nothing read");
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const bench::RunOptions o = bench::parseRunOptions(argc, argv, {.orders = 1000, .items = 10, .reps = 3});
    // Declared outside the block below, so the host and the raw connection are gone before the
    // folder is removed.
    const fs::path root = bench::freshRoot("recompute_bench");
    {
      host::Host h = bench::benchHost(root, nullptr, [](host::ClassRegistry& classes) {
        discount::registerEngineClasses(classes);
        discount::registerRatesClasses(classes);
      });
      host::HostScope scope(h);
      auto& ds = h.engine->session();
      populate(ds, o);
      // Owns the connection; conn is only borrowed from it and must not be used after it.
      auto rawConn = bench::rawConnection(*h.engine);
      sqlite3* conn = rawConn->db();
      double bestOurs = 1e300, bestRaw = 1e300;
      for (int r = 0; r < o.reps; ++r) {
        // Each side starts from spoiled prices. Without this the second side would find the right
        // ones already there, and verify would pass even if it wrote nothing.
        spoil(conn);
        bestOurs = std::min(bestOurs, ours(o));
        // Runs outside the measured time, as ours and raw take their own times and return them.
        verify(conn, o, "ours");
        spoil(conn);
        bestRaw = std::min(bestRaw, raw(conn, o));
        verify(conn, o, "raw");
      }
      std::printf("job orders: %d with %d positions and %d issued parts each\n", o.orders, o.items, o.items);
      std::printf("ours:       %.2f ms per job order\n", bestOurs / o.orders);
      std::printf("raw SQLite: %.2f ms per job order\n", bestRaw / o.orders);
      // Both times cover the same number of job orders, so the ratio is the same in total and per
      // job order; above 1 the engine is slower.
      std::printf("ratio discount_recompute %.2f\n", bestOurs / bestRaw);
    }
    if (!o.keep) fs::remove_all(root);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "recompute_bench: %s\n", e.what());
    return 1;
  }
}
