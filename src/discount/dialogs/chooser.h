// The discount chooser frmvybratslevu: the modal window in which the user
// picks one of the discounts a job order is entitled to. One page per
// entitlement of the engine's search, each holding the page of that
// entitlement's source; Apply hands back the source of the page that is
// active and completes the technician's, the loyalty and the non-addressed
// entitlements in place; Exit releases the window and hands back nothing.
//
//   engine->lSlevaTechnik = true;
//   engine->_zak_zjistit_slevu(db::Value("SP"), db::Value(customer), db::Value(vehicle));
//   engine->lSlevaTechnik = false;
//   auto chooser = std::make_shared<discount::dialogs::frmvybratslevu>();
//   chooser->oZak_slevy = engine;              // both only for the choice between
//   chooser->oCusZakazka = card.cusZakazka;    // the orderer and the end customer
//   chooser->napln_objekty(engine->oSlevy_Narok, engine->oZakaznik, engine->oVozidlo);
//   chooser->Show();
//   if (chooser->exists()) engine->iZdrojSlevy = chooser->iZdrojSlevy;   // then apply
//
// When the job-order object names an orderer and an end customer that
// differ, the window offers both: a page frame of the end customer's
// entitlements (the search's) and, once the user switches, one of the
// orderer's, each filled once; the picked entitlement's iSubjekt tells whose
// it is (1 orderer, 2 end customer).
//
// What the engine applies is what the user saw: Apply puts the entitlement
// of the active page back into the engine's collection under its source
// (after a switch back to a page frame filled earlier the search's new
// objects stand there); the picked non-addressed contract brings its own
// labour and material bits; a switch whose search fails puts the option back
// on the page frame in use; Apply on a page that shows no entitlement (a
// source without a page) hands back nothing and keeps the window open.
#pragma once

#include <memory>
#include <string>

#include "discount/dialogs/page.h"
#include "discount/engine/zak_slevy.h"
#include "host/session/class_registry.h"
#include "host/ui/form.h"

namespace discount::dialogs {

inline constexpr const char* kChooserClass = "frmvybratslevu";

class frmvybratslevu : public ui::Form {
 public:
  frmvybratslevu();
  ~frmvybratslevu() override;

  // ---- Input, for the choice between the orderer and the end customer.
  std::shared_ptr<zak_slevy> oZak_slevy;  // the engine whose search filled the chooser
  db::BagPtr oCusZakazka;                 // the host's job-order object
  // ---- Output.
  std::int64_t iZdrojSlevy = 0;  // source of the entitlement picked
  // ---- State.
  NarokCollectionPtr oSlevy_Narok;  // the entitlements shown: the engine's collection
  ui::PageFrame* oPgf = nullptr;    // the page frame in use
  ui::Page* oPage = nullptr;        // the page being filled
  bool lProbehlo_urceni_zakaznika = false;

  ui::Label& lblNadpis;
  ui::OptionGroup& opgZakaznik;          // 1 the orderer, 2 the end customer
  ui::PageFrame& pgfSlevy_objednatel;    // iSubjekt 1
  ui::PageFrame& pgfSlevy;               // iSubjekt 2
  ui::CommandButton& cmdUplatnit;
  ui::CommandButton& cmdExit;

  // Fills the page frame the option chooses (once per page frame) from the
  // entitlements, handing each page the customer and the vehicle.
  void napln_objekty(const NarokCollectionPtr& toSlevy, const db::BagPtr& toZakaznik, const db::BagPtr& toVozidlo);
  // Modal on the host's UI: returns when Apply hides the window or Exit releases it.
  void Show();
  // Offers the orderer and the end customer when the job-order object's two differ.
  void urceni_zakaznika();
  // The user switched between the orderer and the end customer.
  void zmena_subjektu();
  // Activates, in the page frame just filled (1 the orderer's, else the end
  // customer's), the page of the same class as the other frame's active one.
  void nastav_page_podle_druheho_pgf(int tiCil);
  // The loyalty entitlement takes the discount of the card picked.
  void napln_slevu_z_vernostni_karty();
  // The non-addressed entitlement takes the contract picked.
  void napln_vybranou_neadresnou_smlouvu();
  // The two buttons.
  void uplatnit();
  void konec();

  // The page container class and the caption of an entitlement's page; an
  // empty class for a source without a page.
  struct PageKind {
    std::string className;
    std::string caption;
  };
  static PageKind pageKind(const narok_slevy& narok);

  // The member of a page frame that tells whose entitlements it shows.
  static int iSubjekt(const ui::PageFrame& pgf);

 private:
  // The page of an entitlement placed as cntSleva on the tab page; null
  // when the source has none or it cannot be made.
  EntitlementPage* placePage(ui::Page& page, const narok_slevy& narok);
  void nastav_nadpis(std::size_t count);
  EntitlementPage* activePage() const;
};

}  // namespace discount::dialogs
