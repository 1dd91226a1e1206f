// The PRISM period dialog frmprism_davka: the user enters the first and the
// last day of a period, and the run button sends the PRISM extract of the
// brand for that period again (prism_020._create with the brand and both
// dates), then reports how many job orders were sent or why nothing was.
//
//   int r = reports::prism::_resend(extract, db::Value(63));   // shows the dialog; 1 after it closed
//
// The run happens in the user's own session: the current firm, the current
// data session, its work areas and the selected alias are as they were when
// the run ends, whatever the extract did on its way through the branches.
#pragma once

#include <exception>
#include <string>

#include "host/db/value.h"
#include "host/framework/step.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/ui/controls.h"
#include "host/ui/form.h"

namespace reports::prism {

namespace db = host::db;

inline constexpr const char* kPeriodDialog = "frmprism_davka";

class frmprism_davka : public host::ui::Form {
 public:
  frmprism_davka();

  // Stores the brand in iZnacka and shows the dialog modally on the host's
  // UI; returns when the dialog is hidden.
  void _show(const db::Value& brand);

  int iZnacka = 0;

  host::ui::Label& lblNadpis;    // message TIV1
  host::ui::Label& lblObdobi;    // "(" message TIV2 ")"
  host::ui::Label& lblDatumOD;   // message TIV3
  host::ui::DateControl& cntDatumOD;
  host::ui::Label& lblDatumDO;   // message TIV4
  host::ui::DateControl& cntDatumDO;
  host::ui::CommandButton& cmdVypocet;  // the run button
  host::ui::CommandButton& cmdExit;

 private:
  // The run button is enabled exactly when both dates are filled in.
  void nastav_vypocet();
  void vypocet();
};

// prism_020._resend: shows the period dialog for the brand. 1 when the
// dialog was shown (whether or not a run was made); otherwise the failure
// code the extract object holds, or -1, with cErrorMessage on it.
int _resend(host::framework::BusinessObject& extract, const db::Value& brand);

// The trap of the extract's entries: a caught error other than a refusal
// becomes "Došlo ke konfliktu:", two line breaks and the error writer's text,
// as the object's first message.
void recordConflict(host::framework::BusinessObject& object, std::exception_ptr error);

}  // namespace reports::prism

namespace reports {

// brandmod dialog prism-period: creates the PRISM extract and has it show
// the period dialog for the brand on the host's UI. Answers the _resend
// result (1 once the dialog closed), or -1 when the extract could not be
// created.
int openPrismPeriodDialog(host::Host& h, int brand = 63);

}  // namespace reports
