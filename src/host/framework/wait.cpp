#include "host/framework/wait.h"

#include "host/session/host.h"
#include "host/ui/ui.h"

namespace host::framework {

namespace {

ui::Ui* currentUi() {
  auto* h = currentHost();
  return h ? h->ui.get() : nullptr;
}

}  // namespace

frmCekejte::CaptionProperty& frmCekejte::CaptionProperty::operator=(std::string text) {
  if (text != text_) {
    text_ = std::move(text);
    if (form_.window_) form_.window_->setText(text_);
  }
  return *this;
}

frmCekejte::VisibleProperty::operator bool() const { return form_.window_ && form_.window_->visible(); }

frmCekejte::~frmCekejte() { Release(); }

void frmCekejte::Show() {
  if (!window_) {
    auto* u = currentUi();
    if (!u) return;
    window_ = u->waitWindow(lblCekejte.Caption.str());
    if (!window_) return;
  } else {
    window_->setText(lblCekejte.Caption.str());
  }
  window_->show();
}

void frmCekejte::Release() { window_.reset(); }

int messageBox(std::string_view text, int style, std::string_view title, int timeoutMs) {
  auto* u = currentUi();
  if (!u) return kMbTimedOut;
  ui::MessageBox box;
  box.text = std::string(text);
  box.title = std::string(title);
  int buttons = style & 0x0F;
  box.buttons = buttons <= kMbRetryCancel ? static_cast<ui::Buttons>(buttons) : ui::Buttons::Ok;
  switch (style & 0xF0) {
    case kMbIconStop: box.icon = ui::Icon::Stop; break;
    case kMbIconQuestion: box.icon = ui::Icon::Question; break;
    case kMbIconExclamation: box.icon = ui::Icon::Exclamation; break;
    case kMbIconInformation: box.icon = ui::Icon::Information; break;
    default: box.icon = ui::Icon::None;
  }
  int def = (style & 0xF00) >> 8;
  box.defaultButton = def >= 0 && def <= 2 ? def + 1 : 1;
  box.timeout = std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  return static_cast<int>(u->messageBox(box));
}

}  // namespace host::framework
