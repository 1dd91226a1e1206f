#include "host/db/engine.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "host/db/query_types.h"
#include "host/db/sqlite_store.h"
#include "host/db/text.h"

namespace host::db {

namespace {

std::string stem(std::string_view name) {
  auto slash = name.find_last_of("/\\:");
  std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  auto dot = file.find_last_of('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return std::string(file);
}

struct Builtins {
  std::mutex m;
  std::map<std::string, MemStorePtr> tables;
};

Builtins& builtins() {
  static Builtins b;
  return b;
}

struct FileFormats {
  std::mutex m;
  std::vector<FileTableOpener> openers;
};

FileFormats& fileFormats() {
  static FileFormats f;
  return f;
}

[[noreturn]] void aliasNotFound(std::string_view alias) {
  throw Error(err::kAliasNotFound, "Alias '" + upperName(alias) + "' is not found");
}

}  // namespace

// ===================================================================== Engine

Engine::Engine(std::filesystem::path dataRoot, EngineOptions opts) : root_(std::move(dataRoot)), opts_(std::move(opts)) {
  std::error_code ec;
  std::filesystem::create_directories(root_, ec);
  if (!std::filesystem::is_directory(root_))
    throw Error(err::kFileNotFound, "The data root " + root_.string() + " does not exist and cannot be made");
  ensureCatalog(admin());
  locks_ = LockFile::forRoot(std::filesystem::canonical(root_).string() + "/hostdb.locks");
  sessions_.emplace(1, std::make_unique<DataSession>(*this, 1));
}

Engine::~Engine() {
  sessions_.clear();
  admin_.reset();
}

std::string Engine::databaseFile() const { return (root_ / "hostdb.sqlite").string(); }

SqliteConn& Engine::admin() {
  if (!admin_) admin_ = std::make_unique<SqliteConn>(databaseFile(), opts_.busyTimeoutMs);
  return *admin_;
}

DateTime Engine::now() const {
  if (opts_.clock) return opts_.clock();
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  return DateTime::of(Date::ymd(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday), lt.tm_hour, lt.tm_min, lt.tm_sec);
}

std::string Engine::tableName(std::string_view path) {
  std::string p;
  for (char c : path) p += c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  while (!p.empty() && p.back() == ' ') p.pop_back();
  while (!p.empty() && p.front() == ' ') p.erase(0, 1);
  if (p.size() > 4 && p.compare(p.size() - 4, 4, ".dbf") == 0) p.resize(p.size() - 4);
  bool absolute = isAbsolute(p);
  std::string prefix;
  if (absolute) {
    auto colon = p.find(':');
    prefix = p.substr(0, colon + 1);
    p = p.substr(colon + 1);
  }
  // Lexical clean-up: empty and "." segments go, ".." takes one back.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string seg = p.substr(start, i - start);
      start = i + 1;
      if (seg.empty() || seg == ".") continue;
      if (seg == "..") {
        if (parts.empty()) {
          if (!absolute) throw Error(err::kFileNotFound, "File '" + std::string(path) + "' lies outside the data root");
          continue;
        }
        parts.pop_back();
        continue;
      }
      parts.push_back(seg);
    }
  }
  std::string r = prefix;
  if (absolute) r += "/";
  for (std::size_t i = 0; i < parts.size(); ++i) r += (i ? "/" : "") + parts[i];
  if (parts.empty()) throw Error(err::kFileNotFound, "File name is missing");
  return r;
}

std::optional<Engine::OutsideTable> Engine::outside(std::string_view path) const {
  std::string p(path);
  while (!p.empty() && p.back() == ' ') p.pop_back();
  while (!p.empty() && p.front() == ' ') p.erase(0, 1);
  auto slash = p.find_last_of("/\\");
  if (slash == std::string::npos || !isAbsolute(p)) return std::nullopt;
  std::string folder = p.substr(0, slash);
  if (folder.empty()) folder = "/";
  std::optional<std::filesystem::path> dir;
  if (opts_.folder) {
    dir = opts_.folder(folder);
  } else if (folder.find(':') == std::string::npos) {
    for (auto& c : folder)
      if (c == '\\') c = '/';
    dir = std::filesystem::path(folder);
  }
  std::error_code ec;
  if (!dir) return std::nullopt;
  auto canon = std::filesystem::weakly_canonical(*dir, ec);
  if (ec) return std::nullopt;
  return OutsideTable{canon, stem(tableName(p.substr(slash + 1)))};
}

namespace {

// The name of a data-root table that an outside table's folder stands for
// when that folder lies inside the data root ("" when it does not).
std::string insideRoot(const std::filesystem::path& root, const Engine::OutsideTable& t) {
  std::error_code ec;
  auto canonRoot = std::filesystem::canonical(root, ec);
  if (ec) return {};
  auto rel = t.folder.lexically_relative(canonRoot);
  if (rel.empty() || *rel.begin() == "..") return {};
  std::string r = rel == "." ? std::string() : rel.generic_string() + "/";
  return Engine::tableName(r + t.name);
}

const char* const kDataFile = "hostdb.sqlite";

}  // namespace

SqliteConn& Engine::adminFor(std::string& name) {
  if (!isAbsolute(name)) return admin();
  auto out = outside(name);
  if (!out) throw Error(err::kFileNotFound, "The folder of '" + name + "' does not exist");
  std::string inside = insideRoot(root_, *out);
  if (!inside.empty()) {
    name = inside;
    return admin();
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(out->folder, ec))
    throw Error(err::kFileNotFound, "The folder of '" + name + "' does not exist");
  name = out->name;
  auto key = out->folder.string();
  auto& c = outsideAdmins_[key];
  if (!c) {
    c = std::make_unique<SqliteConn>((out->folder / kDataFile).string(), opts_.busyTimeoutMs);
    ensureCatalog(*c);
  }
  return *c;
}

std::optional<Engine::CatalogEntry> Engine::catalog(SqliteConn& conn, const std::string& name,
                                                    const std::string& schema) {
  auto st = conn.prepare("SELECT id, layout FROM " + schema + "._hostdb_tables WHERE name=?");
  st.bindText(1, name);
  if (!st.step()) return std::nullopt;
  return CatalogEntry{st.int64(0), Layout::parse(st.text(1))};
}

std::optional<Layout> Engine::tableLayout(std::string_view path) {
  auto name = tableName(path);
  if (isAbsolute(name)) {
    if (auto b = builtin(name)) return b->layout();
    // A folder outside the data root holds tables only when it has a data file.
    auto out = outside(path);
    if (!out) return std::nullopt;
    if (insideRoot(root_, *out).empty() && !std::filesystem::exists(out->folder / kDataFile)) return std::nullopt;
    name = std::string(path);
  }
  auto& c = adminFor(name);
  auto e = catalog(c, name);
  if (!e) return std::nullopt;
  return e->layout;
}

bool Engine::tableExists(std::string_view path) { return tableLayout(path).has_value(); }

namespace {

std::string columnDef(const Field& f) {
  std::string d = quoteIdent(lowerName(f.name)) + " " + declType(f);
  if (f.type == FieldType::Char) d += " COLLATE HOSTC";
  return d;
}

}  // namespace

void Engine::createTable(std::string_view path, const Layout& layout) {
  if (tableExists(path)) throw Error(err::kFileInUse, "File '" + std::string(path) + "' already exists");
  ensureTable(path, layout);
}

