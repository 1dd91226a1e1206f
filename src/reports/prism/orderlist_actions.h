// The brand-63 actions of the host's order list: the provider
// akce_orderlist__063 that declares them and runs the one the user picks, the
// PRISM settings opener nastav_prism, and a stand-in of the host's order-list
// form that brandmod shows.
//
//   // the host, when the order list opens:
//   auto provider = classes.create("akce_orderlist__063", kOrderListProviderLib);
//   provider->_declare(form);                  // appends the action records to form.oAkceOrderList
//   // the user picks a record: the host creates the provider from its class,
//   // classlib and exe and passes the record's c_id back
//   provider->_do(form, record.c_id);          // "PRISM_063": the settings form,
//                                              // "PRISM_063_RESEND": the period dialog
//
// The order-list form is any object with the members oAkceOrderList (a
// collection the records are appended to) and cusZakazka (its job-order
// object): a form model whose members were added at run time (its props()),
// or a property bag.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/db/value.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/ui/form.h"

namespace host {
class JobOrderObject;
}

namespace reports::prism {

namespace db = host::db;

// Where the provider comes from, as its action records name it.
inline constexpr const char* kOrderListProvider = "akce_orderlist__063";
inline constexpr const char* kOrderListProviderLib = "..\\_063\\classlbs\\akce_orderlist__063";
inline constexpr const char* kOrderListProviderExe = "Podpory\\_063.exe";
inline constexpr const char* kBrandLogo = "..\\Graphics\\loga\\Png\\bryn_halde_063.png";
// Identifiers of the two actions.
inline constexpr const char* kActionSettings = "PRISM_063";
inline constexpr const char* kActionResend = "PRISM_063_RESEND";
// The start date of the brand's PRISM reporting, under the host's system folder.
inline constexpr const char* kPrismStartFile = "106\\Prism_063\\Prism_063_min.txt";
// The user status that may see the settings action.
inline constexpr int kSettingsUserStatus = 10;

// The PRISM settings forms, opened by name without parameters: brand 63's
// own and brand 20's (which lies in the brand-20 module).
inline constexpr const char* kSettingsForm063 = "frmprism063_nastaveni";
inline constexpr const char* kSettingsForm020 = "frmprism020_nastaveni";

class akce_orderlist__063 : public host::framework::BusinessObject {
 public:
  akce_orderlist__063();
  ~akce_orderlist__063() override;

  // Appends the brand's action records to the form's oAkceOrderList: none
  // until the brand's PRISM reporting has started for the current branch;
  // then the settings action (users of status 10 only) and the resend
  // action. 1, or -1 on failure with cErrorMessage.
  int _declare(const db::Value& form);
  // Runs the action with that identifier ("PRISM_063", "PRISM_063_RESEND";
  // any other does nothing). 1, or -1 on failure. The answer of the action
  // itself is not reported.
  int _do(const db::Value& form, const db::Value& actionId);

  std::shared_ptr<host::framework::DataObject> oData;  // the brand settings, kept until release
  db::ObjectPtr oFrmZak;
  db::ObjectPtr oCusZakazka;
  bool lPrismEnabled = false;

 private:
  bool otevri_data();
  bool test_formulare(const db::Value& form);
  bool deklaruj_akce();
  bool nacti_datum_startu();
  bool proved_akci(const db::Value& actionId);
  db::BagPtr zaznam_akce(const std::string& promptId, const char* actionId) const;
};

// prism_020.nastav_prism: opens the brand's PRISM settings form (brand 63
// its own, brand 20 the brand-20 module's), modally; another brand does
// nothing. False after a caught error, with cErrorMessage on the extract
// object. A form that the host's class registry does not hold shows the
// form's failure box instead.
bool nastav_prism(host::framework::BusinessObject& extract, const db::Value& brand);

// The host's order-list form as brandmod plays it: on Init it has the
// brand's provider declare its actions into oAkceOrderList and shows one
// button per action record in cntAkce (cmdAkce1, cmdAkce2, ...); a click runs
// that action through a provider created from the record. The list offers
// the open job orders (cboZakazka); the one picked becomes cusZakazka, and
// cmdUzavrit closes it as the host's close form does: the brand's close hook
// (extract_020_akce of the edition's extract library) checks it first, and
// a refusal is shown with its reason. cmdNova opens the host's job-order card
// (card::kCardClass) to create a new job order, cmdOtevrit the host's card of
// the picked job order (goVC.openJobOrderCard), and both list the open job
// orders again when the card closes.
class frmOrderList : public host::ui::Form {
 public:
  // The job-order object of the list (a property bag with czak); a job
  // order of that number among the open ones is picked.
  explicit frmOrderList(db::BagPtr jobOrder = nullptr);

  db::CollectionPtr actions() const;  // oAkceOrderList
  // The action records as they stand in oAkceOrderList.
  std::vector<db::BagPtr> actionRecords() const;
  // Runs the action of record n (1-based) as the click on its button does.
  int runAction(std::size_t n);
  // What the provider answered: to _declare, and to the last _do.
  int iDeclareResult = 0;
  int iLastResult = 0;
  std::string cLastError;

  // Picks the open job order of that number (false when it is not listed).
  bool pickJobOrder(const std::string& czak);
  // The close of the picked job order, as the click on cmdUzavrit runs it:
  // what the close hook answered (0 when no job order is picked or no hook
  // could be made), whether it refused the close, and why.
  int closeJobOrder();
  int iCloseResult = 0;
  bool lCloseRefused = false;
  std::string cCloseWarning;

 private:
  db::Value self();
  // The job order picked (cusZakazka once a listed one is picked); without
  // one, a box under that title asks for it.
  std::shared_ptr<host::JobOrderObject> pickedJobOrder(const char* title) const;
  void newJobOrder();
  void openJobOrder();
  void declareActions();
  void showActions();
  void listJobOrders();
};

}  // namespace reports::prism

namespace reports {

// brandmod orderlist: shows the stand-in order list of the host (the job
// order `czak` when given) on the host's UI. Answers 0 when the list was
// shown, 1 when it could not be (no UI).
int openOrderList(host::Host& h, const std::string& czak = {});

}  // namespace reports
