#include "host/ui/grid_list.h"

#include <algorithm>

#include "host/db/hostfn.h"
#include "host/ui/form.h"
#include "host/ui/format.h"

namespace host::ui {

namespace {

constexpr int kBarHeight = 21;
constexpr int kSearchHeight = 25;

std::vector<std::string> splitOn(std::string_view s, char sep) {
  std::vector<std::string> out;
  while (true) {
    auto at = s.find(sep);
    out.emplace_back(s.substr(0, at));
    if (at == std::string_view::npos) break;
    s = s.substr(at + 1);
  }
  return out;
}

std::string folded(const db::Value& v) {
  return db::fn::upper(db::fn::rTrim(v.isText() ? v.text() : displayText(v)));
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Whether a value passes the operator with the searched text (both folded).
bool passes(const std::string& value, const std::string& op, const std::string& text) {
  if (op == "==") return value == text;
  if (op == "$") return value.find(text) != std::string::npos;
  if (op == "|=") {
    for (const auto& alternative : splitOn(text, '|'))
      if (startsWith(value, db::fn::rTrim(alternative))) return true;
    return false;
  }
  return startsWith(value, text);  // "="
}

}  // namespace

com_cntgrid::com_cntgrid()
    : lblTitulek(add<Label>("lblTitulek")),
      cntHledani(add<Container>("cntHledani")),
      cboSloupec(cntHledani.add<ComboBox>("cboSloupec")),
      cboOperator(cntHledani.add<ComboBox>("cboOperator")),
      txtHledat(cntHledani.add<TextBox>("txtHledat")),
      cmdHledat(cntHledani.add<CommandButton>("cmdHledat")),
      cmdZrusit(cntHledani.add<CommandButton>("cmdZrusit")),
      grdSeznam(add<Grid>("grdSeznam")),
      cntPocet(add<Container>("cntPocet")),
      lblCelkem(cntPocet.add<Label>("lblCelkem")),
      lblZobrazeno(cntPocet.add<Label>("lblZobrazeno")),
      cPopisCelkem("Celkem:"),
      cPopisZobrazeno("Zobrazeno:") {
  setClassName("_com_cntgrid");
  Width = 460;
  Height = 240;
  lblTitulek.FontBold = true;
  cboSloupec.Style = ComboBox::StyleKind::DropDownList;
  cboSloupec.InteractiveChange = [this] { fillOperators(); };
  cboOperator.Style = ComboBox::StyleKind::DropDownList;
  cmdHledat.Caption = "Hledat";
  cmdHledat.Click = [this] { hledat(); };
  cmdZrusit.Caption = "Zrušit";
  cmdZrusit.Click = [this] { zrusit_hledani(); };
  grdSeznam.AfterRowColChange = [this](int) {
    if (grdSeznam_AfterRowColChange) fire(grdSeznam_AfterRowColChange);
    else obarvi_vybrany_radek();
  };
  grdSeznam.DblClick = [this] {
    if (grdSeznam_DblClick) fire(grdSeznam_DblClick);
    else dvojklik();
  };
  Destroy = [this] { closeRecordSource(); };
}

com_cntgrid::~com_cntgrid() { closeRecordSource(); }

void com_cntgrid::setSession(SessionRef session) {
  session_ = std::move(session);
  grdSeznam.DataSession = session_.get();
}

db::DataSession* com_cntgrid::session() const {
  if (db::DataSession* ds = session_.get()) return ds;
  Form* f = form();
  return f ? f->dataSession() : nullptr;
}

db::WorkArea* com_cntgrid::recordSource() const {
  db::DataSession* ds = session();
  return ds && !cRecordSource.empty() ? ds->find(cRecordSource) : nullptr;
}

void com_cntgrid::closeRecordSource() {
  db::DataSession* ds = session_.get();
  if (!ds || cRecordSource.empty()) return;
  if (db::WorkArea* wa = ds->find(cRecordSource); wa && wa->isCursor()) ds->close(cRecordSource);
}

void com_cntgrid::zobrazit() {
  Visible = true;
  activate();
}

void com_cntgrid::activate() {
  if (_activate) fire(_activate);
  else aktivace();
}

void com_cntgrid::aktivace(bool focus) {
  if (!lInicializovano) {
    oGrid = &grdSeznam;
    inicializace();
    fire(napln_cursor);
    po_spusteni();
  }
  grd_controlsource(1);
  if (lPoNabehu) grdSeznam.refresh();
  else Nastav_filtr();
  if (focus) grdSeznam.setFocus();
}

void com_cntgrid::rozvrhnout() {
  int top = 0;
  lblTitulek.Visible = lCntTitulek;
  if (lCntTitulek) {
    lblTitulek.Move(0, 0, Width, kBarHeight);
    top = kBarHeight + iOdstupTitulek;
  }
  cntHledani.Visible = lCntHledani;
  if (lCntHledani) {
    cntHledani.Move(0, top, Width, kSearchHeight);
    const int buttons = 2 * 64 + 4;
    const int text = std::max(40, Width - 140 - 56 - buttons - 12);
    int x = 0;
    for (auto [c, w] : {std::pair<Control*, int>{&cboSloupec, 140}, {&cboOperator, 56}, {&txtHledat, text},
                        {&cmdHledat, 64}, {&cmdZrusit, 64}}) {
      c->Move(x, 1, w, kSearchHeight - 2);
      x += w + 4;
    }
    top += kSearchHeight + iOdstupHledani;
  }
  int bottom = Height;
  cntPocet.Visible = lCntPocet;
  if (lCntPocet) {
    bottom -= kBarHeight;
    cntPocet.Move(0, bottom, Width, kBarHeight);
    lblCelkem.Move(0, 2, Width / 2 - 4, kBarHeight - 4);
    lblZobrazeno.Move(Width / 2, 2, Width - Width / 2, kBarHeight - 4);
    bottom -= iOdstupPocet;
  }
  grdSeznam.Move(0, top, Width, std::max(bottom - top, kBarHeight));
}

void com_cntgrid::inicializace() {
  oGrid = &grdSeznam;
  lblTitulek.Caption = cTitulek;
  rozvrhnout();
  fire(grd_nastav_sloupce);
  int columns = iPocetSloupcu > 0 ? iPocetSloupcu : static_cast<int>(aSloupce.size());
  grdSeznam.setColumnCount(columns);
  if (grd_nastav_vlastnosti) fire(grd_nastav_vlastnosti);
  else vychozi_vlastnosti();
  cboSloupec.clear();
  for (std::size_t i = 0; i < aSloupce.size() && static_cast<int>(i) < columns; ++i)
    if (!aSloupce[i].cHledani.empty()) cboSloupec.addItem(aSloupce[i].cTitulek, db::Value(static_cast<int>(i) + 1));
  if (!cboSloupec.items().empty()) cboSloupec.Value = cboSloupec.items().front().value;
  fillOperators();
  lInicializovano = true;
}

void com_cntgrid::fillOperators() {
  cboOperator.clear();
  const db::Value& v = cboSloupec.Value;
  std::size_t i = v.isNumeric() ? static_cast<std::size_t>(v.integer()) : 0;
  if (i < 1 || i > aSloupce.size()) return;
  for (const auto& op : splitOn(aSloupce[i - 1].cOperatory, ','))
    if (!op.empty()) cboOperator.addItem(op);
  auto items = cboOperator.items();
  cboOperator.Value = items.empty() ? db::Value(std::string()) : items.front().value;
}

void com_cntgrid::po_spusteni() {
  if (db::WorkArea* wa = recordSource()) wa->goTop();
  iVybranyZaznam = 0;
  lblCelkem.Caption = cPopisCelkem + " " + std::to_string(pocetCelkem());
  lblZobrazeno.Caption = cPopisZobrazeno + " " + std::to_string(pocetZobrazeno());
}

void com_cntgrid::grd_controlsource(int mode) {
  if (mode != 1) {
    grdSeznam.RecordSource.clear();
    for (int c = 1; c <= grdSeznam.columnCount(); ++c) grdSeznam.column(c).ControlSource.clear();
    return;
  }
  grdSeznam.RecordSource = cRecordSource;
  if (!grdSeznam.DataSession) grdSeznam.DataSession = session_.get();
  for (int c = 1; c <= grdSeznam.columnCount(); ++c) {
    Column& col = grdSeznam.column(c);
    if (static_cast<std::size_t>(c) > aSloupce.size()) continue;
    const Sloupec& s = aSloupce[static_cast<std::size_t>(c - 1)];
    col.ControlSource = s.cPole;
    col.Header1.Caption = s.cTitulek;
    col.Width = s.iSirka;
    if (s.lBarvaVyberu) {
      col.DynamicBackColor = [this](const db::WorkArea& wa) -> std::optional<Rgb> {
        if (iVybranyZaznam != 0 && !wa.eof() && wa.recno() == iVybranyZaznam) return kBarvaVyberu;
        return std::nullopt;
      };
    } else {
      col.DynamicBackColor = nullptr;
    }
  }
}

void com_cntgrid::Nastav_filtr() {
  db::WorkArea* wa = recordSource();
  if (!wa) return;
  std::function<bool()> search;
  const db::Value& column = cboSloupec.Value;
  std::size_t i = column.isNumeric() ? static_cast<std::size_t>(column.integer()) : 0;
  std::string text = db::fn::upper(db::fn::rTrim(txtHledat.Value.isText() ? txtHledat.Value.text() : std::string()));
  std::string op = cboOperator.Value.isText() ? db::fn::allTrim(cboOperator.Value.text()) : std::string();
  if (lCntHledani && !text.empty() && i >= 1 && i <= aSloupce.size() && !op.empty()) {
    std::string field = aSloupce[i - 1].cPole;
    search = [wa, field, op, text] { return passes(folded(wa->get(field)), op, text); };
  }
  std::function<bool()> own = filtr;
  if (search && own) wa->setFilter([search, own] { return search() && own(); });
  else if (search) wa->setFilter(search);
  else wa->setFilter(own);
  wa->goTop();
  lblCelkem.Caption = cPopisCelkem + " " + std::to_string(pocetCelkem());
  lblZobrazeno.Caption = cPopisZobrazeno + " " + std::to_string(pocetZobrazeno());
  grdSeznam.refresh();
}

void com_cntgrid::vychozi_vlastnosti() {
  grdSeznam.ReadOnly = true;
  grdSeznam.DeleteMark = false;
  grdSeznam.RecordMark = false;
  grdSeznam.AllowAddNew = false;
  grdSeznam.AllowCellSelection = false;
  grdSeznam.HighlightRow = true;
  grdSeznam.ScrollBars = 3;
  grdSeznam.GridLines = 3;
  for (int c = 1; c <= grdSeznam.columnCount(); ++c) grdSeznam.column(c).ReadOnly = true;
}

void com_cntgrid::obarvi_vybrany_radek() {
  db::WorkArea* wa = recordSource();
  iVybranyZaznam = wa && !wa->eof() ? wa->recno() : 0;
  grdSeznam.refresh();
}

void com_cntgrid::dvojklik() { fire(DblClick); }

void com_cntgrid::hledat() { Nastav_filtr(); }

void com_cntgrid::zrusit_hledani() {
  txtHledat.Value = db::Value(std::string());
  Nastav_filtr();
}

int com_cntgrid::pocetCelkem() const {
  db::WorkArea* wa = recordSource();
  if (!wa) return 0;
  auto kept = wa->filter();
  wa->setFilter({});
  int n = 0;
  try {
    forEachRow(*wa, [&] { ++n; });
  } catch (...) {
    wa->setFilter(kept);
    throw;
  }
  wa->setFilter(kept);
  return n;
}

int com_cntgrid::pocetZobrazeno() const {
  db::WorkArea* wa = recordSource();
  if (!wa) return 0;
  int n = 0;
  forEachRow(*wa, [&] { ++n; });
  return n;
}

}  // namespace host::ui
