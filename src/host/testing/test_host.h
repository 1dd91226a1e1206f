// A host for a test's data root, and helpers on its tables.
//
//   host::testing::TempRoot root("prism");
//   host::testing::TestHostOptions options;
//   options.classes = reports::prism::registerPrismClasses;
//   host::Host h = host::testing::makeTestHost(root, options);
//   host::HostScope scope(h);
//   host::testing::insertRow(h.session(), "system\\sysfma_d", {{"f_id", 1}});
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "host/db/db.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/session/class_registry.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"

namespace host::testing {

// The moment the tests' clocks start at: 10.03.2026 09:15:00.
inline db::DateTime testNow() { return db::DateTime::of(db::Date::ymd(2026, 3, 10), 9, 15, 0); }

// Fields of a row: the fields not named take blank values.
using Row = std::initializer_list<std::pair<std::string_view, db::Value>>;

struct TestHostOptions {
  // The host's clock; a ManualClock at testNow() when null.
  std::shared_ptr<Clock> clock;
  // Every host table the schema knows; false: none (the test makes what it needs).
  bool createTables = true;
  // The UI; the host's default when null.
  std::shared_ptr<ui::Ui> ui;
  // Registers the classes of the libraries under test, after the
  // framework's classes and services.
  std::function<void(ClassRegistry&)> classes;
};

// The host of a data root as brandmod makes it (makeHost: the engine, goVC,
// goApp, goap), with goLn, goEr and a class registry holding the framework's
// classes and services.
inline Host makeTestHost(const std::filesystem::path& root, TestHostOptions options = {}) {
  auto classes = std::make_shared<ClassRegistry>();
  framework::registerFrameworkClasses(*classes);
  framework::registerFrameworkServices(*classes);
  if (options.classes) options.classes(*classes);
  HostParts parts;
  parts.goLn = std::make_shared<MessageLibrary>();
  parts.goEr = std::make_shared<ErrorHandler>();
  parts.ui = std::move(options.ui);
  parts.classes = classes;
  parts.clock = options.clock ? std::move(options.clock) : std::make_shared<ManualClock>(testNow());
  parts.createTables = options.createTables;
  return makeHost(root, parts);
}

// Appends one row to a table or cursor of a data session.
inline void insertRow(db::DataSession& ds, std::string_view path, Row fields) {
  auto& wa = ds.use(path, "_fixture", {.select = false});
  auto row = wa.blankBag();
  for (const auto& [name, value] : fields) row->set(name, value);
  wa.append(*row);
  ds.close("_fixture");
}

// A value of a host table read in a data session of its own (what another
// workstation would see): the field of the last row whose key field holds
// the key; null when there is none.
inline db::Value storedValue(db::Engine& engine, std::string_view path, std::string_view keyField,
                             const db::Value& key, std::string_view field) {
  int id = engine.createSession();
  auto& other = engine.session(id);
  auto& wa = other.use(path, "t");
  db::Value result;
  for (wa.goTop(); !wa.eof(); wa.skip())
    if (wa.get(keyField) == key) result = wa.get(field);
  engine.releaseSession(id);
  return result;
}

// The rows of a host table in record order, read in a data session of its
// own (what another workstation would see).
inline std::vector<db::BagPtr> storedRows(db::Engine& engine, std::string_view path) {
  int id = engine.createSession();
  auto& wa = engine.session(id).use(path, "t");
  std::vector<db::BagPtr> rows;
  for (wa.goTop(); !wa.eof(); wa.skip()) rows.push_back(wa.scatter());
  engine.releaseSession(id);
  return rows;
}

// The number of the host error that fn raises; 0 when it raises none.
inline int errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const db::Error& e) {
    return e.number();
  }
  return 0;
}

}  // namespace host::testing
