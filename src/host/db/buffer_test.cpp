// Buffering, commits, transactions and locks, within one process and between
// processes on one data root.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <tuple>

#include "host/db/db.h"
#include "host/db/sqlite_store.h"
#include "host/db/text.h"

using namespace host::db;

namespace {

const char* const kTable = "servis\\zakazky\\aopozice";

Layout positions() {
  return Layout()
      .I("id").autoinc(1000)
      .C("czak", 8)
      .C("bpol", 6)
      .N("bnh", 6, 2)
      .C("bdef", 1)
      .tag("CZAK", "czak")
      .tag("CZAKBPOL", "czak+bpol");
}

// A pipe to say "I got this far" from one process to the other.
class Signal {
 public:
  Signal() {
    if (::pipe(fd_) != 0) throw std::runtime_error("pipe");
  }
  ~Signal() {
    ::close(fd_[0]);
    ::close(fd_[1]);
  }
  void post() { (void)!::write(fd_[1], "x", 1); }
  bool wait(int seconds = 20) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd_[0], &set);
    timeval tv{seconds, 0};
    if (::select(fd_[0] + 1, &set, nullptr, nullptr, &tv) <= 0) return false;
    char c;
    return ::read(fd_[0], &c, 1) == 1;
  }

 private:
  int fd_[2];
};

// Runs a function in a child process; its answer is the exit code.
pid_t child(const std::function<int()>& fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 99;
    try {
      rc = fn();
    } catch (const Error& e) {
      std::fprintf(stderr, "child: error %d %s\n", e.number(), e.what());
      rc = 100 + (e.number() % 100);
    } catch (...) {
      rc = 98;
    }
    ::_exit(rc);
  }
  return pid;
}

int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

int exitCode(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class BufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("hostdb_buf_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    engine = std::make_unique<Engine>(root);
    engine->ensureTable(kTable, positions());
    auto& wa = ds().use(kTable);
    for (const char* c : {"AB000001", "AB000002"}) {
      auto b = wa.blankBag();
      b->set("czak", c).set("bpol", "P1").set("bnh", 1.0);
      wa.append(*b);
    }
    ds().close("aopozice");
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(root);
  }
  DataSession& ds() { return engine->session(); }
  // What another user sees: a query in a session of its own.
  double storedBnh(const char* czak) {
    auto& other = engine->session(otherSession());
    return other.queryValue("SELECT bnh FROM aopozice WHERE czak = ?", {Value(czak)}).number();
  }
  int otherSession() {
    if (!other_) {
      other_ = engine->createSession();
      engine->session(other_).use(kTable);
    }
    return other_;
  }

  static inline int counter = 0;
  int other_ = 0;
  std::filesystem::path root;
  std::unique_ptr<Engine> engine;
};

}  // namespace

