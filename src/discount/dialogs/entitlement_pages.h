// The read-only pages of the discount chooser: what one entitlement would
// give, as a labour grid and a material grid with the text of each discount
// kind, for the vehicle card (cntsleva_1), the job-order variant (_2), the
// contract (_3, with its info box), the customer card (_4, with its two
// rabat groups), the vehicle age (_7) and the loyalty cards (_8, with the
// list of cards to pick from when the entitlement holds several).
//
//   cntsleva_3 page;
//   page.napln_objekty(engine.oSlevy_Narok->bySource(source::kContract), engine.oZakaznik, engine.oVozidlo);
//   ... page.grdPrace shows the cursor page.cAliasPoz ...
//
// Each page builds its cursors in the current data session under names of
// its own (ccSlevaPrace_<source digit>, ccSlevaMater_<source digit> and on
// the loyalty page ccSeznamVernostnichKaret_8, each with a suffix unique to
// the instance), so that two pages of one class live side by side; a new
// fill replaces their rows, and the page closes them when it goes. Category
// names come from tf_prace when that table is open in the data session (the
// page never opens it); the contract page takes the names its rows carry.
//
// A material kind that a page has no text of its own for gets the text that
// the customer-card page gives it (kind 5 "KRS30616"); kinds above 5 show
// no text.
#pragma once

#include <string>

#include "discount/dialogs/page.h"
#include "host/ui/temp_cursor.h"

namespace discount::dialogs {

// What the six read-only pages share.
class ReadOnlyPage : public EntitlementPage {
 public:
  ~ReadOnlyPage() override;

  ui::Image& Image1;
  ui::Label& lblNadpis;
  ui::Label& lblPrace;
  ui::Grid& grdPrace;
  ui::Label& lblMaterial;
  ui::Grid& grdMater;
  ui::Container& cntInfo;  // shown on the contract page only

  // Names of the page's labour and material cursors.
  std::string cAliasPoz;
  std::string cAliasMat;

  bool napln_objekty(const NarokPtr& toSleva, const db::BagPtr& toZakaznik, const db::BagPtr& toVozidlo) override;
  // The labour and material cursors (and the card cursor) from oSleva.
  virtual void napln_cursory();
  void nastav_grd_prace();
  void nastav_grd_mater();
  // The page's info fields; nothing on the pages without any.
  virtual void napln_cnt_info() {}

  // The text of a material kind on this page.
  virtual std::string materialText(int storedKind) const;
  // The text of a labour kind (0 none, 1 special hourly rate, 2 percent).
  static std::string labourText(int kind);
  // The text of a row for every category: "..." and "KRS30615".
  static std::string allCategoriesText();

 protected:
  // sourceDigit names the cursors, heading and icon are the page's own.
  ReadOnlyPage(const char* className, const std::string& sourceDigit, const char* heading, const char* icon);
  // The name of a labour row's category shown on the page.
  virtual std::string categoryName(const LabourDiscount& row) const;
  // Run after the cursors are built; true ends the fill there (the card list).
  virtual bool showsCardList() { return false; }
  // Run at the end of a fill.
  virtual void afterFill() {}
  // Keeps the customer and the vehicle.
  virtual void keep(const db::BagPtr&, const db::BagPtr&) {}

  ui::SessionRef session_;
  ui::TempCursor poz_;
  ui::TempCursor mat_;
};

class cntsleva_1 : public ReadOnlyPage {
 public:
  cntsleva_1();
};

class cntsleva_2 : public ReadOnlyPage {
 public:
  cntsleva_2();
};

// The contract page, also the preview of a contract inside other forms:
// its hosts hide some of its controls, name its cursors by their own source
// digit and may derive from it to change its info step.
class cntsleva_3 : public ReadOnlyPage {
 public:
  explicit cntsleva_3(const std::string& sourceDigit = "3");

  ui::Label& lblKodMod;
  ui::TextBox& txtKodMod;
  ui::Label& lblPlatnost;
  ui::TextBox& txtPlatnost;
  ui::Label& lblKod;
  ui::TextBox& txtS_kod;
  ui::Label& lblPopis;
  ui::TextBox& txtS_popis;

  // The model code (red when it differs from the vehicle's, dark grey when
  // the same), the validity (red when it ends in less than 31 days), the
  // contract's code and description.
  void napln_cnt_info() override;

  static constexpr ui::Rgb kRed{248, 0, 0};
  static constexpr ui::Rgb kDarkGrey{80, 80, 80};

 protected:
  std::string categoryName(const LabourDiscount& row) const override;
  void afterFill() override;
  void keep(const db::BagPtr& customer, const db::BagPtr& vehicle) override;
};

class cntsleva_4 : public ReadOnlyPage {
 public:
  cntsleva_4();
  ui::TextBox& txtS_popis_poz;  // the rabat group of the labour discount
  ui::TextBox& txtS_popis_mat;  // the rabat group of the material discount
  void napln_cnt_info() override;
};

class cntsleva_7 : public ReadOnlyPage {
 public:
  cntsleva_7();
  std::string materialText(int storedKind) const override;
};

class cntsleva_8 : public ReadOnlyPage {
 public:
  cntsleva_8();
  ~cntsleva_8() override;

  ui::Container& cntViceKaret;  // the card list, hidden until used
  ui::Label& lblVyberte;
  ui::Grid& grdKarty;

  // Name of the card cursor.
  std::string cAliasKarty;

  void napln_cursory() override;
  void nastav_grd_karty();

 protected:
  bool showsCardList() override;

 private:
  ui::TempCursor karty_;
};

}  // namespace discount::dialogs
