// The UI for people: Qt 6 Widgets. Message boxes are QMessageBoxes (with a
// QTimer for the self-closing ones), a wait window is a small frameless
// window, and a form model is rendered by FormView into a QDialog whose
// widgets stand where the model's Left/Top/Width/Height put them:
//
//   Label -> QLabel            TextBox -> QLineEdit      EditBox -> QPlainTextEdit
//   CommandButton -> QPushButton   CheckBox -> QCheckBox   OptionGroup -> QFrame of QRadioButtons
//   ComboBox -> QComboBox      Image -> QLabel with the picture
//   Container (and the date control) -> QFrame           PageFrame -> QTabWidget, a page per Page
//   Grid -> QTableView over the rows the grid reads from its work area
//
// The user's actions go through the model's user-action methods (Form::userClick,
// Form::pressKey, Control::setFocus, TextBox::type, Grid::selectRow, ...); after
// each one the widgets are brought up to date from the model, and the dialog
// ends when the form is hidden or released; between them the view follows the
// form's change notices (Form::onChange). The keys reach Form::pressKey
// first, so Esc and Enter press the Cancel and Default buttons as the host
// does and the dialog's own Esc handling never closes it.
//
// A QApplication must exist before a widget is made; ensureApplication()
// makes one (QT_QPA_PLATFORM=offscreen renders without a screen).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "host/ui/form.h"
#include "host/ui/form_stack.h"
#include "host/ui/ui.h"

class QDialog;
class QMessageBox;
class QWidget;

namespace host::ui::qt {

// Makes a QApplication when there is none (for the life of the process).
void ensureApplication();

// The widgets of one form model.
class FormView {
 public:
  explicit FormView(Form& form, QWidget* parent = nullptr);
  ~FormView();
  FormView(const FormView&) = delete;
  FormView& operator=(const FormView&) = delete;

  Form& form() const;
  QDialog& dialog() const;
  // The widget of a control (a grid column: the grid's table view); null when none.
  QWidget* widgetFor(const Control& c) const;
  // Brings the widgets up to date with the model (captions, values, states,
  // grid rows, pages, the focus); rebuilds them when controls came or went.
  void sync();
  // Shows the dialog without putting it on a screen, so that it can be grabbed.
  void showOffscreen();
  QImage grab();
  // Paths of the controls that the model shows (Control::shownOnForm) but
  // whose widget is missing, not visible, empty or outside its parent.
  std::vector<std::string> controlsWithoutVisibleWidget() const;
  // Runs the dialog modally: returns when the form is hidden or released.
  void exec();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

class QtUi : public Ui {
 public:
  QtUi();
  ~QtUi() override;

  Answer messageBox(const MessageBox& box) override;
  std::unique_ptr<WaitWindow> waitWindow(const std::string& text) override;
  void notice(const std::string& text) override;
  void showModal(Form& form) override;
  void show(Form& form) override;
  std::vector<Form*> forms() const override;
  Form* activeForm() const override;
  ScreenSize screenSize() const override;

 private:
  FormStack forms_;  // a modeless form's entry holds its FormView
};

// The Qt wait window behind QtUi::waitWindow, for whoever needs its widget.
class QtWaitWindow : public WaitWindow {
 public:
  explicit QtWaitWindow(const std::string& text);
  ~QtWaitWindow() override;
  void setText(const std::string& text) override;
  void show() override;
  bool visible() const override;
  QWidget& widget() const;
  std::string text() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The message box as QtUi shows it, not yet shown.
std::unique_ptr<QMessageBox> buildMessageBox(const MessageBox& box);
// The host's answer for the button a QMessageBox ended with (null: Esc or closed).
Answer answerFor(const QMessageBox& mb, const MessageBox& box);

// A form or a message box drawn into an image without showing it on a screen.
QImage renderForm(Form& form);
QImage renderMessageBox(const MessageBox& box);

}  // namespace host::ui::qt
