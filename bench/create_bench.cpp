// Job-order creation against raw SQLite doing the same reads and inserts.
//
// A data root holds a variant of one numbering series, C customers (a person
// with a contact, an address, a telephone and a customer group each) with a
// vehicle each, the workshop settings, the VAT rates and a contract tariff
// without entitlements for them. One side creates N job orders one by one
// with one creation object, as the host does: vytvorit with the variant, a
// customer and his vehicle, then ulozit; the engine searches the customer's
// discounts for each. The raw side holds the same rows in a SQLite file of
// its own, with an index on every key the reads use, and per job order runs
// prepared statements for the same reads - the variant; the customer, his
// contacts, addresses, telephones, groups and rabat groups; the vehicle; the
// settings; three VAT rates; the customer's contract, the open contracts and
// his loyalty cards; the series; the number in the working and the archive
// headers - and in one transaction inserts the header (every field of the
// host's layout) and the journal row, checks the number once more, and
// stores the series. The sides take turns; the best time counts. Both run
// again on a variant that bans discounts, where the engine searches nothing
// and the raw side leaves out the discount reads. Prints the time per job
// order of each side and
//
//   ratio joborder_create <ours / raw>
//   ratio joborder_create_without_discounts <ours / raw>
//
// Options:
//   --orders N     job orders (2000)
//   --customers N  customers (200)
//   --reps N       runs of each side (3)
//   --keep         keep the temporary folder
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_common.h"
#include "discount/engine/classes.h"
#include "discount/engine/zak_slevy.h"
#include "host/db/db.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/customers.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/schema.h"
#include "host/schema/session_tables.h"
#include "host/schema/vehicles.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "host/session/vorncommu.h"
#include "joborder/create/classes.h"
#include "joborder/create/zak_tvorba.h"
#include "timeattendance/classes.h"
#include "timeattendance/custimepro.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Value;
using Clock = std::chrono::steady_clock;

#define NOINLINE [[gnu::noinline]]

struct Options {
  int orders = 2000;
  int customers = 200;
  int reps = 3;
  bool keep = false;
};

Options parseArgs(int argc, char** argv) {
  Options o;
  bench::parseNumberOptions(argc, argv, {{"--orders", &o.orders}, {"--customers", &o.customers}, {"--reps", &o.reps}}, o.keep);
  return o;
}

std::int64_t customerOf(int i, const Options& o) { return 1001 + i % o.customers; }
std::int64_t vehicleOf(int i, const Options& o) { return 6001 + i % o.customers; }
std::string surnameOf(std::int64_t id) { return "Zákazník " + std::to_string(id); }

// ------------------------------------------------------------------ data

void append(db::DataSession& ds, const char* path, std::initializer_list<std::pair<std::string_view, Value>> fields) {
  auto& wa = ds.area(path);
  auto row = wa.blankBag();
  for (const auto& [n, v] : fields) row->set(n, v);
  wa.append(*row);
}

