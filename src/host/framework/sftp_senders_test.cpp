#include "host/framework/sftp_senders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "host/net/test_sshd.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace host::framework {
namespace {

using net::testing::TestSshd;

constexpr const char* kSecret = "Heslo-Prijemce-2024";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bag the Slovak text extract hands to sftpcom (every member set).
db::BagPtr sftpcomBag(const std::string& address, const std::string& folder) {
  auto b = db::Bag::make();
  b->set("ADDRESS", address);
  b->set("USER", "dealer");
  b->set("PWD", kSecret);
  b->set("FILENAME", "GSL_SK_0001.txt");
  b->set("CONTENT", "Zákazník|Vozidlo\r\nŠťastný|Fjord\r\n");
  b->set("REMOTEDIRECTORY", folder);
  b->set("SCHEME", "sftp");
  b->set("PROTOCOL", "tls");
  b->set("IMPLICIT", true);
  b->set("KEYSSH", "");
  b->set("LOCALDIRECTORY", "");
  b->set("PORT", 22);
  return b;
}

// The bag the PRISM feed hands to ftp_vfs (no port, no key).
db::BagPtr ftpVfsBag(const std::string& address, const std::string& folder) {
  auto b = db::Bag::make();
  b->set("SCHEME", "sftp");
  b->set("PROTOCOL", "tls");
  b->set("IMPLICIT", true);
  b->set("ADDRESS", address);
  b->set("USER", "dealer");
  b->set("PWD", kSecret);
  b->set("FILENAME", "PRISM_020_0001.xml");
  b->set("CONTENT", db::Value::memo("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Plan>Řádek</Plan>"));
  b->set("REMOTEDIRECTORY", folder);
  return b;
}

class SftpSenders : public ::testing::Test {
 protected:
  void SetUp() override {
    h.goVC = std::make_shared<VornCommu>();
    scope = std::make_unique<HostScope>(h);
  }
  void TearDown() override {
    if (HasFailure() && sshd) std::cerr << "sshd:\n" << sshd->log();
    scope.reset();
  }
  // Starts the real server; false (the test skips) where it cannot run.
  bool startServer() {
    if (!TestSshd::unavailableReason().empty()) return false;
    sshd = std::make_unique<TestSshd>();
    return true;
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(sshd->port()); }
  void login(db::Bag& bag) const {
    bag.set("USER", sshd->user());
    bag.set("PWD", sshd->password());
  }

  Host h;
  std::unique_ptr<HostScope> scope;
  std::unique_ptr<TestSshd> sshd;
};

TEST_F(SftpSenders, WrongBagOrSettingsAreRefusedBeforeAnyConnection) {
  struct Case {
    const char* what;
    void (*change)(db::Bag&);
    const char* text;
  };
  const Case cases[] = {
      {"FTP scheme", [](db::Bag& b) { b.set("SCHEME", "ftp"); }, "Schéma přenosu \"ftp\" není podporováno"},
      {"no scheme", [](db::Bag& b) { b.remove("SCHEME"); }, "Není zadáno schéma přenosu"},
      {"no address", [](db::Bag& b) { b.remove("ADDRESS"); }, "Není zadána adresa serveru SFTP"},
      {"address with a user", [](db::Bag& b) { b.set("ADDRESS", "dealer@sftp.example.sk"); }, "není platná"},
      {"file name with a folder", [](db::Bag& b) { b.set("FILENAME", "../GSL.txt"); }, "Neplatné jméno souboru"},
      {"no content", [](db::Bag& b) { b.remove("CONTENT"); }, "Chybí obsah souboru"},
      {"port as a word", [](db::Bag& b) {
         b.set("ADDRESS", "sftp.example.sk");
         b.set("PORT", "dvacet dva");
       },
       "(PORT) není platný"},
  };
  h.goVC->set("cSftpKnownHosts", "/nonexistent/known_hosts");  // never reached
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bag = sftpcomBag("sftp.example.sk", "/");
    c.change(*bag);
    sftpcom s;
    EXPECT_EQ(s._send(*bag), 0);
    EXPECT_NE(s.cErrorMessage.find(c.text), std::string::npos) << s.cErrorMessage;
    EXPECT_EQ(s.cErrorMessage.find(kSecret), std::string::npos);
    ftp_vfs f;
    f._send(*bag);
    EXPECT_EQ(f.iResult, -1);
    EXPECT_NE(f.cErrorMessage.find(c.text), std::string::npos) << f.cErrorMessage;
  }
}

TEST_F(SftpSenders, WithoutAKnownHostsFileNothingIsSent) {
  sftpcom s;
  EXPECT_EQ(s._send(*sftpcomBag("sftp.example.sk", "/")), 0);
  EXPECT_NE(s.cErrorMessage.find("Není nastaven soubor známých klíčů serverů SFTP"), std::string::npos)
      << s.cErrorMessage;
  ftp_vfs f;
  h.goVC->set("cSftpKnownHosts", "  ");  // blank counts as not set
  EXPECT_EQ(f._send(*ftpVfsBag("sftp.example.sk", "/")), -1);
  EXPECT_NE(f.cErrorMessage.find("Není nastaven soubor známých klíčů"), std::string::npos) << f.cErrorMessage;
}

