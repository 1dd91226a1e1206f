// The panels of a labour and material discount (sources 1, 2, 4, 5, 7, 8)
// and the change of the technician's discount.
#include "discount/dialogs/applied_panels.h"
#include "discount/dialogs/page.h"
#include "discount/dialogs/panel_context.h"

namespace discount::dialogs {

using db::Value;

namespace {

const char* heading(std::int64_t src) {
  switch (src) {
    case 1: return "KRS30604";
    case 2: return "KRS30593";
    case 4: return "KRS30599";
    case 5: return "KRS30600";
    case 7: return "KRS30601";
    default: return "KRS30602";
  }
}

ui::Rgb shade(bool applies) { return applies ? ui::Rgb{64, 64, 64} : ui::Rgb{170, 170, 170}; }

ui::TextBox& box(ui::Container& c, const char* name, int left, int top, int width) {
  auto& b = c.add<ui::TextBox>(name);
  b.ReadOnly = true;
  b.Move(left, top, width, 21);
  return b;
}

ui::Label& caption(ui::Container& c, const char* name, const char* id, int top) {
  auto& l = c.add<ui::Label>(name);
  l.Caption = text(id);
  l.Move(8, top + 3, 90, 17);
  return l;
}

}  // namespace

TermsPanel::TermsPanel(std::int64_t src)
    : AppliedPanel(src),
      lblPrace(caption(*this, "lblPrace", "KRS30572", 26)),
      txtTypPrace(box(*this, "txtTypPrace", 100, 26, 250)),
      txtSlevaPrace(box(*this, "txtSlevaPrace", 356, 26, 100)),
      lblMaterial(caption(*this, "lblMaterial", "KRS30573", 50)),
      txtTypMaterial(box(*this, "txtTypMaterial", 100, 50, 250)),
      txtSlevaMaterial(box(*this, "txtSlevaMaterial", 356, 50, 100)),
      cmdZrusitSlevu(button("cmdZrusitSlevu", text("KRS30595"), "erase16.bmp", "erase16v.bmp")) {
  lblNadpis.Caption = text(heading(src));
  for (ui::TextBox* b : {&txtSlevaPrace, &txtSlevaMaterial}) {
    b->Value = Value(0.0);
    b->Format = "Z";
    b->Alignment = ui::Align::Right;
  }
  txtSlevaMaterial.InputMask = "999.99 %";
  cmdZrusitSlevu.Move(540, 26, 27, 27);
  cmdZrusitSlevu.Click = [this] {
    int* preset = nullptr;
    int answer = 0;
    if (const Value* v = cmdZrusitSlevu.props().find("iOdp"); v && v->isNumeric()) {
      answer = static_cast<int>(v->integer());
      preset = &answer;
    }
    zrusit(text("KRS30625"), preset);
    if (preset) cmdZrusitSlevu.props().set("iOdp", answer);
  };
}

void TermsPanel::napln_objekty(const Value& toSleva, const Value&, const Value&) {
  auto n = toSleva.isObject() ? std::dynamic_pointer_cast<narok_slevy>(toSleva.object()) : nullptr;
  txtTypPrace.Value = Value(text("KRS30580"));
  txtSlevaPrace.Value = Value(0.0);
  txtSlevaPrace.InputMask.clear();
  txtSlevaPrace.Format = "Z";
  LabourPtr row = n && !n->oSlevP.empty() ? n->oSlevP.front() : nullptr;
  if (row && row->s_prace == 1) {
    txtTypPrace.Value = Value(text("KRS30585"));
    txtSlevaPrace.Value = Value(row->sp_sazba);
    txtSlevaPrace.InputMask = "999 999.99";
    txtSlevaPrace.Format = "$";
  } else if (row && row->s_prace == 2) {
    txtTypPrace.Value = Value(text("KRS30586"));
    txtSlevaPrace.Value = Value(row->sp_proc);
    txtSlevaPrace.InputMask = "999.99 %";
    txtSlevaPrace.Format = "";
  }
  txtTypMaterial.Value = Value(text("KRS30580"));
  txtSlevaMaterial.Value = Value(0.0);
  const MaterialDiscount* m = n && n->oSlevMsyst ? n->oSlevMsyst.get() : nullptr;
  bool materialKind = false;
  if (m) {
    const char* id = nullptr;
    bool valued = true;
    switch (m->s_mater) {
      case 1: id = "KRS30611"; break;
      case 2: id = "KRS30612"; break;
      case 3: id = "KRS30624"; break;
      case 4: id = source == source::kCustomerCard ? "KRS30614" : nullptr; valued = false; break;
      case 5: id = source == source::kCustomerCard ? "KRS30616" : nullptr; valued = false; break;
      default: break;
    }
    if (id) {
      txtTypMaterial.Value = Value(text(id));
      materialKind = true;
      if (valued) txtSlevaMaterial.Value = Value(m->sm_proc);
    }
  }
  const bool labourKind = row && row->s_prace > 0;
  txtSlevaPrace.Visible = labourKind;
  txtSlevaMaterial.Visible = m && m->s_mater > 0;
  txtTypPrace.ForeColor = shade(labourKind);
  txtTypMaterial.ForeColor = shade(materialKind);
  Refresh();
}

void TermsPanel::enable(const PanelRights& r, bool haveJob) {
  cmdZrusitSlevu.Enabled = haveJob && r.edit && r.cancel && r.open;
}

cntuplsleva_5::cntuplsleva_5()
    : TermsPanel(source::kJobOrderCard),
      cmdNastavitSlevu(button("cmdNastavitSlevu", text("KRS30594"), "acsedit16.bmp", "acsedit16v.bmp")) {
  cmdNastavitSlevu.Move(508, 26, 27, 27);
  cmdNastavitSlevu.Click = [this] { zmenit(); };
}

int cntuplsleva_5::presetAnswer() const {
  const Value* v = cmdZrusitSlevu.props().find("iOdp");
  return v && v->isNumeric() ? static_cast<int>(v->integer()) : 0;
}

void cntuplsleva_5::enable(const PanelRights& r, bool haveJob) {
  TermsPanel::enable(r, haveJob);
  cmdNastavitSlevu.Enabled = haveJob && r.edit && r.give && r.open;
}

void cntuplsleva_5::zmenit() {
  auto c = panel::activeCard();
  if (!c.zak || !c.engine) return;
  auto& e = *c.engine;
  if (c.creating) {
    if (panel::search(c, false) && panel::choose(c, false)) c.zak->set("iSmlouvaZdroj", e.iZdrojSlevy);
    return;
  }
  if (!panel::search(c, true)) return;
  NarokPtr own = e.oSlevy_Narok->bySource(source::kJobOrderCard);
  if (!own) return;
  auto only = NarokCollection::make();
  only->add(own, keyOf(source::kJobOrderCard));
  e.oSlevy_Narok = only;
  if (!panel::choose(c, false)) return;
  if (e._zak_zmenit_slevu(Value(c.czak()), Value(6)) != 1)
    panel::stop(e.cErrorMessage.empty() ? text("KRS30627") : e.cErrorMessage, text("KRS30628"));
  panel::showStored(c);
}

}  // namespace discount::dialogs
