// The panels of the host's job-order card of an existing job order, in its
// holder cntPanely: a page frame with the job order's texts and JOBs
// (JobCardTexts) and the reserve-parts panel (ReservePartsPanel), which
// reserves and orders parts and lists the job order's reservations and
// supplier orders.
//
//   auto& holder = card.add<ui::Container>("cntPanely");
//   app::JobCardPanels panels(card, holder, "SP000146");  // sizes the holder and the card
//   panels.nacist();                                      // in the card's Init
//   for (auto* s : panels.services()) s->_save(db::Value(true));
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ui/form.h"

namespace joborder {
class JobOrderService;
}

namespace app {

class JobCardTexts;
class ReservePartsPanel;

class JobCardPanels {
 public:
  JobCardPanels(host::ui::Form& card, host::ui::Container& holder, const std::string& czak);
  ~JobCardPanels();

  // Fills the panels from the job order.
  void nacist();
  // The services whose rows wait for the card's "Uložit" (or "Storno").
  std::vector<joborder::JobOrderService*> services() const;
  // After the card's "Uložit" or "Storno": the panels show what is stored now.
  void obnovit();

  JobCardTexts& texts() { return *texts_; }
  ReservePartsPanel& parts() { return *parts_; }

 private:
  std::unique_ptr<JobCardTexts> texts_;
  std::unique_ptr<ReservePartsPanel> parts_;
};

}  // namespace app
