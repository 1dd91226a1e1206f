#include "host/ui/labour_positions.h"

#include "host/ui/job_order_card.h"

namespace host::ui {

namespace {

CommandButton& button(Container& in, const char* name, const char* caption, int left, int top, int width) {
  auto& b = in.add<CommandButton>(name);
  b.Caption = caption;
  b.Left = left;
  b.Top = top;
  b.Width = width;
  b.Height = 28;
  return b;
}

Column& column(Grid& g, const char* field, const char* caption, int width) {
  auto& c = g.addColumn();
  c.ControlSource = field;
  c.Header1.Caption = caption;
  c.Width = width;
  return c;
}

}  // namespace

FrmPoziceVykaz::FrmPoziceVykaz(db::BagPtr jobOrder, int mode)
    : cntPozicnik(add<Container>(positions::kPane)),
      grdSazby(cntPozicnik.add<Grid>("grdSazby")),
      cntTlacitka(add<Container>(positions::kButtons)),
      cmdOmrila(button(cntTlacitka, positions::kOmrila, "Omrila", 8, 10, 100)),
      cmdZobrazit(button(cntTlacitka, positions::kShow, "Zobrazit", 116, 10, 100)),
      cmdZavrit(button(cntTlacitka, "cmdZavrit", "Zavřít", 652, 10, 100)) {
  setName("frmPoziceVykaz");
  setClassName("frmpozicevykaz");
  Caption = "Výkaz práce - pozice";
  WindowType = ui::WindowType::Modal;
  Width = 760;
  Height = 460;
  props().set(card::kJobOrder, db::Value(std::move(jobOrder)));
  props().set(positions::kMode, db::Value(mode));

  cntPozicnik.Width = 760;
  cntPozicnik.Height = 400;
  grdSazby.Left = 8;
  grdSazby.Top = 8;
  grdSazby.Width = 744;
  grdSazby.Height = 384;
  grdSazby.RecordSource = "cSazby";
  grdSazby.ReadOnly = true;
  grdSazby.DeleteMark = false;
  column(grdSazby, "profese", "Kategorie", 70);
  column(grdSazby, "druh", "Název", 300);
  column(grdSazby, "bhodm", "Mzda za hodinu", 110);
  column(grdSazby, "bhodc", "Cena za hodinu", 110);
  column(grdSazby, "sp_proc", "Sleva %", 80);

  cntTlacitka.Top = 404;
  cntTlacitka.Width = 760;
  cntTlacitka.Height = 48;
  cmdZavrit.Cancel = true;
  cmdZavrit.Click = [this] { hide(); };
}

CntDravikPozice::CntDravikPozice(bool showsOmrila)
    : cmdOmrila(button(*this, positions::kOmrila, "Dravik", 0, 0, 80)),
      cmdDravikPoziceImport(button(*this, positions::kDravikImport, "Imp", showsOmrila ? 84 : 0, 0, 36)) {
  setClassName(positions::kDravikClass);
  cmdDravikPoziceImport.ToolTipText = "Import pozic z diagnostiky";
  Width = 120;
  Height = 28;
  Visible = false;
  cmdOmrila.Visible = showsOmrila;
  cmdOmrila.props().set(positions::kDravikVisible, db::Value(showsOmrila));
}

}  // namespace host::ui
