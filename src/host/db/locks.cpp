/*
 * Keeps the locks on tables and records at two levels: maps tell the owners inside this process
 * apart, and fcntl locks on one shared file hold off other processes. The system sees the process
 * as a single holder, so the public lock and test methods look in the maps first, under m_, and
 * turn to the file afterwards. Position 0 in a table's range stands for the use of the table, the
 * positions from 1 for its records.
 */
#include "host/db/locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/db/error.h"

namespace host::db {

namespace {

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

// Weak pointers, so the registry does not keep a lock file open once its last user has let go.
std::map<std::string, std::weak_ptr<LockFile>>& registry() {
  static std::map<std::string, std::weak_ptr<LockFile>> r;
  return r;
}

}  // namespace

std::shared_ptr<LockFile> LockFile::forRoot(const std::string& lockPath) {
  std::lock_guard lock(registryMutex());
  auto& slot = registry()[lockPath];
  // A forked child inherits this registry but not the parent's fcntl locks, so an entry made under
  // another process id is replaced by a newly opened one.
  if (auto f = slot.lock(); f && f->pid_ == ::getpid()) return f;
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw Error(err::kStorage, "Cannot open the lock file " + lockPath + ": " + std::strerror(errno));
  std::shared_ptr<LockFile> f(new LockFile(fd, ::getpid()));
  slot = f;
  return f;
}

LockFile::~LockFile() {
  // Closing the descriptor drops every lock this process holds on the file;
  // there is one descriptor per data root and process, so that is only at the end.
  if (pid_ == ::getpid()) ::close(fd_);
}

namespace {
// The length must be above 0, because fcntl takes 0 as reaching to the end of the file and beyond.
struct flock lockRange(std::int64_t off, std::int64_t len, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(off);
  fl.l_len = static_cast<off_t>(len);
  return fl;
}
}  // namespace

// Does not wait: false means that another process holds a conflicting lock, which systems report
// as either EACCES or EAGAIN. An interrupted call is tried again.
bool LockFile::setLock(std::int64_t off, short type, std::int64_t len) {
  struct flock fl = lockRange(off, len, type);
  while (::fcntl(fd_, F_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EACCES || errno == EAGAIN) return false;
    throw Error(err::kStorage, std::string("Lock failed: ") + std::strerror(errno));
  }
  return true;
}

// F_GETLK reports only locks of other processes, never this one's own, so callers must look in the
// maps for those.
bool LockFile::probe(std::int64_t off, short type) {
  struct flock fl = lockRange(off, 1, type);
  if (::fcntl(fd_, F_GETLK, &fl) != 0) throw Error(err::kStorage, std::string("Lock test failed: ") + std::strerror(errno));
  return fl.l_type != F_UNLCK;
}

// Brings the file lock to the strongest use that is left: when the last exclusive user goes and a
// shared one stays, the write lock becomes a read lock. Runs with m_ already held by the caller.
void LockFile::syncTable(std::int64_t tableId) {
  auto& u = tables_[tableId];
  short want = !u.exclusive.empty() ? F_WRLCK : !u.shared.empty() ? F_RDLCK : F_UNLCK;
  if (want == u.held) return;
  if (setLock(offset(tableId, 0), want)) u.held = want;
}

bool LockFile::acquireTable(std::int64_t tableId, const LockOwner& who, bool exclusive) {
  std::lock_guard lock(m_);
  auto& u = tables_[tableId];
  // Inside the process: an exclusive user excludes every other owner.
  for (const auto& [o, n] : u.exclusive)
    if (o != who) return false;
  if (exclusive)
    for (const auto& [o, n] : u.shared)
      if (o != who) return false;
  short need = exclusive ? F_WRLCK : F_RDLCK;
  short have = u.held;
  // A write lock already held covers shared use too, so it is not weakened here.
  if (have != F_WRLCK && have != need) {
    if (!setLock(offset(tableId, 0), need)) {
      // Drops the entry that the lookup above may just have created. A failed upgrade leaves the
      // earlier read lock and its users in place.
      if (u.shared.empty() && u.exclusive.empty()) tables_.erase(tableId);
      return false;
    }
    u.held = need;
  }
  (exclusive ? u.exclusive : u.shared)[who]++;
  return true;
}

void LockFile::releaseTable(std::int64_t tableId, const LockOwner& who, bool exclusive) {
  std::lock_guard lock(m_);
  auto it = tables_.find(tableId);
  if (it == tables_.end()) return;
  auto& m = exclusive ? it->second.exclusive : it->second.shared;
  auto o = m.find(who);
  // Uses are counted per owner, so two acquisitions need two releases.
  if (o != m.end() && --o->second <= 0) m.erase(o);
  syncTable(tableId);
  if (it->second.shared.empty() && it->second.exclusive.empty() && it->second.held == F_UNLCK) tables_.erase(it);
}

bool LockFile::lockRecord(std::int64_t tableId, std::int64_t recno, const LockOwner& who) {
  std::lock_guard lock(m_);
  auto key = std::make_pair(tableId, recno);
  auto it = records_.find(key);
  // Record locks are not counted: locking again succeeds for the same owner, and a single unlock
  // ends it.
  if (it != records_.end()) return it->second == who;
  if (!setLock(offset(tableId, recno), F_WRLCK)) return false;
  records_.emplace(key, who);
  return true;
}

void LockFile::unlockRecord(std::int64_t tableId, std::int64_t recno, const LockOwner& who) {
  std::lock_guard lock(m_);
  auto it = records_.find(std::make_pair(tableId, recno));
  if (it == records_.end() || it->second != who) return;
  records_.erase(it);
  setLock(offset(tableId, recno), F_UNLCK);
}

void LockFile::unlockRecords(std::int64_t tableId, const std::vector<std::int64_t>& recnos, const LockOwner& who) {
  std::lock_guard lock(m_);
  std::int64_t runStart = 0, runEnd = 0;  // [start, end): consecutive records released, not yet given back
  auto flush = [&] {
    if (runEnd > runStart) setLock(offset(tableId, runStart), F_UNLCK, runEnd - runStart);
  };
  for (auto recno : recnos) {
    auto it = records_.find(std::make_pair(tableId, recno));
    if (it == records_.end() || it->second != who) continue;
    records_.erase(it);
    // Neighbouring records are given back in one system call: 5, 6, 7, 9 unlocks 5 to 7 together
    // and then 9. Unsorted numbers still work but take more calls.
    if (recno != runEnd) {
      flush();
      runStart = recno;
    }
    runEnd = recno + 1;
  }
  flush();
}

bool LockFile::lockedByOther(std::int64_t tableId, std::int64_t recno, const LockOwner& who) {
  std::lock_guard lock(m_);
  auto it = records_.find(std::make_pair(tableId, recno));
  if (it != records_.end()) return it->second != who;
  // Testing for a write lock finds read and write locks of other processes alike.
  return probe(offset(tableId, recno), F_WRLCK);
}

bool LockFile::anyLockedByOther(std::int64_t tableId, const LockOwner& who) {
  std::lock_guard lock(m_);
  // The map is ordered by table and then record, so the walk starts at the table's first record
  // and stops at the next table.
  for (auto it = records_.lower_bound({tableId, 1}); it != records_.end() && it->first.first == tableId; ++it)
    if (it->second != who) return true;
  // Starts at record 1, leaving out position 0, so that mere use of the table does not count as a
  // locked record.
  struct flock fl = lockRange(offset(tableId, 1), (std::int64_t{1} << 32) - 1, F_WRLCK);
  if (::fcntl(fd_, F_GETLK, &fl) != 0) throw Error(err::kStorage, std::string("Lock test failed: ") + std::strerror(errno));
  return fl.l_type != F_UNLCK;
}

// Answers from the map alone, without asking the system.
bool LockFile::heldBy(std::int64_t tableId, std::int64_t recno, const LockOwner& who) {
  std::lock_guard lock(m_);
  auto it = records_.find(std::make_pair(tableId, recno));
  return it != records_.end() && it->second == who;
}

}  // namespace host::db
