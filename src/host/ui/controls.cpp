#include "host/ui/controls.h"

#include <algorithm>
#include <cctype>

#include "host/db/engine.h"
#include "host/db/hostfn.h"
#include "host/ui/form.h"
#include "host/ui/format.h"

namespace host::ui {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

namespace {

// Children of a container that are of kind T, in the order of adding.
template <typename T>
std::vector<T*> childrenOf(const Container& c) {
  std::vector<T*> out;
  for (auto& ch : c.controls())
    if (auto* t = dynamic_cast<T*>(ch.get())) out.push_back(t);
  return out;
}

template <typename T>
int placeAmong(const Container* parent, const T* self) {
  if (!parent) return 0;
  auto all = childrenOf<T>(*parent);
  auto it = std::find(all.begin(), all.end(), self);
  return it == all.end() ? 0 : static_cast<int>(it - all.begin()) + 1;
}

// Adds controls named <prefix><k> up to n, or removes the last ones.
template <typename T>
void setCount(Container& c, const char* prefix, int n) {
  auto all = childrenOf<T>(c);
  for (int k = static_cast<int>(all.size()); k > n && k > 0; --k) c.remove(all[static_cast<std::size_t>(k - 1)]->name());
  for (int k = static_cast<int>(all.size()) + 1; k <= n; ++k) c.add<T>(prefix + std::to_string(k));
}

template <typename T>
T& nth(const Container& c, int n, const char* what) {
  auto all = childrenOf<T>(c);
  if (n < 1 || static_cast<std::size_t>(n) > all.size())
    throw ControlError(c.name() + ": no " + what + " " + std::to_string(n));
  return *all[static_cast<std::size_t>(n - 1)];
}

void runDestroy(Control& c) {
  fire(c.Destroy);
  for (Control* ch : c.children()) runDestroy(*ch);
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

const db::Value* memberOf(const db::ObjectPtr& object, std::string_view name) {
  if (auto* control = dynamic_cast<Control*>(object.get())) return control->props().find(name);
  if (auto* bag = dynamic_cast<db::Bag*>(object.get())) return bag->find(name);
  return nullptr;
}

void forEachRow(db::WorkArea& wa, const std::function<void()>& fn) {
  bool atEnd = wa.eof();
  std::int64_t rec = atEnd ? 0 : wa.recno();
  auto restore = [&] {
    if (!atEnd) wa.go(rec);
  };
  try {
    wa.goTop();
    while (!wa.eof()) {
      fn();
      wa.skip();
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---- Control ---------------------------------------------------------------

Control::Control() = default;
Control::~Control() = default;

void Control::setName(std::string name) {
  if (parent_) throw ControlError("Member " + name_ + " cannot be renamed");
  name_ = std::move(name);
}

Form* Control::form() const {
  for (const Control* c = this; c; c = c->parent_)
    if (auto* f = dynamic_cast<const Form*>(c)) return const_cast<Form*>(f);
  return nullptr;
}

std::string Control::path() const {
  std::vector<const Control*> chain;
  for (const Control* c = this; c && !dynamic_cast<const Form*>(c); c = c->parent_) chain.push_back(c);
  std::string p;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!p.empty()) p += '.';
    p += (*it)->name_;
  }
  return p;
}

bool Control::shownOnForm() const {
  const Control* c = this;
  for (; c; c = c->parent_) {
    if (!c->Visible) return false;
    if (auto* page = dynamic_cast<const Page*>(c)) {
      auto* pf = dynamic_cast<const PageFrame*>(c->parent_);
      if (pf && pf->activePage() != page->pageNumber()) return false;
    }
    if (dynamic_cast<const Form*>(c)) return true;
  }
  return false;
}

bool Control::enabledOnForm() const {
  for (const Control* c = this; c; c = c->parent_)
    if (!c->Enabled) return false;
  return true;
}

bool Control::setFocus() {
  Form* f = form();
  return f && f->moveFocus(*this);
}

namespace {
void runRefresh(Control& c) {
  if (c.RefreshHook) c.RefreshHook();
  for (Control* ch : c.children()) runRefresh(*ch);
}
}  // namespace

void Control::refresh() {
  runRefresh(*this);
  if (Form* f = form()) f->changed();
}

void Control::click() { fire(Click); }

// ---- Container -------------------------------------------------------------

std::vector<Control*> Container::children() const {
  std::vector<Control*> out;
  out.reserve(controls_.size());
  for (auto& c : controls_) out.push_back(c.get());
  return out;
}

Control& Container::adopt(std::string name, std::unique_ptr<Control> c) {
  if (name.empty() || name.find('.') != std::string::npos) throw ControlError("Invalid member name '" + name + "'");
  for (auto& ch : controls_)
    if (sameName(ch->name(), name)) throw ControlError("Member " + name + " already exists in " + this->name());
  c->name_ = std::move(name);
  c->parent_ = this;
  controls_.push_back(std::move(c));
  if (Form* f = form()) f->changed();
  return *controls_.back();
}

Control* Container::addObject(std::string name, const db::ObjectPtr& made) {
  auto holder = std::dynamic_pointer_cast<MadeControl>(made);
  if (!holder || !holder->control()) return nullptr;
  return &adopt(std::move(name), holder->take());
}

bool Container::remove(std::string_view name) {
  auto it = std::find_if(controls_.begin(), controls_.end(), [&](auto& c) { return sameName(c->name(), name); });
  if (it == controls_.end()) return false;
  runDestroy(**it);
  Form* f = form();
  if (f) f->forgetFocus(**it);
  controls_.erase(it);
  if (f) f->changed();
  return true;
}

Control* Container::find(std::string_view path) const {
  auto dot = path.find('.');
  std::string_view head = path.substr(0, dot);
  for (auto& c : controls_) {
    if (!sameName(c->name(), head)) continue;
    if (dot == std::string_view::npos) return c.get();
    auto* sub = dynamic_cast<Container*>(c.get());
    return sub ? sub->find(path.substr(dot + 1)) : nullptr;
  }
  return nullptr;
}

// ---- Text and edit boxes ---------------------------------------------------

std::string TextBox::text() const { return displayText(Value, Format, InputMask); }

bool TextBox::selectsOnEntry() const { return SelectOnEntry || hasFormatCode(Format, 'K'); }

bool TextBox::type(db::Value v) {
  if (ReadOnly) return false;
  if (v.isText() && !Value.isText() && !Value.isNull()) {
    auto read = parseInput(v.text(), Value, InputMask);
    if (!read) return false;
    v = *read;
  }
  if (v.isText() && MaxLength > 0) v = db::Value(db::fn::left(v.text(), MaxLength));
  Value = std::move(v);
  fire(InteractiveChange);
  return true;
}

bool TextBox::typeText(std::string_view text) {
  auto v = parseInput(text, Value, InputMask);
  return v && type(*v);
}

bool EditBox::type(std::string text) {
  if (ReadOnly) return false;
  if (MaxLength > 0) text = db::fn::left(text, MaxLength);
  Value = Value.type() == db::Type::Memo ? db::Value::memo(std::move(text)) : db::Value(std::move(text));
  fire(InteractiveChange);
  return true;
}

// ---- Check boxes and options -----------------------------------------------

bool CheckBox::checked() const {
  if (Value.type() == db::Type::Logical) return Value.logical();
  if (Value.isNumeric()) return Value.number() != 0;
  return false;
}

void CheckBox::click() {
  if (!ReadOnly) {
    bool on = !checked();
    Value = Value.type() == db::Type::Logical ? db::Value(on) : db::Value(on ? 1 : 0);
    auto alive = life();
    fire(InteractiveChange);
    if (alive.expired()) return;
  }
  Control::click();
}

OptionGroup* OptionButton::group() const { return dynamic_cast<OptionGroup*>(parent()); }

int OptionButton::number() const { return placeAmong<OptionButton>(parent(), this); }

void OptionButton::click() {
  OptionGroup* g = group();
  auto alive = life();
  auto groupAlive = g ? g->life() : std::weak_ptr<const void>();
  if (g) {
    g->Value = number();
    fire(g->InteractiveChange);
    if (alive.expired()) return;
  }
  Control::click();
  if (g && !groupAlive.expired()) fire(g->Click);
}

int OptionGroup::buttonCount() const { return static_cast<int>(childrenOf<OptionButton>(*this).size()); }

void OptionGroup::setButtonCount(int n) {
  setCount<OptionButton>(*this, "Option", n);
  auto all = childrenOf<OptionButton>(*this);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i]->Caption.empty()) all[i]->Caption = all[i]->name();
}

OptionButton& OptionGroup::button(int n) const { return nth<OptionButton>(*this, n, "option"); }

void OptionGroup::pick(int n) { button(n).click(); }

// ---- Combo box -------------------------------------------------------------

void ComboBox::addItem(std::string text, db::Value value) {
  if (value.isNull()) value = db::Value(text);
  added_.push_back({std::move(text), std::move(value)});
}

void ComboBox::clear() { added_.clear(); }

std::vector<ComboBox::Item> ComboBox::items() const {
  std::vector<Item> out;
  switch (RowSourceType) {
    case SourceType::None: return added_;
    case SourceType::Values: {
      if (RowSource.empty()) return out;
      std::string_view s = RowSource;
      for (;;) {
        auto comma = s.find(',');
        std::string item(s.substr(0, comma));
        out.push_back({item, db::Value(item)});
        if (comma == std::string_view::npos) break;
        s = s.substr(comma + 1);
      }
      return out;
    }
    case SourceType::Alias:
    case SourceType::Fields: {
      db::DataSession* ds = DataSession ? DataSession : (form() ? form()->dataSession() : nullptr);
      std::string alias = RowSource;
      std::vector<std::string> fields;
      if (RowSourceType == SourceType::Fields) {
        auto dot = RowSource.find('.');
        alias = RowSource.substr(0, dot);
        std::string_view rest = dot == std::string::npos ? std::string_view{} : std::string_view(RowSource).substr(dot + 1);
        while (!rest.empty()) {
          auto comma = rest.find(',');
          fields.push_back(db::fn::allTrim(rest.substr(0, comma)));
          rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
      }
      db::WorkArea* wa = ds ? ds->find(alias) : nullptr;
      if (!wa) return out;
      if (fields.empty())
        for (auto& f : wa->layout().fields()) fields.push_back(f.name);
      if (fields.empty()) return out;
      std::size_t bound = BoundColumn >= 1 && static_cast<std::size_t>(BoundColumn) <= fields.size()
                              ? static_cast<std::size_t>(BoundColumn - 1)
                              : 0;
      forEachRow(*wa, [&] {
        out.push_back({rtrim(displayText(wa->get(fields[0]))), wa->get(fields[bound])});
      });
      return out;
    }
  }
  return out;
}

int ComboBox::listIndex() const {
  auto all = items();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const db::Value& v = all[i].value;
    bool same = v.isText() && Value.isText() ? rtrim(v.text()) == rtrim(Value.text()) : v == Value;
    if (same) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool ComboBox::pick(int n) {
  auto all = items();
  if (ReadOnly || n < 1 || static_cast<std::size_t>(n) > all.size()) return false;
  Value = all[static_cast<std::size_t>(n - 1)].value;
  auto alive = life();
  fire(InteractiveChange);
  if (!alive.expired()) fire(Valid);
  return true;
}

bool ComboBox::pickText(std::string_view text) {
  auto all = items();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (rtrim(all[i].text) == rtrim(std::string(text))) return pick(static_cast<int>(i) + 1);
  return false;
}

bool ComboBox::type(db::Value v) {
  if (ReadOnly || Style != StyleKind::DropDownCombo) return false;
  Value = std::move(v);
  fire(InteractiveChange);
  return true;
}

// ---- Page frames -----------------------------------------------------------

int Page::pageNumber() const { return placeAmong<Page>(parent(), this); }

int PageFrame::pageCount() const { return static_cast<int>(childrenOf<Page>(*this).size()); }

void PageFrame::setPageCount(int n) {
  setCount<Page>(*this, "Page", n);
  auto all = childrenOf<Page>(*this);
  for (auto* p : all)
    if (p->Caption.empty()) p->Caption = p->name();
  if (active_ > n) active_ = n > 0 ? n : 1;
}

Page& PageFrame::page(int n) const { return nth<Page>(*this, n, "page"); }

void PageFrame::setActivePage(int n) {
  Page& next = page(n);
  if (n == active_) return;
  if (active_ >= 1 && active_ <= pageCount()) {
    Page& old = page(active_);
    if (old.Deactivate) old.Deactivate();
  }
  active_ = n;
  if (next.Activate) next.Activate();
  if (Form* f = form()) f->changed();
}

bool PageFrame::userActivate(int n) {
  if (n < 1 || n > pageCount() || !reachable()) return false;
  Page& p = page(n);
  if (!p.Enabled || !p.Visible) return false;
  setActivePage(n);
  return true;
}

// ---- Date control ----------------------------------------------------------

namespace {

// cmddatum: its own click offers the date to the control's Chooser.
class DateButton : public CommandButton {
 public:
  void click() override {
    if (auto* dc = dynamic_cast<DateControl*>(parent()); dc && dc->Chooser) {
      if (auto picked = dc->Chooser(dc->value())) dc->setValue(*picked);
    }
    CommandButton::click();
  }
};

}  // namespace

DateControl::DateControl()
    : txtdatum(add<TextBox>("txtdatum")), cmddatum(add<DateButton>("cmddatum")) {
  setClassName("cnt_datum");
  Width = 104;
  Height = 23;
  txtdatum.Value = db::Date();
  txtdatum.Format = "K";
  txtdatum.Width = 80;
  txtdatum.Height = 23;
  cmddatum.Left = 81;
  cmddatum.Width = 23;
  cmddatum.Height = 23;
  cmddatum.Caption = "...";
}

db::Date DateControl::value() const {
  return txtdatum.Value.type() == db::Type::Date || txtdatum.Value.type() == db::Type::DateTime ? txtdatum.Value.date()
                                                                                                 : db::Date();
}

void DateControl::setValue(db::Date d) { txtdatum.Value = d; }

}  // namespace host::ui