void Engine::ensureTable(std::string_view path, const Layout& layout) {
  auto name = tableName(path);
  if (isAbsolute(name)) {
    if (builtin(name)) throw Error(err::kReadOnly, "A table carried inside the program cannot be changed: " + name);
    name = std::string(path);
  }
  for (const auto& t : layout.tags()) (void)KeyExpr::compile(t.expr, layout);  // refuse a bad key before any change
  auto& c = adminFor(name);
  c.exec("BEGIN IMMEDIATE");
  try {
    auto existing = catalog(c, name);
    Layout target;
    std::int64_t id = 0;
    if (!existing) {
      std::string ddl = "CREATE TABLE " + quoteIdent(name) +
                        "(\"_recno\" INTEGER PRIMARY KEY, \"_del\" INTEGER NOT NULL DEFAULT 0, "
                        "\"_ver\" INTEGER NOT NULL DEFAULT 0";
      for (const auto& f : layout.fields()) ddl += ", " + columnDef(f);
      ddl += ")";
      c.exec(ddl);
      target = layout;
      auto st = c.prepare("INSERT INTO _hostdb_tables(name, layout) VALUES(?, ?) RETURNING id");
      st.bindText(1, name).bindText(2, target.serialize());
      st.step();
      id = st.int64(0);
    } else {
      id = existing->id;
      target = existing->layout;
      for (const auto& f : layout.fields()) {
        if (target.indexOf(f.name) >= 0) continue;
        target.field(f);
        // Existing rows take the blank value of the new field.
        auto blankRow = target.blank(target.size() - 1);
        std::string def;
        switch (f.type) {
          case FieldType::Char: def = " DEFAULT '" + blankRow.text() + "'"; break;
          case FieldType::Numeric:
          case FieldType::Integer:
          case FieldType::Money:
          case FieldType::Logical: def = " DEFAULT 0"; break;
          default: def = " DEFAULT ''"; break;
        }
        if (f.nullable && f.type != FieldType::Char) def = "";
        c.exec("ALTER TABLE " + quoteIdent(name) + " ADD COLUMN " + columnDef(f) + def);
      }
      for (const auto& t : layout.tags())
        if (target.tagIndex(t.name) < 0) target.tag(t.name, t.expr);
      auto st = c.prepare("UPDATE _hostdb_tables SET layout=? WHERE id=?");
      st.bindText(1, target.serialize()).bindInt(2, id);
      st.run();
    }
    for (const auto& t : target.tags()) {
      auto key = KeyExpr::compile(t.expr, target);
      c.exec("CREATE INDEX IF NOT EXISTS " + quoteIdent(name + "#" + lowerName(t.name)) + " ON " + quoteIdent(name) +
             "(" + key.sql() + ")");
    }
    c.exec("COMMIT");
  } catch (...) {
    sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void Engine::registerBuiltin(std::string_view absolutePath, Layout layout, std::vector<std::vector<Value>> rows) {
  auto name = tableName(absolutePath);
  if (!isAbsolute(name)) throw Error(err::kSyntax, "A table carried in the program needs an absolute path: " + name);
  auto store = std::make_shared<MemStore>(name, layout, false);
  for (auto& r : rows) {
    std::vector<Value> fitted;
    if (r.size() != layout.size())
      throw Error(err::kSyntax, "Row of " + name + " has " + std::to_string(r.size()) + " values, not " +
                                    std::to_string(layout.size()));
    for (std::size_t i = 0; i < r.size(); ++i) fitted.push_back(layout.fit(i, r[i]));
    store->load(std::move(fitted));
  }
  store->setReadOnly(true);
  std::lock_guard lock(builtins().m);
  builtins().tables[name] = std::move(store);
}

bool Engine::builtinExists(std::string_view absolutePath) { return builtin(tableName(absolutePath)) != nullptr; }

MemStorePtr Engine::builtin(const std::string& name) {
  std::lock_guard lock(builtins().m);
  auto it = builtins().tables.find(name);
  return it == builtins().tables.end() ? nullptr : it->second;
}

void Engine::registerFileTables(FileTableOpener opener) {
  std::lock_guard lock(fileFormats().m);
  fileFormats().openers.push_back(std::move(opener));
}

StorePtr Engine::openFileTable(const std::string& name, std::string_view path) const {
  std::vector<FileTableOpener> openers;
  {
    std::lock_guard lock(fileFormats().m);
    openers = fileFormats().openers;
  }
  for (const auto& open : openers)
    if (auto store = open(*this, name, path)) return store;
  return nullptr;
}

DataSession& Engine::session(int id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) throw Error(err::kFunctionArgument, "Data session " + std::to_string(id) + " does not exist");
  return *it->second;
}

int Engine::createSession() {
  int id = nextSession_++;
  sessions_.emplace(id, std::make_unique<DataSession>(*this, id));
  return id;
}

void Engine::setSession(int id) {
  (void)session(id);
  current_ = id;
}

void Engine::releaseSession(int id) {
  if (id == 1) throw Error(err::kFunctionArgument, "The default data session cannot be released");
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  sessions_.erase(it);
  if (current_ == id) current_ = 1;
}

// ================================================================ DataSession

DataSession::DataSession(Engine& engine, int id) : engine_(engine), id_(id) {}

DataSession::~DataSession() {
  try {
    closeAll();
  } catch (...) {
  }
  areas_.clear();
  tables_.clear();
  conn_.reset();
}

SqliteConn& DataSession::conn() {
  if (!conn_) {
    conn_ = std::make_unique<SqliteConn>(engine_.databaseFile(), engine_.options().busyTimeoutMs);
    CursorModule::registerOn(conn_->db(), &hideDeleted_);
  }
  return *conn_;
}

std::shared_ptr<SqliteTable> DataSession::tableStore(const std::string& name) {
  // The catalog is read at every opening (another process may have grown the
  // table); the layout is parsed again only when its text changed.
  auto st = conn().prepare("SELECT id, layout FROM _hostdb_tables WHERE name=?");
  st.bindText(1, name);
  if (!st.step()) return nullptr;
  std::int64_t id = st.int64(0);
  std::string text = st.text(1);
  auto& slot = tables_[name];
  if (!slot.table) {
    slot.table = std::make_shared<SqliteTable>(conn(), id, name, Layout::parse(text));
    slot.layoutText = std::move(text);
  } else if (slot.layoutText != text) {
    slot.table->reload(Layout::parse(text));
    slot.layoutText = std::move(text);
  }
  return slot.table;
}

std::shared_ptr<SqliteTable> DataSession::externalStore(const std::string& path) {
  auto out = engine_.outside(path);
  if (!out || !std::filesystem::exists(out->folder / kDataFile))
    throw Error(err::kFileNotFound, "File '" + path + "' does not exist");
  const std::string folder = out->folder.string();
  auto& c = conn();
  auto at = attached_.find(folder);
  if (at == attached_.end()) {
    if (c.inTransaction())
      throw Error(err::kFileInUse, "File '" + path + "' lies outside the data root and cannot be opened first inside a transaction");
    std::string schema = "outside" + std::to_string(attached_.size() + 1);
    auto st = c.prepare("ATTACH DATABASE ? AS " + schema);
    st.bindText(1, (out->folder / kDataFile).string());
    st.run();
    at = attached_.emplace(folder, schema).first;
  }
  const std::string& schema = at->second;
  auto entry = engine_.catalog(c, out->name, schema);
  if (!entry) throw Error(err::kFileNotFound, "File '" + path + "' does not exist");
  // Records of outside tables are locked in the data root's lock file under
  // an id made from the folder, which every program on the root makes alike.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char ch : folder) h = (h ^ ch) * 1099511628211ull;
  const std::int64_t lockId = (std::int64_t{1} << 30) + static_cast<std::int64_t>((h % (1u << 19)) << 10) + (entry->id & 0x3FF);
  const std::string key = folder + "|" + out->name;
  auto text = entry->layout.serialize();
  auto& slot = tables_[key];
  if (!slot.table) {
    slot.table = std::make_shared<SqliteTable>(c, entry->id, out->name, entry->layout, schema,
                                               Engine::tableName(path), lockId);
    slot.layoutText = std::move(text);
  } else if (slot.layoutText != text) {
    slot.table->reload(entry->layout);
    slot.layoutText = std::move(text);
  }
  return slot.table;
}

StorePtr DataSession::fileTable(const std::string& name, std::string_view path) {
  auto it = fileTables_.find(name);
  if (it != fileTables_.end())
    if (auto open = it->second.lock()) return open;
  auto store = engine_.openFileTable(name, path);
  if (!store) return nullptr;
  fileTables_[name] = store;
  if (txnLevel_ > 0) {
    for (int i = 0; i < txnLevel_; ++i) store->beginBatch();
    txnFileTables_.push_back(store);
  }
  return store;
}

WorkArea& DataSession::use(std::string_view path, std::string_view alias, const UseOptions& opts) {
  std::string name = Engine::tableName(path);
  std::string a = alias.empty() ? stem(name) : std::string(alias);
  if (opts.area > 0)
    if (auto it = areas_.find(opts.area); it != areas_.end() && lowerName(it->second->alias()) != lowerName(a) &&
                                           find(a))
      throw Error(err::kAliasInUse, "Alias name '" + upperName(a) + "' is already in use");
  if (opts.area <= 0 && find(a)) throw Error(err::kAliasInUse, "Alias name '" + upperName(a) + "' is already in use");
  StorePtr store;
  UseOptions o = opts;
  if (Engine::isAbsolute(name) && (store = Engine::builtin(name))) {
    o.readOnly = true;
    o.exclusive = false;
  } else if (Engine::isAbsolute(name)) {
    auto out = engine_.outside(path);
    std::string inside = out ? insideRoot(engine_.dataRoot(), *out) : std::string();
    if (!out) throw Error(err::kFileNotFound, "File '" + std::string(path) + "' does not exist");
    if (!inside.empty()) store = tableStore(inside);
    if (!store) store = fileTable(inside.empty() ? name : inside, path);
    if (!store && inside.empty()) store = externalStore(std::string(path));
  } else {
    store = tableStore(name);
    if (!store) store = fileTable(name, path);
  }
  if (!store) throw Error(err::kFileNotFound, "File '" + std::string(path) + "' does not exist");
  // USE in a work area closes what stands there first.
  if (o.area > 0)
    if (auto it = areas_.find(o.area); it != areas_.end()) close(it->second->alias());
  if (store->lockId() && !engine_.locks().acquireTable(store->lockId(), LockOwner{&engine_, id_}, o.exclusive))
    throw Error(err::kFileInUse, "File '" + std::string(path) + "' is in use by another");
  try {
    return addArea(a, store, o);
  } catch (...) {
    if (store->lockId()) engine_.locks().releaseTable(store->lockId(), LockOwner{&engine_, id_}, o.exclusive);
    throw;
  }
}

void DataSession::insertInto(std::string_view path, const Bag& from) {
  std::string name = Engine::tableName(path);
  if (Engine::isAbsolute(name) && !Engine::builtin(name))
    if (auto out = engine_.outside(path)) {
      std::string inside = insideRoot(engine_.dataRoot(), *out);
      if (!inside.empty()) name = inside;
    }
  WorkArea* target = nullptr;
  for (auto& [n, wa] : areas_)
    if (!wa->isCursor() && wa->tableName() == name) {
      target = wa.get();
      break;
    }
  if (!target) {
    std::string a = stem(name);
    if (find(a)) {
      int k = 1;
      while (find(a + "_" + std::to_string(k))) ++k;
      a += "_" + std::to_string(k);
    }
    target = &use(path, a, {.select = false});
  }
  target->append(from);
}

WorkArea& DataSession::addArea(std::string alias, StorePtr store, const UseOptions& opts) {
  int n = opts.area > 0 ? opts.area : 1;
  while (opts.area <= 0 && areas_.count(n)) ++n;
  auto wa = std::make_unique<WorkArea>(*this, n, alias, std::move(store), opts);
  auto& ref = *wa;
  areas_.emplace(n, std::move(wa));
  byAlias_[lowerName(alias)] = n;
  if (opts.select) selected_ = n;
  ref.goTop();
  return ref;
}

void DataSession::exposeAll() {
  for (auto& [n, wa] : areas_)
    if (!wa->exposed_) exposeToQueries(*wa);
}

void DataSession::exposeToQueries(WorkArea& wa) {
  auto& c = conn();
  wa.exposed_ = true;
  auto name = quoteIdent(lowerName(wa.alias()));
  if (auto mem = std::dynamic_pointer_cast<MemStore>(wa.storePtr())) {
    CursorModule::attach(c.db(), wa.alias(), mem);
    return;
  }
  std::string cols;
  for (std::size_t i = 0; i < wa.layout().size(); ++i)
    cols += (i ? "," : "") + quoteIdent(lowerName(wa.layout()[i].name));
  auto table = std::dynamic_pointer_cast<SqliteTable>(wa.storePtr());
  if (!table) return;  // a table kept in a file of its own is not seen by queries (they name no such table)
  c.exec("DROP VIEW IF EXISTS temp." + name);
  c.exec("CREATE TEMP VIEW " + name + " AS SELECT " + cols + " FROM " + table->qualifiedName() +
         (hideDeleted_ ? " WHERE \"_del\"=0" : ""));
}

void DataSession::hideFromQueries(WorkArea& wa) {
  if (!wa.exposed_) return;
  wa.exposed_ = false;
  auto& c = conn();
  if (wa.isCursor()) {
    CursorModule::detach(c.db(), wa.alias());
  } else {
    c.exec("DROP VIEW IF EXISTS temp." + quoteIdent(lowerName(wa.alias())));
  }
}

WorkArea* DataSession::find(std::string_view alias) const {
  auto it = byAlias_.find(lowerName(alias));
  if (it == byAlias_.end()) return nullptr;
  return areas_.at(it->second).get();
}

WorkArea& DataSession::area(std::string_view alias) const {
  auto* wa = find(alias);
  if (!wa) aliasNotFound(alias);
  return *wa;
}

void DataSession::select(std::string_view alias) { selected_ = area(alias).number(); }
void DataSession::selectNone() {
  int n = 1;
  while (areas_.count(n)) ++n;
  selected_ = n;
}

WorkArea* DataSession::selected() const {
  auto it = areas_.find(selected_);
  return it == areas_.end() ? nullptr : it->second.get();
}

std::string DataSession::currentAlias() const {
  auto* wa = selected();
  return wa ? wa->alias() : std::string();
}

void DataSession::close(std::string_view alias) {
  auto it = byAlias_.find(lowerName(alias));
  if (it == byAlias_.end()) return;
  auto node = areas_.find(it->second);
  auto& wa = *node->second;
  hideFromQueries(wa);
  // The buffer goes with the work area; its locks end.
  wa.buf_.clear();
  wa.txnCommits_.clear();
  wa.releaseLocks(true, {});
  if (wa.store().lockId()) engine_.locks().releaseTable(wa.store().lockId(), LockOwner{&engine_, id_}, wa.exclusive());
  byAlias_.erase(it);
  areas_.erase(node);
}

void DataSession::closeAll() {
  for (const auto& a : aliases()) close(a);
}

std::vector<std::string> DataSession::aliases() const {
  std::vector<std::string> r;
  for (const auto& [n, wa] : areas_) r.push_back(wa->alias());
  return r;
}

WorkArea& DataSession::createCursor(std::string_view alias, const Layout& layout, bool readWrite) {
  close(alias);
  auto store = std::make_shared<MemStore>(std::string(alias), layout, !readWrite);
  return addArea(std::string(alias), store, UseOptions{});
}

namespace {

struct ColumnPlan {
  std::string name;
  bool typed = false;
  bool inferred = false;  // typed from its expression in the statement
  bool stored = false;  // read straight from a column of a table or cursor: already fitted
  Field field;
};

// Whether a statement joins several selects, whose later members may give
// wider texts than the first one's column declares.
bool compound(const std::string& sql) {
  std::string up = upperName(sql);
  for (const char* w : {"UNION", "INTERSECT", "EXCEPT"})
    if (up.find(w) != std::string::npos) return true;
  return false;
}

// Field for a column that came from an expression, chosen from its values.
Field inferField(const std::string& name, const std::vector<std::vector<Value>>& rows, std::size_t col) {
  bool anyText = false, anyReal = false, anyInt = false;
  bool allDates = true, allStamps = true, anyWhen = false;
  std::size_t width = 1;
  std::int64_t maxAbs = 0;
  for (const auto& r : rows) {
    const auto& v = r[col];
    if (v.type() == Type::Text || v.type() == Type::Memo) {
      anyText = true;
      width = std::max(width, charCount(v.text()));
      const auto& t = v.text();
      bool date = t.size() == 10 && Date::parseIso(t).has_value();
      bool stamp = t.size() == 19 && DateTime::parseIso(t).has_value();
      anyWhen = anyWhen || date || stamp;
      allDates = allDates && (t.empty() || date);
      allStamps = allStamps && (t.empty() || stamp);
    } else if (v.type() == Type::Number) {
      anyReal = true;
    } else if (v.type() == Type::Integer) {
      anyInt = true;
      maxAbs = std::max(maxAbs, v.integer() < 0 ? -v.integer() : v.integer());
    }
  }
  Field f;
  f.name = name;
  f.nullable = true;
  if (anyText && anyWhen && (allDates || allStamps)) {
    // An expression over date fields (MIN, MAX, CASE ...) keeps its kind.
    f.type = allDates ? FieldType::Date : FieldType::DateTime;
    f.width = 8;
  } else if (anyText) {
    if (width > 254) {
      f.type = FieldType::Memo;
      f.width = 4;
    } else {
      f.type = FieldType::Char;
      f.width = static_cast<int>(width);
    }
  } else if (anyReal) {
    f.type = FieldType::Numeric;
    f.width = 20;
    f.decimals = 8;
  } else if (anyInt && maxAbs <= INT32_MAX) {
    f.type = FieldType::Integer;
    f.width = 4;
  } else if (anyInt) {
    f.type = FieldType::Numeric;
    f.width = 20;
  } else {
    f.type = FieldType::Char;
    f.width = 1;
  }
  return f;
}

// SELECT TOP n: the first n rows and every further row equal to the n-th in
// all the statement's ORDER BY columns (which must be result columns).
void keepTop(const Sql& sql, const std::vector<ColumnPlan>& plan, std::size_t n, std::vector<std::vector<Value>>& rows) {
  std::vector<std::size_t> cols;
  for (const auto& term : orderByTerms(sql.text())) {
    std::string t = lowerName(term);
    if (auto dot = t.rfind('.'); dot != std::string::npos) t = t.substr(dot + 1);
    std::size_t col = plan.size();
    if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      col = static_cast<std::size_t>(std::stoul(t)) - 1;
    } else {
      for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i].name == t) col = i;
    }
    if (col >= plan.size())
      throw Error(err::kSyntax, "SELECT TOP needs ORDER BY columns of the result: " + term);
    cols.push_back(col);
  }
  if (cols.empty()) throw Error(err::kSyntax, "SELECT TOP needs an ORDER BY clause");
  if (rows.size() <= n) return;
  std::size_t keep = n;
  while (keep < rows.size() && std::all_of(cols.begin(), cols.end(), [&](std::size_t c) {
           return compare(rows[keep][c], rows[n - 1][c]) == 0;
         }))
    ++keep;
  rows.resize(keep);
}

