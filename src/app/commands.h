// The commands of brandmod: --help, --version, init, run and demo.
//
//   std::ostringstream out, err;
//   int rc = app::runCommand({"init", "/tmp/root"}, {out, err});
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/host.h"

namespace app {

// Where a command writes, and the clock of the hosts it assembles.
struct Io {
  std::ostream& out;  // the command's report
  std::ostream& err;  // failures and progress
  std::shared_ptr<host::Clock> clock = nullptr;  // the local clock when null
  bool mayAskPerson = true;  // false: never the Qt UI, whatever the terminal
};

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Runs a command line (the arguments after the program's name) and answers
// the exit code; every failure is written to io.err as one clear text.
int runCommand(const std::vector<std::string>& args, const Io& io);

// What a job program of the module (frame::jobPrograms) does, as brandmod's
// help and reports say it; "" for a program brandmod has no words for.
std::string jobProgramText(std::string_view program);

// A failure the user can act on; runCommand writes its text.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A command line that asks for something brandmod has not (exit code 2).
class UsageError : public CommandError {
 public:
  using CommandError::CommandError;
};

// What a folder holds, as init and demo judge it before they write.
enum class RootState {
  Missing,    // no such folder
  Empty,      // an empty folder
  DemoRoot,   // a data root that brandmod made (its settings file says so)
  DataRoot,   // a data root of someone else (brandmod.ini or the table file)
  OtherFiles  // a folder with files that are no data root
};
RootState rootState(const std::filesystem::path& dir);

// The default data root of run and demo.
inline constexpr const char* kDefaultRoot = "demo-root";

}  // namespace app
