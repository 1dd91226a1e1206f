// A session's read marks and table openings follow its own commits without
// reading the data version again; these tests put another process's commit
// at the worst moment: right after the session's COMMIT gave the data
// file's write lock back, before the session looked at the file again.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/db/db.h"

using namespace host::db;

namespace {

// A file system layer over the default one that runs a step once, when a
// connection gives the WAL's write lock back (the end of its commit).
class WriteLockRelease {
 public:
  WriteLockRelease() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "write_lock_release";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &open;
    sqlite3_vfs_register(&vfs_, 1);
    self_ = this;
  }
  ~WriteLockRelease() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
    self_ = nullptr;
  }
  WriteLockRelease(const WriteLockRelease&) = delete;
  WriteLockRelease& operator=(const WriteLockRelease&) = delete;

  // The step for the next release of the write lock of the file.
  void once(std::function<void()> step, const std::filesystem::path& file) {
    step_ = std::move(step);
    file_ = file.string();
  }
  bool pending() const { return static_cast<bool>(step_); }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;  // kept by SQLite while the file is open
  };
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static const sqlite3_io_methods* m(sqlite3_file* f) { return real(f)->pMethods; }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* self = static_cast<WriteLockRelease*>(vfs->pAppData);
    auto* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->name = name;
    const int rc = self->real_->xOpen(self->real_, name, f->real, flags, outFlags);
    f->base.pMethods = f->real->pMethods ? &kMethods : nullptr;
    return rc;
  }
  static int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    const int rc = m(f)->xShmLock(real(f), offset, n, flags);
    constexpr int kWriteLock = 0;
    if (rc == SQLITE_OK && offset == kWriteLock && n == 1 && flags == (SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE) &&
        self_ && self_->step_ && reinterpret_cast<File*>(f)->name && self_->file_ == reinterpret_cast<File*>(f)->name) {
      auto step = std::move(self_->step_);
      self_->step_ = nullptr;
      step();
    }
    return rc;
  }
  static const sqlite3_io_methods kMethods;

  static inline WriteLockRelease* self_ = nullptr;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::function<void()> step_;
  std::string file_;
};

const sqlite3_io_methods WriteLockRelease::kMethods = {
    3,
    [](sqlite3_file* f) { return m(f)->xClose(real(f)); },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return m(f)->xRead(real(f), b, n, o); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return m(f)->xWrite(real(f), b, n, o); },
    [](sqlite3_file* f, sqlite3_int64 s) { return m(f)->xTruncate(real(f), s); },
    [](sqlite3_file* f, int fl) { return m(f)->xSync(real(f), fl); },
    [](sqlite3_file* f, sqlite3_int64* s) { return m(f)->xFileSize(real(f), s); },
    [](sqlite3_file* f, int l) { return m(f)->xLock(real(f), l); },
    [](sqlite3_file* f, int l) { return m(f)->xUnlock(real(f), l); },
    [](sqlite3_file* f, int* r) { return m(f)->xCheckReservedLock(real(f), r); },
    [](sqlite3_file* f, int op, void* a) { return m(f)->xFileControl(real(f), op, a); },
    [](sqlite3_file* f) { return m(f)->xSectorSize(real(f)); },
    [](sqlite3_file* f) { return m(f)->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file* f, int pg, int sz, int ext, void volatile** p) { return m(f)->xShmMap(real(f), pg, sz, ext, p); },
    &WriteLockRelease::shmLock,
    [](sqlite3_file* f) { m(f)->xShmBarrier(real(f)); },
    [](sqlite3_file* f, int del) { return m(f)->xShmUnmap(real(f), del); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return m(f)->xFetch(real(f), o, n, p); },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return m(f)->xUnfetch(real(f), o, p); },
};

// Another process, started before it is needed (not from inside a call
// of SQLite), that runs a step each time it is asked to.
class OtherProcess {
 public:
  explicit OtherProcess(const std::function<bool()>& step) {
    if (::pipe(ask_) != 0 || ::pipe(done_) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ != 0) {
      ::close(ask_[0]);
      ::close(done_[1]);
      return;
    }
    ::close(ask_[1]);
    ::close(done_[0]);
    char c = 0;
    while (::read(ask_[0], &c, 1) == 1) {
      bool ok = false;
      try {
        ok = step();
      } catch (...) {
      }
      if (::write(done_[1], ok ? "y" : "n", 1) != 1) break;
    }
    ::_exit(0);
  }
  ~OtherProcess() {
    ::close(ask_[1]);
    ::close(done_[0]);
    ::waitpid(pid_, nullptr, 0);
  }
  // Has it run the step once, and waits for it.
  bool run() {
    char c = 0;
    return ::write(ask_[1], "c", 1) == 1 && ::read(done_[0], &c, 1) == 1 && c == 'y';
  }

