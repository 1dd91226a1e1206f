// The job-order close hook of the brand data extract: extract_020_akce
// checks five items of the brand's mandatory data on the job order that the
// host's close form carries, shows the mandatory-data dialog
// frmnastavmandatory_020 when anything is missing (the user may complete the
// items on the customer and vehicle cards from there), and answers whether
// the job order may be closed.
//
//   auto hook = std::make_shared<extract_020_akce>();       // as the host creates it
//   hook->_akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm));   // 1: the check ran
//   if (hook->lCancel) ... refuse, telling hook->cWarning ...
//
// Bits of the mandatory items, in the order they are tested on the job-order
// object (cusZakazka) and its vehicle (oVozidla):
//   0 model year v_modelr         refuses the close
//   1 registration plate v_spz    warns
//   2 customer's e-mail z_email   warns
//   3 contact's first name z_jmeno1   refuses the close
//   4 first registration v_dat_prod empty or after the server's date   warns
//
// Each call of the hook answers afresh: lCancel and cWarning are cleared at
// its start, so one hook object may serve several closes.
#pragma once

#include <string>

#include "frame/close_hook.h"
#include "frame/module.h"
#include "host/db/value.h"
#include "host/framework/step.h"
#include "host/session/class_registry.h"

namespace reports::extract {

namespace db = host::db;

inline constexpr const char* kMandatoryDialog = "frmnastavmandatory_020";

// The mandatory items.
namespace mandatory {
inline constexpr int kModelYear = 1 << 0;
inline constexpr int kPlate = 1 << 1;
inline constexpr int kEmail = 1 << 2;
inline constexpr int kFirstName = 1 << 3;
inline constexpr int kFirstRegistration = 1 << 4;
// The items whose absence refuses the close.
inline constexpr int kRefusing = kModelYear | kFirstName;
}  // namespace mandatory

// The missing items of a job-order object, in bit order: the bit set, and
// each item's line ("•  ", its message, CR LF) appended to `lines`. The first
// `items` items are tested (4 without the date, 5 with it); `today` is the
// date the first registration is compared with. A member that the object
// lacks is an error (the host's 1734).
int missingItems(const db::Bag& jobOrder, int items, db::Date today, std::string* lines = nullptr);

class extract_020_akce : public host::framework::BusinessObject, public frame::JobOrderCloseHook {
 public:
  // The hook of an extract library; its dialog is made from the same library.
  explicit extract_020_akce(std::string classLibrary = frame::classes::kExtractLib);

  int iVersion = 1;
  db::ObjectPtr oFrmUzavreni;  // the close form handed in
  db::ObjectPtr oCusZakazka;   // its job-order object
  db::ObjectPtr oFrmZak;       // a job-order form (host::JobOrderForm); nothing here sets it

  // Answers iResult: 1 when the check ran, -2 for a missing host object or
  // a close form without a job-order object, -1 for another failure.
  int _akce_pred_zobrazenim_formulare_uzavreni(const db::Value& toFrmUzavreni) override;

  // The host's recalculation of the job order: oFrmZak's rekapitu with the
  // job order's number when it is set, else the job-order object's with the
  // number, 1 and the close form's oVyfa, oPok and oInt. False after a
  // trapped error (its message in cErrorMessage unless one is set).
  bool proved_rekapitu();
  // iResult 0, cErrorMessage and cWarning empty (lCancel stays).
  bool vychozi_stav();

  // Entries of the host's job-order events that the brand has nothing to do
  // in: each answers true and changes nothing.
  bool x_akce_na_zakazce();
  bool x_akce_po_ulozeni_zakazky();
  bool x_akce_po_uzavreni_zakazky();
  bool vyber_a_proved_akci();
  bool po_ulozeni_zakazky();
  bool po_uzavreni_zakazky();
  // Whether a text is a plain e-mail address.
  bool test_emailu(const db::Value& email) const;
  // The first four mandatory items of the job-order object (bits 0 to 3);
  // -1 without a job-order object or after a trapped error.
  int test_mandatory();

  const std::string& classLibrary() const { return library_; }

 private:
  bool inicializace_objektu();
  bool test_parametru(const db::Value& toFrmUzavreni);
  bool proved_dialog();

  std::string library_;
};

}  // namespace reports::extract
