// The VEACT export end to end into its six files, against raw SQLite
// reading the same rows and writing the same bytes with plain stdio.
//
// A data root holds a dealership of two branches: customers with a main
// contact, an address, a mobile number and a work e-mail and (most of them)
// one or two consent rows; vehicles of brands 63 and 20 (some leased, some
// inactive, some of another brand) with free-text fuel and gearbox; a year
// of invoiced job orders, each with two labour positions, two issued parts,
// a job-order text and a repair description; tyre sets of four tyres with
// their storage movements; a year of workshop-planner bookings and the fuel
// codes. One side runs the export as its job program does (veact_020:
// _is_scheduled and _create), which writes the Customers, Vehicles, Tires,
// Invoices, Positions and Appointments files; between runs the files and
// the last-run file are removed. The other side reads, on a connection of
// its own to the data file, the same rows with one statement per file (the
// customers with their contact, address, channels, newest consent row and
// first job order;
// the active brand vehicles; the stored tyres of the sets; the invoices of
// the window with their labour positions, parts and texts; the bookings of
// the window) and writes the same six files with stdio. The files of both
// sides must be equal byte for byte. Both sides run the same number of
// times, taking turns; the best time counts. Prints rows per second and
//
//   ratio veact <export time / raw time>
//
// Options:
//   --customers N   customers (20000)
//   --vehicles N    vehicles (30000)
//   --orders N      job orders invoiced over the year (36500)
//   --reps N        runs of each side (3)
//   --keep          keep the temporary folder
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_common.h"
#include "bench_host.h"
#include "host/db/db.h"
#include "host/db/sqlite_store.h"
#include "host/schema/customers.h"
#include "host/schema/joborders.h"
#include "host/schema/planner.h"
#include "host/schema/reports.h"
#include "host/schema/tyres.h"
#include "host/schema/vehicles.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/info/classes.h"
#include "reports/veact/classes.h"
#include "reports/veact/veact_020.h"

namespace {

namespace fs = std::filesystem;
namespace db = host::db;
namespace schema = host::schema;
using db::Date;
using db::DateTime;
using db::Money;
using db::Value;

// Keeps the two timed functions, rawRun and ourRun, as real calls of their own instead of being
// merged into the lambdas that time them in main.
#define NOINLINE [[gnu::noinline]]

// The day that everything hangs on: the generated dates, the clock of the host in main and the
// windows of the raw queries are all counted from it. kStamp is this day at 22:00:00 written as
// digits, so the three have to change together.
const Date kToday = Date::ymd(2026, 3, 10);
const Date kYearFrom = kToday - 365;
constexpr int kUsers = 20;
// Part of all six file names. The raw side builds its names with it and main opens the files of
// both sides by it, so the clock handed to the host must show exactly this second or the export's
// files are not found under these names.
constexpr const char* kStamp = "20260310220000";
const char* const kKinds[] = {"Customers", "Vehicles", "Tires", "Invoices", "Positions", "Appointments"};

// The loader takes remainders by the customer and vehicle counts, so both must be at least 1 once
// there are vehicles or orders to fill. With --orders below 4 the integer division leaves no
// bookings at all.
struct Options {
  int customers = 20000, vehicles = 30000, orders = 36500, reps = 3;
  bool keep = false;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i past the value it consumes, so the loop does not take the value for an option. As
    // the last argument, a count option has nothing after it and throws.
    auto next = [&] {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return bench::numberArg(argv[++i]);
    };
    if (a == "--customers") o.customers = next();
    else if (a == "--vehicles") o.vehicles = next();
    else if (a == "--orders") o.orders = next();
    else if (a == "--reps") o.reps = next();
    else if (a == "--keep") o.keep = true;
    else throw std::runtime_error("unknown option " + a);
  }
  return o;
}

// ------------------------------------------------------------------ data

const char* const kFuels[] = {"Nafta", "Benzin", "Elektro", "Hybrid plug-in"};
const char* const kGearboxes[] = {"Manualni", "Automat"};

// The test for 17 comes first and wins over the one for 3: vehicle 51 divides by both and gets
// brand 33, which neither side exports. Vehicle 3 gets 20 and vehicle 1 gets 63.
int brandOf(int v) { return v % 17 == 0 ? 33 : v % 3 == 0 ? 20 : 63; }

// Fills the data root through the host's session. Values follow from the running number by
// remainders, with no random source, so the same options give the same rows. nextId is shared by
// the consents, labour positions, parts and texts, which keeps their ids distinct across these
// tables.
struct Loader {
  db::DataSession& ds;
  const Options& o;
  int nextId = 1;

  void row(const char* table, std::initializer_list<std::pair<std::string_view, Value>> fields) {
    bench::appendRow(ds, table, fields);
  }
  static DateTime at(Date d, int h, int m) { return DateTime::of(d, h, m, 0); }

