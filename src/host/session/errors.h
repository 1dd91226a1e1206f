// The host's error object, the refusal (user error 2071) and the texts that
// every business object builds from a caught error.
#pragma once

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

#include "host/db/value.h"

namespace host {

inline constexpr int kRefusal = 2071;
// The host's number of an error that the program did not raise with a number
// of its own (a failure inside the program or a library: std::exception and
// anything else), and of a failed allocation.
inline constexpr int kInternalError = 1098;
inline constexpr int kOutOfMemory = 43;
// The message of a refusal raised without a text.
inline constexpr const char* kRefusalMessage = "User thrown error";

// What a trap catches: number, message, procedure, line and the user value
// that a raised user error carries.
struct ErrorInfo {
  int number = 0;
  std::string message;
  std::string procedure;
  int line = 0;
  db::Value userValue;
};

// An error raised on purpose with a number of its own (the host's ERROR n),
// among them the refusal: a failed check ends its step with user error 2071.
class HostError : public std::runtime_error {
 public:
  HostError(ErrorInfo info) : std::runtime_error(info.message), info_(std::move(info)) {}
  const ErrorInfo& info() const { return info_; }
  int number() const { return info_.number; }

 private:
  ErrorInfo info_;
};

// Raises the refusal (user error 2071), optionally with a user value.
[[noreturn]] void refuse(db::Value userValue = {}, std::source_location where = std::source_location::current());
// Raises a numbered error of the program's own.
[[noreturn]] void raise(int number, const std::string& message,
                        std::source_location where = std::source_location::current());

// The error object of a caught exception; the procedure and line are those
// of the place that raised it when known (a HostError), else of the trap. A
// db::Error keeps its number and message; std::bad_alloc is kOutOfMemory; any
// other std::exception, and anything else thrown, is kInternalError with the
// exception's text.
ErrorInfo caught(std::exception_ptr e, std::source_location trap = std::source_location::current());
inline bool isRefusal(const ErrorInfo& e) { return e.number == kRefusal; }

// The host's name of a procedure: "Class.method" from a C++ function name,
// without namespaces ("host::frame::data_063::_open_tables" gives
// "data_063._open_tables"; a constructor gives "Class.init", a destructor
// "Class.destroy"); a free function gives its name. A lambda counts as the
// function it is written in.
std::string procedureName(const std::source_location& where);
// Makes a namespace known to procedureName, so that it is left out of names
// (the program's own namespaces are known already).
void addProgramNamespace(std::string name);

// "Konflikt:" CR LF "P: " procedure CR LF "L: " line CR LF "E: " number " - " message.
std::string conflictText(const ErrorInfo& e);

// The line break of the host's texts.
inline constexpr const char* kCrLf = "\r\n";

}  // namespace host
