// Cursors: stores held in memory, made from a declared layout or by a query,
// read-only or writable, with tags of their own. The tables carried inside the
// program are read-only stores of the same kind. Queries reach a cursor through
// a SQLite virtual table of the data session's connection.
#pragma once

#include <sqlite3.h>

#include <set>

#include "host/db/store.h"

namespace host::db {

class MemStore : public Store {
 public:
  MemStore(std::string name, Layout layout, bool readOnly);

  const std::string& name() const override { return name_; }
  const Layout& layout() const override { return layout_; }
  bool readOnly() const override { return readOnly_; }
  bool isCursor() const override { return true; }
  std::int64_t recCount() override { return static_cast<std::int64_t>(rows_.size()); }
  std::optional<StoredRow> read(std::int64_t recno) override;
  std::vector<StoredRow> scan(int tag, Dir dir, const Position* from, bool skipDeleted, std::size_t limit) override;
  std::optional<StoredRow> lowerBound(int tag, const Value& key, bool skipDeleted) override;
  StoredRow append(std::vector<Value> values) override;
  std::optional<std::int64_t> drawAutoinc(std::size_t field) override;
  bool update(std::int64_t recno, const FieldChanges& changes, std::optional<std::int64_t> expectVersion) override;
  bool setDeleted(std::int64_t recno, bool deleted, std::optional<std::int64_t> expectVersion) override;
  int tagCount() const override { return static_cast<int>(keys_.size()); }
  const KeyExpr& tagKey(int tag) const override { return keys_.at(static_cast<std::size_t>(tag)); }
  void addTag(const TagDef& tag) override;
  std::uint64_t changeCount() const override { return changes_; }
  bool directRows() const override { return true; }
  bool nextInto(int tag, Dir dir, const Position* from, bool skipDeleted, StoredRow& out) override;

  // Loading without the read-only guard (query results, built-in tables).
  void load(std::vector<Value> values);
  void setReadOnly(bool ro) { readOnly_ = ro; }
  // The rows' values taken out, in record order; the store is left empty.
  std::vector<std::vector<Value>> take();
  // Drops the rows after the first `rows` (a load that failed half way).
  void truncate(std::size_t rows);
  const std::vector<StoredRow>& rows() const { return rows_; }
  // Grows with every change of the rows.
  std::uint64_t changes() const { return changes_; }

 private:
  struct Entry {
    Value key;
    std::int64_t recno;
  };
  struct EntryLess {
    bool operator()(const Entry& a, const Entry& b) const {
      auto c = compare(a.key, b.key);
      if (c != 0) return c < 0;
      return a.recno < b.recno;
    }
  };
  using Index = std::set<Entry, EntryLess>;

  void checkWritable() const;
  StoredRow* at(std::int64_t recno);

  std::string name_;
  Layout layout_;
  bool readOnly_;
  std::vector<StoredRow> rows_;
  std::vector<KeyExpr> keys_;
  std::vector<Index> index_;
  std::vector<std::int64_t> autoincNext_;
  std::uint64_t changes_ = 0;
};

using MemStorePtr = std::shared_ptr<MemStore>;

// The virtual-table module through which queries read cursors.
class CursorModule {
 public:
  // Registers the module on a connection. `hideDeleted` is read at every scan.
  static void registerOn(sqlite3* db, const bool* hideDeleted);
  // Makes a cursor visible under a name in the connection's temporary schema.
  static void attach(sqlite3* db, const std::string& name, MemStorePtr store);
  static void detach(sqlite3* db, const std::string& name);
};

}  // namespace host::db
