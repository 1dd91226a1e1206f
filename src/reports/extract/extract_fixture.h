// Test fixture of the brand data extract: a host on a temporary data root
// (host::testing::HostFixture) with the classes the extract creates, the start-date file
// of brand 63 and helpers that put a dealership's rows in place.
//
// The clock stands on 10 March 2026 09:15:00: yesterday is 9 March, and the
// start date 1 March makes the first window 1 to 9 March.
//
// twoBranches() builds the dealership of the golden files: branches 1
// (main, dealer number 631) and 2 (dealer number 632) with their users, a
// private customer 100 who has consented, a firm 200 without a country, a
// private customer 300 who has not consented, the vehicles 500 (brand 63,
// two earlier owners), 501 (no brand code, maker text " bryn  HALDE Fjord")
// and 502 (brand 20), job orders of both branches in and around the window,
// three showroom sales and a used-car module with one sale of each brand.
//
// slovak() makes it a Slovak installation (goVC.iNarodSpec 2) whose
// extract folder names the dealer's identifier SK00042 and the placeholder
// e-mail address; consent() gives a contact a consent record.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/db/db.h"
#include "host/framework/oplog.h"
#include "host/platform/codepage.h"
#include "host/platform/winpath.h"
#include "host/schema/customers.h"
#include "host/schema/extract.h"
#include "host/schema/joborders.h"
#include "host/schema/prism.h"
#include "host/schema/reports.h"
#include "host/schema/vehicles.h"
#include "host/session/formats.h"
#include "host/testing/host_fixture.h"
#include "joborder/info/classes.h"
#include "joborder/info/operation_info.h"
#include "reports/extract/classes.h"
#include "reports/extract/extract_020.h"

