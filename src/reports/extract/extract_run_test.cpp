// The run of the extract: the due rule and its window, the brand argument,
// the branch loop's outcomes and entries, the job orders that no branch
// takes, the delivery entry and the log without goLn.
#include <gtest/gtest.h>

#include "frame/module.h"
#include "reports/extract/extract_fixture.h"

using namespace reports::extract;
using namespace reports::extract::testing;

namespace {

class ExtractRunTest : public ExtractFixture {
 protected:
  // One branch with one job order that gives a record.
  void oneBranch(int fId = 1, const char* dealer = "631") {
    branch(fId, true, dealer);
    user(1, fId, "novakova", "Jana Nováková");
    customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
    channel(1001, 30, "603 111 222");
    vehicle(500, 63, "Bryn Halde", "Fjord", "VIN500", "1AB 5000");
  }
  static std::vector<std::string> texts(const std::vector<host::framework::OperationLogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(std::to_string(e.idOper) + " " + std::to_string(e.result) + " " + e.log);
    return out;
  }
};

// An edition whose delivery fails, to see the delivery entry.
class FailingDelivery : public extract_020 {
 protected:
  bool odesli_vsechna_csv() override {
    return step([&] { refuseWith("Soubory se nepodařilo odeslat", -1); });
  }
};

}  // namespace

TEST_F(ExtractRunTest, DueRuleAndWindow) {
  struct Case {
    const char* what;
    Date start;   // empty: no start-date file
    Date last;    // empty: no last-run file
    const char* lastText;  // a last-run file of this text instead
    bool due;
    Date windowFrom;
  };
  const Date yesterday = day(2026, 3, 9);
  const Case cases[] = {
      {"start date today", day(2026, 3, 10), {}, nullptr, false, {}},
      {"start date yesterday, no last run", yesterday, {}, nullptr, true, yesterday},
      {"last run the day before yesterday", day(2026, 3, 1), day(2026, 3, 8), nullptr, true, yesterday},
      {"last run yesterday", day(2026, 3, 1), yesterday, nullptr, false, {}},
      {"last run later than yesterday", day(2026, 3, 1), day(2026, 3, 12), nullptr, false, {}},
      {"last run before the start date", day(2026, 3, 1), day(2026, 2, 10), nullptr, true, day(2026, 3, 1)},
      {"last-run file without a date", day(2026, 3, 1), {}, "včera", true, day(2026, 3, 1)},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder());
    startOn(c.start);
    if (!c.last.isEmpty()) lastRun(c.last);
    if (c.lastText) writeFile(folder() / "Extract_063_last.txt", c.lastText);
    extract_020 job;
    EXPECT_EQ(job._is_scheduled(Value(63)), c.due) << c.what;
    if (c.due) {
      EXPECT_EQ(job.dLast + 1, c.windowFrom) << c.what;
    }
    // Only the call that runs the test can answer true.
    EXPECT_FALSE(job._is_scheduled(Value(63))) << c.what;
  }

  // Without a start-date file: refused, nothing logged, the folders made.
  fs::remove_all(folder());
  extract_020 job;
  EXPECT_FALSE(job._is_scheduled(Value(63)));
  EXPECT_EQ(job.iResult, -2);
  EXPECT_EQ(job.cErrorMessage, "Není uvedeno korektní datum startu hlášení Extract");
  EXPECT_TRUE(fs::is_directory(outgoing() / "Archiv"));
  EXPECT_TRUE(log().empty());
}

TEST_F(ExtractRunTest, BrandArgument) {
  for (const Value& brand : {Value(64), Value("63"), Value()}) {
    extract_020 job;
    EXPECT_FALSE(job._is_scheduled(brand));
    EXPECT_EQ(job.iResult, -2);
    EXPECT_EQ(job.cErrorMessage, "Nekorektně předáno ID značky");
  }
  // The first brand that passes the test holds for the object.
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  EXPECT_EQ(job._create(Value(20)), 1) << job.cErrorMessage;
  EXPECT_EQ(job.iZnacka, 63);
  EXPECT_EQ(job.iOper_tvorba, 6301);
  EXPECT_EQ(job.cVyrobce, "Bryn Halde");
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));  // an empty settings table: the brand's day moves on
  EXPECT_TRUE(outgoingFiles().empty());

  writeFile(fs::path(vc().cfn_systemroot()) / "106" / "Extract_020" / "Extract_020_min.txt",
            host::dtoc(day(2026, 3, 1)));
  extract_020 corvel;
  ASSERT_TRUE(corvel._is_scheduled(Value(20)));
  EXPECT_EQ(corvel.iOper_tvorba, 2001);
  EXPECT_EQ(corvel.iOper_odeslani, 2002);
  EXPECT_EQ(corvel.cNast_alias, "nast_020");
}

