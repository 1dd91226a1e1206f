// The job-order close hook as the host calls it: before it shows its
// job-order close form, the host creates the hook (class extract_020_akce of
// an extract library), hands it the close form and reads the answer.
//
//   auto hook = std::dynamic_pointer_cast<frame::JobOrderCloseHook>(
//       classes.create(frame::classes::kCloseHook, frame::classes::kExtractLib));
//   hook->_akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm));
//   if (hook->lCancel) ... refuse the close, telling hook->cWarning ...
//
// The close form is any object with the member cusZakazka (the host's
// job-order object, host::JobOrderObject) and the members oVyfa, oPok and
// oInt, which pass on to the job order's recalculation: a form model whose
// members were added at run time, or a property bag.
#pragma once

#include <string>

#include "host/db/value.h"

namespace frame {

class JobOrderCloseHook {
 public:
  virtual ~JobOrderCloseHook() = default;
  // 1 when the check ran (which does not mean that the job order may be
  // closed), negative when it failed.
  virtual int _akce_pred_zobrazenim_formulare_uzavreni(const host::db::Value& toFrmUzavreni) = 0;

  // Read by the host after the call: true when the job order must not be
  // closed, and the reason.
  bool lCancel = false;
  std::string cWarning;
};

namespace classes {
inline constexpr const char* kCloseHook = "extract_020_akce";
}  // namespace classes

}  // namespace frame
