#include "host/platform/winpath.h"

#include "host/db/text.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace host::platform {

namespace fs = std::filesystem;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAbsolute(std::string_view path) { return path.find(':') != std::string_view::npos; }

std::string addBackslash(std::string_view folder) {
  std::string s(folder);
  if (!s.empty() && !isSeparator(s.back())) s += '\\';
  return s;
}

std::string joinPath(std::string_view folder, std::string_view name) {
  if (isAbsolute(name) || folder.empty()) return std::string(name);
  while (!name.empty() && isSeparator(name.front())) name.remove_prefix(1);
  std::string s(folder);
  while (!s.empty() && isSeparator(s.back())) s.pop_back();
  if (s.empty() && !folder.empty()) s = folder.substr(0, 1);  // the folder was a bare root
  if (!isSeparator(s.back())) s += '\\';
  return s + std::string(name);
}

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (isSeparator(c)) {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

namespace {

// Position just after the last separator or the drive's colon.
std::size_t nameStart(std::string_view path) {
  auto p = path.find_last_of("\\/:");
  return p == std::string_view::npos ? 0 : p + 1;
}

}  // namespace

std::string fileName(std::string_view path) { return std::string(path.substr(nameStart(path))); }

std::string fileStem(std::string_view path) {
  auto name = path.substr(nameStart(path));
  auto dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string fileExtension(std::string_view path) {
  auto name = path.substr(nameStart(path));
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string folderOf(std::string_view path) {
  auto start = nameStart(path);
  if (start == 0) return {};
  auto folder = path.substr(0, start);
  // Keep "C:" and a bare root; drop the separator otherwise.
  if (folder.size() > 1 && isSeparator(folder.back()) && folder[folder.size() - 2] != ':') folder.remove_suffix(1);
  return std::string(folder);
}

std::string forceExtension(std::string_view path, std::string_view ext) {
  auto start = nameStart(path);
  auto name = path.substr(start);
  auto dot = name.rfind('.');
  std::string s(path.substr(0, start));
  s += dot == std::string_view::npos ? name : name.substr(0, dot);
  while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  if (!ext.empty()) s += "." + std::string(ext);
  return s;
}

// --- case folding -------------------------------------------------------

namespace {

char32_t foldCodepoint(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return (c % 2 == 0) ? c + 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}


void encodeUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string foldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c;
    if (db::decodeUtf8(text, i, c)) {
      encodeUtf8(foldCodepoint(c), out);
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return foldCase(a) == foldCase(b); }

// --- drive letters ------------------------------------------------------

void DriveMap::set(char letter, fs::path folder) {
  drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = std::move(folder);
}

const fs::path* DriveMap::find(char letter) const {
  auto it = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  return it == drives_.end() ? nullptr : &it->second;
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

DriveMap DriveMap::parse(std::string_view text) {
  DriveMap map;
  int lineNo = 0;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNo;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    auto eq = line.find('=');
    auto key = eq == std::string_view::npos ? line : trim(line.substr(0, eq));
    if (key.size() == 2 && key[1] == ':') key.remove_suffix(1);
    auto folder = eq == std::string_view::npos ? std::string_view() : trim(line.substr(eq + 1));
    if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0])) || folder.empty())
      throw std::invalid_argument("Drive mapping line " + std::to_string(lineNo) + " is not 'X=folder': " +
                                  std::string(line));
    map.set(key[0], fs::path(std::string(folder)));
  }
  return map;
}

// --- local form ---------------------------------------------------------

