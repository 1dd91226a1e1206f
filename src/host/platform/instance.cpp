#include "host/platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace host::platform {

namespace fs = std::filesystem;

fs::path lockDirectory() {
  for (const char* var : {"BRANDMOD_LOCK_DIR", "XDG_RUNTIME_DIR"})
    if (const char* v = std::getenv(var); v && *v) return v;
  std::error_code ec;
  auto tmp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : tmp;
}

fs::path lockFileOf(std::string_view name) {
  std::string safe;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    safe += ok ? c : '_';
  }
  if (safe.size() > 100) safe.resize(100);
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ULL;
  char hex[17];
  for (int i = 15; i >= 0; --i, h >>= 4) hex[i] = "0123456789abcdef"[h & 0xF];
  hex[16] = 0;
  return lockDirectory() / ("brandmod-instance-" + safe + "-" + hex + ".lock");
}

bool FirstInstance(std::string_view name) {
  static std::mutex m;
  static std::vector<int> held;  // descriptors kept open for the life of the process
  std::lock_guard lock(m);
  auto file = lockFileOf(name);
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    return e != EWOULDBLOCK;
  }
  held.push_back(fd);
  return true;
}

}  // namespace host::platform
