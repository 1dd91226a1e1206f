// Two workstations reserving the last pieces of one stock item at once.
#include <gtest/gtest.h>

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

}  // namespace
