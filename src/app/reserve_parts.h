// The "reserve parts" panel of the host's job-order card, as brandmod plays
// it: the user gives catalogue numbers (separated by commas), a quantity,
// the warehouses (ids separated by commas, blank for all) and whether the
// parts' substitutes are reserved too and what is missing is ordered; the
// part-reservation service reserves them for the job order and the panel
// shows its result per part, then lists the job order's reservations and
// supplier orders.
//
//   app::frmRezervaceDilu panel("SP000142");   // the panel as a form of its own
//   panel.show(*host.ui);
//
//   app::ReservePartsPanel parts(page, "SP000142");  // the same controls in a container of the card
#pragma once

#include <memory>
#include <string>

#include "host/session/host.h"
#include "host/ui/form.h"
#include "joborder/items/reservations.h"

namespace app {

namespace db = host::db;

// The panel's controls in a container, and what its buttons do.
class ReservePartsPanel {
 public:
  ReservePartsPanel(host::ui::Container& into, std::string czak);

  // The button "Rezervovat": one call of the service with every part given;
  // its iResult.
  int rezervovat();
  // The job order's reservations and supplier orders, one line each.
  std::string prehled() const;
  // Shows the list anew.
  void obnovit();

  std::string cCzak;
  std::shared_ptr<joborder::rezervace_dilu> oRezervace;

 private:
  host::ui::Container& c_;
};

class frmRezervaceDilu : public host::ui::Form {
 public:
  explicit frmRezervaceDilu(std::string czak);

  int rezervovat() { return panel_.rezervovat(); }
  std::string prehled() const { return panel_.prehled(); }

 private:
  ReservePartsPanel panel_;

 public:
  const std::string& cCzak;
  std::shared_ptr<joborder::rezervace_dilu>& oRezervace;
};

// brandmod dialog reserve-parts <czak>: shows the panel modally on the
// host's UI; false when there is no UI.
bool openReserveParts(host::Host& h, const std::string& czak);

}  // namespace app
