// Part reservations and supplier orders against raw SQLite doing the same
// reads, updates and inserts in the same transactions.
//
// Reservations: one request of P parts over warehouses 1, 2 and 3, each part
// with 1 piece in warehouses 1 and 2 and plenty in 3, 3 requested: three
// reservation rows per part, each committed at once with its stock item in
// a transaction of its own (the discount is given, so the discount engine
// is not asked). The raw side per part reads the three stock items by key
// and per row, in one transaction, reads the item again, inserts the row
// (every field of the host's layout) and updates the item.
//
// Orders: one stock order of N parts that no warehouse stocks, found only
// in the warehouse's default price list of L items, each ordered in full:
// per part a miss on the stock items, a hit in the list (kept open), one
// order row committed at once. The raw side per part reads the stock key
// (a miss), the list row by its number and inserts the order row in a
// transaction of its own.
//
// The sides take turns on fresh copies of the data; the best time counts.
// Prints the time per part of each side and
//
//   ratio reservations <ours / raw>
//   ratio orders_pricelist <ours / raw>
//
// Options:
//   --parts N   parts of the reservation request (5000)
//   --orders N  parts ordered from the price list (2000)
//   --items N   items of the price list (150000)
//   --reps N    runs of each side (3)
//   --keep      keep the temporary folder
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_host.h"
#include "discount/engine/classes.h"
#include "host/db/hostfn.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/schema/schema.h"
#include "host/schema/session_tables.h"
#include "joborder/items/classes.h"
#include "joborder/items/reservations.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Value;

#define NOINLINE [[gnu::noinline]]

struct Options {
  int parts = 5000;
  int orders = 2000;
  int items = 150000;
  int reps = 3;
  bool keep = false;
};

Options parseArgs(int argc, char** argv) {
  Options o;
  bench::parseNumberOptions(argc, argv, {{"--parts", &o.parts}, {"--orders", &o.orders}, {"--items", &o.items}, {"--reps", &o.reps}}, o.keep);
  return o;
}

std::string partOf(int i) { return "DIL-" + std::to_string(100000 + i); }
std::string listPartOf(int i) { return "CEN-" + std::to_string(100000 + i); }
// The ordered parts are spread over the list.
int listIndexOfOrder(int i, const Options& o) { return static_cast<int>((static_cast<long long>(i) * 7919) % o.items); }
double inStock(int warehouse) { return warehouse == 3 ? 1000000.0 : 1.0; }

// ------------------------------------------------------------------ data

void populate(db::DataSession& ds, const Options& o) {
  auto& engine = ds.engine();
  const std::string list = schema::priceListPath(*schema::defaultPriceListName(1));
  if (!engine.tableExists(list)) engine.createTable(list, schema::priceListLayout());
  for (const char* t : {schema::kSklady, schema::kSklad, schema::kWorkshopSettings}) ds.use(t, t, {.select = false});
  ds.use(list, "cenik", {.select = false});
  ds.begin();
  auto append = [&](const char* alias, std::initializer_list<std::pair<std::string_view, Value>> fields) {
    auto& wa = ds.area(alias);
    auto row = wa.blankBag();
    for (const auto& [n, v] : fields) row->set(n, v);
    wa.append(*row);
  };
  append(schema::kWorkshopSettings, {{"z_ukonzak", 1}});
  for (int w = 1; w <= 3; ++w) append(schema::kSklady, {{"sklad_id", w}, {"znacka_id", 63}, {"ob_dod", 1}});
  std::int64_t id = 1;
  for (int i = 0; i < o.parts; ++i)
    for (int w = 1; w <= 3; ++w)
      append(schema::kSklad, {{"poloz_id", id++}, {"sklad_id", w}, {"sjkpov", partOf(i)}, {"snazev", "Díl"},
                              {"skusy", inStock(w)}, {"sjedno", "KS"}, {"sdan", 1},
                              {"scena", db::Money::fromUnits(1000000)}, {"socena", db::Money::fromUnits(2000000)}});
  for (int i = 0; i < o.items; ++i)
    append("cenik", {{"sjkpov", listPartOf(i)}, {"snazev", "Ceníkový díl"}, {"sjedno", "KS"}, {"typdph", 1},
                     {"scena", db::Money::fromUnits(400000)}, {"socena", db::Money::fromUnits(700000)}});
  ds.end();
  ds.closeAll();
}

