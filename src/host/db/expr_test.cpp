#include "host/db/expr.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "host/db/error.h"
#include "host/db/sqlfuncs.h"
#include "host/db/text.h"

using namespace host::db;

namespace {

Layout testLayout() {
  return Layout()
      .C("czak", 6)
      .C("bpol", 4)
      .N("kat_kod", 12, 3)
      .I("ts_id")
      .I("p_id")
      .D("adatfa")
      .T("tcas")
      .C("name", 10)
      .Y("cena")
      .L("ok")
      .M("pozn")
      .C("sjkpov", 3)
      .I("AoZak_Id")
      .D("dnull")
      .null();
}

Date d(int y, int m, int dd) { return Date::ymd(y, m, dd); }
DateTime t(int y, int m, int dd, int h, int mi, int s) { return DateTime::of(d(y, m, dd), h, mi, s); }
Value money(const char* s) { return Value(Money::parse(s).value()); }

// Rows in layout order, as the engine hands them over (fitted to the fields).
std::vector<std::vector<Value>> testRows() {
  return {
      {"AB12  ", "x   ", -12.5, 7, -3, d(2024, 1, 31), t(2024, 1, 31, 23, 59, 59), "čapek     ", money("12.3456"),
       true, Value::memo("memo"), "A  ", 10, Value()},
      {"AB1   ", "    ", 0.5, 70, 3, Date(), DateTime(), "Čapek     ", money("-0.5"), false, Value::memo(""), "B  ",
       -10, d(2024, 2, 29)},
      {"      ", "12  ", 2.345, -7, 0, d(1999, 12, 31), t(1999, 12, 31, 0, 0, 0), "ŘEPA      ", money("0"), true,
       Value::memo("zz"), "   ", 0, Date()},
      {"ab12  ", "-3.5", -1234.5, 2147483647, 1, d(2024, 2, 1), t(2024, 2, 1, 0, 0, 1), "řepa      ",
       money("1000000"), false, Value::memo("ab"), "A  ", 2147483647, d(2024, 1, 1)},
      {"AB12  ", "x!  ", 99999.999, 0, -2147483647, d(1, 1, 1), t(2024, 1, 31, 23, 59, 58), "zebra     ",
       money("-1000000"), true, Value::memo("memo"), "A  ", -2147483647, Value()},
      {"AB12  ", "x   ", -0.4, 7, -3, d(2024, 1, 31), t(2024, 1, 31, 23, 59, 59), "čapek     ", money("12.3456"),
       true, Value::memo("memo"), "A  ", 10, d(9999, 12, 31)},
      {"ZZ    ", "ab  ", 0.0, -70, -30, d(2024, 12, 31), DateTime(), "Žába      ", money("0.0001"), false,
       Value::memo("z"), "B  ", -1, d(2024, 1, 31)},
  };
}

class Db {
 public:
  Db() {
    sqlite3_open(":memory:", &db_);
    registerHostFunctions(db_);
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      std::string m = msg ? msg : "?";
      sqlite3_free(msg);
      throw std::runtime_error(m + " in: " + sql);
    }
  }

  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    return st;
  }

  // A table "t" with the layout's columns in their storage forms, holding the rows.
  void load(const Layout& l, const std::vector<std::vector<Value>>& rows) {
    std::string ddl = "CREATE TABLE t(", ins = "INSERT INTO t VALUES(";
    for (std::size_t i = 0; i < l.size(); ++i) {
      const auto& f = l[i];
      ddl += (i ? ", \"" : "\"") + lowerName(f.name) + "\" ";
      switch (f.type) {
        case FieldType::Char: ddl += "TEXT COLLATE HOSTC"; break;
        case FieldType::Memo:
        case FieldType::Date:
        case FieldType::DateTime: ddl += "TEXT"; break;
        case FieldType::Numeric:
        case FieldType::Money: ddl += "REAL"; break;
        case FieldType::Integer:
        case FieldType::Logical: ddl += "INTEGER"; break;
      }
      ins += i ? ", ?" : "?";
    }
    exec(ddl + ")");
    for (const auto& row : rows) {
      auto* st = prepare(ins + ")");
      for (std::size_t i = 0; i < row.size(); ++i) bind(st, static_cast<int>(i) + 1, row[i]);
      if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
      sqlite3_finalize(st);
    }
  }

  // The key of every row (by rowid) as SQLite computes it, read back as the key's kind.
  std::vector<Value> keys(const KeyExpr& k) {
    auto* st = prepare("SELECT " + k.sql() + " FROM t ORDER BY rowid");
    std::vector<Value> out;
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(read(st, k.type()));
    sqlite3_finalize(st);
    return out;
  }

  // Row numbers (0-based) in the order of an index on the key.
  std::vector<std::size_t> indexOrder(const KeyExpr& k) {
    exec("DROP INDEX IF EXISTS ix");
    exec("CREATE INDEX ix ON t(" + k.sql() + ")");
    auto* st = prepare("SELECT rowid FROM t INDEXED BY ix ORDER BY " + k.sql() + ", rowid");
    std::vector<std::size_t> out;
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(static_cast<std::size_t>(sqlite3_column_int64(st, 0) - 1));
    sqlite3_finalize(st);
    return out;
  }

 private:
  static void bind(sqlite3_stmt* st, int i, const Value& v) {
    switch (v.type()) {
      case Type::Text:
      case Type::Memo: sqlite3_bind_text(st, i, v.text().c_str(), -1, SQLITE_TRANSIENT); break;
      case Type::Number: sqlite3_bind_double(st, i, v.number()); break;
      case Type::Money: sqlite3_bind_double(st, i, v.money().toDouble()); break;
      case Type::Integer: sqlite3_bind_int64(st, i, v.integer()); break;
      case Type::Logical: sqlite3_bind_int(st, i, v.logical() ? 1 : 0); break;
      case Type::Date: sqlite3_bind_text(st, i, v.date().iso().c_str(), -1, SQLITE_TRANSIENT); break;
      case Type::DateTime: sqlite3_bind_text(st, i, v.dateTime().iso().c_str(), -1, SQLITE_TRANSIENT); break;
      default: sqlite3_bind_null(st, i); break;
    }
  }

  static Value read(sqlite3_stmt* st, Type kind) {
    int ct = sqlite3_column_type(st, 0);
    if (ct == SQLITE_NULL) return Value();
    if (ct == SQLITE_INTEGER && kind != Type::Logical) return Value(sqlite3_column_int64(st, 0));
    if (ct == SQLITE_FLOAT) return Value(sqlite3_column_double(st, 0));
    std::string s(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                  static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    switch (kind) {
      case Type::Date: return Value(Date::parseIso(s).value());
      case Type::DateTime: return Value(DateTime::parseIso(s).value());
      case Type::Logical: return Value(sqlite3_column_int(st, 0) != 0);
      default: return Value(s);
    }
  }

  sqlite3* db_ = nullptr;
};

