// A small arithmetic over fields, for expressions that come from host data
// (update rules of stock cards, discount formulas): numbers, field names,
// + - * /, unary minus and parentheses, and nothing else. An expression is
// compiled once against the fields its caller offers and is then evaluated
// as often as needed; nothing in its text is ever run as code or SQL.
//
//   auto expr = ArithmeticExpr::compile("sklad.scena * 1.25 + 10", [&](std::string_view name) {
//     return slotOf(name);                     // the caller's number for a field, nullopt: no such field
//   });
//   double v = expr.eval([&](int slot) { return valueOf(slot); });
//
// Numbers are digits with an optional decimal point ("12", "0.5", ".5"); a
// field is a name of letters, digits and '_' (not starting with a digit),
// optionally after one prefix and a point ("scena", "sklad.scena",
// "goSklPol.socena"); the resolver gets the name as written and decides what
// it means. Unary minus binds tighter than * and /, which bind tighter than
// + and -; operators of one level go from left to right.
//
// Everything else is refused with an ArithmeticError whose text (Czech, as
// the system's logs are) quotes the expression and says what is wrong:
// functions, texts, comparisons, other operators or characters, a missing
// operand or parenthesis, an unknown field. At evaluation a division by
// zero, a field that holds no number (text, null, a date) and a result that
// is no finite number are errors too.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/value.h"

namespace host::db {

class ArithmeticError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArithmeticExpr {
 public:
  // The caller's number (slot) for a field name as written; nullopt when the
  // caller has no such field.
  using Resolver = std::function<std::optional<int>(std::string_view name)>;
  // The value of a slot at evaluation: a number, an integer or money.
  using Values = std::function<Value(int slot)>;

  // Longest text and deepest nesting accepted.
  static constexpr std::size_t kMaxLength = 1000;
  static constexpr int kMaxDepth = 50;

  static ArithmeticExpr compile(std::string_view text, const Resolver& resolve);

  double eval(const Values& values) const;

  // The expression is one field and nothing more (its slot), or nullopt.
  std::optional<int> singleField() const;
  // The slots it reads, each once, in the order written.
  std::vector<int> slots() const;
  const std::string& text() const { return text_; }

 private:
  struct Node {
    enum Kind { Number, Field, Negate, Add, Subtract, Multiply, Divide } kind = Number;
    double number = 0;
    int slot = -1;
    std::string name;    // a field as written
    int left = -1;       // operands (node indexes)
    int right = -1;
  };
  class Parser;

  double evalNode(int node, const Values& values) const;
  [[noreturn]] void fail(const std::string& what) const;

  std::string text_;
  std::vector<Node> nodes_;
  int root_ = -1;
};

}  // namespace host::db
