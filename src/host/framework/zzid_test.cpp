#include "host/framework/zzid.h"

#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <vector>

#include "host/framework/kept_data.h"
#include "host/schema/framework.h"
#include "host/testing/host_fixture.h"

namespace host::framework {
namespace {

using namespace std::chrono_literals;

class ZzidTest : public host::testing::BareHostFixture {};

TEST_F(ZzidTest, GivesIncreasingIdsThatOutliveTheAllocator) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(host::zzid());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3}));
  auto alloc = std::make_shared<zzid>();
  EXPECT_EQ(alloc->zzid_(), 4);
  alloc.reset();
  EXPECT_EQ(host::zzid(), 5);
  // A new engine on the same data root goes on from the stored counter.
  h.engine = std::make_shared<db::Engine>(root);
  EXPECT_EQ(host::zzid(), 6);
}

TEST_F(ZzidTest, AnswersZeroWhileTheCounterIsInUseByAnother) {
  EXPECT_EQ(host::zzid(), 1);
  int other = h.engine->createSession();
  auto& ods = h.engine->session(other);
  struct Case {
    const char* what;
    std::function<void()> hold, free;
  } cases[] = {
      {"table used exclusively", [&] { ods.use(schema::kZzidTable, "citac", {.exclusive = true}); },
       [&] { ods.close("citac"); }},
      {"counter row locked", [&] {
         auto& wa = ods.use(schema::kZzidTable, "citac");
         wa.goTop();
         ASSERT_TRUE(wa.lock());
       },
       [&] { ods.close("citac"); }},
  };
  std::int64_t last = 1;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.hold();
    EXPECT_EQ(host::zzid(), 0);
    EXPECT_EQ(std::make_shared<zzid>()->zzid_(), 0);
    c.free();
    auto id = host::zzid();
    EXPECT_EQ(id, last + 1);
    last = id;
  }
  EXPECT_TRUE(ds().aliases().empty());  // the allocator leaves nothing open in the caller's session
}

// The caller's transaction holds the data file's write lock: the allocator
// must not wait for it (that would be for ever on this one thread).
TEST_F(ZzidTest, WorksInsideTheCallersTransaction) {
  schema::ensure(*h.engine, schema::kZzidTable);
  ds().begin();
  auto a = host::zzid();
  EXPECT_GT(a, 0);
  ds().end();
  EXPECT_EQ(std::make_shared<zzid>()->zzid_(), a + 1);
}

// Outside a transaction the counter commits alone: what the caller holds in
// its data session stays as it was, and the counter row stays free.
TEST_F(ZzidTest, CommitsOnlyTheCounterOfTheCallersSession) {
  schema::ensure(*h.engine, schema::kCostCentreTable);
  auto& held = ds().use(schema::kCostCentreTable, "held");
  held.appendBlank();
  ASSERT_TRUE(held.lock());
  auto& pending = ds().use(schema::kCostCentreTable, "pending");
  pending.setBuffering(db::buffering::kTableOptimistic);
  pending.appendBlank();
  const std::string current = ds().currentAlias();

  EXPECT_EQ(host::zzid(), 1);
  EXPECT_EQ(std::make_shared<zzid>()->zzid_(), 2);

  EXPECT_EQ(pending.pendingRecords().size(), 1u);  // not committed by the counter's transaction
  EXPECT_EQ(ds().currentAlias(), current);
  EXPECT_EQ(ds().aliases().size(), 2u);
  int other = h.engine->createSession();
  auto& ods = h.engine->session(other);
  auto& rows = ods.use(schema::kCostCentreTable, "rows");
  EXPECT_EQ(rows.recCount(), 1);  // only the unbuffered row is stored
  rows.goTop();
  EXPECT_TRUE(rows.lockedByOther());  // and the caller still holds its lock
  auto& counter = ods.use(schema::kZzidTable, "citac");
  counter.goTop();
  EXPECT_EQ(counter.get("zz_posl").integer(), 2);
  EXPECT_TRUE(counter.lock());  // the counter's lock went with its commit
  counter.unlock();
  h.engine->releaseSession(other);
  pending.tableRevert(db::Rows::All);
}

