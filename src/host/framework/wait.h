// The wait window of the framework (`frmCekejte` of _krs_tools,
// `_com_frmcekejte` of _com__krs_tools) and the host's message box.
//
//   auto w = std::make_shared<framework::com_frmcekejte>();
//   w->lblCekejte.Caption = "Probíhá kontrola ID vykázaných pozicí...";
//   if (!w->Visible) w->Show();           // does not stop the caller
//   ...
//   w.reset();                            // closes the window
//
//   int a = framework::messageBox("Uložit změny?", kMbYesNo | kMbIconQuestion, "Zakázka", 5000);
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/db/value.h"
#include "host/ui/ui.h"

namespace host::framework {

class frmCekejte : public db::Object {
 public:
  frmCekejte() = default;
  ~frmCekejte() override;
  frmCekejte(const frmCekejte&) = delete;
  frmCekejte& operator=(const frmCekejte&) = delete;

  // The label's caption: assigning it changes the text of a window on screen.
  class CaptionProperty {
   public:
    explicit CaptionProperty(frmCekejte& form) : form_(form) {}
    CaptionProperty& operator=(std::string text);
    operator const std::string&() const { return text_; }
    const std::string& str() const { return text_; }

   private:
    frmCekejte& form_;
    std::string text_;
  };
  struct Label {
    explicit Label(frmCekejte& form) : Caption(form) {}
    CaptionProperty Caption;
  };
  Label lblCekejte{*this};

  // Whether the window is on screen (read-only).
  class VisibleProperty {
   public:
    explicit VisibleProperty(const frmCekejte& form) : form_(form) {}
    operator bool() const;

   private:
    const frmCekejte& form_;
  };
  VisibleProperty Visible{*this};

  // Shows the window with the caption; returns at once. Without a UI (a job
  // run by the scheduler) nothing is shown.
  void Show();
  // Closes the window (releasing the object does the same).
  void Release();

  std::string className() const override { return "frmCekejte"; }

 private:
  std::unique_ptr<ui::WaitWindow> window_;
};

class com_frmcekejte : public frmCekejte {
 public:
  std::string className() const override { return "_com_frmcekejte"; }
};

// The host's MESSAGEBOX() numbering: style = buttons + icon + default button.
inline constexpr int kMbOk = 0, kMbOkCancel = 1, kMbAbortRetryIgnore = 2, kMbYesNoCancel = 3, kMbYesNo = 4,
                     kMbRetryCancel = 5;
inline constexpr int kMbIconStop = 16, kMbIconQuestion = 32, kMbIconExclamation = 48, kMbIconInformation = 64;
inline constexpr int kMbDefault2 = 256, kMbDefault3 = 512;
// Answers.
inline constexpr int kMbTimedOut = -1, kMbAnsOk = 1, kMbAnsCancel = 2, kMbAnsAbort = 3, kMbAnsRetry = 4,
                     kMbAnsIgnore = 5, kMbAnsYes = 6, kMbAnsNo = 7;

// Shows a message box on the host's UI and answers the button pressed (1 to
// 7), or -1 when it closed itself after `timeoutMs` (0: it waits) and also
// when there is no UI to show it on, so that no question is ever answered on
// the user's behalf.
int messageBox(std::string_view text, int style = kMbOk, std::string_view title = {}, int timeoutMs = 0);

}  // namespace host::framework
