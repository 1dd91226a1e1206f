/*
 * Exercises the operation log on a bare host with a settable clock and a fixed COMPUTERNAME. One
 * test stores three entries and reads them back; the other goes through the states in which the
 * log is unavailable and then the arguments refused while it is available.
 */
#include "host/framework/oplog.h"

#include <cstdlib>

#include "host/schema/framework.h"
#include "host/testing/host_fixture.h"

namespace host::framework {
namespace {

class OperationLogTest : public host::testing::BareHostFixture {
 protected:
  void SetUp() override {
    BareHostFixture::SetUp();
    ::setenv("COMPUTERNAME", "DILNA-PC07", 1);
  }
  // Removes the variable again so that the computer name does not carry over into later tests of
  // the process.
  void TearDown() override {
    ::unsetenv("COMPUTERNAME");
    BareHostFixture::TearDown();
  }
  // Static, so the lambdas given to errorOf can call it without a capture; a fresh entry per call
  // lets no field carry over.
  static void write(std::int64_t oper, int tabulka, int result, std::string text, std::string user = "novak") {
    Ws_log e;
    e.id_oper = oper;
    e.logTabulka = tabulka;
    e.result = result;
    e.log = std::move(text);
    e.uzivatel = std::move(user);
    e.DO();
  }
};

TEST_F(OperationLogTest, StoresTheEntryWithItsFieldsAndTime) {
  clock->set(db::DateTime::of(db::Date::ymd(2026, 12, 21), 9, 15, 30));
  ensure(schema::kOperationLogTable);
  EXPECT_NO_THROW(vytvor_LOG("TEST"));
  write(3501, 1, 1, "OK - XML byla odeslána na vzdálený server.\r\nVerze: 0.1.0.0");
  // 9:15:30 plus 90 seconds gives the 9:17:00 expected of the second entry.
  clock->advance(std::chrono::seconds(90));
  write(3502, 1, 0, "!!! XML zakázky se nepodařilo odeslat", "dvorak");
  // With logTabulka 0 the text is dropped on writing, so the third entry must read back with an
  // empty log.
  write(3501, 0, 1, "text that a note does not keep");

  auto all = readOperationLog(*h.engine);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].idOper, 3501);
  EXPECT_EQ(all[0].logTabulka, 1);
  EXPECT_EQ(all[0].result, 1);
  EXPECT_EQ(all[0].log, "OK - XML byla odeslána na vzdálený server.\r\nVerze: 0.1.0.0");
  EXPECT_EQ(all[0].user, "novak");
  EXPECT_EQ(all[0].computer, "DILNA-PC07");
  EXPECT_EQ(all[0].time, db::DateTime::of(db::Date::ymd(2026, 12, 21), 9, 15, 30));
  EXPECT_EQ(all[1].time, db::DateTime::of(db::Date::ymd(2026, 12, 21), 9, 17, 0));
  EXPECT_EQ(all[1].result, 0);
  EXPECT_EQ(all[1].user, "dvorak");
  EXPECT_EQ(all[2].logTabulka, 0);
  EXPECT_EQ(all[2].log, "");
  EXPECT_LT(all[0].id, all[1].id);
  EXPECT_EQ(readOperationLog(*h.engine, 3502).size(), 1u);
  // Neither writing nor reading may leave a table open in the caller's session.
  EXPECT_TRUE(ds().aliases().empty());
}

TEST_F(OperationLogTest, ProbeAndEntryFailWhenTheLogIsNotAvailable) {
  using host::testing::errorOf;
  // No log table in this data root.
  EXPECT_EQ(errorOf([] { vytvor_LOG("TEST"); }), db::err::kFileNotFound);
  EXPECT_EQ(errorOf([] { write(3501, 1, 1, "x"); }), db::err::kFileNotFound);
  ensure(schema::kOperationLogTable);
  {
    // The table exists by now, so kStorage can come only from the outage; it ends with this block,
    // and the probe then passes.
    OperationLogOutage off;
    EXPECT_EQ(errorOf([] { vytvor_LOG("TEST"); }), db::err::kStorage);
    EXPECT_EQ(errorOf([] { write(3501, 1, 1, "x"); }), db::err::kStorage);
  }
  EXPECT_EQ(errorOf([] { vytvor_LOG("TEST"); }), 0);
  // The refused writes above must not have left a row behind.
  EXPECT_TRUE(readOperationLog(*h.engine).empty());
  // Only the probe is offered, and an entry needs its operation.
  EXPECT_EQ(errorOf([] { vytvor_LOG("RUN"); }), db::err::kFunctionArgument);
  EXPECT_EQ(errorOf([] { vytvor_LOG(db::Value()); }), db::err::kFunctionArgument);
  // Needs the table in place: without it the same call would fail with kFileNotFound before the id
  // is looked at.
  EXPECT_EQ(errorOf([] { write(0, 1, 1, "x"); }), db::err::kFunctionArgument);
}

}  // namespace
}  // namespace host::framework
