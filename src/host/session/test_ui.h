// A UI for tests of the host layer: records the message boxes it is asked to
// show and answers each with its default button.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ui/ui.h"

namespace host::testing {

class CountingUi : public ui::Ui {
 public:
  ui::Answer messageBox(const ui::MessageBox& box) override {
    boxes.push_back(box);
    if (throwOnBox) throw std::runtime_error("the screen is gone");
    return ui::Answer::Ok;
  }
  std::unique_ptr<ui::WaitWindow> waitWindow(const std::string&) override { return nullptr; }
  void notice(const std::string& text) override { notices.push_back(text); }
  void showModal(ui::Form&) override {}
  void show(ui::Form&) override {}
  std::vector<ui::Form*> forms() const override { return {}; }
  ui::Form* activeForm() const override { return nullptr; }
  ui::ScreenSize screenSize() const override { return {1280, 1024}; }

  std::vector<ui::MessageBox> boxes;
  std::vector<std::string> notices;
  bool throwOnBox = false;
};

}  // namespace host::testing