TEST_F(ExtractRunTest, BranchLoopOutcomes) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> entries;  // "<branch result> <text start>"
    std::vector<std::string> files;    // the branches' files left, by dealer
    bool brandDayMoves;
  };
  const Case cases[] = {
      {"the second branch has no firm record",
       [this] {
         oneBranch();
         insert(host::schema::kBrandSettings063, {{"f_id", 2}, {"p_cislod", "632"}});
       },
       {"1 OK - CSV bylo vytvořeno, obsahuje 0 zakázek.",
        "0 Pobočka 2 z tabulky nast_063 nemá záznam v sysfma_d; extrakt za ni nebyl vytvořen."},
       {"00631"},
       false},
      {"a branch exported up to yesterday is passed over",
       [this] {
         oneBranch();
         branch(2, false, "632");
         lastRun(day(2026, 3, 9), 1);
       },
       {"1 OK - CSV bylo vytvořeno, obsahuje 0 zakázek."},
       {"00632"},
       true},
      {"two failing branches each carry their own text",
       [this] {
         oneBranch(1, " / ");
         insert(host::schema::kBrandSettings063, {{"f_id", 2}, {"p_cislod", "632"}});
       },
       {"0 Číslo dealera pobočky 1 (p_cislod v nast_063) je prázdné nebo neobsahuje žádný znak přípustný v názvu "
        "souboru; extrakt za pobočku nebyl vytvořen",
        "0 Pobočka 2 z tabulky nast_063 nemá záznam v sysfma_d; extrakt za ni nebyl vytvořen."},
       {},
       false},
      {"a branch whose last-run file cannot be written fails and leaves no files",
       [this] {
         oneBranch();
         fs::create_directories(folder() / "Extract_063_last_0001.txt");
       },
       {"0 Došlo ke konfliktu:"},
       {},
       false},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    c.arrange();
    extract_020 job;
    ASSERT_TRUE(job._is_scheduled(Value(63))) << c.what;
    EXPECT_EQ(job._create(Value(63)), 1) << c.what << ": " << job.cErrorMessage;
    auto entries = log();
    ASSERT_EQ(entries.size(), c.entries.size()) << c.what;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string got = std::to_string(entries[i].result) + " " + entries[i].log;
      EXPECT_EQ(got.rfind(c.entries[i], 0), 0u) << c.what << ": " << got;
      EXPECT_EQ(entries[i].idOper, 6301);
    }
    std::vector<std::string> dealers;
    for (const auto& f : outgoingFiles()) {
      if (f.rfind("InvoiceLine_", 0) == 0) dealers.push_back(f.substr(12, 5));
      else EXPECT_EQ(f.rfind("InvoiceHeader_", 0), 0u) << c.what << ": " << f;
    }
    EXPECT_EQ(dealers, c.files) << c.what;
    EXPECT_EQ(outgoingFiles().size(), 2 * c.files.size()) << c.what;
    EXPECT_EQ(lastRunOf() == day(2026, 3, 9), c.brandDayMoves) << c.what;
    // The object keeps the first message of the run.
    if (c.entries.size() > 1 && c.entries[0][0] == '0') {
      EXPECT_EQ(job.cErrorMessage, entries[0].log) << c.what;
    }
  }
}

TEST_F(ExtractRunTest, ATableThatDoesNotOpenFailsTheRunBeforeAnyBranch) {
  oneBranch();
  // Another data session holds the showroom documents for itself.
  const int other = h.engine->createSession();
  h.engine->session(other).use(host::schema::kShowroomDocuments, "evdokl", {.exclusive = true});
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  EXPECT_EQ(job._create(Value(63)), -1);
  EXPECT_NE(job.cErrorMessage.find("evdokl"), std::string::npos) << job.cErrorMessage;
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].log, job.cErrorMessage);
  EXPECT_TRUE(outgoingFiles().empty());
  EXPECT_TRUE(lastRunOf(1).isEmpty());
  EXPECT_TRUE(lastRunOf().isEmpty());
  h.engine->releaseSession(other);
}

