// The forms a UI shows: the modal ones on a stack, innermost last, and the
// modeless ones beside them, oldest first. Forms are owned by their callers:
// the stack keeps plain pointers with each form's life token, so that a form
// that went, was released or is hidden counts no longer. Both UIs (the
// scripted headless one and the Qt one) keep their forms here.
//
//   auto shown = stack.pushModal(form);   // until `shown` goes
//   stack.addModeless(card, view);        // the view lives as long as the entry
//   Form* active = stack.active();
#pragma once

#include <memory>
#include <vector>

#include "host/ui/form.h"

namespace host::ui {

class FormStack {
 public:
  // Keeps a form on the modal stack while it lives.
  class Modal {
   public:
    explicit Modal(FormStack& stack) : stack_(&stack) {}
    Modal(Modal&& other) noexcept : stack_(other.stack_) { other.stack_ = nullptr; }
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;
    Modal& operator=(Modal&&) = delete;
    ~Modal();

   private:
    FormStack* stack_;
  };
  [[nodiscard]] Modal pushModal(Form& form);

  // A modeless form, with what the UI keeps for it (its view) for as long as
  // the entry lasts. An earlier entry of the same form and the entries of
  // forms no longer shown go first, and their views with them.
  void addModeless(Form& form, std::shared_ptr<void> view = nullptr);
  // Drops the entry of a form and the entries of forms no longer shown.
  void dropModeless(const Form& form);

  // The forms shown now: the modeless ones, then the modal ones, oldest first.
  std::vector<Form*> forms() const;
  // The innermost modal form shown, else the last modeless one; null when none.
  Form* active() const;

 private:
  struct Entry {
    Form* form;
    std::weak_ptr<const void> alive;
    std::shared_ptr<void> view;
    bool shown() const { return !alive.expired() && form->exists() && form->Visible; }
  };
  std::vector<Entry> modal_;
  std::vector<Entry> modeless_;
};

}  // namespace host::ui
