// The data engine: data roots, data sessions, work areas and queries.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/error.h"
#include "host/db/layout.h"
#include "host/db/locks.h"
#include "host/db/mem_store.h"
#include "host/db/sql.h"
#include "host/db/store.h"
#include "host/db/value.h"

namespace host::db {

class Engine;
class DataSession;
class SqliteConn;
class SqliteTable;

struct UseOptions {
  bool exclusive = false;
  bool readOnly = false;     // NOUPDATE
  bool select = true;        // make the new work area the current one
  std::string database{};    // the database (container) the table belongs to, if any
  int area = 0;              // the work area to open it in (what stands there is closed); 0: a free one
};

struct ScanOptions {
  std::function<bool()> forCond{};  // rows for which the body runs
  std::function<bool()> whileCond{};// the scan stops at the first row where it is false
  bool rest = false;                // start at the current row instead of the top
};

struct QueryOptions {
  bool readWrite = false;  // the cursor may be written
  // SELECT TOP n: the first n rows in the statement's ORDER BY, together with
  // every further row equal to the n-th in all ORDER BY columns; 0: all rows.
  // The statement must have an ORDER BY whose terms are result columns.
  std::size_t top = 0;
};

// Buffering modes of a work area, as the host numbers them.
namespace buffering {
inline constexpr int kNone = 1;
inline constexpr int kRowPessimistic = 2;
inline constexpr int kRowOptimistic = 3;
inline constexpr int kTablePessimistic = 4;
inline constexpr int kTableOptimistic = 5;
}  // namespace buffering

enum class Rows { Current, All };

// States of a field (and of the deletion mark) as the host reports them.
namespace fieldstate {
inline constexpr int kUnchanged = 1;
inline constexpr int kChanged = 2;
inline constexpr int kAppended = 3;
inline constexpr int kAppendedChanged = 4;
}  // namespace fieldstate

// One work area of a data session: a table or cursor open under an alias,
// with its record pointer and current order.
class WorkArea {
 public:
  WorkArea(DataSession& session, int number, std::string alias, StorePtr store, UseOptions opts);
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // What stands here.
  const std::string& alias() const { return alias_; }  // upper case, as the host shows it
  int number() const { return number_; }
  const Layout& layout() const { return store_->layout(); }
  Store& store() const { return *store_; }
  const StorePtr& storePtr() const { return store_; }
  bool isCursor() const { return store_->isCursor(); }
  bool exclusive() const { return opts_.exclusive; }
  bool readOnly() const { return opts_.readOnly || store_->readOnly(); }
  const std::string& tableName() const { return store_->name(); }
  const std::string& database() const { return opts_.database; }
  DataSession& session() const { return session_; }

  // Record pointer.
  std::int64_t recno() const;  // at the end of file: record count + 1
  std::int64_t recCount() const { return store_->recCount(); }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  void go(std::int64_t recno);  // Error 5 when there is no such record
  void goTop();
  void goBottom();
  void skip(std::int64_t n = 1);
  // LOCATE FOR: from the top in the current order; CONTINUE goes on from the current row.
  bool locate(const std::function<bool()>& cond);
  bool continueLocate();
  bool found() const { return found_; }
  // SCAN ... ENDSCAN over the current order; the body may move the pointer.
  void scan(const std::function<void()>& body, const ScanOptions& opts = {});

  // Orders.
  void setOrder(std::string_view tag);  // Error 1683 when the tag is missing; "" clears
  void clearOrder();
  std::string order() const;  // name of the current tag, "" in record order
  bool hasTag(std::string_view tag) const;
  std::vector<std::string> tags() const;
  void addTag(std::string_view name, std::string_view expr);  // INDEX ON expr TAG name
  // SEEK on the current tag (or the named one): a shorter text key matches as
  // a prefix unless the session's exact switch is on. Not found: end of file.
  bool seek(const Value& key, std::string_view tag = {});
  // INDEXSEEK: like seek; with move false the pointer stays where it is.
  bool indexSeek(const Value& key, bool move, std::string_view tag = {});
  // Whether the current row's key in the current order matches a search key
  // by the seek rule (to walk while the key matches).
  bool keyMatches(const Value& key) const;
  Value currentKey() const;