Value fromRaw(const Value& raw, const Field& f) {
  if (raw.isNull()) return raw;
  switch (f.type) {
    case FieldType::Char:
    case FieldType::Memo: return raw.isText() ? raw : Value(raw.toString());
    case FieldType::Numeric: return Value(raw.isNumeric() ? raw.number() : 0.0);
    case FieldType::Integer: return Value(raw.isNumeric() ? raw.integer() : 0);
    case FieldType::Date: return Value(Date::parseIso(raw.toString()).value_or(Date()));
    case FieldType::DateTime: return Value(DateTime::parseIso(raw.toString()).value_or(DateTime()));
    default: return raw;
  }
}

}  // namespace

WorkArea& DataSession::query(const Sql& sql, const std::vector<Value>& params, std::string_view intoCursor,
                             const QueryOptions& opts) {
  auto& c = conn();
  exposeAll();
  auto st = c.prepare(sql.text());
  int nparams = sqlite3_bind_parameter_count(st.raw());
  if (nparams != static_cast<int>(params.size()))
    throw Error(err::kFunctionArgument, "The query has " + std::to_string(nparams) + " parameters, " +
                                             std::to_string(params.size()) + " values were given");
  for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i) + 1, params[i]);

  const int ncol = st.columns();
  std::vector<ColumnPlan> plan(static_cast<std::size_t>(ncol));
  std::map<std::string, int> seen;
  for (int i = 0; i < ncol; ++i) {
    auto& p = plan[static_cast<std::size_t>(i)];
    std::string n = lowerName(sqlite3_column_name(st.raw(), i));
    if (seen[n]++ > 0) n += "_" + std::string(1, static_cast<char>('a' + seen[n] - 1));
    p.name = n;
    const char* decl = sqlite3_column_decltype(st.raw(), i);
    if (decl && fieldFromDeclType(decl, p.field)) {
      p.typed = true;
      p.field.name = n;
      p.field.nullable = true;
    }
  }
  const bool joined = compound(sql.text());
  // Columns of expressions are typed by the statement, not by their rows.
  if (!joined) {
    bool untyped = false;
    for (const auto& p : plan) untyped = untyped || !p.typed;
    if (untyped) {
      auto fields = resultFields(sql.text(), [this](const std::string& alias) -> const Layout* {
        auto* wa = find(alias);
        return wa ? &wa->layout() : nullptr;
      });
      if (fields.size() == plan.size())
        for (std::size_t i = 0; i < plan.size(); ++i)
          if (!plan[i].typed && fields[i]) {
            plan[i].field = *fields[i];
            plan[i].field.name = plan[i].name;
            plan[i].typed = true;
            plan[i].inferred = true;
          }
    }
  }
  for (int i = 0; i < ncol; ++i)
    plan[static_cast<std::size_t>(i)].stored =
        plan[static_cast<std::size_t>(i)].typed && !joined && sqlite3_column_table_name(st.raw(), i) != nullptr;
  bool allTyped = true;
  for (const auto& p : plan) allTyped = allTyped && p.typed;
  // A typed column holds values of its field already; only a text of another
  // width (a UNION with a wider column, say) needs fitting.
  auto settle = [&](const Layout& layout, std::size_t i, Value v) {
    const auto& f = layout[i];
    if (plan[i].stored) return v;
    if (f.type == FieldType::Char && v.isText() && charCount(v.text()) == static_cast<std::size_t>(f.width)) return v;
    if (plan[i].inferred) return v.isNull() ? v : layout.fit(i, v);
    if (f.type != FieldType::Char && plan[i].typed) return v;
    return layout.fit(i, plan[i].typed ? v : fromRaw(v, f));
  };
  MemStorePtr store;
  if (allTyped) {
    Layout layout;
    for (const auto& p : plan) layout.field(p.field);
    store = std::make_shared<MemStore>(std::string(intoCursor), layout, false);
    const auto& l = store->layout();
    std::vector<std::vector<Value>> rows;
    while (st.step()) {
      std::vector<Value> r;
      r.reserve(static_cast<std::size_t>(ncol));
      for (int i = 0; i < ncol; ++i) r.push_back(settle(l, static_cast<std::size_t>(i), st.field(i, plan[static_cast<std::size_t>(i)].field)));
      rows.push_back(std::move(r));
      if (opts.top == 0) {
        store->load(std::move(rows.back()));
        rows.clear();
      }
    }
    if (opts.top > 0) keepTop(sql, plan, opts.top, rows);
    for (auto& r : rows) store->load(std::move(r));
  } else {
    std::vector<std::vector<Value>> rows;
    while (st.step()) {
      std::vector<Value> r;
      r.reserve(static_cast<std::size_t>(ncol));
      for (int i = 0; i < ncol; ++i) {
        const auto& p = plan[static_cast<std::size_t>(i)];
        r.push_back(p.typed ? st.field(i, p.field) : st.value(i));
      }
      rows.push_back(std::move(r));
    }
    if (opts.top > 0) keepTop(sql, plan, opts.top, rows);
    Layout layout;
    for (int i = 0; i < ncol; ++i) {
      auto& p = plan[static_cast<std::size_t>(i)];
      if (!p.typed) p.field = inferField(p.name, rows, static_cast<std::size_t>(i));
      layout.field(p.field);
    }
    store = std::make_shared<MemStore>(std::string(intoCursor), layout, false);
    const auto& l = store->layout();
    for (auto& r : rows) {
      for (std::size_t i = 0; i < r.size(); ++i) r[i] = settle(l, i, std::move(r[i]));
      store->load(std::move(r));
    }
  }
  store->setReadOnly(!opts.readWrite);
  close(intoCursor);
  return addArea(std::string(intoCursor), store, UseOptions{});
}

