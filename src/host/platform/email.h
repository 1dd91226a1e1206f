// The mail client on a new message to an address, as the host's "mailto:"
// shell call. The address is checked before anything is started: only a
// plain address (letters, digits, '.', '_', '+', '-' before the '@', a
// domain of dotted labels after it) passes, so nothing from outside can add
// mail headers, options or shell syntax. The client is started as
// `xdg-open mailto:<address>` directly, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host::platform {

// Answers in the shell's numbering: above 32 is success.
inline constexpr int kShellStarted = 42;
inline constexpr int kShellFileNotFound = 2;  // the launcher could not be started
inline constexpr int kShellBadFormat = 11;    // the address was refused

// Starts a program with its arguments (argv[0] is the program, looked up in
// PATH) and answers a shell result.
using Launcher = std::function<int(const std::vector<std::string>& argv)>;

bool isPlainEmailAddress(std::string_view address);

// kShellBadFormat for an address that is not plain (nothing is started), else
// the launcher's answer for {"xdg-open", "mailto:" + address}.
int StartEmail(std::string_view address);

// Replaces the launcher (tests); an empty one puts the default back.
// Answers the one it replaced.
Launcher setEmailLauncher(Launcher launcher);

// The default launcher: posix_spawnp without a shell, not waiting for the
// program (its end is collected in the background).
int spawnDetached(const std::vector<std::string>& argv);

}  // namespace host::platform
