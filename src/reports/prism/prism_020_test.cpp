// The run of the PRISM extract over the branches of brand 63: the modes
// (scheduled, resend, batch request), its state files, the documents it
// files and the entries it logs. The documents come from the tests' small
// builder and nothing is submitted (the send guard of the maker's computers
// is on), unless a test says otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "frame/module.h"
#include "host/framework/framework_services.h"
#include "host/platform/machine.h"
#include "reports/prism/classes.h"
#include "reports/prism/prism_run_fixture.h"

using namespace reports::prism;
using namespace reports::prism::runtesting;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

const std::string kVersion = "\r\nVerze: " + host::platform::moduleVersion();

class PrismRun : public PrismRunFixture {
 protected:
  void SetUp() override {
    PrismRunFixture::SetUp();
    ::setenv("COMPUTERNAME", "VORN-TEST", 1);  // nothing leaves the machine
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& e : log()) out.push_back(e.log);
    return out;
  }
  static std::string name(const char* dealer, int sequence) {
    return std::string(dealer) + "_20260310_091500_" + std::to_string(sequence) + ".XML";
  }
};

TEST_F(PrismRun, ScheduledRunSendsEachJobOrderOfEachBranchInADocumentOfItsOwn) {
  dealership();
  auto mine = host::db::Bag::make();
  mine->set("f_id", 7);
  vc().setFirma(mine);
  RunPrism job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  EXPECT_EQ(job.dDatumOD, day(2026, 3, 1));
  EXPECT_EQ(job.dDatumDO, day(2026, 3, 10));
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;

  // Branch 1 reports S1, P1 and X1, branch 2 S2 and X1, in order of invoicing;
  // branch 2 has no sequence file yet and goes on from branch 1's number.
  EXPECT_EQ(filesIn(xml()), (Names{name("D001", 1), name("D001", 2), name("D001", 3), name("D002", 4),
                                    name("D002", 5)}));
  EXPECT_EQ(job.withStock, (std::vector<bool>{true, false, false, true, false}));  // the branch's first document
  EXPECT_EQ(readFile(folder() / "Prism_sequence_063_0001.txt"), "         3");
  EXPECT_EQ(readFile(folder() / "Prism_sequence_063_0002.txt"), "         5");
  // Empty sections are stripped before a document goes out.
  std::string first = readFile(xml() / name("D001", 1));
  EXPECT_EQ(first.find("<RepairOrders/>"), std::string::npos);
  EXPECT_NE(first.find("<Invoice OrderRef=\"S1000001\"/>"), std::string::npos);
  // State: the branches and the brand are done up to today.
  EXPECT_EQ(readFile(folder() / "Prism_063_0001.txt"), "10.03.2026");
  EXPECT_EQ(readFile(folder() / "Prism_063_0002.txt"), "10.03.2026");
  EXPECT_EQ(readFile(folder() / "Prism_063_last.txt"), "10.03.2026");
  EXPECT_EQ(texts(), (Names{"OK - XML byla odeslána na vzdálený server. Počet zakázek: 3\r\n"
                            "S1000001,P1000002,X1000004" + kVersion,
                            "OK - XML byla odeslána na vzdálený server. Počet zakázek: 2\r\n"
                            "S2000003,X1000004" + kVersion}));
  EXPECT_EQ(log()[0].idOper, 6303);
  EXPECT_NE(localLog().find("S1000001,P1000002,X1000004" + kVersion + "\r\n\r\n"), std::string::npos);
  EXPECT_EQ(job.iCountAll_succes, 2);  // the last branch's figures
  EXPECT_EQ(job.iCountAll_failed, 0);
  EXPECT_EQ(vc().oFirma().get(), mine.get());  // the caller's firm is back
  // Not due again today.
  RunPrism again;
  EXPECT_FALSE(again._is_scheduled(Value(63)));
}

