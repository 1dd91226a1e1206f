// The host's labour-position form "FRMPOZICEVYKAZ" as the module sees it,
// and the brand-1 diagnostic system's container cntdravikpozice that the
// module may put into it.
//
//   ui::FrmPoziceVykaz form(jobOrder, 2);              // cusZakazka, iRezim
//   form.setDataSession(&ds);                          // where cSazby lives
//   form.Activate = [&] { ... build cSazby, lay the contract's rates over it ... };
//   ui.showModal(form);
//
// The form keeps the job-order object cusZakazka (members czak,
// zak_znacka_id and the vehicle object oVozidla) and its mode iRezim (2: the
// positions of an existing job order) as members added at run time; its
// position pane cntPozicnik shows the rate table cSazby of the form's data
// session in the grid grdSazby; its button bar cntTlacitka holds cmdOmrila,
// cmdZobrazit and cmdZavrit (closes the form). What the host's buttons do
// beyond that is the host's.
//
// The container comes from the brand-1 module's class library
// integrace_dravik, made by its class factory (MadeControl; the framework's
// registerDravikContainer puts it into a class registry): it holds its
// own cmdOmrila, which reports in its member lVisible whether the diagnostic
// system's button shows, and the import button cmdDravikPoziceImport.
#pragma once

#include <memory>
#include <string>

#include "host/db/value.h"
#include "host/ui/controls.h"
#include "host/ui/form.h"

namespace host::ui {

namespace positions {
inline constexpr const char* kFormName = "FRMPOZICEVYKAZ";
inline constexpr const char* kMode = "iRezim";
inline constexpr const char* kButtons = "cntTlacitka";
inline constexpr const char* kPane = "cntPozicnik";
inline constexpr const char* kOmrila = "cmdOmrila";
inline constexpr const char* kShow = "cmdZobrazit";
// The container of the brand-1 diagnostic system and where it comes from.
inline constexpr const char* kDravikClass = "cntdravikpozice";
inline constexpr const char* kDravikLibrary = "..\\_001\\classlbs\\integrace_dravik";
inline constexpr const char* kDravikImport = "cmdDravikPoziceImport";
inline constexpr const char* kDravikVisible = "lVisible";
}  // namespace positions

class FrmPoziceVykaz : public Form {
 public:
  FrmPoziceVykaz(db::BagPtr jobOrder, int mode);

  Container& cntPozicnik;
  Grid& grdSazby;
  Container& cntTlacitka;
  CommandButton& cmdOmrila;
  CommandButton& cmdZobrazit;
  CommandButton& cmdZavrit;
};

class CntDravikPozice : public Container {
 public:
  // showsOmrila: whether the diagnostic system's own button shows (its lVisible).
  explicit CntDravikPozice(bool showsOmrila = true);

  CommandButton& cmdOmrila;
  CommandButton& cmdDravikPoziceImport;
};

}  // namespace host::ui
