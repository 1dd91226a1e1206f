// Windows-style paths as the host writes them ("C:\Vorn\Data\servis\free\x.txt",
// "servis\free\x.txt") and their local form on this machine.
//
//   joinPath("C:\\Vorn", "servis\\x.txt")          -> "C:\Vorn\servis\x.txt"
//   fileStem("servis\\Free\\X.TXT")                 -> "X"
//   resolveExisting("Servis\\Free\\x.txt", base)    -> base/servis/free/X.TXT when that exists
//   resolveInside(nameFromOutside, base)            -> nullopt for "..\..\etc\passwd"
//
// A path that contains a colon is absolute; its drive letter is mapped to a
// local folder by a DriveMap (from the settings). Any other path is relative
// to a base folder. Both separators are accepted on input.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::platform {

// --- text helpers on Windows-style paths --------------------------------

bool isSeparator(char c);
// "Contains a colon" is the host's rule for an absolute path.
bool isAbsolute(std::string_view path);
// The folder with one trailing backslash ("" stays "").
std::string addBackslash(std::string_view folder);
// Folder and name joined by exactly one backslash; a name that is absolute
// stands for itself.
std::string joinPath(std::string_view folder, std::string_view name);
// The parts between separators, without empty ones.
std::vector<std::string> splitPath(std::string_view path);
// "C:\a\b.txt": fileName "b.txt", fileStem "b", fileExtension "txt" (no dot,
// "" when none), folderOf "C:\a" ("" when the path has no folder).
std::string fileName(std::string_view path);
std::string fileStem(std::string_view path);
std::string fileExtension(std::string_view path);
std::string folderOf(std::string_view path);
// The path with its extension replaced (or added); ext without the dot.
std::string forceExtension(std::string_view path, std::string_view ext);

// Case folding for file names: ASCII and the Latin letters of Czech and
// Slovak (Č/č, Ů/ů, Ľ/ľ ...), Latin-1 and Cyrillic capitals. Other bytes stay.
std::string foldCase(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// --- drive letters ------------------------------------------------------

// Drive letters mapped to local folders.
class DriveMap {
 public:
  DriveMap() = default;
  void set(char letter, std::filesystem::path folder);
  // The local folder of a drive letter (either case), null when unmapped.
  const std::filesystem::path* find(char letter) const;
  bool empty() const { return drives_.empty(); }

  // Reads settings lines "D=/srv/dms" or "D:=/srv/dms" (blanks around the
  // parts allowed; lines starting with '#' or ';' and empty lines skipped).
  // Throws std::invalid_argument naming the first line that is not such a line.
  static DriveMap parse(std::string_view settingsText);

 private:
  std::map<char, std::filesystem::path> drives_;  // upper-case letter
};

// --- local form ---------------------------------------------------------

// The local path a Windows-style path stands for, lexically ("." dropped,
// ".." taken back a level, never above the base or drive folder): an absolute
// path by its drive's folder, a relative one under `base` (also one with a
// leading separator). Nullopt when the drive is not mapped or the colon is
// not that of a drive letter.
std::optional<std::filesystem::path> toLocal(std::string_view path, const std::filesystem::path& base,
                                             const DriveMap& drives = {});

// The existing file or folder a path names, each part matched without regard
// to case (an exact match is preferred; among several others the first by
// name). Nullopt when any part is missing.
std::optional<std::filesystem::path> resolveExisting(std::string_view path, const std::filesystem::path& base,
                                                     const DriveMap& drives = {});

// A path to create or overwrite: the existing folders matched without regard
// to case, the missing rest as written (so a file written twice lands on the
// same name). Nullopt as toLocal.
std::optional<std::filesystem::path> resolveForWrite(std::string_view path, const std::filesystem::path& base,
                                                     const DriveMap& drives = {});

// While one lives on a thread, the folders whose names the lookups above
// match without regard to case are listed once and their names kept, with
// the names resolveForWrite hands out for files that do not exist yet; a run
// that writes many files into one folder so does not list it for each file.
// The exact name is still looked for first, and a kept name whose file is
// gone has its folder listed afresh; a name in other letter case that another
// program gives a file meanwhile is seen when the last scope has ended.
//
//   FolderNamesKept kept;              // for the run
//   ... resolveForWrite(...) per file ...
class FolderNamesKept {
 public:
  FolderNamesKept();
  ~FolderNamesKept();
  FolderNamesKept(const FolderNamesKept&) = delete;
  FolderNamesKept& operator=(const FolderNamesKept&) = delete;
};

// A relative path that comes from outside (a setting, a file, a user): it may
// not carry a drive or a colon, start at a root, or climb above `base` with
// "..". Nullopt when refused; else its lexical place under base.
std::optional<std::filesystem::path> confine(std::string_view relative, const std::filesystem::path& base);

// confine() and then resolveExisting(); also refused when the file found lies
// outside base after links are followed.
std::optional<std::filesystem::path> resolveInside(std::string_view relative, const std::filesystem::path& base);

// --- paths the host's objects hold ----------------------------------------

// The drive mapping of this process, set from the settings at start-up
// (empty until then).
const DriveMap& processDrives();
void setProcessDrives(DriveMap drives);

// A full path as the host's objects hold it ("C:\Vorn\XML\x.xml" by the
// process's drives, "/srv/vorn/system\XML\x.xml" on this machine's root;
// anything else under the current folder), for writing (resolveForWrite) or
// for reading an existing file (resolveExisting).
std::optional<std::filesystem::path> hostPathForWrite(std::string_view path);
std::optional<std::filesystem::path> hostPathExisting(std::string_view path);

}  // namespace host::platform
