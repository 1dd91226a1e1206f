// A UI without a screen, for tests: message boxes take queued answers, wait
// windows and notices are recorded, and each form shown modally plays the
// next scripted scene of user actions.
//
//   ui::HeadlessUi ui;
//   ui.answer(ui::Answer::Yes);                      // the next message box
//   ui.onModal("frmprism_davka")                     // the next modal form
//       .type("cntDatumOD.txtdatum", db::Date::ymd(2026, 1, 1))
//       .typeText("cntDatumDO.txtdatum", "31.01.2026")
//       .check([](ui::Form& f) { EXPECT_TRUE(f.get<ui::CommandButton>("cmdVypocet").Enabled); })
//       .click("cmdVypocet");                        // the dialog hides itself
//   ... run the code that shows the dialog ...
//   EXPECT_EQ(ui.boxes().at(0).box.title, "Dokončeno");
//
// A scene ends when its form is hidden or released. Whatever the user could
// not do is a script failure: a click on a control that is disabled or not
// visible, a focus that is refused, steps left when the form closed, a form
// still shown when its scene ran out, a modal form or a message box nothing
// was scripted for. A failure is recorded, handed to onFailure, and thrown as
// ScriptError (the modal form is hidden first). Failures that nobody took
// with takeFailures() abort the test process when the HeadlessUi goes away
// without an exception on its way, so that code which swallows the
// exception cannot hide them.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/db/value.h"
#include "host/ui/form.h"
#include "host/ui/form_stack.h"
#include "host/ui/ui.h"

namespace host::ui {

class ScriptError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The steps of one modal scene; paths are control paths from the form.
class ModalScript {
 public:
  // Focus into a text box (or combo box, edit box), the value typed, then
  // InteractiveChange, and the box left as by Tab (Valid; when it answers
  // false the focus stays).
  ModalScript& type(std::string path, db::Value v);
  // The same with text read as the kind of the box's value ("31.01.2026").
  ModalScript& typeText(std::string path, std::string text);
  // A click: on a button, check box, option button, or any reachable control.
  ModalScript& click(std::string path);
  ModalScript& dblClick(std::string path);
  // A key through the form's and the focused control's KeyPress and the defaults.
  ModalScript& key(Key k);
  ModalScript& focus(std::string path);
  // Option n of an option group.
  ModalScript& option(std::string path, int n);
  // Item n (1-based) or the item with this text of a combo box.
  ModalScript& pick(std::string path, int n);
  ModalScript& pick(std::string path, std::string text);
  // The tab of page n of a page frame.
  ModalScript& page(std::string path, int n);
  // A grid: moving to a row (and column), editing a cell, ticking a check-box cell.
  ModalScript& row(std::string gridPath, int row, int col = 0);
  ModalScript& cell(std::string gridPath, int row, int col, db::Value v);
  ModalScript& tick(std::string gridPath, int row, int col);
  // The button of a date control, the user picking the date in its picker.
  ModalScript& chooseDate(std::string dateControlPath, db::Date d);
  // The window's close box.
  ModalScript& closeBox();
  // Test code run at this point (assertions on the form's state).
  ModalScript& check(std::function<void(Form&)> fn);

 private:
  friend class HeadlessUi;
  struct Step {
    std::string what;  // for messages: "click cmdVypocet"
    std::function<void(Form&)> run;
  };
  ModalScript& add(std::string what, std::function<void(Form&)> run);
  std::string form_;
  std::vector<Step> steps_;
};

class HeadlessUi : public Ui {
 public:
  HeadlessUi();
  ~HeadlessUi() override;

  // Script.
  // The answer to the next message box. An answer that its buttons do not
  // offer, or TimedOut for a box that does not close itself, fails.
  HeadlessUi& answer(Answer a);
  // A box that nothing was queued for: one that closes itself answers
  // TimedOut, one with only an OK button answers OK while this is on; any
  // other fails.
  bool okBoxesAnswerThemselves = true;
  // The scene for the next form shown modally; a form name ("" for any
  // form) that the form's name or class must match.
  ModalScript& onModal(std::string formName = {});
  ScreenSize screen{1024, 768};
  std::function<void(const std::string&)> onFailure;

  // Records.
  struct BoxRecord {
    MessageBox box;
    Answer answer = Answer::Ok;
    std::string form;  // the active form when it was shown ("" for none)
  };
  const std::vector<BoxRecord>& boxes() const { return boxes_; }
  struct WaitRecord {
    std::vector<std::string> texts;  // every text it had, in order
    int shown = 0;                   // show() calls
    bool open = true;                // false once released
    const std::string& text() const { return texts.back(); }
  };
  std::vector<WaitRecord> waitWindows() const;
  const std::vector<std::string>& notices() const { return notices_; }
  // Names of the forms shown modally, in order.
  const std::vector<std::string>& modalForms() const { return modalLog_; }

  std::size_t pendingAnswers() const { return answers_.size(); }
  std::size_t pendingScenes() const { return scenes_.size(); }
  const std::vector<std::string>& failures() const { return failures_; }
  std::vector<std::string> takeFailures();

  // Ui.
  Answer messageBox(const MessageBox& box) override;
  std::unique_ptr<WaitWindow> waitWindow(const std::string& text) override;
  void notice(const std::string& text) override;
  void showModal(Form& form) override;
  void show(Form& form) override;
  std::vector<Form*> forms() const override;
  Form* activeForm() const override;
  ScreenSize screenSize() const override { return screen; }

  // Records a failure, tells onFailure and throws ScriptError.
  [[noreturn]] void fail(const std::string& message);

 private:
  void runScene(Form& form, ModalScript& scene);

  std::deque<Answer> answers_;
  std::deque<ModalScript> scenes_;
  std::vector<BoxRecord> boxes_;
  std::vector<std::shared_ptr<WaitRecord>> waits_;
  std::vector<std::string> notices_;
  std::vector<std::string> modalLog_;
  std::vector<std::string> failures_;
  FormStack forms_;
};

}  // namespace host::ui
