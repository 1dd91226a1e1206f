// The brand data extract end to end into its Czech files, against raw
// SQLite reading the same rows and writing the same bytes with plain stdio.
//
// A data root holds a month of invoiced job orders of brand 63 over two
// branches (each job order with labour positions and issued parts from the
// brand's warehouse, and small consumables), customers with a contact, an
// address and a mobile number, vehicles, users, and new cars sold from the
// showroom stores of both branches. One side runs the scheduled extract
// (extract_020: _is_scheduled and _create), which writes per branch the
// header file of the job orders and sales and the line file of the invoice
// lines; between runs the files and state files are removed. The other side
// reads, on a connection of its own to the engine's data file, per branch the headers with their
// customer, contact, address, channel, vehicle and founder, the positions
// and the issued parts of those job orders, and the sold cars with their
// buyers, and writes the same two files with stdio. The files of both
// sides must be equal byte for byte. Both sides run the same number of
// times, taking turns; the best time counts. Prints events per second and
//
//   ratio extract_czech <extract time / raw time>
//
// Options:
//   --orders N   invoiced job orders of the month over both branches (10000)
//   --items N    labour positions plus issued parts per job order (4)
//   --reps N     runs of each side (3)
//   --keep       keep the temporary folder
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_host.h"
#include "host/db/db.h"
#include "host/db/sqlite_store.h"
#include "host/platform/codepage.h"
#include "host/schema/extract.h"
#include "host/schema/joborders.h"
#include "host/schema/reports.h"
#include "host/schema/vehicles.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/info/classes.h"
#include "joborder/info/operation_info.h"
#include "reports/extract/classes.h"
#include "reports/extract/extract_020.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Date;
using db::Money;
using db::Value;

#define NOINLINE [[gnu::noinline]]

// The clock in main stands on kTo and rawRun reads up to the day before it, so a change to either
// date also needs the stamp in main changed.
const Date kFrom = Date::ymd(2026, 3, 1);
const Date kTo = Date::ymd(2026, 3, 31);
constexpr int kCustomers = 2000;
constexpr int kVehicles = 3000;
constexpr int kUsers = 20;
constexpr int kSales = 500;

using bench::numbered;

// ------------------------------------------------------------------ data

struct Loader {
  db::DataSession& ds;
  // Shared by labour positions and issued parts, so an id is not repeated between the two tables.
  int nextId = 1;

  // The table goes by the last part of its path, such as sysfma_d for system\sysfma_d, so fill
  // opens the tables before the first row is added.
  void row(const char* table, std::initializer_list<std::pair<std::string_view, Value>> fields) {
    bench::appendRow(ds, table, fields);
  }

