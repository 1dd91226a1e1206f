/*
 * Builds a two-page frame in the card's holder, one page for each panel, and passes loading,
 * refreshing and the request for services on to both, texts first.
 */
#include "app/job_card_panels.h"

#include "app/card_layout.h"
#include "app/job_card_texts.h"
#include "app/reserve_parts.h"
#include "joborder/items/reservations.h"

namespace app {

namespace ui = host::ui;
using namespace layout;

namespace {

constexpr int kHolderHeight = 420;

}  // namespace

JobCardPanels::JobCardPanels(ui::Form& card, ui::Container& holder, const std::string& czak) {
  // The holder takes the card's width below what the card already shows.
  holder.Height = kHolderHeight;
  // Derived from where the holder stands now: with Top 200 the card becomes 200 + 420 + 64 = 684
  // high.
  card.Height = holder.Top + kHolderHeight + 64;
  auto& pages = holder.add<ui::PageFrame>("pgfPanely");
  place(pages, 0, 0, holder.Width, kHolderHeight);
  pages.setPageCount(2);
  pages.page(1).Caption = "Texty a JOBy";
  pages.page(2).Caption = "Rezervace dílů";
  texts_ = std::make_unique<JobCardTexts>(pages.page(1), czak);
  parts_ = std::make_unique<ReservePartsPanel>(pages.page(2), czak);
}

JobCardPanels::~JobCardPanels() = default;

void JobCardPanels::nacist() {
  texts_->nacist();
  parts_->obnovit();
}

// The pointers are borrowed from the panels. Before nacist() the text services do not exist yet
// and are left out.
std::vector<joborder::JobOrderService*> JobCardPanels::services() const {
  auto out = texts_->services();
  if (parts_->oRezervace) out.push_back(parts_->oRezervace.get());
  return out;
}

void JobCardPanels::obnovit() {
  texts_->nacist();
  parts_->obnovit();
}

}  // namespace app
