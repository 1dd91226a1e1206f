// The PRISM extract end to end against raw SQLite reading the same rows, and
// against a plain program that writes the same documents.
//
// A data root holds a month of invoiced job orders of brand 63 over two
// branches (each reports one variant), each with labour positions and issued
// parts, customers with a contact and an address, vehicles, users, stock of
// the brand in each branch's warehouse, and the settings of PRISM central.
// Three sides run on it, taking turns, the same number of times; the best
// time of each counts:
//
//   ours   the scheduled extract (prism_020, _is_scheduled and _create) with
//          the send guard of the maker's computers on, so that every document
//          is built, stripped and left in the outgoing folder, nothing
//          submitted;
//   raw    on a connection of its own to the engine's data file, the rows the documents are made of
//          - the month's headers with their users, their priced labour
//          positions, their issued parts with the stock items, the customers
//          with contact and address, the vehicles and the branches' stock -
//          every column of every row, writing nothing;
//   write  the same rows read as raw does, and from them one document per
//          job order of the same elements (the stock with each branch's
//          first one) built with pugixml, written to a temporary file and
//          renamed into a folder of its own, as the extract names them.
//
// Between runs the documents and state files are removed (outside the time).
// The extract runs again on a data root of a tenth of the job orders, for the
// growth of its time per document. Prints documents per second and
//
//   ratio prism_documents <ours / raw>
//   ratio prism_documents_vs_write <ours / write>
//   ratio prism_documents_growth <ours per document / the same at a tenth of the job orders>
//
// Options:
//   --orders N   invoiced job orders of the month over both branches (10000)
//   --items N    labour positions plus issued parts per job order (4)
//   --reps N     runs of each side (3)
//   --keep       keep the temporary folders
#include <sqlite3.h>

#include "bench_common.h"
#include "reports/prism/classes.h"
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

// Keeps every marked function a call of its own, so the work of each side is not merged into the
// lambda that times it and shows under its own name in a profile.
#define NOINLINE [[gnu::noinline]]

using Options = bench::RunOptions;

// First and last day of the month, both inclusive. The loader puts each invoice date at kFrom plus
// 0 to 30 days, which ends exactly on kTo, and measure sets the clock to kTo. The file names in
// RawWriter::write repeat that day as a literal, so changing the month means changing them too.
const Date kFrom = Date::ymd(2026, 3, 1);
const Date kTo = Date::ymd(2026, 3, 31);
// Job orders cycle through customers and vehicles: job order i takes customer 1 + i % 400 and
// vehicle 1 + i % 800. With more orders than that, the same customer and vehicle rows are read
// again and again.
constexpr int kCustomers = 400;
constexpr int kVehicles = 800;

// Pads to six digits, so number("S1", 42) gives "S1000042". The fixed width makes text order equal
// to numeric order up to 999999, which the sort by czak in writeAll relies on.
std::string number(const char* prefix, int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
  return buf;
}

// ------------------------------------------------------------------ data

struct Loader {
  // Borrowed from the host's engine; the session must outlive the loader.
  db::DataSession& ds;
  // One counter for aotext, aopozice and skarty, so an id is not repeated between these three
  // tables.
  int nextId = 1;

  // Starts from a blank record, so fields not named here keep the blank the table gives them. The
  // table must already be open under this alias; fill opens them all before its first row.
  void row(const char* table, std::initializer_list<std::pair<std::string_view, Value>> fields) {
    auto& wa = ds.area(table);
    auto b = wa.blankBag();
    for (const auto& [name, value] : fields) b->set(name, value);
    wa.append(*b);
  }

