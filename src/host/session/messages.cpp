#include "host/session/messages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>

#include "host/session/messages_table.h"

namespace host {

namespace {

std::string upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

const std::unordered_map<std::string, std::string_view>& index() {
  static const auto map = [] {
    std::unordered_map<std::string, std::string_view> m;
    for (const auto& e : messages::table()) m.emplace(std::string(e.id), e.text);
    return m;
  }();
  return map;
}

const std::string_view* lookup(std::string_view id) {
  const auto& m = index();
  auto it = m.find(upper(trimmed(id)));
  return it == m.end() ? nullptr : &it->second;
}

// The libraries the message manager can load.
constexpr std::array<std::string_view, 10> kLibraries = {"KRS", "COR", "TIV", "020", "106", "DBC",
                                                         "PEL", "RUL", "WYR", "000"};

}  // namespace

std::string MessageLibrary::PS(std::string_view id) const {
  if (const auto* text = lookup(id)) return std::string(*text);
  return missingText(id);
}

std::string MessageLibrary::PS(std::string_view id, std::string_view text) const {
  const auto* found = lookup(id);
  if (!found) return missingText(id) + " (" + std::string(text) + ")";
  std::string msg(*found);
  auto pos = msg.find(messages::kMark);
  if (pos == std::string::npos) {
    // A message without a mark takes the text after it.
    if (!text.empty()) msg += " " + std::string(text);
    return msg;
  }
  while (pos != std::string::npos) {
    msg.replace(pos, messages::kMark.size(), text);
    pos = msg.find(messages::kMark, pos + text.size());
  }
  return msg;
}

bool MessageLibrary::load(std::string_view library) {
  std::string key = upper(trimmed(library));
  if (key.empty()) return false;
  bool known = std::find(kLibraries.begin(), kLibraries.end(), key) != kLibraries.end();
  if (known) loaded_.insert(key);
  return known;
}

bool MessageLibrary::loaded(std::string_view library) const { return loaded_.count(upper(trimmed(library))) > 0; }

bool MessageLibrary::known(std::string_view id) { return lookup(id) != nullptr; }

std::string MessageLibrary::missingText(std::string_view id) {
  std::string shown = trimmed(id);
  return "Chybí text zprávy " + (shown.empty() ? std::string("(bez identifikátoru)") : shown);
}

}  // namespace host
