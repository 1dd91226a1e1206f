/*
 * Keeps the shown forms in two lists and finds the active one, testing each entry when asked
 * instead of dropping it when its form hides.
 */
#include "host/ui/form_stack.h"

#include <utility>

namespace host::ui {

FormStack::Modal::~Modal() {
  // Pops whatever is last, so handles must go in the reverse order of pushModal(); a moved-from
  // one pops nothing.
  if (stack_) stack_->modal_.pop_back();
}

FormStack::Modal FormStack::pushModal(Form& form) {
  modal_.push_back({&form, form.lifeToken(), nullptr});
  return Modal(*this);
}

void FormStack::addModeless(Form& form, std::shared_ptr<void> view) {
  dropModeless(form);
  modeless_.push_back({&form, form.lifeToken(), std::move(view)});
}

void FormStack::dropModeless(const Form& form) {
  std::erase_if(modeless_, [&](const Entry& e) { return !e.shown() || e.form == &form; });
}

std::vector<Form*> FormStack::forms() const {
  std::vector<Form*> out;
  for (const auto* list : {&modeless_, &modal_})
    for (const auto& e : *list)
      if (e.shown()) out.push_back(e.form);
  return out;
}

Form* FormStack::active() const {
  for (const auto* list : {&modal_, &modeless_})
    for (auto it = list->rbegin(); it != list->rend(); ++it)
      if (it->shown()) return it->form;
  return nullptr;
}

}  // namespace host::ui