  // Order matters here: the tables are opened, all rows are added between one begin and end, and
  // then the tables are closed. Rows point to each other by computed ids, so the formulas in the
  // different loops have to stay in step.
  void fill(int orders, int items) {
    const char* tables[] = {"system\\sysfma_d",     schema::kBrandSettings063, schema::kSklady,
                            schema::kUsersTable,     "zakaznik\\zakaz_ev",      "zakaznik\\zakaz_ko",
                            "zakaznik\\zakadr_d",    "zakaznik\\zakaz_ts",      schema::kVehicleTable,
                            schema::kAozak,          schema::kAopozice,         schema::kSkarty,
                            schema::kShowroomStores, schema::kShowroomCars,     schema::kShowroomDocuments};
    for (const char* t : tables) ds.use(t, {}, {.select = false});
    ds.begin();
    for (int f = 1; f <= 2; ++f) {
      row("sysfma_d", {{"f_id", f}, {"f_hlavni", f == 1 ? 1 : 0}, {"f_nazev", "Autoservis pobočka " + std::to_string(f)}});
      // Gives 631 and 632. The raw side writes these as 00631 and 00632 in the lines and the file
      // names.
      row("nast_063", {{"f_id", f}, {"p_cislod", "63" + std::to_string(f)}});
      row("sklady", {{"sklad_id", f}, {"znacka_id", 63}});
      // Stores 11 and 12 stand for branches 1 and 2. A sale finds its branch through this row.
      row("sklnast", {{"skl_id", 10 + f}, {"f_id", f}, {"znac_id", 63}});
    }
    // Even user ids belong to branch 1 and odd ones to branch 2. The founder formula for job
    // orders relies on this.
    for (int u = 1; u <= kUsers; ++u)
      row("uzivev_d", {{"uzi_id", u}, {"f_id", 1 + u % 2}, {"uzi_jmeno", "Technik Dvořák " + std::to_string(u)},
                       {"uzi_uzjm", "tech" + std::to_string(u)}});
    // Contact, address and phone of a customer share the id c * 10, so customer 7 points to 70 in
    // all three tables. There is one phone per contact, which keeps the phone join in rawRun from
    // doubling header lines.
    for (int c = 1; c <= kCustomers; ++c) {
      row("zakaz_ev", {{"z_id", c}, {"z_pf", 10}, {"z_hkoid", c * 10}, {"z_aproid", c * 10}, {"z_t_souhl", "3"}});
      // The raw side writes Pan, Male and Private as fixed text for all customers, so other values
      // in the customer or contact rows can make the final comparison fail.
      row("zakaz_ko", {{"zk_id", c * 10}, {"z_id", c}, {"zk_prijmeni", "Novák" + std::to_string(c)},
                       {"zk_jmeno1", "Jan"}, {"zk_pohlavi", 1}});
      row("zakadr_d", {{"za_id", c * 10}, {"z_id", c}, {"za_ulice1", "Hlavní " + std::to_string(c)},
                       {"za_misto", "Příbram"}, {"za_psc", "261 01"}, {"za_stat", "CZE"}});
      // Customer 1 gets "603 100001", which phone() turns into +420603100001. The number keeps
      // nine digits without the space, the length at which the prefix is added.
      row("zakaz_ts", {{"zs_id", c * 10}, {"zk_id", c * 10}, {"zs_typ", 30},
                       {"zs_spoj", "603 " + std::to_string(100000 + c)}});
    }
    for (int v = 1; v <= kVehicles; ++v)
      row("vozid_ev", {{"v_id", v}, {"v_znac_id", 63}, {"v_spz", "1AB" + std::to_string(1000 + v)},
                       {"v_vin", "XXBJJ7NE" + std::to_string(100000000 + v)}, {"v_vyrobce", "Bryn Halde"},
                       {"v_model", "Fjord 2.0"}, {"v_modelr", "2022"}, {"v_dat_prod", Date::ymd(2020, 1 + v % 12, 1)}});
    // Integer division leaves an odd item to the parts: 5 items give 2 labour positions and 3
    // parts, and 1 item gives a single part.
    const int positions = items / 2;
    for (int i = 0; i < orders; ++i) {
      const int f = 1 + i % 2;
      const std::string czak = numbered(f == 1 ? "S1" : "S2", i);
      // The raw side takes the branch of a job order from its founder, so the parity must match
      // the user loop. Branch 1 has even i and gets 2, 6, 10, 14 or 18; branch 2 has odd i and
      // gets 3, 7, 11, 15 or 19.
      const int founder = f == 1 ? 2 + 2 * (i % 10) : 1 + 2 * (i % 10);  // a user of the branch
      // Invoice dates run over all 31 days of March, so job orders with i % 31 == 30 fall on 31
      // March, outside the window that rawRun reads. Vehicle ids start at 1 because a job order
      // with v_id 0 would be left out.
      row("aozak", {{"czak", czak}, {"avar", czak.substr(0, 2)}, {"tzk_tzk", 1}, {"z_id", 1 + i % kCustomers},
                    {"v_id", 1 + i % kVehicles}, {"uzi_id_zal", founder}, {"adatpr", kFrom + i % 31},
                    {"adatfa", kFrom + i % 31}, {"atachom", std::to_string(10000 + i)}, {"uct_objekt", f},
                    {"adoklad", numbered("FV", i)}, {"akoncena", Money::fromDouble(2500 + i % 5000)},
                    {"djm", Money::fromDouble(35)}});
      // The amounts fit together: 1.5 times 950 is 1425, and 1282.50 is ten percent less.
      for (int p = 0; p < positions; ++p)
        row("aopozice", {{"id", nextId++}, {"czak", czak}, {"bpol", "0" + std::to_string(11000 + p * 17)},
                         {"btext1", "Servisní práce " + std::to_string(p)}, {"bkods", 1}, {"bskut", 1.5},
                         {"bskutm", 1.2}, {"kulcc", 1.0}, {"typdph", 1}, {"bhodc", Money::fromDouble(950)},
                         {"bscnc", Money::fromDouble(1425)}, {"bkcnc", Money::fromDouble(1282.5)},
                         {"uzi_id_add", founder}});
      // An issue has a negative quantity, and rawRun turns the sign round before it multiplies by
      // the price.
      for (int s = positions; s < items; ++s)
        row("skarty", {{"id", nextId++}, {"czak", czak}, {"sklad_id", f}, {"poloz_id", 1000 * f + s},
                       {"sjkpov", "XC0" + std::to_string(698000 + s)}, {"snazev", "Filtr oleje " + std::to_string(s)},
                       {"spocet", -1.0}, {"socena", Money::fromDouble(700)}, {"skod", 20}, {"typdph", 1},
                       {"kulcc", 1.0}, {"uzi_id_add", founder}});
    }
    for (int s = 0; s < kSales; ++s) {
      const int f = 1 + s % 2;
      // The factors 7 and 11 share no divisor with the numbers of customers and vehicles, so no
      // two of the 500 sales have the same buyer or the same car. The branch comes from skl_id and
      // not from the seller: in store 11 the seller ids are odd, and odd users belong to branch 2.
      row("autaar", {{"cara_id", 5000 + s}, {"car_id", 6000 + s}, {"skl_id", 10 + f}, {"z_id", 1 + (7 * s) % kCustomers},
                     {"v_id", 1 + (11 * s) % kVehicles}, {"uzivm_id", f + 2 * (s % 5)}, {"m_modrada", "Kestrel"},
                     {"m_modrok", 2026}, {"ciskar", "XXBNEW" + std::to_string(10000000 + s)},
                     {"c_zhsdph", Money::fromDouble(400000 + 100 * s)}});
      // Joined to the car by cara_id. The raw query takes documents with operace FA dated inside
      // the window, so a sale with s % 31 == 30 is loaded but not written.
      row("evdokl", {{"evdo_id", 9000 + s}, {"car_id", 6000 + s}, {"cara_id", 5000 + s}, {"operace", "FA"},
                     {"datum_vy", kFrom + s % 31}, {"skl_id", 10 + f}, {"doklad", numbered("PF", s)},
                     {"sdph_h", 21.0}, {"sdph_s", 12.0}});
    }
    ds.end();
    for (const auto& a : ds.aliases()) ds.close(a);
  }
};

