// Job-order creation: construction and release, the tables, the checks of
// the variant, the customer and the vehicle, the cost centre and the header.
#include "joborder/create/zak_tvorba.h"

#include <algorithm>
#include <cstdio>

#include "host/db/dbf/dbf.h"
#include "host/db/deleted_rows.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/framework/framework_services.h"
#include "host/framework/vozy.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/schema/timeattendance.h"
#include "host/session/customer.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/create/choices.h"
#include "joborder/create/steps.h"
#include "timeattendance/custimepro.h"

namespace joborder {

namespace fw = host::framework;
namespace schema = host::schema;
using db::Value;

namespace {

// The tables, in the order they are opened, each only when its alias is not
// open in the caller's data session.
enum class When { Always, IfExists, TimeAttendance };
// The three cases differ when a table is missing: an Always table fails the opening, an IfExists
// table is skipped, and a TimeAttendance table is tried only when iTimePro() is 1.
struct CreationTable {
  const char* alias;
  const char* path;
  When when;
};
// After a failed opening the next attempt walks this list again and passes over the aliases that
// are already open.
const CreationTable kTables[] = {
    {alias::kAozak, schema::kAozak, When::Always},
    {alias::kArchive, schema::kAozakArchive, When::Always},
    {alias::kVzk, schema::kVzk, When::Always},
    {alias::kRestrictions, schema::kZakazkyRestrikce, When::IfExists},
    {alias::kValues, schema::kZakValues, When::Always},
    {alias::kGroups, schema::kAskupiny, When::Always},
    {alias::kTexts, schema::kAotext, When::Always},
    {alias::kJournal, schema::kSystzak, When::Always},
    {alias::kSettings, schema::kWorkshopSettings, When::Always},
    {"NAST_005", "005\\free\\nast_005", When::IfExists},
    {"ZAKTEXT005", "005\\free\\ZakText005", When::IfExists},
    {alias::kTimeAttendance, schema::kTproZak, When::TimeAttendance},
};

// The buffered tables with the mode creation sets.
struct Buffered {
  const char* alias;
  // Points to the member of zak_tvorba that keeps the mode found at opening, so one loop can save,
  // set and restore the mode of each table.
  int zak_tvorba::*saved;
  int mode;
};
const Buffered kBuffered[] = {
    {alias::kAozak, &zak_tvorba::iBufferModeAozak, kHeaderBuffering},
    {alias::kGroups, &zak_tvorba::iBufferModeAskupiny, db::buffering::kTableOptimistic},
    {alias::kTexts, &zak_tvorba::iBufferModeAotext, db::buffering::kTableOptimistic},
    {alias::kJournal, &zak_tvorba::iBufferModeSystzak, db::buffering::kTableOptimistic},
    {alias::kTimeAttendance, &zak_tvorba::iBufferModeTpro_zak, db::buffering::kTableOptimistic},
};

// Gives the file name shown in the opening error: "005\free\nast_005" becomes "NAST_005.DBF". The
// extension is added only when the name has no dot.
std::string fileName(const char* path) {
  std::string p(path);
  auto slash = p.find_last_of("\\/");
  std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
  if (file.find('.') == std::string::npos) file += ".dbf";
  return db::fn::upper(file);
}

// The name rule of a customer card: a person's surname, first name and
// titles, else the firm's name.
std::string nameOf(const db::BagPtr& card) {
  // integerMember gives 0 for a missing z_pf, so a card without it is named as a person, just like
  // one with 10.
  const auto pf = integerMember(card, "z_pf");
  if (pf != 10 && pf != 0) return textMember(card, "za_firma1");
  std::string name = db::trimBoth(textMember(card, "zk_prijmeni")) + " " + db::trimBoth(textMember(card, "zk_jmeno1"));
  const std::string title1 = db::trimBoth(textMember(card, "zk_Titul1"));
  const std::string title2 = db::trimBoth(textMember(card, "zk_Titul2"));
  if (!title1.empty()) name += ", " + title1 + " ";
  if (!title2.empty()) name += ", " + title2;
  return name;
}

// A customer group of brand 16 whose code, upper-cased and without blanks,
// contains "NORA!".
bool noraGroup(const db::BagPtr& card) {
  auto groups = member(card, "aZakSkup_Vs").as<db::Collection>();
  if (!groups) return false;
  // The collection counts from 1. Items that are not bags are skipped, as are groups of another
  // brand.
  for (std::size_t i = 1; i <= groups->count(); ++i) {
    auto g = groups->item(i).as<db::Bag>();
    if (!g || integerMember(g, "znac_id") != 16) continue;
    // Case and blanks do not matter: "no ra! 2" becomes "NORA!2" and matches.
    std::string code = db::fn::upper(textMember(g, "zsk_kod"));
    std::erase(code, ' ');
    if (code.find("NORA!") != std::string::npos) return true;
  }
  return false;
}

// Two digits for each part, so 9:05:03 gives "09:05:03".
std::string timeText(db::DateTime t) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.hour(), t.minute(), t.second());
  return b;
}

}  // namespace

