// Whether another connection can have committed to a data file since a
// moment, told without a read transaction of its own.
//
// Every commit to a data file in WAL mode rewrites the header of the WAL's
// shared-memory index (two copies of 48 bytes at its start, the first one
// written last; a counter in it grows with every commit, with every restart
// of the log and with every recovery). While that header reads the same,
// nobody has committed: SQLite decides by the same comparison whether its own
// page cache still stands. The watch keeps the data version (PRAGMA
// data_version: the commits of other connections) that stood when it last
// read the header, and answers it again while the header stays the same; a
// commit of its own connection moves the header, so the connection's own
// commits are followed through (before and after them, under the write lock
// that the transaction holds, and only when the counter moved by exactly the
// one commit).
#pragma once

#ifndef HOST_DB_INTERNAL
#error "The engine's internal headers are for the sources of host/db only: include host/db/db.h"
#endif

#include <array>
#include <cstdint>
#include <optional>

#include "host/db/sqlite_store.h"

namespace host::db::internal {

class CommitWatch {
 public:
  // The index header of conn's main data file as it stands: two equal ones
  // read apart mean that nobody committed in between. Nullopt when it cannot
  // be read now (not in WAL mode, not known yet to be, a writer changing it).
  using Header = std::array<std::uint32_t, 12>;
  std::optional<Header> now(SqliteConn& conn) const { return wal_ > 0 ? header(conn) : std::nullopt; }
  // The same, when what the connection reads next sees that state or a
  // later one: it holds no read transaction that began before (of held
  // reads, or of a statement still stepping), or it holds the write lock.
  std::optional<Header> beforeRead(SqliteConn& conn) const;
  // Learns the connection's journal mode, once it has read its data file
  // (and so mapped the index when in WAL mode).
  void learnMode(SqliteConn& conn) {
    if (wal_ == 0) wal_ = isWal(conn) ? 1 : -1;
  }

  // The data version of conn's main data file now: the one kept while the
  // index header is unchanged, else read (PRAGMA data_version, which opens
  // a read transaction of held reads when they are held).
  std::int64_t version(SqliteConn& conn);

  // Around the commit of conn's outermost transaction: before() inside it
  // (under its write lock), after() once COMMIT succeeded. Only a
  // connection with no other database attached is followed: the pages
  // written are counted for all of them, and only the main file's tell that
  // its own commit moved the counter.
  struct Before {
    bool known = false;
    Header header{};
    std::int64_t version = 0;
    std::int64_t pagesWritten = 0;
  };
  Before before(SqliteConn& conn, bool othersAttached) const;
  // The header after the commit when only that commit came between the two
  // (what stood at b.header stands at it, but for the commit's own changes).
  std::optional<Header> after(SqliteConn& conn, const Before& b);

  void forget() { known_ = false; }

 private:
  static std::optional<Header> header(SqliteConn& conn);
  static bool isWal(SqliteConn& conn);
  int wal_ = 0;  // the connection's journal mode: 1 WAL, -1 another, 0 not asked yet
  bool known_ = false;
  Header header_{};
  std::int64_t version_ = 0;
};

}  // namespace host::db::internal