bool sameKey(const Value& a, const Value& b) {
  if (a.isNumeric() != b.isNumeric() || a.isText() != b.isText()) return false;
  return compare(a, b) == std::strong_ordering::equal;
}

std::vector<std::size_t> evalOrder(const KeyExpr& k, const std::vector<std::vector<Value>>& rows) {
  std::vector<Value> keys;
  for (const auto& r : rows) keys.push_back(k.eval(r));
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return compare(keys[a], keys[b]) < 0; });
  return order;
}

int errorOf(const char* expr, const Layout& l, std::string* message = nullptr) {
  try {
    KeyExpr::compile(expr, l);
  } catch (const Error& e) {
    if (message) *message = e.what();
    return e.number();
  }
  return 0;
}

}  // namespace

TEST(KeyExpr, SqlFormGivesTheSameKeysInTheSameOrderAsEval) {
  struct Case {
    const char* expr;
    Type type;
    int width;
  };
  const Case cases[] = {
      {"czak", Type::Text, 6},
      {"czak+bpol", Type::Text, 10},
      {"czak-bpol", Type::Text, 10},
      {"czak+STR(kat_kod,10)", Type::Text, 16},
      {"STR(ts_id,10)+STR(p_id,10)", Type::Text, 20},
      {"STR(aozak_id,10)+sjkpov", Type::Text, 13},
      {"STR(kat_kod,8,2)", Type::Text, 8},
      {"STR(kat_kod,4)", Type::Text, 4},
      {"STR(kat_kod)", Type::Text, 10},
      {"STR(-kat_kod+1,12,3)", Type::Text, 12},
      {"STR(cena,16,4)", Type::Text, 16},
      {"STR(YEAR(adatfa),4)+STR(MONTH(adatfa),2)+STR(DAY(adatfa),2)", Type::Text, 8},
      {"UPPER(name)", Type::Text, 10},
      {"LOWER(name)+czak", Type::Text, 16},
      {"DTOS(adatfa)+czak", Type::Text, 14},
      {"DTOS(dnull)+czak", Type::Text, 14},
      {"DTOS(tcas)", Type::Text, 8},
      {"TTOC(tcas,1)", Type::Text, 14},
      {"TTOC(adatfa,1)", Type::Text, 14},
      {"PADR(ALLTRIM(name),12,'.')", Type::Text, 12},
      {"PADL(ALLTRIM(czak),8)", Type::Text, 8},
      {"PADL(czak,3)", Type::Text, 3},
      {"ALLTRIM(czak)+'|'", Type::Text, -1},
      {"LTRIM(czak)+bpol", Type::Text, -1},
      {"RTRIM(czak)+bpol", Type::Text, -1},
      {"TRIM(name)", Type::Text, -1},
      {"LEFT(name,2)", Type::Text, 2},
      {"RIGHT(czak,3)", Type::Text, 3},
      {"SUBSTR(name,2,3)", Type::Text, 3},
      {"SUBSTR(czak,3)", Type::Text, 4},
      {"LEFT(pozn,2)", Type::Text, -1},
      {"pozn", Type::Memo, -1},
      {"[x]+czak+\"y\"+'z'", Type::Text, 9},
      {"adatfa", Type::Date, -1},
      {"adatfa+30", Type::Date, -1},
      {"adatfa-1", Type::Date, -1},
      {"1+adatfa", Type::Date, -1},
      {"dnull-adatfa", Type::Integer, -1},
      {"tcas", Type::DateTime, -1},
      {"tcas+3600", Type::DateTime, -1},
      {"tcas-(tcas-3600)", Type::Integer, -1},
      {"ts_id", Type::Integer, -1},
      {"ts_id+p_id", Type::Integer, -1},
      {"-ts_id", Type::Integer, -1},
      {"kat_kod", Type::Number, -1},
      {"kat_kod-ts_id", Type::Number, -1},
      {"cena", Type::Money, -1},
      {"ok", Type::Logical, -1},
      {"INT(kat_kod)", Type::Integer, -1},
      {"ABS(p_id)", Type::Integer, -1},
      {"ABS(kat_kod)", Type::Number, -1},
      {"VAL(bpol)", Type::Number, -1},
  };
  const Layout layout = testLayout();
  const auto rows = testRows();
  Db db;
  db.load(layout, rows);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    auto k = KeyExpr::compile(c.expr, layout);
    EXPECT_EQ(k.type(), c.type);
    EXPECT_EQ(k.width(), c.width);
    std::vector<Value> sqlKeys;
    ASSERT_NO_THROW(sqlKeys = db.keys(k)) << k.sql();
    ASSERT_EQ(sqlKeys.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      Value key = k.eval(rows[r]);
      EXPECT_TRUE(sameKey(sqlKeys[r], key))
          << "row " << r << ": SQL '" << sqlKeys[r].toString() << "', eval '" << key.toString() << "'";
      if (c.width >= 0 && key.isText()) {
        EXPECT_EQ(charCount(key.text()), static_cast<std::size_t>(c.width));
      }
    }
    std::vector<std::size_t> order;
    ASSERT_NO_THROW(order = db.indexOrder(k)) << k.sql();
    EXPECT_EQ(order, evalOrder(k, rows)) << k.sql();
  }
}

