#include "discount/dialogs/applied_panels.h"

#include "discount/dialogs/page.h"
#include "discount/dialogs/panel_context.h"
#include "host/session/app_object.h"
#include "host/session/host.h"
#include "host/framework/wait.h"
#include "host/session/vorncommu.h"
#include "host/ui/job_order_card.h"

namespace discount::dialogs {

using db::Value;

namespace {

// The first character's code of a member of one character.
int charCode(const db::Bag& zak, const char* name) {
  const Value* v = zak.find(name);
  if (!v || !v->isText() || v->text().empty()) return ' ';
  return static_cast<unsigned char>(v->text()[0]);
}

bool emptyDate(const Value* v) {
  if (!v || v->isNull()) return true;
  if (v->type() == db::Type::Date) return v->date().isEmpty();
  if (v->type() == db::Type::DateTime) return v->dateTime().isEmpty();
  return false;
}

}  // namespace

PanelRights panelRights(const db::Bag& zak) {
  PanelRights r;
  auto& h = host::host();
  const std::int64_t key = charCode(zak, "dzk_id") * 256 + charCode(zak, "tzk_id");
  auto right = [&](int n) { return h.goVC ? h.goVC->upp_pos(3, key, 0, n) : 0; };
  r.edit = right(31) == 2;
  r.give = right(7) > 0;
  r.cancel = r.give || right(48) > 0;
  bool ending = false;
  if (h.goApp)
    if (auto settings = h.goApp->oObecneNastaveni()) {
      const Value* v = settings->find("z_ukonzak");
      ending = v && v->isNumeric() && v->number() != 0;
    }
  r.open = emptyDate(zak.find("zak_datfa")) && (emptyDate(zak.find("zak_datuk")) || !ending);
  const Value* vzk = zak.find("oVzk");
  auto variant = vzk && vzk->isObject() ? vzk->as<db::Bag>() : nullptr;
  const Value* ban = variant ? variant->find("zakaz_slev") : nullptr;
  r.forbidden = !variant || (ban && ban->isNumeric() && ban->number() > 0);
  return r;
}

AppliedPanel::AppliedPanel(std::int64_t src) : source(src), lblNadpis(add<ui::Label>("lblNadpis")) {
  setClassName(card::panelClass(src));
  Width = 576;
  Height = 76;
  lblNadpis.Move(8, 4, 400, 17);
  lblNadpis.FontBold = true;
}

ui::CommandButton& AppliedPanel::button(const char* name, const std::string& tip, const char* picture,
                                        const char* disabled) {
  auto& b = add<ui::CommandButton>(name);
  b.ToolTipText = tip;
  b.Picture = picture;
  if (disabled) b.DisabledPicture = disabled;
  return b;
}

void AppliedPanel::Refresh() {
  // The rights of the job order of the form that holds the panel.
  ui::Form* f = form();
  auto zak = host::ui::cusZakazka(f);
  enable(zak ? panelRights(*zak) : PanelRights{}, zak != nullptr);
  refresh();
}

void AppliedPanel::zrusit(const std::string& question, int* preset) {
  auto c = panel::activeCard();
  if (!c.zak || !c.engine) return;
  int answer = 0;
  if (preset && *preset > 0) {
    answer = *preset;
    *preset = 0;
  } else {
    answer = panel::ask(question + "   ", text("KRS30626") + "...");
  }
  if (answer != host::framework::kMbAnsYes) return;
  auto& e = *c.engine;
  if (c.creating) {
    e.iLastZSResult = 1;
  } else if (e._zak_zrusit_slevu(Value(c.czak()), Value(6)) != 1) {
    panel::stop(e.cErrorMessage.empty() ? text("KRS30627") : e.cErrorMessage, text("KRS30628"));
    return;
  }
  c.zak->set("lSmlouva", false).set("zak_typslevy", 0);
  e.iZdrojSlevy = source::kNone;
  if (e.oSleva_Uplatnena) e.oSleva_Uplatnena->iZdrojSlevy = source::kNone;
  if (c.holder) c.holder->napln_objekty(Value(e.oSleva_Uplatnena ? e.oSleva_Uplatnena : add_narok_create_element()));
}

void registerPanelClasses(host::ClassRegistry& registry) {
  registry.add(card::panelClass(0), kEngineLibrary, [] { return ui::madeControl<cntuplsleva_0>(); });
  for (std::int64_t s : {1, 2, 4, 7, 8})
    registry.add(card::panelClass(s), kEngineLibrary, [s] { return ui::madeControl<TermsPanel>(s); });
  registry.add(card::panelClass(5), kEngineLibrary, [] { return ui::madeControl<cntuplsleva_5>(); });
  for (std::int64_t s : {3, 10})
    registry.add(card::panelClass(s), kEngineLibrary, [s] { return ui::madeControl<ContractPanel>(s); });
}

}  // namespace discount::dialogs
