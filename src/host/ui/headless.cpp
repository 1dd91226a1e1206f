/*
 * Plays scripted user actions against real forms and records the boxes, wait windows and notices a
 * program shows. The ModalScript builders only store a description and a lambda; nothing touches a
 * form until showModal takes the front scene off its queue and runScene runs the steps in order. A
 * step that cannot be done throws StepRefused, which runScene turns into fail() with the form,
 * step number and description. Message boxes draw on a separate queue of answers, so a box raised
 * during a step uses up no step. A scene must be queued before its form is shown.
 */
#include "host/ui/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace host::ui {

namespace {

// A step the user could not carry out; the scene turns it into a failure.
class StepRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Being [[noreturn]] lets need() use its pointers after the null checks with no return on the
// failing branches.
[[noreturn]] void refuse(const std::string& why) { throw StepRefused(why); }

// The lookup happens when the step runs, so a script may name a control that does not exist yet
// when it is written. A missing control and one of the wrong class get different messages.
template <typename T>
T& need(Form& f, const std::string& path) {
  Control* c = f.find(path);
  if (!c) refuse("no control " + path);
  T* t = dynamic_cast<T*>(c);
  if (!t) refuse(path + " is a " + c->className());
  return *t;
}

void reach(const Control& c) {
  if (!c.shownOnForm()) refuse(c.path() + " is not visible");
  if (!c.enabledOnForm()) refuse(c.path() + " is disabled");
}

// A refused move can come from the control being left, whose Valid said no, so the message names
// the holder of the focus when there is one.
void focusInto(Form& f, Control& c) {
  reach(c);
  if (!f.moveFocus(c)) {
    Control* a = f.activeControl();
    refuse("the focus did not move to " + c.path() + (a ? " (it stays in " + a->path() + ")" : ""));
  }
}

// Typing into a box; read: true when the value came as text to be read.
void typeInto(Form& f, const std::string& path, const db::Value& v, bool read) {
  Control& c = need<Control>(f, path);
  focusInto(f, c);
  bool ok = false;
  if (auto* tb = dynamic_cast<TextBox*>(&c)) {
    if (tb->ReadOnly) refuse(path + " is read-only");
    // read decides only how a text box gets its input: typeText() converts the string, type()
    // takes the value as it is. The other two kinds ignore read.
    ok = read ? tb->typeText(v.text()) : tb->type(v);
  } else if (auto* eb = dynamic_cast<EditBox*>(&c)) {
    if (eb->ReadOnly) refuse(path + " is read-only");
    ok = eb->type(v.isText() ? v.text() : v.toString());
  } else if (auto* cb = dynamic_cast<ComboBox*>(&c)) {
    if (cb->Style != ComboBox::StyleKind::DropDownCombo) refuse(path + " is a drop-down list: pick an item");
    ok = cb->type(v);
  } else {
    refuse(path + " takes no typing");
  }
  if (!ok) refuse(path + " does not take " + v.toString());
  // Leaving the box as by Tab; a Valid that answers false keeps the focus.
  if (f.exists() && f.activeControl() == &c) f.focusNext();
}

std::string formLabel(const Form& f) {
  if (!f.name().empty()) return f.name();
  if (!f.Caption.empty()) return "'" + f.Caption + "'";
  return f.className();
}

std::string describe(Key k) {
  std::string s = "key " + std::to_string(k.code);
  if (k.shift) s += " (shift " + std::to_string(k.shift) + ")";
  return s;
}

}  // namespace

// ---- ModalScript -----------------------------------------------------------

ModalScript& ModalScript::add(std::string what, std::function<void(Form&)> run) {
  steps_.push_back({std::move(what), std::move(run)});
  return *this;
}

ModalScript& ModalScript::type(std::string path, db::Value v) {
  std::string what = "type " + v.toString() + " into " + path;
  return add(what, [path, v](Form& f) { typeInto(f, path, v, false); });
}

ModalScript& ModalScript::typeText(std::string path, std::string text) {
  std::string what = "type '" + text + "' into " + path;
  return add(what, [path, text](Form& f) { typeInto(f, path, db::Value(text), true); });
}

