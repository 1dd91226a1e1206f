#include "host/db/sqlfuncs.h"

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <string_view>

#include "host/db/error.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"

namespace host::db {

namespace {

using SqlFn = void (*)(sqlite3_context*, int, sqlite3_value**);

std::string_view text(sqlite3_value* v) {
  auto p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  int n = sqlite3_value_bytes(v);
  return p ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
}

std::int64_t count(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_value_int64(v);
  return fn::countOf(sqlite3_value_double(v));
}

std::int64_t maxLength(sqlite3_context* ctx) {
  return sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
}

// False (and the error set) when n characters could not be a result.
bool fits(sqlite3_context* ctx, std::int64_t n) {
  if (n <= maxLength(ctx)) return true;
  sqlite3_result_error_toobig(ctx);
  return false;
}

void resultText(sqlite3_context* ctx, const std::string& s) {
  if (static_cast<std::int64_t>(s.size()) > maxLength(ctx)) {
    sqlite3_result_error_toobig(ctx);
    return;
  }
  sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Wraps a function so that a NULL among its arguments gives NULL.
template <SqlFn F>
void nullsOut(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  }
  F(ctx, argc, argv);
}

// ---- text ----

void padr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto n = count(argv[1]);
  if (!fits(ctx, n)) return;
  resultText(ctx, fn::padR(text(argv[0]), n, argc > 2 ? text(argv[2]) : " "));
}

void padl(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto n = count(argv[1]);
  if (!fits(ctx, n)) return;
  resultText(ctx, fn::padL(text(argv[0]), n, argc > 2 ? text(argv[2]) : " "));
}

void alltrim(sqlite3_context* ctx, int, sqlite3_value** argv) { resultText(ctx, fn::allTrim(text(argv[0]))); }
void ltrim(sqlite3_context* ctx, int, sqlite3_value** argv) { resultText(ctx, fn::lTrim(text(argv[0]))); }
void rtrim(sqlite3_context* ctx, int, sqlite3_value** argv) { resultText(ctx, fn::rTrim(text(argv[0]))); }

void strFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::int64_t w = argc > 1 ? count(argv[1]) : 10;
  std::int64_t d = argc > 2 ? count(argv[2]) : 0;
  if (!fits(ctx, w)) return;
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
    resultText(ctx, fn::str(static_cast<std::int64_t>(sqlite3_value_int64(argv[0])), w, d));
  else
    resultText(ctx, fn::str(sqlite3_value_double(argv[0]), w, d));
}

void strtran(sqlite3_context* ctx, int, sqlite3_value** argv) {
  resultText(ctx, fn::strTran(text(argv[0]), text(argv[1]), text(argv[2])));
}

void textminus(sqlite3_context* ctx, int, sqlite3_value** argv) {
  resultText(ctx, fn::textMinus(text(argv[0]), text(argv[1])));
}

void hupper(sqlite3_context* ctx, int, sqlite3_value** argv) { resultText(ctx, fn::upper(text(argv[0]))); }
void hlower(sqlite3_context* ctx, int, sqlite3_value** argv) { resultText(ctx, fn::lower(text(argv[0]))); }

void hleft(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto n = count(argv[1]);
  resultText(ctx, fn::left(text(argv[0]), n));
}

void hright(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto n = count(argv[1]);
  resultText(ctx, fn::right(text(argv[0]), n));
}

void hsubstr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto start = count(argv[1]);
  std::optional<std::int64_t> len;
  if (argc > 2) len = count(argv[2]);
  resultText(ctx, fn::substr(text(argv[0]), start, len));
}

void val(sqlite3_context* ctx, int, sqlite3_value** argv) { sqlite3_result_double(ctx, fn::val(text(argv[0]))); }

void bintocFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto r = fn::bintoc(count(argv[0]));
  if (!r) sqlite3_result_error(ctx, "BINTOC: the number does not fit in four bytes", -1);
  else resultText(ctx, *r);
}

void intFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    return;
  }
  double t = std::trunc(sqlite3_value_double(argv[0]));
  if (t >= -9.2e18 && t <= 9.2e18) sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(t));
  else sqlite3_result_double(ctx, t);
}

// ---- logic ----

bool truthy(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: return sqlite3_value_int64(v) != 0;
    default: return sqlite3_value_double(v) != 0.0;
  }
}

void empty(sqlite3_context* ctx, int, sqlite3_value** argv) {
  bool e = true;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: e = true; break;
    case SQLITE_INTEGER: e = sqlite3_value_int64(argv[0]) == 0; break;
    case SQLITE_FLOAT: e = sqlite3_value_double(argv[0]) == 0.0; break;
    case SQLITE_TEXT: e = fn::emptyText(text(argv[0])); break;
    default: e = sqlite3_value_bytes(argv[0]) == 0; break;
  }
  sqlite3_result_int(ctx, e ? 1 : 0);
}

void nvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

void iif(sqlite3_context* ctx, int, sqlite3_value** argv) { sqlite3_result_value(ctx, truthy(argv[0]) ? argv[1] : argv[2]); }

// ---- dates ----

void resultDate(sqlite3_context* ctx, std::optional<Date> d) {
  if (!d) sqlite3_result_null(ctx);
  else resultText(ctx, d->iso());
}

void resultDateTime(sqlite3_context* ctx, std::optional<DateTime> t) {
  if (!t) sqlite3_result_null(ctx);
  else resultText(ctx, t->iso());
}

void dtos(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto d = fn::parseDate(text(argv[0]));
  if (!d) sqlite3_result_null(ctx);
  else resultText(ctx, d->dtos());
}

void ttoc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (count(argv[1]) != 1) {
    sqlite3_result_error(ctx, "TTOC: only the form TTOC(t,1) is supported", -1);
    return;
  }
  auto t = fn::parseDateTime(text(argv[0]));
  if (!t) sqlite3_result_null(ctx);
  else resultText(ctx, fn::ttocCompact(*t));
}

template <int (Date::*Part)() const>
void datePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto d = fn::parseDate(text(argv[0]));
  if (!d) sqlite3_result_null(ctx);
  else sqlite3_result_int(ctx, ((*d).*Part)());  // 0 for the empty date
}

void hdate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  resultDate(ctx, fn::makeDate(count(argv[0]), count(argv[1]), count(argv[2])));
}

void gomonth(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto d = fn::parseDate(text(argv[0]));
  if (!d) sqlite3_result_null(ctx);
  else resultDate(ctx, fn::goMonth(*d, count(argv[1])));
}

void ttod(sqlite3_context* ctx, int, sqlite3_value** argv) { resultDate(ctx, fn::parseDate(text(argv[0]))); }
void dtot(sqlite3_context* ctx, int, sqlite3_value** argv) { resultDateTime(ctx, fn::parseDateTime(text(argv[0]))); }

void dateaddDays(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto s = text(argv[0]);
  auto n = count(argv[1]);
  if (fn::looksLikeDateTime(s)) {
    auto t = fn::parseDateTime(s);
    constexpr std::int64_t kLimit = 4000000;  // days, more than the whole calendar
    if (!t || n > kLimit || n < -kLimit) sqlite3_result_null(ctx);
    else resultDateTime(ctx, fn::addSeconds(*t, n * 86400));
    return;
  }
  auto d = fn::parseDate(s);
  if (!d) sqlite3_result_null(ctx);
  else resultDate(ctx, fn::addDays(*d, n));
}

void datediffDays(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto x = fn::parseDate(text(argv[0])), y = fn::parseDate(text(argv[1]));
  if (!x || !y || x->isEmpty() || y->isEmpty()) sqlite3_result_null(ctx);
  else sqlite3_result_int64(ctx, *x - *y);
}

