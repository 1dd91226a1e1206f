// The engine of a data root: table names and paths, the catalog of its
// data files, tables carried in the program, and its data sessions.
#include "host/db/engine.h"

#include <ctime>
#include <mutex>
#include <unordered_map>

#include "host/db/internal/engine_int.h"
#include "host/db/text.h"

namespace host::db {

namespace internal {

// Cuts after the last slash, backslash or colon, then at the last dot of what is left, so
// "C:\Data\a.b.dbf" gives "a.b". Letter case is kept.
std::string stem(std::string_view name) {
  auto slash = name.find_last_of("/\\:");
  std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  auto dot = file.find_last_of('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return std::string(file);
}

void aliasNotFound(std::string_view alias) {
  throw Error(err::kAliasNotFound, "Alias '" + upperName(alias) + "' is not found");
}

// The comparison is by text alone, so t.folder has to be canonical already, as outside() makes it.
// With root /srv/data, folder /srv/data/servis and name aozak the result is "servis/aozak". An
// empty string means the table lies outside the root or the root cannot be resolved.
std::string insideRoot(const std::filesystem::path& root, const Engine::OutsideTable& t) {
  std::error_code ec;
  auto canonRoot = std::filesystem::canonical(root, ec);
  if (ec) return {};
  auto rel = t.folder.lexically_relative(canonRoot);
  if (rel.empty() || *rel.begin() == "..") return {};
  // A folder equal to the root comes out as ".", which must add no prefix to the name.
  std::string r = rel == "." ? std::string() : rel.generic_string() + "/";
  return Engine::tableName(r + t.name);
}

// The table name is bound as a parameter, but the schema is spliced into the statement because SQL
// takes no parameter for an identifier. Callers must pass a plain schema name there.
std::optional<CatalogEntry> readCatalog(SqliteConn& conn, const std::string& name, const std::string& schema) {
  auto st = conn.prepare("SELECT id, layout FROM " + schema + "._hostdb_tables WHERE name=?");
  st.bindText(1, name);
  if (!st.step()) return std::nullopt;
  return CatalogEntry{st.int64(0), Layout::parse(st.text(1))};
}

namespace {

struct Builtins {
  std::mutex m;
  std::map<std::string, MemStorePtr> tables;
};

// A local static is built at the first call, so tables can be registered from the static
// initializers of other source files, whatever order those run in.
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

}  // namespace

// Hands out a shared pointer copied under the lock, so the table stays alive for its user even
// when a later registration replaces it. The name must already be in the form tableName() gives.
MemStorePtr builtinTable(const std::string& name) {
  std::lock_guard lock(builtins().m);
  auto it = builtins().tables.find(name);
  return it == builtins().tables.end() ? nullptr : it->second;
}

}  // namespace internal

using namespace internal;

// What the engine knows of the data root's catalog (read through the admin
// connection) and of the table names of paths.
struct Engine::Known {
  CatalogWatch watch;
  // Starts at -1 and is set back to it by ensureTable(), so that the next version read differs and
  // the kept layouts are dropped.
  std::int64_t catalog = -1;  // the catalog's version the layouts were read at
  std::unordered_map<std::string, std::optional<Layout>> layouts;  // by table name (nullopt: no such table)
  // By path (looked up by the text as it is given).
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // The transparent hash and comparison let find() take a string_view without building a string
  // for each lookup.
  std::unordered_map<std::string, std::string, PathHash, std::equal_to<>> names;
};

// The order matters: the folder must exist before admin() opens the data file in it, and the
// catalog and lock file are ready before session 1 is made.
Engine::Engine(std::filesystem::path dataRoot, EngineOptions opts)
    : root_(std::move(dataRoot)), opts_(std::move(opts)), known_(std::make_unique<Known>()) {
  std::error_code ec;
  // The error code is not looked at, because the directory test that follows decides whether the
  // root is usable.
  std::filesystem::create_directories(root_, ec);
  if (!std::filesystem::is_directory(root_))
    throw Error(err::kFileNotFound, "The data root " + root_.string() + " does not exist and cannot be made");
  ensureCatalog(admin());
  // The canonical root makes different spellings of one folder lead to the same lock file path.
  locks_ = LockFile::forRoot((std::filesystem::canonical(root_) / kLockFile).string());
  sessions_.emplace(1, std::make_unique<DataSession>(*this, 1));
}

// Sessions hold a reference to the engine, so they end first, while the lock file, the known
// layouts and the admin connection still stand. Left to member order, locks_ and known_ would go
// before them.
Engine::~Engine() {
  sessions_.clear();
  admin_.reset();
}

std::string Engine::databaseFile() const { return (root_ / kDataFile).string(); }

std::vector<std::string> Engine::fileNames() {
  const std::string data = kDataFile;
  return {data, data + "-wal", data + "-shm", data + "-journal", kLockFile};
}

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

// Only ASCII letters are lowered; other bytes stay as they are. "C:\Data\..\X\A.DBF" becomes
// "c:/data/../x/a", the prefix "c:" is set aside, "data" is taken back by "..", and the result is
// "c:/x/a".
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
    // For a path with a leading slash and no colon, find() gives npos and npos + 1 wraps to 0, so
    // the prefix is empty and the whole path stays in p.
    prefix = p.substr(0, colon + 1);
    p = p.substr(colon + 1);
  }
  // Lexical clean-up: empty and "." segments go, ".." takes one back.
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Runs one step past the last character so that the final segment is closed without a trailing
  // slash.
  for (std::size_t i = 0; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string seg = p.substr(start, i - start);
      start = i + 1;
      if (seg.empty() || seg == ".") continue;
      if (seg == "..") {
        // Above the top, an absolute path just stays at its root, while a relative one is refused
        // because it would leave the data root.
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

// Works on the path as written, since only the table name may be lowered: the local folder can be
// case-sensitive. The folder need not exist, as weakly_canonical accepts missing parts; callers
// check that themselves.
std::optional<Engine::OutsideTable> Engine::outside(std::string_view path) const {
  std::string p(path);
  while (!p.empty() && p.back() == ' ') p.pop_back();
  while (!p.empty() && p.front() == ' ') p.erase(0, 1);
  auto slash = p.find_last_of("/\\");
  if (slash == std::string::npos || !isAbsolute(p)) return std::nullopt;
  std::string folder = p.substr(0, slash);
  // A table directly under the root, such as "/aozak", has its slash at position 0, which leaves
  // the folder text empty.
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
  // A path ending in a slash leaves no file name, and tableName() then throws instead of giving
  // nullopt.
  return OutsideTable{canon, stem(tableName(p.substr(slash + 1)))};
}

SqliteConn& Engine::adminFor(std::string& name) {
  if (!isAbsolute(name)) return admin();
  auto out = outside(name);
  if (!out) throw Error(err::kFileNotFound, "The folder of '" + name + "' does not exist");
  // An absolute path that leads back into the data root is turned into its relative name, so both
  // spellings reach one table through one connection.
  std::string inside = insideRoot(root_, *out);
  if (!inside.empty()) {
    name = inside;
    return admin();
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(out->folder, ec))
    throw Error(err::kFileNotFound, "The folder of '" + name + "' does not exist");
  name = out->name;
  // Keyed by the canonical folder, so several spellings of it share one connection.
  auto key = out->folder.string();
  auto& c = outsideAdmins_[key];
  if (!c) {
    c = std::make_unique<SqliteConn>((out->folder / kDataFile).string(), opts_.busyTimeoutMs);
    ensureCatalog(*c);
  }
  return *c;
}

// The reference lasts until the map is cleared, which a later call with a new path may do, so
// callers copy the name if they need it longer.
const std::string& Engine::nameOf(std::string_view path) {
  auto& names = known_->names;
  if (auto it = names.find(path); it != names.end()) return it->second;
  std::string name = tableName(path);
  if (names.size() >= 4096) names.clear();  // keep it bounded
  return names.emplace(std::string(path), std::move(name)).first->second;
}

// The result points into the kept layouts or into the caller's `read`, so it should be used or
// copied before the next catalog lookup or change.
const Layout* Engine::catalogLayout(std::string_view path, std::optional<Layout>& read) {
  std::string name = nameOf(path);
  if (isAbsolute(name)) {
    if (auto b = builtinTable(name)) return &read.emplace(b->layout());
    // A folder outside the data root holds tables only when it has a data file.
    auto out = outside(path);
    if (!out) return nullptr;
    // Tested before adminFor(), which would otherwise open a data file and set up a catalog in the
    // folder for a mere lookup.
    if (insideRoot(root_, *out).empty() && !std::filesystem::exists(out->folder / kDataFile)) return nullptr;
    // Back to the path as given, because adminFor() resolves the folder from it and the normalized
    // name has lost its letter case.
    name = std::string(path);
  }
  auto& c = adminFor(name);
  if (&c == admin_.get()) {
    // The version is read before the rows, so that a row read after a change is never kept as older.
    auto& k = *known_;
    const std::int64_t catalog = k.watch.current(c);
    if (catalog != k.catalog) {
      k.layouts.clear();
      k.catalog = catalog;
    }
    auto it = k.layouts.find(name);
    if (it == k.layouts.end()) {
      auto e = readCatalog(c, name);
      // A missing table is kept too, as nullopt, so asking again for it does not query the catalog
      // until its version changes.
      it = k.layouts.emplace(name, e ? std::optional<Layout>(std::move(e->layout)) : std::nullopt).first;
    }
    return it->second ? &*it->second : nullptr;
  }
  auto e = readCatalog(c, name);
  if (!e) return nullptr;
  return &read.emplace(std::move(e->layout));
}

std::optional<Layout> Engine::tableLayout(std::string_view path) {
  std::optional<Layout> read;
  const Layout* layout = catalogLayout(path, read);
  if (!layout) return std::nullopt;
  return *layout;
}

bool Engine::tableExists(std::string_view path) {
  // Under the held reads of the current data session, the state they read
  // answers, from what the session keeps of the catalog.
  if (auto it = sessions_.find(current_); it != sessions_.end())
    if (auto held = it->second->heldTableExists(path)) return *held;
  std::optional<Layout> read;
  return catalogLayout(path, read) != nullptr;
}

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

// Table, catalog row and indexes change in one transaction, so they succeed or fail together.
// Fields and tags that already exist keep their definitions, even when the given layout differs,
// and nothing is removed.
void Engine::ensureTable(std::string_view path, const Layout& layout) {
  auto name = tableName(path);
  if (isAbsolute(name)) {
    if (builtinTable(name)) throw Error(err::kReadOnly, "A table carried inside the program cannot be changed: " + name);
    name = std::string(path);
  }
  for (const auto& t : layout.tags()) (void)KeyExpr::compile(t.expr, layout);  // refuse a bad key before any change
  auto& c = adminFor(name);
  // The admin connection's own change of the catalog is not seen by its watch.
  auto forget = [&] {
    known_->watch.forget();
    known_->catalog = -1;
    for (auto& [id, s] : sessions_) s->catalogChanged();
  };
  // Takes the write lock before the catalog is read, so no other writer can create or alter the
  // table between that read and the commit.
  c.exec("BEGIN IMMEDIATE");
  try {
    auto existing = readCatalog(c, name);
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
        // Without a default, existing rows read as null in the new column, which is the blank of a
        // nullable field other than Char.
        if (f.nullable && f.type != FieldType::Char) def = "";
        c.exec("ALTER TABLE " + quoteIdent(name) + " ADD COLUMN " + columnDef(f) + def);
      }
      for (const auto& t : layout.tags())
        if (target.tagIndex(t.name) < 0) target.tag(t.name, t.expr);
      auto st = c.prepare("UPDATE _hostdb_tables SET layout=? WHERE id=?");
      st.bindText(1, target.serialize()).bindInt(2, id);
      st.run();
    }
    // Goes over all tags of the merged layout; IF NOT EXISTS passes over indexes already there.
    // Index names are shared by a whole SQLite database, hence the table name in front: tag CISLO
    // of servis/aozak gives "servis/aozak#cislo".
    for (const auto& t : target.tags()) {
      auto key = KeyExpr::compile(t.expr, target);
      c.exec("CREATE INDEX IF NOT EXISTS " + quoteIdent(name + "#" + lowerName(t.name)) + " ON " + quoteIdent(name) +
             "(" + key.sql() + ")");
    }
    c.exec("COMMIT");
  } catch (...) {
    // The result is ignored so that the error that broke the change is the one rethrown.
    sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    forget();
    throw;
  }
  forget();
}

// Each row must have one value per field and is fitted to the layout. Registering the same path
// again replaces the table for later lookups.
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
  // Set only after the rows are loaded, and before the store can be found by others.
  store->setReadOnly(true);
  std::lock_guard lock(builtins().m);
  builtins().tables[name] = std::move(store);
}

bool Engine::builtinExists(std::string_view absolutePath) { return builtinTable(tableName(absolutePath)) != nullptr; }

void Engine::registerFileTables(FileTableOpener opener) {
  std::lock_guard lock(fileFormats().m);
  fileFormats().openers.push_back(std::move(opener));
}

StorePtr Engine::openFileTable(const std::string& name, std::string_view path) const {
  std::vector<FileTableOpener> openers;
  {
    // The list is copied so that openers run without the lock; the mutex is not recursive, and an
    // opener that registered another would deadlock.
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
  // Numbers only go up, so the id of a released session is not given out again.
  int id = nextSession_++;
  sessions_.emplace(id, std::make_unique<DataSession>(*this, id));
  return id;
}

void Engine::setSession(int id) {
  (void)session(id);
  current_ = id;
}

// Session 1 must stand because current_ falls back to it. An unknown id is passed over quietly,
// unlike in session(). References to the released session end here.
void Engine::releaseSession(int id) {
  if (id == 1) throw Error(err::kFunctionArgument, "The default data session cannot be released");
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  sessions_.erase(it);
  if (current_ == id) current_ = 1;
}

}  // namespace host::db
