// Settings texts of "key = value" lines, as the settings files of the jobs
// and brandmod.ini hold them: UTF-8 (a byte-order mark at the start is
// dropped), any line end (LF, CR LF, CR), blank lines and lines that begin
// with '#' or ';' ignored, blanks and tabs around a key and its value
// dropped, keys given in lower case (they are compared without regard to
// case). A later line of a key does not remove an earlier one: the caller
// decides (as a rule the later wins).
//
//   const auto kv = parseKeyValues(text);
//   if (kv.badLine) fail("line " + std::to_string(kv.badLine) + " is not key = value");
//   for (const auto& e : kv.entries) use(e.key, e.value);
//
// Reading stops at the first line that is not of that form; only its number
// is given, never its text, for the line may hold a password.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::platform {

struct KeyValueEntry {
  std::string key;    // lower case
  std::string value;  // may be empty
  int line = 0;       // counted from 1
};

struct KeyValueText {
  std::vector<KeyValueEntry> entries;  // in the order of the lines, up to badLine
  int badLine = 0;                     // the first line that is no "key = value"; 0 when none
};

KeyValueText parseKeyValues(std::string_view text);

}  // namespace host::platform
