#include "host/db/mem_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "host/db/error.h"
#include "host/db/sqlite_store.h"
#include "host/db/text.h"

namespace host::db {

MemStore::MemStore(std::string name, Layout layout, bool readOnly)
    : name_(std::move(name)), layout_(std::move(layout)), readOnly_(readOnly) {
  for (const auto& t : layout_.tags()) {
    keys_.push_back(KeyExpr::compile(t.expr, layout_));
    index_.emplace_back();
  }
  for (const auto& f : layout_.fields()) autoincNext_.push_back(f.autoincNext);
}

void MemStore::checkWritable() const {
  if (readOnly_) throw Error(err::kReadOnly, "Cannot update the cursor " + upperName(name_) + ", since it is read-only");
}

StoredRow* MemStore::at(std::int64_t recno) {
  if (recno < 1 || recno > static_cast<std::int64_t>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(recno - 1)];
}

std::optional<StoredRow> MemStore::read(std::int64_t recno) {
  if (auto* r = at(recno)) return *r;
  return std::nullopt;
}

std::vector<StoredRow> MemStore::scan(int tag, Dir dir, const Position* from, bool skipDeleted, std::size_t limit) {
  std::vector<StoredRow> out;
  if (tag < 0) {
    if (dir == Dir::Forward) {
      for (std::int64_t r = from ? from->recno + 1 : 1; r <= recCount() && out.size() < limit; ++r) {
        const auto& row = rows_[static_cast<std::size_t>(r - 1)];
        if (!skipDeleted || !row.deleted) out.push_back(row);
      }
    } else {
      for (std::int64_t r = from ? std::min(from->recno - 1, recCount()) : recCount(); r >= 1 && out.size() < limit;
           --r) {
        const auto& row = rows_[static_cast<std::size_t>(r - 1)];
        if (!skipDeleted || !row.deleted) out.push_back(row);
      }
    }
    return out;
  }
  const auto& idx = index_.at(static_cast<std::size_t>(tag));
  auto take = [&](const Entry& e) {
    const auto& row = rows_[static_cast<std::size_t>(e.recno - 1)];
    if (!skipDeleted || !row.deleted) out.push_back(row);
  };
  if (dir == Dir::Forward) {
    auto it = from ? idx.upper_bound(Entry{from->key, from->recno}) : idx.begin();
    for (; it != idx.end() && out.size() < limit; ++it) take(*it);
  } else {
    auto it = from ? idx.lower_bound(Entry{from->key, from->recno}) : idx.end();
    while (it != idx.begin() && out.size() < limit) take(*--it);
  }
  return out;
}

bool MemStore::nextInto(int tag, Dir dir, const Position* from, bool skipDeleted, StoredRow& out) {
  const StoredRow* found = nullptr;
  if (tag < 0) {
    const std::int64_t n = recCount();
    if (dir == Dir::Forward) {
      for (std::int64_t r = from ? from->recno + 1 : 1; r <= n && !found; ++r) {
        const auto& row = rows_[static_cast<std::size_t>(r - 1)];
        if (!skipDeleted || !row.deleted) found = &row;
      }
    } else {
      for (std::int64_t r = from ? std::min(from->recno - 1, n) : n; r >= 1 && !found; --r) {
        const auto& row = rows_[static_cast<std::size_t>(r - 1)];
        if (!skipDeleted || !row.deleted) found = &row;
      }
    }
  } else {
    const auto& idx = index_.at(static_cast<std::size_t>(tag));
    if (dir == Dir::Forward) {
      for (auto it = from ? idx.upper_bound(Entry{from->key, from->recno}) : idx.begin(); it != idx.end() && !found;
           ++it) {
        const auto& row = rows_[static_cast<std::size_t>(it->recno - 1)];
        if (!skipDeleted || !row.deleted) found = &row;
      }
    } else {
      auto it = from ? idx.lower_bound(Entry{from->key, from->recno}) : idx.end();
      while (it != idx.begin() && !found) {
        const auto& row = rows_[static_cast<std::size_t>((--it)->recno - 1)];
        if (!skipDeleted || !row.deleted) found = &row;
      }
    }
  }
  if (!found) return false;
  out.recno = found->recno;
  out.deleted = found->deleted;
  out.version = found->version;
  out.values = found->values;  // reuses out's storage
  return true;
}

std::optional<StoredRow> MemStore::lowerBound(int tag, const Value& key, bool skipDeleted) {
  const auto& idx = index_.at(static_cast<std::size_t>(tag));
  for (auto it = idx.lower_bound(Entry{key, INT64_MIN}); it != idx.end(); ++it) {
    const auto& row = rows_[static_cast<std::size_t>(it->recno - 1)];
    if (!skipDeleted || !row.deleted) return row;
  }
  return std::nullopt;
}

void MemStore::load(std::vector<Value> values) {
  StoredRow r;
  r.recno = static_cast<std::int64_t>(rows_.size()) + 1;
  r.values = std::move(values);
  for (std::size_t t = 0; t < keys_.size(); ++t) index_[t].insert(Entry{keys_[t].eval(r.values), r.recno});
  rows_.push_back(std::move(r));
  ++changes_;
}

std::vector<std::vector<Value>> MemStore::take() {
  std::vector<std::vector<Value>> out;
  out.reserve(rows_.size());
  for (auto& r : rows_) out.push_back(std::move(r.values));
  rows_.clear();
  for (auto& idx : index_) idx.clear();
  ++changes_;
  return out;
}

void MemStore::truncate(std::size_t rows) {
  if (rows >= rows_.size()) return;
  for (std::size_t t = 0; t < keys_.size(); ++t)
    for (std::size_t r = rows; r < rows_.size(); ++r)
      index_[t].erase(Entry{keys_[t].eval(rows_[r].values), rows_[r].recno});
  rows_.resize(rows);
  ++changes_;
}

StoredRow MemStore::append(std::vector<Value> values) {
  checkWritable();
  for (std::size_t i = 0; i < layout_.size(); ++i)
    if (layout_[i].autoinc && values[i].isNull()) values[i] = Value(*drawAutoinc(i));
  load(std::move(values));
  return rows_.back();
}

std::optional<std::int64_t> MemStore::drawAutoinc(std::size_t field) {
  auto n = autoincNext_.at(field);
  autoincNext_[field] += layout_[field].autoincStep;
  return n;
}

bool MemStore::update(std::int64_t recno, const FieldChanges& changes, std::optional<std::int64_t> expectVersion) {
  checkWritable();
  auto* r = at(recno);
  if (!r || (expectVersion && *expectVersion != r->version)) return false;
  for (std::size_t t = 0; t < keys_.size(); ++t) index_[t].erase(Entry{keys_[t].eval(r->values), recno});
  for (const auto& [fi, v] : changes) r->values[static_cast<std::size_t>(fi)] = v;
  for (std::size_t t = 0; t < keys_.size(); ++t) index_[t].insert(Entry{keys_[t].eval(r->values), recno});
  ++r->version;
  ++changes_;
  return true;
}

bool MemStore::setDeleted(std::int64_t recno, bool deleted, std::optional<std::int64_t> expectVersion) {
  checkWritable();
  auto* r = at(recno);
  if (!r || (expectVersion && *expectVersion != r->version)) return false;
  r->deleted = deleted;
  ++r->version;
  ++changes_;
  return true;
}

void MemStore::addTag(const TagDef& tag) {
  int existing = layout_.tagIndex(tag.name);
  if (existing >= 0) {
    if (layout_.tags()[static_cast<std::size_t>(existing)].expr == tag.expr) return;
    throw Error(err::kSyntax, "Tag " + upperName(tag.name) + " already exists with another key");
  }
  auto key = KeyExpr::compile(tag.expr, layout_);
  layout_.tag(tag.name, tag.expr);
  Index idx;
  for (const auto& r : rows_) idx.insert(Entry{key.eval(r.values), r.recno});
  keys_.push_back(std::move(key));
  index_.push_back(std::move(idx));
  ++changes_;
}

// ---- virtual table ----

namespace {

struct Registry {
  const bool* hideDeleted = nullptr;
  std::map<int, MemStorePtr> pending;  // handed from attach() to xCreate
  int nextId = 1;
};

// Canonical text of a value for equality lookups: blanks at the end of text do
// not count (the HOSTC rule), numbers by value.
std::string canon(const Value& v) {
  switch (v.type()) {
    case Type::Text:
    case Type::Memo: return "s" + trimRight(v.text());
    case Type::Number:
    case Type::Integer:
    case Type::Money: {
      char buf[40];
      const double x = v.number();
      // A whole number below 10^15 has these digits in "%.15g" too; -0 keeps its sign there.
      if (x == std::trunc(x) && std::fabs(x) < 1e15 && !(x == 0 && std::signbit(x))) {
        buf[0] = 'n';
        const auto end = std::to_chars(buf + 1, buf + sizeof buf, static_cast<std::int64_t>(x)).ptr;
        return std::string(buf, end);
      }
      std::snprintf(buf, sizeof buf, "n%.15g", x);
      return buf;
    }
    case Type::Logical: return v.logical() ? "n1" : "n0";
    case Type::Date: return "s" + v.date().iso();
    case Type::DateTime: return "s" + v.dateTime().iso();
    default: return {};
  }
}

struct VTab {
  sqlite3_vtab base{};
  MemStorePtr store;
  Registry* reg = nullptr;
  // Lazy equality indexes per column, rebuilt when the store changed.
  std::map<int, std::unordered_multimap<std::string, std::int64_t>> eq;
  std::size_t eqRows = 0;
  std::uint64_t eqStamp = UINT64_MAX;
};

struct VCursor {
  sqlite3_vtab_cursor base{};
  std::vector<std::int64_t> recnos;  // rows of this scan, empty with `all`
  bool all = false;
  std::size_t pos = 0;
  std::int64_t end = 0;
};


int xCreate(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** errOut) {
  auto* reg = static_cast<Registry*>(aux);
  if (argc < 4) {
    *errOut = sqlite3_mprintf("hostcur needs a cursor id");
    return SQLITE_ERROR;
  }
  int id = std::atoi(argv[3]);
  auto it = reg->pending.find(id);
  if (it == reg->pending.end()) {
    *errOut = sqlite3_mprintf("unknown cursor %d", id);
    return SQLITE_ERROR;
  }
  auto* vt = new VTab();
  vt->store = it->second;
  vt->reg = reg;
  reg->pending.erase(it);
  const auto& l = vt->store->layout();
  std::string ddl = "CREATE TABLE x(";
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i) ddl += ",";
    ddl += quoteIdent(lowerName(l[i].name)) + " " + declType(l[i]);
    if (l[i].type == FieldType::Char) ddl += " COLLATE HOSTC";
  }
  ddl += ")";
  int rc = sqlite3_declare_vtab(db, ddl.c_str());
  if (rc != SQLITE_OK) {
    delete vt;
    return rc;
  }
  *out = &vt->base;
  return SQLITE_OK;
}

