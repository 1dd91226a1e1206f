#include "host/db/query_types.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/db/sqlite_store.h"
#include "host/db/text.h"
#include "host/db/value.h"

namespace host::db {

namespace {

enum class Tk { Ident, Number, String, Param, Op, End };

struct Token {
  Tk kind = Tk::End;
  std::string text;   // identifiers unquoted and lower case, operators as written
  std::string upper;  // identifiers upper case (keywords)
};

std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> out;
  std::size_t i = 0;
  auto push = [&](Tk k, std::string t) {
    Token tok{k, t, upperName(t)};
    if (k == Tk::Ident) tok.text = lowerName(t);
    out.push_back(std::move(tok));
  };
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      auto e = s.find("*/", i + 2);
      i = e == std::string::npos ? s.size() : e + 2;
    } else if (c == '\'') {
      std::string t;
      ++i;
      while (i < s.size()) {
        if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') {
          t += '\'';
          i += 2;
        } else if (s[i] == '\'') {
          ++i;
          break;
        } else {
          t += s[i++];
        }
      }
      out.push_back(Token{Tk::String, t, t});
    } else if (c == '"' || c == '[' || c == '`') {
      char close = c == '[' ? ']' : c;
      std::string t;
      ++i;
      while (i < s.size() && s[i] != close) t += s[i++];
      ++i;
      push(Tk::Ident, t);
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      std::string t;
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) t += s[i++];
      out.push_back(Token{Tk::Number, t, t});
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
      std::string t;
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$' ||
                              static_cast<unsigned char>(s[i]) >= 0x80))
        t += s[i++];
      push(Tk::Ident, t);
    } else if (c == '?') {
      ++i;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      out.push_back(Token{Tk::Param, "?", "?"});
    } else {
      static const char* const two[] = {"||", "<=", ">=", "<>", "!=", "==", "<<", ">>"};
      std::string t(1, c);
      for (const char* w : two)
        if (s.compare(i, 2, w) == 0) t = w;
      i += t.size();
      out.push_back(Token{Tk::Op, t, t});
    }
  }
  out.push_back(Token{});
  return out;
}

using Typed = std::optional<Field>;

Field make(FieldType t, int width = 0, int decimals = 0) {
  Field f;
  f.type = t;
  f.width = width;
  f.decimals = decimals;
  f.nullable = true;
  return f;
}

bool numeric(const Field& f) {
  return f.type == FieldType::Numeric || f.type == FieldType::Integer || f.type == FieldType::Money;
}
bool textual(const Field& f) { return f.type == FieldType::Char || f.type == FieldType::Memo; }

Field text(int width) { return width > 254 ? make(FieldType::Memo, 4) : make(FieldType::Char, std::max(width, 1)); }
Field number(int width, int decimals) {
  decimals = std::clamp(decimals, 0, 18);
  return make(FieldType::Numeric, std::clamp(std::max(width, decimals ? decimals + 2 : 1), 1, 20), decimals);
}

int widthOf(const Field& f) {
  switch (f.type) {
    case FieldType::Integer: return 11;
    case FieldType::Money: return 20;
    default: return f.width;
  }
}

// The kind that two values (branches of a CASE, arguments of NVL) share.
Typed merge(const Typed& a, const Typed& b) {
  if (!a) return b;
  if (!b) return a;
  if (textual(*a) && textual(*b)) {
    if (a->type == FieldType::Memo || b->type == FieldType::Memo) return make(FieldType::Memo, 4);
    return text(std::max(a->width, b->width));
  }
  if (numeric(*a) && numeric(*b)) {
    if (a->type == b->type && a->type != FieldType::Numeric) return a;
    return number(std::max(widthOf(*a), widthOf(*b)), std::max(a->decimals, b->decimals));
  }
  if (a->type == b->type) return a;
  if ((a->type == FieldType::Date && b->type == FieldType::DateTime) ||
      (a->type == FieldType::DateTime && b->type == FieldType::Date))
    return make(FieldType::DateTime, 8);
  return std::nullopt;
}

