// Pieces that the benchmark programs share.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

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

// --orders N, --items N, --reps N, --keep over the given defaults.
inline RunOptions parseRunOptions(int argc, char** argv, RunOptions o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--orders") o.orders = numberArg(next());
    else if (a == "--items") o.items = numberArg(next());
    else if (a == "--reps") o.reps = numberArg(next());
    else if (a == "--keep") o.keep = true;
    else throw std::runtime_error("unknown option " + a);
  }
  return o;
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

}  // namespace bench
