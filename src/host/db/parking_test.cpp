// Work areas parked for a holder: out of the session's sight, their table
// still open under its shared lock, taken back as freshly opened by the next
// opening of the table with the same options, and closed for real when the
// holder ends, at a rollback, at closeAll and before an exclusive opening.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "host/db/db.h"
#include "host/db/test_errors.h"

using namespace host::db;

namespace {

const char* const kTable = "servis\\zakazky\\aopolozky";
const char* const kOther = "servis\\zakazky\\aonotes";

class ParkingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("hostdb_park_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    engine = std::make_unique<Engine>(root);
    engine->ensureTable(kTable, Layout().C("czak", 8).I("poradi").tag("CZAK", "czak").tag("PORADI", "poradi"));
    engine->ensureTable(kOther, Layout().C("text", 10));
    auto& wa = ds().use(kTable, "fill");
    for (auto [czak, n] : {std::pair{"Z2", 1}, {"Z1", 2}, {"Z3", 3}}) wa.appendValues({Value(czak), Value(n)});
    ds().close("fill");
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(root);
  }
  DataSession& ds() { return engine->session(); }

  // Runs a step in another process on the same data root: true when it
  // ended without an error.
  bool inOtherProcess(const std::function<void(DataSession&)>& step) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int rc = 1;
      try {
        Engine child(root);
        step(child.session());
        rc = 0;
      } catch (...) {
      }
      ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  bool otherProcessOpensExclusive() {
    return inOtherProcess([](DataSession& s) { s.use(kTable, "", {.exclusive = true}); });
  }

  static inline int counter = 0;
  std::filesystem::path root;
  std::unique_ptr<Engine> engine;
};

}  // namespace

TEST_F(ParkingTest, ParkedAreaIsOutOfSightAndComesBackFreshlyOpened) {
  Parking holder(ds());
  auto& notes = ds().use(kOther, "notes");
  auto& wa = ds().use(kTable, "pol", {.area = 3});
  wa.setOrder("CZAK");
  wa.setBuffering(buffering::kTableOptimistic);
  wa.setFilter([&] { return wa["poradi"].integer() > 1; });
  wa.setRelation("poradi", "notes");
  wa.goBottom();
  ds().park("pol", holder);

  EXPECT_EQ(holder.count(), 1u);
  EXPECT_EQ(ds().aliases(), std::vector<std::string>{"NOTES"});
  EXPECT_FALSE(ds().used("pol"));
  EXPECT_EQ(errorOf([&] { ds().select("pol"); }), err::kAliasNotFound);
  EXPECT_NE(errorOf([&] { ds().queryValue(Sql("SELECT COUNT(*) FROM pol")); }), 0);
  // Its number is free for the caller.
  EXPECT_EQ(ds().use(kOther, "third", {.select = false, .area = 3}).number(), 3);
  ds().close("third");

  // Another process writes while it is parked (its shared lock lets it).
  ASSERT_TRUE(inOtherProcess([](DataSession& s) {
    auto& w = s.use(kTable);
    w.go(1);
    w.replace("czak", Value("ZX"));
    w.appendValues({Value("Z0"), Value(4)});
  }));

  auto& back = ds().use(kTable, "again", {.select = false});
  EXPECT_EQ(holder.count(), 0u);
  EXPECT_EQ(back.alias(), "AGAIN");
  EXPECT_EQ(back.number(), 2);
  EXPECT_FALSE(ds().used("pol"));
  EXPECT_EQ(&ds().area("Again"), &back);
  EXPECT_EQ(back.order(), "");
  EXPECT_FALSE(back.filter());
  EXPECT_EQ(back.buffering(), buffering::kNone);
  EXPECT_FALSE(back.hasPending());
  EXPECT_EQ(back.recno(), 1);
  EXPECT_EQ(back["czak"].text(), "ZX      ");
  EXPECT_EQ(back.recCount(), 4);
  // No relation moves the former child.
  notes.goTop();
  back.skip();
  EXPECT_EQ(notes.recno(), notes.recCount() + 1);
  EXPECT_EQ(ds().queryValue(Sql("SELECT COUNT(*) FROM again")).integer(), 4);
}

TEST_F(ParkingTest, TheTableLockStaysUntilTheHolderEnds) {
  {
    Parking holder(ds());
    ds().use(kTable, "pol");
    ds().park("pol", holder);
    EXPECT_FALSE(otherProcessOpensExclusive());
    // Taken back and parked again, for the same holder: still one lock.
    ds().use(kTable, "pol");
    ds().park("pol", holder);
    EXPECT_EQ(ds().parkedCount(), 1u);
    EXPECT_FALSE(otherProcessOpensExclusive());
  }
  EXPECT_EQ(ds().parkedCount(), 0u);
  EXPECT_TRUE(otherProcessOpensExclusive());

  Parking cleared(ds());
  ds().use(kTable, "pol");
  ds().park("pol", cleared);
  cleared.clear();
  EXPECT_TRUE(otherProcessOpensExclusive());
}

