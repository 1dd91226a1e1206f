// Job-order creation: the number from the variant's series, the insert of
// the header with its default group, the internal vehicle number and the
// link of a derived job order into its parent's slot.
#include <set>

#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/create/steps.h"

namespace joborder {

namespace schema = host::schema;
using db::Value;

namespace {

constexpr const char* kInvalidAnswer = "Nepodařilo se přiřadit číslo zakázky - číslovač vrátil neplatný kód";

// Length and digits are both tested, so "000042" passes and "42" does not. With a two-character
// avar this yields the eight characters that _test_rodicovske_zakazky demands of a parent's
// number.
bool sixDigits(const Value& v) {
  if (!v.isText() || v.text().size() != 6) return false;
  for (char c : v.text())
    if (c < '0' || c > '9') return false;
  return true;
}

// The key of a job order's value of a kind in the values table.
Value valueKey(std::int64_t recId, int kind) {
  // The order, record id before kind, has to match the RECTYPVAL index in which _zapis_icv seeks
  // this key.
  return Value(db::fn::bintoc(recId).value_or("") + db::fn::bintoc(kind).value_or(""));
}

}  // namespace

// Draws numbers until one is free, appends the header under it and then runs the steps that need
// the header's number or id. If the header cannot be appended, none of those steps runs, as they
// would have no job order to belong to.
bool zak_tvorba::_zapis_zakazky() {
  bool inserted = false;
  krok([&] {
    auto& h = host::host();
    auto& session = ds();
    // One numbering object draws the numbers of every job order until they are
    // committed or discarded, so that its store covers all of them.
    if (!oCislovac) oCislovac = h.goVC->DoklRady_Cislovac(session.id());
    if (!oCislovac) odmitnout(20, "Nepodařilo se vytvořit objekt číslovače dokladů");
    auto& aozak = session.area(alias::kAozak);
    auto& archive = session.area(alias::kArchive);
    const Value series = member(oVzk, "czk_id");
    const std::string avar = oParametry->get("avar").text();
    // A numbering object that gives a number twice would be asked for ever.
    std::set<std::string> given;
    std::string czak;
    while (czak.empty()) {
      Value result;
      const Value answer = oCislovac->NoveCislo(series, Value(1), Value(), result);
      if (!answer.isNumeric()) odmitnout(10, kInvalidAnswer);
      // 1 is the one answer that means success; any other number is passed on in the message, for
      // instance 5 or -2.
      if (answer.number() != 1)
        odmitnout(12, "Nepodařilo se přiřadit číslo zakázky - číslovač vrátil chybový kód " +
                          std::to_string(answer.integer()));
      auto bag = result.as<db::Bag>();
      const Value number = bag ? bag->getOr("cCisloDokladu", Value()) : Value();
      // insert() reports false for a number already drawn in this call, which ends a loop that
      // could otherwise go on without end.
      if (!sixDigits(number) || !given.insert(number.text()).second) odmitnout(10, kInvalidAnswer);
      const Value candidate(avar + number.text());
      // The archive is searched as well, so a new job order does not take the number of an
      // archived one.
      const bool taken = aozak.indexSeek(candidate, false, "CZAK") || archive.indexSeek(candidate, false, "CZAK");
      if (!taken) czak = candidate.text();
      else if (number.text() == "999999") odmitnout(11, "Číselná řada zakázek této varianty je vyčerpaná");
    }
    oParametry->set("czak", czak);
    try {
      aozak.append(*oParametry);
    } catch (...) {
      odmitnoutSChybou(21, "Nepodařilo se přidat záznam do tabulky AOZAK.DBF", host::caught(std::current_exception()));
    }
    // Read after the append, which gives the id. _zapis_icv builds its key from it.
    newAozakId_ = aozak.get("aozak_id").integer();
    inserted = true;
  });
  if (!inserted) return false;
  // The chain stops at the first step that fails; the copy in oAozak is taken last and so shows
  // what the steps before it changed in the header.
  const bool ok = _test_vychozi_skupiny_zakazek() && _zapis_textu_zakazky() && _uplatneni_smlouvy_2() &&
                  krok([&] { oAozak = ds().area(alias::kAozak).scatter(); });
  // The internal vehicle number is written also after a failure of the steps above.
  const bool icv = _zapis_icv();
  return ok && icv;
}

// Chooses between the passed group and the variant's own. With skup_defa 1 and own group 7, a
// passed 12 stays 12 and a missing one becomes 7; with skup_pevna also set, 12 becomes 7 too.
// Without skup_defa the passed group stands, and 0 means that no row is added.
bool zak_tvorba::_test_vychozi_skupiny_zakazek() {
  return krok([&] {
    // A missing group or one given as text becomes 0 in the parameters themselves, so the integer
    // read below has a number to work on.
    if (!oParametry->getOr("kat_kod", Value()).isNumeric()) oParametry->set("kat_kod", 0);
    std::int64_t group = oParametry->get("kat_kod").integer();
    const std::int64_t own = integerMember(oVzk, "kat_kod");
    if (integerMember(oVzk, "skup_defa") == 1 && own > 0)
      group = integerMember(oVzk, "skup_pevna") > 0 || group == 0 ? own : group;
    if (group == 0) return;
    try {
      auto& groups = ds().area(alias::kGroups);
      auto row = groups.blankBag();
      row->set("czak", oParametry->get("czak")).set("kat_kod", group);
      groups.append(*row);
    } catch (...) {
      odmitnoutSChybou(17, "Zakázce se nepodařilo přiřadit výchozí skupinu (zápis do ASKUPINY.DBF se nezdařil)",
                       host::caught(std::current_exception()));
    }
  });
}

// Does nothing and succeeds for other company codes and for an empty or non-text number. Each row
// it writes is noted in icvRows_, because discardIcvRows has to undo it separately from the
// buffered header.
bool zak_tvorba::_zapis_icv() {
  return krok([&] {
    auto& h = host::host();
    if (db::trimBoth(h.goVC->cKodFirmy()) != "TOVRESKAN") return;
    const Value icv = oParametry->getOr("icv", Value());
    if (!icv.isText() || icv.empty()) return;
    auto& values = ds().area(alias::kValues);
    const Value key = valueKey(newAozakId_, schema::kValueInternalVehicleNumber);
    if (values.seek(key, "RECTYPVAL")) {
      // The old value is saved before the replace below overwrites it.
      icvRows_.push_back({values.recno(), values.get("zv_value")});
      values.replace("zv_value", icv);
    } else {
      auto row = values.blankBag();
      row->set("rec_id", newAozakId_).set("zv_typ", schema::kValueInternalVehicleNumber).set("zv_value", icv);
      values.append(*row);
      // No old value marks a row that was added here, which the discard deletes instead of
      // restoring.
      icvRows_.push_back({values.recno(), std::nullopt});
    }
  });
}

// Undoes the writes of _zapis_icv. The list is emptied first, so a second call finds nothing to
// undo, and a failure on one row is logged without stopping the others.
void zak_tvorba::discardIcvRows() {
  auto rows = std::move(icvRows_);
  icvRows_.clear();
  auto* values = ds().find(alias::kValues);
  if (!values) return;
  // Newest first: if one record was written twice, the oldest value is put back last and remains.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    try {
      if (values->buffering() > db::buffering::kNone) {
        const auto pending = values->pendingRecords();
        if (std::find(pending.begin(), pending.end(), it->recno) != pending.end()) {
          // A row still waiting in the buffer is reverted there; writing the old value would only
          // add another change.
          values->tableRevert(std::vector<std::int64_t>{it->recno});
          continue;
        }
      }
      values->go(it->recno);
      if (it->before) values->replace("zv_value", *it->before);
      else values->deleteRecord();
    } catch (...) {
      __zapis_do_chybovniku(host::caught(std::current_exception()));
    }
  }
}

