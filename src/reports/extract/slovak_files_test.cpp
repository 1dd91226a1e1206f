// The Slovak path of the base edition (a Slovak installation that creates
// the class itself): the telephone form, the mandatory check with its
// reject lines, the gates of the 50-field records, and the pipe-separated
// UTF-8 files, which keep the records of a file still waiting.
#include <gtest/gtest.h>

#include <functional>

#include "host/testing/temp_root.h"
#include "reports/extract/extract_fixture.h"

using namespace reports::extract;
using namespace reports::extract::testing;
using host::db::Bag;

namespace {

// The expected names carry the dealer's identifier SK00042 as their last part and BH for brand 63;
// the test of the file names below shows both parts changing.
constexpr const char* kService = "CLP-BH-AFTERSALES-SK00042.csv";
constexpr const char* kSales = "CLP-BH-SALES-SK00042.csv";

// Each test arranges a dealership, calls run() once or more and then reads the files and log
// entries left behind. Nothing is kept in a job object between two runs, so a second run() can
// only know what the first one stored.
class SlovakFilesTest : public ExtractFixture {
 protected:
  // The dealership of the golden files in a Slovak installation.
  void slovakDealership() {
    twoBranches();
    slovak();
    slovakDealershipRows();
  }
  // One branch whose job orders of customer 100 make records.
  void oneBranch() {
    // The 631 given here comes back as a field of this branch's records, just before the customer
    // number, as in "|631|100|".
    branch(1, true, "631");
    user(1, 1, "novakova", "Jana Nováková");
    slovak();
    customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Bratislava", "811 02", "SVK");
    // Without a telephone customer 100 would give no record at all, so every test built on this
    // branch depends on this row.
    channel(1001, 30, "+421 905 000 100");
    vehicle(500, 63, "Bryn Halde", "Fjord", "XXB0000000000500", "BA 500AA");
  }
  // Runs brand 63 with a fresh job. The error text is copied because the job ends with this
  // method. A job that is not scheduled gives 0 and leaves the message of an earlier run in place,
  // so a 0 does not always come with a new text.
  int run() {
    extract_020 job;
    if (!job._is_scheduled(Value(63))) return 0;
    const int result = job._create(Value(63));
    message = job.cErrorMessage;
    return result;
  }
  // The reject file is written in code page 1250; it is turned into UTF-8 here so that it can be
  // compared with the literals of this source.
  std::string rejects() { return host::cp::cp1250ToUtf8(readFile(folder() / "FailedRecords_063.TXT")); }

  std::string message;
};

}  // namespace

// The expected form is exactly nine digits or nothing. "+421 905 123 456" holds the digits
// 421905123456, and without the prefix 421 the nine digits 905123456 are left.
TEST(SlovakValues, TelephoneForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Two pairs mark the limits. Ten digits are cut to nine when no prefix stands before them, but
  // after a prefix they give an empty result. "0421 905 123" would leave the nine digits 421905123
  // if just its zero were dropped, yet it must give nothing.
  const Case cases[] = {
      {"905 123 456", "905123456"},            // nine digits with blanks
      {"0905/123 456", "905123456"},           // a leading zero and a slash
      {"+421 905 123 456", "905123456"},       // the Slovak prefix
      {"+420 603 111 222", "603111222"},       // the Czech prefix
      {"00421905123456", "905123456"},         // 00 and the prefix
      {"0421 905 123", ""},                    // a national number that begins with 421 after its zero
      {"421 905 123 456 7", ""},               // a prefix and ten digits
      {"9051234567", "905123456"},             // ten digits without prefix: the first nine
      {"12 34", ""},                           // too short
      {"", ""},
      {"tel.: 905-123-456 (práce)", "905123456"},
  };
  for (const auto& c : cases) EXPECT_EQ(uprav_telefon_sk(c.in), c.out) << c.in;
}

