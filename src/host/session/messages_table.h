// The message table the program carries: one Czech text per message
// identifier of the host's message libraries that the module uses.
#pragma once

#include <span>
#include <string_view>

namespace host::messages {

struct Entry {
  std::string_view id;
  std::string_view text;
};

// The mark that PS(id, text) replaces by the text.
inline constexpr std::string_view kMark = "%1";

// Every entry, in the order of the table.
std::span<const Entry> table();

}  // namespace host::messages
