// The chooser's page of the non-addressed contracts (cntsleva_10): the
// contracts of the entitlement of source 10 in a list (the cursor
// cTf_neadresne, one row per contract with its position `index`), and below
// it a preview of the discount of the contract on the current row, which a
// fresh discount engine evaluates at each row change. The chooser's Apply
// takes the contract of the current row.
//
//   cntsleva_10 page;
//   page.napln_objekty(engine.oSlevy_Narok->bySource(source::kNonAddressed), nullptr, nullptr);
//   page.cntGrid.grdSeznam.selectRow(2);     // the preview shows the second contract
//
// The list does not depend on the customer, so the pages of the chooser's
// two page frames share one list and its current row while it holds the
// same contracts as the page's entitlement; a list left open that holds
// other contracts is built again from the page's own entitlement.
//
// The preview asks for the contract with the variant, the orderer and the
// vehicle of the job-order header on which the host's aozak stands; a job
// order without a vehicle is asked without one. A preview that finds
// nothing is hidden.
#pragma once

#include "discount/dialogs/entitlement_pages.h"
#include "discount/dialogs/page.h"
#include "host/ui/grid_list.h"

namespace discount::dialogs {

class cntsleva_10 : public EntitlementPage {
 public:
  cntsleva_10();
  ~cntsleva_10() override;

  ui::Image& Image1;
  ui::Label& lblNadpis;
  ui::com_cntgrid& cntGrid;
  // The preview: a contract page with its heading, picture and info box hidden.
  cntsleva_3& cntSmlouva;

  static constexpr const char* kList = "cTf_neadresne";
  static constexpr int kCodeWidth = 15;
  static constexpr int kDescriptionWidth = 100;

  // Shows the entitlement; the customer and the vehicle are not used.
  bool napln_objekty(const NarokPtr& toSleva, const db::BagPtr& toZakaznik, const db::BagPtr& toVozidlo) override;
  // The list's filling: cTf_neadresne from the entitlement's contracts.
  void napln_cursory();
  // Sets up the list container and shows it.
  void nastav_grd_karty();
  // The preview of the contract on the current row.
  void refresh_cnt_smlouva();

 private:
  // Whether the open list holds the entitlement's contracts, in order.
  bool listOfThis(db::WorkArea& list) const;
  ui::SessionRef session_;
};

}  // namespace discount::dialogs
