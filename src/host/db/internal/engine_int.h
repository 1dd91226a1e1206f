// Inside the data engine: what a data session keeps (its connection, work
// areas and table stores) and the helpers that the engine's sources share.
// Only the sources of host/db see these headers; a program uses db.h.
#pragma once

#ifndef HOST_DB_INTERNAL
#error "The engine's internal headers are for the sources of host/db only: include host/db/db.h"
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/db/engine.h"
#include "host/db/internal/commit_watch.h"
#include "host/db/locks.h"
#include "host/db/mem_store.h"
#include "host/db/sqlite_store.h"
#include "host/db/store.h"

namespace host::db::internal {

// The data file of a data root, and of a folder of outside tables.
inline constexpr const char* kDataFile = Engine::kDataFile;

// The file name of a path without its folder and extension.
std::string stem(std::string_view name);
[[noreturn]] void aliasNotFound(std::string_view alias);

// A table as the catalog of a data file records it.
struct CatalogEntry {
  std::int64_t id;
  Layout layout;
};
std::optional<CatalogEntry> readCatalog(SqliteConn& conn, const std::string& name, const std::string& schema = "main");

// A table carried inside the program, or null.
MemStorePtr builtinTable(const std::string& name);

// The name of a data-root table that an outside table's folder stands for
// when that folder lies inside the data root ("" when it does not).
std::string insideRoot(const std::filesystem::path& root, const Engine::OutsideTable& t);

// What every work area of a data session over one table layout shares: its
// blank row and blank bag (made at the first need), the positions of field
// sets, and how many rows the last walk from a seek on each tag went
// through (a seek reads that many rows at once).
struct LayoutCache {
  explicit LayoutCache(const Layout& layout) : fields(layout.size()), blankRow(layout.blankRow()) {}
  std::size_t fields;  // the layout's field count it was made for
  std::vector<Value> blankRow;
  BagPtr blankBag;
  std::vector<std::pair<std::uint64_t, std::vector<int>>> positions;  // by FieldSet id
  std::vector<std::uint8_t> walks;                                    // by tag
};
using LayoutCachePtr = std::shared_ptr<LayoutCache>;

// The parts of a data session that its public class does not show.
struct SessionState {
  explicit SessionState(DataSession& ds) : ds(ds) {}

  struct ParkedArea;

  DataSession& ds;
  std::unique_ptr<SqliteConn> conn;  // opened at the first need; closed last
  std::map<int, std::unique_ptr<WorkArea>> areas;
  // Aliases compare without regard to (ASCII) case, so that one is looked up as it is written.
  static char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
  struct AliasHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return nameHash(s); }
  };
  struct AliasEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return sameName(a, b); }
  };
  using AliasMap = std::unordered_map<std::string, int, AliasHash, AliasEqual>;
  AliasMap byAlias;  // lower-case alias -> work-area number
  int freeFrom = 1;  // every work-area number below it is in use
  // The table stores of this session's connection, kept for later openings,
  // with the layout text they were made from and what work areas over that
  // layout share.
  struct TableSlot {
    std::shared_ptr<SqliteTable> table;
    std::string layoutText;
    LayoutCachePtr shape;
    std::int64_t catalog = -1;  // the catalog's version when its row was read (no table: not in it then)
    // A transaction was rolled back since: the table is made afresh from the
    // catalog at an opening when no work area holds it.
    bool rolledBack = false;
  };
  std::unordered_map<std::string, TableSlot> tables;  // by table name
  std::map<std::string, std::string> attached;  // folder of an outside table -> its schema on conn
  // Tables kept in files, shared by this session's work areas. They are not
  // in the connection's transaction: each one holds the writes made inside a
  // transaction as a batch of its own (one level per transaction level) and
  // is kept until the outermost transaction ends.
  std::map<std::string, std::weak_ptr<Store>> fileTables;
  std::vector<StorePtr> txnFileTables;

  SqliteConn& connection();
  CatalogWatch catalogWatch;  // of the connection's data file
  CommitWatch commitWatch;    // of the commits to it (for DataSession::readMark)
  // The catalog's version as last asked of the watch, and the index header
  // that stood before (none when unknown): while that header stands nobody
  // committed, and the watch would answer the same.
  std::optional<CommitWatch::Header> catalogAt;
  std::int64_t catalogSeen = -1;
  // A new work area; with a parked one's entries, in them.
  WorkArea& addArea(std::string alias, StorePtr store, const UseOptions& opts, LayoutCachePtr shape = nullptr,
                    ParkedArea* reused = nullptr);
  // Tells this session's state from every other one made in the process,
  // and counts its rollbacks (for DataSession::readMark).
  std::uint64_t serial = 0;
  std::uint64_t rollbacks = 0;
  // The store of a table of the data root (null when the data file lacks
  // it), of a folder outside it, and of a file of its own (null when no file
  // stands for the path).
  TableSlot* tableStore(const std::string& name);
  TableSlot& externalStore(const std::string& path);
  StorePtr fileTable(const std::string& name, std::string_view path);
  // Tables and cursors become visible to queries (as views and virtual
  // tables of the session's connection) when the first query runs after they
  // were opened, so that opening and closing work areas costs no schema change.
  // A table's view stays on the connection when its work area closes, and
  // serves again when the alias opens the same table with the same deletion
  // switch; while its alias is not in use, a query of it fails as one of an
  // alias that is not there. A rollback may take back what was made inside
  // it, so that everything is made again at the next query.
  void exposeAll();
  void exposeToQueries(WorkArea& wa);
  void hideFromQueries(WorkArea& wa);
  void forgetExposed();
  // The views kept on the connection, by lower-case alias: what each was made of.
  struct KeptView {
    std::shared_ptr<SqliteTable> table;
    std::size_t fields = 0;
    bool hideDeleted = false;
  };
  std::map<std::string, KeptView> views;
  void dropView(const std::string& name);
  // Work areas parked for holders: the table stays open under its lock. The
  // entries of the work area in `areas` and `byAlias` are kept (without its
  // core) for the next opening that takes it.
  struct ParkedArea {
    std::uint64_t holder;
    StorePtr store;
    bool readOnly;
    std::string database;
    std::map<int, std::unique_ptr<WorkArea>>::node_type area;
    AliasMap::node_type name;
  };
  std::vector<ParkedArea> parked;
  // Parks a work area that closed (its core goes, its entries stay).
  void parkArea(ParkedArea entry, AliasMap::iterator name,
                std::map<int, std::unique_ptr<WorkArea>>::iterator area);
  std::uint64_t nextHolder = 1;
  // Stands while the session does, for its holders to tell.
  std::shared_ptr<const int> alive = std::make_shared<const int>(0);
  // A statement of a query with its parameters bound.
  Stmt prepareQuery(const Sql& sql, const std::vector<Value>& params);
};

}  // namespace host::db::internal
