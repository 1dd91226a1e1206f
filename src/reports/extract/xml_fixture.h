// Test fixture of the XML edition of the brand data extract: the extract's
// fixture in a Slovak installation (default country SVK, the country code
// list), the edition's class, its settings, consent records, the showroom
// cars' discount items, and the check of a document against the schema of
// the transaction documents (xmllint --schema).
//
// dealership() builds the dealership of the golden documents: branch 1
// (dealer number 63101) with an advisor and a salesman; a private customer
// 100 with a home telephone, a mobile and an e-mail address, whose dealer
// consent allows telephone and e-mail and whose brand-20 consent allows
// post; a company 200 (tax numbers, no country) whose job order names its
// second contact 2002, with a work telephone and no e-mail; a private buyer
// 300 with two e-mail addresses; the vehicles 500 (two earlier owners) and
// 501 (no plate, no model year); a service job order with a labour position,
// a part issued twice and a reservation, a warranty job order with a
// discounted position, a service job order without lines and an internal
// one; two sold cars, the first with two discount items.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/schema/customers.h"
#include "host/schema/prism.h"
#include "host/testing/temp_root.h"
#include "reports/extract/extract_020_xml.h"
#include "reports/extract/extract_fixture.h"

extern char** environ;

namespace reports::extract::testing {

using XmlExtract = reports::extract::xml::extract_020;

inline fs::path testdata(const std::string& name) { return fs::path(BRANDMOD_EXTRACT_TESTDATA) / name; }

// xmllint, or empty when it is not installed.
inline std::string xmllintPath() {
  for (const char* p : {"/usr/bin/xmllint", "/usr/local/bin/xmllint"})
    if (fs::exists(p)) return p;
  return {};
}

// Validates a document against the transaction schema: "" when valid, else
// what xmllint said.
inline std::string schemaErrors(const fs::path& document) {
  const std::string tool = xmllintPath();
  if (tool.empty()) return "xmllint is not installed";
  const host::testing::TempRoot folder("xmllint");
  const fs::path out = folder / "said.txt";
  std::string name = "xmllint", noout = "--noout", schema = "--schema", xsd = testdata("transaction.xsd").string(),
              path = document.string();
  char* argv[] = {name.data(), noout.data(), schema.data(), xsd.data(), path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  std::string said = host::testing::readFile(out);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return said.empty() ? "xmllint failed" : said;
}

class XmlFixture : public ExtractFixture {
 protected:
  void SetUp() override {
    ExtractFixture::SetUp();
    slovak();
    settings(kSettings);
  }

  // The settings of the extract folder.
  static constexpr const char* kSettings =
      "cDealerSK = SK63101000\ncNoEmailSK = bez-emailu@example.sk\ncSupportPhone = +421 2 5550 0100\n"
      "cSupportMail = podpora@example.sk\n";

  std::unique_ptr<XmlExtract> job() { return std::make_unique<XmlExtract>(); }

  // Runs the edition as the host does: _create's answer, 0 when not due.
  static int run(XmlExtract& j, int brand = 63) {
    if (!j._is_scheduled(Value(brand))) return 0;
    return j._create(Value(brand));
  }

  // The documents of the outgoing folder, by name.
  std::vector<std::string> documents() const {
    std::vector<std::string> out;
    for (const auto& name : outgoingFiles())
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) out.push_back(name);
    return out;
  }
  std::string written(const std::string& name) const { return readFile(outgoing() / name); }

  // The documents written, by the job-order number (JOB NUMBER
  // ALPHANUMERIC) or, for a sold car, by "car <cara_id>".
  std::map<std::string, std::string> documentsByEvent() const {
    std::map<std::string, std::string> out;
    for (const auto& name : documents()) {
      const std::string doc = written(name);
      std::string key = textOf(doc, "<field name=\"JOB NUMBER ALPHANUMERIC\" user=\"SYSTEM\" type=\"STRING\">", "<");
      if (key.empty()) key = "car " + textOf(doc, "<jobNumber>", "<");
      out[key] = doc;
    }
    return out;
  }
  // The text between the first `from` and the next `to` after it ("" when none).
  static std::string textOf(const std::string& doc, const std::string& from, const std::string& to) {
    const auto at = doc.find(from);
    if (at == std::string::npos) return {};
    const auto end = doc.find(to, at + from.size());
    return end == std::string::npos ? std::string() : doc.substr(at + from.size(), end - at - from.size());
  }

  // ---- rows
  // One branch (dealer number 63101) with an advisor, and a vehicle 500.
  void smallDealership() {
    vc().set("lProvozovny", false);
    branch(1, true, "63101");
    user(1, 1, "kovacova", "Mária Kováčová");
    party(1, 1, 0);
    party(2, 0, 20);
    vehicle(500, 63, "Bryn Halde", "Fjord 2.0", "BHF0000000000500", "TT-123AB");
  }
  // A private customer with one contact (id * 10 + 1) and a mobile.
  void privateCustomer(int id, const char* mobile = "0905 000 111") {
    customer(id, 10, "3", "Kráľ", "Ján", 1, "", "Dlhá 1", "Žilina", "010 01", "SVK");
    if (mobile) channel(id * 10 + 1, 30, mobile);
  }
  // A party that consents are given to: the dealer itself (sp_flags bit 0) or
  // a brand's party.
  void party(int id, int flags, int brand) {
    insert(host::schema::kConsentParties, {{"spou_id", id}, {"sp_flags", flags}, {"znac_id", brand}});
  }
  // A consent of a contact to a party: the permissions telephone, SMS,
  // e-mail and post.
  void consentTo(int contactId, int partyId, bool tel, bool sms, bool email, bool post, int value = 1) {
    insert(host::schema::kConsents, {{"ou_id", ++ids},
                                     {"zk_id", contactId},
                                     {"spou_id", partyId},
                                     {"ou_value", value},
                                     {"ou_flags", (tel ? 1 : 0) | (sms ? 2 : 0) | (email ? 4 : 0) | (post ? 8 : 0)}});
  }
  void carItem(int cara, const char* kind, const char* first, const char* second) {
    insert(host::schema::kShowroomCarItems,
           {{"vyb_id", ++ids}, {"cara_id", cara}, {"d_typ", kind}, {"d_cena1", money(first)}, {"d_cena2", money(second)}});
  }
  // Changes fields of a row found by its key.
  void update(const char* table, const char* tag, const Value& key, host::testing::Row fields) {
    auto& wa = ds().use(table, "_update", {.select = false});
    wa.setOrder(tag);
    ASSERT_TRUE(wa.seek(key)) << table << " " << key.toString();
    for (const auto& [name, value] : fields) wa.replace(name, value);
    ds().close("_update");
  }
  void reservation(const std::string& czak, const char* number, const char* name, double quantity, const char* price) {
    insert(host::schema::kSkrezer, {{"id", ++ids},
                                    {"czak", czak},
                                    {"sklad_id", 1},
                                    {"poloz_id", 9100},
                                    {"sjkpov", number},
                                    {"snazev", name},
                                    {"skusy", quantity},
                                    {"socena", money(price)},
                                    {"typdph", 1},
                                    {"uzi_id_add", 1}});
  }

  void dealership() {
    vc().set("lProvozovny", false);
    branch(1, true, "63101");
    update("system\\sysfma_d", "F_ID", Value(1), {{"f_nazev", "Autocentrum Dunaj "}});
    user(1, 1, "kovacova", "Mária Kováčová");
    user(2, 1, "horvath", "Peter Horváth");
    warehouse(1, 63);
    party(1, 1, 0);   // the dealer
    party(2, 0, 20);  // the manufacturer's party for both brands
    party(3, 0, 63);  // another brand's party: ignored

    customer(100, 10, "3", "Hrubý", "Milan", 1, "", "Hlavná 5", "Trnava", "917 01", "SVK");
    channel(1001, 10, "+421 33 551 2233");
    channel(1001, 30, "0905 123 456");
    channel(1001, 40, "milan.hruby@example.sk");
    consentTo(1001, 1, true, false, true, false);
    consentTo(1001, 2, false, false, false, true);
    consentTo(1001, 3, true, true, true, true);

    customer(200, 20, "3", "Lesná", "Eva", 2, "Stavby Poprad s.r.o.", "Priemyselná 12", "Poprad", "058 01", "");
    update("zakaznik\\zakaz_ev", "Z_ID", Value(200), {{"z_dic", "2020123456"}, {"z_ico", "36123456"}});
    channel(2001, 30, "0911 000 111");
    contact(2002, 200, "Bor", "Ivan", 1);
    channel(2002, 10, "02 4455 6677");

    customer(300, 10, "3", "Malá", "Zuzana", 2, "", "Krátka 3", "Nitra", "949 01", "SVK");
    channel(3001, 30, "+421 948 765 432");
    channel(3001, 40, "zuzana.mala@example.sk");
    channel(3001, 40, "z.mala@example.com");
    consentTo(3001, 1, true, true, true, true);

    vehicle(500, 63, "Bryn Halde", "Fjord 2.0", "BHF0000000000500", "TT-123AB");
    earlierOwner(500);
    earlierOwner(500);
    vehicle(501, 63, "Bryn Halde", "Kestrel", "BHK0000000000501", "");
    update(host::schema::kVehicleTable, "V_ID", Value(501), {{"v_modelr", ""}, {"v_dat_prod", Date()}});
    vehicle(502, 63, "Bryn Halde", "Fjord 1.5", "BHF0000000000502", "NR-777CC");

    jobOrder("SA000101", 1, 100, 500, day(2026, 3, 5), 1, "242.00");
    update(host::schema::kAozak, "CZAK", Value("SA000101"),
           {{"adan1", money("40.33")}, {"adan2", money("0.00")}, {"id_doklad", 3456}, {"asazdph1", 20.0},
            {"asazdph2", 10.0}});
    labour("SA000101", "OLEJ", 1, 0.5, "60", "30.00", "30.00", 0.5);
    part("SA000101", 1, 9001, "BH-15208", "Filtr oleja", 1, "12.50", 10);
    part("SA000101", 1, 9001, "BH-15208", "Filtr oleja", 1, "12.50", 10);
    reservation("SA000101", "BH-55100", "Stierač predný", 2, "8.75");

    jobOrder("SB000201", 2, 200, 501, day(2026, 3, 9), 1, "-96.00", "0", 2002);
    update(host::schema::kAozak, "CZAK", Value("SB000201"),
           {{"adan1", money("-16.00")}, {"id_doklad", 3457}, {"asazdph1", 20.0}, {"asazdph2", 10.0},
            {"atachom", "123 456 km"}});
    labour("SB000201", "ELEKTRO", 3, 2.0, "40", "80.00", "72.00", 0.0);

    jobOrder("SA000103", 1, 100, 500, day(2026, 3, 6), 3, "0.00");
    jobOrder("SA000104", 3, 100, 500, day(2026, 3, 6), 1, "0.00");

    store(11, 1, 63);
    carRecord(7001, 8001, 11, 300, 502, 2, "Fjord", "BHF0000000000502", "20000.00");
    update(host::schema::kShowroomCars, "CARA_ID", Value(7001), {{"zk_id", 3001}});
    document(9001, 8001, 7001, "FA", day(2026, 3, 4), 11, "PF26001");
    update(host::schema::kShowroomDocuments, "EVDO_ID", Value(9001), {{"sdph_h", 20.0}, {"sdph_s", 10.0}});
    carItem(7001, "S", "500.00", "600.00");
    carItem(7001, "S", "250.00", "300.00");
    carItem(7001, "V", "999.00", "999.00");  // equipment, no discount

    carRecord(7002, 8002, 11, 100, 500, 0, "Fjord", "BHF0000000000500", "15000.00", "1000.00", "200.00");
    document(9002, 8002, 7002, "FA", day(2026, 3, 7), 11, "PF26002");
    update(host::schema::kShowroomDocuments, "EVDO_ID", Value(9002), {{"sdph_h", 20.0}, {"sdph_s", 10.0}});
  }
};

}  // namespace reports::extract::testing