void populate(db::DataSession& ds, const Options& o) {
  const char* tables[] = {schema::kVzk, "zakaznik\\zakaz_ev", "zakaznik\\zakaz_ko", "zakaznik\\zakadr_d",
                          "zakaznik\\zakaz_ts", "zakaznik\\zakaz_sk", schema::kVehicleTable,
                          schema::kWorkshopSettings, "system\\sazbydph", schema::kNumberingSeries, schema::kTfSmlouvy};
  for (const char* t : tables) ds.use(t, t, {.select = false});
  ds.begin();
  append(ds, schema::kVzk, {{"dzk_id", "S"}, {"tzk_id", "P"}, {"vzk_nazev", "Servis"}, {"tzk_tzk", 1},
                            {"znacka_id", 63}, {"czk_id", 1}, {"vzk_str", "110"}, {"str_pri", 1}});
  append(ds, schema::kVzk, {{"dzk_id", "S"}, {"tzk_id", "Z"}, {"vzk_nazev", "Servis bez slev"}, {"tzk_tzk", 1},
                            {"znacka_id", 63}, {"czk_id", 2}, {"vzk_str", "110"}, {"str_pri", 1}, {"zakaz_slev", 1}});
  append(ds, schema::kWorkshopSettings, {{"z_ukonzak", 1}});
  for (int t : {1, 2}) append(ds, "system\\sazbydph", {{"dph_typ", t}, {"dph_sazba", t == 1 ? 21.0 : 12.0}});
  append(ds, schema::kNumberingSeries, {{"czk_id", 1}, {"czk_nazev", "Servis"}, {"czk_posl", 0}});
  append(ds, schema::kNumberingSeries, {{"czk_id", 2}, {"czk_nazev", "Servis bez slev"}, {"czk_posl", 0}});
  append(ds, schema::kTfSmlouvy, {{"s_id", 1}, {"s_kod", "FLOTILA"}, {"s_popis", "Flotila"}});
  for (int i = 0; i < o.customers; ++i) {
    const std::int64_t z = 1001 + i, v = 6001 + i;
    append(ds, "zakaznik\\zakaz_ev", {{"z_id", z}, {"z_pf", 10}, {"z_hkoid", z + 10000}, {"z_aproid", z + 20000},
                                      {"z_hledat", surnameOf(z)}});
    append(ds, "zakaznik\\zakaz_ko", {{"zk_id", z + 10000}, {"z_id", z}, {"zk_prijmeni", surnameOf(z)},
                                      {"zk_jmeno1", "Jan"}});
    append(ds, "zakaznik\\zakadr_d", {{"za_id", z + 20000}, {"z_id", z}, {"za_ulice1", "Dlouhá 1"}, {"za_misto", "Praha"}});
    append(ds, "zakaznik\\zakaz_ts", {{"zs_id", z + 30000}, {"zk_id", z + 10000}, {"zs_typ", 30},
                                      {"zs_spoj", "+420 777 000 000"}});
    append(ds, "zakaznik\\zakaz_sk", {{"z_id", z}, {"znac_id", 63}, {"zsk_kod", "SERVIS"}});
    append(ds, schema::kVehicleTable, {{"v_id", v}, {"v_z_id", z}, {"v_znac_id", 63}, {"v_model", "Halde Tarn"},
                                       {"v_kodmod", "TRN16"}, {"v_vin", "TMB" + std::to_string(v)},
                                       {"v_spz", "1A" + std::to_string(v)}});
  }
  ds.end();
  for (const char* t : tables) ds.close(t);
}

// ------------------------------------------------------------------- ours

// The variant with discounts, and the one that bans them.
struct Variant {
  const char* code;
  int series;
  bool discounts;
};
constexpr Variant kWithDiscounts{"SP", 1, true}, kWithoutDiscounts{"SZ", 2, false};