int xConnect(sqlite3*, void*, int, const char* const*, sqlite3_vtab**, char** errOut) {
  *errOut = sqlite3_mprintf("cursors live only in their own data session");
  return SQLITE_ERROR;
}

int xBestIndex(sqlite3_vtab* tab, sqlite3_index_info* info) {
  auto* vt = reinterpret_cast<VTab*>(tab);
  double n = static_cast<double>(vt->store->rows().size()) + 1.0;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.usable && c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.iColumn >= 0) {
      info->idxNum = c.iColumn + 1;
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 0;  // SQLite checks the rows again
      info->estimatedCost = std::log2(n) + 10.0;
      info->estimatedRows = 10;
      return SQLITE_OK;
    }
  }
  info->idxNum = 0;
  info->estimatedCost = n * 2.0;
  info->estimatedRows = static_cast<sqlite3_int64>(n);
  return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* tab) {
  delete reinterpret_cast<VTab*>(tab);
  return SQLITE_OK;
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = &(new VCursor())->base;
  return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<VCursor*>(cur);
  return SQLITE_OK;
}

bool hidden(const VTab* vt, const StoredRow& r) { return r.deleted && vt->reg->hideDeleted && *vt->reg->hideDeleted; }

void skipHidden(VCursor* c, const VTab* vt) {
  const auto& rows = vt->store->rows();
  if (c->all) {
    while (c->pos < rows.size() && hidden(vt, rows[c->pos])) ++c->pos;
  } else {
    while (c->pos < c->recnos.size() && hidden(vt, rows[static_cast<std::size_t>(c->recnos[c->pos] - 1)])) ++c->pos;
  }
}

