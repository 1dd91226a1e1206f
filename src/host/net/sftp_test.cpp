#include "host/net/sftp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "host/net/host_key.h"
#include "host/net/test_sshd.h"
#include "host/testing/temp_root.h"

namespace host::net {
namespace {

namespace fs = std::filesystem;
using testing::TestSshd;

constexpr const char* kSecret = "Tajne-Heslo-4711";

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

using host::testing::readFile;

// A known-hosts file outside any server's folder, for the tests that need no server.
class ScratchDir {
 public:
  std::string write(const std::string& name, const std::string& text) const {
    host::testing::writeFile(root_ / name, text);
    return (root_ / name).string();
  }

 private:
  host::testing::TempRoot root_{"sftp_test"};
};

SftpUpload plainUpload(const std::string& knownHosts) {
  SftpUpload up;
  up.host = "127.0.0.1";
  up.port = 22;
  up.user = "dealer";
  up.password = kSecret;
  up.knownHostsFile = knownHosts;
  up.remoteFolder = "/import";
  up.fileName = "GSL_0001.txt";
  return up;
}

TEST(SftpArguments, RefusedBeforeAnyConnection) {
  ScratchDir dir;
  const std::string knownHosts = dir.write("known_hosts", "");
  struct Case {
    const char* what;
    void (*change)(SftpUpload&);
    const char* text;
  };
  const Case cases[] = {
      {"no host", [](SftpUpload& u) { u.host = ""; }, "Není zadána adresa serveru SFTP"},
      {"host with a path", [](SftpUpload& u) { u.host = "server/x"; }, "Neplatná adresa serveru SFTP"},
      {"port 0", [](SftpUpload& u) { u.port = 0; }, "Neplatný port serveru SFTP: 0"},
      {"port too big", [](SftpUpload& u) { u.port = 70000; }, "Neplatný port"},
      {"no user", [](SftpUpload& u) { u.user = ""; }, "Není zadán platný uživatel"},
      {"no file name", [](SftpUpload& u) { u.fileName = ""; }, "Neplatné jméno souboru"},
      {"file name with a folder", [](SftpUpload& u) { u.fileName = "in/GSL.txt"; }, "Neplatné jméno souboru"},
      {"file name up", [](SftpUpload& u) { u.fileName = ".."; }, "Neplatné jméno souboru"},
      {"file name with ..", [](SftpUpload& u) { u.fileName = "a..b.txt"; }, "Neplatné jméno souboru"},
      {"file name with a backslash", [](SftpUpload& u) { u.fileName = "in\\GSL.txt"; }, "Neplatné jméno souboru"},
      {"file name with a line break", [](SftpUpload& u) { u.fileName = "GSL\n.txt"; }, "Neplatné jméno souboru"},
      {"no known-hosts file set", [](SftpUpload& u) { u.knownHostsFile = ""; },
       "Není nastaven soubor známých klíčů serverů"},
      {"known-hosts file missing", [](SftpUpload& u) { u.knownHostsFile = "/nonexistent/known_hosts"; },
       "/nonexistent/known_hosts neexistuje"},
      {"known-hosts path is a folder", [](SftpUpload& u) { u.knownHostsFile = "/tmp"; }, "není obyčejný soubor"},
      {"remote folder up", [](SftpUpload& u) { u.remoteFolder = "../x"; }, "obsahuje \"..\""},
      {"remote folder above the home", [](SftpUpload& u) { u.remoteFolder = "~/.."; }, "obsahuje \"..\""},
      {"remote folder up inside", [](SftpUpload& u) { u.remoteFolder = "/import/../etc/"; }, "obsahuje \"..\""},
      {"remote folder up by backslash", [](SftpUpload& u) { u.remoteFolder = "in\\..\\x"; }, "obsahuje \"..\""},
      {"expected key unreadable", [](SftpUpload& u) { u.expectedHostKey = "klic-serveru"; },
       "nemá platný tvar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SftpUpload up = plainUpload(knownHosts);
    c.change(up);
    const auto r = sftpUpload(up, "obsah");
    EXPECT_EQ(r.kind, SftpErrorKind::BadArgument);
    EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find(kSecret), std::string::npos);
  }
}

TEST(SftpArguments, ServerAddressForms) {
  struct Case {
    const char* address;
    std::optional<std::pair<std::string, int>> expected;
  };
  const Case cases[] = {
      {"sftp.example.cz", std::pair<std::string, int>{"sftp.example.cz", 0}},
      {" sftp.example.cz:2222 ", std::pair<std::string, int>{"sftp.example.cz", 2222}},
      {"SFTP://10.1.2.3:22/", std::pair<std::string, int>{"10.1.2.3", 22}},
      {"[2001:db8::1]:2200", std::pair<std::string, int>{"2001:db8::1", 2200}},
      {"2001:db8::1", std::pair<std::string, int>{"2001:db8::1", 0}},
      {"", std::nullopt},
      {"host:", std::nullopt},
      {"host:0", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:22x", std::nullopt},
      {"user@host", std::nullopt},
      {"host/import", std::nullopt},
      {"sftp://host/import", std::nullopt},
      {"[2001:db8::1", std::nullopt},
      {"ho st", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto a = parseSftpAddress(c.address);
    ASSERT_EQ(a.has_value(), c.expected.has_value());
    if (a) {
      EXPECT_EQ(a->host, c.expected->first);
      EXPECT_EQ(a->port, c.expected->second);
    }
  }
}

TEST(SftpUnreachable, ClosedPortGivesAClearText) {
  ScratchDir dir;
  SftpUpload up = plainUpload(dir.write("known_hosts", ""));
  up.port = testing::unusedLocalPort();
  up.connectTimeout = std::chrono::seconds(5);
  const auto r = sftpUpload(up, "obsah");
  EXPECT_EQ(r.kind, SftpErrorKind::Unreachable);
  EXPECT_NE(r.message.find("Server SFTP 127.0.0.1:" + std::to_string(up.port) + " není dostupný"), std::string::npos)
      << r.message;
  EXPECT_NE(r.message.find("GSL_0001.txt nebyl odeslán"), std::string::npos) << r.message;
  EXPECT_EQ(r.message.find(kSecret), std::string::npos);
}

// ---- Against a real sshd on 127.0.0.1.

class SftpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = TestSshd::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    sshd_ = std::make_unique<TestSshd>();
  }
  void TearDown() override {
    if (HasFailure() && sshd_) std::cerr << "sshd:\n" << sshd_->log();
  }

  SftpUpload upload(std::string fileName = "GSL_0001.txt") const {
    SftpUpload up;
    up.host = sshd_->host();
    up.port = sshd_->port();
    up.user = sshd_->user();
    up.password = sshd_->password();
    up.knownHostsFile = sshd_->knownHostsFile();
    up.remoteFolder = sshd_->uploadDir();
    up.fileName = std::move(fileName);
    up.connectTimeout = std::chrono::seconds(10);
    up.transferTimeout = std::chrono::seconds(60);
    return up;
  }
  // The server saw no password at all (the login was never tried).
  bool passwordNeverTried() const { return sshd_->log().find("password for") == std::string::npos; }

  std::unique_ptr<TestSshd> sshd_;
};

std::string megabyte() {
  std::mt19937 gen(20240615);
  std::string s(1 << 20, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

TEST_F(SftpServer, StoresTheWholeContentUnderItsNameOnly) {
  const std::string czech = "Číslo zakázky|Příjmení|Částka\r\nZ-0042|Šťastná|1 250,50 Kč\r\n";
  const std::pair<std::string, std::string> files[] = {{"GSL_big.bin", megabyte()}, {"GSL_cz.txt", czech}, {"GSL_empty.txt", ""}};
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    const auto r = sftpUpload(upload(name), content);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.hostKey, "ecdsa-sha2-nistp256 " + sshd_->hostKeyFingerprint());
    const std::string stored = readFile(sshd_->uploadDir() + "/" + name);
    EXPECT_EQ(stored.size(), content.size());
    EXPECT_TRUE(stored == content);
  }
  EXPECT_EQ(namesIn(sshd_->uploadDir()), (std::set<std::string>{"GSL_big.bin", "GSL_cz.txt", "GSL_empty.txt"}));
}

TEST_F(SftpServer, ReplacesAFileOfTheSameName) {
  ASSERT_TRUE(sftpUpload(upload(), "první verze, delší než druhá").ok());
  const auto r = sftpUpload(upload(), "druhá");
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(readFile(sshd_->uploadDir() + "/GSL_0001.txt"), "druhá");
  EXPECT_EQ(namesIn(sshd_->uploadDir()), std::set<std::string>{"GSL_0001.txt"});
}

TEST_F(SftpServer, RemoteFolderForms) {
  sshd_->makeFolder("asa/import bulk");
  const std::pair<std::string, std::string> cases[] = {
      {sshd_->uploadDir() + "/", sshd_->uploadDir()},       // absolute, trailing slash
      {"upload", sshd_->uploadDir()},                        // relative to the home
      {"~/asa/import bulk/", sshd_->homeDir() + "/asa/import bulk"},
      {"", sshd_->homeDir()},                                // the home itself
  };
  int n = 0;
  for (const auto& [folder, onDisk] : cases) {
    SCOPED_TRACE(folder);
    SftpUpload up = upload("GSL_" + std::to_string(++n) + " #1.txt");
    up.remoteFolder = folder;
    const auto r = sftpUpload(up, "obsah " + folder);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(readFile(onDisk + "/" + up.fileName), "obsah " + folder);
  }
}

TEST_F(SftpServer, WrongPasswordIsRefusedWithoutShowingIt) {
  SftpUpload up = upload();
  up.password = kSecret;
  const auto r = sftpUpload(up, "obsah");
  EXPECT_EQ(r.kind, SftpErrorKind::LoginRefused);
  EXPECT_NE(r.message.find("Server SFTP 127.0.0.1:" + std::to_string(sshd_->port()) + " odmítl přihlášení uživatele " +
                           sshd_->user()),
            std::string::npos)
      << r.message;
  EXPECT_EQ(r.message.find(kSecret), std::string::npos);
  EXPECT_TRUE(namesIn(sshd_->uploadDir()).empty());
}

TEST_F(SftpServer, UnknownOrChangedHostKeyRefusesBeforeTheLogin) {
  const std::string at = "[127.0.0.1]:" + std::to_string(sshd_->port());
  struct Case {
    const char* what;
    std::string knownHosts;
    SftpErrorKind kind;
    const char* text;
  };
  const Case cases[] = {
      {"no line for the server", "[127.0.0.1]:1 " + sshd_->hostKey() + "\nsftp.example.cz " + sshd_->otherKey() + "\n",
       SftpErrorKind::HostKeyUnknown, "Neznámý klíč serveru SFTP"},
      {"empty file", "", SftpErrorKind::HostKeyUnknown, "Neznámý klíč serveru SFTP"},
      {"another key for the server", at + " " + sshd_->otherKey() + "\n", SftpErrorKind::HostKeyChanged,
       "se změnil"},
  };
  std::set<std::string> texts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SftpUpload up = upload();
    up.knownHostsFile = sshd_->writeFile("known_hosts_test", c.knownHosts);
    const auto r = sftpUpload(up, "obsah");
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(sshd_->hostKeyFingerprint()), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find(sshd_->password()), std::string::npos);
    texts.insert(r.message.substr(0, 30));
  }
  EXPECT_EQ(texts.size(), 2u);  // unknown and changed read differently
  EXPECT_TRUE(namesIn(sshd_->uploadDir()).empty());
  EXPECT_TRUE(passwordNeverTried());
  // The file was only read: nothing was added to it.
  EXPECT_EQ(readFile(sshd_->root() + "/known_hosts_test"), at + " " + sshd_->otherKey() + "\n");
}

