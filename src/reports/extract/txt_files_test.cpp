// The Slovak text edition's run: its two text files per brand and day (the
// golden files of two branches), the values in which its records differ
// from the base edition's, its reject lines, the files a retry on the same
// day appends to, the operation-log entries and support-log rows of its
// branches and entries, and the job program that creates it.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "host/session/app_object.h"
#include "reports/extract/txt_fixture.h"

using namespace reports::extract::testing;
using reports::extract::txt::extract_020;

namespace {

std::string golden(const std::string& name) { return testdataText("txt/" + name); }

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
    parts.push_back(line.substr(start, bar - start));
  parts.push_back(line.substr(start));
  return parts;
}

// The records of a pipe-separated file: each a map of field name to value.
std::vector<std::map<std::string, std::string>> recordsOf(const std::string& text) {
  const auto lines = crlfLines(text);
  std::vector<std::map<std::string, std::string>> records;
  if (lines.empty()) return records;
  const auto names = split(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto values = split(lines[i]);
    std::map<std::string, std::string> r;
    for (std::size_t f = 0; f < names.size() && f < values.size(); ++f) r[names[f]] = values[f];
    records.push_back(std::move(r));
  }
  return records;
}

class TxtFilesTest : public TxtFixture {
 protected:
  // One branch with a private customer 100 and a firm 200, each with a
  // service job order and customer 100 with a sold car.
  void oneBranch() {
    branch(1, true, "631");
    user(1, 1, "novakova", "Jana Nováková");
    slovakText();
    customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Bratislava", "811 02", "SVK");
    channel(1001, 30, "+421 905 000 100");
    customer(200, 20, "1", "Lesná", "Eva", 2, "Lesné stavby s.r.o.", "Polná 7", "Trnava", "917 01", "SVK");
    channel(2001, 10, "033 123 4567");
    vehicle(500, 63, "Bryn Halde", "Fjord", "XXB0000000000500", "BA 500AA");
    jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
    jobOrder("SA000002", 2, 200, 500, day(2026, 3, 6), 1);
    store(11, 1, 63);
    carRecord(7001, 8001, 11, 100, 500, 1, "Fjord", "XXBNEW0000008001", "1000.00");
    document(9001, 8001, 7001, "FA", day(2026, 3, 4), 11, "PF1");
  }
  // The run as the job program makes it, on the object given.
  int run(extract_020& job) {
    if (!job._is_scheduled(Value(63))) return 0;
    const int result = job._create(Value(63));
    message = job.cErrorMessage;
    return result;
  }
  int run() {
    extract_020 job;
    return run(job);
  }
  std::string rejects() { return host::cp::cp1250ToUtf8(readFile(folder() / "FailedRecords_063.TXT")); }

  std::string message;
};

}  // namespace

TEST_F(TxtFilesTest, TwoBranchesWriteOneServiceAndOneSalesFileByteForByteWithTheirEntries) {
  slovakDealership();
  ASSERT_EQ(run(), 1) << message;
  ASSERT_EQ(outgoingFiles(), (std::vector<std::string>{kSales, kService}));
  for (const std::string name : {kService, kSales}) {
    const std::string bytes = readFile(outgoing() / name);
    EXPECT_EQ(bytes, golden(name)) << name;
    EXPECT_EQ(bytes.rfind("MANUFACTURER|COUNTRY CODE|", 0), 0u) << name;  // no byte-order mark
    EXPECT_NE(bytes.substr(bytes.size() - 2), "\r\n") << name;
    for (const auto& line : crlfLines(bytes)) EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 49) << line;
  }
  // The second branch's records follow the first's under one header line.
  const auto service = recordsOf(readFile(outgoing() / kService));
  ASSERT_EQ(service.size(), 4u);
  std::vector<std::string> dealers;
  for (const auto& r : service) dealers.push_back(r.at("DEALER CODE"));
  EXPECT_EQ(dealers, (std::vector<std::string>{"631", "631", "632", "632"}));

  // Rejected records name the brand-20 module, which this installation
  // lacks: its version is empty.
  const std::string version = "          Verze modulu _020.exe: \r\n";
  EXPECT_EQ(rejects(),
            "10.03.2026 09:15:00     AFTERSALES  z_id: 400,           VIN: XXB0000000000500 ,  nevyplněn údaj: "
            "JAKÝKOLI TELEFON" + version +
            "10.03.2026 09:15:00     AFTERSALES  z_id: 410,           VIN: XXB0000000000501 ,  nevyplněn údaj: "
            "ADDRESS 5" + version);

  // Per branch two entries and then two rows, each naming its file.
  const std::string s = kService, l = kSales;
  const std::vector<std::string> branchEntries = {
      "6305 1 OK - SERVICE export proběhl, obsahuje 2 zakázek.\r\n" + s,
      "6305 1 OK - SALES export proběhl, obsahuje 1 prodejů. \r\n" + l};
  std::vector<std::string> entries = branchEntries;
  entries.insert(entries.end(), branchEntries.begin(), branchEntries.end());
  EXPECT_EQ(entriesFrom(0), entries);
  const std::vector<std::string> branchRows = {"1 " + s + "|OK - SERVICE export proběhl, obsahuje 2 zakázek.",
                                               "1 " + l + "|OK - SALES export proběhl, obsahuje 1 prodejů."};
  std::vector<std::string> rows = branchRows;
  rows.insert(rows.end(), branchRows.begin(), branchRows.end());
  EXPECT_EQ(supportFrom(0), rows);
  for (const auto& r : supportRows()) {
    EXPECT_EQ(r.kind, "EX");
    EXPECT_EQ(r.brand, 63);
  }
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
  EXPECT_EQ(lastRunOf(1), day(2026, 3, 9));
  EXPECT_EQ(lastRunOf(2), day(2026, 3, 9));
}

