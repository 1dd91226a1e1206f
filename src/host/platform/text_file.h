// Reading the text files that the system takes from outside: state files,
// settings files, requests, known-hosts files. Every reader of such a file
// goes through here, so that each gets the same rules:
//
//   - only a regular file is read (a link is followed): a folder, a FIFO or a
//     device is refused before anything is read, so that a request file that
//     is a FIFO cannot hang a run and one linked to /dev/zero cannot fill the
//     memory;
//   - at most `limit` bytes: a larger file is refused, not cut;
//   - LF, CR LF and CR all end a line.
//
//   auto text = readTextFileIfPresent(folder / "Davka.txt", kSettingsFileLimit);
//   if (text) for (std::string_view line : textLines(*text)) ...
//
// A refusal is a TextFileError whose text (Czech, as the system's logs are)
// names the file and the reason.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host::platform {

// State files (a date, a sequence number).
inline constexpr std::size_t kStateFileLimit = 512;
// Settings files, batch requests, brandmod.ini.
inline constexpr std::size_t kSettingsFileLimit = 256 * 1024;
// Known-hosts files, which may list many servers.
inline constexpr std::size_t kKnownHostsFileLimit = 1024 * 1024;

enum class TextFileProblem {
  Missing,     // no such file
  NotRegular,  // a folder, FIFO, socket or device
  TooLarge,    // more than the limit
  Unreadable,  // the system refused to open or read it
};

class TextFileError : public std::runtime_error {
 public:
  TextFileError(TextFileProblem problem, std::filesystem::path file, std::size_t limit, const std::string& text);
  TextFileProblem problem() const { return problem_; }
  const std::filesystem::path& file() const { return file_; }
  std::size_t limit() const { return limit_; }

 private:
  TextFileProblem problem_;
  std::filesystem::path file_;
  std::size_t limit_;
};

// The whole content of the file, by the rules above. Throws TextFileError.
std::string readTextFile(const std::filesystem::path& file, std::size_t limit);
// The same, nullopt when there is no such file (a dangling link included).
std::optional<std::string> readTextFileIfPresent(const std::filesystem::path& file, std::size_t limit);

// The lines of a text, without their line ends (LF, CR LF or CR), as views
// into the text (which must outlive them). A line end at the very end gives
// no empty line after it; an empty text has no lines.
std::vector<std::string_view> textLines(std::string_view text);

// The value of a settings file that holds just one (an address, a user
// name, a password): the whole text without a UTF-8 byte-order mark at its
// start and without the blanks, tabs and line ends around it; what lies
// inside stays as written, blanks included.
std::string wholeValue(std::string_view text);

}  // namespace host::platform