Value DataSession::queryValue(const Sql& sql, const std::vector<Value>& params) {
  auto& c = conn();
  exposeAll();
  auto st = c.prepare(sql.text());
  int nparams = sqlite3_bind_parameter_count(st.raw());
  if (nparams != static_cast<int>(params.size()))
    throw Error(err::kFunctionArgument, "The query has " + std::to_string(nparams) + " parameters, " +
                                             std::to_string(params.size()) + " values were given");
  for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i) + 1, params[i]);
  if (!st.step() || st.columns() == 0) return Value();
  Field f;
  const char* decl = sqlite3_column_decltype(st.raw(), 0);
  if (decl && fieldFromDeclType(decl, f)) return st.field(0, f);
  auto v = st.value(0);
  if (v.type() == Type::Text && v.text().size() == 10) {
    if (auto d = Date::parseIso(v.text())) return Value(*d);
  } else if (v.type() == Type::Text && v.text().size() == 19) {
    if (auto t = DateTime::parseIso(v.text())) return Value(*t);
  }
  return v;
}

void DataSession::setDeletedHidden(bool hide) {
  if (hide == hideDeleted_) return;
  hideDeleted_ = hide;
  for (auto& [n, wa] : areas_) {
    wa->dropAhead();
    if (!wa->isCursor() && wa->exposed_) exposeToQueries(*wa);
  }
}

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
    full = Engine::tableName(nameOrPath);
  } catch (const Error&) {
  }
  for (auto it = databases_.begin(); it != databases_.end(); ++it) {
    if (it->name == want || it->path == full) {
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
  throw Error(err::kFileNotFound, "Database " + want + " is not open");
}

// =============================================================== transactions

void DataSession::begin() {
  if (txnLevel_ >= 5) throw Error(err::kTooManyTransactions, "Transactions are nested too deep (five levels at most)");
  auto& c = conn();
  if (txnLevel_ == 0) {
    c.exec("BEGIN IMMEDIATE");
  } else {
    c.exec("SAVEPOINT hostdb_txn" + std::to_string(txnLevel_ + 1));
  }
  ++txnLevel_;
  if (txnLevel_ == 1) {
    txnFileTables_.clear();
    for (const auto& [name, table] : fileTables_)
      if (auto open = table.lock()) txnFileTables_.push_back(open);
  }
  for (const auto& table : txnFileTables_) table->beginBatch();
}

void DataSession::holdReads(bool hold) { conn().holdReads(hold); }

void DataSession::end() {
  if (txnLevel_ == 0) throw Error(err::kNoTransaction, "No transaction is open");
  // Files first: a file that cannot be written leaves the transaction open, to be rolled back.
  for (const auto& table : txnFileTables_) table->commitBatch();
  auto& c = conn();
  c.exec(txnLevel_ == 1 ? std::string("COMMIT") : "RELEASE hostdb_txn" + std::to_string(txnLevel_));
  for (auto& [n, wa] : areas_) wa->transactionEnded(txnLevel_, true);
  if (--txnLevel_ == 0) txnFileTables_.clear();
}

void DataSession::rollback() {
  if (txnLevel_ == 0) throw Error(err::kNoTransaction, "No transaction is open");
  auto& c = conn();
  if (txnLevel_ == 1) {
    c.exec("ROLLBACK");
  } else {
    auto sp = "hostdb_txn" + std::to_string(txnLevel_);
    c.exec("ROLLBACK TO " + sp + "; RELEASE " + sp);
  }
  for (const auto& table : txnFileTables_) table->rollbackBatch();
  for (auto& [n, wa] : areas_) wa->transactionEnded(txnLevel_, false);
  if (--txnLevel_ == 0) txnFileTables_.clear();
  // Every work area shows what is stored now (an unbuffered write inside the
  // transaction is gone from the table, and so from the current row).
  for (auto& [n, wa] : areas_) wa->rereadCurrent();
}

// =================================================================== WorkArea

WorkArea::WorkArea(DataSession& session, int number, std::string alias, StorePtr store, UseOptions opts)
    : session_(session), number_(number), alias_(upperName(alias)), store_(std::move(store)), opts_(std::move(opts)) {
  blank_ = store_->layout().blankRow();
}

bool WorkArea::hideDeleted() const { return session_.deletedHidden(); }

LockOwner WorkArea::owner() const { return LockOwner{&session_.engine(), session_.id()}; }

std::int64_t WorkArea::recno() const {
  if (cur_ && !eof_) return cur_->recno;
  return store_->recCount() + 1;
}

void WorkArea::setCurrent(StoredRow row) {
  cur_ = std::move(row);
  eof_ = false;
  bof_ = false;
}

void WorkArea::setEof() {
  cur_.reset();
  eof_ = true;
  dropAhead();
}

Value WorkArea::keyOf(const std::vector<Value>& values) const {
  return order_ >= 0 ? store_->tagKey(order_).eval(values) : Value();
}

Position WorkArea::position() const {
  Position p;
  if (cur_) {
    p.recno = ordOf(cur_->recno);
    p.key = keyOf(cur_->values);
  }
  return p;
}

Value WorkArea::currentKey() const {
  if (!cur_ || eof_ || order_ < 0) return Value();
  return keyOf(cur_->values);
}

// ---- the buffer seen in navigation ----

const WorkArea::Pending* WorkArea::pendingOf(std::int64_t recno) const {
  auto it = buf_.find(recno);
  return it == buf_.end() ? nullptr : &it->second;
}

bool WorkArea::moved(const Pending& p, int tag) const {
  if (p.appended || !p.stored || p.deletionChanged) return true;
  if (tag < 0) return false;
  const auto& k = store_->tagKey(tag);
  // Only a changed field can move the row.
  bool any = false;
  for (bool c : p.changed) any = any || c;
  if (!any) return false;
  return compare(k.eval(p.values), k.eval(p.originalValues())) != 0;
}

std::vector<Value> WorkArea::Pending::originalValues() const {
  auto r = values;
  for (const auto& [f, v] : before) r[f] = v;
  return r;
}

const Value& WorkArea::Pending::readValue(std::size_t field) const {
  for (const auto& [f, v] : before)
    if (f == field) return v;
  return values[field];
}

std::optional<StoredRow> WorkArea::pendingRow(std::int64_t recno) const {
  auto it = buf_.find(recno);
  if (it == buf_.end()) return std::nullopt;
  StoredRow r;
  r.recno = recno;
  r.deleted = it->second.deleted;
  r.version = it->second.origVersion;
  r.values = it->second.values;
  return r;
}

void WorkArea::buildPendIndex() const {
  pendIdx_.clear();
  for (const auto& [recno, p] : buf_)
    if (moved(p, order_)) pendIdx_.insert(PendKey{keyOf(p.values), ordOf(recno), recno});
  pendIdxValid_ = true;
}

void WorkArea::notePending(const Pending& p, const std::optional<Value>& oldKey) {
  if (!pendIdxValid_) return;
  if (oldKey) pendIdx_.erase(PendKey{*oldKey, ordOf(p.recno), p.recno});
  if (moved(p, order_)) pendIdx_.insert(PendKey{keyOf(p.values), ordOf(p.recno), p.recno});
}

void WorkArea::dropPending(std::int64_t recno) {
  auto it = buf_.find(recno);
  if (it == buf_.end()) return;
  if (pendIdxValid_) pendIdx_.erase(PendKey{keyOf(it->second.values), ordOf(recno), recno});
  buf_.erase(it);
}

std::optional<StoredRow> WorkArea::nextPending(Dir dir, const Position* from) const {
  if (buf_.empty()) return std::nullopt;
  if (!pendIdxValid_) buildPendIndex();
  const bool hide = hideDeleted();
  auto usable = [&](const PendKey& k) { return !(hide && buf_.at(k.recno).deleted); };
  if (dir == Dir::Forward) {
    auto it = from ? pendIdx_.upper_bound(PendKey{from->key, from->recno, 0}) : pendIdx_.begin();
    for (; it != pendIdx_.end(); ++it)
      if (usable(*it)) return pendingRow(it->recno);
  } else {
    auto it = from ? pendIdx_.lower_bound(PendKey{from->key, from->recno, 0}) : pendIdx_.end();
    while (it != pendIdx_.begin()) {
      --it;
      if (usable(*it)) return pendingRow(it->recno);
    }
  }
  return std::nullopt;
}

std::optional<StoredRow> WorkArea::fetch(Dir dir) {
  const std::uint64_t stamp = store_->changeCount();
  // The current row's place, worked out only when it is needed.
  std::optional<Position> from;
  auto current = [&]() -> const Position* {
    if (!cur_) return nullptr;
    if (!from) from = position();
    return &*from;
  };
  if (aheadDir_ != dir || aheadStamp_ != stamp || aheadHide_ != hideDeleted()) {
    ahead_.clear();
    aheadMore_ = true;
    aheadLastIsCurrent_ = cur_.has_value();
    aheadHasLast_ = false;
    aheadDir_ = dir;
    aheadStamp_ = stamp;
    aheadHide_ = hideDeleted();
  }
  // The next stored row that the buffer does not stand in for.
  const StoredRow* stored = nullptr;
  while (true) {
    if (ahead_.empty() && aheadMore_) {
      const Position* after = nullptr;
      if (aheadLastIsCurrent_ && cur_) {
        // After the current row as it is stored: a change in the buffer may
        // have given it another key since.
        const Pending* p = pendingOf(cur_->recno);
        if (p && p->stored) {
          aheadLast_ = Position{keyOf(p->originalValues()), cur_->recno};
          after = &aheadLast_;
        } else {
          after = current();
        }
      } else if (aheadHasLast_) {
        after = &aheadLast_;
      }
      auto rows = store_->scan(order_, dir, after, hideDeleted(), fetchSize_);
      aheadMore_ = rows.size() >= fetchSize_;
      if (fetchSize_ < 256) fetchSize_ *= 2;
      for (auto& r : rows) ahead_.push_back(std::move(r));
    }
    if (ahead_.empty()) break;
    if (const Pending* p = pendingOf(ahead_.front().recno)) {
      if (moved(*p, order_) || (p->deleted && hideDeleted())) {
        aheadLast_ = Position{keyOf(ahead_.front().values), ahead_.front().recno};
        aheadHasLast_ = true;
        aheadLastIsCurrent_ = false;
        ahead_.pop_front();
        continue;
      }
      // The buffer's version stands in the stored row's place.
      ahead_.front().values = p->values;
      ahead_.front().deleted = p->deleted;
    }
    stored = &ahead_.front();
    break;
  }
  if (!buf_.empty()) {
    auto pend = nextPending(dir, current());
    if (pend) {
      bool pendFirst = true;
      if (stored) {
        PendLess less;
        PendKey a{keyOf(pend->values), ordOf(pend->recno), pend->recno};
        PendKey b{keyOf(stored->values), ordOf(stored->recno), stored->recno};
        pendFirst = dir == Dir::Forward ? less(a, b) : less(b, a);
      }
      if (pendFirst) {
        // The stored rows ahead still follow the place we came from.
        if (aheadLastIsCurrent_ && cur_) {
          aheadLast_ = *current();
          aheadHasLast_ = true;
          aheadLastIsCurrent_ = false;
        }
        return pend;
      }
    }
  }
  if (!stored) return std::nullopt;
  // The row becomes the current one: the next batch starts after it.
  aheadLastIsCurrent_ = true;
  auto r = std::move(ahead_.front());
  ahead_.pop_front();
  return r;
}

bool WorkArea::advance(Dir dir) {
  if (buf_.empty() && store_->directRows()) {
    Position p;
    if (cur_) p = position();
    if (!store_->nextInto(order_, dir, cur_ ? &p : nullptr, hideDeleted(), spare_)) return false;
    if (cur_) std::swap(*cur_, spare_);
    else cur_ = std::move(spare_);
    return true;
  }
  auto r = fetch(dir);
  if (!r) return false;
  cur_ = std::move(*r);
  return true;
}

// ---- moving ----

void WorkArea::leaveRow() {
  if (!rowBuffered() || !cur_ || eof_ || !buf_.count(cur_->recno)) return;
  if (!tableUpdate(Rows::Current, false)) throw *updateError_;
}

void WorkArea::goTop() { goEnd(Dir::Forward); }

void WorkArea::goBottom() { goEnd(Dir::Backward); }

void WorkArea::goEnd(Dir from) {
  leaveRow();
  cur_.reset();
  dropAhead();
  fetchSize_ = 8;
  if (step(from)) {
    eof_ = bof_ = false;
  } else {
    setEof();
    bof_ = true;
  }
  followRelations();
}

bool WorkArea::filterPasses() {
  const bool wasEof = eof_;
  eof_ = false;  // the condition reads the row under the pointer
  bool ok = false;
  try {
    ok = filter_();
  } catch (...) {
    eof_ = wasEof;
    throw;
  }
  eof_ = wasEof;
  return ok;
}

bool WorkArea::step(Dir dir) {
  if (!filter_) return advance(dir);
  std::optional<StoredRow> from = cur_;
  while (advance(dir))
    if (filterPasses()) return true;
  cur_ = std::move(from);
  dropAhead();
  return false;
}

void WorkArea::setFilter(std::function<bool()> cond) {
  filter_ = std::move(cond);
  dropAhead();
}

void WorkArea::setRelation(std::string_view keyExpr, std::string_view childAlias, bool additive) {
  auto& child = session_.area(childAlias);
  if (&child == this) throw Error(err::kFunctionArgument, "A work area cannot be related to itself");
  Relation r{KeyExpr::compile(keyExpr, layout()), child.alias()};
  if (!additive) relations_.clear();
  relations_.push_back(std::move(r));
  followRelations();
}

void WorkArea::clearRelations() { relations_.clear(); }

void WorkArea::followRelations() {
  if (relations_.empty()) return;
  static thread_local int depth = 0;
  if (depth > 8) throw Error(err::kFunctionArgument, "Relations of " + alias_ + " lead back to it");
  ++depth;
  try {
    for (const auto& r : relations_) {
      auto* child = session_.find(r.child);
      if (!child) continue;
      std::optional<Value> key;
      if (cur_ && !eof_) key = r.key.eval(cur_->values);
      child->relateTo(key);
    }
  } catch (...) {
    --depth;
    throw;
  }
  --depth;
}

void WorkArea::relateTo(const std::optional<Value>& key) {
  if (!key) {
    leaveRow();
    setEof();
    followRelations();
    return;
  }
  if (order_ < 0) {
    leaveRow();
    std::optional<StoredRow> r;
    if (key->isNumeric()) {
      r = pendingRow(key->integer());
      if (!r && key->integer() >= 1) r = store_->read(key->integer());
    }
    dropAhead();
    if (r) setCurrent(std::move(*r));
    else setEof();
    followRelations();
    return;
  }
  seek(*key);
}

void WorkArea::rereadCurrent() {
  dropAhead();
  if (isCursor() || !cur_ || eof_ || cur_->recno < 0 || buf_.count(cur_->recno)) return;
  if (auto r = store_->read(cur_->recno)) cur_ = std::move(*r);
  else setEof();
}

void WorkArea::go(std::int64_t recno) {
  std::optional<StoredRow> r = pendingRow(recno);
  if (!r && recno >= 1) r = store_->read(recno);
  if (!r) throw Error(err::kRecordOutOfRange, "Record " + std::to_string(recno) + " is out of range");
  if (cur_ && !eof_ && cur_->recno != recno) leaveRow();
  dropAhead();
  fetchSize_ = 8;
  setCurrent(std::move(*r));
  followRelations();
}

void WorkArea::skip(std::int64_t n) {
  if (n == 0) {
    if (cur_ && !eof_) {
      auto r = pendingRow(cur_->recno);
      if (!r) r = store_->read(cur_->recno);
      if (r) cur_ = std::move(*r);
    }
    followRelations();
    return;
  }
  leaveRow();
  if (n > 0) {
    if (eof_) throw Error(4, "End of file encountered");
    bof_ = false;
    for (; n > 0; --n) {
      if (!step(Dir::Forward)) {
        setEof();
        break;
      }
    }
    followRelations();
    return;
  }
  if (bof_ && !eof_) throw Error(38, "Beginning of file is encountered");
  if (eof_) {
    cur_.reset();
    dropAhead();
    if (!step(Dir::Backward)) {
      bof_ = true;
      followRelations();
      return;
    }
    eof_ = bof_ = false;
    ++n;
  }
  for (; n < 0; ++n) {
    if (!step(Dir::Backward)) {
      bof_ = true;  // stays on the first row
      dropAhead();
      break;
    }
  }
  followRelations();
}

bool WorkArea::locate(const std::function<bool()>& cond) {
  locateCond_ = cond;
  goTop();
  while (!eof_) {
    if (cond()) return found_ = true;
    skip(1);
  }
  return found_ = false;
}

bool WorkArea::continueLocate() {
  if (!locateCond_ || eof_) return found_ = false;
  skip(1);
  while (!eof_) {
    if (locateCond_()) return found_ = true;
    skip(1);
  }
  return found_ = false;
}

void WorkArea::scan(const std::function<void()>& body, const ScanOptions& opts) {
  if (!opts.rest) goTop();
  while (!eof_) {
    if (opts.whileCond && !opts.whileCond()) break;
    if (!opts.forCond || opts.forCond()) body();
    if (eof_) break;
    skip(1);
  }
}

// ---- orders and seeks ----

int WorkArea::tagOf(std::string_view tag) const {
  if (tag.empty()) return -1;
  const auto& tags = store_->layout().tags();
  auto want = lowerName(tag);
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (lowerName(tags[i].name) == want) return static_cast<int>(i);
  throw Error(err::kTagNotFound, "Index tag '" + upperName(tag) + "' is not found in " + alias_);
}

void WorkArea::setOrder(std::string_view tag) {
  order_ = tagOf(tag);
  dropAhead();
  pendIdxValid_ = false;
}

void WorkArea::clearOrder() { setOrder({}); }

std::string WorkArea::order() const {
  if (order_ < 0) return {};
  return upperName(store_->layout().tags()[static_cast<std::size_t>(order_)].name);
}

bool WorkArea::hasTag(std::string_view tag) const { return store_->layout().tagIndex(tag) >= 0; }

std::vector<std::string> WorkArea::tags() const {
  std::vector<std::string> r;
  for (const auto& t : store_->layout().tags()) r.push_back(upperName(t.name));
  return r;
}

void WorkArea::addTag(std::string_view name, std::string_view expr) {
  if (readOnly() && !isCursor()) throw Error(err::kReadOnly, "Table " + alias_ + " is open read-only");
  store_->addTag(TagDef{std::string(name), std::string(expr)});
  blank_ = store_->layout().blankRow();
  setOrder(name);
}

bool WorkArea::matches(const Value& key, const Value& search) const {
  if (key.isText() && search.isText()) {
    const auto& k = key.text();
    const auto& s = search.text();
    if (session_.exact()) return trimRight(k) == trimRight(s);
    return k.compare(0, s.size(), s) == 0;
  }
  if (key.isNumeric() && search.isNumeric()) return key.number() == search.number();
  if (key.type() == Type::Date && search.type() == Type::Date) return key.date() == search.date();
  if (key.type() == Type::DateTime && (search.type() == Type::DateTime || search.type() == Type::Date))
    return key.dateTime() == search.dateTime();
  if (key.type() == Type::Logical && search.type() == Type::Logical) return key.logical() == search.logical();
  return false;
}

std::optional<StoredRow> WorkArea::find(int tag, const Value& key) {
  if (tag < 0) throw Error(err::kNoOrder, "Table " + alias_ + " has no index order set");
  const auto& k = store_->tagKey(tag);
  Type kt = k.type();
  bool ok = key.isText() ? (kt == Type::Text || kt == Type::Memo)
            : key.isNumeric() ? (kt == Type::Number || kt == Type::Integer || kt == Type::Money)
            : key.type() == Type::Date ? kt == Type::Date
            : key.type() == Type::DateTime ? kt == Type::DateTime
            : key.type() == Type::Logical ? kt == Type::Logical
                                          : false;
  if (!ok) throw Error(err::kTypeMismatch, "Data type mismatch: the key of " + alias_ + " is not of the search's type");
  const bool hide = hideDeleted();
  // The first stored row at or after the key whose row the buffer has not moved.
  std::optional<StoredRow> stored = store_->lowerBound(tag, key, hide);
  while (stored) {
    const Pending* p = pendingOf(stored->recno);
    if (!p) break;
    if (!moved(*p, tag) && !(hide && p->deleted)) {
      stored->values = p->values;
      break;
    }
    Position at{k.eval(stored->values), stored->recno};
    auto next = store_->scan(tag, Dir::Forward, &at, hide, 1);
    stored = next.empty() ? std::nullopt : std::optional<StoredRow>(std::move(next.front()));
  }
  // The first moved pending row at or after the key.
  std::optional<StoredRow> pend;
  Value pendKey;
  std::int64_t pendOrd = 0;
  if (tag == order_) {
    if (!pendIdxValid_) buildPendIndex();
    for (auto it = pendIdx_.lower_bound(PendKey{key, INT64_MIN, 0}); it != pendIdx_.end(); ++it) {
      if (hide && buf_.at(it->recno).deleted) continue;
      pend = pendingRow(it->recno);
      pendKey = it->key;
      pendOrd = it->ord;
      break;
    }
  } else {
    for (const auto& [recno, p] : buf_) {
      if ((hide && p.deleted) || !moved(p, tag)) continue;
      Value pk = k.eval(p.values);
      if (compare(pk, key) < 0) continue;
      std::int64_t ord = ordOf(recno);
      if (!pend || compare(pk, pendKey) < 0 || (compare(pk, pendKey) == 0 && ord < pendOrd)) {
        pend = pendingRow(recno);
        pendKey = pk;
        pendOrd = ord;
      }
    }
  }
  std::optional<StoredRow> best = stored;
  if (pend) {
    if (!best) {
      best = pend;
    } else {
      Value sk = k.eval(best->values);
      auto c = compare(pendKey, sk);
      if (c < 0 || (c == 0 && pendOrd < ordOf(best->recno))) best = pend;
    }
  }
  if (!best || !matches(k.eval(best->values), key)) return std::nullopt;
  return best;
}

std::optional<StoredRow> WorkArea::seekFiltered(int tag, const Value& key, std::optional<StoredRow> row) {
  if (!row || !filter_) return row;
  // The first row of the key that the filter lets through, walked in the tag's order.
  const int order = order_;
  order_ = tag;
  dropAhead();
  cur_ = std::move(row);
  std::optional<StoredRow> hit;
  try {
    while (true) {
      if (filterPasses()) {
        hit = cur_;
        break;
      }
      if (!advance(Dir::Forward) || !matches(keyOf(cur_->values), key)) break;
    }
  } catch (...) {
    order_ = order;
    throw;
  }
  order_ = order;
  dropAhead();
  return hit;
}

bool WorkArea::seek(const Value& key, std::string_view tag) {
  int t = tag.empty() ? order_ : tagOf(tag);
  auto row = find(t, key);
  if (!(row && cur_ && !eof_ && row->recno == cur_->recno)) leaveRow();
  row = seekFiltered(t, key, std::move(row));
  dropAhead();
  fetchSize_ = 2;  // a key has few rows as a rule; a longer walk grows the batches
  // With another tag named, the pointer moves but the current order stays.
  if (row) setCurrent(std::move(*row));
  else setEof();
  followRelations();
  return found_ = row.has_value();
}

bool WorkArea::indexSeek(const Value& key, bool move, std::string_view tag) {
  if (move) return seek(key, tag);
  int t = tag.empty() ? order_ : tagOf(tag);
  auto row = find(t, key);
  if (!row || !filter_) return row.has_value();
  // The filter is tried on the rows of the key; the pointer is put back.
  auto cur = cur_;
  bool eof = eof_, bof = bof_;
  row = seekFiltered(t, key, std::move(row));
  cur_ = std::move(cur);
  eof_ = eof;
  bof_ = bof;
  dropAhead();
  return row.has_value();
}

bool WorkArea::keyMatches(const Value& key) const {
  if (!cur_ || eof_ || order_ < 0) return false;
  return matches(keyOf(cur_->values), key);
}

// ---- fields ----

const std::vector<Value>& WorkArea::values() const { return cur_ && !eof_ ? cur_->values : blank_; }

Value WorkArea::get(std::string_view field) const {
  return values()[static_cast<std::size_t>(layout().require(field))];
}

const Value& WorkArea::get(std::size_t index) const { return values().at(index); }

bool WorkArea::deleted() const { return cur_ && !eof_ && cur_->deleted; }

// ---- locks ----

bool WorkArea::lock(std::int64_t recno) {
  if (recno == 0) {
    requireRow("lock");
    recno = cur_->recno;
  }
  if (recno < 0 || !store_->lockId()) return true;  // new rows and private stores need no lock
  if (!session_.engine().locks().lockRecord(store_->lockId(), recno, owner())) return false;
  locks_.emplace(recno, true).first->second = true;
  return true;
}

void WorkArea::unlock(std::int64_t recno) {
  if (recno == 0 && cur_ && !eof_) recno = cur_->recno;
  auto it = locks_.find(recno);
  if (it == locks_.end()) return;
  if (stillNeedsLock(recno)) {
    it->second = false;  // the pending change keeps it
    return;
  }
  session_.engine().locks().unlockRecord(store_->lockId(), recno, owner());
  locks_.erase(it);
}

bool WorkArea::lockedByOther(std::int64_t recno) const {
  if (recno == 0 && cur_ && !eof_) recno = cur_->recno;
  if (recno <= 0 || !store_->lockId()) return false;
  return session_.engine().locks().lockedByOther(store_->lockId(), recno, owner());
}

bool WorkArea::stillNeedsLock(std::int64_t recno) const {
  if (pessimistic() && buf_.count(recno)) return true;
  for (const auto& t : txnCommits_)
    if (t.storedRecno == recno && t.before.recno > 0) return true;
  return false;
}

void WorkArea::lockForChange(std::int64_t recno) {
  if (recno <= 0 || !store_->lockId() || locks_.count(recno)) return;
  if (!session_.engine().locks().lockRecord(store_->lockId(), recno, owner()))
    throw Error(err::kRecordInUse, "Record " + std::to_string(recno) + " of " + alias_ + " is in use by another");
  locks_.emplace(recno, false);
}

void WorkArea::releaseLocks(bool all, const std::vector<std::int64_t>& rows) {
  auto releaseOne = [&](std::int64_t recno) {
    auto it = locks_.find(recno);
    if (it == locks_.end() || (!all && stillNeedsLock(recno))) return;
    session_.engine().locks().unlockRecord(store_->lockId(), recno, owner());
    locks_.erase(it);
  };
  if (all) {
    std::vector<std::int64_t> every;
    for (const auto& [r, e] : locks_) every.push_back(r);
    for (auto r : every) releaseOne(r);
  } else {
    for (auto r : rows) releaseOne(r);
  }
}

// ---- writes ----

void WorkArea::requireRow(const char* what) const {
  if (!cur_ || eof_) throw Error(4, std::string("End of file encountered: nothing to ") + what + " in " + alias_);
}

void WorkArea::requireWritable() const {
  if (readOnly()) throw Error(err::kReadOnly, "Cannot update the cursor " + alias_ + ", since it is read-only");
}

WorkArea::Pending& WorkArea::pendingFor(const StoredRow& row) {
  auto it = buf_.find(row.recno);
  if (it != buf_.end()) return it->second;
  Pending p;
  p.recno = row.recno;
  p.values = row.values;
  p.changed.assign(layout().size(), false);
  p.deleted = row.deleted;
  p.stored = true;
  p.origVersion = row.version;
  p.origDeleted = row.deleted;
  p.seq = ++seq_;
  return buf_.emplace(row.recno, std::move(p)).first->second;
}

void WorkArea::writeChanges(FieldChanges changes) {
  requireWritable();
  requireRow("replace");
  if (buffering_ == buffering::kNone) {
    // A direct write locks the row for its length, as the host does.
    bool tookLock = false;
    if (store_->lockId() && !locks_.count(cur_->recno)) {
      lockForChange(cur_->recno);
      tookLock = true;
    }
    bool ok = false;
    try {
      ok = store_->update(cur_->recno, changes, std::nullopt);
    } catch (...) {
      if (tookLock) releaseLocks(false, {cur_->recno});
      throw;
    }
    if (tookLock) releaseLocks(false, {cur_->recno});
    if (!ok) throw Error(err::kRecordOutOfRange, "Record " + std::to_string(cur_->recno) + " is out of range");
    for (auto& [fi, v] : changes) cur_->values[static_cast<std::size_t>(fi)] = std::move(v);
    ++cur_->version;
    dropAhead();
    return;
  }
  if (pessimistic()) lockForChange(cur_->recno);
  auto& p = pendingFor(*cur_);
  std::optional<Value> oldKey;
  if (pendIdxValid_) oldKey = keyOf(p.values);
  for (auto& [fi, v] : changes) {
    auto i = static_cast<std::size_t>(fi);
    p.keepRead(i);  // the stored value, kept for the old value and the order
    p.values[i] = v;
    p.changed[i] = true;
    cur_->values[i] = std::move(v);
  }
  notePending(p, oldKey);
}

void WorkArea::replace(std::string_view field, const Value& v) {
  int i = layout().require(field);
  writeChanges({{i, layout().fit(static_cast<std::size_t>(i), v)}});
}

void WorkArea::replace(std::initializer_list<std::pair<std::string_view, Value>> fields) {
  FieldChanges ch;
  for (const auto& [name, v] : fields) {
    int i = layout().require(name);
    ch.emplace_back(i, layout().fit(static_cast<std::size_t>(i), v));
  }
  writeChanges(std::move(ch));
}

std::vector<Value> WorkArea::defaultsRow() const {
  const auto& l = layout();
  auto row = l.blankRow();
  for (std::size_t i = 0; i < l.size(); ++i) {
    const auto& d = l[i].deflt;
    switch (d.kind) {
      case DefaultValue::Kind::None: break;
      case DefaultValue::Kind::Constant: row[i] = d.constant; break;
      case DefaultValue::Kind::Now: row[i] = l.fit(i, Value(session_.engine().now())); break;
      case DefaultValue::Kind::Today: row[i] = l.fit(i, Value(session_.engine().now().date())); break;
      case DefaultValue::Kind::User: {
        Value u = session_.engine().user();
        if (!u.isNull() || l[i].nullable) row[i] = l.fit(i, u);
        break;
      }
    }
  }
  return row;
}

std::vector<Value> WorkArea::rowFromBag(const Bag& from) const {
  const auto& l = layout();
  auto row = defaultsRow();
  for (std::size_t i = 0; i < l.size(); ++i)
    if (!l[i].autoinc)
      if (const auto* v = from.find(l[i].name)) row[i] = l.fit(i, *v);
  return row;
}

void WorkArea::appendValues(std::vector<Value> values) {
  requireWritable();
  const auto& l = layout();
  if (values.size() != l.size())
    throw Error(err::kFunctionArgument, "Append to " + alias_ + " needs " + std::to_string(l.size()) + " values");
  for (std::size_t i = 0; i < l.size(); ++i) values[i] = l.fit(i, values[i]);
  leaveRow();
  if (buffering_ == buffering::kNone) {
    // The store gives the autoincrement values as it stores the row.
    for (std::size_t i = 0; i < l.size(); ++i)
      if (l[i].autoinc) values[i] = Value();
    auto row = store_->append(std::move(values));
    dropAhead();
    setCurrent(std::move(row));
    followRelations();
    return;
  }
  // A buffered row has its autoincrement values at once, as the host gives
  // them: rows that refer to it can be written before it is committed.
  for (std::size_t i = 0; i < l.size(); ++i)
    if (l[i].autoinc) {
      auto n = store_->drawAutoinc(i);
      values[i] = n ? Value(*n) : Value();
    }
  Pending p;
  p.recno = nextNew_--;
  p.appended = true;
  p.values = std::move(values);
  p.changed.assign(l.size(), false);
  p.seq = ++seq_;
  auto& ref = buf_.emplace(p.recno, std::move(p)).first->second;
  notePending(ref, std::nullopt);
  dropAhead();
  setCurrent(*pendingRow(ref.recno));
  followRelations();
}

void WorkArea::appendBlank() { appendValues(defaultsRow()); }

void WorkArea::append(const Bag& from) { appendValues(rowFromBag(from)); }

void WorkArea::gather(const Bag& from) {
  const auto& l = layout();
  FieldChanges ch;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (l[i].autoinc) continue;
    const auto* v = from.find(l[i].name);
    ch.emplace_back(static_cast<int>(i), v ? l.fit(i, *v) : l.blank(i));
  }
  writeChanges(std::move(ch));
}