 private:
  pid_t pid_ = -1;
  int ask_[2] = {-1, -1};
  int done_[2] = {-1, -1};
};

class CommitWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    root = std::filesystem::temp_directory_path() /
           ("commit_watch_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    {
      Engine setup(root);
      setup.ensureTable("stav", Layout().I("n"));
      setup.ensureTable("texty", Layout().C("text", 8));
      setup.session().use("stav").appendBlank();
    }
    engine = std::make_unique<Engine>(root);  // through the layer
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(root);
  }

  DataSession& ds() { return engine->session(); }
  std::filesystem::path dataFile() const { return root / Engine::kDataFile; }
  // The session's own transaction over a table the marks do not name.
  void ownTransaction() {
    ds().begin();
    auto& t = ds().use("texty");
    t.appendBlank();
    ds().close("texty");
    ds().end();
  }

  std::filesystem::path root;
  WriteLockRelease layer;
  std::unique_ptr<Engine> engine;
};

TEST_F(CommitWatchTest, AMarkMovesWithACommitThatCameRightAfterTheSessionsOwn) {
  OtherProcess other([&] {
    Engine theirs(root);
    auto& wa = theirs.session().use("stav");
    wa.replace("n", Value(wa["n"].integer() + 1));
    return true;
  });
  auto empty = [&] {
    ds().begin();
    ds().end();
  };
  struct Case {
    const char* what;
    std::function<void()> transaction;
  } cases[] = {{"a transaction that wrote", [&] { ownTransaction(); }}, {"an empty transaction", empty}};
  for (bool held : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (held ? ", reads held" : ""));
      if (held) ds().holdReads(true);
      ownTransaction();  // the first one reads the data version; the next are followed
      const auto before = *ds().readMark({"stav"});
      c.transaction();
      EXPECT_EQ(*ds().readMark({"stav"}), before);  // the session's own commit alone

      bool committed = false;
      layer.once([&] { committed = other.run(); }, dataFile());
      c.transaction();
      ASSERT_FALSE(layer.pending());
      ASSERT_TRUE(committed);
      EXPECT_NE(*ds().readMark({"stav"}), before);
      if (held) ds().holdReads(false);
    }
  }
}

// A transaction that wrote only to a table of a folder outside the data
// root (its own data file, attached to the session's connection) commits
// nothing to the data root's file: a commit there right after it is another's.
TEST_F(CommitWatchTest, AMarkMovesWithACommitRightAfterATransactionOverAnOutsideTable) {
  const auto folder = std::filesystem::path(root.string() + "_venku");
  std::filesystem::remove_all(folder);
  Engine(folder).ensureTable("texty", Layout().C("text", 8));
  OtherProcess other([&] {
    Engine theirs(root);
    auto& wa = theirs.session().use("stav");
    wa.replace("n", Value(wa["n"].integer() + 1));
    return true;
  });
  auto& outside = ds().use((folder / "texty").string(), "venku");  // attached outside a transaction
  auto outsideTransaction = [&] {
    ds().begin();
    outside.appendBlank();
    ds().end();
  };
  outsideTransaction();
  const auto before = *ds().readMark({"stav"});
  outsideTransaction();
  EXPECT_EQ(*ds().readMark({"stav"}), before);
  bool committed = false;
  layer.once([&] { committed = other.run(); }, dataFile());
  outsideTransaction();
  ASSERT_FALSE(layer.pending());
  ASSERT_TRUE(committed);
  EXPECT_NE(*ds().readMark({"stav"}), before);
  ds().close("venku");
  engine.reset();
  std::filesystem::remove_all(folder);
}

// A table that another process grows right after the session's own commit
// opens with its new field.
TEST_F(CommitWatchTest, AnOpeningSeesATableGrownRightAfterTheSessionsOwnCommit) {
  OtherProcess other([&] {
    Engine(root).ensureTable("stav", Layout().I("n").C("novy", 3));
    return true;
  });
  ds().use("stav");
  ds().close("stav");
  ownTransaction();
  bool grown = false;
  layer.once([&] { grown = other.run(); }, dataFile());
  ownTransaction();
  ASSERT_FALSE(layer.pending());
  ASSERT_TRUE(grown);
  EXPECT_GE(ds().use("stav").layout().indexOf("novy"), 0);
}

}  // namespace
