// The UI layer: the host's message boxes, wait windows and forms. Business
// code talks to this interface only; a scripted headless implementation
// serves the tests and a Qt one serves people.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace host::ui {

class Form;  // form models: see form.h

// Buttons and icons of a message box, numbered as the host's MESSAGEBOX() does.
enum class Buttons { Ok = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class Icon { None = 0, Stop = 16, Question = 32, Exclamation = 48, Information = 64 };
// Answers, numbered as the host's MESSAGEBOX() returns them; TimedOut when a
// self-closing box closed itself.
enum class Answer { TimedOut = -1, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBox {
  std::string text;
  std::string title;
  Buttons buttons = Buttons::Ok;
  Icon icon = Icon::None;
  int defaultButton = 1;                       // 1..3
  std::chrono::milliseconds timeout{0};        // 0: stays until answered
};

// The answers a box's buttons give, left to right, and the answer of its
// default button (defaultButton 1..3, the first when out of range).
std::vector<Answer> answersOf(Buttons buttons);
Answer defaultAnswer(const MessageBox& box);

// A wait window: shown without stopping the caller, closed when released.
class WaitWindow {
 public:
  virtual ~WaitWindow() = default;
  virtual void setText(const std::string& text) = 0;
  virtual void show() = 0;
  virtual bool visible() const = 0;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

class Ui {
 public:
  virtual ~Ui() = default;
  virtual Answer messageBox(const MessageBox& box) = 0;
  // Whether a person answers the boxes; false when each box answers its
  // default button at once (so asking again changes nothing).
  virtual bool attended() const { return true; }
  // A wait window with the text, not yet shown.
  virtual std::unique_ptr<WaitWindow> waitWindow(const std::string& text) = 0;
  // A transient message (the host's WAIT WINDOW without NOWAIT): returns
  // when the user presses a key or clicks.
  virtual void notice(const std::string& text) = 0;
  // Shows a form modally: returns when the form is hidden or released.
  virtual void showModal(Form& form) = 0;
  // Shows a form without stopping the caller; it counts among forms() while
  // it is visible and exists.
  virtual void show(Form& form) = 0;
  // The forms open now, oldest first, and the active one (null when none).
  virtual std::vector<Form*> forms() const = 0;
  virtual Form* activeForm() const = 0;
  // The size of the screen in pixels (forms that grow with the screen read it).
  virtual ScreenSize screenSize() const = 0;
};

}  // namespace host::ui
