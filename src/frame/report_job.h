// The run frame of every report job: two entries (_is_scheduled, _create), a
// parameter test once per object, a work folder per job under the system
// root with start-date, last-run and per-branch state files, the due and
// period rules, the loop over the brand's branches, the operation log with
// its probe, the local text log, one failure entry per failed entry, the send
// guard and the SFTP delivery of a file.
//
// A job derives from ReportJob, gives its JobProfile and overrides the steps it
// has: registerTables (its tables), secondTest, selections, branchSteps,
// readSettings, and where needed the period or the run itself.
//
// One run of a job at a time: from the parameter test to the end of
// _create (a job that delivers in a later entry: to the end of that entry)
// the job holds the kernel lock of the lock file <folder>.lock in its work
// folder (a crashed process drops it). A second run of the same job on
// the same data root ends at once with a log entry and changes nothing. What
// the parameter test finds worth telling (a last-run file that holds no
// date, documents an earlier run left in the outgoing folder) goes into the
// run's first log entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/value.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"
#include "frame/module.h"

namespace frame {

using host::db::Date;
using host::db::DateTime;
using host::db::Value;

// What tells one report job from another. In names, "0NN" stands for the
// brand with three digits and "FFFF" for a branch's f_id with four.
struct JobProfile {
  std::string folder;                   // "Prism_0NN", "Extract_0NN", "Prism_job0NN", "Veact"
  std::vector<std::string> subfolders;  // "XML", "XML\\Archiv\\Success", ...
  std::string outgoing;                 // the subfolder that cXMLPath names
  std::string startFile;                // "Prism_0NN_min.txt"
  std::string lastFile;                 // "Prism_0NN_last.txt"
  std::string branchFile;               // "Prism_0NN_FFFF.txt"; empty: none
  std::string localLog;                 // "Prism_0NN.log"; empty: none
  // Operation ids: before the brand is accepted, and per brand.
  int preCreate = 0, preSend = 0;
  int create20 = 0, send20 = 0, create63 = 0, send63 = 0;
  std::string startMissing;             // the text when the start date is missing
  bool testsGoLn = false;               // the PRISM jobs test goLn and load "TIV"
  std::vector<std::string> libraries;   // message libraries loaded
  bool brandTest = true;                // the VEACT export has none
  bool periodToToday = false;           // PRISM jobs: the period ends today, else yesterday
  bool takesPeriod = false;             // _create accepts two dates (PRISM jobs)
  bool resetLoggedOnCreate = true;      // the VEACT export leaves iZalogovano as it is
  std::string versionLine;              // "Verze: " / "Verze modulu " appended to entries; empty: none
  // The brand whose folder holds the files before a brand was accepted (the
  // PRISM jobs log into their brand-63 folder then); 0: "000".
  int folderBrandBefore = 0;
  // The run's first log entry names the files an earlier run left in the
  // outgoing folder (a job whose documents leave it once delivered).
  bool reportsLeftOutgoing = false;
};

class ReportJob : public host::framework::BusinessObject, public ScheduledReport {
 public:
  ~ReportJob() override;

  // Answers whether the job is due for the brand (20 or 63, a number); writes
  // nothing.
  bool _is_scheduled(const Value& brand) override;
  // Runs the job: 1 success, -1 failure, -2 invalid input or a missing
  // prerequisite; also left in iResult.
  int _create(const Value& brand, const Value& from = {}, const Value& to = {}) override;

  // Run state.
  bool lProbehlTestParametruBeforeOpenData = false;
  bool lIsScheduled = false;
  int iZnacka = 0;
  int iOper_tvorba = 0, iOper_odeslani = 0;
  std::string cNast_alias;
  DateTime tNow;
  Date dExtract_min, dLast, dLast_prov;
  std::string cFileLast;
  std::string cXMLPath;  // outgoing folder, with a trailing separator
  std::int64_t iF_id = 0;
  std::string cDealer;
  bool lws_log = false;
  int iZalogovano = 0;
  std::shared_ptr<host::framework::DataObject> oData;
  // The period (PRISM jobs: from the day after the last run to today; a resend
  // takes the two dates given).
  Date dDatumOD, dDatumDO;
  bool lResend = false;
  // Branches that failed in the last loop.
  int iFailedBranches = 0;

  // The job's work folder and files.
  std::filesystem::path jobFolder() const;
  std::filesystem::path jobFile(const std::string& pattern) const;
  std::string brandCode() const;  // "020", "063"

 protected:
  ReportJob(std::string className, JobProfile profile);
  const JobProfile& profile() const { return profile_; }