  // SET FILTER: rows for which the condition (read through this work area)
  // is false are passed over by goTop, goBottom, skip, seek, locate and scan;
  // go() and recCount() still see every row. An empty function clears it.
  void setFilter(std::function<bool()> cond);
  const std::function<bool()>& filter() const { return filter_; }
  // SET RELATION TO keyExpr INTO child: whenever this work area's pointer
  // moves, the child's pointer seeks the key (the expression over this
  // work area's fields) in the child's current order (by record number when
  // the child has none and the key is a number); end of file there when
  // nothing matches, or when this work area is at its end. ADDITIVE adds to
  // the relations already set.
  void setRelation(std::string_view keyExpr, std::string_view childAlias, bool additive = false);
  void clearRelations();

  // Fields of the current row (blank values at the end of file).
  Value get(std::string_view field) const;
  const Value& get(std::size_t index) const;
  Value operator[](std::string_view field) const { return get(field); }
  const std::vector<Value>& values() const;
  bool deleted() const;
  bool hasField(std::string_view field) const { return layout().indexOf(field) >= 0; }
  int fieldWidth(std::string_view field) const { return layout().width(field); }

  // Writes.
  void replace(std::string_view field, const Value& v);
  void replace(std::initializer_list<std::pair<std::string_view, Value>> fields);
  void appendBlank();
  // INSERT FROM NAME / APPEND + GATHER: fields from the members of the same
  // name; missing members take blank (default) values, extra members are ignored.
  void append(const Bag& from);
  void appendValues(std::vector<Value> values);  // in layout order, fitted here
  // GATHER NAME onto the current row (missing members take blank values).
  void gather(const Bag& from);
  void deleteRecord();
  void recall();
  // SCATTER NAME MEMO / SCATTER NAME BLANK.
  BagPtr scatter() const;
  BagPtr blankBag() const;

  // Position of the current row in the current order (for restoring it).
  Position position() const;

  // Buffering (1 none, 2/3 row, 4/5 table; pessimistic modes lock a row when
  // it starts to change). Pending rows are seen through this work area only.
  int buffering() const { return buffering_; }
  void setBuffering(int mode);  // Error 1545 while rows are pending
  // TABLEUPDATE: false when the commit failed (update conflict 1585, record in
  // use 109, ...); the error is in updateError() and the buffer is as it was.
  bool tableUpdate(Rows rows = Rows::All, bool force = false);
  // The same for the pending rows among the given record numbers (as
  // pendingRecords() names them; others are passed over), so that a caller
  // commits the rows it changed and leaves the rest of the buffer pending.
  bool tableUpdate(const std::vector<std::int64_t>& recnos, bool force = false);
  const std::optional<Error>& updateError() const { return updateError_; }
  // TABLEREVERT: discards pending rows and answers how many.
  int tableRevert(Rows rows = Rows::Current);
  int tableRevert(const std::vector<std::int64_t>& recnos);  // the pending rows among these
  // GETFLDSTATE for a field, and for the deletion mark.
  int fieldState(std::string_view field) const;
  int deletionState() const;
  Value oldValue(std::string_view field) const;  // as stored when the row started to change
  Value curValue(std::string_view field) const;  // as stored now (null for a new row)
  std::vector<std::int64_t> pendingRecords() const;  // GETNEXTMODIFIED, in order
  bool hasPending() const { return !buf_.empty(); }

  // Record locks: RLOCK / UNLOCK of a row (the current one by default).
  bool lock(std::int64_t recno = 0);
  void unlock(std::int64_t recno = 0);
  bool lockedByOther(std::int64_t recno = 0) const;

 private:
  friend class DataSession;
  struct Pending {
    std::int64_t recno = 0;     // stored record, or the negative number of a new row
    bool appended = false;
    std::vector<Value> values;  // as the row stands in the buffer
    std::vector<bool> changed;
    bool deleted = false;
    bool deletionChanged = false;
    // The stored row when it started to change: its version and deletion
    // mark, and the stored values of the fields changed since (the others
    // are as in `values`).
    bool stored = false;
    std::int64_t origVersion = 0;
    bool origDeleted = false;
    std::vector<std::pair<std::size_t, Value>> before;
    std::vector<Value> originalValues() const;
    // A field as this work area read it (its OLDVAL).
    const Value& readValue(std::size_t field) const;
    // Keeps a field's value as read before its first change.
    void keepRead(std::size_t field) {
      if (stored && !changed[field]) before.emplace_back(field, values[field]);
    }
    std::uint64_t seq = 0;              // order of the first change
  };
  // A row committed inside a transaction: what to put back on rollback.
  struct TxnCommit {
    int level = 0;
    Pending before;
    std::int64_t storedRecno = 0;
  };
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

