// Pieces that the benchmarks of the module's jobs share: the host they run
// on and the rows they load.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "frame/module.h"
#include "host/db/db.h"
#include "host/db/sqlite_store.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"

namespace bench {

// An empty folder of this process under the temporary folder.
inline std::filesystem::path freshRoot(const std::string& name) {
  const auto root = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root;
}

// A host on a data root with every host table, the framework's and the
// module frame's classes, goLn, goEr, the clock given (the local clock when
// null) and the classes that `more` registers.
inline host::Host benchHost(const std::filesystem::path& root, std::shared_ptr<host::Clock> clock,
                            const std::function<void(host::ClassRegistry&)>& more) {
  auto classes = std::make_shared<host::ClassRegistry>();
  host::framework::registerFrameworkClasses(*classes);
  host::framework::registerFrameworkServices(*classes);
  frame::registerFrameClasses(*classes);
  if (more) more(*classes);
  host::HostParts parts;
  parts.goLn = std::make_shared<host::MessageLibrary>();
  parts.goEr = std::make_shared<host::ErrorHandler>();
  parts.classes = classes;
  parts.clock = std::move(clock);
  parts.createTables = true;
  return host::makeHost(root, parts);
}

// A connection of its own to an engine's data file, with the engine's
// functions and collation, for the raw side of a benchmark.
inline std::unique_ptr<host::db::SqliteConn> rawConnection(const host::db::Engine& engine) {
  return std::make_unique<host::db::SqliteConn>(engine.databaseFile(), engine.options().busyTimeoutMs);
}

// One row of named fields appended to the table or cursor open under an alias.
inline void appendRow(host::db::DataSession& ds, const char* alias,
                      std::initializer_list<std::pair<std::string_view, host::db::Value>> fields) {
  auto& wa = ds.area(alias);
  auto b = wa.blankBag();
  for (const auto& [name, value] : fields) b->set(name, value);
  wa.append(*b);
}

// A prefix and a number of six digits: "S1000042".
inline std::string numbered(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
  return buf;
}

}  // namespace bench
