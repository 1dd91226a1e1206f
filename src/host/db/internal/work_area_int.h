// Inside the data engine: a work area's record pointer, read-ahead, buffer of
// pending rows, transaction commits and locks. The public WorkArea hands
// every call to its core; the core's parts are written in work_area*.cpp
// (fields, movement and seeks, the buffer, commit and revert, locks) and
// transactions.cpp.
#pragma once

#include "host/db/internal/engine_int.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "host/db/expr.h"

namespace host::db::internal {

class WorkAreaCore {
 public:
  WorkAreaCore(DataSession& session, int number, std::string alias, StorePtr store, UseOptions opts,
               LayoutCachePtr shape);

  static WorkAreaCore& of(WorkArea& wa) { return *wa.core_; }
  static const WorkAreaCore& of(const WorkArea& wa) { return *wa.core_; }

  // ---- what stands here
  const std::string& alias() const { return alias_; }
  int number() const { return number_; }
  const Layout& layout() const { return store_->layout(); }
  Store& store() const { return *store_; }
  const StorePtr& storePtr() const { return store_; }
  bool isCursor() const { return store_->isCursor(); }
  const UseOptions& options() const { return opts_; }
  bool readOnly() const { return opts_.readOnly || store_->readOnly(); }
  DataSession& session() const { return session_; }
  // The memory store of a cursor (or of a table carried in the program), else null.
  MemStore* memory() const { return memory_; }

  // A work area is opened at the top of its table in record order; the row
  // is read when something first needs it (settle), or never when the
  // pointer is moved first (place).
  void settle() {
    if (lazyTop_) {
      lazyTop_ = false;
      topInRecordOrder();
    }
  }
  void place() { lazyTop_ = false; }

  // ---- fields
  std::int64_t recno() const;
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  const std::vector<Value>& values() const;
  bool deleted() const { return cur_ && !eof_ && cur_->deleted; }
  const std::vector<int>& positions(const FieldSet& fields) const;
  BagPtr scatter() const;
  BagPtr blankBag() const;
  CursorRows rows() const;
  void load(std::vector<std::vector<Value>> rows, WorkArea::Values values);
  void loadRow(std::vector<Value> row, WorkArea::Values values);
  std::vector<std::vector<Value>> takeRows();

  // ---- movement (work_area_move.cpp)
  void go(std::int64_t recno);
  void goTop() { goEnd(Dir::Forward); }
  void goBottom() { goEnd(Dir::Backward); }
  void skip(std::int64_t n);
  bool locate(const std::function<bool()>& cond);
  bool continueLocate();
  void scan(const std::function<void()>& body, const ScanOptions& opts);
  void setFilter(std::function<bool()> cond);
  const std::function<bool()>& filter() const { return filter_; }
  void setRelation(std::string_view keyExpr, std::string_view childAlias, bool additive);
  void clearRelations() { relations_.clear(); }
  // After a rollback: the current row as it is stored now.
  void rereadCurrent();
  // Forgets the rows fetched ahead; the next move reads afresh.
  void dropAhead() {
    for (auto& r : ahead_) store_->recycle(std::move(r));
    ahead_.clear();
    aheadStamp_ = ~0ull;
  }

  // ---- orders and seeks (work_area_move.cpp)
  void setOrder(std::string_view tag);
  std::string order() const;
  bool hasTag(std::string_view tag) const { return store_->layout().tagIndex(tag) >= 0; }
  std::vector<std::string> tags() const;
  void addTag(std::string_view name, std::string_view expr);
  bool seek(const Value& key, std::string_view tag);
  bool indexSeek(const Value& key, bool move, std::string_view tag);
  bool keyMatches(const Value& key) const;
  Value currentKey() const;
  // Whether a row's key matches a search key by the seek rule.
  bool matches(const Value& key, const Value& search) const;
  // Whether a search key is of a kind that a tag's keys can match.
  static bool keyFits(const KeyExpr& tag, const Value& search);

  // ---- rows of many keys (work_area_keys.cpp)
  // The rows that WorkArea::eachRowOfKeys stands on, each as the bag that
  // scatter() gives, read straight from the store on the current order
  // into rows (sized to the keys); the pointer stays. False, with nothing
  // read, where the pointer's walk would see more than the store (pending
  // rows, a filter, relations to follow, rows held in memory) or cannot
  // seek the keys.
  bool readKeysDirect(const std::vector<Value>& keys, std::vector<std::vector<BagPtr>>& rows);