  static std::int64_t ordOf(std::int64_t recno) { return recno > 0 ? recno : INT64_MAX / 2 - recno; }
  bool rowBuffered() const { return buffering_ == 2 || buffering_ == 3; }
  bool pessimistic() const { return buffering_ == 2 || buffering_ == 4; }
  LockOwner owner() const;
  void leaveRow();  // row buffering: store the current row's changes before the pointer moves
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
  bool updateRows(std::vector<Pending*>& todo, bool force);
  int revertRows(const std::vector<std::int64_t>& which);
  void lockForChange(std::int64_t recno);
  void releaseLocks(bool all, const std::vector<std::int64_t>& rows);
  bool stillNeedsLock(std::int64_t recno) const;
  void transactionEnded(int level, bool committed);
  Value keyOf(const std::vector<Value>& values) const;

  struct Relation {
    KeyExpr key;
    std::string child;  // alias
  };
  // The next row in an order that the filter lets through (the pointer is
  // back where it was when there is none).
  bool step(Dir dir);
  bool filterPasses();
  std::optional<StoredRow> seekFiltered(int tag, const Value& key, std::optional<StoredRow> row);
  // Moves the children of the relations after this work area's pointer moved.
  void followRelations();
  void relateTo(const std::optional<Value>& key);
  // After a rollback: the current row as it is stored now.
  void rereadCurrent();
  // The stored values of a pending row when they still are what this work
  // area read (its OLDVAL is every field's CURVAL); the row as stored when
  // they are, nullopt when another user changed a field or the row is gone.
  std::optional<StoredRow> unchangedSinceRead(const Pending& p);

  int tagOf(std::string_view tag) const;  // -1 for "", Error 1683 when missing
  bool hideDeleted() const;
  void setCurrent(StoredRow row);
  void setEof();
  std::optional<StoredRow> fetch(Dir dir);
  bool advance(Dir dir);
  void goEnd(Dir from);   // the first row in an order, from its start or its end  // the pointer to the next row in an order; false at the end
  // Forgets the rows fetched ahead; the next move reads afresh.
  void dropAhead() {
    ahead_.clear();
    aheadStamp_ = ~0ull;
  }
  void requireRow(const char* what) const;
  void requireWritable() const;
  void writeChanges(FieldChanges changes);
  void setDeletionMark(bool deleted, const char* what);
  std::vector<Value> rowFromBag(const Bag& from) const;
  std::vector<Value> defaultsRow() const;
  bool matches(const Value& key, const Value& search) const;
  std::optional<StoredRow> find(int tag, const Value& key);

  DataSession& session_;
  int number_;
  std::string alias_;
  StorePtr store_;
  UseOptions opts_;
  int order_ = -1;

  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  std::optional<StoredRow> cur_;
  StoredRow spare_;  // storage that the next row is copied into
  bool exposed_ = false;  // visible to the session's queries
  std::vector<Value> blank_;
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

  // The buffer.
  int buffering_ = 1;
  std::map<std::int64_t, Pending> buf_;
  std::int64_t nextNew_ = -1;
  std::uint64_t seq_ = 0;
  std::vector<TxnCommit> txnCommits_;
  std::map<std::int64_t, bool> locks_;  // records this work area locked (true: explicitly)
  std::optional<Error> updateError_;
  mutable std::set<PendKey, PendLess> pendIdx_;
  mutable bool pendIdxValid_ = false;
};

// A container of tables ("database") as the host keeps it open in a session.
struct DatabaseInfo {
  std::string name;  // upper case
  std::string path;  // normalized full path
};

// A numbered data session: its own work areas, switches and connection.
class DataSession {
 public:
  DataSession(Engine& engine, int id);
  ~DataSession();
  DataSession(const DataSession&) = delete;
  DataSession& operator=(const DataSession&) = delete;

  int id() const { return id_; }
  Engine& engine() const { return engine_; }

