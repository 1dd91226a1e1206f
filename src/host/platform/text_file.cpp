#include "host/platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace host::platform {

namespace fs = std::filesystem;

namespace {

std::string reasonOf(TextFileProblem problem, std::size_t limit, int error) {
  switch (problem) {
    case TextFileProblem::Missing:
      return "neexistuje";
    case TextFileProblem::NotRegular:
      return "není obyčejný soubor (je to složka, roura nebo zařízení), a proto nebyl čten";
    case TextFileProblem::TooLarge:
      return "je větší než " + std::to_string(limit) + " bajtů, a proto nebyl čten";
    case TextFileProblem::Unreadable:
      break;
  }
  return std::string("nelze číst (") + std::strerror(error) + ")";
}

[[noreturn]] void refuse(TextFileProblem problem, const fs::path& file, std::size_t limit, int error = 0) {
  throw TextFileError(problem, file, limit, "Soubor " + file.string() + " " + reasonOf(problem, limit, error));
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

TextFileError::TextFileError(TextFileProblem problem, fs::path file, std::size_t limit, const std::string& text)
    : std::runtime_error(text), problem_(problem), file_(std::move(file)), limit_(limit) {}

std::string readTextFile(const fs::path& file, std::size_t limit) {
  // Looked at before it is opened: opening a FIFO or a device may block or
  // act on the device.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    const int e = errno;
    refuse(e == ENOENT || e == ENOTDIR ? TextFileProblem::Missing : TextFileProblem::Unreadable, file, limit, e);
  }
  if (!S_ISREG(st.st_mode)) refuse(TextFileProblem::NotRegular, file, limit);
  if (static_cast<std::uintmax_t>(st.st_size) > limit) refuse(TextFileProblem::TooLarge, file, limit);

  // Opened without blocking and looked at again: it may have been replaced
  // in between.
  Fd in;
  in.fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in.fd < 0) {
    const int e = errno;
    refuse(e == ENOENT ? TextFileProblem::Missing : TextFileProblem::Unreadable, file, limit, e);
  }
  if (::fstat(in.fd, &st) != 0) refuse(TextFileProblem::Unreadable, file, limit, errno);
  if (!S_ISREG(st.st_mode)) refuse(TextFileProblem::NotRegular, file, limit);

  std::string text;
  char buf[16 * 1024];
  while (text.size() <= limit) {
    const ssize_t n = ::read(in.fd, buf, std::min(sizeof buf, limit + 1 - text.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      refuse(TextFileProblem::Unreadable, file, limit, errno);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  if (text.size() > limit) refuse(TextFileProblem::TooLarge, file, limit);  // it grew while being read
  return text;
}

std::optional<std::string> readTextFileIfPresent(const fs::path& file, std::size_t limit) {
  try {
    return readTextFile(file, limit);
  } catch (const TextFileError& e) {
    if (e.problem() == TextFileProblem::Missing) return std::nullopt;
    throw;
  }
}

std::vector<std::string_view> textLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string wholeValue(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  constexpr std::string_view kAround = " \t\r\n";
  const auto first = text.find_first_not_of(kAround);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kAround) - first + 1));
}

}  // namespace host::platform
