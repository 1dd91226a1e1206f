// The "warranty split" dialog of the job-order card: up to six rows, each a
// derived job order's number or a variant, the percent it bears, optionally
// its slot (1 to 6) and the share's hourly rate (a position) or unit price
// (an issued line). "Rozdělit" asks the card's split object once; its text
// shows below the rows when it refuses. What it wrote waits in the card's
// buffers until the card's "Uložit".
//
//   app::frmKulancniRozdeleni dialog(split, positionId, "Kulanční rozdělení pozice");
//   dialog.show(*host.ui);
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/ui/form.h"
#include "joborder/items/warranty_split.h"

namespace app {

class frmKulancniRozdeleni : public host::ui::Form {
 public:
  frmKulancniRozdeleni(std::shared_ptr<joborder::WarrantySplit> split, std::int64_t id, const std::string& caption);

  // "Rozdělit": the rows with a number or variant as the request; the split's
  // result (1 closes the dialog).
  int rozdelit();

  std::shared_ptr<joborder::WarrantySplit> oSplit;
  std::int64_t iID = 0;
};

// Opens the dialog for the row; false without a UI or a row.
bool openWarrantySplit(const std::shared_ptr<joborder::WarrantySplit>& split, std::int64_t id,
                       const std::string& caption);

}  // namespace app