// Compares both files with the golden ones byte for byte. The checks after that repeat single
// properties of the format, so that a failure names the broken rule and not just a difference.
TEST_F(SlovakFilesTest, TwoBranchesWriteOneServiceAndOneSalesFileByteForByte) {
  slovakDealership();
  ASSERT_EQ(run(), 1) << message;
  ASSERT_EQ(outgoingFiles(), (std::vector<std::string>{kService, kSales}));
  for (const std::string name : {kService, kSales}) {
    const std::string bytes = readFile(outgoing() / name);
    EXPECT_EQ(bytes, testdataText(name)) << name;
    // A search backwards from position 0 can only match at the very start, so three bytes of a
    // mark before the header would make it fail.
    EXPECT_NE(bytes.rfind("MANUFACTURER|COUNTRY CODE|", 0), std::string::npos) << name;  // no byte-order mark
    // The line break stands between records and not after the last one. Appending to a waiting
    // file relies on this: it has to write the break first.
    EXPECT_NE(bytes.substr(bytes.size() - 2), "\r\n") << name;
    // 49 separators make 50 fields. A "|" left inside a value would raise the count to 50 and
    // shift the fields after it.
    for (const auto& line : crlfLines(bytes)) EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 49) << line;
  }
  // UTF-8, the second branch's records after the first's, a "|" of a value
  // written as "/".
  const auto service = crlfLines(readFile(outgoing() / kService));
  // One header and two service records from each of the two branches. The check must stop the test
  // on failure, since the lines below index up to 4.
  ASSERT_EQ(service.size(), 5u);
  EXPECT_NE(service[0].find("|SALUTATION|"), std::string::npos);
  EXPECT_NE(service[1].find("|Vážený zákazník|"), std::string::npos);
  EXPECT_EQ(service[1].rfind("Bryn Halde|SK|4||20/04/2022||05/03/2026|631|100|", 0), 0u);
  EXPECT_NE(service[3].find("|632|200|Lesní stavby s.r.o.|"), std::string::npos);
  EXPECT_NE(service[4].find("|Kováč / Servis|Pan|Ján|Kováč||Vážený zákazník|Hlavná 5 / dvor|"), std::string::npos);

  // One reject line per rejected record, in the host's code page.
  EXPECT_EQ(rejects(),
            "10.03.2026 09:15:00     AFTERSALES  z_id: 400,           VIN: XXB0000000000500 ,  nevyplněn údaj: "
            "JAKÝKOLI TELEFON\r\n"
            "10.03.2026 09:15:00     AFTERSALES  z_id: 410,           VIN: XXB0000000000501 ,  nevyplněn údaj: "
            "ADDRESS 5\r\n");
  // Checks the raw bytes, which rejects() hides by converting: EC is "ě" and FA is "ú" in code
  // page 1250. The literal is split before "daj" because "d" and "a" are hexadecimal digits and
  // would be read as part of the escape.
  EXPECT_NE(readFile(folder() / "FailedRecords_063.TXT").find("nevypln\xECn \xFA" "daj"), std::string::npos);

  const auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  // One entry for each branch with that branch's own counts, 2 and 1, although both branches share
  // the files. The file name in the entry is that of the sales file.
  EXPECT_EQ(entries[0].log, std::string("OK - export proběhl, obsahuje 2 zakázek a 1 prodejů.\r\n") + kSales);
  EXPECT_EQ(entries[1].log, std::string("OK - export proběhl, obsahuje 2 zakázek a 1 prodejů.\r\n") + kSales);
  // The run of 10 March covers the days up to the 9th. What is invoiced on the day of the run is
  // left for the next one, which the following test uses.
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
}

