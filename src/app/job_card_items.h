// The host's job-order card of an existing job order as brandmod plays it,
// with its labour positions and free issues: the user adds a position,
// changes the count of the current one, changes its norm or sets its price,
// books a free issue, and checks the positions' ids; every change goes
// through the job-order item services and waits in the buffers of the card's
// data session until the card's "Uložit" commits it ("Storno" discards it).
//
//   app::frmZakazkaPolozky card("SP000089");
//   card.show(*host.ui);
//
// Its panels (app/job_card_panels.h) hold the job order's texts and JOBs and
// the reserve-parts panel.
//
// The grids show the job order's rows of aopozice and skarty, which the
// card holds open in optimistic table buffering, the pending ones with them.
#pragma once

#include <memory>
#include <string>

#include "host/session/host.h"
#include "host/ui/form.h"

namespace joborder {
class zapis_pozice;
class zmena_pozice;
class zmena_normy;
class zapis_volneho_vydeje;
class kulancni_rozdeleni_pozice;
class kulancni_rozdeleni_materialu;
}  // namespace joborder

namespace app {

class JobCardPanels;

class frmZakazkaPolozky : public host::ui::Form {
 public:
  explicit frmZakazkaPolozky(std::string czak);
  ~frmZakazkaPolozky() override;

  // The buttons; each answers what its service answered (a box tells why not).
  int pridatPozici();     // "Přidat pozici": a position of the fields below the grid
  int zmenitPocet();      // "Změnit počet": the current position with the count typed
  int zmenitNormu();      // "Změnit normu / cenu": the new norm (negative: only the price) and the price
  int vydat();            // "Volný výdej": a free issue of the fields below its grid
  int kontrolaId();       // "Kontrola ID": the id repair of the job order, with its wait window
  // "Přepočítat slevy": every item of the job order repriced from its applied
  // discount, committed at once by the discount engine.
  int prepocitat();
  // "Vozidlo...": the vehicle card of the job order's vehicle; a changed date
  // of first registration asks the discount engine whether to warn.
  void vozidlo();
  // "Uložit": commits what the services wrote, in one transaction; true when stored.
  bool ulozit();
  // "Storno": discards it.
  void zrusit();

  const std::string& czak() const { return czak_; }

 private:
  std::int64_t currentPosition();
  // The job-order object cusZakazka with the card's discount engine, and the
  // panel of the discount the job order has stored.
  void napln_slevu();
  void refreshGrids();
  std::string czak_;
  std::shared_ptr<joborder::zapis_pozice> writer_;
  std::shared_ptr<joborder::zmena_pozice> edit_;
  std::shared_ptr<joborder::zmena_normy> norm_;
  std::shared_ptr<joborder::zapis_volneho_vydeje> issue_;
  std::unique_ptr<JobCardPanels> panels_;  // texts and JOBs, reserve parts
  std::shared_ptr<joborder::kulancni_rozdeleni_pozice> splitPosition_;   // "Kulanční rozdělení"
  std::shared_ptr<joborder::kulancni_rozdeleni_materialu> splitIssue_;
};

// brandmod dialog job-card <czak>: shows the card of an existing job order;
// false when there is no such job order.
bool openJobCard(host::Host& h, const std::string& czak);

}  // namespace app