TEST_F(BufferTest, FiveModesChangeMoveCommitRevert) {
  struct Case {
    int mode;
    bool storedAtOnce;     // the change reaches the store when made
    bool storedOnMove;     // moving off the row stores it
  };
  for (Case c : {Case{1, true, true}, Case{2, false, true}, Case{3, false, true}, Case{4, false, false},
                 Case{5, false, false}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    auto& wa = ds().use(kTable);
    wa.setBuffering(c.mode);
    EXPECT_EQ(wa.buffering(), c.mode);
    wa.go(1);
    wa.replace("bnh", 2.5);
    EXPECT_DOUBLE_EQ(wa["bnh"].number(), 2.5);  // the work area sees its own change
    EXPECT_DOUBLE_EQ(storedBnh("AB000001"), c.storedAtOnce ? 2.5 : 1.0);
    if (c.mode > 1) {
      EXPECT_EQ(wa.fieldState("bnh"), fieldstate::kChanged);
      EXPECT_EQ(wa.fieldState("czak"), fieldstate::kUnchanged);
      EXPECT_DOUBLE_EQ(wa.oldValue("bnh").number(), 1.0);
      EXPECT_DOUBLE_EQ(wa.curValue("bnh").number(), 1.0);
    }
    wa.go(2);
    EXPECT_DOUBLE_EQ(storedBnh("AB000001"), c.storedOnMove ? 2.5 : 1.0);
    wa.replace("bnh", 3.0);
    if (c.mode >= 4) {
      EXPECT_EQ(wa.pendingRecords(), (std::vector<std::int64_t>{1, 2}));
      EXPECT_EQ(wa.tableRevert(Rows::Current), 1);  // only row 2
      EXPECT_DOUBLE_EQ(wa["bnh"].number(), 1.0);
      EXPECT_TRUE(wa.tableUpdate(Rows::All));
      EXPECT_DOUBLE_EQ(storedBnh("AB000001"), 2.5);
      EXPECT_DOUBLE_EQ(storedBnh("AB000002"), 1.0);
    } else if (c.mode > 1) {
      EXPECT_EQ(wa.tableRevert(Rows::All), 1);
      EXPECT_DOUBLE_EQ(storedBnh("AB000002"), 1.0);
    } else {
      EXPECT_EQ(wa.tableRevert(Rows::All), 0);  // nothing was buffered
      EXPECT_DOUBLE_EQ(storedBnh("AB000002"), 3.0);
    }
    // Put the rows back for the next mode.
    wa.setBuffering(1);
    wa.go(1);
    wa.replace("bnh", 1.0);
    wa.go(2);
    wa.replace("bnh", 1.0);
    ds().close("aopozice");
  }
}

TEST_F(BufferTest, PendingRowsAreSeenThroughTheAliasOnly) {
  auto& wa = ds().use(kTable);
  wa.setBuffering(buffering::kTableOptimistic);
  auto b = wa.blankBag();
  b->set("czak", "AB000000").set("bpol", "P9");
  wa.append(*b);
  EXPECT_LT(wa.recno(), 0);  // a new row has a number of its own until it is stored
  EXPECT_EQ(wa["id"].integer(), 1002);  // but its autoincrement value at once
  EXPECT_EQ(wa.fieldState("czak"), fieldstate::kAppended);
  wa.go(2);
  wa.replace("czak", "AB000009");  // moves to the end of the order
  wa.setOrder("CZAK");
  std::string seen;
  wa.scan([&] { seen += wa["czak"].text().substr(6, 2) + ","; });
  EXPECT_EQ(seen, "00,01,09,");
  wa.goBottom();
  std::string back;
  while (!wa.bof()) {
    back += wa["czak"].text().substr(6, 2) + ",";
    wa.skip(-1);
  }
  EXPECT_EQ(back, "09,01,00,");
  EXPECT_TRUE(wa.seek("AB000000"));
  EXPECT_LT(wa.recno(), 0);
  EXPECT_FALSE(wa.seek("AB000002"));  // its pending key is another now
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aopozice").integer(), 2);  // queries read stored rows
  auto& second = ds().use(kTable, "druha");
  EXPECT_FALSE(second.seek("AB000000", "CZAK"));
  // Commit gives the row its number; the autoincrement value stays.
  wa.seek("AB000000");
  EXPECT_TRUE(wa.tableUpdate(Rows::All));
  EXPECT_EQ(wa.recno(), 3);
  EXPECT_EQ(wa["id"].integer(), 1002);
  EXPECT_FALSE(wa.hasPending());
  EXPECT_TRUE(second.seek("AB000009", "CZAK"));
  // A new row reverted is gone, and the pointer with it.
  wa.appendBlank();
  EXPECT_EQ(wa.tableRevert(Rows::All), 1);
  EXPECT_TRUE(wa.eof());
  EXPECT_EQ(errorOf([&] { wa.setBuffering(1); }), 0);
}

TEST_F(BufferTest, ModeCannotChangeWithPendingRows) {
  auto& wa = ds().use(kTable);
  wa.setBuffering(5);
  wa.go(1);
  wa.replace("bnh", 4.0);
  EXPECT_EQ(errorOf([&] { wa.setBuffering(3); }), err::kBufferingMode);
  EXPECT_EQ(errorOf([&] { wa.setBuffering(9); }), err::kFunctionArgument);
}

TEST_F(BufferTest, NewHeaderAndParentLinkStayPendingTogether) {
  // A new row and a change of another row, both waiting for the caller's commit.
  auto& wa = ds().use(kTable);
  wa.setBuffering(buffering::kTableOptimistic);
  wa.setOrder("CZAK");
  auto b = wa.blankBag();
  b->set("czak", "AB000003");
  wa.append(*b);
  ASSERT_TRUE(wa.seek("AB000001"));
  wa.replace("bpol", "LINK");
  ASSERT_TRUE(wa.seek("AB000003"));
  wa.replace("bdef", "1");
  EXPECT_EQ(wa.pendingRecords().size(), 2u);
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aopozice WHERE bpol = 'LINK'").integer(), 0);
  ds().begin();
  EXPECT_TRUE(wa.tableUpdate(Rows::All));
  ds().end();
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aopozice WHERE bpol = 'LINK' OR bdef = '1'").integer(), 2);
}

// A caller that changed some rows of a buffer holding changes of others
// commits or discards its own rows alone.
TEST_F(BufferTest, ChosenRowsAreCommittedOrRevertedAlone) {
  auto& wa = ds().use(kTable);
  wa.setBuffering(buffering::kTablePessimistic);
  wa.go(1);
  wa.replace("bnh", 5.0);  // someone else's change
  wa.go(2);
  wa.replace("bnh", 6.0);  // the caller's
  wa.appendBlank();
  wa.replace("czak", "AB000003");
  const std::int64_t fresh = wa.recno();
  ASSERT_LT(fresh, 0);
  EXPECT_TRUE(wa.tableUpdate(std::vector<std::int64_t>{2, fresh, 2, 77}));  // repeats and others passed over
  EXPECT_EQ(wa.pendingRecords(), std::vector<std::int64_t>{1});
  EXPECT_EQ(wa.recno(), 3);  // the new row is stored under its number
  EXPECT_DOUBLE_EQ(storedBnh("AB000001"), 1.0);
  EXPECT_DOUBLE_EQ(storedBnh("AB000002"), 6.0);
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aopozice").integer(), 3);
  // The stored rows are free for others; the pending one stays locked.
  auto& theirs = engine->session(otherSession()).area("aopozice");
  EXPECT_TRUE(theirs.lockedByOther(1));
  EXPECT_FALSE(theirs.lockedByOther(2));

  wa.go(2);
  wa.replace("bnh", 7.0);
  wa.appendBlank();
  EXPECT_EQ(wa.tableRevert(std::vector<std::int64_t>{2, wa.recno(), 77}), 2);
  EXPECT_EQ(wa.pendingRecords(), std::vector<std::int64_t>{1});
  EXPECT_TRUE(wa.eof());  // it stood on the discarded new row
  wa.go(2);
  EXPECT_DOUBLE_EQ(wa["bnh"].number(), 6.0);
  EXPECT_FALSE(theirs.lockedByOther(2));
  wa.go(1);
  EXPECT_DOUBLE_EQ(wa["bnh"].number(), 5.0);

  // Inside a transaction a rollback puts the chosen row back as pending.
  wa.go(2);
  wa.replace("bnh", 8.0);
  ds().begin();
  EXPECT_TRUE(wa.tableUpdate(std::vector<std::int64_t>{2}));
  ds().rollback();  // a commit inside a transaction comes back as pending
  EXPECT_EQ(wa.pendingRecords(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_DOUBLE_EQ(storedBnh("AB000002"), 6.0);
  EXPECT_EQ(wa.tableRevert(std::vector<std::int64_t>{2}), 1);
}

TEST_F(BufferTest, NestedTransactionsWithRollbackInTheMiddle) {
  auto& wa = ds().use(kTable);
  wa.setBuffering(buffering::kTableOptimistic);
  EXPECT_EQ(errorOf([&] { ds().end(); }), err::kNoTransaction);
  ds().begin();
  wa.go(1);
  wa.replace("bnh", 10.0);
  EXPECT_TRUE(wa.tableUpdate());
  ds().begin();
  EXPECT_EQ(ds().txnLevel(), 2);
  wa.go(2);
  wa.replace("bnh", 20.0);
  wa.appendBlank();
  wa.replace("czak", "AB000005");
  EXPECT_TRUE(wa.tableUpdate());
  EXPECT_EQ(wa.recno(), 3);
  ds().rollback();  // the inner commit is undone, its rows are pending again
  EXPECT_EQ(ds().txnLevel(), 1);
  EXPECT_EQ(wa.pendingRecords().size(), 2u);
  EXPECT_LT(wa.recno(), 0);
  EXPECT_EQ(wa["czak"].text(), "AB000005");
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aopozice").integer(), 2);
  EXPECT_EQ(wa.tableRevert(Rows::All), 2);
  for (int i = 0; i < 4; ++i) ds().begin();
  EXPECT_EQ(errorOf([&] { ds().begin(); }), err::kTooManyTransactions);
  for (int i = 0; i < 4; ++i) ds().end();
  ds().end();  // the outer commit lasts
  EXPECT_DOUBLE_EQ(storedBnh("AB000001"), 10.0);
  EXPECT_DOUBLE_EQ(storedBnh("AB000002"), 1.0);
  // A rollback of the outermost level undoes everything inside it.
  ds().begin();
  wa.go(1);
  wa.replace("bnh", 11.0);
  EXPECT_TRUE(wa.tableUpdate());
  ds().rollback();
  EXPECT_DOUBLE_EQ(storedBnh("AB000001"), 10.0);
  EXPECT_TRUE(wa.hasPending());
  EXPECT_EQ(wa.tableRevert(Rows::All), 1);
}

TEST_F(BufferTest, LocksBetweenSessionsOfOneProcess) {
  auto& mine = ds().use(kTable);
  mine.setBuffering(buffering::kRowPessimistic);
  mine.go(1);
  mine.replace("bdef", mine["bdef"]);  // writing a field onto itself locks the row
  auto& theirs = engine->session(otherSession()).area("aopozice");
  theirs.go(1);
  EXPECT_TRUE(theirs.lockedByOther());
  EXPECT_EQ(errorOf([&] { theirs.replace("bdef", theirs["bdef"]); }), err::kRecordInUse);
  EXPECT_FALSE(theirs.lock());
  EXPECT_TRUE(mine.tableUpdate(Rows::Current));  // the commit ends the lock
  theirs.replace("bnh", 7.0);
  EXPECT_DOUBLE_EQ(storedBnh("AB000001"), 7.0);
  EXPECT_TRUE(theirs.lock(2));
  mine.go(2);
  EXPECT_EQ(errorOf([&] { mine.replace("bnh", 1.0); }), err::kRecordInUse);
  theirs.unlock(2);
  mine.replace("bnh", 1.5);
  ds().close("aopozice");  // closing ends the lock and drops the change
  EXPECT_TRUE(theirs.lock(2));
}

TEST_F(BufferTest, ConflictBetweenProcessesWithoutAndWithForce) {
  auto& wa = ds().use(kTable);
  wa.setBuffering(buffering::kTableOptimistic);
  wa.go(1);
  wa.replace("bnh", 5.0);  // read and changed here
  pid_t pid = child([&] {
    Engine other(root);
    auto& t = other.session().use(kTable);
    t.go(1);
    t.replace("bnh", 9.0);  // another user's change, stored at once
    return 0;
  });
  ASSERT_EQ(exitCode(pid), 0);
  EXPECT_FALSE(wa.tableUpdate(Rows::All, false));
  ASSERT_TRUE(wa.updateError());
  EXPECT_EQ(wa.updateError()->number(), err::kUpdateConflict);
  EXPECT_TRUE(wa.hasPending());  // the buffer is as it was
  EXPECT_DOUBLE_EQ(storedBnh("AB000001"), 9.0);
  EXPECT_TRUE(wa.tableUpdate(Rows::All, true));
  EXPECT_DOUBLE_EQ(storedBnh("AB000001"), 5.0);
}

TEST_F(BufferTest, LockProbeBetweenProcesses) {
  Signal locked, done;
  pid_t pid = child([&] {
    Engine other(root);
    auto& t = other.session().use(kTable);
    t.setBuffering(buffering::kRowPessimistic);
    t.go(2);
    t.replace("bdef", t["bdef"]);
    locked.post();
    done.wait();
    return 0;
  });
  ASSERT_TRUE(locked.wait());
  auto& wa = ds().use(kTable);
  wa.go(2);
  EXPECT_EQ(errorOf([&] { wa.replace("bdef", wa["bdef"]); }), err::kRecordInUse);
  wa.go(1);
  wa.replace("bdef", wa["bdef"]);  // another row is free
  done.post();
  EXPECT_EQ(exitCode(pid), 0);
  // The other process ended: its lock went with it.
  wa.go(2);
  wa.replace("bnh", 2.0);
  EXPECT_DOUBLE_EQ(storedBnh("AB000002"), 2.0);
}

TEST_F(BufferTest, CrashedProcessLeavesNoLock) {
  Signal locked;
  pid_t pid = child([&] {
    Engine other(root);
    auto& t = other.session().use(kTable, "", {.exclusive = true});
    t.go(1);
    t.lock();
    locked.post();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(locked.wait());
  EXPECT_EQ(errorOf([&] { ds().use(kTable); }), err::kFileInUse);
  ::kill(pid, SIGKILL);
  EXPECT_EQ(exitCode(pid), -SIGKILL);
  auto& wa = ds().use(kTable);
  wa.go(1);
  EXPECT_TRUE(wa.lock());
}

TEST_F(BufferTest, KillDuringLargeCommitLeavesAllOrNothing) {
  const int rows = 150000;
  Signal committing;
  pid_t pid = child([&] {
    Engine other(root);
    auto& t = other.session().use(kTable);
    t.setBuffering(buffering::kTableOptimistic);
    for (int i = 0; i < rows; ++i) t.appendValues({Value(0), Value("CC000000"), Value("K"), Value(1.0), Value("")});
    committing.post();
    t.tableUpdate(Rows::All);
    return 0;
  });
  ASSERT_TRUE(committing.wait(60));
  // Kill once the commit has written a good part of its pages.
  auto wal = root / "hostdb.sqlite-wal";
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    if (std::filesystem::file_size(wal, ec) > 2'000'000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  int code = exitCode(pid);
  engine.reset();
  Engine reopened(root);
  auto& ds2 = reopened.session();
  auto n = ds2.use(kTable).recCount();
  auto cc = ds2.queryValue("SELECT COUNT(*) FROM aopozice WHERE czak = 'CC000000'").integer();
  EXPECT_TRUE(cc == 0 || cc == rows) << cc;
  EXPECT_EQ(n, 2 + cc);
  EXPECT_EQ(ds2.queryValue("PRAGMA integrity_check").text(), "ok");
  if (code != -SIGKILL) GTEST_SKIP() << "the commit ended before the kill";
  EXPECT_EQ(cc, 0);
}

TEST_F(BufferTest, ReaderNeverBlocksWriterAndWriterWaitsBounded) {
  Signal reading, release;
  pid_t reader = child([&] {
    Engine other(root);
    SqliteConn reader(other.databaseFile(), 0);
    reader.exec("BEGIN");
    reader.prepare("SELECT COUNT(*) FROM \"servis/zakazky/aopozice\"").step();  // holds a read snapshot
    reading.post();
    release.wait();
    reader.exec("COMMIT");
    return 0;
  });
  ASSERT_TRUE(reading.wait());
  auto& wa = ds().use(kTable);
  wa.go(1);
  wa.replace("bnh", 3.0);  // not blocked by the reader
  EXPECT_DOUBLE_EQ(storedBnh("AB000001"), 3.0);
  release.post();
  EXPECT_EQ(exitCode(reader), 0);

  Signal writing, stop;
  pid_t writer = child([&] {
    Engine other(root);
    auto& s = other.session();
    s.begin();  // holds the write lock
    writing.post();
    stop.wait();
    s.end();
    return 0;
  });
  ASSERT_TRUE(writing.wait());
  EngineOptions quick;
  quick.busyTimeoutMs = 300;
  Engine impatient(root, quick);
  auto& t = impatient.session().use(kTable);
  t.go(1);
  auto start = std::chrono::steady_clock::now();
  int e = errorOf([&] { t.replace("bnh", 4.0); });
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(e, err::kFileInUse);
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(5));
  stop.post();
  EXPECT_EQ(exitCode(writer), 0);
  t.replace("bnh", 4.0);
  EXPECT_DOUBLE_EQ(storedBnh("AB000001"), 4.0);
}

TEST_F(BufferTest, ScanGoesOnFromTheStoredPlaceOfARowWhoseKeyChanged) {
  auto& wa = ds().use(kTable);
  for (int i = 0; i < 30; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%02d", i);
    wa.appendValues({Value(0), Value(key), Value("P"), Value(1.0), Value("")});
  }
  wa.setBuffering(buffering::kTableOptimistic);
  wa.setOrder("CZAK");
  ASSERT_TRUE(wa.seek("K"));
  std::vector<std::string> seen;
  for (; !wa.eof(); wa.skip()) {
    std::string k = host::db::trimRight(wa["czak"].text());
    seen.push_back(k);
    if (k == "K05") wa.replace("czak", "K99");  // moves to the end of the order
  }
  // Every stored row once, in order, and the moved row again at its new place.
  ASSERT_EQ(seen.size(), 31u);
  EXPECT_EQ(seen[5], "K05");
  EXPECT_EQ(seen[6], "K06");
  EXPECT_EQ(seen[29], "K29");
  EXPECT_EQ(seen[30], "K99");
}

TEST_F(BufferTest, ABufferedAppendHasItsAutoincrementValueForChildRowsBeforeTheCommit) {
  engine->ensureTable("servis\\zakazky\\texty", Layout().I("ts_id").C("text", 10));
  auto& head = ds().use(kTable);
  auto& child = ds().use("servis\\zakazky\\texty");
  head.setBuffering(buffering::kTableOptimistic);
  child.setBuffering(buffering::kTableOptimistic);
  head.appendBlank();
  const auto id = head["id"].integer();
  EXPECT_EQ(id, 1002);
  child.appendValues({Value(id), Value("řádek")});
  head.appendBlank();
  EXPECT_EQ(head["id"].integer(), 1003);
  EXPECT_EQ(head.tableRevert(Rows::Current), 1);  // a reverted row leaves a gap
  ds().begin();
  ASSERT_TRUE(head.tableUpdate());
  ASSERT_TRUE(child.tableUpdate());
  ds().end();
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aopozice a JOIN texty t ON t.ts_id = a.id").integer(), 1);
  head.appendBlank();
  EXPECT_EQ(head["id"].integer(), 1004);
  ASSERT_TRUE(head.tableUpdate());
  EXPECT_EQ(head["id"].integer(), 1004);  // the commit keeps it
}

TEST_F(BufferTest, ConflictsAreJudgedByValueNotByWrite) {
  // Another process that writes a field onto itself (the record-lock probe)
  // changes nothing: the unforced commit succeeds. A real change conflicts,
  // also of a field this work area did not change.
  auto& wa = ds().use(kTable);
  wa.setBuffering(buffering::kTableOptimistic);
  auto otherWrites = [&](const char* field, Value v) {
    pid_t pid = child([&] {
      Engine other(root);
      auto& t = other.session().use(kTable);
      t.go(1);
      t.replace(field, v.isNull() ? t[field] : v);
      return 0;
    });
    return exitCode(pid);
  };
  wa.go(1);
  wa.replace("bnh", 5.0);
  ASSERT_EQ(otherWrites("bdef", Value()), 0);
  ASSERT_EQ(otherWrites("bnh", Value()), 0);
  EXPECT_TRUE(wa.tableUpdate(Rows::All, false)) << (wa.updateError() ? wa.updateError()->what() : "");
  EXPECT_DOUBLE_EQ(storedBnh("AB000001"), 5.0);

  wa.replace("bnh", 6.0);
  ASSERT_EQ(otherWrites("bpol", Value("P7")), 0);
  EXPECT_FALSE(wa.tableUpdate(Rows::All, false));
  ASSERT_TRUE(wa.updateError());
  EXPECT_EQ(wa.updateError()->number(), err::kUpdateConflict);
  EXPECT_EQ(wa.curValue("bpol").text(), "P7    ");
  EXPECT_EQ(wa.oldValue("bpol").text(), "P1    ");
  // A deletion mark set onto itself is no change either.
  EXPECT_EQ(wa.tableRevert(Rows::All), 1);
  wa.go(2);
  wa.deleteRecord();
  ASSERT_EQ(otherWrites("bnh", Value()), 0);
  EXPECT_TRUE(wa.tableUpdate(Rows::All, false));
}

TEST_F(BufferTest, ManyChangedRowsAreStoredTogetherAndAConflictInAnyOfThemStoresNone) {
  // 300 rows more: rows of two shapes of change in runs of several, new and
  // deleted rows between them.
  auto& wa = ds().use(kTable);
  for (int i = 0; i < 300; ++i)
    wa.appendValues({Value(0), Value("CC" + std::to_string(100000 + i)), Value("P1"), Value(1.0), Value("")});
  wa.setBuffering(buffering::kTableOptimistic);
  auto edit = [&] {
    wa.goTop();
    for (int n = 0; !wa.eof(); wa.skip(), ++n) {  // record n + 1
      if (n == 150) wa.deleteRecord();
      else wa.replace("bnh", Value(2.0 + n));
      if (n % 40 >= 30) wa.replace("bpol", Value("P" + std::to_string(n % 10)));
    }
    wa.appendValues({Value(0), Value("NOVY"), Value("P9"), Value(9.0), Value("")});
  };
  auto otherWrites = [&](std::int64_t recno, const char* field, Value v) {
    pid_t pid = child([&] {
      Engine other(root);
      auto& t = other.session().use(kTable);
      t.go(recno);
      t.replace(field, v.isNull() ? t[field] : v);
      return 0;
    });
    return exitCode(pid);
  };
  auto stored = [&](const Sql& sql) { return ds().queryValue(sql).number(); };
  edit();
  ASSERT_EQ(wa.pendingRecords().size(), 303u);
  // Another user's real change of one row: nothing is stored, the buffer is kept.
  ASSERT_EQ(otherWrites(250, "bdef", Value("X")), 0);
  EXPECT_FALSE(wa.tableUpdate(Rows::All, false));
  ASSERT_TRUE(wa.updateError());
  EXPECT_EQ(wa.updateError()->number(), err::kUpdateConflict);
  EXPECT_NE(std::string(wa.updateError()->what()).find("record 250 "), std::string::npos);
  EXPECT_EQ(stored("SELECT SUM(bnh) FROM aopozice"), 302.0);
  EXPECT_EQ(wa.pendingRecords().size(), 303u);
  // Written onto itself, a row is no conflict: all are stored.
  wa.go(250);
  EXPECT_EQ(wa.tableRevert(Rows::Current), 1);
  ASSERT_EQ(otherWrites(120, "bnh", Value()), 0);
  ASSERT_EQ(otherWrites(121, "bnh", Value()), 0);
  EXPECT_TRUE(wa.tableUpdate(Rows::All, false)) << (wa.updateError() ? wa.updateError()->what() : "");
  EXPECT_TRUE(wa.pendingRecords().empty());
  EXPECT_EQ(stored("SELECT COUNT(*) FROM aopozice WHERE bnh = 1.0"), 2.0);  // the deleted row and row 250
  EXPECT_EQ(stored("SELECT COUNT(*) FROM aopozice WHERE bpol <> 'P1'"), 64.0);  // with the new row
  const std::vector<std::tuple<std::int64_t, double, const char*, bool>> rows = {
      {120, 121.0, "P9    ", false}, {121, 122.0, "P1    ", false}, {34, 35.0, "P3    ", false},
      {151, 1.0, "P0    ", true},    {250, 1.0, "P1    ", false},   {302, 303.0, "P1    ", false}};
  for (const auto& [recno, bnh, bpol, deleted] : rows) {
    SCOPED_TRACE(recno);
    wa.go(recno);
    EXPECT_EQ(wa["bnh"].number(), bnh);
    EXPECT_EQ(wa["bpol"].text(), bpol);
    EXPECT_EQ(wa.deleted(), deleted);
  }
  EXPECT_EQ(stored("SELECT bnh FROM aopozice WHERE czak = 'NOVY'"), 9.0);
}

TEST_F(BufferTest, ARollbackLeavesEveryWorkAreaShowingWhatIsStored) {
  auto& direct = ds().use(kTable);
  auto& buffered = ds().use(kTable, "buf");
  buffered.setBuffering(buffering::kTableOptimistic);
  direct.go(1);
  buffered.go(2);
  ds().begin();
  direct.replace("bnh", 9.0);  // stored at once, inside the transaction
  direct.appendBlank();         // a row the rollback takes away
  direct.replace("czak", "AB000007");
  buffered.replace("bnh", 8.0);
  ASSERT_TRUE(buffered.tableUpdate());
  ds().rollback();
  EXPECT_TRUE(direct.eof());  // its row is gone
  direct.go(1);
  EXPECT_DOUBLE_EQ(direct["bnh"].number(), 1.0);
  EXPECT_EQ(direct.recCount(), 2);
  EXPECT_DOUBLE_EQ(buffered["bnh"].number(), 8.0);  // pending again, as before the commit
  EXPECT_EQ(buffered.tableRevert(Rows::All), 1);
  EXPECT_DOUBLE_EQ(buffered["bnh"].number(), 1.0);
  ds().begin();
  direct.replace("bnh", 4.0);
  ds().rollback();
  EXPECT_DOUBLE_EQ(direct["bnh"].number(), 1.0);
  EXPECT_DOUBLE_EQ(direct.curValue("bnh").number(), 1.0);
}

TEST_F(BufferTest, AWaitingWriterIsToldTheWaitAndTheTable) {
  Signal writing, stop;
  pid_t writer = child([&] {
    Engine other(root);
    auto& s = other.session();
    s.begin();
    writing.post();
    stop.wait();
    s.end();
    return 0;
  });
  ASSERT_TRUE(writing.wait());
  EngineOptions quick;
  quick.busyTimeoutMs = 400;
  Engine impatient(root, quick);
  auto& t = impatient.session().use(kTable);
  t.setBuffering(buffering::kTableOptimistic);
  t.go(1);
  t.replace("bnh", 4.0);
  EXPECT_FALSE(t.tableUpdate());
  ASSERT_TRUE(t.updateError());
  EXPECT_EQ(t.updateError()->number(), err::kFileInUse);
  EXPECT_NE(std::string(t.updateError()->what()).find("servis/zakazky/aopozice"), std::string::npos) << t.updateError()->what();
  EXPECT_NE(std::string(t.updateError()->what()).find("0.4 s"), std::string::npos) << t.updateError()->what();
  stop.post();
  EXPECT_EQ(exitCode(writer), 0);
  EXPECT_TRUE(t.tableUpdate());
}

TEST_F(BufferTest, TheLocksOfACommitEndTogetherAndOnlyThose) {
  // This session changes rows 1, 2, 4, 5 and 7 under table-pessimistic
  // buffering while another session of this process holds row 3: another
  // process sees all six locked, and after the commit (inside a
  // transaction: after its end) only row 3.
  auto& wa = ds().use(kTable);
  for (int i = 3; i <= 7; ++i) wa.appendValues({Value(0), Value("AB00000" + std::to_string(i)), Value("P1"), Value(1.0), Value("")});
  wa.setBuffering(buffering::kTablePessimistic);
  auto& theirs = engine->session(otherSession()).area("aopozice");
  ASSERT_TRUE(theirs.lock(3));
  auto lockedElsewhere = [&] {  // records 1 to 7 that another process finds locked, as bits
    return exitCode(child([&] {
      Engine other(root);
      auto& t = other.session().use(kTable);
      int bits = 0;
      for (int r = 1; r <= 7; ++r)
        if (t.lockedByOther(r)) bits |= 1 << (r - 1);
      return bits;
    }));
  };
  auto bits = [](std::initializer_list<int> rows) {
    int b = 0;
    for (int r : rows) b |= 1 << (r - 1);
    return b;
  };
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "inside a transaction" : "alone");
    for (int r : {1, 2, 4, 5, 7}) {
      wa.go(r);
      wa.replace("bnh", Value(10.0 + r + inTransaction));
    }
    EXPECT_EQ(lockedElsewhere(), bits({1, 2, 3, 4, 5, 7}));
    if (inTransaction) ds().begin();
    ASSERT_TRUE(wa.tableUpdate(Rows::All)) << (wa.updateError() ? wa.updateError()->what() : "");
    if (inTransaction) {
      EXPECT_EQ(lockedElsewhere(), bits({1, 2, 3, 4, 5, 7}));
      ds().end();
    }
    EXPECT_EQ(lockedElsewhere(), bits({3}));
    EXPECT_FALSE(theirs.lockedByOther(3));  // still theirs
    EXPECT_TRUE(theirs.lock(2));
    theirs.unlock(2);
  }
  EXPECT_DOUBLE_EQ(storedBnh("AB000005"), 16.0);
}