TEST_F(TxtFilesTest, TheEditionsOwnValues) {
  struct Case {
    const char* what;
    std::function<void(extract_020&)> arrange;
    std::vector<std::pair<const char*, std::string>> fields;  // of the private customer's service record
  };
  const Case cases[] = {
      {"as the object starts", [](extract_020&) {},
       {{"COUNTRY CODE", "SK"},
        {"COMPANY NAME", "Private person"},
        {"COMPLETE SUPPRESSION", "No"},
        {"SUPPRESSION - EMAIL", "No"},
        {"SUPPRESSION - PHONE", "No"},
        {"SUPPRESSION - MAIL", "No"},
        {"EMAIL ADDRESS 1", "bez-emailu@example.sk"}}},
      {"suppression from the consent, of any brand's party",
       [&](extract_020& job) {
         job.cSuppressionSK = "";
         insert(host::schema::kConsents,
                {{"ou_id", ++ids}, {"zk_id", 1001}, {"spou_id", 7}, {"ou_value", 1.0}, {"ou_flags", 1 + 8}});
       },
       {{"COMPLETE SUPPRESSION", "No"},
        {"SUPPRESSION - EMAIL", "Yes"},
        {"SUPPRESSION - PHONE", "No"},
        {"SUPPRESSION - MAIL", "No"}}},
      {"suppression from the consent, none given", [](extract_020& job) { job.cSuppressionSK = ""; },
       {{"COMPLETE SUPPRESSION", "Yes"},
        {"SUPPRESSION - EMAIL", "Yes"},
        {"SUPPRESSION - PHONE", "Yes"},
        {"SUPPRESSION - MAIL", "Yes"}}},
      {"another value set on the object", [](extract_020& job) { job.cSuppressionSK = "Yes"; },
       {{"COMPLETE SUPPRESSION", "Yes"}, {"SUPPRESSION - MAIL", "Yes"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    oneBranch();
    // A party of brand 63 alone: a consent query for brand 20 would not see
    // what is given to it.
    insert("zakaznik\\gdpr\\ge_spou", {{"spou_id", 7}, {"sp_flags", 0}, {"znac_id", 63}});
    extract_020 job;
    c.arrange(job);
    ASSERT_EQ(run(job), 1) << message;
    const auto service = recordsOf(readFile(outgoing() / kService));
    ASSERT_EQ(service.size(), 2u);
    for (const auto& [name, value] : c.fields) EXPECT_EQ(service[0].at(name), value) << name;
    // The firm keeps its name.
    EXPECT_EQ(service[1].at("COMPANY NAME"), "Lesné stavby s.r.o.");
    const auto sales = recordsOf(readFile(outgoing() / kSales));
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0].at("COMPANY NAME"), "Private person");
    EXPECT_EQ(sales[0].at("COMPLETE SUPPRESSION"), service[0].at("COMPLETE SUPPRESSION"));
  }
}

TEST_F(TxtFilesTest, TheNamesCarryTheBrandTheComputersDayAndThePostfix) {
  struct Case {
    int brand;
    const char* postfix;            // the setting
    DateTime clockAt;               // the computer's clock
    std::int64_t serverAhead;       // seconds
    const char* service;
    const char* sales;
    Date exported;                  // the last day exported (server's yesterday)
  };
  const Case cases[] = {
      {63, " 63104 ", DateTime::of(day(2026, 3, 10), 9, 15, 0), 0,
       "GSL_Service_ViraviveVazavazev_BrynHalde_SK_20260310_63104.txt",
       "GSL_Sales_ViraviveVazavazev_BrynHalde_SK_20260310_63104.txt", day(2026, 3, 9)},
      {20, "20/077", DateTime::of(day(2026, 3, 10), 9, 15, 0), 0,
       "GSL_Service_ViraviveVazavazev_Corvel_SK_20260310_20077.txt",
       "GSL_Sales_ViraviveVazavazev_Corvel_SK_20260310_20077.txt", day(2026, 3, 9)},
      // The server is past midnight already: the files keep the computer's day.
      {63, "63104", DateTime::of(day(2026, 3, 10), 23, 50, 0), 1200,
       "GSL_Service_ViraviveVazavazev_BrynHalde_SK_20260310_63104.txt",
       "GSL_Sales_ViraviveVazavazev_BrynHalde_SK_20260310_63104.txt", day(2026, 3, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    TearDown();
    SetUp();
    clock->set(c.clockAt);
    h.goApp->setServerMachineSeconds(c.serverAhead);
    const char* table = c.brand == 20 ? host::schema::kBrandSettings020 : host::schema::kBrandSettings063;
    branch(1, true, "631", table);
    slovakText(std::string("cDealerPostfix = ") + c.postfix + "\n");  // a later line of a key wins
    const std::string brand = "0" + std::to_string(c.brand);
    const fs::path work = fs::path(vc().cfn_systemroot()) / "106" / ("Extract_" + brand);
    writeFile(work / ("Extract_" + brand + "_min.txt"), host::dtoc(day(2026, 3, 1)));
    if (c.brand == 20) fs::copy_file(settingsFile(), work / "Extract_020_cfg.txt");
    customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Bratislava", "811 02", "SVK");
    channel(1001, 30, "905 000 100");
    vehicle(500, c.brand, "", "Fjord", "VIN500", "BA 500AA");
    jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 0);
    extract_020 job;
    ASSERT_TRUE(job._is_scheduled(Value(c.brand)));
    ASSERT_EQ(job._create(Value(c.brand)), 1) << job.cErrorMessage;
    // Both named, only the one with records written.
    EXPECT_EQ(job.cXMLFileNameService, c.service);
    EXPECT_EQ(job.cXMLFileNameSales, c.sales);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work / "CSV"))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{c.service});
    EXPECT_EQ(host::ctod(readFile(work / ("Extract_" + brand + "_last.txt"))), c.exported);
    const int create = c.brand == 20 ? 2001 : 6305;
    EXPECT_EQ(entriesFrom(0), (std::vector<std::string>{
                                  std::to_string(create) + " 1 OK - SERVICE export proběhl, obsahuje 1 zakázek.\r\n" +
                                      c.service,
                                  std::to_string(create) + " 1 OK - SALES export proběhl, obsahuje 0 prodejů. \r\n" +
                                      c.sales}));
    // The delivery of the same object goes under the brand's sending id;
    // without an endpoint the file waits.
    ASSERT_TRUE(fs::is_directory(work / "FConf"));
    ASSERT_EQ(job._send_ftp(Value(c.brand)), 1) << job.cErrorMessage;
    const int send = c.brand == 20 ? 2002 : 6306;
    const auto sent = entriesFrom(2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind(std::to_string(send) + " 0 !!! TXT se nepodařilo odeslat na SFTP\r\n", 0), 0u) << sent[0];
    EXPECT_EQ(sent[1].rfind(std::to_string(send) + " 0 ", 0), 0u) << sent[1];
    EXPECT_TRUE(fs::exists(work / "CSV" / c.service));
    for (const auto& r : supportRows()) EXPECT_EQ(r.brand, c.brand);
  }
}

