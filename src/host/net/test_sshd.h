// A throw-away SFTP server for tests: OpenSSH's sshd on 127.0.0.1, on a free
// port, with a fresh ECDSA host key and a fresh user who logs in by password
// and gets internal-sftp only (no shell, no public keys, no PAM).
//
//   if (auto why = TestSshd::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
//   TestSshd sshd;                        // throws when it does not come up
//   net::SftpUpload up;
//   up.host = sshd.host();  up.port = sshd.port();
//   up.user = sshd.user();  up.password = sshd.password();
//   up.knownHostsFile = sshd.knownHostsFile();
//   up.remoteFolder = sshd.uploadDir();   // then read the folder on disk
//
// TestSshd(2) makes two such users (two accounts on one server), each with
// a home of its own: user(1), password(1), homeDir(1), uploadDir(1).
//
// The user account is needed because sshd checks passwords against the
// system's shadow file; so the peer runs only as root (unavailableReason()
// tells why not otherwise). The account (named bmsftp<pid>x<n>, shell
// nologin, random password given to chpasswd on its input) and the
// temporary folder are removed when the peer goes; accounts and folders
// left by a test process that was killed are removed by the next peer.
// sshd gets SIGTERM when the peer goes, and also when the test process dies
// (make the peer on the thread that lives as long as it: the main thread).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace host::net::testing {

class TestSshd {
 public:
  // Empty when a peer can run here; else why not (not root, no sshd, ...).
  static std::string unavailableReason();

  // Starts the server and waits (bounded) until it greets on its port.
  // Throws std::runtime_error, with sshd's own output, when it does not.
  explicit TestSshd(std::chrono::seconds startLimit = std::chrono::seconds(15));
  // The same with `accounts` users (at least 1).
  explicit TestSshd(int accounts, std::chrono::seconds startLimit = std::chrono::seconds(15));
  ~TestSshd();
  TestSshd(const TestSshd&) = delete;
  TestSshd& operator=(const TestSshd&) = delete;

  // Stops the server (SIGTERM, then SIGKILL after a few seconds) and waits
  // for it; the port then refuses connections. The account stays until the
  // peer goes.
  void stop();
  bool running() const { return pid_ > 0; }

  std::string host() const { return "127.0.0.1"; }
  int port() const { return port_; }
  // The accounts, the first one by default.
  int accounts() const { return static_cast<int>(accounts_.size()); }
  const std::string& user(int account = 0) const { return accounts_.at(account).user; }
  const std::string& password(int account = 0) const { return accounts_.at(account).password; }
  // Gives an account another password (one that holds blanks, say).
  void setPassword(const std::string& password, int account = 0);
  // The peer's own folder (temporary, removed with the peer).
  const std::string& root() const { return root_; }
  // The user's home, and a folder in it for uploads; both owned by the user.
  std::string homeDir(int account = 0) const;
  std::string uploadDir(int account = 0) const { return homeDir(account) + "/upload"; }
  // A known-hosts file with this server's key under "[127.0.0.1]:<port>".
  std::string knownHostsFile() const { return root_ + "/known_hosts"; }
  // The server's public key: "ecdsa-sha2-nistp256 AAAA...", and its
  // fingerprint "SHA256:...".
  const std::string& hostKey() const { return hostKey_; }
  std::string hostKeyFingerprint() const;
  // Another key of the same type, which this server does not have.
  const std::string& otherKey() const { return otherKey_; }

  // Writes a file in root() (e.g. another known-hosts file) and answers its path.
  std::string writeFile(std::string_view name, std::string_view text) const;
  // A folder under the account's home, owned by its user (or by root when
  // userOwned is false, so that the user cannot write into it).
  std::string makeFolder(std::string_view relative, bool userOwned = true, int account = 0) const;
  // sshd's output so far (for failure messages).
  std::string log() const;

 private:
  struct Account {
    std::string user;
    std::string password;
    uid_t uid = 0;
    gid_t gid = 0;
    bool made = false;
  };

  bool launch(std::string& why);
  void addAccount();
  void removeAccounts();

  std::string root_;
  std::vector<Account> accounts_;
  std::string hostKey_;
  std::string otherKey_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A port on 127.0.0.1 that nothing listens on (bound and released again).
int unusedLocalPort();

}  // namespace host::net::testing
