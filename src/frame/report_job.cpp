/*
 * Runs a dated export job: it works out which days still have to be reported, locks the job
 * against a second run, opens the tables and hands over to steps that a concrete job supplies.
 * _is_scheduled and _create both go through test_parametru_before_open_data, which settles brand,
 * folders, lock and period; _create then opens the data, tests again, selects and runs the body.
 * Progress lives in small text files under the job folder, one date for the job and optionally one
 * per branch, and these are moved forward after success. The lock must be held before those files
 * are read, and the branch loop needs the tables that open_data opens. Results go to a local log
 * file and to the operation log.
 */
#include "frame/report_job.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/framework/oplog.h"
#include "host/framework/sftp_senders.h"
#include "host/platform/files.h"
#include "host/platform/machine.h"
#include "host/platform/new_file.h"
#include "host/platform/text_file.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace frame {

namespace fs = std::filesystem;
using host::db::Bag;
using host::db::BagPtr;

namespace {

// "XML\\Archiv\\Success" as a relative path.
fs::path relative(const std::string& name) {
  // Empty parts are dropped, so a leading or doubled separator leaves no trace and the result
  // stays relative. That matters to the callers: joining an absolute path with operator/ would
  // discard the folder on the left.
  fs::path p;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) p /= part;
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) p /= part;
  return p;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would find a match forever.
std::string replaceAll(std::string s, const std::string& what, const std::string& with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
  return s;
}

const char* kLocalLogRule = "---------------------------------------------------------------------";  // 69

// The error number comes in as an argument because errno may change in the calls made before the
// message is built; take() saves it before pread and close for that reason.
[[noreturn]] void fileError(const std::string& what, const fs::path& file, int error) {
  throw std::runtime_error("Soubor " + file.string() + " " + what + " (" + std::strerror(error) + ")");
}

}  // namespace

// The kernel lock of a job's lock file: held while the descriptor is open,
// dropped by the kernel when the process ends in any way.
class ReportJob::JobLock {
 public:
  // Takes the lock; null, with what the file says about the run that holds
  // it, when another holds it.
  static std::unique_ptr<JobLock> take(const fs::path& file, const std::string& who, std::string& holder) {
    // No O_TRUNC here: a run that is about to be refused must still find the holder's text in the
    // file. O_NONBLOCK keeps the open from hanging on a pipe, which the next test turns away, and
    // O_CLOEXEC keeps a started program from inheriting the descriptor and with it the lock.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) fileError("nelze otevřít", file, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw std::runtime_error("Soubor " + file.string() + " není obyčejný soubor; úlohu nelze zamknout");
    }
    // LOCK_NB makes a taken lock answer at once with EWOULDBLOCK instead of waiting. That case and
    // an interrupted call give null; other errors throw, so a null never stands for a broken file
    // system.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      if (e == EWOULDBLOCK || e == EINTR) {
        char buf[256] = {};
        // Reads at most 255 bytes, leaving the last byte of the buffer zero. An empty or
        // unreadable file gives an empty holder, which holdJobLock then leaves out of its message.
        const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
        std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        holder = host::db::trimBoth(text);
        ::close(fd);
        return nullptr;
      }
      ::close(fd);
      fileError("nelze zamknout", file, e);
    }
    // Who holds it, for the text of a run that finds it taken.
    if (::ftruncate(fd, 0) == 0) {
      // The file was cut to zero first, so a short text leaves no tail of a longer earlier one. A
      // failed write is ignored: the kernel lock is what counts, the text merely explains it. For
      // the same reason text left by a finished run does no harm.
      const std::string text = who + "\n";
      [[maybe_unused]] ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
    }
    return std::unique_ptr<JobLock>(new JobLock(fd));
  }
  // Closing the descriptor drops the lock, while the file stays on disk. Deleting it could let one
  // run lock the removed file and another a new file of the same name, both at once.
  ~JobLock() { ::close(fd_); }
  JobLock(const JobLock&) = delete;
  JobLock& operator=(const JobLock&) = delete;

 private:
  explicit JobLock(int fd) : fd_(fd) {}
  int fd_;
};

