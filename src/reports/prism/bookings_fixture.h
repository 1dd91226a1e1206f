// Test fixture of the PRISM bookings and consent feed: a brand-63
// dealership of two branches (f_id 1 dealer D001, the main branch, and f_id
// 2 dealer D002) in the host's tables, helpers for customers, contact
// persons, channels, consents, vehicles, job orders and bookings, the feed's
// work folder, and a job object whose steps the tests can run one by one.
// Today is 10.03.2026 09:15.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/testing/host_fixture.h"
#include "host/framework/oplog.h"
#include "host/schema/customers.h"
#include "host/schema/joborders.h"
#include "host/schema/planner.h"
#include "host/schema/reports.h"
#include "host/schema/vehicles.h"
#include "host/session/formats.h"
#include "reports/prism/bookings_job.h"
#include "reports/prism/prism_020.h"

namespace reports::prism::bookingstesting {

using host::testing::Row;
using host::db::Date;
using host::db::DateTime;
using host::db::Value;

inline Date day(int y, int m, int d) { return Date::ymd(y, m, d); }
// Returns a Value, so the result goes straight into a row, while day() gives a bare Date for
// comparisons such as the one with dDatumOD. Hour and minute left out mean midnight: at(2019, 5,
// 1) is 2019-05-01 00:00. An empty time is written Value(DateTime()) instead.
inline Value at(int y, int m, int d, int hour = 0, int minute = 0) {
  return Value(DateTime::of(Date::ymd(y, m, d), hour, minute));
}

// prism_020_job with the steps the tests run one by one.
class BookingsJob : public prism_020_job {
 public:
  using prism_020_job::runBody;
  using prism_020_job::secondTest;
  using prism_020_job::selections;
  using prism_020_job::test_parametru_before_open_data;

