// For the engine's tests: the engine error number a call raises.
#pragma once

#include <functional>

#include "host/db/error.h"

namespace host::db {

// The number of the engine error the call raises; 0 when it raises none.
inline int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

}  // namespace host::db