  // The job's steps (each traps its own errors, true when it completed).
  virtual void registerTables(host::framework::DataObject& data) = 0;
  virtual bool readSettings() { return true; }        // the job's own settings files
  virtual bool afterPeriod() { return true; }         // e.g. the batch request of the PRISM extract
  virtual bool secondTest() { return true; }          // the test after the tables are open
  virtual bool selections() { return true; }
  virtual bool branchSteps() { return true; }         // the job's steps for one branch
  virtual bool skipBranch() { return false; }         // pass over a branch already reported
  // Around each branch that is not passed over: before its firm record is
  // set up, and once its outcome is known (its steps and its last-run file;
  // ok false when either failed).
  virtual void branchStarted() {}
  virtual void branchFinished(bool /*ok*/) {}
  virtual bool runBody() { return projdi_provozovny(); }
  virtual bool writesLastRun() const { return !lResend; }
  virtual Date lastRunDate() const;                   // what the last-run file receives
  virtual Date branchRunDate() const;                 // what a per-branch file receives
  virtual void failureLogged() {}                     // support-log row of a failed entry (Slovak, VEACT)
  virtual std::string logVersion() const;             // the version after the profile's versionLine
  // A run log of the job's own, written right after each entry of the
  // operation log (the VEACT export's log of the year); the entry's text.
  virtual void runLogEntry(int /*idOper*/, bool /*ok*/, const std::string& /*text*/) {}

  // The end of an entry: when a step failed and the entry logged nothing
  // yet, one failure entry under idOper with cErrorMessage (and the
  // failure's support-log row); then iResult: 1, the negative code a step
  // set, or -1. Answers iResult.
  int finishEntry(bool ok, int idOper);

  // The frame's methods, under the names every job carries.
  bool test_parametru_before_open_data(const Value& brand, const Value& from = {}, const Value& to = {});
  bool nacti_datum_last();
  bool zapis_last();
  bool projdi_provozovny();
  bool nacti_datum_provozovny(std::int64_t fId);
  bool zapis_last_provozovny(std::int64_t fId);
  bool test_parametru_provozovna();
  bool wslog_inicializace();
  // One entry of the operation log (an edition may write it elsewhere too).
  virtual bool wslog_priprava(int idOper, bool ok, const Value& text);
  bool wslog_zapis(int idOper, int table, int result, const std::string& text);
  bool povolit_odeslani() const;
  bool open_data();

  // State files: a date in the host's date format without a line end; an
  // unreadable or missing file is the empty date (a file that cannot be read
  // at all, or is no regular file of a few hundred bytes, is written through
  // the error writer). Written through a temporary file of a name no other
  // run uses and a rename, so that a crash leaves the old file or the new
  // one, never half of one.
  enum class DateFileState { Missing, Read, NotADate, Unreadable };
  Date readDateFile(const std::filesystem::path& file);
  Date readDateFile(const std::filesystem::path& file, DateFileState& state);
  void writeDateFile(const std::filesystem::path& file, Date d);
  void writeTextFile(const std::filesystem::path& file, const std::string& content);
  // The same with the content handed over in pieces: `write` hands each
  // piece in turn to the function it is given.
  using TextPieces = std::function<void(const std::function<void(std::string_view)>& put)>;
  void writeTextFile(const std::filesystem::path& file, const TextPieces& write);
  // Appends to a file, made when missing (a link is not followed).
  void appendTextFile(const std::filesystem::path& file, const std::string& content);
  // A sequence file: a whole number from 0 to one below the 64-bit limit (so
  // that the next number still fits), blanks around it allowed. A missing
  // file leaves `value` as it is. A file that cannot be read or holds
  // anything else fails: its text goes into cErrorMessage and a log entry,
  // and the answer is false.
  bool readSequenceFile(const std::filesystem::path& file, std::int64_t& value);
  // A line for the run's first log entry (written by _create).
  void noteForRun(std::string text);
  // The local text log of the job (when its profile names one).
  void appendLocalLog(const std::string& text);
  // The server's date of the parameter test.
  Date today() const { return tNow.date(); }

  // Delivery of one file by SFTP. The endpoint (a setting of each job): host,
  // user, password, remote folder; `sftpcom` chooses the maker's SFTP
  // executable's sender (the Slovak text edition), else ftp_vfs. `sent` is
  // true when the server took the file; `resultText` is the sender's text
  // otherwise ("Chyba SFTP" when it gave none).
  struct SftpEndpoint {
    std::string address, user, password;
    std::string remoteDirectory = "/";
    bool sftpcom = false;
  };
  bool deliverFile(const SftpEndpoint& to, const std::string& fileName, const std::string& content, bool& sent,
                   std::string& resultText);
  // Moves a file into an archive folder (made when missing), under its name
  // or the name given. A file of that name already there stays: this one
  // then gets "_2", "_3", ... before its extension. Answers where it went.
  std::filesystem::path archiveFile(const std::filesystem::path& file, const std::filesystem::path& archive,
                                    const std::string& newName = {});

  // Where a branch's state lives: the pattern with FFFF replaced.
  std::filesystem::path branchFile(const std::string& pattern, std::int64_t fId) const;

  // Takes the job's lock unless this object holds it; refuses (-2, with a
  // text naming the run that holds it) when another run does.
  void holdJobLock();
  void releaseJobLock();
  // A job whose files leave in an entry after _create (the extract's
  // _send_ftp) keeps the lock from _create to the end of that entry, so
  // that no other run writes into the files it is sending.
  virtual bool keepsLockAfterCreate() const { return false; }

 private:
  class JobLock;

  bool initialiseJob();
  std::string expand(const std::string& pattern) const;
  void noteLeftOutgoing();
  void writeRunNotes();

  JobProfile profile_;
  std::int64_t brandForFolders_ = 0;
  std::unique_ptr<JobLock> lock_;
  bool lockRefused_ = false;
  std::vector<std::string> runNotes_;
};

}  // namespace frame
