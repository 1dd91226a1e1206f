// A work area's record locks, held between data sessions and processes.
#include "host/db/internal/work_area_int.h"

namespace host::db::internal {

// ---- locks ----

bool WorkAreaCore::lock(std::int64_t recno) {
  if (recno == 0) {
    requireRow("lock");
    recno = cur_->recno;
  }
  if (recno < 0 || !store_->lockId()) return true;  // new rows and private stores need no lock
  if (!lockFile().lockRecord(store_->lockId(), recno, owner())) return false;
  locks_.emplace(recno, true).first->second = true;
  return true;
}

void WorkAreaCore::unlock(std::int64_t recno) {
  if (recno == 0 && cur_ && !eof_) recno = cur_->recno;
  auto it = locks_.find(recno);
  if (it == locks_.end()) return;
  if (stillNeedsLock(recno)) {
    it->second = false;  // the pending change keeps it
    return;
  }
  lockFile().unlockRecord(store_->lockId(), recno, owner());
  locks_.erase(it);
}

bool WorkAreaCore::lockedByOther(std::int64_t recno) const {
  if (recno == 0 && cur_ && !eof_) recno = cur_->recno;
  if (recno <= 0 || !store_->lockId()) return false;
  return lockFile().lockedByOther(store_->lockId(), recno, owner());
}

bool WorkAreaCore::stillNeedsLock(std::int64_t recno) const {
  if (pessimistic() && buf_.count(recno)) return true;
  for (const auto& t : txnCommits_)
    if (t.storedRecno == recno && t.before.recno > 0) return true;
  return false;
}

void WorkAreaCore::lockForChange(std::int64_t recno) {
  if (recno <= 0 || !store_->lockId() || locks_.count(recno)) return;
  if (!lockFile().lockRecord(store_->lockId(), recno, owner()))
    throw Error(err::kRecordInUse, "Record " + std::to_string(recno) + " of " + alias_ + " is in use by another");
  locks_.emplace(recno, false);
}

void WorkAreaCore::releaseLocks(bool all, const std::vector<std::int64_t>& rows) {
  auto releaseOne = [&](std::int64_t recno) {
    auto it = locks_.find(recno);
    if (it == locks_.end() || (!all && stillNeedsLock(recno))) return;
    lockFile().unlockRecord(store_->lockId(), recno, owner());
    locks_.erase(it);
  };
  if (all) {
    std::vector<std::int64_t> every;
    for (const auto& [r, e] : locks_) every.push_back(r);
    for (auto r : every) releaseOne(r);
  } else {
    for (auto r : rows) releaseOne(r);
  }
}

}  // namespace host::db::internal
