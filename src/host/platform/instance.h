// The first-instance test: a name is claimed by the first process that asks
// for it and stays claimed until that process ends. A lock file (flock) in
// the lock folder stands in for the named mutex; the kernel drops the lock
// when its holder ends, also after a crash.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace host::platform {

// True when no other holder has the name: the caller now holds it for the
// rest of its life. False while another process (or an earlier call of this
// process) holds it. A lock that cannot be set up at all counts as first, as
// any outcome other than "already exists" does for the named mutex.
bool FirstInstance(std::string_view name);

// Where the lock files lie: BRANDMOD_LOCK_DIR, else XDG_RUNTIME_DIR, else the
// temporary folder.
std::filesystem::path lockDirectory();

// The lock file of a name: characters other than letters, digits, '.', '_'
// and '-' become '_', and a hash of the whole name keeps different names apart.
std::filesystem::path lockFileOf(std::string_view name);

}  // namespace host::platform
