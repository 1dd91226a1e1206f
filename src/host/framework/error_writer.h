// The framework's error writer: formats a caught error as the text that
// business objects put under their heading, and records it in the framework's
// error log.
//
//   com_zapis_error w;
//   std::string text = w.zapis_error(e, self, w.iEM_Write);
//   // "Chyba č. 12: Variable 'LCX' is not found\r\nProcedura: data_063._open_tables\r\nŘádek: 42"
//
// The log is <dataroot>/log/framework_errors.log of the installed host's
// engine, apart from goEr's errors.log, one line per error:
//   2024-03-05 06:10:00 | 12 | data_063._open_tables | 42 | 1 | data_063 | Variable 'LCX' is not found
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/db/value.h"
#include "host/session/errors.h"

namespace host::framework {

class com_zapis_error : public db::Object {
 public:
  inline static constexpr const char* kLogFileName = "framework_errors.log";
  // The mode that also records the error; 0 only formats.
  inline static constexpr int kWrite = 1;

  std::string className() const override { return "_com_zapis_error"; }

  const int iEM_Write = kWrite;

  // The error's description: number, message, procedure and line. With a mode
  // holding iEM_Write the error is also recorded in the log (with the class of
  // obj, which may be null) - except the refusal 2071 without a user value,
  // which is never recorded. A refusal with a user value takes the value's
  // text for its message and is recorded. Throws nothing: a log that cannot be
  // written is left out.
  std::string zapis_error(const ErrorInfo& e, const db::ObjectPtr& obj, int mode) const;

  // The log of the installed host; none without a host and engine.
  static std::optional<std::filesystem::path> logFile();
};

// The older error writer `zapis_error` of the library _krs_tools, used by the
// older time-attendance class; it behaves as the common one.
class krs_zapis_error : public com_zapis_error {
 public:
  std::string className() const override { return "zapis_error"; }
};

}  // namespace host::framework