TEST_F(SlovakFilesTest, ARunWhileTheFilesStillWaitAppendsItsRecordsToThem) {
  slovakDealership();
  ASSERT_EQ(run(), 1) << message;
  const std::string service = readFile(outgoing() / kService), sales = readFile(outgoing() / kSales);

  // The files were not sent; the next day brings the job order invoiced
  // on the 10th and a warranty one, and no sale.
  clock->set(DateTime::of(day(2026, 3, 11), 9, 15, 0));
  // Type 2 is the warranty job order. It is dated the 10th, so the run of the 11th is the first
  // that may take it.
  jobOrder("SA000111", 2, 100, 500, day(2026, 3, 10), 1, "500.00");
  ASSERT_EQ(run(), 1) << message;
  ASSERT_EQ(outgoingFiles(), (std::vector<std::string>{kService, kSales}));
  const std::string now = readFile(outgoing() / kService);
  // The old file must be an exact prefix of the new one, followed by the line break it lacked. The
  // two bytes skipped below are that break, and exactly two added lines prove that no second
  // header was written.
  ASSERT_EQ(now.rfind(service + "\r\n", 0), 0u);  // the waiting records stay, the header once
  const auto added = crlfLines(now.substr(service.size() + 2));
  ASSERT_EQ(added.size(), 2u);
  // The two added records differ in their third field, 4 and 2, so these checks also fix their
  // order.
  EXPECT_EQ(added[0].rfind("Bryn Halde|SK|4||20/04/2022||10/03/2026|631|100|", 0), 0u);
  EXPECT_EQ(added[1].rfind("Bryn Halde|SK|2||20/04/2022||10/03/2026|631|100|", 0), 0u);
  EXPECT_EQ(readFile(outgoing() / kSales), sales);  // no sale: the waiting file as it was
  // The first run left entries 0 and 1, one for each branch, so index 2 is the first branch's
  // entry of the second run.
  EXPECT_EQ(log()[2].log, std::string("OK - export proběhl, obsahuje 2 zakázek a 0 prodejů.\r\n") + kSales);
}

// Calls the check directly, without a whole run. The job is therefore prepared by hand: scheduled,
// its export order opened, then given the customer and the vehicle whose z_id and VIN go into the
// reject line.
TEST_F(SlovakFilesTest, MandatoryCheckAndItsRejectLines) {
  oneBranch();
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  ASSERT_TRUE(job.open_data_export_order()) << job.cErrorMessage;
  job.oZakaznik = std::make_shared<host::CustomerCard>();
  job.oZakaznik->set("z_id", Value(100));
  job.oVozidlo = Bag::make();
  // Keeps the fields in the order of the list, which matters because the check reports the first
  // missing field in record order.
  auto record = [](std::initializer_list<std::pair<const char*, const char*>> fields) {
    ExtractRecord r;
    for (const auto& [name, value] : fields) AddField(r, name, Value(value));
    return r;
  };
  // Only the first pair spells out its type; the element type of the list is deduced from it. The
  // empty home number beside a filled mobile one shows that one telephone is enough.
  const auto full = {std::pair{"MANUFACTURER", "Bryn Halde"},
                     {"SALES / SERVICE EVENT DATE", "05/03/2026"},
                     {"SURNAME FIELD 1", "Hora"},
                     {"ADDRESS 5", "Bratislava"},
                     {"HOME TELEPHONE NUMBER", ""},
                     {"MOBILE TELEPHONE NUMBER", "905000100"}};
  struct Case {
    const char* what;
    ExtractRecord record;
    const char* agenda;
    const char* vin;
    bool accepted;
    const char* line;  // the reject line after its time stamp and five blanks
  };
  // Only fields present in the record are checked: the second one has no surname and is still
  // accepted. The reject lines have fixed widths: the agenda takes 12 characters, and the VIN with
  // its comma 20. "XXB1," is filled up with 15 blanks, while the VIN of 23 characters is cut to 20
  // and loses its comma.
  const Case cases[] = {
      {"every mandatory field and a telephone", record(full), "AFTERSALES", "XXB0000000000500 ", true, nullptr},
      {"an optional field may be empty",
       record({{"MANUFACTURER", "Bryn Halde"}, {"EMAIL ADDRESS 2", ""}, {"BUSINESS TELEPHONE NUMBER", "905000100"}}),
       "SALES", "", true, nullptr},
      {"the first missing mandatory field in record order",
       record({{"MANUFACTURER", "Bryn Halde"}, {"SURNAME FIELD 1", " "}, {"ADDRESS 5", ""}, {"MOBILE TELEPHONE NUMBER", ""}}),
       "SALES", "XXB0000000000500 ", false,
       "SALES       z_id: 100,           VIN: XXB0000000000500 ,  nevyplněn údaj: SURNAME FIELD 1"},
      {"names compared without blanks and case",
       record({{"manufacturer", "Bryn Halde"}, {"Sales/Service  Event Date", ""}}), "AFTERSALES", "XXB1", false,
       "AFTERSALES  z_id: 100,           VIN: XXB1,               nevyplněn údaj: Sales/Service  Event Date"},
      {"no telephone left after the mandatory fields",
       record({{"MANUFACTURER", "Bryn Halde"}, {"HOME TELEPHONE NUMBER", ""}, {"MOBILE TELEPHONE NUMBER", ""}}),
       "AFTERSALES", "XXBVIN00000000000012345", false,
       "AFTERSALES  z_id: 100,           VIN: XXBVIN00000000000012nevyplněn údaj: JAKÝKOLI TELEFON"},
  };
  for (const auto& c : cases) {
    // Lines are appended to this file, so a line left by the case before would spoil the
    // comparison of the whole content.
    fs::remove(folder() / "FailedRecords_063.TXT");
    job.oVozidlo->set("v_vin", c.vin);
    EXPECT_EQ(job.mandatoryCheck(c.record, c.agenda),
              c.accepted ? extract_020::Mandatory::Accepted : extract_020::Mandatory::Rejected)
        << c.what;
    EXPECT_EQ(job.check_mandatory(c.record, c.agenda), c.accepted) << c.what;
    // An accepted case has no expected line, and its null pointer must not reach the string built
    // below.
    if (c.accepted) {
      EXPECT_FALSE(fs::exists(folder() / "FailedRecords_063.TXT")) << c.what;
      continue;
    }
    // The two calls wrote the line twice.
    const std::string line = std::string("10.03.2026 09:15:00     ") + c.line + "\r\n";
    EXPECT_EQ(rejects(), line + line) << c.what;
  }
  // A rejected record is a normal outcome and sets no error text; only a reject file that cannot
  // be written does, as checked next.
  EXPECT_TRUE(job.cErrorMessage.empty()) << job.cErrorMessage;

  // A reject file that cannot be written: neither accepted nor rejected.
  fs::remove(folder() / "FailedRecords_063.TXT");
  // A folder under the file's name makes the writing fail. The file of the last case has to go
  // first, or the folder could not be created.
  fs::create_directories(folder() / "FailedRecords_063.TXT");
  EXPECT_EQ(job.mandatoryCheck(record({{"MANUFACTURER", ""}}), "SALES"), extract_020::Mandatory::Failed);
  EXPECT_NE(job.cErrorMessage.find("Záznam SALES zákazníka 100 bez údaje MANUFACTURER se nepodařilo zapsat do "
                                   "souboru odmítnutých záznamů"),
            std::string::npos)
      << job.cErrorMessage;
}

