// Job-order creation: the commit of every job order created since the last
// one, the discard, the time-attendance row and the journal row.
#include "host/db/text.h"
#include "host/session/customer.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/create/steps.h"
#include "timeattendance/custimepro.h"

namespace joborder {

using db::Value;

namespace {

constexpr const char* kNoNumbering =
    "Zakázky nelze uložit: žádná vytvořená zakázka nečeká na uložení (zakázka nebyla očíslována nebo byla zrušena)";

}  // namespace

// Commits only on a logical true; any other value or type discards. The discard leaves iResult
// alone, so the answer is then the one the last creation left.
int zak_tvorba::ulozit(const Value& tlUlozit) {
  if (!(tlUlozit.type() == db::Type::Logical && tlUlozit.logical())) {
    revert();
    return iResult;
  }
  // Without a numbering object there is nothing of this object to commit.
  if (!oCislovac) {
    iResult = -2;
    cErrorMessage = kNoNumbering;
    return iResult;
  }
  auto& session = ds();
  // Only the call that opened the transaction may end it or roll it back. Inside a caller's
  // transaction a failure leaves the buffers as they are, for the caller's rollback and revert.
  const bool own = session.txnLevel() == 0;
  error_.reset();
  bool ok = krok([&] {
    if (own) session.begin();
  });
  // The chain stops at the first step that fails, so its code is the one answered: 13, 18, 23 or
  // 25 for the tables. The numbers come last because saveNumbers counts the headers that the first
  // step has stored.
  ok = ok && commitTable(alias::kAozak, 13) && commitTable(alias::kGroups, 18) && commitTable(alias::kTexts, 23) &&
       applyDiscounts() && (!session.used(alias::kTimeAttendance) || commitTable(alias::kTimeAttendance, 25)) &&
       saveNumbers();
  if (ok && own) ok = krok([&] { session.end(); });
  if (!ok) {
    if (own) {
      // The rollback has to come before revert, which empties the row buffers only at transaction
      // level 0. An error from the rollback itself is dropped, so the failure of the commit stays
      // the one reported.
      try {
        if (session.txnLevel() > 0) session.rollback();
      } catch (...) {
      }
      revert();
    }
    settleError();
    return iResult;
  }
  if (!created_.empty()) lastCommitted_ = created_.back();
  created_.clear();
  icvRows_.clear();
  placeXmlFiles();
  // The journal is written once the job orders are through. Neither a false answer nor an
  // exception here changes the result of the commit.
  try {
    if (auto* journal = session.find(alias::kJournal)) journal->tableUpdate(db::Rows::All);
  } catch (...) {
  }
  vybrat_a_uplatnit_smlouvu();
  return iResult;
}

bool zak_tvorba::commitTable(const char* alias, int code) {
  return krok([&] {
    auto* wa = ds().find(alias);
    // A table that is not open counts as committed, since there is nothing of it to store.
    if (!wa || wa->tableUpdate(db::Rows::All)) return;
    std::string line;
    if (const auto& e = wa->updateError()) {
      host::ErrorInfo info;
      info.number = e->number();
      info.message = e->what();
      line = __napln_oerror(info);
    }
    odmitnout(code, std::string("Nepodařilo se provést TABLEUPDATE na tabulce ") + alias + line);
  });
}

bool zak_tvorba::saveNumbers() {
  return krok([&] {
    host::ErrorInfo info;
    // The headers are stored now, under the data file's write lock: a number
    // that another user stored meanwhile stands twice.
    auto& aozak = ds().area(alias::kAozak);
    // The search needs the CZAK order, so the current one is kept and put back after the loop,
    // which is left by break and not by return for that reason.
    const std::string order = aozak.order();
    aozak.setOrder("CZAK");
    for (const auto& c : created_) {
      const Value key(c.czak);
      // Our own header is already stored and counts as 1. If another workstation has stored the
      // same number, the count is 2 and the commit is refused with 14, before UlozCisla is called.
      // Deleted rows do not count.
      int headers = 0;
      if (aozak.seek(key))
        for (; !aozak.eof() && aozak.keyMatches(key); aozak.skip())
          if (!aozak.deleted()) ++headers;
      if (headers > 1) {
        info.message = "Číslo zakázky " + c.czak + " mezitím přidělil jiný uživatel";
        break;
      }
    }
    aozak.setOrder(order);
    // A numbering object that fails without a text still fails the commit.
    bool failed = !info.message.empty();
    if (!failed && !oCislovac->UlozCisla()) {
      failed = true;
      info.message = oCislovac->cErrorMessage();
    }
    if (!failed) return;
    odmitnout(14, "Po přidělění čísla zakázky se nepodařilo se provést TABLEUPDATE na číslovači dokladů" +
                      __napln_oerror(info));
  });
}

// With a transaction open only the journal buffer is emptied, and the other rows stay for whoever
// rolls back. The numbering object is dropped in every case, even without a host, so a later
// ulozit(.T.) answers -2 until a creation makes a new one.
void zak_tvorba::revert() {
  auto* h = host::currentHost();
  if (h && h->engine) {
    auto& session = ds();
    if (session.txnLevel() == 0) {
      for (const char* a : {alias::kAozak, alias::kGroups, alias::kTexts, alias::kTimeAttendance})
        if (auto* wa = session.find(a); wa && wa->buffering() > db::buffering::kNone) wa->tableRevert(db::Rows::All);
      discardIcvRows();
      discardXmlFiles();
      created_.clear();
    }
    if (auto* journal = session.find(alias::kJournal); journal && journal->buffering() > db::buffering::kNone)
      journal->tableRevert(db::Rows::All);
  }
  oCislovac.reset();
}

bool zak_tvorba::_timepro() {
  auto& h = host::host();
  if (h.goVC->iTimePro() != 1) return true;
  return krok([&] {
    auto& P = *oParametry;
    // Without a vehicle id above 0 the vehicle's make is not read and 999999 is sent in its place.
    const std::int64_t vehicle = integerMember(oVozidlo, "v_id");
    auto bag = db::Bag::make();
    bag->set("zak_znacka_id", member(oVzk, "znacka_id"))
        .set("v_znacka_id", vehicle > 0 ? member(oVozidlo, "v_znac_id") : Value(999999))
        .set("cZak", P.get("czak"))
        .set("zak_Typ", P.get("tzk_tzk"))
        .set("zak_datPrij", P.get("adatpr"))
        .set("zak_casPrij", P.get("atimpr"))
        .set("zak_datDok", P.get("adatdok"))
        .set("zak_casDok", P.get("atimdok"))
        .set("v_Id", P.get("v_id"))
        .set("v_SPZ", P.get("aspz"));
    std::shared_ptr<timeattendance::custimepro> exchange;
    // An exception from the factory and an object of another class both end as a null pointer, so
    // both are refused with code 24.
    try {
      exchange = std::dynamic_pointer_cast<timeattendance::custimepro>(
          h.classes->create("custimepro", timeattendance::kTimeProLibrary));
    } catch (...) {
      exchange.reset();
    }
    if (!exchange) odmitnout(24, "Nepodařilo se vytvořit objekt TimePro");
    exchange->tvorba_zakazky(Value(bag));  // the row waits in the buffer of TPRO_ZAK
  });
}

bool zak_tvorba::_zapis_logu() {
  return krok([&] {
    auto& vc = *host::host().goVC;
    auto& journal = ds().area(alias::kJournal);
    // Starts from a blank row, so fields not set here keep their blank values. The row stays in
    // the journal's buffer until ulozit writes it or revert drops it.
    auto row = journal.blankBag();
    row->set("czak", member(oAozak, "czak"))
        .set("datcas", vc.ServerNow())
        .set("akce", 1)
        .set("uzi_id", vc.uzi_id())
        .set("uzi_uzjm", vc.uzi_uzjm())
        .set("uzi_jmeno", vc.uzi_jmeno())
        .set("z_id", member(oAozak, "z_id"))
        .set("z_jmeno", member(oAozak, "aobjed"))
        .set("f_id", member(oAozak, "f_id"))
        .set("f_jmeno", member(oAozak, "aobjed2"))
        .set("v_id", member(oAozak, "v_id"))
        .set("akaros", member(oAozak, "akaros"))
        .set("aspz", member(oAozak, "aspz"))
        .set("adatpr", member(oAozak, "adatpr"));
    journal.append(*row);
  });
}

}  // namespace joborder