  // ---- writes and the buffer (work_area_buffer.cpp)
  void writeChanges(FieldChanges changes);
  // Appends a row of the layout's values (`fitted`: each fits its field already).
  void appendValues(std::vector<Value> values, bool fitted = false);
  // A field's default value (its blank when it has none) and a row of them.
  Value defaultOf(std::size_t field) const;
  std::vector<Value> defaultsRow() const;
  // A row of the bag's values by the fields' names, fitted, with the
  // defaults of the fields it lacks.
  std::vector<Value> rowFromBag(const Bag& from) const;
  void gather(const Bag& from);
  void setDeletionMark(bool deleted, const char* what);
  int buffering() const { return buffering_; }
  void setBuffering(int mode);
  int fieldState(std::string_view field) const;
  int deletionState() const;
  Value oldValue(std::string_view field) const;
  Value curValue(std::string_view field) const;
  std::vector<std::int64_t> pendingRecords() const;
  bool hasPending() const { return !buf_.empty(); }

  // ---- commit and revert (work_area_commit.cpp)
  bool tableUpdate(Rows rows, bool force);
  bool tableUpdate(const std::vector<std::int64_t>& recnos, bool force);
  const std::optional<Error>& updateError() const { return updateError_; }
  int tableRevert(Rows rows);
  int tableRevert(const std::vector<std::int64_t>& recnos);

  // ---- transactions (transactions.cpp)
  void transactionEnded(int level, bool committed);

  // ---- locks (work_area_locks.cpp)
  bool lock(std::int64_t recno);
  void unlock(std::int64_t recno);
  bool lockedByOther(std::int64_t recno) const;
  void releaseLocks(bool all, const std::vector<std::int64_t>& rows);

  // ---- queries
  bool exposed = false;  // visible to the session's queries

  // The work area closes: its buffer goes, its locks end.
  void closing();

 private:
  // A row in the buffer.
  struct Pending {
    std::int64_t recno = 0;     // stored record, or the negative number of a new row
    bool appended = false;
    std::vector<Value> values;  // as the row stands in the buffer
    // The fields changed, in field order, each with its value as this work
    // area read it (for a stored row; the others are as in `values`).
    std::vector<std::pair<std::size_t, Value>> changes;
    bool deleted = false;
    bool deletionChanged = false;
    // The stored row when it started to change: its version and deletion mark.
    bool stored = false;
    std::int64_t origVersion = 0;
    bool origDeleted = false;
    std::uint64_t seq = 0;  // order of the first change

    bool changed(std::size_t field) const;
    // Marks a field changed before its value in `values` changes.
    void noteChange(std::size_t field);
    std::vector<Value> originalValues() const;
    // A field as this work area read it (its OLDVAL).
    const Value& readValue(std::size_t field) const;
  };
  // A row committed inside a transaction: what to put back on rollback.
  struct TxnCommit {
    int level = 0;
    Pending before;
    std::int64_t storedRecno = 0;
  };
  // A pending row in the buffer's index of an order.
  struct PendKey {
    Value key;
    std::int64_t ord;
    std::int64_t recno;
  };
  struct PendLess {
    bool operator()(const PendKey& a, const PendKey& b) const {
      auto c = compare(a.key, b.key);
      if (c != 0) return c < 0;
      return a.ord < b.ord;
    }
  };
  struct Relation {
    KeyExpr key;
    std::string child;  // alias
  };

  static std::int64_t ordOf(std::int64_t recno) { return recno > 0 ? recno : INT64_MAX / 2 - recno; }
  bool rowBuffered() const { return buffering_ == 2 || buffering_ == 3; }
  bool pessimistic() const { return buffering_ == 2 || buffering_ == 4; }
  LockOwner owner() const;
  LockFile& lockFile() const;
  LayoutCache& shape() const;
  // The blank bag of the layout, which the bags of this work area copy.
  const Bag& bagShape() const;
  Value keyOf(const std::vector<Value>& values) const;
  Position position() const;
  bool hideDeleted() const { return session_.deletedHidden(); }
  int tagOf(std::string_view tag) const;  // -1 for "", Error 1683 when missing
  void setCurrent(StoredRow row);
  void setEof();
  void requireRow(const char* what) const;
  void requireWritable() const;

