/*
 * Checks an e-mail address against a narrow syntax and hands it as a mailto: link to a launcher,
 * by default a spawned xdg-open. The launcher is shared state behind a mutex and can be replaced
 * through setEmailLauncher. An address that fails the check never reaches it.
 */
#include "host/platform/email.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace host::platform {

namespace {

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Characters with a meaning in a mailto: link, such as '?', '&' and '%', are refused, so the
// address cannot add fields to the link.
bool plainLocalPart(std::string_view s) {
  if (s.empty() || s.size() > 64 || s.front() == '.' || s.back() == '.' || s.front() == '-') return false;
  char prev = 0;
  for (char c : s) {
    if (!(isAlnum(c) || c == '.' || c == '_' || c == '+' || c == '-')) return false;
    if (c == '.' && prev == '.') return false;
    prev = c;
  }
  return true;
}

bool plainDomain(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  int labels = 0;
  std::string_view last;
  while (true) {
    auto dot = s.find('.');
    auto label = s.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!(isAlnum(c) || c == '-')) return false;
    ++labels;
    last = label;
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  if (labels < 2 || last.size() < 2) return false;
  for (char c : last)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

std::mutex g_launcherMutex;
Launcher g_launcher;

}  // namespace

bool isPlainEmailAddress(std::string_view a) {
  if (a.size() < 6 || a.size() > 254 || a.front() == '-') return false;
  auto at = a.find('@');
  if (at == std::string_view::npos || a.find('@', at + 1) != std::string_view::npos) return false;
  return plainLocalPart(a.substr(0, at)) && plainDomain(a.substr(at + 1));
}

int spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return kShellFileNotFound;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return kShellFileNotFound;
  // Reaps the child so that it does not stay a zombie, without making the caller wait; its exit
  // status is dropped.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return kShellStarted;
}

Launcher setEmailLauncher(Launcher launcher) {
  std::lock_guard lock(g_launcherMutex);
  auto old = std::move(g_launcher);
  g_launcher = std::move(launcher);
  // An unset launcher is returned as the default, so the caller can pass the result back to
  // restore it.
  return old ? old : Launcher(spawnDetached);
}

int StartEmail(std::string_view address) {
  if (!isPlainEmailAddress(address)) return kShellBadFormat;
  Launcher launch;
  {
    std::lock_guard lock(g_launcherMutex);
    // Copied under the lock but called after it, so a launcher may itself call setEmailLauncher
    // without deadlock.
    launch = g_launcher ? g_launcher : Launcher(spawnDetached);
  }
  return launch({"xdg-open", "mailto:" + std::string(address)});
}

}  // namespace host::platform