// ------------------------------------------------------------ bag helpers

db::Value member(const db::BagPtr& bag, std::string_view name) {
  // A null bag gives an empty value, so callers may ask about a card or vehicle that was not set.
  if (!bag) return {};
  if (auto card = std::dynamic_pointer_cast<host::CustomerCard>(bag)) return card->getOr(name, Value());
  return bag->getOr(name, Value());
}

// A null bag, a missing member and a non-numeric one all give 0. The checks for "not found" rely
// on this, since they compare an id with 0.
std::int64_t integerMember(const db::BagPtr& bag, std::string_view name) {
  Value v = member(bag, name);
  return v.isNumeric() ? v.integer() : 0;
}

// Removes trailing blanks only; leading blanks stay. Anything that is not text gives an empty
// string.
std::string textMember(const db::BagPtr& bag, std::string_view name) {
  Value v = member(bag, name);
  return v.isText() ? db::trimRight(v.text()) : std::string();
}

void setMember(const db::BagPtr& bag, std::string_view name, db::Value v) {
  if (!bag) return;
  if (auto card = std::dynamic_pointer_cast<host::CustomerCard>(bag)) card->set(name, std::move(v));
  else bag->set(name, std::move(v));
}

// ------------------------------------------------------------ life cycle

zak_tvorba::zak_tvorba(const Value& tiFlags) {
  // Flags that are not numeric count as 0, so the tables are opened at once.
  iFlags = tiFlags.isNumeric() ? static_cast<int>(tiFlags.integer()) : 0;
  reset();
  oCislovac.reset();
  oCL = std::make_shared<fw::krs_class_lib>(kCreationClass);
  auto* h = host::currentHost();
  try {
    // The discount engine is optional at this point: when creating it fails, the error is logged,
    // oZak_slevy stays null and construction goes on.
    if (h && h->classes)
      oZak_slevy = std::dynamic_pointer_cast<discount::zak_slevy>(
          h->classes->create(discount::kEngineClass, discount::kEngineLibrary));
  } catch (...) {
    __zapis_do_chybovniku(host::caught(std::current_exception()));
  }
  try {
    // Needs oCL, created above, for the library path. If this fails, oCloseDF stays null and the
    // destructor skips its table handling.
    oCloseDF = fw::createFrameworkObjectAs<fw::com_data>(fw::names::kData, oCL->libraryPath(), "oCloseDF");
  } catch (...) {
    __zapis_do_chybovniku(host::caught(std::current_exception()));
  }
  // Opening comes last because it can refuse and set iResult, which reset() would overwrite. With
  // kDoNotOpenTables the first vytvorit opens the tables instead.
  if ((iFlags & kDoNotOpenTables) == 0) start();
}

// The order matters: the buffering modes are restored while the tables are still open, since
// restoreBuffering finds them by alias, and only then is the closing guard released. Exceptions
// are swallowed here because none may leave a destructor.
zak_tvorba::~zak_tvorba() {
  discardXmlFiles();  // of job orders never committed
  restoreBuffering();
  try {
    // The guard closes the tables this object opened; tables that others
    // opened meanwhile in the data session stay open.
    if (oCloseDF && host::currentHost()) {
      auto& session = ds();
      // opened_ holds upper-cased aliases, so the alias is upper-cased before the search. Tables
      // that were already open when this object started are not in opened_ and so stay open too.
      for (const auto& a : session.aliases())
        if (std::find(opened_.begin(), opened_.end(), db::upperName(a)) == opened_.end()) oCloseDF->_not_close(a);
    }
    oCloseDF.reset();
  } catch (...) {
  }
  oZak_slevy.reset();
}

