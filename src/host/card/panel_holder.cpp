#include "host/card/panel_holder.h"

#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/ui/form.h"

namespace host::card {

std::string panelClass(std::int64_t source) { return "cntuplsleva_" + std::to_string(source); }

namespace {

// A panel of the class library made by class name; null when the class is
// missing or its construction failed.
db::ObjectPtr made(std::int64_t source) {
  auto& h = host::host();
  if (!h.classes) return nullptr;
  try {
    return h.classes->create(panelClass(source), kPanelLibrary);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

cntSlevaFrame::cntSlevaFrame() { setClassName("container"); }

NoDiscountPanel* cntSlevaFrame::none() const {
  for (Control* c : children())
    if (auto* p = dynamic_cast<NoDiscountPanel*>(c)) return p;
  return nullptr;
}

AppliedDiscountPanel* cntSlevaFrame::findPanel(std::int64_t source) const {
  const std::string cls = panelClass(source);
  for (Control* c : children())
    if (auto* p = dynamic_cast<AppliedDiscountPanel*>(c); p && ui::sameName(p->className(), cls)) return p;
  return nullptr;
}

bool cntSlevaFrame::vytvor_panely() {
  if (none()) return true;
  auto* added = addObject(panelClass(0), made(0));
  auto* panel = dynamic_cast<NoDiscountPanel*>(added);
  if (!panel) {
    if (added) remove(added->name());
    return false;
  }
  panel->vytvor_znackove_kontejnery();
  for (Control* c : children()) c->Visible = c == panel;
  if (ui::Form* f = form()) f->changed();
  return true;
}

AppliedDiscountPanel* cntSlevaFrame::panelOf(std::int64_t source) {
  if (auto* p = findPanel(source)) return p;
  if (source == 0) return vytvor_panely() ? none() : nullptr;
  auto* added = addObject("cnt_" + std::to_string(source), made(source));
  auto* panel = dynamic_cast<AppliedDiscountPanel*>(added);
  if (!panel && added) remove(added->name());
  return panel;
}

AppliedDiscountPanel* cntSlevaFrame::shownPanel() const {
  for (Control* c : children())
    if (auto* p = dynamic_cast<AppliedDiscountPanel*>(c); p && p->Visible) return p;
  return nullptr;
}

bool cntSlevaFrame::napln_objekty(const db::Value& shown) {
  if (!vytvor_panely()) return false;
  auto fill = none()->resolve(shown);
  if (!fill) return false;
  AppliedDiscountPanel* panel = panelOf(fill->source);
  if (!panel) {
    panel = none();
    fill = PanelFill{};
  }
  for (Control* c : children())
    if (dynamic_cast<AppliedDiscountPanel*>(c)) c->Visible = c == panel;
  panel->napln_objekty(fill->toSleva, fill->toZakaznik, fill->toVozidlo);
  panel->Refresh();
  if (ui::Form* f = form()) f->changed();
  return true;
}

void cntSlevaFrame::Refresh() {
  if (auto* p = shownPanel()) p->Refresh();
}

}  // namespace host::card
