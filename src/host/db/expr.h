// Key expressions of index tags, e.g. "czak", "STR(sklad_id,10)+sjkpov",
// "DTOS(adatfa)+czak", "UPPER(name)", compiled against a table layout.
//
// A compiled key gives the key of a row in C++ (eval) and the same key as a
// SQLite expression over the table's columns (sql), which can be the
// expression of an expression index: ordering rows by sql() in SQLite orders
// them as compare() of value.h orders their eval() keys.
//
// Grammar: field names (case-insensitive, an "alias." or "alias->" prefix is
// ignored), texts in '...', "..." or [...], numbers, parentheses, unary and
// binary + and -, and the functions STR, UPPER, LOWER, DTOS, TTOC(t,1),
// PADR, PADL, ALLTRIM, LTRIM, RTRIM, TRIM, LEFT, RIGHT, SUBSTR, VAL, INT, ABS,
// YEAR, MONTH, DAY, BINTOC (names case-insensitive).
//
// Operators: text + text concatenates, text - text concatenates with the
// trailing blanks of the left text moved to the end; numbers add and
// subtract; date +/- number moves by days, date-time +/- number by seconds;
// date - date gives days, date-time - date-time seconds (null when either is
// empty). A null operand or argument gives null.
//
// compile() throws Error 10 on a syntax error or an unknown function, 12 on
// an unknown field, 11 on a function argument of the wrong kind or number,
// 9 on operands of an operator that do not go together.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/layout.h"
#include "host/db/value.h"

namespace host::db {

class KeyExpr {
 public:
  static KeyExpr compile(std::string_view expr, const Layout& layout);

  // The key of a row given in layout order, values fitted to their fields.
  Value eval(const std::vector<Value>& row) const;
  // The key as a SQLite expression over the columns (names double-quoted,
  // lower case), using the functions of sqlfuncs.h. A single field is just
  // its column, so a C field keeps its HOSTC collation.
  const std::string& sql() const { return sql_; }

  // Kind of the key: Text, Memo, Number, Integer, Money, Date, DateTime or Logical.
  Type type() const;
  // A text key's width in characters when every key has the same width, else -1.
  int width() const;
  bool isSingleField() const;
  // The field of a single-field key, else -1.
  int fieldIndex() const;
  // The expression as it was written.
  const std::string& text() const { return text_; }

  struct Node;

 private:
  KeyExpr() = default;

  std::shared_ptr<const Node> root_;
  std::string text_;
  std::string sql_;
};

}  // namespace host::db