// Goes through host::host(), so code that may run without a host, such as the destructor and
// restoreBuffering, tests currentHost() first.
db::DataSession& zak_tvorba::ds() const { return host::host().session(); }

// Clears what the previous creation left as its result; 1 in iResult means success. The list
// created_, the open tables and the saved buffering modes are kept, so one object can create
// several job orders in a row.
void zak_tvorba::reset() {
  iResult = 1;
  cErrorMessage.clear();
  oError.reset();
  error_.reset();
  oAozak.reset();
  iGenXmlQ7 = 1;
  oCreated = db::Collection::make();
  lSmlouva = lSlevaOK = lDatVybratSlevu = false;
  suitable_ = 0;
}

void zak_tvorba::restoreBuffering() {
  auto* h = host::currentHost();
  if (!h || !h->engine) return;
  for (const auto& b : kBuffered) {
    const int saved = this->*b.saved;
    auto* wa = ds().find(b.alias);
    // A table that is not open, or one with no mode above 0 saved, is left alone. The try stands
    // inside the loop so that one failing table does not keep the others from being restored.
    if (!wa || saved <= 0) continue;
    try {
      wa->setBuffering(saved);
    } catch (...) {
      // Rows still pending keep the mode; the caller commits or discards them.
    }
  }
}

int zak_tvorba::start() {
  // Calling this again after a successful opening does nothing and returns the current iResult.
  if (lDataOtevrena) return iResult;
  error_.reset();
  if (!_otevreni_tabulek()) settleError();
  return iResult;
}

// ------------------------------------------------------------ errors

void zak_tvorba::odmitnout(int code, const std::string& text) {
  iResult = code;
  cErrorMessage = text;
  host::refuse();
}

// A refusal caused by an exception. The text gets a second line with the error, and the error is
// kept in oError and logged before the step is left.
void zak_tvorba::odmitnoutSChybou(int code, const std::string& text, const host::ErrorInfo& e) {
  iResult = code;
  cErrorMessage = text + __napln_oerror(e);
  oError = e;
  __zapis_do_chybovniku(e);
  host::refuse();
}

// Turns an error held in error_ into a result: error number 1705 gives iResult -1705, so it cannot
// be mixed up with the positive refusal codes. With error_ empty nothing changes, and the code set
// by odmitnout survives.
void zak_tvorba::settleError() {
  if (!error_) return;
  iResult = -error_->number;
  cErrorMessage = host::conflictText(*error_);
  oError = error_;
  __zapis_do_chybovniku(*error_);
}

// The text starts with a line break so that it can be appended to a message. Number 12 gives "E:
// 12: " and the message; number 0 is left out.
std::string zak_tvorba::__napln_oerror(const host::ErrorInfo& e) {
  std::string line = std::string(host::kCrLf) + "E: ";
  if (e.number != 0) line += std::to_string(e.number) + ": ";
  return line + e.message;
}

void zak_tvorba::__zapis_do_chybovniku(const host::ErrorInfo& e) { host::handleQuietly(self(), e, false); }

// ------------------------------------------------------------ vytvorit

int zak_tvorba::vytvorit(const Value& teVarianta, const Value& tiZ_id, const Value& tiV_id) {
  // The creation mostly reads: its reads between writes share one read transaction.
  db::ReadsHeld reads(ds());
  reset();
  // The chain stops at the first step that returns false, and its order is binding: the vehicle
  // check reads oVzk from the variant check, and the header needs variant, customer and vehicle.
  // Buffering is set again here because tables opened earlier may have another mode by now.
  const bool ok = _test_parametru(teVarianta, tiZ_id, tiV_id) && (lDataOtevrena || _otevreni_tabulek()) &&
                  __nastaveni_bufferingu() && _test_varianty() && _test_zakaznika() && _test_vozidla() &&
                  _test_naroku_na_slevu_2() && _test_vyplneni_strediska() && _naplneni_objektu_zakazky() &&
                  _zapis_zakazky() && _test_rodicovske_zakazky() && _timepro() && _gen_xml_q7();
  std::optional<host::ErrorInfo> journalError;
  if (ok) {
    // A failed journal entry does not undo the job order. Its error is taken out of error_ and
    // only logged once the creation has been recorded.
    if (!_zapis_logu() && error_) journalError = std::exchange(error_, std::nullopt);
    oCreated->add(Value(oParametry));
    Created c;
    c.czak = oParametry->get("czak").text();
    c.aozakId = integerMember(oAozak, "aozak_id");
    c.avar = oParametry->get("avar").text();
    c.zId = oParametry->get("z_id");
    c.vId = searchedVehicle_;
    c.customer = oZakaznik;
    c.vehicle = searchedVehicle_.empty() ? nullptr : oVozidlo;
    c.source = suitable_;
    created_.push_back(std::move(c));
  } else {
    revert();
    settleError();
  }
  if (journalError) __zapis_do_chybovniku(*journalError);
  return iResult;
}

