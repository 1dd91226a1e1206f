// The host as brandmod plays it: a whole Host for a data root, with the
// message library, the error handler, the class registry of every class the
// program carries and a UI, installed for as long as the HostApp lives.
//
//   app::HostApp app(root, {.interactive = false});
//   frame::runProgram("veact_063_automat", {});
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/ui/headless.h"

namespace app {

// Registers every class the program carries: the framework's classes and
// services, the module's frame and each subsystem library's classes, through
// the one registration function of each library (register...Classes, in its
// classes.cpp). A new library adds its call here, and nowhere else.
void registerAllClasses(host::ClassRegistry& registry);

// Whether a screen can show windows: DISPLAY or WAYLAND_DISPLAY is set.
bool displayAvailable();

// The UI of a run nobody attends (a scheduled job, the demo): message
// boxes take their default button, wait windows and notices are written to
// the progress stream (when given), and a form shown modally ends at once
// with a script error, as nobody can fill it in. What could not be done is
// kept in unattended() and never ends the process.
class UnattendedUi : public host::ui::HeadlessUi {
 public:
  explicit UnattendedUi(std::ostream* progress = nullptr);
  ~UnattendedUi() override;

  host::ui::Answer messageBox(const host::ui::MessageBox& box) override;
  bool attended() const override { return false; }
  std::unique_ptr<host::ui::WaitWindow> waitWindow(const std::string& text) override;
  void notice(const std::string& text) override;
  void showModal(host::ui::Form& form) override;

  // The forms that were shown modally with nobody to fill them in.
  const std::vector<std::string>& unattended() const { return unattended_; }

 private:
  std::ostream* progress_;
  std::vector<std::string> unattended_;
};

struct HostOptions {
  // A person runs the command: the Qt UI when a display is there.
  bool interactive = false;
  // Create the host tables that are missing (schema::ensureAll).
  bool createTables = false;
  // The clock of the host; the local clock when null.
  std::shared_ptr<host::Clock> clock;
  // Where an unattended UI writes its progress; none when null.
  std::ostream* progress = nullptr;
};

// A host for a data root from its brandmod.ini, installed as the current
// host while this object lives.
class CardsInstalled;

class HostApp {
 public:
  explicit HostApp(const std::filesystem::path& dataRoot, HostOptions options = {});
  ~HostApp();
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  host::Host& host() { return host_; }
  // The folder of the report jobs' work folders: <cfn_systemroot>/106.
  std::filesystem::path reportsFolder() const;
  // The unattended UI, or null when the Qt UI serves a person.
  UnattendedUi* unattendedUi() const { return unattended_; }

 private:
  host::Host host_;
  std::unique_ptr<host::HostScope> scope_;
  std::unique_ptr<CardsInstalled> cards_;  // the customer and vehicle cards
  UnattendedUi* unattended_ = nullptr;
};

}  // namespace app