namespace {

struct Split {
  fs::path root;
  std::vector<std::string> parts;  // lexically normalized
};

std::vector<std::string> normalizeParts(std::string_view rest) {
  std::vector<std::string> out;
  for (auto& p : splitPath(rest)) {
    if (p == ".") continue;
    if (p == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<Split> splitLocal(std::string_view path, const fs::path& base, const DriveMap& drives) {
  Split s;
  auto colon = path.find(':');
  if (colon == std::string_view::npos) {
    s.root = base;
    s.parts = normalizeParts(path);
    return s;
  }
  if (colon != 1 || !std::isalpha(static_cast<unsigned char>(path[0]))) return std::nullopt;
  auto* folder = drives.find(path[0]);
  if (!folder) return std::nullopt;
  s.root = *folder;
  s.parts = normalizeParts(path.substr(2));
  return s;
}

// The names of a folder by their folded form; among several of one form the
// first by name.
using FolderNames = std::unordered_map<std::string, std::string>;

FolderNames listFolder(const fs::path& folder) {
  FolderNames names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    auto name = it->path().filename().string();
    auto [at, added] = names.try_emplace(foldCase(name), name);
    if (!added && name < at->second) at->second = name;
  }
  return names;
}

// The folders listed while a FolderNamesKept lives on this thread.
struct KeptNames {
  int scopes = 0;
  std::unordered_map<std::string, FolderNames> folders;
};
thread_local KeptNames kept;

bool entryExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The entry of a folder whose name matches without regard to case.
std::optional<std::string> matchEntry(const fs::path& folder, const std::string& part) {
  if (entryExists(folder / part)) return part;
  const auto want = foldCase(part);
  if (kept.scopes == 0) {
    auto names = listFolder(folder);
    auto it = names.find(want);
    return it == names.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  auto [at, fresh] = kept.folders.try_emplace(folder.string());
  if (fresh) at->second = listFolder(folder);
  auto it = at->second.find(want);
  if (it != at->second.end() && (fresh || entryExists(folder / it->second))) return it->second;
  if (it == at->second.end()) return std::nullopt;
  at->second = listFolder(folder);  // a kept name is gone: the folder has changed
  it = at->second.find(want);
  return it == at->second.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// A name resolveForWrite gives a file that the folder lacks, kept for the
// lookups that follow.
void noteNewEntry(const fs::path& folder, const std::string& part) {
  if (kept.scopes == 0) return;
  auto at = kept.folders.find(folder.string());
  if (at != kept.folders.end()) at->second.try_emplace(foldCase(part), part);
}

}  // namespace

FolderNamesKept::FolderNamesKept() { ++kept.scopes; }

FolderNamesKept::~FolderNamesKept() {
  if (--kept.scopes == 0) kept.folders.clear();
}

std::optional<fs::path> toLocal(std::string_view path, const fs::path& base, const DriveMap& drives) {
  auto s = splitLocal(path, base, drives);
  if (!s) return std::nullopt;
  fs::path p = s->root;
  for (const auto& part : s->parts) p /= part;
  return p;
}

namespace {

fs::path joined(const Split& s, std::size_t parts) {
  fs::path p = s.root;
  for (std::size_t i = 0; i < parts; ++i) p /= s.parts[i];
  return p;
}

}  // namespace

// A path whose every part exists as written resolves to itself (an exact
// match is preferred at each level), so one look at the whole path spares
// matching it part by part.
std::optional<fs::path> resolveExisting(std::string_view path, const fs::path& base, const DriveMap& drives) {
  auto s = splitLocal(path, base, drives);
  if (!s) return std::nullopt;
  std::error_code ec;
  if (fs::path whole = joined(*s, s->parts.size()); fs::exists(whole, ec)) return whole;
  fs::path cur = s->root;
  if (!fs::exists(cur, ec)) return std::nullopt;
  for (std::size_t i = 0; i < s->parts.size(); ++i) {
    if (!fs::is_directory(cur, ec)) return std::nullopt;
    auto m = matchEntry(cur, s->parts[i]);
    if (!m) return std::nullopt;
    cur /= *m;
  }
  return cur;
}

std::optional<fs::path> resolveForWrite(std::string_view path, const fs::path& base, const DriveMap& drives) {
  auto s = splitLocal(path, base, drives);
  if (!s) return std::nullopt;
  std::error_code ec;
  // The folder as written exists: only the name is matched.
  std::size_t from = 0;
  if (!s->parts.empty() && fs::is_directory(joined(*s, s->parts.size() - 1), ec)) from = s->parts.size() - 1;
  fs::path cur = joined(*s, from);
  bool existing = fs::is_directory(cur, ec);
  for (std::size_t i = from; i < s->parts.size(); ++i) {
    const auto& part = s->parts[i];
    if (existing) {
      auto m = matchEntry(cur, part);
      if (m) {
        cur /= *m;
        existing = fs::is_directory(cur, ec);
        continue;
      }
      noteNewEntry(cur, part);
      existing = false;
    }
    cur /= part;
  }
  return cur;
}

std::optional<fs::path> confine(std::string_view relative, const fs::path& base) {
  if (relative.empty() || relative.find(':') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos || isSeparator(relative.front()))
    return std::nullopt;
  fs::path p = base;
  int depth = 0;
  for (const auto& part : splitPath(relative)) {
    if (part == ".") continue;
    if (part == "..") {
      if (depth == 0) return std::nullopt;
      --depth;
      p = p.parent_path();
      continue;
    }
    ++depth;
    p /= part;
  }
  if (depth == 0) return std::nullopt;  // names no entry below base
  return p;
}

namespace {

bool within(const fs::path& p, const fs::path& base) {
  auto pi = p.begin();
  for (auto bi = base.begin(); bi != base.end(); ++bi, ++pi) {
    if (bi->empty()) continue;  // a trailing separator of base
    if (pi == p.end() || *pi != *bi) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> resolveInside(std::string_view relative, const fs::path& base) {
  if (!confine(relative, base)) return std::nullopt;
  auto found = resolveExisting(relative, base);
  if (!found) return std::nullopt;
  std::error_code ec1, ec2;
  auto real = fs::weakly_canonical(*found, ec1);
  auto realBase = fs::weakly_canonical(base, ec2);
  if (ec1 || ec2 || !within(real, realBase)) return std::nullopt;
  return found;
}

// --- paths the host's objects hold ----------------------------------------

namespace {

DriveMap& drivesOfProcess() {
  static DriveMap map;
  return map;
}

fs::path baseOf(std::string_view path) {
  if (!path.empty() && isSeparator(path.front())) return "/";
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  return ec ? fs::path(".") : cwd;
}

}  // namespace

const DriveMap& processDrives() { return drivesOfProcess(); }
void setProcessDrives(DriveMap drives) { drivesOfProcess() = std::move(drives); }

std::optional<fs::path> hostPathForWrite(std::string_view path) {
  if (path.empty()) return std::nullopt;
  return resolveForWrite(path, baseOf(path), processDrives());
}

std::optional<fs::path> hostPathExisting(std::string_view path) {
  if (path.empty()) return std::nullopt;
  return resolveExisting(path, baseOf(path), processDrives());
}

}  // namespace host::platform
