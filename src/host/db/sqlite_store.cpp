#include "host/db/sqlite_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "host/db/error.h"
#include "host/db/sqlfuncs.h"

namespace host::db {

// ---- errors ----

std::string busyText(std::string_view what, int busyMs) {
  char buf[96];
  std::snprintf(buf, sizeof buf, " is in use by another: another writer held the data file for more than %.1f s",
                busyMs / 1000.0);
  return std::string(what) + buf;
}

void throwSqlite(sqlite3* db, int rc, const std::string& what, int busyMs) {
  int primary = rc & 0xFF;
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    throw BusyError(busyText("The data file", busyMs) + " (" + what + ")", busyMs);
  if (primary == SQLITE_CONSTRAINT) throw Error(err::kUniqueViolation, what + ": " + msg);
  if (primary == SQLITE_ERROR && msg.rfind("no such table", 0) == 0)
    throw Error(err::kAliasNotFound, "Alias is not found: " + msg.substr(15));
  if (primary == SQLITE_ERROR && msg.rfind("no such column", 0) == 0)
    throw Error(err::kVariableNotFound, "Variable is not found: " + msg.substr(16));
  if (primary == SQLITE_ERROR) throw Error(err::kSyntax, what + ": " + msg);
  throw Error(err::kStorage, what + ": " + msg);
}

std::string quoteIdent(std::string_view name) {
  std::string r = "\"";
  for (char c : name) {
    if (c == '"') r += '"';
    r += c;
  }
  r += '"';
  return r;
}

std::string declType(const Field& f) {
  char buf[48];
  switch (f.type) {
    case FieldType::Char: std::snprintf(buf, sizeof buf, "CHAR(%d)", f.width); break;
    case FieldType::Numeric: std::snprintf(buf, sizeof buf, "NUMREAL(%d,%d)", f.width, f.decimals); break;
    case FieldType::Integer: return "INTEGER";
    case FieldType::Money: return "MONEYREAL";
    case FieldType::Date: return "DATETEXT";
    case FieldType::DateTime: return "STAMPTEXT";
    case FieldType::Logical: return "LOGICINT";
    case FieldType::Memo: return "MEMOTEXT";
  }
  return buf;
}

bool fieldFromDeclType(std::string_view d, Field& f) {
  int w = 0, dec = 0;
  std::string s(d);
  if (std::sscanf(s.c_str(), "CHAR(%d)", &w) == 1) {
    f.type = FieldType::Char;
    f.width = w;
    return true;
  }
  if (std::sscanf(s.c_str(), "NUMREAL(%d,%d)", &w, &dec) == 2) {
    f.type = FieldType::Numeric;
    f.width = w;
    f.decimals = dec;
    return true;
  }
  static const std::pair<const char*, FieldType> fixed[] = {
      {"INTEGER", FieldType::Integer}, {"MONEYREAL", FieldType::Money},  {"DATETEXT", FieldType::Date},
      {"STAMPTEXT", FieldType::DateTime}, {"LOGICINT", FieldType::Logical}, {"MEMOTEXT", FieldType::Memo}};
  for (auto& [name, t] : fixed) {
    if (s == name) {
      f.type = t;
      f.width = t == FieldType::Integer ? 4 : t == FieldType::Logical ? 1 : 8;
      f.decimals = t == FieldType::Money ? 4 : 0;
      return true;
    }
  }
  return false;
}

// ---- Stmt ----

Stmt::~Stmt() {
  if (s_) {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
}

Stmt& Stmt::bindInt(int i, std::int64_t v) {
  sqlite3_bind_int64(s_, i, v);
  return *this;
}

Stmt& Stmt::bindText(int i, std::string_view v) {
  sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}

Stmt& Stmt::bind(int i, const Value& v) {
  switch (v.type()) {
    case Type::Null:
    case Type::Object: sqlite3_bind_null(s_, i); break;
    case Type::Text:
    case Type::Memo: bindText(i, v.text()); break;
    case Type::Number: sqlite3_bind_double(s_, i, v.number()); break;
    case Type::Integer: sqlite3_bind_int64(s_, i, v.integer()); break;
    case Type::Money: sqlite3_bind_double(s_, i, v.money().toDouble()); break;
    case Type::Logical: sqlite3_bind_int(s_, i, v.logical() ? 1 : 0); break;
    case Type::Date: bindText(i, v.date().iso()); break;
    case Type::DateTime: bindText(i, v.dateTime().iso()); break;
  }
  return *this;
}

Stmt& Stmt::bindField(int i, const Field& f, const Value& v) {
  if (v.isNull()) {
    sqlite3_bind_null(s_, i);
    return *this;
  }
  switch (f.type) {
    case FieldType::Char:
    case FieldType::Memo: return bindText(i, v.text());
    case FieldType::Numeric: sqlite3_bind_double(s_, i, v.number()); return *this;
    case FieldType::Integer: sqlite3_bind_int64(s_, i, v.integer()); return *this;
    case FieldType::Money: sqlite3_bind_double(s_, i, v.money().toDouble()); return *this;
    case FieldType::Logical: sqlite3_bind_int(s_, i, v.logical() ? 1 : 0); return *this;
    case FieldType::Date: return bindText(i, v.date().iso());
    case FieldType::DateTime: return bindText(i, v.dateTime().iso());
  }
  return *this;
}

Stmt& Stmt::bindFieldKept(int i, const Field& f, const Value& v) {
  if ((f.type == FieldType::Char || f.type == FieldType::Memo) && !v.isNull()) {
    const std::string& t = v.text();
    sqlite3_bind_text(s_, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    return *this;
  }
  return bindField(i, f, v);
}

bool Stmt::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string sql = sqlite3_sql(s_) ? sqlite3_sql(s_) : "";
  if (sql.size() > 200) sql = sql.substr(0, 200) + "...";
  throwSqlite(db_, rc, sql, busyMs_);
}

void Stmt::run() {
  while (step()) {
  }
}

std::string Stmt::text(int i) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, i))) : std::string();
}

