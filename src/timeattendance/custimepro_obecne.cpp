#include "timeattendance/custimepro_obecne.h"

#include <chrono>

#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/session/host.h"
#include "timeattendance/hidden_position.h"
#include "timeattendance/own_changes.h"
#include "timeattendance/positions.h"

namespace timeattendance {

namespace db = host::db;
namespace fw = host::framework;
using namespace detail;

namespace {

// How long the object's allocator is asked for the id of a new hidden position.
constexpr std::chrono::milliseconds kIdLimit{30000};

}  // namespace

custimepro_obecne::custimepro_obecne() : BusinessObject("custimepro_obecne", false) {
  auto* h = host::currentHost();
  if (h && h->engine) sessionId_ = h->dataSessionId();
  // The host objects, the error writer and the allocator of the older library.
  bool ok = initStep([&] {
    hostChecks({.goLn = false, .goVcMissing = fw::texts::kNoGoVc, .goErMissing = fw::texts::kNoGoEr,
                .errorWriter = false});
    oZapisError = fw::createFrameworkObjectAs<fw::krs_zapis_error>(fw::names::kOldZapisError, fw::names::kKrsTools,
                                                                  "oZapisError");
    oZZID = fw::createFrameworkObjectAs<fw::zzid>(fw::names::kZzid, fw::names::kKrsTools, "oZZID");
  });
  if (ok) lInitialized = initStep([&] { return openTables(); });
}

custimepro_obecne::~custimepro_obecne() { oData.reset(); }

db::DataSession& custimepro_obecne::session() const { return host::host().engine->session(sessionId_); }

bool custimepro_obecne::openTables() {
  oData = fw::createFrameworkObjectAs<fw::DataObject>("data", fw::names::kKrsTools, "oData");
  oData->_add_table(db::Value("servis\\zakazky\\aozak.dbf"));
  oData->_add_table(db::Value("servis\\zakazky\\aopozice.dbf"), {}, {}, db::Value("CZAKBPOL"),
                    db::Value(db::buffering::kNone));
  oData->_add_table(db::Value("mzdy\\zak.dbf"));
  if (oData->_open_tables() == 1) return true;
  setMessage(oData->cErrorMessage.empty() ? "Nepodařilo se otevřít potřebné datové soubory" : oData->cErrorMessage);
  return false;
}

int custimepro_obecne::_write(const db::Value& tiMechanik, const db::Value& tnCas, const db::Value& tcCzak,
                              const db::Value& tdDatum, const db::Value& tiDataSession) {
  iMechanik = tiMechanik;
  nCas = tnCas;
  cCzak = tcCzak;
  dDatum = tdDatum;
  iDataSession = tiDataSession;
  iResult = 0;
  // A message of an earlier call does not describe this one; a failed
  // initialisation keeps its own.
  if (lInitialized) cErrorMessage.clear();
  bool ok = lInitialized && test_parametru() && napln_cas_datum();
  return finishCall(ok);
}

bool custimepro_obecne::test_parametru() {
  return step([&] {
    require(iMechanik.isNumeric(), "Nesprávně předaný parametr Mechanik - očekává se numerická hodnota");
    require(nCas.isNumeric(), "Nesprávně předaný parametr Cas - očekává se numerická hodnota");
    require(dDatum.type() == db::Type::Date, "Nesprávně předaný parametr Datum - očekává se hodnota typu Datum");
    require(cCzak.type() == db::Type::Text && db::charCount(cCzak.text()) == 8,
            "Nesprávně předaný parametr - neplatné číslo zakázky (czak)");
    auto& ds = session();
    require(seekPrefix(ds.area("aozak"), cCzak.text(), "CZAK"), "Zakázka s předaným číslem neexistuje");
    auto& mechanics = ds.area("zak");
    require(findMechanic(mechanics, iMechanik), kNoMechanic, -3);
    iBcmech = mechanics.get("zak_os_cislo").integer();
    require(iBcmech > 0, kNoPersonalNumber, -3);
    // The lock probe: the position record the table stands on, rewritten unchanged.
    auto& positions = ds.area("aopozice");
    bool held = false;
    if (!positions.eof()) {
      try {
        positions.replace("bdef", positions.get("bdef"));
      } catch (const db::Error&) {
        held = true;
      }
    }
    require(!held, "Záznam je obsazen - s pozicí pravděpodobně pracuje jiný uživatel");
  });
}

bool custimepro_obecne::napln_cas_datum() {
  return step([&]() -> bool {
    auto& positions = session().area("aopozice");
    positions.setOrder("CZAKBPOL");
    const std::string czak = cCzak.text();
    const db::Date day = dDatum.date();
    const double time = nCas.number();
    // His hidden position of the day (the last one counts); clocked times of
    // the ordinary positions are cleared.
    std::optional<std::int64_t> noted;
    forEachOfOrder(positions, czak, [&] {
      if (host::schema::isHiddenPosition(positions.get("bpol"))) {
        if (positions.get("bcmech1").number() == static_cast<double>(iBcmech) &&
            positions.get("bdatum1").date() == day)
          noted = positions.recno();
      } else if (hasClockedTime(positions)) {
        replaceChanged(positions, {{"bskutm", 0}, {"bskutm1", 0}, {"bskutm2", 0}, {"bskutm3", 0}});
      }
    });
    if (noted) {
      positions.go(*noted);
      replaceChanged(positions, {{"bskutm1", time}, {"bskutm", time}, {"bnhm", time}});
      return true;
    }
    const std::int64_t id = fw::zzidRetry(kIdLimit, [&] { return oZZID->zzid_(); });
    if (id == 0) return false;
    appendHiddenPosition(positions, id, {czak, iBcmech, day, time});
    return true;
  });
}

bool custimepro_obecne::revert() {
  return step([&] {
    auto& ds = session();
    if (ds.txnLevel() > 0) return;
    if (auto* positions = ds.find("aopozice")) positions->tableRevert(db::Rows::All);
  });
}

}  // namespace timeattendance
