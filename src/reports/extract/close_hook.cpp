/*
 * Decides whether a job order may be closed. A call clears the last answer, takes the close form
 * and its job-order object into members, creates the dialog from the hook's own library and turns
 * what the dialog found into lCancel and cWarning. The stages run inside step, so a failure comes
 * back as a result code and a message instead of an exception. missingItems holds the rules of the
 * items and needs no hook.
 */
#include "reports/extract/close_hook.h"

#include <memory>

#include "host/db/text.h"
#include "host/framework/step.h"
#include "host/platform/email.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/job_order.h"
#include "host/ui/controls.h"
#include "reports/extract/mandatory_dialog.h"

namespace reports::extract {

namespace fw = host::framework;
using db::Value;

namespace {

// The host's errors of a member that is missing, and of one that is no object.
constexpr int kMemberNotFound = 1734;
constexpr int kNotAnObject = 1924;

// The reference points into the object; a caller that goes on to change the object must copy the
// value first, as proved_rekapitu does with the number.
const Value& member(const db::Bag& object, std::string_view name) {
  const Value* v = object.find(name);
  if (!v) host::raise(kMemberNotFound, "Property " + db::upperName(name) + " is not found");
  return *v;
}

const Value& member(const db::ObjectPtr& object, std::string_view name) {
  const Value* v = host::ui::memberOf(object, name);
  if (!v) host::raise(kMemberNotFound, "Property " + db::upperName(name) + " is not found");
  return *v;
}

db::Bag& bagOf(const Value& v, std::string_view name) {
  auto* bag = v.isObject() ? dynamic_cast<db::Bag*>(v.object().get()) : nullptr;
  if (!bag) host::raise(kNotAnObject, std::string(name) + " is not an object");
  return *bag;
}

// Blank as the host's EMPTY(): blanks only, zero, an empty date, false, null.
bool blank(const Value& v) {
  switch (v.type()) {
    case db::Type::Null: return true;
    case db::Type::Text:
    case db::Type::Memo: return db::trimBoth(v.text()).empty();
    case db::Type::Number:
    case db::Type::Integer:
    case db::Type::Money: return v.number() == 0;
    case db::Type::Date: return v.date().isEmpty();
    case db::Type::DateTime: return v.dateTime().isEmpty();
    case db::Type::Logical: return !v.logical();
    case db::Type::Object: return !v.isObject();
  }
  return false;
}

// The text from its n-th character on (characters, not bytes).
std::string fromCharacter(const std::string& text, std::size_t n) {
  // n counts from 1 and must not be 0, because n - 1 is unsigned. With n = 3 the two-character
  // prefix of "•  Text" takes 4 bytes, 3 for the bullet and 1 for a blank, which leaves " Text".
  return text.substr(db::charPrefix(text, n - 1).size());
}

}  // namespace

// Lines are appended as the items are tested, so an error in a later item leaves those of the
// earlier ones in `lines`.
int missingItems(const db::Bag& jobOrder, int items, db::Date today, std::string* lines) {
  auto car = [&]() -> const db::Bag& { return bagOf(member(jobOrder, "oVozidla"), "oVozidla"); };
  auto missing = [&](int bit) {
    switch (bit) {
      case 0: return blank(member(car(), "v_modelr"));
      case 1: return blank(member(car(), "v_spz"));
      case 2: return blank(member(jobOrder, "z_email"));
      case 3: return blank(member(jobOrder, "z_jmeno1"));
      default: {
        const Value& d = member(car(), "v_dat_prod");
        // The blank test comes before the type test, so a null date counts as missing and raises
        // no type error.
        if (blank(d)) return true;
        if (d.type() != db::Type::Date && d.type() != db::Type::DateTime)
          host::raise(db::err::kTypeMismatch, "V_DAT_PROD is not a date");
        // Only a later day counts as missing: with today 10.03.2026 the 10th passes and the 11th
        // sets bit 4.
        return d.date() > today;
      }
    }
  };
  int bits = 0;
  for (int bit = 0; bit < items && bit < 5; ++bit) {
    if (!missing(bit)) continue;
    bits |= 1 << bit;
    // The message numbers follow the bits: bit 0 takes COR5, bit 4 takes COR9.
    if (lines) *lines += "•  " + fw::messageText("COR" + std::to_string(bit + 5)) + host::kCrLf;
  }
  if (lines && bits != 0) *lines += host::kCrLf;
  return bits;
}

// ---- the hook ----

extract_020_akce::extract_020_akce(std::string classLibrary)
    : BusinessObject(frame::classes::kCloseHook), library_(std::move(classLibrary)) {
  inicializace_objektu();
}

bool extract_020_akce::inicializace_objektu() {
  fw::HostChecks checks;
  checks.libraries = {"KRS", "COR"};
  checks.goVcMissing = fw::texts::kNoGoVc;
  return initialise(checks);
}

int extract_020_akce::_akce_pred_zobrazenim_formulare_uzavreni(const Value& toFrmUzavreni) {
  // Every close is answered afresh, also by a hook that answered one before.
  lCancel = false;
  cWarning.clear();
  if (!lInitialized) {
    // A negative result of the initialisation is kept, so a missing host object still answers -2;
    // a result that vychozi_stav reset to 0 becomes -1 and cannot pass for a check that ran.
    if (iResult >= 0) iResult = -1;
    return iResult;
  }
  startCall();
  bool ok = test_parametru(toFrmUzavreni) && proved_dialog();
  return finishCall(ok);
}

bool extract_020_akce::test_parametru(const Value& toFrmUzavreni) {
  return step(
      [&] {
        require(toFrmUzavreni.isObject(), "Nebyl předán odkaz na formulář uzavření zakázky");
        oFrmUzavreni = toFrmUzavreni.object();
        const Value* zak = host::ui::memberOf(oFrmUzavreni, "cusZakazka");
        require(zak && zak->isObject(),
                "Odkaz na formulář uzavření zakázky není korektní - neobsahuje objekt zakázky");
        oCusZakazka = zak->object();
      },
      fw::msg("PEL20040"));
}

bool extract_020_akce::proved_dialog() {
  return step(
      [&] {
        auto& h = host::host();
        if (!h.classes) host::raise(kNotAnObject, "The host has no class registry");
        auto dialog = std::dynamic_pointer_cast<frmnastavmandatory_020>(h.classes->create(kMandatoryDialog, library_));
        if (!dialog) host::raise(kNotAnObject, std::string(kMandatoryDialog) + " is not a form");
        // Releases the dialog on each way out of the step, also when _do throws. Being declared
        // after `dialog`, it is destroyed first, while the pointer still holds the form.
        struct Release {
          frmnastavmandatory_020& f;
          ~Release() { f.release(); }
        } release{*dialog};
        dialog->_do(Value(self()));
        // Missing model year and e-mail give 1 + 4 = 5, and 5 & 9 = 1 refuses; missing plate and
        // e-mail give 6, and 6 & 9 = 0 leaves cWarning empty.
        if (dialog->iWarning & mandatory::kRefusing) {
          // Without the bullet and the first of its two blanks.
          cWarning = fromCharacter(dialog->cWarning, 3);
          lCancel = true;
        }
      },
      fw::msg("PEL20040"));
}

bool extract_020_akce::proved_rekapitu() {
  return step(
      [&] {
        if (!oCusZakazka) host::raise(kNotAnObject, "oCusZakazka is not an object");
        // A copy, because the recalculation may rewrite the object that the number is read from.
        const Value czak = member(oCusZakazka, "czak");
        // A job-order form takes precedence, and one that cannot recalculate is an error with no
        // fallback to the object. With neither form set nothing is recalculated and the step still
        // succeeds.
        if (oFrmZak) {
          auto* form = dynamic_cast<host::JobOrderForm*>(oFrmZak.get());
          if (!form) host::raise(kMemberNotFound, "Method REKAPITU is not found");
          form->rekapitu(czak);
        } else if (oFrmUzavreni) {
          auto* zak = dynamic_cast<host::JobOrderObject*>(oCusZakazka.get());
          if (!zak) host::raise(kMemberNotFound, "Method REKAPITU is not found");
          zak->rekapitu(czak, Value(1), member(oFrmUzavreni, "oVyfa"), member(oFrmUzavreni, "oPok"),
                        member(oFrmUzavreni, "oInt"));
        }
      },
      fw::msg("PEL20040"));
}

bool extract_020_akce::vychozi_stav() {
  iResult = 0;
  cErrorMessage.clear();
  cWarning.clear();
  return true;
}

bool extract_020_akce::x_akce_na_zakazce() { return true; }
bool extract_020_akce::x_akce_po_ulozeni_zakazky() { return true; }
bool extract_020_akce::x_akce_po_uzavreni_zakazky() { return true; }
bool extract_020_akce::vyber_a_proved_akci() { return true; }
bool extract_020_akce::po_ulozeni_zakazky() { return true; }
bool extract_020_akce::po_uzavreni_zakazky() { return true; }

bool extract_020_akce::test_emailu(const Value& email) const {
  return email.isText() && host::platform::isPlainEmailAddress(db::trimBoth(email.text()));
}

int extract_020_akce::test_mandatory() {
  // Stays -1 when the step fails before the assignment, which keeps an error apart from 0, nothing
  // missing.
  int bits = -1;
  step(
      [&] {
        if (!oCusZakazka) host::raise(kNotAnObject, "oCusZakazka is not an object");
        auto* zak = dynamic_cast<db::Bag*>(oCusZakazka.get());
        if (!zak) host::raise(kNotAnObject, "oCusZakazka is not an object");
        // Four items stop before the date, so the empty date passed as today is not used.
        bits = missingItems(*zak, 4, db::Date());
      },
      fw::msg("PEL20040"));
  return bits;
}

}  // namespace reports::extract