ModalScript& ModalScript::click(std::string path) {
  return add("click " + path, [path](Form& f) {
    Control& c = need<Control>(f, path);
    reach(c);
    if (!f.userClick(c)) {
      Control* a = f.activeControl();
      refuse("the click did not reach " + path + (a ? " (the focus stays in " + a->path() + ")" : ""));
    }
  });
}

ModalScript& ModalScript::dblClick(std::string path) {
  return add("double-click " + path, [path](Form& f) {
    Control& c = need<Control>(f, path);
    reach(c);
    // Taken before the click, because a Click handler may destroy the control; DblClick then has
    // no target and is skipped.
    auto alive = c.life();
    if (!f.userClick(c)) refuse("the click did not reach " + path);
    if (!alive.expired()) fire(c.DblClick);
  });
}

ModalScript& ModalScript::key(Key k) {
  return add("press " + describe(k), [k](Form& f) { f.pressKey(k); });
}

ModalScript& ModalScript::focus(std::string path) {
  return add("focus " + path, [path](Form& f) { focusInto(f, need<Control>(f, path)); });
}

ModalScript& ModalScript::option(std::string path, int n) {
  return add("option " + std::to_string(n) + " of " + path, [path, n](Form& f) {
    auto& g = need<OptionGroup>(f, path);
    // n is checked before button(n) is asked for. Reach and click then concern the single button,
    // so one disabled option is refused while its neighbours still work.
    if (n < 1 || n > g.buttonCount()) refuse(path + " has no option " + std::to_string(n));
    OptionButton& b = g.button(n);
    reach(b);
    if (!f.userClick(b)) refuse("the click did not reach " + b.path());
  });
}

ModalScript& ModalScript::pick(std::string path, int n) {
  return add("pick item " + std::to_string(n) + " of " + path, [path, n](Form& f) {
    auto& cb = need<ComboBox>(f, path);
    focusInto(f, cb);
    if (!cb.pick(n)) refuse(path + " has no item " + std::to_string(n) + " to pick");
  });
}

// The argument type chooses the overload: pick(p, 2) takes the second item, pick(p, "2") the item
// whose text is 2.
ModalScript& ModalScript::pick(std::string path, std::string text) {
  return add("pick '" + text + "' in " + path, [path, text](Form& f) {
    auto& cb = need<ComboBox>(f, path);
    focusInto(f, cb);
    if (!cb.pickText(text)) refuse(path + " has no item '" + text + "' to pick");
  });
}

ModalScript& ModalScript::page(std::string path, int n) {
  return add("page " + std::to_string(n) + " of " + path, [path, n](Form& f) {
    auto& pf = need<PageFrame>(f, path);
    reach(pf);
    if (!pf.userActivate(n)) refuse("page " + std::to_string(n) + " of " + path + " cannot be chosen");
  });
}

ModalScript& ModalScript::row(std::string gridPath, int row, int col) {
  return add("row " + std::to_string(row) + " of " + gridPath, [gridPath, row, col](Form& f) {
    auto& g = need<Grid>(f, gridPath);
    focusInto(f, g);
    if (!g.selectRow(row, col)) refuse(gridPath + " has no row " + std::to_string(row));
  });
}

ModalScript& ModalScript::cell(std::string gridPath, int row, int col, db::Value v) {
  std::string what = "type " + v.toString() + " into " + gridPath + " cell " + std::to_string(row) + "," +
                     std::to_string(col);
  return add(what, [gridPath, row, col, v](Form& f) {
    auto& g = need<Grid>(f, gridPath);
    focusInto(f, g);
    // Columns count from 1, and the range has to hold before column(col) is called.
    if (col < 1 || col > g.columnCount()) refuse(gridPath + " has no column " + std::to_string(col));
    if (!g.column(col).editable()) refuse("column " + std::to_string(col) + " of " + gridPath + " is read-only");
    if (!g.setCell(row, col, v)) refuse(gridPath + " did not take the cell");
  });
}