// While tables are kept open the counter's table waits parked between two
// ids; each id is still read from the stored counter, after another
// process's too, and the table lock goes with the last scope.
TEST_F(ZzidTest, WhileTablesAreKeptOpenTheCounterTableWaitsParked) {
  schema::ensure(*h.engine, schema::kZzidTable);
  auto inOtherProcess = [&](const std::function<bool(db::Engine&)>& step) {
    pid_t pid = ::fork();
    if (pid == 0) {
      Host child;
      child.engine = std::make_shared<db::Engine>(root);
      HostScope scope(child);
      bool ok = false;
      try {
        ok = step(*child.engine);
      } catch (...) {
      }
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  auto exclusive = [](db::Engine& e) {
    e.session().use(schema::kZzidTable, "citac", {.exclusive = true});
    return true;
  };
  {
    KeptTablesOpen kept;
    EXPECT_EQ(host::zzid(), 1);
    EXPECT_EQ(ds().parkedCount(), 1u);
    EXPECT_TRUE(ds().aliases().empty());
    EXPECT_TRUE(inOtherProcess([](db::Engine&) { return zzidRetry(15s) == 2; }));
    EXPECT_EQ(host::zzid(), 3);
    EXPECT_EQ(std::make_shared<zzid>()->zzid_(), 4);
    EXPECT_EQ(ds().parkedCount(), 1u);
    EXPECT_FALSE(inOtherProcess(exclusive));  // its table lock stands
    // Inside the caller's transaction, and rolled back with it.
    ds().begin();
    EXPECT_EQ(host::zzid(), 5);
    ds().rollback();
    EXPECT_EQ(ds().parkedCount(), 0u);
    EXPECT_EQ(host::zzid(), 5);
  }
  EXPECT_EQ(ds().parkedCount(), 0u);
  EXPECT_TRUE(inOtherProcess(exclusive));
  EXPECT_EQ(host::zzid(), 6);
}

TEST_F(ZzidTest, UniqueAcrossProcesses) {
  schema::ensure(*h.engine, schema::kZzidTable);
  constexpr int kChildren = 3, kEach = 300;
  std::vector<std::pair<pid_t, int>> children;
  for (int c = 0; c < kChildren; ++c) {
    int fd[2];
    ASSERT_EQ(::pipe(fd), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fd[0]);
      Host child;
      child.engine = std::make_shared<db::Engine>(root);
      HostScope scope(child);
      int rc = 0;
      for (int i = 0; i < kEach; ++i) {
        std::int64_t id = zzidRetry(15s);
        if (id == 0) rc = 3;
        if (::write(fd[1], &id, sizeof id) != sizeof id) rc = 4;
      }
      ::_exit(rc);
    }
    ::close(fd[1]);
    children.emplace_back(pid, fd[0]);
  }
  std::vector<std::int64_t> ids;
  for (int i = 0; i < kEach; ++i) ids.push_back(zzidRetry(15s));
  for (auto [pid, fd] : children) {
    std::int64_t id;
    while (::read(fd, &id, sizeof id) == sizeof id) ids.push_back(id);
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ASSERT_EQ(ids.size(), static_cast<std::size_t>((kChildren + 1) * kEach));
  std::set<std::int64_t> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), ids.size());
  EXPECT_GT(*unique.begin(), 0);
  EXPECT_EQ(*unique.rbegin(), static_cast<std::int64_t>(ids.size()));  // no id skipped
}

// What a caller keeps by a read mark of its other tables stays while it
// draws ids (each one a commit of its own session), also with the counter's
// table parked, and is given up once another process has drawn one.
TEST_F(ZzidTest, OwnIdsLeaveTheCallersReadMarksAnotherProcesssIdMovesThem) {
  schema::ensure(*h.engine, schema::kZzidTable);
  schema::ensure(*h.engine, schema::kCostCentreTable);
  auto mark = [&] { return *ds().readMark({schema::kCostCentreTable}); };
  for (bool parked : {false, true}) {
    SCOPED_TRACE(parked ? "counter parked" : "counter closed");
    std::optional<KeptTablesOpen> kept;
    if (parked) kept.emplace();
    ASSERT_GT(host::zzid(), 0);
    const auto before = mark();
    for (int i = 0; i < 3; ++i) ASSERT_GT(host::zzid(), 0);
    EXPECT_EQ(mark(), before);
    pid_t pid = ::fork();
    if (pid == 0) {
      Host child;
      child.engine = std::make_shared<db::Engine>(root);
      HostScope scope(child);
      ::_exit(zzidRetry(15s) > 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(mark(), before);
    const auto after = mark();
    ASSERT_GT(host::zzid(), 0);
    EXPECT_EQ(mark(), after);
  }
}

TEST_F(ZzidTest, RetryGivesUpAtItsLimit) {
  for (auto limit : {15s, 20s, 30s, 60s}) {
    SCOPED_TRACE(limit.count());
    auto start = clock->steady();
    int tries = 0;
    EXPECT_EQ(zzidRetry(limit, [&] { ++tries; return std::int64_t{0}; }), 0);
    auto waited = clock->steady() - start;
    EXPECT_GE(waited, limit);
    EXPECT_LT(waited, limit + kZzidRetryPause);
    EXPECT_EQ(tries, limit / kZzidRetryPause + 1);
  }
}

TEST_F(ZzidTest, RetryAnswersTheFirstIdOnceTheCounterIsFree) {
  int other = h.engine->createSession();
  auto& ods = h.engine->session(other);
  schema::ensure(*h.engine, schema::kZzidTable);
  ods.use(schema::kZzidTable, "citac", {.exclusive = true});
  int tries = 0;
  auto start = clock->steady();
  auto id = zzidRetry(15s, [&] {
    if (++tries == 4) ods.close("citac");
    return host::zzid();
  });
  EXPECT_EQ(id, 1);
  EXPECT_EQ(tries, 4);
  EXPECT_EQ(clock->steady() - start, 3 * kZzidRetryPause);
}

}  // namespace
}  // namespace host::framework
