/*
 * Checks how a report job behaves from its parameter test to the end of its run, using small
 * derived jobs and a clock the tests can set. A test typically writes state files, constructs a
 * job, asks _is_scheduled, runs _create on the same object and then reads the files and the
 * operation log back. Two profiles cover the two period rules, one ending yesterday and one ending
 * today. The lock tests run jobs in child processes on one data root, because they have to compete
 * for a kernel lock as separate runs would.
 */
#include "frame/report_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "host/framework/error_writer.h"
#include "host/framework/oplog.h"
#include "host/net/test_sshd.h"
#include "host/schema/reports.h"
#include "host/session/formats.h"
#include "host/testing/child_runs.h"
#include "host/testing/host_fixture.h"

using namespace frame;
using host::db::Date;
using host::db::Value;

namespace {

// Leaves the rule flags at their defaults: the period ends yesterday and _create takes no dates.
// The ids used before a brand is accepted equal those of brand 20, while brand 63 has its own, so
// 6301 in an entry proves that brand 63 had been accepted.
JobProfile extractLike() {
  JobProfile s;
  s.folder = "Test_0NN";
  s.subfolders = {"CSV", "CSV\\Archiv"};
  s.outgoing = "CSV";
  s.startFile = "Test_0NN_min.txt";
  s.lastFile = "Test_0NN_last.txt";
  s.branchFile = "Test_0NN_last_FFFF.txt";
  s.preCreate = 2001;
  s.preSend = 2002;
  s.create20 = 2001;
  s.send20 = 2002;
  s.create63 = 6301;
  s.send63 = 6302;
  s.startMissing = "Není uvedeno korektní datum startu hlášení Extract";
  return s;
}

// Keeps the operation ids of extractLike and changes the folder, the files and the rules: the
// period ends today, two dates may be given, and a local log is kept.
JobProfile prismLike() {
  JobProfile s = extractLike();
  s.folder = "Prism_0NN";
  s.subfolders = {"XML", "XML\\Archiv\\Success"};
  s.outgoing = "XML";
  s.startFile = "Prism_0NN_min.txt";
  s.lastFile = "Prism_0NN_last.txt";
  s.branchFile = "Prism_0NN_FFFF.txt";
  s.localLog = "Prism_0NN.log";
  s.testsGoLn = true;
  s.libraries = {"TIV"};
  s.periodToToday = true;
  s.takesPeriod = true;
  s.versionLine = "Verze: ";
  s.startMissing = "Funkcionalita hlášení Prism není aktivována";
  return s;
}

class TestJob : public ReportJob {
 public:
  explicit TestJob(JobProfile profile) : ReportJob("test_job", std::move(profile)) {}
  // The f_id the frame handed over for a branch; firmSeen takes the f_id of the firm record
  // current at that moment. Equal lists prove that the firm was switched before the branch's
  // steps.
  std::vector<std::int64_t> visited;
  std::vector<std::int64_t> firmSeen;
  // The fixture's branches are 1 and 2, so with -1 none fails.
  std::int64_t failBranch = -1;
  bool failSelection = false;
  using ReportJob::branchFile;
  using ReportJob::povolit_odeslani;
  using ReportJob::wslog_priprava;

 protected:
  void registerTables(host::framework::DataObject&) override {}
  bool selections() override {
    // step traps the error of require and answers false, so the failure reaches _create as a
    // return value and not as an exception.
    return step([&] { require(!failSelection, "Výběr selhal"); });
  }
  // Where the period ends yesterday, a branch is done once its own file holds that date: on 10.03.
  // a file with 09.03.2026 lets the branch be passed over. With a period ending today nothing is
  // skipped.
  bool skipBranch() override { return !profile().periodToToday && dLast_prov == today() - 1; }
  bool branchSteps() override {
    visited.push_back(iF_id);
    firmSeen.push_back(host::host().goVC->oFirma()->get("f_id").integer());
    return iF_id != failBranch;
  }
};

class ReportJobTest : public host::testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    for (int f : {1, 2}) {
      insert("system\\sysfma_d", {{"f_id", f}, {"f_nazev", "Pobočka " + std::to_string(f)}});
      insert(host::schema::kBrandSettings063, {{"f_id", f}, {"p_cislod", " D00" + std::to_string(f) + " "}});
    }
  }
  std::filesystem::path folder(const std::string& name) { return std::filesystem::path(vc().cfn_systemroot()) / "106" / name; }
  void startOn(const std::string& job, const std::string& file, Date d) {
    writeFile(folder(job) / file, host::dtoc(d));
  }
  std::vector<host::framework::OperationLogEntry> log() { return host::framework::readOperationLog(*h.engine); }
  // The framework error log as it stands.
  static std::string frameworkErrors() {
    // Empty while there is no log file, so a test can take the length before an action and cut out
    // the new text after it.
    auto file = host::framework::com_zapis_error::logFile();
    return file ? readFile(*file) : std::string();
  }
};

}  // namespace

