// The table closer: made before a method opens tables itself; when it is
// released it closes every table and cursor that came into use in its data
// session after it was made, and leaves the others open.
//
//   framework::closedf guard;                 // only when a needed table is not open yet
//   ds.use("servis\\zakazky\\aopozice");
//   ...                                      // end of the method: aopozice is closed again
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "host/db/engine.h"

namespace host::framework {

class closedf : public db::Object {
 public:
  closedf();  // in the installed host's current data session
  ~closedf() override;
  closedf(const closedf&) = delete;
  closedf& operator=(const closedf&) = delete;

  // Closes now what came after; afterwards the destructor does nothing.
  void release();
  std::string className() const override { return "closedf"; }

 private:
  std::weak_ptr<db::Engine> engine_;
  int sessionId_ = 0;
  std::set<std::pair<std::string, std::string>> before_;  // alias and table (or cursor) name
  bool released_ = false;
};

}  // namespace host::framework
