// Tables of a data root kept in one SQLite database file (WAL) under it.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/db/error.h"
#include "host/db/store.h"

namespace host::db {

// A prepared statement borrowed from a connection's cache; reset on release.
class Stmt {
 public:
  Stmt(sqlite3_stmt* s, sqlite3* db, int busyMs = 0) : s_(s), db_(db), busyMs_(busyMs) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& o) noexcept : s_(o.s_), db_(o.db_), busyMs_(o.busyMs_) { o.s_ = nullptr; }
  ~Stmt();

  Stmt& bind(int i, const Value& v);             // by the value's own kind
  Stmt& bindField(int i, const Field& f, const Value& v);  // in the field's storage form
  // The same, without a copy of a text or memo value: v must stay unchanged
  // and alive until the statement has run and is released.
  Stmt& bindFieldKept(int i, const Field& f, const Value& v);
  Stmt& bindInt(int i, std::int64_t v);
  Stmt& bindText(int i, std::string_view v);
  bool step();  // true: a row is there; false: done; throws on failure
  void run();   // steps to the end
  int columns() const { return sqlite3_column_count(s_); }
  std::int64_t int64(int i) const { return sqlite3_column_int64(s_, i); }
  std::string text(int i) const;
  bool isNull(int i) const { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
  Value field(int i, const Field& f) const;  // a column in a field's storage form
  void fieldInto(int i, const Field& f, Value& out) const;  // the same into a value, reusing its text's storage
  Value value(int i) const;                   // a column by its stored kind
  sqlite3_stmt* raw() const { return s_; }

 private:
  sqlite3_stmt* s_;
  sqlite3* db_;
  int busyMs_;
};

// Puts a column's value into a value in the storage form of a field's kind
// (reusing the storage of a text it holds).
void valueInto(sqlite3_value* v, FieldType type, Value& out);

// One connection to the data root's database file, with a statement cache.
class SqliteConn {
 public:
  SqliteConn(const std::string& file, int busyTimeoutMs);
  ~SqliteConn();
  SqliteConn(const SqliteConn&) = delete;
  SqliteConn& operator=(const SqliteConn&) = delete;

  sqlite3* db() const { return db_; }
  Stmt prepare(const std::string& sql);  // cached
  // A statement prepared on this connection and kept elsewhere (a table's
  // own statements), used as prepare() hands them out: under the held reads.
  Stmt use(sqlite3_stmt* st) { return held(st); }
  void exec(const std::string& sql);
  // PRAGMA data_version, kept prepared (as prepare() hands it out).
  Stmt dataVersion();
  // A transaction of the connection's users (not the one of held reads).
  bool inTransaction() const { return !readOpen_ && !sqlite3_get_autocommit(db_); }
  // While reads are held (a count of holds), a statement that only reads,
  // prepared outside a transaction, opens a read transaction that the
  // following reads share; a statement that writes, exec() and the end of
  // the last hold commit it first.
  void holdReads(bool hold);
  // Counts the read transactions of held reads; while one is open
  // (heldReadOpen), what it read of the data file cannot change.
  std::uint64_t heldReadNumber() const { return readNumber_; }
  bool heldReadOpen() const { return readOpen_; }
  bool readsHeld() const { return readHolds_ > 0; }
  // Ends the open read transaction of held reads (the next read opens
  // another), so that they see what was committed since.
  void renewHeldRead() { endRead(); }
  // While reads are held, the data version of the main data file as the
  // open read transaction sees it (it grows with each commit of another
  // connection), read once per transaction; nullopt when none is open.
  std::optional<std::int64_t> heldDataVersion();
  // Counts the statements that wrote through this connection other than
  // those of its tables' own writes (which a table counts itself).
  std::uint64_t otherWrites() const { return otherWrites_; }
  // Marks the writes of a table while it lives.
  struct TableWrite {
    explicit TableWrite(SqliteConn& c) : c_(c) { ++c_.tableWrites_; }
    ~TableWrite() { --c_.tableWrites_; }
    TableWrite(const TableWrite&) = delete;
    TableWrite& operator=(const TableWrite&) = delete;
    SqliteConn& c_;
  };
  int busyTimeoutMs() const { return busyMs_; }
  // Throws the engine error of a failed SQLite call.
  [[noreturn]] void fail(int rc, const std::string& what) const;

