// The run of the VEACT export: the due rule and its state files, the
// configuration, the tables, the result text, the three places a run is
// recorded in, and the files of the pick-up folder: never half written,
// never in place of a file that still waits there, and a run that cannot
// make one of them failing.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "host/db/hostfn.h"
#include "host/framework/oplog.h"
#include "host/platform/codepage.h"
#include "host/platform/machine.h"
#include "host/platform/new_file.h"
#include "host/schema/schema.h"
#include "reports/veact/veact_fixture.h"

using namespace reports::veact;
using namespace reports::veact::testing;

namespace {

// The version line of the operation log's entries.
std::string versionLine() {
  std::error_code ec;
  return "\r\nVerze modulu " + fs::read_symlink("/proc/self/exe", ec).filename().string() + ": " +
         host::platform::moduleVersion();
}

// A run whose writer of one kind cannot make its file, or finds a file of
// that name put into the folder while it wrote.
class FaultyVeact : public veact_020 {
 public:
  std::string failKind;
  std::string takenKind;

 protected:
  std::unique_ptr<host::platform::NewFile> createFile(const std::string& path) override {
    if (!failKind.empty() && path.find("_" + failKind + "_") != std::string::npos)
      throw std::runtime_error("Soubor " + path + " nelze vytvořit (No space left on device)");
    auto file = veact_020::createFile(path);
    if (!takenKind.empty() && path.find("_" + takenKind + "_") != std::string::npos)
      host::testing::HostTest::writeFile(path, "the collector's copy");
    return file;
  }
};

class VeactRunTest : public VeactFixture {
 protected:
  fs::path runLog() const { return folder() / "Log" / "LogVeact_2026.txt"; }
  std::string runLogText() const { return host::cp::cp1250ToUtf8(readFile(runLog())); }
  // A dealership with one row of each kind.
  void small() {
    branch(1, true, "Autocentrum Lipová");
    user(1, 1, "Jana Nováková");
    variant("SA", 1);
    customer({.id = 100, .surname = "Hora", .first = "Jan"});
    consent(1001, 1, 15, at(2024, 1, 10, 9, 0));
    vehicle({.id = 500, .owner = 100});
    jobOrder({.czak = "SA000101", .customer = 100, .vehicle = 500, .invoiced = day(2026, 3, 5)});
    labour("SA000101", "SP-45", 1, 1.5, "1000", "1500.00", "1350.00");
    tyreSet(1, 500, 1);
    tyre({.id = 9001, .set = 1});
    booking({.id = 8001, .vehicle = 500, .start = at(2026, 3, 12, 8, 30)});
  }
  // The files of the pick-up folder with their content.
  std::map<std::string, std::string> pickUp() const {
    std::map<std::string, std::string> files;
    for (const auto& n : csvFiles()) files[n] = readFile(csv() / n);
    return files;
  }
};

}  // namespace

