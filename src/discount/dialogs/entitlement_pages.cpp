#include "discount/dialogs/entitlement_pages.h"

#include "discount/rules/engine_state.h"
#include "discount/rules/rows.h"
#include "host/db/text.h"
#include "host/framework/step.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "host/ui/format.h"

namespace discount::dialogs {

using db::Value;

namespace {

constexpr int kTextWidth = 30;

std::string rtrimmed(const db::WorkArea& wa, const char* field) { return db::trimRight(wa.get(field).text()); }

// The host session's currency symbol.
std::string currencySymbol() {
  auto* h = host::currentHost();
  return h && h->goVC ? h->goVC->cCurrency_symbol() : std::string();
}

ui::Column& column(ui::Grid& g, int n, const char* header, int width) {
  ui::Column& c = g.column(n);
  c.Header1.Caption = header ? text(header) : std::string();
  c.Width = width;
  return c;
}

ui::TextBox& infoField(ui::Container& box, const char* name, int left, int top, int width) {
  auto& t = box.add<ui::TextBox>(name);
  t.Move(left, top, width, 21);
  t.ReadOnly = true;
  return t;
}

ui::Label& infoLabel(ui::Container& box, const char* name, const char* message, int left, int top) {
  auto& l = box.add<ui::Label>(name);
  l.Caption = text(message);
  l.Alignment = ui::Align::Right;
  l.Move(left, top, 88, 17);
  return l;
}

}  // namespace

// ---- the read-only pages ---------------------------------------------------

ReadOnlyPage::ReadOnlyPage(const char* className, const std::string& digit, const char* heading, const char* icon)
    : Image1(add<ui::Image>("Image1")),
      lblNadpis(add<ui::Label>("lblNadpis")),
      lblPrace(add<ui::Label>("lblPrace")),
      grdPrace(add<ui::Grid>("grdPrace")),
      lblMaterial(add<ui::Label>("lblMaterial")),
      grdMater(add<ui::Grid>("grdMater")),
      cntInfo(add<ui::Container>("cntInfo")),
      session_(currentSession()),
      poz_("ccSlevaPrace_" + digit, session_),
      mat_("ccSlevaMater_" + digit, session_) {
  setUpPage(*this, className, Image1, icon, lblNadpis, text(heading));
  cAliasPoz = poz_.name();
  cAliasMat = mat_.name();
  lblPrace.Caption = text("KRS30572");
  lblPrace.Move(8, 44, 200, 17);
  grdPrace.Move(8, 62, 554, 100);
  lblMaterial.Caption = text("KRS30573");
  lblMaterial.Move(8, 168, 200, 17);
  grdMater.Move(8, 186, 554, 46);
  // The material grid shows its one row and takes no focus.
  grdMater.Enabled = false;
  grdMater.TabStop = false;
  grdMater.When = [] { return false; };
  cntInfo.Move(8, 238, 554, 54);
  cntInfo.Visible = false;
  for (ui::Grid* g : {&grdPrace, &grdMater}) {
    g->DataSession = session_.get();
    displayOnly(*g);
  }
  Destroy = [this] {
    poz_.close();
    mat_.close();
  };
}

ReadOnlyPage::~ReadOnlyPage() = default;

std::string ReadOnlyPage::labourText(int kind) {
  switch (kind) {
    case 0: return text("KRS30580");
    case 1: return text("KRS30585");
    case 2: return text("KRS30586");
    default: return {};
  }
}

std::string ReadOnlyPage::allCategoriesText() { return "..." + text("KRS30615"); }

std::string ReadOnlyPage::materialText(int kind) const {
  switch (kind) {
    case 0: return text("KRS30580");
    case 1: return text("KRS30611");
    case 2: return text("KRS30612");
    case 3: return text("KRS30613");
    case 4: return text("KRS30614");
    case 5: return text("KRS30616");
    default: return {};
  }
}

std::string ReadOnlyPage::categoryName(const LabourDiscount& row) const {
  db::DataSession* ds = session_.get();
  db::WorkArea* prace = ds ? ds->find(alias::kTfPrace) : nullptr;
  if (!prace || !prace->hasTag("p_id") || !prace->seek(Value(row.p_id), "p_id")) return {};
  return db::trimRight(prace->get("p_popis").text());
}

bool ReadOnlyPage::napln_objekty(const NarokPtr& toSleva, const db::BagPtr& toZakaznik,
                                 const db::BagPtr& toVozidlo) {
  if (!toSleva) return false;
  oSleva = toSleva;
  keep(toZakaznik, toVozidlo);
  napln_cursory();
  if (showsCardList()) return true;
  nastav_grd_prace();
  nastav_grd_mater();
  napln_cnt_info();
  afterFill();
  return true;
}

void ReadOnlyPage::napln_cursory() {
  auto& prace = poz_.create(db::Layout()
                                .I("p_id")
                                .N("s_prace", 1)
                                .C("p_popis", kTextWidth)
                                .N("sp_proc", 6, 2)
                                .Y("sp_sazba")
                                .C("sc_prace", kTextWidth));
  auto& mater = mat_.create(db::Layout().N("s_mater", 1).C("sc_mater", kTextWidth).N("sm_proc", 6, 2));

  const MaterialDiscount& m = oSleva->oSlevMsyst ? *oSleva->oSlevMsyst : MaterialDiscount();
  auto row = mater.blankBag();
  row->set("s_mater", m.s_mater).set("sc_mater", materialText(m.s_mater)).set("sm_proc", m.sm_proc);
  mater.append(*row);

  bool any = false;
  for (const auto& r : oSleva->oSlevP) {
    if (!r) continue;
    any = true;
    std::int64_t category = r->p_id > 0 ? r->p_id : 0;
    auto line = prace.blankBag();
    line->set("p_id", category)
        .set("s_prace", r->s_prace)
        .set("p_popis", category == 0 ? allCategoriesText() : categoryName(*r))
        .set("sp_proc", r->sp_proc)
        .set("sp_sazba", Value(r->sp_sazba))
        .set("sc_prace", labourText(r->s_prace));
    prace.append(*line);
  }
  if (!any) {
    auto line = prace.blankBag();
    line->set("p_id", 0).set("s_prace", 0).set("p_popis", allCategoriesText()).set("sc_prace", labourText(0));
    prace.append(*line);
  }
  prace.goTop();
  mater.goTop();
}

void labourGrid(ui::Grid& grdPrace, db::DataSession* session, const std::string& alias, const int (&widths)[4]) {
  grdPrace.DataSession = session;
  grdPrace.RecordSource = alias;
  grdPrace.setColumnCount(4);
  ui::Column& id = column(grdPrace, 1, nullptr, widths[0]);
  id.ControlSource = "p_id";
  id.Format = "Z";
  ui::Column& name = column(grdPrace, 2, "KRS30609", widths[1]);
  name.Expression = [](const db::WorkArea& wa) { return Value(" " + rtrimmed(wa, "p_popis")); };
  ui::Column& kind = column(grdPrace, 3, "KRS30607", widths[2]);
  kind.Expression = [](const db::WorkArea& wa) { return Value(rtrimmed(wa, "sc_prace")); };
  kind.Alignment = ui::Align::Center;
  // The value column follows each row's own kind.
  ui::Column& value = column(grdPrace, 4, "KRS30610", widths[3]);
  value.Alignment = ui::Align::Right;
  value.Expression = [](const db::WorkArea& wa) {
    switch (wa.get("s_prace").integer()) {
      case 1: return Value(ui::applyNumericMask(wa.get("sp_sazba").number(), "99 999.99") + currencySymbol());
      case 2: return Value(ui::applyNumericMask(wa.get("sp_proc").number(), "999.99 %"));
      default: return Value(std::string());
    }
  };
  displayOnly(grdPrace);
}

void materialGrid(ui::Grid& grdMater, db::DataSession* session, const std::string& alias, const int (&widths)[2]) {
  grdMater.DataSession = session;
  grdMater.RecordSource = alias;
  grdMater.setColumnCount(2);
  ui::Column& kind = column(grdMater, 1, "KRS30607", widths[0]);
  kind.Expression = [](const db::WorkArea& wa) { return Value(rtrimmed(wa, "sc_mater")); };
  kind.Alignment = ui::Align::Center;
  ui::Column& percent = column(grdMater, 2, "KRS30608", widths[1]);
  percent.ControlSource = "sm_proc";
  percent.InputMask = "999.99 %";
  percent.Alignment = ui::Align::Right;
  displayOnly(grdMater);
}

void ReadOnlyPage::nastav_grd_prace() { labourGrid(grdPrace, session_.get(), cAliasPoz, {40, 230, 170, 100}); }

void ReadOnlyPage::nastav_grd_mater() { materialGrid(grdMater, session_.get(), cAliasMat, {340, 120}); }

cntsleva_1::cntsleva_1() : ReadOnlyPage("cntsleva_1", "1", "KRS30603", "out6.bmp") {}

cntsleva_2::cntsleva_2() : ReadOnlyPage("cntsleva_2", "2", "KRS30588", "variantazak32.bmp") {}

// ---- the contract page -----------------------------------------------------

cntsleva_3::cntsleva_3(const std::string& digit)
    : ReadOnlyPage("cntsleva_3", digit, "KRS30567", "slevy32.bmp"),
      lblKodMod(infoLabel(cntInfo, "lblKodMod", "KRS30571", 0, 3)),
      txtKodMod(infoField(cntInfo, "txtKodMod", 90, 0, 120)),
      lblPlatnost(infoLabel(cntInfo, "lblPlatnost", "KRS30569", 222, 3)),
      txtPlatnost(infoField(cntInfo, "txtPlatnost", 312, 0, 100)),
      lblKod(infoLabel(cntInfo, "lblKod", "KRS30570", 0, 31)),
      txtS_kod(infoField(cntInfo, "txtS_kod", 90, 28, 120)),
      lblPopis(infoLabel(cntInfo, "lblPopis", "KRS337", 222, 31)),
      txtS_popis(infoField(cntInfo, "txtS_popis", 312, 28, 240)) {
  cntInfo.Visible = true;
  txtPlatnost.Value = db::Date();
}

void cntsleva_3::keep(const db::BagPtr& customer, const db::BagPtr& vehicle) {
  oZakaznik = customer;
  oVozidlo = vehicle;
}

std::string cntsleva_3::categoryName(const LabourDiscount& row) const { return row.p_popis; }

void cntsleva_3::napln_cnt_info() {
  const db::Bag* contract = oSleva ? oSleva->oSmlouva.get() : nullptr;
  std::string model = textMember(contract, "m_kodmod").value_or(std::string());
  txtKodMod.Value = Value(model);
  if (oVozidlo) {
    std::string own = textMember(oVozidlo.get(), "v_kodmod").value_or(std::string());
    txtKodMod.ForeColor = db::trimRight(model) == db::trimRight(own) ? kDarkGrey : kRed;
  } else {
    txtKodMod.ForeColor.reset();
  }
  db::Date valid = dateMember(oZakaznik.get(), "z_smldp");
  txtPlatnost.Value = valid;
  bool ending = valid.isEmpty() || valid - EngineState::today() < 31;
  txtPlatnost.ForeColor = ending ? kRed : kDarkGrey;
  txtS_kod.Value = Value(textMember(contract, "s_kod").value_or(std::string()));
  txtS_popis.Value = Value(textMember(contract, "s_popis").value_or(std::string()));
}

void cntsleva_3::afterFill() {
  // The member's presence decides, not its value.
  lblNadpis.Caption = text(oSleva->xSmlouvaNaVozidlo.has_value() ? "KRS30827" : "KRS30567");
}

// ---- the customer-card page ------------------------------------------------

cntsleva_4::cntsleva_4()
    : ReadOnlyPage("cntsleva_4", "4", "KRS30589", "outlook1.bmp"),
      txtS_popis_poz(add<ui::TextBox>("txtS_popis_poz")),
      txtS_popis_mat(add<ui::TextBox>("txtS_popis_mat")) {
  txtS_popis_poz.Move(8, 240, 554, 21);
  txtS_popis_mat.Move(8, 268, 554, 21);
  txtS_popis_poz.ReadOnly = txtS_popis_mat.ReadOnly = true;
}

void cntsleva_4::napln_cnt_info() {
  const db::Bag* contract = oSleva ? oSleva->oSmlouva.get() : nullptr;
  txtS_popis_mat.Value = Value(textMember(contract, "s_popis_mat").value_or(std::string()));
  txtS_popis_poz.Value = Value(textMember(contract, "s_popis_poz").value_or(std::string()));
}

// ---- the vehicle-age page --------------------------------------------------

cntsleva_7::cntsleva_7() : ReadOnlyPage("cntsleva_7", "7", "KRS30575", "carcard32.bmp") {}

std::string cntsleva_7::materialText(int kind) const {
  return kind == 4 ? text("KRS30620") : ReadOnlyPage::materialText(kind);
}

// ---- the loyalty page ------------------------------------------------------

cntsleva_8::cntsleva_8()
    : ReadOnlyPage("cntsleva_8", "8", "KRS30576", "vernostnikarta32_2.bmp"),
      cntViceKaret(add<ui::Container>("cntViceKaret")),
      lblVyberte(cntViceKaret.add<ui::Label>("lblVyberte")),
      grdKarty(cntViceKaret.add<ui::Grid>("grdKarty")),
      karty_("ccSeznamVernostnichKaret_8", session_) {
  cAliasKarty = karty_.name();
  cntViceKaret.Move(8, 44, 554, 190);
  cntViceKaret.Visible = false;
  lblVyberte.Caption = text("KRS30577");
  lblVyberte.Move(0, 0, 300, 17);
  grdKarty.Move(0, 18, 554, 170);
  grdKarty.DataSession = session_.get();
  displayOnly(grdKarty, true);
  auto pages = Destroy;
  Destroy = [this, pages] {
    pages();
    karty_.close();
  };
}

cntsleva_8::~cntsleva_8() = default;

void cntsleva_8::napln_cursory() {
  ReadOnlyPage::napln_cursory();
  auto& cards = karty_.create(
      db::Layout().I("k_karta").N("sleva_v", 6, 2).Y("k_pevsaz").N("sleva_m", 6, 2).I("id"));
  if (oSleva->oKarty) {
    for (std::size_t i = 1; i <= oSleva->oKarty->count(); ++i) {
      auto card = oSleva->oKarty->item(i).as<db::Bag>();
      if (!card) continue;
      auto row = cards.blankBag();
      row->set("k_karta", integerMember(card.get(), "k_karta"))
          .set("sleva_v", numberMember(card.get(), "sleva_v"))
          .set("k_pevsaz", Value(db::Money::fromDouble(numberMember(card.get(), "k_pevsaz"))))
          .set("sleva_m", numberMember(card.get(), "sleva_m"))
          .set("id", integerMember(card.get(), "id"));
      cards.append(*row);
    }
  }
  cards.goTop();
}

bool cntsleva_8::showsCardList() {
  const bool cards = oSleva->oKarty && oSleva->oKarty->count() > 0;
  cntViceKaret.Visible = cards;
  // While the card list shows, the two grids stay unbound under it.
  for (ui::Control* c : std::initializer_list<ui::Control*>{&lblPrace, &grdPrace, &lblMaterial, &grdMater})
    c->Visible = !cards;
  if (cards) nastav_grd_karty();
  return cards;
}

void cntsleva_8::nastav_grd_karty() {
  grdKarty.DataSession = session_.get();
  grdKarty.RecordSource = cAliasKarty;
  grdKarty.setColumnCount(4);
  ui::Column& number = column(grdKarty, 1, "KRS30621", 120);
  number.ControlSource = "k_karta";
  for (auto [n, field, header] : {std::tuple{2, "sleva_v", "KRS30406"}, std::tuple{4, "sleva_m", "KRS30623"}}) {
    ui::Column& c = column(grdKarty, n, header, 130);
    c.ControlSource = field;
    c.InputMask = "999.99 %";
    c.Format = "Z";
  }
  ui::Column& rate = column(grdKarty, 3, "KRS30622", 150);
  rate.Alignment = ui::Align::Right;
  rate.Expression = [](const db::WorkArea& wa) {
    double v = wa.get("k_pevsaz").number();
    return Value(v == 0 ? std::string() : ui::applyNumericMask(v, "9 999 999.99") + currencySymbol());
  };
  displayOnly(grdKarty, true);
}

}  // namespace discount::dialogs
