#include "host/db/arith.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace host::db {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// Recursive descent over the text; positions in errors count from 1.
class ArithmeticExpr::Parser {
 public:
  Parser(ArithmeticExpr& expr, const Resolver& resolve) : e_(expr), s_(expr.text_), resolve_(resolve) {}

  int parse() {
    skipBlanks();
    if (at_ >= s_.size()) e_.fail("je prázdný");
    int root = sum(0);
    skipBlanks();
    if (at_ < s_.size()) {
      if (s_[at_] == ')') e_.fail("má nadbytečnou pravou závorku na pozici " + pos());
      e_.fail("očekává operátor + - * / na pozici " + pos() + refusedHint());
    }
    return root;
  }

 private:
  int sum(int depth) {
    int left = product(depth);
    for (;;) {
      skipBlanks();
      if (at_ >= s_.size() || (s_[at_] != '+' && s_[at_] != '-')) return left;
      Node::Kind k = s_[at_] == '+' ? Node::Add : Node::Subtract;
      ++at_;
      left = binary(k, left, product(depth));
    }
  }

  int product(int depth) {
    int left = unary(depth);
    for (;;) {
      skipBlanks();
      if (at_ >= s_.size() || (s_[at_] != '*' && s_[at_] != '/')) return left;
      Node::Kind k = s_[at_] == '*' ? Node::Multiply : Node::Divide;
      ++at_;
      left = binary(k, left, unary(depth));
    }
  }

  int unary(int depth) {
    if (depth > kMaxDepth) e_.fail("je vnořený hlouběji než " + std::to_string(kMaxDepth) + " úrovní");
    skipBlanks();
    if (at_ < s_.size() && s_[at_] == '-') {
      ++at_;
      Node n;
      n.kind = Node::Negate;
      n.left = unary(depth + 1);
      return add(std::move(n));
    }
    return primary(depth);
  }

  int primary(int depth) {
    skipBlanks();
    if (at_ >= s_.size()) e_.fail("končí bez operandu");
    const char c = s_[at_];
    if (c == '(') {
      ++at_;
      int inner = sum(depth + 1);
      skipBlanks();
      if (at_ >= s_.size() || s_[at_] != ')') e_.fail("nemá pravou závorku k levé závorce");
      ++at_;
      return inner;
    }
    if (isDigit(c) || (c == '.' && at_ + 1 < s_.size() && isDigit(s_[at_ + 1]))) return number();
    if (isNameStart(c)) return field();
    if (c == ')') e_.fail("má pravou závorku bez operandu na pozici " + pos());
    if (c == '+' || c == '*' || c == '/') e_.fail("postrádá operand před operátorem na pozici " + pos());
    e_.fail("obsahuje nepovolený znak " + quoted(s_.substr(at_, 1)) + " na pozici " + pos() + refusedHint());
  }

  int number() {
    const std::size_t start = at_;
    while (at_ < s_.size() && isDigit(s_[at_])) ++at_;
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      while (at_ < s_.size() && isDigit(s_[at_])) ++at_;
    }
    if (at_ < s_.size() && (isNameChar(s_[at_]) || s_[at_] == '.'))
      e_.fail("obsahuje neplatné číslo na pozici " + std::to_string(start + 1) + refusedHint());
    Node n;
    n.kind = Node::Number;
    n.number = std::strtod(std::string(s_.substr(start, at_ - start)).c_str(), nullptr);
    return add(std::move(n));
  }

  int field() {
    const std::size_t start = at_;
    while (at_ < s_.size() && isNameChar(s_[at_])) ++at_;
    if (at_ < s_.size() && s_[at_] == '.' && at_ + 1 < s_.size() && isNameStart(s_[at_ + 1])) {
      ++at_;
      while (at_ < s_.size() && isNameChar(s_[at_])) ++at_;
    }
    const std::string name(s_.substr(start, at_ - start));
    std::size_t next = at_;
    while (next < s_.size() && isBlank(s_[next])) ++next;
    if (next < s_.size() && s_[next] == '(')
      e_.fail("volá funkci " + quoted(name) + "; funkce nejsou povoleny" + refusedHint());
    if (at_ < s_.size() && (s_[at_] == '.' || (s_[at_] == '-' && at_ + 1 < s_.size() && s_[at_ + 1] == '>')))
      e_.fail("obsahuje neplatný název pole na pozici " + std::to_string(start + 1));
    auto slot = resolve_(name);
    if (!slot) e_.fail("odkazuje na pole " + quoted(name) + ", které neexistuje");
    Node n;
    n.kind = Node::Field;
    n.slot = *slot;
    n.name = name;
    return add(std::move(n));
  }

  int binary(Node::Kind kind, int left, int right) {
    Node n;
    n.kind = kind;
    n.left = left;
    n.right = right;
    return add(std::move(n));
  }

  int add(Node n) {
    e_.nodes_.push_back(std::move(n));
    return static_cast<int>(e_.nodes_.size() - 1);
  }

  void skipBlanks() {
    while (at_ < s_.size() && isBlank(s_[at_])) ++at_;
  }
  std::string pos() const { return std::to_string(at_ + 1); }
  static std::string refusedHint() { return " (povolena jsou jen čísla, pole, + - * / a závorky)"; }

  ArithmeticExpr& e_;
  std::string_view s_;
  const Resolver& resolve_;
  std::size_t at_ = 0;
};

void ArithmeticExpr::fail(const std::string& what) const {
  throw ArithmeticError("Výraz " + quoted(text_) + " " + what);
}

ArithmeticExpr ArithmeticExpr::compile(std::string_view text, const Resolver& resolve) {
  ArithmeticExpr e;
  e.text_ = std::string(text);
  if (text.size() > kMaxLength) {
    e.text_ = std::string(text.substr(0, 40)) + "...";
    e.fail("je delší než " + std::to_string(kMaxLength) + " znaků");
  }
  Parser p(e, resolve);
  e.root_ = p.parse();
  return e;
}

std::optional<int> ArithmeticExpr::singleField() const {
  if (root_ >= 0 && nodes_[static_cast<std::size_t>(root_)].kind == Node::Field)
    return nodes_[static_cast<std::size_t>(root_)].slot;
  return std::nullopt;
}

std::vector<int> ArithmeticExpr::slots() const {
  std::vector<int> out;
  for (const auto& n : nodes_)
    if (n.kind == Node::Field && std::find(out.begin(), out.end(), n.slot) == out.end()) out.push_back(n.slot);
  return out;
}

double ArithmeticExpr::eval(const Values& values) const {
  const double r = evalNode(root_, values);
  if (!std::isfinite(r)) fail("nedává konečné číslo");
  return r;
}

double ArithmeticExpr::evalNode(int index, const Values& values) const {
  const Node& n = nodes_[static_cast<std::size_t>(index)];
  switch (n.kind) {
    case Node::Number: return n.number;
    case Node::Field: {
      const Value v = values(n.slot);
      if (!v.isNumeric()) fail("čte pole " + quoted(n.name) + ", které neobsahuje číslo");
      return v.number();
    }
    case Node::Negate: return -evalNode(n.left, values);
    case Node::Add: return evalNode(n.left, values) + evalNode(n.right, values);
    case Node::Subtract: return evalNode(n.left, values) - evalNode(n.right, values);
    case Node::Multiply: return evalNode(n.left, values) * evalNode(n.right, values);
    case Node::Divide: {
      const double num = evalNode(n.left, values);
      const double den = evalNode(n.right, values);
      if (den == 0) fail("dělí nulou");
      return num / den;
    }
  }
  return 0;
}

}  // namespace host::db