TEST_F(PrismRun, BranchWithoutSequenceFileContinuesFromThePreviousBranch) {
  dealership();
  writeFile(folder() / "Prism_sequence_063_0001.txt", "        41");
  {
    RunPrism job;
    ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
    // Branch 2 has no sequence file yet: it goes on from the 44 that branch 1 reached.
    EXPECT_EQ(filesIn(xml()), (Names{name("D001", 42), name("D001", 43), name("D001", 44), name("D002", 45),
                                      name("D002", 46)}));
    EXPECT_EQ(readFile(folder() / "Prism_sequence_063_0001.txt"), "        44");
    EXPECT_EQ(readFile(folder() / "Prism_sequence_063_0002.txt"), "        46");
  }
  // From then on each branch keeps its own number.
  fs::remove_all(xml());
  writeFile(folder() / "Prism_sequence_063_0001.txt", "         7");
  RunPrism next;
  ASSERT_EQ(next._create(Value(63), Value(day(2026, 3, 1)), Value(day(2026, 3, 10))), 1) << next.cErrorMessage;
  EXPECT_EQ(filesIn(xml()), (Names{name("D001", 8), name("D002", 47)}));
}

// The sequence file is written ahead of the documents it numbers, so that a
// run that breaks off never leaves it below a document's number, and after
// the branch it holds the number its last document took.
TEST_F(PrismRun, SequenceFileIsNeverBehindTheDocuments) {
  dealership();
  struct Case {
    const char* title;
    std::set<std::string> failing;
    Names documents;
    std::vector<std::int64_t> onDisk;  // as each document was written
    const char *branch1, *branch2;     // the files after the run
  } cases[] = {
      {"every document built", {}, {name("D001", 1), name("D001", 2), name("D001", 3), name("D002", 4), name("D002", 5)},
       {3, 3, 3, 5, 5}, "         3", "         5"},
      {"the first of branch 1 fails before its number", {"S1000001"},
       {name("D001", 1), name("D001", 2), name("D002", 3), name("D002", 4)}, {3, 3, 4, 4}, "         2", "         4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    for (const char* f : {"Prism_063_last.txt", "Prism_063_0001.txt", "Prism_063_0002.txt",
                          "Prism_sequence_063_0001.txt", "Prism_sequence_063_0002.txt"})
      fs::remove(folder() / f);
    fs::remove_all(xml());
    RunPrism job;
    job.failBuildFor = c.failing;
    ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
    EXPECT_EQ(job.documents, c.documents);
    EXPECT_EQ(job.sequenceOnDisk, c.onDisk);
    EXPECT_EQ(readFile(folder() / "Prism_sequence_063_0001.txt"), c.branch1);
    EXPECT_EQ(readFile(folder() / "Prism_sequence_063_0002.txt"), c.branch2);
  }
}

// A branch that reports nothing needs no dealer number either.
TEST_F(PrismRun, BranchWithoutReportedVariantsIsPassedOver) {
  variant("S1", 1, 1);
  variant("S2", 2, 0);  // switched off
  order("S1000001", "S1", day(2026, 3, 2), 100);
  position("S1000001", 1, 100);
  for (const char* dealer : {"", " /:*? "}) {
    SCOPED_TRACE(std::string("dealer number '") + dealer + "'");
    auto& nast = ds().use(host::schema::kBrandSettings063, "_fixture", {.select = false});
    nast.goBottom();
    nast.replace("p_cislod", Value(dealer));
    ds().close("_fixture");
    const std::size_t before = log().size();
    RunPrism job;
    ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
    EXPECT_EQ(job.iFailedBranches, 0);
    EXPECT_EQ(filesIn(xml()), (Names{name("D001", 1)}));
    EXPECT_TRUE(fs::exists(folder() / "Prism_063_0001.txt"));
    EXPECT_FALSE(fs::exists(folder() / "Prism_063_0002.txt"));
    EXPECT_EQ(readFile(folder() / "Prism_063_last.txt"), "10.03.2026");  // not a failure
    EXPECT_EQ(log().size(), before + 1);  // branch 1's entry only
    fs::remove_all(xml());
    fs::remove(folder() / "Prism_063_last.txt");
    fs::remove(folder() / "Prism_sequence_063_0001.txt");
  }
}