void timeaddSeconds(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto t = fn::parseDateTime(text(argv[0]));
  if (!t) sqlite3_result_null(ctx);
  else resultDateTime(ctx, fn::addSeconds(*t, count(argv[1])));
}

void timediffSeconds(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto x = fn::parseDateTime(text(argv[0])), y = fn::parseDateTime(text(argv[1]));
  if (!x || !y || x->isEmpty() || y->isEmpty()) sqlite3_result_null(ctx);
  else sqlite3_result_int64(ctx, x->seconds() - y->seconds());
}

int hostc(void*, int n1, const void* p1, int n2, const void* p2) {
  return comparePadded(std::string_view(static_cast<const char*>(p1), static_cast<std::size_t>(n1)),
                       std::string_view(static_cast<const char*>(p2), static_cast<std::size_t>(n2)));
}

struct Def {
  const char* name;
  int nArg;
  SqlFn fn;
};

const Def kFunctions[] = {
    {"PADR", 2, nullsOut<padr>},
    {"PADR", 3, nullsOut<padr>},
    {"PADL", 2, nullsOut<padl>},
    {"PADL", 3, nullsOut<padl>},
    {"ALLTRIM", 1, nullsOut<alltrim>},
    {"LTRIM", 1, nullsOut<ltrim>},
    {"RTRIM", 1, nullsOut<rtrim>},
    {"TRIM", 1, nullsOut<rtrim>},
    {"STR", 1, nullsOut<strFn>},
    {"STR", 2, nullsOut<strFn>},
    {"STR", 3, nullsOut<strFn>},
    {"STRTRAN", 3, nullsOut<strtran>},
    {"TEXTMINUS", 2, nullsOut<textminus>},
    {"EMPTY", 1, empty},
    {"NVL", 2, nvl},
    {"IIF", 3, iif},
    {"HUPPER", 1, nullsOut<hupper>},
    {"HLOWER", 1, nullsOut<hlower>},
    {"HLEFT", 2, nullsOut<hleft>},
    {"HRIGHT", 2, nullsOut<hright>},
    {"HSUBSTR", 2, nullsOut<hsubstr>},
    {"HSUBSTR", 3, nullsOut<hsubstr>},
    {"VAL", 1, nullsOut<val>},
    {"INT", 1, nullsOut<intFn>},
    {"BINTOC", 1, nullsOut<bintocFn>},
    {"DTOS", 1, nullsOut<dtos>},
    {"TTOC", 2, nullsOut<ttoc>},
    {"YEAR", 1, nullsOut<datePart<&Date::year>>},
    {"MONTH", 1, nullsOut<datePart<&Date::month>>},
    {"DAY", 1, nullsOut<datePart<&Date::day>>},
    {"HDATE", 3, nullsOut<hdate>},
    {"GOMONTH", 2, nullsOut<gomonth>},
    {"TTOD", 1, nullsOut<ttod>},
    {"DTOT", 1, nullsOut<dtot>},
    {"DATEADD_DAYS", 2, nullsOut<dateaddDays>},
    {"DATEDIFF_DAYS", 2, nullsOut<datediffDays>},
    {"TIMEADD_SECONDS", 2, nullsOut<timeaddSeconds>},
    {"TIMEDIFF_SECONDS", 2, nullsOut<timediffSeconds>},
};

}  // namespace

void registerHostFunctions(sqlite3* db) {
  auto fail = [db](const std::string& what) {
    throw Error(err::kStorage, "Cannot register " + what + ": " + sqlite3_errmsg(db));
  };
  if (sqlite3_create_collation_v2(db, "HOSTC", SQLITE_UTF8, nullptr, hostc, nullptr) != SQLITE_OK)
    fail("collation HOSTC");
  constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  for (const auto& f : kFunctions) {
    if (sqlite3_create_function_v2(db, f.name, f.nArg, flags, nullptr, f.fn, nullptr, nullptr, nullptr) != SQLITE_OK)
      fail(std::string("function ") + f.name);
  }
}

}  // namespace host::db