TEST_F(VeactRunTest, WithoutAStartDateTheExportIsNotDueAndACreateFailsRecordingItOnce) {
  for (const char* content : {"", "bez data"}) {
    SCOPED_TRACE(content);
    fs::remove(folder() / "Veact_min.txt");
    if (*content) writeFile(folder() / "Veact_min.txt", content);
    const auto entriesBefore = log().size();
    const auto rowsBefore = supportRows().size();
    const std::string runLogBefore = fs::exists(runLog()) ? runLogText() : "";
    veact_020 job;
    EXPECT_FALSE(job._is_scheduled(Value("20,63")));
    EXPECT_EQ(job.iResult, -2);
    EXPECT_EQ(job.cErrorMessage, "Není uvedeno korektní datum startu hlášení Veact");
    EXPECT_EQ(log().size(), entriesBefore);  // the test writes nothing
    EXPECT_EQ(supportRows().size(), rowsBefore);

    // Called anyway: the failure is recorded once in each place.
    EXPECT_EQ(job._create(Value("20,63")), -2);
    EXPECT_EQ(job.cErrorMessage, "Není uvedeno korektní datum startu hlášení Veact");
    auto entries = log();
    ASSERT_EQ(entries.size(), entriesBefore + 1);
    EXPECT_EQ(entries.back().idOper, 2008);
    EXPECT_EQ(entries.back().result, 0);
    EXPECT_EQ(entries.back().log, "Není uvedeno korektní datum startu hlášení Veact" + versionLine());
    EXPECT_EQ(runLogText(), runLogBefore + "\r\nErr 10.03.2026 09:15:00 2008\r\n" + entries.back().log + "\r\n");
    auto rows = supportRows();
    ASSERT_EQ(rows.size(), rowsBefore + 1);
    EXPECT_EQ(rows.back()->get("p_vysledek").integer(), 0);
    EXPECT_EQ(host::db::fn::allTrim(rows.back()->get("p_soubor").text()), "EX");
    EXPECT_EQ(rows.back()->get("p_znacka").integer(), 20);
    EXPECT_EQ(rows.back()->get("p_popis").text(),
              "Nepodařilo se vytvořit: \r\nNení uvedeno korektní datum startu hlášení Veact");
    EXPECT_TRUE(csvFiles().empty());
    EXPECT_FALSE(fs::exists(folder() / "Veact_last.txt"));
  }
}

