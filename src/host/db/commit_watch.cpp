#include "host/db/internal/commit_watch.h"

#include <atomic>
#include <cstring>

namespace host::db::internal {

namespace {

constexpr int kIndexPage = 32768;  // the size of a region of the shared index
constexpr int kIsInitByte = 12;    // in a copy of the header: set once the index is built

std::int64_t pagesWritten(sqlite3* db) {
  int current = 0, highest = 0;
  if (sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0) != SQLITE_OK) return -1;
  return current;
}

std::int64_t readVersion(SqliteConn& conn) {
  auto st = conn.dataVersion();
  st.step();
  return st.int64(0);
}

}  // namespace

std::optional<CommitWatch::Header> CommitWatch::header(SqliteConn& conn) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(conn.db(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
    return std::nullopt;
  void volatile* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, kIndexPage, 0, &region) != SQLITE_OK || !region) return std::nullopt;
  const auto* words = static_cast<const volatile std::uint32_t*>(region);
  const auto* bytes = static_cast<const volatile std::uint8_t*>(region);
  // The second copy is written first, the first one last: when the first
  // read equals the second one read after it, no writer was between them.
  Header first{}, second{};
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = words[i];
  const bool built = bytes[kIsInitByte] != 0;
  std::atomic_thread_fence(std::memory_order_acquire);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = words[first.size() + i];
  if (!built || first != second) return std::nullopt;
  return first;
}

std::optional<CommitWatch::Header> CommitWatch::beforeRead(SqliteConn& conn) const {
  if (sqlite3_txn_state(conn.db(), "main") == SQLITE_TXN_READ) return std::nullopt;
  return now(conn);
}

std::int64_t CommitWatch::version(SqliteConn& conn) {
  const auto at = beforeRead(conn);
  if (known_ && at && *at == header_) return version_;
  version_ = readVersion(conn);
  known_ = at.has_value();
  if (at) header_ = *at;
  learnMode(conn);
  return version_;
}

bool CommitWatch::isWal(SqliteConn& conn) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(conn.db(), "PRAGMA main.journal_mode", -1, &st, nullptr) != SQLITE_OK) return false;
  bool wal = false;
  if (sqlite3_step(st) == SQLITE_ROW) {
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    wal = mode && std::strcmp(mode, "wal") == 0;
  }
  sqlite3_finalize(st);
  return wal;
}

CommitWatch::Before CommitWatch::before(SqliteConn& conn, bool othersAttached) const {
  Before b;
  if (othersAttached) return b;
  auto at = beforeRead(conn);
  if (!at) return b;
  b.known = true;
  b.header = *at;
  // Inside the transaction no other commit can come before its own.
  b.version = known_ && *at == header_ ? version_ : readVersion(conn);
  b.pagesWritten = pagesWritten(conn.db());
  return b;
}

std::optional<CommitWatch::Header> CommitWatch::after(SqliteConn& conn, const Before& b) {
  known_ = false;
  if (!b.known) return std::nullopt;
  auto at = now(conn);
  // The commit wrote pages, so it moved the counter by one (by two when it
  // restarted the log, which is left to be read again). Exactly one more
  // is this commit alone: another one after it would have moved it again.
  constexpr std::size_t kChange = 2;
  if (!at || b.pagesWritten < 0 || pagesWritten(conn.db()) <= b.pagesWritten || (*at)[kChange] != b.header[kChange] + 1)
    return std::nullopt;
  known_ = true;
  header_ = *at;
  version_ = b.version;
  return at;
}

}  // namespace host::db::internal
