/*
 * Builds table layouts field by field, finds fields and tags by name, makes values fit their
 * fields, and turns a layout into text and back. The one-letter builders all pass through field(),
 * which appends the field and enters its name in a hash index; the modifiers then change the last
 * field, so they must follow the builder they belong to. fit() holds the full rules for values,
 * and fitInPlace() is a shortcut that falls back to it when a value is not ready as it stands.
 * serialize() and parse() must change together, since parse() counts on the exact order of the
 * parts in a line, and equality compares the serialized text.
 */
#include "host/db/layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "host/db/error.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"

namespace host::db {

namespace {

Field make(std::string name, FieldType t, int w, int d) {
  Field f;
  f.name = std::move(name);
  f.type = t;
  f.width = w;
  f.decimals = d;
  return f;
}

// Never returns, so the checks in fit() can call it and go on without an else.
[[noreturn]] void mismatch(const Field& f, const Value& v) {
  throw Error(err::kTypeMismatch, "Data type mismatch: field " + upperName(f.name) + " (" +
                                      std::string(1, static_cast<char>(f.type)) + ") cannot hold a value of type " +
                                      std::string(1, typeLetter(v.type())));
}

double pow10(int n) { return fn::pow10(n); }

double roundTo(double x, int decimals) { return fn::round(x, decimals); }

// Escapes a text for the serialized layout: backslash, newline and tab.
std::string esc(std::string_view s) {
  std::string r;
  for (char c : s) {
    if (c == '\\') r += "\\\\";
    else if (c == '\n') r += "\\n";
    else if (c == '\t') r += "\\t";
    else r += c;
  }
  return r;
}

// Undoes esc(). A backslash before any character other than n or t gives that character, which is
// how a doubled backslash becomes one; a lone backslash at the very end stays.
std::string unesc(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      r += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      r += s[i];
    }
  }
  return r;
}