TEST_F(ReportJobTest, MissingHostObjectsEndTheInitialisation) {
  // goVC goes before the job is constructed, because the constructor runs the initialisation and
  // its outcome is kept: the later calls repeat the same text and the same -2.
  h.goVC.reset();
  TestJob job(extractLike());
  EXPECT_FALSE(job.lInitialized);
  EXPECT_EQ(job.iResult, -2);
  EXPECT_EQ(job.cErrorMessage, "Není zaveden objekt VornCommu (goVc)");
  EXPECT_FALSE(job._is_scheduled(Value(63)));
  EXPECT_EQ(job._create(Value(63)), -2);
  EXPECT_EQ(job.cErrorMessage, "Není zaveden objekt VornCommu (goVc)");
  // goVC is still absent here, yet the text names goLn, so a profile with testsGoLn has goLn
  // tested first.
  h.goLn.reset();
  TestJob prism(prismLike());
  EXPECT_EQ(prism.cErrorMessage, "Není zaveden objekt jazykových knihoven (goLn)");
}

TEST_F(ReportJobTest, AFailedInitialisationHasOneConflictHeadingAndSaysTheJobCannotRun) {
  // Not a missing host object but an error while the job starts: the
  // writer's text under one heading, and the job answers -1.
  struct BrokenClock : host::Clock {
    host::db::DateTime now() const override { throw host::db::Error(host::db::err::kStorage, "Hodiny nelze přečíst"); }
  };
  auto clock = h.clock;
  h.clock = std::make_shared<BrokenClock>();
  TestJob job(extractLike());
  // The working clock returns as soon as the constructor is done, so the refusals below come from
  // the failed initialisation and not from a second clock error.
  h.clock = clock;
  EXPECT_FALSE(job.lInitialized);
  EXPECT_EQ(job.iResult, -1);
  const std::string& text = job.cErrorMessage;
  const auto first = text.find("Konflikt:");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("Konflikt:", first + 1), std::string::npos) << text;
  EXPECT_NE(text.find("Hodiny nelze přečíst"), std::string::npos) << text;
  EXPECT_FALSE(job._is_scheduled(Value(63)));
  EXPECT_EQ(job._create(Value(63)), -1);
}

TEST_F(ReportJobTest, WithoutStartDateNeverDueAndNothingLogged) {
  // The empty content stands for no file at all, the second has no date in it, and 31.02.2026 has
  // the right form but names a day that does not exist.
  for (const char* content : {"", "xx.yy.zzzz", "31.02.2026"}) {
    if (*content) writeFile(folder("Test_063") / "Test_063_min.txt", content);
    TestJob job(extractLike());
    EXPECT_FALSE(job._is_scheduled(Value(63))) << content;
    EXPECT_EQ(job.iResult, -2);
    EXPECT_EQ(job.cErrorMessage, "Není uvedeno korektní datum startu hlášení Extract");
  }
  EXPECT_TRUE(log().empty());
  // The folders were made by the test all the same.
  EXPECT_TRUE(std::filesystem::is_directory(folder("Test_063") / "CSV" / "Archiv"));
}

TEST_F(ReportJobTest, BrandIsTested) {
  startOn("Test_063", "Test_063_min.txt", Date::ymd(2026, 3, 1));
  // A number other than 20 and 63, the right digits as text, and null: the brand has to be a
  // number, so "63" is refused just as 21 is.
  for (Value bad : {Value(21), Value("63"), Value()}) {
    TestJob job(extractLike());
    EXPECT_EQ(job._create(bad), -2);
    EXPECT_EQ(job.cErrorMessage, "Nekorektně předáno ID značky");
  }
  // The failure before the brand was accepted is logged under the early id.
  auto entries = log();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].idOper, 2001);
  EXPECT_EQ(entries[0].result, 0);
}

