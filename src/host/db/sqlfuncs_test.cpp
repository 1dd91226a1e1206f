#include "host/db/sqlfuncs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

using namespace host::db;

namespace {

class Db {
 public:
  Db() {
    sqlite3_open(":memory:", &db_);
    registerHostFunctions(db_);
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  sqlite3* get() const { return db_; }

  void exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      std::string m = msg ? msg : "?";
      sqlite3_free(msg);
      throw std::runtime_error(m + " in: " + sql);
    }
  }

  // The first column of every row of a query, rendered as by Out::render.
  std::vector<std::string> column(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
};

// An SQL result with its storage class: NULL, INTEGER, REAL or TEXT.
struct Out {
  enum Kind { Null, Int, Real, Text } kind;
  sqlite3_int64 i = 0;
  double d = 0;
  std::string s;

  Out(std::nullptr_t) : kind(Null) {}
  Out(int v) : kind(Int), i(v) {}
  Out(sqlite3_int64 v) : kind(Int), i(v) {}
  Out(double v) : kind(Real), d(v) {}
  Out(const char* v) : kind(Text), s(v) {}
  Out(std::string v) : kind(Text), s(std::move(v)) {}

  static Out of(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
      case SQLITE_INTEGER: return Out(sqlite3_column_int64(st, col));
      case SQLITE_FLOAT: return Out(sqlite3_column_double(st, col));
      case SQLITE_TEXT:
        return Out(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                               static_cast<std::size_t>(sqlite3_column_bytes(st, col))));
      default: return Out(nullptr);
    }
  }
  std::string render() const {
    switch (kind) {
      case Null: return "NULL";
      case Int: return "INTEGER " + std::to_string(i);
      case Real: return "REAL " + std::to_string(d);
      case Text: return "TEXT '" + s + "'";
    }
    return {};
  }
};

std::vector<std::string> Db::column(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  std::vector<std::string> out;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) out.push_back(Out::of(st, 0).render());
  std::string err = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
  sqlite3_finalize(st);
  if (!err.empty()) throw std::runtime_error(err + " in: " + sql);
  return out;
}

struct Case {
  const char* sql;
  Out expected;
};

void runCases(const std::vector<Case>& cases) {
  Db db;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> got;
    ASSERT_NO_THROW(got = db.column(std::string("SELECT ") + c.sql));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.expected.render());
  }
}

}  // namespace

TEST(SqlFunctions, Text) {
  runCases({
      {"PADR('ab', 5)", "ab   "},
      {"PADR('abcdef', 3)", "abc"},
      {"PADR('ab', 4, '*')", "ab**"},
      {"PADR('č', 3, 'řx')", "čřř"},
      {"PADR('ab', 0)", ""},
      {"PADR('ab', -2)", ""},
      {"PADR('ab', 3.9)", "ab "},
      {"PADR(NULL, 3)", nullptr},
      {"PADR('ab', NULL)", nullptr},
      {"PADL('ab', 4)", "  ab"},
      {"PADL('ab', 4, '0')", "00ab"},
      {"PADL('abcdef', 3)", "abc"},
      {"PADL('žluťák', 4)", "žluť"},
      {"ALLTRIM('  a b  ')", "a b"},
      {"LTRIM('  a  ')", "a  "},
      {"RTRIM('  a  ')", "  a"},
      {"TRIM('  a  ')", "  a"},
      {"ALLTRIM(NULL)", nullptr},
      {"TEXTMINUS('AB  ', 'CD')", "ABCD  "},
      {"TEXTMINUS('AB', 'CD ')", "ABCD "},
      {"STRTRAN('abcabc', 'b', 'XY')", "aXYcaXYc"},
      {"STRTRAN('aaa', 'aa', 'b')", "ba"},
      {"STRTRAN('abc', 'b', '')", "ac"},
      {"STRTRAN('abc', '', 'x')", "abc"},
      {"STRTRAN('abc', 'b', NULL)", nullptr},
      {"HLEFT('žluťoučký', 4)", "žluť"},
      {"HLEFT('abc', 10)", "abc"},
      {"HLEFT('abc', 0)", ""},
      {"HRIGHT('žluťoučký', 3)", "čký"},
      {"HRIGHT('abc', -1)", ""},
      {"HSUBSTR('žluťoučký', 3, 2)", "uť"},
      {"HSUBSTR('abc', 2)", "bc"},
      {"HSUBSTR('abc', 3, 5)", "c"},
      {"HSUBSTR('abc', 4)", ""},
      {"HSUBSTR('abc', 0, 2)", ""},
      {"HSUBSTR('abc', 1, -1)", ""},
  });
}

