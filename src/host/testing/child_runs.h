// Runs of test code in processes of their own on one data root, as two
// schedulers would start jobs. The test process itself opens no database:
// each child makes its own host (makeTestHost, the clock at testNow()).
//
//   pid_t first = host::testing::runInChild(root, [] { return runJob() ? 0 : 1; });
//   EXPECT_EQ(host::testing::finishChild(first), 0);
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace host::testing {

// Forks a child that runs `body` on its host; the body's answer is the
// child's exit code (`failed` when it throws). The child ends without
// running the destructors of the test process's objects.
pid_t runInChild(const std::filesystem::path& root, std::function<int()> body, bool createTables = false,
                 int failed = 13);

// The exit code of a child: its own, or 128 + the signal that ended it.
int finishChild(pid_t pid);

// Starts `count` children at once (each waits until all are forked) and
// answers their exit codes in ascending order.
std::vector<int> runTogether(const std::filesystem::path& root, int count, const std::function<int()>& body);

}  // namespace host::testing