TEST_F(ReportJobTest, DailyRunCoversUpToYesterdayAndMovesOn) {
  startOn("Test_063", "Test_063_min.txt", Date::ymd(2026, 3, 1));
  {
    TestJob job(extractLike());
    // The clock stands at 10.03.2026, so the period ends on 09.03. _create follows on the same
    // object, which has held the job's lock since this test.
    ASSERT_TRUE(job._is_scheduled(Value(63)));
    EXPECT_EQ(job.dDatumOD, Date::ymd(2026, 3, 1));  // the first run starts on the start date
    EXPECT_EQ(job.dDatumDO, Date::ymd(2026, 3, 9));
    EXPECT_EQ(job._create(Value(63)), 1);
    EXPECT_EQ(job.visited, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(job.firmSeen, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(job.iOper_tvorba, 6301);
    EXPECT_EQ(job.cNast_alias, "nast_063");
  }
  EXPECT_EQ(readFile(folder("Test_063") / "Test_063_last.txt"), "09.03.2026");
  EXPECT_EQ(readFile(folder("Test_063") / "Test_063_last_0001.txt"), "09.03.2026");
  EXPECT_EQ(readFile(folder("Test_063") / "Test_063_last_0002.txt"), "09.03.2026");
  EXPECT_FALSE(std::filesystem::exists(folder("Test_063") / "Test_063_last.txt.tmp"));
  {
    TestJob again(extractLike());
    // After a last run of 09.03. the next period would start on 10.03. and end on 09.03., so
    // nothing is due until the date changes.
    EXPECT_FALSE(again._is_scheduled(Value(63)));  // once a day
  }
  clock->set(host::db::DateTime::of(Date::ymd(2026, 3, 11), 6, 0, 0));
  TestJob tomorrow(extractLike());
  EXPECT_TRUE(tomorrow._is_scheduled(Value(63)));
  EXPECT_EQ(tomorrow.dDatumOD, Date::ymd(2026, 3, 10));
}

TEST_F(ReportJobTest, FailedBranchKeepsThePeriodForEveryBranch) {
  startOn("Test_063", "Test_063_min.txt", Date::ymd(2026, 3, 1));
  TestJob job(extractLike());
  job.failBranch = 1;
  EXPECT_EQ(job._create(Value(63)), 1);  // a failed branch does not fail the run
  EXPECT_EQ(job.iFailedBranches, 1);
  // The job's own last-run file is held back when a branch fails: moving it on would make the next
  // run not due, and branch 1 would lose its period.
  EXPECT_FALSE(std::filesystem::exists(folder("Test_063") / "Test_063_last.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder("Test_063") / "Test_063_last_0001.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder("Test_063") / "Test_063_last_0002.txt"));
  // The next run is due again; the branch already done is passed over.
  TestJob next(extractLike());
  // The first object still exists here, so this call gets the lock only because _create released
  // it at its end.
  ASSERT_TRUE(next._is_scheduled(Value(63)));
  EXPECT_EQ(next._create(Value(63)), 1);
  EXPECT_EQ(next.visited, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(readFile(folder("Test_063") / "Test_063_last.txt"), "09.03.2026");
}

TEST_F(ReportJobTest, CallersFirmComesBackAfterTheLoop) {
  startOn("Test_063", "Test_063_min.txt", Date::ymd(2026, 3, 1));
  auto mine = host::db::Bag::make();
  mine->set("f_id", 7).set("f_nazev", "Moje");
  vc().setFirma(mine);
  TestJob job(extractLike());
  job._create(Value(63));
  EXPECT_EQ(job.firmSeen, (std::vector<std::int64_t>{1, 2}));
  // Comparing the pointers checks that the caller's own object is back, not a copy with equal
  // fields.
  EXPECT_EQ(vc().oFirma().get(), mine.get());
}

TEST_F(ReportJobTest, FailureIsLoggedOnceWithTheLocalLog) {
  startOn("Prism_063", "Prism_063_min.txt", Date::ymd(2026, 3, 1));
  TestJob job(prismLike());
  job.failSelection = true;
  // The failed require leaves -2 as the result, and the end of the entry keeps a negative code
  // that a step has set instead of answering -1.
  EXPECT_EQ(job._create(Value(63)), -2);
  auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].idOper, 6301);
  EXPECT_EQ(entries[0].result, 0);
  // rfind with position 0 can match at the start only, so a result of 0 means that the text starts
  // this way; the version after the label is left open.
  EXPECT_EQ(entries[0].log.rfind("Výběr selhal\r\nVerze: ", 0), 0u) << entries[0].log;
  std::string local = readFile(folder("Prism_063") / "Prism_063.log");
  // Date, blank, time and blank make 10 + 1 + 8 + 1 = 20 characters.
  EXPECT_EQ(local.substr(0, 20), "10.03.2026 09:15:00 ");
  EXPECT_NE(local.find(std::string(69, '-') + "\r\nVýběr selhal\r\nVerze: "), std::string::npos);
  EXPECT_EQ(local.substr(local.size() - 4), "\r\n\r\n");
}

TEST_F(ReportJobTest, NoLogWhenTheOperationLogIsNotAvailable) {
  startOn("Prism_063", "Prism_063_min.txt", Date::ymd(2026, 3, 1));
  // Declared before the job, because lws_log is checked straight after construction and must
  // already reflect the outage.
  host::framework::OperationLogOutage outage;
  TestJob job(prismLike());
  EXPECT_FALSE(job.lws_log);
  job.failSelection = true;
  job._create(Value(63));
  EXPECT_FALSE(std::filesystem::exists(folder("Prism_063") / "Prism_063.log"));
}

TEST_F(ReportJobTest, PrismPeriodAndResend) {
  startOn("Prism_063", "Prism_063_min.txt", Date::ymd(2026, 3, 12));  // later than today
  {
    TestJob job(prismLike());
    EXPECT_FALSE(job._is_scheduled(Value(63)));
  }
  startOn("Prism_063", "Prism_063_min.txt", Date::ymd(2026, 3, 1));
  {
    TestJob job(prismLike());
    EXPECT_TRUE(job._is_scheduled(Value(63)));
    EXPECT_EQ(job.dDatumDO, Date::ymd(2026, 3, 10));  // today
    EXPECT_EQ(job._create(Value(63)), 1);
    EXPECT_EQ(readFile(folder("Prism_063") / "Prism_063_last.txt"), "10.03.2026");
    TestJob again(prismLike());
    // With the last run on 10.03. the next period would start on 11.03., after today.
    EXPECT_FALSE(again._is_scheduled(Value(63)));
  }
  TestJob reversed(prismLike());
  EXPECT_EQ(reversed._create(Value(63), Value(Date::ymd(2026, 2, 10)), Value(Date::ymd(2026, 2, 1))), -2);
  EXPECT_EQ(reversed.cErrorMessage, "Špatně definované období - začátek nastává později než jeho konec");
  // Removed so that the last check can tell: a resend that wrote its last-run file would bring it
  // back.
  std::filesystem::remove(folder("Prism_063") / "Prism_063_last.txt");
  TestJob resend(prismLike());
  // Both dates lie before the start date of 01.03., and the resend takes them as they are given.
  EXPECT_EQ(resend._create(Value(63), Value(Date::ymd(2026, 2, 1)), Value(Date::ymd(2026, 2, 10))), 1);
  EXPECT_TRUE(resend.lResend);
  EXPECT_EQ(resend.dDatumOD, Date::ymd(2026, 2, 1));
  EXPECT_FALSE(std::filesystem::exists(folder("Prism_063") / "Prism_063_last.txt"));  // a resend moves nothing
}

TEST_F(ReportJobTest, SendGuardOnTheMakersComputers) {
  TestJob job(extractLike());
  const char* before = std::getenv("COMPUTERNAME");
  // Copied at once, because the setenv calls below may invalidate the text getenv points to.
  // Afterwards the pointer only tells an unset variable from an empty one.
  std::string saved = before ? before : "";
  // The guard refuses a computer name with VORN in it, whatever its case and also after other
  // characters: vorn-test and XVORN-7 are refused, servis-01 is not.
  for (auto [name, allowed] : {std::pair{"servis-01", true}, {"vorn-test", false}, {"XVORN-7", false}}) {
    ::setenv("COMPUTERNAME", name, 1);
    EXPECT_EQ(job.povolit_odeslani(), allowed) << name;
  }
  if (before) ::setenv("COMPUTERNAME", saved.c_str(), 1);
  else ::unsetenv("COMPUTERNAME");
}

namespace {
class DeliveringJob : public TestJob {
 public:
  using TestJob::TestJob;
  using ReportJob::archiveFile;
  using ReportJob::deliverFile;
  using ReportJob::SftpEndpoint;
};
}  // namespace

TEST_F(ReportJobTest, DeliveryBySftpArchivesWhatWasSentAndKeepsTheRest) {
  if (auto why = host::net::testing::TestSshd::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
  host::net::testing::TestSshd sshd;
  vc().set("cSftpKnownHosts", sshd.knownHostsFile());
  DeliveringJob job(extractLike());
  DeliveringJob::SftpEndpoint to;
  to.address = sshd.host() + ":" + std::to_string(sshd.port());
  to.user = sshd.user();
  to.password = sshd.password();
  to.remoteDirectory = sshd.uploadDir();
  auto outgoing = folder("Test_063") / "CSV";
  writeFile(outgoing / "GSL_1.csv", "a;b;č\r\n");
  // Both senders have to deliver the same bytes, including the č and the CRLF, so neither may
  // convert the text on the way.
  for (bool viaSftpcom : {false, true}) {
    to.sftpcom = viaSftpcom;
    bool sent = false;
    std::string text;
    ASSERT_TRUE(job.deliverFile(to, "GSL_1.csv", readFile(outgoing / "GSL_1.csv"), sent, text));
    EXPECT_TRUE(sent) << text;
    EXPECT_EQ(readFile(std::filesystem::path(sshd.uploadDir()) / "GSL_1.csv"), "a;b;č\r\n");
  }
  // deliverFile gets a name and the content and leaves the local file where it is; moving the file
  // into the archive is a separate step, taken here once it has been sent.
  job.archiveFile(outgoing / "GSL_1.csv", outgoing / "Archiv");
  EXPECT_TRUE(std::filesystem::exists(outgoing / "Archiv" / "GSL_1.csv"));
  // Server down: not sent, a text, and the file stays where it is for the next run.
  writeFile(outgoing / "GSL_2.csv", "x");
  sshd.stop();
  to.sftpcom = false;
  // Starts as true, so the false below must come from deliverFile. Its return value says only that
  // the step completed; the failed delivery shows in sent and in the text.
  bool sent = true;
  std::string text;
  ASSERT_TRUE(job.deliverFile(to, "GSL_2.csv", "x", sent, text));
  EXPECT_FALSE(sent);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find(to.password), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(outgoing / "GSL_2.csv"));
}

// ---- state files from outside ----

namespace {
class StateJob : public TestJob {
 public:
  using TestJob::TestJob;
  using ReportJob::archiveFile;
  using ReportJob::readSequenceFile;
  using ReportJob::writeTextFile;
};

// A directory iterator gives names in no defined order, so they are sorted to compare with a fixed
// list. Subfolders are named too, without their content.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

TEST_F(ReportJobTest, StateFilesThatAreNoSmallRegularFilesAreRefusedWithAClearText) {
  const auto job = folder("Test_063");
  // Made here because mkfifo and create_symlink do not create parent folders, and no job has run
  // yet.
  std::filesystem::create_directories(job);
  // An ordinary read would block on a FIFO without a writer and never reach the end of /dev/zero.
  // The large file begins with a valid date, so only its size, 10 + 100000 bytes against a limit
  // of 512, can be the ground for refusing it.
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* text;
  } cases[] = {
      {"a FIFO", [](const auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "není obyčejný soubor"},
      {"a link to /dev/zero", [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); },
       "není obyčejný soubor"},
      {"a folder", [](const auto& f) { std::filesystem::create_directories(f); }, "není obyčejný soubor"},
      {"a large file", [](const auto& f) { writeFile(f, "01.03.2026" + std::string(100000, ' ')); },
       "je větší než 512 bajtů"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = job / "Test_063_min.txt";
    // remove_all, because the case before may have left a folder; of a symbolic link it removes
    // the link and not its target.
    std::filesystem::remove_all(start);
    c.make(start);
    const auto before = frameworkErrors().size();
    TestJob test(extractLike());
    EXPECT_FALSE(test._is_scheduled(Value(63)));  // read as no start date, without hanging
    // The job gives its usual text for a start date it does not have; the actual ground goes to
    // the framework error log, which is checked below.
    EXPECT_EQ(test.cErrorMessage, "Není uvedeno korektní datum startu hlášení Extract");
    const std::string written = frameworkErrors().substr(before);
    EXPECT_NE(written.find(c.text), std::string::npos) << written;
    EXPECT_NE(written.find("Test_063_min.txt"), std::string::npos) << written;
  }
}

TEST_F(ReportJobTest, AnUnreadableLastRunFileIsSaidInTheRunsFirstEntry) {
  startOn("Prism_063", "Prism_063_min.txt", Date::ymd(2026, 3, 1));
  for (const char* content : {"garbage", "32.13.2026"}) {
    SCOPED_TRACE(content);
    // Also replaces the good date that the run of the previous pass left in this file.
    writeFile(folder("Prism_063") / "Prism_063_last.txt", content);
    const auto before = log().size();
    TestJob job(prismLike());
    ASSERT_TRUE(job._is_scheduled(Value(63)));
    EXPECT_EQ(job.dDatumOD, Date::ymd(2026, 3, 1));  // as without a last run: from the start date
    EXPECT_EQ(log().size(), before);                  // the test alone writes nothing
    ASSERT_EQ(job._create(Value(63)), 1);
    const auto entries = log();
    ASSERT_GT(entries.size(), before);
    // before counts the old entries and is therefore the index of the first new one. Its result is
    // 1, because a last-run file without a date is worth telling but does not fail the run.
    EXPECT_EQ(entries[before].result, 1);
    EXPECT_EQ(entries[before].log.rfind("Soubor Prism_063_last.txt nelze přečíst jako datum posledního běhu; hlásí "
                                        "se období 01.03.2026 - 10.03.2026.",
                                        0),
              0u)
        << entries[before].log;
  }
  // A readable last-run file is no news.
  const auto before = log().size();
  // The runs above left 10.03.2026 in the file, so the period is now the single day 11.03. A
  // successful run with nothing to tell adds no entry.
  clock->set(host::db::DateTime::of(Date::ymd(2026, 3, 11), 9, 0, 0));
  TestJob job(prismLike());
  ASSERT_EQ(job._create(Value(63)), 1);
  EXPECT_EQ(log().size(), before);
}

TEST_F(ReportJobTest, SequenceFilesAreReadWithARangeCheck) {
  startOn("Test_063", "Test_063_min.txt", Date::ymd(2026, 3, 1));
  StateJob job(extractLike());
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  const auto file = folder("Test_063") / "Test_sequence.txt";
  // The highest number allowed is 2^63 - 2, because the caller adds 1 to get the next. A sign is
  // refused even in +5, and an empty file is refused although a file that does not exist is
  // accepted further down.
  struct Case {
    const char* content;
    std::optional<std::int64_t> value;  // nullopt: refused
  } cases[] = {
      {"         41", 41},
      {"0", 0},
      {"9223372036854775806", 9223372036854775806},  // the next number still fits
      {"9223372036854775807", std::nullopt},          // the next one would not
      {"99999999999999999999", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"12abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    writeFile(file, c.content);
    // One job object serves all the cases, so a text left from an earlier one must not pass for a
    // new one.
    job.cErrorMessage.clear();
    std::int64_t value = 7;
    const bool ok = job.readSequenceFile(file, value);
    EXPECT_EQ(ok, c.value.has_value());
    EXPECT_EQ(value, c.value.value_or(7));  // a refused file leaves the number as it was
    if (!ok) {
      EXPECT_NE(job.cErrorMessage.find("neobsahuje pořadové číslo"), std::string::npos) << job.cErrorMessage;
      EXPECT_EQ(log().back().log.rfind(job.cErrorMessage, 0), 0u);
    }
  }
  std::filesystem::remove(file);
  std::int64_t value = 7;
  EXPECT_TRUE(job.readSequenceFile(file, value));  // no file: nothing to read
  EXPECT_EQ(value, 7);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  job.cErrorMessage.clear();
  EXPECT_FALSE(job.readSequenceFile(file, value));
  EXPECT_NE(job.cErrorMessage.find("není obyčejný soubor"), std::string::npos) << job.cErrorMessage;
}

TEST_F(ReportJobTest, FilesAreWrittenAndArchivedWithoutTouchingAnotherRunsFiles) {
  StateJob job(extractLike());
  const auto dir = folder("Test_063") / "CSV";
  // Another run's temporary file of the same state file stays as it is.
  writeFile(dir / "Test_063_last.txt.tmp", "the other run's");
  // The plain .tmp name already belongs to the other run, so the writer has to pick another
  // temporary name. The second write shows that an existing target is replaced.
  job.writeTextFile(dir / "Test_063_last.txt", "10.03.2026");
  job.writeTextFile(dir / "Test_063_last.txt", "11.03.2026");
  EXPECT_EQ(readFile(dir / "Test_063_last.txt"), "11.03.2026");
  // Exactly two names, so the writer left no temporary file of its own. The check has to come
  // before the archiving, which adds the folder Archiv to dir.
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"Test_063_last.txt", "Test_063_last.txt.tmp"}));
  EXPECT_EQ(readFile(dir / "Test_063_last.txt.tmp"), "the other run's");

  // Moving into an archive keeps a file of the same name that is there.
  const auto archive = dir / "Archiv";
  // One name is archived three times: the first file keeps it, the second becomes D001_1_2.XML and
  // the third D001_1_3.XML.
  for (const char* content : {"first", "second", "third"}) {
    writeFile(dir / "D001_1.XML", content);
    job.archiveFile(dir / "D001_1.XML", archive);
  }
  EXPECT_EQ(namesIn(archive), (std::vector<std::string>{"D001_1.XML", "D001_1_2.XML", "D001_1_3.XML"}));
  EXPECT_EQ(readFile(archive / "D001_1.XML"), "first");
  EXPECT_EQ(readFile(archive / "D001_1_3.XML"), "third");
  writeFile(dir / "GSL.csv", "x");
  EXPECT_EQ(job.archiveFile(dir / "GSL.csv", archive, "GSL_20260310.csv"), archive / "GSL_20260310.csv");
  EXPECT_FALSE(std::filesystem::exists(dir / "GSL.csv"));
}