  void fill() {
    const char* tables[] = {"system\\sysfma_d",   schema::kUsersTable, schema::kVzk,       schema::kCustomers,
                            schema::kContacts,    schema::kAddresses,  schema::kChannels,  schema::kConsents,
                            schema::kConsentParties, schema::kVehicleTable, schema::kAozak, schema::kAopozice,
                            schema::kSkarty,      schema::kAotext,     schema::kTyreSets,  schema::kTyres,
                            schema::kTyreMovements, schema::kBookings, schema::kFuelCodes};
    // Opened up front because row() then addresses the tables by their short alias, such as aozak,
    // and not by the path used here.
    for (const char* t : tables) ds.use(t, {}, {.select = false});
    ds.begin();
    row("sysfma_d", {{"f_id", 1}, {"f_hlavni", 1}, {"f_nazev", "Autocentrum Lipová"}});
    row("sysfma_d", {{"f_id", 2}, {"f_hlavni", 0}, {"f_nazev", "Autocentrum Lipová, pobočka Kolín"}});
    // Even user numbers belong to branch 1 and odd ones to branch 2. The founder of a job order
    // below is picked by the same parity, so an order is always founded by somebody of its own
    // branch.
    for (int u = 1; u <= kUsers; ++u)
      row("uzivev_d", {{"uzi_id", u}, {"f_id", 1 + u % 2}, {"uzi_jmeno", "Technik Dvořák " + std::to_string(u)},
                       {"uzi_uzjm", "tech" + std::to_string(u)}});
    // The two key parts joined give the series, SA or SB, which is also the first two characters
    // of an order number and its avar. This is how an order finds its branch: SB leads to branch
    // 2.
    row("vzk", {{"dzk_id", "S"}, {"tzk_id", "A"}, {"f_id", 1}});
    row("vzk", {{"dzk_id", "S"}, {"tzk_id", "B"}, {"f_id", 2}});
    row("ge_spou", {{"spou_id", 1}, {"sp_nazev", "Autocentrum Lipová"}, {"sp_flags", 1}});
    // A mask ending in an asterisk matches by prefix, the others need the whole upper-cased text.
    // "Hybrid plug-in" therefore gets its code only through HYBRID*.
    for (const auto& [code, mask] : {std::pair{"Diesel", "NAFTA"}, {"Petrol", "BENZIN*"}, {"Electric", "ELEKTRO"},
                                     {"Hybrid", "HYBRID*"}})
      row("FuelCode", {{"code", code}, {"mask", mask}});
    // Each fifth customer is a firm. The contact and the address both take the id c * 10, which is
    // what z_hkoid and z_aproid point to. Each fiftieth has z_odberat 0 and so drops out of the
    // Customers file, and each tenth has no country, which makes the default country appear.
    for (int c = 1; c <= o.customers; ++c) {
      const bool firm = c % 5 == 0;
      row("zakaz_ev", {{"z_id", c}, {"z_pf", firm ? 20 : 10}, {"z_hkoid", c * 10}, {"z_aproid", c * 10},
                       {"z_hledat", "Hledat " + std::to_string(c)}, {"z_odberat", c % 50 == 0 ? 0 : 1},
                       {"z_zz", at(Date::ymd(2020, 1, 1) + c % 1000, 10, 0)}});
      row("zakaz_ko", {{"zk_id", c * 10}, {"z_id", c}, {"zk_prijmeni", "Novák" + std::to_string(c)},
                       {"zk_jmeno1", "Jan"}, {"zk_titul1", c % 7 == 0 ? "Ing." : ""}, {"zk_oslov", "Vážený pane"},
                       {"zk_pohlavi", 1 + c % 2}, {"zk_datnar", Date::ymd(1970, 1, 1) + c % 9000}});
      row("zakadr_d", {{"za_id", c * 10}, {"z_id", c}, {"za_firma1", firm ? "Firma " + std::to_string(c) + " s.r.o." : ""},
                       {"za_ulice1", "Hlavní " + std::to_string(c)}, {"za_misto", "Příbram"}, {"za_psc", "261 01"},
                       {"za_stat", c % 10 == 0 ? "" : "CZE"}});
      row("zakaz_ts", {{"zs_id", c * 10 + 1}, {"zk_id", c * 10}, {"zs_typ", 30}, {"zs_spoj", "603 " + std::to_string(100000 + c)}});
      row("zakaz_ts", {{"zs_id", c * 10 + 2}, {"zk_id", c * 10}, {"zs_typ", 40}, {"zs_flags", 1},
                       {"zs_spoj", "zakaznik" + std::to_string(c) + "@example.cz"}});
      // Customers divisible by 3 get no row here, so customer 3 has no consent at all and is
      // missing from the Customers file, while customer 15 has only the withdrawal below.
      if (c % 3 != 0)
        row("zakaz_gdpr", {{"ou_id", nextId++}, {"zk_id", c * 10}, {"spou_id", 1}, {"ou_value", c % 4 != 0 ? 1.0 : 0.0},
                           {"ou_flags", c % 16}, {"dt_add", at(Date::ymd(2024, 1, 1) + c % 700, 9, 30)}});
      // The change date usually makes this row the newest, but not for everyone: customer 695 has
      // a first row of 2025-11-26 and a withdrawal of 2025-09-04, so the first row still counts.
      // Both sides must compare the dates and not just take the last row.
      if (c % 5 == 0)  // withdrawn later
        row("zakaz_gdpr", {{"ou_id", nextId++}, {"zk_id", c * 10}, {"spou_id", 1}, {"ou_value", 0.0}, {"ou_flags", 0},
                           {"dt_add", at(Date::ymd(2025, 1, 1), 9, 30)}, {"dt_ch", at(Date::ymd(2025, 6, 1) + c % 200, 8, 0)}});
    }
    for (int v = 1; v <= o.vehicles; ++v) {
      const bool leased = v % 11 == 0;
      // The owner is 1 + v % customers, and the job orders below use the same formula, so an
      // order's customer is the owner of its vehicle. Each eleventh vehicle is leased and also has
      // a lessor, each nineteenth is inactive.
      row("vozid_ev", {{"v_id", v}, {"v_znac_id", brandOf(v)}, {"v_aktiv", v % 19 == 0 ? 0.0 : 1.0},
                       {"v_z_id", 1 + v % o.customers}, {"v_l_typ", leased ? 1 : 0},
                       {"v_l_id", leased ? 1 + (v * 7) % o.customers : 0},
                       {"v_l_oddatum", leased ? Date::ymd(2022, 1, 15) : Date()},
                       {"v_l_dodatum", leased ? Date::ymd(2025, 7, 15) : Date()},
                       {"v_vin", "XXBVIN" + std::to_string(10000000 + v)}, {"v_spz", "1AB " + std::to_string(v)},
                       {"v_pos_km", 10000.0 + v}, {"v_pos_dt", Date::ymd(2026, 1, 1) + v % 60},
                       {"v_model", "Fjord 2.0"}, {"v_k_model", "FJ20"}, {"v_stk", Date::ymd(2027, 1, 1) + v % 300},
                       {"v_dat_prod", Date::ymd(2020, 1, 1) + v % 1500},
                       {"v_vyrobce", brandOf(v) == 20 ? "Corvel" : "Bryn Halde"}, {"v_typ_kar", "kombi"},
                       {"v_obsah", 1968.0}, {"v_vykon", "110 kW"}, {"v_palivo", kFuels[v % 4]},
                       {"v_prevod", kGearboxes[v % 2]}, {"v_modelr", "2021"}, {"v_rok_v", 2021.0}});
    }
    for (int i = 0; i < o.orders; ++i) {
      const int f = 1 + i % 2;
      const std::string czak = bench::numbered(f == 1 ? "SA" : "SB", i);
      // With the default counts 13 shares no factor with 30000, so the first 30000 orders reach
      // every vehicle once. Other counts may leave vehicles without an order, and those are
      // missing from the Vehicles file.
      const int v = 1 + (i * 13) % o.vehicles;
      const int founder = f == 1 ? 2 + 2 * (i % 10) : 1 + 2 * (i % 10);
      // The invoice dates spread evenly: with 36500 orders there are 100 a day, and the last order
      // (364 days on) falls on the day before kToday. The 365LL makes the product 64 bits wide, so
      // a large order count cannot overflow it.
      row("aozak", {{"czak", czak}, {"avar", czak.substr(0, 2)}, {"tzk_tzk", i % 10 == 9 ? 2 : 1},
                    {"z_id", 1 + v % o.customers}, {"v_id", v}, {"adatfa", kYearFrom + static_cast<int>(i * 365LL / o.orders)},
                    {"adoklad", bench::numbered("FV", i)}, {"uzi_id_zal", founder}, {"aprac1", Money::fromDouble(2700)},
                    {"amate1", Money::fromDouble(535)}, {"djm", Money::fromDouble(35.5)}, {"asazdph1", 21.0},
                    {"asazdph2", 12.0}, {"asazdph5", 10.0}, {"me_kod", "CZK"}});
      // The amounts agree with the order's totals: 1.5 hours at 1000 make 1500, less 10 percent
      // 1350, and two such positions make the 2700 in aprac1.
      for (const char* code : {"SP-45", "OLEJ"})
        row("aopozice", {{"id", nextId++}, {"czak", czak}, {"bpol", code}, {"btext1", std::string("Práce ") + code},
                         {"bkods", 1}, {"typdph", 1}, {"bmj", "h"}, {"bskut", 1.5}, {"kulcc", 1.0},
                         {"bhodc", Money::fromDouble(1000)}, {"bslevc", 10.0}, {"bscnc", Money::fromDouble(1500)},
                         {"bkcnc", Money::fromDouble(1350)}});
      // Issued parts carry a negative quantity, which the readers have to turn round. The two
      // prices, 290 and 245, add up to the 535 in amate1.
      for (const auto& [number, price] : {std::pair{"BH-15208", 290.0}, {"BH-27277", 245.0}})
        row("skarty", {{"id", nextId++}, {"czak", czak}, {"sklad_id", f}, {"sjkpov", number}, {"snazev", "Filtr"},
                       {"sjedno", "ks"}, {"spocet", -1.0}, {"socena", Money::fromDouble(price)},
                       {"skcenac", Money::fromDouble(price)}, {"skod", 20}, {"typdph", 1}, {"kulcc", 1.0}});
      // Only the text of type 1, the repair description, becomes a line in the Positions file.
      // This one of type 0 is there to be passed over.
      row("aotext", {{"id", nextId++}, {"czak", czak}, {"typ_textu", 0}, {"t_poloz", "Servisní prohlídka"}});
      row("aotext", {{"id", nextId++}, {"czak", czak}, {"typ_textu", 1}, {"t_poloz", "Vyměněn olej a filtry."}});
    }
    const int sets = o.vehicles / 3;
    for (int s = 1; s <= sets; ++s) {
      // Set s belongs to vehicle 1 + 3s, taken round the vehicle count: set 1 to vehicle 4. Some
      // of these vehicles are of brand 33, and their sets must not appear in the output.
      row("pn_vozidlo", {{"vozidlo_id", s}, {"v_id", 1 + (s * 3) % o.vehicles}, {"f_id", 1 + s % 2}});
      for (int p = 1; p <= 4; ++p) {
        const int id = s * 10 + p;
        row("pn_sklad", {{"pneu_id", id}, {"vozidlo_id", s}, {"stav", 1}, {"poloha", p}, {"obdobi", 1 + s % 2},
                         {"disk", s % 3 == 0 ? 1 : 0}, {"rozmer", "225/45 R17"}, {"znacka", "Pneuvra"},
                         {"dezen_mm", 6.5}, {"ss", "W"}, {"dezen_ozn", "Sport"}, {"DOT", "DOT 2322"}, {"li", 91.0}});
        // The four tyres of a set come in one minute apart, at 10:01 to 10:04, so the set's
        // storage time depends on the latest movement really being picked.
        row("pn_pohyb", {{"pneu_id", id}, {"TYP_POHYBU", 1}, {"datcas", at(Date::ymd(2025, 10, 1) + s % 100, 10, p)}});
      }
    }
    const int bookings = o.orders / 4;
    for (int b = 1; b <= bookings; ++b) {
      // The bookings span 400 days from kYearFrom, so the last one lies 35 days after kToday. The
      // start of the window cuts off the older ones, and there is no upper limit.
      const Date d = kYearFrom + static_cast<int>(b * 400LL / bookings);  // into the next weeks
      const int v = 1 + (b * 5) % o.vehicles;
      // The creator runs up to kUsers + 2, so two of the numbers have no user row and test the
      // fallback for name and branch. Contacts alternate between an e-mail address and a phone
      // number, and each third booking has the order number X, which is exported as empty.
      row("objednav", {{"o_id", b}, {"o_zal", d - 5}, {"dt_ch", at(d - 2, 15, 20)}, {"o_zac", at(d, 8 + b % 8, 0)},
                       {"o_zac_d", d}, {"o_del", 30 + 30 * (b % 4)}, {"o_czak", b % 3 == 0 ? "X" : ""},
                       {"o_id_vo", v}, {"o_id_zak", 1 + v % o.customers}, {"uzi_id", 1 + b % kUsers},
                       {"uz_cr", 1 + b % (kUsers + 2)}, {"o_vin", "XXBVIN" + std::to_string(10000000 + v)},
                       {"o_kont_ci", b % 2 ? "servis" + std::to_string(b) + "@example.cz" : "+420 603 " + std::to_string(100000 + b)},
                       {"o_jm_zak", "Zákazník " + std::to_string(b)}, {"o_popis", "Servisní prohlídka"}});
    }
    ds.end();
    // The session belongs to the host and outlives the loader, so nothing is left open when the
    // measured runs begin.
    for (const auto& a : ds.aliases()) ds.close(a);
  }
};

