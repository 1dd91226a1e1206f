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
  // The message formed with a text (e.g. a drive name in place of its mark).
  virtual std::string PS(std::string_view id, std::string_view text) const;
  // load_mlt of the message manager: makes a library's identifiers available.
  virtual bool load(std::string_view library);
  bool loaded(std::string_view library) const;
  // Whether the table carries a text for the identifier.
  static bool known(std::string_view id);

 private:
  std::set<std::string> loaded_;
};

}  // namespace host
