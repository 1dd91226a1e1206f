// Runs of test code in processes of their own on one data root, as two
// schedulers would start jobs. The test process itself opens no database:
// each child makes its own host (makeTestHost, the clock at testNow()).
//
//   pid_t first = host::testing::runInChild(root, [] { return runJob() ? 0 : 1; });
//   EXPECT_EQ(host::testing::finishChild(first), 0);
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/session/host.h"
#include "host/testing/test_host.h"

namespace host::testing {

// Forks a child that runs `body` on its host; the body's answer is the
// child's exit code (`failed` when it throws). The child ends without
// running the destructors of the test process's objects.
inline pid_t runInChild(const std::filesystem::path& root, std::function<int()> body, bool createTables = false,
                        int failed = 13) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int code = failed;
  try {
    TestHostOptions options;
    options.clock = std::make_shared<ManualClock>(testNow());
    options.createTables = createTables;
    Host h = makeTestHost(root, options);
    HostScope scope(h);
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

// Another process holds the first row of a table locked while it changes
// `field` (onto itself, row-buffered) until the holder is released.
//
//   host::testing::RowHeldInChild held(root, host::schema::kAopozice, "bdef");
//   ASSERT_TRUE(held.ready());
//   ... the row is held ...
//   EXPECT_EQ(held.release(), 0);
class RowHeldInChild {
 public:
  RowHeldInChild(const std::filesystem::path& root, std::string path, std::string field) {
    if (::pipe(ready_) != 0 || ::pipe(done_) != 0) return;
    pid_ = runInChild(root, [&] {
      auto& theirs = host::host().session().use(path, "t");
      theirs.setBuffering(db::buffering::kRowPessimistic);
      theirs.goTop();
      theirs.replace(field, theirs[field]);
      char c = 'L';
      if (::write(ready_[1], &c, 1) != 1) return 2;
      if (::read(done_[0], &c, 1) != 1) return 3;
      return 0;
    });
  }
  ~RowHeldInChild() { release(); }
  RowHeldInChild(const RowHeldInChild&) = delete;
  RowHeldInChild& operator=(const RowHeldInChild&) = delete;

  // Waits until the row is held.
  bool ready() {
    char c = 0;
    return pid_ > 0 && ::read(ready_[0], &c, 1) == 1;
  }
  // Lets the child end; its exit code (0 when it held the row).
  int release() {
    if (pid_ <= 0) return -1;
    const int code = ::write(done_[1], "x", 1) == 1 ? finishChild(pid_) : -1;
    pid_ = 0;
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) ::close(fd);
    return code;
  }

 private:
  int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
  pid_t pid_ = 0;
};

}  // namespace host::testing
