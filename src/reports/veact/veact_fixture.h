// Test fixture of the VEACT export: a host on a temporary data root
// (host::testing::HostFixture) with the classes the export creates, its start-date file
// and helpers that put a dealership's rows in place.
//
// The clock stands on 10 March 2026 09:15:00: yesterday is 9 March; with
// the start date 1 March the last exported day is 28 February, so invoices
// are taken from 30 December 2025 (60 days before) to 9 March and bookings
// from 30 December 2025 on.
//
// dealership() builds the two-brand dealership of the golden files:
// branches 1 (main) and 2; users of both branches and one without a
// branch; customers who are persons, firms and a leasing company, with
// contact channels and consent rows (one with two rows); vehicles of
// brands 63 and 20 (one leased, one on a loan, one inactive, two without
// a job order), one of another brand; job orders live and archived in and around the window,
// with labour positions, a hidden time position, issued parts and texts;
// stored tyre sets; fuel codes; bookings around the window.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/db/db.h"
#include "host/framework/oplog.h"
#include "host/schema/customers.h"
#include "host/schema/joborders.h"
#include "host/schema/planner.h"
#include "host/schema/reports.h"
#include "host/schema/tyres.h"
#include "host/schema/vehicles.h"
#include "host/session/formats.h"
#include "host/testing/host_fixture.h"
#include "joborder/info/classes.h"
#include "reports/veact/classes.h"
#include "reports/veact/veact_020.h"

namespace reports::veact::testing {

namespace fs = std::filesystem;
using host::db::Date;
using host::db::DateTime;
using host::db::Money;
using host::db::Value;

inline Value money(const char* amount) { return Value(Money::parse(amount).value()); }
inline Date day(int y, int m, int d) { return Date::ymd(y, m, d); }
inline DateTime at(int y, int m, int d, int hh, int mm, int ss = 0) { return DateTime::of(day(y, m, d), hh, mm, ss); }

class VeactFixture : public host::testing::HostFixture {
 protected:
  VeactFixture() {
    options.classes = [](host::ClassRegistry& classes) {
      joborder::registerJobOrderInfoClasses(classes);
      reports::veact::registerVeactClasses(classes);
    };
  }
  void SetUp() override {
    HostFixture::SetUp();
    startOn(day(2026, 3, 1));
  }

  // ---- work folder and files
  fs::path folder() const { return fs::path(h.goVC->cfn_systemroot()) / "106" / "Veact"; }
  fs::path csv() const { return folder() / "CSV"; }
  void startOn(Date d) { writeFile(folder() / "Veact_min.txt", host::dtoc(d)); }
  void lastRun(Date d) { writeFile(folder() / "Veact_last.txt", host::dtoc(d)); }
  Date lastRunOf() const {
    return fs::exists(folder() / "Veact_last.txt") ? host::ctod(readFile(folder() / "Veact_last.txt")) : Date();
  }
  void config(const std::string& text) { writeFile(folder() / "Veact_cfg.txt", text); }
  // The files of a folder, by name, hidden ones included.
  static std::vector<std::string> filesOf(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> csvFiles() const { return filesOf(csv()); }
  std::vector<host::framework::OperationLogEntry> log() { return host::framework::readOperationLog(*h.engine); }
  // The support log's rows, as stored.
  std::vector<host::db::BagPtr> supportRows() {
    std::vector<host::db::BagPtr> rows;
    auto& wa = ds().use("free\\podpory", "_podpory", {.select = false});
    for (wa.goTop(); !wa.eof(); wa.skip()) rows.push_back(wa.scatter());
    ds().close("_podpory");
    return rows;
  }
  // The lines of a file (CR LF between them; a last line end gives no empty line).
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 2;
    }
    return out;
  }
  // The lines of the file of a kind that the last run wrote ("Customers").
  std::vector<std::string> fileLines(const std::string& kind) {
    for (const auto& name : csvFiles())
      if (name.find("_" + kind + "_") != std::string::npos) return lines(readFile(csv() / name));
    return {};
  }
  // Runs the export as the job program does; the result of _create.
  int run() {
    veact_020 job;
    if (!job._is_scheduled(Value("20,63"))) return 0;
    return job._create(Value("20,63"));
  }

