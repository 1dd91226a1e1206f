// The framework's message manager: loads a message library of the host
// (goLn) for the business object that created it.
#pragma once

#include <string>
#include <string_view>

#include "host/db/value.h"

namespace host::framework {

class com_mlt_manager : public db::Object {
 public:
  std::string className() const override { return "_com_mlt_manager"; }

  // Loads a library ("KRS", "COR", "TIV", "020", "106", "DBC") through the
  // installed host's goLn; false without one, or for a library it does not
  // know. Callers do not read the answer.
  bool load_mlt(std::string_view library) const;
};

}  // namespace host::framework
