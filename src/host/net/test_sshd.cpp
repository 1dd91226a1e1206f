/*
 * Brings up a real sshd on loopback for a test and takes it down again, with throw-away system
 * accounts, key pairs and a folder for its config and log. The constructor sweeps leftovers, makes
 * the folder, keys and accounts, then launches sshd and polls for its SSH greeting; the accounts
 * come before the launch because the config names them in AllowUsers. Outside tools go through one
 * helper that captures their output for error texts. pid_ tells whether there is a child to stop,
 * and Account::made whether there is an account to remove, so teardown also copes with a
 * half-built peer.
 */
#include "host/net/test_sshd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/net/host_key.h"

extern char** environ;

namespace host::net::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kKeygen = "/usr/bin/ssh-keygen";
constexpr const char* kUseradd = "/usr/sbin/useradd";
constexpr const char* kUserdel = "/usr/sbin/userdel";
constexpr const char* kChpasswd = "/usr/sbin/chpasswd";
constexpr const char* kNologin = "/usr/sbin/nologin";
constexpr std::string_view kUserPrefix = "bmsftp";

// A file that cannot be opened reads as an empty string, so log() can go into an error text even
// before sshd has written anything.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a program without a shell, its input from `input`, its output into
// `output` (both streams together); answers its exit status, -1 when it
// could not be started.
int run(const std::vector<std::string>& argv, std::string_view input = {}, std::string* output = nullptr) {
  int in[2], out[2];
  // O_CLOEXEC closes the original pipe ends in the child, while the dup2 copies on 0, 1 and 2
  // survive the exec. Otherwise the child would hold the write end of its own input and never see
  // its end.
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent gives up the child's ends. With out[1] still open here, the read loop below would
  // never reach end of file.
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return -1;
  }
  std::size_t written = 0;
  // The whole input goes in before any output is read, which suits short input such as the single
  // line for chpasswd.
  while (written < input.size()) {
    const ssize_t n = write(in[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Closing the write end is what tells the child that its input is complete.
  close(in[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (output) *output = text;
  // A child ended by a signal has no exit status and gives -1 too, so callers need only compare
  // with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string randomText(std::size_t length) {
  static constexpr char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::random_device rd;
  // sizeof counts the closing NUL: 57 characters give 58, so the indices run from 0 to 56 and the
  // NUL is never drawn.
  std::uniform_int_distribution<std::size_t> dist(0, sizeof kChars - 2);
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s.push_back(kChars[dist(rd)]);
  return s;
}

// A fresh ECDSA P-256 key pair at `path`; answers "type base64" of its public key.
std::string makeKey(const std::string& path) {
  std::string out;
  if (run({kKeygen, "-q", "-t", "ecdsa", "-b", "256", "-N", "", "-C", "brandmod-test", "-f", path}, {}, &out) != 0)
    throw std::runtime_error("ssh-keygen failed: " + out);
  // The .pub file holds type, base64 and comment. Reading two words drops the comment and leaves
  // the form that a known_hosts line needs after the host.
  std::istringstream pub(readFile(path + ".pub"));
  std::string type, key;
  pub >> type >> key;
  return type + " " + key;
}

// Accounts of peers whose test process no longer runs.
void removeStaleAccounts() {
  std::ifstream passwd("/etc/passwd");
  std::string line;
  // Names are collected first and removed after the loop, because userdel rewrites the file being
  // read here.
  std::vector<std::string> stale;
  while (std::getline(passwd, line)) {
    const std::string name = line.substr(0, line.find(':'));
    if (!name.starts_with(kUserPrefix)) continue;
    const auto x = name.find('x', kUserPrefix.size());
    if (x == std::string::npos) continue;
    // For bmsftp1234x0 the prefix is 6 characters long and the x sits at 10, so the pid is 1234.
    const std::string pid = name.substr(kUserPrefix.size(), x - kUserPrefix.size());
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A live process has its folder in /proc, so the accounts of test processes running side by
    // side are left alone.
    if (!fs::exists("/proc/" + pid)) stale.push_back(name);
  }
  for (const auto& name : stale) run({kUserdel, "-f", name});

  // Folders of such peers: /tmp/brandmod-sshd-<pid>-XXXXXX.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/tmp", ec)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with("brandmod-sshd-")) continue;
    // 14 is the length of the prefix checked above: brandmod-sshd-1234-AbCdEf gives 1234.
    const std::string pid = name.substr(14, name.find('-', 14) - 14);
    if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos && !fs::exists("/proc/" + pid))
      fs::remove_all(e.path(), ec);
  }
}

// An SSH server speaks first, so nothing has to be sent to see its greeting. A refused connection
// answers false at once; the limit bounds only the wait for the first bytes.
bool greets(int port, std::chrono::milliseconds limit) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    pollfd p{s, POLLIN, 0};
    char buf[8] = {};
    if (poll(&p, 1, static_cast<int>(limit.count())) == 1 && recv(s, buf, 7, 0) == 7)
      ok = std::string_view(buf, 7) == "SSH-2.0";
  }
  close(s);
  return ok;
}