TEST_F(SftpServer, KnownHostsFileIsReadAsOpenSshReadsIt) {
  const std::string at = "[127.0.0.1]:" + std::to_string(sshd_->port());
  const std::string line = at + " " + sshd_->hostKey();
  struct Case {
    const char* what;
    std::string knownHosts;
    SftpErrorKind kind;
  };
  const Case cases[] = {
      {"CR LF", "# test\r\n" + line + "\r\n", SftpErrorKind::None},
      {"CR", "# test\r" + line + "\r", SftpErrorKind::None},
      {"junk and an overlong line first",
       "junk without a key\n" + std::string(6000, 'x') + " " + sshd_->otherKey() + "\n" + line + "\n",
       SftpErrorKind::None},
      {"the server's key revoked", "@revoked * " + sshd_->hostKey() + "\n" + line + "\n", SftpErrorKind::HostKeyRevoked},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SftpUpload up = upload("GSL_" + std::to_string(++n) + ".txt");
    up.knownHostsFile = sshd_->writeFile("known_hosts_" + std::to_string(n), c.knownHosts);
    const auto r = sftpUpload(up, "obsah");
    EXPECT_EQ(r.kind, c.kind) << r.message;
    if (c.kind == SftpErrorKind::HostKeyRevoked) {
      EXPECT_NE(r.message.find("označen jako zneplatněný (@revoked)"), std::string::npos) << r.message;
      EXPECT_FALSE(fs::exists(sshd_->uploadDir() + "/" + up.fileName));
    }
  }
  EXPECT_EQ(namesIn(sshd_->uploadDir()), (std::set<std::string>{"GSL_1.txt", "GSL_2.txt", "GSL_3.txt"}));
}