// Needs the number of the new job order in the parameters and its header in the buffer, so it has
// to follow _zapis_zakazky. No parent given is a success.
bool zak_tvorba::_test_rodicovske_zakazky() {
  const Value given = oParametry->getOr("czakr", Value());
  if (given.empty()) return true;
  return krok([&] {
    if (!given.isText() || db::charCount(db::trimBoth(given.text())) != 8)
      odmitnout(28, "Předané číslo rodičovské zakázky je neplatné");
    const std::string parent = db::trimBoth(given.text());
    const std::string czak = oParametry->get("czak").text();
    auto& aozak = ds().area(alias::kAozak);
    // This moves the pointer from the new header to the parent; the last steps move it back.
    if (!aozak.seek(Value(parent), "CZAK")) odmitnout(29, "Rodičovská zakázka neexistuje");
    // Only adatfa is tested: a parent with adatuk alone may still have job orders derived.
    if (!aozak.get("adatfa").empty()) odmitnout(32, "Rodičovská zakázka je již uzavřena");
    if (!(aozak.get("z_id") == oParametry->get("z_id")) || !(aozak.get("v_id") == oParametry->get("v_id")))
      odmitnout(33, "Rodičovská zakázka zní na jiného zákazníka nebo koncového odběratele anebo na jiné vozidlo "
                    "než zakázka, která se má vytvořit");
    auto& vzk = ds().area(alias::kVzk);
    if (!vzk.seek(Value(parent.substr(0, 2)), "DZTZ")) odmitnout(27, "Varianta rodičovské zakázky neexistuje");
    const Value atypr = oParametry->get("atypr");
    // An atypr from 1 to 6 limits the search to that slot; an empty one gives 0 and opens all six.
    const auto wanted = static_cast<int>(db::fn::val(atypr.isText() ? atypr.text() : std::string()));
    const int first = wanted >= 1 && wanted <= 6 ? wanted : 1;
    const int last = wanted >= 1 && wanted <= 6 ? wanted : 6;
    const std::string avar = oParametry->get("avar").text();
    int slot = 0;
    // The first match wins. If odvoz_2 and odvoz_3 both name SE, slot 2 is chosen, and when it is
    // taken the step refuses even if slot 3 is free.
    for (int n = first; n <= last && slot == 0; ++n)
      if (db::trimRight(vzk.get("odvoz_" + std::to_string(n)).text()) == db::trimRight(avar)) slot = n;
    if (slot == 0)
      odmitnout(30, "Varianta rodičovské zakázky nemá nastaveno odvozování té varianty zakázky, která se má nyní "
                    "vytvořit");
    const std::string n = std::to_string(slot);
    if (!aozak.get("czak" + n).empty()) odmitnout(31, "Rodičovská zakázka již má odvozenou zakázku požadované varianty");
    // The slot waits in the buffer with the new header: nothing is stored before the commit.
    aozak.replace({{"czak" + n, Value(czak)}, {"tzk" + n, oParametry->get("tzk_tzk")}});
    // The new header must be current again before atypr is written, or the slot number would land
    // in the parent.
    if (!(aozak.get("czak") == Value(czak)) && !aozak.seek(Value(czak), "CZAK"))
      odmitnout(34, "Nekorektní zápis vytvořené zakázky - novou zakázku nelze nalézt");
    if (aozak.get("atypr").empty()) aozak.replace("atypr", Value(n));
  });
}

}  // namespace joborder
