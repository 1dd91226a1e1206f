// The form the six files share: the value formatter, the column tables, the
// file names and the two writers (the whole text of a file at once, and the
// Positions file line by line).
#include <cmath>
#include <cstdio>

#include "host/db/error.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/db/value_text.h"
#include "host/platform/new_file.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "reports/veact/veact_020.h"

namespace reports::veact {

namespace fn = host::db::fn;
using host::db::Type;

namespace {

[[noreturn]] void mismatch(const Value& value, std::string_view code) {
  throw host::db::Error(host::db::err::kTypeMismatch, "Data type mismatch: a value of type " +
                                                         std::string(1, host::db::typeLetter(value.type())) +
                                                         " under the format code " + std::string(code));
}

bool isDateKind(const Value& v) { return v.type() == Type::Date || v.type() == Type::DateTime; }

std::string two(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string isoDate(host::db::Date d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return buf;
}

// The text of C: trimmed, backslashes doubled, CR LF as the two characters
// \ and n, every other character of code 31 or below and every double quote
// dropped.
std::string cText(std::string_view text) {
  const std::string t = fn::allTrim(text);
  std::string out;
  out.reserve(t.size() + 2);
  for (std::size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else if (c > 31 && c != '"') {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string numberText(const Value& number, char point) {
  std::string s;
  if (number.type() == Type::Integer) {
    s = std::to_string(number.integer());
  } else if (number.type() == Type::Money) {
    const std::int64_t units = number.money().units();
    const std::uint64_t a = units < 0 ? static_cast<std::uint64_t>(-(units + 1)) + 1 : static_cast<std::uint64_t>(units);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", units < 0 ? "-" : "", static_cast<unsigned long long>(a / 10000),
                  static_cast<unsigned long long>(a % 10000));
    s = buf;
  } else {
    const double x = number.number();
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", host::db::fewestDecimals(number), x);
    s = buf;
  }
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  for (char& c : s)
    if (c == '.') c = point;
  return s;
}

std::string value2string(const Value& value, std::string_view code, char point) {
  Value v = value;
  if (!code.empty() && code[0] == 'N' && v.isText()) {
    std::string t = v.text();
    for (char& c : t)
      if (c == ',' || c == '.') c = '.';
    v = Value(fn::val(t));
  }
  if (code == "C1") {
    if (!v.isText()) mismatch(value, code);
    return fn::allTrim(v.text());
  }
  if (code == "C") {
    std::string t;
    if (v.isNumeric()) t = v.number() == 0 ? std::string() : numberText(v, point);
    else if (v.isText()) t = v.text();
    else mismatch(value, code);
    t = cText(t);
    return t.empty() ? t : "\"" + t + "\"";
  }
  if (code == "N1" || code == "N") {
    if (!v.isNumeric()) mismatch(value, code);
    if (code == "N1" && v.number() == 0) return {};
    return numberText(v, point);
  }
  if (code == "L") {
    if (v.type() != Type::Logical) mismatch(value, code);
    return v.logical() ? "true" : "false";
  }
  if (code == "D") {
    if (!isDateKind(v)) mismatch(value, code);
    if (v.type() == Type::Date ? v.date().isEmpty() : v.dateTime().isEmpty()) return {};
    return isoDate(v.date());
  }
  if (code == "T") {
    if (!isDateKind(v)) mismatch(value, code);
    const DateTime t = v.dateTime();
    if (t.isEmpty()) return {};
    return isoDate(t.date()) + "T" + two(t.hour()) + ":" + two(t.minute()) + ":" + two(t.second());
  }
  return {};
}

std::string veact_020::value2string(const Value& value, std::string_view code) const {
  return reports::veact::value2string(value, code, host::currentFormats().point);
}

// ---- rows and contact sets ----

const Value& Row::operator[](std::string_view field) const {
  for (const auto& [name, at] : positions_)
    if (name == field) return cursor_.get(at);
  const int at = cursor_.layout().require(field);
  positions_.emplace_back(std::string(field), static_cast<std::size_t>(at));
  return cursor_.get(static_cast<std::size_t>(at));
}

const std::string* Kontakt::member(std::string_view name) const {
  const std::string n = host::db::lowerName(name);
  if (n == "tel_p") return &tel_p;
  if (n == "tel_s") return &tel_s;
  if (n == "mob_p") return &mob_p;
  if (n == "mob_s") return &mob_s;
  if (n == "mail_p") return &mail_p;
  if (n == "mail_s") return &mail_s;
  if (n == "fax") return &fax;
  return nullptr;
}

// ---- column tables ----

ColumnTable& veact_020::table(const std::string& name) {
  const std::string n = host::db::lowerName(name);
  if (n == "azakstru") return aZakStru;
  if (n == "avozstru") return aVozStru;
  if (n == "apneustru") return aPneuStru;
  if (n == "afakstru") return aFakStru;
  if (n == "afakpolstru") return aFakPolStru;
  if (n == "aplanstru") return aPlanStru;
  throw host::db::Error(host::db::err::kVariableNotFound, "Variable '" + name + "' is not found");
}

namespace {

int& countOf(veact_020& job, const std::string& name) {
  const std::string n = host::db::lowerName(name);
  if (n == "azakstru") return job.nZakStru;
  if (n == "avozstru") return job.nVozStru;
  if (n == "apneustru") return job.nPneuStru;
  if (n == "afakstru") return job.nFakStru;
  if (n == "afakpolstru") return job.nFakPolStru;
  return job.nPlanStru;
}

}  // namespace

void veact_020::add_stru_tect(const std::string& header, Value fixed, const std::string& code) {
  table(cNameStru).push_back({header, std::move(fixed), code, false});
  countOf(*this, cNameStru) = static_cast<int>(table(cNameStru).size());
}

void veact_020::add_stru_tect(const std::string& header, const std::string& reference, const std::string& code,
                              bool evaluate) {
  if (!evaluate) return add_stru_tect(header, Value(reference), code);
  // The record sources' placeholders: %1 the file's cursor, %2 the second source.
  std::string source = reference;
  if (!cPredfix.empty()) source = fn::strTran(source, "%1", cPredfix);
  if (!cPredfix2.empty()) source = fn::strTran(source, "%2", cPredfix2);
  table(cNameStru).push_back({header, source, code, true});
  countOf(*this, cNameStru) = static_cast<int>(table(cNameStru).size());
}

void veact_020::add_stru_tect(const std::string& header, Expression expression, const std::string& code) {
  table(cNameStru).push_back({header, std::move(expression), code, true});
  countOf(*this, cNameStru) = static_cast<int>(table(cNameStru).size());
}

// ---- writers ----

// For each column, the position of the cursor field it refers to; -1 for
// the others. A reference that names neither the cursor nor a member of the
// contact set (the Customers file's second source, oKontakt) is an error.
std::vector<int> veact_020::bind(const ColumnTable& columns, const host::db::WorkArea& cursor) const {
  std::vector<int> fields;
  for (const auto& c : columns) {
    int at = -1;
    if (c.evaluate && std::holds_alternative<std::string>(c.source)) {
      const std::string& ref = std::get<std::string>(c.source);
      const auto dot = ref.find('.');
      const std::string source = host::db::lowerName(ref.substr(0, dot == std::string::npos ? 0 : dot));
      const std::string member = dot == std::string::npos ? ref : ref.substr(dot + 1);
      if (source == host::db::lowerName(cursor.alias())) {
        at = cursor.layout().require(member);
      } else if (source != "okontakt" || !oKontakt.member(member)) {
        throw host::db::Error(host::db::err::kVariableNotFound, "Variable '" + ref + "' is not found");
      }
    }
    fields.push_back(at);
  }
  return fields;
}

std::string veact_020::renderLine(const ColumnTable& columns, const Row& row, const std::vector<int>& fields) const {
  const char point = host::currentFormats().point;
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    if (i) line += cOddelovac;
    if (!c.evaluate) {
      line += reports::veact::value2string(std::get<Value>(c.source), c.code, point);
    } else if (fields[i] >= 0) {
      line += reports::veact::value2string(row.cursor().get(static_cast<std::size_t>(fields[i])), c.code, point);
    } else if (std::holds_alternative<Expression>(c.source)) {
      line += reports::veact::value2string(std::get<Expression>(c.source)(row), c.code, point);
    } else {
      const std::string& ref = std::get<std::string>(c.source);
      line += reports::veact::value2string(Value(*oKontakt.member(ref.substr(ref.find('.') + 1))), c.code, point);
    }
  }
  return line;
}

namespace {

std::string headerLine(const ColumnTable& columns, const std::string& separator) {
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? separator : "") + fn::allTrim(columns[i].header);
  return line;
}

[[noreturn]] void nameTaken(const std::string& file) {
  host::raise(1102, "Soubor " + file + " ve složce čeká na převzetí a nebyl přepsán; soubor tohoto běhu se nevytvořil");
}

}  // namespace

std::unique_ptr<host::platform::NewFile> veact_020::createFile(const std::string& path) {
  return std::make_unique<host::platform::NewFile>(path);
}

void veact_020::writeWholeText(const char* kind, std::string& property, const ColumnTable& columns,
                               const char* cursor, const std::function<bool(const Row&)>& perRow) {
  property = fileName(kind);
  auto& wa = host::host().session().area(cursor);
  const auto fields = bind(columns, wa);
  Row row(wa);
  // Texts inside the program are UTF-8 already: the whole text is the file.
  std::string text = headerLine(columns, cOddelovac);
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    if (perRow && !perRow(row)) continue;
    text += "\r\n";
    text += renderLine(columns, row, fields);
  }
  auto out = createFile(property);
  out->write(text);
  if (!out->commit()) nameTaken(property);
  written_.insert(property);
}

void veact_020::writeLines(const char* kind, std::string& property, const ColumnTable& columns, const char* cursor) {
  property = fileName(kind);
  auto& wa = host::host().session().area(cursor);
  const auto fields = bind(columns, wa);
  Row row(wa);
  // A file that cannot be made fails the run: its error goes up.
  auto out = createFile(property);
  // Each line goes out as it is rendered (through a buffer of a few pages).
  constexpr std::size_t kBuffer = 64 * 1024;
  std::string pending = headerLine(columns, cOddelovac) + "\r\n";
  for (wa.goTop(); !wa.eof(); wa.skip()) {
    pending += renderLine(columns, row, fields);
    pending += "\r\n";
    if (pending.size() >= kBuffer) {
      out->write(pending);
      pending.clear();
    }
  }
  out->write(pending);
  if (!out->commit()) nameTaken(property);
  written_.insert(property);
}

}  // namespace reports::veact
