// What the buttons of the applied-discount panels share: the card they act
// on (the active form), the search before a choice, the chooser, the boxes
// and the refill of the holder from what is stored.
#pragma once

#include <memory>
#include <string>

#include "discount/engine/zak_slevy.h"
#include "host/card/panel_holder.h"
#include "host/ui/form.h"

namespace discount::dialogs::panel {

namespace ui = host::ui;

struct Card {
  ui::Form* form = nullptr;
  db::BagPtr zak;                       // cusZakazka
  std::shared_ptr<zak_slevy> engine;    // its oZak_slevy; null when it has none
  bool creating = false;                // ident_oblast "TVORBA ZAKAZKY"
  host::card::cntSlevaFrame* holder = nullptr;

  std::string czak() const;
  std::string variant() const;  // dzk_id followed by tzk_id
  db::Value member(const char* name) const;
};
// The active form as a job-order card; zak null when it is none.
Card activeCard();

// The search with the technician's entitlement (the variant, or czak), for
// the orderer and the vehicle; false, with the engine's message in a
// transient window, when the engine has a message afterwards.
bool search(Card& c, bool byNumber);
// The chooser over the engine's entitlements (with the engine and the
// job-order object when asked); true when the user applied a choice, whose
// source is then the engine's iZdrojSlevy.
bool choose(Card& c, bool withCard);
// The holder shows what the job order has stored, read back by a fresh
// search of the card's engine (a failed read back shows no discount).
void showStored(Card& c);
// The apply of the engine's chosen source to the saved job order with
// flags 6: a failure in a stop box; the holder then shows what is stored.
void applyAndShow(Card& c);

// Message boxes.
int ask(const std::string& text, const std::string& title);
void stop(const std::string& text, const std::string& title);

}  // namespace discount::dialogs::panel
