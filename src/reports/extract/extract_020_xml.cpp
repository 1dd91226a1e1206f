/*
 * Turns the invoiced job orders and sold cars of a branch into one XML document each, on top of
 * the base edition's run. The run enters at branchEvents, which sends each of the two cursors
 * through eachRecord: a row is first prepared (customer, contact, advisor), then written. The
 * preparations rely on the context the base has just filled, so they call the base first. Failures
 * travel through cErrorMessage, which is shared by the whole run, and end as entries of
 * wslog_priprava.
 */
#include "reports/extract/extract_020_xml.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "frame/module.h"
#include "host/db/hostfn.h"
#include "host/platform/codepage.h"
#include "host/schema/extract.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace reports::extract::xml {

namespace db = host::db;
namespace fn = host::db::fn;
namespace fs = std::filesystem;
using Base = reports::extract::extract_020;

namespace {

ExtractEdition xmlEdition() {
  ExtractEdition e;
  e.library = frame::classes::kExtractXmlLib;
  return e;
}

db::DataSession& ds() { return host::host().session(); }
// Null and non-numeric values count as 0, which the callers here treat as no id.
std::int64_t wholeOf(const Value& v) { return v.isNumeric() ? v.integer() : 0; }

}  // namespace

extract_020::extract_020() : Base(xmlEdition()) { cRemoteDirectorySK = "/asa/import"; }

extract_020::~extract_020() = default;

// ---- settings and delivery ---------------------------------------------------------------

bool extract_020::readSettings() {
  // The base reads the settings first; when it fails, both support fields keep their former
  // values.
  if (!Base::readSettings()) return false;
  cSupportPhone = settings().value("cSupportPhone");
  cSupportMail = settings().value("cSupportMail");
  return true;
}

std::string extract_020::deliveryMask() const { return slovakInstallation() ? "CLP-*.xml" : Base::deliveryMask(); }

// ---- tables and selection ------------------------------------------------------------

void extract_020::registerShowroomExtras(host::framework::DataObject& data) {
  // selektuj_prodane_vozy sums the discounts from this alias, so its query depends on this
  // registration.
  data._add_table(Value(host::schema::kShowroomCarItems), Value("vybavy_a"));
}

// Adds the discount sums to the base's selection. The items are summed per car before the join, so
// a car with two "S" items of 100 and 50 stays one row with sleva_1 150 instead of becoming two.
bool extract_020::selektuj_prodane_vozy() {
  if (!Base::selektuj_prodane_vozy()) return false;
  return step([&] {
    auto& s = ds();
    // The sums of each sold car's discount items, null for a car without any.
    s.query(
        "SELECT r.*, d.sleva_1, d.sleva_2 FROM cw_res r LEFT JOIN (SELECT cara_id, SUM(d_cena1) AS sleva_1, "
        "SUM(d_cena2) AS sleva_2 FROM vybavy_a WHERE d_typ = 'S' AND cara_id IN (SELECT cara_id FROM cw_res) "
        "GROUP BY cara_id) d ON d.cara_id = r.cara_id ORDER BY r.evdo_id",
        {}, "cExtractSlevy");
    // The joined rows were built from cw_Res itself, hence the detour through a second cursor;
    // later steps expect the result under the old name.
    s.close("cw_Res");
    s.query("SELECT * FROM cextractslevy ORDER BY evdo_id", {}, "cw_Res");
    s.close("cExtractSlevy");
  });
}

// ---- record context ------------------------------------------------------------------------

void extract_020::chooseContact(std::int64_t contactId) {
  // Starts from the customer's main contact and takes the record's contact only if it belongs to
  // the same customer. With main contact 70, a job order naming contact 71 gets 71 if that row's
  // z_id is iZ_id, else 70.
  std::int64_t chosen = customerNumber("z_hkoid");
  auto& contacts = ds().area("zakaz_ko");
  if (contactId != 0 && contacts.seek(Value(contactId), "ZK_ID") && wholeOf(contacts["z_id"]) == iZ_id)
    chosen = contactId;
  if (chosen == iZk_id) return;
  iZk_id = chosen;
  // The phone and e-mail members describe the current contact, so they are filled again once the
  // card shows another one.
  oZakaznik->set("zk_id", Value(iZk_id));
  fillContactChannels();
}

void extract_020::advisorId(std::int64_t userId) {
  auto& users = ds().area("cUzivatele");
  oAdvisor->set("uzi_id", Value(users.seek(Value(userId), "uzi_id") ? wholeOf(users["uzi_id"]) : 0));
}

// The base step must come first: the contact check compares with its iZ_id, and the user id is
// added to its oAdvisor.
bool extract_020::test_parametru_export_order() {
  if (!Base::test_parametru_export_order()) return false;
  return step([&] {
    chooseContact(integerOf(oAozak, "k_id"));
    advisorId(integerOf(oAozak, "uzi_id_zal"));
  });
}