 private:
  Stmt held(sqlite3_stmt* st);  // a prepared statement, under the held reads
  void endRead();
  void run(const char* sql);
  // Runs a statement kept prepared in st (prepared at its first run).
  void runKept(sqlite3_stmt*& st, const char* sql);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* beginRead_ = nullptr;  // the BEGIN and COMMIT of held reads
  sqlite3_stmt* commitRead_ = nullptr;
  sqlite3_stmt* dataVersion_ = nullptr;
  int busyMs_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  // The statements that begin, end and mark transactions (BEGIN, COMMIT,
  // SAVEPOINT, ...), kept prepared by their text.
  std::unordered_map<std::string, sqlite3_stmt*> txnStatements_;
  int readHolds_ = 0;
  int tableWrites_ = 0;
  std::uint64_t otherWrites_ = 0;
  std::int64_t heldVersion_ = 0;
  std::uint64_t heldVersionRead_ = 0;  // readNumber_ when it was read; 0: not yet
  bool readOpen_ = false;  // the read transaction of held reads is open
  std::uint64_t readNumber_ = 0;
};

// The engine's error 108 when another writer held the data file past the
// wait; the store that failed names its table in it.
class BusyError : public Error {
 public:
  BusyError(const std::string& message, int busyMs) : Error(err::kFileInUse, message), busyMs_(busyMs) {}
  int busyMs() const { return busyMs_; }

 private:
  int busyMs_;
};
// "<what> is in use by another: another writer held the data file for more than 5.0 s".
std::string busyText(std::string_view what, int busyMs);

// Throws the engine error that stands for a SQLite result code.
[[noreturn]] void throwSqlite(sqlite3* db, int rc, const std::string& what, int busyMs);

// Quotes an SQL identifier.
std::string quoteIdent(std::string_view name);
// The declared SQL type of a field (carries the host type, width and decimals).
std::string declType(const Field& f);
// A field read back from a declared SQL type; false when the type is not one of ours.
bool fieldFromDeclType(std::string_view decl, Field& f);

// One physical table in a data root's database, seen through one connection:
// the data root's own database ("main") or that of a folder outside it,
// attached to the connection under `schema`.
class SqliteTable : public Store {
 public:
  using Clock = std::function<DateTime()>;
  // `display` is the name the table is shown by (its path), `lockId` the id
  // its records are locked under (the catalog id for the data root's tables).
  SqliteTable(SqliteConn& conn, std::int64_t tableId, std::string name, Layout layout, std::string schema = "main",
              std::string display = {}, std::int64_t lockId = 0);
  ~SqliteTable() override;

  const std::string& name() const override { return display_; }
  const Layout& layout() const override { return layout_; }
  bool readOnly() const override { return false; }
  bool isCursor() const override { return false; }
  std::int64_t recCount() override;
  std::optional<StoredRow> read(std::int64_t recno) override;
  std::vector<StoredRow> scan(int tag, Dir dir, const Position* from, bool skipDeleted, std::size_t limit) override;
  std::optional<StoredRow> lowerBound(int tag, const Value& key, bool skipDeleted) override;
  std::vector<StoredRow> fromKey(int tag, const Value& key, bool skipDeleted, std::size_t limit) override;
  std::unique_ptr<KeyWalk> keyWalk(int tag, bool skipDeleted) override;
  StoredRow append(std::vector<Value> values) override;
  std::optional<std::int64_t> drawAutoinc(std::size_t field) override;
  bool update(std::int64_t recno, const FieldChanges& changes, std::optional<std::int64_t> expectVersion) override;
  bool setDeleted(std::int64_t recno, bool deleted, std::optional<std::int64_t> expectVersion) override;
  // Long runs of rows of one shape of change go in statements of 16 to 128
  // rows each, the others one by one.
  std::vector<bool> updateRows(const std::vector<RowUpdate>& rows, const FieldChanges& changes) override;
  int tagCount() const override { return static_cast<int>(keys_.size()); }
  const KeyExpr& tagKey(int tag) const override { return keys_.at(static_cast<std::size_t>(tag)); }
  void addTag(const TagDef& tag) override;
  std::uint64_t changeCount() const override { return changes_; }
  std::int64_t lockId() const override { return lockId_; }
  void recycle(StoredRow&& row) override;
  void beginBatch() override;
  void commitBatch() override;
  void rollbackBatch() override;

  std::int64_t tableId() const { return id_; }
  // The table in SQL: schema."name".
  const std::string& qualifiedName() const { return qname_; }
  // Called when another connection changed the layout (a tag or field was added).
  void reload(Layout layout);

