// The delivery of the extract files against a real SFTP server (OpenSSH's
// sshd on 127.0.0.1, two accounts) standing in for the receivers: what the
// server stores is each file byte for byte, with the account of its edition
// or brand tag; a file the server refuses, a name without brand tag, an
// unknown host key and settings that cannot work leave the file waiting,
// each with its entry; the send guard sends nothing; two runs at once
// deliver every file once.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "host/net/test_sshd.h"
#include "host/platform/machine.h"
#include "host/testing/child_runs.h"
#include "host/testing/temp_root.h"
#include "host/ui/headless.h"
#include "joborder/info/classes.h"
#include "reports/extract/classes.h"
#include "reports/extract/extract_fixture.h"

using namespace reports::extract;
using namespace reports::extract::testing;
using host::net::testing::TestSshd;

namespace {

TEST(ExtractDeliveryNames, ModuleVersionAndArchiveNames) {
  struct Case {
    const char* version;
    const char* groups;
  } cases[] = {{"9.1.0.12", "0009-0001-0000-0012"}, {"0.1.0", "0000-0001-0000"}, {" 7 . 12345", "0007-12345"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(versionGroups(c.version), c.groups) << c.version;
}

class ExtractDelivery : public ExtractFixture {
 protected:
  // The accounts: the Czech one and the Slovak one of brand 63 are the
  // server's first account, the Slovak one of brand 20 its second.
  static constexpr int kBh = 0, kQ = 1;

  void SetUp() override {
    ExtractFixture::SetUp();
    if (auto why = TestSshd::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    sshd = std::make_unique<TestSshd>(2);
    vc().set("cSftpKnownHosts", sshd->knownHostsFile());
    ::setenv("COMPUTERNAME", "SERVIS-01", 1);
    for (int a : {kBh, kQ}) sshd->makeFolder("Uploads", true, a);
    rightSettings();
  }
  void TearDown() override {
    if (HasFailure() && sshd) std::cerr << "sshd:\n" << sshd->log();
    sshd.reset();
    ExtractFixture::TearDown();
  }
  std::string settingsText(const std::string& skPassword63) const {
    const std::string address = "127.0.0.1:" + std::to_string(sshd->port());
    return "# the receivers\n"
           "cSFTPAdressCZ = " + address + "\n"
           "cSFTPUserCZ = " + sshd->user(kBh) + "\n"
           "cSFTPPwdCZ = " + sshd->password(kBh) + "\n"
           "cSFTPAdressSK = " + address + "\n"
           "cSFTPUserSK20 = " + sshd->user(kQ) + "\n"
           "cSFTPPwdSK20 = " + sshd->password(kQ) + "\n"
           "cSFTPUserSK63 = " + sshd->user(kBh) + "\n"
           "cSFTPPwdSK63 = " + skPassword63 + "\n"
           "cDealerSK = SK00042\n"
           "cNoEmailSK = bez-emailu@example.sk\n";
  }
  void rightSettings() { settings(settingsText(sshd->password(kBh))); }
  // A delivery as the job program makes it after a run that was not due.
  int deliver() {
    extract_020 job;
    job._is_scheduled(Value(63));
    job.cRemoteDirectorySK = "upload";  // relative to each account's home
    const int result = job._send_ftp();
    sent = job.iCountSent;
    notSent = job.iCountNotSent;
    message = job.cErrorMessage;
    return result;
  }
  // The job program's run and delivery on one object.
  int runAndDeliver() {
    extract_020 job;
    if (!job._is_scheduled(Value(63))) return 0;
    if (job._create(Value(63)) != 1) return -100;
    job.cRemoteDirectorySK = "upload";
    const int result = job._send_ftp();
    sent = job.iCountSent;
    notSent = job.iCountNotSent;
    return result;
  }
  std::map<std::string, std::string> received(int account, const char* folder = "upload") {
    return contentsOf(fs::path(sshd->homeDir(account)) / folder);
  }
  std::map<std::string, std::string> archived() { return contentsOf(outgoing() / "Archiv"); }
  void expectNoPassword() {
    for (const auto& e : log())
      for (int a : {kBh, kQ}) EXPECT_EQ(e.log.find(sshd->password(a)), std::string::npos) << e.log;
    for (int a : {kBh, kQ}) EXPECT_EQ(message.find(sshd->password(a)), std::string::npos) << message;
  }

  std::unique_ptr<TestSshd> sshd;
  int sent = 0, notSent = 0;
  std::string message;
};

}  // namespace

TEST_F(ExtractDelivery, CzechFilesGoToTheCzechAccountByteForByteAndIntoTheArchive) {
  twoBranches();
  writeFile(outgoing() / "Poznamka.csv", "not an extract file");
  writeFile(outgoing() / "InvoiceHeader_00631.txt", "not an extract file");
  // An earlier copy of a header file in the archive stays.
  writeFile(outgoing() / "Archiv" / "InvoiceHeader_00631_20260310091500.csv", "an earlier copy");
  EXPECT_EQ(extract_020().cRemoteDirectoryCZ, "Uploads");
  auto screen = std::make_shared<host::ui::HeadlessUi>();
  h.ui = screen;

  ASSERT_EQ(runAndDeliver(), 1);
  EXPECT_EQ(sent, 4);
  EXPECT_EQ(notSent, 0);
  const auto got = received(kBh, "Uploads");
  const std::vector<std::string> files = {
      "InvoiceHeader_00631_20260310091500.csv", "InvoiceHeader_00632_20260310091500.csv",
      "InvoiceLine_00631_20260310091500.csv", "InvoiceLine_00632_20260310091500.csv"};
  ASSERT_EQ(got.size(), 4u);
  for (const auto& name : files) EXPECT_EQ(got.at(name), readFile(fs::path(BRANDMOD_EXTRACT_TESTDATA) / name)) << name;
  const auto archive = archived();
  EXPECT_EQ(archive.size(), 5u);
  EXPECT_EQ(archive.at("InvoiceHeader_00631_20260310091500.csv"), "an earlier copy");
  EXPECT_EQ(archive.at("InvoiceHeader_00631_20260310091500_2.csv"), got.at(files[0]));
  EXPECT_EQ(outgoingFiles(), (std::vector<std::string>{"InvoiceHeader_00631.txt", "Poznamka.csv"}));
  EXPECT_TRUE(received(kQ, "Uploads").empty());

  const auto entries = entriesFrom(2);  // after the two branch entries
  ASSERT_EQ(entries.size(), 4u);
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(entries[i], "6302 1 OK - CSV bylo odesláno na SFTP\r\n" + files[i]);
  expectNoPassword();
  // The wait text of each file, gone once it was sent.
  const auto waits = screen->waitWindows();
  ASSERT_EQ(waits.size(), 4u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(waits[i].text(), "Odesílá se hlášení na SFTP server (" + files[i] + ") ");
    EXPECT_FALSE(waits[i].open);
  }
}

TEST_F(ExtractDelivery, AFileStoredButNotArchivedWaitsAndItsEntriesSayTheServerHadIt) {
  slovak();
  rightSettings();
  const std::string file = "CLP-BH-SALES-SK00042.csv";
  writeFile(outgoing() / file, "MANUFACTURER\r\nBryn Halde");
  extract_020 job;
  job._is_scheduled(Value(63));
  job.cRemoteDirectorySK = "upload";
  // Something takes the archive's place after the run's test made it.
  fs::remove_all(outgoing() / "Archiv");
  writeFile(outgoing() / "Archiv", "a file where the archive should be");
  ASSERT_EQ(job._send_ftp(), 1);
  message = job.cErrorMessage;
  EXPECT_EQ(job.iCountNotSent, 1);
  EXPECT_EQ(received(kBh).count(file), 1u);
  const std::string note = "." + file + ".odeslano";
  EXPECT_EQ(outgoingFiles(), (std::vector<std::string>{note, "Archiv", file}));
  auto entries = entriesFrom(0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], "6302 0 !!! CSV se nepodařilo odeslat na SFTP\r\nSoubor byl na server SFTP předán, ale "
                        "nepodařilo se jej přesunout do archivu; zůstává ve složce " + outgoing().string() +
                        "/ a odešle se znovu.\r\n" + file);
  EXPECT_EQ(message.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u) << message;

  // Offered again, refused by the server and then stored: each entry says
  // that the server had the file already.
  const std::string already = "Server SFTP tento soubor už dostal (10.03.2026 09:15:00), ale nebyl přesunut do archivu";
  fs::remove(outgoing() / "Archiv");
  fs::remove(fs::path(sshd->uploadDir(kBh)) / file);
  sshd->makeFolder("upload", false, kBh);
  ASSERT_EQ(deliver(), 1);
  entries = entriesFrom(2);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].rfind("6302 0 !!! CSV se nepodařilo odeslat na SFTP\r\n", 0), 0u) << entries[0];
  EXPECT_NE(entries[0].find("\r\n" + already + ".\r\n" + file), std::string::npos) << entries[0];
  sshd->makeFolder("upload", true, kBh);
  ASSERT_EQ(deliver(), 1);
  entries = entriesFrom(4);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], "6302 1 OK - CSV bylo odesláno na SFTP\r\n" + already + "; nyní byl odeslán znovu.\r\n" + file);
  EXPECT_EQ(outgoingFiles(), std::vector<std::string>{});
  // A later file of the same name is a file of its own.
  writeFile(outgoing() / file, "MANUFACTURER\r\nCorvel");
  ASSERT_EQ(deliver(), 1);
  EXPECT_EQ(entriesFrom(5), std::vector<std::string>{"6302 1 OK - CSV bylo odesláno na SFTP\r\n" + file});
}

