// The engine's held row: the steps that reprice one row write it once into
// the buffer at their end, seeing their own writes, and the engine's own and
// the caller's rows keep their meaning.
#include "discount/engine/written_rows.h"

#include <gtest/gtest.h>

#include "host/db/db.h"
#include "host/schema/joborders.h"
#include "host/testing/host_fixture.h"

namespace discount {
namespace {

namespace schema = host::schema;
using db::Money;
using db::Value;

class HeldRowTest : public host::testing::HostFixture {
 protected:
  // Two positions of a job order, the table buffered as the engine buffers it.
  db::WorkArea& positions() {
    insert(schema::kAopozice, {{"id", 1}, {"czak", "HR000001"}, {"bhodc", Money::fromDouble(100)}});
    insert(schema::kAopozice, {{"id", 2}, {"czak", "HR000001"}, {"bhodc", Money::fromDouble(100)}});
    auto& wa = ds().use(schema::kAopozice, "aopozice");
    wa.setBuffering(db::buffering::kTablePessimistic);
    return wa;
  }
  std::size_t field(const db::WorkArea& wa, const char* name) {
    return static_cast<std::size_t>(wa.layout().require(name));
  }
  // A value as another workstation reads it.
  double storedOf(std::int64_t id, const char* column) {
    return storedValue(schema::kAopozice, "id", Value(id), column).number();
  }
};

TEST_F(HeldRowTest, TheStepsSeeTheirWritesAndTheRowGetsTheLastOnesWhenDone) {
  auto& wa = positions();
  const std::size_t rate = field(wa, "bhodc"), percent = field(wa, "bslevc");
  WrittenRows rows;
  rows.startCall();
  HeldRow held;
  wa.goTop();
  held.start(wa);
  // The first write is in the buffer at once: the row starts to change.
  held.write(wa, rows, {{rate, Value(Money::fromDouble(200))}});
  EXPECT_EQ(wa.get(rate).money(), Money::fromDouble(200));
  EXPECT_EQ(wa.pendingRecords(), std::vector<std::int64_t>{1});
  // The later ones are held, fitted as the field stores them.
  held.write(wa, rows, {{rate, Value(Money::fromDouble(300))}, {percent, Value(10.555)}});
  EXPECT_EQ(wa.get(rate).money(), Money::fromDouble(200));
  EXPECT_EQ(held.get(wa, rate).money(), Money::fromDouble(300));
  EXPECT_EQ(held.get(wa, percent).number(), 10.56);
  // A value that does not fit fails its write whole.
  EXPECT_THROW(held.write(wa, rows, {{rate, Value(Money::fromDouble(1))}, {percent, Value(12345.0)}}), db::Error);
  EXPECT_EQ(held.get(wa, rate).money(), Money::fromDouble(300));
  // Done while the pointer stands elsewhere: the held row gets the values.
  wa.skip();
  held.finish();
  EXPECT_EQ(wa.recno(), 2);
  wa.go(1);
  EXPECT_EQ(wa.get(rate).money(), Money::fromDouble(300));
  EXPECT_EQ(wa.get(percent).number(), 10.56);
  EXPECT_EQ(held.get(wa, percent).number(), 10.56);
  // The engine's row is committed with what the steps left, and only it.
  EXPECT_EQ(storedOf(1, "bhodc"), 100.0);
  EXPECT_TRUE(rows.commit(wa));
  EXPECT_EQ(storedOf(1, "bhodc"), 300.0);
  EXPECT_EQ(storedOf(1, "bslevc"), 10.56);
  EXPECT_EQ(storedOf(2, "bhodc"), 100.0);
  EXPECT_FALSE(wa.hasPending());
}

TEST_F(HeldRowTest, ACallersPendingRowGetsBackWhatItHeldAndRowsNotHeldAreWrittenAtOnce) {
  auto& wa = positions();
  const std::size_t rate = field(wa, "bhodc"), percent = field(wa, "bslevc");
  // The caller's own edit, left pending.
  wa.go(2);
  wa.replace("bslevc", Value(7.0));
  WrittenRows rows;
  rows.startCall();
  HeldRow held;
  held.start(wa);
  held.write(wa, rows, {{percent, Value(20.0)}});
  held.write(wa, rows, {{rate, Value(Money::fromDouble(500))}, {percent, Value(30.0)}});
  held.finish();
  EXPECT_EQ(wa.get(percent).number(), 30.0);
  // With no row held, a write is in the buffer at once.
  wa.go(1);
  held.write(wa, rows, {{percent, Value(40.0)}});
  EXPECT_EQ(wa.get(percent).number(), 40.0);
  // Discarded, the engine's row is reverted and the caller's has its edit again.
  rows.discard(ds());
  EXPECT_EQ(wa.pendingRecords(), std::vector<std::int64_t>{2});
  wa.go(2);
  EXPECT_EQ(wa.get(percent).number(), 7.0);
  EXPECT_EQ(wa.get(rate).money(), Money::fromDouble(100));
}

}  // namespace
}  // namespace discount