TEST_F(SftpSenders, SftpcomStoresTheFileAndAnswersOne) {
  if (!startServer()) GTEST_SKIP() << TestSshd::unavailableReason();
  h.goVC->set("cSftpKnownHosts", sshd->knownHostsFile());
  // The port in ADDRESS wins over PORT 22; without one, PORT counts.
  auto bag = sftpcomBag(address(), sshd->uploadDir());
  login(*bag);
  sftpcom s;
  ASSERT_EQ(s._send(*bag), 1) << s.cErrorMessage;
  EXPECT_EQ(s.cErrorMessage, "");
  EXPECT_EQ(readFile(sshd->uploadDir() + "/GSL_SK_0001.txt"), bag->get("CONTENT").text());

  bag->set("ADDRESS", "127.0.0.1");
  bag->set("PORT", sshd->port());
  bag->set("FILENAME", "GSL_SK_0002.txt");
  bag->set("KEYSSH", sshd->hostKeyFingerprint());
  ASSERT_EQ(s._send(*bag), 1) << s.cErrorMessage;
  EXPECT_TRUE(std::filesystem::exists(sshd->uploadDir() + "/GSL_SK_0002.txt"));
}

TEST_F(SftpSenders, FtpVfsStoresTheFileWithIResultAboveZero) {
  if (!startServer()) GTEST_SKIP() << TestSshd::unavailableReason();
  auto bag = ftpVfsBag(address(), sshd->uploadDir());
  login(*bag);
  ftp_vfs f;
  f.cKnownHostsFile = sshd->knownHostsFile();  // goVC names none
  f._send(*bag);
  ASSERT_GT(f.iResult, 0) << f.cErrorMessage;
  EXPECT_EQ(readFile(sshd->uploadDir() + "/PRISM_020_0001.xml"), bag->get("CONTENT").text());
}

TEST_F(SftpSenders, HostSettingsKnownHostsWinsOverTheSenders) {
  if (!startServer()) GTEST_SKIP() << TestSshd::unavailableReason();
  const std::string empty = sshd->writeFile("known_hosts_empty", "");
  auto bag = ftpVfsBag(address(), sshd->uploadDir());
  login(*bag);
  ftp_vfs f;
  f.cKnownHostsFile = sshd->knownHostsFile();
  h.goVC->set("cSftpKnownHosts", empty);
  f._send(*bag);
  EXPECT_EQ(f.iResult, 0);
  EXPECT_NE(f.cErrorMessage.find("Neznámý klíč serveru SFTP"), std::string::npos) << f.cErrorMessage;
  EXPECT_FALSE(std::filesystem::exists(sshd->uploadDir() + "/PRISM_020_0001.xml"));
}

TEST_F(SftpSenders, RefusalsLeaveTheReasonWithoutThePassword) {
  if (!startServer()) GTEST_SKIP() << TestSshd::unavailableReason();
  h.goVC->set("cSftpKnownHosts", sshd->knownHostsFile());
  const std::string otherKey = sshd->otherKey();
  struct Case {
    const char* what;
    bool rightPassword;
    std::string keyssh;
    const char* text;
  };
  const Case cases[] = {
      {"wrong password", false, "", "odmítl přihlášení uživatele"},
      {"KEYSSH of another key", true, otherKey, "neodpovídá klíči zadanému v nastavení"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bag = sftpcomBag(address(), sshd->uploadDir());
    bag->set("USER", sshd->user());
    if (c.rightPassword) login(*bag);
    bag->set("KEYSSH", c.keyssh);
    sftpcom s;
    EXPECT_EQ(s._send(*bag), 0);
    EXPECT_NE(s.cErrorMessage.find(c.text), std::string::npos) << s.cErrorMessage;
    EXPECT_EQ(s.cErrorMessage.find(bag->get("PWD").text()), std::string::npos);
    EXPECT_EQ(s.lastError(), c.rightPassword ? net::SftpErrorKind::HostKeyChanged : net::SftpErrorKind::LoginRefused);
  }

  auto bag = ftpVfsBag(address(), sshd->uploadDir());
  bag->set("USER", sshd->user());
  ftp_vfs f;
  f._send(*bag);
  EXPECT_EQ(f.iResult, 0);
  EXPECT_NE(f.cErrorMessage.find("odmítl přihlášení uživatele"), std::string::npos) << f.cErrorMessage;
  EXPECT_EQ(f.cErrorMessage.find(kSecret), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(sshd->uploadDir()));
}

}  // namespace
}  // namespace host::framework
