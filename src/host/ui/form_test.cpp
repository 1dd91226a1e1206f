/*
 * Checks the form model without a window. The tests build forms in code, play the user through
 * userClick(), pressKey(), setFocus() and the controls' own methods, and compare what the handlers
 * recorded with the expected events and their order. Forms are often made visible by hand, because
 * a control can be reached only on a visible form; where show() itself is tested, a small stub
 * takes the place of the UI. The data tests at the end add a database engine on a temporary root,
 * whose session feeds the combo box and the grid.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/db/db.h"
#include "host/testing/temp_root.h"
#include "host/ui/form.h"

using namespace host::ui;
using host::db::Date;
using host::db::Layout;
using host::db::Value;

namespace {

// A form whose events write what happened into a log.
struct LoggedForm : Form {
  std::vector<std::string> log;
  void note(std::string s) { log.push_back(std::move(s)); }
  void track(Control& c) {
    // The name is copied into both handlers, so they need only the form when they run. Handlers
    // set earlier for these two events are replaced.
    std::string n = c.name();
    c.GotFocus = [this, n] { note("got " + n); };
    c.LostFocus = [this, n] { note("lost " + n); };
  }
};

}  // namespace

TEST(ControlTree, NamesPathsAndLookup) {
  Form f;
  f.setName("frmTest");
  auto& pgf = f.add<PageFrame>("pgf");
  pgf.setPageCount(2);
  auto& grd = pgf.page(1).add<Grid>("grdSeznam");
  grd.setColumnCount(2);
  // The form's own name is no part of the path, and the page and the column got their names from
  // their numbers.
  EXPECT_EQ(grd.path(), "pgf.Page1.grdSeznam");
  EXPECT_EQ(grd.column(2).path(), "pgf.Page1.grdSeznam.Column2");
  EXPECT_EQ(f.find("PGF.page1.GRDSEZNAM"), &grd);  // names compare without regard to case
  // The grid stands on page 1 only. find() answers null for a wrong branch and for a path that
  // goes on below the last control.
  EXPECT_EQ(f.find("pgf.page2.grdSeznam"), nullptr);
  EXPECT_EQ(f.find("pgf.Page1.grdSeznam.nothing"), nullptr);
  EXPECT_EQ(grd.form(), &f);
  EXPECT_EQ(&f.get<Grid>("pgf.page1.grdseznam"), &grd);
  // The control is there but is no text box: get() throws for a wrong type just as for a missing
  // name, where find() would answer null.
  EXPECT_THROW(f.get<TextBox>("pgf.page1.grdseznam"), ControlError);
  EXPECT_THROW(f.get<Control>("missing"), ControlError);
  EXPECT_THROW(f.add<Label>("PGF"), ControlError);  // a second member of the same name
  // The dot separates the steps of a path, so a name may not hold one.
  EXPECT_THROW(f.add<Label>("a.b"), ControlError);
  // A control that already stands in a container cannot be renamed; the form, which stands in
  // none, took its name above.
  EXPECT_THROW(grd.setName("other"), ControlError);

  auto& dc = f.add<DateControl>("cntDatumOD");
  EXPECT_EQ(dc.className(), "cnt_datum");
  // The box is a member of the date control itself, yet it is found by path like a control that
  // was added.
  EXPECT_EQ(f.find("cntDatumOD.txtdatum"), &dc.txtdatum);
  EXPECT_EQ(dc.txtdatum.Value.type(), host::db::Type::Date);
  EXPECT_EQ(f.className(), "form");
  EXPECT_EQ(f.allControls().size(), 9u);  // pgf, 2 pages, grid, 2 columns, date control, its box and button
}

TEST(ControlTree, RemovingAControlRunsDestroyAndDropsTheFocus) {
  Form f;
  auto& cnt = f.add<Container>("cntSleva");
  auto& txt = cnt.add<TextBox>("txt");
  std::vector<std::string> destroyed;
  cnt.Destroy = [&] { destroyed.push_back("cntSleva"); };
  txt.Destroy = [&] { destroyed.push_back("txt"); };
  // Needed for setFocus() below, which refuses a control that cannot be reached.
  f.Visible = true;
  ASSERT_TRUE(txt.setFocus());
  EXPECT_TRUE(f.remove("CNTSLEVA"));
  // The container's Destroy comes before that of the box inside it, from the outside in as when a
  // form is released.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"cntSleva", "txt"}));
  // The focus stood on the box, not on the removed container, and is forgotten all the same.
  EXPECT_EQ(f.activeControl(), nullptr);
  // Removing a name that is not there answers false and does not throw.
  EXPECT_FALSE(f.remove("cntSleva"));
  f.add<Container>("cntSleva");  // the name is free again
}

// Counts the living copies of a handler: a handler holds one by value.
struct HandlerCopies {
  // Shared by all the cases of the test below, so each must bring it back to 0 before the next one
  // starts.
  static inline int living = 0;
  HandlerCopies() { ++living; }
  // A declared copy constructor leaves the struct without a move constructor, so moves count as
  // copies too and the number stays exact.
  HandlerCopies(const HandlerCopies&) { ++living; }
  ~HandlerCopies() { --living; }
};

TEST(ControlTree, AHandlerThatRemovesItsOwnControlRunsToItsEnd) {
  // Each handler removes the container it stands in, then looks whether it
  // is still alive: a handler freed while it runs would read freed memory.
  struct Case {
    const char* what;
    // Hangs the given handler on one event; act then does what makes that event fire.
    std::function<void(Form&, std::function<void()>)> wire;
    std::function<void(Form&)> act;
  };
  // One case for each way a handler is reached, by a click, a pick or typing.
  const Case cases[] = {
      {"button click", [](Form& f, auto h) { f.get<CommandButton>("cnt.btn").Click = h; },
       [](Form& f) { f.userClick(f.get("cnt.btn")); }},
      {"check box change", [](Form& f, auto h) { f.get<CheckBox>("cnt.chk").InteractiveChange = h; },
       [](Form& f) { f.userClick(f.get("cnt.chk")); }},
      {"check box click", [](Form& f, auto h) { f.get<CheckBox>("cnt.chk").Click = h; },
       [](Form& f) { f.userClick(f.get("cnt.chk")); }},
      {"option change", [](Form& f, auto h) { f.get<OptionGroup>("cnt.opt").InteractiveChange = h; },
       [](Form& f) { f.get<OptionGroup>("cnt.opt").pick(2); }},
      {"option click", [](Form& f, auto h) { f.get<OptionButton>("cnt.opt.Option1").Click = h; },
       [](Form& f) { f.get<OptionGroup>("cnt.opt").pick(1); }},
      {"text box change", [](Form& f, auto h) { f.get<TextBox>("cnt.txt").InteractiveChange = h; },
       [](Form& f) { f.get<TextBox>("cnt.txt").type(Value("x")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Form f;
    f.Visible = true;
    auto& cnt = f.add<Container>("cnt");
    cnt.add<CommandButton>("btn");
    cnt.add<CheckBox>("chk").Value = Value(false);
    cnt.add<OptionGroup>("opt").setButtonCount(2);
    cnt.add<TextBox>("txt").Value = Value("");
    int aliveAfterRemove = -1;
    bool ran = false;
    // The copies member ties the count to this closure: each living copy of the handler adds one.
    c.wire(f, [&f, &aliveAfterRemove, &ran, copies = HandlerCopies()] {
      (void)copies;
      Form& form = f;  // read before the removal: the capture goes with the handler's control
      int* seen = &aliveAfterRemove;
      bool* done = &ran;
      // Destroys the control that holds this handler, and the stored handler with it. From here on
      // only the locals may be used.
      form.remove("cnt");
      *seen = HandlerCopies::living;
      *done = true;
    });
    // The temporaries made while wiring are gone and just the stored handler is left. Without this
    // start the count taken after the removal would prove nothing.
    ASSERT_EQ(HandlerCopies::living, 1);
    c.act(f);
    EXPECT_TRUE(ran);
    // The stored handler went with its control: 0 here would mean that the running one was freed
    // too, 2 that the stored one had outlived its control.
    EXPECT_EQ(aliveAfterRemove, 1);  // the copy that runs
    EXPECT_EQ(HandlerCopies::living, 0);
    EXPECT_EQ(f.find("cnt"), nullptr);
  }
}

TEST(FormLife, InitShowReleaseAndTheCloseBox) {
  // Only the two show calls matter to the test; the other methods give the plainest answer the
  // interface allows.
  struct Ui0 : Ui {
    int modal = 0, modeless = 0;
    Answer messageBox(const MessageBox&) override { return Answer::Ok; }
    std::unique_ptr<WaitWindow> waitWindow(const std::string&) override { return nullptr; }
    void notice(const std::string&) override {}
    void showModal(Form& f) override {
      ++modal;
      // A modal show returns once the form is hidden; hiding it here stands for the user finishing
      // with it.
      f.hide();
    }
    void show(Form&) override { ++modeless; }
    std::vector<Form*> forms() const override { return {}; }
    Form* activeForm() const override { return nullptr; }
    ScreenSize screenSize() const override { return {}; }
  } ui;

  LoggedForm f;
  auto& lbl = f.add<Label>("lbl");
  auto& gone = f.add<Label>("lblGone");
  lbl.Init = [&] { f.note("init lbl"); return true; };
  // Answers false, so the label is removed after its Init has been logged; the form's own Init
  // still runs.
  gone.Init = [&] { f.note("init lblGone"); return false; };
  f.Init = [&] { f.note("init form"); return true; };
  f.Destroy = [&] { f.note("destroy form"); };
  lbl.Destroy = [&] { f.note("destroy lbl"); };
  EXPECT_FALSE(f.Visible);
  f.WindowType = WindowType::Modal;
  f.show(ui);
  EXPECT_EQ(ui.modal, 1);
  // The UI is asked again, which brings modal to 2, the number that must still stand after the
  // release below.
  f.show(ui);  // Init runs once
  EXPECT_EQ(f.log, (std::vector<std::string>{"init lbl", "init lblGone", "init form"}));
  EXPECT_EQ(f.find("lblGone"), nullptr);  // its Init said no

  // The stub left the form hidden; it is made visible again so that the check of Visible after the
  // closing tells something.
  f.Visible = true;
  bool allow = false;
  f.QueryUnload = [&] { return allow; };
  // allow is still false: QueryUnload keeps the form, and no Destroy runs.
  EXPECT_FALSE(f.closeBox());
  EXPECT_TRUE(f.exists());
  allow = true;
  f.log.clear();
  EXPECT_TRUE(f.closeBox());
  EXPECT_FALSE(f.exists());
  EXPECT_FALSE(f.Visible);
  // The form comes first and its control after it, the reverse of the Init order above.
  EXPECT_EQ(f.log, (std::vector<std::string>{"destroy form", "destroy lbl"}));
  f.show(ui);  // a released form shows no more
  EXPECT_EQ(ui.modal, 2);

  Form refused;
  refused.Init = [] { return false; };
  // The false answer releases the form inside init(), so show() stops before the UI. The form is
  // modeless by default, hence the check that modeless stayed 0.
  refused.show(ui);
  EXPECT_FALSE(refused.exists());
  EXPECT_EQ(ui.modeless, 0);

  Form noBox;
  // Without a close box the answer is false before QueryUnload would even be asked.
  noBox.ControlBox = false;
  noBox.Visible = true;
  EXPECT_FALSE(noBox.closeBox());
  EXPECT_TRUE(noBox.exists());
}

TEST(FormLife, ChangeNoticesTellWhatCodeChangedOutsideTheUsersActions) {
  using C = Form::Change;
  struct Case {
    const char* what;
    std::function<void(Form&)> code;
    std::vector<C> heard;
  };
  // Each case starts from a fresh visible form with a container, a page frame on page 1 and a
  // button. An empty list means that the action must give no notice.
  const Case cases[] = {
      {"hide of a visible form", [](Form& f) { f.hide(); }, {C::Hidden}},
      {"hide of a hidden form", [](Form& f) { f.hide(); f.hide(); }, {C::Hidden}},
      {"a control added", [](Form& f) { f.get<Container>("cnt").add<Label>("lblNew"); }, {C::Content}},
      {"a control removed", [](Form& f) { f.get<Container>("cnt").remove("lbl"); }, {C::Content}},
      {"a page made active", [](Form& f) { f.get<PageFrame>("pgf").setActivePage(2); }, {C::Content}},
      {"the active page again", [](Form& f) { f.get<PageFrame>("pgf").setActivePage(1); }, {}},
      {"refresh of the whole form", [](Form& f) { f.refresh(); }, {C::Content}},
      {"release", [](Form& f) { f.release(); }, {C::Released}},
      {"release of a released form", [](Form& f) { f.release(); f.release(); }, {C::Released}},
      {"a click of the user", [](Form& f) { f.userClick(f.get<CommandButton>("cmdOk")); }, {}},
      {"code that tells of its own change", [](Form& f) { f.get<Label>("cnt.lbl").Caption = "x"; f.changed(); },
       {C::Content}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Form f;
    auto& cnt = f.add<Container>("cnt");
    int refreshed = 0;
    cnt.add<Label>("lbl").RefreshHook = [&] { ++refreshed; };
    f.add<PageFrame>("pgf").setPageCount(2);
    f.add<CommandButton>("cmdOk");
    f.Visible = true;
    std::vector<C> heard;
    // Registered only after the form is built, since each control added above would be heard as a
    // Content notice. The handle must be kept, or the listening ends at once.
    auto listening = f.onChange([&](C what) { heard.push_back(what); });
    c.code(f);
    EXPECT_EQ(heard, c.heard);
    if (std::string(c.what) == "refresh of the whole form") {
      EXPECT_EQ(refreshed, 1);  // every hook ran, and one notice came
    }
  }

  // A listener that went hears nothing; one that stops while it hears does
  // not stop the others; a form that goes unreleased tells it is gone.
  std::vector<std::string> heard;
  // Declared outside the block so that this handle is still held when the form is destroyed.
  std::shared_ptr<const void> outlives;
  {
    Form f;
    f.Visible = true;
    auto first = f.onChange([&](C) { heard.push_back("first"); });
    // Declared before the listener is made, so that the listener can capture it and let go of its
    // own handle.
    std::shared_ptr<const void> second;
    second = f.onChange([&](C) {
      heard.push_back("second");
      // Drops the last lasting handle to the listener that is running; changed() holds its own for
      // the round, so the call can finish.
      second.reset();
    });
    auto gone = f.onChange([&](C) { heard.push_back("gone"); });
    gone.reset();
    f.changed();
    f.changed();
    // The first round reaches first and second. By the next one second has let go of itself, and
    // gone was dropped before either round.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "first"}));
    heard.clear();
    first.reset();
    // The form was never released, so the notice comes from its destructor, at the end of this
    // block.
    outlives = f.onChange([&](C what) { heard.push_back(what == C::Released ? "released" : "other"); });
  }
  EXPECT_EQ(heard, std::vector<std::string>{"released"});
}

TEST(Focus, ValidWhenAndTheOrderOfFocusEvents) {
  LoggedForm f;
  auto& a = f.add<TextBox>("a");
  auto& b = f.add<TextBox>("b");
  auto& c = f.add<CommandButton>("c");
  for (Control* x : {static_cast<Control*>(&a), static_cast<Control*>(&b), static_cast<Control*>(&c)}) f.track(*x);
  f.Visible = true;
  // The first activation places the focus on a, which logs a line; that is why the log is cleared
  // before each check.
  f.activate();
  EXPECT_EQ(f.activeControl(), &a);  // the first in Tab order

  bool aValid = false;
  a.Valid = [&] { f.note("valid a"); return aValid; };
  f.log.clear();
  EXPECT_FALSE(b.setFocus());
  EXPECT_FALSE(f.focusNext());
  EXPECT_EQ(f.activeControl(), &a);
  // One Valid for each of the two tries, and nothing after it: the refusal comes before LostFocus,
  // and b is never asked.
  EXPECT_EQ(f.log, (std::vector<std::string>{"valid a", "valid a"}));

  aValid = true;
  b.When = [] { return false; };
  f.log.clear();
  EXPECT_TRUE(f.focusNext());  // b refuses, c takes it; Valid runs once
  EXPECT_EQ(f.activeControl(), &c);
  // b refuses in its When, before a is told that it lost the focus, so a loses it once although
  // two controls were tried.
  EXPECT_EQ(f.log, (std::vector<std::string>{"valid a", "lost a", "got c"}));

  // c is the last of three, at index 2; the next index is 3 modulo 3, which is 0.
  EXPECT_TRUE(f.focusNext());  // round to a
  EXPECT_EQ(f.activeControl(), &a);
  // Backwards from index 0 the search wraps to 2, so c comes before b is tried.
  EXPECT_TRUE(f.focusNext(true));
  EXPECT_EQ(f.activeControl(), &c);
}

TEST(Focus, TabOrderSkipsWhatTheUserCannotReach) {
  Form f;
  auto& last = f.add<TextBox>("last");
  // Added first, yet listed last: the Tab order sorts by this index before it looks at the order
  // of adding.
  last.TabIndex = 9;
  auto& exit = f.add<CommandButton>("cmdExit");
  exit.TabStop = false;
  auto& off = f.add<TextBox>("off");
  off.Enabled = false;
  auto& hidden = f.add<TextBox>("hidden");
  hidden.Visible = false;
  f.add<Label>("lbl");
  auto& pgf = f.add<PageFrame>("pgf");
  pgf.setPageCount(2);
  auto& p1 = pgf.page(1).add<TextBox>("p1");
  auto& p2 = pgf.page(2).add<TextBox>("p2");
  auto& grd = pgf.page(1).add<Grid>("grd");
  grd.setColumnCount(3);
  auto& cnt = f.add<Container>("cnt");
  auto& inner = cnt.add<CheckBox>("inner");
  f.Visible = true;

  auto names = [&] {
    std::string s;
    for (Control* c : f.tabOrder()) s += c->name() + " ";
    return s;
  };
  // The grid stands once, without its three columns. The button without TabStop, the disabled and
  // hidden boxes, the label and the box on page 2 are left out.
  EXPECT_EQ(names(), "p1 grd inner last ");
  pgf.setActivePage(2);
  // The controls of page 1 give way to the one on page 2; the list is worked out anew at each
  // call.
  EXPECT_EQ(names(), "p2 inner last ");
  EXPECT_FALSE(p1.setFocus());
  // The check box itself stays enabled; its disabled container is enough to put it out of reach.
  cnt.Enabled = false;
  EXPECT_FALSE(inner.reachable());
  EXPECT_EQ(names(), "p2 last ");
  EXPECT_TRUE(exit.setFocus());  // off the Tab order, yet it takes the focus
  f.Visible = false;
  // On the active page and enabled, yet out of reach, because the form is hidden.
  EXPECT_FALSE(p2.reachable());
}

TEST(Keys, KeyPressHandlersAndTheDefaultsOfEscEnterTabAndSpace) {
  // Each row gives a key, where the focus stands and whether the form sees keys first, then the
  // one event expected and what pressKey() answers.
  struct Case {
    const char* name;
    Key key;
    bool preview;           // KeyPreview on, the form's KeyPress takes F2
    bool focusOnButton;     // the focus stands on cmdOther
    const char* expected;   // what happened
    bool used;
  } cases[] = {
      {"Esc presses Cancel", Key::esc(), false, false, "cancel", true},
      {"Enter presses Default", Key::enter(), false, false, "ok", true},
      {"Enter presses the focused button", Key::enter(), false, true, "other", true},
      {"Ctrl+M is no Enter", Key::ctrl('M'), false, false, "", false},
      {"Tab moves on", Key::tab(), false, false, "tab", true},
      {"F2 unused without a handler", Key::f(2), false, false, "", false},
      {"F2 to the form first", Key::f(2), true, false, "form F2", true},
      {"the box handles Ctrl+S", Key::ctrl('S'), false, false, "box Ctrl+S", true},
      {"Space clicks a focused button", Key::space(), false, true, "other", true},
      {"letters are typing", Key::ch('a'), false, false, "", false},
  };
  for (auto& c : cases) {
    Form f;
    std::string happened;
    auto& box = f.add<TextBox>("txt");
    auto& other = f.add<CommandButton>("cmdOther");
    auto& ok = f.add<CommandButton>("cmdOk");
    auto& cancel = f.add<CommandButton>("cmdCancel");
    ok.Default = true;
    cancel.Cancel = true;
    ok.Click = [&] { happened = "ok"; };
    cancel.Click = [&] { happened = "cancel"; };
    other.Click = [&] { happened = "other"; };
    // Activation puts the focus on the text box, so in the rows without focusOnButton this runs
    // only when Tab moves on. In the others the flag keeps the test's own setFocus() out of the
    // result.
    other.GotFocus = [&] { if (!c.focusOnButton) happened = "tab"; };
    box.KeyPress = [&](Key k) {
      // False passes the key on to the defaults, true ends its way here.
      if (k != Key::ctrl('S')) return false;
      happened = "box Ctrl+S";
      return true;
    };
    f.KeyPreview = c.preview;
    // Set in each row but run only when KeyPreview is on, which is why F2 stays unused in the row
    // without it.
    f.KeyPress = [&](Key k) {
      if (k != Key::f(2)) return false;
      happened = "form F2";
      return true;
    };
    f.Visible = true;
    // The text box was added first and gets the focus, so Enter in the default row goes past it to
    // the Default button.
    f.activate();
    if (c.focusOnButton) other.setFocus();
    EXPECT_EQ(f.pressKey(c.key), c.used) << c.name;
    EXPECT_EQ(happened, c.expected) << c.name;
  }
}

TEST(Keys, EscWithADisabledCancelButtonDoesNothing) {
  Form f;
  auto& cancel = f.add<CommandButton>("cmdExit");
  cancel.Cancel = true;
  // cancelButton() looks for reachable buttons only, so Esc finds none and is answered as unused.
  cancel.Enabled = false;
  int clicks = 0;
  cancel.Click = [&] { ++clicks; };
  f.Visible = true;
  EXPECT_FALSE(f.pressKey(Key::esc()));
  EXPECT_EQ(clicks, 0);
  // The user's direct click on the disabled button is refused as well.
  EXPECT_FALSE(f.userClick(cancel));
}

TEST(Controls, CheckBoxesOptionsAndPages) {
  Form f;
  f.Visible = true;
  std::vector<std::string> log;

  auto& num = f.add<CheckBox>("chkNum");
  auto& lgc = f.add<CheckBox>("chkLog");
  // Makes this box a logical one while chkNum keeps the kind it starts with; ticking has to change
  // the value and leave the kind.
  lgc.Value = false;
  num.InteractiveChange = [&] { log.push_back("ic " + num.Value.toString()); };
  num.Click = [&] { log.push_back("click"); };
  f.userClick(num);
  f.userClick(lgc);
  EXPECT_EQ(num.Value.type(), host::db::Type::Integer);  // the kind stays
  EXPECT_EQ(num.Value, Value(1));
  EXPECT_EQ(lgc.Value, Value(true));
  // The change is told before the click, with the new value already in place. The second box has
  // no handlers and logs nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"ic 1", "click"}));
  lgc.ReadOnly = true;
  f.userClick(lgc);
  // Still ticked: the click on the read-only box did not turn the value round.
  EXPECT_TRUE(lgc.checked());

  auto& opg = f.add<OptionGroup>("opgTypSlevy");
  opg.setButtonCount(4);
  log.clear();
  opg.InteractiveChange = [&] { log.push_back("ic " + std::to_string(opg.Value)); };
  opg.Click = [&] { log.push_back("group click"); };
  opg.button(3).Click = [&] { log.push_back("option click"); };
  EXPECT_TRUE(f.userClick(opg.button(3)));
  // The value is set first, so the change event already reads 3; then the option's own Click runs,
  // and the group's last.
  EXPECT_EQ(log, (std::vector<std::string>{"ic 3", "option click", "group click"}));
  EXPECT_EQ(opg.button(3).number(), 3);
  opg.setButtonCount(2);
  EXPECT_EQ(opg.buttonCount(), 2);
  // Shrinking from four buttons to two dropped this one. Buttons count from 1, so 2 is now the
  // highest number.
  EXPECT_THROW(opg.button(3), ControlError);

  auto& pgf = f.add<PageFrame>("pgf");
  pgf.setPageCount(4);
  log.clear();
  for (int i = 1; i <= 4; ++i) {
    // The page number is captured by value, since the handlers run after the loop variable is
    // gone.
    pgf.page(i).Activate = [&log, i] { log.push_back("activate " + std::to_string(i)); };
    pgf.page(i).Deactivate = [&log, i] { log.push_back("deactivate " + std::to_string(i)); };
  }
  pgf.page(4).Enabled = false;
  // The user cannot open a disabled page. Nothing is logged for the try, so page 1 stays active
  // for the next step.
  EXPECT_FALSE(pgf.userActivate(4));
  EXPECT_TRUE(pgf.userActivate(2));
  EXPECT_TRUE(pgf.userActivate(2));  // no change, no events
  EXPECT_EQ(log, (std::vector<std::string>{"deactivate 1", "activate 2"}));
  pgf.setPageCount(1);
  // Page 2 was active and is gone, so the one page left becomes the active one.
  EXPECT_EQ(pgf.activePage(), 1);
  EXPECT_EQ(pgf.page(1).Caption, "Page1");
}

TEST(Controls, TextBoxTypingKeepsTheKindOfItsValue) {
  Form f;
  auto& d = f.add<TextBox>("txtDatum");
  // The empty date fixes the kind of the box: text typed from here on is read as a date.
  d.Value = Date();
  int changes = 0;
  d.InteractiveChange = [&] { ++changes; };
  EXPECT_TRUE(d.typeText("5.1.2026"));
  EXPECT_EQ(d.Value, Value(Date::ymd(2026, 1, 5)));
  EXPECT_EQ(d.text(), "05.01.2026");
  // There is no day 35, so the text is refused and InteractiveChange does not run.
  EXPECT_FALSE(d.typeText("35.1.2026"));
  EXPECT_TRUE(d.type(Value("")));  // text typed into a date box is read as a date: the empty date
  EXPECT_EQ(d.Value, Value(Date()));
  // The two accepted entries count, the refused one does not.
  EXPECT_EQ(changes, 2);

  auto& pct = f.add<TextBox>("txtSleva");
  pct.Value = 0.0;
  pct.InputMask = "999.99 %";
  EXPECT_TRUE(pct.typeText(" 12.50 %"));
  // The percent sign and the blanks belong to the mask and are left out of the number; text() puts
  // them back.
  EXPECT_EQ(pct.Value.number(), 12.5);
  EXPECT_EQ(pct.text(), " 12.50 %");

  auto& code = f.add<TextBox>("txtKod");
  code.MaxLength = 3;
  code.type(Value("ABCDE"));
  // Text that is too long is cut to the three characters of MaxLength, not refused.
  EXPECT_EQ(code.Value, Value("ABC"));
  code.ReadOnly = true;
  EXPECT_FALSE(code.type(Value("X")));
  EXPECT_EQ(code.Value, Value("ABC"));
}

namespace {

class DataTest : public ::testing::Test {
 protected:
  host::db::DataSession& ds() { return engine->session(); }

  // Declared before the engine, so it is made first and destroyed last; the engine's root exists
  // for as long as the engine does.
  host::testing::TempRoot root{"hostui_test"};
  std::unique_ptr<host::db::Engine> engine = std::make_unique<host::db::Engine>(root.path());
};

}  // namespace

TEST_F(DataTest, ComboBoxItemsFromValuesAndWorkAreas) {
  Form f;
  f.setDataSession(&ds());
  auto& cb = f.add<ComboBox>("cboSklad");
  cb.RowSourceType = ComboBox::SourceType::Values;
  // The empty place between two commas is an item too, which makes four. Items count from 1, so C
  // is number 4.
  cb.RowSource = "A,B,,C";
  EXPECT_EQ(cb.items().size(), 4u);
  EXPECT_TRUE(cb.pickText("C"));
  EXPECT_EQ(cb.Value, Value("C"));
  EXPECT_EQ(cb.listIndex(), 4);

  auto& sklady = ds().createCursor("cSklady", Layout().C("nazev", 10).I("sklad_id"));
  for (auto [n, id] : {std::pair{"Hlavní", 7}, std::pair{"Dílna", 9}}) {
    sklady.appendBlank();
    sklady.replace({{"nazev", n}, {"sklad_id", id}});
  }
  // Puts the pointer on a known record, so that the check of recno() below can tell whether
  // reading the list moved it.
  sklady.go(1);
  cb.RowSourceType = ComboBox::SourceType::Fields;
  cb.RowSource = "cSklady.nazev,sklad_id";
  // The list shows the first field, but the value comes from the second: picking Dílna gives its
  // sklad_id, 9.
  cb.BoundColumn = 2;
  auto items = cb.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].text, "Dílna");
  EXPECT_TRUE(cb.pick(2));
  EXPECT_EQ(cb.Value, Value(9));
  EXPECT_EQ(sklady.recno(), 1);  // reading the list leaves the record pointer
  cb.RowSourceType = ComboBox::SourceType::Alias;
  cb.RowSource = "cSklady";
  cb.BoundColumn = 1;
  // The value keeps the padding of the 10 wide field: six letters and four blanks.
  EXPECT_EQ(cb.items()[0].value, Value("Hlavní    "));
  cb.RowSource = "cNothing";
  // A work area that does not exist gives an empty list, not an error.
  EXPECT_TRUE(cb.items().empty());
}

TEST_F(DataTest, GridReadsRowsThroughItsWorkArea) {
  auto& cur = ds().createCursor("cKat_1", Layout().I("p_id").C("p_popis", 12).L("mechanicka").N("podil", 6, 2)
                                              .tag("P_POPIS", "p_popis"));
  struct Row {
    int id;
    const char* popis;
    bool mech;
    double podil;
  } rows[] = {{10, "Opravy", true, 12.5}, {20, "Diagnostika", false, 0}, {30, "Karosářské", false, 3}};
  for (auto& r : rows) {
    cur.appendBlank();
    cur.replace({{"p_id", r.id}, {"p_popis", r.popis}, {"mechanicka", r.mech}, {"podil", r.podil}});
  }
  // Stands on the middle record, so that both the active row and the return of the pointer after
  // reading can be checked.
  cur.go(2);

  Form f;
  f.setDataSession(&ds());
  auto& g = f.add<Grid>("grdSkupiny");
  g.RecordSource = "cKat_1";
  g.setColumnCount(4);
  g.column(1).ControlSource = "cKat_1.p_id";
  g.column(1).ReadOnly = true;
  // Given without an alias, the field is looked up in the grid's own RecordSource.
  g.column(2).ControlSource = "p_popis";
  g.column(3).ControlSource = "mechanicka";
  g.column(3).Kind = Column::CellKind::CheckBox;
  // Worked out for each row from its record: 12.5 doubled is 25, which the mask below shows as
  // 25.00 with a leading blank.
  g.column(4).Expression = [](const host::db::WorkArea& wa) { return Value(wa.get("podil").number() * 2); };
  g.column(4).InputMask = "999.99";
  g.column(1).DynamicBackColor = [](const host::db::WorkArea& wa) {
    // Record 2 is even and turns grey; the odd ones answer nothing, so their cells carry no colour
    // of their own.
    return wa.recno() % 2 == 0 ? std::optional<Rgb>(Rgb{220, 220, 220}) : std::nullopt;
  };

  auto r = g.rows();
  ASSERT_EQ(r.recnos, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(r.active, 2);
  // The text keeps the 12 characters of the field: six letters and six blanks.
  EXPECT_EQ(r.cells[0][1].text, "Opravy      ");
  EXPECT_EQ(r.cells[0][2].value, Value(true));
  EXPECT_EQ(r.cells[0][2].text, "");  // check boxes show no text
  EXPECT_EQ(r.cells[0][3].text, " 25.00");
  EXPECT_EQ(r.cells[1][0].back, (Rgb{220, 220, 220}));
  EXPECT_EQ(r.cells[0][0].back, std::nullopt);
  EXPECT_EQ(cur.recno(), 2);  // reading put the pointer back

  cur.setOrder("P_POPIS");  // the grid follows the work area's order
  // By description the rows are Diagnostika, Karosářské and Opravy, which are records 2, 3 and 1.
  // The pointer still stands on record 2, so the active row is now 1.
  EXPECT_EQ(g.rows().recnos, (std::vector<std::int64_t>{2, 3, 1}));
  EXPECT_EQ(g.activeRow(), 1);
  // Back to the order of the records, so that row and record numbers agree in the checks below.
  cur.clearOrder();

  std::vector<std::string> log;
  g.BeforeRowColChange = [&](int col) { log.push_back("before " + std::to_string(col)); };
  // Reads the record number from the cursor, which shows that the pointer has moved by the time
  // this event runs.
  g.AfterRowColChange = [&](int col) { log.push_back("after " + std::to_string(col) + " on " + std::to_string(cur.recno())); };
  EXPECT_TRUE(g.selectRow(3));
  EXPECT_TRUE(g.selectRow(3));  // staying on the cell is no change
  EXPECT_FALSE(g.selectRow(4));
  // One pair of events for three calls: the second stays on the cell, and row 4 is past the last
  // of three rows.
  EXPECT_EQ(log, (std::vector<std::string>{"before 1", "after 1 on 3"}));

  // Editing: read-only, computed and other-alias columns refuse; the others write the field.
  struct Edit {
    int col;
    Value v;
    bool taken;
  } edits[] = {{1, Value(99), false}, {4, Value(1.0), false}, {2, Value("Lakování"), true}};
  for (auto& e : edits) EXPECT_EQ(g.setCell(1, e.col, e.v), e.taken) << e.col;
  // Read from the cursor itself: the edit of row 1 took the pointer there from record 3, and the
  // field pads eight letters to 12.
  EXPECT_EQ(cur.get("p_popis"), Value("Lakování    "));
  EXPECT_EQ(cur.get("p_id"), Value(10));

  int ticks = 0;
  g.column(3).Click = [&] { ++ticks; };
  EXPECT_TRUE(g.toggleCell(2, 3));
  // Diagnostika started as false, so one toggle makes it true.
  EXPECT_EQ(g.value(2, 3), Value(true));
  EXPECT_FALSE(g.toggleCell(2, 2));  // not a check-box column
  // Click ran for the toggle that worked and not for the refused one.
  EXPECT_EQ(ticks, 1);
  // Set on the whole grid, it also stops the check box column, which is not read-only itself.
  g.ReadOnly = true;
  EXPECT_FALSE(g.toggleCell(2, 3));

  g.RecordSource = "cMissing";
  // A missing work area counts as no rows, so there is no row 1 to select.
  EXPECT_EQ(g.rowCount(), 0);
  EXPECT_FALSE(g.selectRow(1));
}
