// Table layouts: fields with the host's types and widths, index tags with key
// expressions, and the rules by which a value is made fit for its field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/value.h"

namespace host::db {

enum class FieldType : char {
  Char = 'C',
  Numeric = 'N',
  Integer = 'I',
  Money = 'Y',
  Date = 'D',
  DateTime = 'T',
  Logical = 'L',
  Memo = 'M',
};

struct DefaultValue {
  enum class Kind { None, Constant, Now, Today, User };
  Kind kind = Kind::None;
  Value constant;
};

struct Field {
  std::string name;
  FieldType type = FieldType::Char;
  int width = 0;     // characters for C; digits with sign and point for N
  int decimals = 0;  // N only
  bool nullable = false;
  bool autoinc = false;  // I only: the engine gives the next number when the row is stored
  std::int64_t autoincNext = 1;
  std::int64_t autoincStep = 1;
  DefaultValue deflt;
};

struct TagDef {
  std::string name;  // case-insensitive
  std::string expr;  // the host's key expression, e.g. "STR(sklad_id,10)+sjkpov"
};

class Layout {
 public:
  Layout() = default;

  // Builders: Layout().C("czak", 8).I("aozak_id").autoinc().D("adatfa").tag("CZAK", "czak")
  Layout& C(std::string name, int width);
  Layout& N(std::string name, int width, int decimals = 0);
  Layout& I(std::string name);
  Layout& Y(std::string name);
  Layout& D(std::string name);
  Layout& T(std::string name);
  Layout& L(std::string name);
  Layout& M(std::string name);
  Layout& field(Field f);
  // Modifiers of the last field added.
  Layout& null();
  Layout& autoinc(std::int64_t next = 1, std::int64_t step = 1);
  Layout& defaultValue(Value v);
  Layout& defaultNow();    // T: date-time of insertion
  Layout& defaultToday();  // D: date of insertion
  Layout& defaultUser();   // the data session's user (the engine's `user` option) at insertion
  Layout& tag(std::string name, std::string expr);

  const std::vector<Field>& fields() const { return fields_; }
  const std::vector<TagDef>& tags() const { return tags_; }
  std::size_t size() const { return fields_.size(); }
  const Field& operator[](std::size_t i) const { return fields_[i]; }
  // Position of a field by name (case-insensitive), -1 when missing.
  int indexOf(std::string_view name) const;
  // Throws Error 47 when missing.
  int require(std::string_view name) const;
  int tagIndex(std::string_view name) const;
  // A field's width (characters of a C field); the error of require() when missing.
  int width(std::string_view name) const;

  // Blank value of a field: blanks to the width, zero, false, empty date.
  Value blank(std::size_t i) const;
  std::vector<Value> blankRow() const;
  // Makes a value fit for field i: pads or cuts text to the width, rounds
  // numbers to their decimals; throws Error 9 on a value of the wrong kind,
  // 39 when a number does not fit its width, 1581 on a null where none is
  // allowed.
  Value fit(std::size_t i, const Value& v) const;
  // The same on a value in place: one that fits already stays as it is.
  void fitInPlace(std::size_t i, Value& v) const;
  // Whether a value is of the kind its field holds (null only where allowed),
  // without looking at its width or decimals.
  bool ofKind(std::size_t i, const Value& v) const;

  // A text form that the store keeps with each table; parse() reads it back.
  std::string serialize() const;
  static Layout parse(std::string_view text);

  friend bool operator==(const Layout& a, const Layout& b);

 private:
  // Adds a field's name to the index of names.
  void indexName(std::size_t position);

  std::vector<Field> fields_;
  std::vector<TagDef> tags_;
  // The positions of the fields by their names, hashed without regard to
  // case (open addressing, at most half full; a slot holds a position + 1,
  // 0 when empty).
  std::vector<std::uint32_t> names_;
};

}  // namespace host::db