  // Movement.
  void topInRecordOrder();
  void leaveRow();  // row buffering: store the current row's changes before the pointer moves
  // The first row in an order, from its start or its end, reading `batch` rows at first.
  void goEnd(Dir from, std::size_t batch = 8);
  bool advance(Dir dir);  // the pointer to the next row in an order; false at the end
  std::optional<StoredRow> fetch(Dir dir);
  // The next row in an order that the filter lets through (the pointer is
  // back where it was when there is none).
  bool step(Dir dir);
  bool filterPasses();
  // Moves the children of the relations after this work area's pointer moved.
  void followRelations();
  void relateTo(const std::optional<Value>& key);
  // The row a seek of the key finds. With `ahead`, and nothing pending, up
  // to `batch` rows are read at once: those after the first go there, and
  // `aheadFull` tells whether the batch was full.
  std::optional<StoredRow> find(int tag, const Value& key, std::deque<StoredRow>* ahead, std::size_t batch,
                                bool& aheadFull);
  std::optional<StoredRow> seekFiltered(int tag, const Value& key, std::optional<StoredRow> row);
  // Per tag: the rows the last walk from a seek went through.
  std::vector<std::uint8_t>& walks() const;

  // The buffer seen in navigation.
  Pending& pendingFor(const StoredRow& row);
  void notePending(const Pending& p, const std::optional<Value>& oldKey);
  void dropPending(std::int64_t recno);
  std::optional<StoredRow> pendingRow(std::int64_t recno) const;
  // Whether a pending row stands elsewhere in an order than its stored row
  // (a new row, a changed key, a changed deletion mark); such rows are merged
  // in from the buffer's index, the others are read in place of their stored row.
  bool moved(const Pending& p, int tag) const;
  const Pending* pendingOf(std::int64_t recno) const;
  void buildPendIndex() const;
  std::optional<StoredRow> nextPending(Dir dir, const Position* from) const;

  // Commit and revert of chosen pending rows.
  bool updateRows(std::vector<Pending*>& todo, bool force);
  int revertRows(const std::vector<std::int64_t>& which);
  // The stored values of a pending row when they still are what this work
  // area read (its OLDVAL is every field's CURVAL); the row as stored when
  // they are, nullopt when another user changed a field or the row is gone.
  std::optional<StoredRow> unchangedSinceRead(const Pending& p);

  // Locks.
  void lockForChange(std::int64_t recno);
  bool stillNeedsLock(std::int64_t recno) const;

  DataSession& session_;
  int number_;
  std::string alias_;
  StorePtr store_;
  MemStore* memory_ = nullptr;
  UseOptions opts_;
  mutable LayoutCachePtr shape_;
  int order_ = -1;

  bool lazyTop_ = true;
  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  std::optional<StoredRow> cur_;
  StoredRow spare_;  // storage that the next row is copied into
  std::function<bool()> locateCond_;
  std::function<bool()> filter_;
  std::vector<Relation> relations_;

  // Rows fetched ahead of the pointer in one direction.
  std::deque<StoredRow> ahead_;
  Dir aheadDir_ = Dir::Forward;
  std::uint64_t aheadStamp_ = 0;
  bool aheadHide_ = false;
  bool aheadMore_ = false;
  Position aheadLast_;      // position of the last stored row taken or passed over
  bool aheadHasLast_ = false;
  bool aheadLastIsCurrent_ = false;  // the last stored row taken is the current row
  std::size_t fetchSize_ = 8;
  int seekTag_ = -1;        // the tag of the last seek while the pointer walks on from it
  std::size_t walked_ = 0;  // rows passed forward since then

  // The buffer.
  int buffering_ = 1;
  std::unordered_map<std::int64_t, Pending> buf_;
  std::int64_t nextNew_ = -1;
  std::uint64_t seq_ = 0;
  std::vector<TxnCommit> txnCommits_;
  std::map<std::int64_t, bool> locks_;  // records this work area locked (true: explicitly)
  std::optional<Error> updateError_;
  mutable std::set<PendKey, PendLess> pendIdx_;
  mutable bool pendIdxValid_ = false;
};

}  // namespace host::db::internal