TEST_F(PrismRun, FailedBranchKeepsThePeriodForTheNextRun) {
  dealership();
  // Branch 2's dealer number holds nothing a file name may carry.
  {
    auto& nast = ds().use(host::schema::kBrandSettings063, "_fixture", {.select = false});
    nast.goBottom();
    nast.replace("p_cislod", Value(" /:*? "));
    ds().close("_fixture");
  }
  RunPrism job;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  EXPECT_EQ(filesIn(xml()), (Names{name("D001", 1), name("D001", 2), name("D001", 3)}));
  EXPECT_FALSE(fs::exists(folder() / "Prism_063_last.txt"));
  EXPECT_TRUE(fs::exists(folder() / "Prism_063_0001.txt"));
  EXPECT_EQ(texts().back(),
            "Číslo dealera pobočky 2 (p_cislod v nast_063) je prázdné nebo neobsahuje žádný znak přípustný v názvu "
            "souboru; hlášení za pobočku nebylo vytvořeno" + kVersion);
  RunPrism next;
  EXPECT_TRUE(next._is_scheduled(Value(63)));
  EXPECT_EQ(next.dDatumOD, day(2026, 3, 1));
}

TEST_F(PrismRun, BranchWithoutFirmRecordFailsAndSaysSo) {
  dealership();
  insert(host::schema::kBrandSettings063, {{"f_id", 3}, {"p_cislod", "D003"}});
  RunPrism job;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  EXPECT_EQ(job.iFailedBranches, 1);
  EXPECT_FALSE(fs::exists(folder() / "Prism_063_last.txt"));
  EXPECT_EQ(texts().back(),
            "Pobočka 3 z tabulky nast_063 nemá záznam v sysfma_d, hlášení za ni nebylo vytvořeno" + kVersion);
}

TEST_F(PrismRun, FailedDocumentIsLoggedAndTheBranchGoesOn) {
  dealership();
  RunPrism job;
  job.failBuildFor = {"S1000001"};
  ASSERT_EQ(job._create(Value(63)), 1);
  EXPECT_EQ(job.documents, (Names{name("D001", 1), name("D001", 2), name("D002", 3), name("D002", 4)}));
  // The stock went with no document yet, so the next one carries it.
  EXPECT_EQ(job.withStock, (std::vector<bool>{true, false, true, false}));
  auto all = texts();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], "!!! XML zakázky S1000001 se nepodařilo odeslat na vzdálený server\r\nDoklad nelze sestavit\r\n" +
                        kVersion);
  EXPECT_EQ(log()[0].result, 0);
  EXPECT_EQ(all[1], "OK - XML byla odeslána na vzdálený server. Počet zakázek: 2\r\nP1000002,X1000004" + kVersion);
  // The branch counts as done: single documents do not fail it.
  EXPECT_EQ(readFile(folder() / "Prism_063_last.txt"), "10.03.2026");
}

TEST_F(PrismRun, DocumentWithoutInvoiceGoesToStockOnlyAndTheNextCarriesTheStock) {
  variant("S1", 1, 1);
  warehouse(1);
  account(1, "132", "100", 1, 1);
  stockItem(11, 1, 63, 5, "A-11");
  order("S1000001", "S1", day(2026, 3, 2), 100);
  part("S1000001", 11, 0, -1);  // a final price, but parts worth nothing: no invoice
  order("S1000002", "S1", day(2026, 3, 3), 100);
  position("S1000002", 1, 100);
  RunPrism job;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  EXPECT_EQ(filesIn(archive("StockOnly")), (Names{name("D001", 1)}));
  EXPECT_EQ(filesIn(xml()), (Names{name("D001", 2)}));
  EXPECT_EQ(job.withStock, (std::vector<bool>{true, true}));
  // The empty document is filed as it was built (not stripped).
  EXPECT_NE(readFile(archive("StockOnly") / name("D001", 1)).find("<Transactions/>"), std::string::npos);
  EXPECT_EQ(texts(), (Names{"OK - XML byla odeslána na vzdálený server. Počet zakázek: 1\r\nS1000002" + kVersion}));
}

