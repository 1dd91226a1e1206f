#include "host/db/dbf/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/db/error.h"

namespace host::db::dbf {

File::File(const std::filesystem::path& path, Mode mode) : path_(path) {
  int flags = O_RDWR | O_CLOEXEC;
  if (mode == Mode::CreateNew) flags |= O_CREAT | O_EXCL;
  if (mode == Mode::CreateOrTruncate) flags |= O_CREAT | O_TRUNC;
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0 && mode == Mode::ReadOnlyIfNeeded && (errno == EACCES || errno == EROFS))
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  else
    writable_ = fd_ >= 0;
  if (fd_ >= 0) return;
  if (errno == ENOENT) throw Error(err::kFileNotFound, "File '" + path.string() + "' does not exist");
  if (errno == EEXIST) throw Error(err::kFileInUse, "File '" + path.string() + "' already exists");
  fail("Cannot open");
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& o) noexcept : path_(std::move(o.path_)), fd_(o.fd_), writable_(o.writable_) { o.fd_ = -1; }

void File::fail(const std::string& what) const {
  throw Error(err::kStorage, what + " " + path_.string() + ": " + std::strerror(errno));
}

std::uint64_t File::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail("Cannot read the size of");
  return static_cast<std::uint64_t>(st.st_size);
}

void File::read(std::uint64_t offset, void* buf, std::size_t n) const {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("Cannot read");
    if (got == 0)
      throw Error(err::kStorage, "File " + path_.string() + " ends at " + std::to_string(offset) +
                                     " before the data it announces: the file is damaged");
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
}

std::string File::read(std::uint64_t offset, std::size_t n) const {
  std::string s(n, '\0');
  read(offset, s.data(), n);
  return s;
}

void File::write(std::uint64_t offset, const void* buf, std::size_t n) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail("Cannot write");
    p += put;
    n -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
}

void File::truncate(std::uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("Cannot set the size of");
}

bool File::lock(std::uint64_t offset, bool exclusive, int timeoutMs) {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto pause = std::chrono::milliseconds(1);
  while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno != EACCES && errno != EAGAIN) fail("Cannot lock");
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

void File::unlock(std::uint64_t offset) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
  }
}

}  // namespace host::db::dbf