NOINLINE double ours(const Options& o, int run, const Variant& variant) {
  auto t = std::make_shared<joborder::zak_tvorba>();
  auto t0 = Clock::now();
  for (int i = 0; i < o.orders; ++i) {
    auto p = db::Bag::make();
    p->set("avar", variant.code).set("z_id", customerOf(i, o)).set("v_id", vehicleOf(i, o));
    p->set("atimdok", "16:00:00").set("objcis", "B" + std::to_string(run));
    if (t->vytvorit(Value(p)) != 1) throw std::runtime_error("vytvorit: " + t->cErrorMessage);
    if (t->ulozit(Value(true)) != 1) throw std::runtime_error("ulozit: " + t->cErrorMessage);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// ------------------------------------------------------------------- raw

std::string sqlType(const db::Field& f) {
  switch (f.type) {
    case db::FieldType::Integer: return "INTEGER";
    case db::FieldType::Numeric:
    case db::FieldType::Money: return "REAL";
    default: return "TEXT";
  }
}

struct Raw {
  sqlite3* db = nullptr;
  std::vector<sqlite3_stmt*> reads, discountReads;
  sqlite3_stmt *begin = nullptr, *commit = nullptr, *insertHeader = nullptr, *insertJournal = nullptr,
               *storeSeries = nullptr, *countNumber = nullptr, *series = nullptr, *working = nullptr,
               *archive = nullptr;
  std::size_t sink = 0;
  int headerFields = 0, journalFields = 0;

  void exec(const std::string& sql) { bench::rawExec(db, sql); }
  sqlite3_stmt* prepare(const std::string& sql) { return bench::rawPrepare(db, sql); }
  // A table with every field of a host layout; its INSERT with one parameter per field.
  std::string table(const char* name, const db::Layout& l, int& fields) {
    std::string create = std::string("CREATE TABLE ") + name + " (", insert = std::string("INSERT INTO ") + name + " VALUES (";
    fields = 0;
    for (const auto& f : l.fields()) {
      create += (fields ? ", " : "") + f.name + " " + sqlType(f);
      insert += fields ? ", ?" : "?";
      ++fields;
    }
    exec(create + ")");
    return insert + ")";
  }

  Raw(const fs::path& file, const Options& o) {
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite: cannot open");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("CREATE TABLE vzk (dzk_id TEXT, tzk_id TEXT, vzk_nazev TEXT, tzk_tzk INTEGER, znacka_id INTEGER, "
         "czk_id INTEGER, z_id INTEGER, vzk_bez_v INTEGER, zakaz_slev INTEGER, skup_defa INTEGER, kat_kod INTEGER, "
         "str_pri INTEGER, vzk_str TEXT)");
    exec("CREATE INDEX vzk_dztz ON vzk (dzk_id, tzk_id)");
    exec("CREATE TABLE zakaz_ev (z_id INTEGER, z_pf INTEGER, z_hkoid INTEGER, z_aproid INTEGER, z_hledat TEXT, "
         "z_smlcis TEXT, z_objcis TEXT)");
    exec("CREATE INDEX zakaz_ev_z ON zakaz_ev (z_id)");
    exec("CREATE TABLE zakaz_ko (zk_id INTEGER, z_id INTEGER, zk_prijmeni TEXT, zk_jmeno1 TEXT, zk_titul1 TEXT)");
    exec("CREATE INDEX zakaz_ko_z ON zakaz_ko (z_id)");
    exec("CREATE TABLE zakadr_d (za_id INTEGER, z_id INTEGER, za_firma1 TEXT, za_ulice1 TEXT, za_misto TEXT)");
    exec("CREATE INDEX zakadr_d_z ON zakadr_d (z_id)");
    exec("CREATE TABLE zakaz_ts (zs_id INTEGER, zk_id INTEGER, zs_typ INTEGER, zs_spoj TEXT)");
    exec("CREATE INDEX zakaz_ts_zk ON zakaz_ts (zk_id)");
    exec("CREATE TABLE zakaz_sk (z_id INTEGER, znac_id INTEGER, zsk_kod TEXT)");
    exec("CREATE INDEX zakaz_sk_z ON zakaz_sk (z_id)");
    exec("CREATE TABLE zakaz_zrs (z_id INTEGER, rs_id INTEGER)");
    exec("CREATE INDEX zakaz_zrs_z ON zakaz_zrs (z_id)");
    exec("CREATE TABLE vozid_ev (v_id INTEGER, v_z_id INTEGER, v_znac_id INTEGER, v_model TEXT, v_kodmod TEXT, "
         "v_vin TEXT, v_spz TEXT, v_ko_id INTEGER, v_s_kod TEXT)");
    exec("CREATE INDEX vozid_ev_v ON vozid_ev (v_id)");
    exec("CREATE TABLE zakazky (z_ukonzak INTEGER, z_vpristav INTEGER)");
    exec("CREATE TABLE sazbydph (dph_typ INTEGER, dph_sazba REAL, dph_od TEXT)");
    exec("CREATE INDEX sazbydph_t ON sazbydph (dph_typ)");
    exec("CREATE TABLE doklrady (czk_id INTEGER, czk_nazev TEXT, czk_posl INTEGER)");
    exec("CREATE INDEX doklrady_c ON doklrady (czk_id)");
    exec("CREATE TABLE tf_smlouvy (s_id INTEGER, s_kod TEXT, s_popis TEXT, s_flags INTEGER)");
    exec("CREATE INDEX tf_smlouvy_k ON tf_smlouvy (s_kod)");
    exec("CREATE TABLE karta (k_karta INTEGER, id_vorn INTEGER, k_slevz TEXT)");
    exec("CREATE INDEX karta_v ON karta (id_vorn)");
    const std::string headerInsert = table("aozak", schema::layout(schema::kAozak), headerFields);
    exec("CREATE INDEX aozak_czak ON aozak (czak)");
    int archiveFields = 0;
    table("_aozak", schema::layout(schema::kAozakArchive), archiveFields);
    exec("CREATE INDEX _aozak_czak ON _aozak (czak)");
    const std::string journalInsert = table("systzak", schema::layout(schema::kSystzak), journalFields);
    exec("CREATE INDEX systzak_czak ON systzak (czak)");

    exec("BEGIN");
    exec("INSERT INTO vzk VALUES ('S', 'P', 'Servis', 1, 63, 1, 0, 0, 0, 0, 0, 1, '110')");
    exec("INSERT INTO vzk VALUES ('S', 'Z', 'Servis bez slev', 1, 63, 2, 0, 0, 1, 0, 0, 1, '110')");
    exec("INSERT INTO zakazky VALUES (1, 0)");
    exec("INSERT INTO sazbydph VALUES (1, 21, ''), (2, 12, '')");
    exec("INSERT INTO doklrady VALUES (1, 'Servis', 0), (2, 'Servis bez slev', 0)");
    exec("INSERT INTO tf_smlouvy VALUES (1, 'FLOTILA', 'Flotila', 0)");
    for (int i = 0; i < o.customers; ++i) {
      const std::string z = std::to_string(1001 + i), v = std::to_string(6001 + i);
      exec("INSERT INTO zakaz_ev VALUES (" + z + ", 10, " + z + " + 10000, " + z + " + 20000, 'Zákazník " + z +
           "', '', '')");
      exec("INSERT INTO zakaz_ko VALUES (" + z + " + 10000, " + z + ", 'Zákazník " + z + "', 'Jan', '')");
      exec("INSERT INTO zakadr_d VALUES (" + z + " + 20000, " + z + ", '', 'Dlouhá 1', 'Praha')");
      exec("INSERT INTO zakaz_ts VALUES (" + z + " + 30000, " + z + " + 10000, 30, '+420 777 000 000')");
      exec("INSERT INTO zakaz_sk VALUES (" + z + ", 63, 'SERVIS')");
      exec("INSERT INTO vozid_ev VALUES (" + v + ", " + z + ", 63, 'Halde Tarn', 'TRN16', 'TMB" + v + "', '1A" + v +
           "', 0, '')");
    }
    exec("COMMIT");

    const char* readSql[] = {
        "SELECT * FROM vzk WHERE dzk_id = ?1 AND tzk_id = ?2",
        "SELECT * FROM zakaz_ev WHERE z_id = ?3",
        "SELECT * FROM zakaz_ko WHERE z_id = ?3",
        "SELECT * FROM zakadr_d WHERE z_id = ?3",
        "SELECT t.* FROM zakaz_ts t JOIN zakaz_ko k ON k.zk_id = t.zk_id WHERE k.z_id = ?3",
        "SELECT * FROM zakaz_sk WHERE z_id = ?3",
        "SELECT * FROM zakaz_zrs WHERE z_id = ?3",
        "SELECT * FROM vozid_ev WHERE v_id = ?4",
        "SELECT * FROM zakazky LIMIT 1",
        "SELECT dph_sazba FROM sazbydph WHERE dph_typ = 1",
        "SELECT dph_sazba FROM sazbydph WHERE dph_typ = 2",
        "SELECT dph_sazba FROM sazbydph WHERE dph_typ = 5",
    };
    for (const char* s : readSql) reads.push_back(prepare(s));
    const char* discountSql[] = {
        "SELECT s.* FROM tf_smlouvy s JOIN zakaz_ev z ON z.z_smlcis = s.s_kod WHERE z.z_id = ?3",
        "SELECT * FROM tf_smlouvy WHERE s_flags & 1",
        "SELECT * FROM karta WHERE id_vorn = ?3",
    };
    for (const char* s : discountSql) discountReads.push_back(prepare(s));
    series = prepare("SELECT czk_posl FROM doklrady WHERE czk_id = ?1");
    working = prepare("SELECT 1 FROM aozak WHERE czak = ?1");
    archive = prepare("SELECT 1 FROM _aozak WHERE czak = ?1");
    begin = prepare("BEGIN IMMEDIATE");
    commit = prepare("COMMIT");
    insertHeader = prepare(headerInsert);
    insertJournal = prepare(journalInsert);
    countNumber = prepare("SELECT COUNT(*) FROM aozak WHERE czak = ?1");
    storeSeries = prepare("UPDATE doklrady SET czk_posl = ?1 WHERE czk_id = ?2 AND czk_posl < ?1");
  }
  ~Raw() {
    for (auto* st : reads) sqlite3_finalize(st);
    for (auto* st : discountReads) sqlite3_finalize(st);
    for (auto* st : {begin, commit, insertHeader, insertJournal, storeSeries, countNumber, series, working, archive})
      sqlite3_finalize(st);
    sqlite3_close(db);
  }

  void step(sqlite3_stmt* st) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) sink += static_cast<std::size_t>(sqlite3_column_int64(st, 0) & 1);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    sqlite3_reset(st);
  }
  bool exists(sqlite3_stmt* st, const std::string& czak) {
    sqlite3_bind_text(st, 1, czak.data(), static_cast<int>(czak.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    return found;
  }

  void read(sqlite3_stmt* st, const Variant& variant, std::int64_t z, std::int64_t v) {
    sqlite3_bind_text(st, 1, variant.code, 1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, variant.code + 1, 1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 3, z);
    sqlite3_bind_int64(st, 4, v);
    bench::readAllRows(db, st, sink);
    sqlite3_reset(st);
  }

  NOINLINE void create(int i, const Options& o, int run, const Variant& variant) {
    const std::int64_t z = customerOf(i, o), v = vehicleOf(i, o);
    for (auto* st : reads) read(st, variant, z, v);
    if (variant.discounts)
      for (auto* st : discountReads) read(st, variant, z, v);
    // The number: the next one of the series that neither header table holds.
    sqlite3_bind_int64(series, 1, variant.series);
    sqlite3_step(series);
    std::int64_t next = sqlite3_column_int64(series, 0);
    sqlite3_reset(series);
    std::string czak;
    do {
      char b[16];
      std::snprintf(b, sizeof b, "%s%06d", variant.code, static_cast<int>(++next % 1000000));
      czak = b;
    } while (exists(working, czak) || exists(archive, czak));
    step(begin);
    const std::string name = surnameOf(z) + " Jan", objcis = "B" + std::to_string(run);
    const std::string plate = "1A" + std::to_string(v), vin = "TMB" + std::to_string(v);
    const auto& header = schema::layout(schema::kAozak);
    auto text = [&](sqlite3_stmt* st, const db::Layout& l, const char* field, const std::string& value) {
      sqlite3_bind_text(st, l.indexOf(field) + 1, value.c_str(), -1, SQLITE_TRANSIENT);
    };
    auto number = [&](sqlite3_stmt* st, const db::Layout& l, const char* field, double value) {
      sqlite3_bind_double(st, l.indexOf(field) + 1, value);
    };
    for (int f = 1; f <= headerFields; ++f) sqlite3_bind_null(insertHeader, f);
    text(insertHeader, header, "czak", czak);
    text(insertHeader, header, "avar", variant.code);
    number(insertHeader, header, "tzk_tzk", 1);
    number(insertHeader, header, "z_id", static_cast<double>(z));
    number(insertHeader, header, "k_id", static_cast<double>(z + 10000));
    text(insertHeader, header, "aobjed", name);
    text(insertHeader, header, "aobjed2", name);
    number(insertHeader, header, "v_id", static_cast<double>(v));
    text(insertHeader, header, "aspz", plate);
    text(insertHeader, header, "atypv", "Halde Tarn");
    text(insertHeader, header, "akaros", vin);
    text(insertHeader, header, "adatpr", "2026-03-10");
    text(insertHeader, header, "atimpr", "09:15:00");
    text(insertHeader, header, "atimdok", "16:00:00");
    text(insertHeader, header, "adatpv", "2026-03-10");
    number(insertHeader, header, "v_pristav", 1);
    number(insertHeader, header, "uzi_id_zal", 1);
    text(insertHeader, header, "aprevz", "Jana Dvořáková");
    text(insertHeader, header, "stredisko", "110");
    text(insertHeader, header, "objcis", objcis);
    number(insertHeader, header, "asazdph1", 21);
    number(insertHeader, header, "asazdph2", 12);
    step(insertHeader);
    sqlite3_clear_bindings(insertHeader);
    const auto& journal = schema::layout(schema::kSystzak);
    for (int f = 1; f <= journalFields; ++f) sqlite3_bind_null(insertJournal, f);
    text(insertJournal, journal, "czak", czak);
    text(insertJournal, journal, "datcas", "2026-03-10 09:15:00");
    number(insertJournal, journal, "akce", 1);
    number(insertJournal, journal, "uzi_id", 1);
    text(insertJournal, journal, "uzi_jmeno", "Jana Dvořáková");
    number(insertJournal, journal, "z_id", static_cast<double>(z));
    text(insertJournal, journal, "z_jmeno", name);
    text(insertJournal, journal, "f_jmeno", name);
    number(insertJournal, journal, "v_id", static_cast<double>(v));
    text(insertJournal, journal, "akaros", vin);
    text(insertJournal, journal, "aspz", plate);
    text(insertJournal, journal, "adatpr", "2026-03-10");
    step(insertJournal);
    sqlite3_clear_bindings(insertJournal);
    sqlite3_bind_text(countNumber, 1, czak.data(), 8, SQLITE_TRANSIENT);
    step(countNumber);
    sqlite3_bind_int64(storeSeries, 1, next);
    sqlite3_bind_int64(storeSeries, 2, variant.series);
    step(storeSeries);
    step(commit);
  }
};

NOINLINE double raw(Raw& r, const Options& o, int run, const Variant& variant) {
  auto t0 = Clock::now();
  for (int i = 0; i < o.orders; ++i) r.create(i, o, run, variant);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options o = parseArgs(argc, argv);
    fs::path root = fs::temp_directory_path() / ("create_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    {
      auto classes = std::make_shared<host::ClassRegistry>();
      host::framework::registerFrameworkClasses(*classes);
      host::framework::registerFrameworkServices(*classes);
      discount::registerEngineClasses(*classes);
      timeattendance::registerTimeAttendanceClasses(*classes);
      joborder::registerCreationClasses(*classes);
      host::HostParts parts;
      parts.goLn = std::make_shared<host::MessageLibrary>();
      parts.goEr = std::make_shared<host::ErrorHandler>();
      parts.classes = classes;
      parts.createTables = true;
      host::Host h = host::makeHost(root, parts);
      host::HostScope scope(h);
      h.goVC->set("uzi_id", 1).set("uzi_jmeno", "Jana Dvořáková");
      h.engine->session().setDeletedHidden(true);  // the host's SET DELETED ON
      populate(h.engine->session(), o);
      Raw r(root / "raw.sqlite", o);
      for (const Variant* variant : {&kWithDiscounts, &kWithoutDiscounts}) {
        double bestOurs = 1e300, bestRaw = 1e300;
        for (int run = 0; run < o.reps; ++run) {
          bestOurs = std::min(bestOurs, ours(o, run, *variant));
          bestRaw = std::min(bestRaw, raw(r, o, run, *variant));
        }
        const char* what = variant->discounts ? "with the discount search" : "on a variant without discounts";
        std::printf("creation %s: %.1f us per job order (%d job orders, %d runs)\n", what,
                    bestOurs * 1000 / o.orders, o.orders, o.reps);
        std::printf("raw SQLite %s: %.1f us per job order\n", what, bestRaw * 1000 / o.orders);
        std::printf("ratio joborder_create%s %.2f\n", variant->discounts ? "" : "_without_discounts",
                    bestOurs / bestRaw);
      }
    }
    if (!o.keep) fs::remove_all(root);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "create_bench: %s\n", e.what());
    return 1;
  }
}