TEST_F(PrismRun, NothingToSendIsSaid) {
  variant("S1", 1, 1);
  RunPrism job;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  EXPECT_TRUE(filesIn(xml()).empty());
  EXPECT_EQ(texts(), (Names{"Žádná zakázka k odeslání." + kVersion}));
}

TEST_F(PrismRun, ResendMakesOneDocumentPerWeekAndMovesNoState) {
  variant("S1", 1, 1);
  variant("S2", 2, 1);
  // weeks 53 of 2020 (two calendar years), 1, 2 and 10 of 2021
  const std::pair<const char*, Date> orders[] = {
      {"S1000001", day(2020, 12, 28)}, {"S1000002", day(2021, 1, 3)},  {"S1000003", day(2021, 1, 4)},
      {"S1000004", day(2021, 1, 10)},  {"S1000005", day(2021, 1, 11)}, {"S1000006", day(2021, 3, 8)},
  };
  for (auto [czak, invoiced] : orders) {
    order(czak, "S1", invoiced, 100);
    position(czak, 1, 100);
  }
  order("S2000007", "S2", day(2021, 1, 5), 100);
  position("S2000007", 1, 100);
  order("S2000008", "S2", day(2021, 1, 6), 100);
  part("S2000008", 11, 0, -1);  // no invoice: the week's document is empty
  RunPrism job;
  ASSERT_EQ(job._create(Value(63), Value(day(2020, 12, 1)), Value(day(2021, 3, 31))), 1) << job.cErrorMessage;
  EXPECT_TRUE(job.lResend);
  // Keys sorted as text: "202053" < "20211 " < "202110" < "20212 " < "202153".
  EXPECT_EQ(texts(), (Names{
                         "OK - XML zakázek za týden 202053 bylo odesláno na vzdálený server. Počet zakázek: 1\r\n"
                         "S1000001" + kVersion,
                         "OK - XML zakázek za týden 20211  bylo odesláno na vzdálený server. Počet zakázek: 2\r\n"
                         "S1000003,S1000004" + kVersion,
                         "OK - XML zakázek za týden 202110 bylo odesláno na vzdálený server. Počet zakázek: 1\r\n"
                         "S1000006" + kVersion,
                         "OK - XML zakázek za týden 20212  bylo odesláno na vzdálený server. Počet zakázek: 1\r\n"
                         "S1000005" + kVersion,
                         "OK - XML zakázek za týden 202153 bylo odesláno na vzdálený server. Počet zakázek: 1\r\n"
                         "S1000002" + kVersion,
                         "OK - XML zakázek za týden 20211  bylo odesláno na vzdálený server. Počet zakázek: 1\r\n"
                         "S2000007,S2000008" + kVersion,
                     }));
  EXPECT_EQ(job.withStock, (std::vector<bool>{true, false, false, false, false, true}));
  EXPECT_EQ(job.iCountAll_succes, 7);  // added up over the branches
  for (const char* file : {"Prism_063_last.txt", "Prism_063_0001.txt", "Prism_063_0002.txt"})
    EXPECT_FALSE(fs::exists(folder() / file)) << file;
}