// The profile has to be stored before initialiseJob, which reads the host checks from it. The
// operation codes set here serve for log entries until the parameter test chooses the final ones.
ReportJob::ReportJob(std::string className, JobProfile profile)
    : BusinessObject(std::move(className)), profile_(std::move(profile)) {
  brandForFolders_ = profile_.folderBrandBefore;
  iOper_tvorba = profile_.preCreate;
  iOper_odeslani = profile_.preSend;
  initialiseJob();
}

// Defined here because JobLock is a complete type only in this file, and a unique_ptr cannot
// destroy a type that is merely declared.
ReportJob::~ReportJob() = default;

bool ReportJob::initialiseJob() {
  host::framework::HostChecks checks;
  checks.goLn = profile_.testsGoLn;
  checks.libraries = profile_.libraries;
  checks.goVcMissing = host::framework::texts::kNoGoVc;
  bool ok = initStep(
      [&] {
        hostChecks(checks);
        tNow = host::host().goVC->ServerNow();
        wslog_inicializace();
      },
      "");  // the error text carries its own "Konflikt:" heading
  if (ok) {
    lInitialized = true;
    iResult = 0;
  } else if (iResult >= 0) {
    // A negative result that is already set is kept, as it may say more; zero or a positive one
    // becomes -1 so that a failed start cannot look like success.
    iResult = -1;  // the job says that it cannot run
  }
  return ok;
}

// Pads to three digits: 20 gives "020" and 63 gives "063", the form used in folder and table
// names.
std::string ReportJob::brandCode() const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03lld", static_cast<long long>(brandForFolders_));
  return buf;
}

// With brand 20, "0NN\\Free\\nast_0NN.dbf" becomes "020\\Free\\nast_020.dbf". The outcome depends
// on brandForFolders_, so paths built before the parameter test may differ from those built after
// it.
std::string ReportJob::expand(const std::string& pattern) const { return replaceAll(pattern, "0NN", brandCode()); }

fs::path ReportJob::jobFolder() const {
  return fs::path(host::host().goVC->cfn_systemroot()) / "106" / relative(expand(profile_.folder));
}

fs::path ReportJob::jobFile(const std::string& pattern) const { return jobFolder() / relative(expand(pattern)); }

// FFFF stands for the branch number padded to four digits, so branch 7 gives "0007". A number
// above 9999 is written in full and makes the name longer.
fs::path ReportJob::branchFile(const std::string& pattern, std::int64_t fId) const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(fId));
  return jobFolder() / relative(replaceAll(expand(pattern), "FFFF", buf));
}

// ---- state files ----

Date ReportJob::readDateFile(const fs::path& file) {
  // Drops the state, so callers of this overload see a missing, unreadable or malformed file alike
  // as an empty date.
  DateFileState state;
  return readDateFile(file, state);
}

Date ReportJob::readDateFile(const fs::path& file, DateFileState& state) {
  state = DateFileState::Missing;
  try {
    auto text = host::platform::readTextFileIfPresent(file, host::platform::kStateFileLimit);
    if (!text) return Date();
    const std::string trimmed = host::db::trimBoth(*text);
    Date d = host::ctod(trimmed);
    // NotADate needs some text that does not parse. A file that is empty or holds only blanks
    // counts as Read with an empty date, and so causes no note in the parameter test.
    state = d.isEmpty() && !trimmed.empty() ? DateFileState::NotADate : DateFileState::Read;
    return d;
  } catch (...) {
    // Written through the error writer, without a message: the file counts as missing.
    state = DateFileState::Unreadable;
    if (oZapisError) oZapisError->zapis_error(host::caught(std::current_exception()), self(), oZapisError->iEM_Write);
    return Date();
  }
}

