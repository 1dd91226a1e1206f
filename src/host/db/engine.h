// The data engine: data roots, data sessions, work areas and queries.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/error.h"
#include "host/db/layout.h"
#include "host/db/sql.h"
#include "host/db/value.h"

namespace host::db {

class Engine;
class DataSession;
class Parking;
class SqliteConn;
class LockFile;
class Store;
struct StoredRow;
using StorePtr = std::shared_ptr<Store>;

// What the engine keeps inside (db/internal/): business code sees none of it.
namespace internal {
class WorkAreaCore;
struct SessionState;
}  // namespace internal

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

// Names of fields that a program reads by position: a work area finds
// their positions once per table layout (see WorkArea::positions).
class FieldSet {
 public:
  FieldSet(std::initializer_list<std::string_view> names);
  explicit FieldSet(std::vector<std::string> names);
  const std::vector<std::string>& names() const { return names_; }
  // Tells one set from another (copies share it).
  std::uint64_t id() const { return id_; }

 private:
  std::vector<std::string> names_;
  std::uint64_t id_;
};

// The rows of a cursor in record order, read in place without moving the
// record pointer (deleted rows included). Valid while the cursor is open and
// not written.
class CursorRows {
 public:
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // The values of the i-th row (0-based), in layout order.
  const std::vector<Value>& operator[](std::size_t i) const;
  bool deleted(std::size_t i) const;

