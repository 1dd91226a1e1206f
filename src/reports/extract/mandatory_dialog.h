// The mandatory-data dialog frmnastavmandatory_020 of the close hook: it
// lists the mandatory items that the job order lacks and lets the user open
// the customer card or the vehicle card to complete them; after each card
// the job order is recalculated and tested again, and the dialog closes by
// itself once nothing is missing.
//
//   frmnastavmandatory_020 dialog;
//   dialog._do(Value(hook));   // modal while anything is missing
//   dialog.iWarning            // what was still missing when it closed
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/db/value.h"
#include "host/framework/error_writer.h"
#include "host/framework/mlt_manager.h"
#include "host/ui/controls.h"
#include "host/ui/form.h"

namespace reports::extract {

namespace db = host::db;

class extract_020_akce;

class frmnastavmandatory_020 : public host::ui::Form {
 public:
  frmnastavmandatory_020();

  db::ObjectPtr oParent;       // the hook that opened it
  db::ObjectPtr oFrmUzavreni;  // the hook's close form
  db::ObjectPtr cusZakazka;    // that form's job-order object
  db::DateTime tNow;           // the server's date and time when the dialog started
  int iWarning = 0;            // bits of the missing items
  std::string cWarning;        // their list as the dialog shows it
  int iResult = 0;
  std::string cErrorMessage;
  bool lInitialized = false;
  int iVersion = 0;
  std::shared_ptr<host::framework::com_mlt_manager> oMltMan;
  std::shared_ptr<host::framework::com_zapis_error> oZapisError;

  host::ui::Label& lblNadpis;
  host::ui::EditBox& edtNadpis;
  host::ui::Image& Image1;
  host::ui::CommandButton& cmdDrzitel;  // the customer card
  host::ui::CommandButton& cmdVozidlo;  // the vehicle card
  host::ui::CommandButton& cmdExit;

  // Runs the dialog for the hook: 1 when its steps succeeded (it was shown
  // modally while anything is missing, or not at all), else the negative
  // code of the failed step or -1, after a message box with the failure.
  int _do(const db::Value& toParent);
  // Fills iWarning and cWarning from the job-order object and shows the
  // list; false after a trapped error.
  bool test_mandatory();

 private:
  extract_020_akce* hook() const;
  bool parametry(const db::Value& toParent);
  bool inicializace();
  // A card button: the card, the recalculation, the test, and the dialog
  // hides itself when nothing is missing.
  void karta(bool customer);
  void setMessage(const std::string& text) {
    if (cErrorMessage.empty()) cErrorMessage = text;
  }
};

// The pictures the dialog shows.
std::vector<host::ui::PictureDef> mandatoryDialogPictures();

}  // namespace reports::extract
