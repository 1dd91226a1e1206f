// A text made fit to stand in a file name, and file names matched against
// the host's masks.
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

// Whether a file name matches a mask as the host's file listing takes one:
// '*' any run of characters (none included), '?' one character, letters
// compared without regard to case (A to Z), as names are in the host's file
// system. "CLP-*.csv" matches "clp-BH-SALES-X.CSV", not "CLP-X.csv.tmp".
inline bool fileMatchesMask(std::string_view name, std::string_view mask) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  std::size_t n = 0, m = 0;
  std::size_t star = std::string_view::npos, resume = 0;  // the last '*' and where its run ends
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() && (mask[m] == '?' || fold(mask[m]) == fold(name[n]))) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace host::platform
