/*
 * Tests HeadlessUi directly, through its boxes, wait windows and notices, and through scenes
 * played against forms. A scene is queued before the form's show(ui), which returns only when the
 * scene is over, so the expectations after it see the final state. Where a ScriptError is
 * expected, takeFailures() counts the failures and also empties the list, because HeadlessUi
 * aborts the process if any remain when it is destroyed. PeriodDialog serves several tests as a
 * complete dialog; the grid test builds its form over a database cursor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "host/db/db.h"
#include "host/testing/temp_root.h"
#include "host/ui/headless.h"

using namespace host::ui;
using host::db::Date;
using host::db::Layout;
using host::db::Value;

namespace {

// A period dialog: two date controls, a run button enabled only while both
// dates are set, an exit button pressed by Esc; the run shows a wait window
// and then a box, and hides the dialog.
class PeriodDialog : public Form {
 public:
  explicit PeriodDialog(Ui& ui) : ui_(ui) {
    setName("frmPeriod");
    Caption = "PRISM";
    WindowType = host::ui::WindowType::Modal;
    ControlBox = false;
    Width = 300;
    Height = 140;
    add<Label>("lblDatumOD").Caption = "Od:";
    auto& from = add<DateControl>("cntDatumOD");
    add<Label>("lblDatumDO").Caption = "Do:";
    auto& to = add<DateControl>("cntDatumDO");
    auto& run = add<CommandButton>("cmdVypocet");
    auto& exit = add<CommandButton>("cmdExit");
    run.Caption = "  Spustit";
    run.Enabled = false;
    exit.Caption = " Konec";
    exit.Cancel = true;
    exit.TabStop = false;
    for (DateControl* dc : {&from, &to}) {
      dc->txtdatum.InteractiveChange = [this] { updateRun(); };
      dc->cmddatum.Click = [this] { updateRun(); };
    }
    // from and to are controls of this form, so the captured references stay good after the
    // constructor. The wait window is released before the box comes up, and hide() comes last, so
    // the box is recorded with this form as the active one.
    run.Click = [this, &from, &to] {
      auto wait = ui_.waitWindow("Počítám...");
      wait->show();
      runs.emplace_back(from.value(), to.value());
      wait.reset();
      MessageBox box;
      box.text = "Odesláno: 3";
      box.title = "Dokončeno";
      box.icon = Icon::Information;
      ui_.messageBox(box);
      hide();
    };
    exit.Click = [this] { hide(); };
  }
  // Reads both controls afresh, so clearing either date disables the button again.
  void updateRun() {
    get<CommandButton>("cmdVypocet").Enabled = !get<DateControl>("cntDatumOD").value().isEmpty() &&
                                              !get<DateControl>("cntDatumDO").value().isEmpty();
  }
  std::vector<std::pair<Date, Date>> runs;

 private:
  // Held by reference: the Ui must outlive the dialog, so tests declare it first.
  Ui& ui_;
};

// The defaults give an OK-only box that stays open, which HeadlessUi answers itself when nothing
// is queued.
MessageBox box(std::string text, Buttons b = Buttons::Ok, Icon icon = Icon::None, int timeoutMs = 0) {
  MessageBox m;
  m.text = std::move(text);
  m.title = "Titulek";
  m.buttons = b;
  m.icon = icon;
  m.timeout = std::chrono::milliseconds(timeoutMs);
  return m;
}

}  // namespace

TEST(HeadlessBoxes, QueuedAnswersAndTheRecordOfEveryBox) {
  HeadlessUi ui;
  ui.answer(Answer::No).answer(Answer::Retry);
  EXPECT_EQ(ui.messageBox(box("Zrušit slevu?", Buttons::YesNo, Icon::Question)), Answer::No);
  EXPECT_EQ(ui.messageBox(box("Znovu?", Buttons::RetryCancel)), Answer::Retry);
  EXPECT_EQ(ui.messageBox(box("Hotovo", Buttons::Ok, Icon::Information)), Answer::Ok);  // OK-only answers itself
  // The timeout is tested before the OK-only rule, so this box answers TimedOut although OK is its
  // only button.
  EXPECT_EQ(ui.messageBox(box("Hodnota mimo rozsah!   ", Buttons::Ok, Icon::Exclamation, 3000)), Answer::TimedOut);
  ASSERT_EQ(ui.boxes().size(), 4u);
  EXPECT_EQ(ui.boxes()[0].box.text, "Zrušit slevu?");
  EXPECT_EQ(ui.boxes()[0].box.title, "Titulek");
  EXPECT_EQ(ui.boxes()[0].box.buttons, Buttons::YesNo);
  EXPECT_EQ(ui.boxes()[0].box.icon, Icon::Question);
  EXPECT_EQ(ui.boxes()[3].answer, Answer::TimedOut);
  EXPECT_EQ(ui.boxes()[3].box.timeout.count(), 3000);
  EXPECT_EQ(ui.pendingAnswers(), 0u);

  ui.answer(Answer::Yes);  // an answer may also take a self-closing box before its time
  EXPECT_EQ(ui.messageBox(box("?", Buttons::YesNo, Icon::Question, 500)), Answer::Yes);
}

TEST(HeadlessBoxes, AnswersThatTheBoxCannotGiveFail) {
  // queued is empty where no answer is to be given. Each case gets its own HeadlessUi, so no
  // answer or failure carries over.
  struct Case {
    const char* name;
    std::optional<Answer> queued;
    Buttons buttons;
    int timeoutMs;
  } cases[] = {
      {"Yes to an OK/Cancel box", Answer::Yes, Buttons::OkCancel, 0},
      {"TimedOut for a box that stays", Answer::TimedOut, Buttons::Ok, 0},
      {"nothing queued for a question", std::nullopt, Buttons::YesNo, 0},
  };
  for (auto& c : cases) {
    HeadlessUi ui;
    if (c.queued) ui.answer(*c.queued);
    EXPECT_THROW(ui.messageBox(box("?", c.buttons, Icon::None, c.timeoutMs)), ScriptError) << c.name;
    EXPECT_EQ(ui.takeFailures().size(), 1u) << c.name;
  }
  HeadlessUi strict;
  strict.okBoxesAnswerThemselves = false;
  EXPECT_THROW(strict.messageBox(box("Hotovo")), ScriptError);
  EXPECT_EQ(strict.takeFailures().size(), 1u);
}

TEST(HeadlessWaitWindows, EveryTextAndStateIsRecorded) {
  HeadlessUi ui;
  {
    auto w = ui.waitWindow("Načítám data");
    EXPECT_FALSE(w->visible());
    w->show();
    w->setText("Odesílám...");
    EXPECT_TRUE(w->visible());
    ASSERT_EQ(ui.waitWindows().size(), 1u);
    EXPECT_TRUE(ui.waitWindows()[0].open);
  }
  ui.notice("Chyba vyhledání");
  // The window went away with the block above, but its record stays, with the opening text as its
  // first entry.
  auto rec = ui.waitWindows().at(0);
  EXPECT_EQ(rec.texts, (std::vector<std::string>{"Načítám data", "Odesílám..."}));
  EXPECT_EQ(rec.text(), "Odesílám...");
  EXPECT_EQ(rec.shown, 1);
  EXPECT_FALSE(rec.open);
  EXPECT_EQ(ui.notices(), (std::vector<std::string>{"Chyba vyhledání"}));
}

TEST(HeadlessForms, TypingAndPickingEnableTheRunButtonAndTheRunHidesTheDialog) {
  HeadlessUi ui;
  PeriodDialog dlg(ui);
  // Starts as true, so the expectation below holds only if the check step ran and found the button
  // disabled.
  bool runEnabledAfterFirstDate = true;
  // The button goes from disabled (one date) to enabled (both), back to disabled (start cleared)
  // and to enabled again. The closing click proves the last change, because a disabled button
  // would be refused.
  ui.onModal("frmPeriod")
      .check([](Form& f) { EXPECT_EQ(f.activeControl(), &f.get<Control>("cntDatumOD.txtdatum")); })
      .typeText("cntDatumOD.txtdatum", "1.1.2026")
      .check([&](Form& f) { runEnabledAfterFirstDate = f.get<CommandButton>("cmdVypocet").Enabled; })
      .chooseDate("cntDatumDO", Date::ymd(2026, 1, 31))
      .type("cntDatumOD.txtdatum", Value(""))  // cleared again: disabled
      .check([](Form& f) { EXPECT_FALSE(f.get<CommandButton>("cmdVypocet").Enabled); })
      .typeText("cntDatumOD.txtdatum", "02.01.2026")
      .click("cmdVypocet");
  dlg.show(ui);
  EXPECT_FALSE(runEnabledAfterFirstDate);
  EXPECT_FALSE(dlg.Visible);
  EXPECT_TRUE(dlg.exists());
  ASSERT_EQ(dlg.runs.size(), 1u);
  // The start is the date typed last, 2 January, not the 1 January typed first.
  EXPECT_EQ(dlg.runs[0], std::make_pair(Date::ymd(2026, 1, 2), Date::ymd(2026, 1, 31)));
  ASSERT_EQ(ui.waitWindows().size(), 1u);
  EXPECT_EQ(ui.waitWindows()[0].text(), "Počítám...");
  EXPECT_FALSE(ui.waitWindows()[0].open);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].box.title, "Dokončeno");
  EXPECT_EQ(ui.boxes()[0].form, "frmPeriod");
  EXPECT_EQ(ui.modalForms(), (std::vector<std::string>{"frmPeriod"}));
  EXPECT_EQ(ui.pendingScenes(), 0u);
  EXPECT_EQ(ui.activeForm(), nullptr);
}

TEST(HeadlessForms, EscPressesTheCancelButton) {
  HeadlessUi ui;
  PeriodDialog dlg(ui);
  // onModal() without a name accepts any form. With one date set the run button is still disabled;
  // Esc works through the Cancel setting of cmdExit.
  ui.onModal().typeText("cntDatumOD.txtdatum", "1.1.2026").key(Key::esc());
  dlg.show(ui);
  EXPECT_FALSE(dlg.Visible);
  EXPECT_TRUE(dlg.runs.empty());
  EXPECT_TRUE(ui.boxes().empty());
}

TEST(HeadlessForms, StepsTheUserCannotDoFailLoudly) {
  // script fills the scene, and says is a fragment of the failure it must produce. The
  // hidden-control case hides the button in a check step first; in the last case the first click
  // closes the form and leaves the second over.
  struct Case {
    const char* name;
    std::function<void(ModalScript&)> script;
    const char* says;
  } cases[] = {
      {"a click on the disabled run button", [](ModalScript& s) { s.click("cmdVypocet"); }, "is disabled"},
      {"a click on a hidden control",
       [](ModalScript& s) {
         s.check([](Form& f) { f.get<Control>("cmdExit").Visible = false; }).click("cmdExit");
       },
       "is not visible"},
      {"a control that is not there", [](ModalScript& s) { s.click("cmdNothing"); }, "no control cmdNothing"},
      {"typing into a button", [](ModalScript& s) { s.type("cmdExit", Value(1)); }, "takes no typing"},
      {"a text that is no date", [](ModalScript& s) { s.typeText("cntDatumOD.txtdatum", "32.1.2026"); },
       "does not take"},
      {"the close box of a form without one", [](ModalScript& s) { s.closeBox(); }, "no close box"},
      {"the script runs out", [](ModalScript& s) { s.typeText("cntDatumOD.txtdatum", "1.1.2026"); }, "ran out"},
      {"steps left when the form closed", [](ModalScript& s) { s.click("cmdExit").click("cmdExit"); },
       "closed with steps left: click cmdExit"},
  };
  for (auto& c : cases) {
    HeadlessUi ui;
    std::vector<std::string> told;
    ui.onFailure = [&](const std::string& m) { told.push_back(m); };
    PeriodDialog dlg(ui);
    c.script(ui.onModal("frmPeriod"));
    EXPECT_THROW(dlg.show(ui), ScriptError) << c.name;
    auto failures = ui.takeFailures();
    ASSERT_EQ(failures.size(), 1u) << c.name;
    EXPECT_NE(failures[0].find(c.says), std::string::npos) << c.name << ": " << failures[0];
    EXPECT_EQ(told, failures) << c.name;
    EXPECT_FALSE(dlg.Visible) << c.name;  // the failed scene leaves the form hidden
    EXPECT_TRUE(ui.forms().empty()) << c.name;
  }
}

TEST(HeadlessForms, AModalFormNeedsItsScene) {
  HeadlessUi ui;
  PeriodDialog dlg(ui);
  // First the queue is empty, then its scene names another form. The same dialog can be shown
  // again, because the failure only hid it. Failures add up in order in the one HeadlessUi, hence
  // the two entries.
  EXPECT_THROW(dlg.show(ui), ScriptError);
  ui.onModal("frmOther").click("cmdExit");
  EXPECT_THROW(dlg.show(ui), ScriptError);
  auto failures = ui.takeFailures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[0].find("with no script"), std::string::npos);
  EXPECT_NE(failures[1].find("expects frmOther"), std::string::npos);
}

TEST(HeadlessForms, ValidKeepsTheFocusUntilTheValueIsRight) {
  HeadlessUi ui;
  Form f;
  f.setName("frmSleva");
  f.WindowType = WindowType::Modal;
  auto& pct = f.add<TextBox>("txtSleva");
  // A number here makes typeText() read "150" and "-15" as numbers.
  pct.Value = 0.0;
  auto& ok = f.add<CommandButton>("cmdUplatnit");
  int applied = 0;
  pct.Valid = [&] {
    // 150 is out of range: the box comes up and false keeps the focus in pct. -15 has the absolute
    // value 15, so Valid passes and the focus goes on to the button.
    if (std::abs(pct.Value.number()) <= 100) return true;
    // With a timeout the box answers itself, so no answer is queued; it comes up once, for 150
    // only.
    ui.messageBox(box("Hodnota mimo rozsah!", Buttons::Ok, Icon::Exclamation, 3000));
    return false;
  };
  ok.Click = [&] {
    ++applied;
    f.hide();
  };
  ui.onModal("frmSleva")
      .typeText("txtSleva", "150")
      .check([&](Form& form) { EXPECT_EQ(form.activeControl(), &pct); })
      .typeText("txtSleva", "-15")
      .check([&](Form& form) { EXPECT_EQ(form.activeControl(), &ok); })
      .click("cmdUplatnit");
  f.show(ui);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(pct.Value.number(), -15);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].answer, Answer::TimedOut);

  // A click elsewhere while the value is wrong: Valid says no again, the click never happens.
  Form g;
  g.WindowType = WindowType::Modal;
  auto& t = g.add<TextBox>("txt");
  t.Value = 0;
  // 11 is refused twice: on leaving by Tab, which the script accepts, and when the click asks for
  // the focus, which ends in the failure.
  t.Valid = [&] { return t.Value.integer() < 10; };
  auto& b = g.add<CommandButton>("cmd");
  b.Click = [&] { g.hide(); };
  ui.onModal().typeText("txt", "11").click("cmd");
  EXPECT_THROW(g.show(ui), ScriptError);
  auto failures = ui.takeFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("the focus stays in txt"), std::string::npos) << failures[0];
}

TEST(HeadlessForms, NestedModalFormsTakeTheNextScenes) {
  HeadlessUi ui;
  Form card;  // a modeless host form, the active one until the chooser opens
  card.setName("frmZakazka");
  Form chooser;
  chooser.setName("frmvybratslevu");
  chooser.WindowType = WindowType::Modal;
  // The chooser releases itself inside its own click, so runScene must notice after the step that
  // the form is gone.
  chooser.add<CommandButton>("cmdExit").Click = [&] { chooser.release(); };
  Form outer;
  outer.setName("frmOuter");
  outer.WindowType = WindowType::Modal;
  // Filled after the click on cmdOpen has returned, so it holds the forms left once the chooser
  // has closed: card and outer.
  std::vector<Form*> activeDuringInner;
  auto& open = outer.add<CommandButton>("cmdOpen");
  open.Click = [&] { chooser.show(ui); };
  outer.add<CommandButton>("cmdClose").Click = [&] { outer.hide(); };

  card.show(ui);
  EXPECT_EQ(ui.activeForm(), &card);
  // Scenes are queued in the order the forms open. The outer scene is already off the queue when
  // cmdOpen is clicked, so the chooser finds its own at the front; the outer steps then go on.
  ui.onModal("frmOuter").click("cmdOpen").check([&](Form&) { activeDuringInner = ui.forms(); }).click("cmdClose");
  ui.onModal("frmvybratslevu")
      .check([&](Form& f) {
        EXPECT_EQ(ui.activeForm(), &f);
        EXPECT_EQ(ui.forms(), (std::vector<Form*>{&card, &outer, &chooser}));
      })
      .click("cmdExit");
  outer.show(ui);
  EXPECT_FALSE(chooser.exists());
  EXPECT_EQ(activeDuringInner, (std::vector<Form*>{&card, &outer}));
  EXPECT_EQ(ui.modalForms(), (std::vector<std::string>{"frmOuter", "frmvybratslevu"}));
  EXPECT_EQ(ui.activeForm(), &card);
  card.hide();
  EXPECT_EQ(ui.activeForm(), nullptr);
  {
    // Not hidden, only destroyed at the end of the block: the stack must drop its pointer by
    // itself.
    Form gone;
    gone.show(ui);
    EXPECT_EQ(ui.activeForm(), &gone);
  }
  EXPECT_EQ(ui.activeForm(), nullptr);  // a destroyed form drops out
}

namespace {

class HeadlessGridTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the engine goes before the directory it works in.
  host::testing::TempRoot root{"hostui_headless"};
  std::unique_ptr<host::db::Engine> engine = std::make_unique<host::db::Engine>(root.path());
};

}  // namespace

// A settings form: a page frame whose first page holds a grid over a cursor
// with one check box per kind, of which the user's tick keeps only one per row;
// the last page is disabled.
TEST_F(HeadlessGridTest, AGridOverACursorOfTheFormsDataSession) {
  auto& ds = engine->session(engine->createSession());
  auto& cur = ds.createCursor("cVar_1", Layout().C("popis", 20).N("mechanicke", 1).N("karosarna", 1).N("lakovna", 1));
  for (auto [popis, m, k] : {std::tuple{"ZA Záruka", 1, 1}, std::tuple{"SE Servis", 0, 0}}) {
    cur.appendBlank();
    cur.replace({{"popis", popis}, {"mechanicke", m}, {"karosarna", k}});
  }
  cur.goTop();

  Form f;
  f.setName("frmNastaveni");
  f.WindowType = WindowType::Modal;
  f.setDataSession(&ds);
  auto& pgf = f.add<PageFrame>("pgfNastaveni");
  pgf.setPageCount(4);
  pgf.page(4).Enabled = false;
  auto& g = pgf.page(1).add<Container>("cnt_1").add<Grid>("grdVarianty");
  g.RecordSource = "cVar_1";
  g.setColumnCount(4);
  const char* fields[] = {"popis", "mechanicke", "karosarna", "lakovna"};
  for (int c = 1; c <= 4; ++c) {
    g.column(c).ControlSource = fields[c - 1];
    if (c == 1) {
      g.column(c).ReadOnly = true;
      continue;
    }
    g.column(c).Kind = Column::CellKind::CheckBox;
    g.column(c).Click = [&g, &fields, c] {
      auto* wa = g.workArea();
      // The click runs after the cell has been written: 0 means the box was just unticked and
      // nothing is to be cleared. Ticking column 4 in row 1 gives 1, 1, 1, then columns 2 and 3
      // are cleared, leaving 0, 0, 1.
      if (wa->get(fields[c - 1]).number() == 0) return;
      for (int o = 2; o <= 4; ++o)
        if (o != c) wa->replace(fields[o - 1], 0);
    };
  }
  // The focus is set here on activation, so the first check already finds the grid active.
  pgf.page(1).Activate = [&g] { g.setFocus(); };
  std::vector<int> rowsVisited;
  g.AfterRowColChange = [&](int) { rowsVisited.push_back(g.activeRow()); };
  f.add<CommandButton>("cmdSave").Click = [&] { f.release(); };

  HeadlessUi ui;
  ui.onModal("frmNastaveni")
      .check([&](Form& form) { EXPECT_EQ(form.activeControl(), &g); })  // page 1's Activate
      .check([&](Form&) {
        EXPECT_EQ(g.rowCount(), 2);
        EXPECT_EQ(g.value(1, 2), Value(1));  // loaded with two kinds, both shown
        EXPECT_EQ(g.value(1, 3), Value(1));
      })
      .tick("pgfNastaveni.Page1.cnt_1.grdVarianty", 1, 4)  // ticking a third keeps only the third
      .row("pgfNastaveni.Page1.cnt_1.grdVarianty", 2)
      .key(Key::up())
      .click("cmdSave");
  f.show(ui);
  EXPECT_FALSE(f.exists());
  // The cursor belongs to the data session, not the form, so it can be read after the form is
  // released.
  cur.go(1);
  EXPECT_EQ(cur.get("mechanicke"), Value(0));
  EXPECT_EQ(cur.get("karosarna"), Value(0));
  EXPECT_EQ(cur.get("lakovna"), Value(1));
  EXPECT_EQ(rowsVisited, (std::vector<int>{1, 2, 1}));

  // What the user cannot do with the grid and the pages.
  struct Case {
    const char* name;
    std::function<void(ModalScript&)> script;
    const char* says;
  } cases[] = {
      {"typing into the read-only column",
       [](ModalScript& s) { s.cell("pgfNastaveni.Page1.cnt_1.grdVarianty", 1, 1, Value("X")); }, "read-only"},
      {"ticking a text column", [](ModalScript& s) { s.tick("pgfNastaveni.Page1.cnt_1.grdVarianty", 1, 1); },
       "no check box"},
      {"a row that is not there", [](ModalScript& s) { s.row("pgfNastaveni.Page1.cnt_1.grdVarianty", 3); },
       "no row 3"},
      {"the disabled fourth page", [](ModalScript& s) { s.page("pgfNastaveni", 4); }, "cannot be chosen"},
      {"a grid on a page in the back",
       [](ModalScript& s) { s.page("pgfNastaveni", 2).row("pgfNastaveni.Page1.cnt_1.grdVarianty", 1); },
       "not visible"},
  };
  // A fresh form on the same cursor for each case, with two columns: a read-only text column and a
  // check box. Column 1 refuses cell() as read-only but tick() as no check box, because tick()
  // tests the kind first. Row 3 fails because the cursor has two records. The back-page case
  // switches to page 2, which succeeds, and then fails on the grid.
  for (auto& c : cases) {
    Form form2;
    form2.WindowType = WindowType::Modal;
    form2.setDataSession(&ds);
    auto& p = form2.add<PageFrame>("pgfNastaveni");
    p.setPageCount(4);
    p.page(4).Enabled = false;
    auto& g2 = p.page(1).add<Container>("cnt_1").add<Grid>("grdVarianty");
    g2.RecordSource = "cVar_1";
    g2.setColumnCount(2);
    g2.column(1).ControlSource = "popis";
    g2.column(1).ReadOnly = true;
    g2.column(2).ControlSource = "mechanicke";
    g2.column(2).Kind = Column::CellKind::CheckBox;
    HeadlessUi ui2;
    c.script(ui2.onModal());
    EXPECT_THROW(form2.show(ui2), ScriptError) << c.name;
    auto failures = ui2.takeFailures();
    ASSERT_EQ(failures.size(), 1u) << c.name;
    EXPECT_NE(failures[0].find(c.says), std::string::npos) << c.name << ": " << failures[0];
  }
}