  // Tables and cursors by alias. A path with a colon or a leading slash is
  // absolute: a table carried inside the program, or a table of a folder
  // outside the data root (kept in that folder's own data file).
  WorkArea& use(std::string_view path, std::string_view alias = {}, const UseOptions& opts = {});
  // INSERT INTO path FROM NAME: appends one row to a table named by its path,
  // opening it (shared, in a free work area, under its file name) when no
  // work area of this session holds it yet; it stays open. Unbuffered work
  // areas store the row at once.
  void insertInto(std::string_view path, const Bag& from);
  WorkArea& area(std::string_view alias) const;  // Error 13 when not in use
  WorkArea* find(std::string_view alias) const;
  bool used(std::string_view alias) const { return find(alias) != nullptr; }
  void select(std::string_view alias);  // Error 13 when not in use
  void selectNone();
  WorkArea* selected() const;
  std::string currentAlias() const;  // "" when the current work area is empty
  void close(std::string_view alias);
  void closeAll();
  std::vector<std::string> aliases() const;  // in work-area order

  // Cursors.
  WorkArea& createCursor(std::string_view alias, const Layout& layout, bool readWrite = true);
  // SELECT ... INTO CURSOR alias: tables and cursors are named by their aliases
  // in this session; values only as bound parameters.
  WorkArea& query(const Sql& sql, const std::vector<Value>& params, std::string_view intoCursor,
                  const QueryOptions& opts = {});
  // The first column of the first row, or null when there is none.
  Value queryValue(const Sql& sql, const std::vector<Value>& params = {});

  // Transactions: nested up to five levels. A commit inside one lasts only
  // when the outermost one ends; a rollback undoes the commits made inside it
  // and puts the rows they committed back into their work areas' buffers as
  // pending changes, to be reverted or committed again. Cursors are not part
  // of transactions: their commits last at once.
  void begin();
  void end();
  void rollback();
  int txnLevel() const { return txnLevel_; }
  // Reads held together, for a run that mostly reads: while held (a count
  // of holds, each ended by hold false), the session's reads of tables
  // between its writes share one read transaction, so that they see one
  // state of the data root and do not each take and give back its read
  // lock. A write, begin() or a change of the schema by the session ends
  // that transaction first; the next read opens another.
  void holdReads(bool hold);

  // Switches. SET DELETED ON hides deleted rows (also from queries); SET EXACT.
  bool deletedHidden() const { return hideDeleted_; }
  void setDeletedHidden(bool hide);
  bool exact() const { return exact_; }
  void setExact(bool on) { exact_ = on; }

  // Databases (table containers).
  void openDatabase(std::string_view path);
  void closeDatabase(std::string_view nameOrPath);  // closes its tables too
  void setDatabase(std::string_view name);           // "" leaves none current
  std::string currentDatabase() const { return currentDb_; }
  const std::vector<DatabaseInfo>& databases() const { return databases_; }

  SqliteConn& conn();

 private:
  friend class WorkArea;
  WorkArea& addArea(std::string alias, StorePtr store, const UseOptions& opts);
  // The store of a table of a folder outside the data root.
  std::shared_ptr<SqliteTable> externalStore(const std::string& name);
  // Tables and cursors become visible to queries (as views and virtual
  // tables of the session's connection) when the first query runs after they
  // were opened, so that opening and closing work areas costs no schema change.
  void exposeAll();
  void exposeToQueries(WorkArea& wa);
  void hideFromQueries(WorkArea& wa);
  std::shared_ptr<SqliteTable> tableStore(const std::string& name);  // null when the database lacks it
  StorePtr fileTable(const std::string& name, std::string_view path);  // null when no file stands for the path

