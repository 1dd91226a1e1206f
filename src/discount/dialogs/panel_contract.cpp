// The panels of an applied contract (source 3, an insurer's contract too)
// and of a non-addressed contract (10): code, description, validity.
#include "discount/dialogs/applied_panels.h"
#include "discount/dialogs/page.h"
#include "discount/dialogs/panel_context.h"

namespace discount::dialogs {

using db::Value;

namespace {

ui::Label& caption(ui::Container& c, const char* name, const char* id, int top) {
  auto& l = c.add<ui::Label>(name);
  l.Caption = text(id);
  l.Move(8, top + 3, 90, 17);
  return l;
}

ui::TextBox& box(ui::Container& c, const char* name, int top, int width) {
  auto& b = c.add<ui::TextBox>(name);
  b.ReadOnly = true;
  b.Move(100, top, width, 21);
  return b;
}

}  // namespace

ContractPanel::ContractPanel(std::int64_t src)
    : AppliedPanel(src),
      lblKod(caption(*this, "lblKod", "KRS30570", 24)),
      txtS_kod(box(*this, "txtS_kod", 24, 140)),
      lblPopis(caption(*this, "lblPopis", "KRS337", 48)),
      txtS_popis(box(*this, "txtS_popis", 48, 360)),
      lblPlatnost(caption(*this, "lblPlatnost", "KRS30569", 24)),
      txtPlatnost(add<ui::TextBox>("txtPlatnost")),
      cmdZrusit(button("cmdZrusit", text("KRS30596"), "erase16.bmp", "erase16v.bmp")),
      cmdZobrazit(button("cmdZobrazit", text("KRS30598"), "search-a-16.bmp", nullptr)) {
  lblNadpis.Caption = text(src == source::kNonAddressed ? "000180" : "KRS30597");
  lblPlatnost.Left = 250;
  txtPlatnost.ReadOnly = true;
  txtPlatnost.Value = Value(db::Date());
  txtPlatnost.Move(340, 24, 100, 21);
  if (src == source::kNonAddressed) lblPlatnost.Visible = txtPlatnost.Visible = false;
  Visible = false;
  cmdZobrazit.Move(508, 24, 27, 27);
  cmdZrusit.Move(540, 24, 27, 27);
  cmdZrusit.Click = [this] { zrusit(text("KRS30629"), nullptr); };
  cmdZobrazit.Click = [this] { zobrazit(); };
}

void ContractPanel::napln_objekty(const Value& toSleva, const Value& toZakaznik, const Value&) {
  auto n = toSleva.isObject() ? std::dynamic_pointer_cast<narok_slevy>(toSleva.object()) : nullptr;
  const db::Bag* contract = n ? n->oSmlouva.get() : nullptr;
  auto textOf = [&](const char* name) -> const Value* {
    const Value* v = contract ? contract->find(name) : nullptr;
    return v && v->isText() ? v : nullptr;
  };
  if (auto* v = textOf("s_kod")) txtS_kod.Value = *v;
  if (auto* v = textOf("s_popis")) txtS_popis.Value = *v;
  if (auto customer = toZakaznik.isObject() ? toZakaznik.as<db::Bag>() : nullptr)
    if (const Value* d = customer->find("z_smldp"); d && d->type() == db::Type::Date) txtPlatnost.Value = *d;
  if (source == source::kNonAddressed) {
    lblNadpis.Caption = text("000180");
  } else {
    const Value* insurer = contract ? contract->find("s_pojist") : nullptr;
    const bool ofInsurer = insurer && insurer->isNumeric() && insurer->number() > 0;
    lblNadpis.Caption = ofInsurer ? "Uplatněna smlouva na pojišťovnu" : "Uplatněna zákaznická smlouva";
    lblPlatnost.Visible = txtPlatnost.Visible = !ofInsurer;
  }
  Refresh();
}

void ContractPanel::enable(const PanelRights& r, bool haveJob) {
  cmdZrusit.Enabled = haveJob && r.edit && r.cancel && r.open;
  cmdZobrazit.Enabled = true;
}

void ContractPanel::zobrazit() {
  auto c = panel::activeCard();
  if (!c.zak || !c.engine) return;
  auto& e = *c.engine;
  if (c.creating) {
    const Value chosen = c.member("iSmlouvaZdroj");
    e.iZdrojSlevy = chosen.isNumeric() && chosen.integer() != 0 ? chosen.integer() : source::kContract;
    e._zak_zobrazit_slevu(Value(c.variant()), c.member("oObjednatel"), c.member("oVozidla"));
    return;
  }
  e._zak_zobrazit_slevu(Value(c.czak()), c.member("oObjednatel"), c.member("oVozidla"));
}

}  // namespace discount::dialogs