  // Loads the whole data root in one transaction. The values are computed from the loop counters,
  // with nothing random, so two runs with the same options get the same rows and their times can
  // be compared.
  void fill(int orders, int items) {
    const char* tables[] = {"system\\sysfma_d", schema::kBrandSettings063, schema::kPrismVariants063,
                            schema::kPrismCategories063, schema::kPrismAccounts063, schema::kSklady, schema::kSklad,
                            schema::kUsersTable, "zakaznik\\zakaz_ev", "zakaznik\\zakaz_ko", "zakaznik\\zakadr_d",
                            "zakaznik\\zakaz_ts", "vozidla\\vozid_ev", schema::kAozak, schema::kAopozice,
                            schema::kSkarty, schema::kAotext, "servis\\free\\zakazky"};
    // Tables are opened by path and addressed afterwards by the last part of it, for example
    // sysfma_d for system\sysfma_d.
    for (const char* t : tables) ds.use(t, {}, {.select = false});
    ds.begin();
    row("zakazky", {{"z_sazbame", 450.0}});
    // The number f serves as branch, as warehouse and as the last digit of dealer and variant:
    // branch 2 has warehouse 2, dealer D002 and variant S2. RawWriter depends on this when it
    // looks up stock and filters job orders by branch.
    for (int f = 1; f <= 2; ++f) {
      row("sysfma_d", {{"f_id", f}, {"f_nazev", "Autoservis pobočka " + std::to_string(f)}});
      row("nast_063", {{"f_id", f}, {"p_cislod", "D00" + std::to_string(f)}});
      row("prism_var_063", {{"var", "S" + std::to_string(f)}, {"f_id", f}, {"typ", 1}});
      // Categories 1 to 5 cover every value of bkods the positions get below, 1 + p % 5.
      for (int cat = 1; cat <= 5; ++cat) row("prism_kat_063", {{"p_id", cat}, {"f_id", f}, {"typ", cat}});
      row("sklady", {{"sklad_id", f}});
      // The two account rows match the two values of sanal among the stock items, 100 and 400, so
      // each stock item has an account row in its own warehouse.
      row("prism_sucty_063", {{"sklad_id", f}, {"sucet", "132"}, {"sanal", "100"}, {"f_id", f}, {"typ", 1}});
      row("prism_sucty_063", {{"sklad_id", f}, {"sucet", "132"}, {"sanal", "400"}, {"f_id", f}, {"typ", 4}});
      // Item ids are 1000 to 1199 in warehouse 1 and 2000 to 2199 in warehouse 2, so they don't
      // collide, while the part numbers are the same in both. The quantity i % 7 is zero for 29 of
      // the 200 items, and the stock statement of kRaw drops those: 171 remain per warehouse.
      for (int i = 0; i < 200; ++i)
        row("sklad", {{"poloz_id", f * 1000 + i},
                      {"sklad_id", f},
                      {"znac_id", 63},
                      {"sjkpov", "XC0" + std::to_string(698000 + i)},
                      {"sucet", "132"},
                      {"sanal", i % 10 == 0 ? "400" : "100"},
                      {"skusy", static_cast<double>(i % 7)},
                      {"sdatum", kFrom - i % 90},
                      {"tdatum", kFrom - i % 60},
                      {"scena", Money::fromDouble(100 + i)}});
    }
    // Twenty users, matching uzi_id_uza of the job orders, which is 1 + i % 20; the join to users
    // finds a row for each header.
    for (int u = 1; u <= 20; ++u)
      row("uzivev_d", {{"uzi_id", u}, {"uzi_jmeno", "Technik " + std::to_string(u)}, {"uzi_uzjm", "tech" + std::to_string(u)}});
    // A customer's contact, address and phone rows share the id c * 10, and z_hkoid and z_aproid
    // point to them. There is one row of each per customer, so the joins in kRaw give one row per
    // job order; a second phone row would double the rows of that customer.
    for (int c = 1; c <= kCustomers; ++c) {
      // Every third customer is a firm with a tax number and a firm name, for example customer 3
      // with CZ25000003. The others leave both empty, so both ways of building the name in
      // RawWriter::write are used.
      const bool person = c % 3 != 0;
      row("zakaz_ev", {{"z_id", c}, {"z_pf", person ? 10 : 20}, {"z_hkoid", c * 10}, {"z_aproid", c * 10},
                       {"z_dic", person ? "" : "CZ" + std::to_string(25000000 + c)}});
      row("zakaz_ko", {{"zk_id", c * 10}, {"z_id", c}, {"zk_prijmeni", "Novák" + std::to_string(c)},
                       {"zk_jmeno1", "Jan"}, {"zk_titul1", c % 5 == 0 ? "Ing." : ""}});
      row("zakadr_d", {{"za_id", c * 10}, {"z_id", c}, {"za_firma1", person ? "" : "Doprava " + std::to_string(c) + " s.r.o."},
                       {"za_ulice1", "Hlavní " + std::to_string(c)}, {"za_misto", "Příbram"}, {"za_psc", "261 01"}});
      row("zakaz_ts", {{"zs_id", c * 10}, {"zk_id", c * 10}, {"zs_typ", 30}, {"zs_spoj", "+420 603 " + std::to_string(100000 + c)}});
    }
    // Eight letters and digits plus a nine-digit number give a vehicle number of 17 characters.
    // The month 1 + v % 12 stays within 1 to 12.
    for (int v = 1; v <= kVehicles; ++v)
      row("vozid_ev", {{"v_id", v}, {"v_z_id", 1 + v % kCustomers}, {"v_spz", "1AB" + std::to_string(1000 + v)},
                       {"v_vin", "XXBJJ7NE" + std::to_string(100000000 + v)}, {"v_vyrobce", "Bryn Halde"},
                       {"v_model", "Halde 5"}, {"v_dat_prod", Date::ymd(2020, 1 + v % 12, 1)}});
    // An odd count gives the extra item to the parts: 5 items are 2 positions and 3 parts.
    const int positions = items / 2;
    for (int i = 0; i < orders; ++i) {
      // Even i goes to branch 1 and odd i to branch 2, so the branches get equal shares, or branch
      // 1 gets one more.
      const int f = 1 + i % 2;
      // The counter runs on through both branches: the first numbers are S1000000, S2000001 and
      // S1000002.
      const std::string czak = number(f == 1 ? "S1" : "S2", i);
      const int customer = 1 + i % kCustomers;
      // The invoice date cycles through the 31 days of March, so every job order falls inside the
      // month. The check at the end of measure needs that, since it expects exactly one document
      // per job order.
      row("aozak", {{"aozak_id", i + 1}, {"czak", czak}, {"avar", "S" + std::to_string(f)}, {"tzk_tzk", 1},
                    {"z_id", customer}, {"v_id", 1 + i % kVehicles}, {"atypz", "H"}, {"uzi_id_uza", 1 + i % 20},
                    {"aprevz", "Technik " + std::to_string(1 + i % 20)}, {"adatpr", kFrom + i % 31},
                    {"adatfa", kFrom + i % 31}, {"atachom", std::to_string(10000 + i)},
                    {"akoncena", Money::fromDouble(2500 + i % 5000)}, {"aprac1", Money::fromDouble(1500)},
                    {"amate1", Money::fromDouble(1000)}, {"djm", Money::fromDouble(35)}});
      row("aotext", {{"id", nextId++}, {"czak", czak}, {"typ_textu", 0}, {"t_poloz", "Pravidelná servisní prohlídka"}});
      // The prices of a position agree with each other: 1.5 hours at 950 are 1425, and 10 % off
      // leaves 1282.5. A kulcc other than zero is what lets the row through the filter in kRaw.
      for (int p = 0; p < positions; ++p)
        row("aopozice", {{"id", nextId++}, {"czak", czak}, {"bpol", "0" + std::to_string(11000 + p * 17)},
                         {"btext1", "Servisní práce " + std::to_string(p)}, {"bkods", 1 + p % 5}, {"casova", 1},
                         {"prevod", 1.0}, {"bskut", 1.5}, {"bskutm", 1.2}, {"kulcc", 1.0},
                         {"bhodc", Money::fromDouble(950)}, {"bscnc", Money::fromDouble(1425)},
                         {"bkcnc", Money::fromDouble(1282.5)}, {"bslevc", 10.0}});
      // Parts come from the branch's own warehouse and wrap round its 200 items. Job order 199 is
      // in branch 2, so its part s = 2 is (199 + 2) % 200 = 1, item 2001 with number XC0698001.
      // The issued quantity is stored as -1; RawWriter turns the sign.
      for (int s = positions; s < items; ++s)
        row("skarty", {{"id", nextId++}, {"czak", czak}, {"sklad_id", f}, {"poloz_id", f * 1000 + (i + s) % 200},
                       {"sjkpov", "XC0" + std::to_string(698000 + (i + s) % 200)}, {"spocet", -1.0},
                       {"scena", Money::fromDouble(410)}, {"sbcena", Money::fromDouble(700)},
                       {"skcenac", Money::fromDouble(620)}, {"kulcc", 1.0}});
    }
    // The transaction ends before the tables are closed, so the rows are stored when measure opens
    // its second connection to read them.
    ds.end();
    for (const auto& a : ds.aliases()) ds.close(a);
  }
};