TEST_F(PrismRun, FailedWeeksCountTheJobOrdersWrittenIntoThem) {
  variant("S1", 1, 1);
  // Week 10 fails after three job orders, week 11 after two, week 12 goes out with four.
  const std::pair<const char*, Date> orders[] = {
      {"S1000101", day(2026, 3, 2)},  {"S1000102", day(2026, 3, 3)},  {"S1000103", day(2026, 3, 4)},
      {"S1000104", day(2026, 3, 5)},  {"S1000201", day(2026, 3, 9)},  {"S1000202", day(2026, 3, 10)},
      {"S1000203", day(2026, 3, 11)}, {"S1000301", day(2026, 3, 16)}, {"S1000302", day(2026, 3, 17)},
      {"S1000303", day(2026, 3, 18)}, {"S1000304", day(2026, 3, 19)},
  };
  for (auto [czak, invoiced] : orders) {
    order(czak, "S1", invoiced, 100);
    position(czak, 1, 100);
  }
  RunPrism job;
  job.failBuildFor = {"S1000104", "S1000203"};
  ASSERT_EQ(job._create(Value(63), Value(day(2026, 3, 1)), Value(day(2026, 3, 31))), 1) << job.cErrorMessage;
  EXPECT_EQ(job.iCountAll_failed, 5);
  EXPECT_EQ(job.iCountAll_succes, 4);
  auto all = texts();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].rfind("!!! XML zakázky za týden 202610 se nepodařilo odeslat na vzdálený server\r\n"
                         "Doklad nelze sestavit\r\n", 0),
            0u);
  EXPECT_EQ(all[2], "OK - XML zakázek za týden 202612 bylo odesláno na vzdálený server. Počet zakázek: 4\r\n"
                    "S1000301,S1000302,S1000303,S1000304" + kVersion);
  // The stock goes with the first week that went out.
  EXPECT_EQ(job.withStock, (std::vector<bool>{true}));
}

TEST_F(PrismRun, ResendWeekWithoutInvoiceSaysSo) {
  variant("S1", 1, 1);
  order("S1000001", "S1", day(2026, 2, 2), 100);
  part("S1000001", 11, 0, -1);
  RunPrism job;
  ASSERT_EQ(job._create(Value(63), Value(day(2026, 2, 1)), Value(day(2026, 2, 28))), 1) << job.cErrorMessage;
  EXPECT_EQ(texts(), (Names{"Týden 20266  - žádná zakázka k odeslání." + kVersion}));
  EXPECT_EQ(filesIn(archive("StockOnly")), (Names{name("D001", 1)}));
}

TEST_F(PrismRun, WeekKeys) {
  const std::pair<Date, const char*> cases[] = {
      {day(2020, 12, 28), "202053"},  // ISO week 53 of 2020
      {day(2021, 1, 3), "202153"},    // still week 53, calendar year 2021
      {day(2021, 1, 4), "20211 "},
      {day(2024, 12, 30), "20241 "},  // week 1 of 2025, calendar year 2024
      {day(2026, 3, 1), "20269 "},    // a Sunday ends its week
      {day(2026, 3, 2), "202610"},
  };
  for (auto [d, key] : cases) EXPECT_EQ(weekKey(d), key) << d.iso();
}

