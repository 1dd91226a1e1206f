// A dBASE table file with its structural index file behind the store
// interface, so that a work area reads and writes it like any table.
//
// Nothing of the files is kept between calls but the layout and the tags:
// every call reads what it needs, so that what other processes (and the
// outside programs that share the files) wrote is seen at once. While a
// batch is open (a commit of buffered rows, a transaction) the rows written
// are held here and reach the files together when the outermost batch
// commits, or never when it is rolled back.
//
// Locks, on the table file, beyond its data: one byte that a writer holds
// from its first write to the end of its outermost batch (so that writers
// take turns, as the database's writers do), and one byte that readers share
// for the length of a call and a writer holds alone while it writes the files.
// Row versions count the changes made through this store and the changes to a
// row's bytes that another writer made since it was last read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/db/dbf/file.h"
#include "host/db/dbf/index_file.h"
#include "host/db/dbf/table_file.h"
#include "host/db/store.h"

namespace host::db::dbf {

class DbfTable : public Store {
 public:
  using Clock = std::function<DateTime()>;
  // Opens a table file; `name` is the engine's name of the table.
  DbfTable(std::filesystem::path file, std::string name, Clock clock, int busyMs);
  ~DbfTable() override;

  // A new, empty table file with its index file holding the layout's tags.
  static void create(const std::filesystem::path& file, const Layout& layout, Date today);

  const std::string& name() const override { return name_; }
  const Layout& layout() const override { return layout_; }
  bool readOnly() const override;
  bool isCursor() const override { return false; }
  std::int64_t recCount() override;
  std::optional<StoredRow> read(std::int64_t recno) override;
  std::vector<StoredRow> scan(int tag, Dir dir, const Position* from, bool skipDeleted, std::size_t limit) override;
  std::optional<StoredRow> lowerBound(int tag, const Value& key, bool skipDeleted) override;
  StoredRow append(std::vector<Value> values) override;
  bool update(std::int64_t recno, const FieldChanges& changes, std::optional<std::int64_t> expectVersion) override;
  bool setDeleted(std::int64_t recno, bool deleted, std::optional<std::int64_t> expectVersion) override;
  int tagCount() const override { return static_cast<int>(keys_.size()); }
  const KeyExpr& tagKey(int tag) const override { return keys_.at(static_cast<std::size_t>(tag)); }
  void addTag(const TagDef& tag) override;
  std::uint64_t changeCount() const override { return changes_; }
  std::int64_t lockId() const override { return lockId_; }
  void beginBatch() override;
  void commitBatch() override;
  void rollbackBatch() override;

  const std::filesystem::path& file() const { return path_; }

 private:
  struct Seen {
    std::uint64_t hash = 0;
    std::int64_t version = 0;
  };
  // What a batch level found before it changed a row, to put back on rollback.
  struct Level {
    std::int64_t appendedBefore = 0;
    std::map<std::int64_t, std::optional<std::string>> rows;
    std::map<std::int64_t, std::optional<Seen>> seen;
  };
  class Readers;

  void loadTags(IndexFile& index);
  std::int64_t storedCount() const;
  std::int64_t count() const;
  // A row as this store sees it (written in the open batch, or stored), none past the end.
  std::optional<std::string> record(std::int64_t recno, std::int64_t count) const;
  std::string fileRecord(std::int64_t recno) const;
  StoredRow row(std::int64_t recno, const std::string& bytes);
  std::string key(int tag, const std::vector<Value>& values) const;
  std::string key(int tag, const Value& v, bool search) const;
  void collect(int tag, bool forward, const IndexEntry* bound, bool skipDeleted, std::size_t limit,
               std::vector<StoredRow>& out);
  template <typename Write>
  auto write(Write w);
  void requireWritable() const;
  void takeWriter();
  void releaseWriter();
  void put(std::int64_t recno, std::string bytes);
  void flush();

  std::filesystem::path path_;
  std::string name_;
  Clock clock_;
  int busyMs_;
  File dbf_;
  std::optional<File> cdx_;
  RecordFormat format_;
  Layout layout_;
  std::uint64_t headerLength_ = 0;
  std::uint8_t flags_ = 0;
  std::vector<TagInfo> tags_;
  std::vector<KeyExpr> keys_;
  std::int64_t lockId_ = 0;

  int depth_ = 0;
  bool writer_ = false;
  std::int64_t base_ = 0;      // rows stored when the writer lock was taken
  std::int64_t appended_ = 0;  // rows appended in the open batch (record numbers after base_)
  std::map<std::int64_t, std::string> pending_;                          // rows written in the open batch
  std::vector<std::set<std::pair<std::string, std::int64_t>>> pendingKeys_;  // their keys, per tag
  std::vector<Level> levels_;
  std::unordered_map<std::int64_t, Seen> seen_;
  std::uint64_t changes_ = 0;
};

}  // namespace host::db::dbf
