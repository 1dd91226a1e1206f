#include "discount/dialogs/contract_forms.h"

#include "discount/rules/rows.h"
#include "host/db/text.h"
#include "host/schema/discount.h"
#include "host/schema/schema.h"
#include "host/session/host.h"
#include "host/session/table_reader.h"

namespace discount::dialogs {

using db::Value;

namespace {

const char* const kSearch = "=,==,|=,$";

ui::TextBox& field(ui::Container& box, const char* name, const char* caption, int top, int width) {
  auto& l = box.add<ui::Label>(std::string("lbl") + (name + 3));
  l.Caption = text(caption);
  l.Alignment = ui::Align::Right;
  l.Move(0, top + 3, 110, 17);
  auto& t = box.add<ui::TextBox>(name);
  t.ReadOnly = true;
  t.Move(116, top, width, 21);
  return t;
}

void dialog(ui::Form& f, const std::string& caption, int width, int height) {
  f.Caption = caption;
  f.WindowType = ui::WindowType::Modal;
  f.AutoCenter = true;
  f.MinButton = f.MaxButton = false;
  f.BorderStyle = 2;
  f.Width = width;
  f.Height = height;
}

}  // namespace

// ---- the show-contract form --------------------------------------------------

frmzobrazitslevu::frmzobrazitslevu()
    : lblNadpis(add<ui::Label>("lblNadpis")),
      cntInfo(add<ui::Container>("cntInfo")),
      txtPlatnost(field(cntInfo, "txtPlatnost", "KRS30569", 0, 100)),
      txtS_kod(field(cntInfo, "txtS_kod", "KRS30570", 24, 140)),
      txtS_popis(field(cntInfo, "txtS_popis", "KRS337", 48, 400)),
      txtKodMod(field(cntInfo, "txtKodMod", "KRS30571", 72, 100)),
      lblPrace(add<ui::Label>("lblPrace")),
      grdPrace(add<ui::Grid>("grdPrace")),
      lblMater(add<ui::Label>("lblMater")),
      grdMater(add<ui::Grid>("grdMater")),
      cmdUplatnit(add<ui::CommandButton>("cmdUplatnit")),
      cmdExit(add<ui::CommandButton>("cmdExit")) {
  setName("frmzobrazitslevu");
  setClassName(kShowContractClass);
  dialog(*this, text("KRS269"), 560, 420);
  lblNadpis.Caption = text("KRS30567");
  lblNadpis.FontBold = true;
  lblNadpis.Move(12, 10, 400, 17);
  cntInfo.Move(12, 34, 536, 96);
  txtPlatnost.Value = Value(db::Date());
  lblPrace.Caption = text("KRS30572");
  lblPrace.Move(12, 136, 200, 17);
  grdPrace.Move(12, 154, 536, 110);
  lblMater.Caption = text("KRS30573");
  lblMater.Move(12, 270, 200, 17);
  grdMater.Move(12, 288, 536, 48);
  cmdUplatnit.Caption = "  " + text("KRS30643");
  cmdUplatnit.ToolTipText = text("KRS30644");
  cmdUplatnit.Move(Width - 232, 348, 105, 27);
  cmdUplatnit.Click = [this] {
    iResult |= 1;
    hide();
  };
  cmdUplatnit.RefreshHook = [this] { cmdUplatnit.Visible = (iFlags & 1) != 0; };
  cmdExit.Caption = " " + text("1061941");
  cmdExit.ToolTipText = text("10620689");
  cmdExit.Cancel = true;
  cmdExit.Move(Width - 117, 348, 105, 27);
  cmdExit.Click = [this] { hide(); };
}

void frmzobrazitslevu::Show() {
  napln();
  if (auto* h = host::currentHost(); h && h->ui) show(*h->ui);
}

void frmzobrazitslevu::napln() {
  db::DataSession* ds = currentSession().get();
  labourGrid(grdPrace, ds, kShownLabour, {30, 180, 130, 100});
  materialGrid(grdMater, ds, kShownMaterial, {130, 100});
  const db::Bag* contract = oSmlouva.get();
  const std::string model = textMember(contract, "m_kodmod").value_or(std::string());
  txtKodMod.Value = Value(model);
  if (oVozidlo)
    txtKodMod.ForeColor =
        db::trimRight(model) == db::trimRight(textMember(oVozidlo.get(), "v_kodmod").value_or("")) ? kDarkGrey : kRed;
  const db::Date valid = dateMember(oZakaznik.get(), "z_smldp");
  txtPlatnost.Value = Value(valid);
  const db::Date today = EngineState::today();
  txtPlatnost.ForeColor = (valid.isEmpty() || valid < today + 31) ? kRed : kDarkGrey;
  txtS_kod.Value = Value(textMember(contract, "s_kod").value_or(std::string()));
  txtS_popis.Value = Value(textMember(contract, "s_popis").value_or(std::string()));
  refresh();
}

// ---- the insurer-contract picker ---------------------------------------------

frmslseznampojistoven::frmslseznampojistoven()
    : cntGrid(add<ui::com_cntgrid>("cntGrid")),
      cntSmlouva(add<cntsleva_3>("cntSmlouva")),
      cntTlacitka(add<ui::Container>("cntTlacitka")),
      cmdUplatnit(cntTlacitka.add<ui::CommandButton>("cmdUplatnit")),
      cmdExit(cntTlacitka.add<ui::CommandButton>("cmdExit")),
      session_(currentSession()) {
  setName("frmslseznampojistoven");
  setClassName(kInsurerPickerClass);
  dialog(*this, "", 600, 560);
  cntGrid.Move(8, 8, 584, 190);
  cntGrid.Visible = false;
  cntGrid.setSession(session_);
  cntGrid.cPopisCelkem = text("KRS30543");
  cntGrid.cPopisZobrazeno = text("KRS30544");
  cntGrid.napln_cursor = [this] { napln_cursor(); };
  cntGrid.grd_nastav_sloupce = [this] {
    cntGrid.aSloupce = {{"Kód", "s_kod", 100, "C", kSearch, true}, {"Popis", "s_popis", 337, "C", kSearch, true}};
  };
  cntGrid.grd_nastav_vlastnosti = [this] {
    cntGrid.vychozi_vlastnosti();
    ui::Grid& g = cntGrid.grdSeznam;
    g.RecordMark = true;
    g.AllowCellSelection = false;
    for (int c = 1; c <= g.columnCount(); ++c) g.column(c).ReadOnly = true;
  };
  cntGrid.grdSeznam_AfterRowColChange = [this] { refresh_cnt_smlouva(); };
  cntGrid.grdSeznam_DblClick = [this] {
    if (cmdUplatnit.Enabled) uplatnit();
  };
  // The preview: the validity reads as the vehicle's first operation.
  cntSmlouva.Move(0, 204, kPageWidth, kPageHeight);
  cntSmlouva.lblPlatnost.Caption = "V provozu od:";
  cntSmlouva.lblKod.Visible = cntSmlouva.txtS_kod.Visible = false;
  cntSmlouva.lblPopis.Visible = cntSmlouva.txtS_popis.Visible = false;
  cntTlacitka.Move(0, 510, 600, 40);
  cmdUplatnit.Caption = "  " + text("KRS30643");
  cmdUplatnit.ToolTipText = text("KRS30644");
  cmdUplatnit.Default = true;
  cmdUplatnit.Move(372, 6, 105, 27);
  cmdUplatnit.Click = [this] { uplatnit(); };
  cmdExit.Caption = " " + text("KRS30399");
  cmdExit.ToolTipText = text("KRS30412");
  cmdExit.Cancel = true;
  cmdExit.TabStop = false;
  cmdExit.Move(484, 6, 105, 27);
  cmdExit.Click = [this] { konec(); };
  lInitialized = true;
}

frmslseznampojistoven::~frmslseznampojistoven() {
  if (db::DataSession* ds = session_.get(); ds && ds->used(kInsurerList)) ds->close(kInsurerList);
}

void frmslseznampojistoven::napln_cursor() {
  db::DataSession* ds = session_.get();
  if (!ds) return;
  auto& list = ds->createCursor(kInsurerList, host::schema::layout(host::schema::kTfSmlouvy));
  host::TableReader reader(*ds);
  for (const auto& row : reader.allRows(host::schema::kTfSmlouvy))
    if (row->get("s_pojist").number() > 0) list.append(*row);
  list.goTop();
}

int frmslseznampojistoven::_do(zak_slevy& toParent) {
  iResult = 0;
  if (!lInitialized) return -1;
  nastav(toParent);
  auto* h = host::currentHost();
  if (h && h->ui) show(*h->ui);
  iResult = 1;
  return iResult;
}

void frmslseznampojistoven::nastav(zak_slevy& toParent) {
  oZak_slevy = &toParent;
  cntGrid.iPocetSloupcu = 2;
  cntGrid.cRecordSource = kInsurerList;
  cntGrid.lCntTitulek = cntGrid.lCntPocet = true;
  cntGrid.lCntSum = cntGrid.lCntHledani = false;
  cntGrid.iOdstupSum = cntGrid.iOdstupHledani = 0;
  cntGrid.filtr = nullptr;
  cntGrid.lNastaveni = cntGrid.lExport = false;
  cntGrid.cTitulek = "Vyberte pojišťovnu";
  cntGrid.zobrazit();
  if (db::DataSession* ds = session_.get())
    if (db::WorkArea* list = ds->find(kInsurerList)) {
      list->goTop();
      ds->select(kInsurerList);
    }
  refresh_cnt_smlouva();
}

bool frmslseznampojistoven::refresh_cnt_smlouva() {
  db::DataSession* ds = session_.get();
  db::WorkArea* list = ds ? ds->find(kInsurerList) : nullptr;
  db::WorkArea* header = ds ? ds->find(alias::kAozak) : nullptr;
  NarokPtr preview;
  // An empty list previews nothing; a job order without a vehicle is
  // previewed without one.
  if (oZak_slevy && list && !list->eof() && header && !header->eof()) {
    const std::int64_t vehicle = header->get("v_id").integer();
    const int r = oZak_slevy->_napln_objekt_smlouvy(list->get("s_id"), header->get("avar"), header->get("z_id"),
                                                    vehicle > 0 ? Value(vehicle) : Value());
    if (r > 0 && oZak_slevy->oSlevy_Narok->count() >= 1) preview = oZak_slevy->oSlevy_Narok->at(1);
  }
  cntSmlouva.Visible = preview != nullptr;
  cmdUplatnit.Enabled = preview != nullptr;
  if (preview) {
    cntSmlouva.napln_objekty(preview, oZak_slevy->oZakaznik, oZak_slevy->oVozidlo);
    cntSmlouva.lblNadpis.Caption =
        db::trimBoth(list->get("s_kod").text()) + " - " + db::trimRight(list->get("s_popis").text());
    const db::Date inService = dateMember(oZak_slevy->oVozidlo.get(), "v_dat_prod");
    cntSmlouva.txtPlatnost.ForeColor.reset();
    if (inService.isEmpty()) {
      cntSmlouva.txtPlatnost.Value = Value("neuvedeno");
      cntSmlouva.txtPlatnost.FontItalic = true;
    } else {
      cntSmlouva.txtPlatnost.Value = Value(inService);
      cntSmlouva.txtPlatnost.FontItalic = false;
    }
  }
  cntSmlouva.refresh();
  changed();
  return preview != nullptr;
}

void frmslseznampojistoven::uplatnit() {
  oZak_slevy->iZdrojSlevy = source::kContract;
  oZak_slevy->iLastZSResult = oZak_slevy->iResult;
  hide();
}

void frmslseznampojistoven::konec() {
  if (oZak_slevy) {
    oZak_slevy->iZdrojSlevy = source::kNone;
    oZak_slevy->iLastZSResult = 0;
  }
  hide();
}

}  // namespace discount::dialogs
