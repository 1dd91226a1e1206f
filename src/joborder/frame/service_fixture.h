// Test fixture of the job-order services: a fresh host per test on a
// temporary data root with every known table, the framework's classes, goLn,
// goEr, a headless UI and a manual clock; helpers that put rows in place and
// read what another workstation sees.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "host/db/db.h"
#include "host/db/dbf/dbf.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/schema.h"
#include "host/session/class_registry.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "host/session/session_fixture.h"
#include "host/session/vorncommu.h"
#include "host/ui/headless.h"

namespace joborder::testing {

namespace db = host::db;
using Row = std::initializer_list<std::pair<std::string_view, db::Value>>;

class ServiceFixture : public ::testing::Test {
 protected:
  // Registers the classes a test needs besides the framework's.
  virtual void registerClasses(host::ClassRegistry&) {}

  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("joborder_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    db::dbf::registerFileTables();
    classes = std::make_shared<host::ClassRegistry>();
    host::framework::registerFrameworkClasses(*classes);
    host::framework::registerFrameworkServices(*classes);
    registerClasses(*classes);
    clock = std::make_shared<host::ManualClock>(db::DateTime::of(db::Date::ymd(2026, 3, 10), 9, 15, 0));
    ui = std::make_shared<host::ui::HeadlessUi>();
    host::HostParts parts;
    parts.goLn = std::make_shared<host::MessageLibrary>();
    parts.goEr = std::make_shared<host::ErrorHandler>();
    parts.ui = ui;
    parts.classes = classes;
    parts.clock = clock;
    parts.createTables = true;
    h = host::makeHost(root, parts);
    scope = std::make_unique<host::HostScope>(h);
  }

  void TearDown() override {
    scope.reset();
    h = host::Host{};
    std::filesystem::remove_all(root);
  }

  db::DataSession& ds() { return h.engine->session(); }
  host::VornCommu& vc() { return *h.goVC; }
  const std::vector<host::ErrorHandler::Entry>& errors() const { return h.goEr->entries(); }

  // Appends one row to a host table (fields not named take blank values),
  // stored at once.
  void insert(std::string_view path, Row fields) {
    auto& wa = ds().use(path, "_fixture", {.select = false});
    auto row = wa.blankBag();
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }

  // A value of a host table as another workstation reads it (stored rows only).
  db::Value storedValue(std::string_view path, std::string_view keyField, const db::Value& key,
                        std::string_view field) {
    return host::testing::storedValue(*h.engine, path, keyField, key, field);
  }
  // The stored rows of a table whose field holds the value (every row when
  // the field is empty), as another workstation counts them.
  int storedCount(std::string_view path, std::string_view field = {}, const db::Value& value = {}) {
    int id = h.engine->createSession();
    auto& other = h.engine->session(id);
    other.setDeletedHidden(true);
    auto& wa = other.use(path, "t");
    int n = 0;
    for (wa.goTop(); !wa.eof(); wa.skip())
      if (field.empty() || wa.get(field) == value) ++n;
    h.engine->releaseSession(id);
    return n;
  }
  // The pending rows of an alias of the test's data session (0 when it is not open).
  int pending(std::string_view alias) {
    auto* wa = ds().find(alias);
    return wa ? static_cast<int>(wa->pendingRecords().size()) : 0;
  }

  static inline int counter = 0;
  std::filesystem::path root;
  std::shared_ptr<host::ManualClock> clock;
  std::shared_ptr<host::ClassRegistry> classes;
  std::shared_ptr<host::ui::HeadlessUi> ui;
  host::Host h;
  std::unique_ptr<host::HostScope> scope;
};

}  // namespace joborder::testing