// ------------------------------------------------------------------- raw

using bench::Query;

// DD/MM/YYYY of a stored date.
std::string date(const std::string& iso) {
  // 2026-03-05 becomes 05/03/2026. Text shorter than a full date, such as an empty one, gives an
  // empty column.
  return iso.size() < 10 ? std::string() : iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}
// Rounds to two places before printing and uses a decimal comma: 1282.5 becomes CZK1282,50.
std::string amount(double x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "CZK%.2f", std::round(x * 100) / 100);
  for (char* c = buf; *c; ++c)
    if (*c == '.') *c = ',';
  return buf;
}
// The fewest decimals up to five.
std::string number(double x) {
  // The scale stays at ten to the power d, and the loop stops once the scaled value is whole
  // within a small relative tolerance. So 2026 prints as 2026, 1.2 stops at one decimal, and a
  // third runs to the limit and prints 0.33333. The tolerance keeps binary rounding noise from
  // adding decimals.
  int d = 0;
  for (double scale = 1; d < 5 && std::fabs(x * scale - std::round(x * scale)) > 1e-9 * std::max(1.0, std::fabs(x * scale));
       scale *= 10)
    ++d;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", d, x);
  return buf;
}
std::string phone(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  // Nine characters count as a number without a country prefix. Other lengths, and an empty
  // number, pass through unchanged.
  if (s.size() == 9) s = "+420" + s;
  return s;
}