// ------------------------------------------------------------------- raw

// A statement with the month's first and last day bound to ?1 and ?2 when it has them.
sqlite3_stmt* prepareMonth(sqlite3* db, const char* sql, const std::string& from, const std::string& to) {
  // Stays null if the prepare fails, so the throw below leaves nothing to finalize. On success the
  // caller owns the statement and has to finalize it.
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  // The stock statement has no parameters and is left unbound; the others use both.
  if (sqlite3_bind_parameter_count(st) >= 2) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. Both strings must
    // therefore stay alive and unchanged until the statement is finalized, which holds for the
    // callers because they finalize before they return.
    sqlite3_bind_text(st, 1, from.data(), static_cast<int>(from.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, to.data(), static_cast<int>(to.size()), SQLITE_STATIC);
  }
  return st;
}

// Runs one statement to its end and drops the values. The number of rows is the result; the number
// of bytes only goes to the sink.
NOINLINE std::size_t readAll(sqlite3* db, const char* sql, const std::string& from, const std::string& to) {
  sqlite3_stmt* st = prepareMonth(db, sql, from, to);
  std::size_t rows = 0, bytes = 0;
  rows = bench::readAllRows(db, st, bytes);
  sqlite3_finalize(st);
  // Writing the byte count to a volatile keeps the result of the reading in use, so the compiler
  // can't treat it as dead work.
  static volatile std::size_t sink = 0;
  sink = sink + bytes;
  return rows;
}

// Joined to the neighbouring string literals at compile time. It uses ?1 and ?2 again, so a
// statement that contains it still takes just the two month bounds.
#define MONTH_ "(SELECT czak FROM \"servis/zakazky/aozak\" WHERE adatfa BETWEEN ?1 AND ?2)"