bool zak_tvorba::_test_parametru(const Value& teVarianta, const Value& tiZ_id, const Value& tiV_id) {
  return krok([&] {
    // Two ways to call: a bag with all parameters, where the other two arguments are ignored, or
    // three single values, from which a bag is built. Later steps read and fill only oParametry.
    if (teVarianta.isObject()) {
      oParametry = teVarianta.as<db::Bag>();
      if (!oParametry) {
        oParametry = db::Bag::make();
        odmitnout(2, "Nesprávně předané parametry -  varianta zakázky (avar) není typu C(2) nebo obsahuje "
                     "nepovolené znaky");
      }
    } else {
      oParametry = db::Bag::make();
      oParametry->set("avar", teVarianta).set("z_id", tiZ_id);
      // A v_id that is not numeric is left out, and _test_vozidla then treats the job order as one
      // without a vehicle.
      if (tiV_id.isNumeric()) oParametry->set("v_id", tiV_id);
    }
    const Value avar = oParametry->getOr("avar", Value());
    if (!avar.isText() || db::charCount(avar.text()) != 2)
      odmitnout(2, "Nesprávně předané parametry -  varianta zakázky (avar) není typu C(2) nebo obsahuje "
                   "nepovolené znaky");
    const Value zId = oParametry->getOr("z_id", Value());
    if (!zId.isNumeric() || zId.number() == 0)
      odmitnout(2, "Nesprávně předané parametry -  z_id, není typu N nebo je 0");
  });
}

bool zak_tvorba::_otevreni_tabulek() {
  const bool ok = krok([&] {
    auto* h = host::currentHost();
    // Checked before ds() is used, since the opening needs the host, its engine and a data root.
    if (!h || !h->goVC || !h->engine || h->goVC->cfn_dataroot().empty())
      odmitnout(19, "Není korektně zaveden objekt goVC");
    auto& session = ds();
    auto& engine = *h->engine;
    const char* opening = nullptr;
    try {
      for (const auto& t : kTables) {
        // An alias the caller already has open is used as it is and not noted in opened_, so the
        // destructor will not close it.
        if (session.used(t.alias)) continue;
        // Remembered for the catch block, which names the file that failed.
        opening = t.path;
        // The alias of a missing optional table stays unopened, so steps must look it up with
        // find() and accept null, as _test_vyplneni_strediska does.
        if (t.when == When::IfExists && !engine.tableExists(t.path)) continue;
        if (t.when == When::TimeAttendance) {
          if (h->goVC->iTimePro() != 1) continue;
          if (!db::dbf::findTable(engine, t.path)) {
            // The exchange tables are made first; a table still missing fails the opening.
            if (auto tp = std::dynamic_pointer_cast<timeattendance::custimepro>(
                    h->classes->create("custimepro", timeattendance::kTimeProLibrary)))
              tp->tvorba_tabulek();
          }
        }
        session.use(t.path, t.alias, {.select = false});
        // Noted only after use() succeeded, so opened_ names just the tables this object really
        // opened.
        opened_.push_back(db::upperName(t.alias));
      }
    } catch (...) {
      odmitnoutSChybou(3, std::string("Nepodařilo se otevřít soubor: ") + fileName(opening),
                       host::caught(std::current_exception()));
    }
    // The modes must be read before __nastaveni_bufferingu below changes them; otherwise
    // restoreBuffering would put back the creation's own modes.
    for (const auto& b : kBuffered)
      if (auto* wa = session.find(b.alias)) this->*b.saved = wa->buffering();
  });
  if (!ok || !__nastaveni_bufferingu()) return false;
  lDataOtevrena = true;
  oAozak = ds().area(alias::kAozak).blankBag();
  return true;
}

