#include "host/session/log_file.h"

#include <fstream>
#include <system_error>

#include "host/session/host.h"

namespace host {

std::optional<std::filesystem::path> logFolder() {
  auto* h = currentHost();
  if (!h || !h->engine) return std::nullopt;
  return h->engine->dataRoot() / "log";
}

bool appendLogLine(const std::filesystem::path& file, std::string_view line) noexcept {
  try {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return false;
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) return false;
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.put('\n');
    out.flush();
    return static_cast<bool>(out);
  } catch (...) {
    return false;
  }
}

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " / ";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string logTimestamp() {
  auto* h = currentHost();
  db::DateTime now = h && h->clock ? h->clock->now() : Clock().now();
  return now.iso();
}

}  // namespace host
