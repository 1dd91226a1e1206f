// The applied-discount panels of the host's job-order card, one per source:
// cntuplsleva_0 when no discount is applied (set a discount, an insurer's
// contract), the labour and material panels of the sources 1, 2, 4, 5, 7 and
// 8, the contract panels of the sources 3 and 10. The card's holder
// (host::card::cntSlevaFrame) creates them by class name and fills the one
// it shows; each button calls the card's engine oZak_slevy and then hands
// the new state to the holder.
//
//   holder.napln_objekty(db::Value(engine));   // the panel of engine->iZdrojSlevy
//   ... the user presses a button of the panel ...
//
// A button acts on the job order of the active form (the card): its
// cusZakazka, its engine, and whether the job order is being created
// (ident_oblast "TVORBA ZAKAZKY"), when the variant stands for the number
// and the chosen source stays in the engine. A refused or failed apply or
// change is shown in a stop box with the engine's message, and the holder
// then shows what the job order has stored, read back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "discount/engine/zak_slevy.h"
#include "host/card/panel_holder.h"
#include "host/session/class_registry.h"
#include "host/ui/controls.h"

namespace discount::dialogs {

namespace card = host::card;
namespace ui = host::ui;

// The rights and the state of a job order that decide the buttons.
struct PanelRights {
  bool edit = false;      // right 31 at 2
  bool give = false;      // right 7 above 0
  bool cancel = false;    // may give, or right 48 above 0
  bool open = false;      // no invoice date; no end date or z_ukonzak 0
  bool forbidden = false; // the variant record's zakaz_slev above 0, or no variant record
};
// The rights of the current user for the job order's variant and its state.
PanelRights panelRights(const db::Bag& cusZakazka);

// What every panel shares: its heading and the two handlers of cancel and show.
class AppliedPanel : public card::AppliedDiscountPanel {
 public:
  explicit AppliedPanel(std::int64_t source);
  const std::int64_t source;
  ui::Label& lblNadpis;
  void Refresh() override;

 protected:
  // The enabled state of the panel's own buttons by the rights.
  virtual void enable(const PanelRights& r, bool haveJob) = 0;
  ui::CommandButton& button(const char* name, const std::string& tip, const char* picture, const char* disabled);
  // The cancel of the applied discount (question text, and the preset answer on panel 5).
  void zrusit(const std::string& question, int* preset);
};

class cntuplsleva_0 : public card::NoDiscountPanel {
 public:
  cntuplsleva_0();
  ui::Label& lblNadpis;
  ui::CommandButton& cmdNastavitSlevu;
  ui::CommandButton& cmdPojistovna;
  void napln_objekty(const db::Value&, const db::Value&, const db::Value&) override {}
  void Refresh() override;
  std::optional<card::PanelFill> resolve(const db::Value& shown) const override;
  void vytvor_znackove_kontejnery() override;
  void nastavitSlevu();
  void pojistovna();
};

// Labour and material discount (sources 1, 2, 4, 5, 7, 8).
class TermsPanel : public AppliedPanel {
 public:
  explicit TermsPanel(std::int64_t source);
  ui::Label& lblPrace;
  ui::TextBox& txtTypPrace;
  ui::TextBox& txtSlevaPrace;
  ui::Label& lblMaterial;
  ui::TextBox& txtTypMaterial;
  ui::TextBox& txtSlevaMaterial;
  ui::CommandButton& cmdZrusitSlevu;
  void napln_objekty(const db::Value& toSleva, const db::Value& toZakaznik, const db::Value& toVozidlo) override;

 protected:
  void enable(const PanelRights& r, bool haveJob) override;
};

// The technician's discount: also its change, and the preset answer of the cancel.
class cntuplsleva_5 : public TermsPanel {
 public:
  cntuplsleva_5();
  ui::CommandButton& cmdNastavitSlevu;
  // The preset answer of the cancel (props "iOdp" of cmdZrusitSlevu works the same).
  int presetAnswer() const;
  void zmenit();

 protected:
  void enable(const PanelRights& r, bool haveJob) override;
};

// A contract (source 3) or a non-addressed contract (10).
class ContractPanel : public AppliedPanel {
 public:
  explicit ContractPanel(std::int64_t source);
  ui::Label& lblKod;
  ui::TextBox& txtS_kod;
  ui::Label& lblPopis;
  ui::TextBox& txtS_popis;
  ui::Label& lblPlatnost;
  ui::TextBox& txtPlatnost;
  ui::CommandButton& cmdZrusit;
  ui::CommandButton& cmdZobrazit;
  void napln_objekty(const db::Value& toSleva, const db::Value& toZakaznik, const db::Value& toVozidlo) override;
  void zobrazit();

 protected:
  void enable(const PanelRights& r, bool haveJob) override;
};

// The panel classes in the engine's class library.
void registerPanelClasses(host::ClassRegistry& registry);

}  // namespace discount::dialogs
