// The brand price-list import against raw SQLite doing the same writes.
//
// A data root holds one brand warehouse of brand 63 whose price list has
// --items items: most of them parts of the master file (each at a price that
// the file changes), some parts of the brand the file no longer holds, and
// parts of another brand. The master file has --records records: the list's
// parts of the file and new ones, every tenth part superseded by another.
// One side runs the import job's _import on a copy of that data root with
// the file waiting (the archive copy, the reading of the file, the list, the
// supersessions and marks, the register row, the stock cards, the support
// log). The other side reads the same file with the same reader and does,
// in raw SQLite in one transaction on a copy of a database of the same rows
// (a unique index on the part number), the same upserts, deletes,
// supersession rows and mark updates with prepared statements. Both sides
// run the same number of times, taking turns; the best time counts:
//
//   ratio pricelist_import <import time / raw time>
//
// Options:
//   --records N  records of the master file (200000)
//   --items N    items of the list before the import (150000)
//   --reps N     runs of each side (3)
//   --keep       keep the temporary folder
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_common.h"
#include "bench_host.h"
#include "host/db/db.h"
#include "host/db/text.h"
#include "host/platform/text_file.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/session/host.h"
#include "import/classes.h"
#include "import/import_063_krs.h"
#include "import/master_file.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Money;
using db::Value;

#define NOINLINE [[gnu::noinline]]

struct Options {
  int records = 200000;
  int items = 150000;
  int reps = 3;
  bool keep = false;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--records") o.records = bench::numberArg(next());
    else if (a == "--items") o.items = bench::numberArg(next());
    else if (a == "--reps") o.reps = bench::numberArg(next());
    else if (a == "--keep") o.keep = true;
    else throw std::runtime_error("unknown option " + a);
  }
  return o;
}

std::string part(int i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "BH-%07d-A", i);
  return buf;
}

// What the list holds before: parts 0 .. kept-1 of the file, `gone` parts of
// the brand no longer in the file, the rest of another brand.
struct Shape {
  int kept, gone, other;
};
Shape shapeOf(const Options& o) {
  Shape s;
  s.kept = std::min(o.records, o.items * 8 / 10);
  s.gone = (o.items - s.kept) * 2 / 3;
  s.other = o.items - s.kept - s.gone;
  return s;
}

std::string masterFile(const Options& o) {
  std::string out = importer::masterHeaderLine("20260310") + "\r\n";
  out.reserve(static_cast<std::size_t>(o.records) * 281 + 300);
  for (int i = 0; i < o.records; ++i) {
    importer::MasterLine l;
    l.partNumber = part(i);
    l.rabatGroup = i % 3 == 0 ? "A1" : "B2";
    l.price = importer::priceField(10000 + i % 90000);
    l.vatCode = i % 10 == 9 ? "2" : "1";
    l.description = "Díl číslo " + std::to_string(i);
    if (i % 10 == 0 && i + 1 < o.records) l.supersededBy = part(i + 1);
    l.weight = std::to_string(100 + i % 900);
    l.marketingCode = "M01";
    out += importer::masterLine(l) + "\r\n";
  }
  return out;
}

// ------------------------------------------------------------- our side

host::Host makeHost(const fs::path& root) {
  return bench::benchHost(root, nullptr, [](host::ClassRegistry& r) { importer::registerImportClasses(r); });
}

// The data root before the import: the warehouse, its rabat groups, its
// list; the master file is put in the incoming folder by each run.
void makeRoot(const fs::path& root, const Options& o) {
  fs::create_directories(root);
  host::Host h = makeHost(root);
  host::HostScope scope(h);
  const std::string list = schema::priceListPath("cen_020");
  h.engine->ensureTable(list, schema::priceListLayout());
  auto& ds = h.session();
  ds.begin();
  auto& w = ds.use(schema::kSklady, "w");
  w.append(db::Bag::make()->set("sklad_id", 2).set("znacka_id", 63).set("ob_dod", 1));
  auto& r = ds.use(schema::kSkladRs, "r");
  r.append(db::Bag::make()->set("sklad_id", 2).set("srabsk", "A1").set("pnbn", 30.0).set("pnen", 35.0));
  r.append(db::Bag::make()->set("sklad_id", 2).set("srabsk", "B2").set("pnbn", 25.0).set("pnen", 28.0));
  auto& c = ds.use(list, "c");
  const Shape s = shapeOf(o);
  auto row = c.blankBag();
  for (int i = 0; i < s.kept + s.gone + s.other; ++i) {
    const bool other = i >= s.kept + s.gone;
    row->set("sjkpov", other ? "CV-" + std::to_string(i) : i < s.kept ? part(i) : part(o.records + i))
        .set("snazev", "Starý název")
        .set("socena", Value(Money::fromDouble(50)))
        .set("sprocena", Value(Money::fromDouble(50)))
        .set("znac_id", other ? 20 : 63)
        .set("sjedno", "ks");
    c.append(*row);
  }
  ds.end();
  ds.closeAll();
}

