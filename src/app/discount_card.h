// The host's job-order card as brandmod plays it for the discount dialogs:
// the job-order object (cusZakazka) of a job order of the data root, and
// the way its Set-discount button reaches the discount chooser.
//
//   app::ChosenDiscount c = app::chooseDiscount(h, "SP000146");
//   std::cout << app::describe(c);
//
// The button searches with the technician's entitlement switched on, for
// the job order's variant, its end customer (the orderer when it has none;
// the host's card is the active form then, which makes the engine take the
// end customer) and its vehicle, then opens the chooser with the engine and
// the job-order object. Applying what was chosen is not the card's business
// here: the choice is handed back.
#pragma once

#include <memory>
#include <string>

#include "discount/engine/zak_slevy.h"
#include "host/session/host.h"

namespace app {

// The card's job-order object of a job order: czak, dzk_id and tzk_id,
// oObjednatel and oKoncovy (customer cards; the end customer is the orderer
// when the job order names none), oVozidla (when it has a vehicle),
// zak_datfa and zak_datuk, z_drzitel and z_odberatel (their names). Null
// when the job order is not in aozak.
host::db::BagPtr cardJobOrder(host::Host& h, const std::string& czak);

struct ChosenDiscount {
  std::string czak;
  int searched = 0;            // the search's result
  std::string message;         // the engine's text when the chooser was not offered
  bool offered = false;        // the chooser was shown
  bool applied = false;        // the user pressed Apply (else the chooser was left)
  std::int64_t source = 0;     // the chooser's iZdrojSlevy
  discount::NarokPtr entitlement;  // the engine's entitlement of that source
};

// Searches as the Set-discount button does and shows the chooser on the
// host's UI. Throws CommandError when the job order is not there.
ChosenDiscount chooseDiscount(host::Host& h, const std::string& czak);

// The outcome in lines for the terminal: the source and the entitlement
// handed back with its contract, material discount, labour rows and subject.
std::string describe(const ChosenDiscount& chosen);

}  // namespace app
