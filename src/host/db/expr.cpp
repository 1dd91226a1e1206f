#include "host/db/expr.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "host/db/error.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"

namespace host::db {

namespace {

enum class Op {
  Field,
  Literal,
  Neg,
  Concat,     // text + text
  TextMinus,  // text - text
  Add,        // number + number
  Sub,        // number - number
  AddDays,    // date + number (args: date, number)
  SubDays,    // date - number
  DiffDays,   // date - date
  AddSecs,    // date-time + number (args: date-time, number)
  SubSecs,    // date-time - number
  DiffSecs,   // date-time - date-time
  Call,
};

enum class Fn {
  Str,
  Upper,
  Lower,
  Dtos,
  Ttoc,
  Padr,
  Padl,
  Alltrim,
  Ltrim,
  Rtrim,
  Left,
  Right,
  Substr,
  Val,
  Int,
  Abs,
  Year,
  Month,
  Day,
  Bintoc,
};

// What a function argument must be.
enum class Arg { Text, Num, Date };

struct FnDef {
  const char* name;  // as written in a key
  Fn fn;
  const char* sqlName;
  std::vector<Arg> args;
  std::size_t required;
};

const std::vector<FnDef>& functions() {
  static const std::vector<FnDef> defs = {
      {"STR", Fn::Str, "STR", {Arg::Num, Arg::Num, Arg::Num}, 1},
      {"UPPER", Fn::Upper, "HUPPER", {Arg::Text}, 1},
      {"LOWER", Fn::Lower, "HLOWER", {Arg::Text}, 1},
      {"DTOS", Fn::Dtos, "DTOS", {Arg::Date}, 1},
      {"TTOC", Fn::Ttoc, "TTOC", {Arg::Date, Arg::Num}, 2},
      {"PADR", Fn::Padr, "PADR", {Arg::Text, Arg::Num, Arg::Text}, 2},
      {"PADL", Fn::Padl, "PADL", {Arg::Text, Arg::Num, Arg::Text}, 2},
      {"ALLTRIM", Fn::Alltrim, "ALLTRIM", {Arg::Text}, 1},
      {"LTRIM", Fn::Ltrim, "LTRIM", {Arg::Text}, 1},
      {"RTRIM", Fn::Rtrim, "RTRIM", {Arg::Text}, 1},
      {"TRIM", Fn::Rtrim, "RTRIM", {Arg::Text}, 1},
      {"LEFT", Fn::Left, "HLEFT", {Arg::Text, Arg::Num}, 2},
      {"RIGHT", Fn::Right, "HRIGHT", {Arg::Text, Arg::Num}, 2},
      {"SUBSTR", Fn::Substr, "HSUBSTR", {Arg::Text, Arg::Num, Arg::Num}, 2},
      {"VAL", Fn::Val, "VAL", {Arg::Text}, 1},
      {"INT", Fn::Int, "INT", {Arg::Num}, 1},
      {"ABS", Fn::Abs, "abs", {Arg::Num}, 1},
      {"YEAR", Fn::Year, "YEAR", {Arg::Date}, 1},
      {"MONTH", Fn::Month, "MONTH", {Arg::Date}, 1},
      {"DAY", Fn::Day, "DAY", {Arg::Date}, 1},
      {"BINTOC", Fn::Bintoc, "BINTOC", {Arg::Num}, 1},
  };
  return defs;
}

bool isTextType(Type t) { return t == Type::Text || t == Type::Memo; }
bool isNumType(Type t) { return t == Type::Number || t == Type::Integer || t == Type::Money; }
bool isDateType(Type t) { return t == Type::Date || t == Type::DateTime; }

const char* typeName(Type t) {
  switch (t) {
    case Type::Text:
    case Type::Memo: return "text";
    case Type::Number:
    case Type::Integer:
    case Type::Money: return "number";
    case Type::Date: return "date";
    case Type::DateTime: return "date-time";
    case Type::Logical: return "logical";
    default: return "value";
  }
}

std::string quoteColumn(std::string_view name) {
  std::string r = "\"";
  for (char c : lowerName(name)) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

std::string quoteText(std::string_view s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}

std::string numberLiteral(const Value& v) {
  if (v.type() == Type::Integer) return std::to_string(v.integer());
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v.number());
  std::string s(buf, res.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// A count or position taken from a numeric value: integers as they are,
// other numbers truncated, as the SQL functions read them.
std::int64_t countArg(const Value& v) {
  if (v.type() == Type::Integer) return v.integer();
  return fn::countOf(v.number());
}

// Integer arithmetic that turns to floating point on overflow, as SQLite's does.
Value addValues(const Value& a, const Value& b, bool subtract) {
  if (a.type() == Type::Integer && b.type() == Type::Integer) {
    std::int64_t r;
    bool over = subtract ? __builtin_sub_overflow(a.integer(), b.integer(), &r)
                         : __builtin_add_overflow(a.integer(), b.integer(), &r);
    if (!over) return Value(r);
  }
  return Value(subtract ? a.number() - b.number() : a.number() + b.number());
}

Value negate(const Value& a) {
  if (a.type() == Type::Integer) {
    std::int64_t r;
    if (!__builtin_sub_overflow(std::int64_t{0}, a.integer(), &r)) return Value(r);
  }
  return Value(-a.number());
}

std::int64_t negCount(const Value& v) {
  std::int64_t c = countArg(v);
  return c == INT64_MIN ? INT64_MAX : -c;
}

Value fromDate(std::optional<Date> d) { return d ? Value(*d) : Value(); }
Value fromDateTime(std::optional<DateTime> t) { return t ? Value(*t) : Value(); }

}  // namespace

struct KeyExpr::Node {
  Op op = Op::Literal;
  Type type = Type::Null;
  int width = -1;  // text: characters when fixed
  int field = -1;
  Value literal;
  const FnDef* fn = nullptr;
  std::vector<std::shared_ptr<const Node>> args;
};

namespace {

using Node = KeyExpr::Node;
using NodePtr = std::shared_ptr<const Node>;

// A constant count, when the node is a numeric literal.
std::optional<std::int64_t> constCount(const NodePtr& n) {
  if (n->op == Op::Literal && isNumType(n->type)) return countArg(n->literal);
  if (n->op == Op::Neg && n->args[0]->op == Op::Literal) {
    auto c = constCount(n->args[0]);
    if (c) return -*c;
  }
  return std::nullopt;
}

int clampWidth(std::int64_t w) { return w < 0 ? 0 : w > INT32_MAX ? INT32_MAX : static_cast<int>(w); }

// ---- lexer ----

enum class Tok { End, Ident, Number, String, LParen, RParen, Comma, Plus, Minus, Dot, Arrow };

struct Token {
  Tok kind = Tok::End;
  std::string text;
  std::size_t pos = 0;
};

class Parser {
 public:
  Parser(std::string_view src, const Layout& layout) : src_(src), layout_(layout) { next(); }

  NodePtr parse() {
    if (tok_.kind == Tok::End) fail("the expression is empty");
    auto n = expression();
    if (tok_.kind != Tok::End) fail("unexpected '" + tok_.text + "'");
    return n;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw Error(err::kSyntax, "Syntax error in key expression '" + std::string(src_) + "': " + what);
  }
  [[noreturn]] void mismatch(const std::string& what) const {
    throw Error(err::kTypeMismatch, "Operator/operand type mismatch in key expression '" + std::string(src_) +
                                        "': " + what);
  }
  [[noreturn]] void badArgument(const FnDef& f, const std::string& what) const {
    throw Error(err::kFunctionArgument, "Function argument value, type, or count is invalid: " +
                                            std::string(f.name) + "() in key expression '" + std::string(src_) +
                                            "': " + what);
  }

  void next() {
    while (pos_ < src_.size() && (src_[pos_] == ' ' || src_[pos_] == '\t')) ++pos_;
    tok_ = Token{};
    tok_.pos = pos_;
    if (pos_ >= src_.size()) return;
    char c = src_[pos_];
    auto isAlpha = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; };
    auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (isAlpha(c)) {
      std::size_t b = pos_;
      while (pos_ < src_.size() && (isAlpha(src_[pos_]) || isDigit(src_[pos_]))) ++pos_;
      tok_.kind = Tok::Ident;
      tok_.text = src_.substr(b, pos_ - b);
      return;
    }
    if (isDigit(c) || (c == '.' && pos_ + 1 < src_.size() && isDigit(src_[pos_ + 1]))) {
      std::size_t b = pos_;
      while (pos_ < src_.size() && isDigit(src_[pos_])) ++pos_;
      if (pos_ < src_.size() && src_[pos_] == '.') {
        ++pos_;
        while (pos_ < src_.size() && isDigit(src_[pos_])) ++pos_;
      }
      tok_.kind = Tok::Number;
      tok_.text = src_.substr(b, pos_ - b);
      return;
    }
    if (c == '\'' || c == '"' || c == '[') {
      char close = c == '[' ? ']' : c;
      auto end = src_.find(close, pos_ + 1);
      if (end == std::string_view::npos) fail("a text is not closed");
      tok_.kind = Tok::String;
      tok_.text = src_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      return;
    }
    ++pos_;
    tok_.text = std::string(1, c);
    switch (c) {
      case '(': tok_.kind = Tok::LParen; return;
      case ')': tok_.kind = Tok::RParen; return;
      case ',': tok_.kind = Tok::Comma; return;
      case '+': tok_.kind = Tok::Plus; return;
      case '.': tok_.kind = Tok::Dot; return;
      case '-':
        if (pos_ < src_.size() && src_[pos_] == '>') {
          ++pos_;
          tok_.kind = Tok::Arrow;
          tok_.text = "->";
        } else {
          tok_.kind = Tok::Minus;
        }
        return;
      default: fail("unexpected '" + tok_.text + "'");
    }
  }

  void expect(Tok kind, const char* what) {
    if (tok_.kind != kind) fail(std::string("expected ") + what);
    next();
  }

  NodePtr expression() {
    auto left = unary();
    while (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
      bool minus = tok_.kind == Tok::Minus;
      next();
      left = binary(minus, left, unary());
    }
    return left;
  }

  NodePtr unary() {
    if (tok_.kind == Tok::Minus || tok_.kind == Tok::Plus) {
      bool minus = tok_.kind == Tok::Minus;
      next();
      auto operand = unary();
      if (!isNumType(operand->type)) mismatch(std::string("a sign before a ") + typeName(operand->type));
      if (!minus) return operand;
      auto n = std::make_shared<Node>();
      n->op = Op::Neg;
      n->type = operand->type == Type::Integer ? Type::Integer : Type::Number;
      n->args.push_back(operand);
      return n;
    }
    return primary();
  }

  NodePtr primary() {
    auto n = std::make_shared<Node>();
    switch (tok_.kind) {
      case Tok::Number: {
        const std::string t = tok_.text;
        next();
        std::int64_t i = 0;
        auto res = std::from_chars(t.data(), t.data() + t.size(), i);
        if (res.ec == std::errc() && res.ptr == t.data() + t.size()) {
          n->literal = Value(i);
          n->type = Type::Integer;
        } else {
          n->literal = Value(std::strtod(t.c_str(), nullptr));
          n->type = Type::Number;
        }
        n->op = Op::Literal;
        return n;
      }
      case Tok::String:
        n->op = Op::Literal;
        n->literal = Value(tok_.text);
        n->type = Type::Text;
        n->width = static_cast<int>(charCount(tok_.text));
        next();
        return n;
      case Tok::LParen: {
        next();
        auto inner = expression();
        expect(Tok::RParen, "')'");
        return inner;
      }
      case Tok::Ident: {
        std::string name = tok_.text;
        next();
        if (tok_.kind == Tok::LParen) return call(name);
        if (tok_.kind == Tok::Dot || tok_.kind == Tok::Arrow) {
          next();  // the alias is the table's own
          if (tok_.kind != Tok::Ident) fail("expected a field name after '" + name + "'");
          name = tok_.text;
          next();
        }
        return fieldNode(name);
      }
      case Tok::End: fail("the expression ends too early");
      default: fail("unexpected '" + tok_.text + "'");
    }
  }

  NodePtr fieldNode(const std::string& name) {
    int i = layout_.require(name);
    const Field& f = layout_[static_cast<std::size_t>(i)];
    auto n = std::make_shared<Node>();
    n->op = Op::Field;
    n->field = i;
    switch (f.type) {
      case FieldType::Char: n->type = Type::Text; n->width = f.width; break;
      case FieldType::Memo: n->type = Type::Memo; break;
      case FieldType::Numeric: n->type = Type::Number; break;
      case FieldType::Integer: n->type = Type::Integer; break;
      case FieldType::Money: n->type = Type::Money; break;
      case FieldType::Date: n->type = Type::Date; break;
      case FieldType::DateTime: n->type = Type::DateTime; break;
      case FieldType::Logical: n->type = Type::Logical; break;
    }
    return n;
  }

  NodePtr binary(bool minus, NodePtr a, NodePtr b) {
    auto n = std::make_shared<Node>();
    Type ta = a->type, tb = b->type;
    if (isTextType(ta) && isTextType(tb)) {
      n->op = minus ? Op::TextMinus : Op::Concat;
      n->type = Type::Text;
      n->width = a->width >= 0 && b->width >= 0 ? a->width + b->width : -1;
    } else if (isNumType(ta) && isNumType(tb)) {
      n->op = minus ? Op::Sub : Op::Add;
      n->type = ta == Type::Integer && tb == Type::Integer ? Type::Integer : Type::Number;
    } else if (isDateType(ta) && isNumType(tb)) {
      bool date = ta == Type::Date;
      n->op = date ? (minus ? Op::SubDays : Op::AddDays) : (minus ? Op::SubSecs : Op::AddSecs);
      n->type = ta;
    } else if (!minus && isNumType(ta) && isDateType(tb)) {
      n->op = tb == Type::Date ? Op::AddDays : Op::AddSecs;
      n->type = tb;
      std::swap(a, b);
    } else if (minus && ta == tb && isDateType(ta)) {
      n->op = ta == Type::Date ? Op::DiffDays : Op::DiffSecs;
      n->type = Type::Integer;
    } else {
      mismatch(std::string(typeName(ta)) + (minus ? " - " : " + ") + typeName(tb));
    }
    n->args = {std::move(a), std::move(b)};
    return n;
  }

  NodePtr call(const std::string& name) {
    const FnDef* def = nullptr;
    for (const auto& f : functions())
      if (upperName(name) == f.name) def = &f;
    if (!def) fail("unknown function " + upperName(name) + "()");
    next();  // (
    auto n = std::make_shared<Node>();
    n->op = Op::Call;
    n->fn = def;
    if (tok_.kind != Tok::RParen) {
      for (;;) {
        n->args.push_back(expression());
        if (tok_.kind != Tok::Comma) break;
        next();
      }
    }
    expect(Tok::RParen, "')' or ','");
    const auto& args = n->args;
    if (args.size() < def->required || args.size() > def->args.size())
      badArgument(*def, std::to_string(args.size()) + " arguments");
    for (std::size_t i = 0; i < args.size(); ++i) {
      Type t = args[i]->type;
      bool ok = def->args[i] == Arg::Text ? isTextType(t) : def->args[i] == Arg::Num ? isNumType(t) : isDateType(t);
      if (!ok) badArgument(*def, "argument " + std::to_string(i + 1) + " is a " + typeName(t));
    }
    typeCall(*n);
    return n;
  }

  // Result kind and width of a checked call.
  void typeCall(Node& n) const {
    const auto& a = n.args;
    const int w0 = a[0]->width;
    switch (n.fn->fn) {
      case Fn::Str:
        n.type = Type::Text;
        if (a.size() < 2) n.width = 10;
        else if (auto w = constCount(a[1])) n.width = clampWidth(*w);
        return;
      case Fn::Upper:
      case Fn::Lower:
        n.type = Type::Text;
        n.width = w0;
        return;
      case Fn::Dtos:
        n.type = Type::Text;
        n.width = 8;
        return;
      case Fn::Ttoc: {
        auto form = constCount(a[1]);
        if (!form || *form != 1) badArgument(*n.fn, "only the form TTOC(t,1) is supported");
        n.type = Type::Text;
        n.width = 14;
        return;
      }
      case Fn::Padr:
      case Fn::Padl:
        n.type = Type::Text;
        if (auto w = constCount(a[1])) n.width = clampWidth(*w);
        return;
      case Fn::Alltrim:
      case Fn::Ltrim:
      case Fn::Rtrim:
        n.type = Type::Text;
        return;
      case Fn::Left:
      case Fn::Right:
        n.type = Type::Text;
        if (auto c = constCount(a[1]); c && w0 >= 0) n.width = clampWidth(std::min<std::int64_t>(*c, w0));
        else if (c && *c <= 0) n.width = 0;
        return;
      case Fn::Substr: {
        n.type = Type::Text;
        auto start = constCount(a[1]);
        std::optional<std::int64_t> len;
        if (a.size() > 2) {
          len = constCount(a[2]);
          if (!len) return;
        }
        if (!start || w0 < 0) return;
        if (*start < 1 || *start > w0) n.width = 0;
        else n.width = clampWidth(std::min<std::int64_t>(w0 - *start + 1, len ? *len : INT64_MAX));
        return;
      }
      case Fn::Val: n.type = Type::Number; return;
      case Fn::Int: n.type = Type::Integer; return;
      case Fn::Abs: n.type = a[0]->type == Type::Integer ? Type::Integer : Type::Number; return;
      case Fn::Year:
      case Fn::Month:
      case Fn::Day: n.type = Type::Integer; return;
      case Fn::Bintoc:
        n.type = Type::Text;
        n.width = 4;
        return;
    }
  }

  std::string_view src_;
  const Layout& layout_;
  std::size_t pos_ = 0;
  Token tok_;
};

// ---- SQL ----

std::string toSql(const Node& n, const Layout& layout) {
  auto arg = [&](std::size_t i) { return toSql(*n.args[i], layout); };
  switch (n.op) {
    case Op::Field: return quoteColumn(layout[static_cast<std::size_t>(n.field)].name);
    case Op::Literal: return n.literal.isText() ? quoteText(n.literal.text()) : numberLiteral(n.literal);
    case Op::Neg: return "(-" + arg(0) + ")";
    case Op::Concat: return "(" + arg(0) + " || " + arg(1) + ")";
    case Op::TextMinus: return "TEXTMINUS(" + arg(0) + ", " + arg(1) + ")";
    case Op::Add: return "(" + arg(0) + " + " + arg(1) + ")";
    case Op::Sub: return "(" + arg(0) + " - " + arg(1) + ")";
    case Op::AddDays: return "DATEADD_DAYS(" + arg(0) + ", " + arg(1) + ")";
    case Op::SubDays: return "DATEADD_DAYS(" + arg(0) + ", -(" + arg(1) + "))";
    case Op::DiffDays: return "DATEDIFF_DAYS(" + arg(0) + ", " + arg(1) + ")";
    case Op::AddSecs: return "TIMEADD_SECONDS(" + arg(0) + ", " + arg(1) + ")";
    case Op::SubSecs: return "TIMEADD_SECONDS(" + arg(0) + ", -(" + arg(1) + "))";
    case Op::DiffSecs: return "TIMEDIFF_SECONDS(" + arg(0) + ", " + arg(1) + ")";
    case Op::Call: {
      std::string s = std::string(n.fn->sqlName) + "(";
      for (std::size_t i = 0; i < n.args.size(); ++i) s += (i ? ", " : "") + arg(i);
      return s + ")";
    }
  }
  return {};
}

// ---- evaluation ----

Value evalNode(const Node& n, const std::vector<Value>& row);

Value callFn(const Node& n, const std::vector<Value>& a) {
  switch (n.fn->fn) {
    case Fn::Str: {
      std::int64_t w = a.size() > 1 ? countArg(a[1]) : 10, d = a.size() > 2 ? countArg(a[2]) : 0;
      if (a[0].type() == Type::Integer) return Value(fn::str(a[0].integer(), w, d));
      return Value(fn::str(a[0].number(), w, d));
    }
    case Fn::Upper: return Value(fn::upper(a[0].text()));
    case Fn::Lower: return Value(fn::lower(a[0].text()));
    case Fn::Dtos: return Value(a[0].date().dtos());
    case Fn::Ttoc: return Value(fn::ttocCompact(a[0].dateTime()));
    case Fn::Padr: return Value(fn::padR(a[0].text(), countArg(a[1]), a.size() > 2 ? a[2].text() : " "));
    case Fn::Padl: return Value(fn::padL(a[0].text(), countArg(a[1]), a.size() > 2 ? a[2].text() : " "));
    case Fn::Alltrim: return Value(fn::allTrim(a[0].text()));
    case Fn::Ltrim: return Value(fn::lTrim(a[0].text()));
    case Fn::Rtrim: return Value(fn::rTrim(a[0].text()));
    case Fn::Left: return Value(fn::left(a[0].text(), countArg(a[1])));
    case Fn::Right: return Value(fn::right(a[0].text(), countArg(a[1])));
    case Fn::Substr: {
      std::optional<std::int64_t> len;
      if (a.size() > 2) len = countArg(a[2]);
      return Value(fn::substr(a[0].text(), countArg(a[1]), len));
    }
    case Fn::Val: return Value(fn::val(a[0].text()));
    case Fn::Int: {
      if (a[0].type() == Type::Integer) return a[0];
      double t = std::trunc(a[0].number());
      if (t >= -9.2e18 && t <= 9.2e18) return Value(static_cast<std::int64_t>(t));
      return Value(t);
    }
    case Fn::Abs: {
      if (a[0].type() == Type::Integer && a[0].integer() != INT64_MIN) return Value(std::llabs(a[0].integer()));
      return Value(std::fabs(a[0].number()));
    }
    case Fn::Year: return Value(a[0].date().year());
    case Fn::Month: return Value(a[0].date().month());
    case Fn::Day: return Value(a[0].date().day());
    case Fn::Bintoc: {
      auto r = fn::bintoc(a[0].type() == Type::Integer ? a[0].integer() : fn::countOf(a[0].number()));
      if (!r) throw Error(err::kFunctionArgument, "BINTOC: the number does not fit in four bytes");
      return Value(*r);
    }
  }
  return {};
}

Value evalNode(const Node& n, const std::vector<Value>& row) {
  if (n.op == Op::Field) return row.at(static_cast<std::size_t>(n.field));
  if (n.op == Op::Literal) return n.literal;
  std::vector<Value> a;
  a.reserve(n.args.size());
  for (const auto& arg : n.args) {
    a.push_back(evalNode(*arg, row));
    if (a.back().isNull()) return Value();
  }
  switch (n.op) {
    case Op::Neg: return negate(a[0]);
    case Op::Concat: return Value(a[0].text() + a[1].text());
    case Op::TextMinus: return Value(fn::textMinus(a[0].text(), a[1].text()));
    case Op::Add: return addValues(a[0], a[1], false);
    case Op::Sub: return addValues(a[0], a[1], true);
    case Op::AddDays: return fromDate(fn::addDays(a[0].date(), countArg(a[1])));
    case Op::SubDays: return fromDate(fn::addDays(a[0].date(), negCount(a[1])));
    case Op::DiffDays: {
      Date x = a[0].date(), y = a[1].date();
      if (x.isEmpty() || y.isEmpty()) return Value();
      return Value(std::int64_t{x - y});
    }
    case Op::AddSecs: return fromDateTime(fn::addSeconds(a[0].dateTime(), countArg(a[1])));
    case Op::SubSecs: return fromDateTime(fn::addSeconds(a[0].dateTime(), negCount(a[1])));
    case Op::DiffSecs: {
      DateTime x = a[0].dateTime(), y = a[1].dateTime();
      if (x.isEmpty() || y.isEmpty()) return Value();
      return Value(x.seconds() - y.seconds());
    }
    case Op::Call: return callFn(n, a);
    default: return {};
  }
}

}  // namespace

KeyExpr KeyExpr::compile(std::string_view expr, const Layout& layout) {
  KeyExpr k;
  k.text_ = std::string(expr);
  k.root_ = Parser(k.text_, layout).parse();
  k.sql_ = toSql(*k.root_, layout);
  return k;
}

Value KeyExpr::eval(const std::vector<Value>& row) const { return evalNode(*root_, row); }

Type KeyExpr::type() const { return root_->type; }

int KeyExpr::width() const { return isTextType(root_->type) ? root_->width : -1; }

bool KeyExpr::isSingleField() const { return root_->op == Op::Field; }

int KeyExpr::fieldIndex() const { return root_->op == Op::Field ? root_->field : -1; }

}  // namespace host::db