Value argValue(sqlite3_value* v, const Field& f) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return Value();
    case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return Value(sqlite3_value_double(v));
    default: {
      std::string t(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                    static_cast<std::size_t>(sqlite3_value_bytes(v)));
      if (f.type == FieldType::Numeric || f.type == FieldType::Integer || f.type == FieldType::Money ||
          f.type == FieldType::Logical) {
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        if (end && *end == 0 && !t.empty()) return Value(d);
      }
      return Value(t);
    }
  }
}

Value storedForm(const Value& v, const Field& f) {
  // The form SQLite compares: dates as their text.
  if (f.type == FieldType::Date && !v.isNull()) return Value(v.date().iso());
  if (f.type == FieldType::DateTime && !v.isNull()) return Value(v.dateTime().iso());
  return v;
}

int xFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<VCursor*>(cur);
  auto* vt = reinterpret_cast<VTab*>(cur->pVtab);
  const auto& rows = vt->store->rows();
  c->pos = 0;
  c->recnos.clear();
  c->all = idxNum == 0 || argc < 1;
  if (!c->all) {
    int col = idxNum - 1;
    const auto& f = vt->store->layout()[static_cast<std::size_t>(col)];
    std::uint64_t st = vt->store->changes();
    if (vt->eqStamp != st || vt->eqRows != rows.size()) {
      vt->eq.clear();
      vt->eqStamp = st;
      vt->eqRows = rows.size();
    }
    auto it = vt->eq.find(col);
    if (it == vt->eq.end()) {
      std::unordered_multimap<std::string, std::int64_t> m;
      m.reserve(rows.size());
      for (const auto& r : rows) {
        const auto& v = r.values[static_cast<std::size_t>(col)];
        if (!v.isNull()) m.emplace(canon(storedForm(v, f)), r.recno);
      }
      it = vt->eq.emplace(col, std::move(m)).first;
    }
    auto key = argValue(argv[0], f);
    if (!key.isNull()) {
      auto range = it->second.equal_range(canon(key));
      for (auto i = range.first; i != range.second; ++i) c->recnos.push_back(i->second);
      std::sort(c->recnos.begin(), c->recnos.end());
    }
  }
  skipHidden(c, vt);
  return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<VCursor*>(cur);
  ++c->pos;
  skipHidden(c, reinterpret_cast<VTab*>(cur->pVtab));
  return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<VCursor*>(cur);
  auto* vt = reinterpret_cast<VTab*>(cur->pVtab);
  return c->all ? c->pos >= vt->store->rows().size() : c->pos >= c->recnos.size();
}

