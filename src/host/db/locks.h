// Table and record locks of a data root, between data sessions of one process
// and between processes. Between processes they are POSIX record locks on a
// lock file beside the database file, which the kernel drops when a process
// ends, so a crashed process never leaves a lock behind.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host::db {

// Who holds a lock inside this process: one data session of one engine.
struct LockOwner {
  const void* engine = nullptr;
  int session = 0;
  friend auto operator<=>(const LockOwner&, const LockOwner&) = default;
};

class LockFile {
 public:
  // One per data root and process, shared by every engine on that root.
  static std::shared_ptr<LockFile> forRoot(const std::string& lockPath);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Use of a table: shared or exclusive. False when another user holds it in a
  // way that does not allow this use.
  bool acquireTable(std::int64_t tableId, const LockOwner& who, bool exclusive);
  void releaseTable(std::int64_t tableId, const LockOwner& who, bool exclusive);

  // Record locks. True when the owner holds it now (also when it held it already).
  bool lockRecord(std::int64_t tableId, std::int64_t recno, const LockOwner& who);
  void unlockRecord(std::int64_t tableId, std::int64_t recno, const LockOwner& who);
  // The same for several records (in ascending order): a run of
  // consecutive records goes in one call to the system.
  void unlockRecords(std::int64_t tableId, const std::vector<std::int64_t>& recnos, const LockOwner& who);
  // Whether another owner (of this process or another one) holds the record.
  bool lockedByOther(std::int64_t tableId, std::int64_t recno, const LockOwner& who);
  bool heldBy(std::int64_t tableId, std::int64_t recno, const LockOwner& who);
  // Whether another owner holds any record lock of the table (one probe for
  // the whole range, so that a commit can skip the probe per row).
  bool anyLockedByOther(std::int64_t tableId, const LockOwner& who);

 private:
  LockFile(int fd, int pid) : fd_(fd), pid_(pid) {}
  // A byte of the lock file per table (record 0) and per record.
  static std::int64_t offset(std::int64_t tableId, std::int64_t recno) { return (tableId << 32) + recno; }
  bool setLock(std::int64_t off, short type, std::int64_t len = 1);  // F_RDLCK, F_WRLCK, F_UNLCK; non-blocking
  bool probe(std::int64_t off, short type);    // whether another process holds a conflicting lock
  void syncTable(std::int64_t tableId);

  int fd_;
  int pid_;  // the process that opened it (a forked child opens its own)
  std::mutex m_;
  struct TableUse {
    std::map<LockOwner, int> shared, exclusive;
    short held = F_UNLCK;  // the lock this process holds on the byte now
  };
  std::map<std::int64_t, TableUse> tables_;
  std::map<std::pair<std::int64_t, std::int64_t>, LockOwner> records_;
};

}  // namespace host::db
