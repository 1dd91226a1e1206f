// goLn: the host's message library. Every identifier the module uses has a
// Czech text in the table the program carries.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace host {

class MessageLibrary {
 public:
  virtual ~MessageLibrary() = default;
  // The text of a message identifier ("KRS30669", "10620689"); an unknown
  // identifier gives a text that names it as missing, never an empty one.
  virtual std::string PS(std::string_view id) const;
  // The message formed with a text: the text stands in place of the mark %1
  // (e.g. a drive name); a message without a mark is followed by a blank and
  // the text.
  virtual std::string PS(std::string_view id, std::string_view text) const;
  // load_mlt of the message manager: records that a library ("KRS", "COR",
  // "TIV", "020", "106", "DBC", ...) is loaded and answers whether it is one
  // the table carries. PS answers every identifier of the table whether its
  // library was loaded or not, as the module asks some without a load.
  virtual bool load(std::string_view library);
  bool loaded(std::string_view library) const;
  // Whether the table carries a text for the identifier (case-insensitive).
  static bool known(std::string_view id);
  // The text of an identifier the table lacks: "Chybí text zprávy <id>".
  static std::string missingText(std::string_view id);

 private:
  std::set<std::string> loaded_;
};

}  // namespace host
