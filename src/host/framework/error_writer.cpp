/*
 * Turns a caught error into a three-line description and, when asked, one line in the log.
 * zapis_error completes the text before it touches the log, so a failure while recording loses the
 * record but not the description. Both the log's place and the session number in its line come
 * from the installed host.
 */
#include "host/framework/error_writer.h"

#include "host/session/host.h"
#include "host/session/log_file.h"

namespace host::framework {

namespace {

// The message an error is described by: a refusal's user value stands for it.
std::string messageOf(const ErrorInfo& e) {
  // An empty user value falls through to the error's own message, so such a refusal still has a
  // description.
  if (isRefusal(e) && !e.userValue.empty()) return e.userValue.toString();
  return e.message;
}

int currentDataSession() {
  auto* h = currentHost();
  if (!h || !h->engine) return 0;
  try {
    return h->dataSessionId();
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::optional<std::filesystem::path> com_zapis_error::logFile() {
  auto folder = logFolder();
  if (!folder) return std::nullopt;
  return *folder / kLogFileName;
}

std::string com_zapis_error::zapis_error(const ErrorInfo& e, const db::ObjectPtr& obj, int mode) const {
  std::string message = messageOf(e);
  std::string text;
  try {
    text = "Chyba č. " + std::to_string(e.number) + ": " + message;
    text += kCrLf;
    text += "Procedura: " + e.procedure;
    text += kCrLf;
    text += "Řádek: " + std::to_string(e.line);

    // The mode is tested as a bit mask: 1 and 3 record, 0 and 2 only format.
    bool record = (mode & iEM_Write) != 0 && !(isRefusal(e) && e.userValue.empty());
    if (record) {
      if (auto file = logFile()) {
        std::string cls = obj ? obj->className() : std::string();
        appendLogLine(*file, logTimestamp() + " | " + std::to_string(e.number) + " | " + oneLine(e.procedure) +
                                 " | " + std::to_string(e.line) + " | " + std::to_string(currentDataSession()) +
                                 " | " + oneLine(cls) + " | " + oneLine(message));
      }
    }
  } catch (...) {
    // Formatting an error must not raise another.
  }
  return text;
}

}  // namespace host::framework
