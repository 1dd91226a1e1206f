#include "frame/report_job.h"

#include <cstdlib>

#include "frame/frame_fixture.h"
#include "host/framework/oplog.h"
#include "host/net/test_sshd.h"
#include "host/schema/reports.h"
#include "host/session/formats.h"

using namespace frame;
using host::db::Date;
using host::db::Value;

namespace {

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
  std::vector<std::int64_t> visited;
  std::vector<std::int64_t> firmSeen;
  std::int64_t failBranch = -1;
  bool failSelection = false;
  using ReportJob::branchFile;
  using ReportJob::povolit_odeslani;
  using ReportJob::wslog_priprava;

 protected:
  void registerTables(host::framework::DataObject&) override {}
  bool selections() override {
    return step([&] { require(!failSelection, "Výběr selhal"); });
  }
  bool skipBranch() override { return !profile().periodToToday && dLast_prov == today() - 1; }
  bool branchSteps() override {
    visited.push_back(iF_id);
    firmSeen.push_back(host::host().goVC->oFirma()->get("f_id").integer());
    return iF_id != failBranch;
  }
};

class ReportJobTest : public frame::testing::ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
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
};

}  // namespace

TEST_F(ReportJobTest, MissingHostObjectsEndTheInitialisation) {
  h.goVC.reset();
  TestJob job(extractLike());
  EXPECT_FALSE(job.lInitialized);
  EXPECT_EQ(job.iResult, -2);
  EXPECT_EQ(job.cErrorMessage, "Není zaveden objekt VornCommu (goVc)");
  EXPECT_FALSE(job._is_scheduled(Value(63)));
  EXPECT_EQ(job._create(Value(63)), -2);
  EXPECT_EQ(job.cErrorMessage, "Není zaveden objekt VornCommu (goVc)");
  h.goLn.reset();
  TestJob prism(prismLike());
  EXPECT_EQ(prism.cErrorMessage, "Není zaveden objekt jazykových knihoven (goLn)");
}

TEST_F(ReportJobTest, WithoutStartDateNeverDueAndNothingLogged) {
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
  EXPECT_FALSE(std::filesystem::exists(folder("Test_063") / "Test_063_last.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder("Test_063") / "Test_063_last_0001.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder("Test_063") / "Test_063_last_0002.txt"));
  // The next run is due again; the branch already done is passed over.
  TestJob next(extractLike());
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
  EXPECT_EQ(vc().oFirma().get(), mine.get());
}

TEST_F(ReportJobTest, FailureIsLoggedOnceWithTheLocalLog) {
  startOn("Prism_063", "Prism_063_min.txt", Date::ymd(2026, 3, 1));
  TestJob job(prismLike());
  job.failSelection = true;
  EXPECT_EQ(job._create(Value(63)), -2);
  auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].idOper, 6301);
  EXPECT_EQ(entries[0].result, 0);
  EXPECT_EQ(entries[0].log.rfind("Výběr selhal\r\nVerze: ", 0), 0u) << entries[0].log;
  std::string local = readFile(folder("Prism_063") / "Prism_063.log");
  EXPECT_EQ(local.substr(0, 20), "10.03.2026 09:15:00 ");
  EXPECT_NE(local.find(std::string(69, '-') + "\r\nVýběr selhal\r\nVerze: "), std::string::npos);
  EXPECT_EQ(local.substr(local.size() - 4), "\r\n\r\n");
}

TEST_F(ReportJobTest, NoLogWhenTheOperationLogIsNotAvailable) {
  startOn("Prism_063", "Prism_063_min.txt", Date::ymd(2026, 3, 1));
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
    EXPECT_FALSE(again._is_scheduled(Value(63)));
  }
  TestJob reversed(prismLike());
  EXPECT_EQ(reversed._create(Value(63), Value(Date::ymd(2026, 2, 10)), Value(Date::ymd(2026, 2, 1))), -2);
  EXPECT_EQ(reversed.cErrorMessage, "Špatně definované období - začátek nastává později než jeho konec");
  std::filesystem::remove(folder("Prism_063") / "Prism_063_last.txt");
  TestJob resend(prismLike());
  EXPECT_EQ(resend._create(Value(63), Value(Date::ymd(2026, 2, 1)), Value(Date::ymd(2026, 2, 10))), 1);
  EXPECT_TRUE(resend.lResend);
  EXPECT_EQ(resend.dDatumOD, Date::ymd(2026, 2, 1));
  EXPECT_FALSE(std::filesystem::exists(folder("Prism_063") / "Prism_063_last.txt"));  // a resend moves nothing
}

TEST_F(ReportJobTest, SendGuardOnTheMakersComputers) {
  TestJob job(extractLike());
  const char* before = std::getenv("COMPUTERNAME");
  std::string saved = before ? before : "";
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
  for (bool viaSftpcom : {false, true}) {
    to.sftpcom = viaSftpcom;
    bool sent = false;
    std::string text;
    ASSERT_TRUE(job.deliverFile(to, "GSL_1.csv", readFile(outgoing / "GSL_1.csv"), sent, text));
    EXPECT_TRUE(sent) << text;
    EXPECT_EQ(readFile(std::filesystem::path(sshd.uploadDir()) / "GSL_1.csv"), "a;b;č\r\n");
  }
  job.archiveFile(outgoing / "GSL_1.csv", outgoing / "Archiv");
  EXPECT_TRUE(std::filesystem::exists(outgoing / "Archiv" / "GSL_1.csv"));
  // Server down: not sent, a text, and the file stays where it is for the next run.
  writeFile(outgoing / "GSL_2.csv", "x");
  sshd.stop();
  to.sftpcom = false;
  bool sent = true;
  std::string text;
  ASSERT_TRUE(job.deliverFile(to, "GSL_2.csv", "x", sent, text));
  EXPECT_FALSE(sent);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find(to.password), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(outgoing / "GSL_2.csv"));
}