ModalScript& ModalScript::tick(std::string gridPath, int row, int col) {
  std::string what = "tick " + gridPath + " cell " + std::to_string(row) + "," + std::to_string(col);
  return add(what, [gridPath, row, col](Form& f) {
    auto& g = need<Grid>(f, gridPath);
    focusInto(f, g);
    if (col < 1 || col > g.columnCount()) refuse(gridPath + " has no column " + std::to_string(col));
    Column& c = g.column(col);
    // Tested before editable(), so a read-only text column is reported as holding no check box.
    if (c.Kind != Column::CellKind::CheckBox) refuse("column " + std::to_string(col) + " holds no check box");
    if (!c.editable()) refuse("column " + std::to_string(col) + " of " + gridPath + " is read-only");
    if (!g.toggleCell(row, col)) refuse(gridPath + " has no row " + std::to_string(row));
  });
}

ModalScript& ModalScript::chooseDate(std::string path, db::Date d) {
  return add("choose " + d.iso() + " in " + path, [path, d](Form& f) {
    auto& dc = need<DateControl>(f, path);
    reach(dc.cmddatum);
    // The chooser is swapped for one that ignores the date it is handed and returns d, so the
    // click takes the control's normal path. Both ways out put it back, since later steps may
    // click the same button.
    auto keep = dc.Chooser;
    dc.Chooser = [d](db::Date) { return std::optional<db::Date>(d); };
    bool clicked = false;
    try {
      clicked = f.userClick(dc.cmddatum);
    } catch (...) {
      dc.Chooser = keep;
      throw;
    }
    dc.Chooser = keep;
    if (!clicked) refuse("the click did not reach " + dc.cmddatum.path());
  });
}

ModalScript& ModalScript::closeBox() {
  return add("close box", [](Form& f) {
    if (!f.ControlBox) refuse("the form has no close box");
    f.closeBox();
  });
}

ModalScript& ModalScript::check(std::function<void(Form&)> fn) { return add("check", std::move(fn)); }

// ---- HeadlessUi ------------------------------------------------------------

namespace {

// The record is shared with HeadlessUi, so it can still be read after the caller has destroyed the
// window.
class HeadlessWait : public WaitWindow {
 public:
  explicit HeadlessWait(std::shared_ptr<HeadlessUi::WaitRecord> rec) : rec_(std::move(rec)) {}
  ~HeadlessWait() override { rec_->open = false; }
  void setText(const std::string& text) override { rec_->texts.push_back(text); }
  void show() override {
    rec_->shown++;
    visible_ = true;
  }
  bool visible() const override { return visible_; }

 private:
  std::shared_ptr<HeadlessUi::WaitRecord> rec_;
  bool visible_ = false;
};

}  // namespace

HeadlessUi::HeadlessUi() = default;

HeadlessUi::~HeadlessUi() {
  if (failures_.empty() || std::uncaught_exceptions() > 0) return;
  std::fprintf(stderr, "HeadlessUi: script failures nobody took:\n");
  for (auto& f : failures_) std::fprintf(stderr, "  %s\n", f.c_str());
  std::abort();
}

HeadlessUi& HeadlessUi::answer(Answer a) {
  answers_.push_back(a);
  return *this;
}

// Adding at the end of a deque keeps references to its elements valid, so an earlier scene can
// still be extended until showModal() pops it.
ModalScript& HeadlessUi::onModal(std::string formName) {
  scenes_.emplace_back();
  scenes_.back().form_ = std::move(formName);
  return scenes_.back();
}

std::vector<HeadlessUi::WaitRecord> HeadlessUi::waitWindows() const {
  std::vector<WaitRecord> out;
  for (auto& w : waits_) out.push_back(*w);
  return out;
}

std::vector<std::string> HeadlessUi::takeFailures() {
  std::vector<std::string> out;
  out.swap(failures_);
  return out;
}

// The message is stored first, so it survives an onFailure that throws and a caller that catches
// ScriptError.
void HeadlessUi::fail(const std::string& message) {
  failures_.push_back(message);
  if (onFailure) onFailure(message);
  throw ScriptError(message);
}