void WorkArea::deleteRecord() { setDeletionMark(true, "delete"); }

void WorkArea::recall() { setDeletionMark(false, "recall"); }

void WorkArea::setDeletionMark(bool deleted, const char* what) {
  requireWritable();
  requireRow(what);
  if (buffering_ == buffering::kNone) {
    bool tookLock = store_->lockId() && !locks_.count(cur_->recno);
    if (tookLock) lockForChange(cur_->recno);
    store_->setDeleted(cur_->recno, deleted, std::nullopt);
    if (tookLock) releaseLocks(false, {cur_->recno});
    cur_->deleted = deleted;
    ++cur_->version;
    dropAhead();
    return;
  }
  if (pessimistic()) lockForChange(cur_->recno);
  auto& p = pendingFor(*cur_);
  Value key = keyOf(p.values);
  p.deleted = deleted;
  p.deletionChanged = p.stored ? p.origDeleted != deleted : deleted;
  cur_->deleted = deleted;
  notePending(p, key);
}

BagPtr WorkArea::scatter() const {
  auto b = Bag::make();
  const auto& l = layout();
  const auto& v = values();
  for (std::size_t i = 0; i < l.size(); ++i) b->set(l[i].name, v[i]);
  return b;
}

BagPtr WorkArea::blankBag() const {
  auto b = Bag::make();
  const auto& l = layout();
  for (std::size_t i = 0; i < l.size(); ++i) b->set(l[i].name, l.blank(i));
  return b;
}

