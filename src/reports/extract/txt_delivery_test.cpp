// The delivery of the Slovak text edition against a real SFTP server
// (OpenSSH's sshd on 127.0.0.1) standing in for the receiver, with the
// endpoint of the FConf files: the job program's files arrive byte for byte
// and are archived with the run's stamp and the module's version; a file the
// server refuses, an unknown host key, a wrong password, no endpoint and an
// archive that cannot be written leave the file waiting, each with its
// entry and its support-log row, and a later delivery takes it; the send
// guard sends and logs nothing.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "host/net/test_sshd.h"
#include "host/platform/machine.h"
#include "host/ui/headless.h"
#include "reports/extract/txt_fixture.h"

using namespace reports::extract::testing;
using host::net::testing::TestSshd;
using reports::extract::txt::extract_020;

namespace {

// A password with blanks inside, as an operator may choose one.
constexpr const char* kPassword = "modra hora 7  sever";

class TxtDelivery : public TxtFixture {
 protected:
  void SetUp() override {
    TxtFixture::SetUp();
    if (auto why = TestSshd::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    sshd = std::make_unique<TestSshd>();
    sshd->setPassword(kPassword);
    vc().set("cSftpKnownHosts", sshd->knownHostsFile());
    ::setenv("COMPUTERNAME", "SERVIS-01", 1);
    slovakText();
    rightEndpoint();
  }
  void TearDown() override {
    if (HasFailure() && sshd) std::cerr << "sshd:\n" << sshd->log();
    sshd.reset();
    TxtFixture::TearDown();
  }
  // The endpoint as an operator writes it: blanks and a line end around
  // the values, the folder relative to the account's home.
  void rightEndpoint() {
    endpoint(" 127.0.0.1:" + std::to_string(sshd->port()) + "\r\n", sshd->user() + "\n",
             std::string("  ") + kPassword + " \r\n", "upload\r\n");
  }
  // A delivery as the job program makes it after a run that was not due.
  int deliver(const std::function<void()>& afterTest = {}) {
    extract_020 job;
    job._is_scheduled(Value(63));
    if (afterTest) afterTest();
    const int result = job._send_ftp(Value(63));
    message = job.cErrorMessage;
    return result;
  }
  std::map<std::string, std::string> received() { return contentsOf(sshd->uploadDir()); }
  std::map<std::string, std::string> archived() { return contentsOf(outgoing() / "Archiv"); }
  // No password, given or tried, in an entry, a row or the message.
  void expectNoPassword(const std::string& tried = kPassword) {
    for (const std::string& password : {std::string(kPassword), tried}) {
      for (const auto& e : log()) EXPECT_EQ(e.log.find(password), std::string::npos) << e.log;
      for (const auto& r : supportRows()) EXPECT_EQ(r.text.find(password), std::string::npos) << r.text;
      EXPECT_EQ(message.find(password), std::string::npos) << message;
    }
  }

  std::unique_ptr<TestSshd> sshd;
  std::string message;
};

}  // namespace

TEST_F(TxtDelivery, TheJobProgramsFilesArriveByteForByteAndAreArchivedWithStampAndVersion) {
  slovakDealership();
  writeFile(outgoing() / "Poznamka.txt", "not an extract file");
  auto screen = std::make_shared<host::ui::HeadlessUi>();
  h.ui = screen;

  ASSERT_TRUE(frame::extract_063_automat(Value(63)));
  const auto got = received();
  ASSERT_EQ(got.size(), 2u);
  for (const char* name : {kService, kSales})
    EXPECT_EQ(got.at(name), testdataText(std::string("txt/") + name)) << name;
  const std::string version = reports::extract::versionGroups(host::platform::moduleFileVersion());
  ASSERT_FALSE(version.empty());
  const std::string stamp = "_20260310091500_" + version + ".txt";
  EXPECT_EQ(archived(), (std::map<std::string, std::string>{
                            {"GSL_Sales_ViraviveVazavazev_BrynHalde_SK_20260310_63104" + stamp, got.at(kSales)},
                            {"GSL_Service_ViraviveVazavazev_BrynHalde_SK_20260310_63104" + stamp, got.at(kService)}}));
  EXPECT_EQ(outgoingFiles(), std::vector<std::string>{"Poznamka.txt"});

  // After the four entries and rows of the two branches: one of each per file.
  const std::string l = kSales, s = kService;
  EXPECT_EQ(entriesFrom(4), (std::vector<std::string>{"6306 1 OK - TXT bylo odesláno na SFTP\r\n" + l,
                                                      "6306 1 OK - TXT bylo odesláno na SFTP\r\n" + s}));
  EXPECT_EQ(supportFrom(4), (std::vector<std::string>{"1 " + l + "|OK - TXT bylo odesláno na SFTP",
                                                      "1 " + s + "|OK - TXT bylo odesláno na SFTP"}));
  expectNoPassword();
  const auto waits = screen->waitWindows();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[0].text(), "Odesílá se hlášení na SFTP server (" + l + ") ");
  EXPECT_EQ(waits[1].text(), "Odesílá se hlášení na SFTP server (" + s + ") ");
  for (const auto& w : waits) EXPECT_FALSE(w.open);
}

