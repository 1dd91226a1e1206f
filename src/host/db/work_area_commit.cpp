// A work area's commit (TABLEUPDATE) and revert (TABLEREVERT) of its buffer.
#include <algorithm>
#include <set>

#include "host/db/internal/work_area_int.h"

namespace host::db::internal {

bool WorkAreaCore::tableUpdate(Rows rows, bool force) {
  std::vector<Pending*> todo;
  if (rows == Rows::Current) {
    if (cur_ && !eof_) {
      auto it = buf_.find(cur_->recno);
      if (it != buf_.end()) todo.push_back(&it->second);
    }
  } else {
    todo.reserve(buf_.size());
    for (auto& [r, p] : buf_) todo.push_back(&p);
  }
  return updateRows(todo, force);
}

bool WorkAreaCore::tableUpdate(const std::vector<std::int64_t>& recnos, bool force) {
  std::vector<Pending*> todo;
  for (auto r : std::set<std::int64_t>(recnos.begin(), recnos.end()))
    if (auto it = buf_.find(r); it != buf_.end()) todo.push_back(&it->second);
  return updateRows(todo, force);
}

bool WorkAreaCore::updateRows(std::vector<Pending*>& todo, bool force) {
  updateError_.reset();
  auto bySeq = [](const Pending* a, const Pending* b) { return a->seq < b->seq; };
  if (!std::is_sorted(todo.begin(), todo.end(), bySeq)) std::sort(todo.begin(), todo.end(), bySeq);
  if (todo.empty()) return true;
  auto& locks = lockFile();
  const std::int64_t lid = store_->lockId();
  // What each row became in the store: its record number (new rows) or 0 (dropped).
  std::vector<std::int64_t> storedAs(todo.size(), 0);
  try {
    if (readOnly()) throw Error(err::kReadOnly, "Cannot update the cursor " + alias_ + ", since it is read-only");
    // Checks that need no write, so that a store without batches never half-commits.
    const bool anyLocks = lid && locks.anyLockedByOther(lid, owner());
    for (auto* p : todo) {
      if (p->appended || !anyLocks) continue;
      if (locks.lockedByOther(lid, p->recno, owner()))
        throw Error(err::kRecordInUse, "Record " + std::to_string(p->recno) + " of " + alias_ + " is in use by another");
    }
    // Each stored row's changes, as the store takes them.
    auto conflict = [&](const Pending& p) {
      return Error(err::kUpdateConflict, "Update conflict: record " + std::to_string(p.recno) + " of " + alias_ +
                                             " was changed by another user");
    };
    // Unforced, a row must still hold what this work area read: a version
    // that moved on is looked at field by field (another user who wrote a
    // field onto itself changed nothing).
    auto storeRow = [&](const Pending& p, const FieldChanges& ch) {
      std::optional<std::int64_t> expect;
      if (!force) expect = p.origVersion;
      auto recheck = [&] {
        auto now = unchangedSinceRead(p);
        if (!now) throw conflict(p);
        expect = now->version;
      };
      if (p.deletionChanged) {
        if (!store_->setDeleted(p.recno, p.deleted, expect)) {
          if (!expect) throw conflict(p);
          recheck();
          if (!store_->setDeleted(p.recno, p.deleted, expect)) throw conflict(p);
        }
        if (expect) ++*expect;
      }
      if (!ch.empty() && !store_->update(p.recno, ch, expect)) {
        if (!expect) throw conflict(p);
        recheck();
        if (!store_->update(p.recno, ch, expect)) throw conflict(p);
      }
      if (!p.deletionChanged && ch.empty() && expect) {
        // Nothing changed, but the row must still be the one that was read.
        auto now = store_->read(p.recno);
        if (!now) throw conflict(p);
        if (now->version != *expect) recheck();
      }
    };
    // Rows whose fields alone changed go to the store together; a row the
    // store could not take so is stored alone.
    std::vector<Store::RowUpdate> run;
    std::vector<std::size_t> runRows;
    FieldChanges runChanges;
    auto storeRun = [&] {
      if (run.empty()) return;
      auto stored = store_->updateRows(run, runChanges);
      for (std::size_t k = 0; k < run.size(); ++k) {
        if (stored[k]) continue;
        auto from = runChanges.begin() + static_cast<std::ptrdiff_t>(run[k].first);
        storeRow(*todo[runRows[k]], FieldChanges(from, from + static_cast<std::ptrdiff_t>(run[k].count)));
      }
      run.clear();
      runRows.clear();
      runChanges.clear();
    };
    FieldChanges ch;
    store_->beginBatch();
    try {
      for (std::size_t i = 0; i < todo.size(); ++i) {
        auto* p = todo[i];
        if (p->appended) {
          storeRun();
          if (p->deleted) continue;  // a new row deleted before it was stored: nothing to store
          storedAs[i] = store_->append(p->values).recno;
          continue;
        }
        storedAs[i] = p->recno;
        if (!p->deletionChanged) {
          const std::size_t first = runChanges.size();
          for (const auto& c : p->changes) runChanges.emplace_back(static_cast<int>(c.first), p->values[c.first]);
          if (runChanges.size() > first) {
            run.push_back({p->recno, force ? std::nullopt : std::optional<std::int64_t>(p->origVersion), first,
                           runChanges.size() - first});
            runRows.push_back(i);
            continue;
          }
        }
        storeRun();
        ch.clear();
        for (const auto& c : p->changes) ch.emplace_back(static_cast<int>(c.first), p->values[c.first]);
        storeRow(*p, ch);
      }
      storeRun();
      store_->commitBatch();
    } catch (...) {
      store_->rollbackBatch();
      throw;
    }
  } catch (const Error& e) {
    updateError_ = e;
    return false;
  }
  // The rows are stored: they leave the buffer.
  const int level = session_.txnLevel();
  const bool txnKeeps = level > 0 && !isCursor();
  std::vector<std::int64_t> done;
  std::optional<std::int64_t> curMovedTo;
  const bool everyRow = todo.size() == buf_.size();
  const bool anyLocked = !locks_.empty();
  if (anyLocked) done.reserve(todo.size());
  for (std::size_t i = 0; i < todo.size(); ++i) {
    std::int64_t was = todo[i]->recno;
    if (cur_ && !eof_ && cur_->recno == was) curMovedTo = storedAs[i];
    if (anyLocked) done.push_back(was);
    if (!everyRow) {
      if (pendIdxValid_) pendIdx_.erase(PendKey{keyOf(todo[i]->values), ordOf(was), was});
      auto node = buf_.extract(was);
      if (txnKeeps && storedAs[i] != 0) txnCommits_.push_back(TxnCommit{level, std::move(node.mapped()), storedAs[i]});
    } else if (txnKeeps && storedAs[i] != 0) {
      txnCommits_.push_back(TxnCommit{level, std::move(*todo[i]), storedAs[i]});
    }
  }
  if (everyRow) {
    buf_.clear();
    pendIdx_.clear();
  }
  if (!txnKeeps && anyLocked) releaseLocks(false, done);
  dropAhead();
  if (curMovedTo) {
    if (*curMovedTo == 0) {
      setEof();
    } else if (auto r = store_->read(*curMovedTo)) {
      setCurrent(std::move(*r));  // with the values the store gave (autoincrement)
    }
    followRelations();
  }
  return true;
}

std::optional<StoredRow> WorkAreaCore::unchangedSinceRead(const Pending& p) {
  auto now = store_->read(p.recno);
  if (!now || now->deleted != p.origDeleted) return std::nullopt;
  for (std::size_t f = 0; f < now->values.size(); ++f) {
    if (!(now->values[f] == p.readValue(f))) return std::nullopt;
  }
  return now;
}

int WorkAreaCore::tableRevert(Rows rows) {
  std::vector<std::int64_t> which;
  if (rows == Rows::Current) {
    if (cur_ && !eof_ && buf_.count(cur_->recno)) which.push_back(cur_->recno);
  } else {
    for (const auto& [r, p] : buf_) which.push_back(r);
  }
  return revertRows(which);
}

int WorkAreaCore::tableRevert(const std::vector<std::int64_t>& recnos) {
  std::vector<std::int64_t> which;
  for (auto r : std::set<std::int64_t>(recnos.begin(), recnos.end()))
    if (buf_.count(r)) which.push_back(r);
  return revertRows(which);
}

int WorkAreaCore::revertRows(const std::vector<std::int64_t>& which) {
  bool curGone = false, curReread = false;
  for (auto r : which) {
    if (cur_ && !eof_ && cur_->recno == r) (r < 0 ? curGone : curReread) = true;
    dropPending(r);
  }
  releaseLocks(false, which);
  dropAhead();
  if (curGone) {
    setEof();
  } else if (curReread) {
    if (auto r = store_->read(cur_->recno)) cur_ = std::move(*r);
  }
  if (curGone || curReread) followRelations();
  return static_cast<int>(which.size());
}

}  // namespace host::db::internal