TEST(SqlFunctions, CaseOfCzechLetters) {
  runCases({
      {"HUPPER('příliš žluťoučký kůň úpěl ďábelské ódy')", "PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY"},
      {"HLOWER('PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY')", "příliš žluťoučký kůň úpěl ďábelské ódy"},
      {"HUPPER('ľščťžýáíéäôňĺŕ')", "ĽŠČŤŽÝÁÍÉÄÔŇĹŔ"},
      {"HUPPER('ß µ €x')", "ß µ €X"},
      {"HUPPER(NULL)", nullptr},
      // SQLite's own upper() stays ASCII-only.
      {"upper('čx')", "čX"},
  });
}

TEST(SqlFunctions, Numbers) {
  runCases({
      {"STR(12.5)", "        13"},
      {"STR(-12.5)", "       -13"},
      {"STR(-0.4)", "         0"},
      {"STR(42, 6, 2)", " 42.00"},
      {"STR(2.345, 6, 2)", "  2.35"},
      {"STR(1.005, 5, 2)", " 1.01"},
      {"STR(-1.005, 6, 2)", " -1.01"},
      {"STR(-0.001, 6, 2)", "  0.00"},
      {"STR(123.456, 5, 2)", "123.5"},
      {"STR(9.96, 3, 2)", " 10"},
      {"STR(99.5, 2)", "**"},
      {"STR(123456, 5)", "*****"},
      {"STR(-1234, 4)", "****"},
      {"STR(12345678901)", "**********"},
      {"STR(9223372036854775807, 20)", " 9223372036854775807"},
      {"STR(-9223372036854775807 - 1, 20)", "-9223372036854775808"},
      {"STR(5, 0)", ""},
      {"STR(NULL)", nullptr},
      {"STR(5, NULL)", nullptr},
      {"VAL('  -12.5abc')", -12.5},
      {"VAL('abc')", 0.0},
      {"VAL('')", 0.0},
      {"VAL('3.')", 3.0},
      {"VAL('.5')", 0.5},
      {"VAL('1e3x')", 1000.0},
      {"VAL('7e')", 7.0},
      {"VAL(NULL)", nullptr},
      {"INT(-3.7)", -3},
      {"INT(3.7)", 3},
      {"INT(5)", 5},
      {"INT(NULL)", nullptr},
  });
}

TEST(SqlFunctions, EmptyNvlIif) {
  runCases({
      {"EMPTY(NULL)", 1},
      {"EMPTY('')", 1},
      {"EMPTY(' ' || char(9) || char(13) || char(10))", 1},
      {"EMPTY('  x ')", 0},
      {"EMPTY(0)", 1},
      {"EMPTY(0.0)", 1},
      {"EMPTY(0.5)", 0},
      {"EMPTY('2024-01-01')", 0},
      {"NVL(NULL, 'b')", "b"},
      {"NVL('a', 'b')", "a"},
      {"NVL(0, 'b')", 0},
      {"NVL(NULL, NULL)", nullptr},
      {"IIF(1, 'a', 'b')", "a"},
      {"IIF(0, 'a', 'b')", "b"},
      {"IIF(NULL, 'a', 'b')", "b"},
      {"IIF(0.5, 'a', NULL)", "a"},
  });
}