TEST_F(VeactRunTest, TheDueRuleFollowsTheStartDateAndTheLastExportedDay) {
  struct Case {
    const char* what;
    Date start;
    const char* last;  // nullptr: no last-run file
    bool due;
  };
  const Case cases[] = {
      {"start today", day(2026, 3, 10), nullptr, false},
      {"start yesterday, never run", day(2026, 3, 9), nullptr, true},
      {"last run took yesterday", day(2026, 3, 1), "09.03.2026", false},
      {"last run took the day before", day(2026, 3, 1), "08.03.2026", true},
      {"a last-run file without a date", day(2026, 3, 10), "včera", false},
      {"a last-run file without a date, an earlier start", day(2026, 3, 5), "včera", true},
      {"a last run before the start", day(2026, 3, 10), "01.01.2026", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startOn(c.start);
    fs::remove(folder() / "Veact_last.txt");
    if (c.last) writeFile(folder() / "Veact_last.txt", c.last);
    veact_020 job;
    EXPECT_EQ(job._is_scheduled(Value("20,63")), c.due);
    EXPECT_EQ(job.lIsScheduled, c.due);
    EXPECT_FALSE(job._is_scheduled(Value("20,63")));  // asked again: no
  }
  // Due from a start yesterday: the day before yesterday counts as
  // exported, and yesterday is in the last-run file after the run.
  startOn(day(2026, 3, 9));
  fs::remove(folder() / "Veact_last.txt");
  veact_020 job;
  ASSERT_TRUE(job._is_scheduled(Value("20,63")));
  EXPECT_EQ(job.dLast, day(2026, 3, 8));
  EXPECT_EQ(job.dVeact_min, day(2026, 3, 9));
  ASSERT_EQ(job._create(Value("20,63")), 1) << job.cErrorMessage;
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
  EXPECT_EQ(readFile(folder() / "Veact_last.txt"), "09.03.2026");
  // Not due now, yet a _create of its own exports all the same.
  veact_020 again;
  EXPECT_FALSE(again._is_scheduled(Value("20,63")));
  EXPECT_EQ(again._create(Value("20,63")), 1) << again.cErrorMessage;
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
}

TEST_F(VeactRunTest, TheConfigurationFileSetsTheFolderThePrefixAndTheVariants) {
  fs::create_directories(root / "vystup");
  fs::create_directories(root / "s mezerou");
  struct Case {
    const char* what;
    std::string text;
    std::string folder;  // "" the default
    const char* prefix;
    std::vector<std::string> variants;
  };
  const std::string out = (root / "vystup").string();
  const Case cases[] = {
      {"keys in any case with blanks around", "csvpath = " + out + "\r\n predfix = D 06\r\nNEZASILATVARIANTY= IX , zp,,ABC\r\n",
       out + "/", "D06", {"IX", "zp", "AB"}},
      {"the first line of a key wins; a trailing separator is kept", "CSVPATH=" + out + "/\nCSVPATH=/nowhere\nPREDFIX=A\nPREDFIX=B",
       out + "/", "A", {}},
      {"a folder that does not exist, an empty prefix", "CSVPATH=" + (root / "chybi").string() + "\r\nPREDFIX=\r\n", "",
       "XXXX", {}},
      {"blanks inside the folder's name are removed", "CSVPATH=" + (root / "s mezerou").string() + "\r\n", "", "XXXX", {}},
      {"a key that does not start its line", "#CSVPATH=" + out + "\r\nxPREDFIX=Q", "", "XXXX", {}},
      {"a prefix holds only what a file name may", "PREDFIX=D/0:6*\r\n", "", "D06", {}},
      {"no configuration", "", "", "XXXX", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(folder() / "Veact_cfg.txt");
    if (!c.text.empty()) config(c.text);
    veact_020 job;
    ASSERT_TRUE(job._is_scheduled(Value("20,63"))) << job.cErrorMessage;
    EXPECT_EQ(job.cCSVPath, c.folder.empty() ? csv().string() + "/" : c.folder);
    EXPECT_EQ(job.cFilePredfix, c.prefix);
    ASSERT_EQ(job._create(Value("20,63")), 1) << job.cErrorMessage;
    std::vector<std::string> variants;
    auto& cursor = ds().area("cVariantNe");
    for (cursor.goTop(); !cursor.eof(); cursor.skip()) variants.push_back(host::db::fn::rTrim(cursor["variant"].text()));
    EXPECT_EQ(variants, c.variants);
    fs::remove(folder() / "Veact_last.txt");
  }
}

TEST_F(VeactRunTest, ACompleteRunIsRecordedInTheOperationLogTheRunLogAndTheSupportLog) {
  small();
  veact_020 job;
  ASSERT_TRUE(job._is_scheduled(Value("20,63")));
  ASSERT_EQ(job._create(Value("20,63")), 1) << job.cErrorMessage;
  EXPECT_EQ(job.iF_id_hlavni, 1);
  const std::string f = csv().string() + "/XXXX_";
  const std::string result = "OK:  Customers \"" + f + "Customers_20260310091500.csv\"   :  1\r\n"
                             "OK:  Vehicles \"" + f + "Vehicles_20260310091500.csv\"   :  1\r\n"
                             "OK:  Tires \"" + f + "Tires_20260310091500.csv\"   :  1\r\n"
                             "OK:  Invoices \"" + f + "Invoices_20260310091500.csv\"   :  1\r\n"
                             "OK:  Positions \"" + f + "Positions_20260310091500.csv\"   :  1\r\n"
                             "OK:  Appointments \"" + f + "Appointments_20260310091500.csv\"   :  1";
  EXPECT_EQ(job.cResult, result);
  auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].idOper, 2008);
  EXPECT_EQ(entries[0].result, 1);
  EXPECT_EQ(entries[0].log, result + versionLine());
  EXPECT_EQ(runLogText(), "\r\nOk 10.03.2026 09:15:00 2008\r\n" + entries[0].log + "\r\n");
  // The run log is in the host's code page.
  EXPECT_NE(readFile(runLog()).find("Verze modulu"), std::string::npos);
  auto rows = supportRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->get("p_vysledek").integer(), 1);
  EXPECT_EQ(rows[0]->get("p_znacka").integer(), 20);
  EXPECT_EQ(rows[0]->get("p_popis").text(), result);
  EXPECT_EQ(host::db::fn::allTrim(rows[0]->get("p_jmenos").text()), "");
  EXPECT_EQ(job.iZalogovano, 1);

  // Without the operation log neither it nor the run log is written; the
  // support-log row still is. A kind without rows gets no file.
  fs::remove(folder() / "Veact_last.txt");
  fs::remove(runLog());
  {
    auto& bookings = ds().use(host::schema::kBookings, "_b", {.select = false});
    bookings.goTop();
    bookings.deleteRecord();
    ds().close("_b");
  }
  host::framework::OperationLogOutage outage;
  clock->advance(std::chrono::seconds(1));
  veact_020 second;
  ASSERT_EQ(second._create(Value("20,63")), 1) << second.cErrorMessage;
  EXPECT_FALSE(second.lws_log);
  EXPECT_EQ(log().size(), 1u);
  EXPECT_FALSE(fs::exists(runLog()));
  ASSERT_EQ(supportRows().size(), 2u);
  EXPECT_NE(second.cResult.find("\r\nOK:  Appointments   :  0"), std::string::npos) << second.cResult;
  EXPECT_EQ(second.nPlanRec, 0);
  EXPECT_TRUE(second.cPlanFileOut.empty());
  EXPECT_FALSE(fs::exists(csv() / "XXXX_Appointments_20260310091501.csv"));
  EXPECT_TRUE(fs::exists(csv() / "XXXX_Positions_20260310091501.csv"));
}