struct Source {
  std::string alias;  // lower case
  const Layout* layout;
};

class Typer {
 public:
  Typer(const std::vector<Token>& t, const SourceLayout& sources) : t_(t), sources_(sources) {}

  std::vector<std::optional<Field>> statement() {
    // The first SELECT at the outermost level.
    while (!at(Tk::End) && !kw("SELECT")) {
      if (op("(")) skipGroup();
      else ++p_;
    }
    if (!kw("SELECT")) return {};
    ++p_;
    if (kw("DISTINCT") || kw("ALL")) ++p_;
    // The items first as token ranges: their sources come after them.
    std::vector<std::pair<std::size_t, std::size_t>> items;
    std::size_t start = p_;
    while (!at(Tk::End) && !op(")") && !kw("FROM") && !clauseEnd()) {
      if (op("(")) skipGroup();
      else if (op(",")) {
        items.emplace_back(start, p_);
        start = ++p_;
      } else {
        ++p_;
      }
    }
    items.emplace_back(start, p_);
    if (kw("FROM")) {
      ++p_;
      fromClause();
    }
    std::vector<std::optional<Field>> out;
    for (auto [b, e] : items) {
      // "*" and "alias.*" stand for the fields of their sources.
      if (e == b + 1 && t_[b].text == "*") {
        for (const auto& s : from_) {
          if (!s.layout) return {};
          for (const auto& f : s.layout->fields()) out.push_back(make(f.type, f.width, f.decimals));
        }
        continue;
      }
      if (e == b + 3 && t_[b].kind == Tk::Ident && t_[b + 1].text == "." && t_[b + 2].text == "*") {
        const Layout* l = layoutOf(t_[b].text);
        if (!l) return {};
        for (const auto& f : l->fields()) out.push_back(make(f.type, f.width, f.decimals));
        continue;
      }
      std::size_t save = p_;
      p_ = b;
      end_ = e;
      Typed f;
      try {
        f = expr(0);
      } catch (const Unknown&) {
        f.reset();
      }
      end_ = SIZE_MAX;
      p_ = save;
      out.push_back(f);
    }
    return out;
  }

  std::vector<std::string> orderBy() {
    std::vector<std::string> terms;
    int depth = 0;
    std::size_t last = SIZE_MAX;
    for (std::size_t i = 0; i + 1 < t_.size(); ++i) {
      if (t_[i].text == "(") ++depth;
      if (t_[i].text == ")") --depth;
      if (depth == 0 && t_[i].kind == Tk::Ident && t_[i].upper == "ORDER" && t_[i + 1].upper == "BY") last = i + 2;
    }
    if (last == SIZE_MAX) return terms;
    std::string cur;
    depth = 0;
    for (std::size_t i = last; i < t_.size() && t_[i].kind != Tk::End; ++i) {
      const auto& k = t_[i];
      if (depth == 0 && k.kind == Tk::Ident && (k.upper == "LIMIT" || k.upper == "OFFSET")) break;
      if (k.text == "(") ++depth;
      if (k.text == ")") --depth;
      if (depth == 0 && k.text == ",") {
        terms.push_back(cur);
        cur.clear();
        continue;
      }
      if (depth == 0 && k.kind == Tk::Ident && (k.upper == "ASC" || k.upper == "DESC")) continue;
      if (depth == 0 && k.kind == Tk::Ident && k.upper == "COLLATE") {
        ++i;
        continue;
      }
      if (depth == 0 && k.kind == Tk::Ident && (k.upper == "NULLS" || k.upper == "FIRST" || k.upper == "LAST")) continue;
      cur += k.text;
    }
    if (!cur.empty()) terms.push_back(cur);
    return terms;
  }

 private:
  struct Unknown {};

