// The grid list container of the maker's framework (`_com_cntgrid` of the
// library `_com__krs_grid`): the rows of a record source in the grid
// `grdSeznam`, under a title bar, with a search bar that filters the list by
// one column and a count bar with the number of all rows and of the rows
// shown. Its owner sets it up and supplies its hooks:
//
//   auto& list = page.add<ui::com_cntgrid>("cntGrid");
//   list.setSession(ui::SessionRef::current(h.engine));
//   list.iPocetSloupcu = 2;
//   list.cRecordSource = "cSeznam";
//   list.cTitulek = "Vyberte smlouvu";
//   list.napln_cursor = [&] { ... creates cSeznam ... };     // the list-filling hook
//   list.grd_nastav_sloupce = [&] {
//     list.aSloupce = {{"Kód", "s_kod", 100, "C", "=,==,|=,$"}, {"Popis", "s_popis", 354, "C", "=,==,|=,$"}};
//   };
//   list.grdSeznam_AfterRowColChange = [&] { ... };         // in place of the container's own
//   list.zobrazit();    // visible; the first activation builds the list
//
// The first activation takes grdSeznam as oGrid and runs inicializace (the
// bars, the columns through grd_nastav_sloupce, the grid's settings through
// grd_nastav_vlastnosti), the list-filling hook and po_spusteni; each
// activation then binds the columns (grd_controlsource with 1) and applies
// the filter (Nastav_filtr), or with lPoNabehu only refreshes the grid, and
// gives the grid the focus. An owner's _activate replaces that activation
// (and may run aktivace without the focus).
//
// Search operators of a text column, the text compared without regard to
// case and to trailing blanks: "=" the value begins with the text, "==" it
// equals the text, "|=" it begins with one of several texts separated by
// "|", "$" it contains the text.
//
// When the container goes (removed, its form released or destroyed) it
// closes its record source if that is a cursor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/ui/controls.h"
#include "host/ui/temp_cursor.h"

namespace host::ui {

class com_cntgrid : public Container {
 public:
  com_cntgrid();
  ~com_cntgrid() override;

  // One column of the list.
  struct Sloupec {
    std::string cTitulek;      // header
    std::string cPole;         // field of the record source
    int iSirka = 100;          // width
    std::string cHledani;      // search: "" none, "C" by text
    std::string cOperatory;    // the operators offered, "=,==,|=,$"
    bool lBarvaVyberu = true;  // the chosen row shows in the selection colour in this column
  };

  // ---- Controls.
  Label& lblTitulek;         // the title bar
  Container& cntHledani;     // the search bar
  ComboBox& cboSloupec;      // ... the column searched (by its header)
  ComboBox& cboOperator;     // ... the operator
  TextBox& txtHledat;        // ... the text searched for
  CommandButton& cmdHledat;  // ... applies the search
  CommandButton& cmdZrusit;  // ... clears it
  Grid& grdSeznam;           // the list
  Container& cntPocet;       // the count bar
  Label& lblCelkem;          // ... every row
  Label& lblZobrazeno;       // ... the rows shown

  // ---- Settings, set before the first activation.
  int iPocetSloupcu = 0;
  std::string cRecordSource;
  std::string cTitulek;
  bool lCntTitulek = true;  // title bar
  bool lCntHledani = true;  // search bar
  bool lCntPocet = true;    // count bar
  // A sum bar, which this container does not draw: its owners switch it off.
  bool lCntSum = false;
  // Gaps between the bars and the list.
  int iOdstupTitulek = 2, iOdstupHledani = 2, iOdstupPocet = 2, iOdstupSum = 2;
  // The count bar's labels.
  std::string cPopisCelkem, cPopisZobrazeno;
  // The owner's filter procedure, run with the record source standing on a
  // row: false leaves the row out; empty: none.
  std::function<bool()> filtr;
  // The framework's settings and export menus and sums of the selected rows,
  // which this container does not offer: its owners switch them off.
  bool lNastaveni = false, lExport = false, lSumyJenVybrane = false;
  // Each activation refreshes the grid instead of applying the filter.
  bool lPoNabehu = false;
  std::vector<Sloupec> aSloupce;

  // ---- State.
  bool lInicializovano = false;  // the first activation has run
  Grid* oGrid = nullptr;         // the list's grid, from the first activation
  // The record of the row the container's own row change coloured; 0 none.
  std::int64_t iVybranyZaznam = 0;

  // ---- Hooks the owner supplies (empty: none, or the container's own).
  std::function<void()> napln_cursor;            // fills the record source
  std::function<void()> grd_nastav_sloupce;      // sets aSloupce
  std::function<void()> grd_nastav_vlastnosti;   // grid settings; own: vychozi_vlastnosti
  std::function<void()> _activate;               // "__activate": replaces the activation
  std::function<void()> grdSeznam_AfterRowColChange;  // own: obarvi_vybrany_radek
  std::function<void()> grdSeznam_DblClick;           // own: dvojklik

  // The data session of the record source (the form's when unset).
  void setSession(SessionRef session);
  db::DataSession* session() const;
  db::WorkArea* recordSource() const;

  // Makes the container visible and activates it.
  void zobrazit();
  // The activation: the owner's _activate, else aktivace.
  void activate();
  // The framework's own activation (see the top of this file); without
  // `focus` the grid does not take the focus.
  void aktivace(bool focus = true);
  // Sets up the bars, the columns and the grid's settings.
  void inicializace();
  // After the list is filled: the first row current, the counts shown.
  void po_spusteni();
  // 1: binds the grid to the record source and the columns to their fields;
  // 0: unbinds them.
  void grd_controlsource(int mode);
  // Applies the search of the search bar and the filter procedure to the
  // record source, goes to its first row and shows the counts.
  void Nastav_filtr();
  // The container's defaults of the grid: read-only, no delete or record
  // marks, no appending, whole rows, both scroll bars, grid lines.
  void vychozi_vlastnosti();
  // The container's own row change: the chosen row in the selection colour.
  void obarvi_vybrany_radek();
  // The container's own double click: its DblClick event.
  void dvojklik();
  // The search bar: the user searches, or clears the search.
  void hledat();
  void zrusit_hledani();
  // The counts of every row and of the rows shown.
  int pocetCelkem() const;
  int pocetZobrazeno() const;
  // Places the bars and the grid in the container's size.
  void rozvrhnout();

  inline static const Rgb kBarvaVyberu{204, 228, 247};

 private:
  void fillOperators();
  void closeRecordSource();
  SessionRef session_;
};

}  // namespace host::ui
