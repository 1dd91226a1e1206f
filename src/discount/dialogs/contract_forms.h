// The two forms the discount engine opens itself: the show-contract form
// frmzobrazitslevu (one contract's labour and material discount, with an
// optional Apply) and the insurer-contract picker frmslseznampojistoven
// (the insurers' contracts with a preview of the one on the current row).
//
//   engine->_zak_zobrazit_slevu(Value("SP000146"), orderer, vehicle, Value(1));  // the form, Apply offered
//   engine->_zak_vybrat_pojistovnu();       // the picker; then engine->iZdrojSlevy is 3 or 0
#pragma once

#include <string>

#include "discount/dialogs/entitlement_pages.h"
#include "discount/engine/forms.h"
#include "discount/engine/zak_slevy.h"
#include "host/ui/form.h"
#include "host/ui/grid_list.h"

namespace discount::dialogs {

class frmzobrazitslevu : public ui::Form, public ShowContractForm {
 public:
  frmzobrazitslevu();
  ui::Label& lblNadpis;
  ui::Container& cntInfo;
  ui::TextBox& txtPlatnost;
  ui::TextBox& txtS_kod;
  ui::TextBox& txtS_popis;
  ui::TextBox& txtKodMod;
  ui::Label& lblPrace;
  ui::Grid& grdPrace;
  ui::Label& lblMater;
  ui::Grid& grdMater;
  ui::CommandButton& cmdUplatnit;
  ui::CommandButton& cmdExit;
  // Sets up the grids over the engine's cursors, fills the info box, shows modally.
  void Show() override;
  // The same without showing.
  void napln();

  static constexpr ui::Rgb kRed{248, 0, 0};
  static constexpr ui::Rgb kDarkGrey{80, 80, 80};
};

inline constexpr const char* kInsurerList = "cTfPojistovny";

class frmslseznampojistoven : public ui::Form, public InsurerPicker {
 public:
  frmslseznampojistoven();
  ~frmslseznampojistoven() override;

  zak_slevy* oZak_slevy = nullptr;
  int iResult = 0;
  std::string cErrorMessage;
  bool lInitialized = false;

  ui::com_cntgrid& cntGrid;
  cntsleva_3& cntSmlouva;
  ui::Container& cntTlacitka;
  ui::CommandButton& cmdUplatnit;
  ui::CommandButton& cmdExit;

  int _do(zak_slevy& toParent) override;
  // The list and the first preview, without showing.
  void nastav(zak_slevy& toParent);
  // Previews the contract on the current row; false when no preview could be made.
  bool refresh_cnt_smlouva();
  void uplatnit();
  void konec();

 private:
  void napln_cursor();
  ui::SessionRef session_;
};

}  // namespace discount::dialogs
