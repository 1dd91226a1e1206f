/*
 * Takes an error handed over by a trap, keeps it as an entry in memory, appends it to the log and
 * then shows it in a message box. Handle runs the steps in that order, so a failing log or UI
 * cannot lose the entry. handleQuietly wraps one Handle call on the installed host's goEr with the
 * dialog switched off.
 */
#include "host/session/error_handler.h"

#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/log_file.h"
#include "host/ui/ui.h"

namespace host {

std::string ErrorHandler::dialogText(const Entry& e) {
  std::string t = "Chyba č. " + std::to_string(e.number) + ": " + e.message;
  t += "\r\nProcedura: " + e.procedure;
  t += "\r\nŘádek: " + std::to_string(e.line);
  if (!e.objectClass.empty()) t += "\r\nObjekt: " + e.objectClass;
  return t;
}

std::string ErrorHandler::logLine(const Entry& e) {
  // The text fields go through oneLine, since a line break in any of them would split the record
  // and break the rule of one line per error.
  return logTimestamp() + " | " + std::to_string(e.number) + " | " + oneLine(e.procedure) + " | " +
         std::to_string(e.line) + " | " + std::to_string(e.dataSession) + " | " + oneLine(e.objectClass) + " | " +
         oneLine(e.message);
}

std::optional<std::filesystem::path> ErrorHandler::logFile() {
  auto folder = logFolder();
  // Without a log folder the result is empty, and Handle then skips the log but still shows the
  // box.
  if (!folder) return std::nullopt;
  return *folder / kLogFileName;
}

void ErrorHandler::Handle(const db::ObjectPtr& obj, int errorNumber, std::string_view procedure, int line,
                          int dataSession, std::string_view message) {
  try {
    Entry e;
    e.objectClass = obj ? obj->className() : std::string();
    e.number = errorNumber;
    e.procedure = std::string(procedure);
    e.line = line;
    e.dataSession = dataSession;
    e.message = std::string(message);
    entries_.push_back(e);

    if (auto file = logFile()) appendLogLine(*file, logLine(e));

    auto* h = currentHost();
    if (!lPreskocDialog && h && h->ui) {
      ui::MessageBox box;
      box.text = dialogText(e);
      box.title = kDialogTitle;
      box.buttons = ui::Buttons::Ok;
      box.icon = ui::Icon::Stop;
      // Set on the stored entry, as e is a separate copy, and before the call: the flag stays true
      // even if messageBox throws.
      entries_.back().shown = true;
      h->ui->messageBox(box);
    }
  } catch (...) {
    // The handler is the last resort of every trap: nothing leaves it.
  }
}

void handleQuietly(const db::ObjectPtr& obj, const ErrorInfo& e, bool restore) {
  auto* h = currentHost();
  if (!h || !h->goEr) return;
  int session = 0;
  try {
    // If the session cannot be read, the error is still recorded, with session 0.
    if (h->engine) session = h->dataSessionId();
  } catch (...) {
  }
  const bool saved = h->goEr->lPreskocDialog;
  h->goEr->lPreskocDialog = true;
  h->goEr->Handle(obj, e.number, e.procedure, e.line, session, e.message);
  h->goEr->lPreskocDialog = restore ? saved : false;
}

}  // namespace host