Value Stmt::field(int i, const Field& f) const {
  Value v;
  fieldInto(i, f, v);
  return v;
}

void Stmt::fieldInto(int i, const Field& f, Value& out) const { valueInto(sqlite3_column_value(s_, i), f.type, out); }

void valueInto(sqlite3_value* v, FieldType type, Value& out) {
  // Each kind is put into the value in place: a value that holds the same
  // kind (a row's storage read again) keeps its storage. The connections
  // hold no mutex, so a column's value is read through its object. The
  // text of a null is none: a text column asks for its text alone.
  if (type == FieldType::Char || type == FieldType::Memo || type == FieldType::Date || type == FieldType::DateTime) {
    auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (!p) return out.setNull();
    const std::string_view t(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
    if (type == FieldType::Char) return out.setText(t, Type::Text);
    if (type == FieldType::Memo) return out.setText(t, Type::Memo);
    if (type == FieldType::Date) return out.setDate(Date::parseIso(t).value_or(Date()));
    return out.setDateTime(DateTime::parseIso(t).value_or(DateTime()));
  }
  if (sqlite3_value_type(v) == SQLITE_NULL) return out.setNull();
  switch (type) {
    case FieldType::Numeric: return out.setNumber(sqlite3_value_double(v));
    case FieldType::Integer: return out.setInteger(sqlite3_value_int64(v));
    case FieldType::Money: return out.setMoney(Money::fromDouble(sqlite3_value_double(v)));
    case FieldType::Logical: return out.setLogical(sqlite3_value_int(v) != 0);
    default: break;
  }
  out.setNull();
}

Value Stmt::value(int i) const {
  switch (sqlite3_column_type(s_, i)) {
    case SQLITE_INTEGER: return Value(sqlite3_column_int64(s_, i));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(s_, i));
    case SQLITE_TEXT: return Value(text(i));
    case SQLITE_BLOB: return Value::memo(text(i));
    default: return Value();
  }
}

// ---- SqliteConn ----

SqliteConn::SqliteConn(const std::string& file, int busyTimeoutMs) : busyMs_(busyTimeoutMs) {
  int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw Error(err::kFileNotFound, "Cannot open the data file " + file + ": " + msg);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyMs_);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec("PRAGMA temp_store=MEMORY");
  registerHostFunctions(db_);
}

SqliteConn::~SqliteConn() {
  for (auto& [sql, st] : cache_) sqlite3_finalize(st);
  for (auto& [sql, st] : txnStatements_) sqlite3_finalize(st);
  sqlite3_finalize(beginRead_);
  sqlite3_finalize(commitRead_);
  sqlite3_finalize(dataVersion_);
  if (db_) sqlite3_close_v2(db_);
}

Stmt SqliteConn::prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) return held(it->second);
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                              nullptr);
  if (rc != SQLITE_OK) fail(rc, sql);
  if (cache_.size() > 512) {  // keep the cache bounded
    for (auto& [s, old] : cache_) sqlite3_finalize(old);
    cache_.clear();
  }
  cache_.emplace(sql, st);
  return held(st);
}

Stmt SqliteConn::dataVersion() {
  if (!dataVersion_) {
    int rc = sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &dataVersion_, nullptr);
    if (rc != SQLITE_OK) fail(rc, "PRAGMA data_version");
  }
  return held(dataVersion_);
}

void SqliteConn::exec(const std::string& sql) {
  endRead();
  run(sql.c_str());
}

void SqliteConn::run(const char* sql) {
  // One statement that begins, ends or marks a transaction is kept prepared.
  std::string_view text(sql);
  auto starts = [&](std::string_view word) { return text.substr(0, word.size()) == word; };
  if (text.find(';') == std::string_view::npos && text.size() < 64 &&
      (starts("BEGIN") || starts("COMMIT") || starts("SAVEPOINT ") || starts("RELEASE ") || starts("ROLLBACK"))) {
    auto it = txnStatements_.find(std::string(text));
    if (it == txnStatements_.end()) it = txnStatements_.emplace(std::string(text), nullptr).first;
    runKept(it->second, sql);
    return;
  }
  // Views of a query change no rows; any other statement may.
  if (tableWrites_ == 0 && !starts("CREATE TEMP VIEW ") && !starts("DROP VIEW ") && !starts("PRAGMA ")) ++otherWrites_;
  char* errmsg = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &errmsg);
  if (errmsg) sqlite3_free(errmsg);
  if (rc != SQLITE_OK) fail(rc, sql);
}