// ---- buffering, commit and revert ----

void WorkArea::setBuffering(int mode) {
  if (mode < 1 || mode > 5) throw Error(err::kFunctionArgument, "Buffering mode must be 1 to 5");
  if (mode == buffering_) return;
  if (!buf_.empty())
    throw Error(err::kBufferingMode, "The buffer of " + alias_ + " holds changes that are not committed");
  buffering_ = mode;
}

std::vector<std::int64_t> WorkArea::pendingRecords() const {
  std::vector<const Pending*> ps;
  for (const auto& [r, p] : buf_) ps.push_back(&p);
  std::sort(ps.begin(), ps.end(), [](const Pending* a, const Pending* b) { return ordOf(a->recno) < ordOf(b->recno); });
  std::vector<std::int64_t> out;
  for (auto* p : ps) out.push_back(p->recno);
  return out;
}

bool WorkArea::tableUpdate(Rows rows, bool force) {
  std::vector<Pending*> todo;
  if (rows == Rows::Current) {
    if (cur_ && !eof_) {
      auto it = buf_.find(cur_->recno);
      if (it != buf_.end()) todo.push_back(&it->second);
    }
  } else {
    todo.reserve(buf_.size());
    for (auto& [r, p] : buf_) todo.push_back(&p);
  }
  return updateRows(todo, force);
}

