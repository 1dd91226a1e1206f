// A work area's record locks, held between data sessions and processes.
#include <algorithm>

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
  if (locks_.empty()) return;
  // The records given back, in ascending order, for the lock file to give
  // back runs of them at once.
  std::vector<std::int64_t> gone;
  if (all) {
    gone.reserve(locks_.size());
    for (const auto& [r, e] : locks_) gone.push_back(r);
    locks_.clear();
  } else {
    for (auto recno : rows) {
      auto it = locks_.find(recno);
      if (it == locks_.end() || stillNeedsLock(recno)) continue;
      locks_.erase(it);
      gone.push_back(recno);
    }
    if (!std::is_sorted(gone.begin(), gone.end())) std::sort(gone.begin(), gone.end());
  }
  if (!gone.empty()) lockFile().unlockRecords(store_->lockId(), gone, owner());
}

}  // namespace host::db::internal
