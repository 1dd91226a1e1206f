#include "host/framework/closedf.h"

#include "host/session/host.h"

namespace host::framework {

closedf::closedf() {
  auto& h = host();
  engine_ = h.engine;
  sessionId_ = h.dataSessionId();
  auto& ds = h.session();
  for (const auto& a : ds.aliases()) before_.emplace(a, ds.area(a).tableName());
}

closedf::~closedf() {
  try {
    release();
  } catch (...) {
  }
}

void closedf::release() {
  if (released_) return;
  released_ = true;
  auto engine = engine_.lock();
  if (!engine) return;
  db::DataSession* ds = nullptr;
  try {
    ds = &engine->session(sessionId_);
  } catch (const db::Error&) {
    return;  // the data session is gone, and its tables with it
  }
  for (const auto& a : ds->aliases())
    if (!before_.count({a, ds->area(a).tableName()})) ds->close(a);
}

}  // namespace host::framework