TEST_F(ExtractDelivery, SlovakFilesGoWithTheAccountOfTheirBrandTag) {
  twoBranches();
  slovak();
  rightSettings();
  EXPECT_EQ(extract_020().cRemoteDirectorySK, "/asa/import/bulk");
  const std::string q = "CLP-Q-SALES-SK00042.csv", untagged = "CLP-X-SALES.csv";
  writeFile(outgoing() / q, "MANUFACTURER\r\nCorvel");
  writeFile(outgoing() / untagged, "MANUFACTURER\r\nBryn Halde");
  // The brand-20 account may not write into its folder.
  sshd->makeFolder("upload", false, kQ);

  ASSERT_EQ(runAndDeliver(), 1);  // refusals never fail the delivery
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(notSent, 2);
  const std::string service = "CLP-BH-AFTERSALES-SK00042.csv", sales = "CLP-BH-SALES-SK00042.csv";
  const auto got = received(kBh);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.at(service).rfind("MANUFACTURER|COUNTRY CODE|", 0), 0u);
  EXPECT_EQ(std::count(got.at(sales).begin(), got.at(sales).end(), '\n'), 2);
  // Archived, as the server stored them, with the run's stamp and the
  // module's version.
  const std::string version = versionGroups(host::platform::moduleFileVersion());
  ASSERT_FALSE(version.empty());
  const auto archive = archived();
  ASSERT_EQ(archive.size(), 2u);
  EXPECT_EQ(archive.at("CLP-BH-AFTERSALES-SK00042_20260310091500_" + version + ".csv"), got.at(service));
  EXPECT_EQ(archive.at("CLP-BH-SALES-SK00042_20260310091500_" + version + ".csv"), got.at(sales));
  EXPECT_EQ(outgoingFiles(), (std::vector<std::string>{q, untagged}));

  auto entries = entriesFrom(2);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0], "6302 1 OK - CSV bylo odesláno na SFTP\r\n" + service);
  EXPECT_EQ(entries[1], "6302 1 OK - CSV bylo odesláno na SFTP\r\n" + sales);
  EXPECT_EQ(entries[2].rfind("6302 0 !!! CSV se nepodařilo odeslat na SFTP\r\n", 0), 0u) << entries[2];
  EXPECT_NE(entries[2].find("\r\n" + q), std::string::npos);
  EXPECT_EQ(entries[3], "6302 0 !!! CSV se nepodařilo odeslat na SFTP\r\nNeplatné jméno odesílaného souboru\r\n" + untagged);
  EXPECT_EQ(entries[4], "6302 0 !!! Na SFTP se nepodařilo odeslat 2 z 4 souborů; zůstávají ve složce CSV a odešlou se "
                        "při příštím odesílání.");

  // The folder mended: the next delivery takes the brand-20 file to its account.
  sshd->makeFolder("upload", true, kQ);
  ASSERT_EQ(deliver(), 1);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(notSent, 1);
  EXPECT_EQ(received(kQ), (std::map<std::string, std::string>{{q, "MANUFACTURER\r\nCorvel"}}));
  EXPECT_EQ(received(kBh).count(q), 0u);
  EXPECT_EQ(outgoingFiles(), (std::vector<std::string>{untagged}));
  EXPECT_EQ(archived().count("CLP-Q-SALES-SK00042_20260310091500_" + version + ".csv"), 1u);
  expectNoPassword();
}