TEST(KeyExpr, EvalGivesTheHostsResults) {
  const Layout layout = testLayout();
  auto base = testRows()[0];
  auto with = [&](std::vector<std::pair<const char*, Value>> set) {
    auto row = base;
    for (auto& [name, v] : set) row[static_cast<std::size_t>(layout.indexOf(name))] = v;
    return row;
  };
  struct Case {
    const char* expr;
    std::vector<Value> row;
    Value expected;
  };
  const Case cases[] = {
      {"czak+bpol", with({{"czak", "AB    "}, {"bpol", "CD  "}}), "AB    CD  "},
      {"czak-bpol", with({{"czak", "AB    "}, {"bpol", "CD  "}}), "ABCD      "},
      {"czak-'x'-bpol", with({{"czak", "AB    "}, {"bpol", "CD  "}}), "ABxCD      "},
      {"STR(p_id,5)", with({{"p_id", -3}}), "   -3"},
      {"STR(kat_kod,8,2)", with({{"kat_kod", -12.345}}), "  -12.35"},
      {"STR(kat_kod,4)", with({{"kat_kod", 12345.5}}), "****"},
      {"STR(kat_kod)", with({{"kat_kod", -0.4}}), "         0"},
      {"DTOS(adatfa)+czak", with({{"adatfa", Date()}, {"czak", "AB    "}}), "        AB    "},
      {"DTOS(dnull)+czak", with({{"dnull", Value()}}), Value()},
      {"adatfa+1", with({{"adatfa", d(2024, 2, 28)}}), d(2024, 2, 29)},
      {"adatfa-1", with({{"adatfa", d(2024, 3, 1)}}), d(2024, 2, 29)},
      {"adatfa+1", with({{"adatfa", Date()}}), Date()},
      {"adatfa-dnull", with({{"adatfa", d(2024, 3, 1)}, {"dnull", d(2024, 2, 28)}}), 2},
      {"adatfa-dnull", with({{"adatfa", d(2024, 3, 1)}, {"dnull", Date()}}), Value()},
      {"tcas+61", with({{"tcas", t(2024, 1, 31, 23, 59, 59)}}), t(2024, 2, 1, 0, 1, 0)},
      {"TTOC(tcas,1)", with({{"tcas", t(2024, 1, 31, 23, 59, 59)}}), "20240131235959"},
      {"UPPER(name)", with({{"name", "žluťoučký "}}), "ŽLUŤOUČKÝ "},
      {"SUBSTR(name,2,3)", with({{"name", "žluťoučký "}}), "luť"},
      {"PADL(czak,3)", with({{"czak", "AB12  "}}), "AB1"},
      {"ts_id+p_id", with({{"ts_id", 2147483647}, {"p_id", 1}}), 2147483648LL},
      {"-kat_kod+ts_id", with({{"kat_kod", 1.5}, {"ts_id", 2}}), 0.5},
      {"VAL(bpol)", with({{"bpol", "-3.5"}}), -3.5},
      {"INT(kat_kod)", with({{"kat_kod", -12.345}}), -12},
      {"YEAR(adatfa)", with({{"adatfa", Date()}}), 0},
      {"ts.czak", with({{"czak", "QQ    "}}), "QQ    "},
      {"T->CZAK", with({{"czak", "QQ    "}}), "QQ    "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    Value got = KeyExpr::compile(c.expr, layout).eval(c.row);
    EXPECT_TRUE(got.type() == c.expected.type() || (got.isNumeric() && c.expected.isNumeric()))
        << typeLetter(got.type());
    EXPECT_TRUE(got.isNull() ? c.expected.isNull() : sameKey(got, c.expected)) << "'" << got.toString() << "'";
  }
}

TEST(KeyExpr, SingleFieldKeys) {
  struct Case {
    const char* expr;
    int field;  // -1: not a single field
  };
  const Case cases[] = {
      {"czak", 0},       {"CZAK", 0},        {"ts.czak", 0},          {"(ts_id)", 3},
      {"czak+bpol", -1}, {"UPPER(czak)", -1}, {"adatfa+0", -1}, {"'x'", -1},
  };
  const Layout layout = testLayout();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    auto k = KeyExpr::compile(c.expr, layout);
    EXPECT_EQ(k.isSingleField(), c.field >= 0);
    EXPECT_EQ(k.fieldIndex(), c.field);
  }
  // The bare column, so that the column's HOSTC collation orders the index.
  EXPECT_EQ(KeyExpr::compile("ts.CZAK", layout).sql(), "\"czak\"");
  EXPECT_EQ(KeyExpr::compile("AOZAK_ID", layout).sql(), "\"aozak_id\"");
}

