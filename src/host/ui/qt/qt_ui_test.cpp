/*
 * Runs the Qt UI on the offscreen platform and compares widgets with the models behind them.
 * Message boxes and wait windows are tested directly; forms are tested either through a FormView
 * that the test holds, or through Form::show with a QtUi. Modal calls block, so the user's part in
 * those tests is queued with a zero timer beforehand and runs inside the dialog's own event loop,
 * with a second timer closing a dialog that would otherwise hang. Some tests also save the drawn
 * form as a PNG in the test output directory.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "host/db/db.h"
#include "host/testing/temp_root.h"
#include "host/ui/grid_list.h"
#include "host/ui/qt/qt_ui.h"

using namespace host::ui;
using host::db::Date;
using host::db::Layout;
using host::db::Value;
namespace hq = host::ui::qt;

namespace {

// The base of the tests here. The one application made for the suite serves them all, since Qt
// allows a single application object per process.
class QtUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // also when run outside ctest
    hq::ensureApplication();
  }
};

// Pixels that are clearly darker than the window's background: drawn text.
int darkPixels(const QImage& img) {
  // qGray runs from 0 (black) to 255 (white), so the limit of 100 leaves out light backgrounds and
  // the paler edge pixels of smoothed letters.
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 100) ++n;
  return n;
}

}  // namespace

TEST_F(QtUiTest, ASelfClosingMessageBoxAnswersTimedOut) {
  hq::QtUi ui;
  MessageBox box;
  box.text = "Hodnota mimo rozsah!   ";
  box.title = "Upozornění...";
  box.icon = Icon::Exclamation;
  box.timeout = std::chrono::milliseconds(150);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ui.messageBox(box), Answer::TimedOut);
  auto took = std::chrono::steady_clock::now() - start;
  // Ten milliseconds below the timeout leave room for timer and clock granularity; the upper bound
  // is generous so that a slow machine does not fail the test.
  EXPECT_GE(took, std::chrono::milliseconds(140));
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST_F(QtUiTest, MessageBoxButtonsMapToTheHostsAnswers) {
  // Written out a second time on purpose of comparison: the mapping in qt_ui.cpp is local to that
  // file, and a wrong pair there shows up as a difference here.
  auto standard = [](Answer a) {
    switch (a) {
      case Answer::Ok: return QMessageBox::Ok;
      case Answer::Cancel: return QMessageBox::Cancel;
      case Answer::Abort: return QMessageBox::Abort;
      case Answer::Retry: return QMessageBox::Retry;
      case Answer::Ignore: return QMessageBox::Ignore;
      case Answer::Yes: return QMessageBox::Yes;
      case Answer::No: return QMessageBox::No;
      default: return QMessageBox::NoButton;
    }
  };
  // defaultButton counts from 1, so 2 of YesNo is No. The 9 lies outside the three buttons of
  // AbortRetryIgnore and is expected to fall back to the first, Abort.
  struct Case {
    Buttons buttons;
    int defaultButton;
    Answer defaultIs;   // the answer of the default button
    Answer closedIs;    // closed without a button
    Answer clicked;     // the button pressed while the box runs
  } cases[] = {
      {Buttons::YesNo, 2, Answer::No, Answer::Yes, Answer::No},
      {Buttons::YesNoCancel, 3, Answer::Cancel, Answer::Cancel, Answer::Yes},
      {Buttons::AbortRetryIgnore, 9, Answer::Abort, Answer::Abort, Answer::Ignore},
      {Buttons::OkCancel, 1, Answer::Ok, Answer::Cancel, Answer::Cancel},
  };
  for (auto& c : cases) {
    MessageBox box;
    box.text = "Řádek 1\r\nŘádek 2";
    box.buttons = c.buttons;
    box.icon = Icon::Question;
    box.defaultButton = c.defaultButton;
    auto mb = hq::buildMessageBox(box);
    // The CR LF of the host's text must arrive as a single LF, or Qt would be given a stray
    // carriage return.
    EXPECT_EQ(mb->text(), "Řádek 1\nŘádek 2");
    EXPECT_EQ(mb->icon(), QMessageBox::Question);
    EXPECT_EQ(mb->buttons().size(), static_cast<qsizetype>(answersOf(c.buttons).size()));
    EXPECT_EQ(mb->standardButton(mb->defaultButton()), standard(c.defaultIs));
    // The box has not run yet, so it has no clicked button and the fallback of answerFor is what
    // is tested: Yes for YesNo, Cancel wherever Cancel is offered.
    EXPECT_EQ(hq::answerFor(*mb, box), c.closedIs);
    QAbstractButton* target = mb->button(standard(c.clicked));
    ASSERT_NE(target, nullptr);
    // Queued before exec(), which blocks; the click is delivered once the box's event loop runs,
    // and it ends that loop.
    QTimer::singleShot(0, mb.get(), [target] { target->click(); });
    mb->exec();
    EXPECT_EQ(hq::answerFor(*mb, box), c.clicked);
  }
  // Drawn without running, so nothing has to close it. More than 20 dark pixels show that
  // something was painted and not just an empty background.
  QImage img = hq::renderMessageBox(MessageBox{"Nelze pokračovat", "Chyba", Buttons::Ok, Icon::Stop, 1, {}});
  EXPECT_GT(img.width(), 50);
  EXPECT_GT(darkPixels(img), 20);
}

TEST_F(QtUiTest, AWaitWindowShowsItsText) {
  hq::QtUi ui;
  auto w = ui.waitWindow("Probíhá výpočet...");
  EXPECT_FALSE(w->visible());
  w->show();
  EXPECT_TRUE(w->visible());
  // The reference form of dynamic_cast throws if waitWindow() returns another kind of window,
  // which fails the test at this point.
  auto& qw = dynamic_cast<hq::QtWaitWindow&>(*w);
  EXPECT_EQ(qw.text(), "Probíhá výpočet...");
  auto* label = qw.widget().findChild<QLabel*>("lblCekejte");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  QImage before = qw.widget().grab().toImage();
  // Cut down to the label so that the frame's dark border cannot pass for text. The label is a
  // direct child of the frame, so its geometry fits the grabbed picture.
  QImage labelArea = before.copy(label->geometry());
  EXPECT_GT(darkPixels(labelArea), 20);  // the text is drawn
  w->setText("Odesílám");
  EXPECT_EQ(label->text(), "Odesílám");
  // The picture must differ after setText(): the new text is painted and the frame takes a new
  // size.
  EXPECT_NE(qw.widget().grab().toImage(), before);
  w.reset();
}

namespace {

// A small form with one control of each kind, laid out by hand.
struct SampleForm : Form {
  // The constructor only describes the model; no widget exists until a FormView is made. Tests
  // depend on several values here, such as the 460 by 330 size, the date, the disabled second page
  // and the Cancel button.
  SampleForm() {
    setName("frmSample");
    Caption = "Ukázka";
    Width = 460;
    Height = 330;
    auto& lbl = add<Label>("lblNadpis");
    lbl.Caption = "Období";
    lbl.Left = 10, lbl.Top = 10, lbl.Width = 200, lbl.Height = 20;
    auto& txt = add<TextBox>("txtKod");
    txt.Value = "AB123";
    txt.Left = 10, txt.Top = 35, txt.Width = 120, txt.Height = 23;
    auto& dc = add<DateControl>("cntDatumOD");
    dc.Left = 140, dc.Top = 35;
    dc.setValue(Date::ymd(2026, 1, 31));
    auto& chk = add<CheckBox>("chkVse");
    chk.Caption = "Vše";
    chk.Value = 1;
    chk.Left = 260, chk.Top = 35, chk.Width = 80, chk.Height = 23;
    auto& opg = add<OptionGroup>("opgTyp");
    opg.setButtonCount(2);
    opg.BorderWidth = 1;
    opg.Value = 2;
    opg.Left = 350, opg.Top = 10, opg.Width = 100, opg.Height = 54;
    auto& cbo = add<ComboBox>("cboSklad");
    cbo.RowSourceType = ComboBox::SourceType::Values;
    cbo.RowSource = "Hlavní,Dílna";
    // Must be one of the comma-separated entries of RowSource for the box to have something to
    // select.
    cbo.Value = "Dílna";
    cbo.Left = 10, cbo.Top = 70, cbo.Width = 120, cbo.Height = 23;
    auto& edt = add<EditBox>("edtPoznamka");
    edt.Value = "Poznámka";
    edt.Left = 140, edt.Top = 70, edt.Width = 200, edt.Height = 40;
    auto& pgf = add<PageFrame>("pgf");
    pgf.setPageCount(2);
    pgf.page(1).Caption = "Varianty";
    pgf.page(2).Caption = "Ostatní";
    // Kept disabled so that the tests can check both the greyed tab and the refusal to switch to
    // it.
    pgf.page(2).Enabled = false;
    pgf.Left = 10, pgf.Top = 120, pgf.Width = 440, pgf.Height = 160;
    auto& grd = pgf.page(1).add<Grid>("grdVarianty");
    grd.Left = 5, grd.Top = 5, grd.Width = 420, grd.Height = 110;
    // Only a name at this point: QtFormTest::SetUp creates the cursor later and hands the form the
    // session in which it is found.
    grd.RecordSource = "cVar_1";
    grd.setColumnCount(2);
    grd.column(1).ControlSource = "popis";
    grd.column(1).Header1.Caption = "Varianta";
    grd.column(1).Width = 250;
    grd.column(1).ReadOnly = true;
    grd.column(2).ControlSource = "mechanicke";
    // The field is numeric; this makes the view offer it as a check state, with 1 read as checked.
    grd.column(2).Kind = Column::CellKind::CheckBox;
    grd.column(2).Width = 60;
    auto& ok = add<CommandButton>("cmdSave");
    ok.Caption = "  Uložit";
    ok.Left = 250, ok.Top = 290, ok.Width = 95, ok.Height = 28;
    auto& exit = add<CommandButton>("cmdExit");
    exit.Caption = "    Storno";
    // Makes Esc press this button. Its Click hides the form without releasing it, so the form
    // still exists after the dialog has ended.
    exit.Cancel = true;
    exit.Left = 355, exit.Top = 290, exit.Width = 95, exit.Height = 28;
    exit.Click = [this] { hide(); };
  }
};

class QtFormTest : public QtUiTest {
 protected:
  void SetUp() override {
    // The name and both field names must match the grid's RecordSource and ControlSource in
    // SampleForm.
    auto& cur = engine->session().createCursor("cVar_1", Layout().C("popis", 30).N("mechanicke", 1));
    for (auto [p, m] : {std::pair{"ZA Záruka", 1}, std::pair{"SE Servis", 0}, std::pair{"IN Interní", 0}}) {
      cur.appendBlank();
      cur.replace({{"popis", p}, {"mechanicke", m}});
    }
    cur.goTop();
    // Done after the cursor exists and before a test makes a view, so the grid has its rows the
    // first time it is drawn.
    form.setDataSession(&engine->session());
  }
  host::testing::TempRoot root{"hostui_qt"};
  std::unique_ptr<host::db::Engine> engine = std::make_unique<host::db::Engine>(root.path());
  // Declared last and therefore destroyed first, as it holds a pointer to the engine's session.
  SampleForm form;
};

}  // namespace

TEST_F(QtFormTest, EveryControlHasAVisibleWidgetAndTheFormRendersToAPng) {
  // QtUi sets this itself when it shows a form; a test that makes its own FormView has to do it by
  // hand.
  form.Visible = true;
  hq::FormView view(form);
  view.showOffscreen();
  EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
  // The widget tree carries the model's values.
  auto* txt = qobject_cast<QLineEdit*>(view.widgetFor(form.get<Control>("txtKod")));
  ASSERT_NE(txt, nullptr);
  EXPECT_EQ(txt->text(), "AB123");
  // A dotted path leads into a container: the date control is made of parts, and its text box
  // shows 31 January 2026 in day.month.year form.
  auto* date = qobject_cast<QLineEdit*>(view.widgetFor(form.get<Control>("cntDatumOD.txtdatum")));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->text(), "31.01.2026");
  EXPECT_TRUE(qobject_cast<QCheckBox*>(view.widgetFor(form.get<Control>("chkVse")))->isChecked());
  auto* tabs = qobject_cast<QTabWidget*>(view.widgetFor(form.get<Control>("pgf")));
  ASSERT_NE(tabs, nullptr);
  // Tabs count from 0 and model pages from 1, so tab 1 is page(2), the disabled one.
  EXPECT_FALSE(tabs->isTabEnabled(1));
  auto* table = qobject_cast<QTableView*>(view.widgetFor(form.get<Control>("pgf.Page1.grdVarianty")));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->model()->rowCount(), 3);
  EXPECT_EQ(table->model()->index(0, 0).data().toString().trimmed(), "ZA Záruka");
  // Column 1 here is the model's column(2), and the first record has mechanicke = 1, so the cell
  // must be checked.
  EXPECT_EQ(table->model()->index(0, 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "Varianta");

  QImage img = view.grab();
  // The picture is measured in device pixels: at a ratio of 2 it would be 920 by 660 for the same
  // form.
  EXPECT_EQ(img.size(), QSize(460, 330) * img.devicePixelRatio());
  std::filesystem::path png = std::filesystem::path(BRANDMOD_TEST_OUTPUT_DIR) / "sample_form.png";
  ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);

  // A control the model hides, or puts outside its parent, has no visible widget.
  form.get<Control>("chkVse").Visible = false;
  // Far beyond the form's width of 460, so the text box stays visible in the model while its
  // widget lies outside the parent.
  form.get<Control>("txtKod").Left = 2000;
  // Plain assignments to the model do not touch the widgets at once, so the view is synchronised
  // before it is examined.
  view.sync();
  EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{"txtKod"});  // chkVse is hidden in the model too
  EXPECT_FALSE(view.widgetFor(form.get<Control>("chkVse"))->isVisible());
}

TEST_F(QtFormTest, UserActionsReachTheModelAndTheDialogEndsWithTheForm) {
  hq::QtUi ui;
  int saved = 0;
  auto& save = form.get<CommandButton>("cmdSave");
  // Starts disabled, so finding it enabled later proves that the typed keys reached the model and
  // ran InteractiveChange.
  save.Enabled = false;
  save.Click = [&] { ++saved; };
  auto& txt = form.get<TextBox>("txtKod");
  txt.InteractiveChange = [&] { save.Enabled = !txt.Value.text().empty(); };
  form.WindowType = WindowType::Modal;
  bool checked = false;
  // form.show() below does not return until the dialog ends, so this must be queued first; it runs
  // as soon as the modal loop turns.
  QTimer::singleShot(0, [&] {
    QWidget* dlg = QApplication::activeModalWidget();
    ASSERT_NE(dlg, nullptr);
    auto* saveButton = dlg->findChild<QPushButton*>("cmdSave");
    auto* edit = dlg->findChild<QLineEdit*>("txtKod");
    ASSERT_TRUE(saveButton && edit);
    // Doubles as proof that the lambda got this far: a failing ASSERT inside it returns from the
    // lambda only, and the test would go on.
    checked = !saveButton->isEnabled();
    edit->setFocus();
    // With the old text selected, the first typed key replaces AB123, so the result is XY and not
    // AB123XY.
    edit->selectAll();
    for (char ch : {'X', 'Y'}) {  // typed keys pass the form's key handling on to the line edit
      // The key code is worked out from the letter: 'X' - 'A' is 23, and Key_A + 23 is Key_X. The
      // text argument is what the line edit inserts.
      QKeyEvent key(QEvent::KeyPress, Qt::Key_A + (ch - 'A'), Qt::NoModifier, QString(ch));
      QApplication::sendEvent(edit, &key);
    }
    EXPECT_EQ(txt.Value, Value("XY"));
    EXPECT_TRUE(saveButton->isEnabled());
    saveButton->click();
    auto* tabs = dlg->findChild<QTabWidget*>("pgf");
    tabs->setCurrentIndex(1);  // the disabled page: refused
    // The model still names page 1, so the refusal holds there and not just in the tab widget.
    EXPECT_EQ(form.get<PageFrame>("pgf").activePage(), 1);
    // Esc presses the Cancel button, which hides the form and ends the dialog.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the focused widget, as a real key would be; if nothing has the focus, the dialog
    // itself receives it.
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : dlg, &esc);
  });
  QTimer guard;
  guard.setSingleShot(true);
  // Ends the modal loop after five seconds if Esc did not, so a defect shows as a failed
  // expectation and not as a test that never finishes.
  guard.callOnTimeout([] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  guard.start(5000);
  form.show(ui);
  EXPECT_TRUE(checked);
  EXPECT_EQ(saved, 1);
  EXPECT_FALSE(form.Visible);
  // Hidden is not released: the model is still there to be read after the dialog is gone.
  EXPECT_TRUE(form.exists());
  EXPECT_EQ(ui.activeForm(), nullptr);
}

TEST_F(QtUiTest, AModelessFormStaysAmongTheFormsUntilCodeHidesIt) {
  hq::QtUi ui;
  Form card;
  card.setName("frmZakazka");
  card.Caption = "Zakázka";
  card.Width = 200;
  card.Height = 100;
  card.add<Label>("lblCzak").Caption = "AB000123";
  // WindowType is left at its default here and the call returns with the dialog still up, so no
  // queued timer is needed.
  card.show(ui);
  EXPECT_EQ(ui.activeForm(), &card);
  // Searches the top-level windows afresh on each call instead of keeping a pointer, because the
  // dialog may be destroyed when the form is hidden.
  auto dialogOf = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmZakazka" && qobject_cast<QDialog*>(w)) return w;
    return static_cast<QWidget*>(nullptr);
  };
  ASSERT_NE(dialogOf(), nullptr);
  EXPECT_TRUE(dialogOf()->isVisible());
  card.hide();  // not through a user action: the dialog follows the form's notice at once
  // Either outcome passes: the dialog is gone altogether, or it still exists but is no longer
  // visible.
  EXPECT_FALSE(dialogOf() && dialogOf()->isVisible());
  EXPECT_EQ(ui.activeForm(), nullptr);
  EXPECT_TRUE(ui.forms().empty());
}

TEST_F(QtFormTest, ControlsAddedAndRemovedWhileShownGetTheirWidgets) {
  form.Visible = true;
  hq::FormView view(form);
  view.showOffscreen();
  auto& page = form.get<PageFrame>("pgf").page(1);
  // After this the grid's model is gone, so the view must not go on using its widget. The page
  // itself stays, and the reference to it remains good.
  ASSERT_TRUE(page.remove("grdVarianty"));
  auto& cnt = page.add<Container>("cntSleva");
  cnt.Left = 5, cnt.Top = 5, cnt.Width = 300, cnt.Height = 60;
  auto& heading = cnt.add<Label>("lblNadpis");
  heading.Caption = "Sleva dle smlouvy";
  heading.Width = 200, heading.Height = 20;
  // Controls have come and gone, so this call has to rebuild the widgets and not just refresh
  // their values.
  view.sync();
  EXPECT_TRUE(view.dialog().isVisible());  // rebuilding keeps the dialog up
  EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
  auto* lbl = qobject_cast<QLabel*>(view.widgetFor(heading));
  ASSERT_NE(lbl, nullptr);
  EXPECT_EQ(lbl->text(), "Sleva dle smlouvy");
  // Deferred deletions are not carried out by an ordinary processEvents() outside a running event
  // loop, so they are asked for by type; until then the old table could still be found.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old widgets go
  EXPECT_EQ(view.dialog().findChild<QTableView*>(), nullptr);
}

TEST_F(QtFormTest, WhatCodeChangesBetweenTheUsersActionsReachesTheWidgets) {
  form.Visible = true;
  hq::FormView view(form);
  view.showOffscreen();
  auto& page = form.get<PageFrame>("pgf").page(1);
  auto& note = page.add<Label>("lblPozn");  // code adds a control: the view rebuilds once events run
  note.Caption = "Poznámka";
  note.Left = 5, note.Top = 200, note.Width = 150, note.Height = 20;
  // No sync() in this test: the form's change notice has to bring the view up to date by itself
  // once events are processed.
  QCoreApplication::processEvents();
  auto* lbl = qobject_cast<QLabel*>(view.widgetFor(note));
  ASSERT_NE(lbl, nullptr);
  EXPECT_EQ(lbl->text(), "Poznámka");
  note.Caption = "Změněno";  // a property: the code tells of it
  form.changed();
  QCoreApplication::processEvents();
  // Reads through the pointer fetched before the change, so a changed property must update the
  // existing label and not replace it.
  EXPECT_EQ(lbl->text(), "Změněno");
  form.release();  // the dialog ends with the form
  // Checked without processing events first: releasing the form has to close the dialog
  // immediately.
  EXPECT_FALSE(view.dialog().isVisible());
}

TEST_F(QtUiTest, AButtonMayReplaceItsOwnContainerWhileTheDialogRuns) {
  hq::QtUi ui;
  Form f;
  f.setName("frmVyber");
  f.WindowType = WindowType::Modal;
  f.Width = 300;
  f.Height = 120;
  auto& exit = f.add<CommandButton>("cmdExit");
  exit.Cancel = true;
  exit.Caption = "Konec";
  exit.Left = 200, exit.Top = 80, exit.Width = 80, exit.Height = 25;
  exit.Click = [&] { f.hide(); };
  auto& a = f.add<Container>("cntSleva");
  a.Width = 180, a.Height = 60;
  auto& swap = a.add<CommandButton>("cmdDalsi");
  swap.Caption = "Další";
  swap.Width = 80, swap.Height = 25;
  // Runs while the click on this very button is being handled, so the view has to survive the loss
  // of the control it is working for. After the remove, a and swap must not be used; the handler
  // touches only f and the controls it makes.
  swap.Click = [&] {
    f.remove("cntSleva");  // the button goes with its container
    auto& b = f.add<Container>("cntSleva");
    // A different class name under the same control name tells the new container from the old one
    // at the end of the test.
    b.setClassName("cntsleva_3");
    b.Width = 180, b.Height = 60;
    auto& l = b.add<Label>("lblNadpis");
    l.Caption = "Smlouva";
    l.Width = 100, l.Height = 20;
  };
  std::string shownAfterSwap;
  QTimer::singleShot(0, [&] {
    QWidget* dlg = QApplication::activeModalWidget();
    ASSERT_NE(dlg, nullptr);
    // Widgets inside a container carry the dotted path as object name; those placed directly on
    // the form carry the bare name.
    dlg->findChild<QPushButton*>("cntSleva.cmdDalsi")->click();
    // A second turn of the event loop gives the view time to rebuild after the click has been
    // fully handled, before the new label is looked for.
    QTimer::singleShot(0, [&, dlg] {
      if (auto* l = dlg->findChild<QLabel*>("cntSleva.lblNadpis"); l && l->isVisible())
        shownAfterSwap = l->text().toStdString();
      // Sent whether or not the label was found, so the dialog ends either way and the empty
      // string reports the failure below.
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : dlg, &esc);
    });
  });
  QTimer guard;
  guard.setSingleShot(true);
  guard.callOnTimeout([] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  guard.start(5000);
  f.show(ui);
  EXPECT_EQ(shownAfterSwap, "Smlouva");
  EXPECT_FALSE(f.Visible);
  EXPECT_EQ(f.get<Container>("cntSleva").className(), "cntsleva_3");
}

// Covers the whole path of a list: callbacks supply rows and columns, the view draws them, and a
// search made through the widgets narrows the rows and the displayed count.
TEST_F(QtUiTest, TheGridListDrawsItsBarsAndItsSearchReachesTheList) {
  host::testing::TempRoot root("hostui_qt_list");
  auto engine = std::make_shared<host::db::Engine>(root.path());
  {
    // The inner block makes the form, its list and the view go before the engine is given up at
    // the end.
    Form form;
    form.setName("frmSeznam");
    form.Width = 480;
    form.Height = 260;
    form.Visible = true;
    auto& list = form.add<com_cntgrid>("cntGrid");
    list.Move(10, 10, 460, 240);
    list.setSession(SessionRef::current(engine));
    list.cRecordSource = "cSmlouvy";
    list.cTitulek = "Vyberte smlouvu";
    // The callbacks have to be in place before zobrazit() is called. This one creates the cursor
    // under the name given in cRecordSource.
    list.napln_cursor = [&] {
      auto& cur = engine->session().createCursor("cSmlouvy", Layout().C("s_kod", 15).C("s_popis", 100));
      for (auto [kod, popis] : {std::pair{"JARO", "Jarní servisní akce"}, std::pair{"LETO", "Letní prohlídka"},
                                std::pair{"JINAK", "Jiná akce"}}) {
        cur.appendBlank();
        cur.replace({{"s_kod", kod}, {"s_popis", popis}});
      }
    };
    list.grd_nastav_sloupce = [&] {
      // The second entry of each column is a field of the cursor created above, so the two
      // callbacks must agree on these names.
      list.aSloupce = {{"Kód", "s_kod", 100, "C", "=,==,|=,$"}, {"Popis", "s_popis", 320, "C", "=,==,|=,$"}};
    };
    list.zobrazit();
    hq::FormView view(form);
    view.showOffscreen();
    EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
    for (const char* path : {"cntGrid.lblTitulek", "cntGrid.cntHledani.cboSloupec", "cntGrid.cntHledani.cboOperator",
                             "cntGrid.cntHledani.txtHledat", "cntGrid.cntHledani.cmdHledat", "cntGrid.cntPocet.lblCelkem",
                             "cntGrid.cntPocet.lblZobrazeno", "cntGrid.grdSeznam"}) {
      SCOPED_TRACE(path);
      QWidget* w = view.widgetFor(form.get<Control>(path));
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(w->isVisible());
    }
    EXPECT_EQ(qobject_cast<QLabel*>(view.widgetFor(list.lblTitulek))->text(), "Vyberte smlouvu");
    auto* table = qobject_cast<QTableView*>(view.widgetFor(list.grdSeznam));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 3);

    // The user searches through the widgets: the list and the counts follow.
    auto* text = qobject_cast<QLineEdit*>(view.widgetFor(list.txtHledat));
    text->setFocus();
    text->setText("ji");
    // setText() emits textChanged but not textEdited, which Qt keeps for the user's typing, so the
    // signal is emitted by hand.
    emit text->textEdited("ji");
    qobject_cast<QPushButton*>(view.widgetFor(list.cmdHledat))->click();
    view.sync();
    // Only the third record has "ji" in either field (JINAK, Jiná akce), and only when case is
    // ignored, so one row of three remains.
    EXPECT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->index(0, 0).data().toString().trimmed(), "JINAK");
    // The count label must follow the same search as the table; both are read after sync().
    EXPECT_EQ(qobject_cast<QLabel*>(view.widgetFor(list.lblZobrazeno))->text(), "Zobrazeno: 1");

    QImage img = view.grab();
    std::filesystem::path png = std::filesystem::path(BRANDMOD_TEST_OUTPUT_DIR) / "grid_list.png";
    ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
  }
  // Gives up the test's share of the engine while root still exists; root was declared first and
  // so is destroyed last.
  engine.reset();
}