TEST_F(ExtractRunTest, TheBranchThatSucceededKeepsItsDayWhenAnotherFails) {
  oneBranch();
  insert(host::schema::kBrandSettings063, {{"f_id", 2}, {"p_cislod", "632"}});
  {
    extract_020 job;
    ASSERT_TRUE(job._is_scheduled(Value(63)));
    job._create(Value(63));
  }
  EXPECT_EQ(lastRunOf(1), day(2026, 3, 9));
  EXPECT_TRUE(lastRunOf(2).isEmpty());
  EXPECT_TRUE(lastRunOf().isEmpty());
  // Later the same day: the first branch is passed over, the second retried.
  insert("system\\sysfma_d", {{"f_id", 2}, {"f_hlavni", 0}});
  extract_020 retry;
  ASSERT_TRUE(retry._is_scheduled(Value(63)));
  EXPECT_EQ(retry._create(Value(63)), 1);
  EXPECT_EQ(lastRunOf(2), day(2026, 3, 9));
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
  EXPECT_EQ(texts(log()).back().rfind("6301 1 OK - CSV", 0), 0u);
}

TEST_F(ExtractRunTest, JobOrdersThatNoBranchTakesAreNamedInOneEntry) {
  vc().set("lProvozovny", true);
  // Branch 2 alone has a settings row and is no main branch; user 3 belongs
  // to branch 3, which has none.
  insert("system\\sysfma_d", {{"f_id", 1}, {"f_hlavni", 1}});
  branch(2, false, "632");
  user(1, 1, "novakova", "Jana Nováková");
  user(2, 2, "dvorak", "Pavel Dvořák");
  user(3, 3, "cerna", "Lucie Černá");
  user(4, 0, "bily", "Tomáš Bílý");
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  channel(1001, 30, "603 111 222");
  vehicle(500, 63, "Bryn Halde", "Fjord", "VIN500", "1AB 5000");
  jobOrder("SA000001", 1, 100, 500, day(2026, 3, 2), 1);   // branch 1: no settings row
  jobOrder("SA000002", 1, 100, 500, day(2026, 3, 3), 2);   // branch 2: reported
  jobOrder("SA000003", 1, 100, 500, day(2026, 3, 4), 3);   // branch 3: no settings row
  jobOrder("SA000004", 1, 100, 500, day(2026, 3, 5), 4);   // no branch, no main branch
  jobOrder("SA000005", 1, 100, 500, day(2026, 3, 6), 99);  // an unknown user
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  EXPECT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].log.rfind("OK - CSV bylo vytvořeno, obsahuje 1 zakázek.", 0), 0u);
  EXPECT_EQ(entries[1].result, 0);
  EXPECT_NE(entries[1].log.find("(4)"), std::string::npos) << entries[1].log;
  EXPECT_NE(entries[1].log.find("SA000001, SA000003, SA000004, SA000005"), std::string::npos) << entries[1].log;
  EXPECT_EQ(entries[1].log.find("SA000002"), std::string::npos);

  // With a main branch in the settings, the job orders without a branch are its own.
  TearDown();
  SetUp();
  vc().set("lProvozovny", true);
  branch(1, true, "631");
  user(1, 1, "novakova", "Jana Nováková");
  user(4, 0, "bily", "Tomáš Bílý");
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  channel(1001, 30, "603 111 222");
  vehicle(500, 63, "Bryn Halde", "Fjord", "VIN500", "1AB 5000");
  jobOrder("SA000004", 1, 100, 500, day(2026, 3, 5), 4);
  jobOrder("SA000005", 1, 100, 500, day(2026, 3, 6), 99);
  extract_020 again;
  ASSERT_TRUE(again._is_scheduled(Value(63)));
  EXPECT_EQ(again._create(Value(63)), 1);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].log.rfind("OK - CSV bylo vytvořeno, obsahuje 2 zakázek.", 0), 0u);
}