TEST_F(ReportJobTest, DocumentsAnEarlierRunLeftAreNamedInTheRunsFirstEntry) {
  startOn("Prism_063", "Prism_063_min.txt", Date::ymd(2026, 3, 1));
  JobProfile profile = prismLike();
  profile.reportsLeftOutgoing = true;
  const auto xml = folder("Prism_063") / "XML";
  // Written in the order 2, 1 while the entry names them 1, 2, so the frame has to sort the list.
  writeFile(xml / "D001_20260309_091500_2.XML", "<x/>");
  writeFile(xml / "D001_20260309_091500_1.XML", "<x/>");
  writeFile(xml / ".D001_1.XML.4711_0a0b0c0d.tmp", "half");  // a temporary file is no document
  TestJob job(profile);
  ASSERT_EQ(job._create(Value(63)), 1);
  const auto entries = log();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].log.rfind("Ve složce XML zůstaly z dřívějšího běhu dokumenty, které nebyly odeslány nebo "
                                 "přesunuty do archivu (2): D001_20260309_091500_1.XML, D001_20260309_091500_2.XML\r\n",
                                 0),
            0u)
      << entries[0].log;
  // Nothing left: nothing said.
  std::filesystem::remove_all(xml);
  // With 10.03. still in the file the next period would start on 11.03., after today; without it
  // the run begins again at the start date.
  std::filesystem::remove(folder("Prism_063") / "Prism_063_last.txt");
  TestJob next(profile);
  ASSERT_EQ(next._create(Value(63)), 1);
  EXPECT_EQ(log().size(), entries.size());
}

