// A text made fit to stand in a file name.
#pragma once

#include <string>
#include <string_view>

namespace host::platform {

// The text as it may stand in a file name: the characters that no file name
// may hold (control characters, < > : " / \ | ? *) dropped, and leading
// blanks and trailing dots and blanks removed. "" when nothing is left.
inline std::string fileNameSafe(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) continue;
    switch (c) {
      case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*': continue;
      default: out += static_cast<char>(c);
    }
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  std::size_t lead = 0;
  while (lead < out.size() && out[lead] == ' ') ++lead;
  return out.substr(lead);
}

}  // namespace host::platform