  // The steps up to the selections (deleted rows hidden, as in a run).
  bool select(const Value& from = {}, const Value& to = {}) {
    // These steps bypass _create, which otherwise holds this guard, so it has to be a named local
    // that lives until the last step has returned.
    DeletedRowsHidden hidden(host::host().session());
    // The order matters: secondTest reads sysfma_d and builds the cVozid_ev cursor, so the tables
    // must be open by then. The chain stops at the first step that fails, and the result alone
    // does not tell which one it was.
    return test_parametru_before_open_data(Value(63), from, to) && open_data() && secondTest() && selections();
  }
};

// Rows are tied together only by the ids the caller passes: customer 1001 names contact 2001 as
// its main contact, and contact 2001 names 1001 as its customer. A test has to keep both sides in
// step itself.
class BookingsFixture : public host::testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The environment belongs to the whole process, so the old value is kept for TearDown. The
    // name set below does not contain "VORN-", for which povolit_odeslani refuses to send outside
    // its date window.
    const char* before = std::getenv("COMPUTERNAME");
    hadComputer = before != nullptr;
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    savedComputer = before ? before : "";
    ::setenv("COMPUTERNAME", "servis-01", 1);
    // Just this branch carries f_hlavni = 1. secondTest takes the first row marked so and fails
    // the run when there is none.
    insert("system\\sysfma_d", {{"f_id", 1}, {"f_hlavni", 1}, {"f_nazev", "Praha"}});
    insert("system\\sysfma_d", {{"f_id", 2}, {"f_nazev", "Brno"}});
    // The blanks are deliberate: the document's name must still come out as BRYNHALDE_D001_...,
    // without them.
    insert(host::schema::kBrandSettings063, {{"f_id", 1}, {"p_cislod", " D001 "}});
    insert(host::schema::kBrandSettings063, {{"f_id", 2}, {"p_cislod", "D002"}});
    // A booking reaches its branch through its user: one made by user 12 ends up in the document
    // of D002.
    user(11, 1);
    user(12, 2);
    user(13, 0);  // no branch: the main branch
    vc().set("iez_primyprodej", kDirectSale);
    vc().set("cWorksID", "BH0042");
    vc().set("cStatVychozi", "CZE");
    writeFile(folder() / "_min.txt", "01.01.2026");
  }
  void TearDown() override {
    // A variable that was not set is removed again, not left behind as an empty one.
    if (hadComputer) ::setenv("COMPUTERNAME", savedComputer.c_str(), 1);
    else ::unsetenv("COMPUTERNAME");
    HostFixture::TearDown();
  }

  // ---- the work folder ----
  std::filesystem::path folder() { return std::filesystem::path(vc().cfn_systemroot()) / "106" / "Prism_job063"; }
  std::filesystem::path xml() { return folder() / "XML"; }
  // A document is moved here once it has been stored on the server; one that was not stored stays
  // in xml().
  std::filesystem::path success() { return xml() / "Archiv" / "Success"; }
  // The date is written dd.mm.yyyy. The next period starts on that same day, not the day after:
  // "08.03.2026" gives a dDatumOD of 8 March 2026.
  void lastRun(const char* date) { writeFile(folder() / "_last.txt", date); }
  // Call this before the job runs, since readSettings reads the three files. Without them nothing
  // is uploaded and the documents stay in xml(), where the document tests look for them.
  void endpoint(const std::string& address, const std::string& user, const std::string& password) {
    writeFile(folder() / "FConf" / "sconf.txt", address);
    writeFile(folder() / "FConf" / "uconf.txt", user);
    writeFile(folder() / "FConf" / "pconf.txt", password);
  }
  static std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    // With the error code a missing folder gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<host::framework::OperationLogEntry> log() { return host::framework::readOperationLog(*h.engine); }

  // ---- the host's rows ----
  void user(int id, int branch) { insert(host::schema::kUsersTable, {{"uzi_id", id}, {"f_id", branch}}); }
  // The default change date lies well before the tested periods, so such a customer is reported
  // only if something else of theirs changed.
  void customer(int id, int legalForm, int mainContact, int address, Value changed = at(2020, 1, 1), Row more = {}) {
    insert(host::schema::kCustomers, {{"z_id", id},
                                      {"z_pf", legalForm},
                                      {"z_hkoid", mainContact},
                                      {"z_aproid", address},
                                      {"z_zz", at(2019, 5, 1)},
                                      {"z_mz", changed}});
    // The extra fields go into the row just inserted, which is found by being the last one, not by
    // its z_id.
    if (more.size()) {
      auto& wa = ds().use(host::schema::kCustomers, "_fixture", {.select = false});
      wa.goBottom();
      for (const auto& [name, value] : more) wa.replace(name, value);
      ds().close("_fixture");
    }
  }
  void contact(int id, int customerId, const char* surname, const char* first = "", const char* title = "",
               Row more = {}) {
    // The helpers share the alias "_fixture", so each closes it before the next one opens it.
    auto& wa = ds().use(host::schema::kContacts, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("zk_id", id).set("z_id", customerId).set("zk_prijmeni", surname).set("zk_jmeno1", first);
    row->set("zk_titul1", title);
    for (const auto& [name, value] : more) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  void address(int id, int customerId, const char* firm, const char* street, const char* town, const char* postcode,
               const char* country) {
    insert(host::schema::kAddresses, {{"za_id", id},
                                      {"z_id", customerId},
                                      {"za_firma1", firm},
                                      {"za_ulice1", street},
                                      {"za_misto", town},
                                      {"za_psc", postcode},
                                      {"za_stat", country}});
  }
  void channel(int id, int contactId, int kind, const char* text, int flags = 0) {
    insert(host::schema::kChannels,
           {{"zs_id", id}, {"zk_id", contactId}, {"zs_typ", kind}, {"zs_spoj", text}, {"zs_flags", flags}});
  }
  // The two times are separate so that a change alone can bring a consent into the period: 5005
  // was added in 2023 and changed on 9 March 2026.
  void consent(int id, int contactId, int value, int flags, Value added, Value changed, Value validTo) {
    insert(host::schema::kConsents, {{"ou_id", id},
                                     {"zk_id", contactId},
                                     {"spou_id", 1},
                                     {"ou_value", static_cast<double>(value)},
                                     {"ou_flags", flags},
                                     {"dt_add", added},
                                     {"dt_ch", changed},
                                     {"plati_do", validTo}});
  }
  void vehicle(int id, int brand, const char* make, const char* model, const char* vin, const char* spz, int holder,
               Row more = {}) {
    auto& wa = ds().use(host::schema::kVehicleTable, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("v_id", id).set("v_znac_id", brand).set("v_vyrobce", make).set("v_model", model);
    row->set("v_vin", vin).set("v_spz", spz).set("v_z_id", holder);
    row->set("v_zz", at(2019, 5, 1)).set("v_mz", at(2020, 1, 1));
    // Applied last, so `more` can override the defaults above: vehicle 6006 passes v_mz as 9 March
    // 2026 and counts as changed, where 2020 would leave it unchanged.
    for (const auto& [name, value] : more) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  void order(int id, const char* czak, Date invoiced, bool archived = false) {
    // The positions of an archived order need the same flag, as the two are matched by czak:
    // SB000020 is passed with true in both calls.
    insert(archived ? host::schema::kAozakArchive : host::schema::kAozak,
           {{"aozak_id", id}, {"czak", czak}, {"adatfa", invoiced}});
  }
  void position(int id, const char* czak, const char* code, int category, double charged, Value added,
                bool archived = false) {
    insert(archived ? host::schema::kAopoziceArchive : host::schema::kAopozice, {{"id", id},
                                                                                 {"czak", czak},
                                                                                 {"bpol", code},
                                                                                 {"bkods", category},
                                                                                 {"bskut", charged},
                                                                                 {"dt_add", added}});
  }
  // A booking: made on `made`, last changed at `changed`, for the vehicle,
  // customer and user given; `more` sets further fields.
  void booking(int id, Date made, Value changed, int vehicle, int customerId, int userId, Row more = {}) {
    auto& wa = ds().use(host::schema::kBookings, "_fixture", {.select = false});
    auto row = wa.blankBag();
    // An empty `changed` stands for a booking never changed since it was made; it is then reported
    // by its o_zal, as 8001 made on 10 March is for the period of that one day.
    row->set("o_id", id).set("o_zal", made).set("dt_ch", changed).set("o_id_vo", vehicle);
    // Unless `more` sets another o_zac, the document shows Date="2026-03-12" and Time="08:30:00".
    row->set("o_id_zak", customerId).set("uzi_id", userId).set("o_zac", at(2026, 3, 12, 8, 30));
    for (const auto& [name, value] : more) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }

  // SetUp stores this id as iez_primyprodej; a customer created with it gives no record, even when
  // changed within the period.
  static constexpr int kDirectSale = 900;
  bool hadComputer = false;
  std::string savedComputer;
};

}  // namespace reports::prism::bookingstesting
