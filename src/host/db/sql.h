// SQL text for queries. It can only be made from string literals written in
// the program (or joined from such pieces and checked identifiers), so that no
// value from outside ever becomes part of a statement: values go in as bound
// parameters.
#pragma once

#include <string>
#include <string_view>

namespace host::db {

class Sql {
 public:
  // From a literal only: the constructor runs at compile time, so a text made
  // at run time does not compile here.
  consteval Sql(const char* literal) : lit_(literal) {}
  constexpr Sql(const Sql& o) : lit_(o.lit_), owned_(o.owned_ ? new std::string(*o.owned_) : nullptr) {}
  Sql& operator=(const Sql&) = delete;
  constexpr ~Sql() { delete owned_; }

  // A name of a table, cursor or column chosen at run time (an alias read
  // from settings, say): letters, digits and underscores only, quoted.
  static Sql identifier(std::string_view name);

  std::string text() const { return owned_ ? *owned_ : std::string(lit_); }
  friend Sql operator+(const Sql& a, const Sql& b) { return Sql(new std::string(a.text() + b.text())); }

 private:
  explicit Sql(std::string* owned) : lit_(nullptr), owned_(owned) {}
  const char* lit_;
  std::string* owned_ = nullptr;
};

}  // namespace host::db
