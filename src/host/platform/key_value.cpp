#include "host/platform/key_value.h"

#include "host/db/value.h"
#include "host/platform/text_file.h"

namespace host::platform {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

KeyValueText parseKeyValues(std::string_view text) {
  KeyValueText out;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNo = 0;
  for (std::string_view raw : textLines(text)) {
    ++lineNo;
    const std::string_view line = trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const auto eq = line.find('=');
    const std::string_view key = eq == std::string_view::npos ? std::string_view() : trimmed(line.substr(0, eq));
    if (key.empty()) {
      out.badLine = lineNo;
      break;
    }
    out.entries.push_back({db::lowerName(key), std::string(trimmed(line.substr(eq + 1))), lineNo});
  }
  return out;
}

}  // namespace host::platform