TEST_F(ExtractDelivery, ANotSentFileWaitsWithItsEntryAndGoesWithALaterDelivery) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::function<void()> mend;
    const char* text;  // in the file's entry
  };
  const std::string port = std::to_string(sshd->port());
  const Case cases[] = {
      {"an unknown host key",
       [&] {
         vc().set("cSftpKnownHosts",
                  sshd->writeFile("other_hosts", "[127.0.0.1]:" + port + " " + sshd->otherKey() + "\n"));
       },
       [&] { vc().set("cSftpKnownHosts", sshd->knownHostsFile()); }, ""},
      {"no known-hosts setting", [&] { vc().set("cSftpKnownHosts", ""); },
       [&] { vc().set("cSftpKnownHosts", sshd->knownHostsFile()); }, "Není nastaven soubor známých klíčů"},
      {"a wrong password", [&] { settings(settingsText("spatne-heslo")); }, [&] { rightSettings(); }, ""},
      {"no password", [&] { settings(settingsText("")); }, [&] { rightSettings(); },
       "Odesílání na SFTP není nastaveno: v souboru nastavení "},
      {"no settings file", [&] { fs::remove(settingsFile()); }, [&] { rightSettings(); },
       "Odesílání na SFTP není nastaveno: soubor nastavení "},
      {"a line that is not key = value",
       [&] { settings(settingsText(sshd->password(kBh)) + sshd->password(kQ) + "\n"); }, [&] { rightSettings(); },
       "nelze použít: řádek 12 není ve tvaru klíč = hodnota"},
  };
  slovak();
  rightSettings();
  const std::string file = "CLP-BH-SALES-SK00042.csv";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(outgoing() / file, std::string("MANUFACTURER\r\n") + c.what);
    for (const auto& [name, content] : received(kBh)) fs::remove(fs::path(sshd->uploadDir(kBh)) / name);
    fs::remove_all(outgoing() / "Archiv");
    const auto before = log().size();
    c.spoil();

    ASSERT_EQ(deliver(), 1);
    EXPECT_EQ(notSent, 1);
    EXPECT_TRUE(received(kBh).empty());
    EXPECT_EQ(outgoingFiles(), (std::vector<std::string>{file}));
    auto entries = entriesFrom(before);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].rfind("6302 0 !!! CSV se nepodařilo odeslat na SFTP\r\n", 0), 0u) << entries[0];
    EXPECT_NE(entries[0].find(c.text), std::string::npos) << entries[0];
    EXPECT_EQ(entries[0].substr(entries[0].size() - file.size() - 2), "\r\n" + file);
    expectNoPassword();

    c.mend();
    ASSERT_EQ(deliver(), 1);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(received(kBh), (std::map<std::string, std::string>{{file, std::string("MANUFACTURER\r\n") + c.what}}));
    EXPECT_TRUE(outgoingFiles().empty());
  }
}

