#include "host/platform/machine.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>

#ifndef BRANDMOD_MODULE_VERSION
#define BRANDMOD_MODULE_VERSION "0.0.0"
#endif

namespace host::platform {

std::string computerName() {
  if (const char* env = std::getenv("COMPUTERNAME"); env && *env) return env;
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string fourPartVersion(const std::string& version) {
  std::string out;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    std::string digits;
    if (pos <= version.size()) {
      auto dot = version.find('.', pos);
      auto piece = version.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
      pos = dot == std::string::npos ? version.size() + 1 : dot + 1;
      bool numeric = !piece.empty();
      for (char c : piece) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
      if (numeric) {
        auto first = piece.find_first_not_of('0');
        digits = first == std::string::npos ? "0" : piece.substr(first);
      }
    }
    if (part) out += '.';
    out += digits.empty() ? "0" : digits;
  }
  return out;
}

std::string moduleFileVersion() { return BRANDMOD_MODULE_VERSION; }

std::string moduleVersion() { return fourPartVersion(moduleFileVersion()); }

}  // namespace host::platform