namespace reports::extract::testing {

namespace fs = std::filesystem;

// A file of the tests' data folder.
inline std::string testdataText(const std::string& name) {
  return host::testing::readFile(fs::path(BRANDMOD_EXTRACT_TESTDATA) / name);
}
// The lines of a text whose lines end in CR LF (the last one may not).
inline std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

using host::db::Date;
using host::db::DateTime;
using host::db::Money;
using host::db::Value;

inline Value money(const char* amount) { return Value(Money::parse(amount).value()); }
inline Date day(int y, int m, int d) { return Date::ymd(y, m, d); }

class ExtractFixture : public host::testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    joborder::registerJobOrderInfoClasses(*h.classes);
    registerExtractClasses(*h.classes);
    startOn(day(2026, 3, 1));
  }

  // ---- work folder
  fs::path folder() const { return fs::path(h.goVC->cfn_systemroot()) / "106" / "Extract_063"; }
  fs::path outgoing() const { return folder() / "CSV"; }
  void startOn(Date d) { writeFile(folder() / "Extract_063_min.txt", host::dtoc(d)); }
  void lastRun(Date d, int branch = 0) {
    char name[40];
    if (branch) std::snprintf(name, sizeof name, "Extract_063_last_%04d.txt", branch);
    else std::snprintf(name, sizeof name, "Extract_063_last.txt");
    writeFile(folder() / name, host::dtoc(d));
  }
  Date lastRunOf(int branch = 0) {
    char name[40];
    if (branch) std::snprintf(name, sizeof name, "Extract_063_last_%04d.txt", branch);
    else std::snprintf(name, sizeof name, "Extract_063_last.txt");
    return fs::exists(folder() / name) ? host::ctod(readFile(folder() / name)) : Date();
  }
  // The files of the outgoing folder, by name.
  std::vector<std::string> outgoingFiles() const {
    std::vector<std::string> names;
    if (!fs::exists(outgoing())) return names;
    for (const auto& e : fs::directory_iterator(outgoing()))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A file of the outgoing folder, converted from the host's code page.
  std::string outgoingText(const std::string& name) const {
    return host::cp::cp1250ToUtf8(readFile(outgoing() / name));
  }
  std::vector<host::framework::OperationLogEntry> log() { return host::framework::readOperationLog(*h.engine); }
  // The operation-log entries from the first'th on: "<id_oper> <result> <text>".
  std::vector<std::string> entriesFrom(std::size_t first) {
    std::vector<std::string> out;
    const auto entries = log();
    for (std::size_t i = first; i < entries.size(); ++i)
      out.push_back(std::to_string(entries[i].idOper) + " " + std::to_string(entries[i].result) + " " + entries[i].log);
    return out;
  }
  // Every regular file of a folder with its content, by name.
  static std::map<std::string, std::string> contentsOf(const fs::path& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      if (it->is_regular_file()) files[it->path().filename().string()] = readFile(it->path());
    return files;
  }
  // The settings file of the extract folder, its owner's alone.
  fs::path settingsFile() const { return folder() / "Extract_063_cfg.txt"; }
  void settings(const std::string& text) {
    writeFile(settingsFile(), text);
    fs::permissions(settingsFile(), fs::perms::owner_read | fs::perms::owner_write);
  }
  // A Slovak installation.
  void slovak() {
    vc().set("iNarodSpec", 2);
    vc().set("cStatVychozi", "SVK");
    vc().set("cCurrency_kod", "EUR");
    settings("cDealerSK = SK00042\ncNoEmailSK = bez-emailu@example.sk\n");
    for (auto [code, iso] : {std::pair{"CZE", "CZ"}, {"SVK", "SK"}, {"AUT", "AT"}})
      insert(host::schema::kCountries, {{"stat_kod", code}, {"stat_iso", iso}});
  }
  // The Slovak dealership of the golden files: twoBranches() in a Slovak
  // installation with consents, a customer whose only number is no
  // telephone number, one without a town, and one whose street holds a "|"
  // and whose country the country list does not know.
  void slovakDealershipRows() {
    consent(1001, 1, 5);   // processing, telephone and e-mail
    consent(3001, 0, 15);  // every channel, but no processing
    customer(400, 10, "3", "Malý", "Ota", 1, "", "Nová 1", "Žilina", "010 01", "SVK");
    channel(4001, 30, "12 34");
    jobOrder("SA000108", 1, 400, 500, day(2026, 3, 6), 1);
    customer(410, 10, "3", "Tichá", "Ema", 2, "", "Dlhá 2", "", "811 01", "SVK");
    channel(4101, 30, "0905 111 222");
    jobOrder("SB000203", 2, 410, 501, day(2026, 3, 7), 2);
    customer(420, 30, "3", "Kováč", "Ján", 1, "Kováč | Servis", "Hlavná 5 | dvor", "Nitra", "949 01", "HUN");
    channel(4201, 10, "00421 37 654 3210");
    channel(4201, 40, "jan.kovac@example.sk");
    consent(4201, 1, 8);
    jobOrder("SB000204", 1, 420, 501, day(2026, 3, 8), 2, "99.99");
  }
  // A consent record of a contact: ou_value, and the channels it allows
  // (bit 0 telephone, 1 SMS, 2 e-mail, 3 post).
  void consent(int contactId, double value, int channels) {
    insert(host::schema::kConsents,
           {{"ou_id", ++ids}, {"zk_id", contactId}, {"spou_id", 1}, {"ou_value", value}, {"ou_flags", channels}});
  }

  // ---- rows
  void branch(int fId, bool main, const char* dealer, const char* table = host::schema::kBrandSettings063) {
    insert("system\\sysfma_d", {{"f_id", fId}, {"f_hlavni", main ? 1 : 0}, {"f_nazev", "Pobočka " + std::to_string(fId)}});
    insert(table, {{"f_id", fId}, {"p_cislod", dealer}});
  }
  void user(int id, int fId, const char* login, const char* name) {
    insert(host::schema::kUsersTable, {{"uzi_id", id}, {"f_id", fId}, {"uzi_uzjm", login}, {"uzi_jmeno", name}});
  }
  // A customer with its main contact (id * 10 + 1) and first address (id * 10 + 2).
  void customer(int id, int legalForm, const char* consent, const char* surname, const char* first, int sex,
                const char* firm, const char* street, const char* town, const char* postcode, const char* country) {
    insert("zakaznik\\zakaz_ev", {{"z_id", id},
                                  {"z_pf", legalForm},
                                  {"z_hkoid", id * 10 + 1},
                                  {"z_aproid", id * 10 + 2},
                                  {"z_t_souhl", consent}});
    contact(id * 10 + 1, id, surname, first, sex);
    insert("zakaznik\\zakadr_d", {{"za_id", id * 10 + 2},
                                  {"z_id", id},
                                  {"za_firma1", firm},
                                  {"za_ulice1", street},
                                  {"za_misto", town},
                                  {"za_psc", postcode},
                                  {"za_stat", country}});
  }
  void contact(int id, int customerId, const char* surname, const char* first, int sex = 1) {
    insert("zakaznik\\zakaz_ko",
           {{"zk_id", id}, {"z_id", customerId}, {"zk_prijmeni", surname}, {"zk_jmeno1", first}, {"zk_pohlavi", sex}});
  }
  void channel(int contactId, int kind, const char* value) {
    insert("zakaznik\\zakaz_ts", {{"zs_id", ++ids}, {"zk_id", contactId}, {"zs_typ", kind}, {"zs_spoj", value}});
  }
  void vehicle(int id, int brand, const char* maker, const char* model, const char* vin, const char* plate,
               int contact = 0) {
    insert(host::schema::kVehicleTable, {{"v_id", id},
                                         {"v_znac_id", brand},
                                         {"v_vyrobce", maker},
                                         {"v_model", model},
                                         {"v_modelr", "2022"},
                                         {"v_vin", vin},
                                         {"v_spz", plate},
                                         {"v_dat_prod", day(2022, 4, 20)},
                                         {"v_ko_id", contact},
                                         {"v_vlastni", 1.0}});
  }
  void earlierOwner(int vehicleId) {
    insert(host::schema::kVehicleOwnerships, {{"pm_id", ++ids}, {"v_id", vehicleId}});
  }
  // An invoiced job order: header of order type `type`, invoiced on `invoiced`.
  void jobOrder(const std::string& czak, int type, int customerId, int vehicleId, Date invoiced, int founder,
                const char* total = "1210.00", const char* consumables = "0", int contactId = 0) {
    insert(host::schema::kAozak, {{"czak", czak},
                                  {"avar", czak.substr(0, 2)},
                                  {"tzk_tzk", type},
                                  {"z_id", customerId},
                                  {"k_id", contactId},
                                  {"v_id", vehicleId},
                                  {"atachom", "45210 km"},
                                  {"adatpr", invoiced - 2},
                                  {"adatfa", invoiced},
                                  {"uzi_id_zal", founder},
                                  {"adoklad", "FV" + czak.substr(2)},
                                  {"uct_objekt", 12},
                                  {"akoncena", money(total)},
                                  {"djm", money(consumables)},
                                  {"asazdph1", 21.0},
                                  {"asazdph2", 12.0},
                                  {"adanova", 1}});
  }
  // A labour position charged at `rate` an hour, `hours` charged and
  // `clocked` hours worked.
  void labour(const std::string& czak, const char* code, int category, double hours, const char* rate,
              const char* before, const char* after, double clocked, int user = 1) {
    insert(host::schema::kAopozice, {{"id", ++ids},
                                     {"czak", czak},
                                     {"bpol", code},
                                     {"btext1", std::string("Práce ") + code},
                                     {"bkods", category},
                                     {"typdph", 1},
                                     {"bskut", hours},
                                     {"bskutm", clocked},
                                     {"kulcc", 1.0},
                                     {"bhodc", money(rate)},
                                     {"bscnc", money(before)},
                                     {"bkcnc", money(after)},
                                     {"uzi_id_add", user}});
  }
  // A hidden time position with one mechanic's clocked hours.
  void hiddenTime(const std::string& czak, double clocked) {
    insert(host::schema::kAopozice, {{"id", ++ids},
                                     {"czak", czak},
                                     {"bpol", std::string(host::schema::kHiddenPositionCode)},
                                     {"bkods", 98},
                                     {"bskutm", clocked},
                                     {"kulcc", 1.0},
                                     {"uzi_id_add", 1}});
  }
  void part(const std::string& czak, int warehouse, int item, const char* number, const char* name, double quantity,
            const char* price, double discount = 0, int user = 1) {
    insert(host::schema::kSkarty, {{"id", ++ids},
                                   {"czak", czak},
                                   {"sklad_id", warehouse},
                                   {"poloz_id", item},
                                   {"sjkpov", number},
                                   {"snazev", name},
                                   {"spocet", -quantity},
                                   {"socena", money(price)},
                                   {"sslev", discount},
                                   {"skod", 20},
                                   {"typdph", 1},
                                   {"kulcc", 1.0},
                                   {"uzi_id_add", user}});
  }
  void warehouse(int id, int brand) {
    insert(host::schema::kSklady, {{"sklad_id", id}, {"znacka_id", brand}, {"nazev", "Sklad " + std::to_string(id)}});
  }
  // A showroom store, a car record in it and its documents.
  void store(int id, int fId, int brand) {
    insert(host::schema::kShowroomStores, {{"skl_id", id}, {"f_id", fId}, {"znac_id", brand}});
  }
  void carRecord(int cara, int car, int storeId, int customerId, int vehicleId, int seller, const char* range,
                 const char* vin, const char* standard, const char* reduced = "0", const char* outside = "0") {
    insert(host::schema::kShowroomCars, {{"cara_id", cara},
                                         {"car_id", car},
                                         {"skl_id", storeId},
                                         {"z_id", customerId},
                                         {"v_id", vehicleId},
                                         {"uzivm_id", seller},
                                         {"m_modrada", range},
                                         {"m_modrok", 2026},
                                         {"ciskar", vin},
                                         {"c_zhsdph", money(standard)},
                                         {"c_zssdph", money(reduced)},
                                         {"c_zosdph", money(outside)}});
  }
  void document(int id, int car, int cara, const char* operation, Date issued, int storeId, const char* number) {
    insert(host::schema::kShowroomDocuments, {{"evdo_id", id},
                                              {"car_id", car},
                                              {"cara_id", cara},
                                              {"operace", operation},
                                              {"datum_vy", issued},
                                              {"skl_id", storeId},
                                              {"doklad", number},
                                              {"sdph_h", 21.0},
                                              {"sdph_s", 12.0}});
  }
  // The used-car module's tables in <installation root>\<moduleFolder>.
  std::string usedCarModule(const std::string& moduleFolder = host::schema::kUsedCarFolder) {
    const std::string base = h.goVC->cfn_root() + "\\" + moduleFolder + "\\";
    fs::path local = h.goVC->cfn_root();
    for (const auto& part : host::platform::splitPath(moduleFolder)) local /= part;
    fs::create_directories(local / "DATA");
    for (const auto& t : host::schema::usedCarTables()) {
      const std::string relative = t.path.substr(std::string(host::schema::kUsedCarFolder).size() + 1);
      h.engine->ensureTable(base + relative, t.layout);
    }
    return base;
  }
  void usedCar(const std::string& module, const char* number, Date sold, const char* maker, int customerId,
               int vehicleId, const char* priceWithVat, const char* price) {
    insert(module + host::schema::kUsedCarArchive, {{"H_Zaka", number},
                                                    {"A_DatPri", sold - 30},
                                                    {"A_DatPro", sold},
                                                    {"A_Vyrobce", maker},
                                                    {"A_TypCh", "Fjord Combi 2.0"},
                                                    {"A_RokV", 2019},
                                                    {"A_CisKar", "XXBUSED0000000017"},
                                                    {"A_Fakt", "OF2026017"},
                                                    {"A_CenaPrD", money(priceWithVat)},
                                                    {"A_CenaPr", money(price)},
                                                    {"IDZ_Vorn", customerId},
                                                    {"Uk_Predal", "Petr Malý"}});
    insert(module + host::schema::kUsedCarTechnical, {{"H_Zaka", number}, {"ID_Vorn", vehicleId}});
  }

  // The dealership of the golden files.
  void twoBranches() {
    vc().set("lProvozovny", true);
    branch(1, true, "631");
    branch(2, false, "632");
    user(1, 1, "novakova", "Jana Nováková");
    user(2, 2, "dvorak", "Pavel Dvořák");
    user(3, 0, "cerna", "Lucie Černá");
    warehouse(1, 63);
    warehouse(2, 20);

    customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
    channel(1001, 30, "603 111 222");
    channel(1001, 40, "jan.hora@example.cz");
    customer(200, 20, "1", "Lesná", "Eva", 2, "Lesní stavby s.r.o.", "Polní 7", "Kolín", "280 02", "");
    channel(2001, 10, "321 765 432");
    channel(2001, 10, "+421 905 123 456");
    contact(2002, 200, "Bor", "Ivan");
    customer(300, 10, "2", "Dub", "Karel", 1, "", "Krátká 3", "Praha 4", "140 00", "CZE");
    channel(3001, 30, "777 000 111");

    vehicle(500, 63, "Bryn Halde", "Fjord 2.0", "XXB0000000000500", "1AB 5000");
    earlierOwner(500);
    earlierOwner(500);
    vehicle(501, 0, " bryn  HALDE Fjord", "Fjord 1.5", "XXB0000000000501", "2KL 5010", 2002);
    vehicle(502, 20, "Corvel", "Vento", "XXC0000000000502", "3PR 5020");

    // Branch 1: a service job order with a hidden time position, and one
    // founded by a user without a branch.
    jobOrder("SA000101", 1, 100, 500, day(2026, 3, 5), 1, "4235.00", "45.50");
    labour("SA000101", "SP-45", 1, 1.5, "1000", "1500.00", "1350.00", 0.5);
    labour("SA000101", "OLEJ", 1, 0.5, "1000", "500.00", "500.00", 0.0);
    hiddenTime("SA000101", 1.5);
    part("SA000101", 1, 9001, "BH-15208", "Filtr oleje", 1, "290.00");
    part("SA000101", 2, 9002, "CV-0650", "Filtr oleje Corvel", 2, "245.00", 10);
    jobOrder("SA000102", 3, 100, 500, day(2026, 3, 1), 3, "0", "0");
    // Branch 2: a warranty job order on a vehicle known by its maker text.
    jobOrder("SB000201", 2, 200, 501, day(2026, 3, 9), 2, "1815.00", "0");
    labour("SB000201", "DIAG", 98, 1.0, "600", "600.00", "600.00", 1.0, 2);
    labour("SB000201", "ELEKTRO", 3, 0.6, "700", "420.00", "420.00", 0.0, 2);
    // Outside the run: invoiced today, before the start date, another
    // brand, no vehicle, a customer who has not consented.
    jobOrder("SA000103", 1, 100, 500, day(2026, 3, 10), 1);
    jobOrder("SA000104", 1, 100, 500, day(2026, 2, 28), 1);
    jobOrder("SA000105", 1, 100, 502, day(2026, 3, 5), 1);
    jobOrder("SA000106", 1, 100, 0, day(2026, 3, 5), 1);
    jobOrder("SA000107", 1, 300, 500, day(2026, 3, 5), 1);

    // Showroom: stores of brand 63 in both branches, one of brand 20.
    store(11, 1, 63);
    store(12, 2, 63);
    store(21, 1, 20);
    carRecord(7001, 8001, 11, 100, 500, 1, "Fjord", "XXBNEW0000008001", "500000.00", "0", "1000.00");
    document(9001, 8001, 7001, "FA", day(2026, 3, 4), 11, "PF26001");
    // Invoiced and cancelled: not reported.
    carRecord(7002, 8002, 12, 200, 501, 2, "Kestrel", "XXBNEW0000008002", "400000.00");
    document(9002, 8002, 7002, "FA", day(2026, 3, 3), 12, "PF26002");
    document(9003, 8002, 7002, "FD", day(2026, 3, 6), 12, "DF26001");
    // Invoiced twice: the later invoice counts.
    carRecord(7003, 8003, 12, 200, 0, 0, "Kestrel", "XXBNEW0000008003", "410000.00");
    document(9004, 8003, 7003, "FA", day(2026, 2, 20), 12, "PF26003");
    document(9005, 8003, 7003, "FA", day(2026, 3, 7), 12, "PF26004");

    const std::string module = usedCarModule();
    usedCar(module, "U00017", day(2026, 3, 8), "Bryn Halde Fjord", 100, 500, "0", "249000.00");
    usedCar(module, "U00018", day(2026, 3, 8), "Corvel Vento", 100, 502, "189000.00", "156198.35");
  }

  std::int64_t ids = 100000;
};

}  // namespace reports::extract::testing