TEST(SqlFunctions, Dates) {
  runCases({
      {"DTOS('2024-03-05')", "20240305"},
      {"DTOS('')", "        "},
      {"DTOS('2024-03-05 10:11:12')", "20240305"},
      {"DTOS('garbage')", nullptr},
      {"DTOS(NULL)", nullptr},
      {"TTOC('2024-03-05 10:11:12', 1)", "20240305101112"},
      {"TTOC('2024-03-05', 1)", "20240305000000"},
      {"TTOC('', 1)", "              "},
      {"YEAR('2024-03-05')", 2024},
      {"MONTH('2024-03-05 10:00:00')", 3},
      {"DAY('2024-03-05')", 5},
      {"YEAR('')", 0},
      {"DAY('')", 0},
      {"YEAR(NULL)", nullptr},
      {"HDATE(2024, 2, 29)", "2024-02-29"},
      {"HDATE(2023, 2, 29)", nullptr},
      {"HDATE(2024, 13, 1)", nullptr},
      {"HDATE(0, 1, 1)", nullptr},
      {"GOMONTH('2024-01-31', 1)", "2024-02-29"},
      {"GOMONTH('2023-01-31', 1)", "2023-02-28"},
      {"GOMONTH('2024-03-31', -1)", "2024-02-29"},
      {"GOMONTH('2024-05-31', 1)", "2024-06-30"},
      {"GOMONTH('2024-12-15', 1)", "2025-01-15"},
      {"GOMONTH('2024-01-15', -13)", "2022-12-15"},
      {"GOMONTH('2024-02-29', 12)", "2025-02-28"},
      {"GOMONTH('', 1)", ""},
      {"GOMONTH('9999-12-01', 1)", ""},
      {"GOMONTH(NULL, 1)", nullptr},
      {"TTOD('2024-03-05 10:11:12')", "2024-03-05"},
      {"TTOD('')", ""},
      {"DTOT('2024-03-05')", "2024-03-05 00:00:00"},
      {"DTOT('')", ""},
      {"DATEADD_DAYS('2024-02-28', 2)", "2024-03-01"},
      {"DATEADD_DAYS('2024-01-01', -1)", "2023-12-31"},
      {"DATEADD_DAYS('2024-01-01 08:30:00', 31)", "2024-02-01 08:30:00"},
      {"DATEADD_DAYS('', 5)", ""},
      {"DATEADD_DAYS('9999-12-31', 1)", nullptr},
      {"DATEDIFF_DAYS('2024-03-01', '2024-02-28')", 2},
      {"DATEDIFF_DAYS('2023-12-31', '2024-01-01')", -1},
      {"DATEDIFF_DAYS('', '2024-01-01')", nullptr},
      {"DATEDIFF_DAYS('2024-01-01', '')", nullptr},
      {"TIMEADD_SECONDS('2024-01-31 23:59:59', 61)", "2024-02-01 00:01:00"},
      {"TIMEADD_SECONDS('', 61)", ""},
      {"TIMEDIFF_SECONDS('2024-01-01 00:00:00', '2023-12-31 23:59:00')", 60},
      {"TIMEDIFF_SECONDS('', '2023-12-31 23:59:00')", nullptr},
  });
}

TEST(SqlFunctions, TtocRefusesOtherForms) {
  Db db;
  EXPECT_THROW(db.column("SELECT TTOC('2024-03-05 10:11:12', 2)"), std::runtime_error);
}

TEST(SqlFunctions, HostcComparesAsIfPaddedWithBlanks) {
  Db db;
  db.exec("CREATE TABLE t(c TEXT COLLATE HOSTC)");
  db.exec("INSERT INTO t VALUES ('ab'), ('ab  '), ('ab!'), ('ab' || char(9)), ('a'), ('abc'), ('č'), ('c')");
  EXPECT_EQ(db.column("SELECT count(*) FROM t WHERE c = 'ab '"), std::vector<std::string>{"INTEGER 2"});
  // A tab sorts before the blanks the shorter text is read with, '!' after them.
  EXPECT_EQ(db.column("SELECT hex(c) FROM t ORDER BY c, rowid"),
            (std::vector<std::string>{"TEXT '61'", "TEXT '616209'", "TEXT '6162'", "TEXT '61622020'",
                                      "TEXT '616221'", "TEXT '616263'", "TEXT '63'", "TEXT 'C48D'"}));
}

TEST(SqlFunctions, CanBeUsedInIndexExpressions) {
  Db db;
  db.exec("CREATE TABLE t(c TEXT, d TEXT, n REAL)");
  db.exec("INSERT INTO t VALUES ('ab ', '2024-01-31', -1.5), (NULL, '', NULL)");
  const char* exprs[] = {
      "PADR(c, 5)", "PADL(c, 5, '0')", "ALLTRIM(c)", "LTRIM(c)", "RTRIM(c)", "TRIM(c)", "STR(n, 8, 2)",
      "STRTRAN(c, 'a', 'b')", "TEXTMINUS(c, c)", "EMPTY(c)", "NVL(c, d)", "IIF(n, c, d)", "HUPPER(c)",
      "HLOWER(c)", "HLEFT(c, 1)", "HRIGHT(c, 1)", "HSUBSTR(c, 2, 1)", "VAL(c)", "INT(n)", "DTOS(d)",
      "TTOC(d, 1)", "YEAR(d)", "MONTH(d)", "DAY(d)", "HDATE(n, n, n)", "GOMONTH(d, 1)", "TTOD(d)", "DTOT(d)",
      "DATEADD_DAYS(d, 1)", "DATEDIFF_DAYS(d, d)", "TIMEADD_SECONDS(d, 1)", "TIMEDIFF_SECONDS(d, d)",
  };
  int i = 0;
  for (const char* e : exprs) {
    SCOPED_TRACE(e);
    EXPECT_NO_THROW(db.exec("CREATE INDEX ix" + std::to_string(i++) + " ON t(" + std::string(e) + ")"));
  }
  EXPECT_EQ(db.column("PRAGMA integrity_check"), std::vector<std::string>{"TEXT 'ok'"});
}