TEST_F(ExtractDelivery, TheSendGuardSendsNothing) {
  slovak();
  rightSettings();
  writeFile(outgoing() / "CLP-BH-SALES-SK00042.csv", "MANUFACTURER");
  for (const char* name : {"VORN-DILNA01", "pc-vorn-3"}) {
    ::setenv("COMPUTERNAME", name, 1);
    EXPECT_EQ(deliver(), 1) << name;
    EXPECT_TRUE(received(kBh).empty());
    EXPECT_EQ(outgoingFiles().size(), 1u);
    EXPECT_TRUE(log().empty());
  }
  ::setenv("COMPUTERNAME", "SERVIS-01", 1);
}

TEST_F(ExtractDelivery, ASettingsFileOthersMayReadIsToldOfInTheRunsFirstEntry) {
  rightSettings();
  fs::permissions(settingsFile(), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  ASSERT_EQ(runAndDeliver(), 1);
  const auto entries = log();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].result, 1);
  EXPECT_EQ(entries[0].log, "Soubor nastavení " + settingsFile().string() +
                                " s přístupovými údaji mohou číst i jiní uživatelé než jeho vlastník; nastavte mu "
                                "práva pouze pro vlastníka (chmod 600).");
}

// Two schedulers start the job program at once on one data root: one run
// writes and delivers, the other is refused by the job's lock or finds the
// day done; the server gets each file once.
TEST_F(ExtractDelivery, TwoRunsAtOnceDeliverEveryFileOnce) {
  twoBranches();
  // The children make their own hosts on the same root.
  scope.reset();
  h = host::Host{};
  const std::string knownHosts = sshd->knownHostsFile();
  const std::vector<int> codes = host::testing::runTogether(root, 2, [&] {
    auto& child = host::host();
    joborder::registerJobOrderInfoClasses(*child.classes);
    reports::extract::registerExtractClasses(*child.classes);
    child.goVC->set("cSftpKnownHosts", knownHosts);
    child.goVC->set("lProvozovny", true);
    return frame::extract_063_automat() ? 0 : 1;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  h = makeTestHost(root, clock, false);
  scope = std::make_unique<host::HostScope>(h);

  const auto got = received(kBh, "Uploads");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got, archived());  // no file twice
  for (const auto& [name, content] : got)
    EXPECT_EQ(content, readFile(fs::path(BRANDMOD_EXTRACT_TESTDATA) / name)) << name;
  EXPECT_TRUE(outgoingFiles().empty());
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
  int sentEntries = 0, refused = 0;
  for (const auto& e : log()) {
    if (e.idOper == 6302 && e.result == 1) ++sentEntries;
    if (e.result == 0) {
      ++refused;
      EXPECT_NE(e.log.find("právě běží"), std::string::npos) << e.log;
    }
  }
  EXPECT_EQ(sentEntries, 4);
  EXPECT_LE(refused, 1);
}
