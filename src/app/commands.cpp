/*
 * Reads a command line, makes or opens a data root (a folder with a settings file and database
 * tables), and runs job programs, report classes or dialogs against it. runCommand picks the
 * command and turns what it throws into an exit code. The commands parse their arguments, settle
 * on a folder and open a HostApp on it, and the host calls then work through that object. For a
 * job or class, marks records the state beforehand and reportChanges compares it with the state
 * afterwards; the errors found that way, together with those that escaped the calls, decide
 * whether run and class succeed. Folders are classified by rootState before init or demo clears or
 * fills them.
 */
#include "app/commands.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>

#include "app/demo_data.h"
#include "app/demo_import.h"
#include "app/discount_card.h"
#include "app/host_app.h"
#include "app/install_pictures.h"
#include "app/job_card.h"
#include "app/job_card_items.h"
#include "app/labour_positions.h"
#include "frame/module.h"
#include "host/db/engine.h"
#include "host/db/error.h"
#include "host/framework/error_writer.h"
#include "host/framework/oplog.h"
#include "host/platform/machine.h"
#include "host/platform/text_file.h"
#include "host/db/text.h"
#include "host/schema/framework.h"
#include "host/schema/schema.h"
#include "host/session/error_handler.h"
#include "host/session/host_setup.h"
#include "host/session/log_file.h"
#include "host/session/vorncommu.h"
#include "reports/prism/orderlist_actions.h"
#include "reports/prism/period_dialog.h"
#include "reports/prism/settings_form.h"

namespace app {

namespace fs = std::filesystem;
using host::db::Value;

// ================================================================ job programs

std::string jobProgramText(std::string_view program) {
  // The transparent comparator std::less<> lets find take string-like keys. A new job program
  // needs a line here, in lower case, or its description in the help and the run output stays
  // empty.
  static const std::map<std::string, std::string, std::less<>> texts = {
      {"prism_063_automat", "PRISM dealer data extract, brand 63"},
      {"extract_063_automat", "brand data extract, brand 63 (Slovak text edition in a Slovak installation)"},
      {"prism_063_job_automat", "PRISM bookings and consent feed, brand 63"},
      {"veact_063_automat", "VEACT export, brands 20 and 63"},
      {"import_063_automat", "brand price-list import, brand 63"},
      {"import_063_launcher_save", "writes the import launcher into the workshop module's folder"},
  };
  // The name is lowered first because the keys are in lower case, so "PRISM_063_Automat" finds
  // "prism_063_automat". An unknown program gives an empty text, not an error.
  auto it = texts.find(host::db::lowerName(program));
  return it == texts.end() ? std::string() : it->second;
}

// ================================================================= data roots

namespace {

// What a data root consists of: the settings file, the engine's files and
// these folders are replaced by --force, nothing else is touched.
const char* const kRootFolders[] = {"system", "vorn", "temp", "log", "graphics"};

// True only when the whole first line equals the marker; a marker further down does not count. The
// answer decides whether demo may replace the folder without --force, so a file that cannot be
// read counts as not brandmod's.
bool startsWithMarker(const fs::path& settings) {
  try {
    const std::string text = host::platform::readTextFile(settings, host::platform::kSettingsFileLimit);
    const auto lines = host::platform::textLines(text);
    return !lines.empty() && lines.front() == demo::kSettingsMarker;
  } catch (const host::platform::TextFileError&) {
    return false;  // no settings file of brandmod's
  }
}

// Removing a file or folder that is not there is no error, so this also works on a partly filled
// folder; a removal that fails throws and ends the command. The settings go first: if a later step
// throws, the folder no longer passes for a demo root, and demo will ask for --force.
void clearRoot(const fs::path& dir) {
  fs::remove(dir / host::Settings::kFileName);
  for (const std::string& f : host::db::Engine::fileNames()) fs::remove(dir / f);
  for (const char* d : kRootFolders) fs::remove_all(dir / d);
}

// The time since the given moment with one decimal: 1234 ms become 1.234 and print as "1.2 s". The
// steady clock is used because changes to the system time do not affect it.
std::string seconds(std::chrono::steady_clock::time_point since) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
  std::ostringstream s;
  s << std::fixed << std::setprecision(1) << static_cast<double>(ms) / 1000.0 << " s";
  return s.str();
}

// Makes a path absolute from the current folder and folds "." and ".." by text alone, so it also
// works for a folder that does not exist yet. From /srv, "./a/../b" becomes /srv/b; symbolic links
// are not resolved.
std::string fullPath(const fs::path& p) { return fs::absolute(p).lexically_normal().string(); }

}  // namespace

// The order of the tests matters: the settings file is looked at before the engine's data file,
// because only its first line tells a demo root from another data root. A data file without
// settings still counts as a data root, so it is not overwritten without --force. A plain file at
// this path answers OtherFiles, and the callers tell that case apart with is_directory.
RootState rootState(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) return RootState::Missing;
  if (!fs::is_directory(dir, ec)) return RootState::OtherFiles;
  const fs::path settings = dir / host::Settings::kFileName;
  if (fs::exists(settings, ec)) return startsWithMarker(settings) ? RootState::DemoRoot : RootState::DataRoot;
  if (fs::exists(dir / host::db::Engine::kDataFile, ec)) return RootState::DataRoot;
  // A default-made iterator is the end iterator, so the two are equal when the folder has no first
  // entry. One entry of whatever kind, a hidden file included, makes it OtherFiles.
  return fs::directory_iterator(dir, ec) == fs::directory_iterator() ? RootState::Empty : RootState::OtherFiles;
}

