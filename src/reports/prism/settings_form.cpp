// The form of the PRISM settings: its start, the tabs, the grids with their
// heading pictures, the rule of one kind per row, the focus marking, the
// buttons and the height rule. The data side is in settings_data.cpp.
#include "reports/prism/settings_form.h"

#include <algorithm>

#include "host/framework/class_lib.h"
#include "host/framework/wait.h"
#include "host/session/error_handler.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "host/ui/ui.h"
#include "reports/prism/orderlist_actions.h"

namespace reports::prism {

namespace fw = host::framework;
namespace ui = host::ui;
using db::Value;

namespace {

constexpr ui::Rgb kEvenRow{220, 220, 220};
constexpr ui::Rgb kOddRow{255, 255, 255};
constexpr ui::Rgb kFocusedHeaderText{255, 255, 255};
constexpr ui::Rgb kFocusedHeader{49, 106, 197};
constexpr ui::Rgb kHeaderText{0, 0, 0};
constexpr ui::Rgb kHeader{236, 233, 216};
constexpr const char* kFont = "Tahoma";
constexpr const char* kCannotGoOn = "Nelze pokračovat";

// A column of a grid: its header, the cursor's field, and for a check-box
// column the heading picture above it with what the picture says.
struct ColumnDef {
  const char* header;
  const char* field;
  int width;
  const char* picture = nullptr;  // set: a check-box column
  const char* wording = nullptr;
};

const ColumnDef kVariantColumns[] = {
    {"Varianta", "popis", 360},
    {"", "mechanicke", 80, "text_mechanicke1.bmp", "Mechanické práce"},
    {"", "karosarna", 80, "text_karosarna.bmp", "Karosárna"},
    {"", "lakovna", 80, "text_lakovna.bmp", "Lakovna"},
    {"", "pult", 80, "text_pres_pult.bmp", "Prodej přes pult"},
};

const ColumnDef kAccountColumns[] = {
    {"Sklad", "skl_popis", 150},
    {"Synt", "sucet", 50},
    {"Anal", "sanal", 50},
    {"Popis", "popis", 226},
    {"", "orig", 44, "text_orig_nd.bmp", "Originální díly"},
    {"", "prisl", 44, "text_orig_prisl.bmp", "Originální příslušenství"},
    {"", "oleje", 44, "text_oleje.bmp", "Oleje"},
    {"", "barvy", 44, "text_barvy.bmp", "Barvy"},
    {"", "pneu", 44, "text_pneu.bmp", "Pneumatiky"},
    {"", "neorig", 44, "text_neorig_nd.bmp", "Neoriginální díly"},
    {"", "neorig_prisl", 44, "text_neorig_prisl.bmp", "Neoriginální příslušenství"},
    {"", "ostatni", 44, "text_ostatni_dily.bmp", "Ostatní díly"},
};

const ColumnDef kCategoryColumns[] = {
    {"ID operace", "p_id", 80},
    {"Popis", "p_popis", 300},
    {"", "mechanicka", 80, "text_mechanicka.bmp", "Mechanická"},
    {"", "elektrikarska", 80, "text_elektrikarska.bmp", "Elektrikářská"},
    {"", "karosarna", 80, "text_karosarna.bmp", "Karosárna"},  // the pictures of the variants' columns
    {"", "lakovna", 80, "text_lakovna.bmp", "Lakovna"},
    {"", "k_l", 80, "text_k+l (nerozliseno).bmp", "Karosárna a lakovna (nerozlišeno)"},
};

struct GridDef {
  const char* name;
  const char* cursor;
  const ColumnDef* columns;
  std::size_t count;
};

// The design of a tab's container: the title, the heading pictures and the grid.
constexpr int kContainerLeft = 6, kContainerTop = 6, kContainerWidth = 862, kContainerHeight = 462;
constexpr int kGridLeft = 6, kGridTop = 118, kGridWidth = 850, kGridHeight = 338;
constexpr int kHeadingTop = 28, kHeadingHeight = 86;

std::string picture(const char* file) {
  auto* h = host::currentHost();
  return h && h->goVC ? host::installationPicture(*h->goVC, file) : std::string();
}

// The data session of the form while its code runs, the caller's again after.
class InSession {
 public:
  explicit InSession(int id) : engine_(host::host().engine), before_(engine_->currentSessionId()) {
    if (id != before_) engine_->setSession(id);
  }
  ~InSession() {
    try {
      if (engine_->currentSessionId() != before_) engine_->setSession(before_);
    } catch (...) {
    }
  }
  InSession(const InSession&) = delete;
  InSession& operator=(const InSession&) = delete;

