// Text logs of the host layer under the data root of the installed host's
// engine: one line per entry, appended, UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The folder of the logs, <dataroot>/log; none when no host with an engine is
// installed.
std::optional<std::filesystem::path> logFolder();

// Appends one line (a line end is added) to a log file, making its folder
// when it is missing. Answers false, and throws nothing, when it cannot.
bool appendLogLine(const std::filesystem::path& file, std::string_view line) noexcept;

// A text made fit for one log line: each line break (CR LF, CR or LF) becomes
// " / ", other control characters a blank.
std::string oneLine(std::string_view text);

// The installed host's date and time now as "YYYY-MM-DD HH:MM:SS" (the
// workstation's clock when no host is installed).
std::string logTimestamp();

}  // namespace host
