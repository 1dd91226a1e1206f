// The panel holder cntSlevaFrame of the host's job-order card: it holds the
// applied-discount panels, shows one of them at a time and fills it. The
// panels are classes of the discount engine's class library, which the
// holder creates by class name as the host does (cntuplsleva_0 at once,
// whose creation adds the brand panels and cnt_10; the others when first
// needed); a brand module adds its own panels, of class cntuplsleva_<source>.
//
//   auto& holder = card.add<host::card::cntSlevaFrame>("cntSlevaFrame");
//   holder.vytvor_panely();                 // cntuplsleva_0 and what it adds
//   holder.napln_objekty(Value(engine));    // the panel of the applied source
//
// What the holder is given (the engine, or an entitlement) is read by the
// no-discount panel, which knows those classes: it answers the source to
// show and the panel's three arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/db/value.h"
#include "host/ui/controls.h"

namespace host::card {

namespace db = host::db;
namespace ui = host::ui;

inline constexpr const char* kPanelLibrary = "zak_slevy";
// The class of the panel of a source (0: no discount applied).
std::string panelClass(std::int64_t source);

// Every panel the holder shows.
class AppliedDiscountPanel : public ui::Container {
 public:
  // Fills the panel: the entitlement applied or chosen, the customer and the vehicle.
  virtual void napln_objekty(const db::Value& toSleva, const db::Value& toZakaznik, const db::Value& toVozidlo) = 0;
  // The enabled state of the buttons and the controls refreshed.
  virtual void Refresh() { refresh(); }
};

// What a panel is filled with.
struct PanelFill {
  std::int64_t source = 0;
  db::Value toSleva, toZakaznik, toVozidlo;
};

// The panel of no discount, cntuplsleva_0.
class NoDiscountPanel : public AppliedDiscountPanel {
 public:
  // What the holder shows for an engine or an entitlement; none for anything else.
  virtual std::optional<PanelFill> resolve(const db::Value& shown) const = 0;
  // Run once when the panel stands in the holder: adds the brand panels and cnt_10.
  virtual void vytvor_znackove_kontejnery() = 0;
};

class cntSlevaFrame : public ui::Container {
 public:
  cntSlevaFrame();
  // Creates cntuplsleva_0 (once) and shows it; false when the class is missing.
  bool vytvor_panely();
  // Shows the panel of what it is given and fills it. A source whose panel
  // cannot be had shows cntuplsleva_0. False for something it cannot show.
  bool napln_objekty(const db::Value& shown);
  // The panel of a source, made when first needed; null when it cannot be.
  AppliedDiscountPanel* panelOf(std::int64_t source);
  // The panel shown; null before the first panel.
  AppliedDiscountPanel* shownPanel() const;
  // Refresh of the panel shown (the card's refresh).
  void Refresh();

 private:
  NoDiscountPanel* none() const;
  AppliedDiscountPanel* findPanel(std::int64_t source) const;
};

}  // namespace host::card