NOINLINE int ourImport() {
  importer::import_063_krs job;
  return job._import();
}

// -------------------------------------------------------------- raw side

void rawExec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string text = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(std::string("sqlite: ") + text + " in " + sql);
  }
}

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(s_); }
  sqlite3_stmt* get() { return s_; }
  void run() {
    const int rc = sqlite3_step(s_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error("sqlite: step failed");
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  void text(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
  void number(int i, double v) { sqlite3_bind_double(s_, i, v); }
  void integer(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }

 private:
  sqlite3_stmt* s_ = nullptr;
};

const char* kRawColumns =
    "sjkpov TEXT, snazev TEXT, srabsk TEXT, minobmn REAL, svaha REAL, socena REAL, sprocena REAL, scena REAL, "
    "sgcena REAL, ssena REAL, znac_id INTEGER, typdph INTEGER, sdan REAL, sjedno TEXT, smarkkod TEXT, snahrada TEXT";

void makeRawDb(const fs::path& file, const Options& o) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  rawExec(db, "PRAGMA journal_mode=WAL");
  rawExec(db, (std::string("CREATE TABLE cen(") + kRawColumns + ")").c_str());
  rawExec(db, "CREATE UNIQUE INDEX cen_sjkpov ON cen(sjkpov)");
  rawExec(db, "CREATE TABLE snahrady(sklad_id INTEGER, sjkpov TEXT, n_jkpon TEXT, n_kodn INTEGER, n_kus REAL)");
  rawExec(db, "CREATE UNIQUE INDEX snahrady_key ON snahrady(sklad_id, sjkpov, n_jkpon)");
  rawExec(db, "BEGIN");
  {
  Stmt ins(db, "INSERT INTO cen(sjkpov, snazev, socena, sprocena, znac_id, sjedno, snahrada) VALUES(?,?,?,?,?,?,'')");
  const Shape s = shapeOf(o);
  for (int i = 0; i < s.kept + s.gone + s.other; ++i) {
    const bool other = i >= s.kept + s.gone;
    ins.text(1, other ? "CV-" + std::to_string(i) : i < s.kept ? part(i) : part(o.records + i));
    ins.text(2, "Starý název");
    ins.number(3, 50);
    ins.number(4, 50);
    ins.integer(5, other ? 20 : 63);
    ins.text(6, "ks");
    ins.run();
  }
  }
  rawExec(db, "COMMIT");
  sqlite3_close(db);
}

std::int64_t lessPercent(std::int64_t cents, double percent) {
  const std::int64_t p = std::llround(percent * 100);
  return (cents * (10000 - p) + 5000) / 10000;
}

NOINLINE void rawImport(const fs::path& dbFile, const fs::path& masterPath) {
  const importer::MasterFile file =
      importer::readMasterFile(host::platform::readTextFile(masterPath, std::size_t{1} << 30));
  sqlite3* db = nullptr;
  sqlite3_open(dbFile.c_str(), &db);
  rawExec(db, "PRAGMA synchronous=NORMAL");
  rawExec(db, "BEGIN IMMEDIATE");
  rawExec(db, "CREATE TEMP TABLE parts(sjkpov TEXT PRIMARY KEY) WITHOUT ROWID");
  rawExec(db, "CREATE TEMP TABLE marks(sjkpov TEXT PRIMARY KEY, mark TEXT) WITHOUT ROWID");
  {
    Stmt up(db,
            "INSERT INTO cen(sjkpov, snazev, srabsk, minobmn, svaha, socena, sprocena, scena, sgcena, ssena, znac_id, "
            "typdph, sdan, sjedno, smarkkod, snahrada) VALUES(?,?,?,?,?,?,?,?,?,?,63,?,?,'ks',?,'') "
            "ON CONFLICT(sjkpov) DO UPDATE SET snazev=excluded.snazev, srabsk=excluded.srabsk, "
            "minobmn=excluded.minobmn, svaha=excluded.svaha, socena=excluded.socena, sprocena=excluded.sprocena, "
            "scena=excluded.scena, sgcena=excluded.sgcena, ssena=excluded.ssena, znac_id=63, typdph=excluded.typdph, "
            "sdan=excluded.sdan, sjedno='ks', smarkkod=excluded.smarkkod, snahrada=''");
    Stmt keep(db, "INSERT OR IGNORE INTO parts VALUES(?)");
    Stmt sup(db, "INSERT OR IGNORE INTO snahrady VALUES(2, ?, ?, 1, 1)");
    for (const auto& r : file.records) {
      keep.text(1, r.partNumber);
      keep.run();
      if (!r.readable()) continue;
      const double pnbn = r.rabatGroup == "A1" ? 30 : 25, pnen = r.rabatGroup == "A1" ? 35 : 28;
      up.text(1, r.partNumber);
      up.text(2, r.description);
      up.text(3, r.rabatGroup);
      up.number(4, r.minimumOrder);
      up.number(5, r.weight);
      up.number(6, static_cast<double>(r.priceCents) / 100);
      up.number(7, static_cast<double>(r.priceCents) / 100);
      up.number(8, static_cast<double>(lessPercent(r.priceCents, pnbn)) / 100);
      up.number(9, static_cast<double>(lessPercent(r.priceCents, pnbn)) / 100);
      up.number(10, static_cast<double>(lessPercent(r.priceCents, pnen)) / 100);
      up.integer(11, r.vatType);
      up.number(12, r.vatType == 2 ? 12 : 21);
      up.text(13, r.marketingCode);
      up.run();
      if (r.superseded()) {
        sup.text(1, r.partNumber);
        sup.text(2, host::db::trimRight(r.supersededBy));
        sup.run();
      }
    }
  }
  rawExec(db, "DELETE FROM cen WHERE znac_id = 63 AND sjkpov NOT IN (SELECT sjkpov FROM parts)");
  rawExec(db,
          "INSERT INTO marks SELECT sjkpov, '>' FROM snahrady WHERE true "
          "ON CONFLICT(sjkpov) DO UPDATE SET mark = '>'");
  rawExec(db,
          "INSERT INTO marks SELECT n_jkpon, '<' FROM snahrady WHERE true "
          "ON CONFLICT(sjkpov) DO UPDATE SET mark = '<' || mark");
  rawExec(db,
          "UPDATE cen SET snahrada = m.mark FROM marks m WHERE m.sjkpov = cen.sjkpov AND cen.snahrada <> m.mark");
  rawExec(db, "COMMIT");
  sqlite3_close(db);
}

void copyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse(argc, argv);
    char tmpl[] = "/tmp/pricelist_bench.XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a temporary folder");
    const fs::path dir = tmpl;
    const fs::path master = dir / importer::kMasterFileName;
    {
      std::ofstream out(master, std::ios::binary);
      out << masterFile(o);
    }
    makeRoot(dir / "base", o);
    makeRawDb(dir / "raw_base.sqlite", o);

    double ours = 1e300, raw = 1e300;
    for (int rep = 0; rep < o.reps; ++rep) {
      copyTree(dir / "base", dir / "run");
      {
        host::Host h = makeHost(dir / "run");
        host::HostScope scope(h);
        const fs::path incoming = dir / "run" / "Data" / "Spojovac" / "Slozky" / "Znac_63" / "Dosle";
        fs::create_directories(incoming);
        fs::copy_file(master, incoming / importer::kMasterFileName);
        int result = 0;
        ours = std::min(ours, bench::timeOnce([&] { result = ourImport(); }));
        if (result != 1 || fs::exists(incoming / importer::kMasterFileName))
          throw std::runtime_error("the import failed");
        auto& c = h.session().use(schema::priceListPath("cen_020"), "c");
        const Shape s = shapeOf(o);
        h.session().setDeletedHidden(true);
        std::int64_t n = 0;
        c.scan([&] { ++n; });
        if (n != o.records + s.other) throw std::runtime_error("the list has " + std::to_string(n) + " items");
      }
      fs::copy_file(dir / "raw_base.sqlite", dir / "raw.sqlite", fs::copy_options::overwrite_existing);
      raw = std::min(raw, bench::timeOnce([&] { rawImport(dir / "raw.sqlite", master); }));
    }
    std::printf("pricelist_import         import %10.2f ms   raw %10.2f ms   (%d records into %d items)\n", ours,
                raw, o.records, o.items);
    std::printf("ratio pricelist_import %.2f\n", ours / raw);
    std::error_code ec;
    if (!o.keep) fs::remove_all(dir, ec);
    else std::fprintf(stderr, "kept %s\n", dir.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pricelist_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