Answer HeadlessUi::messageBox(const MessageBox& box) {
  Form* active = activeForm();
  // Recorded before the answer is decided, so a box that fails is listed too, with Ok as its
  // answer.
  boxes_.push_back({box, Answer::Ok, active ? formLabel(*active) : std::string()});
  std::string what = "message box '" + box.title + "': '" + box.text + "'";
  Answer a;
  // A queued answer goes before the automatic ones: an OK-only box also takes the front answer,
  // even one meant for a later question. It is popped before it is checked, so a wrong answer is
  // used up.
  if (!answers_.empty()) {
    a = answers_.front();
    answers_.pop_front();
    auto offered = answersOf(box.buttons);
    if (a == Answer::TimedOut && box.timeout.count() <= 0) fail(what + " does not close itself");
    if (a != Answer::TimedOut && std::find(offered.begin(), offered.end(), a) == offered.end())
      fail(what + " has no button for answer " + std::to_string(static_cast<int>(a)));
  } else if (box.timeout.count() > 0) {
    a = Answer::TimedOut;
  } else if (box.buttons == Buttons::Ok && okBoxesAnswerThemselves) {
    a = Answer::Ok;
  } else {
    fail(what + " with no answer queued");
  }
  boxes_.back().answer = a;
  return a;
}

std::unique_ptr<WaitWindow> HeadlessUi::waitWindow(const std::string& text) {
  auto rec = std::make_shared<WaitRecord>();
  rec->texts.push_back(text);
  waits_.push_back(rec);
  return std::make_unique<HeadlessWait>(rec);
}

void HeadlessUi::notice(const std::string& text) { notices_.push_back(text); }

void HeadlessUi::show(Form& form) {
  if (!form.init()) return;
  form.Visible = true;
  forms_.addModeless(form);
  form.activate();
}

void HeadlessUi::showModal(Form& form) {
  // A false init() returns before a scene is taken, so the scene stays queued for the next form.
  if (!form.init()) return;
  std::string label = formLabel(form);
  modalLog_.push_back(label);
  form.Visible = true;
  auto shown = forms_.pushModal(form);
  try {
    if (scenes_.empty()) fail("form " + label + " shown modally with no script");
    // Taken off the queue before anything runs, because a step may show another modal form, which
    // must find its own scene at the front.
    ModalScript scene = std::move(scenes_.front());
    scenes_.pop_front();
    if (!scene.form_.empty() && !sameName(scene.form_, form.name()) && !sameName(scene.form_, form.className()))
      fail("form " + label + " shown modally where the script expects " + scene.form_);
    form.activate();
    runScene(form, scene);
  } catch (const ScriptError&) {
    // A ScriptError from a nested form passes through here as well and hides the outer form on its
    // way. A step may have released the form, hence exists().
    if (form.exists()) form.hide();
    throw;
  }
}

void HeadlessUi::runScene(Form& form, ModalScript& scene) {
  std::weak_ptr<const void> alive = form.lifeToken();
  // The token is tested first: a step may have destroyed the form, and then neither exists() nor
  // Visible may be read. The label is a copy for the same reason.
  auto shown = [&] { return !alive.expired() && form.exists() && form.Visible; };
  std::string label = formLabel(form);
  for (std::size_t i = 0; i < scene.steps_.size(); ++i) {
    auto& step = scene.steps_[i];
    // Asked before each step, the first included, as activation may already have hidden the form.
    // With two clicks on cmdExit, the second is the step left over.
    if (!shown()) {
      std::string left;
      for (std::size_t j = i; j < scene.steps_.size(); ++j) left += (left.empty() ? "" : ", ") + scene.steps_[j].what;
      fail("form " + label + " closed with steps left: " + left);
    }
    try {
      step.run(form);
    } catch (const StepRefused& e) {
      fail("form " + label + ", step " + std::to_string(i + 1) + " (" + step.what + "): " + e.what());
    }
  }
  if (shown()) fail("the script of form " + label + " ran out while the form is still shown");
}

std::vector<Form*> HeadlessUi::forms() const { return forms_.forms(); }

Form* HeadlessUi::activeForm() const { return forms_.active(); }

}  // namespace host::ui