TEST_F(TxtFilesTest, ARetryOnTheSameDayKeepsTheWaitingRecordsAndAddsItsOwn) {
  slovakDealership();
  // A job order of branch 2 whose customer the host does not know yet.
  jobOrder("SB000205", 1, 430, 501, day(2026, 3, 8), 2);
  ASSERT_EQ(run(), 1) << message;
  EXPECT_EQ(lastRunOf(1), day(2026, 3, 9));
  EXPECT_EQ(lastRunOf(2), Date());
  EXPECT_EQ(lastRunOf(), Date());
  const std::string service = readFile(outgoing() / kService), sales = readFile(outgoing() / kSales);
  ASSERT_EQ(recordsOf(service).size(), 2u);  // branch 1's alone
  ASSERT_EQ(recordsOf(sales).size(), 1u);
  auto entries = entriesFrom(2);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].rfind("6305 0 Došlo ke konfliktu:\r\n\r\n", 0), 0u) << entries[0];
  EXPECT_NE(entries[0].find("Zákazník 430 zakázky SB000205 nebyl nalezen"), std::string::npos) << entries[0];
  auto rows = supportFrom(2);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "0 |!!! TXT se nepodařilo vytvořit\r\n" + entries[0].substr(7));

  // The customer is there now; the same day's retry takes branch 2 alone
  // and adds its records to the files still waiting.
  customer(430, 10, "3", "Nový", "Adam", 1, "", "Krátka 9", "Senec", "903 01", "SVK");
  channel(4301, 30, "0905 222 333");
  ASSERT_EQ(run(), 1) << message;
  const std::string now = readFile(outgoing() / kService);
  ASSERT_EQ(now.rfind(service + "\r\n", 0), 0u);
  const auto all = recordsOf(now);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[4].at("CUSTOMER UNIQUE ID"), "430");
  const std::string nowSales = readFile(outgoing() / kSales);
  EXPECT_EQ(nowSales, golden(kSales));  // the waiting sales and branch 2's, one header
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
  EXPECT_EQ(entriesFrom(3), (std::vector<std::string>{
                                "6305 1 OK - SERVICE export proběhl, obsahuje 3 zakázek.\r\n" + std::string(kService),
                                "6305 1 OK - SALES export proběhl, obsahuje 1 prodejů. \r\n" + std::string(kSales)}));

  // A file that was delivered meanwhile is not written again: a retry
  // after it starts a file of its own under the same name.
  TearDown();
  SetUp();
  slovakDealership();
  jobOrder("SB000205", 1, 430, 501, day(2026, 3, 8), 2);
  ASSERT_EQ(run(), 1) << message;
  fs::create_directories(outgoing() / "Archiv");
  for (const char* name : {kService, kSales}) fs::rename(outgoing() / name, outgoing() / "Archiv" / name);
  customer(430, 10, "3", "Nový", "Adam", 1, "", "Krátka 9", "Senec", "903 01", "SVK");
  channel(4301, 30, "0905 222 333");
  ASSERT_EQ(run(), 1) << message;
  const auto fresh = recordsOf(readFile(outgoing() / kService));
  ASSERT_EQ(fresh.size(), 3u);
  for (const auto& r : fresh) EXPECT_EQ(r.at("DEALER CODE"), "632");
  EXPECT_EQ(recordsOf(readFile(outgoing() / kSales)).size(), 1u);
}

