// Test fixture of the session objects: a fresh Host per test on a temporary
// data root with a manual clock, the session tables created, goVC, goApp and
// goap installed.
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
#include "host/schema/customers.h"
#include "host/schema/session_tables.h"
#include "host/session/app_object.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace host::testing {

using Row = std::initializer_list<std::pair<std::string_view, db::Value>>;

// A value of a host table read in a data session of the test's own (what
// another workstation would see): the field of the last row whose key field
// holds the key; null when there is none.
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

class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("session_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    clock = std::make_shared<ManualClock>(db::DateTime::of(db::Date::ymd(2026, 3, 10), 9, 15, 0));
    h.clock = clock;
    db::EngineOptions o;
    o.clock = [c = clock] { return c->now(); };
    db::dbf::registerFileTables();
    h.engine = std::make_shared<db::Engine>(root, o);
    for (const auto& group : {schema::customerTables(), schema::sessionTables()})
      for (const auto& t : group) h.engine->ensureTable(t.path, t.layout);
    h.goVC = std::make_shared<VornCommu>();
    h.goApp = std::make_shared<AppObject>();
    h.goap = std::make_shared<VatDefaults>();
    scope = std::make_unique<HostScope>(h);
  }

  void TearDown() override {
    scope.reset();
    h = Host{};
    std::filesystem::remove_all(root);
  }

  db::DataSession& ds() { return h.engine->session(); }
  VornCommu& vc() { return *h.goVC; }

  // Appends one row to a host table (fields not named take blank values).
  void insert(std::string_view path, Row fields) {
    auto& wa = ds().use(path, "_fixture", {.select = false});
    auto row = wa.blankBag();
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }

  db::Value storedValue(std::string_view path, std::string_view keyField, const db::Value& key,
                        std::string_view field) {
    return testing::storedValue(*h.engine, path, keyField, key, field);
  }

  static inline int counter = 0;
  std::filesystem::path root;
  std::shared_ptr<ManualClock> clock;
  Host h;
  std::unique_ptr<HostScope> scope;
};

}  // namespace host::testing