bool WorkArea::tableUpdate(const std::vector<std::int64_t>& recnos, bool force) {
  std::vector<Pending*> todo;
  for (auto r : std::set<std::int64_t>(recnos.begin(), recnos.end()))
    if (auto it = buf_.find(r); it != buf_.end()) todo.push_back(&it->second);
  return updateRows(todo, force);
}

bool WorkArea::updateRows(std::vector<Pending*>& todo, bool force) {
  updateError_.reset();
  auto bySeq = [](const Pending* a, const Pending* b) { return a->seq < b->seq; };
  if (!std::is_sorted(todo.begin(), todo.end(), bySeq)) std::sort(todo.begin(), todo.end(), bySeq);
  if (todo.empty()) return true;
  auto& locks = session_.engine().locks();
  const std::int64_t lid = store_->lockId();
  // What each row became in the store: its record number (new rows) or 0 (dropped).
  std::vector<std::int64_t> storedAs(todo.size(), 0);
  try {
    if (readOnly()) throw Error(err::kReadOnly, "Cannot update the cursor " + alias_ + ", since it is read-only");
    // Checks that need no write, so that a store without batches never half-commits.
    const bool anyLocks = lid && locks.anyLockedByOther(lid, owner());
    for (auto* p : todo) {
      if (p->appended || !anyLocks) continue;
      if (locks.lockedByOther(lid, p->recno, owner()))
        throw Error(err::kRecordInUse, "Record " + std::to_string(p->recno) + " of " + alias_ + " is in use by another");
    }
    FieldChanges ch;
    store_->beginBatch();
    try {
      for (std::size_t i = 0; i < todo.size(); ++i) {
        auto* p = todo[i];
        if (p->appended) {
          if (p->deleted) continue;  // a new row deleted before it was stored: nothing to store
          storedAs[i] = store_->append(p->values).recno;
          continue;
        }
        // Unforced, the row must still hold what this work area read: a
        // version that moved on is looked at field by field (another user
        // who wrote a field onto itself changed nothing).
        std::optional<std::int64_t> expect;
        if (!force) expect = p->origVersion;
        ch.clear();
        for (std::size_t f = 0; f < p->changed.size(); ++f)
          if (p->changed[f]) ch.emplace_back(static_cast<int>(f), p->values[f]);
        auto conflict = [&] {
          return Error(err::kUpdateConflict, "Update conflict: record " + std::to_string(p->recno) + " of " + alias_ +
                                                 " was changed by another user");
        };
        auto recheck = [&] {
          auto now = unchangedSinceRead(*p);
          if (!now) throw conflict();
          expect = now->version;
        };
        if (p->deletionChanged) {
          if (!store_->setDeleted(p->recno, p->deleted, expect)) {
            if (!expect) throw conflict();
            recheck();
            if (!store_->setDeleted(p->recno, p->deleted, expect)) throw conflict();
          }
          if (expect) ++*expect;
        }
        if (!ch.empty() && !store_->update(p->recno, ch, expect)) {
          if (!expect) throw conflict();
          recheck();
          if (!store_->update(p->recno, ch, expect)) throw conflict();
        }
        if (!p->deletionChanged && ch.empty() && expect) {
          // Nothing changed, but the row must still be the one that was read.
          auto now = store_->read(p->recno);
          if (!now) throw conflict();
          if (now->version != *expect) recheck();
        }
        storedAs[i] = p->recno;
      }
      store_->commitBatch();
    } catch (...) {
      store_->rollbackBatch();
      throw;
    }
  } catch (const Error& e) {
    updateError_ = e;
    return false;
  }
  // The rows are stored: they leave the buffer.
  const int level = session_.txnLevel();
  const bool txnKeeps = level > 0 && !isCursor();
  std::vector<std::int64_t> done;
  std::optional<std::int64_t> curMovedTo;
  const bool everyRow = todo.size() == buf_.size();
  const bool anyLocked = !locks_.empty();
  if (anyLocked) done.reserve(todo.size());
  for (std::size_t i = 0; i < todo.size(); ++i) {
    std::int64_t was = todo[i]->recno;
    if (cur_ && !eof_ && cur_->recno == was) curMovedTo = storedAs[i];
    if (txnKeeps && storedAs[i] != 0)
      txnCommits_.push_back(TxnCommit{level, everyRow ? std::move(*todo[i]) : Pending(*todo[i]), storedAs[i]});
    if (anyLocked) done.push_back(was);
    if (!everyRow) dropPending(was);
  }
  if (everyRow) {
    buf_.clear();
    pendIdx_.clear();
  }
  if (!txnKeeps && anyLocked) releaseLocks(false, done);
  dropAhead();
  if (curMovedTo) {
    if (*curMovedTo == 0) {
      setEof();
    } else if (auto r = store_->read(*curMovedTo)) {
      setCurrent(std::move(*r));  // with the values the store gave (autoincrement)
    }
    followRelations();
  }
  return true;
}