TEST_F(TxtDelivery, AFileNotSentWaitsWithItsEntryAndRowAndGoesWithALaterDelivery) {
  const std::string port = std::to_string(sshd->port());
  const std::string stored = "Soubor byl na server SFTP předán, ale nepodařilo se jej přesunout do archivu";
  struct Case {
    const char* what;
    std::function<void()> spoil;      // before the delivery's object reads the endpoint
    std::function<void()> afterTest;  // once it has
    std::function<void()> mend;
    std::string text;                 // in the entry and the row of the file
    bool reachesServer = false;
    std::string sentText;             // what the row of the later delivery adds
  };
  const Case cases[] = {
      {"the server refuses it", [&] { sshd->makeFolder("upload", false); }, {},
       [&] { sshd->makeFolder("upload", true); }, "", false, ""},
      {"an unknown host key",
       [&] {
         vc().set("cSftpKnownHosts",
                  sshd->writeFile("other_hosts", "[127.0.0.1]:" + port + " " + sshd->otherKey() + "\n"));
       },
       {}, [&] { vc().set("cSftpKnownHosts", sshd->knownHostsFile()); }, "", false, ""},
      {"a wrong password", [&] { writeFile(fconf() / "pconf.txt", "spatne heslo"); }, {}, [&] { rightEndpoint(); },
       "", false, ""},
      {"no endpoint", [&] { fs::remove(fconf() / "fconf.txt"); }, {}, [&] { rightEndpoint(); },
       "Odesílání na SFTP není nastaveno: chybí adresa serveru (FConf\\fconf.txt)", false, ""},
      {"stored, but the archive cannot be written", {},
       [&] {
         fs::remove_all(outgoing() / "Archiv");
         writeFile(outgoing() / "Archiv", "a file where the archive should be");
       },
       [&] { fs::remove(outgoing() / "Archiv"); }, stored, true,
       "\r\nServer SFTP tento soubor už dostal (10.03.2026 09:15:00), ale nebyl přesunut do archivu; nyní byl "
       "odeslán znovu."},
  };
  const std::string file = kSales;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string content = std::string("MANUFACTURER\r\n") + c.what;
    writeFile(outgoing() / file, content);
    for (const auto& [name, bytes] : received()) fs::remove(fs::path(sshd->uploadDir()) / name);
    fs::remove_all(outgoing() / "Archiv");
    const auto entries = log().size(), rows = supportRows().size();
    if (c.spoil) c.spoil();

    ASSERT_EQ(deliver(c.afterTest), 1);
    EXPECT_EQ(received().count(file), c.reachesServer ? 1u : 0u);
    EXPECT_EQ(fs::exists(outgoing() / file), true);
    auto entry = entriesFrom(entries);
    ASSERT_EQ(entry.size(), 2u);  // the file's and the one that counts the files not sent
    EXPECT_EQ(entry[0].rfind("6306 0 !!! TXT se nepodařilo odeslat na SFTP\r\n", 0), 0u) << entry[0];
    EXPECT_NE(entry[0].find(c.text), std::string::npos) << entry[0];
    EXPECT_EQ(entry[0].substr(entry[0].size() - file.size() - 2), "\r\n" + file);
    auto row = supportFrom(rows);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].rfind("0 " + file + "|!!! TXT se nepodařilo odeslat na SFTP\r\n", 0), 0u) << row[0];
    EXPECT_NE(row[0].find(c.text), std::string::npos) << row[0];
    EXPECT_EQ(row[0].find("\r\n" + file), std::string::npos) << row[0];  // the row names the file in its field
    expectNoPassword("spatne heslo");

    c.mend();
    ASSERT_EQ(deliver(), 1);
    EXPECT_EQ(received(), (std::map<std::string, std::string>{{file, content}}));
    EXPECT_FALSE(fs::exists(outgoing() / file));
    EXPECT_EQ(archived().size(), 1u);
    EXPECT_EQ(supportFrom(rows + 1),
              std::vector<std::string>{"1 " + file + "|OK - TXT bylo odesláno na SFTP" + c.sentText});
  }
}

TEST_F(TxtDelivery, TheSendGuardSendsAndLogsNothing) {
  writeFile(outgoing() / kSales, "MANUFACTURER");
  for (const char* name : {"VORN-DILNA01", "pc-vorn-3"}) {
    ::setenv("COMPUTERNAME", name, 1);
    EXPECT_EQ(deliver(), 1) << name;
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(outgoingFiles(), std::vector<std::string>{kSales});
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(supportRows().empty());
  }
  ::setenv("COMPUTERNAME", "SERVIS-01", 1);
}