TEST_F(ParkingTest, WhatCannotBeParkedClosesForReal) {
  Parking holder(ds());
  int other = engine->createSession();
  Parking foreign(engine->session(other));
  struct Case {
    const char* what;
    std::function<void(WorkArea&)> before;
    UseOptions opts;
    bool foreignHolder;
  };
  const Case cases[] = {
      {"pending rows", [](WorkArea& wa) {
         wa.setBuffering(buffering::kTableOptimistic);
         wa.replace("czak", Value("ZZ"));
       }, {}, false},
      {"exclusive use", [](WorkArea&) {}, {.exclusive = true}, false},
      {"holder of another session", [](WorkArea&) {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& wa = ds().use(kTable, "pol", c.opts);
    c.before(wa);
    ds().park("pol", c.foreignHolder ? foreign : holder);
    EXPECT_EQ(ds().parkedCount(), 0u);
    EXPECT_FALSE(ds().used("pol"));
    EXPECT_TRUE(otherProcessOpensExclusive());
  }
  // The pending change went with the buffer.
  EXPECT_EQ(ds().use(kTable, "pol")["czak"].text(), "Z2      ");
  ds().close("pol");

  auto& cursor = ds().createCursor("cur", Layout().C("a", 2));
  cursor.appendValues({Value("x")});
  ds().park("cur", holder);
  EXPECT_EQ(ds().parkedCount(), 0u);
  EXPECT_FALSE(ds().used("cur"));

  // A record lock ends at the parking; only the table lock stays.
  auto& locked = ds().use(kTable, "pol");
  ASSERT_TRUE(locked.lock(2));
  ds().park("pol", holder);
  EXPECT_EQ(ds().parkedCount(), 1u);
  EXPECT_TRUE(inOtherProcess([](DataSession& s) {
    if (!s.use(kTable).lock(2)) throw Error(err::kFileInUse, "still locked");
  }));

  // A holder whose session ended parks nothing and ends quietly.
  auto gone = std::make_unique<Parking>(engine->session(other));
  engine->releaseSession(other);
  ds().use(kOther, "notes");
  ds().park("notes", *gone);
  EXPECT_EQ(gone->count(), 0u);
  EXPECT_EQ(ds().parkedCount(), 1u);
  gone.reset();
}

TEST_F(ParkingTest, OnlyTheSameOptionsTakeItBack) {
  Parking holder(ds());
  auto& ro = ds().use(kTable, "ro", {.readOnly = true});
  ds().park(ro.alias(), holder);
  auto& rw = ds().use(kTable, "rw");
  EXPECT_FALSE(rw.readOnly());
  EXPECT_EQ(ds().parkedCount(), 1u);
  ds().close("rw");
  EXPECT_TRUE(ds().use(kTable, "ro2", {.readOnly = true}).readOnly());
  EXPECT_EQ(ds().parkedCount(), 0u);
  ds().park("ro2", holder);

  // Another session has its own parked areas.
  int other = engine->createSession();
  ds().use(kTable, "mine");
  EXPECT_EQ(ds().parkedCount(), 1u);
  engine->session(other).use(kTable, "theirs", {.readOnly = true});
  EXPECT_EQ(ds().parkedCount(), 1u);
}

TEST_F(ParkingTest, RollbackCloseAllAndExclusiveOpeningsCloseParkedAreas) {
  struct Case {
    const char* what;
    std::function<void()> step;
  };
  const Case cases[] = {
      {"rollback", [&] {
         ds().begin();
         ds().use(kOther, "notes").appendValues({Value("n")});
         ds().rollback();
       }},
      {"close all", [&] { ds().closeAll(); }},
      {"exclusive opening here", [&] {
         EXPECT_TRUE(ds().use(kTable, "ex", {.exclusive = true}).exclusive());
         ds().close("ex");
       }},
      {"exclusive opening in another session", [&] {
         int other = engine->createSession();
         EXPECT_NO_THROW(engine->session(other).use(kTable, "ex", {.exclusive = true}));
         engine->releaseSession(other);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Parking holder(ds());
    ds().use(kTable, "pol");
    ds().park("pol", holder);
    ASSERT_EQ(holder.count(), 1u);
    c.step();
    EXPECT_EQ(holder.count(), 0u);
    EXPECT_TRUE(otherProcessOpensExclusive());
    // An opening after it opens afresh.
    EXPECT_EQ(ds().use(kTable, "pol").recCount(), 3);
    ds().close("pol");
  }
}
