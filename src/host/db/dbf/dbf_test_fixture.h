// Test fixture of the dBASE tables: a fresh data root per test with the
// exchange folder made and a fixed clock; the exchange layouts and the files
// of a table by its stem.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/db/db.h"
#include "host/db/test_errors.h"
#include "host/db/dbf/dbf.h"
#include "host/db/dbf/test_index_reader.h"
#include "host/platform/winpath.h"
#include "host/schema/timeattendance.h"

namespace host::db::dbf::testing {

class DbfFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFileTables();
    root = std::filesystem::temp_directory_path() /
           ("dbf_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Servis" / "Free" / "TimePro");
    engine = std::make_unique<Engine>(root, options());
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(root);
  }

  static EngineOptions options() {
    EngineOptions o;
    o.clock = [] { return DateTime::of(Date::ymd(2026, 3, 10), 9, 15, 0); };
    o.busyTimeoutMs = 400;
    o.folder = [](std::string_view f) { return platform::hostPathExisting(f); };  // as the host finds folders
    return o;
  }

  DataSession& ds() { return engine->session(); }
  std::filesystem::path folder() const { return root / "Servis" / "Free" / "TimePro"; }
  std::filesystem::path dbfOf(const std::string& stem) const { return folder() / (stem + ".DBF"); }
  std::filesystem::path cdxOf(const std::string& stem) const { return folder() / (stem + ".CDX"); }

  // The layout of an exchange table by its path.
  static const Layout& layoutOf(const char* path) {
    static const auto tables = schema::timeAttendanceTables();
    for (const auto& t : tables)
      if (t.path == path) return t.layout;
    throw std::runtime_error(std::string("no exchange table ") + path);
  }
  void create(const char* path) { createTable(*engine, path, layoutOf(path)); }

  // Checks the index of a table against the table with the tests' own reader.
  std::vector<RawTag> check(const std::string& stem) { return checkIndex(dbfOf(stem), cdxOf(stem)); }

  static inline int counter = 0;
  std::filesystem::path root;
  std::unique_ptr<Engine> engine;
};

}  // namespace host::db::dbf::testing