// ---- one run of a job at a time ----

namespace {

// A job whose branches make three documents each, numbered on from the
// branch's sequence file: each is delivered (a line in the receiver's file)
// and then moved into the archive.
class DocumentJob : public TestJob {
 public:
  explicit DocumentJob(std::filesystem::path receiver) : TestJob(prismLike()), receiver_(std::move(receiver)) {}

 protected:
  bool branchSteps() override {
    // One sequence per branch: branch 1 of brand 63 uses Prism_sequence_063_0001.txt. If that file
    // does not exist, last stays 0 and the first document gets number 1.
    const auto sequence = branchFile("Prism_sequence_0NN_FFFF.txt", iF_id);
    std::int64_t last = 0;
    // A refused sequence file fails the branch before a document is made, since counting from 0
    // again would reuse names already delivered.
    if (!readSequenceFile(sequence, last)) return false;
    return step([&] {
      for (int k = 0; k < 3; ++k) {
        const std::string name = "D" + std::to_string(iF_id) + "_" + std::to_string(++last) + ".XML";
        const auto doc = std::filesystem::path(cXMLPath) / name;
        writeTextFile(doc, "<doc/>");
        const std::string line = name + "\n";
        // With O_APPEND each write goes to the current end of the file, so lines from two
        // processes do not overwrite one another.
        int fd = ::open(receiver_.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
          throw std::runtime_error("receiver");
        ::close(fd);
        archiveFile(doc, std::filesystem::path(cXMLPath) / "Archiv" / "Success");
        // Saved after each document and not once after the loop, so a run cut off between two
        // documents is continued with the right number: after two the file holds 2 and the next
        // one is 3.
        writeTextFile(sequence, std::to_string(last));
      }
    });
  }

 private:
  std::filesystem::path receiver_;
};

// Runs of a job in processes of their own on one data root. The test process
// itself opens no database: each child makes its own host.
class JobLockTest : public ::testing::Test {
 protected:
  // Exit codes of a child.
  static constexpr int kRan = 0, kRefusedAsRunning = 10, kNotDue = 11, kOther = 12;