// Gathers a whole file in memory as UTF-8 and converts it once on writing.
struct RawFile {
  std::string text;
  void line(const std::vector<std::string>& values) {
    // The line break goes in front of a line that follows another, so the file ends without one.
    // The last value of a line still gets its semicolon.
    if (!text.empty()) text += "\r\n";
    for (const auto& v : values) text += v + ";";
  }
  void write(const fs::path& file) const {
    const std::string bytes = host::cp::utf8ToCp1250(text);
    // Mode wb empties an existing file, so a later run replaces the output of the one before. With
    // no lines gathered, an empty file is still made.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

// The branch's job orders of the window: those its users founded.
#define RAW_ORDERS " FROM \"servis/zakazky/aozak\" h JOIN \"uzivatel/uzivev_d\" f ON f.uzi_id = h.uzi_id_zal"
// Shared by the three job-order queries so that they select the same job orders, which the merge
// in rawRun depends on. Both ends of BETWEEN are included. ?1 and ?2 are the first and last day
// and ?3 is the branch.
#define RAW_WINDOW " WHERE h.adatfa BETWEEN ?1 AND ?2 AND f.f_id = ?3 AND h.v_id <> 0"

// For each branch, three cursors sorted by aozak_id move forward together: a header row is read,
// then the positions and parts with the same czak are used up. The sold cars follow in the same
// header file. The result is the number of header lines over both branches.
NOINLINE std::size_t rawRun(sqlite3* db, const fs::path& out, const std::string& stamp) {
  // The window ends on 30 March, the day before the clock's date. With the default 10000 job
  // orders and 500 sales, 322 job orders and 16 sales dated 31 March drop out, which leaves 10162
  // events.
  const std::string from = kFrom.iso(), to = (kTo - 1).iso();
  std::size_t events = 0;
  for (int branch = 1; branch <= 2; ++branch) {
    const std::string dealer = "0063" + std::to_string(branch);
    RawFile header, lines;
    // Customer, contact, address and vehicle are inner joins, and the two queries below do not
    // repeat them. A job order lacking one of these would lose its header while its positions
    // stayed at the front of their cursor and matched no later header, so the loader must supply
    // all four.
    Query orders(db,
                 "SELECT h.czak, h.adatfa, h.adatpr, h.z_id, h.atachom, h.akoncena, h.uct_objekt, h.adoklad, h.djm, "
                 "f.uzi_uzjm, f.uzi_jmeno, k.zk_jmeno1, k.zk_prijmeni, a.za_ulice1, a.za_misto, a.za_psc, a.za_stat, "
                 "t.zs_spoj, v.v_dat_prod, v.v_model, v.v_modelr, v.v_vin, v.v_spz" RAW_ORDERS
                 " JOIN \"zakaznik/zakaz_ev\" c ON c.z_id = h.z_id"
                 " JOIN \"zakaznik/zakaz_ko\" k ON k.zk_id = c.z_hkoid JOIN \"zakaznik/zakadr_d\" a ON a.za_id = c.z_aproid"
                 " LEFT JOIN \"zakaznik/zakaz_ts\" t ON t.zk_id = k.zk_id JOIN \"vozidla/vozid_ev\" v ON v.v_id = h.v_id"
                 RAW_WINDOW " ORDER BY h.aozak_id");
    // The order by aozak_id must equal that of the headers, and _recno sets the order inside a job
    // order.
    Query positions(db,
                    "SELECT p.czak, p.bpol, p.btext1, p.bskut, p.bskutm, p.bhodc, p.bscnc, p.bkcnc, p.uzi_id_add, "
                    "u.uzi_jmeno" RAW_ORDERS
                    " JOIN \"servis/zakazky/aopozice\" p ON p.czak = h.czak LEFT JOIN \"uzivatel/uzivev_d\" u "
                    "ON u.uzi_id = p.uzi_id_add" RAW_WINDOW " ORDER BY h.aozak_id, p.\"_recno\"");
    Query parts(db,
                "SELECT s.czak, s.sjkpov, s.snazev, s.spocet, s.socena, s.sslev, s.uzi_id_add, u.uzi_jmeno" RAW_ORDERS
                " JOIN \"sklady/skarty\" s ON s.czak = h.czak LEFT JOIN \"uzivatel/uzivev_d\" u ON u.uzi_id = s.uzi_id_add"
                RAW_WINDOW " ORDER BY h.aozak_id, s.\"_recno\"");
    for (Query* q : {&orders, &positions, &parts}) q->bind(1, from).bind(2, to).bind(3, branch);
    // Both cursors are read one row ahead. The flags tell whether a row is there, and the loops
    // below test them before they read its czak.
    bool pos = positions.next(), part = parts.next();
    while (orders.next()) {
      ++events;
      const std::string czak = orders.text(0);
      // The invoice number is uct_objekt followed by the document number. The invoice lines repeat
      // it, which ties the two files together.
      const std::string invoice = std::to_string(orders.integer(6)) + orders.text(7);
      const std::string surname = orders.text(12), first = orders.text(11);
      const std::string street = orders.text(13), town = orders.text(14), postcode = orders.text(15);
      // A header line has 60 values by position, here and for the sales below. Columns without
      // data must stay as empty strings, or all later ones shift.
      header.line({"Bryn Halde", "CZ", "4", "01", "Commercial", czak, "", "", date(orders.text(18)), "",
                   date(orders.text(1)), date(orders.text(2)), dealer, "", std::to_string(orders.integer(3)), "",
                   "Pan", first, surname, "", "", street, "", "", "", town, "Czech Republic", postcode,
                   orders.text(16), "", "", phone(orders.text(17)), orders.text(19), orders.text(20), orders.text(21),
                   orders.text(22), "", "", "", "No", "No", "No", "No", invoice, amount(orders.number(5)),
                   orders.text(9), orders.text(10), "0", "Male", "Private", "", surname + " " + first,
                   street + " " + postcode + " " + town, "", "", "", "", number(std::atof(orders.text(4).c_str())), "",
                   ""});
      // The job order's labour, then its parts, then its small consumables.
      struct Labour {
        // The columns already formatted, used by index when the lines are written, so the order
        // here and there must agree.
        std::vector<std::string> f;
        // The unformatted amount, kept as a number to work out the share of hours.
        double before;
      };
      std::vector<Labour> labour;
      double hours = 0, total = 0;
      // Labour is gathered before it is written because a line's share needs the totals of the
      // whole job order. The loop stops on the first row of another job order and leaves it for
      // the next header.
      for (; pos && positions.text(0) == czak; pos = positions.next()) {
        hours += positions.number(4);
        total += positions.number(6);
        labour.push_back({{positions.text(2), positions.text(1), number(positions.number(3)), number(positions.number(3)),
                           amount(positions.number(5)), amount(positions.number(6)), amount(positions.number(7)),
                           std::to_string(positions.integer(8)), positions.text(9)},
                          positions.number(6)});
      }
      // Runs on through labour, parts and consumables, so line numbers start at 1 for each invoice
      // and have no gaps.
      int n = 0;
      const std::string invoiced = date(orders.text(1));
      for (const auto& l : labour) {
        // Splits the summed bskutm by each line's part of the total amount. Two equal positions of
        // 1425 with 1.2 each give 1425 / 2850 * 2.4 = 1.2. A total of zero would divide by zero,
        // so the share is then 0 and its column stays empty.
        const double booked = total != 0 ? l.before / total * hours : 0;
        lines.line({invoice, invoiced, std::to_string(++n), "Labour", l.f[0], l.f[1], "", l.f[2],
                    booked != 0 ? number(booked) : "", l.f[3], l.f[4], l.f[5], l.f[6], "", l.f[7], l.f[8]});
      }
      for (; part && parts.text(0) == czak; part = parts.next()) {
        // A stored quantity of -1 at a price of 700 becomes 1 and CZK700,00.
        const double q = -parts.number(3), price = parts.number(4);
        lines.line({invoice, invoiced, std::to_string(++n), "Part", parts.text(2), parts.text(1), "Bryn Halde",
                    number(q), "", "", amount(price), amount(q * price), amount(q * price * (1 - parts.number(5) / 100)),
                    "", std::to_string(parts.integer(6)), parts.text(7)});
      }
      if (orders.number(8) != 0)
        lines.line({invoice, invoiced, std::to_string(++n), "Other", "Support material", "DJM", "", "1", "", "", "",
                    amount(orders.number(8)), amount(orders.number(8)), "", "99999", ""});
    }
    // Sales add to the header file and not to the line file. The store decides the branch, and a
    // missing seller or phone does not drop the sale because those two are left joins.
    Query sales(db,
                "SELECT e.evdo_id, e.datum_vy, e.doklad, e.sdph_h, e.sdph_s, a.m_modrada, a.m_modrok, a.ciskar, "
                "a.c_zhsdph, a.c_zssdph, a.c_zosdph, a.z_id, u.uzi_uzjm, u.uzi_jmeno, k.zk_jmeno1, k.zk_prijmeni, "
                "d.za_ulice1, d.za_misto, d.za_psc, d.za_stat, t.zs_spoj, v.v_dat_prod, v.v_spz "
                "FROM \"salon/skladsal/evdokl\" e JOIN \"salon/skladsal/autaar\" a ON a.cara_id = e.cara_id "
                "JOIN \"salon/systmsal/sklnast\" s ON s.skl_id = a.skl_id LEFT JOIN \"uzivatel/uzivev_d\" u "
                "ON u.uzi_id = a.uzivm_id JOIN \"zakaznik/zakaz_ev\" c ON c.z_id = a.z_id "
                "JOIN \"zakaznik/zakaz_ko\" k ON k.zk_id = c.z_hkoid JOIN \"zakaznik/zakadr_d\" d ON d.za_id = c.z_aproid "
                "LEFT JOIN \"zakaznik/zakaz_ts\" t ON t.zk_id = k.zk_id JOIN \"vozidla/vozid_ev\" v ON v.v_id = a.v_id "
                "WHERE e.operace = 'FA' AND e.datum_vy BETWEEN ?1 AND ?2 AND s.f_id = ?3 AND s.znac_id = 63 "
                "ORDER BY e.evdo_id");
    sales.bind(1, from).bind(2, to).bind(3, branch);
    while (sales.next()) {
      ++events;
      const std::string surname = sales.text(15), first = sales.text(14);
      const std::string street = sales.text(16), town = sales.text(17), postcode = sales.text(18);
      // Two net amounts are raised by their own tax rates and the third is added as it is. The
      // first sale has 400000 at 21 percent, which gives CZK484000,00.
      const double gross = sales.number(8) * (1 + sales.number(3) / 100) + sales.number(9) * (1 + sales.number(4) / 100) +
                           sales.number(10);
      const std::string seller = sales.text(12);
      header.line({"Bryn Halde", "CZ", "5", "", "New car sale", std::to_string(sales.integer(0)), "", "",
                   date(sales.text(21)), "", date(sales.text(1)), date(sales.text(1)), dealer, "",
                   std::to_string(sales.integer(11)), "", "Pan", first, surname, "", "", street, "", "", "", town,
                   "Czech Republic", postcode, sales.text(19), "", "", phone(sales.text(20)), sales.text(5),
                   number(sales.number(6)), sales.text(7), sales.text(22), "", "", "", "No", "", "", "", sales.text(2),
                   amount(gross), seller.empty() ? "Advisor" : seller, sales.text(13), "0", "Male", "Private", "",
                   surname + " " + first, street + " " + postcode + " " + town, "", "", "", "", "", "", ""});
    }
    // Gives names such as InvoiceHeader_00631_20260331220000.csv. They must equal the names the
    // extract chooses, because main looks up both files under one name.
    header.write(out / ("InvoiceHeader_" + dealer + "_" + stamp + ".csv"));
    lines.write(out / ("InvoiceLine_" + dealer + "_" + stamp + ".csv"));
  }
  return events;
}

// ---------------------------------------------------------------- ours

void resetWorkFolder(const fs::path& folder) {
  // Errors go to ec, which is not read, so a first run with nothing to delete goes through.
  // Extract_063_min.txt is left in place on purpose of the later runs: main writes it just once.
  std::error_code ec;
  fs::remove_all(folder / "CSV", ec);
  for (const char* f : {"Extract_063_last.txt", "Extract_063_last_0001.txt", "Extract_063_last_0002.txt"})
    fs::remove(folder / f, ec);
}

// The clean-up is part of the timed run. Failures throw, so a run that stopped early cannot count
// as the best time.
NOINLINE std::size_t ourRun(const fs::path& folder) {
  resetWorkFolder(folder);
  reports::extract::extract_020 job;
  if (!job._is_scheduled(Value(63))) throw std::runtime_error("extract not due: " + job.cErrorMessage);
  if (job._create(Value(63)) != 1) throw std::runtime_error("extract: " + job.cErrorMessage);
  // Checked apart from the answer of _create, so a failed branch ends the benchmark even when that
  // answer is 1.
  if (job.iFailedBranches != 0) throw std::runtime_error("extract: a branch failed: " + job.cErrorMessage);
  // Events are counted on the raw side, and main ignores this value.
  return 0;
}

using bench::readFile;

}  // namespace

int main(int argc, char** argv) {
  try {
    const auto opts = bench::parseRunOptions(argc, argv, {10000, 4, 3, false});
    const fs::path root = bench::freshRoot("extract_bench");
    // Larger than a real time, so the first run replaces it.
    double ours = 1e300, raw = 1e300;
    std::size_t events = 0;
    {
      // The clock is fixed at 22:00 on 31 March 2026. The stamp below spells the same moment, and
      // the files of both sides can only be matched by name while the two agree.
      host::Host h = bench::benchHost(root, std::make_shared<host::ManualClock>(db::DateTime::of(kTo, 22, 0, 0)),
                                      [](host::ClassRegistry& classes) {
                                        joborder::registerJobOrderInfoClasses(classes);
                                        reports::extract::registerExtractClasses(classes);
                                      });
      host::HostScope scope(h);
      h.goVC->set("lProvozovny", true);
      auto& ds = h.engine->session();
      Loader{ds}.fill(opts.orders, opts.items);
      const fs::path folder = fs::path(h.goVC->cfn_systemroot()) / "106" / "Extract_063";
      fs::create_directories(folder);
      {
        // Holds the first day of the month as text, without a line end. It has to exist before the
        // first ourRun.
        std::FILE* f = std::fopen((folder / "Extract_063_min.txt").c_str(), "wb");
        if (!f) throw std::runtime_error("start-date file");
        const std::string d = host::dtoc(kFrom);
        std::fwrite(d.data(), 1, d.size(), f);
        std::fclose(f);
      }
      const fs::path rawOut = root / "raw";
      fs::create_directories(rawOut);
      // Opened after the data is loaded and used for all raw runs, so the time to connect is not
      // measured.
      auto rawConn = bench::rawConnection(*h.engine);
      sqlite3* conn = rawConn->db();
      const std::string stamp = "20260331220000";
      for (int r = 0; r < opts.reps; ++r) {
        ours = std::min(ours, bench::timeOnce([&] { ourRun(folder); }));
        raw = std::min(raw, bench::timeOnce([&] { events = rawRun(conn, rawOut, stamp); }));
      }
      // Both sides wrote the same bytes.
      for (int branch = 1; branch <= 2; ++branch)
        for (const char* kind : {"InvoiceHeader_", "InvoiceLine_"}) {
          const std::string name = std::string(kind) + "0063" + std::to_string(branch) + "_" + stamp + ".csv";
          // Compares what the last round left behind, since earlier output was deleted or
          // overwritten. A difference ends the program before a ratio is printed.
          if (readFile(folder / "CSV" / name) != readFile(rawOut / name))
            throw std::runtime_error("the two sides wrote " + name + " differently");
        }
    }
    // Stands after the inner block, so the host and the raw connection are gone before their files
    // are deleted. An exception skips this line and the folder stays.
    if (!opts.keep) fs::remove_all(root);
    // Times are in milliseconds, hence the factor 1000. The rate uses the best extract run.
    std::printf("brand data extract of %d job orders (%d items each) and %d sales over 2 branches: %zu events, "
                "%.1f ms, %.0f events per second\n",
                opts.orders, opts.items, kSales, events, ours, events * 1000.0 / ours);
    std::printf("raw SQLite reading the same rows and writing the same files: %.1f ms\n", raw);
    // Above 1 the extract is slower than the raw side; 2.00 means it takes twice as long.
    std::printf("ratio extract_czech %.2f\n", ours / raw);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "extract_bench: %s\n", e.what());
    return 1;
  }
}