bool ReportJob::readSequenceFile(const fs::path& file, std::int64_t& value) {
  std::string problem;
  try {
    auto text = host::platform::readTextFileIfPresent(file, host::platform::kStateFileLimit);
    // A missing file is no error: the caller's value stays as it was, so the caller must set the
    // starting number beforehand. An empty file, in contrast, is refused below.
    if (!text) return true;
    const std::string t = host::db::trimBoth(*text);
    // One below the largest value, so that the caller can still add one to any number accepted
    // here.
    constexpr std::int64_t kLast = std::numeric_limits<std::int64_t>::max() - 1;
    std::int64_t n = 0;
    bool ok = !t.empty();
    for (char c : t) {
      // The limit is tested before multiplying, so n never overflows. With a limit of 99, n = 9
      // and digit 9 pass because (99 - 9) / 10 is 9; with n = 99 any further digit is refused.
      // Signs and inner blanks fail the digit test.
      if (c < '0' || c > '9' || n > (kLast - (c - '0')) / 10) {
        ok = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    if (ok) {
      value = n;
      return true;
    }
    problem = "Soubor " + file.string() + " neobsahuje pořadové číslo (celé číslo od 0 do " + std::to_string(kLast) + ")";
  } catch (const std::exception& e) {
    problem = e.what();
  }
  const std::string text = problem + "; doklady pobočky " + std::to_string(iF_id) +
                           " se nevytvoří, dokud soubor nebude opraven";
  // The message is both kept on the object and logged as a failure at once, since the false
  // returned here carries no reason of its own.
  setMessage(text);
  wslog_priprava(iOper_tvorba, false, Value(text));
  return false;
}

void ReportJob::writeTextFile(const fs::path& file, const std::string& content) {
  writeTextFile(file, [&](const auto& put) { put(content); });
}

void ReportJob::writeTextFile(const fs::path& file, const TextPieces& write) {
  fs::create_directories(file.parent_path());
  // A temporary name of this run alone: two runs never write into one file.
  host::platform::NewFile out(file);
  write([&](std::string_view bytes) { out.write(bytes); });
  // Reached only when the writer has finished without throwing, so a half-written text does not
  // replace the old file.
  out.commitReplacing();
}

void ReportJob::appendTextFile(const fs::path& file, const std::string& content) {
  // O_APPEND puts each write at the current end of the file, and O_NOFOLLOW refuses a symbolic
  // link as the last part of the path. Unlike writeTextFile, the folder must already exist.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) fileError("nelze otevřít pro zápis", file, errno);
  if (const int e = host::platform::writeAll(fd, content); e != 0) fileError("nelze zapsat", file, e);
}

void ReportJob::writeDateFile(const fs::path& file, Date d) { writeTextFile(file, host::dtoc(d)); }

void ReportJob::appendLocalLog(const std::string& text) {
  if (profile_.localLog.empty()) return;
  auto file = jobFile(profile_.localLog);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << host::ttoc(host::host().clock->now()) << ' ' << kLocalLogRule << "\r\n" << text << "\r\n\r\n";
}

// ---- entries ----

bool ReportJob::_is_scheduled(const Value& brand) {
  // Both flags are cleared first because the test sets them along the way. The test's own result
  // is not looked at: the answer is lIsScheduled, which is set as soon as the period is known.
  lIsScheduled = false;
  lockRefused_ = false;
  if (lInitialized) test_parametru_before_open_data(brand);
  // A run that finds another one going says so: no _create follows.
  if (lockRefused_) wslog_priprava(iOper_tvorba, false, Value(cErrorMessage));
  // The lock stays for the run that follows a true answer.
  if (!lIsScheduled) lock_.reset();
  return lIsScheduled;
}

int ReportJob::_create(const Value& brand, const Value& from, const Value& to) {
  if (profile_.resetLoggedOnCreate) iZalogovano = 0;
  bool ok = lInitialized;
  if (ok) {
    iResult = 0;
    cErrorMessage.clear();
  }
  // When _is_scheduled has already passed the test, this call returns at once and the period found
  // then stays in force. Jobs that take no period get empty values, so dates given by the caller
  // cannot turn the run into a resend.
  ok = ok && test_parametru_before_open_data(brand, profile_.takesPeriod ? from : Value(),
                                             profile_.takesPeriod ? to : Value());
  ok = ok && step([&] { holdJobLock(); });  // a later entry of the same object locks again
  // Notes gathered by the test are logged only now, with the lock held, and before later steps can
  // fail and hide them.
  if (ok) writeRunNotes();
  ok = ok && open_data();
  ok = ok && secondTest();
  ok = ok && selections();
  ok = ok && runBody();
  finishEntry(ok, iOper_tvorba);
  // The lock is released after failures too. A job that goes on working with its files after
  // _create keeps it through keepsLockAfterCreate.
  if (!keepsLockAfterCreate()) lock_.reset();
  return iResult;
}

int ReportJob::finishEntry(bool ok, int idOper) {
  // iZalogovano other than zero means that the failure is already logged, so it is not entered
  // twice. A job that never initialised logs nothing here.
  if (!ok && lInitialized && iZalogovano == 0) {
    wslog_priprava(idOper, false, Value(cErrorMessage));
    failureLogged();
  }
  if (ok) iResult = 1;
  else if (iResult == 0) iResult = -1;
  return iResult;
}

void ReportJob::holdJobLock() {
  // Makes repeated calls harmless: the parameter test and _create both ask for the lock. A second
  // flock through a new descriptor would clash even within one process.
  if (lock_) return;
  const std::string job = fs::path(relative(expand(profile_.folder))).filename().string();
  // The lock file is named after the last part of the job's folder and lies inside it. The folder
  // must exist by now, since opening creates the file but no directories; the parameter test sees
  // to that.
  const fs::path file = jobFolder() / (job + ".lock");
  std::string holder;
  const std::string who = "proces " + std::to_string(::getpid()) + " na " + host::platform::computerName() +
                          ", od " + host::ttoc(host::host().clock->now());
  lock_ = JobLock::take(file, who, holder);
  if (lock_) return;
  // Tells _is_scheduled to log the refusal. The code -2 passed below sets this case apart from the
  // -1 of other refusals.
  lockRefused_ = true;
  refuseWith("Úloha " + job + " právě běží" + (holder.empty() ? std::string() : " (" + holder + ")") +
                 "; tento běh skončil a nic nezměnil.",
             -2);
}

void ReportJob::releaseJobLock() { lock_.reset(); }

void ReportJob::noteForRun(std::string text) { runNotes_.push_back(std::move(text)); }

void ReportJob::writeRunNotes() {
  if (runNotes_.empty()) return;
  std::string text;
  for (const auto& note : runNotes_) text += (text.empty() ? "" : "\r\n") + note;
  // Cleared before logging, so that a later entry of the same object does not report the notes
  // again.
  runNotes_.clear();
  wslog_priprava(iOper_tvorba, true, Value(text));
}

void ReportJob::noteLeftOutgoing() {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms end the loop quietly when the folder is missing or cannot be read: this
  // is only a notice and must not stop the run.
  for (auto it = fs::directory_iterator(cXMLPath, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (!name.empty() && name[0] != '.' && it->is_regular_file(kind)) names.push_back(name);
  }
  if (names.empty()) return;
  // The directory gives names in no fixed order; sorting makes the message the same for the same
  // files.
  std::sort(names.begin(), names.end());
  constexpr std::size_t kShown = 20;
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) list += (i ? ", " : "") + names[i];
  // With 23 files, 20 names are listed and the rest appears as the number 3.
  if (names.size() > kShown) list += " a další (" + std::to_string(names.size() - kShown) + ")";
  noteForRun("Ve složce " + profile_.outgoing + " zůstaly z dřívějšího běhu dokumenty, které nebyly odeslány nebo "
             "přesunuty do archivu (" + std::to_string(names.size()) + "): " + list);
}

bool ReportJob::open_data() {
  return step([&] {
    if (oData) {
      // Tables opened by an earlier entry of this object stay as they are.
      return true;
    }
    auto data = std::make_shared<host::framework::DataObject>();
    if (!cNast_alias.empty()) {  // the jobs that loop over the brand's branches
      // The alias must be the one that the branch loop and test_parametru_provozovna look up. It
      // is set by the brand test, so a job without that test gets these tables only if it sets
      // cNast_alias itself.
      data->_add_table(Value(expand("0NN\\Free\\nast_0NN.dbf")), Value(cNast_alias));
      data->_add_table(Value("system\\sysfma_d.dbf"));
    }
    registerTables(*data);
    if (data->_open_tables() != 1) {
      std::string text = data->cErrorMessage.empty() ? "Nepodařilo se otevřít potřebné datové soubory" : data->cErrorMessage;
      oData = std::move(data);
      refuseWith(text, -1);
    }
    oData = std::move(data);
    return true;
  });
}

// ---- the parameter test ----

bool ReportJob::test_parametru_before_open_data(const Value& brand, const Value& from, const Value& to) {
  // The flag is set at the very end, so a test that failed runs again in full, while one that
  // passed keeps its dates and settings for the life of the object.
  if (lProbehlTestParametruBeforeOpenData) return true;
  return step([&] {
    if (profile_.brandTest) {
      bool okBrand = brand.isNumeric() && (brand.number() == 20 || brand.number() == 63);
      require(okBrand, "Nekorektně předáno ID značky");
      iZnacka = static_cast<int>(brand.integer());
      // Must come before any path is built below, because expand takes the brand from this field.
      brandForFolders_ = iZnacka;
      iOper_tvorba = iZnacka == 20 ? profile_.create20 : profile_.create63;
      iOper_odeslani = iZnacka == 20 ? profile_.send20 : profile_.send63;
      cNast_alias = iZnacka == 20 ? "nast_020" : "nast_063";
    } else {
      // Without a brand test the first pair of codes serves whatever value was passed, and the
      // folders keep the brand given by the profile.
      iOper_tvorba = profile_.create20;
      iOper_odeslani = profile_.send20;
    }
    // Folders, every time the test runs.
    fs::create_directories(jobFolder());
    for (const auto& sub : profile_.subfolders) fs::create_directories(jobFolder() / relative(expand(sub)));
    cXMLPath = (jobFolder() / relative(expand(profile_.outgoing))).string();
    // The closing slash lets a file name be appended to the path as plain text.
    if (!cXMLPath.empty() && cXMLPath.back() != '/') cXMLPath += '/';
    // From here on the run reads and writes the job's files: one run at a time.
    holdJobLock();
    // A repeated test would otherwise add the same notes a second time.
    runNotes_.clear();

    tNow = host::host().goVC->ServerNow();
    cFileLast = jobFile(profile_.lastFile).string();
    DateFileState lastState;
    dLast = readDateFile(cFileLast, lastState);
    dExtract_min = readDateFile(jobFile(profile_.startFile));
    require(!dExtract_min.isEmpty(), profile_.startMissing);
    // The start date is the earliest day to report. With a start of 10 March and a last run of 1
    // March, dLast becomes 9 March and the period opens on 10 March.
    if (dLast < dExtract_min - 1) dLast = dExtract_min - 1;

    const Date yesterday = today() - 1;
    dDatumOD = dLast + 1;
    if (profile_.periodToToday) {
      dDatumDO = today();
      // Only a pair of dates replaces the computed period; a single one is ignored. lResend then
      // keeps zapis_last_provozovny from changing the branch dates, as the days sent again say
      // nothing about progress.
      if (from.type() == host::db::Type::Date && to.type() == host::db::Type::Date) {
        require(!(from.date() > to.date()), "Špatně definované období - začátek nastává později než jeho konec");
        dDatumOD = from.date();
        dDatumDO = to.date();
        lResend = true;
      }
      // A job already run today has today as its last date, so the period would begin tomorrow,
      // after its end, and nothing is due. A period of one day, with both ends equal, is due.
      lIsScheduled = !(dDatumOD > dDatumDO);
    } else {
      dDatumDO = yesterday;
      // Here the period ends yesterday, and the date stored after a run is yesterday too, so a
      // second run on the same day finds nothing due.
      lIsScheduled = dLast < yesterday;
    }
    if (!afterPeriod()) return false;
    // A last-run file that holds no date reads as none, as the host reads
    // it: the run says so, and what it reports.
    if (lastState == DateFileState::NotADate || lastState == DateFileState::Unreadable)
      noteForRun("Soubor " + fs::path(cFileLast).filename().string() +
                 " nelze přečíst jako datum posledního běhu; hlásí se období " + host::dtoc(dDatumOD) + " - " +
                 host::dtoc(dDatumDO) + ".");
    if (profile_.reportsLeftOutgoing) noteLeftOutgoing();
    if (!readSettings()) return false;
    // Set after the job's own checks in afterPeriod and readSettings, so a refusal by either
    // leaves the test open for another try.
    lProbehlTestParametruBeforeOpenData = true;
    return true;
  });
}

bool ReportJob::nacti_datum_last() {
  // Takes the date as stored, without raising it to the start date as the parameter test does.
  return step([&] { dLast = readDateFile(cFileLast); });
}

// The last day that the computed period covers, not always the day of the run. It must match the
// end chosen in the parameter test, or the next run would skip a day or repeat one.
Date ReportJob::lastRunDate() const { return profile_.periodToToday ? today() : today() - 1; }

Date ReportJob::branchRunDate() const { return profile_.periodToToday ? today() : today() - 1; }

bool ReportJob::zapis_last() {
  return step([&] { writeDateFile(cFileLast, lastRunDate()); });
}

bool ReportJob::nacti_datum_provozovny(std::int64_t fId) {
  return step([&] {
    // An empty date means that the branch has no run on record or that the job keeps no dates per
    // branch.
    dLast_prov = profile_.branchFile.empty() ? Date() : readDateFile(branchFile(profile_.branchFile, fId));
  });
}

bool ReportJob::zapis_last_provozovny(std::int64_t fId) {
  if (profile_.branchFile.empty() || lResend) return true;
  return step([&] { writeDateFile(branchFile(profile_.branchFile, fId), branchRunDate()); });
}

bool ReportJob::test_parametru_provozovna() {
  return step([&] {
    auto& ds = host::host().session();
    // Reads the current row of the branch table, so the caller must have placed it on the branch
    // whose number is in iF_id, as projdi_provozovny does.
    auto& nast = ds.area(cNast_alias);
    cDealer = host::db::trimBoth(nast["p_cislod"].toString());
    auto& firms = ds.area("sysfma_d");
    if (!firms.seek(Value(iF_id), "F_ID")) return false;  // no firm record: the branch fails, without a message
    // Changes the firm for the whole session; projdi_provozovny puts the former one back.
    host::host().goVC->setFirma(firms.scatter());
    return true;
  });
}

bool ReportJob::projdi_provozovny() {
  iFailedBranches = 0;
  auto* vc = host::host().goVC.get();
  // The caller's current firm comes back when the loop ends: a loop run from a
  // dialog must not leave the user's session on the last branch.
  Value callersFirm = vc->getOr("oFirma", Value());
  bool ok = step([&] {
    auto& nast = host::host().session().area(cNast_alias);
    // Without an index order the loop goes through the rows in table order, so an order left
    // active by other code has no influence on it.
    nast.clearOrder();
    for (nast.goTop(); !nast.eof(); nast.skip()) {
      iF_id = nast["f_id"].isNumeric() ? nast["f_id"].integer() : 0;
      if (!nacti_datum_provozovny(iF_id)) {
        ++iFailedBranches;
        continue;
      }
      // A skipped branch is not a failure, so it does not hold back the job's last date.
      if (skipBranch()) continue;
      branchStarted();
      bool branchOk = test_parametru_provozovna() && branchSteps();
      // The branch date is written only after the branch's steps succeeded; a failed branch keeps
      // its old date and can be reported again from there.
      if (branchOk) branchOk = zapis_last_provozovny(iF_id);
      if (!branchOk) ++iFailedBranches;
      branchFinished(branchOk);
    }
    // One failed branch out of five is enough to leave the job's date alone, so the next run still
    // covers these days. The loop itself still returns true then, and callers must read
    // iFailedBranches to learn of it.
    if (iFailedBranches == 0 && writesLastRun()) return zapis_last();
    return true;
  });
  // Null means that no firm was set before, so the entry is removed rather than left behind
  // holding null.
  if (callersFirm.isNull()) vc->remove("oFirma");
  else vc->set("oFirma", callersFirm);
  return ok;
}

// ---- logs ----

std::string ReportJob::logVersion() const { return host::platform::moduleVersion(); }

bool ReportJob::wslog_inicializace() {
  lws_log = false;
  return step(
      [&] {
        // The inner catch turns a missing log into lws_log = false, not into a failed start: the
        // job can run without it, and wslog_priprava then does nothing and returns true.
        try {
          host::framework::vytvor_LOG(Value("TEST"));
          lws_log = true;
        } catch (...) {
          lws_log = false;  // the log is not available
        }
      },
      host::framework::msg("RUL33"));
}

bool ReportJob::wslog_priprava(int idOper, bool ok, const Value& text) {
  if (!lws_log) return true;
  return step(
      [&] {
        // Values that are not text are logged as an empty string, so a caller passing an empty
        // value still gets an entry.
        std::string t = text.type() == host::db::Type::Text || text.type() == host::db::Type::Memo ? text.text() : "";
        if (!profile_.versionLine.empty()) t += "\r\n" + profile_.versionLine + logVersion();
        // The local file comes first, so it has the text even when the operation log fails.
        // runLogEntry follows only when wslog_zapis reports success.
        appendLocalLog(t);
        if (wslog_zapis(idOper, 1, ok ? 1 : 0, t)) runLogEntry(idOper, ok, t);
      },
      host::framework::texts::kConflict);
}

bool ReportJob::wslog_zapis(int idOper, int table, int result, const std::string& text) {
  return step(
      [&] {
        std::shared_ptr<host::framework::Ws_log> entry;
        try {
          auto& h = host::host();
          // The class library, when there is one, may supply its own version of the class; the
          // cast gives null if the object is not a Ws_log, and the entry is then skipped.
          entry = h.classes ? std::dynamic_pointer_cast<host::framework::Ws_log>(
                                  h.classes->create("Ws_log", host::framework::kLibOperationLog))
                            : std::make_shared<host::framework::Ws_log>();
        } catch (...) {
          return true;  // without the object nothing is written
        }
        if (!entry) return true;
        entry->id_oper = idOper;
        entry->logTabulka = table;
        entry->result = result;
        entry->log = text;
        entry->uzivatel = host::host().goVC->uzi_uzjm();
        entry->DO();
        return true;
      },
      host::framework::msg("RUL33"));
}

bool ReportJob::deliverFile(const SftpEndpoint& to, const std::string& fileName, const std::string& content,
                            bool& sent, std::string& resultText) {
  // The outcome is split in two: the return value tells whether the step ran through, sent whether
  // the file went out. A refused transfer can therefore return true with sent false and the reason
  // in resultText.
  sent = false;
  resultText.clear();
  return step([&] {
    auto bag = Bag::make();
    bag->set("SCHEME", "sftp").set("PROTOCOL", "tls").set("IMPLICIT", true);
    bag->set("ADDRESS", to.address).set("USER", to.user).set("PWD", to.password);
    bag->set("FILENAME", fileName).set("CONTENT", Value::memo(content)).set("REMOTEDIRECTORY", to.remoteDirectory);
    auto& h = host::host();
    if (to.sftpcom) {
      bag->set("KEYSSH", "").set("LOCALDIRECTORY", "").set("PORT", 22);
      auto sender = std::dynamic_pointer_cast<host::framework::sftpcom>(
          h.classes ? h.classes->create("sftpcom", host::framework::kLibSftpCom)
                    : std::make_shared<host::framework::sftpcom>());
      if (!sender) refuseWith("Nepodařilo se vytvořit objekt pro odeslání souboru", -1);
      // The two senders report differently: this one by the value that _send returns, the other
      // through its iResult field, so the tests cannot be swapped.
      sent = sender->_send(*bag) == 1;
      if (!sent) resultText = sender->cErrorMessage;
    } else {
      auto sender = std::dynamic_pointer_cast<host::framework::ftp_vfs>(
          h.classes ? h.classes->create("ftp_vfs", host::framework::kLibFtpWs)
                    : std::make_shared<host::framework::ftp_vfs>());
      if (!sender) refuseWith("Nepodařilo se vytvořit objekt pro odeslání souboru", -1);
      sender->_send(*bag);
      sent = sender->iResult > 0;
      if (!sent) resultText = sender->cErrorMessage.empty() ? "Chyba SFTP" : sender->cErrorMessage;
    }
  });
}

fs::path ReportJob::archiveFile(const fs::path& file, const fs::path& archive, const std::string& newName) {
  fs::create_directories(archive);
  const fs::path name = newName.empty() ? file.filename() : fs::path(newName);
  fs::path target = archive / name;
  // Never overwrites an archived file: if report.xml is taken, report_2.xml is tried, then
  // report_3.xml. Since the rename itself does the check, no other run can slip in between test
  // and move. Callers must use the returned path, as the name may have changed.
  for (int n = 2; !host::platform::renameNoReplace(file, target); ++n)
    target = archive / (name.stem().string() + "_" + std::to_string(n) + name.extension().string());
  return target;
}

bool ReportJob::povolit_odeslani() const {
  // Compared in upper case, so the spelling of the computer name does not matter. The marker may
  // stand anywhere in the name, and a match means that sending is not allowed.
  std::string name = host::db::upperName(host::platform::computerName());
  return name.find("VORN-") == std::string::npos;
}

}  // namespace frame