TEST_F(TxtFilesTest, TheEndpointComesFromItsFilesElseFromTheSettings) {
  struct Case {
    const char* what;
    const char* settings;
    std::map<std::string, std::string> files;
    const char *address, *user, *password, *directory;
  };
  const std::string defaults = "cSFTPAdress = sftp.example.sk\ncSFTPUser = dealer63\n";
  const Case cases[] = {
      {"nothing set", "", {}, "", "", "", "/"},
      {"the settings alone", defaults.c_str(), {}, "sftp.example.sk", "dealer63", "", "/"},
      {"files with blanks and line ends around their values", defaults.c_str(),
       {{"fconf.txt", " 10.0.0.5:2222 \r\n"},
        {"uconf.txt", "\xEF\xBB\xBFservis\n"},
        {"pconf.txt", "  tajne  heslo 1\t\r\n"},
        {"dconf.txt", "/in/bulk\r\n"}},
       "10.0.0.5:2222", "servis", "tajne  heslo 1", "/in/bulk"},
      {"files of blanks leave what was there", defaults.c_str(),
       {{"fconf.txt", " \r\n"}, {"uconf.txt", ""}, {"pconf.txt", "   "}, {"dconf.txt", "\t\r\n"}},
       "sftp.example.sk", "dealer63", "", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    slovakText(c.settings);
    for (const auto& [name, text] : c.files) writeFile(fconf() / name, text);
    extract_020 job;
    job._is_scheduled(Value(63));
    EXPECT_TRUE(job.lProbehlTestParametruBeforeOpenData);
    EXPECT_EQ(job.cSFTPAdress, c.address);
    EXPECT_EQ(job.cSFTPUser, c.user);
    EXPECT_EQ(job.cSFTPPwd, c.password);
    EXPECT_EQ(job.cSFTPRemonteDirectory, c.directory);
  }

  // A password file that others may read becomes its owner's alone, and the
  // run's first entry says so without the password.
  TearDown();
  SetUp();
  oneBranch();
  writeFile(fconf() / "pconf.txt", "tajne heslo");
  fs::permissions(fconf() / "pconf.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::others_read);
  ASSERT_EQ(run(), 1) << message;
  EXPECT_EQ(fs::status(fconf() / "pconf.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const auto entries = log();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].log, "Soubor s heslem " + (fconf() / "pconf.txt").string() +
                                " mohli číst i jiní uživatelé než jeho vlastník; jeho práva byla omezena na vlastníka.");
  for (const auto& e : entries) EXPECT_EQ(e.log.find("tajne heslo"), std::string::npos) << e.log;

  // A password file that is a link: what it names keeps its rights, and
  // the run says that they cannot be narrowed.
  TearDown();
  SetUp();
  oneBranch();
  const fs::path target = folder() / "heslo.txt";
  writeFile(target, "tajne heslo");
  const auto shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(target, shared);
  fs::create_directories(fconf());
  fs::create_symlink(target, fconf() / "pconf.txt");
  extract_020 linked;
  ASSERT_EQ(run(linked), 1) << message;
  EXPECT_EQ(linked.cSFTPPwd, "tajne heslo");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, shared);
  ASSERT_FALSE(log().empty());
  EXPECT_EQ(log()[0].log, "Soubor s heslem " + (fconf() / "pconf.txt").string() +
                              " mohou číst i jiní uživatelé než jeho vlastník a jeho práva nelze omezit (je to odkaz "
                              "na jiný soubor); nastavte mu práva pouze pro vlastníka (chmod 600).");
}

TEST_F(TxtFilesTest, FailedBranchesAndEntriesEachWriteOneRowWithTheirOwnText) {
  // Both branches fail, each on a customer the host does not know.
  slovakDealership();
  jobOrder("SA000109", 1, 430, 500, day(2026, 3, 6), 1);
  jobOrder("SB000205", 1, 440, 501, day(2026, 3, 8), 2);
  ASSERT_EQ(run(), 1) << message;
  const auto entries = entriesFrom(0);
  const auto rows = supportFrom(0);
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_EQ(rows.size(), 2u);
  const char* customers[] = {"Zákazník 430 ", "Zákazník 440 "};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(entries[i].rfind("6305 0 Došlo ke konfliktu:\r\n\r\n", 0), 0u) << entries[i];
    EXPECT_NE(entries[i].find(customers[i]), std::string::npos) << entries[i];
    EXPECT_EQ(entries[i].find(customers[1 - i]), std::string::npos) << entries[i];
    EXPECT_EQ(rows[i], "0 |!!! TXT se nepodařilo vytvořit\r\n" + entries[i].substr(7));
  }
  EXPECT_NE(message.find(customers[0]), std::string::npos) << message;  // the run's first text
  EXPECT_TRUE(outgoingFiles().empty());

  // Entries that fail write one entry and one row, with the brand once it
  // was accepted.
  struct Case {
    const char* what;
    std::function<int()> entry;
    const char* row;  // the row's text before the message
    std::int64_t brand;
    int operation;
  };
  const int other = h.engine->createSession();
  const Case cases[] = {
      {"a run whose table does not open",
       [&] {
         h.engine->session(other).use(host::schema::kShowroomDocuments, "evdokl", {.exclusive = true});
         extract_020 job;
         job._is_scheduled(Value(63));
         const int result = job._create(Value(63));
         message = job.cErrorMessage;
         h.engine->session(other).close("evdokl");
         return result;
       },
       "Nepodařilo se vytvořit: \r\n", 63, 6305},
      {"a delivery whose outgoing folder went",
       [&] {
         extract_020 job;
         job._is_scheduled(Value(63));
         fs::remove_all(outgoing());
         const int result = job._send_ftp(Value(63));
         message = job.cErrorMessage;
         return result;
       },
       "Nepodařilo se odeslat: \r\n", 63, 6306},
      {"a delivery given the brand as a text",
       [&] {
         extract_020 job;
         const int result = job._send_ftp(Value("63"));
         message = job.cErrorMessage;
         return result;
       },
       "Nepodařilo se odeslat: \r\n", 0, 2002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = log().size();
    const auto rowsBefore = supportRows().size();
    EXPECT_LT(c.entry(), 0);
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(entriesFrom(before), std::vector<std::string>{std::to_string(c.operation) + " 0 " + message});
    const auto all = supportRows();
    ASSERT_EQ(all.size(), rowsBefore + 1);
    EXPECT_EQ(all.back().text, c.row + message);
    EXPECT_EQ(all.back().file, "");
    EXPECT_EQ(all.back().result, 0);
    EXPECT_EQ(all.back().brand, c.brand);
  }
  h.engine->releaseSession(other);
}