bool extract_020::test_parametru_export_car_sold() {
  if (!Base::test_parametru_export_car_sold()) return false;
  return step([&] {
    chooseContact(integerOf(oProdaneVozy, "zk_id"));
    advisorId(integerOf(oProdaneVozy, "uzivm_id"));
  });
}

// Only legal forms 20 and 40 are decided here; for others the base chooses. A missing customer
// card gives an empty title, not the base's.
std::string extract_020::urci_title() {
  bool company = false;
  if (!step([&] {
        if (!oZakaznik) throw db::Error(1924, "OZAKAZNIK is not an object");
        const auto form = oZakaznik->get("z_pf").integer();
        company = form == 20 || form == 40;
      }))
    return {};
  return company ? "Spoločnosť" : Base::urci_title();
}

// ---- records of a branch ---------------------------------------------------------------------

bool extract_020::eachRecord(const char* cursor, bool (extract_020::*prepare)(),
                             bool (extract_020::*write)(std::string&)) {
  return step([&] {
    auto& rows = ds().area(cursor);
    const bool orders = db::lowerName(cursor) == "caozak";
    for (rows.goTop(); !rows.eof(); rows.skip()) {
      // The order number is kept for the preparation; only the job order cursor is asked for it.
      if (orders) tcCzak = rows["czak"].toString();
      // The text of this record's failure; the object keeps the run's first message.
      const std::string kept = std::exchange(cErrorMessage, std::string());
      // With the shared message emptied, whatever it holds after the preparation belongs to this
      // record. If the run already had "A" and this record fails with "B", the entry says "B" and
      // the field returns to "A".
      std::string failure;
      bool ok = (this->*prepare)();
      if (!ok) failure = cErrorMessage;
      if (!kept.empty()) cErrorMessage = kept;
      // The writer runs only after a good preparation and reports through the same text. A failure
      // is logged and the loop continues, so one bad record does not end the branch.
      if (ok) ok = (this->*write)(failure);
      if (!ok) wslog_priprava(iOper_tvorba, false, Value(failure));
    }
  });
}

bool extract_020::zpracuj_zakazky() {
  // branchSuccessText reports the sizes of oResult and oResultSold, so each is emptied before its
  // branch's records.
  oResult.clear();
  oResultLine.clear();
  return withInfoTables([&] {
    return eachRecord("cAozak", &extract_020::test_parametru_export_order, &extract_020::exportuj_vysledky_do_xml);
  });
}

bool extract_020::zpracuj_prodane_vozy() {
  oResultSold.clear();
  return eachRecord("ccProdaneVozy", &extract_020::test_parametru_export_car_sold,
                    &extract_020::exportuj_vysledky_do_xml_car_sold);
}

bool extract_020::branchEvents() {
  // Every document's name carries the dealer's identifier: without it the
  // branch writes nothing and waits for the setting.
  if (!step([&] { slovakDealerForFileName(); })) return false;
  // The documents are written record by record inside these two steps, so no export step follows.
  if (!zpracuj_zakazky()) return false;
  if (!zpracuj_prodane_vozy()) return false;
  // The used cars are counted with the first branch and written nowhere.
  if (host::host().goVC->iNarodSpec() == 1 && !zpracuj_used_cars()) return false;
  return true;
}

std::string extract_020::branchSuccessText() const {
  const std::string n = std::to_string(oResult.size());
  if (slovakInstallation())
    return "OK - export proběhl, obsahuje " + n + " zakázek a " + std::to_string(oResultSold.size()) + " prodejů.\r\n";
  return "OK - CSV bylo vytvořeno, obsahuje " + n + " zakázek.\r\n" + fs::path(cXMLFileName).filename().string();
}

// ---- logs ----------------------------------------------------------------------------------------

bool extract_020::wslog_2_file(int /*idOper*/, bool ok, const Value& text) {
  return step(
      [&] {
        char brand[16];
        // Padded to three digits: brand 63 gives Extract_063, and a brand not yet set falls back
        // to Extract_020.
        std::snprintf(brand, sizeof brand, "%03d", iZnacka > 0 ? iZnacka : 20);
        const std::string name = std::string("Extract_") + brand;
        const fs::path folder = fs::path(host::host().goVC->cfn_systemroot()) / "106" / name;
        fs::create_directories(folder);
        // An entry made before the run has its time takes the server's.
        const DateTime when = tNow.isEmpty() ? host::host().goVC->ServerNow() : tNow;
        const std::string message = text.isText() ? text.text() : std::string();
        const std::string entry = "--- " + host::ttoc(when) + " " + std::string(30, '-') + "\r\n" +
                                  (ok ? "*** OK ***" : "!!! konflikt !!!") + "\r\n" + message + "\r\n";
        appendTextFile(folder / (name + ".log"), host::cp::utf8ToCp1250(entry));
      },
      host::framework::texts::kConflict);
}

bool extract_020::wslog_priprava(int idOper, bool ok, const Value& text) {
  // The result is ignored on purpose: a local log that cannot be written must not keep the entry
  // out of the operation log.
  wslog_2_file(idOper, ok, text);
  return Base::wslog_priprava(idOper, ok, text);
}

}  // namespace reports::extract::xml
