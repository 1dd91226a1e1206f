// Two workstations reserving the last pieces of one stock item at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "discount/engine/classes.h"
#include "host/testing/child_runs.h"
#include "joborder/items/reservations_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;

namespace {

class ReservationRaceTest : public ReservationFixture {};

// One workstation on the host of its process: `tries` reservations of one
// piece each. The answer is the number of calls that failed.
int workstation(int tries) {
  auto& classes = *host::host().classes;
  discount::registerEngineClasses(classes);
  registerItemClasses(classes);
  int failed = 0;
  auto res = std::make_shared<rezervace_dilu>();
  for (int i = 0; i < tries; ++i)
    if (res->_write(Value("SP000001"), Value("POSL-10"), Value(1.0), {}, Value(4)) != 1) ++failed;
  return failed;
}

TEST_F(ReservationRaceTest, TheLastTenPiecesAreReservedOnce) {
  stock(701, 4, "POSL-10", 10);
  scope.reset();
  const auto codes = host::testing::runTogether(root, 2, [] { return workstation(50); });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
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

// A reservation that waited for the stock row's lock reserves against what
// the holder left there, not against what it had read before it waited.
TEST_F(ReservationRaceTest, AfterWaitingForTheLockWhatIsStoredCounts) {
  stock(702, 4, "POSL-3", 3);
  scope.reset();
  int locked[2];
  ASSERT_EQ(::pipe(locked), 0);
  const pid_t holder = host::testing::runInChild(root, [&] {
    ::close(locked[0]);
    auto& s = host::host().session().use(host::schema::kSklad, "s");
    if (!s.locate([&] { return s.get("poloz_id").integer() == 702; }) || !s.lock()) return 1;
    if (::write(locked[1], "L", 1) != 1) return 2;
    // Meanwhile the other workstation reads the item and waits for its lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s.replace("srezer", Value(2.0));
    s.unlock();
    return 0;
  });
  const pid_t reserver = host::testing::runInChild(root, [&] {
    ::close(locked[1]);
    auto& classes = *host::host().classes;
    discount::registerEngineClasses(classes);
    registerItemClasses(classes);
    auto res = std::make_shared<rezervace_dilu>();
    char c = 0;
    if (::read(locked[0], &c, 1) != 1) return 1;
    if (res->_write(Value("SP000001"), Value("POSL-3"), Value(3.0), {}, Value(4)) != 1) return 2;
    if (!res->cErrorMessage.empty()) return 3;  // e.g. the commit refused as a change of another user
    return res->oVysledky->item(1).as<db::Bag>()->get("nRezervovano").number() == 1 ? 0 : 4;
  });
  ::close(locked[0]);
  ::close(locked[1]);
  EXPECT_EQ(host::testing::finishChild(holder), 0);
  EXPECT_EQ(host::testing::finishChild(reserver), 0);
  scope = std::make_unique<host::HostScope>(h);
  EXPECT_EQ(reservedOn(702), 3);
}

}  // namespace