Stmt SqliteConn::held(sqlite3_stmt* st) {
  if (readHolds_ == 0 && tableWrites_ == 0 && !sqlite3_stmt_readonly(st)) ++otherWrites_;
  if (readHolds_ > 0) {
    if (sqlite3_get_autocommit(db_)) readOpen_ = false;  // an error may have ended it
    if (!sqlite3_stmt_readonly(st)) {
      if (tableWrites_ == 0) ++otherWrites_;
      endRead();
    } else if (!readOpen_ && sqlite3_get_autocommit(db_)) {
      runKept(beginRead_, "BEGIN");
      readOpen_ = true;
      ++readNumber_;
    }
  }
  return Stmt(st, db_, busyMs_);
}

std::optional<std::int64_t> SqliteConn::heldDataVersion() {
  if (!readOpen_ || sqlite3_get_autocommit(db_)) return std::nullopt;
  if (heldVersionRead_ != readNumber_) {
    auto st = dataVersion();  // reads, inside the open read transaction
    st.step();
    heldVersion_ = st.int64(0);
    heldVersionRead_ = readNumber_;
  }
  return heldVersion_;
}

void SqliteConn::endRead() {
  if (!readOpen_) return;
  readOpen_ = false;
  if (!sqlite3_get_autocommit(db_)) runKept(commitRead_, "COMMIT");
}

void SqliteConn::runKept(sqlite3_stmt*& st, const char* sql) {
  if (!st) {
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) fail(rc, sql);
  }
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) fail(rc, sql);
}

void SqliteConn::holdReads(bool hold) {
  if (hold) {
    ++readHolds_;
  } else if (readHolds_ > 0 && --readHolds_ == 0) {
    endRead();
  }
}

void SqliteConn::fail(int rc, const std::string& what) const { throwSqlite(db_, rc, what, busyMs_); }

namespace {

// The catalog's version is raised by triggers, so that every change of the
// catalog raises it, whoever makes it.
constexpr const char* kCatalogObjects[] = {"_hostdb_tables", "_hostdb_autoinc", "_hostdb_catalog",
                                           "_hostdb_tables_added", "_hostdb_tables_changed", "_hostdb_tables_dropped"};

std::string raiseOn(const char* trigger, const char* event) {
  return std::string("CREATE TRIGGER IF NOT EXISTS ") + trigger + " AFTER " + event +
         " ON _hostdb_tables BEGIN INSERT OR REPLACE INTO _hostdb_catalog(id, version) "
         "VALUES(1, coalesce((SELECT version FROM _hostdb_catalog WHERE id=1), 0) + 1); END;";
}

}  // namespace