TEST(KeyExpr, CompileErrors) {
  struct Case {
    const char* expr;
    int error;
  };
  const Case cases[] = {
      {"", err::kSyntax},
      {"   ", err::kSyntax},
      {"czak+", err::kSyntax},
      {"STR(kat_kod", err::kSyntax},
      {"'abc", err::kSyntax},
      {"[abc", err::kSyntax},
      {"czak bpol", err::kSyntax},
      {"()", err::kSyntax},
      {"STR(,10)", err::kSyntax},
      {"STR(ts_id,)", err::kSyntax},
      {"czak*2", err::kSyntax},
      {"czak+)", err::kSyntax},
      {"ts.", err::kSyntax},
      {"1.2.3", err::kSyntax},
      {"NOSUCHFN(czak)", err::kSyntax},
      {"nofield", err::kVariableNotFound},
      {"czak+nofield", err::kVariableNotFound},
      {"UPPER(nofield)", err::kVariableNotFound},
      {"x.nofield", err::kVariableNotFound},
      {"UPPER(ts_id)", err::kFunctionArgument},
      {"STR(czak)", err::kFunctionArgument},
      {"STR(ts_id,'10')", err::kFunctionArgument},
      {"DTOS(czak)", err::kFunctionArgument},
      {"YEAR(ts_id)", err::kFunctionArgument},
      {"PADR(czak,'x')", err::kFunctionArgument},
      {"STR(ts_id,10,0,1)", err::kFunctionArgument},
      {"UPPER()", err::kFunctionArgument},
      {"LEFT(czak)", err::kFunctionArgument},
      {"TTOC(tcas)", err::kFunctionArgument},
      {"TTOC(tcas,2)", err::kFunctionArgument},
      {"czak+ts_id", err::kTypeMismatch},
      {"ts_id-czak", err::kTypeMismatch},
      {"adatfa+adatfa", err::kTypeMismatch},
      {"adatfa-tcas", err::kTypeMismatch},
      {"ts_id-adatfa", err::kTypeMismatch},
      {"-czak", err::kTypeMismatch},
      {"ok+1", err::kTypeMismatch},
  };
  const Layout layout = testLayout();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(errorOf(c.expr, layout), c.error);
  }
  std::string message;
  ASSERT_EQ(errorOf("czak+Nofield", layout, &message), err::kVariableNotFound);
  EXPECT_NE(message.find("NOFIELD"), std::string::npos) << message;
}