  class iterator {
   public:
    const std::vector<Value>& operator*() const { return (*rows_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    friend class CursorRows;
    iterator(const CursorRows* rows, std::size_t i) : rows_(rows), i_(i) {}
    const CursorRows* rows_;
    std::size_t i_;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  friend class internal::WorkAreaCore;
  explicit CursorRows(const std::vector<StoredRow>& rows) : rows_(&rows) {}
  const std::vector<StoredRow>* rows_;
};

// One work area of a data session: a table or cursor open under an alias,
// with its record pointer and current order.
class WorkArea {
 public:
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // What stands here.
  const std::string& alias() const;  // upper case, as the host shows it
  int number() const;
  const Layout& layout() const;
  bool isCursor() const;
  bool exclusive() const;
  bool readOnly() const;
  const std::string& tableName() const;
  const std::string& database() const;
  DataSession& session() const;

  // Record pointer.
  std::int64_t recno() const;  // at the end of file: record count + 1
  std::int64_t recCount() const;
  bool eof() const;
  bool bof() const;
  void go(std::int64_t recno);  // Error 5 when there is no such record
  void goTop();
  void goBottom();
  void skip(std::int64_t n = 1);
  // LOCATE FOR: from the top in the current order; CONTINUE goes on from the current row.
  bool locate(const std::function<bool()>& cond);
  bool continueLocate();
  bool found() const;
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
  // Stands the pointer on each row of each key of a list (best ascending)
  // in turn on the current order, the rows of a key in the order's
  // sequence, and calls row(i) for the key keys[i]: one seek for a key
  // whose rows do not follow those of the key before, else the walk goes on.
  void eachRowOfKeys(const std::vector<Value>& keys, const std::function<void(std::size_t)>& row);
  // The rows that walk stands on, each as scatter() gives it: rows[i] those
  // of keys[i]. Read straight from the table without moving the pointer
  // where nothing of this work area's own (pending rows, a filter,
  // relations) stands between; else the pointer walks (and stays where
  // the walk leaves it).
  std::vector<std::vector<BagPtr>> rowsOfKeys(const std::vector<Value>& keys);

  // SET FILTER: rows for which the condition (read through this work area)
  // is false are passed over by goTop, goBottom, skip, seek, locate and scan;
  // go() and recCount() still see every row. An empty function clears it.
  void setFilter(std::function<bool()> cond);
  const std::function<bool()>& filter() const;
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
  // The positions of the fields of a set in this layout (-1 for a field the
  // table lacks), worked out once per table layout.
  const std::vector<int>& positions(const FieldSet& fields) const;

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
  // SCATTER NAME MEMO / SCATTER NAME BLANK. The bags of one table share the
  // index of their member names.
  BagPtr scatter() const;
  BagPtr blankBag() const;

  // Cursors held in memory (query results and cursors made by the program).
  // Their rows in record order, read in place; Error 1104 for a table.
  CursorRows rows() const;
  // Takes the rows out of a cursor, in record order, leaving it empty at its
  // end (for rows that go on into another cursor); Error 111 for a table.
  std::vector<std::vector<Value>> takeRows();
  // Fills a cursor as a query fills its result: rows in layout order, each
  // value fitted to its field; no defaults, numbering or buffer, and also
  // into a read-only cursor while the program makes it. The pointer stays.
  // A bad row loads none of the rows. Values that the program has fitted
  // already (read from fields of the same definitions, or made by
  // Layout::fit) may be loaded as they are: then only their kinds are
  // checked, and a value of another kind is fitted.
  enum class Values { Fit, Fitted };
  void load(std::vector<std::vector<Value>> rows, Values values = Values::Fit);
  void loadRow(std::vector<Value> row, Values values = Values::Fit);  // one row, as it is made

  // Buffering (1 none, 2/3 row, 4/5 table; pessimistic modes lock a row when
  // it starts to change). Pending rows are seen through this work area only.
  int buffering() const;
  void setBuffering(int mode);  // Error 1545 while rows are pending
  // TABLEUPDATE: false when the commit failed (update conflict 1585, record in
  // use 109, ...); the error is in updateError() and the buffer is as it was.
  bool tableUpdate(Rows rows = Rows::All, bool force = false);
  // The same for the pending rows among the given record numbers (as
  // pendingRecords() names them; others are passed over), so that a caller
  // commits the rows it changed and leaves the rest of the buffer pending.
  bool tableUpdate(const std::vector<std::int64_t>& recnos, bool force = false);
  const std::optional<Error>& updateError() const;
  // TABLEREVERT: discards pending rows and answers how many.
  int tableRevert(Rows rows = Rows::Current);
  int tableRevert(const std::vector<std::int64_t>& recnos);  // the pending rows among these
  // GETFLDSTATE for a field, and for the deletion mark.
  int fieldState(std::string_view field) const;
  int deletionState() const;
  Value oldValue(std::string_view field) const;  // as stored when the row started to change
  Value curValue(std::string_view field) const;  // as stored now (null for a new row)
  std::vector<std::int64_t> pendingRecords() const;  // GETNEXTMODIFIED, in order
  bool hasPending() const;

  // Record locks: RLOCK / UNLOCK of a row (the current one by default).
  bool lock(std::int64_t recno = 0);
  void unlock(std::int64_t recno = 0);
  bool lockedByOther(std::int64_t recno = 0) const;

 private:
  friend class internal::WorkAreaCore;
  friend struct internal::SessionState;
  explicit WorkArea(std::unique_ptr<internal::WorkAreaCore> core);
  std::unique_ptr<internal::WorkAreaCore> core_;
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
  // Closes a work area as close() does (its buffer, record locks, alias and
  // number go), but keeps a table of it open for a holder: its table lock
  // (shared), store and layout stay, out of sight of the session (no alias,
  // not selectable, not seen by queries). The next use() of the same table
  // with the same options (shared, readOnly, database) in this session takes
  // it back, as freshly opened (at the top in record order, no filter, order
  // or relation, no buffering, rows read afresh). A work area with pending
  // rows, one opened exclusive, a cursor, a table without a table lock, and
  // a holder of another data session (or one that ended) close for real.
  // What is parked closes for real when its holder ends, at closeAll(), at a
  // rollback, and, table by table, before an exclusive use() of the table by
  // any session of this engine.
  void park(std::string_view alias, Parking& holder);
  std::size_t parkedCount() const;  // parked work areas of the session, for every holder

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

  // A mark of what the session's reads of some tables (named by path) can
  // see, for a caller that keeps what it read: two marks of the same tables
  // are equal only when nothing read from them can have changed in between
  // (no other connection, of another session or another process, committed
  // to the data file; this session stored no change of them, changed no row
  // pending in a buffer over them and rolled back no transaction). Taken
  // before the reads it stands for (or under the same held reads). Nullopt
  // when a table is not kept in the data root's data file (an outside
  // folder's, a file of its own): no mark vouches for it.
  struct ReadMark {
    std::vector<std::uint64_t> parts;
    bool operator==(const ReadMark&) const = default;
  };
  std::optional<ReadMark> readMark(std::initializer_list<std::string_view> paths);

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

 private:
  friend struct internal::SessionState;
  friend class internal::WorkAreaCore;
  friend class Parking;
  friend class Engine;
  // Whether a table of the data root is in the catalog as the session's held
  // reads see it (as its openings find it), or nullopt when it holds no
  // reads outside a transaction or the path is absolute.
  std::optional<bool> heldTableExists(std::string_view path);
  // The catalog changed through the engine: held reads read it anew.
  void catalogChanged();
  // Closes for real the parked work areas of a holder (0: of every holder)
  // or, with a table lock id, those of that table.
  void closeParked(std::uint64_t holder, std::int64_t lockId = 0);

  Engine& engine_;
  int id_;
  int selected_ = 1;
  bool hideDeleted_ = false;
  bool exact_ = false;
  std::vector<DatabaseInfo> databases_;
  std::string currentDb_;
  int txnLevel_ = 0;
  // The connection, the work areas and the table stores.
  std::unique_ptr<internal::SessionState> s_;
};

// A holder of parked work areas (DataSession::park) of one data session:
// what it holds closes for real when it ends or is cleared. It may outlive
// its session (then it holds nothing).
class Parking {
 public:
  explicit Parking(DataSession& ds);
  ~Parking();
  Parking(const Parking&) = delete;
  Parking& operator=(const Parking&) = delete;
  // Whether it parks for this data session (and that session still stands).
  bool parksFor(const DataSession& ds) const;
  bool stands() const { return !alive_.expired(); }  // its session still stands
  bool parksIn(const Engine& engine) const { return stands() && &ds_->engine() == &engine; }
  std::size_t count() const;  // work areas parked for it now
  void clear();               // closes them for real

 private:
  friend class DataSession;
  DataSession* ds_;
  std::weak_ptr<const void> alive_;  // the session's state while it stands
  std::uint64_t id_;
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
  // The files the engine keeps in a data root: the data file, its journals
  // while it is written, and the lock file. A folder of outside tables holds
  // a data file of its own.
  static constexpr const char* kDataFile = "hostdb.sqlite";
  static constexpr const char* kLockFile = "hostdb.locks";
  static std::vector<std::string> fileNames();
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

  // Openers of tables kept in files of their own, asked in the order they
  // were registered when no data file has a table of a name (process-wide).
  static void registerFileTables(FileTableOpener opener);

  // Data sessions: session 1 exists from the start.
  DataSession& session() { return session(current_); }
  DataSession& session(int id);
  int currentSessionId() const { return current_; }
  int createSession();
  void setSession(int id);
  void releaseSession(int id);

 private:
  friend class DataSession;
  friend struct internal::SessionState;
  friend class internal::WorkAreaCore;
  SqliteConn& admin();
  // The admin connection of the data file that holds a table: the data
  // root's, or that of the folder of an absolute path (name becomes the
  // table's name there).
  SqliteConn& adminFor(std::string& name);
  StorePtr openFileTable(const std::string& name, std::string_view path) const;
  std::map<std::string, std::unique_ptr<SqliteConn>> outsideAdmins_;
  // The layout a table has in its data file's catalog, or null: those of the
  // data root's tables are kept while its catalog stays as it was read; an
  // outside folder's is read into `read`.
  const Layout* catalogLayout(std::string_view path, std::optional<Layout>& read);
  // Engine::tableName, kept for the paths met before.
  const std::string& nameOf(std::string_view path);

  std::filesystem::path root_;
  EngineOptions opts_;
  std::unique_ptr<SqliteConn> admin_;
  std::map<int, std::unique_ptr<DataSession>> sessions_;
  int current_ = 1;
  int nextSession_ = 2;
  std::shared_ptr<LockFile> locks_;
  struct Known;
  std::unique_ptr<Known> known_;
};

}  // namespace host::db