// Each case arranges one event on a fresh branch and checks the log entry, the number of lines in
// the service file and whether the last-run day moved on. None of these gates may write a reject
// line.
TEST_F(SlovakFilesTest, WhichEventsGiveARecord) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int result;                 // of the branch's entry
    const char* text;           // its start
    std::size_t serviceLines;   // of the service file; 0: none written
    const char* note = nullptr;  // the start of the run's first entry, before the branch's
  };
  // Another program holds the consent records for itself: a consent query fails.
  int other = 0;
  // The session number is captured by reference because the loop assigns a new one for each case
  // after SetUp, before this is called.
  auto lockConsents = [&] { h.engine->session(other).use(host::schema::kConsents, "zamek", {.exclusive = true}); };
  const Case cases[] = {
      {"a service job order", [&] { jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1); }, 1,
       "OK - export proběhl, obsahuje 1 zakázek a 0 prodejů.", 2},
      {"an internal job order: no record", [&] { jobOrder("SA000001", 3, 100, 500, day(2026, 3, 5), 1); }, 1,
       "OK - export proběhl, obsahuje 0 zakázek a 0 prodejů.", 0},
      {"an internal job order still asks for the consent, and a failed query fails the branch",
       [&] {
         // The lock shows whether the consent was asked for: here the branch fails, so the query
         // ran even though no record comes of it. The next case holds the same lock and succeeds,
         // so there the query was not made.
         jobOrder("SA000001", 3, 100, 500, day(2026, 3, 5), 1);
         lockConsents();
       },
       0, "Nepodařilo se načíst souhlasy GDPR: ", 0},
      {"a customer without any telephone: no record and no consent query",
       [&] {
         // This customer gets no channel row at all, which ends in silence. A number that is
         // present but unusable leads to a reject line instead, as with customer 300 in the last
         // test.
         customer(200, 10, "3", "Lesná", "Eva", 2, "", "Polná 7", "Trnava", "917 01", "SVK");
         jobOrder("SA000001", 1, 200, 500, day(2026, 3, 5), 1);
         lockConsents();
       },
       1, "OK - export proběhl, obsahuje 0 zakázek a 0 prodejů.", 0},
      {"no dealer's identifier for the file names",
       [&] {
         settings("cNoEmailSK = bez-emailu@example.sk\n");
         jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
       },
       0, "Identifikátor dealera cDealerSK pro názvy souborů v souboru nastavení ", 0},
      {"a dealer's identifier of characters no file name holds",
       [&] {
         // Characters not allowed in file names are dropped from the identifier. Here nothing
         // remains, and that counts as a missing identifier.
         settings("cDealerSK = /:?*\ncNoEmailSK = bez-emailu@example.sk\n");
         jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
       },
       0, "Identifikátor dealera cDealerSK", 0},
      {"no placeholder e-mail address: the run says so",
       [&] {
         settings("cDealerSK = SK00042\n");
         jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
       },
       1, "OK - export proběhl, obsahuje 1 zakázek a 0 prodejů.", 2, "V souboru nastavení "},
      {"no settings file",
       [&] {
         fs::remove(settingsFile());
         jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
       },
       0, "Identifikátor dealera cDealerSK pro názvy souborů nelze načíst: soubor nastavení ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One test has one fixture for all its cases, so it is torn down and set up by hand to give
    // each case an empty database and folder.
    TearDown();
    SetUp();
    other = h.engine->createSession();
    oneBranch();
    c.arrange();
    // The run gives 1 even where the branch fails; the failure shows only in the result and text
    // of the branch's log entry.
    ASSERT_EQ(run(), 1) << message;
    h.engine->releaseSession(other);
    const auto entries = log();
    ASSERT_EQ(entries.size(), c.note ? 2u : 1u);
    if (c.note) {
      EXPECT_EQ(entries[0].log.rfind(c.note, 0), 0u) << entries[0].log;
      EXPECT_NE(entries[0].log.find(" chybí cNoEmailSK: "), std::string::npos) << entries[0].log;
      // EMAIL ADDRESS 1 after the registration number stays empty.
      EXPECT_NE(readFile(outgoing() / kService).find("|BA 500AA||||"), std::string::npos);
    }
    EXPECT_EQ(entries.back().result, c.result);
    EXPECT_EQ(entries.back().log.rfind(c.text, 0), 0u) << entries.back().log;
    EXPECT_EQ(fs::exists(outgoing() / kService) ? crlfLines(readFile(outgoing() / kService)).size() : 0u,
              c.serviceLines);
    EXPECT_FALSE(fs::exists(folder() / "FailedRecords_063.TXT"));
    // The last-run day reaches the 9th exactly when the branch succeeded, also with no records.
    // After a failure it must stay behind, or the events of those days would be lost.
    EXPECT_EQ(lastRunOf() == day(2026, 3, 9), c.result == 1);
  }
}