void ensureCatalog(SqliteConn& conn) {
  {
    std::string names;
    for (const char* n : kCatalogObjects) names += std::string(names.empty() ? "'" : ",'") + n + "'";
    auto st = conn.prepare("SELECT count(*) FROM sqlite_master WHERE name IN (" + names + ")");
    st.step();
    if (st.int64(0) == static_cast<std::int64_t>(std::size(kCatalogObjects))) return;
  }
  conn.exec("BEGIN IMMEDIATE");
  try {
    conn.exec(
        "CREATE TABLE IF NOT EXISTS _hostdb_tables(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
        "layout TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS _hostdb_autoinc(table_id INTEGER NOT NULL, field TEXT NOT NULL, "
        "next INTEGER NOT NULL, step INTEGER NOT NULL, PRIMARY KEY(table_id, field));"
        "CREATE TABLE IF NOT EXISTS _hostdb_catalog(id INTEGER PRIMARY KEY, version INTEGER NOT NULL);" +
        raiseOn("_hostdb_tables_added", "INSERT") + raiseOn("_hostdb_tables_changed", "UPDATE") +
        raiseOn("_hostdb_tables_dropped", "DELETE"));
    conn.exec("COMMIT");
  } catch (...) {
    sqlite3_exec(conn.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::int64_t catalogVersion(SqliteConn& conn) {
  auto st = conn.prepare("SELECT version FROM _hostdb_catalog WHERE id=1");
  return st.step() ? st.int64(0) : 0;
}

std::int64_t CatalogWatch::current(SqliteConn& conn) {
  // Inside one read transaction of held reads nothing of the data file changes.
  if (readIn_ != 0 && conn.heldReadOpen() && readIn_ == conn.heldReadNumber() && !sqlite3_get_autocommit(conn.db()))
    return catalog_;
  auto st = conn.dataVersion();
  if (conn.heldReadOpen() && readIn_ == conn.heldReadNumber()) return catalog_;
  st.step();
  const std::int64_t version = st.int64(0);
  if (version != dataVersion_) {
    catalog_ = catalogVersion(conn);
    dataVersion_ = version;
  }
  readIn_ = conn.heldReadOpen() ? conn.heldReadNumber() : 0;
  return catalog_;
}

// ---- SqliteTable ----

SqliteTable::SqliteTable(SqliteConn& conn, std::int64_t tableId, std::string name, Layout layout, std::string schema,
                         std::string display, std::int64_t lockId)
    : conn_(conn),
      id_(tableId),
      name_(std::move(name)),
      schema_(std::move(schema)),
      display_(display.empty() ? name_ : std::move(display)),
      lockId_(lockId ? lockId : tableId),
      qname_(schema_ + "." + quoteIdent(name_)) {
  reload(std::move(layout));
}

SqliteTable::~SqliteTable() { dropUpdates(); }

void SqliteTable::dropUpdates() {
  for (auto& [shape, st] : updates_) sqlite3_finalize(st);
  updates_.clear();
  for (auto& [key, st] : reads_) sqlite3_finalize(st);
  reads_.clear();
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  lastUpdate_ = nullptr;
  lastFields_.clear();
  recent_.clear();
  recentNext_ = 0;
}

template <typename F>
auto SqliteTable::named(F&& write) -> decltype(write()) {
  SqliteConn::TableWrite mark(conn_);
  try {
    return write();
  } catch (const BusyError& e) {
    throw Error(err::kFileInUse, busyText("File '" + display_ + "'", e.busyMs()));
  }
}

void SqliteTable::reload(Layout layout) {
  layout_ = std::move(layout);
  dropUpdates();
  keys_.clear();
  kinds_.clear();
  for (const auto& f : layout_.fields()) kinds_.push_back(f.type);
  for (const auto& t : layout_.tags()) keys_.push_back(KeyExpr::compile(t.expr, layout_));
  buildSql();
}

void SqliteTable::buildSql() {
  cols_ = "\"_recno\",\"_del\",\"_ver\"";
  std::string names, marks;
  for (std::size_t i = 0; i < layout_.size(); ++i) {
    auto q = quoteIdent(lowerName(layout_[i].name));
    cols_ += "," + q;
    names += (i ? "," : "") + q;
    marks += (i ? ",?" : "?");
  }
  insertSql_ = "INSERT INTO " + qname_ + "(" + names + ") VALUES(" + marks + ")";
}

StoredRow SqliteTable::rowFrom(const Stmt& st) {
  StoredRow r;
  r.recno = st.int64(0);
  r.deleted = st.int64(1) != 0;
  r.version = st.int64(2);
  const std::size_t n = layout_.size();
  if (!spareRows_.empty()) {
    r.values = std::move(spareRows_.back());
    spareRows_.pop_back();
  }
  r.values.resize(n);
  sqlite3_stmt* s = st.raw();
  for (std::size_t i = 0; i < n; ++i) valueInto(sqlite3_column_value(s, static_cast<int>(i) + 3), kinds_[i], r.values[i]);
  return r;
}

void SqliteTable::recycle(StoredRow&& row) {
  // As many as a seek that is walked from reads at once, so that the rows
  // of such a seek are read into storage given back.
  constexpr std::size_t kSpareRows = 64;
  if (spareRows_.size() < kSpareRows && row.values.size() == layout_.size()) spareRows_.push_back(std::move(row.values));
}

std::vector<StoredRow> SqliteTable::collect(Stmt& st, std::size_t limit, std::vector<StoredRow>&& into) {
  while (into.size() < limit && st.step()) into.push_back(rowFrom(st));
  return std::move(into);
}

template <typename MakeSql>
Stmt SqliteTable::reading(Read kind, int tag, bool forward, bool skipDeleted, MakeSql&& sql) {
  const std::uint32_t key = (static_cast<std::uint32_t>(tag + 1) << 8) | (static_cast<std::uint32_t>(kind) << 2) |
                            (forward ? 2u : 0u) | (skipDeleted ? 1u : 0u);
  auto it = reads_.find(key);
  if (it == reads_.end()) {
    const std::string text = sql();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(conn_.db(), text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                &st, nullptr);
    if (rc != SQLITE_OK) conn_.fail(rc, text);
    it = reads_.emplace(key, st).first;
  }
  return conn_.use(it->second);
}

std::int64_t SqliteTable::recCount() {
  auto st = reading(Read::Count, -1, true, false, [&] { return "SELECT max(\"_recno\") FROM " + qname_; });
  st.step();
  return st.int64(0);
}

std::optional<StoredRow> SqliteTable::read(std::int64_t recno) {
  const Value key(recno);
  if (const Recent* r = recentFind(-1, false, key, 1)) {
    if (r->rows.empty()) return std::nullopt;
    return r->rows.front();
  }
  auto st = reading(Read::Row, -1, true, false,
                    [&] { return "SELECT " + cols_ + " FROM " + qname_ + " WHERE \"_recno\"=?"; });
  st.bindInt(1, recno);
  std::vector<StoredRow> rows;
  if (st.step()) rows.push_back(rowFrom(st));
  recentNote(-1, false, key, rows, true);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::vector<SqliteTable::Recent>* SqliteTable::recent() {
  // Only a read transaction of held reads keeps the data file as it was read.
  if (!conn_.heldReadOpen() || sqlite3_get_autocommit(conn_.db())) return nullptr;
  if (recentRead_ == conn_.heldReadNumber() && recentChanges_ == changes_) return &recent_;
  // Another read transaction: the rows stand when no other connection
  // committed since (for the main data file; a folder's own file is not
  // followed) and this connection wrote only to other tables.
  std::optional<std::int64_t> version;
  if (schema_ == "main") version = conn_.heldDataVersion();
  if (!version || *version != recentVersion_ || recentChanges_ != changes_ ||
      recentOtherWrites_ != conn_.otherWrites()) {
    recent_.clear();
    recentNext_ = 0;
  }
  recentRead_ = conn_.heldReadNumber();
  recentVersion_ = version.value_or(0);
  recentChanges_ = changes_;
  recentOtherWrites_ = conn_.otherWrites();
  return &recent_;
}

const SqliteTable::Recent* SqliteTable::recentFind(int tag, bool skipDeleted, const Value& key, std::size_t limit) {
  auto* kept = recent();
  if (!kept) return nullptr;
  for (const auto& r : *kept) {
    if (!r.kept || r.tag != tag || r.skipDeleted != skipDeleted || r.key.type() != key.type() ||
        compare(r.key, key) != 0)
      continue;
    if (r.rows.size() >= limit || r.complete) return &r;
  }
  return nullptr;
}

void SqliteTable::recentNote(int tag, bool skipDeleted, const Value& key, const std::vector<StoredRow>& rows,
                             bool complete) {
  if (rows.size() > kRecentRows) return;
  auto* kept = recent();
  if (!kept) return;
  for (auto& r : *kept) {
    if (r.tag != tag || r.skipDeleted != skipDeleted || r.key.type() != key.type() || compare(r.key, key) != 0)
      continue;
    // Seen before: kept from now on.
    r.rows = rows;
    r.complete = complete;
    r.kept = true;
    return;
  }
  Recent seen{tag, skipDeleted, key, {}, false, false};
  if (kept->size() < kRecent) {
    kept->push_back(std::move(seen));
  } else {
    (*kept)[recentNext_] = std::move(seen);
    recentNext_ = (recentNext_ + 1) % kRecent;
  }
}

std::vector<StoredRow> SqliteTable::scan(int tag, Dir dir, const Position* from, bool skipDeleted, std::size_t limit) {
  const bool fwd = dir == Dir::Forward;
  const char* cmp = fwd ? ">" : "<";
  const char* ord = fwd ? "" : " DESC";
  const std::string del = skipDeleted ? " AND \"_del\"=0" : "";
  const auto n = static_cast<std::int64_t>(limit);
  std::vector<StoredRow> out;
  if (tag < 0) {
    auto st = reading(Read::ByRecno, tag, fwd, skipDeleted, [&] {
      return "SELECT " + cols_ + " FROM " + qname_ + " WHERE \"_recno\"" + cmp + "?" + del + " ORDER BY \"_recno\"" +
             ord + " LIMIT ?";
    });
    st.bindInt(1, from ? from->recno : (fwd ? 0 : INT64_MAX)).bindInt(2, n);
    return collect(st, limit, std::move(out));
  }
  const std::string& k = keys_.at(static_cast<std::size_t>(tag)).sql();
  if (from) {
    // Rows of the same key after the record, then the keys beyond it.
    auto same = reading(Read::SameKey, tag, fwd, skipDeleted, [&] {
      return "SELECT " + cols_ + " FROM " + qname_ + " WHERE " + k + "=? AND \"_recno\"" + cmp + "?" + del +
             " ORDER BY \"_recno\"" + ord + " LIMIT ?";
    });
    same.bind(1, from->key).bindInt(2, from->recno).bindInt(3, n);
    out = collect(same, limit, std::move(out));
    if (out.size() >= limit) return out;
    auto beyond = reading(Read::BeyondKey, tag, fwd, skipDeleted, [&] {
      return "SELECT " + cols_ + " FROM " + qname_ + " WHERE " + k + cmp + "?" + del + " ORDER BY " + k + ord +
             ",\"_recno\"" + ord + " LIMIT ?";
    });
    beyond.bind(1, from->key).bindInt(2, n - static_cast<std::int64_t>(out.size()));
    return collect(beyond, limit, std::move(out));
  }
  auto all = reading(Read::WholeOrder, tag, fwd, skipDeleted, [&] {
    return "SELECT " + cols_ + " FROM " + qname_ + " WHERE 1" + del + " ORDER BY " + k + ord + ",\"_recno\"" + ord +
           " LIMIT ?";
  });
  all.bindInt(1, n);
  return collect(all, limit, std::move(out));
}

std::optional<StoredRow> SqliteTable::lowerBound(int tag, const Value& key, bool skipDeleted) {
  auto rows = fromKey(tag, key, skipDeleted, 1);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::vector<StoredRow> SqliteTable::fromKey(int tag, const Value& key, bool skipDeleted, std::size_t limit) {
  if (const Recent* r = recentFind(tag, skipDeleted, key, limit))
    return std::vector<StoredRow>(r->rows.begin(), r->rows.begin() + static_cast<std::ptrdiff_t>(std::min(limit, r->rows.size())));
  const std::string& k = keys_.at(static_cast<std::size_t>(tag)).sql();
  auto st = reading(Read::FromKey, tag, true, skipDeleted, [&] {
    return "SELECT " + cols_ + " FROM " + qname_ + " WHERE " + k + ">=?" + (skipDeleted ? " AND \"_del\"=0" : "") +
           " ORDER BY " + k + ",\"_recno\" LIMIT ?";
  });
  st.bind(1, key).bindInt(2, static_cast<std::int64_t>(limit));
  std::vector<StoredRow> out;
  out.reserve(limit);
  out = collect(st, limit, std::move(out));
  recentNote(tag, skipDeleted, key, out, out.size() < limit);
  return out;
}

namespace {

// One statement over the rows from a key on, in the tag's order; a seek
// binds it afresh. Under held reads it reads in their transaction.
class SqliteKeyWalk : public Store::KeyWalk {
 public:
  SqliteKeyWalk(Stmt st, const std::vector<FieldType>& kinds) : st_(std::move(st)), kinds_(kinds) {}
  bool seek(const Value& key) override {
    sqlite3_reset(st_.raw());
    st_.bind(1, key);
    return read();
  }
  bool next() override { return read(); }
  // The row's values are read when they are first asked for.
  std::vector<Value>& values() override {
    if (!read_) {
      values_.resize(kinds_.size());
      sqlite3_stmt* s = st_.raw();
      for (std::size_t i = 0; i < kinds_.size(); ++i)
        valueInto(sqlite3_column_value(s, static_cast<int>(i)), kinds_[i], values_[i]);
      read_ = true;
    }
    return values_;
  }
  // Storage given once the row's values were taken: the row it stands on is
  // read again into it when asked for.
  void spare(std::vector<Value>&& storage) override {
    if (!values_.empty()) return;
    values_ = std::move(storage);
    read_ = false;
  }
  // A key of one field is that field's value, read alone.
  Value key(const KeyExpr& tag) override {
    const int field = tag.fieldIndex();
    if (field < 0) return tag.eval(values());
    Value v;
    valueInto(sqlite3_column_value(st_.raw(), field), kinds_[static_cast<std::size_t>(field)], v);
    return v;
  }

 private:
  bool read() {
    read_ = false;
    return st_.step();
  }
  Stmt st_;
  const std::vector<FieldType>& kinds_;
  std::vector<Value> values_;
  bool read_ = false;  // values_ holds the row the walk stands on
};

}  // namespace

std::unique_ptr<Store::KeyWalk> SqliteTable::keyWalk(int tag, bool skipDeleted) {
  const std::string& k = keys_.at(static_cast<std::size_t>(tag)).sql();
  auto st = reading(Read::KeyWalk, tag, true, skipDeleted, [&] {
    std::string fields;
    for (std::size_t i = 0; i < layout_.size(); ++i) fields += (i ? "," : "") + quoteIdent(lowerName(layout_[i].name));
    return "SELECT " + fields + " FROM " + qname_ + " WHERE " + k + ">=?" + (skipDeleted ? " AND \"_del\"=0" : "") +
           " ORDER BY " + k + ",\"_recno\"";
  });
  return std::make_unique<SqliteKeyWalk>(std::move(st), kinds_);
}

std::optional<std::int64_t> SqliteTable::drawAutoinc(std::size_t field) {
  if (field >= layout_.size()) return std::nullopt;
  const auto& f = layout_[field];
  if (!f.autoinc) return std::nullopt;
  const std::string name = lowerName(f.name);
  // One statement draws the number once the field has its counter, alone
  // as it is atomic; the first draw makes the counter with it.
  auto draw = [&]() -> std::optional<std::int64_t> {
    auto up = conn_.prepare("UPDATE " + schema_ +
                            "._hostdb_autoinc SET next = next + step WHERE table_id=? AND field=? RETURNING next - step");
    up.bindInt(1, id_).bindText(2, name);
    if (!up.step()) return std::nullopt;
    std::int64_t n = up.int64(0);
    up.run();
    return n;
  };
  return named([&] {
    if (auto n = draw()) return *n;
    WriteScope scope(conn_);
    auto ins = conn_.prepare("INSERT OR IGNORE INTO " + schema_ +
                             "._hostdb_autoinc(table_id, field, next, step) VALUES(?,?,?,?)");
    ins.bindInt(1, id_).bindText(2, name).bindInt(3, f.autoincNext).bindInt(4, f.autoincStep);
    ins.run();
    auto n = draw();
    scope.commit();
    return n.value_or(f.autoincNext);
  });
}

StoredRow SqliteTable::append(std::vector<Value> values) {
  return named([&] {
    bool draws = false;
    for (std::size_t i = 0; i < layout_.size(); ++i) draws = draws || (layout_[i].autoinc && values[i].isNull());
    std::optional<WriteScope> scope;
    if (draws) {
      scope.emplace(conn_);
      for (std::size_t i = 0; i < layout_.size(); ++i)
        if (layout_[i].autoinc && values[i].isNull()) values[i] = Value(*drawAutoinc(i));
    }
    StoredRow r;
    {
      if (!insert_) {
        int rc = sqlite3_prepare_v3(conn_.db(), insertSql_.c_str(), static_cast<int>(insertSql_.size()),
                                    SQLITE_PREPARE_PERSISTENT, &insert_, nullptr);
        if (rc != SQLITE_OK) conn_.fail(rc, insertSql_);
      }
      auto st = conn_.use(insert_);
      for (std::size_t i = 0; i < layout_.size(); ++i) st.bindFieldKept(static_cast<int>(i) + 1, layout_[i], values[i]);
      st.step();
      r.recno = sqlite3_last_insert_rowid(conn_.db());
    }
    if (scope) scope->commit();
    ++changes_;
    r.values = std::move(values);
    return r;
  });
}

void SqliteTable::beginBatch() {
  named([&] {
    bool own = !conn_.inTransaction();
    conn_.exec(own ? "BEGIN IMMEDIATE" : "SAVEPOINT hostdb_batch");
    batchOwnsTxn_.push_back(own);
  });
}

void SqliteTable::commitBatch() {
  named([&] {
    bool own = batchOwnsTxn_.back();
    conn_.exec(own ? "COMMIT" : "RELEASE hostdb_batch");
    batchOwnsTxn_.pop_back();
  });
}

void SqliteTable::rollbackBatch() {
  bool own = batchOwnsTxn_.back();
  batchOwnsTxn_.pop_back();
  sqlite3_exec(conn_.db(), own ? "ROLLBACK" : "ROLLBACK TO hostdb_batch; RELEASE hostdb_batch", nullptr, nullptr,
               nullptr);
  ++changes_;
}

WriteScope::WriteScope(SqliteConn& conn) : conn_(conn), own_(!conn.inTransaction()) {
  conn_.exec(own_ ? "BEGIN IMMEDIATE" : "SAVEPOINT hostdb_scope");
}

WriteScope::~WriteScope() {
  if (!done_)
    sqlite3_exec(conn_.db(), own_ ? "ROLLBACK" : "ROLLBACK TO hostdb_scope; RELEASE hostdb_scope", nullptr, nullptr,
                 nullptr);
}

void WriteScope::commit() {
  conn_.exec(own_ ? "COMMIT" : "RELEASE hostdb_scope");
  done_ = true;
}

sqlite3_stmt* SqliteTable::updateStatement(const FieldChanges& changes, std::size_t first, std::size_t count,
                                           bool versioned, std::size_t rows) {
  shape_.assign(1, versioned ? 'v' : '-');
  for (std::size_t i = first; i < first + count; ++i) {
    const int f = changes[i].first;
    shape_ += static_cast<char>(f & 0x7F), shape_ += static_cast<char>(f >> 7);
  }
  shape_ += '#' + std::to_string(rows);
  auto it = updates_.find(shape_);
  if (it != updates_.end()) return it->second;
  std::string sql = "UPDATE " + qname_ + " SET ";
  if (rows == 1) {
    // UPDATE ... SET f=?, ... WHERE "_recno"=? [AND "_ver"=?]
    for (std::size_t i = first; i < first + count; ++i)
      sql += quoteIdent(lowerName(layout_[static_cast<std::size_t>(changes[i].first)].name)) + "=?,";
    sql += "\"_ver\"=\"_ver\"+1 WHERE \"_recno\"=?";
    if (versioned) sql += " AND \"_ver\"=?";
  } else {
    // The rows as VALUES (recno, [version,] value, ...), joined by record number.
    const std::size_t lead = versioned ? 2 : 1;
    for (std::size_t i = first; i < first + count; ++i)
      sql += quoteIdent(lowerName(layout_[static_cast<std::size_t>(changes[i].first)].name)) + "=v.column" +
             std::to_string(lead + 1 + (i - first)) + ",";
    std::string row = "(?";
    for (std::size_t i = 1; i < lead + count; ++i) row += ",?";
    row += ")";
    sql += "\"_ver\"=\"_ver\"+1 FROM (VALUES " + row;
    for (std::size_t r = 1; r < rows; ++r) sql += "," + row;
    sql += ") AS v WHERE \"_recno\"=v.column1";
    if (versioned) sql += " AND \"_ver\"=v.column2";
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v3(conn_.db(), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                              nullptr);
  if (rc != SQLITE_OK) conn_.fail(rc, sql);
  return updates_.emplace(shape_, st).first->second;
}

bool SqliteTable::update(std::int64_t recno, const FieldChanges& changes, std::optional<std::int64_t> expectVersion) {
  if (changes.empty()) return true;
  return named([&] { return updateOne(recno, changes, 0, changes.size(), expectVersion); });
}

bool SqliteTable::updateOne(std::int64_t recno, const FieldChanges& changes, std::size_t first, std::size_t count,
                            std::optional<std::int64_t> expectVersion) {
  // The shape of the last change is tried first, without a text to look it up by.
  bool same = lastUpdate_ && lastVersioned_ == expectVersion.has_value() && lastFields_.size() == count;
  for (std::size_t i = 0; same && i < count; ++i) same = lastFields_[i] == changes[first + i].first;
  if (!same) {
    lastUpdate_ = updateStatement(changes, first, count, expectVersion.has_value(), 1);
    lastVersioned_ = expectVersion.has_value();
    lastFields_.clear();
    for (std::size_t i = first; i < first + count; ++i) lastFields_.push_back(changes[i].first);
  }
  Stmt st = conn_.use(lastUpdate_);
  int n = 1;
  for (std::size_t i = first; i < first + count; ++i)
    st.bindField(n++, layout_[static_cast<std::size_t>(changes[i].first)], changes[i].second);
  st.bindInt(n++, recno);
  if (expectVersion) st.bindInt(n, *expectVersion);
  st.run();
  ++changes_;
  return sqlite3_changes(conn_.db()) > 0;
}

std::vector<bool> SqliteTable::updateRows(const std::vector<RowUpdate>& rows, const FieldChanges& changes) {
  // A statement of many rows costs SQLite a table of its own for the rows
  // (and the savepoint that makes it all or nothing): only long runs of one
  // shape go so, the rest row by row.
  constexpr std::size_t kMostRows = 128, kFewestRows = 16;
  std::vector<bool> stored(rows.size(), false);
  auto sameShape = [&](const RowUpdate& a, const RowUpdate& b) {
    if (a.count != b.count || a.expectVersion.has_value() != b.expectVersion.has_value()) return false;
    for (std::size_t k = 0; k < a.count; ++k)
      if (changes[a.first + k].first != changes[b.first + k].first) return false;
    return true;
  };
  named([&] {
    for (std::size_t i = 0; i < rows.size();) {
      std::size_t end = i + 1;
      while (end < rows.size() && sameShape(rows[i], rows[end])) ++end;
      while (i < end) {
        std::size_t n = kMostRows;
        while (n > end - i) n /= 2;
        if (n < kFewestRows) {
          for (; i < end; ++i) {
            const auto& r = rows[i];
            stored[i] = r.count == 0 || updateOne(r.recno, changes, r.first, r.count, r.expectVersion);
          }
          break;
        }
        const bool versioned = rows[i].expectVersion.has_value();
        Stmt st = conn_.use(updateStatement(changes, rows[i].first, rows[i].count, versioned, n));
        int p = 1;
        for (std::size_t k = i; k < i + n; ++k) {
          st.bindInt(p++, rows[k].recno);
          if (versioned) st.bindInt(p++, *rows[k].expectVersion);
          for (std::size_t c = rows[k].first; c < rows[k].first + rows[k].count; ++c)
            st.bindField(p++, layout_[static_cast<std::size_t>(changes[c].first)], changes[c].second);
        }
        // All the rows or none: a row that another user changed is tried again alone.
        conn_.exec("SAVEPOINT hostdb_rows");
        try {
          st.run();
        } catch (...) {
          sqlite3_exec(conn_.db(), "ROLLBACK TO hostdb_rows; RELEASE hostdb_rows", nullptr, nullptr, nullptr);
          throw;
        }
        if (static_cast<std::size_t>(sqlite3_changes(conn_.db())) == n) {
          conn_.exec("RELEASE hostdb_rows");
          std::fill(stored.begin() + static_cast<std::ptrdiff_t>(i), stored.begin() + static_cast<std::ptrdiff_t>(i + n),
                    true);
        } else {
          conn_.exec("ROLLBACK TO hostdb_rows; RELEASE hostdb_rows");
        }
        i += n;
      }
    }
  });
  ++changes_;
  return stored;
}

bool SqliteTable::setDeleted(std::int64_t recno, bool deleted, std::optional<std::int64_t> expectVersion) {
  return named([&] {
    std::string sql = "UPDATE " + qname_ + " SET \"_del\"=?, \"_ver\"=\"_ver\"+1 WHERE \"_recno\"=?";
    if (expectVersion) sql += " AND \"_ver\"=?";
    auto st = conn_.prepare(sql);
    st.bindInt(1, deleted ? 1 : 0).bindInt(2, recno);
    if (expectVersion) st.bindInt(3, *expectVersion);
    st.run();
    ++changes_;
    return sqlite3_changes(conn_.db()) > 0;
  });
}

void SqliteTable::addTag(const TagDef& tag) {
  Layout grown = layout_;
  int existing = grown.tagIndex(tag.name);
  if (existing >= 0) {
    if (grown.tags()[static_cast<std::size_t>(existing)].expr == tag.expr) return;
    throw Error(err::kSyntax, "Tag " + upperName(tag.name) + " already exists with another key");
  }
  grown.tag(tag.name, tag.expr);
  auto key = KeyExpr::compile(tag.expr, grown);
  {
    WriteScope scope(conn_);
    conn_.exec("CREATE INDEX IF NOT EXISTS " + schema_ + "." + quoteIdent(name_ + "#" + lowerName(tag.name)) +
               " ON " + quoteIdent(name_) + "(" + key.sql() + ")");
    auto st = conn_.prepare("UPDATE " + schema_ + "._hostdb_tables SET layout=? WHERE id=?");
    st.bindText(1, grown.serialize()).bindInt(2, id_);
    st.run();
    scope.commit();
  }
  reload(std::move(grown));
  ++changes_;
}

}  // namespace host::db