  void SetUp() override {
    // The rows are inserted by a child as well, the only one asked to create the tables; the
    // children started later find them on the shared root.
    ASSERT_EQ(finish(child(
                  [] {
                    auto& ds = host::host().session();
                    for (int f : {1, 2}) {
                      host::testing::insertRow(ds, "system\\sysfma_d", {{"f_id", f}});
                      host::testing::insertRow(ds, host::schema::kBrandSettings063,
                                               {{"f_id", f}, {"p_cislod", "D00" + std::to_string(f)}});
                    }
                    return kRan;
                  },
                  true)),
              kRan);
    host::testing::writeFile(job / "Prism_063_min.txt", "01.03.2026");
  }

  // The body runs in a child with its own host; its answer is the exit code.
  pid_t child(std::function<int()> body, bool createTables = false) {
    // kOther + 1 is 13, a code that no body in these tests returns, so it cannot be taken for one
    // of the answers above.
    return host::testing::runInChild(root, std::move(body), createTables, kOther + 1);
  }
  static int finish(pid_t pid) { return host::testing::finishChild(pid); }
  // One scheduled run: due, then run.
  int scheduledRun() {
    // One object for both calls: it takes the lock in _is_scheduled and keeps it until _create
    // ends, so no other run can slip in between.
    DocumentJob run(receiver());
    if (!run._is_scheduled(Value(63)))
      return run.cErrorMessage.find("právě běží") != std::string::npos ? kRefusedAsRunning : kNotDue;
    return run._create(Value(63)) == 1 ? kRan : kOther;
  }
  std::filesystem::path receiver() const { return root / "received.txt"; }
  std::vector<std::string> received() const {
    std::vector<std::string> lines = host::testing::readLines(receiver());
    // Sorted because the order of delivery does not matter, but duplicates stay: a document
    // delivered twice is listed twice and breaks the comparison with documents().
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  static std::vector<std::string> documents(int branches, int perBranch) {
    std::vector<std::string> names;
    for (int f = 1; f <= branches; ++f)
      for (int k = 1; k <= perBranch; ++k) names.push_back("D" + std::to_string(f) + "_" + std::to_string(k) + ".XML");
    std::sort(names.begin(), names.end());
    return names;
  }
  // Every file under the job folder but its local log, with its content.
  std::map<std::string, std::string> jobFiles() const {
    // Folders are entered with "/" as their content, so one that was made or removed shows too.
    // The local log is left out because a refused run writes its refusal there.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(job))
      if (e.path().filename() != "Prism_063.log")
        files[e.path().string()] = e.is_regular_file() ? host::testing::readFile(e.path()) : "/";
    return files;
  }

  // Has to be declared before job: members are initialised in the order of declaration, and job is
  // built from root.
  host::testing::TempRoot root{"joblock"};
  std::filesystem::path job = root / "system" / "106" / "Prism_063";
};

}  // namespace

TEST_F(JobLockTest, TwoRunsStartedTogetherDeliverEveryDocumentOnce) {
  const std::vector<int> codes = host::testing::runTogether(root, 2, [&] { return scheduledRun(); });
  // One ran; the other found it running, or (when it came after) not due.
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0], kRan);
  EXPECT_TRUE(codes[1] == kRefusedAsRunning || codes[1] == kNotDue) << codes[1];
  // Two branches with three documents make six. If both runs got through, the second would number
  // on from 4 or deliver a name again, and either would show here.
  EXPECT_EQ(received(), documents(2, 3));
  EXPECT_EQ(namesIn(job / "XML" / "Archiv" / "Success"), documents(2, 3));
}

