#include "host/platform/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>

namespace host::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fileError(const fs::path& file, const std::string& what, int error) {
  throw std::runtime_error("Soubor " + file.string() + " " + what + " (" + std::strerror(error) + ")");
}

}  // namespace

std::string uniqueFileTag() {
  static std::mt19937 gen(std::random_device{}());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld_%08x", static_cast<long>(::getpid()), static_cast<unsigned>(gen()));
  return buf;
}

NewFile::NewFile(fs::path target) : target_(std::move(target)) {
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_ = target_.parent_path() / ("." + target_.filename().string() + "." + uniqueFileTag() + ".tmp");
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) fileError(target_, "nelze vytvořit", errno);
  }
}

NewFile::~NewFile() {
  if (!done_) discard();
}

void NewFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  done_ = true;
}

void NewFile::fail(const std::string& what, int error) {
  discard();
  fileError(target_, what, error);
}

void NewFile::write(std::string_view bytes) {
  if (done_) throw std::logic_error("NewFile: written after it was finished");
  if (const int e = writeFully(fd_, bytes); e != 0) fail("nelze zapsat", e);
}

void NewFile::close() {
  if (done_) throw std::logic_error("NewFile: finished twice");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("nelze zapsat", errno);
}

bool NewFile::commit() {
  close();
  bool named = false;
  try {
    named = renameNoReplace(temp_, target_);
  } catch (...) {
    discard();
    throw;
  }
  if (!named) discard();
  done_ = true;
  return named;
}

void NewFile::commitReplacing() {
  close();
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) {
    discard();
    throw std::runtime_error("Soubor " + target_.string() + " nelze zapsat (" + ec.message() + ")");
  }
  done_ = true;
}

}  // namespace host::platform
