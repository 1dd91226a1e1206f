// The panel of a job order without an applied discount: set a discount, or
// apply an insurer's contract; it tells the holder what to show.
#include "discount/dialogs/applied_panels.h"
#include "discount/dialogs/page.h"
#include "discount/dialogs/panel_context.h"
#include "discount/rules/plugins.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "host/ui/job_order_card.h"

namespace discount::dialogs {

using db::Value;

cntuplsleva_0::cntuplsleva_0()
    : lblNadpis(add<ui::Label>("lblNadpis")),
      cmdNastavitSlevu(add<ui::CommandButton>("cmdNastavitSlevu")),
      cmdPojistovna(add<ui::CommandButton>("cmdPojistovna")) {
  setClassName(card::panelClass(0));
  Width = 576;
  Height = 76;
  lblNadpis.Caption = text("KRS30605");
  lblNadpis.Move(8, 4, 400, 17);
  lblNadpis.FontBold = true;
  cmdNastavitSlevu.Caption = text("KRS30606");
  cmdNastavitSlevu.Picture = "acsedit16.bmp";
  cmdNastavitSlevu.DisabledPicture = "acsedit16v.bmp";
  cmdNastavitSlevu.Move(8, 36, 170, 27);
  cmdNastavitSlevu.Click = [this] { nastavitSlevu(); };
  cmdPojistovna.Caption = " Na pojišťovnu...";
  cmdPojistovna.ToolTipText = "Vybrat pojišťovnu a uplatnit její smlouvu";
  cmdPojistovna.Picture = "slohy16svetle.bmp";
  cmdPojistovna.Move(186, 36, 170, 27);
  cmdPojistovna.Click = [this] { pojistovna(); };
}

void cntuplsleva_0::Refresh() {
  auto zak = host::ui::cusZakazka(form());
  const PanelRights r = zak ? panelRights(*zak) : PanelRights{};
  cmdNastavitSlevu.Enabled = zak && r.edit && r.give && !r.forbidden && r.open;
  cmdPojistovna.Enabled = zak && r.edit && r.open;
  refresh();
}

std::optional<card::PanelFill> cntuplsleva_0::resolve(const Value& shown) const {
  if (!shown.isObject()) return std::nullopt;
  if (auto e = std::dynamic_pointer_cast<zak_slevy>(shown.object())) {
    NarokPtr n = e->oSleva_Uplatnena && e->oSleva_Uplatnena->iZdrojSlevy == e->iZdrojSlevy
                     ? e->oSleva_Uplatnena
                     : e->oSlevy_Narok->bySource(e->iZdrojSlevy);
    const std::int64_t src = n ? e->iZdrojSlevy : source::kNone;
    return card::PanelFill{src, n ? Value(n) : Value(), Value(e->oZakaznik), Value(e->oVozidlo)};
  }
  if (auto n = std::dynamic_pointer_cast<narok_slevy>(shown.object()))
    return card::PanelFill{n->iZdrojSlevy, Value(n), Value(), Value()};
  return std::nullopt;
}

void cntuplsleva_0::vytvor_znackove_kontejnery() {
  Container* holder = parent();
  if (!holder || !ui::sameName(holder->name(), host::ui::card::kPanelHolder)) return;
  auto& h = host::host();
  if (h.goVC) {
    auto brands = h.goVC->aZnacPodpory();
    const int count = h.goVC->iZnacPodpory();
    for (int i = 1; brands && i <= count && static_cast<std::size_t>(i) <= brands->count(); ++i) {
      const Value& brand = brands->item(static_cast<std::size_t>(i));
      if (!brand.isNumeric()) continue;
      auto plugin = createPlugin(static_cast<int>(brand.integer()));
      if (!plugin || !plugin->has(BrandDiscountPlugin::Hook::VytvorUplKontejnery)) continue;
      try {
        plugin->_vytvor_upl_kontejnery(*holder);
      } catch (const std::exception&) {
        // A brand whose panels cannot be made adds none.
      }
    }
  }
  if (!holder->find("cnt_10")) {
    auto& ten = holder->add<ContractPanel>("cnt_10", source::kNonAddressed);
    ten.Visible = false;
  }
}

void cntuplsleva_0::nastavitSlevu() {
  auto c = panel::activeCard();
  if (!c.zak || !c.engine) return;
  if (!panel::search(c, false) || !panel::choose(c, true)) return;
  if (c.creating) {
    c.zak->set("iSmlouvaZdroj", c.engine->iZdrojSlevy);
    if (c.holder) c.holder->napln_objekty(Value(c.engine));
    return;
  }
  panel::applyAndShow(c);
}

void cntuplsleva_0::pojistovna() {
  auto c = panel::activeCard();
  if (!c.zak || !c.engine) return;
  c.engine->_zak_vybrat_pojistovnu();
  if (c.engine->iZdrojSlevy != source::kContract) return;
  if (c.creating) {
    c.zak->set("iSmlouvaZdroj", source::kContract);
    if (c.holder) c.holder->napln_objekty(Value(c.engine));
    return;
  }
  panel::applyAndShow(c);
}

}  // namespace discount::dialogs
