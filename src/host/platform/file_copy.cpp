#include "host/platform/file_copy.h"

#include <unistd.h>

#include <string>
#include <system_error>

namespace host::platform {

namespace fs = std::filesystem;

void copyFileReplacing(const fs::path& from, const fs::path& to) {
  const fs::path part = to.parent_path() / ("." + to.filename().string() + "." + std::to_string(::getpid()) + ".part");
  std::error_code ec;
  try {
    fs::copy_file(from, part, fs::copy_options::overwrite_existing);
    fs::rename(part, to);
  } catch (...) {
    fs::remove(part, ec);
    throw;
  }
}

}  // namespace host::platform
