/*
 * Hands a library load to the current host's goLn, looked up at each call, so the manager keeps no
 * state.
 */
#include "host/framework/mlt_manager.h"

#include "host/session/host.h"
#include "host/session/messages.h"

namespace host::framework {

bool com_mlt_manager::load_mlt(std::string_view library) const {
  auto* h = currentHost();
  if (!h || !h->goLn) return false;
  return h->goLn->load(library);
}

}  // namespace host::framework
