// Two workstations reserving the last pieces of one stock item at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "joborder/items/reservations_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;

namespace {

class ReservationRaceTest : public ReservationFixture {};

// One workstation: its own host on the data root, `tries` reservations of
// one piece each. The exit code is the number of calls that failed.
int workstation(const std::filesystem::path& root, int tries) {
  try {
    host::Host own = workstationHost(root, [](host::ClassRegistry& classes) {
      discount::registerEngineClasses(classes);
      registerItemClasses(classes);
    });
    host::HostScope scope(own);
    int failed = 0;
    auto res = std::make_shared<rezervace_dilu>();
    for (int i = 0; i < tries; ++i)
      if (res->_write(Value("SP000001"), Value("POSL-10"), Value(1.0), {}, Value(4)) != 1) ++failed;
    return failed;
  } catch (...) {
    return 100;
  }
}

TEST_F(ReservationRaceTest, TheLastTenPiecesAreReservedOnce) {
  stock(701, 4, "POSL-10", 10);
  scope.reset();
  const auto dataRoot = root;
  std::vector<pid_t> children;
  for (int n = 0; n < 2; ++n) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(workstation(dataRoot, 50));
    children.push_back(pid);
  }
  for (auto pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  scope = std::make_unique<host::HostScope>(h);
  EXPECT_EQ(reservedOn(701), 10);
  double rows = 0;
  int id = h.engine->createSession();
  auto& wa = h.engine->session(id).use(host::schema::kSkrezer, "r");
  for (wa.goTop(); !wa.eof(); wa.skip())
    if (wa.get("poloz_id").integer() == 701) rows += wa.get("skusy").number();
  h.engine->releaseSession(id);
  EXPECT_EQ(rows, 10);
}

}  // namespace