// ------------------------------------------------------------------- raw

using bench::Query;

// The renderings of the file's format codes, with a decimal comma.
std::string num(double x) {
  // Rounding to four places comes first, so that a value such as 2.00001 counts as whole and
  // prints without decimals. 3270.5 goes through "3270.5000" and "3270.5" to "3270,5". The loop
  // that cuts the zeros needs no bound, because a value that is not whole has a digit other than
  // zero after the point.
  x = std::round(x * 10000) / 10000;
  char buf[64];
  if (x == std::round(x)) {
    std::snprintf(buf, sizeof buf, "%.0f", x);
  } else {
    std::snprintf(buf, sizeof buf, "%.4f", x);
    char* end = buf + std::strlen(buf);
    while (end[-1] == '0') *--end = 0;
  }
  for (char* c = buf; *c; ++c)
    if (*c == '.') *c = ',';
  // A tiny negative value rounds to minus zero, which printf writes with its sign.
  return std::string(buf) == "-0" ? "0" : buf;
}
// For columns where zero means no value. Amounts in the invoices and positions go through num()
// directly, so there a zero is written as 0.
std::string n1(double x) { return x == 0 ? std::string() : num(x); }
// Quotes a text field. Backslashes are doubled, a CR LF pair becomes the two characters \n, and
// double quotes and other control characters, a lone line feed included, are dropped. The unsigned
// compare lets the bytes of UTF-8 letters through. If nothing is left the field is empty, without
// quotes.
std::string c(const std::string& t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(t[i]);
    if (ch == '\\') out += "\\\\";
    else if (ch == '\r' && i + 1 < t.size() && t[i + 1] == '\n') out += "\\n", ++i;
    else if (ch > 31 && ch != '"') out += static_cast<char>(ch);
  }
  return out.empty() ? out : "\"" + out + "\"";
}
// Zero means no id and gives an empty field. Where a number has to appear in any case, such as a
// branch or an outlet, the callers pass std::to_string(n) to the text overload instead.
std::string c(long long n) { return n == 0 ? std::string() : "\"" + std::to_string(n) + "\""; }
std::string l(bool b) { return b ? "true" : "false"; }
std::string d(const std::string& stored) { return stored.size() >= 10 ? stored.substr(0, 10) : std::string(); }
// "2026-03-10 08:00:00" becomes "2026-03-10T08:00:00". A value with only a date gets midnight, and
// anything shorter than a date gives an empty field.
std::string t(const std::string& stored) {
  if (stored.size() < 19) return stored.size() >= 10 ? stored.substr(0, 10) + "T00:00:00" : std::string();
  return stored.substr(0, 10) + "T" + stored.substr(11, 8);
}
// A stored date-time plus minutes, as stored.
std::string plusMinutes(const std::string& stored, long long minutes) {
  // A value without a time is returned as it is, and t() then puts midnight on it. Otherwise the
  // parts are read as UTC and written back as UTC, so no daylight-saving change can shift the
  // result: 15:00 plus 120 minutes is 17:00 on any day, and running past midnight moves the date.
  if (stored.size() < 19) return stored;
  std::tm tm{};
  tm.tm_year = std::atoi(stored.substr(0, 4).c_str()) - 1900;
  tm.tm_mon = std::atoi(stored.substr(5, 2).c_str()) - 1;
  tm.tm_mday = std::atoi(stored.substr(8, 2).c_str());
  tm.tm_hour = std::atoi(stored.substr(11, 2).c_str());
  tm.tm_min = std::atoi(stored.substr(14, 2).c_str());
  tm.tm_sec = std::atoi(stored.substr(17, 2).c_str());
  std::time_t secs = timegm(&tm) + minutes * 60;
  std::tm out{};
  gmtime_r(&secs, &out);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &out);
  return buf;
}
std::string upper(std::string s) {
  // toupper is undefined for negative values, and bytes of accented letters are negative where
  // char is signed, hence the cast.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Collects a whole file in memory, starting from the header. line() puts the line break before the
// fields, so the file ends without one. The Positions file ends every line with a break and is
// therefore written by hand in rawRun.
struct Text {
  std::string text;
  void line(const std::vector<std::string>& fields) {
    text += "\r\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) text += ';';
      text += fields[i];
    }
  }
  void write(const fs::path& file) const {
    // Binary mode, so that the bytes reach the disk exactly as they were built.
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
};

std::string header(const std::vector<std::string>& columns) {
  std::string h;
  for (std::size_t i = 0; i < columns.size(); ++i) h += (i ? ";" : "") + columns[i];
  return h;
}

// Starts with a blank because it is pasted straight after a column name inside the SQL literals.
// It must name the same brands as the "20,63" passed to the export.
#define RAW_BRAND " IN (20, 63)"

// Writes the six files into out and returns the number of data lines, headers not counted. The
// headers must come in the order Customers, Vehicles, Tires, Invoices, Positions, Appointments,
// since each block takes its own by index. The fields of each line are positional, so an empty
// string in a list holds the place of a column.
NOINLINE std::size_t rawRun(sqlite3* db, const fs::path& out, const std::vector<std::vector<std::string>>& headers,
                            const std::string& country) {
  std::size_t rows = 0;
  auto file = [&](const char* kind) { return out / (std::string("XXXX_") + kind + "_" + kStamp + ".csv"); };

  // The outlet of each customer's first job order; the vehicles with one.
  std::unordered_map<long long, long long> outlet;
  std::unordered_set<long long> withOrders;
  std::unordered_map<std::string, long long> orderOutlet;
  {
    // The subquery turns the series into a branch, and an unknown series or a branch of 0 becomes
    // 1. The order by aozak_id matters: emplace keeps the first entry of a key, so each customer
    // gets the outlet of the earliest order.
    Query q(db,
            "SELECT h.z_id, h.v_id, h.czak, IFNULL(NULLIF((SELECT v.f_id FROM \"servis/ciselnik/vzk\" v "
            "WHERE v.dzk_id || v.tzk_id = h.avar LIMIT 1), 0), 1) FROM \"servis/zakazky/aozak\" h ORDER BY h.aozak_id");
    while (q.next()) {
      outlet.emplace(q.integer(0), q.integer(3));
      withOrders.insert(q.integer(1));
      orderOutlet.emplace(q.text(2), q.integer(3));
    }
  }

  // Customers.
  {
    struct Consent {
      std::string when;
      double value;
      long long flags;
      std::string note;
    };
    std::unordered_map<long long, Consent> consents;
    Query g(db, "SELECT zk_id, ou_value, ou_flags, dt_add, dt_ch, ou_pozn_ex FROM \"zakaznik/gdpr/zakaz_gdpr\" ORDER BY zk_id, \"_recno\"");
    while (g.next()) {
      // The change date counts where there is one, otherwise the date of adding. The stored form
      // runs from year to second, so comparing the texts compares the times. On a tie the later
      // row wins, as only a strictly older one is skipped.
      const std::string when = g.text(4).empty() ? g.text(3) : g.text(4);
      auto [it, added] = consents.try_emplace(g.integer(0));
      if (!added && when < it->second.when) continue;
      it->second = {when, g.number(1), g.integer(2), g.text(5)};
    }
    struct Channels {
      std::string tel_p, tel_s, mob_p, mob_s, mail_p, mail_s, fax;
    };
    std::unordered_map<long long, Channels> channels;
    // Descending ids together with "keep the first value" below mean that the newest entry of each
    // kind wins. Empty values are skipped before that, so they cannot hide an older number.
    Query k(db, "SELECT zk_id, zs_typ, zs_flags, zs_spoj FROM \"zakaznik/zakaz_ts\" ORDER BY zk_id, zs_id DESC");
    while (k.next()) {
      const std::string value = k.text(3);
      if (value.empty()) continue;
      auto& ch = channels[k.integer(0)];
      // The lowest flag bit marks a work channel. The e-mail addresses of the loader have it and
      // land in mail_p. The fax has only one field, so the bit makes no difference there.
      const bool work = (k.integer(2) & 1) != 0;
      std::string* m = nullptr;
      switch (k.integer(1)) {
        case 10: m = work ? &ch.tel_p : &ch.tel_s; break;
        case 20: m = &ch.fax; break;
        case 30: m = work ? &ch.mob_p : &ch.mob_s; break;
        case 40: m = work ? &ch.mail_p : &ch.mail_s; break;
      }
      if (m && m->empty()) *m = value;
    }
    Text f{headers[0].empty() ? std::string() : header(headers[0])};
    // Takes customers with z_odberat 1 who are either leasing companies by z_leassp or own a
    // vehicle of the brands. The inner joins also drop those whose main contact or address row
    // does not exist.
    Query q(db,
            "SELECT e.z_id, e.z_pf, e.z_hledat, e.z_zz, k.zk_id, k.zk_prijmeni, k.zk_jmeno1, k.zk_jmeno2, k.zk_titul1, "
            "k.zk_oslov, k.zk_pohlavi, k.zk_datnar, a.za_firma1, a.za_ulice1, a.za_psc, a.za_misto, a.za_stat "
            "FROM \"zakaznik/zakaz_ev\" e JOIN \"zakaznik/zakaz_ko\" k ON k.zk_id = e.z_hkoid "
            "JOIN \"zakaznik/zakadr_d\" a ON a.za_id = e.z_aproid WHERE e.z_hkoid <> 0 AND e.z_odberat = 1 AND "
            "(e.z_leassp = 1 OR EXISTS (SELECT 1 FROM \"vozidla/vozid_ev\" v WHERE v.v_z_id = e.z_id AND v.v_znac_id"
            RAW_BRAND ")) ORDER BY e.z_id");
    const Channels none;
    while (q.next()) {
      auto consent = consents.find(q.integer(4));
      // Two more conditions are checked here against the maps: a customer without a consent row or
      // without a job order is left out and not counted.
      if (consent == consents.end()) continue;
      auto o = outlet.find(q.integer(0));
      if (o == outlet.end()) continue;
      auto ch = channels.find(q.integer(4));
      const Channels& k2 = ch == channels.end() ? none : ch->second;
      // For a firm the surname column carries the firm's name, or the search name if that is
      // empty, and the other name columns stay blank.
      const bool person = q.integer(1) == 10 || q.integer(1) == 30;
      const std::string surname = person ? q.text(5) : (q.text(12).empty() ? q.text(2) : q.text(12));
      const Consent& s = consent->second;
      const long long sex = q.integer(10);
      // The consent value fills two columns, and the flag bits 8, 4 and 1 have one each. Customer
      // 13 has value 1 and flags 13, which is 8 + 4 + 1, so all five are true.
      f.line({c(q.integer(0)), c(std::to_string(o->second)), "", "Customer", "", c(surname), person ? c(q.text(6)) : "",
              person ? c(q.text(7)) : "", person ? c(q.text(8)) : "", person ? c(q.text(9)) : "", "", "",
              d(q.text(11)), c(q.text(13)), "", c(q.text(14)), c(q.text(15)), c(q.text(16).empty() ? country : q.text(16)),
              c(k2.tel_p), c(k2.mob_p), c(k2.fax), c(k2.tel_s), c(k2.mob_s), c(k2.mail_p), c(k2.mail_s), d(s.when),
              l(s.value != 0), l(s.flags & 8), l(s.flags & 4), l(s.flags & 1), l(s.value != 0), c(s.note), "false", "",
              "", "", d(q.text(3)), "", sex == 1 ? "m" : sex == 2 ? "f" : ""});
      ++rows;
    }
    f.write(file("Customers"));
  }

  // Vehicles.
  {
    // Masks split by their last character, so a mask must not be empty. An exact match is
    // preferred to a prefix. Among equal exact masks the last one read wins, among prefixes the
    // first.
    std::vector<std::pair<std::string, std::string>> exact, prefix;  // mask, code
    Query m(db, "SELECT mask, code FROM \"specifika/cbx/free/fuelcode\"");
    while (m.next()) {
      const std::string mask = m.text(0);
      if (mask.back() == '*') prefix.emplace_back(mask.substr(0, mask.size() - 1), m.text(1));
      else exact.emplace_back(mask, m.text(1));
    }
    // Remembers the code by the text as typed, misses included, so the masks are searched once for
    // each spelling and not once for each vehicle.
    std::unordered_map<std::string, std::string> fuel;
    auto fuelCode = [&](const std::string& text) {
      auto known = fuel.find(text);
      if (known != fuel.end()) return known->second;
      const std::string u = upper(text);
      std::string code;
      for (const auto& [mask, cd] : exact)
        if (u == mask) code = cd;
      if (code.empty())
        for (const auto& [mask, cd] : prefix)
          if (u.compare(0, mask.size(), mask) == 0) {
            code = cd;
            break;
          }
      fuel.emplace(text, code);
      return code;
    };
    // The order of the tests decides. The longer marks go first, because the two-letter ones also
    // occur inside other words. A text with both ROBO and MAN in it counts as automatic.
    auto gearbox = [](const std::string& text) -> std::string {
      const std::string u = upper(text);
      if (u.find("AUT") != std::string::npos || u.find("ROBO") != std::string::npos) return "A";
      if (u.find("MAN") != std::string::npos) return "M";
      if (u.find("AT") != std::string::npos) return "A";
      if (u.find("MT") != std::string::npos) return "M";
      return "";
    };
    Text f{header(headers[1])};
    Query q(db,
            "SELECT v_id, v_z_id, v_l_id, v_l_typ, v_l_oddatum, v_l_dodatum, v_vin, v_spz, v_pos_km, v_pos_dt, v_model, "
            "v_k_model, v_stk, v_dat_pr, v_dat_prod, v_vyrobce, v_typ_kar, v_obsah, v_vykon, v_palivo, v_prevod, "
            "v_modelr, v_rok_v FROM \"vozidla/vozid_ev\" WHERE v_znac_id" RAW_BRAND " AND v_aktiv > 0 ORDER BY v_id");
    while (q.next()) {
      // Vehicles that never had a job order are not exported. The set comes from the first query
      // of this function, which looks at all orders and not just those in the invoice window.
      if (!withOrders.count(q.integer(0))) continue;
      const long long kind = q.integer(3);
      const std::string from = q.text(4), to = q.text(5);
      const int year = std::atoi(q.text(21).substr(0, 4).c_str());
      long long months = 0;
      // Counts calendar months and ignores the day. From 2022-01-15 to 2025-07-15 it is 3 * 12 + 7
      // - 1 = 42. Without both dates, or for a vehicle that is not leased, it stays 0 and prints
      // as empty.
      if (kind == 1 && !from.empty() && !to.empty())
        months = (std::atoi(to.substr(0, 4).c_str()) - std::atoi(from.substr(0, 4).c_str())) * 12 +
                 std::atoi(to.substr(5, 2).c_str()) - std::atoi(from.substr(5, 2).c_str());
      // The first customer column prefers the lessor and falls back on the owner. The power is
      // stored as text, and atof reads the leading number, so "110 kW" gives 110. Model years
      // outside 1900 to 3000 are left empty.
      f.line({"", c(q.integer(2) != 0 ? q.integer(2) : q.integer(1)), c(q.integer(1)), c(q.integer(1)),
              c(q.integer(0)), c(q.text(6)), c(q.text(7)), n1(q.number(8)), d(q.text(9)), c(q.text(10)), c(q.text(11)),
              "", d(q.text(12)), d(q.text(13)), d(q.text(14)), "", c(q.text(15)), "", c(q.text(16)), n1(q.number(17)),
              n1(std::atof(q.text(18).c_str())), fuelCode(q.text(19)), c(q.text(11)), gearbox(q.text(20)),
              year < 1900 || year > 3000 ? "" : n1(year), n1(q.number(22)), "", d(q.text(14)), "", "",
              kind == 1 ? "Leasing" : kind == 2 || kind == 3 ? "Hire/Financing" : "Cash", kind == 1 ? d(from) : "",
              kind == 1 ? d(to) : "", kind == 2 ? d(from) : "", kind == 2 ? d(to) : "", n1(static_cast<double>(months)),
              "", "", "", "false", "", "", "", "", "", "", "", ""});
      ++rows;
    }
    f.write(file("Vehicles"));
  }

  // Tyres.
  {
    struct Tyre {
      std::string make, size, speed, name, dot;
      double tread = 0, load = 0, width = 0, ratio = 0, rim = 0;
      bool set = false;
    };
    // One line of the Tires file, gathered from up to four tyre rows. placed turns true with the
    // first tyre that is accepted, and a set without any is not written.
    struct Set {
      std::string location, vin, plate;
      long long branch, owner, lessor;
      std::string stored, season, scope, comment;
      Tyre tyres[4];
      bool placed = false;
    };
    std::vector<Set> sets;
    // Maps a set's id to its index in sets. The vector keeps the order in which the sets were
    // read, which is the order of the lines in the file.
    std::unordered_map<long long, std::size_t> at;
    Query s(db,
            "SELECT s.vozidlo_id, s.f_id, f.f_nazev, v.v_vin, v.v_spz, v.v_z_id, v.v_l_id FROM \"pneu/pn_vozidlo\" s "
            "JOIN \"vozidla/vozid_ev\" v ON v.v_id = s.v_id AND v.v_znac_id" RAW_BRAND
            " JOIN \"system/sysfma_d\" f ON f.f_id = s.f_id ORDER BY s.\"_recno\"");
    while (s.next()) {
      at.emplace(s.integer(0), sets.size());
      sets.push_back({s.text(2), s.text(3), s.text(4), s.integer(1), s.integer(5), s.integer(6), "", "", "", "", {}, false});
    }
    // Reads only tyres that are in stock (stav 1), each with its latest incoming movement, or null
    // if it has none. SQLite ignores case in column names, so t.dot finds the column that the
    // loader calls DOT.
    Query q(db,
            "SELECT t.vozidlo_id, t.poloha, t.cislo, t.obdobi, t.disk, t.rozmer, t.znacka, t.dezen_mm, t.ss, t.dezen_ozn, "
            "t.dot, t.li, t.posko_pneu, (SELECT MAX(m.datcas) FROM \"pneu/pn_pohyb\" m WHERE m.pneu_id = t.pneu_id "
            "AND m.typ_pohybu = 1) FROM \"pneu/pn_sklad\" t WHERE t.stav = 1 ORDER BY t.\"_recno\"");
    while (q.next()) {
      auto it = at.find(q.integer(0));
      if (it == at.end()) continue;
      Set& set = sets[it->second];
      // The place comes from poloha, or from cislo where that is 0. Anything outside 1 to 4 is
      // skipped, which also guards the index into the four tyres. A second tyre at the same place
      // replaces the first.
      long long p = q.integer(1) != 0 ? q.integer(1) : q.integer(2);
      if (p < 1 || p > 4) continue;
      Tyre& ty = set.tyres[p - 1];
      ty = {q.text(6), q.text(5), q.text(8), q.text(9), q.text(10), q.number(7), q.number(11), 0, 0, 0, true};
      // "225/45 R17" gives width 225, ratio 45 and rim 17. If the text does not fit, the parts not
      // reached stay 0 and print as empty fields.
      std::sscanf(ty.size.c_str(), "%lf/%lf R%lf", &ty.width, &ty.ratio, &ty.rim);
      if (!q.text(12).empty()) set.comment = q.text(12);
      // Season and scope come from the first tyre accepted, while the storage time is the latest
      // of all and the comment the last one that is not empty. Set 1 comes out as Winter,
      // TiresOnly, stored 2025-10-02T10:04:00.
      if (!set.placed) {
        set.scope = q.integer(4) == 0 ? "TiresOnly" : "Complete";
        const long long season = q.integer(3);
        set.season = season == 1 ? "Summer" : season == 2 ? "Winter" : season == 3 ? "All-season" : "Unknown";
      }
      const std::string stored = q.null(13) ? std::string() : q.text(13);
      if (stored > set.stored) set.stored = stored;
      set.placed = true;
    }
    Text f{header(headers[2])};
    for (const auto& set : sets) {
      if (!set.placed) continue;
      std::vector<std::string> fields = {c(std::to_string(set.branch)), c(set.location), "Internal", "", "", t(set.stored),
                                         c(set.vin), c(set.plate), c(set.lessor != 0 ? set.lessor : set.owner),
                                         c(set.owner), c(set.owner), set.season, c(set.scope), "", c(set.comment)};
      // All four places are written even when a tyre is missing, with the same number of fields,
      // so the columns of the later tyres stay where the header has them.
      for (const auto& ty : set.tyres) {
        for (const std::string& v : {c(ty.make), std::string("false"), n1(ty.ratio), n1(ty.width), c(ty.speed),
                                     n1(ty.tread), c(ty.name), c(ty.dot), c(static_cast<long long>(ty.load)),
                                     n1(ty.rim), std::string(), std::string(), std::string("0"), std::string("0")})
          fields.push_back(v);
      }
      f.line(fields);
      ++rows;
    }
    f.write(file("Tires"));
  }

  // Invoices and positions.
  {
    // Both ends count: from 2026-01-07 to 2026-03-09, 62 days. With the default options that is
    // 6200 orders, before those of other brands are taken out.
    const std::string from = (kToday - 2 - 60).iso(), to = (kToday - 1).iso();
    Text inv{header(headers[3])};
    // The line break belongs to the header here, because the lines of this file end with one
    // instead of starting with one.
    std::string pos = header(headers[4]) + "\r\n";
    struct Invoice {
      std::string czak, doklad, date;
      long long outlet;
      double rate;
    };
    std::vector<Invoice> invoices;
    std::unordered_map<std::string, std::size_t> index;
    Query q(db,
            "SELECT h.czak, h.adoklad, h.adatfa, h.tzk_tzk, h.uzi_id_uza, h.uzi_id_zal, "
            "h.aprac1 + h.aprac2 + h.aprac5 + h.aprac0 + h.amate1 + h.amate2 + h.amate5 + h.amate0 + h.djm, h.me_kod, "
            "v.v_vin, v.v_l_id, v.v_z_id, v.v_vyrobce, v.v_pos_km, h.asazdph1, "
            "(SELECT u.uzi_jmeno FROM \"uzivatel/uzivev_d\" u WHERE u.uzi_id = h.uzi_id_uza), "
            "(SELECT u.uzi_jmeno FROM \"uzivatel/uzivev_d\" u WHERE u.uzi_id = h.uzi_id_zal) "
            "FROM \"servis/zakazky/aozak\" h JOIN \"vozidla/vozid_ev\" v ON v.v_id = h.v_id AND v.v_znac_id" RAW_BRAND
            " WHERE h.adatfa BETWEEN ?1 AND ?2 AND h.tzk_tzk BETWEEN 1 AND 5 ORDER BY h.\"_recno\"");
    q.bind(1, from).bind(2, to);
    while (q.next()) {
      const std::string czak = q.text(0);
      const long long closer = q.integer(4), founder = q.integer(5);
      // Prefers the name of the user who closed the order and falls back on its founder. The
      // loader sets only the founder, so the fallback is what gets used here.
      const std::string name = !q.null(14) && !q.text(14).empty() ? q.text(14) : q.null(15) ? "" : q.text(15);
      const long long type = q.integer(3);
      const long long o = orderOutlet.count(czak) ? orderOutlet[czak] : 1;
      // The total is the sum of labour, material and djm: 2700 + 535 + 35.5 prints as 3270,5. Each
      // tenth order has type 2 and shows as Warranty.
      inv.line({c(std::to_string(closer != 0 ? closer : founder)), c(name), c(czak), c(q.text(8)), std::to_string(o),
                c(q.text(11)), c(q.integer(9) != 0 ? q.integer(9) : q.integer(10)), c(q.integer(10)), c(q.integer(10)),
                num(q.number(6)), d(q.text(2)), c(q.text(1)),
                c(type == 2 ? "Warranty" : type == 3 || type == 4 ? "Internal" : type == 5 ? "Aftersales" : "Service"),
                c(num(q.number(12))), c(q.text(7))});
      // The three queries for positions, parts and texts filter by date only. Rows of orders that
      // are not exported, for instance of another brand, are recognised by being absent from this
      // index.
      index.emplace(czak, invoices.size());
      invoices.push_back({czak, q.text(1), d(q.text(2)), o, q.number(13)});
      ++rows;
    }
    // Labour, parts and texts come from separate queries but must stand together under their
    // invoice, so the lines are collected per invoice and written at the end. The counter runs on
    // across the three kinds: labour gets 1 and 2, the parts 3 and 4, the text 5.
    std::vector<std::vector<std::string>> lines(invoices.size());
    std::vector<int> counter(invoices.size(), 0);
    // Builds one position line from amounts before and after discount. For a labour position of
    // the loader, 1500 and 1350 at 21 percent give a discount of 150 and a tax of 283,5. It takes
    // the next number of the invoice, so the order of the calls is the order in the file.
    auto item = [&](std::size_t i, const char* type, double unit, double qty, double before, double after,
                    double rate, const std::string& unitText, const std::string& id, const std::string& d1,
                    const std::string& d2) {
      const Invoice& in = invoices[i];
      std::string line = c(in.doklad) + ";" + std::to_string(++counter[i]) + ";" + type + ";" + num(unit) + ";" +
                         num(qty) + ";" + num(before - after) + ";" + num(after) + ";;" + num(after * rate / 100) + ";" +
                         c(unitText) + ";" + c(in.czak) + ";" + in.date + ";" + std::to_string(in.outlet) + ";" + c(id) +
                         ";" + c(d1) + ";" + c(d2);
      lines[i].push_back(std::move(line));
    };
    Query p(db,
            "SELECT p.czak, p.bpol, p.btext1, p.btext2, p.bkods, p.bmj, p.bskut, p.kulcc, p.bhodc, p.bslevc, p.bscnc, "
            "p.bkcnc FROM \"servis/zakazky/aopozice\" p JOIN \"servis/zakazky/aozak\" h ON h.czak = p.czak "
            "WHERE h.adatfa BETWEEN ?1 AND ?2 ORDER BY p.czak, p.\"_recno\"");
    p.bind(1, from).bind(2, to);
    while (p.next()) {
      auto it = index.find(p.text(0));
      if (it == index.end()) continue;
      const double share = p.number(7);
      // Codes 95 and 96 mark outside work. The unit price is the hourly rate after share and
      // discount, 1000 * 1 * 0.9 = 900, while the amounts before and after are stored in the row
      // and only multiplied by the share.
      item(it->second, p.integer(4) == 95 || p.integer(4) == 96 ? "Extern" : "Work",
           p.number(8) * share * (1 - p.number(9) / 100), p.number(6), p.number(10) * share, p.number(11) * share,
           invoices[it->second].rate, p.text(5), p.text(1), p.text(2), p.text(3));
    }
    Query k(db,
            "SELECT s.czak, s.sjkpov, s.snazev, s.snazed, s.sjedno, s.spocet, s.kulcc, s.skcenac, s.socena "
            "FROM \"sklady/skarty\" s JOIN \"servis/zakazky/aozak\" h ON h.czak = s.czak "
            "WHERE h.adatfa BETWEEN ?1 AND ?2 ORDER BY s.czak, s.\"_recno\"");
    k.bind(1, from).bind(2, to);
    while (k.next()) {
      auto it = index.find(k.text(0));
      if (it == index.end()) continue;
      // Turns the negative quantity of an issue into a positive factor: -(1 * -1) = 1. The
      // quantity column is negated in the same way.
      const double factor = -(k.number(6) * k.number(5));
      item(it->second, "Part", k.number(7) * k.number(6), -k.number(5), k.number(8) * factor, k.number(7) * factor,
           invoices[it->second].rate, k.text(4), k.text(1), k.text(2), k.text(3));
    }
    Query x(db,
            "SELECT t.czak, t.id, t.t_poloz FROM \"servis/zakazky/aotext\" t JOIN \"servis/zakazky/aozak\" h "
            "ON h.czak = t.czak WHERE h.adatfa BETWEEN ?1 AND ?2 AND t.typ_textu = 1 ORDER BY t.czak, t.\"_recno\"");
    x.bind(1, from).bind(2, to);
    while (x.next()) {
      auto it = index.find(x.text(0));
      // An empty text is dropped before the counter moves, so it leaves no gap in the numbering.
      if (it == index.end() || x.text(2).empty()) continue;
      const Invoice& in = invoices[it->second];
      // Text lines have zero amounts and use the id of the text row as their item number. The cut
      // at 50 counts bytes and not letters. The description from the loader has 24 bytes and stays
      // whole.
      lines[it->second].push_back(c(in.doklad) + ";" + std::to_string(++counter[it->second]) + ";Text;0;0;0;0;;0;;" +
                                  c(in.czak) + ";" + in.date + ";" + std::to_string(in.outlet) + ";" +
                                  c(std::to_string(x.integer(1))) + ";" + c(x.text(2).substr(0, 50)) + ";");
    }
    inv.write(file("Invoices"));
    std::FILE* f = std::fopen(file("Positions").c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write the positions");
    std::fputs(pos.c_str(), f);
    for (const auto& in : lines)
      for (const auto& line : in) {
        std::fputs(line.c_str(), f);
        std::fputs("\r\n", f);
        ++rows;
      }
    std::fclose(f);
  }

  // Appointments.
  {
    Text f{header(headers[5])};
    // The left join keeps bookings whose creator has no user row. An inner join would lose them
    // without notice.
    Query q(db,
            "SELECT o.o_id, o.o_vin, o.o_spz, o.o_id_vo, o.o_id_zak, o.o_jm_zak, o.o_zac, o.o_del, o.dt_ch, o.o_kont_ci, "
            "o.o_popis, o.o_pop_m, o.o_czak, u.f_id, u.uzi_jmeno FROM \"planovac/objednav\" o "
            "LEFT JOIN \"uzivatel/uzivev_d\" u ON u.uzi_id = o.uz_cr WHERE o.o_zac_d >= ?1 AND o.o_id_vo <> 0 AND "
            "EXISTS (SELECT 1 FROM \"vozidla/vozid_ev\" v WHERE v.v_id = o.o_id_vo AND v.v_znac_id" RAW_BRAND
            ") ORDER BY o.o_id");
    q.bind(1, (kToday - 2 - 60).iso());
    while (q.next()) {
      const std::string contact = q.text(9);
      const bool email = contact.find('@') != std::string::npos;
      // A creator who is unknown or has no branch counts as branch 1.
      const long long branch = q.null(13) || q.integer(13) == 0 ? 1 : q.integer(13);
      // The end is the start plus o_del minutes. The contact goes into the e-mail column if it has
      // an @ and into the phone column otherwise, never into both.
      f.line({c(std::to_string(q.integer(0))), c(q.text(1)), c(q.text(2)), c(std::to_string(q.integer(3))),
              c(std::to_string(q.integer(4))), c(std::to_string(branch)), c(q.text(5)), t(q.text(6)),
              t(plusMinutes(q.text(6), q.integer(7))), n1(q.number(7)), t(q.text(8)), email ? c(contact) : "",
              email ? "" : c(contact), c(q.text(10)), "", c(q.text(11)), "", q.text(12) == "X" ? "" : c(q.text(12)), "",
              q.null(14) ? "" : c(q.text(14)), ""});
      ++rows;
    }
    f.write(file("Appointments"));
  }
  return rows;
}

// ---------------------------------------------------------------- ours

void resetWorkFolder(const fs::path& folder) {
  // With an error code these calls do not throw, so the first run, when there is nothing to remove
  // yet, passes as well.
  std::error_code ec;
  fs::remove_all(folder / "CSV", ec);
  fs::remove(folder / "Veact_last.txt", ec);
}

NOINLINE void ourRun(const fs::path& folder) {
  // Clearing the old files happens inside the measured time, and at the start of a run, not at its
  // end. That is why the files of the last run are still there when main compares them.
  resetWorkFolder(folder);
  // A new job object for each run, so nothing is carried over in memory from the one before. A
  // failure at either step throws and ends the whole benchmark, so no time is reported for a run
  // that did not finish.
  reports::veact::veact_020 job;
  if (!job._is_scheduled(Value("20,63"))) throw std::runtime_error("export not due: " + job.cErrorMessage);
  if (job._create(Value("20,63")) != 1) throw std::runtime_error("export: " + job.cErrorMessage);
}

using bench::readFile;

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options opts = parse(argc, argv);
    const fs::path root = bench::freshRoot("veact_bench");
    // Start values above any real time, so the first run always replaces them.
    double ours = 1e300, raw = 1e300;
    std::size_t rows = 0, bytes = 0;
    {
      // The clock stands at 22:00:00 of kToday for the whole benchmark, which ties the time in the
      // export's file names to kStamp however long the runs take.
      host::Host h = bench::benchHost(root, std::make_shared<host::ManualClock>(DateTime::of(kToday, 22, 0, 0)),
                                      [](host::ClassRegistry& classes) {
                                        joborder::registerJobOrderInfoClasses(classes);
                                        reports::veact::registerVeactClasses(classes);
                                      });
      host::HostScope scope(h);
      auto& ds = h.engine->session();
      Loader{ds, opts}.fill();
      const fs::path folder = fs::path(h.goVC->cfn_systemroot()) / "106" / "Veact";
      fs::create_directories(folder);
      {
        // The raw side does not read this file. Its windows are counted from kToday inside rawRun,
        // and the files can only match while both ways lead to the same range.
        std::FILE* f = std::fopen((folder / "Veact_min.txt").c_str(), "wb");
        if (!f) throw std::runtime_error("start-date file");
        const std::string d = host::dtoc(kToday - 1);
        std::fwrite(d.data(), 1, d.size(), f);
        std::fclose(f);
      }
      // The headers of the six files, as the export's column tables name them.
      std::vector<std::vector<std::string>> headers;
      {
        // This job only supplies the column tables, which are read after _is_scheduled, and it
        // never exports. The tables are listed in the order in which rawRun indexes the headers.
        reports::veact::veact_020 job;
        if (!job._is_scheduled(Value("20,63"))) throw std::runtime_error("export not due: " + job.cErrorMessage);
        for (const auto* table : {&job.aZakStru, &job.aVozStru, &job.aPneuStru, &job.aFakStru, &job.aFakPolStru,
                                  &job.aPlanStru}) {
          headers.emplace_back();
          for (const auto& col : *table) headers.back().push_back(col.header);
        }
      }
      const fs::path rawOut = root / "raw";
      fs::create_directories(rawOut);
      auto rawConn = bench::rawConnection(*h.engine);
      sqlite3* conn = rawConn->db();
      const std::string country = h.goVC->cStatVychozi();
      for (int r = 0; r < opts.reps; ++r) {
        // Taking turns exposes both sides alike to a warming cache or a passing load on the
        // machine, and the minimum drops the runs that were disturbed.
        ours = std::min(ours, bench::timeOnce([&] { ourRun(folder); }));
        raw = std::min(raw, bench::timeOnce([&] { rows = rawRun(conn, rawOut, headers, country); }));
      }
      // Both sides wrote the same bytes.
      for (const char* kind : kKinds) {
        // Only the files of the last run are compared, as each run replaces those of the one
        // before.
        const std::string name = std::string("XXXX_") + kind + "_" + kStamp + ".csv";
        const std::string a = readFile(folder / "CSV" / name), b = readFile(rawOut / name);
        if (a != b) {
          // Finds the first byte that differs, or the end of the shorter file if one is the
          // beginning of the other. The message then shows up to 400 bytes of each side, starting
          // 200 before that place.
          std::size_t at = 0;
          while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
          const std::size_t from = at > 200 ? at - 200 : 0;
          throw std::runtime_error("the two sides wrote " + name + " differently at byte " + std::to_string(at) +
                                   ":\n ours: " + a.substr(from, 400) + "\n raw:  " + b.substr(from, 400));
        }
        // Reached only when both files are equal, so this adds up the output of one side.
        bytes += a.size();
      }
    }
    // The block above has ended, so the host and the raw connection are closed before their folder
    // goes. When an exception leaves the block, this line is skipped and the files stay for
    // inspection.
    if (!opts.keep) fs::remove_all(root);
    // The rows are the count returned by the raw side, which holds for both since the files are
    // equal. The times are in milliseconds, hence the factor 1000.
    std::printf("VEACT export of %d customers, %d vehicles and %d job orders of a year: %zu rows, %zu bytes, %.1f ms, "
                "%.0f rows per second\n",
                opts.customers, opts.vehicles, opts.orders, rows, bytes, ours, rows * 1000.0 / ours);
    std::printf("raw SQLite reading the same rows and writing the same files: %.1f ms\n", raw);
    std::printf("ratio veact %.2f\n", ours / raw);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veact_bench: %s\n", e.what());
    return 1;
  }
}