bool zak_tvorba::__nastaveni_bufferingu() {
  return krok([&] {
    try {
      // Tables that are not open are passed over. The first failure refuses with 26, and tables
      // switched before it keep the new mode.
      for (const auto& b : kBuffered)
        if (auto* wa = ds().find(b.alias)) wa->setBuffering(b.mode);
    } catch (...) {
      odmitnoutSChybou(26, "Nepodařilo se nastavit optimistické buffrování tabulky",
                       host::caught(std::current_exception()));
    }
  });
}

bool zak_tvorba::_test_varianty() {
  return krok([&] {
    auto& vzk = ds().area(alias::kVzk);
    // The seek also places the area on the row that scatter() then reads, so nothing may move the
    // area between the two.
    if (!vzk.seek(oParametry->get("avar"), "DZTZ")) odmitnout(4, "Předaná varianta neexistuje");
    oVzk = vzk.scatter();
  });
}

bool zak_tvorba::_test_zakaznika() {
  return krok([&] {
    auto& h = host::host();
    auto card = h.goVC->Zakaznik_Karta(oParametry->get("z_id"), 2, 1, ds().id()).as<db::Bag>();
    if (!card) odmitnout(5, "Nepodařilo se vytvořit objekt zákazníka");
    // A card may come back even when the customer was not found; z_id 0 shows it, and the refusal
    // is then 6 instead of 5.
    if (integerMember(card, "z_id") == 0) odmitnout(6, "Zákazník s předaným z_id neexistuje");
    setMember(card, "iAdresaIndex", Value(1));
    oZakaznik = card;
  });
}

bool zak_tvorba::_test_vozidla() {
  return krok([&] {
    const Value vId = oParametry->getOr("v_id", Value());
    // Emptied first so that the vehicle of an earlier creation is not recorded for this one; it is
    // set again only after the vehicle has been found.
    searchedVehicle_ = Value();
    if (!vId.isNumeric() || vId.number() == 0) {
      if (integerMember(oVzk, "vzk_bez_v") == 0)
        odmitnout(9, "Předaná varianta zakázky vyžaduje zařazení vozidla, ale v_id nebylo předáno");
      // A bag with v_id 0 in place of a vehicle lets later steps test for a number above 0 without
      // a null check.
      oVozidlo = db::Bag::make();
      oVozidlo->set("v_id", 0);
      return;
    }
    auto& h = host::host();
    auto vozy = std::dynamic_pointer_cast<fw::O_VOZY>(h.classes->create("O_VOZY", fw::kLibVehicles));
    if (!vozy) fw::notAnObject("O_VOZY");
    auto card = vozy->call_frm(vId, Value(1), Value(fw::kVozyObject)).as<db::Bag>();
    if (!card) odmitnout(7, "Nepodařilo se vytvořit objekt vozidla");
    if (integerMember(card, "v_id") == 0) odmitnout(8, "Vozidlo s předaným v_id neexistuje");
    oVozidlo = card;
    searchedVehicle_ = vId;
  });
}

// Each early return means that no cost centre has to be asked for. The order of sources is the
// passed value, then the variant's vzk_str, then the choice object, and only the last can refuse.
bool zak_tvorba::_test_vyplneni_strediska() {
  return krok([&] {
    if (Value given = oParametry->getOr("stredisko", Value()); given.isText() && !given.empty()) return;
    if (integerMember(oVzk, "str_pri") < 2) return;
    auto* restrictions = ds().find(alias::kRestrictions);
    if (!restrictions) return;
    // Without the RST_ID tag the row is found by scanning the table.
    bool found = restrictions->hasTag("RST_ID")
                     ? restrictions->seek(Value(schema::kRestrictionCostCentre), "RST_ID")
                     : restrictions->locate([&] {
                         return restrictions->get("rst_id") == Value(schema::kRestrictionCostCentre);
                       });
    if (!found) return;
    Value flags = restrictions->get("flags_1");
    // Only the bit of value 2 counts: flags 3 contain it, flags 5 do not.
    if (!flags.isNumeric() || (flags.integer() & 2) == 0) return;
    const std::string own = textMember(oVzk, "vzk_str");
    if (!own.empty()) {
      oParametry->set("stredisko", Value(own));
      return;
    }
    auto& h = host::host();
    auto object = h.classes->create(kCostCentreClass, kJobOrderLibrary);
    // A plain pointer into object, which has to stay alive until the answer and cIcv have been
    // read.
    auto* choice = dynamic_cast<CostCentreChoice*>(object.get());
    if (!choice) fw::notAnObject("vyber_strediska");
    Value answer = choice->_do(Value(self()));
    Value icv = choice->cIcv.isText() ? choice->cIcv : Value(std::string());
    // An answer that is not text means the choice failed, and its own message is preferred. An
    // empty text means that nothing was chosen. Both refuse with 35.
    if (!answer.isText())
      odmitnout(35, !choice->cErrorMessage.empty()
                        ? choice->cErrorMessage
                        : "Na této variantě je povinné vyplnění střediska již při tvorbě zakázky, ale středisko se "
                          "nepodařilo určit");
    if (answer.empty())
      odmitnout(35, "Na této variantě je povinné vyplnění střediska již při tvorbě zakázky, ale středisko nebylo "
                    "určeno");
    oParametry->set("stredisko", answer);
    oParametry->set("icv", icv);
  });
}

