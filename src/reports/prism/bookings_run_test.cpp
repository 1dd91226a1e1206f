// The run of the bookings and consent feed: when it is due and for which
// days, its settings files, the branch loop with its documents, sequence
// numbers and log entries, and the send guard.
#include <gtest/gtest.h>

#include <optional>

#include "frame/module.h"
#include "host/platform/machine.h"
#include "reports/prism/bookings_fixture.h"
#include "reports/prism/classes.h"

using namespace reports::prism;
using namespace reports::prism::bookingstesting;
namespace fs = std::filesystem;

namespace {

class BookingsRun : public BookingsFixture {
 protected:
  // A customer of the brand who changed at `changed`: every branch's
  // document gets its consent record.
  void consentData(Value changed = at(2026, 3, 9, 8, 0)) {
    customer(1001, 10, 2001, 0, changed);
    contact(2001, 1001, "Novák", "Jan");
    vehicle(6001, 63, "Bryn Halde", "Fjord", "XXB0000000000001", "1AB 1111", 1001);
  }
  std::vector<std::string> logTexts() {
    std::vector<std::string> texts;
    for (const auto& e : log()) texts.push_back(std::to_string(e.idOper) + " " + std::to_string(e.result) + " " + e.log);
    return texts;
  }
};

TEST_F(BookingsRun, WithoutAStartDateTheFeedIsNeverDue) {
  for (std::optional<std::string> content : {std::optional<std::string>(), std::optional<std::string>(""),
                                             std::optional<std::string>("kdykoli")}) {
    SCOPED_TRACE(content.value_or("no file"));
    fs::remove(folder() / "_min.txt");
    if (content) writeFile(folder() / "_min.txt", *content);
    BookingsJob job;
    EXPECT_FALSE(job._is_scheduled(Value(63)));
    EXPECT_EQ(job.iResult, -2);
    EXPECT_EQ(job.cErrorMessage, "Funkcionalita hlášení Prism není aktivována");
  }
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(fs::is_directory(folder() / "Davky" / "Archiv"));
  EXPECT_TRUE(fs::is_directory(xml() / "Archiv" / "Failed"));
}

// The period runs from the last run's day (the start date on the first run)
// to today; a last run today makes the feed not due.
TEST_F(BookingsRun, ThePeriodStartsOnTheLastRunsDay) {
  struct Case {
    std::optional<const char*> last;  // nullopt: no file
    const char* start;
    std::optional<Date> from;  // nullopt: not due
    bool lastExists;
  } cases[] = {
      {std::nullopt, "01.01.2026", day(2026, 1, 1), false},
      {"09.03.2026", "01.01.2026", day(2026, 3, 9), true},
      {"01.03.2026", "01.01.2026", day(2026, 3, 1), true},
      {"10.03.2026", "01.01.2026", std::nullopt, true},
      {"", "01.01.2026", day(2026, 1, 1), true},
      {"15.12.2025", "01.01.2026", day(2026, 1, 1), true},  // the start date is later
      {"31.12.2025", "01.01.2026", day(2026, 1, 1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.last.value_or("no file")) + " / " + c.start);
    fs::remove(folder() / "_last.txt");
    if (c.last) lastRun(*c.last);
    writeFile(folder() / "_min.txt", c.start);
    BookingsJob job;
    EXPECT_EQ(job._is_scheduled(Value(63)), c.from.has_value());
    EXPECT_EQ(job.lExistLastFile, c.lastExists);
    if (c.from) {
      EXPECT_EQ(job.dDatumOD, *c.from);
      EXPECT_EQ(job.dDatumDO, day(2026, 3, 10));
    }
  }
}

// A booking made on the day of a run, after it, and never changed: the next
// day's run reports it; a second run the same day is not due.
TEST_F(BookingsRun, ABookingMadeAfterTheDaysRunIsReportedTheNextDay) {
  vehicle(6001, 63, "Bryn Halde", "Fjord", "XXB0000000000001", "1AB 1111", 0);
  clock->set(DateTime::of(day(2026, 3, 9), 9, 15, 0));
  {
    BookingsJob job;
    ASSERT_TRUE(job._is_scheduled(Value(63)));
    ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  }
  EXPECT_EQ(readFile(folder() / "_last.txt"), "09.03.2026");
  EXPECT_FALSE(BookingsJob()._is_scheduled(Value(63)));
  booking(8001, day(2026, 3, 9), Value(DateTime()), 6001, 0, 11);  // at 16:00 the same day

  clock->set(DateTime::of(day(2026, 3, 10), 9, 15, 0));
  BookingsJob next;
  ASSERT_TRUE(next._is_scheduled(Value(63)));
  EXPECT_EQ(next.dDatumOD, day(2026, 3, 9));
  ASSERT_EQ(next._create(Value(63)), 1) << next.cErrorMessage;
  const std::string doc = readFile(xml() / "BRYNHALDE_D001_20260310_091500.XML");
  EXPECT_NE(doc.find("<Job Id=\"8001\" Date=\"2026-03-12\" Time=\"08:30:00\" Action=\"N\" >"), std::string::npos)
      << doc;
  EXPECT_EQ(readFile(folder() / "_last.txt"), "10.03.2026");
  EXPECT_FALSE(BookingsJob()._is_scheduled(Value(63)));
}

// A period given by the caller or by the batch request is reported without
// moving the last-run file; the batch request stays for later runs.
TEST_F(BookingsRun, AGivenPeriodAndABatchRequestLeaveTheLastRunFile) {
  consentData(at(2026, 2, 10, 8, 0));
  lastRun("01.03.2026");
  {
    BookingsJob job;
    EXPECT_EQ(job._create(Value(63), Value(day(2026, 2, 20)), Value(day(2026, 2, 1))), -2);
    EXPECT_EQ(job.cErrorMessage, "Špatně definované období - začátek nastává později než jeho konec");
    EXPECT_TRUE(filesIn(xml()).empty());
  }
  {
    BookingsJob job;
    ASSERT_EQ(job._create(Value(63), Value(day(2026, 2, 1)), Value(day(2026, 2, 28))), 1) << job.cErrorMessage;
    EXPECT_TRUE(job.lResend);
    EXPECT_EQ(filesIn(xml()).size(), 2u);  // the customer changed on 10.02
  }
  EXPECT_EQ(readFile(folder() / "_last.txt"), "01.03.2026");
  fs::remove_all(xml());

  struct Case {
    const char* request;
    bool batch;
  } cases[] = {
      {"davka_od: 01.02.2026\r\nDAVKA_DO = 28.02.2026\r\n", true},
      {"DAVKA_OD=01.02.2026\nDAVKA_DO=xx\nDAVKA_DO=28.02.2026\n", true},
      {"DAVKA_OD=28.02.2026\nDAVKA_DO=01.02.2026\n", false},  // reversed: no batch
      {"DAVKA_OD=01.02.2026\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    writeFile(folder() / "Davky" / "Davka.txt", c.request);
    BookingsJob job;
    ASSERT_TRUE(job._is_scheduled(Value(63)));  // due by the regular period
    EXPECT_EQ(job.lDavka, c.batch);
    EXPECT_EQ(job.dDatumOD, c.batch ? day(2026, 2, 1) : day(2026, 3, 1));
    EXPECT_EQ(job.dDatumDO, c.batch ? day(2026, 2, 28) : day(2026, 3, 10));
    ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
    EXPECT_EQ(readFile(folder() / "_last.txt"), c.batch ? "01.03.2026" : "10.03.2026");
    EXPECT_TRUE(fs::exists(folder() / "Davky" / "Davka.txt"));
    lastRun("01.03.2026");
  }
}

TEST_F(BookingsRun, SettingsFilesOfTheWorkFolder) {
  struct Case {
    const char* source;
    int telephone, sms, email, post;
  } cases[] = {
      {"", 2, 2, 2, 2},
      {"marketingBySMSsource = 5", 2, 5, 2, 2},
      {"MARKETINGBYSMSSOURCE=0\nMARKETINGBYPOSTSOURCE=8\n", 2, 2, 2, 2},
      {"x MARKETINGBYSMSSOURCE=5\n", 2, 2, 2, 2},  // the key does not start its line
      {"MARKETINGBYTELEPHONESOURCE=7\r\nMARKETINGBYEMAILSOURCE=1\rMARKETINGBYPOSTSOURCE=3", 7, 2, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    writeFile(folder() / "_source.txt", c.source);
    BookingsJob job;
    ASSERT_TRUE(job._is_scheduled(Value(63))) << job.cErrorMessage;
    EXPECT_EQ(job.iMarketingByTelephoneSource, c.telephone);
    EXPECT_EQ(job.iMarketingBySMSSource, c.sms);
    EXPECT_EQ(job.iMarketingByEmailSource, c.email);
    EXPECT_EQ(job.iMarketingByPostSource, c.post);
  }

  // The endpoint: blanks and line ends are no part of the address and the
  // user; a password keeps its blanks.
  endpoint(" sftp.example.com:2222 \r\n", " \r\n \t", "tajné heslo 42\r\n");
  writeFile(folder() / "sendvorn_conf.txt", "od = 01.03.2026\r\ndo=31.03.2026\r\n");
  {
    BookingsJob job;
    ASSERT_TRUE(job._is_scheduled(Value(63))) << job.cErrorMessage;
    EXPECT_EQ(job.FTP_ADDRESS, "sftp.example.com:2222");
    EXPECT_EQ(job.FTP_USER, "");
    EXPECT_EQ(job.FTP_PASS, "tajné heslo 42");
    EXPECT_EQ(job.dSend_VornOd, day(2026, 3, 1));
    EXPECT_EQ(job.dSend_VornDo, day(2026, 3, 31));
  }

  // A settings file that cannot be read fails the run, which says why.
  fs::remove(folder() / "_source.txt");
  fs::create_directories(folder() / "_source.txt");
  BookingsJob broken;
  EXPECT_EQ(broken._create(Value(63)), -1);
  EXPECT_EQ(broken.cErrorMessage.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u) << broken.cErrorMessage;
  EXPECT_NE(broken.cErrorMessage.find("_source.txt"), std::string::npos) << broken.cErrorMessage;
  EXPECT_EQ(log().back().log.rfind(broken.cErrorMessage, 0), 0u);
}

// Documents, sequence numbers and entries of a run whose upload settings
// are empty: each document waits in XML, and the entry says which files
// to fill.
TEST_F(BookingsRun, EachBranchGetsItsDocumentAndEveryDocumentItsEntry) {
  consentData();
  writeFile(folder() / "Prism_job_sequence_063_0001.txt", "41");
  BookingsJob job;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  EXPECT_EQ(job.iOper_tvorba, 6307);
  EXPECT_EQ(job.iOper_odeslani, 6308);
  EXPECT_EQ(filesIn(xml()), (std::vector<std::string>{"BRYNHALDE_D001_20260310_091500.XML",
                                                      "BRYNHALDE_D002_20260310_091500.XML"}));
  EXPECT_NE(readFile(xml() / "BRYNHALDE_D001_20260310_091500.XML").find("Sequence=\"42\""), std::string::npos);
  EXPECT_EQ(readFile(folder() / "Prism_job_sequence_063_0001.txt"), "42");
  EXPECT_EQ(readFile(folder() / "Prism_job_sequence_063_0002.txt"), "1");
  EXPECT_EQ(job.iCountAll_failed, 2);
  const std::string version = "\r\nVerze: " + host::platform::moduleVersion();
  const std::string missing = "Pro odesílání do PRISM není nastaveno: adresa serveru (FConf\\sconf.txt), uživatel "
                              "(FConf\\uconf.txt), heslo (FConf\\pconf.txt) ve složce " + folder().string() + "/";
  EXPECT_EQ(logTexts(),
            (std::vector<std::string>{
                "6308 0 !!! XML se nepodařilo odeslat na vzdálený server\r\nPočet záznamů : Jobs = 0 | Gdpr = 1\r\n" +
                    missing + "\r\n" + (xml() / "BRYNHALDE_D001_20260310_091500.XML").string() +
                    "\r\nDokument zůstává ve složce XML a odešle se při příštím běhu." + version,
                "6308 0 !!! XML se nepodařilo odeslat na vzdálený server\r\nPočet záznamů : Jobs = 0 | Gdpr = 1\r\n" +
                    missing + "\r\n" + (xml() / "BRYNHALDE_D002_20260310_091500.XML").string() +
                    "\r\nDokument zůstává ve složce XML a odešle se při příštím běhu." + version,
            }));
  std::string local = readFile(folder() / "Prism_063.log");
  EXPECT_NE(local.find(std::string(69, '-') + "\r\n!!! XML se nepodařilo odeslat"), std::string::npos) << local;
  // Nothing is left in the temporary folder.
  EXPECT_TRUE(filesIn(vc().cfl_temproot()).empty());
}

// A branch that cannot be written is told of and the others go on; the
// period then stays for the next run.
TEST_F(BookingsRun, ABranchThatCannotBeWrittenIsToldOfAndTheOthersGoOn) {
  consentData();
  insert(host::schema::kBrandSettings063, {{"f_id", 3}, {"p_cislod", "D003"}});  // no firm record
  insert("system\\sysfma_d", {{"f_id", 4}, {"f_nazev", "Plzeň"}});
  insert(host::schema::kBrandSettings063, {{"f_id", 4}, {"p_cislod", "//"}});  // no dealer number a name can hold
  insert("system\\sysfma_d", {{"f_id", 5}, {"f_nazev", "Ostrava"}});
  insert(host::schema::kBrandSettings063, {{"f_id", 5}, {"p_cislod", "D005"}});
  writeFile(folder() / "Prism_job_sequence_063_0005.txt", "pět");
  BookingsJob job;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  EXPECT_EQ(job.iFailedBranches, 3);
  EXPECT_EQ(filesIn(xml()), (std::vector<std::string>{"BRYNHALDE_D001_20260310_091500.XML",
                                                      "BRYNHALDE_D002_20260310_091500.XML"}));
  EXPECT_FALSE(fs::exists(folder() / "_last.txt"));
  const auto texts = logTexts();
  auto said = [&](const std::string& what) {
    for (const auto& t : texts)
      if (t.find(what) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(said("6308 0 Pobočka 3 z tabulky nast_063 nemá záznam v tabulce sysfma_d; hlášení za ni nebylo "
                   "vytvořeno. Období 01.01.2026 - 10.03.2026 se proto při příštím běhu ohlásí znovu."));
  EXPECT_TRUE(said("6308 0 Číslo dealera pobočky 4 (p_cislod v nast_063) je prázdné nebo neobsahuje žádný znak "
                   "přípustný v názvu souboru"));
  EXPECT_TRUE(said("neobsahuje pořadové číslo"));
  EXPECT_FALSE(fs::exists(folder() / "Prism_job_sequence_063_0004.txt"));
  EXPECT_EQ(readFile(folder() / "Prism_job_sequence_063_0005.txt"), "pět");
  // The next run reports the same period again.
  BookingsJob next;
  ASSERT_TRUE(next._is_scheduled(Value(63)));
  EXPECT_EQ(next.dDatumOD, day(2026, 1, 1));
}

// A document that cannot be written ends the loop: nothing of the run
// leaves, no number is used up and the period stays.
TEST_F(BookingsRun, ADocumentThatCannotBeWrittenEndsTheRun) {
  consentData();
  const fs::path notAFolder = root / "temp-is-a-file";
  writeFile(notAFolder, "x");
  vc().set("cfl_temproot", notAFolder.string());
  BookingsJob job;
  EXPECT_EQ(job._create(Value(63)), -1);
  EXPECT_EQ(job.cErrorMessage.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u) << job.cErrorMessage;
  EXPECT_TRUE(filesIn(xml()).empty());
  EXPECT_FALSE(fs::exists(folder() / "Prism_job_sequence_063_0001.txt"));
  EXPECT_FALSE(fs::exists(folder() / "_last.txt"));
  ASSERT_FALSE(log().empty());
  EXPECT_EQ(log().back().idOper, 6307);
  EXPECT_EQ(log().back().result, 0);
}

// The send guard keeps a document back on the maker's own computers outside
// the window of sendvorn_conf.txt, as not sent; a later run that may send
// takes it up, before the dealer's newer one.
TEST_F(BookingsRun, TheSendGuardKeepsADocumentForALaterRun) {
  consentData(at(2026, 3, 10, 8, 0));
  ::setenv("COMPUTERNAME", "vorn-test", 1);
  {
    BookingsJob job;
    ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
    EXPECT_EQ(job.iCountAll_failed, 2);
    EXPECT_EQ(job.iCountAll_succes, 0);
  }
  EXPECT_EQ(filesIn(xml()).size(), 2u);
  EXPECT_EQ(readFile(folder() / "Prism_job_sequence_063_0001.txt"), "1");
  for (const auto& e : log()) {
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.log.rfind("!!! XML neodesláno z důvodu nepovolení odeslání .povolit_odeslani()\r\nPočet záznamů : "
                          "Jobs = 0 | Gdpr = 1\r\n",
                          0),
              0u)
        << e.log;
    EXPECT_NE(e.log.find("Dokument zůstává ve složce XML a odešle se při příštím běhu."), std::string::npos);
  }

  // The next day inside the window: the guard lets both through (and the
  // empty upload settings stop them).
  writeFile(folder() / "sendvorn_conf.txt", "OD=11.03.2026\r\nDO=11.03.2026\r\n");
  clock->set(DateTime::of(day(2026, 3, 11), 9, 15, 0));
  const auto before = log().size();
  BookingsJob job;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  const auto entries = log();
  ASSERT_EQ(entries.size(), before + 4);
  const std::string d001 = (xml() / "BRYNHALDE_D001_").string();
  EXPECT_NE(entries[before].log.find("není nastaveno"), std::string::npos) << entries[before].log;
  EXPECT_NE(entries[before].log.find(d001 + "20260310_091500.XML\r\nDokument čekal na odeslání z dřívějšího běhu."),
            std::string::npos)
      << entries[before].log;
  EXPECT_EQ(entries[before + 1].log.rfind("!!! XML neodesláno: dřívější dokument dealera D001 se nepodařilo odeslat",
                                          0),
            0u)
      << entries[before + 1].log;
  EXPECT_NE(entries[before + 1].log.find(d001 + "20260311_091500.XML"), std::string::npos);
  EXPECT_EQ(filesIn(xml()).size(), 4u);
  EXPECT_EQ(readFile(folder() / "Prism_job_sequence_063_0001.txt"), "2");

  // The guard itself.
  struct Case {
    const char* computer;
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"servis-01", "", "", true},
      {"VORN-7", "", "", false},
      {"xvorn-7", "", "", false},
      {"VORN-7", "", "11.03.2026", true},          // no first day
      {"VORN-7", "01.03.2026", "", false},         // no last day: no window
      {"VORN-7", "12.03.2026", "31.03.2026", false},
      {"VORN-7", "01.03.2026", "10.03.2026", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.computer) + " " + c.from + "-" + c.to);
    ::setenv("COMPUTERNAME", c.computer, 1);
    BookingsJob guard;
    guard.dSend_VornOd = host::ctod(c.from);
    guard.dSend_VornDo = host::ctod(c.to);
    EXPECT_EQ(guard.povolit_odeslani(), c.allowed);
  }
}

TEST_F(BookingsRun, BrandTwentyHasItsOwnFolderNamesAndOperations) {
  insert(host::schema::kBrandSettings020, {{"f_id", 1}, {"p_cislod", "C001"}});
  customer(1001, 10, 2001, 0, at(2026, 3, 9, 8, 0));
  contact(2001, 1001, "Novák", "Jan");
  vehicle(6001, 0, "CORVEL Automobile", "Vento", "XXC0000000000001", "", 1001);
  vehicle(6002, 63, "Bryn Halde", "Fjord", "XXB0000000000002", "", 1001);
  const fs::path work = fs::path(vc().cfn_systemroot()) / "106" / "Prism_job020";
  writeFile(work / "_min.txt", "01.03.2026");
  BookingsJob job;
  ASSERT_EQ(job._create(Value(20)), 1) << job.cErrorMessage;
  EXPECT_EQ(filesIn(work / "XML"), (std::vector<std::string>{"CORVEL_C001_20260310_091500.XML"}));
  const std::string doc = readFile(work / "XML" / "CORVEL_C001_20260310_091500.XML");
  EXPECT_NE(doc.find("DMSVersion=\"\""), std::string::npos);
  EXPECT_NE(doc.find("<Franchise>CORVEL</Franchise>"), std::string::npos);
  EXPECT_NE(doc.find("VIN=\"XXC0000000000001\""), std::string::npos);  // the Corvel only
  EXPECT_EQ(doc.find("XXB0000000000002"), std::string::npos);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].idOper, 2007);
  EXPECT_TRUE(fs::exists(work / "Prism_020.log"));
  EXPECT_EQ(readFile(work / "_last.txt"), "10.03.2026");

