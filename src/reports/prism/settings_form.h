// The PRISM settings form of brand 63, frmPrism063_nastaveni: for the
// current branch (goVC.oFirma.f_id) the user decides on three tabs which
// job-order variants the PRISM extract reports and as which kind of work,
// which class each labour category belongs to and which kind of goods each
// stock account holds. The fourth tab is always disabled.
//
//   frmPrism063_nastaveni form;    // what nastav_prism(extract, 63) opens
//   form.show(ui);                 // modal; a failed start shows a box and nothing else
//
// The form works in a data session of its own: its tables (the three
// settings tables buffered, the host's code lists read only) and its working
// cursors cVar_1, cSucty_1 and cKat_1 are apart from the caller's. The grids
// edit the cursors only; "Uložit" writes them into the settings tables:
//   prism_sucty_063  the branch's rows are marked deleted, the wanted ones
//                    unmarked again or added with the next row number ms_id
//                    (one more than the highest in the whole table)
//   prism_var_063    a kind switched off sets its row's typ to 0; a kind
//                    switched on reuses such a row of the variant, or adds one
//   prism_kat_063    one row per listed category, typ its highest class
// all three in one transaction that also holds the data file's write lock,
// so that the row numbers read and added cannot be handed out to another
// user saving at the same time. A failed save leaves the three tables as
// they were, is recorded by goEr and shown in a stop box; the form stays
// open with the user's choices. Rows with a deletion mark never count as
// settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/db/value.h"
#include "host/framework/data_object.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/ui/controls.h"
#include "host/ui/form.h"

namespace reports::prism {

namespace db = host::db;

// The form's name and its class library (it is opened by name).
inline constexpr const char* kSettingsFormName = "frmPrism063_nastaveni";

// Design sizes; the heights grow with the screen (zohledni_rozliseni).
inline constexpr int kSettingsFormWidth = 900;
inline constexpr int kSettingsFormHeight = 610;
// The screen height for which the form is designed; a higher screen makes
// the form, its tabs and grids higher by the difference.
inline constexpr int kSettingsScreenHeight = 818;

class frmPrism063_nastaveni : public host::ui::Form {
 public:
  frmPrism063_nastaveni();
  ~frmPrism063_nastaveni() override;

  std::shared_ptr<host::framework::com_data> oData;

  host::ui::Image& imgLogo;
  host::ui::PageFrame& pgfNastaveni;
  host::ui::Grid& grdVarianty;  // tab 1, cVar_1
  host::ui::Grid& grdUcty;      // tab 2, cSucty_1
  host::ui::Grid& grdSkupiny;   // tab 3, cKat_1
  host::ui::CommandButton& cmdSave;
  host::ui::CommandButton& cmdExit;

  // Registers and opens the tables; true when all are open.
  bool open_data();
  // Builds the working cursors for the current branch.
  void vytvor_cursory();
  // Writes the working cursors into the settings tables and commits them;
  // false (the tables as they were, the cursors as the user left them) after
  // a failure, which goEr records and a stop box shows.
  bool ulozit_zmeny();
  // Adds the screen's height above 818 pixels to the heights.
  void zohledni_rozliseni();
  // Binds and sets up the three grids.
  void nastav_gridy();

  // The branch whose settings the form edits.
  std::int64_t branch() const { return branch_; }
  // The form's own data session (0 before the start and after the close).
  int dataSessionId() const { return sessionId_; }
  // Whether the start succeeded (the form was shown then).
  bool started() const { return started_; }

 private:
  bool start();
  void close();
  void releaseData();
  host::ui::Container& tab(int page, const char* title, const char* pageCaption);
  // One kind per row: ticking a box of a column clears the row's other boxes.
  void oneKindPerRow(host::ui::Grid& grid, int firstCheckColumn);
  void markFocus(host::ui::Grid& grid, bool focused);

  int sessionId_ = 0;
  std::int64_t branch_ = 0;
  bool started_ = false;
};

// The pictures the form shows: its heading pictures, button pictures, logo.
std::vector<host::ui::PictureDef> settingsFormPictures();

}  // namespace reports::prism

namespace reports {

// brandmod dialog prism-settings: the PRISM settings form of brand 63 on the
// host's UI, as the order list's settings action opens it. 0 when it was
// shown, 1 when it could not start or there is no UI.
int openPrismSettings(host::Host& h);

}  // namespace reports
