// Test fixtures with a host of their own: a fresh data root per test, a
// manual clock at testNow() and a host on the root, installed while the test
// runs and gone, with the root, after it.
//
//   class SelectionTest : public host::testing::HostFixture {
//    protected:
//     SelectionTest() { options.classes = joborder::registerJobOrderInfoClasses; }
//   };
//   TEST_F(SelectionTest, ...) { insert(host::schema::kAozak, {{"czak", "SE000001"}}); ... }
//
// HostFixture carries the whole host of makeTestHost (every table, goVC,
// goLn, goEr, the framework's classes); BareHostFixture only the engine and
// the clock, for tests of the parts that the host is made of; SessionFixture
// the engine with the session and customer tables and the session objects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/db/db.h"
#include "host/db/dbf/dbf.h"
#include "host/schema/customers.h"
#include "host/schema/schema.h"
#include "host/schema/session_tables.h"
#include "host/session/app_object.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "host/session/vorncommu.h"
#include "host/testing/temp_root.h"
#include "host/testing/test_host.h"

namespace host::testing {

// What the fixtures share: the root, the clock, the host and helpers on them.
class HostTest : public ::testing::Test {
 public:
  static void writeFile(const std::filesystem::path& file, const std::string& content) {
    testing::writeFile(file, content);
  }
  static std::string readFile(const std::filesystem::path& file) { return testing::readFile(file); }

 protected:
  void SetUp() override {
    temp_.emplace(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name());
    root = temp_->path();
    clock = std::make_shared<ManualClock>(testNow());
    h = buildHost();
    scope = std::make_unique<HostScope>(h);
  }
  void TearDown() override {
    scope.reset();
    h = Host{};
    temp_.reset();
  }
  // The host of the fixture, on `root` with `clock`.
  virtual Host buildHost() = 0;

  db::DataSession& ds() { return h.engine->session(); }
  VornCommu& vc() { return *h.goVC; }
  // Appends one row to a table or cursor of the current data session.
  void insert(std::string_view path, Row fields) { insertRow(ds(), path, fields); }
  // A value of a host table as another workstation reads it.
  db::Value storedValue(std::string_view path, std::string_view keyField, const db::Value& key,
                        std::string_view field) {
    return testing::storedValue(*h.engine, path, keyField, key, field);
  }

  std::filesystem::path root;
  std::shared_ptr<ManualClock> clock;
  Host h;
  std::unique_ptr<HostScope> scope;

 private:
  std::optional<TempRoot> temp_;
};

class HostFixture : public HostTest {
 public:
  // The same host on a root of the test's own (for another process on the
  // same data root, say), with the clock given.
  static Host makeTestHost(const std::filesystem::path& root, std::shared_ptr<Clock> clock, bool createTables) {
    TestHostOptions o;
    o.clock = std::move(clock);
    o.createTables = createTables;
    return testing::makeTestHost(root, o);
  }

 protected:
  // How the host is made; a fixture changes it before SetUp (its clock is
  // the fixture's own).
  TestHostOptions options;

  Host buildHost() override {
    TestHostOptions o = options;
    o.clock = clock;
    return testing::makeTestHost(root, o);
  }
};

class BareHostFixture : public HostTest {
 protected:
  Host buildHost() override {
    Host b;
    b.clock = clock;
    db::EngineOptions o;
    o.clock = [c = clock] { return c->now(); };
    b.engine = std::make_shared<db::Engine>(root, o);
    return b;
  }
  // Creates a host table of the schema.
  void ensure(std::string_view table) { schema::ensure(*h.engine, table); }
};

class SessionFixture : public BareHostFixture {
 protected:
  Host buildHost() override {
    db::dbf::registerFileTables();
    Host b = BareHostFixture::buildHost();
    for (const auto& group : {schema::customerTables(), schema::sessionTables()})
      for (const auto& t : group) b.engine->ensureTable(t.path, t.layout);
    b.goVC = std::make_shared<VornCommu>();
    b.goApp = std::make_shared<AppObject>();
    b.goap = std::make_shared<VatDefaults>();
    return b;
  }
};

}  // namespace host::testing
