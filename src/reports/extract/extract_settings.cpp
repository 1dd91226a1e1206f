#include "reports/extract/extract_settings.h"

#include <system_error>

#include "host/db/value.h"
#include "host/platform/key_value.h"
#include "host/platform/text_file.h"

namespace reports::extract {

namespace fs = std::filesystem;

std::string ExtractSettings::value(std::string_view key) const {
  if (!problem.empty()) return {};
  auto it = values.find(host::db::lowerName(key));
  return it == values.end() ? std::string() : it->second;
}

ExtractSettings readExtractSettings(const fs::path& file) {
  ExtractSettings s;
  s.file = file;
  std::string text;
  try {
    text = host::platform::readTextFile(file, host::platform::kSettingsFileLimit);
  } catch (const host::platform::TextFileError& e) {
    s.problem = e.problem() == host::platform::TextFileProblem::Missing
                    ? "soubor nastavení " + file.string() + " neexistuje"
                    : std::string(e.what());
    return s;
  }
  std::error_code ec;
  const auto others = fs::perms::group_read | fs::perms::others_read;
  s.readableByOthers = (fs::status(file, ec).permissions() & others) != fs::perms::none && !ec;
  const auto lines = host::platform::parseKeyValues(text);
  if (lines.badLine) {
    s.problem = "soubor nastavení " + file.string() + " nelze použít: řádek " + std::to_string(lines.badLine) +
                " není ve tvaru klíč = hodnota";
    return s;
  }
  for (const auto& e : lines.entries) s.values[e.key] = e.value;
  return s;
}

}  // namespace reports::extract
