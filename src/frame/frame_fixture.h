// Test fixture of the module: a fresh host per test on a temporary data root
// (every known table, the framework's and the module's classes, a manual
// clock, goLn and goEr), and helpers to put rows and files in place.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "frame/module.h"
#include "host/db/db.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/schema.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "host/session/vorncommu.h"

namespace frame::testing {

using Row = std::initializer_list<std::pair<std::string_view, host::db::Value>>;

class ModuleFixture : public ::testing::Test {
 public:
  // A host on a data root with the framework's and the module's classes,
  // goLn, goEr and the clock given.
  static host::Host makeTestHost(const std::filesystem::path& root, std::shared_ptr<host::Clock> clock,
                                 bool createTables) {
    auto classes = std::make_shared<host::ClassRegistry>();
    host::framework::registerFrameworkClasses(*classes);
    host::framework::registerFrameworkServices(*classes);
    frame::registerFrameClasses(*classes);
    host::HostParts parts;
    parts.goLn = std::make_shared<host::MessageLibrary>();
    parts.goEr = std::make_shared<host::ErrorHandler>();
    parts.classes = classes;
    parts.clock = std::move(clock);
    parts.createTables = createTables;
    return host::makeHost(root, parts);
  }

  static void writeFile(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  static std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("module_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    clock = std::make_shared<host::ManualClock>(host::db::DateTime::of(host::db::Date::ymd(2026, 3, 10), 9, 15, 0));
    h = makeTestHost(root, clock, true);
    scope = std::make_unique<host::HostScope>(h);
  }

  void TearDown() override {
    scope.reset();
    h = host::Host{};
    std::filesystem::remove_all(root);
  }

  host::db::DataSession& ds() { return h.engine->session(); }
  host::VornCommu& vc() { return *h.goVC; }

  void insert(std::string_view path, Row fields) {
    auto& wa = ds().use(path, "_fixture", {.select = false});
    auto row = wa.blankBag();
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }

  static inline int counter = 0;
  std::filesystem::path root;
  std::shared_ptr<host::ManualClock> clock;
  host::Host h;
  std::unique_ptr<host::HostScope> scope;
};

// Runs of a job in processes of their own on one data root, as two
// schedulers would start them. The test process itself opens no database:
// each child makes its own host (the clock at 10.03.2026 09:15).
//
// Forks a child that runs `body` on its host; the body's answer is the
// child's exit code (`failed` when it throws).
inline pid_t runInChild(const std::filesystem::path& root, std::function<int()> body, bool createTables = false,
                        int failed = 13) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int code = failed;
  try {
    auto clock = std::make_shared<host::ManualClock>(
        host::db::DateTime::of(host::db::Date::ymd(2026, 3, 10), 9, 15, 0));
    host::Host h = ModuleFixture::makeTestHost(root, clock, createTables);
    host::HostScope scope(h);
    code = body();
  } catch (...) {
  }
  ::_exit(code);
}

// The exit code of a child: its own, or 128 + the signal that ended it.
inline int finishChild(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts `count` children at once (each waits until all are forked) and
// answers their exit codes in ascending order.
inline std::vector<int> runTogether(const std::filesystem::path& root, int count, const std::function<int()>& body) {
  int go[2];
  if (::pipe(go) != 0) return {};
  std::vector<pid_t> runs;
  for (int i = 0; i < count; ++i)
    runs.push_back(runInChild(root, [&] {
      ::close(go[1]);
      char c;
      [[maybe_unused]] auto n = ::read(go[0], &c, 1);  // until the pipe closes
      return body();
    }));
  ::close(go[0]);
  ::close(go[1]);
  std::vector<int> codes;
  for (pid_t pid : runs) codes.push_back(finishChild(pid));
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace frame::testing
