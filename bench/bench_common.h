// Pieces that the benchmark programs share.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

namespace bench {

// Wall time of one call, in milliseconds.
inline double timeOnce(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A positive whole number from the command line.
inline int numberArg(const char* s) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!end || *end || v <= 0) throw std::runtime_error(std::string("not a positive number: ") + s);
  return static_cast<int>(v);
}

// The options of a benchmark over a month of job orders.
struct RunOptions {
  int orders = 0;     // job orders
  int items = 0;      // items per job order
  int reps = 1;       // runs of each side, the best one counts
  bool keep = false;  // keep the temporary folder
};

// Options "--name N" (positive whole numbers) into the fields the table
// names, and --keep; the fields hold their defaults. Anything else is refused.
inline void parseNumberOptions(int argc, char** argv, std::initializer_list<std::pair<const char*, int*>> numbers,
                               bool& keep) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--keep") {
      keep = true;
      continue;
    }
    int* field = nullptr;
    for (const auto& [name, target] : numbers)
      if (a == name) field = target;
    if (!field) throw std::runtime_error("unknown option " + a);
    if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
    *field = numberArg(argv[++i]);
  }
}

// --orders N, --items N, --reps N, --keep over the given defaults.
inline RunOptions parseRunOptions(int argc, char** argv, RunOptions o) {
  parseNumberOptions(argc, argv, {{"--orders", &o.orders}, {"--items", &o.items}, {"--reps", &o.reps}}, o.keep);
  return o;
}

// Runs SQL on a raw connection; a failure throws with SQLite's text and the SQL.
inline void rawExec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + m + " in " + sql);
  }
}

// Prepares a statement on a raw connection; a failure throws with SQLite's text and the SQL.
inline sqlite3_stmt* rawPrepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db) + " in " + sql);
  return st;
}

// Steps a statement to its end, reading every column of every row as its
// kind (texts copied out, as a caller would); answers the rows and adds what
// was read to `sink`, so that the reads are not optimised away.
inline std::size_t readAllRows(sqlite3* db, sqlite3_stmt* st, std::size_t& sink) {
  std::size_t rows = 0;
  const int n = sqlite3_column_count(st);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++rows;
    for (int i = 0; i < n; ++i) {
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER: sink += static_cast<std::size_t>(sqlite3_column_int64(st, i) & 1); break;
        case SQLITE_FLOAT: sink += sqlite3_column_double(st, i) > 0 ? 1 : 0; break;
        case SQLITE_TEXT: {
          std::string s(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                        static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
          sink += s.size();
          break;
        }
        default: break;
      }
    }
  }
  if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  return rows;
}

// A statement of a raw side, stepped row by row.
class Query {
 public:
  Query(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Query() { sqlite3_finalize(st_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query& bind(int i, const std::string& text) {
    sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& bind(int i, long long n) {
    sqlite3_bind_int64(st_, i, n);
    return *this;
  }
  bool next() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    return false;
  }
  // Text without the blanks that pad it.
  std::string text(int i) const {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    std::string s = t ? t : "";
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  }
  double number(int i) const { return sqlite3_column_double(st_, i); }
  long long integer(int i) const { return sqlite3_column_int64(st_, i); }
  bool null(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// The whole content of a file.
inline std::string readFile(const std::filesystem::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + file.string());
  std::string s;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

}  // namespace bench