TEST_F(VeactRunTest, ALastRunFileThatCannotBeWrittenLeavesTheRunCompleteAndDueAgain) {
  small();
  fs::create_directories(folder() / "Veact_last.txt" / "blokuje");
  veact_020 job;
  ASSERT_TRUE(job._is_scheduled(Value("20,63")));
  EXPECT_EQ(job._create(Value("20,63")), 1);
  EXPECT_NE(job.cErrorMessage.find("Došlo ke konfliktu:"), std::string::npos) << job.cErrorMessage;
  EXPECT_EQ(log().back().result, 1);
  veact_020 later;
  EXPECT_TRUE(later._is_scheduled(Value("20,63")));
}

TEST_F(VeactRunTest, ABrandListOfOtherThanNumbersIsRefused) {
  small();
  veact_020 job;
  EXPECT_EQ(job._create(Value("20,x")), -2);
  EXPECT_EQ(job.cErrorMessage, "Nekorektně předán seznam značek \"20,x\" (čísla značek oddělená čárkou)");
  EXPECT_TRUE(csvFiles().empty());
  EXPECT_FALSE(fs::exists(folder() / "Veact_last.txt"));
  // Brand 20 alone: the brand-63 dealership has nothing to export.
  veact_020 corvel;
  ASSERT_EQ(corvel._create(Value("20")), 1) << corvel.cErrorMessage;
  EXPECT_EQ(corvel.nVozRec, 0);
  EXPECT_EQ(corvel.nZakRec, 0);
}

TEST_F(VeactRunTest, ATableThatCannotBeOpenedStopsTheRunBeforeAnySelection) {
  // A data root without the fuel codes.
  const fs::path other = root / "other";
  fs::create_directories(other);
  scope.reset();
  h = makeTestHost(other, clock, false);
  for (const auto& t : host::schema::all())
    if (t.path != host::schema::kFuelCodes) h.engine->ensureTable(t.path, t.layout);
  joborder::registerJobOrderInfoClasses(*h.classes);
  scope = std::make_unique<host::HostScope>(h);
  writeFile(fs::path(h.goVC->cfn_systemroot()) / "106" / "Veact" / "Veact_min.txt", "01.03.2026");
  veact_020 job;
  ASSERT_TRUE(job._is_scheduled(Value("20,63")));
  EXPECT_EQ(job._create(Value("20,63")), -1);
  EXPECT_NE(job.cErrorMessage.find("FuelCode"), std::string::npos) << job.cErrorMessage;
  EXPECT_FALSE(fs::exists(fs::path(h.goVC->cfn_systemroot()) / "106" / "Veact" / "Veact_last.txt"));
  EXPECT_TRUE(filesOf(fs::path(h.goVC->cfn_systemroot()) / "106" / "Veact" / "CSV").empty());
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].result, 0);
}