TEST_F(SlovakFilesTest, TheDealersIdentifierAndTheBrandNameTheFiles) {
  struct Case {
    int brand;
    const char* setting;
    const char* service;
    const char* sales;
  };
  // "SK/00:42" loses the slash and the colon and becomes SK0042. " Q 77 " loses its outer blanks
  // but keeps the one inside. Brand 63 gives BH in the name and brand 20 gives Q.
  const Case cases[] = {
      {63, "SK/00:42", "CLP-BH-AFTERSALES-SK0042.csv", "CLP-BH-SALES-SK0042.csv"},
      {20, " Q 77 ", "CLP-Q-AFTERSALES-Q 77.csv", "CLP-Q-SALES-Q 77.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    TearDown();
    SetUp();
    const char* table = c.brand == 20 ? host::schema::kBrandSettings020 : host::schema::kBrandSettings063;
    branch(1, true, "631", table);
    slovak();
    settings(std::string("cDealerSK = ") + c.setting + "\n");
    const fs::path work = fs::path(vc().cfn_systemroot()) / "106" / ("Extract_0" + std::to_string(c.brand));
    writeFile(work / ("Extract_0" + std::to_string(c.brand) + "_min.txt"), host::dtoc(day(2026, 3, 1)));
    // Brand 20 has a settings file of its own in its own work folder, so the text just written is
    // copied there.
    if (c.brand == 20) fs::copy_file(settingsFile(), work / "Extract_020_cfg.txt");
    customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Bratislava", "811 02", "SVK");
    channel(1001, 30, "905 000 100");
    vehicle(500, c.brand, "", "Fjord", "VIN500", "BA 500AA");
    jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 0);
    store(11, 1, c.brand);
    carRecord(7001, 8001, 11, 100, 500, 0, "Fjord", "VIN8001", "1000.00");
    document(9001, 8001, 7001, "FA", day(2026, 3, 4), 11, "PF1");
    // run() is tied to brand 63, so the job is driven directly here.
    extract_020 job;
    ASSERT_TRUE(job._is_scheduled(Value(c.brand)));
    ASSERT_EQ(job._create(Value(c.brand)), 1) << job.cErrorMessage;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work / "CSV"))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    // A directory is listed in no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{c.service, c.sales}));
    EXPECT_EQ(job.cXMLFileName, c.sales);
  }
}