TEST_F(JobLockTest, ASecondRunEndsAtOnceAndAKilledRunDropsTheLock) {
  // locked tells the test that the first run has passed its parameter test, go lets that run
  // continue. Both pipes are made before the child starts, so that it inherits their ends.
  int locked[2], go[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t first = child([&] {
    DocumentJob run(receiver());
    if (!run._is_scheduled(Value(63))) return kNotDue;
    [[maybe_unused]] auto w = ::write(locked[1], "L", 1);
    char c;
    [[maybe_unused]] auto r = ::read(go[0], &c, 1);
    return run._create(Value(63)) == 1 ? kRan : kOther;
  });
  char c;
  ASSERT_EQ(::read(locked[0], &c, 1), 1);  // the first run holds the lock between its test and its run

  const auto before = jobFiles();
  const pid_t second = child([&] {
    DocumentJob scheduled(receiver());
    if (scheduled._is_scheduled(Value(63)) || scheduled.iResult != -2) return kOther;
    // The two dates make this a resend, which does not depend on a run being due; it must be
    // refused all the same, because it would work in the same folder.
    DocumentJob resend(receiver());  // as the period dialog starts one
    if (resend._create(Value(63), Value(Date::ymd(2026, 3, 1)), Value(Date::ymd(2026, 3, 5))) != -2) return kOther;
    return resend.cErrorMessage.rfind("Úloha Prism_063 právě běží (proces ", 0) == 0 ? kRefusedAsRunning : kOther;
  });
  EXPECT_EQ(finish(second), kRefusedAsRunning);
  EXPECT_EQ(jobFiles(), before);  // it changed nothing but the log
  const std::string log = host::testing::readFile(job / "Prism_063.log");
  // The process named must be the first run, which holds the lock, and not the one that was
  // refused.
  EXPECT_NE(log.find("Úloha Prism_063 právě běží (proces " + std::to_string(first) + " na "), std::string::npos) << log;
  EXPECT_NE(log.find(", od 10.03.2026 09:15:00); tento běh skončil a nic nezměnil."), std::string::npos) << log;
  [[maybe_unused]] auto w = ::write(go[1], "G", 1);
  EXPECT_EQ(finish(first), kRan);
  EXPECT_EQ(received(), documents(2, 3));

  // A run killed while it holds the lock leaves it to the next run.
  std::filesystem::remove(job / "Prism_063_last.txt");
  const pid_t killed = child([&] {
    DocumentJob run(receiver());
    // SIGKILL cannot be caught and no destructor runs, so only the kernel can give the lock back.
    if (run._is_scheduled(Value(63))) ::raise(SIGKILL);
    return kOther;
  });
  // A child ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
  EXPECT_EQ(finish(killed), 128 + SIGKILL);
  EXPECT_EQ(finish(child([&] { return scheduledRun(); })), kRan);
  // The killed run had delivered nothing, so the last one goes on from the sequence files with
  // numbers 4 to 6 in both branches, which makes twelve documents without a gap or a repeat.
  EXPECT_EQ(received(), documents(2, 6));
}