  // ---- rows
  void branch(int fId, bool main, const char* name) {
    insert("system\\sysfma_d", {{"f_id", fId}, {"f_hlavni", main ? 1 : 0}, {"f_nazev", name}});
  }
  void user(int id, int fId, const char* name) {
    insert(host::schema::kUsersTable, {{"uzi_id", id}, {"f_id", fId}, {"uzi_uzjm", "u" + std::to_string(id)},
                                       {"uzi_jmeno", name}});
  }
  void variant(const char* code, int fId) {
    insert(host::schema::kVzk, {{"dzk_id", std::string(1, code[0])}, {"tzk_id", std::string(1, code[1])}, {"f_id", fId}});
  }
  // A customer with its main contact (id * 10 + 1) and address (id * 10 + 2).
  struct Customer {
    int id;
    int legalForm = 10;
    const char* surname = "";
    const char* first = "";
    int sex = 1;
    const char* firm = "";
    const char* search = "";
    const char* country = "CZE";
    int buyer = 1;
    int leasing = 0;
  };
  void customer(const Customer& c) {
    insert(host::schema::kCustomers, {{"z_id", c.id},
                                      {"z_pf", c.legalForm},
                                      {"z_hkoid", c.id * 10 + 1},
                                      {"z_aproid", c.id * 10 + 2},
                                      {"z_hledat", c.search},
                                      {"z_odberat", c.buyer},
                                      {"z_leassp", c.leasing},
                                      {"z_zz", at(2019, 5, 14, 10, 30)}});
    insert(host::schema::kContacts, {{"zk_id", c.id * 10 + 1},
                                     {"z_id", c.id},
                                     {"zk_prijmeni", c.surname},
                                     {"zk_jmeno1", c.first},
                                     {"zk_jmeno2", c.legalForm == 10 ? "Maria" : ""},
                                     {"zk_titul1", c.legalForm == 10 ? "Ing." : ""},
                                     {"zk_oslov", c.sex == 2 ? "Vážená paní" : "Vážený pane"},
                                     {"zk_pohlavi", c.sex},
                                     {"zk_datnar", day(1980, 1, 2)}});
    insert(host::schema::kAddresses, {{"za_id", c.id * 10 + 2},
                                      {"z_id", c.id},
                                      {"za_firma1", c.firm},
                                      {"za_ulice1", "Lipová " + std::to_string(c.id)},
                                      {"za_misto", "Praha"},
                                      {"za_psc", "120 00"},
                                      {"za_stat", c.country}});
  }
  void channel(int contactId, int kind, const char* value, int flags = 0) {
    insert(host::schema::kChannels,
           {{"zs_id", ++ids}, {"zk_id", contactId}, {"zs_typ", kind}, {"zs_spoj", value}, {"zs_flags", flags}});
  }
  // ou_flags: bit 0 telephone, 1 SMS, 2 e-mail, 3 post.
  void consent(int contactId, double value, int flags, DateTime added, DateTime changed = {}, const char* note = "") {
    insert(host::schema::kConsents, {{"ou_id", ++ids},
                                     {"zk_id", contactId},
                                     {"spou_id", 1},
                                     {"ou_value", value},
                                     {"ou_flags", flags},
                                     {"dt_add", added},
                                     {"dt_ch", changed},
                                     {"ou_pozn_ex", Value::memo(note)}});
  }
  struct Vehicle {
    int id;
    int brand = 63;
    int owner = 0;
    double active = 1;
    const char* fuel = "";
    const char* gearbox = "";
    const char* modelYear = "2022";
    int financing = 0;
    int lessor = 0;
    Date from{}, to{};
  };
  void vehicle(const Vehicle& v) {
    insert(host::schema::kVehicleTable, {{"v_id", v.id},
                                         {"v_znac_id", v.brand},
                                         {"v_vyrobce", v.brand == 20 ? "Corvel" : "Bryn Halde"},
                                         {"v_model", "Fjord 2.0"},
                                         {"v_k_model", "FJ20"},
                                         {"v_modelr", v.modelYear},
                                         {"v_vin", "VIN" + std::to_string(v.id)},
                                         {"v_spz", "1AB " + std::to_string(v.id)},
                                         {"v_dat_prod", day(2021, 4, 20)},
                                         {"v_stk", day(2027, 4, 20)},
                                         {"v_pos_km", 45210.0},
                                         {"v_pos_dt", day(2026, 2, 25)},
                                         {"v_typ_kar", "kombi"},
                                         {"v_obsah", 1968.0},
                                         {"v_vykon", "110 kW"},
                                         {"v_palivo", v.fuel},
                                         {"v_prevod", v.gearbox},
                                         {"v_rok_v", 2021.0},
                                         {"v_aktiv", v.active},
                                         {"v_z_id", v.owner},
                                         {"v_l_typ", v.financing},
                                         {"v_l_id", v.lessor},
                                         {"v_l_oddatum", v.from},
                                         {"v_l_dodatum", v.to}});
  }
  // A job order: variant from its number, invoiced on `invoiced` (empty: open).
  struct JobOrder {
    std::string czak;
    int type = 1;
    int customer = 0;
    int vehicle = 0;
    Date invoiced{};
    int founder = 1;
    int closer = 0;
    bool archived = false;
  };
  void jobOrder(const JobOrder& j) {
    insert(j.archived ? host::schema::kAozakArchive : host::schema::kAozak,
           {{"aozak_id", ++orderIds},
            {"czak", j.czak},
            {"avar", j.czak.substr(0, 2)},
            {"tzk_tzk", j.type},
            {"z_id", j.customer},
            {"v_id", j.vehicle},
            {"adatfa", j.invoiced},
            {"adoklad", j.invoiced.isEmpty() ? std::string() : "FV26" + j.czak.substr(2)},
            {"uzi_id_zal", j.founder},
            {"uzi_id_uza", j.closer},
            {"aprac1", money("1850.00")},
            {"amate1", money("825.50")},
            {"amate2", money("120.00")},
            {"djm", money("45.50")},
            {"asazdph1", 21.0},
            {"asazdph2", 12.0},
            {"asazdph5", 10.0},
            {"me_kod", "CZK"}});
  }
  void labour(const std::string& czak, const char* code, int category, double hours, const char* rate,
              const char* before, const char* after, int vat = 1, int job = 0, bool archived = false) {
    insert(archived ? host::schema::kAopoziceArchive : host::schema::kAopozice,
           {{"id", ++ids},
            {"czak", czak},
            {"bpol", code},
            {"btext1", std::string("Práce ") + code},
            {"btext2", "druhý řádek"},
            {"bkods", category},
            {"typdph", vat},
            {"bmj", "h"},
            {"bskut", hours},
            {"kulcc", 1.0},
            {"bhodc", money(rate)},
            {"bslevc", 10.0},
            {"bscnc", money(before)},
            {"bkcnc", money(after)},
            {"ajobs_id", job}});
  }
  void hiddenTime(const std::string& czak) {
    insert(host::schema::kAopozice, {{"id", ++ids},
                                     {"czak", czak},
                                     {"bpol", std::string(host::schema::kHiddenPositionCode)},
                                     {"bkods", 98},
                                     {"bskutm", 1.5},
                                     {"kulcc", 1.0}});
  }
  void part(const std::string& czak, const char* number, const char* name, double quantity, const char* price,
            int vat = 1, int job = 0, bool archived = false) {
    insert(archived ? host::schema::kSkartyArchive : host::schema::kSkarty,
           {{"id", ++ids},
            {"czak", czak},
            {"sklad_id", 1},
            {"sjkpov", number},
            {"snazev", name},
            {"snazed", "originál"},
            {"sjedno", "ks"},
            {"spocet", -quantity},
            {"socena", money(price)},
            {"skcenac", money(price)},
            {"skod", 20},
            {"typdph", vat},
            {"kulcc", 1.0},
            {"ajobs_id", job}});
  }
  void text(const std::string& czak, int kind, const std::string& line, int job = 0, bool archived = false) {
    insert(archived ? host::schema::kAotextArchive : host::schema::kAotext,
           {{"id", ++ids}, {"czak", czak}, {"typ_textu", kind}, {"t_poloz", line}, {"ajobs_id", job}});
  }
  void tyreSet(int id, int vehicleId, int fId) {
    insert(host::schema::kTyreSets, {{"vozidlo_id", id}, {"v_id", vehicleId}, {"f_id", fId}});
  }
  struct Tyre {
    int id;
    int set;
    int position = 1;
    int number = 0;
    int state = 1;
    int season = 1;
    int rims = 0;
    const char* size = "225/45 R17";
    const char* make = "Pneuvra";
    double tread = 6.5;
    const char* speed = "W";
    const char* name = "Sport 5";
    const char* dot = "DOT 2322";
    double load = 91;
    const char* comment = "";
  };
  void tyre(const Tyre& t) {
    insert(host::schema::kTyres, {{"pneu_id", t.id},
                                  {"vozidlo_id", t.set},
                                  {"stav", t.state},
                                  {"poloha", t.position},
                                  {"cislo", t.number},
                                  {"obdobi", t.season},
                                  {"disk", t.rims},
                                  {"rozmer", t.size},
                                  {"znacka", t.make},
                                  {"dezen_mm", t.tread},
                                  {"ss", t.speed},
                                  {"dezen_ozn", t.name},
                                  {"DOT", t.dot},
                                  {"li", t.load},
                                  {"posko_pneu", t.comment}});
  }
  void stored(int tyreId, DateTime when, int kind = 1) {
    insert(host::schema::kTyreMovements, {{"pneu_id", tyreId}, {"TYP_POHYBU", kind}, {"datcas", when}});
  }
  void fuelCode(const char* code, const char* mask) { insert(host::schema::kFuelCodes, {{"code", code}, {"mask", mask}}); }
  struct Booking {
    int id;
    int vehicle;
    DateTime start;
    int minutes = 60;
    const char* contact = "";
    const char* czak = "";
    int creator = 1;
    int customer = 0;
    const char* more = "";
  };
  void booking(const Booking& b) {
    insert(host::schema::kBookings, {{"o_id", b.id},
                                     {"o_zal", b.start.date() - 3},
                                     {"dt_ch", at(2026, 3, 2, 15, 20)},
                                     {"o_zac", b.start},
                                     {"o_zac_d", b.start.date()},
                                     {"o_del", b.minutes},
                                     {"o_czak", b.czak},
                                     {"o_id_vo", b.vehicle},
                                     {"o_id_zak", b.customer},
                                     {"uzi_id", b.creator},
                                     {"uz_cr", b.creator},
                                     {"o_vin", "VIN" + std::to_string(b.vehicle)},
                                     {"o_spz", ""},
                                     {"o_kont_ci", b.contact},
                                     {"o_jm_zak", "Zákazník " + std::to_string(b.customer)},
                                     {"o_popis", "Servisní prohlídka"},
                                     {"o_pop_m", Value::memo(b.more)}});
  }
  void jobsOn() { insert("servis\\free\\zakazky", {{"z_flags1", 256}}); }