// Cuts at the raw tabs first and unescapes each part afterwards, so an escaped tab inside a name
// or expression does not split it.
std::vector<std::string> splitTabs(std::string_view line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Runs one step past the last character so that the final part is pushed too. Even an empty line
  // gives one empty part, so parts[0] exists in every result.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == '\t') {
      parts.push_back(unesc(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

Layout& Layout::field(Field f) {
  if (indexOf(f.name) >= 0) throw Error(err::kSyntax, "Field name " + upperName(f.name) + " is duplicated");
  fields_.push_back(std::move(f));
  // Must come after the push, because indexName() reads the name from fields_.
  indexName(fields_.size() - 1);
  return *this;
}

// Linear probing over a table whose size is a power of two, so that the mask can stand in for a
// modulo.
void Layout::indexName(std::size_t position) {
  auto put = [&](std::size_t i) {
    const std::size_t mask = names_.size() - 1;
    std::size_t at = nameHash(fields_[i].name) & mask;
    while (names_[at] != 0) at = (at + 1) & mask;
    names_[at] = static_cast<std::uint32_t>(i + 1);
  };
  // Keeping at least half the slots empty guarantees that each probe meets an empty slot and ends.
  // The first field makes 32 slots, which serve 16 fields; the 17th asks for 34 and the table
  // grows to 64.
  if ((position + 1) * 2 > names_.size()) {
    // Grown: the names before it go in again.
    std::size_t size = 32;
    while (size < (position + 1) * 2) size *= 2;
    names_.assign(size, 0);
    // Stops before the new position, which the common put() below enters.
    for (std::size_t i = 0; i < position; ++i) put(i);
  }
  put(position);
}

Layout& Layout::C(std::string name, int width) { return field(make(std::move(name), FieldType::Char, width, 0)); }
Layout& Layout::N(std::string name, int width, int decimals) {
  return field(make(std::move(name), FieldType::Numeric, width, decimals));
}
Layout& Layout::I(std::string name) { return field(make(std::move(name), FieldType::Integer, 4, 0)); }
Layout& Layout::Y(std::string name) { return field(make(std::move(name), FieldType::Money, 8, 4)); }
Layout& Layout::D(std::string name) { return field(make(std::move(name), FieldType::Date, 8, 0)); }
Layout& Layout::T(std::string name) { return field(make(std::move(name), FieldType::DateTime, 8, 0)); }
Layout& Layout::L(std::string name) { return field(make(std::move(name), FieldType::Logical, 1, 0)); }
Layout& Layout::M(std::string name) { return field(make(std::move(name), FieldType::Memo, 4, 0)); }

// Like the other modifiers it needs a field to be there already, as back() on an empty vector is
// undefined.
Layout& Layout::null() {
  fields_.back().nullable = true;
  return *this;
}

Layout& Layout::autoinc(std::int64_t next, std::int64_t step) {
  auto& f = fields_.back();
  if (f.type != FieldType::Integer) throw Error(err::kSyntax, "Only an integer field can be autoincremented");
  f.autoinc = true;
  f.autoincNext = next;
  // A step of 0 would give the same number again and again, so it counts as 1.
  f.autoincStep = step == 0 ? 1 : step;
  return *this;
}

Layout& Layout::defaultValue(Value v) {
  auto& f = fields_.back();
  f.deflt.kind = DefaultValue::Kind::Constant;
  // The constant is fitted now, against the field as it stands at this moment: "ab" for a C field
  // of width 5 is kept with three blanks after it, and a null default is refused unless null() was
  // called first.
  f.deflt.constant = fit(fields_.size() - 1, v);
  return *this;
}

Layout& Layout::defaultNow() {
  fields_.back().deflt.kind = DefaultValue::Kind::Now;
  return *this;
}

Layout& Layout::defaultToday() {
  fields_.back().deflt.kind = DefaultValue::Kind::Today;
  return *this;
}

Layout& Layout::defaultUser() {
  fields_.back().deflt.kind = DefaultValue::Kind::User;
  return *this;
}

int Layout::width(std::string_view name) const { return fields_[static_cast<std::size_t>(require(name))].width; }

// The expression is kept as text and is not checked here against the fields.
Layout& Layout::tag(std::string name, std::string expr) {
  if (tagIndex(name) >= 0) throw Error(err::kSyntax, "Tag name " + upperName(name) + " is duplicated");
  tags_.push_back({std::move(name), std::move(expr)});
  return *this;
}

int Layout::indexOf(std::string_view name) const {
  // Without this the mask would wrap round to a huge number and the probe would read outside the
  // empty vector.
  if (names_.empty()) return -1;
  const std::size_t mask = names_.size() - 1;
  // Fields are only added, never removed, so the first empty slot proves that the name is missing.
  // A slot holds the position plus 1, hence the - 1.
  for (std::size_t at = nameHash(name) & mask; names_[at] != 0; at = (at + 1) & mask)
    if (sameName(fields_[names_[at] - 1].name, name)) return static_cast<int>(names_[at] - 1);
  return -1;
}

int Layout::require(std::string_view name) const {
  int i = indexOf(name);
  if (i < 0) throw Error(err::kVariableNotFound, "Variable '" + upperName(name) + "' is not found");
  return i;
}

int Layout::tagIndex(std::string_view name) const {
  // Tags have no hash index; each lookup walks the list and compares lower-case names.
  auto want = lowerName(name);
  for (std::size_t i = 0; i < tags_.size(); ++i)
    if (lowerName(tags_[i].name) == want) return static_cast<int>(i);
  return -1;
}

Value Layout::blank(std::size_t i) const {
  const auto& f = fields_[i];
  switch (f.type) {
    case FieldType::Char: return Value(std::string(static_cast<std::size_t>(f.width), ' '));
    case FieldType::Numeric: return Value(0.0);
    case FieldType::Integer: return Value(0);
    case FieldType::Money: return Value(Money());
    case FieldType::Date: return Value(Date());
    case FieldType::DateTime: return Value(DateTime());
    case FieldType::Logical: return Value(false);
    case FieldType::Memo: return Value::memo("");
  }
  return {};
}

std::vector<Value> Layout::blankRow() const {
  std::vector<Value> row;
  row.reserve(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i) row.push_back(blank(i));
  return row;
}

namespace {

// A number rounded to a numeric field's decimals; Error 39 when it does not fit the width.
double fitNumber(const Field& f, double x, const Value& v) {
  // Rounds before the width is checked, since rounding can add a digit: 99.96 in a field of width
  // 4 with 1 decimal becomes 100.0, which reaches the limit of 100 and is refused.
  double d = roundTo(x, f.decimals);
  // Digits that fit: width less the point and the decimals.
  int intDigits = f.width - (f.decimals > 0 ? f.decimals + 1 : 0);
  double limit = pow10(intDigits);
  // With width 5 and 2 decimals the limit is 100 for positive numbers but 10 for negative ones:
  // 99.99 and -9.99 both fill five places, while -10 no longer fits.
  if (d < 0) limit /= 10.0;  // the sign takes a place
  if (std::fabs(d) >= limit)
    throw Error(err::kNumericOverflow, "Numeric overflow: " + v.toString() + " does not fit field " + upperName(f.name));
  return d;
}

// Whether a text has exactly `width` characters, without counting them when
// it is plain ASCII.
bool hasWidth(const std::string& t, std::size_t width) {
  // A character takes at least one byte, so fewer bytes than the width can never be enough.
  if (t.size() < width) return false;
  // Eight bytes at a time: whether any byte has its high bit set.
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    std::uint64_t w;
    // Copying the bytes avoids a misaligned read through a cast pointer.
    std::memcpy(&w, t.data() + i, 8);
    high |= w;
  }
  // The bytes left over go into the lowest byte of the same word, where the mask below tests them
  // as well.
  for (; i < t.size(); ++i) high |= static_cast<unsigned char>(t[i]);
  return (high & 0x8080808080808080ull) == 0 ? t.size() == width : charCount(t) == width;
}

}  // namespace

Value Layout::fit(std::size_t i, const Value& v) const {
  const auto& f = fields_[i];
  // Null is settled before the types, so the cases below need not expect it.
  if (v.isNull()) {
    if (!f.nullable)
      throw Error(err::kNullNotAllowed, "Field " + upperName(f.name) + " does not accept null values");
    return v;
  }
  switch (f.type) {
    case FieldType::Char:
      if (!v.isText()) mismatch(f, v);
      return Value(padRight(v.text(), static_cast<std::size_t>(f.width)));
    case FieldType::Memo:
      if (!v.isText()) mismatch(f, v);
      return Value::memo(v.text());
    case FieldType::Numeric:
      if (!v.isNumeric()) mismatch(f, v);
      return Value(fitNumber(f, v.number(), v));
    case FieldType::Integer: {
      if (!v.isNumeric()) mismatch(f, v);
      std::int64_t n = v.integer();
      // A Value can carry 64 bits but the field holds 32, so 2147483648 is refused while
      // 2147483647 passes.
      if (n > INT32_MAX || n < INT32_MIN)
        throw Error(err::kNumericOverflow,
                    "Numeric overflow: " + v.toString() + " does not fit field " + upperName(f.name));
      return Value(n);
    }
    case FieldType::Money:
      if (!v.isNumeric()) mismatch(f, v);
      return Value(v.money());
    case FieldType::Date:
      // Dates and date-times are accepted for each other's fields and converted.
      if (v.type() != Type::Date && v.type() != Type::DateTime) mismatch(f, v);
      return Value(v.date());
    case FieldType::DateTime:
      if (v.type() != Type::Date && v.type() != Type::DateTime) mismatch(f, v);
      return Value(v.dateTime());
    case FieldType::Logical:
      if (v.type() != Type::Logical) mismatch(f, v);
      return v;
  }
  return v;
}

// Stricter than fit(), which converts: an Integer value for a Numeric field, or a Text for a Memo,
// is false here though fit() accepts it.
bool Layout::ofKind(std::size_t i, const Value& v) const {
  const auto& f = fields_[i];
  switch (v.type()) {
    case Type::Null: return f.nullable;
    case Type::Text: return f.type == FieldType::Char;
    case Type::Memo: return f.type == FieldType::Memo;
    case Type::Number: return f.type == FieldType::Numeric;
    case Type::Integer: return f.type == FieldType::Integer;
    case Type::Money: return f.type == FieldType::Money;
    case Type::Date: return f.type == FieldType::Date;
    case Type::DateTime: return f.type == FieldType::DateTime;
    case Type::Logical: return f.type == FieldType::Logical;
    case Type::Object: return false;
  }
  return false;
}

// Returns early, with no copy made, when the value already has the field's own type and size. Each
// break leads to fit(), which converts or throws; nulls take that way too, because their type
// matches no case. When fit() throws, the value is left unchanged.
void Layout::fitInPlace(std::size_t i, Value& v) const {
  const auto& f = fields_[i];
  switch (f.type) {
    case FieldType::Char:
      if (v.type() == Type::Text && hasWidth(v.text(), static_cast<std::size_t>(f.width))) return;
      break;
    case FieldType::Memo:
      if (v.type() == Type::Memo) return;
      break;
    case FieldType::Integer:
      // A number out of range must not return here, so that fit() can raise the overflow error.
      if (v.type() == Type::Integer && v.integer() <= INT32_MAX && v.integer() >= INT32_MIN) return;
      break;
    case FieldType::Money:
      if (v.type() == Type::Money) return;
      break;
    case FieldType::Date:
      if (v.type() == Type::Date) return;
      break;
    case FieldType::DateTime:
      if (v.type() == Type::DateTime) return;
      break;
    case FieldType::Logical:
      if (v.type() == Type::Logical) return;
      break;
    case FieldType::Numeric:
      if (v.type() == Type::Number) {
        const double x = v.number();
        const double d = fitNumber(f, x, v);
        // 0.0 and -0.0 compare equal, so the sign bits are compared as well; otherwise a zero
        // could keep a sign that fit() would have changed.
        if (d != x || std::signbit(d) != std::signbit(x)) v = Value(d);
        return;
      }
      break;
  }
  v = fit(i, v);
}

// Writes one F line per field and one X line per tag. A plain C field czak of width 8 gives the
// parts F, czak, C, 8, 0, 0, 0, 1, 1, 0 and an empty last one: the closing tab is written even
// without a constant, so that parse() finds its 11 parts. The default's kind goes out as its enum
// number, so reordering DefaultValue::Kind would change the meaning of stored layouts.
std::string Layout::serialize() const {
  std::ostringstream out;
  for (const auto& f : fields_) {
    out << "F\t" << esc(f.name) << '\t' << static_cast<char>(f.type) << '\t' << f.width << '\t' << f.decimals << '\t'
        << (f.nullable ? 1 : 0) << '\t' << (f.autoinc ? 1 : 0) << '\t' << f.autoincNext << '\t' << f.autoincStep
        << '\t' << static_cast<int>(f.deflt.kind) << '\t';
    // The first letter names the constant's type, and parse() switches on it to rebuild the value.
    if (f.deflt.kind == DefaultValue::Kind::Constant) {
      const auto& c = f.deflt.constant;
      if (c.isNull()) out << 'X';
      else if (c.type() == Type::Money) out << 'Y' << esc(c.money().toString());
      else if (c.type() == Type::Date) out << 'D' << c.date().iso();
      else if (c.type() == Type::DateTime) out << 'T' << c.dateTime().iso();
      else if (c.type() == Type::Logical) out << 'L' << (c.logical() ? 1 : 0);
      else if (c.type() == Type::Integer) out << 'I' << c.integer();
      else if (c.isNumeric()) {
        char buf[64];
        // Seventeen significant digits are enough for a double to be read back exactly.
        std::snprintf(buf, sizeof buf, "%.17g", c.number());
        out << 'N' << buf;
      } else out << 'C' << esc(c.text());
    }
    out << '\n';
  }
  for (const auto& t : tags_) out << "X\t" << esc(t.name) << '\t' << esc(t.expr) << '\n';
  return out.str();
}

Layout Layout::parse(std::string_view text) {
  Layout l;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    // The last line may lack its newline.
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    auto p = splitTabs(line);
    if (p[0] == "F" && p.size() >= 11) {
      Field f = make(p[1], static_cast<FieldType>(p[2][0]), std::stoi(p[3]), std::stoi(p[4]));
      f.nullable = p[5] == "1";
      f.autoinc = p[6] == "1";
      f.autoincNext = std::stoll(p[7]);
      f.autoincStep = std::stoll(p[8]);
      f.deflt.kind = static_cast<DefaultValue::Kind>(std::stoi(p[9]));
      // The kinds None, Now, Today and User leave this part empty, so there is no letter to read.
      if (f.deflt.kind == DefaultValue::Kind::Constant && !p[10].empty()) {
        std::string body = p[10].substr(1);
        switch (p[10][0]) {
          case 'X': f.deflt.constant = Value(); break;
          // Money and date texts that cannot be read become blank values here instead of raising
          // an error.
          case 'Y': f.deflt.constant = Value(Money::parse(body).value_or(Money())); break;
          case 'D': f.deflt.constant = Value(Date::parseIso(body).value_or(Date())); break;
          case 'T': f.deflt.constant = Value(DateTime::parseIso(body).value_or(DateTime())); break;
          case 'L': f.deflt.constant = Value(body == "1"); break;
          case 'I': f.deflt.constant = Value(std::stoll(body)); break;
          case 'N': f.deflt.constant = Value(std::stod(body)); break;
          default: f.deflt.constant = Value(body); break;
        }
      }
      // The field is added without field(), so the name has to be indexed here, again after the
      // push.
      l.fields_.push_back(std::move(f));
      l.indexName(l.fields_.size() - 1);
    } else if (p[0] == "X" && p.size() >= 3) {
      l.tags_.push_back({p[1], p[2]});
    } else {
      // An F or X line with too few parts ends here too, not just an unknown kind of line.
      throw Error(err::kStorage, "Damaged table layout: " + std::string(line));
    }
  }
  return l;
}

// Everything serialized counts: layouts that differ only in the next autoincrement number, or in
// the case of a name, are not equal.
bool operator==(const Layout& a, const Layout& b) { return a.serialize() == b.serialize(); }

}  // namespace host::db