// The order is fixed: RawWriter stores the result of statement i in t_[i] and addresses it by
// number, 0 headers, 1 positions, 2 parts, 3 texts, 4 customers, 5 vehicles, 6 stock. The customer
// and vehicle statements start from the headers, so they return one row per job order and repeat a
// customer who has several. A new statement belongs at the end, or the numbers in write must
// follow.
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
  // The two texts are bound without a copy, so they are held here until the last statement has
  // finished.
  const std::string from = kFrom.iso(), to = kTo.iso();
  std::size_t rows = 0;
  for (const char* sql : kRaw) rows += readAll(db, sql, from, to);
  return rows;
}

// ----------------------------------------------------------------- write

// The rows of one statement, every column as text (numbers as the extract
// writes them, texts without trailing blanks).
struct RawTable {
  // Runs parallel to every row: names[i] is the column of row[i].
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
  // The first column of that name.
  std::size_t col(std::string_view name) const {
    // Joined results repeat names. In the customer statement z_id comes from several tables, and
    // the first one is that of zakaz_ev, which the inner join guarantees to be there, while a
    // left-joined one could be NULL.
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    // A misspelt or missing column stops the benchmark instead of silently dropping an element
    // from the documents.
    throw std::runtime_error("no column " + std::string(name));
  }
};