const StoredRow& currentRow(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<VCursor*>(cur);
  auto* vt = reinterpret_cast<VTab*>(cur->pVtab);
  const auto& rows = vt->store->rows();
  return c->all ? rows[c->pos] : rows[static_cast<std::size_t>(c->recnos[c->pos] - 1)];
}

int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
  auto* vt = reinterpret_cast<VTab*>(cur->pVtab);
  const auto& f = vt->store->layout()[static_cast<std::size_t>(col)];
  const auto& v = currentRow(cur).values[static_cast<std::size_t>(col)];
  if (v.isNull()) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  auto text = [&](const std::string& s) {
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  };
  switch (f.type) {
    case FieldType::Char:
    case FieldType::Memo: text(v.text()); break;
    case FieldType::Numeric: sqlite3_result_double(ctx, v.number()); break;
    case FieldType::Integer: sqlite3_result_int64(ctx, v.integer()); break;
    case FieldType::Money: sqlite3_result_double(ctx, v.money().toDouble()); break;
    case FieldType::Logical: sqlite3_result_int(ctx, v.logical() ? 1 : 0); break;
    case FieldType::Date: text(v.date().iso()); break;
    case FieldType::DateTime: text(v.dateTime().iso()); break;
  }
  return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
  *out = currentRow(cur).recno;
  return SQLITE_OK;
}

sqlite3_module makeModule() {
  sqlite3_module m{};
  m.iVersion = 1;
  m.xCreate = xCreate;
  m.xConnect = xConnect;
  m.xBestIndex = xBestIndex;
  m.xDisconnect = xDisconnect;
  m.xDestroy = xDisconnect;
  m.xOpen = xOpen;
  m.xClose = xClose;
  m.xFilter = xFilter;
  m.xNext = xNext;
  m.xEof = xEof;
  m.xColumn = xColumn;
  m.xRowid = xRowid;
  return m;
}

const sqlite3_module kModule = makeModule();

std::map<sqlite3*, Registry*>& registries() {
  static std::map<sqlite3*, Registry*> r;
  return r;
}

}  // namespace

void CursorModule::registerOn(sqlite3* db, const bool* hideDeleted) {
  auto* reg = new Registry();
  reg->hideDeleted = hideDeleted;
  registries()[db] = reg;
  sqlite3_create_module_v2(db, "hostcur", &kModule, reg, [](void* p) {
    auto* r = static_cast<Registry*>(p);
    for (auto it = registries().begin(); it != registries().end(); ++it) {
      if (it->second == r) {
        registries().erase(it);
        break;
      }
    }
    delete r;
  });
}

void CursorModule::attach(sqlite3* db, const std::string& name, MemStorePtr store) {
  auto it = registries().find(db);
  if (it == registries().end()) throw Error(err::kStorage, "The cursor module is not registered");
  int id = it->second->nextId++;
  it->second->pending[id] = std::move(store);
  std::string sql = "CREATE VIRTUAL TABLE temp." + quoteIdent(lowerName(name)) + " USING hostcur(" +
                    std::to_string(id) + ")";
  char* errmsg = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &errmsg);
  std::string msg = errmsg ? errmsg : "";
  sqlite3_free(errmsg);
  it->second->pending.erase(id);
  if (rc != SQLITE_OK) throw Error(err::kStorage, "Cannot make the cursor " + name + " visible to queries: " + msg);
}

void CursorModule::detach(sqlite3* db, const std::string& name) {
  std::string sql = "DROP TABLE IF EXISTS temp." + quoteIdent(lowerName(name));
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace host::db
