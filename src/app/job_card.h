// The host's job-order card as brandmod plays it while a new job order is
// created ("TVORBA ZAKAZKY"): the user picks the variant, the customer and
// the vehicle, gives the reception and the job order's text, may choose a
// discount beforehand, and creates the job order through zak_tvorba, which
// commits it and may offer the discount chooser.
//
//   app::frmZakazka card;                       // ident_oblast "TVORBA ZAKAZKY"
//   card.show(*host.ui);                        // until created or left
//   if (!card.cCzak.empty()) ... the new job order ...
//
// Members as the module reads them: cusZakazka (czak blank until created,
// dzk_id, tzk_id, oZak_slevy the card's engine, oObjednatel and oKoncovy the
// customer's card, oVozidla, oVzk, zak_datfa, zak_datuk, lSmlouva,
// zak_typslevy, iSmlouvaZdroj the source chosen on the card, z_drzitel,
// z_odberatel), ident_oblast, the panel holder cntSlevaFrame, and the IČV
// field with the member oVozidlo (app/job_card_vehicle.h). A source
// chosen on the card is applied by the card's engine after the commit when
// creation applied none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/db/value.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/ui/form.h"

namespace discount {
class zak_slevy;
}

namespace app {

namespace db = host::db;
class InternalNumberField;

class frmZakazka : public host::ui::Form {
 public:
  frmZakazka();
  ~frmZakazka() override;

  // The button "Vytvořit": creates and commits the job order; 1, or the
  // creation's result (a box tells why).
  int vytvorit();
  // The button "Sleva": the card's engine searches the entitlements of the
  // variant, customer and vehicle and the chooser offers them; the source
  // applied there is kept for after the commit. False when nothing was chosen.
  bool vybratSlevu();

  std::string cCzak;  // the job order created
  int iResult = 0;
  std::string cErrorMessage;

 private:
  db::BagPtr job() const;
  std::shared_ptr<discount::zak_slevy> engine() const;
  void variantChanged();
  void customerChanged();
  void vehicleChanged();
  std::int64_t customer() const;
  std::int64_t vehicle() const;
  std::unique_ptr<InternalNumberField> icv_;  // the card's IČV field and oVozidlo
};

// brandmod dialog job-card --new: shows the card for a new job order on the
// host's UI; the number of the job order created, or "" when none was.
std::string openNewJobCard(host::Host& h);

// Registers the card as the host's job-order card (card::kCardClass).
void registerJobCardClasses(host::ClassRegistry& registry);

}  // namespace app