// Fifteen significant digits hide binary rounding and leave out trailing zeros: 1282.5 gives
// "1282.5", 620.0 gives "620", and a sum like 0.1 + 0.2 gives "0.3".
std::string numberText(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

// An empty text, which is how readTable stores NULL, counts as 0.
double num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Copies the complete result into memory, so the statement is finished before any document is
// built.
NOINLINE RawTable readTable(sqlite3* db, const char* sql, const std::string& from, const std::string& to) {
  sqlite3_stmt* st = prepareMonth(db, sql, from, to);
  RawTable t;
  const int n = sqlite3_column_count(st);
  for (int i = 0; i < n; ++i) t.names.emplace_back(sqlite3_column_name(st, i));
  // Declared outside the loop because its last value tells a normal end from an error after the
  // statement has been finalized.
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    // The row starts as n empty strings, so a value the switch doesn't handle is already in place
    // as empty text.
    auto& row = t.rows.emplace_back(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      // SQLite types each value and not the column, so the same column can hold an integer in one
      // row and a float in the next. The type is therefore asked for every cell.
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER: row[i] = std::to_string(sqlite3_column_int64(st, i)); break;
        case SQLITE_FLOAT: row[i] = numberText(sqlite3_column_double(st, i)); break;
        // The text is copied because SQLite's pointer is only valid until the next step or
        // finalize. Trailing blanks go, so a value of blanks alone becomes empty and its element
        // is left out.
        case SQLITE_TEXT: {
          std::string v(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                        static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
          while (!v.empty() && v.back() == ' ') v.pop_back();
          row[i] = std::move(v);
          break;
        }
        // NULL and blobs stay empty.
        default: break;
      }
    }
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  return t;
}

// Rows of a table by the text of one column, in their order.
using RowIndex = std::map<std::string, std::vector<const std::vector<std::string>*>>;
// The index holds pointers into t.rows. The table must outlive it and must not gain or lose rows
// while it is in use. An empty column value is a key like the others.
RowIndex indexBy(const RawTable& t, std::string_view column) {
  RowIndex idx;
  const std::size_t c = t.col(column);
  for (const auto& r : t.rows) idx[r[c]].push_back(&r);
  return idx;
}

// The documents of the month, one per job order, from the raw rows.
class RawWriter {
 public:
  // Reads all seven results first and indexes them afterwards, since the indexes point into t_. A
  // copy of this object would still point at the rows of the original, so it is used in place, as
  // rawWrite does.
  RawWriter(sqlite3* db, fs::path folder) : folder_(std::move(folder)) {
    const std::string from = kFrom.iso(), to = kTo.iso();
    for (std::size_t i = 0; i < std::size(kRaw); ++i) t_[i] = readTable(db, kRaw[i], from, to);
    positions_ = indexBy(t_[1], "czak");
    parts_ = indexBy(t_[2], "czak");
    texts_ = indexBy(t_[3], "czak");
    // The customer rows repeat per job order: with 10000 job orders and 400 customers there are 25
    // equal rows under each key, and first takes one of them. Vehicles behave the same way.
    customers_ = indexBy(t_[4], "z_id");
    vehicles_ = indexBy(t_[5], "v_id");
    // The keys are the warehouse numbers as text, "1" and "2", the same strings writeAll uses for
    // the branches.
    stock_ = indexBy(t_[6], "sklad_id");
  }

  // Goes through the sorted job orders once per branch. The sequence does not restart at the
  // second branch: with four job orders, branch 1 gets 1 and 2, branch 2 gets 3 and 4. Returns the
  // number of documents, which measure compares with the number of job orders.
  std::size_t writeAll() {
    const RawTable& h = t_[0];
    const std::size_t czak = h.col("czak"), avar = h.col("avar"), fa = h.col("adatfa");
    // Pointers are sorted, so the rows themselves stay where they are.
    std::vector<const std::vector<std::string>*> orders;
    for (const auto& r : h.rows) orders.push_back(&r);
    // By invoice date and then by job order number, both compared as text; std::tie compares
    // references without copying the strings.
    std::stable_sort(orders.begin(), orders.end(), [&](auto* a, auto* b) {
      return std::tie((*a)[fa], (*a)[czak]) < std::tie((*b)[fa], (*b)[czak]);
    });
    std::size_t written = 0;
    int sequence = 0;
    for (const char* branch : {"1", "2"}) {
      // Set anew for each branch and cleared after its first document, so the stock is written
      // once per branch however many job orders it has.
      bool stock = true;
      for (auto* o : orders) {
        // The filter comes before the sequence is raised, so job orders of the other branch leave
        // no gap in the numbers.
        if ((*o)[avar] != std::string("S") + branch) continue;
        write(*o, branch, ++sequence, stock);
        stock = false;
        ++written;
      }
    }
    return written;
  }

 private:
  using Row = std::vector<std::string>;
  // An empty value adds no element at all. pugixml copies name and value, so temporary strings can
  // be passed.
  static void text(pugi::xml_node parent, const char* name, const std::string& value) {
    if (!value.empty()) parent.append_child(name).text().set(value.c_str());
  }
  // The number must be that of the statement the row came from; with another one the column's
  // position would be looked up in the wrong list of names.
  const std::string& at(const Row& r, std::size_t table, std::string_view column) const {
    return r[t_[table].col(column)];
  }
  // Returns null for an unknown key. A key that exists has at least one row, because indexBy
  // creates it only when adding one, so front is valid.
  static const Row* first(const RowIndex& idx, const std::string& key) {
    auto it = idx.find(key);
    return it == idx.end() ? nullptr : it->second.front();
  }
  // An unknown key gives one shared empty list, so the callers can loop over the result without a
  // check.
  static const std::vector<const Row*>& all(const RowIndex& idx, const std::string& key) {
    static const std::vector<const Row*> none;
    auto it = idx.find(key);
    return it == idx.end() ? none : it->second;
  }

  // Builds one document in memory and stores it. Elements are appended at the end of their parent,
  // so the order of the calls below is the order of the elements in the file.
  NOINLINE void write(const Row& o, const char* branch, int sequence, bool stock) {
    const std::string czak = at(o, 0, "czak"), seq = std::to_string(sequence);
    const std::string dealer = std::string("D00") + branch;
    pugi::xml_document doc;
    // Added by hand for the standalone attribute. pugixml writes a declaration of its own only
    // when the document has none, so it doesn't appear twice.
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    auto root = doc.append_child("DMSextract");
    root.append_attribute("Source") = ("_" + dealer).c_str();
    root.append_attribute("Sequence") = seq.c_str();
    root.append_attribute("DMSVendor") = "Vorn s.r.o.";
    root.append_attribute("DMSProductName") = "Movar";
    root.append_attribute("DMSVersion") = "0.1.0.0";
    root.append_attribute("DMSNotes") = "";
    auto site = root.append_child("Site");
    site.append_attribute("Sequence") = seq.c_str();
    text(site, "Country", "CZ");
    text(site, "Currency", "CZK");
    text(site, "Franchise", "BRYN HALDE");
    text(site, "FranchiseCode", dealer);

    auto inv = site.append_child("Transactions").append_child("Invoice");
    // The document number is filled with zeros to nine digits behind uct_objekt: "1234" becomes
    // "000001234". The min keeps the count from going below zero and wrapping round when the
    // number has more than nine digits.
    std::string doclad = at(o, 0, "id_doklad");
    text(inv, "Id", at(o, 0, "uct_objekt") + std::string(9 - std::min<std::size_t>(9, doclad.size()), '0') + doclad);
    text(inv, "Date", at(o, 0, "adatfa"));
    text(inv, "Type", "WorkshopCash");
    // The element and its account are written even when the customer is not found; only the
    // details depend on the lookup.
    auto cust = inv.append_child("Customer");
    text(cust, "Account", at(o, 0, "z_id"));
    if (const Row* c = first(customers_, at(o, 0, "z_id"))) {
      text(cust, "Type", "Nezařazení");
      const std::string firm = at(*c, 4, "za_firma1");
      text(cust, "VATNumber", at(*c, 4, "z_dic"));
      // A firm goes by its firm name, a person by surname and first name, such as "Novák1 Jan".
      text(cust, "Name", firm.empty() ? at(*c, 4, "zk_prijmeni") + " " + at(*c, 4, "zk_jmeno1") : firm);
      auto addr = cust.append_child("Address");
      text(addr, "AddressLine", at(*c, 4, "za_ulice1"));
      text(addr, "AddressLine", at(*c, 4, "za_misto"));
      text(cust, "Postcode", at(*c, 4, "za_psc"));
      text(cust, "useForMarketing", "N");
    }
    text(inv, "Employee", at(o, 0, "aprevz"));
    text(inv, "OrderRef", czak);
    // Added before the lookup, so a job order without a known vehicle still gets an empty element.
    auto veh = inv.append_child("Vehicle");
    if (const Row* v = first(vehicles_, at(o, 0, "v_id"))) {
      text(veh, "Registration", at(*v, 5, "v_spz"));
      text(veh, "VIN", at(*v, 5, "v_vin"));
      text(veh, "Manufacturer", "BRYN HALDE");
      text(veh, "Model", at(*v, 5, "v_model"));
      text(veh.append_child("Odometer"), "Kilometres", at(o, 0, "atachom"));
      text(veh, "RegDate", at(*v, 5, "v_dat_prod"));
      veh.append_child("VehicleUser").append_child("IdentityWithheld");
      veh.append_child("VehicleOwner").append_child("SeeVehicleUser");
    }
    text(inv, "JobReference", czak);
    // Summed while the lines are written, for the summary below. With the default four items, two
    // parts at 620 make 1240 and two positions at 1282.5 make 2565.
    double parts = 0, labour = 0;
    for (const Row* p : all(parts_, czak)) {
      auto line = inv.append_child("PartsInvoiceLine");
      text(line, "Type", "invoice");
      text(line, "PartNumber", at(*p, 2, "sjkpov"));
      text(line, "FranchiseName", "BRYN HALDE");
      text(line, "IsFranchise", "1");
      // Issues are stored as negative quantities, so the stored -1 is written as 1.
      text(line, "Quantity", numberText(-num(at(*p, 2, "spocet"))));
      text(line, "TotalCost", at(*p, 2, "scena"));
      text(line, "TotalPrice", at(*p, 2, "skcenac"));
      text(line, "TotalListPrice", at(*p, 2, "sbcena"));
      parts += num(at(*p, 2, "skcenac"));
    }
    // Only the first position in the order read is marked as the main operation.
    bool main = true;
    for (const Row* p : all(positions_, czak)) {
      auto line = inv.append_child("ServiceInvoiceLine");
      text(line, "Type", "invoice");
      text(line, "Code", at(*p, 1, "bpol"));
      text(line, "Description", at(*p, 1, "btext1"));
      text(line, "Quantity", at(*p, 1, "bskut"));
      text(line, "TotalCost", at(*p, 1, "bhodc"));
      text(line, "TotalPrice", at(*p, 1, "bkcnc"));
      text(line, "TotalListPrice", at(*p, 1, "bscnc"));
      text(line, "MainOperation", main ? "Y" : "N");
      main = false;
      labour += num(at(*p, 1, "bkcnc"));
    }
    auto sum = inv.append_child("InvoiceSummary");
    // The total is taken from the header, while the subtotals for labour and parts come from the
    // lines written above.
    text(sum, "InvoiceTotal", at(o, 0, "akoncena"));
    text(sum, "SubtotalLabourWkshp", numberText(labour));
    // The text "0" is not empty, so these elements do appear in the document.
    for (const char* zero : {"SubtotalLabourBody", "SubtotalLabourPaint", "SubtotalPaintMaterial"}) text(sum, zero, "0");
    text(sum, "SubtotalParts", numberText(parts));
    text(sum, "SubtotalSubcontract", "0");

    auto ro = site.append_child("RepairOrders").append_child("RepairOrder");
    text(ro, "Id", czak);
    text(ro, "StartDate", at(o, 0, "adatpr"));
    text(ro, "EndDate", at(o, 0, "adatfa"));
    text(ro, "Employee", at(o, 0, "aprevz"));
    // Second pass over the same positions, this time as work records without prices.
    for (const Row* p : all(positions_, czak)) {
      auto rec = ro.append_child("LabourRecord");
      text(rec, "Type", "R");
      text(rec, "IsMechanical", "1");
      text(rec, "IsElectrical", "0");
      text(rec, "IsBodyShop", "0");
      text(rec, "Code", at(*p, 1, "bpol"));
      text(rec, "Quantity", at(*p, 1, "bskut"));
    }
    std::string description;
    // Each text is followed by the separator, the last one too. A job order without texts gives an
    // empty description and so no element.
    for (const Row* t : all(texts_, czak)) description += at(*t, 3, "t_poloz") + "||";
    text(ro, "Description", description);

    if (stock) {
      auto stk = site.append_child("PartsStk");
      text(stk, "Date", kTo.iso());
      text(stk, "FranchiseName", "BRYN HALDE");
      text(stk, "Warehouse", branch);
      // The branch name serves as warehouse key, which works because the loader gives both the
      // same number. This adds 171 items to the first document of each branch, which is therefore
      // far larger than the rest.
      for (const Row* k : all(stock_, branch)) {
        auto pt = stk.append_child("PtStk");
        text(pt, "Num", at(*k, 6, "sjkpov"));
        text(pt, "Qty", at(*k, 6, "skusy"));
        text(pt, "LastOutDate", at(*k, 6, "sdatum"));
        text(pt, "LastInDate", at(*k, 6, "tdatum"));
        text(pt, "UnitCost", at(*k, 6, "scena"));
      }
    }

    // Gives for example D001_20260331_220000_1.XML. Day and time are those of the fixed clock in
    // measure, and the sequence keeps the names of one run apart.
    const fs::path file = folder_ / (dealer + "_20260331_220000_" + seq + ".XML");
    fs::path tmp = file;
    // The temporary file lies in the same folder, so the rename below stays within one file system
    // and needs no copying.
    tmp += ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
      // Closed before the check, since buffered data may only fail to be written at this point.
      out.close();
      if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    // The final name appears only once the file is complete.
    fs::rename(tmp, file);
  }

  fs::path folder_;
  // One table per statement of kRaw, in the same order.
  RawTable t_[std::size(kRaw)];
  // These point into the rows of t_, so t_ must not change after the constructor.
  RowIndex positions_, parts_, texts_, customers_, vehicles_, stock_;
};

// The constructor reads the rows, so this side's time covers reading, indexing and writing.
NOINLINE std::size_t rawWrite(sqlite3* db, const fs::path& folder) {
  RawWriter w(db, folder);
  return w.writeAll();
}

// ---------------------------------------------------------------- ours

// The work folder's documents and state files, so that the next run is due
// and numbers its documents from 1 again.
void resetWorkFolder(const fs::path& folder) {
  // With an error code the calls don't throw when a file is missing, as is the case before the
  // first run.
  std::error_code ec;
  fs::remove_all(folder / "XML", ec);
  for (const char* f : {"Prism_063_last.txt", "Prism_063_0001.txt", "Prism_063_0002.txt",
                        "Prism_sequence_063_0001.txt", "Prism_sequence_063_0002.txt", "Prism_063.log"})
    fs::remove(folder / f, ec);
}

// One full extract with a new job object, in the order of a scheduled run: first the question
// whether it is due, then the creation. Any failure throws, so a broken run can't pass as a fast
// one.
NOINLINE std::size_t ourRun(const fs::path& folder) {
  reports::prism::prism_020 job;
  if (!job._is_scheduled(Value(63))) throw std::runtime_error("extract not due: " + job.cErrorMessage);
  if (job._create(Value(63)) != 1) throw std::runtime_error("extract: " + job.cErrorMessage);
  // Checked apart from the return value, so that single failed documents are noticed as well.
  if (job.iCountAll_failed != 0) throw std::runtime_error("extract: documents failed: " + job.cErrorMessage);
  std::size_t documents = 0;
  // Counts what really lies in the folder instead of relying on the job's own counters. The
  // counting is part of the timed run.
  for (const auto& e : fs::directory_iterator(folder / "XML"))
    if (e.is_regular_file()) ++documents;
  return documents;
}

// Looks only at files directly in the folder; main divides the sum by the number of documents for
// the average size.
std::uintmax_t folderBytes(const fs::path& folder) {
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) bytes += e.file_size();
  return bytes;
}