TEST_F(PrismRun, BatchRequestMakesOneDocumentPerCalendarYear) {
  variant("S1", 1, 1);
  variant("S2", 2, 1);
  warehouse(1);
  account(1, "132", "100", 1, 1);
  stockItem(11, 1, 63, 5, "A-11");
  order("S1000001", "S1", day(2024, 12, 20), 100);
  position("S1000001", 1, 100);
  order("S1000002", "S1", day(2026, 1, 5), 100);  // nothing in 2025
  position("S1000002", 1, 100);
  order("S1000003", "S1", day(2026, 2, 5), 100);
  position("S1000003", 1, 100);
  const std::string request = "Dávka pro PRISM\r\nDAVKA_OD: 01.12.2024\r\ndavka_do = 31.01.2026\r\nDAVKA_DO 28.02.2026\r\n";
  writeFile(folder() / "Davky" / "Davka.txt", request);
  RunPrism job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  EXPECT_TRUE(job.lDavka);
  EXPECT_EQ(job.dDatumOD, day(2024, 12, 1));
  EXPECT_EQ(job.dDatumDO, day(2026, 2, 28));  // a later line replaces an earlier one
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;

  EXPECT_EQ(filesIn(xml()), (Names{name("D001", 1), name("D001", 3)}));
  EXPECT_EQ(filesIn(archive("StockOnly")), (Names{name("D001", 2)}));  // 2025
  EXPECT_EQ(job.withStock, (std::vector<bool>{false, false, false}));    // batch documents carry no stock
  EXPECT_EQ(texts(), (Names{"OK - XML dávky 01.12.2024 - 28.02.2026 bylo odesláno na vzdálený server. Počet "
                            "zakázek: 3" + kVersion,
                            "Žádná zakázka k odeslání." + kVersion}));
  EXPECT_EQ(job.iCountAll_succes, 0);  // the last branch's figures
  // One copy of the request per branch, named by its time of last change.
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d_%02d_%02d_%s", job.dDavka.year(), job.dDavka.month(), job.dDavka.day(),
                job.cDavka_cas.c_str());
  EXPECT_EQ(filesIn(folder() / "Davky" / "Archiv"),
            (Names{"PRISM_davka_0001_" + std::string(stamp) + ".txt", "PRISM_davka_0002_" + std::string(stamp) + ".txt"}));
  EXPECT_EQ(readFile(folder() / "Davky" / "Archiv" / ("PRISM_davka_0001_" + std::string(stamp) + ".txt")), request);
  EXPECT_FALSE(fs::exists(folder() / "Davky" / "Davka.txt"));  // done
  for (const char* file : {"Prism_063_last.txt", "Prism_063_0001.txt", "Prism_063_0002.txt"})
    EXPECT_FALSE(fs::exists(folder() / file)) << file;
}

TEST_F(PrismRun, BatchRequestStaysWhenABranchFails) {
  variant("S1", 1, 1);
  order("S1000001", "S1", day(2025, 6, 1), 100);
  position("S1000001", 1, 100);
  insert(host::schema::kBrandSettings063, {{"f_id", 3}, {"p_cislod", "D003"}});  // no firm record
  writeFile(folder() / "Davky" / "Davka.txt", "DAVKA_OD=01.01.2025\nDAVKA_DO=31.12.2025\n");
  RunPrism job;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  EXPECT_EQ(filesIn(xml()), (Names{name("D001", 1)}));
  EXPECT_TRUE(fs::exists(folder() / "Davky" / "Davka.txt"));
  // The copy of branch 1; branch 2 reports no variant, branch 3 failed.
  EXPECT_EQ(filesIn(folder() / "Davky" / "Archiv").size(), 1u);
}

TEST_F(PrismRun, BatchRequestWinsOverTheDialogsPeriod) {
  variant("S1", 1, 1);
  order("S1000001", "S1", day(2025, 6, 1), 100);
  position("S1000001", 1, 100);
  order("S1000002", "S1", day(2026, 2, 3), 100);
  position("S1000002", 1, 100);
  writeFile(folder() / "Davky" / "Davka.txt", "DAVKA_OD: 01.01.2025\nDAVKA_DO: 31.12.2025\n");
  RunPrism job;
  ASSERT_EQ(job._create(Value(63), Value(day(2026, 2, 1)), Value(day(2026, 2, 28))), 1) << job.cErrorMessage;
  EXPECT_TRUE(job.lDavka);
  EXPECT_EQ(texts().front(),
            "OK - XML dávky 01.01.2025 - 31.12.2025 bylo odesláno na vzdálený server. Počet zakázek: 1" + kVersion);
  EXPECT_FALSE(fs::exists(folder() / "Davky" / "Davka.txt"));
}

TEST_F(PrismRun, BatchRequestsThatAreNotTakenUp) {
  const std::pair<const char*, const char*> cases[] = {
      {"DAVKA_OD: 01.02.2026\nDAVKA_DO: 31.01.2026\n", "the end before the start"},
      {"DAVKA_OD: 01.02.2026\n", "no end"},
      {"DAVKA_OD: 1.2.2026x\nDAVKA_DO: 28.02.2026\n", "no valid start"},
      {"", "empty"},
  };
  for (auto [content, why] : cases) {
    writeFile(folder() / "Davky" / "Davka.txt", content);
    RunPrism job;
    ASSERT_TRUE(job._is_scheduled(Value(63))) << why;
    EXPECT_FALSE(job.lDavka) << why;
    EXPECT_EQ(job.dDatumOD, day(2026, 3, 1)) << why;
    EXPECT_EQ(job._create(Value(63)), 1) << why;
    EXPECT_TRUE(fs::exists(folder() / "Davky" / "Davka.txt")) << why;
    fs::remove(folder() / "Prism_063_last.txt");
  }
}