// ------------------------------------------------------------------- ours

NOINLINE double oursReservations(const Options& o) {
  auto request = db::Collection::make();
  for (int i = 0; i < o.parts; ++i) {
    auto p = db::Bag::make();
    p->set("cSjkpov", partOf(i)).set("nMnoz", 3.0).set("nSleva", 0.0);
    request->add(Value(p));
  }
  auto r = std::make_shared<joborder::rezervace_dilu>();
  r->iTypRezObj = Value(joborder::reservation::kForCustomer);
  r->lNezjistovatSlevu = true;
  const double ms = bench::timeOnce([&] {
    if (r->_write(Value(1001), Value(request), {}, {}, Value("1,2,3")) != 1)
      throw std::runtime_error("_write: " + r->cErrorMessage);
  });
  if (r->oVysledky->count() != static_cast<std::size_t>(o.parts)) throw std::runtime_error("results missing");
  return ms;
}

NOINLINE double oursOrders(const Options& o) {
  auto request = db::Collection::make();
  for (int i = 0; i < o.orders; ++i) {
    auto p = db::Bag::make();
    p->set("cSjkpov", listPartOf(listIndexOfOrder(i, o))).set("nMnoz", 2.0);
    request->add(Value(p));
  }
  auto r = std::make_shared<joborder::rezervace_dilu>();
  r->iTypRezObj = Value(joborder::reservation::kForStock);
  const double ms = bench::timeOnce([&] {
    if (r->_write({}, Value(request), {}, {}, Value(1), Value(joborder::reservation::kOrderShortfall)) != 1)
      throw std::runtime_error("_write: " + r->cErrorMessage);
  });
  return ms;
}

// ------------------------------------------------------------------- raw

struct Raw {
  sqlite3* db = nullptr;
  std::size_t sink = 0;

  void exec(const std::string& sql) { bench::rawExec(db, sql); }
  sqlite3_stmt* prepare(const std::string& sql) { return bench::rawPrepare(db, sql); }
  void step(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    sqlite3_reset(st);
  }
  // A table with every field of a host layout; its INSERT with one parameter per field.
  std::string table(const char* name, const db::Layout& l, int& fields) {
    std::string create = std::string("CREATE TABLE ") + name + " (";
    std::string insert = std::string("INSERT INTO ") + name + " VALUES (";
    fields = 0;
    for (const auto& f : l.fields()) {
      const char* type = f.type == db::FieldType::Integer ? "INTEGER"
                         : f.type == db::FieldType::Numeric || f.type == db::FieldType::Money ? "REAL" : "TEXT";
      create += (fields ? ", " : "") + f.name + " " + type;
      insert += fields ? ", ?" : "?";
      ++fields;
    }
    exec(create + ")");
    return insert + ")";
  }

  int reservationFields = 0, orderFields = 0;
  std::string insertReservation, insertOrder;