 private:
  std::shared_ptr<db::Engine> engine_;
  int before_;
};

}  // namespace

frmPrism063_nastaveni::frmPrism063_nastaveni()
    : imgLogo(add<ui::Image>("imgLogo")),
      pgfNastaveni(add<ui::PageFrame>("pgfNastaveni")),
      grdVarianty(tab(1, "Reportované varianty zakázek", "Varianty zakázek").add<ui::Grid>("grdVarianty")),
      grdUcty(tab(2, "Nastavení skladových účtů", "Skladové účty").add<ui::Grid>("grdUcty")),
      grdSkupiny(tab(3, "Zařazení kategorií práce", "Zařazení kategorií práce").add<ui::Grid>("grdSkupiny")),
      cmdSave(add<ui::CommandButton>("cmdSave")),
      cmdExit(add<ui::CommandButton>("cmdExit")) {
  setName(kSettingsFormName);
  setClassName(kSettingsForm063);
  Caption = "Nastavení parametrů hlášení Bryn Halde";
  WindowType = ui::WindowType::Modal;
  BorderStyle = 2;
  MaxButton = false;
  Icon = picture("bryn_halde_063_ikona.bmp");
  Width = kSettingsFormWidth;
  Height = kSettingsFormHeight;

  imgLogo.Picture = picture("bryn_halde_063.bmp");
  imgLogo.Left = 10;
  imgLogo.Top = 8;
  imgLogo.Width = 160;
  imgLogo.Height = 40;

  pgfNastaveni.Left = 10;
  pgfNastaveni.Top = 54;
  pgfNastaveni.Width = 880;
  pgfNastaveni.Height = 498;
  pgfNastaveni.setPageCount(4);
  pgfNastaveni.page(4).Caption = "Ostatní nastavení";
  pgfNastaveni.page(4).Enabled = false;  // never opened, nothing loaded or saved
  pgfNastaveni.page(1).Activate = [this] { grdVarianty.setFocus(); };
  pgfNastaveni.page(2).Activate = [this] { grdUcty.setFocus(); };

  cmdSave.Caption = "  Uložit";
  cmdSave.Picture = picture("save24.bmp");
  cmdSave.Left = 650;
  cmdSave.Top = 562;
  cmdSave.Width = 115;
  cmdSave.Height = 36;
  cmdSave.Click = [this] {
    if (ulozit_zmeny()) close();
  };
  cmdExit.Caption = "    Storno";
  cmdExit.Picture = picture("zpet24a.bmp");
  cmdExit.TabStop = false;
  cmdExit.Left = 775;
  cmdExit.Top = 562;
  cmdExit.Width = 115;
  cmdExit.Height = 36;
  cmdExit.Click = [this] { close(); };
  // Enter presses neither button (and neither is the Default or Cancel button).
  for (auto* b : {&cmdSave, &cmdExit}) b->KeyPress = [](ui::Key k) { return k.isEnter(); };

  for (auto* g : {&grdVarianty, &grdUcty, &grdSkupiny}) {
    g->Left = kGridLeft;
    g->Top = kGridTop;
    g->Width = kGridWidth;
    g->Height = kGridHeight;
  }

  Init = [this] { return start(); };
  Destroy = [this] { releaseData(); };
}

frmPrism063_nastaveni::~frmPrism063_nastaveni() {
  try {
    releaseData();
  } catch (...) {
  }
}

ui::Container& frmPrism063_nastaveni::tab(int page, const char* title, const char* pageCaption) {
  if (pgfNastaveni.pageCount() < page) pgfNastaveni.setPageCount(page);
  ui::Page& p = pgfNastaveni.page(page);
  p.Caption = pageCaption;
  auto& cnt = p.add<ui::Container>("cnt_1");
  cnt.Left = kContainerLeft;
  cnt.Top = kContainerTop;
  cnt.Width = kContainerWidth;
  cnt.Height = kContainerHeight;
  auto& label = cnt.add<ui::Label>("lblUcty");
  label.Caption = title;
  label.FontBold = true;
  label.Left = kGridLeft;
  label.Top = 6;
  label.Width = 600;
  label.Height = 18;
  return cnt;
}

bool frmPrism063_nastaveni::start() {
  auto& h = host::host();
  if (!h.engine) return false;
  // 1. A data session of the form's own, empty.
  sessionId_ = h.engine->createSession();
  setDataSession(&h.engine->session(sessionId_));
  InSession in(sessionId_);
  auto firm = h.goVC ? h.goVC->oFirma() : nullptr;
  const Value* fId = firm ? firm->find("f_id") : nullptr;
  branch_ = fId && fId->isNumeric() ? fId->integer() : 0;

  // 2. The data object.
  try {
    oData = std::dynamic_pointer_cast<fw::com_data>(
        fw::createFrameworkObject(fw::names::kData, "..\\Commons\\" + std::string(fw::names::kComKrsTools)));
  } catch (...) {
    oData.reset();
  }
  if (!oData) {
    fw::messageBox("Nepodařilo se vytvořit objekt pro správu datových souborů", fw::kMbOk | fw::kMbIconStop,
                   kCannotGoOn);
    return false;
  }
  // 3. The tables.
  if (!open_data()) {
    fw::messageBox("Nepodařilo se otevřít potřebné datové soubory" + std::string(host::kCrLf) + oData->cErrorMessage,
                   fw::kMbOk | fw::kMbIconStop, kCannotGoOn);
    return false;
  }
  // 4 to 6: the heights, the working cursors, the grids.
  try {
    zohledni_rozliseni();
    vytvor_cursory();
    nastav_gridy();
  } catch (...) {
    host::ErrorInfo e = host::caught(std::current_exception());
    if (h.goEr)
      h.goEr->Handle(db::ObjectPtr(db::ObjectPtr(), this), e.number, e.procedure, e.line, sessionId_, e.message);
    return false;
  }
  // 7. Centred, then shown.
  AutoCenter = true;
  started_ = true;
  return true;
}

void frmPrism063_nastaveni::close() { release(); }

void frmPrism063_nastaveni::releaseData() {
  if (sessionId_ == 0) return;
  auto* h = host::currentHost();
  const int id = sessionId_;
  sessionId_ = 0;
  // The grids read nothing of the session once it is gone.
  setDataSession(nullptr);
  for (auto* g : {&grdVarianty, &grdUcty, &grdSkupiny}) g->DataSession = nullptr;
  if (!h || !h->engine) return;
  {
    InSession in(id);
    oData.reset();  // closes what it opened
  }
  try {
    h->engine->session(id).closeAll();
    if (h->engine->currentSessionId() != id) h->engine->releaseSession(id);
  } catch (...) {
  }
}

void frmPrism063_nastaveni::zohledni_rozliseni() {
  auto* h = host::currentHost();
  const int screen = h && h->ui ? h->ui->screenSize().height : 0;
  // On screens lower than the design the form keeps its designed size.
  const int d = std::max(0, screen - kSettingsScreenHeight);
  Height += d;
  pgfNastaveni.Height += d;
  for (int p = 1; p <= 3; ++p) pgfNastaveni.page(p).get<ui::Container>("cnt_1").Height += d;
  for (auto* g : {&grdUcty, &grdVarianty, &grdSkupiny}) g->Height += d;
  cmdSave.Top += d;
  cmdExit.Top += d;
}

void frmPrism063_nastaveni::nastav_gridy() {
  const GridDef grids[] = {
      {"grdVarianty", "cVar_1", kVariantColumns, std::size(kVariantColumns)},
      {"grdUcty", "cSucty_1", kAccountColumns, std::size(kAccountColumns)},
      {"grdSkupiny", "cKat_1", kCategoryColumns, std::size(kCategoryColumns)},
  };
  ui::Grid* bound[] = {&grdVarianty, &grdUcty, &grdSkupiny};
  for (std::size_t gi = 0; gi < std::size(grids); ++gi) {
    const GridDef& def = grids[gi];
    ui::Grid& g = *bound[gi];
    auto& cnt = *dynamic_cast<ui::Container*>(g.parent());
    g.RecordSource = def.cursor;
    g.RecordMark = false;
    g.DeleteMark = false;
    g.ScrollBars = 2;
    g.AllowCellSelection = true;
    g.HighlightRow = false;
    g.GridLines = 0;
    g.AllowAddNew = false;
    g.FontName = kFont;
    g.setColumnCount(0);
    int left = g.Left;
    int firstCheck = 0;
    for (std::size_t ci = 0; ci < def.count; ++ci) {
      const ColumnDef& cd = def.columns[ci];
      ui::Column& c = g.addColumn();
      c.Header1.Caption = cd.header;
      c.Header1.Alignment = ui::Align::Center;
      c.Header1.FontBold = true;
      c.ControlSource = cd.field;
      c.Width = cd.width;
      c.Movable = false;
      c.FontName = kFont;
      c.DynamicBackColor = [](const db::WorkArea& wa) -> std::optional<ui::Rgb> {
        return wa.recno() % 2 == 0 ? kEvenRow : kOddRow;
      };
      if (cd.picture) {
        if (firstCheck == 0) firstCheck = static_cast<int>(ci) + 1;
        c.Kind = ui::Column::CellKind::CheckBox;
        c.Sparse = false;
        c.Alignment = ui::Align::Center;
        std::string name = std::string("img_") + cd.field;
        auto& heading = cnt.findAs<ui::Image>(name) ? cnt.get<ui::Image>(name) : cnt.add<ui::Image>(name);
        heading.Picture = picture(cd.picture);
        heading.ToolTipText = cd.wording;
        heading.Left = left;
        heading.Top = kHeadingTop;
        heading.Width = cd.width;
        heading.Height = kHeadingHeight;
      } else {
        c.ReadOnly = true;
      }
      left += cd.width;
    }
    markFocus(g, false);
    g.GotFocus = [this, &g] { markFocus(g, true); };
    g.LostFocus = [this, &g] { markFocus(g, false); };
    oneKindPerRow(g, firstCheck);
    g.DataSession = dataSession();
  }
}

void frmPrism063_nastaveni::oneKindPerRow(ui::Grid& grid, int firstCheckColumn) {
  for (int col = firstCheckColumn; col >= 1 && col <= grid.columnCount(); ++col) {
    grid.column(col).InteractiveChange = [&grid, col, firstCheckColumn] {
      db::WorkArea* wa = grid.workArea();
      if (!wa || wa->eof()) return;
      auto on = [](const Value& v) { return v.type() == db::Type::Logical ? v.logical() : v.isNumeric() && v.number() != 0; };
      if (!on(wa->get(grid.column(col).field()))) return;  // unticking changes nothing else
      for (int other = firstCheckColumn; other <= grid.columnCount(); ++other) {
        if (other == col) continue;
        const std::string field = grid.column(other).field();
        Value v = wa->get(field);
        if (on(v)) wa->replace(field, v.type() == db::Type::Logical ? Value(false) : Value(0));
      }
    };
  }
}

void frmPrism063_nastaveni::markFocus(ui::Grid& grid, bool focused) {
  for (int c = 1; c <= grid.columnCount(); ++c) {
    auto& header = grid.column(c).Header1;
    header.ForeColor = focused ? kFocusedHeaderText : kHeaderText;
    header.BackColor = focused ? kFocusedHeader : kHeader;
  }
}

std::vector<ui::PictureDef> settingsFormPictures() {
  using Symbol = ui::PictureDef::Symbol;
  std::vector<ui::PictureDef> out;
  for (const auto& columns : {std::vector<ColumnDef>(std::begin(kVariantColumns), std::end(kVariantColumns)),
                              std::vector<ColumnDef>(std::begin(kAccountColumns), std::end(kAccountColumns)),
                              std::vector<ColumnDef>(std::begin(kCategoryColumns), std::end(kCategoryColumns))}) {
    for (const auto& c : columns) {
      if (!c.picture) continue;
      bool known = false;
      for (const auto& p : out) known = known || p.file == c.picture;
      if (!known) out.push_back({c.picture, c.width, kHeadingHeight, c.wording, Symbol::Words});
    }
  }
  out.push_back({"save24.bmp", 24, 24, "Uložit", Symbol::Save});
  out.push_back({"zpet24a.bmp", 24, 24, "Zpět", Symbol::Back});
  out.push_back({"bryn_halde_063.bmp", 160, 40, "Bryn Halde", Symbol::Logo});
  out.push_back({"bryn_halde_063_ikona.bmp", 32, 32, "BH", Symbol::Logo});
  return out;
}

}  // namespace reports::prism

namespace reports {

int openPrismSettings(host::Host& h) {
  host::HostScope scope(h);
  if (!h.ui) return 1;
  prism::frmPrism063_nastaveni form;
  form.show(*h.ui);
  return form.started() ? 0 : 1;
}

}  // namespace reports
