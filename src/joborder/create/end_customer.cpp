/*
 * Finds the end customer of a new job order and forms the names that go with it. _do first runs
 * test_parametru, which checks the arguments and loads the vehicle's row, then koncovy_odberatel,
 * which picks a candidate id, fetches that customer's card and reads the names from it. The second
 * step takes the row from oVozidlo, where null stands for no vehicle. Results stay in members, and
 * an iKO_id of 0 is a normal outcome, not an error.
 */
#include "joborder/create/end_customer.h"

#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/schema/vehicles.h"
#include "host/session/app_object.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "host/ui/ui.h"
#include "joborder/create/steps.h"

namespace joborder {

namespace schema = host::schema;
using db::Value;

namespace {

// Bit 26 of the workshop's z_flags1: ask about a leasing that has a last day too.
constexpr std::int64_t kAskAlways = std::int64_t(1) << 26;

// Bounds for a leasing with an open start or end, far enough out that a present-day date passes
// the period check.
const db::Date kNoFirstDay = db::Date::ymd(1000, 1, 1);
const db::Date kNoLastDay = db::Date::ymd(2999, 12, 31);

db::Date dayOr(const Value& v, db::Date none) {
  if (v.type() != db::Type::Date || v.empty()) return none;
  return v.date();
}

// A field of the vehicle row that is there and a number.
bool numberField(const db::BagPtr& row, std::string_view name) {
  const Value* v = row ? row->find(name) : nullptr;
  return v && v->isNumeric();
}

// 0 stands alike for a missing row, a missing column and a value that is no number, so callers
// need no test for null.
std::int64_t field(const db::BagPtr& row, std::string_view name) {
  return numberField(row, name) ? row->get(name).integer() : 0;
}

}  // namespace

urceni_koncoveho_odberatele::urceni_koncoveho_odberatele()
    : JobOrderService(kEndCustomerClass, {.init = Initialisation::AtConstruction, .revertOnRelease = false}) {
  construct();
}

urceni_koncoveho_odberatele::~urceni_koncoveho_odberatele() = default;

// The tags are those test_parametru seeks by, so both places must change together; vzkz is read by
// a query instead.
std::vector<ServiceTable> urceni_koncoveho_odberatele::tables() const {
  return {{.path = schema::kVzk, .tag = "DZTZ"},
          {.path = schema::kVzkz},
          {.path = schema::kWorkshopSettings},
          {.path = schema::kVehicleTable, .tag = "V_ID"}};
}

int urceni_koncoveho_odberatele::_do(const Value&, const Value& tiV_id, const Value& tcVar) {
  return entry([&] { return test_parametru(tiV_id, tcVar) && koncovy_odberatel(tcVar); });
}

bool urceni_koncoveho_odberatele::test_parametru(const Value& tiV_id, const Value& tcVar) {
  return step([&] {
    require(tiV_id.isNumeric(), "Nesprávně předaný parametr ID vozidla - očekává se numerická hodnota");
    require(tcVar.isText(), "Nesprávně předaný parametr Varianta zakázky - očekává se znaková hodnota hodnota");
    require(db::charCount(tcVar.text()) == 2, "Parametr Varianta zakázky má nesprávnou délku");
    auto& ds = session();
    auto& vehicles = ds.area("vozid_ev");
    if (vehicles.seek(tiV_id, "V_ID")) oVozidlo = vehicles.scatter();
    auto& variants = ds.area("vzk");
    if (variants.seek(tcVar, "DZTZ")) oVzk = variants.scatter();
  });
}

bool urceni_koncoveho_odberatele::koncovy_odberatel(const Value& tcVar) {
  return step([&] {
    auto& h = host::host();
    std::int64_t candidate = field(oVozidlo, "v_fv_id");
    bool leasing = false;
    const std::int64_t kind = field(oVozidlo, "v_l_typ");
    const Value lastDay = oVozidlo ? oVozidlo->getOr("v_l_dodatum", Value()) : Value();
    // Kind 1 or 3 can only come from a row that exists, so oVozidlo may be dereferenced inside.
    // Other kinds fall through to the variant's default.
    if (candidate == 0 && lDotazNaOL && (kind == 1 || kind == 3) && field(oVozidlo, "v_l_id") != 0) {
      db::DateTime now = h.clock->now();
      // The offset is added before the date is taken, since near midnight it can change the day.
      if (h.goApp)
        if (auto offset = h.goApp->iServerMachineSeconds()) now = now + *offset;
      const db::Date today = now.date();
      const db::Date from = dayOr(oVozidlo->getOr("v_l_oddatum", Value()), kNoFirstDay);
      const db::Date to = dayOr(lastDay, kNoLastDay);
      // Both bounds count as inside: a leasing whose first and last day are today applies. Leaving
      // here skips the variant's default too.
      if (today < from || to < today) return;  // outside its period: no end customer at all
      candidate = field(oVozidlo, "v_l_id");
      leasing = true;
    }
    if (candidate == 0) {
      const std::string var = tcVar.text();
      // The variant splits after its first character, "SP" into "S" and "P"; charPrefix keeps a
      // multibyte character whole. Only one value is read: rows with 0 and then 1002 give no
      // candidate.
      const Value first = session().queryValue("SELECT z_id FROM vzkz WHERE Dzk_id = ? AND tzk_id = ?",
                                               {Value(std::string(db::charPrefix(var, 1))),
                                                Value(std::string(std::string_view(var).substr(
                                                    db::charPrefix(var, 1).size())))});
      if (first.isNumeric() && first.integer() > 0) candidate = first.integer();
    }
    // Set before the card is fetched, so an id without a card, such as 9999, is still returned.
    iKO_id = candidate;
    if (iKO_id <= 0) return;
    auto card = h.goVC->Zakaznik_Karta(Value(iKO_id), 2, 3, session().id()).as<db::Bag>();
    // The host answers no card for a customer it does not know: the id stays, without names.
    if (!card || integerMember(card, "z_id") <= 0) return;
    iKO_id = integerMember(card, "z_id");
    if (leasing) {
      bool ask = false;
      // Kind 3 is taken without a question; kind 1 asks when the last day is open, else only if
      // bit 26 is set.
      if (kind == 1) {
        if (lastDay.empty()) {
          ask = true;
        } else {
          auto settings = h.goApp ? h.goApp->oObecneNastaveni() : nullptr;
          const Value* flags = settings ? settings->find("z_flags1") : nullptr;
          // A missing setting is an error rather than a clear bit, and surfaces as -1 from _do.
          if (!flags) throw db::Error(db::err::kVariableNotFound, "Nastavení zakázek nemá z_flags1");
          ask = flags->isNumeric() && (flags->integer() & kAskAlways) != 0;
        }
      }
      if (ask) {
        host::ui::MessageBox box;
        box.title = "Odpovězte prosím...";
        box.text = "Vozidlo je financováno leasingovou společností " + textMember(card, "z_hledat") +
                   "\r\n\r\nPřejete si tuto společnost nastavit v zakázce jako koncového odběratele?";
        box.buttons = host::ui::Buttons::YesNo;
        box.icon = host::ui::Icon::Question;
        box.defaultButton = 1;
        // A refusal clears the id before names are formed, and the variant's default is not tried.
        if (h.ui->messageBox(box) != host::ui::Answer::Yes) {
          iKO_id = 0;
          return;
        }
      }
    }
    const std::int64_t pf = integerMember(card, "z_pf");
    if (pf == 0 || pf == 10) {
      // The name parts are read only after zk_id is set; keep that order. Malá, Eva, Ing. and CSc.
      // give "Malá Eva, Ing. , CSc.", with a blank after the first title.
      setMember(card, "zk_id", member(card, "z_hkoid"));
      cKO_nazev = db::trimBoth(textMember(card, "zk_prijmeni")) + " " + db::trimBoth(textMember(card, "zk_jmeno1"));
      const std::string title1 = db::trimBoth(textMember(card, "zk_Titul1"));
      const std::string title2 = db::trimBoth(textMember(card, "zk_Titul2"));
      if (!title1.empty()) cKO_nazev += ", " + title1 + " ";
      if (!title2.empty()) cKO_nazev += ", " + title2;
    } else {
      setMember(card, "iAdresaIndex", Value(1));
      const Value firm = member(card, "za_firma1");
      cKO_nazev = firm.isText() ? firm.text() : std::string();
    }
    // Bit 0 decides: 1 prints the end customer as the orderer, 2 does not. Without a number both
    // fields keep their values.
    if (numberField(oVozidlo, "V_INT_ID")) {
      const bool printed = (field(oVozidlo, "V_INT_ID") & 1) != 0;
      iObjTisk_id = printed ? iKO_id : 0;
      cObjTisk_nazev = printed ? cKO_nazev : std::string();
    }
  });
}

void registerEndCustomerClasses(host::ClassRegistry& registry) {
  registry.add(kEndCustomerClass, kJobOrderLibrary, [] { return std::make_shared<urceni_koncoveho_odberatele>(); });
}

}  // namespace joborder
