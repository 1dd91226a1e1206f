// A fresh host per test on a temporary data root, with a clock that stands
// still until the test (or a retry pause) moves it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/db/db.h"
#include "host/schema/schema.h"
#include "host/session/host.h"

namespace host::framework::testing {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    root = std::filesystem::temp_directory_path() /
           ("fw_services_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    clock = std::make_shared<ManualClock>(db::DateTime::of(db::Date::ymd(2026, 12, 21), 9, 15, 30));
    h.engine = std::make_shared<db::Engine>(root);
    h.clock = clock;
    scope = std::make_unique<HostScope>(h);
  }
  void TearDown() override {
    scope.reset();
    h = Host{};
    std::filesystem::remove_all(root);
  }
  db::DataSession& ds() { return h.session(); }
  void ensure(std::string_view table) { schema::ensure(*h.engine, table); }

  std::filesystem::path root;
  Host h;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<HostScope> scope;
};

inline int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const db::Error& e) {
    return e.number();
  }
  return 0;
}

}  // namespace host::framework::testing
