// The table engine against raw SQLite doing the same work.
//
// Each pair times one job through the engine (host::db) and the same job
// written directly against the sqlite3 C API (prepared statements, WAL,
// synchronous=NORMAL, the same rows, an index on the same key) on a separate
// database file in the same temporary folder. Both sides of a pair run the
// same number of times; the best time counts. At the end one line per pair:
//
//   ratio <pair> <engine time / raw time>
//
// Options (for shorter runs, e.g. under callgrind):
//   --rows N     rows of the append, seek and query pairs (100000)
//   --big N      rows of the big table of the open pair (1000000)
//   --small N    rows of the small table of the open pair (1000)
//   --reps N     runs of each side (7)
//   --only A,B   only these pairs (append, seek, query_scan, open_seek)
//   --side S     engine, raw or both (both); with one side no ratio is printed
//   --keep       keep the temporary folder
//
// To add a pair: write a function `void myPair(Bench& b)` that times both
// sides with b.time(engineSide, rawSide) (each a Side: body, setup,
// teardown) and calls b.record(name, engineMs, rawMs), and list it in kPairs
// below.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/db/db.h"
#include "host/db/sqlite_store.h"

namespace {

namespace fs = std::filesystem;
using namespace host::db;

// ------------------------------------------------------------------ timing

// The timed work of each side stays out of line, so that a profiler can pick
// it out (valgrind --tool=callgrind --toggle-collect='*engineAppend*' ...).
#define NOINLINE [[gnu::noinline]]

using Clock = std::chrono::steady_clock;

// One side of a pair: the timed work, and what runs before and after each
// run outside the timing.
struct Side {
  std::function<void()> body;
  std::function<void()> setup{};
  std::function<void()> teardown{};
};

// Runs a side once and answers its wall time in milliseconds.
double timeOnce(const Side& side) {
  if (side.setup) side.setup();
  auto t0 = Clock::now();
  side.body();
  auto t1 = Clock::now();
  if (side.teardown) side.teardown();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Runs two sides `reps` times each, taking turns (so that a slow spell of the
// machine falls on both), and answers the best time of each in milliseconds;
// a side given as null does not run and answers -1.
std::pair<double, double> bestOfBoth(int reps, const Side* a, const Side* b) {
  double bestA = 1e300, bestB = 1e300;
  for (int r = 0; r < reps; ++r) {
    if (a) bestA = std::min(bestA, timeOnce(*a));
    if (b) bestB = std::min(bestB, timeOnce(*b));
  }
  return {a ? bestA : -1.0, b ? bestB : -1.0};
}

struct Result {
  std::string name;
  double engineMs;  // < 0 when the side did not run
  double rawMs;     // the side the engine is measured against
};

// ------------------------------------------------------------- raw SQLite

[[noreturn]] void rawFail(sqlite3* db, int rc, const std::string& what) {
  throw std::runtime_error("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

class RawStmt {
 public:
  RawStmt(sqlite3* db, const char* sql) : db_(db) {
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr);
    if (rc != SQLITE_OK) rawFail(db, rc, sql);
  }
  ~RawStmt() { sqlite3_finalize(s_); }
  RawStmt(const RawStmt&) = delete;
  RawStmt& operator=(const RawStmt&) = delete;

  sqlite3_stmt* get() const { return s_; }
  // true: a row is there; false: done.
  bool step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    rawFail(db_, rc, sqlite3_sql(s_));
  }
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

class RawDb {
 public:
  explicit RawDb(const std::string& file) {
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) rawFail(db_, rc, "open " + file);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
  }
  ~RawDb() { sqlite3_close_v2(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  sqlite3* db() const { return db_; }
  void exec(const std::string& sql) { rawExec(db_, sql); }
  static void rawExec(sqlite3* db, const std::string& sql) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    std::string text = msg ? msg : "";
    sqlite3_free(msg);
    if (rc != SQLITE_OK) throw std::runtime_error("sqlite: " + sql + ": " + text);
  }

 private:
  sqlite3* db_ = nullptr;
};

// ------------------------------------------------------------------- rows

// One order line as a business caller holds it before storing it.
struct SourceRow {
  std::string code;  // 8 characters, the key
  std::string name;  // 30 characters, padded with blanks
  double amount;     // two decimals
  std::int64_t qty;
  int year, month, day;
  int hour, minute, second;
  bool flag;
  std::int64_t priceUnits;  // ten-thousandths
};

Layout benchLayout() {
  return Layout()
      .C("code", 8)
      .C("name", 30)
      .N("amount", 10, 2)
      .I("qty")
      .D("day")
      .T("stamp")
      .L("flag")
      .Y("price")
      .tag("CODE", "code");
}
constexpr std::size_t kFields = 8;

// Keys of up to 10 million rows fit the 8 characters of the key field.
std::string codeOf(std::int64_t i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "K%07lld", static_cast<long long>(i));
  return buf;
}

std::vector<SourceRow> makeRows(std::int64_t n, std::uint32_t seed) {
  static const char* const kWords[] = {"Olej motorovy", "Filtr vzduchu", "Brzdove desticky", "Stierac",
                                       "Zarovka H7", "Tesneni hlavy", "Rozvodovy remen", "Svicka"};
  std::mt19937 rng(seed);
  std::vector<SourceRow> rows;
  rows.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    SourceRow r;
    r.code = codeOf(i);
    r.name = std::string(kWords[rng() % 8]) + " " + std::to_string(rng() % 100000);
    r.name.resize(30, ' ');
    r.amount = static_cast<double>(rng() % 10000000) / 100.0;
    r.qty = static_cast<std::int64_t>(rng() % 1000);
    r.year = 2020 + static_cast<int>(rng() % 7);
    r.month = 1 + static_cast<int>(rng() % 12);
    r.day = 1 + static_cast<int>(rng() % 28);
    r.hour = static_cast<int>(rng() % 24);
    r.minute = static_cast<int>(rng() % 60);
    r.second = static_cast<int>(rng() % 60);
    r.flag = rng() % 2 == 0;
    r.priceUnits = static_cast<std::int64_t>(rng() % 100000000);
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<Value> engineValues(const SourceRow& r) {
  Date d = Date::ymd(r.year, r.month, r.day);
  return {Value(r.code),
          Value(r.name),
          Value(r.amount),
          Value(r.qty),
          Value(d),
          Value(DateTime::of(d, r.hour, r.minute, r.second)),
          Value(r.flag),
          Value(Money::fromUnits(r.priceUnits))};
}

// The row's date and date-time in the storage form ('YYYY-MM-DD', 'YYYY-MM-DD HH:MM:SS').
struct RawWhen {
  char day[16];
  char stamp[32];
  explicit RawWhen(const SourceRow& r) {
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", r.year, r.month, r.day);
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute,
                  r.second);
  }
};

// Binds the fields of a row to parameters first .. first+7.
void bindRow(sqlite3_stmt* st, int first, const SourceRow& r) {
  RawWhen w(r);
  sqlite3_bind_text(st, first + 0, r.code.data(), static_cast<int>(r.code.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, first + 1, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
  sqlite3_bind_double(st, first + 2, r.amount);
  sqlite3_bind_int64(st, first + 3, r.qty);
  sqlite3_bind_text(st, first + 4, w.day, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, first + 5, w.stamp, -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(st, first + 6, r.flag ? 1 : 0);
  sqlite3_bind_double(st, first + 7, static_cast<double>(r.priceUnits) / 10000.0);
}

// A row as a raw caller reads it back.
struct RawRow {
  std::string code, name;
  double amount;
  std::int64_t qty;
  std::string day, stamp;
  int flag;
  double price;
};

std::string columnText(sqlite3_stmt* st, int i) {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

void readRow(sqlite3_stmt* st, RawRow& r) {
  r.code = columnText(st, 0);
  r.name = columnText(st, 1);
  r.amount = sqlite3_column_double(st, 2);
  r.qty = sqlite3_column_int64(st, 3);
  r.day = columnText(st, 4);
  r.stamp = columnText(st, 5);
  r.flag = sqlite3_column_int(st, 6);
  r.price = sqlite3_column_double(st, 7);
}

const char* const kRawColumns =
    "code TEXT NOT NULL, name TEXT NOT NULL, amount REAL NOT NULL, qty INTEGER NOT NULL, day TEXT NOT NULL, "
    "stamp TEXT NOT NULL, flag INTEGER NOT NULL, price REAL NOT NULL";

void createRawTable(RawDb& raw, const std::string& table) {
  raw.exec("CREATE TABLE " + table + "(id INTEGER PRIMARY KEY, " + kRawColumns + ")");
  raw.exec("CREATE INDEX " + table + "_code ON " + table + "(code)");
}

std::string rawInsertSql(const std::string& table) {
  return "INSERT INTO " + table + "(code, name, amount, qty, day, stamp, flag, price) VALUES(?,?,?,?,?,?,?,?)";
}

NOINLINE void rawAppend(sqlite3* db, const std::string& table, const std::vector<SourceRow>& rows) {
  RawDb::rawExec(db, "BEGIN");
  RawStmt ins(db, rawInsertSql(table).c_str());
  for (const auto& r : rows) {
    bindRow(ins.get(), 1, r);
    ins.step();
    ins.reset();
  }
  RawDb::rawExec(db, "COMMIT");
}

// ---------------------------------------------------------------- engine

NOINLINE void engineAppend(DataSession& ds, WorkArea& wa, const std::vector<SourceRow>& rows) {
  ds.begin();
  for (const auto& r : rows) wa.appendValues(engineValues(r));
  ds.end();
}

// Fills an engine table in its storage form straight through a connection
// of its own to the engine's data file (with the engine's collation); much
// faster than appends for a table that only has to exist.
void engineBulkLoad(const Engine& engine, const std::string& path, const std::vector<SourceRow>& rows) {
  std::string sql = "INSERT INTO " + quoteIdent(Engine::tableName(path)) +
                    "(\"_recno\",\"_del\",\"_ver\",\"code\",\"name\",\"amount\",\"qty\",\"day\",\"stamp\",\"flag\","
                    "\"price\") VALUES(?,0,0,?,?,?,?,?,?,?,?)";
  SqliteConn conn(engine.databaseFile(), engine.options().busyTimeoutMs);
  sqlite3* db = conn.db();
  RawDb::rawExec(db, "BEGIN");
  RawStmt ins(db, sql.c_str());
  std::int64_t recno = 0;
  for (const auto& r : rows) {
    sqlite3_bind_int64(ins.get(), 1, ++recno);
    bindRow(ins.get(), 2, r);
    ins.step();
    ins.reset();
  }
  RawDb::rawExec(db, "COMMIT");
}

// ------------------------------------------------------------- the bench

struct Options {
  std::int64_t rows = 100000;
  std::int64_t big = 1000000;
  std::int64_t small = 1000;
  int reps = 7;
  std::vector<std::string> only;
  bool engine = true;
  bool raw = true;
  bool keep = false;
};

class Bench {
 public:
  explicit Bench(Options o) : opts_(std::move(o)) {
    char tmpl[] = "/tmp/engine_bench.XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a temporary folder");
    dir_ = tmpl;
    engine_ = std::make_unique<Engine>(dir_ / "data");
    raw_ = std::make_unique<RawDb>((dir_ / "raw.sqlite").string());
  }
  ~Bench() {
    engine_.reset();
    raw_.reset();
    std::error_code ec;
    if (!opts_.keep) fs::remove_all(dir_, ec);
    else std::fprintf(stderr, "kept %s\n", dir_.c_str());
  }

  const Options& opts() const { return opts_; }
  Engine& engine() { return *engine_; }
  DataSession& ds() { return engine_->session(); }
  RawDb& raw() { return *raw_; }

  // Times the engine's side and the raw side of a pair, each as the options
  // allow; -1 for a side that did not run.
  std::pair<double, double> time(const Side& engineSide, const Side& rawSide) {
    return bestOfBoth(opts_.reps, opts_.engine ? &engineSide : nullptr, opts_.raw ? &rawSide : nullptr);
  }
  // Times two sides that both run through the engine.
  std::pair<double, double> timeEngineOnly(const Side& a, const Side& b) {
    return opts_.engine ? bestOfBoth(opts_.reps, &a, &b) : std::pair{-1.0, -1.0};
  }

  // `sides` names the two sides in the progress line.
  void record(std::string name, double engineMs, double rawMs, const char* sides[2] = nullptr) {
    static const char* kSides[2] = {"engine", "raw"};
    if (!sides) sides = kSides;
    auto ms = [](double t) {
      char buf[32];
      if (t < 0) std::snprintf(buf, sizeof buf, "%10s   ", "-");
      else std::snprintf(buf, sizeof buf, "%10.2f ms", t);
      return std::string(buf);
    };
    std::printf("%-24s %-6s %s   %-6s %s\n", name.c_str(), sides[0], ms(engineMs).c_str(), sides[1],
                ms(rawMs).c_str());
    std::fflush(stdout);
    results_.push_back({std::move(name), engineMs, rawMs});
  }
  const std::vector<Result>& results() const { return results_; }

  // The rows every pair works with, made once.
  const std::vector<SourceRow>& rows() {
    if (rows_.empty()) rows_ = makeRows(opts_.rows, 20261221);
    return rows_;
  }

  // A table of rows() through the engine ("bench/base") and in raw SQLite
  // ("base"), made once, for the pairs that read.
  void ensureBase() {
    if (baseReady_) return;
    engine_->ensureTable("bench/base", benchLayout());
    engineBulkLoad(*engine_, "bench/base", rows());
    createRawTable(*raw_, "base");
    rawAppend(raw_->db(), "base", rows());
    baseReady_ = true;
  }

 private:
  Options opts_;
  fs::path dir_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<RawDb> raw_;
  std::vector<Result> results_;
  std::vector<SourceRow> rows_;
  bool baseReady_ = false;
};

// (a) Appending rows in one transaction: appendValues against a prepared INSERT.
void appendPair(Bench& b) {
  const auto& rows = b.rows();
  auto& ds = b.ds();
  int run = 0;
  WorkArea* wa = nullptr;
  Side engineSide{[&] { engineAppend(ds, *wa, rows); },
                  [&] {
                    std::string path = "bench/append" + std::to_string(++run);
                    b.engine().ensureTable(path, benchLayout());
                    wa = &ds.use(path, "app");
                  },
                  [&] {
                    if (wa->recCount() != static_cast<std::int64_t>(rows.size()))
                      throw std::runtime_error("append: wrong row count");
                    ds.close("app");
                  }};
  std::string table;
  Side rawSide{[&] { rawAppend(b.raw().db(), table, rows); },
               [&] {
                 table = "append" + std::to_string(++run);
                 createRawTable(b.raw(), table);
               }};
  auto [e, r] = b.time(engineSide, rawSide);
  b.record("append_" + std::to_string(rows.size() / 1000) + "k", e, r);
}

// Existing keys in random order, the same for both sides.
std::vector<std::string> shuffledKeys(std::size_t n, std::uint32_t seed) {
  std::vector<std::string> keys;
  keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) keys.push_back(codeOf(static_cast<std::int64_t>(i)));
  std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
  return keys;
}

NOINLINE void engineSeeks(WorkArea& wa, const std::vector<Value>& keys) {
  wa.setOrder("CODE");
  std::size_t found = 0;
  for (const auto& k : keys) {
    if (!wa.seek(k)) continue;
    ++found;
    for (std::size_t i = 0; i < kFields; ++i) benchmark::DoNotOptimize(&wa.get(i));
  }
  if (found != keys.size()) throw std::runtime_error("seek: a key was not found");
}

NOINLINE void rawSeeks(sqlite3* db, const std::vector<std::string>& keys) {
  RawStmt st(db, "SELECT code, name, amount, qty, day, stamp, flag, price FROM base WHERE code = ? LIMIT 1");
  RawRow row;
  std::size_t found = 0;
  for (const auto& k : keys) {
    sqlite3_bind_text(st.get(), 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    if (st.step()) {
      ++found;
      readRow(st.get(), row);
      benchmark::DoNotOptimize(row);
    }
    st.reset();
  }
  if (found != keys.size()) throw std::runtime_error("raw seek: a key was not found");
}

// (b) Seeks of existing keys in random order on a tag, reading the row.
void seekPair(Bench& b) {
  b.ensureBase();
  auto keys = shuffledKeys(b.rows().size(), 7);
  std::vector<Value> keyValues(keys.begin(), keys.end());
  auto& ds = b.ds();
  WorkArea* wa = nullptr;
  Side engineSide{[&] { engineSeeks(*wa, keyValues); }, [&] { wa = &ds.use("bench/base", "sk"); },
                  [&] { ds.close("sk"); }};
  Side rawSide{[&] { rawSeeks(b.raw().db(), keys); }};
  auto [e, r] = b.time(engineSide, rawSide);
  b.record("seek_" + std::to_string(keys.size() / 1000) + "k", e, r);
}

NOINLINE std::size_t engineQueryScan(DataSession& ds) {
  auto& c = ds.query("SELECT code, name, amount, qty, day, stamp, flag, price FROM base", {}, "cq");
  std::size_t n = 0;
  for (c.goTop(); !c.eof(); c.skip()) {
    for (std::size_t i = 0; i < kFields; ++i) benchmark::DoNotOptimize(&c.get(i));
    ++n;
  }
  return n;
}

NOINLINE std::size_t rawQueryScan(sqlite3* db) {
  RawStmt st(db, "SELECT code, name, amount, qty, day, stamp, flag, price FROM base");
  RawRow row;
  std::size_t n = 0;
  while (st.step()) {
    readRow(st.get(), row);
    benchmark::DoNotOptimize(row);
    ++n;
  }
  return n;
}

// (c) A query of every row into a cursor and a scan of the cursor reading
// every field, against stepping the same SELECT.
void queryScanPair(Bench& b) {
  b.ensureBase();
  const std::size_t want = b.rows().size();
  auto& ds = b.ds();
  Side engineSide{[&] {
                    if (engineQueryScan(ds) != want) throw std::runtime_error("query: wrong row count");
                  },
                  [&] { ds.use("bench/base", "base"); },
                  [&] {
                    ds.close("cq");
                    ds.close("base");
                  }};
  Side rawSide{[&] {
    if (rawQueryScan(b.raw().db()) != want) throw std::runtime_error("raw query: wrong row count");
  }};
  auto [e, r] = b.time(engineSide, rawSide);
  b.record("query_scan_" + std::to_string(want / 1000) + "k", e, r);
}

// Opens a table, seeks one key and closes it again, `times` times.
NOINLINE void openSeekClose(DataSession& ds, const std::string& path, const std::vector<Value>& keys, std::size_t times,
                   std::size_t& next) {
  for (std::size_t i = 0; i < times; ++i) {
    auto& wa = ds.use(path, "os");
    wa.setOrder("CODE");
    if (!wa.seek(keys[next++ % keys.size()])) throw std::runtime_error("open: a key was not found");
    benchmark::DoNotOptimize(&wa.get(0));
    ds.close("os");
  }
}

// (d) Opening a big table and seeking one key against the same on a small
// one, both through the engine: the time to open should not grow with the
// table. Both tables are made once here, outside the timing.
void openSeekPair(Bench& b) {
  const auto& o = b.opts();
  auto& ds = b.ds();
  auto make = [&](const std::string& path, std::int64_t n) {
    b.engine().ensureTable(path, benchLayout());
    engineBulkLoad(b.engine(), path, makeRows(n, static_cast<std::uint32_t>(n)));
  };
  make("bench/big", o.big);
  make("bench/small", o.small);
  auto keysOf = [](std::int64_t n) {
    auto k = shuffledKeys(static_cast<std::size_t>(n), 11);
    k.resize(std::min<std::size_t>(k.size(), 1000));
    return std::vector<Value>(k.begin(), k.end());
  };
  auto bigKeys = keysOf(o.big), smallKeys = keysOf(o.small);
  constexpr std::size_t kPerRun = 50;  // one open is too short to time alone
  std::size_t nb = 0, ns = 0;
  // Both sides run through the engine; the small table stands where raw SQLite stands elsewhere.
  auto [big, small] = b.timeEngineOnly({[&] { openSeekClose(ds, "bench/big", bigKeys, kPerRun, nb); }},
                                       {[&] { openSeekClose(ds, "bench/small", smallKeys, kPerRun, ns); }});
  auto label = [](std::int64_t n) {
    return n >= 1000000 && n % 1000000 == 0 ? std::to_string(n / 1000000) + "m" : std::to_string(n / 1000) + "k";
  };
  const char* sides[2] = {"big", "small"};
  b.record("open_seek_" + label(o.big) + "_vs_" + label(o.small), big, small, sides);
}

struct PairDef {
  const char* name;  // as --only names it
  void (*run)(Bench&);
};

// Buffered appends: rows wait in the table buffer and go to the store in one
// commit, against prepared inserts in one transaction.
NOINLINE void engineBufferedAppend(WorkArea& wa, const std::vector<SourceRow>& rows) {
  for (const auto& r : rows) wa.appendValues(engineValues(r));
  if (!wa.tableUpdate(Rows::All)) throw std::runtime_error("buffered append: commit failed");
}

void bufferedAppendPair(Bench& b) {
  const auto& rows = b.rows();
  auto& ds = b.ds();
  int run = 0;
  WorkArea* wa = nullptr;
  Side engineSide{[&] { engineBufferedAppend(*wa, rows); },
                  [&] {
                    std::string path = "bench/bufapp" + std::to_string(++run);
                    b.engine().ensureTable(path, benchLayout());
                    wa = &ds.use(path, "bapp");
                    wa->setBuffering(buffering::kTableOptimistic);
                  },
                  [&] {
                    if (wa->recCount() != static_cast<std::int64_t>(rows.size()))
                      throw std::runtime_error("buffered append: wrong row count");
                    ds.close("bapp");
                  }};
  std::string table;
  Side rawSide{[&] { rawAppend(b.raw().db(), table, rows); },
               [&] {
                 table = "bufapp" + std::to_string(++run);
                 createRawTable(b.raw(), table);
               }};
  auto [e, r] = b.time(engineSide, rawSide);
  b.record("buffered_append_" + std::to_string(rows.size() / 1000) + "k", e, r);
}

// Buffered edits of existing rows, walked in record order as a SCAN ...
// REPLACE does, and one commit, against UPDATEs of the same rows by record
// number in one transaction.
NOINLINE void engineBufferedEdits(WorkArea& wa, const std::vector<std::int64_t>& recnos) {
  double x = 0.5;
  wa.goTop();
  for (std::size_t i = 0; i < recnos.size() && !wa.eof(); ++i, wa.skip()) wa.replace("amount", x += 1.0);
  if (!wa.tableUpdate(Rows::All)) throw std::runtime_error("buffered edits: commit failed");
}

NOINLINE void rawEdits(sqlite3* db, const std::string& table, const std::vector<std::int64_t>& recnos) {
  RawDb::rawExec(db, "BEGIN");
  std::string sql = "UPDATE " + table + " SET amount=? WHERE id=?";
  RawStmt up(db, sql.c_str());
  double x = 0.5;
  for (auto r : recnos) {
    sqlite3_bind_double(up.get(), 1, x += 1.0);
    sqlite3_bind_int64(up.get(), 2, r);
    up.step();
    up.reset();
  }
  RawDb::rawExec(db, "COMMIT");
}

void bufferedEditPair(Bench& b) {
  b.ensureBase();
  const std::size_t n = std::min<std::size_t>(10000, b.rows().size());
  std::vector<std::int64_t> recnos;
  for (std::size_t i = 0; i < n; ++i) recnos.push_back(static_cast<std::int64_t>(i) + 1);
  auto& ds = b.ds();
  WorkArea* wa = nullptr;
  Side engineSide{[&] { engineBufferedEdits(*wa, recnos); },
                  [&] {
                    wa = &ds.use("bench/base", "bedit");
                    wa->setBuffering(buffering::kTableOptimistic);
                  },
                  [&] { ds.close("bedit"); }};
  Side rawSide{[&] { rawEdits(b.raw().db(), "base", recnos); }};
  auto [e, r] = b.time(engineSide, rawSide);
  b.record("buffered_edit_" + std::to_string(n / 1000) + "k", e, r);
}

const PairDef kPairs[] = {
    {"append", appendPair},
    {"seek", seekPair},
    {"query_scan", queryScanPair},
    {"open_seek", openSeekPair},
    {"buffered_append", bufferedAppendPair},
    {"buffered_edit", bufferedEditPair},
};

std::int64_t numberArg(const char* s) {
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  if (!end || *end || v <= 0) throw std::runtime_error(std::string("not a positive number: ") + s);
  return v;
}

Options parseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--rows") o.rows = numberArg(next());
    else if (a == "--big") o.big = numberArg(next());
    else if (a == "--small") o.small = numberArg(next());
    else if (a == "--reps") o.reps = static_cast<int>(numberArg(next()));
    else if (a == "--keep") o.keep = true;
    else if (a == "--only") {
      std::string list = next();
      std::size_t start = 0;
      while (start <= list.size()) {
        auto comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) o.only.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (a == "--side") {
      std::string s = next();
      if (s != "engine" && s != "raw" && s != "both") throw std::runtime_error("--side is engine, raw or both");
      o.engine = s != "raw";
      o.raw = s != "engine";
    } else {
      throw std::runtime_error("unknown option " + a);
    }
  }
  if (o.rows > 10000000 || o.big > 10000000 || o.small > 10000000)
    throw std::runtime_error("at most 10000000 rows (the key has 8 characters)");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options opts = parseArgs(argc, argv);
    std::vector<Result> results;
    {
      Bench bench(opts);
      for (const auto& p : kPairs) {
        if (!opts.only.empty() && std::find(opts.only.begin(), opts.only.end(), p.name) == opts.only.end()) continue;
        p.run(bench);
      }
      results = bench.results();
    }
    for (const auto& r : results) {
      if (r.engineMs > 0 && r.rawMs > 0) std::printf("ratio %s %.2f\n", r.name.c_str(), r.engineMs / r.rawMs);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine_bench: %s\n", e.what());
    return 1;
  }
}