TEST_F(PrismRun, BatchRequestsWithAnyLineEndAndOnesThatCannotBeRead) {
  for (const char* end : {"\r", "\r\n", "\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    writeFile(folder() / "Davky" / "Davka.txt", std::string("Dávka") + end + "DAVKA_OD: 01.01.2025" + end +
                                                    "DAVKA_DO: 31.12.2025" + end);
    RunPrism job;
    ASSERT_TRUE(job._is_scheduled(Value(63)));
    EXPECT_TRUE(job.lDavka);
    EXPECT_EQ(job.dDatumOD, day(2025, 1, 1));
    EXPECT_EQ(job.dDatumDO, day(2025, 12, 31));
  }
  // A FIFO is not waited on: the run goes on as scheduled and its first entry says why.
  fs::remove(folder() / "Davky" / "Davka.txt");
  ASSERT_EQ(::mkfifo((folder() / "Davky" / "Davka.txt").c_str(), 0600), 0);
  RunPrism job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  EXPECT_FALSE(job.lDavka);
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  ASSERT_FALSE(texts().empty());
  EXPECT_NE(texts().front().find("Dávku nelze načíst, běh ji nezpracoval: Soubor " +
                                 (folder() / "Davky" / "Davka.txt").string() + " není obyčejný soubor"),
            std::string::npos)
      << texts().front();
}

TEST_F(PrismRun, RefusalsOfTheParameterTest) {
  {
    RunPrism job;
    EXPECT_EQ(job._create(Value(21)), -2);
    EXPECT_EQ(job.cErrorMessage, "Nekorektně předáno ID značky");
    EXPECT_EQ(log().back().idOper, 3501);  // before the brand was accepted
  }
  {
    RunPrism job;
    EXPECT_EQ(job._create(Value(63), Value(day(2026, 3, 5)), Value(day(2026, 3, 4))), -2);
    EXPECT_EQ(job.cErrorMessage, "Špatně definované období - začátek nastává později než jeho konec");
    EXPECT_EQ(log().back().idOper, 6303);
  }
  fs::remove(folder() / "Prism_063_min.txt");
  {
    RunPrism job;
    EXPECT_FALSE(job._is_scheduled(Value(63)));
    EXPECT_EQ(job.cErrorMessage, "Funkcionalita hlášení Prism není aktivována");
  }
  // The folders are there all the same.
  for (const char* sub : {"XML/Archiv/Success", "XML/Archiv/Failed", "XML/Archiv/StockOnly", "Davky/Archiv"})
    EXPECT_TRUE(fs::is_directory(folder() / sub)) << sub;
}

