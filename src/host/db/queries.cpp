// Queries of a data session: SELECT ... INTO CURSOR over the tables and
// cursors of the session, the result columns typed by their expressions.
#include <algorithm>

#include "host/db/internal/engine_int.h"
#include "host/db/query_types.h"
#include "host/db/text.h"

namespace host::db {

using namespace internal;

Stmt SessionState::prepareQuery(const Sql& sql, const std::vector<Value>& params) {
  auto& c = connection();
  exposeAll();
  auto st = c.prepare(sql.text());
  int nparams = sqlite3_bind_parameter_count(st.raw());
  if (nparams != static_cast<int>(params.size()))
    throw Error(err::kFunctionArgument, "The query has " + std::to_string(nparams) + " parameters, " +
                                             std::to_string(params.size()) + " values were given");
  for (std::size_t i = 0; i < params.size(); ++i) st.bind(static_cast<int>(i) + 1, params[i]);
  return st;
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
// all the statement's ORDER BY columns (which must be result columns). The
// result columns of those terms.
std::vector<std::size_t> topColumns(const Sql& sql, const std::vector<ColumnPlan>& plan) {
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
  return cols;
}

// The rows arrive in the statement's order: once a row beyond the first n
// does not tie with the n-th, no later row is kept. True then (that row is
// dropped), and the reading stops.
bool pastTop(const std::vector<std::size_t>& cols, std::size_t n, std::vector<std::vector<Value>>& rows) {
  if (n == 0 || rows.size() <= n) return false;
  const auto& last = rows.back();
  if (std::all_of(cols.begin(), cols.end(), [&](std::size_t c) { return compare(last[c], rows[n - 1][c]) == 0; }))
    return false;
  rows.pop_back();
  return true;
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
  auto st = s_->prepareQuery(sql, params);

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
  // Columns whose values need no settling (read from a table or cursor, or
  // typed by their declaration and not text), known once per statement.
  auto asRead = [&](const ColumnPlan& p) {
    return p.stored || (p.typed && !p.inferred && p.field.type != FieldType::Char);
  };
  std::vector<std::size_t> topCols;
  if (opts.top > 0) topCols = topColumns(sql, plan);
  MemStorePtr store;
  if (allTyped) {
    Layout layout;
    for (const auto& p : plan) layout.field(p.field);
    store = std::make_shared<MemStore>(std::string(intoCursor), layout, false);
    const auto& l = store->layout();
    std::vector<bool> settles(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) settles[i] = !asRead(plan[i]);
    std::vector<std::vector<Value>> rows;
    while (st.step()) {
      // Each value is read in place into its row.
      auto& r = rows.emplace_back(static_cast<std::size_t>(ncol));
      for (std::size_t i = 0; i < plan.size(); ++i) {
        st.fieldInto(static_cast<int>(i), plan[i].field, r[i]);
        if (settles[i]) r[i] = settle(l, i, std::move(r[i]));
      }
      if (opts.top == 0) {
        store->load(std::move(rows.back()));
        rows.clear();
      } else if (pastTop(topCols, opts.top, rows)) {
        break;
      }
    }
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
      if (opts.top > 0 && pastTop(topCols, opts.top, rows)) break;
    }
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
  return s_->addArea(std::string(intoCursor), store, UseOptions{});
}

Value DataSession::queryValue(const Sql& sql, const std::vector<Value>& params) {
  auto st = s_->prepareQuery(sql, params);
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

}  // namespace host::db