// ------------------------------------------------------------ the header

bool zak_tvorba::_naplneni_objektu_zakazky() {
  auto& P = *oParametry;
  // A field that is present but empty counts as not passed. This is why the blank header values
  // added below do not block the defaults.
  auto passed = [&](std::string_view name) { return !P.getOr(name, Value()).empty(); };
  return krok([&] {
    auto& h = host::host();
    auto& vc = *h.goVC;
    auto& aozak = ds().area(alias::kAozak);
    // Every header field the object lacks, with its blank value.
    const auto blank = aozak.blankBag();
    for (const auto& [name, value] : blank->members()) P.add(name, value);
    // These two are dropped even when the caller passed them.
    P.remove("aozak_id");
    P.remove("apl_id");

    const std::int64_t vehicle = integerMember(oVozidlo, "v_id");
    if (!passed("k_id")) {
      const std::int64_t driver = integerMember(oVozidlo, "v_ko_id");
      bool accepted = false;
      // The vehicle's v_ko_id becomes the contact only if the customer's card accepts it;
      // otherwise z_hkoid is used. A plain bag cannot refuse, so the value is set and read back.
      if (vehicle > 0 && driver > 0) {
        if (auto card = std::dynamic_pointer_cast<host::CustomerCard>(oZakaznik)) {
          accepted = card->selectContact(driver);
        } else {
          oZakaznik->set("zk_id", driver);
          accepted = integerMember(oZakaznik, "zk_id") == driver;
        }
      }
      P.set("k_id", accepted ? driver : integerMember(oZakaznik, "z_hkoid"));
    }
    if (!passed("f_id")) P.set("f_id", integerMember(oVzk, "z_id"));

    // The end customer that the determination finds wins.
    std::shared_ptr<db::Object> determination;
    // Only the creation of the object is guarded: a missing class or a failure here leaves f_id as
    // it is, while an error inside _do still ends the step.
    try {
      if (h.classes && h.classes->has(kEndCustomerClass, kJobOrderLibrary))
        determination = h.classes->create(kEndCustomerClass, kJobOrderLibrary);
    } catch (...) {
      determination.reset();
    }
    if (auto* d = dynamic_cast<EndCustomerDetermination*>(determination.get())) {
      d->lDotazNaOL = lDotazNaOL;
      // Replaces even an f_id the caller passed, but only on result 1 with an id above 0.
      if (d->_do(P.get("z_id"), Value(vehicle), P.get("avar")) == 1 && d->iKO_id > 0) P.set("f_id", d->iKO_id);
    }

    // Must come before nameOf, which reads the zk_ members of the same card.
    setMember(oZakaznik, "zk_id", P.get("k_id"));
    if (!passed("aobjed")) P.set("aobjed", nameOf(oZakaznik));

    // Cleared so that the end customer of an earlier creation does not remain; it stays null when
    // f_id is empty.
    oZakaznikF.reset();
    if (P.get("f_id").empty()) {
      // Without an end customer the orderer's name is used here even if aobjed2 was passed.
      P.set("aobjed2", P.get("aobjed"));
    } else {
      auto end = vc.Zakaznik_Karta(P.get("f_id"), 2, 1, ds().id()).as<db::Bag>();
      if (!end) odmitnout(15, "Nepodařilo se vytvořit objekt koncového odběratele");
      if (integerMember(end, "z_id") == 0)
        odmitnout(16, "Koncový odběratel s předaným z_id (nebo s z_id nastaveným na variantě zakázky) neexistuje");
      setMember(end, "iAdresaIndex", Value(1));
      setMember(end, "zk_id", member(end, "z_hkoid"));
      oZakaznikF = end;
      if (!passed("aobjed2")) P.set("aobjed2", nameOf(end));
    }

    // The clock is read once so that date and time belong together, even around midnight.
    const db::DateTime now = vc.ServerNow();
    if (!passed("adatpr")) P.set("adatpr", now.date());
    if (!passed("atimpr")) P.set("atimpr", timeText(now));

    if (vehicle > 0) {
      const std::pair<const char*, const char*> fields[] = {
          {"aspz", "v_spz"},   {"atypv", "v_model"},  {"atypv1", "v_kod"},      {"adruh", "v_druh"},
          {"amotor", "v_mot"}, {"akaros", "v_vin"},   {"auftrag", "v_org"},     {"abarva", "v_barva"},
          {"avlastni", "v_vlastni"}, {"adatpro", "v_dat_prod"},
      };
      for (const auto& [field, from] : fields)
        if (!passed(field)) P.set(field, member(oVozidlo, from));
    }

    if (!passed("uzi_id_zal")) P.set("uzi_id_zal", vc.uzi_id());
    // The current user's name fits only when uzi_id_zal is that user, so that field is settled
    // first; for another user the name stays empty.
    if (!passed("aprevz"))
      P.set("aprevz", P.get("uzi_id_zal") == Value(vc.uzi_id()) ? vc.uzi_jmeno() : std::string());
    // Taken from the variant even when the caller passed another value.
    P.set("tzk_tzk", integerMember(oVzk, "tzk_tzk"));
    if (!passed("stredisko"))
      P.set("stredisko", integerMember(oVzk, "str_pri") > 0 ? textMember(oVzk, "vzk_str") : std::string());
    if (P.get("f_id").empty()) P.set("f_id", integerMember(oVzk, "z_id"));
    for (int rate : {1, 2}) {
      const std::string field = "asazdph" + std::to_string(rate);
      if (passed(field)) continue;
      Value v = vc.ats_dph(Value(rate));
      // A rate that is not numeric leaves the field blank.
      if (v.isNumeric()) P.set(field, v);
    }
    // Unlike rates 1 and 2, this one replaces a passed value, and it is set only if the header
    // table has the field.
    if (Value v5 = vc.ats_dph(Value(5)); v5.isNumeric() && aozak.hasField("asazdph5")) P.set("asazdph5", v5);
    if (!passed("objcis")) P.set("objcis", member(oZakaznik, "z_ObjCis"));

    // Vehicle delivery: recorded only when the workshop says so.
    auto& settings = ds().area(alias::kSettings);
    settings.goTop();
    // An empty settings table counts as not recording deliveries.
    const bool recordDelivery = !settings.eof() && settings.get("z_vpristav") == Value(1);
    if (!recordDelivery) {
      P.set("v_pristav", 1);
    } else {
      Value given = P.get("v_pristav");
      // Only 0 and 1 are taken over; a 2 or a text becomes 0.
      P.set("v_pristav", given.isNumeric() && (given.number() == 0 || given.number() == 1) ? given.integer() : 0);
    }
    if (!passed("adatpv"))
      P.set("adatpv", vehicle > 0 && P.get("v_pristav") == Value(1) ? P.get("adatpr") : Value(db::Date()));
    if (!passed("avyvoz")) {
      const std::int64_t flags = integerMember(oVzk, "vzk_flags");
      // The bit 128 wins over 64: flags 192 give 2, flags 64 give 1 and flags 63 give 0.
      P.set("avyvoz", (flags & 128) ? 2 : (flags & 64) ? 1 : 0);
    }
    const std::int64_t type = integerMember(oVzk, "tzk_tzk");
    // For a customer in such a group, type 1 gives 1 and type 9 gives 2; other types and a passed
    // value are left alone.
    if ((type == 1 || type == 9) && !passed("zak_nora") && noraGroup(oZakaznik)) P.set("zak_nora", type == 1 ? 1 : 2);
  });
}

}  // namespace joborder