  Raw(const fs::path& file, const Options& o) {
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite: cannot open");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("CREATE TABLE sklad (poloz_id INTEGER, sklad_id INTEGER, sjkpov TEXT, snazev TEXT, skusy REAL, "
         "srezer REAL, scena REAL, socena REAL, sjedno TEXT, sdan INTEGER)");
    exec("CREATE INDEX sklad_key ON sklad (sklad_id, sjkpov)");
    exec("CREATE TABLE cenik (sjkpov TEXT, snazev TEXT, snazed TEXT, scena REAL, socena REAL, sjedno TEXT, "
         "typdph INTEGER)");
    exec("CREATE INDEX cenik_key ON cenik (sjkpov)");
    exec("CREATE TABLE zzid (zz_posl INTEGER)");
    exec("INSERT INTO zzid VALUES (0)");
    insertReservation = table("skrezer", schema::layout(schema::kSkrezer), reservationFields);
    insertOrder = table("skobjed", schema::layout(schema::kSkobjed), orderFields);
    exec("BEGIN");
    auto stock = prepare("INSERT INTO sklad VALUES (?, ?, ?, 'Díl', ?, 0, 100, 200, 'KS', 1)");
    std::int64_t id = 1;
    for (int i = 0; i < o.parts; ++i)
      for (int w = 1; w <= 3; ++w) {
        sqlite3_bind_int64(stock, 1, id++);
        sqlite3_bind_int(stock, 2, w);
        const std::string p = partOf(i);
        sqlite3_bind_text(stock, 3, p.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(stock, 4, inStock(w));
        step(stock);
      }
    sqlite3_finalize(stock);
    auto item = prepare("INSERT INTO cenik VALUES (?, 'Ceníkový díl', '', 40, 70, 'KS', 1)");
    for (int i = 0; i < o.items; ++i) {
      const std::string p = listPartOf(i);
      sqlite3_bind_text(item, 1, p.c_str(), -1, SQLITE_TRANSIENT);
      step(item);
    }
    sqlite3_finalize(item);
    exec("COMMIT");
  }
  ~Raw() {
    sqlite3_finalize(nextId);
    sqlite3_finalize(readId);
    sqlite3_close(db);
  }

  // Binds every field of a row: the given ones by position, the rest blank.
  void bindRow(sqlite3_stmt* st, int fields, const std::vector<std::pair<int, double>>& numbers,
               const std::vector<std::pair<int, std::string>>& texts) {
    for (int f = 1; f <= fields; ++f) sqlite3_bind_text(st, f, "", 0, SQLITE_STATIC);
    for (const auto& [f, v] : numbers) sqlite3_bind_double(st, f, v);
    for (const auto& [f, v] : texts) sqlite3_bind_text(st, f, v.c_str(), -1, SQLITE_TRANSIENT);
  }

  // A new identifier: the counter raised and read in a transaction of its own.
  sqlite3_stmt* nextId = nullptr;
  sqlite3_stmt* readId = nullptr;
  std::int64_t newId() {
    if (!nextId) {
      nextId = prepare("UPDATE zzid SET zz_posl = zz_posl + 1");
      readId = prepare("SELECT zz_posl FROM zzid");
    }
    exec("BEGIN IMMEDIATE");
    step(nextId);
    if (sqlite3_step(readId) != SQLITE_ROW) throw std::runtime_error("no counter");
    const std::int64_t id = sqlite3_column_int64(readId, 0);
    sqlite3_reset(readId);
    exec("COMMIT");
    return id;
  }

  NOINLINE double reservations(const Options& o) {
    auto find = prepare("SELECT rowid, poloz_id, snazev, skusy, srezer, scena, socena, sjedno, sdan FROM sklad "
                        "WHERE sklad_id = ? AND sjkpov = ?");
    auto again = prepare("SELECT skusy, srezer FROM sklad WHERE rowid = ?");
    auto update = prepare("UPDATE sklad SET srezer = srezer + ? WHERE rowid = ?");
    auto insert = prepare(insertReservation);
    auto begin = prepare("BEGIN");
    auto commit = prepare("COMMIT");
    const double ms = bench::timeOnce([&] {
      for (int i = 0; i < o.parts; ++i) {
        const std::string part = partOf(i);
        double remaining = 3;
        for (int w = 1; w <= 3 && remaining > 0; ++w) {
          sqlite3_bind_int(find, 1, w);
          sqlite3_bind_text(find, 2, part.c_str(), -1, SQLITE_TRANSIENT);
          if (sqlite3_step(find) != SQLITE_ROW) throw std::runtime_error("no stock item");
          const std::int64_t rowid = sqlite3_column_int64(find, 0);
          const double available = sqlite3_column_double(find, 3) - sqlite3_column_double(find, 4);
          sink += static_cast<std::size_t>(sqlite3_column_bytes(find, 2));
          sqlite3_reset(find);
          const double quantity = std::min(remaining, available);
          const double id = static_cast<double>(newId());
          step(begin);
          sqlite3_bind_int64(again, 1, rowid);
          if (sqlite3_step(again) != SQLITE_ROW) throw std::runtime_error("stock item gone");
          sqlite3_reset(again);
          bindRow(insert, reservationFields, {{2, id}, {3, static_cast<double>(w)}, {4, static_cast<double>(rowid)},
                                              {12, quantity}, {15, 100.0}},
                  {{9, part}, {10, "Díl"}});
          step(insert);
          sqlite3_bind_double(update, 1, quantity);
          sqlite3_bind_int64(update, 2, rowid);
          step(update);
          step(commit);
          remaining -= quantity;
        }
      }
    });
    for (auto* st : {find, again, update, insert, begin, commit}) sqlite3_finalize(st);
    return ms;
  }

  NOINLINE double orders(const Options& o) {
    auto stock = prepare("SELECT rowid FROM sklad WHERE sklad_id = ? AND sjkpov = ?");
    auto item = prepare("SELECT sjkpov, snazev, snazed, scena, socena, sjedno, typdph FROM cenik WHERE sjkpov = ?");
    auto insert = prepare(insertOrder);
    auto begin = prepare("BEGIN");
    auto commit = prepare("COMMIT");
    const double ms = bench::timeOnce([&] {
      for (int i = 0; i < o.orders; ++i) {
        const std::string part = listPartOf(listIndexOfOrder(i, o));
        sqlite3_bind_int(stock, 1, 1);
        sqlite3_bind_text(stock, 2, part.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stock) == SQLITE_ROW) throw std::runtime_error("unexpected stock item");
        sqlite3_reset(stock);
        sqlite3_bind_text(item, 1, part.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(item) != SQLITE_ROW) throw std::runtime_error("no list item");
        const double cost = sqlite3_column_double(item, 3);
        sink += static_cast<std::size_t>(sqlite3_column_bytes(item, 1));
        sqlite3_reset(item);
        const double id = static_cast<double>(newId());
        step(begin);
        bindRow(insert, orderFields, {{2, id}, {12, 2.0}, {15, cost}}, {{9, part}, {10, "Ceníkový díl"}});
        step(insert);
        step(commit);
      }
    });
    for (auto* st : {stock, item, insert, begin, commit}) sqlite3_finalize(st);
    return ms;
  }
};

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parseArgs(argc, argv);
    const fs::path root = bench::freshRoot("reserve_bench");
    double best[4] = {1e300, 1e300, 1e300, 1e300};
    for (int run = 0; run < o.reps; ++run) {
      {
        const fs::path data = root / ("ours" + std::to_string(run));
        fs::create_directories(data);
        host::Host h = bench::benchHost(data, nullptr, [](host::ClassRegistry& r) {
          discount::registerEngineClasses(r);
          joborder::registerItemClasses(r);
        });
        host::HostScope scope(h);
        populate(h.engine->session(), o);
        best[0] = std::min(best[0], oursReservations(o));
        best[1] = std::min(best[1], oursOrders(o));
      }
      {
        Raw raw(root / ("raw" + std::to_string(run) + ".db"), o);
        best[2] = std::min(best[2], raw.reservations(o));
        best[3] = std::min(best[3], raw.orders(o));
        if (raw.sink == 0) std::printf("(nothing read)\n");
      }
    }
    std::printf("reservations: ours %.3f ms, raw %.3f ms per part (%d parts, 3 rows each)\n", best[0] / o.parts,
                best[2] / o.parts, o.parts);
    std::printf("orders: ours %.3f ms, raw %.3f ms per part (%d parts, list of %d)\n", best[1] / o.orders,
                best[3] / o.orders, o.orders, o.items);
    std::printf("ratio reservations %.2f\n", best[0] / best[2]);
    std::printf("ratio orders_pricelist %.2f\n", best[1] / best[3]);
    if (!o.keep) fs::remove_all(root);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "reserve_bench: %s\n", e.what());
    return 1;
  }
}
