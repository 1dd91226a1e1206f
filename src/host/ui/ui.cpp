#include "host/ui/ui.h"

namespace host::ui {

std::vector<Answer> answersOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return {Answer::Ok};
    case Buttons::OkCancel: return {Answer::Ok, Answer::Cancel};
    case Buttons::AbortRetryIgnore: return {Answer::Abort, Answer::Retry, Answer::Ignore};
    case Buttons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::YesNo: return {Answer::Yes, Answer::No};
    case Buttons::RetryCancel: return {Answer::Retry, Answer::Cancel};
  }
  return {Answer::Ok};
}

Answer defaultAnswer(const MessageBox& box) {
  auto answers = answersOf(box.buttons);
  std::size_t i = box.defaultButton >= 1 && static_cast<std::size_t>(box.defaultButton) <= answers.size()
                      ? static_cast<std::size_t>(box.defaultButton - 1)
                      : 0;
  return answers[i];
}

}  // namespace host::ui
