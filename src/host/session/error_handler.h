// goEr: the host's error handler. It records every error it is given in a log
// under the data root and shows it through the UI unless lPreskocDialog is set.
//
// The log is <dataroot>/log/errors.log of the installed host's engine, one
// line per error:
//   2024-03-05 06:10:00 | 12 | data_063._open_tables | 42 | 1 | data_063 | Variable 'X' is not found
// (date and time of the host's clock, number, procedure, line, data session,
// class of the object, message with its line breaks written as " / ").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/value.h"

namespace host {

struct ErrorInfo;

class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  bool lPreskocDialog = false;

  inline static constexpr const char* kLogFileName = "errors.log";
  inline static constexpr const char* kDialogTitle = "Chyba programu";

  // Records an error (the object it arose in, or null; its number, procedure,
  // line and the data session): an entry, a line of the log, and a message box
  // (Stop icon, OK) unless lPreskocDialog is true or the host has no UI. Only
  // the class of the object is written, never its members. Throws nothing: a
  // log that cannot be written is left out.
  virtual void Handle(const db::ObjectPtr& obj, int errorNumber, std::string_view procedure, int line,
                      int dataSession, std::string_view message = {});

  struct Entry {
    std::string objectClass;
    int number = 0;
    std::string procedure;
    int line = 0;
    int dataSession = 0;
    std::string message;
    bool shown = false;
  };
  // The errors recorded by this handler since it was made (tests read them).
  const std::vector<Entry>& entries() const { return entries_; }

  // The log of the installed host; none without a host and engine.
  static std::optional<std::filesystem::path> logFile();
  // The text of the message box and the line of the log of an entry.
  static std::string dialogText(const Entry& e);
  static std::string logLine(const Entry& e);

 protected:
  std::vector<Entry> entries_;
};

// Records an error with the installed host's goEr without its dialog, in the
// current data session: lPreskocDialog is true for the call and afterwards
// false, or what it was when `restore` is set. Nothing without a host or goEr.
void handleQuietly(const db::ObjectPtr& obj, const ErrorInfo& e, bool restore);

}  // namespace host