TEST_F(SftpServer, ExpectedKeyIsCheckedBesideTheKnownHostsFile) {
  const std::string otherPrint =
      sha256Fingerprint(base64Decode(sshd_->otherKey().substr(sshd_->otherKey().find(' ') + 1)).value());
  SftpUpload up = upload();
  up.expectedHostKey = "ecdsa-sha2-nistp256 256 " + sshd_->hostKeyFingerprint();
  auto r = sftpUpload(up, "obsah");
  EXPECT_TRUE(r.ok()) << r.message;

  up.fileName = "GSL_0002.txt";
  up.expectedHostKey = otherPrint;
  r = sftpUpload(up, "obsah");
  EXPECT_EQ(r.kind, SftpErrorKind::HostKeyChanged);
  EXPECT_NE(r.message.find("neodpovídá klíči zadanému v nastavení"), std::string::npos) << r.message;
  EXPECT_EQ(namesIn(sshd_->uploadDir()), std::set<std::string>{"GSL_0001.txt"});
}

TEST_F(SftpServer, RefusedStoreLeavesNoTemporaryFile) {
  sshd_->makeFolder("readonly", false);
  sshd_->makeFolder("upload/GSL_0001.txt");  // a folder where the file should go: the rename fails
  struct Case {
    const char* what;
    std::string folder;
    const char* text;
  };
  const Case cases[] = {
      {"missing folder", sshd_->homeDir() + "/nowhere", "nowhere na serveru SFTP"},
      {"folder without write permission", sshd_->homeDir() + "/readonly", "odmítl zápis do složky"},
      {"rename refused", sshd_->uploadDir(), "odmítl přejmenovat dočasný soubor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SftpUpload up = upload();
    up.remoteFolder = c.folder;
    const auto r = sftpUpload(up, "obsah");
    EXPECT_EQ(r.kind, SftpErrorKind::TransferFailed);
    EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find(sshd_->password()), std::string::npos);
  }
  EXPECT_TRUE(namesIn(sshd_->homeDir() + "/readonly").empty());
  EXPECT_EQ(namesIn(sshd_->uploadDir()), std::set<std::string>{"GSL_0001.txt"});  // only the folder
  EXPECT_TRUE(fs::is_directory(sshd_->uploadDir() + "/GSL_0001.txt"));
}

TEST_F(SftpServer, StoppedServerIsUnreachable) {
  sshd_->stop();
  const auto r = sftpUpload(upload(), "obsah");
  EXPECT_EQ(r.kind, SftpErrorKind::Unreachable);
  EXPECT_NE(r.message.find("není dostupný"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace host::net
