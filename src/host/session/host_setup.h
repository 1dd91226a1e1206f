// Building a whole Host for a data root from its settings file.
//
// The settings file is <root>/brandmod.ini: UTF-8 lines "key = value" (LF,
// CR LF or CR ends a line; a regular file of at most 256 KiB);
// blank lines and lines starting with '#' or ';' are ignored; keys are
// case-insensitive; a later line of the same key wins. Keys:
//
//   folders     dataroot, systemroot, root, vcdisk, vornroot, temproot, apptemp
//               (relative folders lie under the data root; defaults below)
//   edition     edition (1 Czech, 2 Slovak), country (default "CZE"; "SVK"
//               for edition 2), currency.code, currency.symbol, currency.left
//   firm        firm.id (the current firm: its sysfma_d row; default the head
//               office, else the first row), firm.name, firm.main, firm.vat
//               (used when sysfma_d has no such row), branches (several
//               branches; default: sysfma_d has more than one row)
//   user        user.id, user.name, user.login, user.status, station.id,
//               station.name, app.id
//   switches    firmcode, account, ini.switches, timepro, worksid,
//               directsale, version, devmode
//   transfers   sftp.knownhosts (the known-hosts file of the SFTP senders)
//   data        data.wait (seconds a writer waits for another one's
//               transaction before it gives up with error 108; default 10)
//   brands      brands (installed brand modules, e.g. "20,63"), brand (the
//               brand of goApp.oKomunik.iZnackaID; none when missing)
//   VAT         vat.calc, vat.rounding, vat.decimals
//   server      server.offset (seconds added to the local clock, at most a
//               day either way; goApp has no iServerMachineSeconds when missing)
//   formats     date (a SET DATE name, default GERMAN), century (on/off),
//               mark, hours (12/24), seconds (on/off), point, exact (on/off,
//               data session 1)
//
// Logical values: 1, on, yes, true, ano (and 0, off, no, false, ne).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/session/host.h"

namespace host {

class Settings {
 public:
  static constexpr const char* kFileName = "brandmod.ini";

  // Reads a settings file; a missing file gives no settings. Throws
  // std::runtime_error when the file exists but cannot be read, or when a
  // line is neither blank, a comment nor "key = value" (naming the line).
  static Settings read(const std::filesystem::path& file);
  static Settings parse(std::string_view text);

  bool has(std::string_view key) const;
  std::string text(std::string_view key, std::string_view fallback = {}) const;
  // Throws std::runtime_error naming the key when the value is not a whole
  // number (or not a logical value).
  std::int64_t integer(std::string_view key, std::int64_t fallback) const;
  bool logical(std::string_view key, bool fallback) const;
  std::vector<int> integers(std::string_view key) const;  // "20, 63"
  void set(std::string_view key, std::string value);

 private:
  std::map<std::string, std::string> values_;  // lower-case key
};

// The folders of a data root when the settings name none.
struct Folders {
  std::filesystem::path dataRoot;    // the root itself
  std::filesystem::path systemRoot;  // <root>/system
  std::filesystem::path root;        // <root>
  std::filesystem::path vcDisk;      // <root>
  std::filesystem::path vornRoot;    // <root>/vorn
  std::filesystem::path tempRoot;    // <root>/temp
  std::filesystem::path appTemp;     // <root>/temp/app
};
Folders defaultFolders(const std::filesystem::path& dataRoot);

// What the caller hands in: the objects that other parts of the host layer
// make (message library, error handler, UI, class registry), a clock, and
// whether to create the known host tables that are missing.
struct HostParts {
  std::shared_ptr<MessageLibrary> goLn;
  std::shared_ptr<ErrorHandler> goEr;
  std::shared_ptr<ui::Ui> ui;
  std::shared_ptr<ClassRegistry> classes;
  std::shared_ptr<Clock> clock;  // the local clock when null
  bool createTables = false;     // schema::ensureAll on the data root
  bool createFolders = true;     // make the folders that do not exist
};

// A host for a data root from <root>/brandmod.ini: the engine, goVC (with
// its formats), goApp (the workshop settings record when the table has one),
// goap, and the parts handed in. Throws std::runtime_error on a bad settings
// file; database errors pass through.
Host makeHost(const std::filesystem::path& dataRoot, HostParts parts = {});
// The same from settings already read.
Host makeHost(const std::filesystem::path& dataRoot, const Settings& settings, HostParts parts = {});

}  // namespace host