// Counts accounts over the whole process, not per peer. Together with the pid it keeps the names
// of several peers apart.
std::atomic<int> peerCount{0};

}  // namespace

int unusedLocalPort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free one, which getsockname then reports.
  a.sin_port = 0;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(s);
    throw std::runtime_error("bind: " + std::string(std::strerror(errno)));
  }
  // From here on another process can take the port, so a caller must cope with losing it; launch()
  // ends its try and the constructor starts another.
  close(s);
  return ntohs(a.sin_port);
}

std::string TestSshd::unavailableReason() {
  if (geteuid() != 0)
    return "the SFTP test server needs root: sshd checks passwords against /etc/shadow, so the test makes a "
           "throw-away account with useradd/chpasswd, which only root may do";
  for (const char* tool : {kSshd, kKeygen, kUseradd, kUserdel, kChpasswd, kNologin})
    if (access(tool, X_OK) != 0) return std::string(tool) + " is missing (scripts/setup.sh installs openssh-server)";
  return {};
}

TestSshd::TestSshd(std::chrono::seconds startLimit) : TestSshd(1, startLimit) {}

TestSshd::TestSshd(int accounts, std::chrono::seconds startLimit) {
  // Checked before anything is created, so a throw here leaves nothing to undo.
  if (auto why = unavailableReason(); !why.empty()) throw std::runtime_error(why);
  removeStaleAccounts();

  std::string tmpl = "/tmp/brandmod-sshd-" + std::to_string(getpid()) + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so tmpl holds the real path afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  root_ = tmpl;
  // The destructor does not run when this constructor throws, so the catch block takes the same
  // teardown steps in the same order.
  try {
    chmod(root_.c_str(), 0711);  // the user passes through to the home
    if (!fs::exists("/run/sshd")) {  // sshd's privilege separation folder
      fs::create_directories("/run/sshd");
      chmod("/run/sshd", 0755);
    }

    hostKey_ = makeKey(root_ + "/host_ecdsa");
    otherKey_ = makeKey(root_ + "/other_ecdsa");

    for (int i = 0; i < std::max(1, accounts); ++i) addAccount();

    // One deadline spans the launch attempts and the wait for the greeting. It is looked at
    // between attempts and does not cut a running one short.
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    std::string why;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (launch(why)) break;
      if (std::chrono::steady_clock::now() >= deadline) break;
    }
    if (pid_ <= 0) throw std::runtime_error("sshd did not start: " + why + "\n" + log());
    while (!greets(port_, std::chrono::milliseconds(500))) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // The child is reaped already, so stop() in the catch block must not signal this pid.
        pid_ = -1;
        throw std::runtime_error("sshd ended before it greeted:\n" + log());
      }
      if (std::chrono::steady_clock::now() >= deadline)
        throw std::runtime_error("sshd did not greet on port " + std::to_string(port_) + " in time:\n" + log());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Written last because each launch attempt picks another port. Brackets and port are the
    // known_hosts form for a port other than 22.
    writeFile("known_hosts", "[127.0.0.1]:" + std::to_string(port_) + " " + hostKey_ + "\n");
  } catch (...) {
    stop();
    removeAccounts();
    std::error_code ec;
    fs::remove_all(root_, ec);
    throw;
  }
}

void TestSshd::addAccount() {
  // Taken before emplace_back, so n is the index of the new account.
  const int n = accounts();
  accounts_.emplace_back();
  Account& a = accounts_.back();
  a.user = std::string(kUserPrefix) + std::to_string(getpid()) + "x" + std::to_string(peerCount++);
  a.password = randomText(20);
  std::string out;
  // With -M useradd makes no home; it is made below, once uid and gid are known. The nologin shell
  // does not get in the way, since internal-sftp runs inside sshd.
  std::vector<std::string> add = {kUseradd, "-M", "-d", homeDir(n), "-s", kNologin, "-c", "brandmod SFTP test"};
  if (getgrnam("nogroup")) add.insert(add.end(), {"-N", "-g", "nogroup"});
  add.push_back(a.user);
  if (run(add, {}, &out) != 0) throw std::runtime_error("useradd " + a.user + " failed: " + out);
  // Set as soon as useradd has succeeded, so that a failure in a later step still gets the account
  // removed.
  a.made = true;
  if (run({kChpasswd}, a.user + ":" + a.password + "\n", &out) != 0)
    throw std::runtime_error("chpasswd for " + a.user + " failed: " + out);
  const passwd* pw = getpwnam(a.user.c_str());
  if (!pw) throw std::runtime_error("the account " + a.user + " is not there after useradd");
  a.uid = pw->pw_uid;
  a.gid = pw->pw_gid;
  fs::create_directory(homeDir(n));
  if (chown(homeDir(n).c_str(), a.uid, a.gid) != 0) throw std::runtime_error("chown of the home failed");
  chmod(homeDir(n).c_str(), 0755);
  // makeFolder takes uid and gid from accounts_, so it must come after they are filled in.
  makeFolder("upload", true, n);
}

