// The technician's discount editor, the chooser's page of source 5
// (cntsleva_5): the user picks a material discount kind with its percent and
// a labour discount kind (none, special hourly rate, percent) with its
// value, and each change goes at once into the entitlement shown, the
// engine's own entitlement of source 5, so that what the engine applies is
// what the page shows.
//
//   cntsleva_5 page;
//   page.napln_objekty(engine.oSlevy_Narok->bySource(source::kJobOrderCard), nullptr, nullptr);
//   // the user picks material option 2 and types 12.5: oSlevMsyst kind 1, oSlevM kind 3, 12.50 %, bit 2
//
// A percent outside -100 to 100 brings a message box that closes itself
// after 3 s; the focus stays in the field and nothing is written.
#pragma once

#include "discount/dialogs/page.h"

namespace discount::dialogs {

class cntsleva_5 : public EntitlementPage {
 public:
  cntsleva_5();

  ui::Image& Image1;
  ui::Label& lblNadpis;
  // The material box: its options 1 none, 2 off the selling price, 3 margin
  // on the stock price, 4 part of the margin (the stored kind is the option
  // less 1), the percent and its label.
  ui::Container& cntSlevaMaterial;
  ui::Label& lblMaterialTitulek;
  ui::OptionGroup& opgMaterial;
  ui::TextBox& txtSleva;
  ui::Label& lblSleva;
  // The labour box: options 1 none, 2 special hourly rate, 3 percent (the
  // labour kind is the option less 1), the value and its label.
  ui::Container& cntSlevaPrace;
  ui::Label& lblPraceTitulek;
  ui::OptionGroup& opgPrace;
  ui::TextBox& txtSazba;
  ui::Label& lblSazba;

  // Shows the entitlement's first labour row and its material discount;
  // writes nothing back. The customer and the vehicle are not used.
  bool napln_objekty(const NarokPtr& toSleva, const db::BagPtr& toZakaznik, const db::BagPtr& toVozidlo) override;

  // The display rules of the two boxes.
  void nastav_material();
  void nastav_praci();
  // The current choice into the entitlement.
  void zapis_material();
  void zapis_praci();

  static constexpr int kTimeoutMs = 3000;

 private:
  // The range check of a field left by the user: false after the message.
  bool vRozsahu(double value);
  double percent() const;
  double labourValue() const;
};

}  // namespace discount::dialogs
