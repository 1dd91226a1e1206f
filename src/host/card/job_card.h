// The host's job-order card as brandmod plays it for the discount: a form
// whose members are the job-order object cusZakazka, the area ident_oblast
// ("TVORBA ZAKAZKY" while the job order is being created) and the panel
// holder cntSlevaFrame with the applied-discount panels.
//
//   auto zak = host::card::jobOrderObject();      // every member, empty
//   zak->set("czak", "SP000146") ...              // filled by whoever opens the card
//   host::card::frmZakazkaKarta card(zak);
//   card.cntSlevaFrame().napln_objekty(zak->get("oZak_slevy"));
//   card.show(*host.ui);
//
// The card's inner working is its own: it shows the job order's number,
// variant, orderer, end customer and vehicle above the holder, refreshes the
// shown panel whenever it is refreshed, and offers the host's action
// "Přepočítat slevy" (the full recomputation of the job order's items)
// through cmdPrepocitat, whose work the opener supplies.
#pragma once

#include <functional>
#include <string>

#include "host/card/panel_holder.h"
#include "host/ui/form.h"

namespace host::card {

inline constexpr const char* kArea = "ZAKAZKA";

// A job-order object with every member the card holds, empty: czak (8
// blanks), dzk_id, tzk_id, oZak_slevy, oObjednatel, oKoncovy, oVozidla,
// oVzk (null), zak_datfa, zak_datuk (empty dates), lSmlouva false,
// zak_typslevy 0, iSmlouvaZdroj 0, z_drzitel, z_odberatel.
db::BagPtr jobOrderObject();

class frmZakazkaKarta : public ui::Form {
 public:
  // The card of a job order (creating: a new one, in the area "TVORBA ZAKAZKY").
  explicit frmZakazkaKarta(db::BagPtr cusZakazka, bool creating = false);

  db::BagPtr cusZakazka() const;
  cntSlevaFrame& holder() const;
  // The host's action of the full recomputation; the button shows while it is set.
  std::function<void()> Prepocitat;
  // Shows the job order's data again (after a change of its members).
  void showJobOrder();
};

}  // namespace host::card