// A main branch takes the job orders of founders without a branch, never
// those of a branch without a settings row.
TEST_F(ExtractRunTest, AMainBranchLeavesTheJobOrdersOfABranchWithoutSettings) {
  vc().set("lProvozovny", true);
  branch(1, true, "631");
  user(1, 1, "novakova", "Jana Nováková");
  user(3, 3, "cerna", "Lucie Černá");
  user(4, 0, "bily", "Tomáš Bílý");
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  channel(1001, 30, "603 111 222");
  vehicle(500, 63, "Bryn Halde", "Fjord", "VIN500", "1AB 5000");
  jobOrder("SA000001", 1, 100, 500, day(2026, 3, 2), 1);   // the main branch's own
  jobOrder("SA000002", 1, 100, 500, day(2026, 3, 3), 3);   // branch 3: no settings row
  jobOrder("SA000003", 1, 100, 500, day(2026, 3, 4), 4);   // no branch: the main branch
  jobOrder("SA000004", 1, 100, 500, day(2026, 3, 5), 99);  // an unknown user: the main branch
  jobOrder("SA000005", 1, 100, 500, day(2026, 3, 6), 3);   // branch 3 again
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  EXPECT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].log.rfind("OK - CSV bylo vytvořeno, obsahuje 3 zakázek.", 0), 0u) << entries[0].log;
  EXPECT_EQ(entries[1].result, 0);
  EXPECT_NE(entries[1].log.find("(2)"), std::string::npos) << entries[1].log;
  EXPECT_NE(entries[1].log.find("f_hlavni 1). SA000002, SA000005"), std::string::npos) << entries[1].log;
}

TEST_F(ExtractRunTest, DeliveryEntry) {
  // A new object passes no brand to the test.
  extract_020 fresh;
  EXPECT_EQ(fresh._send_ftp(), -2);
  EXPECT_EQ(fresh.cErrorMessage, "Nekorektně předáno ID značky");
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].idOper, 2002);
  EXPECT_EQ(log()[0].result, 0);

  // After a run that succeeded, a failed delivery answers -1 under 6302.
  FailingDelivery job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  ASSERT_EQ(job._create(Value(63)), 1);
  EXPECT_EQ(job._send_ftp(), -1);
  EXPECT_EQ(job.iResult, -1);
  EXPECT_EQ(log().back().idOper, 6302);
  EXPECT_EQ(log().back().log, "Soubory se nepodařilo odeslat");

  // The job program: due, the run and the delivery on one object.
  extract_020 probe;
  EXPECT_FALSE(frame::extract_063_automat(Value("TEST")));
  lastRun(day(2026, 3, 8));
  EXPECT_TRUE(frame::extract_063_automat());
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
}

TEST_F(ExtractRunTest, TheLogWorksWithoutGoLn) {
  oneBranch();
  h.goLn.reset();
  extract_020 job;
  ASSERT_TRUE(job.lInitialized);
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  {
    // The log takes no entries: its error is the run's first message.
    host::framework::OperationLogOutage outage;
    EXPECT_EQ(job._create(Value(63)), 1);
  }
  EXPECT_EQ(job.cErrorMessage.rfind("Při zápisu do protokolu operací došlo ke konfliktu:\r\n\r\n", 0), 0u)
      << job.cErrorMessage;
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
}

TEST_F(ExtractRunTest, TheJobsLockHoldsFromTheRunToTheEndOfItsDelivery) {
  oneBranch();
  extract_020 run;
  ASSERT_TRUE(run._is_scheduled(Value(63)));
  ASSERT_EQ(run._create(Value(63)), 1);
  // Between the run and its delivery another run is refused.
  extract_020 other;
  EXPECT_FALSE(other._is_scheduled(Value(63)));
  EXPECT_EQ(other.iResult, -2);
  EXPECT_NE(other.cErrorMessage.find("právě běží"), std::string::npos) << other.cErrorMessage;
  EXPECT_EQ(run._send_ftp(), 1);

  // The day is done. A delivery on an object whose test passed waits for
  // no run: it is refused while one holds the job, and goes once it ended.
  extract_020 sender;
  EXPECT_FALSE(sender._is_scheduled(Value(63)));
  EXPECT_EQ(sender.iResult, 0) << sender.cErrorMessage;
  extract_020 late;
  late._is_scheduled(Value(63));
  ASSERT_EQ(late._create(Value(63)), 1);
  const auto before = log().size();
  EXPECT_EQ(sender._send_ftp(), -2);
  ASSERT_EQ(log().size(), before + 1);
  EXPECT_EQ(log().back().idOper, 6302);
  EXPECT_NE(log().back().log.find("právě běží"), std::string::npos) << log().back().log;
  EXPECT_EQ(late._send_ftp(), 1);
  EXPECT_EQ(sender._send_ftp(), 1);
}