void TestSshd::setPassword(const std::string& password, int account) {
  Account& a = accounts_.at(account);
  std::string out;
  if (run({kChpasswd}, a.user + ":" + password + "\n", &out) != 0)
    throw std::runtime_error("chpasswd for " + a.user + " failed: " + out);
  // Stored only after chpasswd has succeeded, so password() keeps to what the system accepts.
  a.password = password;
}

std::string TestSshd::homeDir(int account) const {
  // Account 0 lives in home, account 1 in home2, account 2 in home3.
  return root_ + "/home" + (account == 0 ? std::string() : std::to_string(account + 1));
}

// One try on a fresh free port: false when sshd ended at once (the port was
// taken meanwhile), with its output in `why`.
bool TestSshd::launch(std::string& why) {
  port_ = unusedLocalPort();
  const std::string config = root_ + "/sshd_config";
  std::string users;
  // Each name brings its own leading blank, so the list can follow the AllowUsers keyword
  // directly.
  for (const auto& a : accounts_) users += " " + a.user;
  writeFile("sshd_config",
            "ListenAddress 127.0.0.1:" + std::to_string(port_) + "\n" +
                "HostKey " + root_ + "/host_ecdsa\n"
                "PidFile " + root_ + "/sshd.pid\n"
                "UsePAM no\n"
                "PasswordAuthentication yes\n"
                "PermitEmptyPasswords no\n"
                "KbdInteractiveAuthentication no\n"
                "PubkeyAuthentication no\n"
                "AuthorizedKeysFile none\n"
                "PermitRootLogin no\n"
                "AllowUsers" + users + "\n"
                "StrictModes no\n"
                "UseDNS no\n"
                "PrintMotd no\n"
                "PrintLastLog no\n"
                "X11Forwarding no\n"
                "AllowTcpForwarding no\n"
                "AllowAgentForwarding no\n"
                "PermitTTY no\n"
                "ForceCommand internal-sftp\n"
                "Subsystem sftp internal-sftp\n"
                "MaxStartups 50\n"
                "LoginGraceTime 30\n"
                "LogLevel VERBOSE\n");
  const std::string logPath = root_ + "/sshd.log";
  // O_APPEND keeps the output of earlier attempts, so log() shows those as well.
  const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (logFd < 0) {
    why = "cannot write " + logPath;
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The child: sshd in the foreground, its log into the file; it gets
    // SIGTERM should the test process die without stopping it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Had the parent died between fork and prctl, no signal would ever come; a changed parent pid
    // reveals that case.
    if (getppid() != parent) _exit(127);
    dup2(logFd, 2);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
    }
    // With -D sshd does not detach, so pid is the server itself and kill and waitpid reach it; -e
    // sends its log to stderr. sshd runs itself again for connections and therefore insists on an
    // absolute path as its own name.
    execl(kSshd, kSshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stdio buffers that the fork copied from the test process.
    _exit(127);
  }
  close(logFd);
  if (pid < 0) {
    why = "fork: " + std::string(std::strerror(errno));
    return false;
  }
  pid_ = pid;
  // A port taken meanwhile ends sshd within moments; a good start listens.
  for (int i = 0; i < 40; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why = "sshd ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      return false;
    }
    if (greets(port_, std::chrono::milliseconds(250))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;  // still running: the caller keeps waiting for its greeting
}

TestSshd::~TestSshd() {
  // The server goes first, so that no new session starts under an account that is being deleted.
  stop();
  removeAccounts();
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TestSshd::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // waitpid answers 0 while the child runs; its pid or an error ends the loop.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

void TestSshd::removeAccounts() {
  for (auto& a : accounts_) {
    if (!a.made) continue;
    // -f: also while a session process of the user is still ending.
    run({kUserdel, "-f", a.user});
    a.made = false;
  }
}

std::string TestSshd::hostKeyFingerprint() const {
  // hostKey_ is "type base64", and the fingerprint is taken over the decoded key without the type
  // word in front.
  const auto space = hostKey_.find(' ');
  return sha256Fingerprint(base64Decode(hostKey_.substr(space + 1)).value_or(std::string()));
}

std::string TestSshd::writeFile(std::string_view name, std::string_view text) const {
  const std::string path = root_ + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string TestSshd::makeFolder(std::string_view relative, bool userOwned, int account) const {
  const std::string path = homeDir(account) + "/" + std::string(relative);
  fs::create_directories(path);
  const Account& a = accounts_.at(account);
  // Only the last folder of the path changes owner: for "a/b" a newly made "a" stays with root.
  if (chown(path.c_str(), userOwned ? a.uid : 0, userOwned ? a.gid : 0) != 0) throw std::runtime_error("chown " + path);
  // Set explicitly, because the umask may have taken bits away when the folder was made.
  chmod(path.c_str(), 0755);
  return path;
}

std::string TestSshd::log() const { return readFile(root_ + "/sshd.log"); }

}  // namespace host::net::testing