  // The dealership of the golden files.
  void dealership() {
    branch(1, true, "Autocentrum Lipová");
    branch(2, false, "Autocentrum Lipová, pobočka Kolín");
    user(1, 1, "Jana Nováková");
    user(2, 2, "Pavel Dvořák");
    user(3, 0, "Lucie Černá");
    variant("SA", 1);
    variant("SB", 2);
    variant("ZA", 0);
    jobsOn();
    fuelCode("D", "NAFTA");
    fuelCode("B", "BENZ*");
    fuelCode("E", "ELEKTRO");
    fuelCode("H", "HYBRID ?");

    // A person with two consent rows and channels of every kind.
    customer({.id = 100, .surname = "Hora", .first = "Jan"});
    channel(1001, 30, "603 111 222", 1);
    channel(1001, 30, "777 000 111");
    channel(1001, 40, "jan.hora@firma.example", 1);
    channel(1001, 40, "hora@firma.example", 1);  // the newer work e-mail
    channel(1001, 40, "   ", 1);                 // empty: ignored
    channel(1001, 40, "jan@domov.example");
    channel(1001, 20, "222 333 444", 1);
    channel(1001, 10, "222 333 445");
    consent(1001, 1, 15, at(2024, 1, 10, 9, 0), at(2024, 6, 1, 12, 0), "ústně \"ano\"");
    consent(1001, 0, 4, at(2025, 2, 3, 8, 0), {}, "odvolal;\r\ntelefonicky");
    // A firm without a country, whose consent has no agreement but allows e-mail.
    customer({.id = 200, .legalForm = 20, .surname = "Lesná", .first = "Eva", .sex = 2, .firm = "Lesní stavby s.r.o.",
              .search = "Lesní stavby", .country = ""});
    channel(2001, 10, "321 765 432", 1);
    consent(2001, 0, 4, at(2025, 11, 5, 14, 0));
    // A leasing company without a vehicle of the brands.
    customer({.id = 300, .legalForm = 20, .surname = "Kratochvíl", .first = "Ondřej", .firm = "Leasing Lipová a.s.",
              .leasing = 1});
    consent(3001, 1, 8, at(2023, 9, 1, 10, 0));
    // Counted, but without a job order.
    customer({.id = 400, .surname = "Bez", .first = "Zakázky", .sex = 3});
    consent(4001, 1, 0, at(2024, 4, 4, 4, 4));
    // Not a buyer; without a consent row.
    customer({.id = 500, .surname = "Ne", .first = "Odběratel", .buyer = 0});
    consent(5001, 1, 0, at(2024, 4, 4, 4, 4));
    customer({.id = 600, .surname = "Bez", .first = "Souhlasu"});
    // A firm without a firm name: its search name.
    customer({.id = 700, .legalForm = 40, .surname = "Vlk", .first = "Josef", .search = "Autodoprava Vlk"});
    consent(7001, 1, 1, at(2025, 7, 7, 7, 7));

    vehicle({.id = 500, .owner = 100, .fuel = "Nafta", .gearbox = "Manuální", .modelYear = "2019"});
    vehicle({.id = 501, .owner = 100, .fuel = "benzín", .gearbox = "Automat", .modelYear = "2020/2021",
             .financing = 1, .lessor = 300, .from = day(2021, 3, 15), .to = day(2024, 2, 1)});
    vehicle({.id = 502, .brand = 20, .owner = 200, .fuel = "Elektro", .gearbox = "CVT", .modelYear = "19",
             .financing = 2, .lessor = 300, .from = day(2022, 1, 10), .to = day(2026, 1, 10)});
    vehicle({.id = 503, .owner = 100, .active = 0, .fuel = "Hybrid 1"});
    vehicle({.id = 504, .brand = 33, .owner = 200});
    vehicle({.id = 505, .owner = 700, .fuel = "LPG", .gearbox = "8AT"});
    vehicle({.id = 506, .owner = 700, .fuel = "hybrid A", .gearbox = "6MT"});
    vehicle({.id = 507, .owner = 400, .fuel = "Nafta"});  // never in a job order

    // Invoiced in the window: a service job order of branch 1 (labour, a
    // hidden time position, an outside job, parts, texts)...
    jobOrder({.czak = "SA000101", .customer = 100, .vehicle = 500, .invoiced = day(2026, 3, 5), .founder = 1});
    labour("SA000101", "SP-45", 1, 1.5, "1000", "1500.00", "1350.00", 1, 71);
    hiddenTime("SA000101");
    labour("SA000101", "LAK", 95, 1, "500", "500.00", "500.00", 2);
    part("SA000101", "BH-15208", "Filtr oleje", 1, "290.00", 1, 71);
    part("SA000101", "BH-OIL", "Olej 5W-30", 4.5, "245.00", 2);
    text("SA000101", 0, "Servisní prohlídka");
    text("SA000101", 1, "Vyměněn olej a filtr; zkontrolovány brzdy \\ kapaliny.", 71);
    text("SA000101", 1, "");
    // ... a warranty job order of branch 2 closed by a user without a branch...
    jobOrder({.czak = "SB000201", .type = 2, .customer = 200, .vehicle = 502, .invoiced = day(2026, 3, 9),
              .founder = 2, .closer = 3});
    labour("SB000201", "DIAG", 3, 0.5, "1200", "600.00", "600.00", 4);
    part("SB000201", "CV-0650", "Filtr kabinový", 2, "199.90", 0);
    // ... an aftersales job order of a variant without a branch, and an
    // archived one.
    jobOrder({.czak = "ZA000301", .type = 5, .customer = 100, .vehicle = 501, .invoiced = day(2026, 2, 10)});
    labour("ZA000301", "PDI", 1, 2, "800", "1600.00", "1600.00");
    jobOrder({.czak = "SB000199", .customer = 300, .vehicle = 501, .invoiced = day(2026, 1, 15), .founder = 2,
              .archived = true});
    labour("SB000199", "OLEJ", 1, 0.5, "1290", "645.00", "645.00", 1, 0, true);
    text("SB000199", 1, std::string(93, 'x'), 0, true);
    // Not invoices of the file: an internal calculation, another brand, an
    // excluded variant, one before the window and one still open.
    jobOrder({.czak = "SA000102", .type = 6, .customer = 100, .vehicle = 500, .invoiced = day(2026, 3, 2)});
    jobOrder({.czak = "SA000103", .customer = 200, .vehicle = 504, .invoiced = day(2026, 3, 3)});
    jobOrder({.czak = "IX000401", .customer = 100, .vehicle = 500, .invoiced = day(2026, 3, 4)});
    jobOrder({.czak = "SB000104", .customer = 700, .vehicle = 506, .invoiced = day(2025, 12, 1), .founder = 2});
    jobOrder({.czak = "SA000105", .customer = 700, .vehicle = 500});

    // Tyres: four placed tyres (one taken out, one spare) of vehicle 500;
    // a set of the inactive vehicle 503 with a tyre placed by its number;
    // a set with a spare only; a set of another brand.
    tyreSet(1, 500, 1);
    tyre({.id = 9001, .set = 1, .position = 1, .size = "225/45 R17", .comment = "škrábanec na boku"});
    tyre({.id = 9002, .set = 1, .position = 2, .size = "225/45r17"});
    tyre({.id = 9003, .set = 1, .position = 3, .size = "225/45ZR17", .tread = 0});
    tyre({.id = 9004, .set = 1, .position = 4, .size = "225\\45 R17", .load = 0});
    tyre({.id = 9005, .set = 1, .position = 4, .state = 2, .size = "205/55 R16"});
    tyre({.id = 9006, .set = 1, .position = 5, .size = "T125/80 R17"});
    stored(9001, at(2025, 10, 20, 14, 5));
    stored(9002, at(2025, 10, 21, 8, 0));
    stored(9002, at(2026, 1, 2, 8, 0), 2);
    tyreSet(2, 503, 2);
    tyre({.id = 9101, .set = 2, .position = 0, .number = 2, .season = 2, .rims = 0, .size = "195/65 R15 91T",
          .make = "Zimní značka s velmi dlouhým názvem výrobce", .speed = "T", .name = "Zimka", .dot = "DOT 4021 XYZ"});
    tyre({.id = 9102, .set = 2, .position = 3, .season = 1, .rims = 1, .size = "neznámý rozměr", .comment = "bez disků"});
    tyreSet(3, 502, 1);
    tyre({.id = 9201, .set = 3, .position = 5});
    tyreSet(4, 504, 1);
    tyre({.id = 9301, .set = 4, .position = 1});

    // Bookings: in the window with an e-mail and no job order; the first
    // day of the window by a user without a branch; a day before the window;
    // another brand; no vehicle; an unknown creator, no minutes, a note of
    // two lines.
    booking({.id = 8001, .vehicle = 500, .start = at(2026, 3, 12, 8, 30), .minutes = 90,
             .contact = "jan.hora@firma.example", .czak = "X", .customer = 100});
    booking({.id = 8002, .vehicle = 502, .start = at(2025, 12, 30, 7, 0), .minutes = 45, .contact = "+420 321 765 432",
             .czak = "SB000201", .creator = 3, .customer = 200});
    booking({.id = 8003, .vehicle = 501, .start = at(2025, 12, 29, 16, 0)});
    booking({.id = 8004, .vehicle = 504, .start = at(2026, 3, 11, 9, 0)});
    booking({.id = 8005, .vehicle = 0, .start = at(2026, 3, 11, 10, 0)});
    booking({.id = 8006, .vehicle = 505, .start = at(2026, 4, 2, 13, 15), .minutes = 0, .creator = 99,
             .more = "Přivézt klíče\r\nod obou vozů"});
  }

  std::int64_t ids = 100000;
  std::int64_t orderIds = 0;
};

}  // namespace reports::veact::testing
