// The host's form as a model: a container of controls with a caption, a
// size, its window kind (modal or not), the focus and the keys, and the
// events Init, Activate, Deactivate, QueryUnload and Destroy.
//
//   class FrmPeriod : public ui::Form {
//    public:
//     FrmPeriod() {
//       Caption = "PRISM";
//       WindowType = ui::WindowType::Modal;
//       auto& run = add<ui::CommandButton>("cmdRun");
//       run.Click = [this] { ...; hide(); };
//     }
//   };
//   FrmPeriod f;
//   f.show(ui);          // modal: returns when the form is hidden or released
//   if (f.exists()) ...  // released forms no longer exist
//
// A form is shown by a ui::Ui; the user's actions reach it through the
// user-action methods (userClick, pressKey, Control::setFocus, the controls'
// type/pick/...), which both the scripted and the Qt UI use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/ui/controls.h"
#include "host/ui/ui.h"

namespace host::ui {


enum class WindowType { Modeless = 0, Modal = 1 };

class Form : public Container {
 public:
  Form();
  ~Form() override;
  const char* baseClass() const override { return "form"; }

  std::string Caption;
  ui::WindowType WindowType = ui::WindowType::Modeless;
  bool AutoCenter = false;
  bool ControlBox = true;   // the window has its close box
  bool Closable = true;     // the close box (and Alt+F4) may close it
  bool MinButton = true, MaxButton = true;
  int BorderStyle = 3;      // 0 none, 1 fixed single, 2 fixed dialog, 3 sizable
  std::string Icon;
  bool KeyPreview = false;  // the form's KeyPress sees each key before the control does

  // Events (Init, Destroy and KeyPress are those of every control).
  std::function<void()> Activate, Deactivate;
  std::function<bool()> QueryUnload;  // the close box: false keeps the form open

  // The data session the form's grids and lists read (its own, or the caller's).
  db::DataSession* dataSession() const { return dataSession_; }
  void setDataSession(db::DataSession* ds) { dataSession_ = ds; }

  // Life cycle. init() runs the Init events once, the controls' first (a
  // control whose Init answers false is removed), then the form's; false
  // from the form's Init releases the form. show() runs init() first when it
  // has not run, makes the form visible and has the UI show it: modally
  // (returns when the form is hidden or released) or not.
  bool init();
  bool initialized() const { return initialized_; }
  void show(Ui& ui);
  void hide();
  // Destroy of the form, then of its controls; the form no longer exists.
  void release();
  bool exists() const { return !released_; }
  bool isModal() const { return WindowType == ui::WindowType::Modal; }
  // The user closes the window by its close box: QueryUnload, then release.
  // False when the form stays (no close box, not closable, or QueryUnload said no).
  bool closeBox();
  // Run by the UI when the form becomes the active window: Activate; on the
  // first activation the focus goes to the first control in Tab order and the
  // active pages of the page frames run their Activate.
  void activate();
  void deactivate();

  // Focus.
  Control* activeControl() const { return active_; }
  // Moves the focus as the host does: Valid of the control that has it (false
  // keeps it there), When of the new one (false: no move), then LostFocus and
  // GotFocus. False when the focus did not move (or the target cannot be reached).
  bool moveFocus(Control& to);
  // The Tab key: Valid of the control that has it, then the next (or
  // previous) reachable control in Tab order that takes it.
  bool focusNext(bool backwards = false);
  // Reachable controls that take the focus, in Tab order (TabStop false left out).
  std::vector<Control*> tabOrder() const;

  // The user clicks a control: it must be reachable; a control that takes
  // the focus gets it first (a refused move stops the click); then its click().
  // False when nothing was clicked.
  bool userClick(Control& c);
  // The user presses a key: the form's KeyPress first when KeyPreview is on,
  // then the KeyPress of the control with the focus; unless one of them
  // handled it, the default: Esc clicks the Cancel button, Enter the Default
  // button, Tab / Shift+Tab move the focus, Space ticks a check box with the
  // focus. True when the key was used; false leaves it to the control (typing).
  bool pressKey(Key k);
  // The buttons that Enter and Esc press (reachable ones only); null when none.
  CommandButton* defaultButton() const;
  CommandButton* cancelButton() const;

  // Every control of the form, depth first, in the order of adding.
  std::vector<Control*> allControls() const;

  // Tells the UI whether the form object still lives (forms are owned by
  // their callers; the UI keeps only plain pointers with this token).
  std::weak_ptr<const void> lifeToken() const { return life_; }

  // Change notices, for whoever shows the form: it was hidden (hide() on a
  // visible form), released or destroyed, or what it shows changed outside
  // the user's actions (a control came or went, a page was made active,
  // refresh()). A renderer brings itself up to date after each user action
  // it passes on, and on these notices in between.
  enum class Change { Content, Hidden, Released };
  using ChangeListener = std::function<void(Change)>;
  // The listener hears the notices until the answered handle goes.
  [[nodiscard]] std::shared_ptr<const void> onChange(ChangeListener listener);
  // Tells the listeners; code that changes what a shown form shows outside
  // a user action, other than by the ways above, calls it.
  void changed(Change what = Change::Content);

 private:
  friend class Container;
  friend class Control;
  void forgetFocus(const Control& removed);
  bool enter(Control& to);

  db::DataSession* dataSession_ = nullptr;
  Control* active_ = nullptr;
  bool initialized_ = false;
  bool released_ = false;
  bool activated_ = false;
  std::vector<std::weak_ptr<ChangeListener>> listeners_;
  std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

}  // namespace host::ui