// Every entry ends with the version of the brand's module file, known from
// the second parameter test on: empty before it, this module's for brand 63,
// and for brand 20 the brand-20 module's, which this installation lacks.
TEST_F(PrismRun, LogEntriesCarryTheVersionOfTheBrandsModule) {
  variant("S1", 1, 1);
  order("S1000001", "S1", day(2026, 3, 2), 100);
  position("S1000001", 1, 100);
  insert(host::schema::kBrandSettings020, {{"f_id", 1}, {"p_cislod", "C001"}});
  insert(host::schema::kPrismVariants020, {{"var", "S1"}, {"f_id", 1}, {"typ", 1}});
  writeFile(folder().parent_path() / "Prism_020" / "Prism_020_min.txt", host::dtoc(day(2026, 3, 1)));
  struct Case {
    const char* name;
    int brand;
    bool period;
    std::string entry;
  };
  const std::string sent = "OK - XML byla odeslána na vzdálený server. Počet zakázek: 1\r\nS1000001";
  const Case cases[] = {
      {"brand refused", 21, false, "Nekorektně předáno ID značky\r\nVerze: "},
      {"period refused", 63, true, "Špatně definované období - začátek nastává později než jeho konec\r\nVerze: "},
      {"brand 63", 63, false, sent + kVersion},
      {"brand 20", 20, false, sent + "\r\nVerze: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunPrism job;
    if (c.period) job._create(Value(c.brand), Value(day(2026, 3, 5)), Value(day(2026, 3, 4)));
    else job._create(Value(c.brand));
    EXPECT_EQ(log().back().log, c.entry);
  }
  EXPECT_NE(readFile(folder().parent_path() / "Prism_020" / "Prism_020.log").find(sent + "\r\nVerze: \r\n\r\n"),
            std::string::npos);
}

// The connection settings hold the account's password: a run that finds
// them readable by others says so in the local log, and runs all the same.
TEST_F(PrismRun, SettingsFileReadableByOthersIsToldOfInTheLocalLog) {
  variant("S1", 1, 1);
  order("S1000001", "S1", day(2026, 3, 2), 100);
  position("S1000001", 1, 100);
  const fs::path file = folder() / "Prism_063_cfg.txt";
  central("host = localhost\nuser = dealer01\npassword = tajne\n");
  using P = fs::perms;
  const std::pair<P, bool> cases[] = {
      {P::owner_read | P::owner_write | P::group_read | P::others_read, true},
      {P::owner_read | P::owner_write | P::group_read, true},
      {P::owner_read | P::owner_write, false},
  };
  for (auto [mode, told] : cases) {
    SCOPED_TRACE(static_cast<int>(mode));
    fs::remove(folder() / "Prism_063.log");
    fs::permissions(file, mode);
    RunPrism job;
    ASSERT_EQ(job._create(Value(63), Value(day(2026, 3, 1)), Value(day(2026, 3, 10))), 1) << job.cErrorMessage;
    EXPECT_EQ(job.iCountAll_succes, 1);
    const std::string local = localLog();
    const std::string warning = "Soubor nastavení PRISM central " + file.string() +
                                " s přístupovými údaji mohou číst i jiní uživatelé než jeho vlastník; nastavte mu "
                                "práva pouze pro vlastníka (chmod 600)\r\nVerze: \r\n\r\n";
    EXPECT_EQ(local.find(warning) != std::string::npos, told) << local;
    EXPECT_EQ(local.find("tajne"), std::string::npos);
    for (const auto& e : log()) EXPECT_EQ(e.log.find("Soubor nastavení"), std::string::npos) << e.log;
  }
}

TEST_F(PrismRun, DealerNumbersInFileNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"D001", "D001"},
      {"CZ 12-7", "CZ 12-7"},
      {"..\\..\\etc/passwd", "....etcpasswd"},
      {"A:B*C?\"<>|", "ABC"},
      {"D001.", "D001"},
      {"  ..  ", ""},
      {"Brno\t1", "Brno1"},
  };
  for (auto [raw, safe] : cases) EXPECT_EQ(fileNameSafe(raw), safe) << raw;
}

TEST_F(PrismRun, TheJobProgramRunsTheExtractFromTheClassFactory) {
  registerPrismClasses(*h.classes);
  dealership();
  EXPECT_TRUE(std::dynamic_pointer_cast<prism_020>(h.classes->create(frame::classes::kPrism, frame::classes::kPrismLib)));
  EXPECT_FALSE(frame::prism_063_automat(Value("TEST")));
  EXPECT_TRUE(!fs::exists(xml()) || fs::is_empty(xml()));
  EXPECT_TRUE(frame::prism_063_automat(Value()));
  EXPECT_EQ(filesIn(xml()).size(), 5u);  // the real builder
  EXPECT_EQ(readFile(folder() / "Prism_063_last.txt"), "10.03.2026");
}

}  // namespace