  const Token& cur() const { return p_ < end_ ? t_[p_] : t_.back(); }
  bool at(Tk k) const { return cur().kind == k; }
  bool kw(const char* w) const { return cur().kind == Tk::Ident && cur().upper == w; }
  bool op(const char* w) const { return cur().kind == Tk::Op && cur().text == w; }
  bool clauseEnd() const {
    for (const char* w : {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW"})
      if (kw(w)) return true;
    return false;
  }
  void expect(const char* w) {
    if (!op(w) && !kw(w)) throw Unknown{};
    ++p_;
  }
  void skipGroup() {
    int depth = 0;
    do {
      if (op("(")) ++depth;
      if (op(")")) --depth;
      ++p_;
    } while (depth > 0 && !at(Tk::End));
  }

  const Layout* layoutOf(const std::string& alias) const {
    for (const auto& s : from_)
      if (s.alias == alias) return s.layout;
    return nullptr;
  }

  void fromClause() {
    while (!at(Tk::End) && !op(")") && !clauseEnd()) {
      if (op(",")) {
        ++p_;
        continue;
      }
      for (const char* w : {"NATURAL", "LEFT", "RIGHT", "FULL", "INNER", "OUTER", "CROSS", "JOIN"})
        if (kw(w)) {
          ++p_;
          goto next;
        }
      if (kw("ON")) {
        ++p_;
        try {
          expr(0);
        } catch (const Unknown&) {
          while (!at(Tk::End) && !op(",") && !op(")") && !clauseEnd() && !kw("JOIN") && !kw("LEFT") &&
                 !kw("INNER") && !kw("CROSS"))
            op("(") ? skipGroup() : void(++p_);
        }
        continue;
      }
      if (kw("USING")) {
        ++p_;
        if (op("(")) skipGroup();
        continue;
      }
      {
        Source s{"", nullptr};
        if (op("(")) {
          skipGroup();
        } else if (at(Tk::Ident)) {
          std::string name = cur().text;
          ++p_;
          if (op(".")) {  // schema.table
            ++p_;
            name = cur().text;
            ++p_;
          }
          s.alias = name;
          s.layout = sources_(name);
        } else {
          ++p_;
          continue;
        }
        if (kw("AS")) ++p_;
        if (at(Tk::Ident) && !clauseEnd() && !kw("ON") && !kw("USING") && !kw("JOIN") && !kw("LEFT") &&
            !kw("INNER") && !kw("CROSS") && !kw("NATURAL") && !kw("RIGHT") && !kw("FULL")) {
          s.alias = cur().text;
          ++p_;
        }
        from_.push_back(s);
      }
    next:;
    }
  }

  // ---- expressions: precedence climbing ----

  static int precedence(const Token& k) {
    if (k.kind == Tk::Ident) {
      if (k.upper == "OR") return 1;
      if (k.upper == "AND") return 2;
      if (k.upper == "IS" || k.upper == "IN" || k.upper == "LIKE" || k.upper == "GLOB" || k.upper == "BETWEEN" ||
          k.upper == "NOT" || k.upper == "REGEXP" || k.upper == "MATCH")
        return 4;
      if (k.upper == "COLLATE") return 9;
      return 0;
    }
    if (k.kind != Tk::Op) return 0;
    const auto& o = k.text;
    if (o == "=" || o == "==" || o == "!=" || o == "<>" || o == "<" || o == "<=" || o == ">" || o == ">=") return 4;
    if (o == "&" || o == "|" || o == "<<" || o == ">>") return 5;
    if (o == "+" || o == "-") return 6;
    if (o == "*" || o == "/" || o == "%") return 7;
    if (o == "||") return 8;
    return 0;
  }

  Typed expr(int minPrec) {
    Typed left = unary();
    while (true) {
      const Token& k = cur();
      int prec = precedence(k);
      if (prec == 0 || prec <= minPrec) return left;
      if (k.kind == Tk::Ident && k.upper == "COLLATE") {
        p_ += 2;
        continue;
      }
      if (prec == 1 || prec == 2) {
        ++p_;
        expr(prec);
        left = make(FieldType::Logical, 1);
        continue;
      }
      if (prec == 4) {
        comparison();
        left = make(FieldType::Logical, 1);
        continue;
      }
      std::string o = k.text;
      ++p_;
      Typed right = expr(prec);
      left = arithmetic(o, left, right);
    }
  }

  void comparison() {
    if (kw("NOT")) ++p_;
    if (kw("IS")) {
      ++p_;
      if (kw("NOT")) ++p_;
      if (kw("DISTINCT")) p_ += 2;
      expr(4);
      return;
    }
    if (kw("IN")) {
      ++p_;
      if (op("(")) skipGroup();
      else ++p_;
      return;
    }
    if (kw("BETWEEN")) {
      ++p_;
      expr(4);
      expect("AND");
      expr(4);
      return;
    }
    ++p_;  // = < LIKE GLOB ...
    expr(4);
    if (kw("ESCAPE")) {
      ++p_;
      expr(4);
    }
  }

  static Typed arithmetic(const std::string& o, const Typed& a, const Typed& b) {
    if (o == "||") {
      if (!a || !b) throw Unknown{};
      if (a->type == FieldType::Memo || b->type == FieldType::Memo) return make(FieldType::Memo, 4);
      return text((textual(*a) ? a->width : widthOf(*a)) + (textual(*b) ? b->width : widthOf(*b)));
    }
    if (!a || !b) return a ? a : b;
    const bool dateA = a->type == FieldType::Date || a->type == FieldType::DateTime;
    const bool dateB = b->type == FieldType::Date || b->type == FieldType::DateTime;
    if (dateA && dateB && o == "-") return number(20, 0);
    if (dateA && numeric(*b) && (o == "+" || o == "-")) return a;
    if (dateB && numeric(*a) && o == "+") return b;
    if (!numeric(*a) || !numeric(*b)) throw Unknown{};
    if (o == "&" || o == "|" || o == "<<" || o == ">>" || o == "%") return number(20, 0);
    if (a->type == FieldType::Integer && b->type == FieldType::Integer && o != "/") return make(FieldType::Integer, 4);
    if ((a->type == FieldType::Money || b->type == FieldType::Money) && o != "/") return make(FieldType::Money, 8, 4);
    if (o == "/") return number(20, 8);
    if (o == "*") return number(std::min(20, widthOf(*a) + widthOf(*b)), std::min(8, a->decimals + b->decimals));
    return number(std::max(widthOf(*a), widthOf(*b)) + 1, std::max(a->decimals, b->decimals));
  }

  Typed unary() {
    if (op("-") || op("+")) {
      ++p_;
      Typed v = unary();
      if (v && v->type == FieldType::Numeric) return number(v->width + 1, v->decimals);
      return v;
    }
    if (op("~")) {
      ++p_;
      unary();
      return number(20, 0);
    }
    if (kw("NOT")) {
      ++p_;
      expr(3);
      return make(FieldType::Logical, 1);
    }
    return primary();
  }

  Typed primary() {
    const Token k = cur();
    switch (k.kind) {
      case Tk::Number: {
        ++p_;
        auto dot = k.text.find('.');
        if (k.text.find_first_of("eExX") != std::string::npos) return number(20, 8);
        int decimals = dot == std::string::npos ? 0 : static_cast<int>(k.text.size() - dot - 1);
        return number(static_cast<int>(k.text.size()), decimals);
      }
      case Tk::String: ++p_; return text(static_cast<int>(charCount(k.text)));
      case Tk::Param: ++p_; return std::nullopt;
      case Tk::Op:
        if (k.text == "(") {
          ++p_;
          if (kw("SELECT")) throw Unknown{};
          Typed v = expr(0);
          while (op(",")) {  // a row value
            ++p_;
            expr(0);
          }
          expect(")");
          return v;
        }
        throw Unknown{};
      case Tk::Ident: break;
      case Tk::End: throw Unknown{};
    }
    if (k.upper == "NULL") {
      ++p_;
      return std::nullopt;
    }
    if (k.upper == "CASE") return caseExpr();
    if (k.upper == "CAST") return castExpr();
    if (k.upper == "EXISTS") {
      ++p_;
      skipGroup();
      return make(FieldType::Logical, 1);
    }
    ++p_;
    if (op("(")) return call(k.upper);
    if (op(".")) {
      ++p_;
      std::string field = cur().text;
      ++p_;
      return column(k.text, field);
    }
    return column("", k.text);
  }

  Typed column(const std::string& alias, const std::string& field) const {
    for (const auto& s : from_) {
      if (!alias.empty() && s.alias != alias) continue;
      if (!s.layout) {
        if (!alias.empty()) throw Unknown{};
        continue;
      }
      int i = s.layout->indexOf(field);
      if (i >= 0) {
        const auto& f = (*s.layout)[static_cast<std::size_t>(i)];
        return make(f.type, f.width, f.decimals);
      }
    }
    throw Unknown{};
  }

  Typed caseExpr() {
    ++p_;
    if (!kw("WHEN")) expr(0);
    Typed r;
    bool any = false;
    while (kw("WHEN")) {
      ++p_;
      expr(0);
      expect("THEN");
      r = merge(r, expr(0));
      any = true;
    }
    if (kw("ELSE")) {
      ++p_;
      r = merge(r, expr(0));
    }
    expect("END");
    if (!any) throw Unknown{};
    return r;
  }

  Typed castExpr() {
    ++p_;
    expect("(");
    Typed inner = expr(0);
    expect("AS");
    std::string decl;
    int depth = 0;
    while (!at(Tk::End) && (depth > 0 || !op(")"))) {
      if (op("(")) ++depth;
      if (op(")")) --depth;
      decl += cur().kind == Tk::Ident ? cur().upper : cur().text;
      ++p_;
    }
    expect(")");
    Field f;
    if (fieldFromDeclType(decl, f)) return make(f.type, f.width, f.decimals);
    int w = 0, d = 0;
    if (std::sscanf(decl.c_str(), "NUMERIC(%d,%d)", &w, &d) == 2 || std::sscanf(decl.c_str(), "DECIMAL(%d,%d)", &w, &d) == 2)
      return number(w, d);
    if (std::sscanf(decl.c_str(), "NUMERIC(%d)", &w) == 1) return number(w, 0);
    if (std::sscanf(decl.c_str(), "VARCHAR(%d)", &w) == 1) return text(w);
    if (decl == "INT" || decl == "BIGINT") return make(FieldType::Integer, 4);
    if (decl == "REAL" || decl == "FLOAT" || decl == "DOUBLE") return number(20, 8);
    if (decl == "TEXT") return inner && textual(*inner) ? inner : make(FieldType::Memo, 4);
    throw Unknown{};
  }

  // The arguments of a call; the cursor stands on its "(".
  std::vector<Typed> arguments(std::vector<std::string>* literal = nullptr) {
    std::vector<Typed> args;
    expect("(");
    if (kw("DISTINCT")) ++p_;
    if (op("*")) {
      ++p_;
      args.push_back(std::nullopt);
    }
    while (!op(")") && !at(Tk::End)) {
      std::size_t b = p_;
      Typed a;
      try {
        a = expr(0);
      } catch (const Unknown&) {
        while (!op(",") && !op(")") && !at(Tk::End)) op("(") ? skipGroup() : void(++p_);
      }
      if (literal) literal->push_back(p_ == b + 1 && t_[b].kind == Tk::Number ? t_[b].text : std::string());
      args.push_back(a);
      if (op(",")) ++p_;
    }
    expect(")");
    return args;
  }

  Typed call(const std::string& name) {
    std::vector<std::string> lit;
    auto a = arguments(&lit);
    auto count = [&](std::size_t i) -> std::optional<int> {
      if (i >= lit.size() || lit[i].empty()) return std::nullopt;
      return std::atoi(lit[i].c_str());
    };
    auto arg = [&](std::size_t i) -> Typed { return i < a.size() ? a[i] : std::nullopt; };
    auto argWidth = [&](std::size_t i) -> std::optional<int> {
      auto f = arg(i);
      if (f && f->type == FieldType::Char) return f->width;
      return std::nullopt;
    };
    if (name == "COUNT") return number(10, 0);
    if (name == "SUM" || name == "TOTAL") {
      auto f = arg(0);
      if (f && f->type == FieldType::Money) return f;
      return number(20, f && numeric(*f) ? f->decimals : 0);
    }
    if (name == "AVG") return number(20, 8);
    if (name == "MIN" || name == "MAX" || name == "IIF" || name == "NVL" || name == "COALESCE" || name == "IFNULL") {
      Typed r;
      for (std::size_t i = name == "IIF" ? 1 : 0; i < a.size(); ++i) r = merge(r, a[i]);
      if (!r) throw Unknown{};
      return r;
    }
    if (name == "ROUND") return number(20, count(1).value_or(0));
    if (name == "ABS") {
      if (!arg(0)) throw Unknown{};
      return arg(0);
    }
    if (name == "INT" || name == "LENGTH" || name == "DATEDIFF_DAYS" || name == "TIMEDIFF_SECONDS" ||
        name == "INSTR")
      return number(20, 0);
    if (name == "VAL") return number(20, 4);
    if (name == "YEAR") return number(4, 0);
    if (name == "MONTH" || name == "DAY") return number(2, 0);
    if (name == "EMPTY") return make(FieldType::Logical, 1);
    if (name == "STR") return text(count(1).value_or(10));
    if (name == "PADR" || name == "PADL" || name == "HLEFT" || name == "HRIGHT" || name == "LEFT" || name == "RIGHT") {
      if (auto n = count(1)) return text(*n);
      throw Unknown{};
    }
    if (name == "HSUBSTR" || name == "SUBSTR") {
      if (auto n = count(2)) return text(*n);
      if (auto w = argWidth(0); w && count(1)) return text(*w - *count(1) + 1);
      throw Unknown{};
    }
    if (name == "HUPPER" || name == "HLOWER" || name == "UPPER" || name == "LOWER" || name == "ALLTRIM" ||
        name == "LTRIM" || name == "RTRIM" || name == "TRIM" || name == "STRTRAN" || name == "REPLACE") {
      if (auto f = arg(0); f && textual(*f)) return f;
      throw Unknown{};
    }
    if (name == "TEXTMINUS") {
      auto w0 = argWidth(0), w1 = argWidth(1);
      if (w0 && w1) return text(*w0 + *w1);
      throw Unknown{};
    }
    if (name == "DTOS") return text(8);
    if (name == "TTOC") return text(14);
    if (name == "BINTOC") return text(4);
    if (name == "HDATE" || name == "TTOD") return make(FieldType::Date, 8);
    if (name == "DTOT" || name == "TIMEADD_SECONDS") return make(FieldType::DateTime, 8);
    if (name == "GOMONTH" || name == "DATEADD_DAYS") {
      if (auto f = arg(0); f && (f->type == FieldType::Date || f->type == FieldType::DateTime)) return f;
      return make(FieldType::Date, 8);
    }
    throw Unknown{};
  }

  const std::vector<Token>& t_;
  const SourceLayout& sources_;
  std::size_t p_ = 0;
  std::size_t end_ = SIZE_MAX;
  std::vector<Source> from_;
};

}  // namespace

std::vector<std::optional<Field>> resultFields(const std::string& sql, const SourceLayout& sources) {
  auto tokens = tokenize(sql);
  return Typer(tokens, sources).statement();
}

std::vector<std::string> orderByTerms(const std::string& sql) {
  auto tokens = tokenize(sql);
  SourceLayout none = [](const std::string&) -> const Layout* { return nullptr; };
  return Typer(tokens, none).orderBy();
}

}  // namespace host::db
