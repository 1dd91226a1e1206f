// goEr: the host's error handler. It records every error it is given in a log
// under the data root and shows it through the UI unless lPreskocDialog is set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/db/value.h"

namespace host {

class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  bool lPreskocDialog = false;

  // Records an error (the object it arose in, or null; its number, procedure,
  // line and the data session).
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

 protected:
  std::vector<Entry> entries_;
};

}  // namespace host