// The first run leaves two good files waiting. The second one is made to fail after new events
// have come in, and neither file may then hold any part of the failed branch's records.
TEST_F(SlovakFilesTest, AFailedBranchLeavesTheWaitingFilesAsTheyWere) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* text;
  };
  const Case cases[] = {
      {"the reject file cannot be written",
       [&] { fs::create_directories(folder() / "FailedRecords_063.TXT"); },
       "Záznam AFTERSALES zákazníka 300 bez údaje JAKÝKOLI TELEFON se nepodařilo zapsat do souboru odmítnutých "
       "záznamů"},
      {"the branch's last-run file cannot be written",
       [&] {
         // The first run has already written this file, so it must be removed before a folder can
         // take its name. The reject file above needs no removal, as the first run rejected
         // nothing.
         fs::remove(folder() / "Extract_063_last_0001.txt");
         fs::create_directories(folder() / "Extract_063_last_0001.txt");
       },
       "Došlo ke konfliktu:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    oneBranch();
    jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
    store(11, 1, 63);
    carRecord(7001, 8001, 11, 100, 500, 1, "Fjord", "VIN8001", "1000.00");
    document(9001, 8001, 7001, "FA", day(2026, 3, 4), 11, "PF1");
    ASSERT_EQ(run(), 1) << message;
    const std::string service = readFile(outgoing() / kService), sales = readFile(outgoing() / kSales);

    // The next day, unsent: a record and a rejected one of the same branch.
    clock->set(DateTime::of(day(2026, 3, 11), 9, 15, 0));
    // A good record comes along with the bad one, so the test would notice if it had been left in
    // the waiting file.
    jobOrder("SA000002", 1, 100, 500, day(2026, 3, 10), 1);
    customer(300, 10, "3", "Dub", "Karel", 1, "", "Krátka 3", "Senec", "903 01", "SVK");
    // Three digits cannot make the nine of a telephone, so the record is rejected for "JAKÝKOLI
    // TELEFON" and the reject file has to be written.
    channel(3001, 30, "123");
    jobOrder("SA000003", 1, 300, 500, day(2026, 3, 10), 1);
    c.spoil();
    ASSERT_EQ(run(), 1) << message;
    EXPECT_EQ(readFile(outgoing() / kService), service);
    EXPECT_EQ(readFile(outgoing() / kSales), sales);
    // No third file, such as a half-written copy, may be left beside the two.
    EXPECT_EQ(outgoingFiles().size(), 2u);
    const auto entries = log();
    EXPECT_EQ(entries.back().result, 0);
    EXPECT_NE(entries.back().log.find(c.text), std::string::npos) << entries.back().log;
    // The day is tried again.
    EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
  }
}