namespace {

// Makes a demo data root in a folder that holds none (missing, empty, or
// cleared of its data root), and reports what it wrote.
void makeDemoRoot(const fs::path& dir, const Io& io, int edition = 1) {
  // The callers must have checked and cleared the folder already; nothing here asks before it
  // overwrites. Progress goes to io.err and the summary to io.out, so the summary can be
  // redirected by itself.
  auto started = std::chrono::steady_clock::now();
  io.err << "Making the data root " << fullPath(dir) << " ..." << std::endl;
  fs::create_directories(dir);
  {
    // The inner block closes the settings file before HostApp opens the folder. Binary mode writes
    // the line ends just as settingsText gives them.
    std::ofstream ini(dir / host::Settings::kFileName, std::ios::binary | std::ios::trunc);
    ini << demo::settingsText(edition);
    if (!ini) throw CommandError("cannot write " + fullPath(dir / host::Settings::kFileName));
  }
  std::vector<demo::TableRows> tables;
  std::string systemRoot;
  {
    io.err << "  creating the host tables ..." << std::endl;
    // This HostApp lives only to the end of the block, so it is gone before the caller opens
    // another one on the same folder, as demoCommand does. It is the one place here that asks for
    // the tables to be created.
    HostApp app(dir, {.createTables = true, .clock = io.clock, .progress = &io.err});
    // One date is taken once and handed to the rows, the job files, the import files and the
    // printed start date. Reading the clock again for each could give two different days around
    // midnight.
    const auto today = app.host().goVC->ServerNow().date();
    io.err << "  writing the demo dealership ..." << std::endl;
    tables = demo::dealership(today);
    demo::write(*app.host().engine, tables);
    systemRoot = app.host().goVC->cfn_systemroot();
    demo::writeJobFiles(systemRoot, today, app.host().goVC->formats(), edition);
    writePictures(host::installationPicture(*app.host().goVC, ""), modulePictures());
    demo::writeImportFiles(*app.host().goVC, today);

    const auto& vc = *app.host().goVC;
    io.out << "Data root " << fullPath(dir) << "\n"
           << "  settings   " << host::Settings::kFileName << ": " << (edition == 2 ? "Slovak" : "Czech")
           << " edition, brands 20 and 63, user "
           << vc.uzi_uzjm() << ", dates " << vc.formats().dateFormat() << "\n"
           << "  tables     " << host::schema::all().size() << " host tables in " << host::db::Engine::kDataFile << "\n";
    io.out << "  start date " << host::dtoc(today - demo::kReportingStartsDaysAgo, vc.formats())
           << " (today less " << demo::kReportingStartsDaysAgo << " days) in";
    for (const auto& f : demo::startFiles(today)) io.out << " 106/" << f.path;
    io.out << "\n"
           << "  PRISM      106/" << demo::kPrismCentralSettings
           << ": PRISM central, its password left for you to fill in\n"
           << "  PRISM feed 106/Prism_job063/FConf: the upload's address, user and password left for you to fill in\n"
           << "  extract    106/" << demo::kExtractSettings
           << ": the receivers' SFTP accounts and the Slovak dealer's identifier left for you to fill in\n";
    if (edition == 2)
      io.out << "  text edition 106/Extract_063/FConf: the receiver's address, user, password and folder left for "
                "you to fill in\n";
    io.out
           << "  pictures   graphics/bmp: " << modulePictures().size() << " pictures of the forms\n";
  }
  // A table may come in several groups of rows, so the counts are summed by name. Groups of 3 and
  // 2 rows for one table print as a single line with 5. The map sorts by name, so order keeps the
  // sequence in which the tables first appeared.
  std::map<std::string, std::size_t> counts;
  std::vector<std::string> order;
  for (const auto& t : tables) {
    // This test must come before the sum below, because counts[...] creates the entry and the
    // table would then never get into order.
    if (!counts.count(t.table)) order.push_back(t.table);
    counts[t.table] += t.rows.size();
  }
  io.out << "  demo rows per table:\n";
  std::size_t total = 0;
  for (const auto& t : order) {
    io.out << "    " << std::left << std::setw(28) << t << std::right << std::setw(4) << counts[t] << "\n";
    total += counts[t];
  }
  io.out << "    " << std::left << std::setw(28) << "together" << std::right << std::setw(4) << total << "\n";
  io.out.flush();
  io.err << "  done in " << seconds(started) << std::endl;
}

// ============================================================ what a run left

struct FileMark {
  // What is kept about one entry of a folder tree. Folders leave the other fields at their
  // defaults, so a folder always equals itself later. The comparison takes in every field: a file
  // rewritten with the same content but a new time counts as changed.
  bool folder = false;
  std::uintmax_t size = 0;
  std::size_t hash = 0;
  fs::file_time_type time;
  bool operator==(const FileMark&) const = default;
};
using Snapshot = std::map<std::string, FileMark>;

// Walks the tree and keys each entry by its path relative to the folder, with forward slashes, so
// two snapshots of the same folder can be compared by key. A missing folder gives an empty
// snapshot, and whatever appears in it later is then listed as new. The error-code overloads keep
// a file that vanishes during the walk from throwing.
Snapshot snapshot(const fs::path& folder) {
  Snapshot s;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return s;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    FileMark m;
    m.folder = it->is_directory(ec);
    if (!m.folder && it->is_regular_file(ec)) {  // a FIFO or device is not read
      m.size = it->file_size(ec);
      m.time = it->last_write_time(ec);
      std::ifstream in(it->path(), std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), {});
      // The hash catches a change that leaves both size and time as they were. It is compared only
      // within one process and must not be stored, since std::hash promises the same value only
      // within one run of a program.
      m.hash = std::hash<std::string>{}(content);
    }
    s[fs::relative(it->path(), folder, ec).generic_string()] = m;
  }
  return s;
}

// A snapshot of what a job program may leave: the report folders, the
// operation log and the error handler's entries.
struct RunMarks {
  Snapshot files;
  // The highest id in the operation log before the run; 0 when the log has no rows. Rows with a
  // greater id are taken as the run's own.
  std::int64_t lastLogId = 0;
  std::int64_t supportRows = 0;  // rows of the support log
  // How many entries the error handler held, which is also the index of the first entry the run
  // may add.
  std::size_t errors = 0;
  std::uintmax_t frameworkErrors = 0;  // the size of the error writer's log
};

// Answers 0 when there is no log file or its size cannot be read. A log that first appears during
// the run is then read from its beginning, so none of its lines are lost.
std::uintmax_t frameworkErrorLogSize() {
  std::error_code ec;
  auto file = host::framework::com_zapis_error::logFile();
  if (!file) return 0;
  auto size = fs::file_size(*file, ec);
  return ec ? 0 : size;
}

