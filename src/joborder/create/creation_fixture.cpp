/*
 * Fills the test database with the least a job order needs and puts a scripted discount engine in
 * place of the real one. SetUp runs the base fixture first, then stores the session user, the
 * settings and the basic rows, partly through the same helpers that tests call for further data.
 * The helpers for variants, customers, vehicles and headers start from a blank row, set defaults
 * and apply the caller's fields last, so those win. They share the alias "_fixture" and must close
 * it before the next one opens it. The engine and the fixture hold one Script, through which a
 * test sets the answer and reads the recorded calls.
 */
#include "joborder/create/creation_fixture.h"

#include "discount/dialogs/chooser.h"
#include "discount/dialogs/classes.h"
#include "discount/engine/classes.h"
#include "host/db/text.h"
#include "host/session/vorncommu.h"
#include "joborder/create/classes.h"
#include "timeattendance/classes.h"

namespace joborder::testing {

using db::Value;

// The call is recorded before anything is checked, so refused applies appear in the script's calls
// too. A number that is not text is recorded as an empty string.
int ScriptedEngine::_zak_uplatnit_slevu(const Value& tcCzak, const Value&) {
  auto& ds = host::host().session();
  Call c;
  c.czak = tcCzak.isText() ? tcCzak.text() : std::string();
  c.source = iZdrojSlevy;
  c.txnLevel = ds.txnLevel();
  // Counts as stored only when AOZAK is open in this session, has no pending changes and its CZAK
  // index finds the number; otherwise the flag stays false.
  if (auto* aozak = ds.find("AOZAK")) c.headerStored = !aozak->hasPending() && aozak->indexSeek(tcCzak, false, "CZAK");
  script_->calls.push_back(c);
  // As the engine: an apply needs a successful search since the last write.
  if (iLastZSResult < 1) {
    // Refused without looking at the scripted result, and no discount row is written.
    iResult = -2;
    cErrorMessage = "bez zjištění slevy";
    return iResult;
  }
  // Uses up the search before the scripted answer is given. A second apply without a new search
  // therefore gets -2, even if the first one was scripted to fail.
  iLastZSResult = 0;
  iResult = script_->result;
  cErrorMessage = script_->message;
  if (iResult == 1) {
    // What the engine stores at once: the applied discount's header row.
    auto row = db::Bag::make();
    row->set("czak", tcCzak).set("s_zdroj", iZdrojSlevy);
    ds.insertInto(host::schema::kTsSmlouvy, *row);
    // Closed so that the insert leaves no alias open in the data session the caller works in.
    ds.close("ts_smlouvy");
  }
  return iResult;
}

void CreationFixture::registerClasses(host::ClassRegistry& r) {
  discount::registerEngineClasses(r);
  timeattendance::registerTimeAttendanceClasses(r);
  registerCreationClasses(r);
  // Comes after registerEngineClasses, so the scripted engine is the last one registered under
  // this name. The lambda holds its own pointer to the script: every engine created shares it, and
  // a test must change the Script object itself, since assigning a new one to engineScript later
  // would not reach the lambda.
  r.add(discount::kEngineClass, discount::kEngineLibrary,
        [s = engineScript] { return std::make_shared<ScriptedEngine>(s); });
  discount::dialogs::registerDialogClasses(r);
}

void CreationFixture::SetUp() {
  ServiceFixture::SetUp();
  vc().set("uzi_id", 7).set("uzi_jmeno", "Jana Dvořáková").set("uzi_uzjm", "dvorakova");
  insert(host::schema::kWorkshopSettings, {{"z_ukonzak", 1}, {"z_vpristav", 0}});
  insert("system\\sazbydph", {{"dph_typ", 1}, {"dph_sazba", 21.0}, {"dph_od", db::Date::ymd(2024, 1, 1)}});
  insert("system\\sazbydph", {{"dph_typ", 2}, {"dph_sazba", 12.0}, {"dph_od", db::Date::ymd(2024, 1, 1)}});
  // The ids below depend on each other: variant() refers to series 1, vehicle 6001 belongs to
  // person 1001, and header() uses both 1001 and 6001 as defaults.
  series(1, 0);
  variant("SP");
  person(1001, "Novotný", "Jan");
  vehicle(6001, 1001);
  firm(1002, "Stavby Morava s.r.o.");
}

// The code is split into its two key characters: "SP" gives dzk_id "S" and tzk_id "P". One
// character leaves tzk_id empty, and an empty code makes substr throw std::out_of_range.
void CreationFixture::variant(const std::string& code, Row fields) {
  auto& wa = ds().use(host::schema::kVzk, "_fixture", {.select = false});
  auto row = wa.blankBag();
  row->set("dzk_id", code.substr(0, 1))
      .set("tzk_id", code.substr(1, 1))
      .set("vzk_nazev", "Varianta " + code)
      .set("tzk_tzk", 1)
      .set("znacka_id", 63)
      .set("czk_id", 1);
  for (const auto& [name, value] : fields) row->set(name, value);
  wa.append(*row);
  ds().close("_fixture");
}

void CreationFixture::person(std::int64_t id, const std::string& surname, const std::string& first, Row fields,
                             const std::string& title1, const std::string& title2) {
  auto& wa = ds().use("zakaznik\\zakaz_ev", "_fixture", {.select = false});
  auto row = wa.blankBag();
  // The main row points to its contact and address by ids derived from its own: 1001 gets contact
  // 2001 and address 3001. The two inserts below use the same sums, so a caller that overrides
  // z_id, z_hkoid or z_aproid in fields breaks the link.
  row->set("z_id", id).set("z_pf", 10).set("z_hkoid", id + 1000).set("z_aproid", id + 2000).set("z_hledat", surname);
  for (const auto& [name, value] : fields) row->set(name, value);
  wa.append(*row);
  ds().close("_fixture");
  insert("zakaznik\\zakaz_ko", {{"zk_id", id + 1000}, {"z_id", id}, {"zk_prijmeni", surname}, {"zk_jmeno1", first},
                                {"zk_titul1", title1}, {"zk_titul2", title2}});
  insert("zakaznik\\zakadr_d", {{"za_id", id + 2000}, {"z_id", id}, {"za_misto", "Praha"}});
}

void CreationFixture::firm(std::int64_t id, const std::string& name, Row fields) {
  auto& wa = ds().use("zakaznik\\zakaz_ev", "_fixture", {.select = false});
  auto row = wa.blankBag();
  // Differs from a person in z_pf, 20 instead of 10, and in where the name goes: into za_firma1 of
  // the address, while the contact is the same for every firm.
  row->set("z_id", id).set("z_pf", 20).set("z_hkoid", id + 1000).set("z_aproid", id + 2000).set("z_hledat", name);
  for (const auto& [n, value] : fields) row->set(n, value);
  wa.append(*row);
  ds().close("_fixture");
  insert("zakaznik\\zakaz_ko", {{"zk_id", id + 1000}, {"z_id", id}, {"zk_prijmeni", "Vlk"}, {"zk_jmeno1", "Karel"}});
  insert("zakaznik\\zakadr_d", {{"za_id", id + 2000}, {"z_id", id}, {"za_firma1", name}, {"za_misto", "Brno"}});
}

void CreationFixture::vehicle(std::int64_t id, std::int64_t holder, Row fields) {
  auto& wa = ds().use(host::schema::kVehicleTable, "_fixture", {.select = false});
  auto row = wa.blankBag();
  // The brand 63 matches the one that variant() sets. The VIN and the plate end in the id, so
  // vehicles with different ids differ there: 6001 gives the plate "1AB 6001".
  row->set("v_id", id)
      .set("v_z_id", holder)
      .set("v_znac_id", 63)
      .set("v_model", "Halde Tarn 1.6")
      .set("v_kod", "TRN16")
      .set("v_kodmod", "TRN16")
      .set("v_vin", "TMBHALDE000" + std::to_string(id))
      .set("v_spz", "1AB " + std::to_string(id))
      .set("v_barva", "Šedá metalíza")
      .set("v_dat_prod", db::Date::ymd(2023, 5, 4));
  for (const auto& [name, value] : fields) row->set(name, value);
  wa.append(*row);
  ds().close("_fixture");
}

void CreationFixture::series(std::int64_t id, std::int64_t last) {
  insert(host::schema::kNumberingSeries, {{"czk_id", id}, {"czk_nazev", "Řada " + std::to_string(id)},
                                          {"czk_posl", last}});
}

void CreationFixture::contractFor(std::int64_t customer, std::int64_t contractId, Row contractFields) {
  // The code ties the two sides together: contract 500 gives "C500", written to z_smlcis of the
  // customer and to s_kod of the contract.
  const std::string code = "C" + std::to_string(contractId);
  auto& customers = ds().use("zakaznik\\zakaz_ev", "_fixture", {.select = false});
  // The customer must already be stored, because replace works on the row that locate stops at.
  customers.locate([&] { return customers.get("z_id") == Value(customer); });
  customers.replace({{"z_smlcis", Value(code)}, {"z_smldp", Value(db::Date::ymd(2026, 12, 31))}});
  ds().close("_fixture");
  auto& contracts = ds().use(host::schema::kTfSmlouvy, "_fixture", {.select = false});
  auto row = contracts.blankBag();
  row->set("s_id", contractId).set("s_kod", code).set("s_popis", "Smlouva " + code);
  for (const auto& [name, value] : contractFields) row->set(name, value);
  contracts.append(*row);
  ds().close("_fixture");
  // The ellipsis stands for every model and every variant; it is padded to 10 and 2 characters,
  // the widths used for these two keys.
  insert(host::schema::kTfSlevm, {{"s_id", contractId}, {"m_kodmod", db::padRight("…", 10)},
                                  {"t_var", db::padRight("…", 2)}, {"s_mater", 1}, {"sm_proc", 10.0}});
}

void CreationFixture::header(const std::string& czak, Row fields) {
  auto& wa = ds().use(host::schema::kAozak, "_fixture", {.select = false});
  auto row = wa.blankBag();
  // The variant is taken from the first two characters of the number, so czak has to begin with
  // the code of the wanted variant unless fields sets avar.
  row->set("czak", czak).set("avar", czak.substr(0, 2)).set("tzk_tzk", 1).set("z_id", 1001).set("v_id", 6001);
  for (const auto& [name, value] : fields) row->set(name, value);
  wa.append(*row);
  ds().close("_fixture");
}

std::shared_ptr<ScriptedNumbering> CreationFixture::scriptNumbering() {
  numbering = std::make_shared<ScriptedNumbering>(h.dataSessionId());
  // The callback ignores its argument and hands out the same object each time, so queued answers
  // and the count of draws carry across all requests. Call this before the tested object asks for
  // its numbering; another call replaces the object for later requests.
  vc().numberingObject = [n = numbering](int) { return n; };
  return numbering;
}

}  // namespace joborder::testing
