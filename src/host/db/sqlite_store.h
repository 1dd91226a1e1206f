// Tables of a data root kept in one SQLite database file (WAL) under it.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/db/store.h"

namespace host::db {

// A prepared statement borrowed from a connection's cache; reset on release.
class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* s, sqlite3* db) : s_(s), db_(db) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& o) noexcept : s_(o.s_), db_(o.db_) { o.s_ = nullptr; }
  ~Stmt();

  Stmt& bind(int i, const Value& v);             // by the value's own kind
  Stmt& bindField(int i, const Field& f, const Value& v);  // in the field's storage form
  Stmt& bindInt(int i, std::int64_t v);
  Stmt& bindText(int i, std::string_view v);
  bool step();  // true: a row is there; false: done; throws on failure
  void run();   // steps to the end
  int columns() const { return sqlite3_column_count(s_); }
  std::int64_t int64(int i) const { return sqlite3_column_int64(s_, i); }
  std::string text(int i) const;
  bool isNull(int i) const { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
  Value field(int i, const Field& f) const;  // a column in a field's storage form
  Value value(int i) const;                   // a column by its stored kind
  sqlite3_stmt* raw() const { return s_; }

 private:
  sqlite3_stmt* s_;
  sqlite3* db_;
};

// One connection to the data root's database file, with a statement cache.
class SqliteConn {
 public:
  SqliteConn(const std::string& file, int busyTimeoutMs);
  ~SqliteConn();
  SqliteConn(const SqliteConn&) = delete;
  SqliteConn& operator=(const SqliteConn&) = delete;

  sqlite3* db() const { return db_; }
  Stmt prepare(const std::string& sql);  // cached
  void exec(const std::string& sql);
  bool inTransaction() const { return !sqlite3_get_autocommit(db_); }
  int busyTimeoutMs() const { return busyMs_; }
  // Throws the engine error of a failed SQLite call.
  [[noreturn]] void fail(int rc, const std::string& what) const;

 private:
  sqlite3* db_ = nullptr;
  int busyMs_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// Throws the engine error that stands for a SQLite result code.
[[noreturn]] void throwSqlite(sqlite3* db, int rc, const std::string& what, int busyMs);

// Quotes an SQL identifier.
std::string quoteIdent(std::string_view name);
// The declared SQL type of a field (carries the host type, width and decimals).
std::string declType(const Field& f);
// A field read back from a declared SQL type; false when the type is not one of ours.
bool fieldFromDeclType(std::string_view decl, Field& f);

// One physical table in the data root's database, seen through one connection.
class SqliteTable : public Store {
 public:
  using Clock = std::function<DateTime()>;
  SqliteTable(SqliteConn& conn, std::int64_t tableId, std::string name, Layout layout);

  const std::string& name() const override { return name_; }
  const Layout& layout() const override { return layout_; }
  bool readOnly() const override { return false; }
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
  std::int64_t lockId() const override { return id_; }
  void beginBatch() override;
  void commitBatch() override;
  void rollbackBatch() override;

  std::int64_t tableId() const { return id_; }
  // Called when another connection changed the layout (a tag or field was added).
  void reload(Layout layout);

 private:
  void buildSql();
  StoredRow rowFrom(const Stmt& st) const;
  std::vector<StoredRow> collect(Stmt& st, std::size_t limit, std::vector<StoredRow>&& into) const;

  SqliteConn& conn_;
  std::int64_t id_;
  std::string name_;
  std::string qname_;  // quoted main."name"
  Layout layout_;
  std::vector<KeyExpr> keys_;
  std::string cols_;  // "_recno","_del","_ver",fields...
  std::string insertSql_;
  bool hasAutoinc_ = false;
  std::uint64_t changes_ = 0;
  std::vector<bool> batchOwnsTxn_;
  std::unordered_map<std::string, std::string> updateSql_;  // by the changed fields  // per open batch: BEGIN IMMEDIATE (true) or a savepoint
};

// Writes that last together: BEGIN IMMEDIATE on a connection outside a
// transaction (so that a writer waits for another one up front), a savepoint
// inside one. Rolled back on destruction unless committed.
class WriteScope {
 public:
  explicit WriteScope(SqliteConn& conn);
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  void commit();

 private:
  SqliteConn& conn_;
  bool own_;
  bool done_ = false;
};

// Creates the catalog of a data root's database when it is missing.
void ensureCatalog(SqliteConn& conn);

}  // namespace host::db