// The lines the error writer recorded since its log had `from` bytes.
std::vector<std::string> frameworkErrorsSince(std::uintmax_t from) {
  // With a log of 120 bytes before the run and 300 after it, this reads bytes 120 to 299 and
  // splits them into lines, leaving out empty ones. A log that cannot be opened gives no lines,
  // because the reads on the failed stream fail too.
  std::vector<std::string> lines;
  auto file = host::framework::com_zapis_error::logFile();
  if (!file) return lines;
  std::ifstream in(*file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The rows of the support log after the first `from` (none when the data
// root has no support log, or when `from` is negative), read in a data
// session of their own; `count` gets the number of rows.
std::vector<host::db::BagPtr> supportRows(HostApp& app, std::int64_t from, std::int64_t* count = nullptr) {
  std::vector<host::db::BagPtr> rows;
  auto& engine = *app.host().engine;
  // Without the table the function leaves before it touches count, so the caller's variable must
  // already hold a sensible value; RunMarks starts it at 0.
  if (!engine.tableExists(host::schema::kSupportLogTable)) return rows;
  const int id = engine.createSession();
  try {
    auto& wa = engine.session(id).use(host::schema::kSupportLogTable, "podpory");
    if (count) *count = wa.recCount();
    // Record numbers start at 1, so after the first 4 of 6 rows this reads rows 5 and 6. A
    // negative `from` stops the loop at once, which is how marks gets the count without reading a
    // row.
    for (std::int64_t r = from + 1; from >= 0 && r <= wa.recCount(); ++r) {
      wa.go(r);
      rows.push_back(wa.scatter());
    }
  } catch (...) {
    // The session is released on this path too, then the error goes on to the caller. Without it,
    // each failed read would leave a session open in the engine.
    engine.releaseSession(id);
    throw;
  }
  engine.releaseSession(id);
  return rows;
}

// Must be called right before the run it is meant for: whatever is written between this call and
// reportChanges is credited to that run. The same HostApp must serve both calls, since the error
// entries are counted in its handler.
RunMarks marks(HostApp& app) {
  RunMarks m;
  supportRows(app, -1, &m.supportRows);
  m.files = snapshot(app.reportsFolder());
  // Takes the greatest id and not that of the last row, so the result does not depend on the order
  // in which the log is read.
  for (const auto& e : host::framework::readOperationLog(*app.host().engine)) m.lastLogId = std::max(m.lastLogId, e.id);
  m.errors = app.host().goEr->entries().size();
  m.frameworkErrors = frameworkErrorLogSize();
  return m;
}

// Puts the indent before each line and drops carriage returns. "a\r\nb\r\n" with an indent of two
// spaces gives "  a\n  b": the final line break adds no empty indented line. An empty text gives
// the indent alone.
std::string indentLines(const std::string& text, const std::string& indent) {
  std::string r = indent;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') continue;
    if (c == '\n') {
      if (i + 1 < text.size()) r += "\n" + indent;
      continue;
    }
    r += c;
  }
  return r;
}

// Lists what changed since `before`: files under system/106, operation-log
// rows, recorded errors. Answers the errors recorded during the run (by the
// host's error handler and the framework's error writer), one text each.
std::vector<std::string> reportChanges(HostApp& app, const RunMarks& before, const Io& io) {
  // Both snapshots are keyed by relative path, so one pass over the new one finds new and changed
  // entries and a pass over the old one finds those that are gone. A folder present in both is not
  // listed itself; changes inside it show through its files' own entries.
  const auto after = snapshot(app.reportsFolder());
  std::vector<std::string> lines;
  for (const auto& [path, mark] : after) {
    auto it = before.files.find(path);
    if (it == before.files.end())
      lines.push_back(mark.folder ? "new folder " + path + "/"
                                  : "new        " + path + " (" + std::to_string(mark.size) + " bytes)");
    else if (!mark.folder && !(it->second == mark))
      lines.push_back("changed    " + path + " (" + std::to_string(mark.size) + " bytes)");
  }
  for (const auto& [path, mark] : before.files)
    if (!after.count(path)) lines.push_back("gone       " + path + (mark.folder ? "/" : ""));
  if (lines.empty()) {
    io.out << "  system/106: nothing new or changed\n";
  } else {
    io.out << "  under " << fullPath(app.reportsFolder()) << ":\n";
    for (const auto& l : lines) io.out << "    " << l << "\n";
  }

  // Rows marked failed here, like those of the support log below, are printed but not added to the
  // answer. Only the error handler's entries and the error writer's lines are, so a failed row
  // without a recorded error does not change the exit code.
  std::vector<host::framework::OperationLogEntry> rows;
  for (auto& e : host::framework::readOperationLog(*app.host().engine))
    if (e.id > before.lastLogId) rows.push_back(std::move(e));
  if (rows.empty()) {
    io.out << "  operation log (system\\oper_log): no new rows\n";
  } else {
    io.out << "  operation log (system\\oper_log): " << rows.size() << " new row" << (rows.size() == 1 ? "" : "s")
           << "\n";
    for (const auto& e : rows) {
      io.out << "    " << e.idOper << " " << (e.result == 1 ? "ok    " : "failed") << " " << e.time.iso() << " "
             << e.user << "\n";
      if (!e.log.empty()) io.out << indentLines(e.log, "      ") << "\n";
    }
  }

  // Passes the number of rows counted before the run, so only later ones come back. Unlike the
  // operation log, this section is left out entirely when there is nothing new.
  const auto support = supportRows(app, before.supportRows);
  if (!support.empty()) {
    io.out << "  support log (free\\podpory): " << support.size() << " new row" << (support.size() == 1 ? "" : "s")
           << "\n";
    for (const auto& r : support) {
      // Trailing blanks are cut so that a field holding nothing but blanks counts as no file name
      // and leaves no gap at the end of the line.
      const std::string file = host::db::trimRight(r->get("p_jmenos").text());
      io.out << "    " << (r->get("p_vysledek").integer() == 1 ? "ok    " : "failed") << " "
             << r->get("p_datcas").dateTime().iso() << (file.empty() ? "" : " " + file) << "\n"
             << indentLines(r->get("p_popis").text(), "      ") << "\n";
    }
  }

  // Collects the answer in a fixed order, the handler's entries first and then the error writer's
  // lines. The two sources are not compared, so an error that reached both appears twice.
  std::vector<std::string> recorded;
  const auto& errors = app.host().goEr->entries();
  if (errors.size() > before.errors) {
    io.out << "  errors recorded by the host (log/" << host::ErrorHandler::kLogFileName << "):\n";
    // Starts at the old count because entries below it were there before the run: with 2 before
    // and 5 now, the entries at 2, 3 and 4 are listed. The message is put on one line so that each
    // error stays one line of output.
    for (std::size_t i = before.errors; i < errors.size(); ++i) {
      const std::string text =
          std::to_string(errors[i].number) + " in " + errors[i].procedure + ": " + host::oneLine(errors[i].message);
      io.out << "    " << text << "\n";
      recorded.push_back(text);
    }
  }
  const auto written = frameworkErrorsSince(before.frameworkErrors);
  if (!written.empty()) {
    io.out << "  errors recorded by the framework (log/" << host::framework::com_zapis_error::kLogFileName << "):\n";
    for (const auto& line : written) io.out << "    " << line << "\n";
    recorded.insert(recorded.end(), written.begin(), written.end());
  }
  io.out.flush();
  return recorded;
}

// The job class a program creates in this installation.
std::pair<std::string, std::string> jobClass(const frame::JobProgram& p, HostApp& app) {
  // Answers the class name and its library, or two empty strings for a program without a class.
  // The library depends on iNarodSpec, so the same program may use another one where that answers
  // 2; look it up through here and do not store it.
  if (!p.className) return {};
  return {p.className, p.libraryIn(app.host().goVC->iNarodSpec() == 2)};
}

// The comparison is exact: "test" in lower case is an ordinary argument. A null or numeric value
// is never a test.
bool isTest(const Value& argument) { return argument.isText() && argument.text() == "TEST"; }

// Runs a job's calls; an error that escapes them is reported and counted.
void trapJobErrors(const std::function<void()>& calls, const Io& io, std::vector<std::string>& failures) {
  // Errors of the database engine have a handler of their own so that their number gets into the
  // text. Failures are appended to the caller's list, so those the calls noted before throwing are
  // kept, and the caller can still report what the run changed.
  try {
    calls();
  } catch (const host::db::Error& e) {
    io.out << "  an error escaped the job: " << e.number() << " " << e.what() << "\n";
    failures.push_back(std::to_string(e.number()) + " " + e.what());
  } catch (const std::exception& e) {
    io.out << "  an error escaped the job: " << e.what() << "\n";
    failures.push_back(e.what());
  }
}

// Runs one job program as the host's scheduler does and reports what it did.
// Answers the errors the run recorded or let escape, one text each.
std::vector<std::string> runOne(HostApp& app, const frame::JobProgram& p, const Value& argument, const Io& io) {
  auto [cls, lib] = jobClass(p, app);
  // A program that names no class counts as registered, because there is no class whose absence
  // could be pointed out. The check only adds a note; the program is run either way.
  const bool registered = !p.className || app.host().classes->has(cls, lib);
  if (!registered && !isTest(argument))
    io.out << "  no job class yet: " << cls << " (" << lib
           << ") is not registered, so the program ends quietly, as in the host\n";
  // Taken after the lookups and before the call, so that the comparison covers the run and as
  // little else as possible.
  const auto before = marks(app);
  io.err << "  running " << p.name << (argument.isNull() ? "" : " " + argument.toString()) << " ..." << std::endl;
  const auto started = std::chrono::steady_clock::now();
  // runProgram reports through known whether the module has the program. The answer alone cannot
  // tell that, since a program that exists may answer false as well.
  bool known = false;
  bool answer = false;
  std::vector<std::string> failures;
  // When an error escapes, answer keeps its initial false and the run is still reported below,
  // with the files and log rows it left up to that point.
  trapJobErrors([&] { answer = frame::runProgram(p.name, argument, &known); }, io, failures);
  if (!known) throw CommandError(std::string("the module has no job program ") + p.name);
  io.out << "  " << p.name << " answered " << (answer ? "true" : "false") << " (" << seconds(started) << ")\n";
  auto recorded = reportChanges(app, before, io);
  // Errors that escaped come first and recorded ones after them. The callers judge by whether this
  // list is empty, not by what the program answered.
  failures.insert(failures.end(), recorded.begin(), recorded.end());
  return failures;
}

// ==================================================================== commands

std::string helpText() {
  std::ostringstream s;
  s << "brandmod " << host::platform::moduleFileVersion()
    << " - the host for the brand module of brands 20 (Corvel) and 63 (Bryn Halde)\n"
       "\n"
       "Usage:\n"
       "  brandmod --help\n"
       "      This text.\n"
       "  brandmod --version\n"
       "      The program's version.\n"
       "  brandmod init <dir> [--force] [--edition cz|sk]\n"
       "      Makes a data root with a demo dealership in <dir>: the host settings\n"
       "      (brandmod.ini: folders, the Czech edition or with --edition sk the\n"
       "      Slovak one, firm, user, brands 20,63, VAT, formats), every host table,\n"
       "      the dealership's rows (branches Praha and Brno with their dealer\n"
       "      numbers, users, customers with contacts and consents, vehicles of both\n"
       "      brands, stock, VAT rates, numbering series, cost centres, job orders\n"
       "      invoiced over the last weeks and two open ones, showroom sales and a\n"
       "      used-car module in Ojetin, workshop-planner bookings, stored tyre sets\n"
       "      and the fuel codes), the start-date files that make the report jobs\n"
       "      due and the jobs' settings files, their accounts and passwords left\n"
       "      empty. A folder that holds a data root or other files is refused;\n"
       "      --force replaces the data root's settings, tables and folders (system,\n"
       "      vorn, temp, log) and leaves every other file alone.\n"
       "  brandmod run <program> [argument] [--root <dir>] [--headless]\n"
       "      Runs one job program as the host's scheduler does and says whether it\n"
       "      answered true or false, which files it wrote under system/106 and\n"
       "      which operation-log rows it added. The argument TEST asks only whether\n"
       "      the program is there: it answers false and touches nothing. The data\n"
       "      root is ./"
    << kDefaultRoot
    << " unless --root names one. Run from a terminal with a display,\n"
       "      dialogs are shown to you (Qt); with --headless, or without a display,\n"
       "      message boxes take their default button and forms are not shown.\n"
       "  brandmod class <library> <class> <brand> [--root <dir>] [--headless]\n"
       "      Creates a report-job class of the module through the class factory,\n"
       "      as the host does for a class that no job program runs (the XML\n"
       "      edition of the brand data extract: brandmod class extract_020_xml\n"
       "      extract_020 63), and drives it as the host does: _is_scheduled with\n"
       "      the brand, and when that answers true, _create with the brand and\n"
       "      then _send_ftp. It says what each answered and, as run does, which\n"
       "      files it wrote under system/106 and which operation-log rows it\n"
       "      added.\n"
       "  brandmod demo [dir] [--force]\n"
       "      Makes a fresh demo data root in [dir] (./"
    << kDefaultRoot
    << " by default), as init\n"
       "      does, and runs every job program once, listing what each produced and\n"
       "      where. A demo root made earlier is replaced; a folder with any other\n"
       "      data root or files is refused unless --force.\n"
       "  brandmod dialog prism-period [dir] [--headless]\n"
       "      Opens the PRISM period dialog of brand 63, as the order list's resend\n"
       "      action does: enter the first and last day and send the PRISM extract\n"
       "      of that period again. Needs a terminal with a display.\n"
       "  brandmod dialog prism-settings [dir] [--headless]\n"
       "      Opens the PRISM settings form of brand 63 for the current branch, as\n"
       "      the order list's settings action does: the reported job-order\n"
       "      variants, the classes of the labour categories and the goods of the\n"
       "      stock accounts. Needs a terminal with a display.\n"
       "  brandmod dialog discount-chooser <czak> [dir] [--headless]\n"
       "      Searches the discounts job order <czak> is entitled to, as the job-order\n"
       "      card's Set-discount button does (the technician's discount included),\n"
       "      opens the discount chooser and prints the source and the entitlement\n"
       "      it hands back; nothing is applied. Needs a terminal with a display.\n"
       "  brandmod dialog labour-positions <czak> [dir] [--headless]\n"
       "      Opens the host's labour-position form of a job order with its rate\n"
       "      table as the host builds it: the labour rates of the job order's\n"
       "      variant and vehicle, with its contract's labour terms and fixed rates\n"
       "      laid over them. Needs a terminal with a display.\n"
       "  brandmod dialog job-card <czak> [dir] [--headless]\n"
       "      Opens the host's job-order card of a job order with its labour\n"
       "      positions and free issues: add a position, change its count, its\n"
       "      norm or its price, book a free issue, check the positions' ids,\n"
       "      write the job-order text and the repair description, add a JOB,\n"
       "      reserve and order parts (reservations and orders are stored as\n"
       "      they are made); \"Uložit\" stores the other changes. Needs a\n"
       "      terminal with a display.\n"
       "  brandmod dialog job-card --new [dir] [--headless]\n"
       "      Opens the host's job-order card for a new job order, as the order\n"
       "      list's button does: pick the variant, the customer and the vehicle,\n"
       "      give the reception, the vehicle's internal number (IČV) and the\n"
       "      text, choose a discount if you like, and\n"
       "      create the job order; the discount chooser may follow. Needs a\n"
       "      terminal with a display.\n"
       "  brandmod orderlist [dir] [--headless]\n"
       "      Opens the host's order list with the actions brand 63 declares for\n"
       "      the current branch and user (PRISM settings, resend of a period), and\n"
       "      the open job orders: closing one runs the brand's check of its\n"
       "      mandatory data first, whose dialog opens the customer and vehicle\n"
       "      cards to complete them; its buttons open the job-order card for a\n"
       "      new job order and the card of the job order picked.\n"
       "\n"
       "Job programs:\n";
  // The list comes from the module itself, so a program added there shows up in the help without a
  // change here; only its description has to be added to jobProgramText.
  for (const auto& p : frame::jobPrograms())
    s << "  " << std::left << std::setw(24) << p.name << jobProgramText(p.name) << "\n";
  s << "\n"
       "A job program whose job class the module does not carry yet ends quietly,\n"
       "as it does in the host.\n";
  return s.str();
}

// The result of parse. Only the options are interpreted; the command that asked checks the number
// and meaning of the positional words.
struct Parsed {
  std::vector<std::string> positional;
  bool force = false;
  bool headless = false;
  // Has no value when --root was not given, so that existingRoot can tell this from a named folder
  // and fall back to the default one.
  std::optional<std::string> root;
  int edition = 1;  // --edition cz (1) or sk (2)
};

// Reads the arguments from index `from` on, past the command's own name. An option the command
// does not take falls through to the unknown-option error; --force is accepted whatever the flags
// say. For {"run", "x", "--root", "d"} from 1, positional is {"x"} and root is "d".
Parsed parse(const std::vector<std::string>& args, std::size_t from, bool takesRoot, bool takesHeadless,
             bool takesEdition = false) {
  Parsed p;
  for (std::size_t i = from; i < args.size(); ++i) {
    const auto& a = args[i];
    if (a == "--force") {
      p.force = true;
    } else if (a == "--edition" && takesEdition) {
      // The value is taken in upper or lower case. When "--edition" is the last word, e stays
      // empty and the test below reports it like a wrong value.
      const std::string e = i + 1 < args.size() ? host::db::lowerName(args[++i]) : std::string();
      if (e != "cz" && e != "sk") throw UsageError("--edition needs cz (Czech) or sk (Slovak)");
      p.edition = e == "sk" ? 2 : 1;
    } else if (a == "--headless" && takesHeadless) {
      p.headless = true;
    } else if (a == "--root" && takesRoot) {
      if (i + 1 >= args.size()) throw UsageError("--root needs a folder");
      // The increment consumes the folder so that the loop does not take it for a positional word.
      // The next word is taken as it stands, even if it begins with two dashes.
      p.root = args[++i];
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      throw UsageError("unknown option " + a + " (brandmod --help lists the options)");
    } else {
      // Only words longer than two characters that begin with "--" are treated as options. A
      // single-dash word such as "-x" or a lone "--" therefore lands here as a positional one.
      p.positional.push_back(a);
    }
  }
  return p;
}

std::string programList() {
  std::string r;
  for (const auto& p : frame::jobPrograms()) r += std::string(r.empty() ? "" : ", ") + p.name;
  return r;
}

int init(const std::vector<std::string>& args, const Io& io) {
  auto p = parse(args, 1, false, false, true);
  if (p.positional.size() != 1)
    throw UsageError("init needs one folder: brandmod init <dir> [--force] [--edition cz|sk]");
  const fs::path dir = p.positional[0];
  // Unlike demo, init wants --force even for a demo root, so that work done in it is not lost by
  // repeating the command. The refusals come before clearRoot, which is why their messages can say
  // that nothing was changed.
  switch (rootState(dir)) {
    case RootState::Missing:
    case RootState::Empty:
      break;
    case RootState::DemoRoot:
    case RootState::DataRoot:
      if (!p.force)
        throw CommandError(fullPath(dir) + " holds a data root already; nothing was changed. Add --force to replace "
                           "its settings, tables and folders.");
      clearRoot(dir);
      break;
    case RootState::OtherFiles:
      // Comes before the --force test, because a plain file in the folder's place cannot be turned
      // into a data root by force.
      if (!fs::is_directory(dir)) throw CommandError(fullPath(dir) + " is a file, not a folder");
      if (!p.force)
        throw CommandError(fullPath(dir) + " is not empty; nothing was changed. Choose an empty folder, or add "
                           "--force to make the data root beside the files in it.");
      // Such a folder has neither settings nor the engine's main data file, but it may hold other
      // engine files or folders with a root's names. They are removed so that the new root does
      // not mix with them.
      clearRoot(dir);
      break;
  }
  makeDemoRoot(dir, io, p.edition);
  return kOk;
}

// Only the settings file counts here. A folder with nothing but the engine's data file is a data
// root to rootState but cannot be opened by the commands that come through here. Nothing is
// created; the message names the command that would do it.
fs::path existingRoot(const std::optional<std::string>& given) {
  fs::path root = given ? fs::path(*given) : fs::path(kDefaultRoot);
  if (!fs::exists(root / host::Settings::kFileName))
    throw CommandError("no data root at " + fullPath(root) + " (it has no " + host::Settings::kFileName +
                       "); brandmod init " + root.string() + " makes one");
  return root;
}

int run(const std::vector<std::string>& args, const Io& io) {
  auto p = parse(args, 1, true, true);
  if (p.positional.empty() || p.positional.size() > 2)
    throw UsageError("run needs a job program: brandmod run <program> [argument] [--root <dir>]");
  // The program and the argument count are checked before a root is looked for or opened, so a
  // mistyped name is a usage error and touches no data.
  const frame::JobProgram* program = frame::findJobProgram(p.positional[0]);
  if (!program)
    throw UsageError("unknown job program \"" + p.positional[0] + "\"; the job programs are " + programList());
  // A missing argument becomes a null value, which differs from an empty text given on the command
  // line.
  const Value argument = p.positional.size() == 2 ? Value(p.positional[1]) : Value();
  const fs::path root = existingRoot(p.root);
  // All four must hold: the caller allows questions, --headless is absent, and both input and
  // output are terminals. Sending the output to a file is therefore enough to make a run
  // unattended.
  const bool person = io.mayAskPerson && !p.headless && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  HostApp app(root, {.interactive = person, .clock = io.clock, .progress = &io.err});
  io.out << program->name << ": " << jobProgramText(program->name) << "\n";
  // The job programs answer true whatever happened: an error the run
  // recorded is what tells a scheduler that it failed.
  const auto failures = runOne(app, *program, argument, io);
  if (failures.empty()) return kOk;
  io.err << "brandmod: " << program->name << " failed:\n";
  for (const auto& f : failures) io.err << "  " << f << "\n";
  return kFailed;
}

// A brand as the host passes it: a number, or the text given when it is none.
Value brandArgument(const std::string& text) {
  // At most nine digits count as a number, and the greatest of them, 999999999, fits an int, so
  // stoi cannot overflow. "063" becomes 63, while "-5", an empty text and ten digits are passed on
  // as text.
  const bool digits = !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
  return digits ? Value(std::stoi(text)) : Value(text);
}

int classCommand(const std::vector<std::string>& args, const Io& io) {
  auto p = parse(args, 1, true, true);
  if (p.positional.size() != 3)
    throw UsageError("class needs a library, a class and a brand: brandmod class <library> <class> <brand> "
                     "[--root <dir>]");
  const std::string& library = p.positional[0];
  const std::string& className = p.positional[1];
  const Value brand = brandArgument(p.positional[2]);
  const fs::path root = existingRoot(p.root);
  const bool person = io.mayAskPerson && !p.headless && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  HostApp app(root, {.interactive = person, .clock = io.clock, .progress = &io.err});
  // Checked before the marks are taken and before the factory is called, so a wrong name ends with
  // a clear message and no report of changes.
  if (!app.host().classes->has(className, library))
    throw CommandError("the module has no class " + className + " in the library " + library);
  io.out << className << " (" << library << "), brand " << p.positional[2] << "\n";
  const auto before = marks(app);
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> failures;
  // The object is released before the changes are listed, as the host
  // releases it after the calls.
  trapJobErrors(
      [&] {
        Value made;
        frame::_063(made, className, library);
        // The cast gives null both when the factory made no object and when the object is no
        // ScheduledReport. Either case is noted as a failure and ends the calls, but the changes
        // are still listed afterwards.
        auto job = std::dynamic_pointer_cast<frame::ScheduledReport>(made.isObject() ? made.object() : nullptr);
        if (!job) {
          failures.push_back(className + " of " + library + " is no report job (it has no _is_scheduled)");
          return;
        }
        // Only for the output: a text brand is shown in quotes, so "63" passed as text can be told
        // from the number 63.
        const std::string arg = brand.isText() ? "\"" + brand.text() + "\"" : brand.toString();
        const bool due = job->_is_scheduled(brand);
        io.out << "  _is_scheduled(" << arg << ") answered " << (due ? "true" : "false") << "\n";
        // Not being due is no failure. The command then ends with kOk, provided no error was
        // recorded on the way.
        if (!due) return;
        const int created = job->_create(brand);
        io.out << "  _create(" << arg << ") answered " << created << "\n";
        if (created != 1) failures.push_back("_create answered " + std::to_string(created));
        // Sending is tried whatever _create answered, but only for a class that also implements
        // SendsFiles. Both calls answer 1 for success, and each other answer is added to the
        // failures separately.
        if (auto sender = std::dynamic_pointer_cast<frame::SendsFiles>(job)) {
          const int sent = sender->_send_ftp();
          io.out << "  _send_ftp() answered " << sent << "\n";
          if (sent != 1) failures.push_back("_send_ftp answered " + std::to_string(sent));
        }
      },
      io, failures);
  io.out << "  done (" << seconds(started) << ")\n";
  auto recorded = reportChanges(app, before, io);
  failures.insert(failures.end(), recorded.begin(), recorded.end());
  if (failures.empty()) return kOk;
  io.err << "brandmod: " << className << " (" << library << ") failed:\n";
  for (const auto& f : failures) io.err << "  " << f << "\n";
  return kFailed;
}

int demoCommand(const std::vector<std::string>& args, const Io& io) {
  auto p = parse(args, 1, false, false);
  if (p.positional.size() > 1) throw UsageError("demo takes at most one folder: brandmod demo [dir] [--force]");
  const fs::path dir = p.positional.empty() ? fs::path(kDefaultRoot) : fs::path(p.positional[0]);
  // The marker in the settings file makes the difference: a root with it is replaced without
  // asking, since this program made it. A root without it and a folder with other files both need
  // --force.
  switch (rootState(dir)) {
    case RootState::Missing:
    case RootState::Empty:
      break;
    case RootState::DemoRoot:
      io.err << "Replacing the demo data root made earlier at " << fullPath(dir) << std::endl;
      clearRoot(dir);
      break;
    case RootState::DataRoot:
    case RootState::OtherFiles:
      if (!fs::is_directory(dir)) throw CommandError(fullPath(dir) + " is a file, not a folder");
      if (!p.force)
        throw CommandError(fullPath(dir) + " holds files that brandmod demo did not make; nothing was changed. "
                           "Choose another folder, or add --force to replace its data root.");
      clearRoot(dir);
      break;
  }
  // Called without an edition, so the demo root is always the Czech one. makeDemoRoot closes its
  // own HostApp before it returns, and the jobs below run in a new one on the finished folder.
  makeDemoRoot(dir, io);

  // Unattended even when started from a terminal, so that no dialog can hold up the series of
  // jobs. Forms that would have needed a person are collected and named at the end.
  HostApp app(dir, {.interactive = false, .clock = io.clock, .progress = &io.err});
  const auto& programs = frame::jobPrograms();
  io.out << "\nJob programs, each run once as the host's scheduler runs them:\n";
  int withoutClass = 0;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const auto& prog = programs[i];
    io.out << "\n[" << i + 1 << "/" << programs.size() << "] " << prog.name << " - " << jobProgramText(prog.name) << "\n";
    auto [cls, lib] = jobClass(prog, app);
    if (prog.className && !app.host().classes->has(cls, lib)) ++withoutClass;
    // The errors runOne answers are not used here: they are already printed with the program's
    // listing, the remaining programs still run, and demo ends with kOk all the same.
    runOne(app, prog, Value(), io);
  }
  // The pointer is tested before use because unattendedUi may answer null. Other commands use the
  // same pair of tests to find out that a form could not be shown.
  if (auto* ui = app.unattendedUi(); ui && !ui->unattended().empty()) {
    io.out << "\nForms that needed a person and were not shown:";
    for (const auto& f : ui->unattended()) io.out << " " << f;
    io.out << "\n";
  }
  io.out << "\nDemo finished: " << programs.size() << " job programs ran";
  if (withoutClass) io.out << ", " << withoutClass << " of them without a job class yet";
  io.out << ".\nData root: " << fullPath(dir) << " (brandmod run <program> --root " << dir.string()
         << " runs one again)\n";
  io.out.flush();
  return kOk;
}

// A form for a person: dialog prism-period, dialog labour-positions and orderlist.
struct PersonHost {
  fs::path root;
  // Goes into HostApp as interactive; false means that forms are not shown and the dialog commands
  // end with an error.
  bool person = false;
};

// rootAt is the place of the folder among the positional words: 0 for orderlist, 1 after a
// dialog's name, 2 after a dialog's name and a job order. A positional folder wins over --root, so
// "dialog job-card 12345678 d --root e" opens d.
PersonHost personHost(const Parsed& p, std::size_t rootAt, const Io& io) {
  std::optional<std::string> given = p.root;
  if (p.positional.size() > rootAt) given = p.positional[rootAt];
  PersonHost ph;
  ph.root = existingRoot(given);
  ph.person = io.mayAskPerson && !p.headless && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  return ph;
}

int discountChooserCommand(const Parsed& p, const Io& io) {
  if (p.positional.size() < 2 || p.positional.size() > 3)
    throw UsageError("dialog discount-chooser needs a job order: brandmod dialog discount-chooser <czak> [dir]");
  const std::string czak = p.positional[1];
  // Checked before a data root is opened. The length is counted in bytes, and only the length is
  // tested; whether the job order exists is found out later.
  if (czak.size() != 8) throw UsageError("a job-order number has 8 characters: \"" + czak + "\" has not");
  auto ph = personHost(p, 2, io);
  HostApp app(ph.root, {.interactive = ph.person, .clock = io.clock, .progress = &io.err});
  ChosenDiscount chosen;
  try {
    chosen = chooseDiscount(app.host(), czak);
  } catch (const host::ui::ScriptError&) {
    throw CommandError("the discount chooser needs a person: run it from a terminal with a display");
  }
  io.out << "discount-chooser: " << describe(chosen);
  // The description is printed in either case; a message in the result makes the command fail even
  // though the chooser ran.
  return chosen.message.empty() ? kOk : kFailed;
}

int labourPositionsCommand(const Parsed& p, const Io& io) {
  if (p.positional.size() < 2 || p.positional.size() > 3)
    throw UsageError("dialog labour-positions needs a job-order number: brandmod dialog labour-positions <czak> [dir]");
  const std::string czak = p.positional[1];
  auto ph = personHost(p, 2, io);
  HostApp app(ph.root, {.interactive = ph.person, .clock = io.clock, .progress = &io.err});
  // Filled by reference, so what was found before the form raised an error is still here after the
  // catch below.
  LabourPositions shown;
  try {
    openLabourPositions(app.host(), czak, shown);
  } catch (const host::ui::ScriptError&) {
    // the unattended UI shows no form
  }
  // Comes before the test for a missing person, so a wrong job-order number is reported as such
  // even in an unattended run.
  if (!shown.found) throw CommandError("no job order " + czak + " in the data root " + fullPath(ph.root));
  if (auto* ui = app.unattendedUi(); ui && !ui->unattended().empty())
    throw CommandError("the labour-position form needs a person: run it from a terminal with a display");
  io.out << "labour-positions: the labour positions of " << czak << " closed (rate table of " << shown.categories
         << " categories, the resolver answered " << shown.rates << ")\n";
  // The form has closed by now, but the command succeeds only if the resolver's answer was above
  // 0.
  return shown.rates > 0 ? kOk : kFailed;
}

// brandmod dialog job-card <czak>: the job-order card of a job order, with
// its positions and free issues.
int existingJobCardCommand(const Parsed& p, const Io& io) {
  if (p.positional.size() < 2 || p.positional.size() > 3)
    throw UsageError("brandmod dialog job-card <czak> [dir], or --new [dir] for a new job order");
  const std::string czak = p.positional[1];
  auto ph = personHost(p, 2, io);
  HostApp app(ph.root, {.interactive = ph.person, .clock = io.clock, .progress = &io.err});
  bool found = false;
  try {
    found = openJobCard(app.host(), czak);
  } catch (const host::ui::ScriptError&) {
    // Set to true so that the message below about a job order that is not there does not appear;
    // the unattended test that follows gives the real reason.
    found = true;  // the unattended UI shows no form
  }
  if (auto* ui = app.unattendedUi(); ui && !ui->unattended().empty())
    throw CommandError("the job-order card needs a person: run it from a terminal with a display");
  if (!found) throw CommandError("job order " + czak + " is not in the working tables");
  io.out << "job-card: the card of " << czak << " closed\n";
  return kOk;
}

// brandmod dialog job-card --new: the job-order card for a new job order.
int jobCardCommand(const Parsed& p, bool creating, const Io& io) {
  // Without --new the second word is a job order, so the other function takes over with its own
  // count of words. With --new there is no job order and the folder moves up to position 1.
  if (!creating) return existingJobCardCommand(p, io);
  if (p.positional.size() > 2)
    throw UsageError("the job-order card opens for a new job order: brandmod dialog job-card --new [dir]");
  auto ph = personHost(p, 1, io);
  HostApp app(ph.root, {.interactive = ph.person, .clock = io.clock, .progress = &io.err});
  std::string czak;
  try {
    czak = openNewJobCard(app.host());
  } catch (const host::ui::ScriptError&) {
    czak.clear();  // the unattended UI shows no form
  }
  if (auto* ui = app.unattendedUi(); ui && !ui->unattended().empty())
    throw CommandError("the job-order card needs a person: run it from a terminal with a display");
  // An empty number means that the card was closed without creating a job order. That is a valid
  // choice of the person, so both outcomes answer kOk.
  if (czak.empty()) io.out << "job-card: the card closed without a new job order\n";
  else io.out << "job-card: job order " << czak << " was created\n";
  return kOk;
}

int dialogCommand(const std::vector<std::string>& args, const Io& io) {
  // The job-order card takes --new: the card of a job order being created.
  std::vector<std::string> rest = args;
  // The option is taken out before parse, which would reject it as unknown. It is looked for only
  // when job-card is the first word after dialog; the size test also guarantees that begin() + 2
  // is a valid position.
  bool creating = false;
  if (rest.size() > 1 && rest[1] == "job-card") {
    auto it = std::find(rest.begin() + 2, rest.end(), "--new");
    if (it != rest.end()) {
      creating = true;
      rest.erase(it);
    }
  }
  auto p = parse(rest, 1, true, true);
  const std::string which = p.positional.empty() ? std::string() : p.positional[0];
  // These three names are handled first because each counts its words differently. What is left
  // must be one of the two PRISM dialogs with at most a folder after it; an empty or unknown name
  // ends in the usage message.
  if (which == "discount-chooser") return discountChooserCommand(p, io);
  if (which == "labour-positions") return labourPositionsCommand(p, io);
  if (which == "job-card") return jobCardCommand(p, creating, io);
  if ((which != "prism-period" && which != "prism-settings") || p.positional.size() > 2)
    throw UsageError("dialog needs the dialog's name: brandmod dialog prism-period|prism-settings [dir], "
                     "brandmod dialog discount-chooser <czak> [dir], brandmod dialog labour-positions <czak> [dir], "
                     "brandmod dialog job-card --new [dir]");
  auto ph = personHost(p, 1, io);
  HostApp app(ph.root, {.interactive = ph.person, .clock = io.clock, .progress = &io.err});
  if (p.positional[0] == "prism-settings") {
    // Starts as a failure; only 0 from the form counts as success. The unattended test comes
    // before the test of rc, so a run without a display gets that reason and not the general
    // message about a form that could not start.
    int rc = 1;
    try {
      rc = reports::openPrismSettings(app.host());
    } catch (const host::ui::ScriptError&) {
      rc = 1;  // the unattended UI shows no form
    }
    if (auto* ui = app.unattendedUi(); ui && !ui->unattended().empty())
      throw CommandError("the PRISM settings form needs a person: run it from a terminal with a display");
    if (rc != 0) throw CommandError("the PRISM settings form could not start (see the message it showed)");
    io.out << "prism-settings: the PRISM settings form of brand 63 closed\n";
    return kOk;
  }
  // The exit code follows this answer: 1 gives kOk, and everything else gives kFailed although the
  // dialog itself was opened and closed.
  const int result = reports::openPrismPeriodDialog(app.host());
  if (auto* ui = app.unattendedUi(); ui && !ui->unattended().empty())
    throw CommandError("the PRISM period dialog needs a person: run it from a terminal with a display");
  io.out << "prism-period: the PRISM period dialog of brand 63 closed (_resend answered " << result << ")\n";
  return result == 1 ? kOk : kFailed;
}

int orderListCommand(const std::vector<std::string>& args, const Io& io) {
  auto p = parse(args, 1, true, true);
  // The order list has no dialog name or job order before the folder, so at most one word is
  // allowed and personHost looks for it at position 0.
  if (p.positional.size() > 1) throw UsageError("orderlist takes at most one folder: brandmod orderlist [dir]");
  auto ph = personHost(p, 0, io);
  HostApp app(ph.root, {.interactive = ph.person, .clock = io.clock, .progress = &io.err});
  int rc = 1;
  try {
    rc = reports::openOrderList(app.host());
  } catch (const host::ui::ScriptError&) {
    rc = 1;  // the unattended UI shows no form
  }
  if (rc != 0) throw CommandError("the order list needs a person: run it from a terminal with a display");
  io.out << "orderlist: the order list closed\n";
  return kOk;
}

}  // namespace

