/*
 * Runs a form's life, focus and keys, calling the handlers that the form and its controls carry.
 * show() goes through init() before the UI gets the form, and release() sets its mark before the
 * Destroy handlers run; the user actions test that mark first. Clicks and the Tab key give the
 * focus through enter(), and pressKey() turns the default keys into userClick(), focusNext() or a
 * grid action. Whoever shows the form learns of hiding and release through changed().
 */
#include "host/ui/form.h"

#include <algorithm>

#include "host/ui/ui.h"

namespace host::ui {

namespace {

// Runs the Init events below c, inner controls first; a control whose Init
// answers false is removed from its container.
void initTree(Container& c) {
  // Refused names are kept until the loop ends, so that no control is removed while its siblings
  // are still being visited.
  std::vector<std::string> refused;
  for (Control* ch : c.children()) {
    if (auto* sub = dynamic_cast<Container*>(ch)) initTree(*sub);
    if (ch->Init && !ch->Init()) refused.push_back(ch->name());
  }
  for (auto& n : refused) c.remove(n);
}

// Goes from the outside in, the reverse of initTree(). The Destroy of c itself is left to the
// caller.
void destroyTree(Control& c) {
  for (Control* ch : c.children()) {
    if (ch->Destroy) ch->Destroy();
    destroyTree(*ch);
  }
}

void collect(const Control& c, std::vector<Control*>& out) {
  for (Control* ch : c.children()) {
    out.push_back(ch);
    collect(*ch, out);
  }
}

// Controls that take the focus below c in Tab order; a grid counts as one.
void collectTabOrder(const Control& c, std::vector<Control*>& out) {
  auto kids = c.children();
  // Stable, so that controls with equal TabIndex keep the order of children().
  std::stable_sort(kids.begin(), kids.end(), [](Control* a, Control* b) { return a->TabIndex < b->TabIndex; });
  for (Control* ch : kids) {
    if (ch->focusable()) {
      if (ch->TabStop && ch->reachable()) out.push_back(ch);
      // Stops the walk at a grid, so nothing inside it is listed; other controls are searched
      // further even when they were left out themselves.
      if (dynamic_cast<Grid*>(ch)) continue;
    }
    collectTabOrder(*ch, out);
  }
}

bool within(const Control* c, const Control& root) {
  for (; c; c = c->parent())
    if (c == &root) return true;
  return false;
}

}  // namespace

Form::Form() { Visible = false; }

Form::~Form() {
  if (!released_) changed(Change::Released);
}

bool Form::init() {
  if (initialized_) return exists();
  // Set before the events run, so that an Init handler calling init() or show() does not start
  // them again.
  initialized_ = true;
  initTree(*this);
  if (Init && !Init()) {
    release();
    return false;
  }
  return true;
}

void Form::show(Ui& ui) {
  // An Init handler may answer true and yet have released the form, hence the second test.
  if (!init() || released_) return;
  Visible = true;
  if (isModal()) ui.showModal(*this);
  else ui.show(*this);
}

void Form::hide() {
  if (!Visible) return;
  Visible = false;
  changed(Change::Hidden);
}

void Form::release() {
  if (released_) return;
  // Set before the handlers run: a Destroy that calls release() again returns at once.
  released_ = true;
  if (Destroy) Destroy();
  destroyTree(*this);
  Visible = false;
  active_ = nullptr;
  changed(Change::Released);
}

std::shared_ptr<const void> Form::onChange(ChangeListener listener) {
  // The caller holds the only lasting owner of the listener, the form a weak pointer; dropping the
  // handle ends the listening.
  auto held = std::make_shared<ChangeListener>(std::move(listener));
  std::erase_if(listeners_, [](const auto& l) { return l.expired(); });
  listeners_.push_back(held);
  return held;
}

void Form::changed(Change what) {
  // From copies: a listener may start or stop listening, or release the form.
  std::vector<std::shared_ptr<ChangeListener>> now;
  for (const auto& l : listeners_)
    if (auto held = l.lock()) now.push_back(std::move(held));
  for (const auto& l : now) (*l)(what);
}

bool Form::closeBox() {
  if (released_ || !ControlBox || !Closable) return false;
  if (QueryUnload && !QueryUnload()) return false;
  release();
  return true;
}

void Form::activate() {
  if (released_) return;
  if (Activate) Activate();
  if (activated_) return;
  activated_ = true;
  // A handler may have placed the focus already; then it stays there.
  if (!active_) {
    for (Control* c : tabOrder())
      if (enter(*c)) break;
  }
  for (Control* c : allControls()) {
    auto* pf = dynamic_cast<PageFrame*>(c);
    // The page count is tested before the clamp, which needs its upper bound to be at least 1.
    if (!pf || !pf->shownOnForm() || pf->pageCount() < 1) continue;
    Page& p = pf->page(std::clamp(pf->activePage(), 1, pf->pageCount()));
    if (p.Activate) p.Activate();
  }
}

void Form::deactivate() {
  if (!released_ && Deactivate) Deactivate();
}

bool Form::enter(Control& to) {
  if (to.When && !fire(to.When)) return false;
  Control* old = active_;
  // LostFocus may remove the target; the expired token then stops the move before the pointer is
  // kept. Valid is not asked here, the callers do that.
  auto alive = to.life();
  if (old) fire(old->LostFocus);
  if (alive.expired()) return false;
  active_ = &to;
  fire(to.GotFocus);
  return true;
}

bool Form::moveFocus(Control& to) {
  if (released_) return false;
  if (&to == active_) return true;
  if (!to.focusable() || to.form() != this || !to.reachable()) return false;
  if (active_ && active_->Valid && !fire(active_->Valid)) return false;
  return enter(to);
}

bool Form::focusNext(bool backwards) {
  if (released_) return false;
  auto order = tabOrder();
  if (order.empty()) return false;
  if (active_ && active_->Valid && !fire(active_->Valid)) return false;
  auto n = static_cast<std::ptrdiff_t>(order.size());
  auto it = std::find(order.begin(), order.end(), active_);
  // Without a focused control in the list the search starts just outside it: with 3 controls from
  // -1 forwards, reaching 0, or from 3 backwards, reaching 2.
  std::ptrdiff_t pos = it == order.end() ? (backwards ? n : -1) : it - order.begin();
  for (std::ptrdiff_t step = 1; step <= n; ++step) {
    // The added n keeps the index from going negative: n 3, pos 0, one step back gives -1, then 2.
    std::ptrdiff_t i = ((pos + (backwards ? -step : step)) % n + n) % n;
    Control* c = order[static_cast<std::size_t>(i)];
    if (c == active_) return false;
    if (enter(*c)) return true;
  }
  return false;
}

std::vector<Control*> Form::tabOrder() const {
  std::vector<Control*> out;
  collectTabOrder(*this, out);
  return out;
}

std::vector<Control*> Form::allControls() const {
  std::vector<Control*> out;
  collect(*this, out);
  return out;
}

bool Form::userClick(Control& c) {
  if (released_ || c.form() != this || !c.reachable()) return false;
  if (c.focusable() && !dynamic_cast<Column*>(&c) && !moveFocus(c)) return false;
  c.click();
  return true;
}

CommandButton* Form::defaultButton() const {
  for (Control* c : allControls())
    if (auto* b = dynamic_cast<CommandButton*>(c); b && b->Default && b->reachable()) return b;
  return nullptr;
}

CommandButton* Form::cancelButton() const {
  for (Control* c : allControls())
    if (auto* b = dynamic_cast<CommandButton*>(c); b && b->Cancel && b->reachable()) return b;
  return nullptr;
}

bool Form::pressKey(Key k) {
  if (released_) return false;
  if (KeyPreview && fire(KeyPress, k)) return true;
  // Looked up after the form's KeyPress, which may have moved the focus.
  Control* a = active_ && active_->reachable() ? active_ : nullptr;
  if (a && fire(a->KeyPress, k)) return true;
  // A handler may have released or hidden the form without claiming the key; no default runs then.
  if (released_ || !Visible) return true;

  // Defaults. A key that has a default here counts as used even when its
  // action was refused (a disabled button, a Valid that kept the focus).
  auto used = [](bool) { return true; };
  if (k.isEsc()) {
    CommandButton* b = cancelButton();
    return b && used(userClick(*b));
  }
  if (k == Key::tab()) return used(focusNext(false));
  if (k == Key::backTab()) return used(focusNext(true));
  if (k.isEnter()) {
    if (auto* b = dynamic_cast<CommandButton*>(a)) return used(userClick(*b));
    if (CommandButton* b = defaultButton()) return used(userClick(*b));
    if (!a || dynamic_cast<EditBox*>(a) || dynamic_cast<Grid*>(a)) return false;
    return used(focusNext(false));
  }
  if (k == Key::space()) {
    if (dynamic_cast<CheckBox*>(a) || dynamic_cast<CommandButton*>(a) || dynamic_cast<OptionButton*>(a))
      return used(userClick(*a));
    auto* g = dynamic_cast<Grid*>(a);
    int col = g ? g->ActiveColumn : 0;
    if (g && col >= 1 && col <= g->columnCount() && g->column(col).Kind == Column::CellKind::CheckBox)
      return used(g->toggleCell(g->activeRow(), col));
    return false;
  }
  if (auto* g = dynamic_cast<Grid*>(a)) {
    if (k == Key::down()) return used(g->selectRow(g->activeRow() + 1));
    if (k == Key::up()) return used(g->selectRow(g->activeRow() - 1));
  }
  return false;
}

void Form::forgetFocus(const Control& removed) {
  // Also covers the removal of a container around the focused control. No LostFocus fires.
  if (within(active_, removed)) active_ = nullptr;
}

}  // namespace host::ui
