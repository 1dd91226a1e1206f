// The "reserve parts" panel of the host's job-order card, as brandmod plays
// it: the user gives catalogue numbers (separated by commas), a quantity,
// the warehouses (ids separated by commas, blank for all) and whether the
// parts' substitutes are reserved too and what is missing is ordered; the
// part-reservation service reserves them for the job order and the panel
// shows its result per part, then lists the job order's reservations and
// supplier orders.
//
//   app::frmRezervaceDilu panel("SP000142");
//   panel.show(*host.ui);
#pragma once

#include <memory>
#include <string>

#include "host/session/host.h"
#include "host/ui/form.h"
#include "joborder/items/reservations.h"

namespace app {

namespace db = host::db;

class frmRezervaceDilu : public host::ui::Form {
 public:
  explicit frmRezervaceDilu(std::string czak);

  // The button "Rezervovat": one call of the service with every part given;
  // its iResult.
  int rezervovat();
  // The job order's reservations and supplier orders, one line each.
  std::string prehled() const;

  std::string cCzak;
  std::shared_ptr<joborder::rezervace_dilu> oRezervace;
};

// brandmod dialog reserve-parts <czak>: shows the panel modally on the
// host's UI; false when there is no UI.
bool openReserveParts(host::Host& h, const std::string& czak);

}  // namespace app
