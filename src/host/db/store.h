// The store behind a work area: one physical table (in the data root's
// database file, or elsewhere) or one cursor. Work areas navigate, read and
// write through this interface only, so that a table kept in another format
// can stand behind the same work area.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/db/expr.h"
#include "host/db/layout.h"
#include "host/db/value.h"

namespace host::db {

struct StoredRow {
  std::int64_t recno = 0;
  bool deleted = false;
  std::int64_t version = 0;  // grows with every stored change of the row
  std::vector<Value> values;  // in layout order, fitted to the fields
};

// A place in an order: the key of the row and its record number.
struct Position {
  Value key;
  std::int64_t recno = 0;
};

enum class Dir { Forward, Backward };

// One change of a stored row: field position and the new (fitted) value.
using FieldChanges = std::vector<std::pair<int, Value>>;

class Store {
 public:
  virtual ~Store() = default;

  // The table's name as the engine knows it (normalized path) or the cursor's name.
  virtual const std::string& name() const = 0;
  virtual const Layout& layout() const = 0;
  virtual bool readOnly() const = 0;
  virtual bool isCursor() const = 0;

  // Highest record number (deleted rows count).
  virtual std::int64_t recCount() = 0;
  virtual std::optional<StoredRow> read(std::int64_t recno) = 0;

  // Rows in the order of a tag (-1: record-number order), strictly after
  // (Forward) or before (Backward) a position, or from the start / end when
  // `from` is null; at most `limit` rows.
  virtual std::vector<StoredRow> scan(int tag, Dir dir, const Position* from, bool skipDeleted,
                                      std::size_t limit) = 0;
  // The first row in the tag's order whose key is not below `key`.
  virtual std::optional<StoredRow> lowerBound(int tag, const Value& key, bool skipDeleted) = 0;
  // The same with the rows after it in the order, at most `limit` rows in
  // all: a seek that is walked from. A store that reads them in one go says so here.
  virtual std::vector<StoredRow> fromKey(int tag, const Value& key, bool skipDeleted, std::size_t limit) {
    std::vector<StoredRow> out;
    auto first = lowerBound(tag, key, skipDeleted);
    if (!first) return out;
    out.push_back(std::move(*first));
    if (limit > 1) {
      Position at{tagKey(tag).eval(out.front().values), out.front().recno};
      for (auto& r : scan(tag, Dir::Forward, &at, skipDeleted, limit - 1)) out.push_back(std::move(r));
    }
    return out;
  }

  // The rows of a tag's order from a key on, read one by one: each seek
  // starts the one statement again, each step goes on with it. Made for a
  // walk along many keys; while it lives nothing else reads or writes
  // through the store.
  class KeyWalk {
   public:
    virtual ~KeyWalk() = default;
    // Stands on the first row whose key is not below `key`; false at the end.
    virtual bool seek(const Value& key) = 0;
    // The next row in the order; false at the end.
    virtual bool next() = 0;
    // The row it stands on, in layout order, fitted to the fields; the
    // caller may take them (the next row is read into new storage).
    virtual std::vector<Value>& values() = 0;
    // Storage for the next row, after the caller took the values: the walk
    // reads that row into it (putting a value into each), reusing its texts'
    // storage; a walk may ignore it.
    virtual void spare(std::vector<Value>&& /*storage*/) {}
    // The key of that row in the tag's order: a walk that can tell it
    // without reading the whole row does so (rows passed over are then
    // never read whole).
    virtual Value key(const KeyExpr& tag) { return tag.eval(values()); }
  };
  // Null for a store that cannot walk so.
  virtual std::unique_ptr<KeyWalk> keyWalk(int /*tag*/, bool /*skipDeleted*/) { return nullptr; }

  // Stores a new row; values are fitted, defaults given here, and each
  // autoincrement field that is null takes its next number here. Answers the
  // stored row (with its record number and generated values).
  virtual StoredRow append(std::vector<Value> values) = 0;
  // Draws the next number of an autoincrement field at once, for a row that
  // is stored later (a number that is never stored leaves a gap). Nullopt
  // for a store that gives its numbers only when a row is stored.
  virtual std::optional<std::int64_t> drawAutoinc(std::size_t /*field*/) { return std::nullopt; }
  // Stores changes of one row. With `expectVersion`, the change is made only
  // when the stored row still has that version; answers false otherwise.
  virtual bool update(std::int64_t recno, const FieldChanges& changes, std::optional<std::int64_t> expectVersion) = 0;
  virtual bool setDeleted(std::int64_t recno, bool deleted, std::optional<std::int64_t> expectVersion) = 0;
  // Changes of several rows, each as update() takes them: the changes of a
  // row are changes[first, first + count).
  struct RowUpdate {
    std::int64_t recno;
    std::optional<std::int64_t> expectVersion;
    std::size_t first, count;
  };
  // Stores the changes of several rows as update() would one after another,
  // and answers for each row whether it was stored. A store that writes many
  // rows in one go says so here; a row it answers false for may be tried
  // again with update().
  virtual std::vector<bool> updateRows(const std::vector<RowUpdate>& rows, const FieldChanges& changes) {
    std::vector<bool> stored;
    stored.reserve(rows.size());
    for (const auto& r : rows) {
      auto from = changes.begin() + static_cast<std::ptrdiff_t>(r.first);
      stored.push_back(update(r.recno, FieldChanges(from, from + static_cast<std::ptrdiff_t>(r.count)), r.expectVersion));
    }
    return stored;
  }

  // Index tags (the layout's tags, plus those added at run time).
  virtual int tagCount() const { return static_cast<int>(layout().tags().size()); }
  virtual const KeyExpr& tagKey(int tag) const = 0;
  virtual void addTag(const TagDef& tag) = 0;

  // Grows with every change made through this store object (rows fetched
  // ahead of a record pointer are dropped when it moved on).
  virtual std::uint64_t changeCount() const = 0;

  // Counts the changes of the rows pending in the buffers of work areas over
  // this store: a row that starts to change or changes again, and one that
  // leaves a buffer uncommitted (reverted, or its work area closed).
  std::uint64_t bufferChanges() const { return bufferChanges_; }
  void bufferChanged() { ++bufferChanges_; }
  // Tells this store object from every other one made in the process.
  std::uint64_t serial() const { return serial_; }

  // Id under which records of this store are locked between users; 0 for
  // stores that only one data session sees (cursors, built-in tables).
  virtual std::int64_t lockId() const { return 0; }

  // Gives back a row read from this store that is no longer needed: the
  // rows read next may reuse its storage.
  virtual void recycle(StoredRow&& /*row*/) {}

  // Stores that hold their rows in memory copy the next row in an order
  // straight into `out`, reusing its storage; false at the end.
  virtual bool directRows() const { return false; }
  virtual bool nextInto(int /*tag*/, Dir /*dir*/, const Position* /*from*/, bool /*skipDeleted*/, StoredRow& /*out*/) {
    return false;
  }

  // A batch of writes that lasts as a whole or not at all.
  virtual void beginBatch() {}
  virtual void commitBatch() {}
  virtual void rollbackBatch() {}

 private:
  static std::uint64_t nextSerial();
  std::uint64_t bufferChanges_ = 0;
  std::uint64_t serial_ = nextSerial();
};

using StorePtr = std::shared_ptr<Store>;

}  // namespace host::db
