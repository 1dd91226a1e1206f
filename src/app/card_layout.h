// The layout of brandmod's small host forms (the customer, vehicle and
// job-order cards): a caption on the left, its field beside it, the form's
// buttons at its foot.
#pragma once

#include <functional>
#include <string>

#include "host/framework/wait.h"
#include "host/session/errors.h"
#include "host/ui/controls.h"
#include "host/ui/form.h"

namespace app::layout {

namespace ui = host::ui;

// Puts a control where the form shows it.
template <typename T>
inline T& place(T& c, int left, int top, int width, int height) {
  c.Left = left;
  c.Top = top;
  c.Width = width;
  c.Height = height;
  return c;
}

inline ui::Label& label(ui::Container& f, const char* name, const std::string& caption, int top) {
  auto& l = f.add<ui::Label>(name);
  l.Caption = caption;
  l.Left = 12;
  l.Top = top + 3;
  l.Width = 120;
  l.Height = 17;
  return l;
}

template <typename T>
inline T& field(ui::Container& f, const char* name, int top, int width = 220) {
  auto& c = f.add<T>(name);
  c.Left = 140;
  c.Top = top;
  c.Width = width;
  c.Height = 23;
  return c;
}

inline void buttons(ui::Form& f, int top, std::function<bool()> save) {
  auto& ok = f.add<ui::CommandButton>("cmdUlozit");
  ok.Caption = "Uložit";
  ok.Left = f.Width - 232;
  ok.Top = top;
  ok.Width = 105;
  ok.Height = 27;
  ok.Click = [&f, save = std::move(save)] {
    if (save()) f.hide();
  };
  auto& cancel = f.add<ui::CommandButton>("cmdStorno");
  cancel.Caption = "Storno";
  cancel.Cancel = true;
  cancel.Left = f.Width - 117;
  cancel.Top = top;
  cancel.Width = 105;
  cancel.Height = 27;
  cancel.Click = [&f] { f.hide(); };
}

inline void dialogLook(ui::Form& f, const char* caption, int height) {
  f.Caption = caption;
  f.WindowType = ui::WindowType::Modal;
  f.AutoCenter = true;
  f.BorderStyle = 2;
  f.MinButton = f.MaxButton = false;
  f.Width = 380;
  f.Height = height;
}

// A stop box with what failed and why (on a line of its own); false.
inline bool failed(const std::string& what, const std::string& why, const char* title) {
  host::framework::messageBox(what + (why.empty() ? "" : std::string(host::kCrLf) + why),
                              host::framework::kMbOk | host::framework::kMbIconStop, title);
  return false;
}

}  // namespace app::layout
