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

#include "host/db/db.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"

namespace host::testing {

// The moment the tests' clocks start at: 10.03.2026 09:15:00.
db::DateTime testNow();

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
Host makeTestHost(const std::filesystem::path& root, TestHostOptions options = {});

// Appends one row to a table or cursor of a data session.
void insertRow(db::DataSession& ds, std::string_view path, Row fields);

// A value of a host table read in a data session of its own (what another
// workstation would see): the field of the last row whose key field holds
// the key; null when there is none.
db::Value storedValue(db::Engine& engine, std::string_view path, std::string_view keyField, const db::Value& key,
                      std::string_view field);

// The number of the host error that fn raises; 0 when it raises none.
int errorOf(const std::function<void()>& fn);

}  // namespace host::testing