std::optional<StoredRow> WorkArea::unchangedSinceRead(const Pending& p) {
  auto now = store_->read(p.recno);
  if (!now || now->deleted != p.origDeleted) return std::nullopt;
  for (std::size_t f = 0; f < now->values.size(); ++f) {
    if (!(now->values[f] == p.readValue(f))) return std::nullopt;
  }
  return now;
}

int WorkArea::tableRevert(Rows rows) {
  std::vector<std::int64_t> which;
  if (rows == Rows::Current) {
    if (cur_ && !eof_ && buf_.count(cur_->recno)) which.push_back(cur_->recno);
  } else {
    for (const auto& [r, p] : buf_) which.push_back(r);
  }
  return revertRows(which);
}

int WorkArea::tableRevert(const std::vector<std::int64_t>& recnos) {
  std::vector<std::int64_t> which;
  for (auto r : std::set<std::int64_t>(recnos.begin(), recnos.end()))
    if (buf_.count(r)) which.push_back(r);
  return revertRows(which);
}

int WorkArea::revertRows(const std::vector<std::int64_t>& which) {
  bool curGone = false, curReread = false;
  for (auto r : which) {
    if (cur_ && !eof_ && cur_->recno == r) (r < 0 ? curGone : curReread) = true;
    dropPending(r);
  }
  releaseLocks(false, which);
  dropAhead();
  if (curGone) {
    setEof();
  } else if (curReread) {
    if (auto r = store_->read(cur_->recno)) cur_ = std::move(*r);
  }
  if (curGone || curReread) followRelations();
  return static_cast<int>(which.size());
}

void WorkArea::transactionEnded(int level, bool committed) {
  if (committed) {
    if (level == 1) {
      std::vector<std::int64_t> rows;
      for (const auto& t : txnCommits_) rows.push_back(t.storedRecno);
      txnCommits_.clear();
      releaseLocks(false, rows);
    } else {
      for (auto& t : txnCommits_)
        if (t.level == level) t.level = level - 1;
    }
    return;
  }
  // Rollback: what was committed inside this level is pending again.
  for (auto it = txnCommits_.rbegin(); it != txnCommits_.rend(); ++it) {
    if (it->level < level) continue;
    Pending p = it->before;
    auto newer = buf_.find(it->storedRecno);
    if (newer != buf_.end() && it->storedRecno != p.recno) {
      // A new row changed again after its commit: keep the later values.
      for (std::size_t f = 0; f < p.values.size(); ++f)
        if (newer->second.changed[f]) p.values[f] = newer->second.values[f];
      p.deleted = newer->second.deleted;
      if (cur_ && !eof_ && cur_->recno == it->storedRecno) cur_->recno = p.recno;
      dropPending(it->storedRecno);
    } else if (newer != buf_.end()) {
      for (std::size_t f = 0; f < p.values.size(); ++f)
        if (newer->second.changed[f]) {
          p.keepRead(f);
          p.values[f] = newer->second.values[f];
          p.changed[f] = true;
        }
      if (newer->second.deletionChanged) {
        p.deleted = newer->second.deleted;
        p.deletionChanged = p.stored ? p.deleted != p.origDeleted : true;
      }
      dropPending(it->storedRecno);
    } else if (cur_ && !eof_ && cur_->recno == it->storedRecno) {
      cur_->recno = p.recno;
    }
    auto& ref = buf_.emplace(p.recno, std::move(p)).first->second;
    notePending(ref, std::nullopt);
    if (cur_ && !eof_ && cur_->recno == ref.recno) cur_ = pendingRow(ref.recno);
  }
  std::erase_if(txnCommits_, [&](const TxnCommit& t) { return t.level >= level; });
  dropAhead();
}

int WorkArea::fieldState(std::string_view field) const {
  auto i = static_cast<std::size_t>(layout().require(field));
  if (!cur_ || eof_) return fieldstate::kUnchanged;
  auto it = buf_.find(cur_->recno);
  if (it == buf_.end()) return fieldstate::kUnchanged;
  if (it->second.appended) return it->second.changed[i] ? fieldstate::kAppendedChanged : fieldstate::kAppended;
  return it->second.changed[i] ? fieldstate::kChanged : fieldstate::kUnchanged;
}

int WorkArea::deletionState() const {
  if (!cur_ || eof_) return fieldstate::kUnchanged;
  auto it = buf_.find(cur_->recno);
  if (it == buf_.end()) return fieldstate::kUnchanged;
  if (it->second.appended) return it->second.deleted ? fieldstate::kAppendedChanged : fieldstate::kAppended;
  return it->second.deletionChanged ? fieldstate::kChanged : fieldstate::kUnchanged;
}

Value WorkArea::oldValue(std::string_view field) const {
  auto i = static_cast<std::size_t>(layout().require(field));
  if (!cur_ || eof_) return blank_[i];
  auto it = buf_.find(cur_->recno);
  if (it == buf_.end()) return cur_->values[i];
  const auto& p = it->second;
  if (!p.stored) return Value();
  return p.readValue(i);
}

Value WorkArea::curValue(std::string_view field) const {
  auto i = static_cast<std::size_t>(layout().require(field));
  if (!cur_ || eof_ || cur_->recno < 0) return Value();
  auto r = store_->read(cur_->recno);
  return r ? r->values[i] : Value();
}

}  // namespace host::db