// The outermost boundary of the commands: exceptions derived from std::exception end here as one
// message on io.err and an exit code. Wrong input answers kUsage, and a command that was
// understood but could not be done answers kFailed, so a calling script can tell the two apart.
int runCommand(const std::vector<std::string>& args, const Io& io) {
  try {
    if (args.empty()) {
      // A call without arguments is a usage error, so the help goes to io.err; help that was asked
      // for goes to io.out and answers kOk.
      io.err << helpText();
      return kUsage;
    }
    const std::string& cmd = args[0];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
      io.out << helpText();
      return kOk;
    }
    if (cmd == "--version") {
      io.out << "brandmod " << host::platform::moduleFileVersion() << "\n";
      return kOk;
    }
    if (cmd == "init") return init(args, io);
    if (cmd == "run") return run(args, io);
    if (cmd == "class") return classCommand(args, io);
    if (cmd == "demo") return demoCommand(args, io);
    if (cmd == "dialog") return dialogCommand(args, io);
    if (cmd == "orderlist") return orderListCommand(args, io);
    io.err << "brandmod: unknown command \"" << cmd << "\" (brandmod --help lists the commands)\n";
    return kUsage;
  } catch (const UsageError& e) {
    io.err << "brandmod: " << e.what() << "\n";
    return kUsage;
  } catch (const CommandError& e) {
    io.err << "brandmod: " << e.what() << "\n";
    return kFailed;
  } catch (const host::db::Error& e) {
    // Handled apart from the general case below so that the engine's error number is printed as
    // well.
    io.err << "brandmod: error " << e.number() << ": " << e.what() << "\n";
    return kFailed;
  } catch (const std::exception& e) {
    io.err << "brandmod: " << e.what() << "\n";
    return kFailed;
  }
}

}  // namespace app