// The best times of the sides on a data root of `orders` job orders.
struct Measured {
  // Milliseconds. The huge start value loses against the first run in std::min; raw and write keep
  // it when measure runs without the other sides.
  double ours = 1e300, raw = 1e300, write = 1e300;
  std::size_t documents = 0, rawRows = 0, written = 0;
  std::uintmax_t ourBytes = 0, writtenBytes = 0;
};

// Builds a data root of its own, runs the sides and checks the number of documents. With others
// false only the extract runs, which is all the growth figure needs.
Measured measure(const Options& opts, int orders, bool others) {
  // The process id and the size are part of the name, so parallel benchmarks and the two sizes of
  // one run use different folders.
  const fs::path root =
      fs::temp_directory_path() / ("prism_bench_" + std::to_string(::getpid()) + "_" + std::to_string(orders));
  fs::remove_all(root);
  fs::create_directories(root);
  // Lives outside the block, at whose end the raw connection and the host are destroyed. That way
  // nothing holds the database open when the root is removed.
  Measured m;
  {
    auto classes = std::make_shared<host::ClassRegistry>();
    host::framework::registerFrameworkClasses(*classes);
    host::framework::registerFrameworkServices(*classes);
    frame::registerFrameClasses(*classes);
    reports::prism::registerPrismClasses(*classes);
    host::HostParts parts;
    parts.goLn = std::make_shared<host::MessageLibrary>();
    parts.goEr = std::make_shared<host::ErrorHandler>();
    parts.classes = classes;
    // A fixed time, 31 March at 22:00, makes each run see the same day, with the whole loaded
    // month behind it.
    parts.clock = std::make_shared<host::ManualClock>(db::DateTime::of(kTo, 22, 0, 0));
    parts.createTables = true;
    host::Host h = host::makeHost(root, parts);
    // Has to stay alive around all runs, because the job in ourRun is created without being handed
    // a host.
    host::HostScope scope(h);
    h.goVC->set("cVersion", "1.1806.35");
    auto& ds = h.engine->session();
    Loader{ds}.fill(orders, opts.items);
    const fs::path folder = fs::path(h.goVC->cfn_systemroot()) / "106" / "Prism_063";
    fs::create_directories(folder);
    {
      // Holds the first day of the month. resetWorkFolder leaves this file alone, so writing it
      // once is enough for all runs.
      std::FILE* f = std::fopen((folder / "Prism_063_min.txt").c_str(), "wb");
      if (!f) throw std::runtime_error("start-date file");
      std::string d = host::dtoc(kFrom);
      std::fwrite(d.data(), 1, d.size(), f);
      std::fclose(f);
    }
    const fs::path written = root / "written";
    // Opened after the load, so the rows are already committed. It takes over the engine's busy
    // timeout, which makes it wait for a lock as long as the engine would.
    host::db::SqliteConn rawConn(h.engine->databaseFile(), h.engine->options().busyTimeoutMs);
    sqlite3* conn = rawConn.db();
    for (int r = 0; r < opts.reps; ++r) {
      resetWorkFolder(folder);
      m.ours = std::min(m.ours, bench::timeOnce([&] { m.documents = ourRun(folder); }));
      // The small data root only serves the growth figure, so the other sides are skipped there.
      if (!others) continue;
      m.raw = std::min(m.raw, bench::timeOnce([&] { m.rawRows = rawRead(conn); }));
      // The folder is emptied before the timed part, so no run writes over the files of the one
      // before.
      fs::remove_all(written);
      fs::create_directories(written);
      m.write = std::min(m.write, bench::timeOnce([&] { m.written = rawWrite(conn, written); }));
    }
    // The documents of the last run are still there, because the cleaning happens at the start of
    // a run and not at its end.
    m.ourBytes = folderBytes(folder / "XML");
    if (others) m.writtenBytes = folderBytes(written);
  }
  if (!opts.keep) fs::remove_all(root);
  // Without the other sides the number of extract documents stands in both places, so the loop
  // works for both cases.
  for (std::size_t n : {m.documents, others ? m.written : m.documents})
    if (n != static_cast<std::size_t>(orders))
      throw std::runtime_error("expected " + std::to_string(orders) + " documents, got " + std::to_string(n));
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The defaults in order: 10000 job orders, 4 items each, 3 runs, folders not kept.
    const Options opts = bench::parseRunOptions(argc, argv, {10000, 4, 3, false});
    // Documents are built and kept, never submitted.
    ::setenv("COMPUTERNAME", "VORN-BENCH", 1);
    // At least one job order: --orders 5 would otherwise give 5 / 10 = 0 and a division by zero
    // documents below.
    const int small = std::max(1, opts.orders / 10);
    const Measured big = measure(opts, opts.orders, true);
    const Measured tenth = measure(opts, small, false);
    // Milliseconds per document at both sizes. If 10000 take 2000 ms and 1000 take 200 ms, both
    // are 0.2 and the growth is 1.00; a value above 1 means the cost per document rises with the
    // number of job orders. Fixed costs and the stock, written once per branch, weigh more on the
    // small size and pull the figure down.
    const double perDoc = big.ours / big.documents, perDocSmall = tenth.ours / tenth.documents;
    std::printf("PRISM extract of %d job orders (%d items each) over 2 branches: %zu documents (%.0f bytes each), "
                "%.1f ms, %.0f documents per second\n",
                opts.orders, opts.items, big.documents, static_cast<double>(big.ourBytes) / big.documents, big.ours,
                big.documents * 1000.0 / big.ours);
    std::printf("raw SQLite reading the same rows: %zu rows, %.1f ms\n", big.rawRows, big.raw);
    std::printf("pugixml writing the same documents from those rows: %zu documents (%.0f bytes each), %.1f ms\n",
                big.written, static_cast<double>(big.writtenBytes) / big.written, big.write);
    std::printf("PRISM extract of %d job orders: %.3f ms per document, of %d: %.3f ms per document\n", opts.orders,
                perDoc, small, perDocSmall);
    // A value above 1 means the extract is slower than the side it is divided by.
    std::printf("ratio prism_documents %.2f\n", big.ours / big.raw);
    std::printf("ratio prism_documents_vs_write %.2f\n", big.ours / big.write);
    std::printf("ratio prism_documents_growth %.2f\n", perDoc / perDocSmall);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prism_bench: %s\n", e.what());
    return 1;
  }
}