 private:
  void buildSql();
  // Drops the statements prepared for this table (its layout changed, or it goes).
  void dropUpdates();
  // The statements that read rows, prepared once per kind, tag, direction
  // and deletion switch, owned here.
  enum class Read { Count, Row, ByRecno, SameKey, BeyondKey, WholeOrder, FromKey, KeyWalk };
  template <typename MakeSql>
  Stmt reading(Read kind, int tag, bool forward, bool skipDeleted, MakeSql&& sql);
  std::unordered_map<std::uint32_t, sqlite3_stmt*> reads_;
  // Rows read while reads are held, for the same seek or record read again
  // in the same read transaction: nothing can change them there but this
  // table's own writes, which drop them (as does the end of the transaction).
  struct Recent {
    int tag = 0;                // -1: a read by record number
    bool skipDeleted = false;
    Value key;                  // the seek's key, or the record number
    std::vector<StoredRow> rows;
    bool complete = false;      // the rows are all there are from the key
    bool kept = false;          // false: only seen once, the rows are kept at the next time
  };
  static constexpr std::size_t kRecent = 16;       // seeks and reads kept
  static constexpr std::size_t kRecentRows = 8;    // the most rows of one kept
  // The rows kept, when they are still those of the data file.
  std::vector<Recent>* recent();
  const Recent* recentFind(int tag, bool skipDeleted, const Value& key, std::size_t limit);
  // Notes a seek or read that was not kept; its rows are kept when it was seen before.
  void recentNote(int tag, bool skipDeleted, const Value& key, const std::vector<StoredRow>& rows, bool complete);
  std::vector<Recent> recent_;
  std::size_t recentNext_ = 0;
  // What they were read under: the held read transaction, the data
  // version, this table's changes and the connection's other writes. In
  // another read transaction they stand while the rest is the same.
  std::uint64_t recentRead_ = 0;
  std::int64_t recentVersion_ = 0;
  std::uint64_t recentChanges_ = 0;
  std::uint64_t recentOtherWrites_ = 0;
  StoredRow rowFrom(const Stmt& st);
  // The storage of rows given back, which rows read next reuse.
  std::vector<std::vector<Value>> spareRows_;
  std::vector<StoredRow> collect(Stmt& st, std::size_t limit, std::vector<StoredRow>&& into);
  // Runs a write; a busy data file is reported with the table's name.
  template <typename F>
  auto named(F&& write) -> decltype(write());

  SqliteConn& conn_;
  std::int64_t id_;
  std::string name_;     // in SQL
  std::string schema_;   // "main" or the attached folder's schema
  std::string display_;  // the path the table is known by
  std::int64_t lockId_;
  std::string qname_;  // quoted schema."name"
  Layout layout_;
  std::vector<KeyExpr> keys_;
  std::vector<FieldType> kinds_;  // of the fields, in layout order
  std::string cols_;  // "_recno","_del","_ver",fields...
  std::string insertSql_;
  sqlite3_stmt* insert_ = nullptr;  // insertSql_, prepared at the first append
  std::uint64_t changes_ = 0;
  std::vector<bool> batchOwnsTxn_;  // per open batch: BEGIN IMMEDIATE (true) or a savepoint
  // One prepared UPDATE per shape of change (the fields changed, with or
  // without the version check) and number of rows, owned here; the last one
  // used for one row is tried first.
  sqlite3_stmt* updateStatement(const FieldChanges& changes, std::size_t first, std::size_t count, bool versioned,
                                std::size_t rows);
  // One row's changes, changes[first, first + count).
  bool updateOne(std::int64_t recno, const FieldChanges& changes, std::size_t first, std::size_t count,
                 std::optional<std::int64_t> expectVersion);
  std::map<std::string, sqlite3_stmt*> updates_;
  std::string shape_;
  sqlite3_stmt* lastUpdate_ = nullptr;
  std::vector<int> lastFields_;
  bool lastVersioned_ = false;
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
// The version of the catalog of a connection's data file: every change of
// the catalog (a table made, a field or tag added) raises it, in the
// transaction that makes the change.
std::int64_t catalogVersion(SqliteConn& conn);

// Tells a connection whether what it read of its data file's catalog still
// stands: the catalog's version, read again only when another connection
// wrote the data file since it was last read (and once per read transaction
// of held reads). Its own connection's changes of the catalog raise the
// version unseen: whoever makes one through it calls forget().
class CatalogWatch {
 public:
  std::int64_t current(SqliteConn& conn);
  void forget() {
    dataVersion_ = -1;
    readIn_ = 0;
  }

 private:
  std::int64_t dataVersion_ = -1;  // of the data file when the version was read
  std::int64_t catalog_ = -1;
  std::uint64_t readIn_ = 0;  // the read transaction of held reads it was read in (0: none)
};

}  // namespace host::db