  Engine& engine_;
  int id_;
  std::unique_ptr<SqliteConn> conn_;
  std::map<int, std::unique_ptr<WorkArea>> areas_;
  std::map<std::string, int> byAlias_;  // lower-case alias -> work-area number
  // The table stores of this session's connection, kept for later openings.
  struct TableSlot {
    std::shared_ptr<SqliteTable> table;
    std::string layoutText;
  };
  std::map<std::string, TableSlot> tables_;
  std::map<std::string, std::string> attached_;  // folder of an outside table -> its schema on conn_
  // Tables kept in files, shared by this session's work areas. They are not
  // in the connection's transaction: each one holds the writes made inside a
  // transaction as a batch of its own (one level per transaction level) and
  // is kept until the outermost transaction ends.
  std::map<std::string, std::weak_ptr<Store>> fileTables_;
  std::vector<StorePtr> txnFileTables_;
  int selected_ = 1;
  bool hideDeleted_ = false;
  bool exact_ = false;
  std::vector<DatabaseInfo> databases_;
  std::string currentDb_;
  int txnLevel_ = 0;
};

// Tables kept in files of their own rather than in a data file of the engine
// (dBASE tables with their index files): an opener gives the store of the
// file that a table path stands for, or null when there is no such file; the
// store's name is the engine's name of the table.
using FileTableOpener =
    std::function<StorePtr(const Engine& engine, const std::string& name, std::string_view path)>;

struct EngineOptions {
  // How long a writer waits for another one (a transaction holds the whole
  // data file until it ends).
  int busyTimeoutMs = 10000;
  std::function<DateTime()> clock{};   // the time of default values; local clock when empty
  std::function<Value()> user{};       // the user of default values; null when empty
  // The local folder that the folder of an absolute table path names ("C:\Vorn\Ojetin\DATA",
  // "/srv/vorn/Ojetin\DATA"), nullopt when none. Empty: a path with a leading
  // slash is a local path as written, and a drive letter names none.
  std::function<std::optional<std::filesystem::path>(std::string_view hostFolder)> folder{};
};

// The data engine of one data root.
class Engine {
 public:
  explicit Engine(std::filesystem::path dataRoot, EngineOptions opts = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const std::filesystem::path& dataRoot() const { return root_; }
  std::string databaseFile() const;
  const EngineOptions& options() const { return opts_; }
  DateTime now() const;
  Value user() const { return opts_.user ? opts_.user() : Value(); }

  // The table name a path stands for: "Servis\Zakazky\AOZAK.DBF" and
  // "servis/zakazky/aozak" name the same table. A path with a colon or a
  // leading slash is absolute.
  static std::string tableName(std::string_view path);
  static bool isAbsolute(std::string_view path) {
    return path.find(':') != std::string_view::npos || (!path.empty() && (path[0] == '/' || path[0] == '\\'));
  }
  // An absolute path of a table: the local folder that holds it (which may
  // lie inside the data root) and the table's name there; nullopt when the
  // path names no local folder. A table outside the data root is kept in
  // its folder's own data file; for one to be made, the folder must exist.
  struct OutsideTable {
    std::filesystem::path folder;
    std::string name;  // lower case, without extension
  };
  std::optional<OutsideTable> outside(std::string_view path) const;

  bool tableExists(std::string_view path);
  // Creates the table, or adds the fields and tags it lacks when it exists.
  void ensureTable(std::string_view path, const Layout& layout);
  void createTable(std::string_view path, const Layout& layout);  // Error 1 ... when it exists
  std::optional<Layout> tableLayout(std::string_view path);

  // Tables carried inside the program: opened read-only by their absolute path.
  static void registerBuiltin(std::string_view absolutePath, Layout layout, std::vector<std::vector<Value>> rows);
  static bool builtinExists(std::string_view absolutePath);

  // Data sessions: session 1 exists from the start.
  DataSession& session() { return session(current_); }
  DataSession& session(int id);
  int currentSessionId() const { return current_; }
  int createSession();
  void setSession(int id);
  void releaseSession(int id);

  struct CatalogEntry {
    std::int64_t id;
    Layout layout;
  };
  std::optional<CatalogEntry> catalog(SqliteConn& conn, const std::string& name, const std::string& schema = "main");
  static MemStorePtr builtin(const std::string& name);

  // Openers of tables kept in files of their own, asked in the order they
  // were registered when no data file has a table of a name (process-wide).
  static void registerFileTables(FileTableOpener opener);
  StorePtr openFileTable(const std::string& name, std::string_view path) const;

  // Use of tables and record locks between sessions and processes.
  LockFile& locks() { return *locks_; }

 private:
  SqliteConn& admin();
  // The admin connection of the data file that holds a table: the data
  // root's, or that of the folder of an absolute path (name becomes the
  // table's name there).
  SqliteConn& adminFor(std::string& name);
  std::map<std::string, std::unique_ptr<SqliteConn>> outsideAdmins_;

  std::filesystem::path root_;
  EngineOptions opts_;
  std::unique_ptr<SqliteConn> admin_;
  std::map<int, std::unique_ptr<DataSession>> sessions_;
  int current_ = 1;
  int nextSession_ = 2;
  std::shared_ptr<LockFile> locks_;
};

}  // namespace host::db