TEST_F(VeactRunTest, APositionsFileThatCannotBeMadeFailsTheRunAndKeepsTheLastRunFile) {
  small();
  lastRun(day(2026, 3, 1));
  FaultyVeact job;
  job.failKind = "Positions";
  ASSERT_TRUE(job._is_scheduled(Value("20,63")));
  EXPECT_EQ(job._create(Value("20,63")), -1);
  EXPECT_NE(job.cErrorMessage.find("Došlo ke konfliktu:"), std::string::npos) << job.cErrorMessage;
  EXPECT_NE(job.cErrorMessage.find("XXXX_Positions_20260310091500.csv nelze vytvořit"), std::string::npos)
      << job.cErrorMessage;
  EXPECT_EQ(lastRunOf(), day(2026, 3, 1));
  // The files written before it stay; no file of a later kind is written.
  EXPECT_EQ(csvFiles(), (std::vector<std::string>{"XXXX_Customers_20260310091500.csv",
                                                   "XXXX_Invoices_20260310091500.csv",
                                                   "XXXX_Tires_20260310091500.csv",
                                                   "XXXX_Vehicles_20260310091500.csv"}));
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].result, 0);
  auto rows = supportRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->get("p_vysledek").integer(), 0);
  EXPECT_EQ(rows[0]->get("p_popis").text().rfind("Nepodařilo se vytvořit: \r\nDošlo ke konfliktu:", 0), 0u);
  // The next call finds the export due again.
  veact_020 next;
  EXPECT_TRUE(next._is_scheduled(Value("20,63")));
}

TEST_F(VeactRunTest, AWaitingFileIsNeverReplaced) {
  small();
  ASSERT_EQ(run(), 1);
  const auto first = pickUp();
  ASSERT_EQ(first.size(), 6u);

  // A second run in the same second: its six files take the next second.
  veact_020 second;
  ASSERT_EQ(second._create(Value("20,63")), 1) << second.cErrorMessage;
  EXPECT_EQ(second.cFileDtTime, "20260310091501");
  auto both = pickUp();
  EXPECT_EQ(both.size(), 12u);
  for (const auto& [name, content] : first) EXPECT_EQ(both.at(name), content) << name;
  for (const char* kind : {"Customers", "Vehicles", "Tires", "Invoices", "Positions", "Appointments"})
    EXPECT_EQ(both.at(std::string("XXXX_") + kind + "_20260310091501.csv"),
              first.at(std::string("XXXX_") + kind + "_20260310091500.csv"))
        << kind;

  // A waiting file of one kind only moves the whole run on.
  for (const auto& [name, content] : both)
    if (name.find("_20260310091500") == std::string::npos) fs::remove(csv() / name);
  fs::remove(csv() / "XXXX_Customers_20260310091500.csv");
  veact_020 third;
  ASSERT_EQ(third._create(Value("20,63")), 1) << third.cErrorMessage;
  EXPECT_EQ(third.cFileDtTime, "20260310091501");

  // A file that the collector's side puts under the name while the run
  // writes stays as it is: the run fails and names it.
  FaultyVeact racing;
  racing.takenKind = "Tires";
  clock->advance(std::chrono::seconds(5));
  EXPECT_EQ(racing._create(Value("20,63")), -1);
  EXPECT_NE(racing.cErrorMessage.find("XXXX_Tires_20260310091505.csv ve složce čeká na převzetí a nebyl přepsán"),
            std::string::npos)
      << racing.cErrorMessage;
  EXPECT_EQ(readFile(csv() / "XXXX_Tires_20260310091505.csv"), "the collector's copy");
  // No hidden file is left behind by any run.
  for (const auto& name : csvFiles()) EXPECT_NE(name.front(), '.') << name;
}
