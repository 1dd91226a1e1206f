// Transactions of a data session, and what each work area does when one
// ends: a commit inside one lasts when the outermost one ends, a rollback
// puts the rows committed inside it back into the buffer.
#include "host/db/internal/engine_int.h"
#include "host/db/internal/work_area_int.h"

namespace host::db {

using namespace internal;

void DataSession::begin() {
  if (txnLevel_ >= 5) throw Error(err::kTooManyTransactions, "Transactions are nested too deep (five levels at most)");
  auto& c = s_->connection();
  if (txnLevel_ == 0) {
    c.exec("BEGIN IMMEDIATE");
  } else {
    c.exec("SAVEPOINT hostdb_txn" + std::to_string(txnLevel_ + 1));
  }
  ++txnLevel_;
  auto& files = s_->txnFileTables;
  if (txnLevel_ == 1) {
    files.clear();
    for (const auto& [name, table] : s_->fileTables)
      if (auto open = table.lock()) files.push_back(open);
  }
  for (const auto& table : files) table->beginBatch();
}

void DataSession::holdReads(bool hold) { s_->connection().holdReads(hold); }

void DataSession::end() {
  if (txnLevel_ == 0) throw Error(err::kNoTransaction, "No transaction is open");
  // Files first: a file that cannot be written leaves the transaction open, to be rolled back.
  for (const auto& table : s_->txnFileTables) table->commitBatch();
  auto& c = s_->connection();
  if (txnLevel_ == 1) {
    const auto before = s_->commitWatch.before(c, !s_->attached.empty());
    c.exec("COMMIT");
    const auto moved = s_->commitWatch.after(c, before);
    // The catalog as read before stands after the session's own commit
    // (whose own changes of it the watch does not follow anyway).
    if (moved && s_->catalogAt == before.header) s_->catalogAt = moved;
  } else {
    c.exec("RELEASE hostdb_txn" + std::to_string(txnLevel_));
  }
  for (auto& [n, wa] : s_->areas) WorkAreaCore::of(*wa).transactionEnded(txnLevel_, true);
  if (--txnLevel_ == 0) s_->txnFileTables.clear();
}

void DataSession::rollback() {
  if (txnLevel_ == 0) throw Error(err::kNoTransaction, "No transaction is open");
  auto& c = s_->connection();
  if (txnLevel_ == 1) {
    c.exec("ROLLBACK");
  } else {
    auto sp = "hostdb_txn" + std::to_string(txnLevel_);
    c.exec("ROLLBACK TO " + sp + "; RELEASE " + sp);
  }
  // The views and cursor tables made for queries inside it may be gone, and
  // so may a change of a table's layout made inside it; the catalog's version
  // read inside it may have been one that is now undone (and taken again by
  // the next change).
  ++s_->rollbacks;
  s_->forgetExposed();
  s_->catalogWatch.forget();
  s_->catalogAt.reset();
  s_->commitWatch.forget();
  // What is parked closes: its stores may be made afresh.
  closeParked(0);
  for (auto& [name, slot] : s_->tables) {
    slot.rolledBack = slot.table != nullptr;
    slot.catalog = -1;
  }
  for (const auto& table : s_->txnFileTables) table->rollbackBatch();
  for (auto& [n, wa] : s_->areas) WorkAreaCore::of(*wa).transactionEnded(txnLevel_, false);
  if (--txnLevel_ == 0) s_->txnFileTables.clear();
  // Every work area shows what is stored now (an unbuffered write inside the
  // transaction is gone from the table, and so from the current row).
  for (auto& [n, wa] : s_->areas) WorkAreaCore::of(*wa).rereadCurrent();
}

// ---------------------------------------------------------------- work areas

namespace internal {

void WorkAreaCore::transactionEnded(int level, bool committed) {
  if (committed) {
    if (level == 1) {
      std::vector<std::int64_t> rows;
      for (const auto& t : txnCommits_) rows.push_back(t.storedRecno);
      txnCommits_.clear();
      releaseLocks(false, rows);
    } else {
      for (auto& t : txnCommits_)
        if (t.level == level) t.level = level - 1;
    }
    return;
  }
  // Rollback: what was committed inside this level is pending again.
  for (auto it = txnCommits_.rbegin(); it != txnCommits_.rend(); ++it) {
    if (it->level < level) continue;
    Pending p = std::move(it->before);  // the entry goes below
    auto newer = buf_.find(it->storedRecno);
    if (newer != buf_.end() && it->storedRecno != p.recno) {
      // A new row changed again after its commit: keep the later values.
      for (const auto& c : newer->second.changes) p.values[c.first] = newer->second.values[c.first];
      p.deleted = newer->second.deleted;
      if (cur_ && !eof_ && cur_->recno == it->storedRecno) cur_->recno = p.recno;
      dropPending(it->storedRecno);
    } else if (newer != buf_.end()) {
      for (const auto& c : newer->second.changes) {
        p.noteChange(c.first);
        p.values[c.first] = newer->second.values[c.first];
      }
      if (newer->second.deletionChanged) {
        p.deleted = newer->second.deleted;
        p.deletionChanged = p.stored ? p.deleted != p.origDeleted : true;
      }
      dropPending(it->storedRecno);
    } else if (cur_ && !eof_ && cur_->recno == it->storedRecno) {
      cur_->recno = p.recno;
    }
    auto& ref = buf_.emplace(p.recno, std::move(p)).first->second;
    notePending(ref, std::nullopt);
    if (cur_ && !eof_ && cur_->recno == ref.recno) cur_ = pendingRow(ref.recno);
  }
  std::erase_if(txnCommits_, [&](const TxnCommit& t) { return t.level >= level; });
  dropAhead();
}

}  // namespace internal

}  // namespace host::db
