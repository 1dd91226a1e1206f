/*
 * Runs test bodies in forked processes, each with its own host on one data root: runTogether forks
 * through runInChild, holds the children at a pipe until the last one exists, then reaps each
 * through finishChild.
 */
#include "host/testing/child_runs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "host/session/host.h"
#include "host/testing/test_host.h"

namespace host::testing {

pid_t runInChild(const std::filesystem::path& root, std::function<int()> body, bool createTables, int failed) {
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

int finishChild(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by signal 9 gives 137, one that exits with 3 gives 3.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<int> runTogether(const std::filesystem::path& root, int count, const std::function<int()>& body) {
  int go[2];
  if (::pipe(go) != 0) return {};
  std::vector<pid_t> runs;
  for (int i = 0; i < count; ++i)
    runs.push_back(runInChild(root, [&] {
      ::close(go[1]);
      // End of file needs every copy of the write end closed, so each child drops its own first.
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

}  // namespace host::testing
