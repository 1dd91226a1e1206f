// Copying a file over another so that the target is never half written: the
// copy goes to a file of its own beside the target and then takes the
// target's place, so a failure at any point leaves the old target (or none)
// and never a part of the new one. The copy keeps the source's permissions.
#pragma once

#include <filesystem>

namespace host::platform {

// Throws std::filesystem::filesystem_error when the copy cannot be made or
// cannot take the target's place; the target is then as it was.
void copyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace host::platform