  BookingsJob wrong;
  EXPECT_EQ(wrong._create(Value(21)), -2);
  EXPECT_EQ(wrong.cErrorMessage, "Nekorektně předáno ID značky");
  EXPECT_EQ(log().back().idOper, 2006);
}

TEST_F(BookingsRun, WithoutAMainBranchNothingIsWritten) {
  auto& firms = ds().use("system\\sysfma_d", "_fixture", {.select = false});
  for (firms.goTop(); !firms.eof(); firms.skip()) firms.replace("f_hlavni", Value(0));
  ds().close("_fixture");
  consentData();
  BookingsJob job;
  EXPECT_EQ(job._create(Value(63)), -2);
  EXPECT_EQ(job.cErrorMessage, "Žádná z provozoven není označena jako hlavní");
  EXPECT_TRUE(filesIn(xml()).empty());
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].idOper, 6307);
  EXPECT_EQ(log()[0].log.rfind("Žádná z provozoven není označena jako hlavní\r\nVerze: ", 0), 0u);
}

// The scheduled-job program creates the feed through the class factory.
TEST_F(BookingsRun, TheJobProgramRunsTheFeed) {
  registerPrismClasses(*h.classes);
  consentData();
  EXPECT_FALSE(frame::prism_063_job_automat(Value("TEST")));
  EXPECT_FALSE(fs::exists(xml()));
  EXPECT_TRUE(frame::prism_063_job_automat(Value()));
  EXPECT_EQ(filesIn(xml()).size(), 2u);
  EXPECT_EQ(readFile(folder() / "_last.txt"), "10.03.2026");
  EXPECT_TRUE(frame::prism_063_job_automat(Value()));  // not due again today
  EXPECT_EQ(filesIn(xml()).size(), 2u);
}

}  // namespace
