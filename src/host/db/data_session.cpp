// A data session: its connection, its work areas by alias, the stores of the
// tables it opened, its switches and databases.
#include <algorithm>
#include <atomic>

#include "host/db/internal/engine_int.h"
#include "host/db/internal/work_area_int.h"

namespace host::db {

using namespace internal;

namespace {
// Sessions and stores draw from this one counter. It is raised before it is handed out, so the
// first number is 1 and readMark() can use 0 for a table with no store yet.
std::atomic<std::uint64_t> serials{0};
}  // namespace

std::uint64_t Store::nextSerial() { return ++serials; }

DataSession::DataSession(Engine& engine, int id)
    : engine_(engine), id_(id), s_(std::make_unique<SessionState>(*this)) {
  // The serial goes first into each read mark, so marks taken by two sessions of this process
  // differ even when everything else in them is equal.
  s_->serial = ++serials;
}

DataSession::~DataSession() {
  // Closing the areas gives back table locks, which needs the engine. An error there must not
  // leave a destructor, and the members below are still taken down, the stores before the
  // connection they were built on.
  try {
    closeAll();
  } catch (...) {
  }
  s_->areas.clear();
  s_->parked.clear();
  s_->tables.clear();
  s_->conn.reset();
}

// ---------------------------------------------------------------- the state

namespace internal {

namespace {

// The condition of every table's view: its alias is in use in the session,
// else the query fails as one that names no such table.
constexpr const char* kInUse = "hostdb_in_use";

// Runs inside a query over a kept view. The view outlives the closing of its alias, so byAlias
// alone decides whether the alias can be queried; a NULL argument counts as an empty alias.
void aliasInUse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* s = static_cast<const SessionState*>(sqlite3_user_data(ctx));
  const auto* name = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::string alias = name ? name : "";
  if (s->byAlias.count(alias)) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  const std::string msg = "no such table: " + alias;
  sqlite3_result_error(ctx, msg.c_str(), -1);
}

// Makes an SQL text literal by doubling each quote: o'neil becomes 'o''neil'.
std::string quoteText(std::string_view text) {
  std::string r = "'";
  for (char ch : text) r += ch == '\'' ? std::string("''") : std::string(1, ch);
  return r + "'";
}

}  // namespace

// The connection is opened at the first need, so a session that reads nothing has none. The cursor
// module and the function get pointers into the session, which therefore has to outlive the
// connection.
SqliteConn& SessionState::connection() {
  if (!conn) {
    conn = std::make_unique<SqliteConn>(ds.engine_.databaseFile(), ds.engine_.options().busyTimeoutMs);
    CursorModule::registerOn(conn->db(), &ds.hideDeleted_);
    // Declared deterministic, the function has a constant argument in each view, which lets SQLite
    // call it once per run of a query rather than for every row. It may be so because aliases do
    // not change while a single row is being tested.
    if (sqlite3_create_function_v2(conn->db(), kInUse, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, this,
                                   aliasInUse, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw Error(err::kStorage, std::string("Cannot register ") + kInUse + ": " + sqlite3_errmsg(conn->db()));
  }
  return *conn;
}

// Gives the slot of a table of the data root, or null when the catalog has no such name. The
// pointer leads into the tables map, so the slot belongs to the session and not to the caller.
SessionState::TableSlot* SessionState::tableStore(const std::string& name) {
  // The catalog row is read again at an opening only when the catalog changed
  // since it was read (another program may have grown the table); the layout
  // is parsed again only when its text changed.
  auto& conn = connection();
  // Taken before the catalog is looked at: a commit that lands between the two steps leaves the
  // older mark behind, and the next opening looks again. In the other order that commit could be
  // missed.
  const auto at = commitWatch.beforeRead(conn);
  if (!at || at != catalogAt) {
    catalogSeen = catalogWatch.current(conn);
    catalogAt = at;
    commitWatch.learnMode(conn);
  }
  const std::int64_t catalog = catalogSeen;
  auto it = tables.find(name);
  // A store marked as rolled back is replaced only when no work area uses it. Until then the slot
  // keeps it, and the test further down reads the catalog row again at each opening.
  if (it != tables.end() && it->second.rolledBack) {
    const Store* table = it->second.table.get();
    auto holds = [&](const auto& area) { return &WorkAreaCore::of(*area.second).store() == table; };
    if (std::none_of(areas.begin(), areas.end(), holds)) {
      // Parked areas point to the old store too and hold its table lock, so they go before the
      // slot is emptied.
      if (table && table->lockId()) ds.closeParked(0, table->lockId());
      it->second = TableSlot{};
    }
  }
  // This also answers for a name known to be absent: an empty slot read at catalog 7 gives null
  // without a query for as long as the catalog stays at 7.
  if (it != tables.end() && it->second.catalog == catalog && !it->second.rolledBack)
    return it->second.table ? &it->second : nullptr;
  auto st = connection().prepare("SELECT id, layout FROM _hostdb_tables WHERE name=?");
  st.bindText(1, name);
  const bool found = st.step();
  auto& slot = it != tables.end() ? it->second : tables[name];
  // A table that is not in the catalog as it stands is asked for again when it changes.
  slot.catalog = found || !slot.table ? catalog : -1;
  // When a store was made earlier and the row is now gone, the slot carries -1 instead of the
  // catalog number. Otherwise the shortcut above would hand out that store at the next call.
  if (!found) return nullptr;
  std::int64_t id = st.int64(0);
  std::string text = st.text(1);
  if (!slot.table) {
    slot.table = std::make_shared<SqliteTable>(connection(), id, name, Layout::parse(text));
    slot.layoutText = std::move(text);
  } else if (slot.layoutText != text) {
    // The store is changed in place, since open work areas share it. The slot drops its shape, so
    // later openings build a new one, while areas already open keep the one they hold.
    slot.table->reload(Layout::parse(text));
    slot.layoutText = std::move(text);
    slot.shape.reset();
  }
  return &slot;
}

// Gives the slot of a table in a folder outside the data root. Unlike tableStore(), it reads the
// catalog row at every opening and does not use the catalog marks.
SessionState::TableSlot& SessionState::externalStore(const std::string& path) {
  auto& engine = ds.engine_;
  auto out = engine.outside(path);
  if (!out || !std::filesystem::exists(out->folder / kDataFile))
    throw Error(err::kFileNotFound, "File '" + path + "' does not exist");
  const std::string folder = out->folder.string();
  auto& c = connection();
  auto at = attached.find(folder);
  if (at == attached.end()) {
    // Only the first table of a folder meets this refusal. Once the folder is attached, its tables
    // open inside a transaction as well, under the schema kept in the map.
    if (c.inTransaction())
      throw Error(err::kFileInUse, "File '" + path + "' lies outside the data root and cannot be opened first inside a transaction");
    // The schema name becomes part of the SQL text, so it is made from a count and not from the
    // folder: outside1, then outside2. The path itself is bound as a parameter.
    std::string schema = "outside" + std::to_string(attached.size() + 1);
    auto st = c.prepare("ATTACH DATABASE ? AS " + schema);
    st.bindText(1, (out->folder / kDataFile).string());
    st.run();
    at = attached.emplace(folder, schema).first;
  }
  const std::string& schema = at->second;
  auto entry = readCatalog(c, out->name, schema);
  if (!entry) throw Error(err::kFileNotFound, "File '" + path + "' does not exist");
  // Records of outside tables are locked in the data root's lock file under
  // an id made from the folder, which every program on the root makes alike.
  std::uint64_t h = 1469598103934665603ull;
  // The bytes are taken as unsigned, so a folder name with non-ASCII letters hashes alike whether
  // or not char is signed on the platform.
  for (unsigned char ch : folder) h = (h ^ ch) * 1099511628211ull;
  // The id is 2^30, plus 19 bits of the hash shifted above the low 10 bits, plus 10 bits of the
  // table id. A hash remainder of 3 and table id 5 give 1073741824 + 3072 + 5 = 1073744901. The
  // result stays below 2^30 + 2^29.
  const std::int64_t lockId = (std::int64_t{1} << 30) + static_cast<std::int64_t>((h % (1u << 19)) << 10) + (entry->id & 0x3FF);
  // Outside tables share the map with those of the data root; the folder in the key keeps equal
  // table names apart.
  const std::string key = folder + "|" + out->name;
  auto text = entry->layout.serialize();
  auto& slot = tables[key];
  if (!slot.table) {
    slot.table = std::make_shared<SqliteTable>(c, entry->id, out->name, entry->layout, schema,
                                               Engine::tableName(path), lockId);
    slot.layoutText = std::move(text);
  } else if (slot.layoutText != text) {
    slot.table->reload(entry->layout);
    slot.layoutText = std::move(text);
    slot.shape.reset();
  }
  return slot;
}

// The map does not keep a store alive: lock() finds it only while someone else holds it, and
// otherwise the file is opened anew. Null means there is no such file table.
StorePtr SessionState::fileTable(const std::string& name, std::string_view path) {
  auto it = fileTables.find(name);
  if (it != fileTables.end())
    if (auto open = it->second.lock()) return open;
  auto store = ds.engine_.openFileTable(name, path);
  if (!store) return nullptr;
  fileTables[name] = store;
  if (ds.txnLevel_ > 0) {
    // A table first opened at transaction level 2 gets two batches, so its depth matches the
    // session's when the levels end one by one.
    for (int i = 0; i < ds.txnLevel_; ++i) store->beginBatch();
    txnFileTables.push_back(store);
  }
  return store;
}

WorkArea& SessionState::addArea(std::string alias, StorePtr store, const UseOptions& opts, LayoutCachePtr shape,
                                ParkedArea* reused) {
  int n = opts.area > 0 ? opts.area : freeFrom;
  if (opts.area <= 0) {  // the lowest free number: the first gap in the ordered numbers
    // No number below freeFrom is free, so the search starts there. With freeFrom 2 and areas 1,
    // 2, 3 and 5 it passes 2 and 3, takes 4 and leaves freeFrom at 5. Closing and parking lower
    // freeFrom again to keep this true.
    for (auto it = areas.lower_bound(n); it != areas.end() && it->first == n; ++it) ++n;
    freeFrom = n + 1;
  }
  // Has to come before the next line, which moves the store away.
  if (!shape) shape = std::make_shared<LayoutCache>(store->layout());
  auto core = std::make_unique<WorkAreaCore>(ds, n, alias, std::move(store), opts, std::move(shape));
  WorkArea* ref = nullptr;
  if (reused && reused->area && reused->name) {
    // The parked work area's entries take the new core: nothing is allocated for them.
    reused->area.key() = n;
    reused->area.mapped()->core_ = std::move(core);
    ref = areas.insert(std::move(reused->area)).position->second.get();
    auto& key = reused->name.key();
    key.assign(alias);
    for (auto& c : key) c = lowerChar(c);
    reused->name.mapped() = n;
    // If the alias already has an entry, the map refuses the node and the number is written into
    // the existing entry.
    if (auto put = byAlias.insert(std::move(reused->name)); !put.inserted) put.position->second = n;
  } else {
    ref = areas.emplace(n, std::unique_ptr<WorkArea>(new WorkArea(std::move(core)))).first->second.get();
    byAlias[lowerName(alias)] = n;
  }
  if (opts.select) ds.selected_ = n;
  return *ref;
}

// Takes a work area out of both maps but keeps their nodes for addArea(). The table lock is not
// given back: the parked entry owns it from here until it is used again or closed.
void SessionState::parkArea(ParkedArea entry, AliasMap::iterator name,
                            std::map<int, std::unique_ptr<WorkArea>>::iterator area) {
  // Read while the node is still in the map; the number is free once the area is parked.
  freeFrom = std::min(freeFrom, area->first);
  area->second->core_.reset();  // what the work area held goes
  entry.name = byAlias.extract(name);
  entry.area = areas.extract(area);
  parked.push_back(std::move(entry));
}

void SessionState::exposeAll() {
  for (auto& [n, wa] : areas)
    if (!WorkAreaCore::of(*wa).exposed) exposeToQueries(*wa);
}

void SessionState::exposeToQueries(WorkArea& wa) {
  auto& c = connection();
  auto& core = WorkAreaCore::of(wa);
  core.exposed = true;
  const std::string alias = lowerName(wa.alias());
  auto name = quoteIdent(alias);
  auto table = std::dynamic_pointer_cast<SqliteTable>(core.storePtr());
  // The alias may have stood for a table before. Its view would pass the in-use test again and
  // show that old table, so it goes when the alias now names a cursor or a file table.
  if (!table) dropView(alias);
  if (auto mem = std::dynamic_pointer_cast<MemStore>(core.storePtr())) {
    CursorModule::attach(c.db(), wa.alias(), mem);
    return;
  }
  if (!table) return;  // a table kept in a file of its own is not seen by queries (they name no such table)
  // A layout only grows: its field count tells whether the columns changed.
  const KeptView made{table, wa.layout().size(), ds.hideDeleted_};
  auto kept = views.find(alias);
  if (kept != views.end() && kept->second.table == made.table && kept->second.fields == made.fields &&
      kept->second.hideDeleted == made.hideDeleted)
    return;
  // Forgotten before the statements run and noted again only after both succeed, so a failure
  // between them cannot leave a view on record that does not exist.
  views.erase(alias);
  std::string cols;
  for (std::size_t i = 0; i < wa.layout().size(); ++i)
    cols += (i ? "," : "") + quoteIdent(lowerName(wa.layout()[i].name));
  c.exec("DROP VIEW IF EXISTS temp." + name);
  // For alias stav with the field n and deleted rows hidden, the view selects "n" from the table
  // where hostdb_in_use('stav') and "_del"=0.
  c.exec("CREATE TEMP VIEW " + name + " AS SELECT " + cols + " FROM " + table->qualifiedName() + " WHERE " + kInUse +
         "(" + quoteText(alias) + ")" + (made.hideDeleted ? " AND \"_del\"=0" : ""));
  views.emplace(alias, made);
}

// Only cursors need work here. Once byAlias loses the alias, the condition in a table's view makes
// queries fail by itself.
void SessionState::hideFromQueries(WorkArea& wa) {
  auto& core = WorkAreaCore::of(wa);
  if (!core.exposed) return;
  core.exposed = false;
  // A table's view stays for the next opening of the alias.
  if (wa.isCursor()) CursorModule::detach(connection().db(), wa.alias());
}

void SessionState::dropView(const std::string& name) {
  if (views.erase(name) == 0) return;
  connection().exec("DROP VIEW IF EXISTS temp." + quoteIdent(name));
}

// Drops the views of closed aliases as well as open ones, and clears the flags so that exposeAll()
// makes again what the next query needs.
void SessionState::forgetExposed() {
  auto& c = connection();
  for (auto& [n, wa] : areas) {
    auto& core = WorkAreaCore::of(*wa);
    if (!core.exposed) continue;
    core.exposed = false;
    if (wa->isCursor()) CursorModule::detach(c.db(), wa->alias());
  }
  for (const auto& [name, view] : views) c.exec("DROP VIEW IF EXISTS temp." + quoteIdent(name));
  views.clear();
}

}  // namespace internal

// ------------------------------------------------------------------ tables

WorkArea& DataSession::use(std::string_view path, std::string_view alias, const UseOptions& opts) {
  // An opening goes in a fixed order: alias check, search for the store, closing of what stands in
  // the work area, table lock, new area. A bad alias or a missing file thus leaves the old area
  // open, while a refused lock finds it already closed.
  std::string name = engine_.nameOf(path);
  std::string a = alias.empty() ? stem(name) : std::string(alias);
  // With a number given, the alias may be the one already standing in that area, since that area
  // is closed below. If another area has it, the call is refused before anything is closed.
  if (opts.area > 0)
    if (auto it = s_->areas.find(opts.area);
        it != s_->areas.end() && lowerName(it->second->alias()) != lowerName(a) && find(a))
      throw Error(err::kAliasInUse, "Alias name '" + upperName(a) + "' is already in use");
  if (opts.area <= 0 && find(a)) throw Error(err::kAliasInUse, "Alias name '" + upperName(a) + "' is already in use");
  StorePtr store;
  LayoutCachePtr shape;
  UseOptions o = opts;
  // Areas of one table share the slot's shape, which is built at the first opening and again after
  // the layout has changed.
  auto fromSlot = [&](SessionState::TableSlot* slot) {
    if (!slot) return false;
    store = slot->table;
    if (!slot->shape) slot->shape = std::make_shared<LayoutCache>(slot->table->layout());
    shape = slot->shape;
    return true;
  };
  if (Engine::isAbsolute(name) && (store = builtinTable(name))) {
    o.readOnly = true;
    o.exclusive = false;
  } else if (Engine::isAbsolute(name)) {
    auto out = engine_.outside(path);
    std::string inside = out ? insideRoot(engine_.dataRoot(), *out) : std::string();
    if (!out) throw Error(err::kFileNotFound, "File '" + std::string(path) + "' does not exist");
    // An absolute path that leads into the data root is opened by its inner name, so it gets the
    // same store and lock id as an opening by name.
    if (!inside.empty()) fromSlot(s_->tableStore(inside));
    if (!store) store = s_->fileTable(inside.empty() ? name : inside, path);
    if (!store && inside.empty()) fromSlot(&s_->externalStore(std::string(path)));
  } else if (!fromSlot(s_->tableStore(name))) {
    store = s_->fileTable(name, path);
  }
  if (!store) throw Error(err::kFileNotFound, "File '" + std::string(path) + "' does not exist");
  // USE in a work area closes what stands there first.
  if (o.area > 0)
    if (auto it = s_->areas.find(o.area); it != s_->areas.end()) close(it->second->alias());
  auto& locks = *engine_.locks_;
  // A parked work area of the table serves again; an exclusive use first
  // closes those of every session of the engine.
  std::optional<SessionState::ParkedArea> taken;
  // Parked areas still hold a shared lock on the table, which would stand in the way of the
  // exclusive one.
  if (store->lockId() && o.exclusive)
    for (auto& [sid, other] : engine_.sessions_) other->closeParked(0, store->lockId());
  if (store->lockId() && !o.exclusive) {
    auto& parked = s_->parked;
    // The store is compared by pointer, so an area parked over a store that has since been
    // replaced does not match.
    auto p = std::find_if(parked.begin(), parked.end(), [&](const SessionState::ParkedArea& p) {
      return p.store == store && p.readOnly == o.readOnly && p.database == o.database;
    });
    if (p != parked.end()) {
      taken = std::move(*p);
      // The last entry fills the gap; the test keeps it from being moved onto itself.
      if (p != parked.end() - 1) *p = std::move(parked.back());  // their order does not matter
      parked.pop_back();
    }
  }
  // A reused area brings the lock it kept while parked, so taking another would leave one too many
  // after close().
  if (store->lockId() && !taken && !locks.acquireTable(store->lockId(), LockOwner{&engine_, id_}, o.exclusive))
    throw Error(err::kFileInUse, "File '" + std::string(path) + "' is in use by another");
  try {
    return s_->addArea(a, store, o, std::move(shape), taken ? &*taken : nullptr);
  } catch (...) {
    // This also holds for a reused area: its parked entry is gone, so nobody else would give the
    // lock back.
    if (store->lockId()) locks.releaseTable(store->lockId(), LockOwner{&engine_, id_}, o.exclusive);
    throw;
  }
}

// Two equal marks mean that nothing the session reads from these tables has changed. A mark has
// three numbers for the session and three per path, so two paths give nine.
std::optional<DataSession::ReadMark> DataSession::readMark(std::initializer_list<std::string_view> paths) {
  ReadMark mark;
  mark.parts.reserve(3 + 3 * paths.size());
  auto& conn = s_->connection();
  std::int64_t version = 0;
  if (auto held = conn.heldDataVersion()) version = *held;
  else version = s_->commitWatch.version(conn);  // no read transaction while nobody committed
  mark.parts.push_back(s_->serial);
  mark.parts.push_back(s_->rollbacks);
  mark.parts.push_back(static_cast<std::uint64_t>(version));
  for (auto path : paths) {
    const std::string& name = engine_.nameOf(path);
    // The data version covers the data root's own file only; tables kept elsewhere can change
    // without moving it, so there is no mark for them.
    if (Engine::isAbsolute(name) || s_->fileTables.count(name)) return std::nullopt;
    auto it = s_->tables.find(name);
    const Store* table = it != s_->tables.end() ? it->second.table.get() : nullptr;
    // A table this session has not opened yet: its store, once made, changes the mark.
    mark.parts.push_back(table ? table->serial() : 0);
    mark.parts.push_back(table ? table->changeCount() : 0);
    mark.parts.push_back(table ? table->bufferChanges() : 0);
  }
  return mark;
}

void DataSession::insertInto(std::string_view path, const Bag& from) {
  std::string name = engine_.nameOf(path);
  // Work areas are compared by table name below, so a path into the data root is first turned into
  // that name.
  if (Engine::isAbsolute(name) && !builtinTable(name))
    if (auto out = engine_.outside(path)) {
      std::string inside = insideRoot(engine_.dataRoot(), *out);
      if (!inside.empty()) name = inside;
    }
  WorkArea* target = nullptr;
  for (auto& [n, wa] : s_->areas)
    if (!wa->isCursor() && wa->tableName() == name) {
      target = wa.get();
      break;
    }
  if (!target) {
    std::string a = stem(name);
    if (find(a)) {
      // With stav and stav_1 both in use, the table opens as stav_2. The area stays open, and the
      // next insert into the table finds it in the loop above.
      int k = 1;
      while (find(a + "_" + std::to_string(k))) ++k;
      a += "_" + std::to_string(k);
    }
    target = &use(path, a, {.select = false});
  }
  target->append(from);
}

WorkArea* DataSession::find(std::string_view alias) const {
  auto it = s_->byAlias.find(alias);
  if (it == s_->byAlias.end()) return nullptr;
  // Each alias in byAlias has its area in the other map; at() throws if the two ever disagree.
  return s_->areas.at(it->second).get();
}

WorkArea& DataSession::area(std::string_view alias) const {
  auto* wa = find(alias);
  if (!wa) aliasNotFound(alias);
  return *wa;
}

void DataSession::select(std::string_view alias) { selected_ = area(alias).number(); }

// Selects the lowest number without an area: 3 when 1, 2 and 4 are open. An area that later opens
// under that number is then the selected one, even if it did not ask to be.
void DataSession::selectNone() {
  int n = 1;
  while (s_->areas.count(n)) ++n;
  selected_ = n;
}

WorkArea* DataSession::selected() const {
  auto it = s_->areas.find(selected_);
  return it == s_->areas.end() ? nullptr : it->second.get();
}

std::string DataSession::currentAlias() const {
  auto* wa = selected();
  return wa ? wa->alias() : std::string();
}

// An unknown alias is no error, which createCursor() relies on. The area is erased last, because
// hiding it, closing it and releasing its lock all read from it.
void DataSession::close(std::string_view alias) {
  auto it = s_->byAlias.find(alias);
  if (it == s_->byAlias.end()) return;
  auto node = s_->areas.find(it->second);
  auto& wa = *node->second;
  s_->hideFromQueries(wa);
  auto& core = WorkAreaCore::of(wa);
  core.closing();
  if (core.store().lockId())
    engine_.locks_->releaseTable(core.store().lockId(), LockOwner{&engine_, id_}, wa.exclusive());
  s_->byAlias.erase(it);
  s_->freeFrom = std::min(s_->freeFrom, node->first);
  s_->areas.erase(node);
}

void DataSession::closeAll() {
  // Goes over a copy of the aliases, since close() changes the maps.
  for (const auto& a : aliases()) close(a);
  closeParked(0);
}

void DataSession::park(std::string_view alias, Parking& holder) {
  auto it = s_->byAlias.find(alias);
  if (it == s_->byAlias.end()) return;
  auto node = s_->areas.find(it->second);
  auto& wa = *node->second;
  auto& core = WorkAreaCore::of(wa);
  // Only a shared, lockable table without pending changes is parked, and only for a holder of this
  // very session. All else is closed in full.
  if (!holder.parksFor(*this) || wa.isCursor() || wa.exclusive() || !core.store().lockId() || core.hasPending()) {
    close(alias);
    return;
  }
  s_->hideFromQueries(wa);
  core.closing();
  s_->parkArea({holder.id_, core.storePtr(), core.options().readOnly, core.options().database, {}, {}}, it, node);
}

std::optional<bool> DataSession::heldTableExists(std::string_view path) {
  const auto& c = s_->conn;
  // No value means the question is not answered here, which differs from false, a table that does
  // not exist. The session must be holding its reads outside a transaction.
  if (!c || !c->readsHeld() || c->inTransaction()) return std::nullopt;
  std::string name = engine_.nameOf(path);
  if (Engine::isAbsolute(name)) return std::nullopt;
  return s_->tableStore(name) != nullptr;
}

void DataSession::catalogChanged() {
  if (!s_->conn) return;
  try {
    s_->conn->renewHeldRead();
  } catch (const Error&) {
    // A read still stepping keeps its transaction: the catalog is then read
    // by the engine's own connection (heldTableExists answers nothing).
  }
}

std::size_t DataSession::parkedCount() const { return s_->parked.size(); }

void DataSession::closeParked(std::uint64_t holder, std::int64_t lockId) {
  const LockOwner me{&engine_, id_};
  std::erase_if(s_->parked, [&](const SessionState::ParkedArea& p) {
    // Zero stands for any holder or any table: (0, 0) closes all, (0, 7) closes the areas of lock
    // id 7 whoever parked them.
    if ((holder != 0 && p.holder != holder) || (lockId != 0 && p.store->lockId() != lockId)) return false;
    // Released as shared, because exclusive areas are never parked.
    engine_.locks_->releaseTable(p.store->lockId(), me, false);
    return true;
  });
}

Parking::Parking(DataSession& ds) : ds_(&ds), alive_(ds.s_->alive), id_(ds.s_->nextHolder++) {}

Parking::~Parking() {
  try {
    clear();
  } catch (...) {
  }
}

// The session's life is tested before its address, since a new session may stand where a dead one
// stood. A holder may outlive its session; it then parks and closes nothing.
bool Parking::parksFor(const DataSession& ds) const { return !alive_.expired() && ds_ == &ds; }

std::size_t Parking::count() const {
  if (alive_.expired()) return 0;
  const auto& parked = ds_->s_->parked;
  return static_cast<std::size_t>(
      std::count_if(parked.begin(), parked.end(), [&](const SessionState::ParkedArea& p) { return p.holder == id_; }));
}

void Parking::clear() {
  if (!alive_.expired()) ds_->closeParked(id_);
}

std::vector<std::string> DataSession::aliases() const {
  std::vector<std::string> r;
  for (const auto& [n, wa] : s_->areas) r.push_back(wa->alias());
  return r;
}

WorkArea& DataSession::createCursor(std::string_view alias, const Layout& layout, bool readWrite) {
  close(alias);
  auto store = std::make_shared<MemStore>(std::string(alias), layout, !readWrite);
  return s_->addArea(std::string(alias), store, UseOptions{});
}

// ---------------------------------------------------------------- switches

void DataSession::setDeletedHidden(bool hide) {
  if (hide == hideDeleted_) return;
  // Work areas not read yet stand on the top row as it was when they opened.
  for (auto& [n, wa] : s_->areas) WorkAreaCore::of(*wa).settle();
  // Changed only after every area has settled under the old setting; rows read ahead under it are
  // dropped afterwards.
  hideDeleted_ = hide;
  for (auto& [n, wa] : s_->areas) {
    auto& core = WorkAreaCore::of(*wa);
    core.dropAhead();
    // A table's view follows the switch when the next query needs it (a run
    // that switches back at its end makes none).
    if (!wa->isCursor()) core.exposed = false;
  }
}

// --------------------------------------------------------------- databases

void DataSession::openDatabase(std::string_view path) {
  std::string full = Engine::tableName(path);
  std::string name = upperName(stem(full));
  for (const auto& d : databases_)
    if (d.path == full) {
      currentDb_ = d.name;
      return;
    }
  databases_.push_back({name, full});
  currentDb_ = name;
}

void DataSession::closeDatabase(std::string_view nameOrPath) {
  std::string want = upperName(nameOrPath);
  std::string full;
  try {
    // A text that is no valid path may still be the name of an open database, so the error is
    // passed over.
    full = Engine::tableName(nameOrPath);
  } catch (const Error&) {
  }
  for (auto it = databases_.begin(); it != databases_.end(); ++it) {
    if (it->name == want || it->path == full) {
      // Copied because erasing the entry destroys its name, which the last comparison still needs.
      std::string name = it->name;
      for (const auto& a : aliases())
        if (upperName(area(a).database()) == name) close(a);
      databases_.erase(it);
      if (currentDb_ == name) currentDb_.clear();
      return;
    }
  }
}

void DataSession::setDatabase(std::string_view name) {
  if (name.empty()) {
    currentDb_.clear();
    return;
  }
  std::string want = upperName(name);
  for (const auto& d : databases_)
    if (d.name == want) {
      currentDb_ = want;
      return;
    }
  // The current database stays as it was when the name is not open.
  throw Error(err::kFileNotFound, "Database " + want + " is not open");
}

}  // namespace host::db
