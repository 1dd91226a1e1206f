// What every page of the discount chooser offers: the container that a tab
// page of the chooser holds as cntSleva for one entitlement. The pages of
// the sources 1 to 10 are this library's; a brand module gives its page
// cntSleva_<source> of each brand source the same interface.
//
//   page.napln_objekty(engine.oSlevy_Narok->at(1), engine.oZakaznik, engine.oVozidlo);
//   ... the chooser's Apply reads page.oSleva ...
#pragma once

#include <string>
#include <vector>

#include "discount/rules/types.h"
#include "host/ui/controls.h"
#include "host/ui/temp_cursor.h"

namespace discount::dialogs {

namespace ui = host::ui;

class EntitlementPage : public ui::Container {
 public:
  // The entitlement shown, owned by the engine's collection; null until filled.
  NarokPtr oSleva;
  // The customer and vehicle objects, kept by the pages that need them.
  db::BagPtr oZakaznik;
  db::BagPtr oVozidlo;

  // Fills the page with an entitlement and the customer and vehicle objects
  // of the engine's search (the vehicle may be null). False, and nothing
  // changes, without an entitlement.
  virtual bool napln_objekty(const NarokPtr& toSleva, const db::BagPtr& toZakaznik, const db::BagPtr& toVozidlo) = 0;
};

// The size of a page on a tab of the chooser.
inline constexpr int kPageWidth = 570;
inline constexpr int kPageHeight = 300;

// The text of a message of the host's message library.
std::string text(const char* id);

// A page's class and size, and its heading beside its icon picture (a file
// among the installation's pictures).
void setUpPage(ui::Container& page, const char* className, ui::Image& icon, const char* picture, ui::Label& heading,
               const std::string& caption);

// The pictures the pages name, as the installation is to provide them.
std::vector<ui::PictureDef> dialogPictures();

// The current data session of the installed host (none without one).
ui::SessionRef currentSession();

// A grid that only shows: read-only, no delete or record marks, no appending,
// no single cells, nothing resized or moved, vertical scroll bar only, both
// grid lines, Tahoma, headers centred and not bold; the current row drawn in
// the grid's own colours with black text, so that no row looks chosen
// unless `highlight` (the row the user picks).
void displayOnly(ui::Grid& grid, bool highlight = false);

// The columns of a grid of labour discount rows (category, name, kind,
// value by the row's kind) and of a material discount (kind, percent) over
// a cursor of those columns, with their widths; shown only.
void labourGrid(ui::Grid& grid, db::DataSession* session, const std::string& alias, const int (&widths)[4]);
void materialGrid(ui::Grid& grid, db::DataSession* session, const std::string& alias, const int (&widths)[2]);

}  // namespace discount::dialogs
