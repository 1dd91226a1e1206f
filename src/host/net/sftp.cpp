#include "host/net/sftp.h"

#include <curl/curl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "host/net/host_key.h"
#include "host/platform/text_file.h"

namespace host::net {
namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

bool hasControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// A text shown to people never carries the password, whatever produced it.
// Passwords shorter than four characters are not searched for: such a text
// would lose its letters, and a libcurl message never holds the password.
std::string scrub(std::string text, std::string_view password) {
  if (password.size() < 4) return text;
  for (std::size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 3))
    text.replace(at, password.size(), "***");
  return text;
}

std::string urlEscape(CURL* c, std::string_view s) {
  if (s.empty()) return {};  // a length of 0 would make libcurl measure the text itself
  char* e = curl_easy_escape(c, s.data(), static_cast<int>(s.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

// Each '/'-separated part escaped, the separators kept.
std::string urlEscapePath(CURL* c, std::string_view path) {
  std::string out;
  std::size_t i = 0;
  while (true) {
    const std::size_t j = path.find('/', i);
    out += urlEscape(c, path.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    out += '/';
    i = j + 1;
  }
  return out;
}

// A path argument of libcurl's SFTP commands: in double quotes, '"' and '\' escaped.
std::string sftpQuoted(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

struct RemoteFolder {
  std::string url;     // URL path of the folder, ending in '/': "/import/", "/~/in/"
  std::string sftp;    // prefix of a path in SFTP commands: "/import/", "in/", ""
  std::string shown;   // for messages: "/import", "~/in", "~"
};

RemoteFolder remoteFolder(CURL* c, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  RemoteFolder f;
  if (folder.empty() || folder == "~" || folder == "~/") {
    f.url = "/~/";
    f.shown = "~";
  } else if (folder.starts_with("/")) {
    f.url = urlEscapePath(c, folder);
    if (f.url.back() != '/') f.url += '/';
    f.sftp = folder == "/" ? "/" : folder + "/";
    f.shown = folder;
  } else {
    if (folder.starts_with("~/")) folder.erase(0, 2);
    f.url = "/~/" + urlEscapePath(c, folder) + "/";
    f.sftp = folder + "/";
    f.shown = "~/" + folder;
  }
  return f;
}

std::string randomTag() {
  std::random_device rd;
  std::uniform_int_distribution<unsigned> dist(0, 0xffffffffu);
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", dist(rd));
  return buf;
}

// What the host-key callback saw and decided.
struct KeyCheck {
  enum class Outcome { NotAsked, Accepted, Missing, Mismatch, ExpectedDiffers, Revoked } outcome = Outcome::NotAsked;
  std::string expected;
  const std::vector<std::string>* revoked = nullptr;  // keys marked @revoked
  std::string offered;  // "<type> SHA256:..."
};

int keyCallback(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match, void* data) {
  auto* check = static_cast<KeyCheck*>(data);
  std::string blob;
  if (found && found->key) {
    if (found->len == 0) {
      blob = base64Decode(found->key).value_or(std::string());
    } else {
      blob.assign(found->key, found->len);
    }
  }
  std::string type = keyTypeOfBlob(blob);
  check->offered = (type.empty() ? std::string("?") : type) + " " + sha256Fingerprint(blob);
  if (check->revoked && std::find(check->revoked->begin(), check->revoked->end(), blob) != check->revoked->end()) {
    check->outcome = KeyCheck::Outcome::Revoked;
    return CURLKHSTAT_REJECT;
  }
  switch (match) {
    case CURLKHMATCH_OK:
      if (matchExpectedKey(check->expected, blob) != KeyMatch::Matches) {
        check->outcome = KeyCheck::Outcome::ExpectedDiffers;
        return CURLKHSTAT_REJECT;
      }
      check->outcome = KeyCheck::Outcome::Accepted;
      return CURLKHSTAT_FINE;
    case CURLKHMATCH_MISMATCH:
      check->outcome = KeyCheck::Outcome::Mismatch;
      return CURLKHSTAT_REJECT;
    default:
      check->outcome = KeyCheck::Outcome::Missing;
      return CURLKHSTAT_REJECT;
  }
}

struct Reader {
  std::string_view data;
  std::size_t pos = 0;
};

std::size_t readCallback(char* buffer, std::size_t size, std::size_t count, void* userdata) {
  auto* r = static_cast<Reader*>(userdata);
  const std::size_t n = std::min(size * count, r->data.size() - r->pos);
  std::memcpy(buffer, r->data.data() + r->pos, n);
  r->pos += n;
  return n;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The entries of the known-hosts file as the SSH library is given them: a
// file in memory that only this process sees, gone with it.
class KnownHostsCopy {
 public:
  explicit KnownHostsCopy(const std::string& entries) {
    fd_ = ::memfd_create("known_hosts", MFD_CLOEXEC);
    if (fd_ < 0) return;
    std::size_t done = 0;
    while (done < entries.size()) {
      const ssize_t n = ::write(fd_, entries.data() + done, entries.size() - done);
      if (n <= 0) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      done += static_cast<std::size_t>(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~KnownHostsCopy() {
    if (fd_ >= 0) ::close(fd_);
  }
  KnownHostsCopy(const KnownHostsCopy&) = delete;
  KnownHostsCopy& operator=(const KnownHostsCopy&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The options every connection of an upload shares.
struct Connection {
  Easy easy;
  KeyCheck check;
  char error[CURL_ERROR_SIZE] = {};

  Connection(const SftpUpload& up, const std::string& url, const KnownHosts& known, const KnownHostsCopy& copy)
      : easy(curl_easy_init()) {
    check.expected = up.expectedHostKey;
    check.revoked = &known.revoked;
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "sftp");
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);  // its output would show the login exchange
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_USERNAME, up.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, up.password.c_str());
    curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));
    curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, copy.path().c_str());
    curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, keyCallback);
    curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, &check);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(up.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(up.connectTimeout.count() + up.transferTimeout.count()));
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
  }

  bool loggedIn() const {
    curl_off_t t = 0;
    return check.outcome == KeyCheck::Outcome::Accepted &&
           curl_easy_getinfo(easy.get(), CURLINFO_APPCONNECT_TIME_T, &t) == CURLE_OK && t > 0;
  }
};

std::string seconds(std::chrono::milliseconds ms) { return std::to_string((ms.count() + 999) / 1000); }

SftpResult fail(SftpErrorKind kind, std::string message, const SftpUpload& up) {
  SftpResult r;
  r.kind = kind;
  r.message = scrub(std::move(message), up.password);
  return r;
}

}  // namespace

bool isSafeRemoteFolder(std::string_view folder) {
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t end = folder.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = folder.size();
    if (folder.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool isPlainRemoteFileName(std::string_view name) {
  if (name.empty() || hasControl(name)) return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  return name.find("..") == std::string_view::npos;
}

std::optional<SftpAddress> parseSftpAddress(std::string_view a) {
  while (!a.empty() && std::isspace(static_cast<unsigned char>(a.front()))) a.remove_prefix(1);
  while (!a.empty() && std::isspace(static_cast<unsigned char>(a.back()))) a.remove_suffix(1);
  if (a.size() >= 7 && std::equal(a.begin(), a.begin() + 7, "sftp://", [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == y;
      }))
    a.remove_prefix(7);
  if (!a.empty() && a.back() == '/') a.remove_suffix(1);
  if (a.empty() || hasControl(a)) return std::nullopt;
  for (char ch : a)
    if (std::isspace(static_cast<unsigned char>(ch)) || std::strchr("/\\@?#%\"'<>", ch)) return std::nullopt;

  SftpAddress out;
  std::string_view portText;
  if (a.front() == '[') {
    const auto close = a.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    out.host = std::string(a.substr(1, close - 1));
    std::string_view rest = a.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      portText = rest.substr(1);
      if (portText.empty()) return std::nullopt;
    }
  } else {
    const auto first = a.find(':');
    if (first == std::string_view::npos) {
      out.host = std::string(a);
    } else if (a.find(':', first + 1) == std::string_view::npos) {
      out.host = std::string(a.substr(0, first));
      portText = a.substr(first + 1);
      if (out.host.empty() || portText.empty()) return std::nullopt;
    } else {
      out.host = std::string(a);  // a bare IPv6 address
    }
  }
  if (out.host.find_first_of("[]") != std::string::npos) return std::nullopt;
  if (!portText.empty()) {
    if (portText.size() > 5) return std::nullopt;
    int port = 0;
    for (char ch : portText) {
      if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
      port = port * 10 + (ch - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    out.port = port;
  }
  return out;
}

SftpResult sftpUpload(const SftpUpload& up, std::string_view content) {
  using K = SftpErrorKind;
  globalInit();

  // ---- Arguments: nothing goes to the network unless all are right.
  if (up.host.empty() || hasControl(up.host) || up.host.find_first_of(" /\\@?#[]") != std::string::npos)
    return fail(K::BadArgument, up.host.empty() ? "Není zadána adresa serveru SFTP." : "Neplatná adresa serveru SFTP: " + up.host + ".", up);
  if (up.port < 1 || up.port > 65535)
    return fail(K::BadArgument, "Neplatný port serveru SFTP: " + std::to_string(up.port) + ".", up);
  const bool v6 = up.host.find(':') != std::string::npos;
  const std::string where = (v6 ? "[" + up.host + "]" : up.host) + ":" + std::to_string(up.port);
  if (up.user.empty() || hasControl(up.user))
    return fail(K::BadArgument, "Není zadán platný uživatel pro server SFTP " + where + ".", up);
  if (hasControl(up.password))
    return fail(K::BadArgument, "Heslo pro server SFTP " + where + " obsahuje nepovolené znaky.", up);
  if (!isPlainRemoteFileName(up.fileName))
    return fail(K::BadArgument,
                "Neplatné jméno souboru pro server SFTP: \"" + up.fileName +
                    "\" (nesmí být prázdné ani obsahovat '/', '\\', '..' nebo řídicí znaky).",
                up);
  if (hasControl(up.remoteFolder))
    return fail(K::BadArgument, "Neplatná vzdálená složka pro server SFTP " + where + ".", up);
  if (!isSafeRemoteFolder(up.remoteFolder))
    return fail(K::BadArgument,
                "Vzdálená složka \"" + up.remoteFolder + "\" pro server SFTP " + where +
                    " obsahuje \"..\"; složka se zadává bez odkazů o úroveň výš. Soubor " + up.fileName +
                    " nebyl odeslán.",
                up);
  if (up.knownHostsFile.empty())
    return fail(K::BadArgument,
                "Není nastaven soubor známých klíčů serverů (known_hosts); bez něj nelze ověřit server SFTP " +
                    where + " a soubor " + up.fileName + " nebyl odeslán.",
                up);
  KnownHosts known;
  try {
    known = parseKnownHosts(platform::readTextFile(up.knownHostsFile, platform::kKnownHostsFileLimit));
  } catch (const platform::TextFileError& e) {
    if (e.problem() == platform::TextFileProblem::Missing || e.problem() == platform::TextFileProblem::Unreadable)
      return fail(K::BadArgument,
                  "Soubor známých klíčů serverů " + up.knownHostsFile + " neexistuje nebo ho nelze číst; soubor " +
                      up.fileName + " nebyl odeslán.",
                  up);
    return fail(K::BadArgument,
                "Soubor známých klíčů serverů nelze použít: " + std::string(e.what()) + "; soubor " + up.fileName +
                    " nebyl odeslán.",
                up);
  }
  const KnownHostsCopy knownCopy(known.entries);
  if (!knownCopy.ok())
    return fail(K::TransferFailed, "Soubor známých klíčů serverů " + up.knownHostsFile + " nelze připravit.", up);
  if (matchExpectedKey(up.expectedHostKey, {}) == KeyMatch::Malformed)
    return fail(K::BadArgument,
                "Očekávaný klíč serveru SFTP " + where +
                    " nemá platný tvar (otisk SHA256:..., MD5 nebo veřejný klíč); soubor " + up.fileName +
                    " nebyl odeslán.",
                up);

  Easy helper(curl_easy_init());
  if (!helper) return fail(K::TransferFailed, "Knihovnu libcurl nelze inicializovat.", up);
  const RemoteFolder folder = remoteFolder(helper.get(), up.remoteFolder);
  const std::string temp = "." + up.fileName + "." + randomTag() + ".part";
  const std::string base = "sftp://" + (v6 ? "[" + up.host + "]" : up.host) + ":" + std::to_string(up.port);

  // ---- The upload under the temporary name, then the rename.
  Connection conn(up, base + folder.url + urlEscape(helper.get(), temp), known, knownCopy);
  if (!conn.easy) return fail(K::TransferFailed, "Knihovnu libcurl nelze inicializovat.", up);
  CURL* c = conn.easy.get();
  Reader reader{content};
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readCallback);
  curl_easy_setopt(c, CURLOPT_READDATA, &reader);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(content.size()));
  // A leading '*' lets the removal fail (no such file yet) without failing the upload.
  const std::string removeOld = "*rm " + sftpQuoted(folder.sftp + up.fileName);
  const std::string rename = "rename " + sftpQuoted(folder.sftp + temp) + " " + sftpQuoted(folder.sftp + up.fileName);
  List post(curl_slist_append(nullptr, removeOld.c_str()));
  curl_slist_append(post.get(), rename.c_str());
  curl_easy_setopt(c, CURLOPT_POSTQUOTE, post.get());

  const CURLcode rc = curl_easy_perform(c);
  SftpResult result;
  result.hostKey = conn.check.offered;
  if (rc == CURLE_OK) return result;

  const std::string detail = conn.error[0] ? std::string(conn.error) : std::string(curl_easy_strerror(rc));
  const bool loggedIn = conn.loggedIn();
  const std::string file = up.fileName;
  switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
      switch (conn.check.outcome) {
        case KeyCheck::Outcome::Missing:
          result = fail(K::HostKeyUnknown,
                        "Neznámý klíč serveru SFTP " + where + " (" + conn.check.offered +
                            "): v souboru známých klíčů " + up.knownHostsFile +
                            " pro tento server žádný klíč není. Soubor " + file + " nebyl odeslán.",
                        up);
          break;
        case KeyCheck::Outcome::Mismatch:
          result = fail(K::HostKeyChanged,
                        "Klíč serveru SFTP " + where + " se změnil: server nabízí " + conn.check.offered +
                            ", ale soubor známých klíčů " + up.knownHostsFile +
                            " uvádí pro tento server jiný klíč. Může jít o podvržený server; soubor " + file +
                            " nebyl odeslán.",
                        up);
          break;
        case KeyCheck::Outcome::Revoked:
          result = fail(K::HostKeyRevoked,
                        "Klíč serveru SFTP " + where + " (" + conn.check.offered + ") je v souboru známých klíčů " +
                            up.knownHostsFile + " označen jako zneplatněný (@revoked). Soubor " + file +
                            " nebyl odeslán.",
                        up);
          break;
        case KeyCheck::Outcome::ExpectedDiffers:
          result = fail(K::HostKeyChanged,
                        "Klíč serveru SFTP " + where + " (" + conn.check.offered +
                            ") neodpovídá klíči zadanému v nastavení odesílání. Soubor " + file + " nebyl odeslán.",
                        up);
          break;
        default:
          result = fail(K::HostKeyUnknown,
                        "Klíč serveru SFTP " + where + " nelze ověřit (" + detail + "). Soubor " + file +
                            " nebyl odeslán.",
                        up);
      }
      break;
    case CURLE_URL_MALFORMAT:
      result = fail(K::BadArgument,
                    "Adresa serveru SFTP " + where + " nebo cesta " + folder.shown + "/" + file + " není platná.", up);
      break;
    case CURLE_LOGIN_DENIED:
      result = fail(K::LoginRefused,
                    "Server SFTP " + where + " odmítl přihlášení uživatele " + up.user +
                        " (chybné jméno nebo heslo). Soubor " + file + " nebyl odeslán.",
                    up);
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
      result = fail(K::Unreachable, "Adresu serveru SFTP " + up.host + " nelze přeložit. Soubor " + file + " nebyl odeslán.", up);
      break;
    case CURLE_COULDNT_CONNECT:
      result = fail(K::Unreachable,
                    "Server SFTP " + where + " není dostupný (spojení se nepodařilo navázat). Soubor " + file +
                        " nebyl odeslán.",
                    up);
      break;
    case CURLE_OPERATION_TIMEDOUT:
      result = loggedIn ? fail(K::TransferFailed,
                               "Přenos souboru " + file + " na server SFTP " + where + " nebyl dokončen do " +
                                   seconds(up.connectTimeout + up.transferTimeout) + " s.",
                               up)
                        : fail(K::Unreachable,
                               "Server SFTP " + where + " neodpověděl do " + seconds(up.connectTimeout) +
                                   " s. Soubor " + file + " nebyl odeslán.",
                               up);
      break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
      result = fail(K::TransferFailed,
                    "Složka " + folder.shown + " na serveru SFTP " + where + " neexistuje. Soubor " + file +
                        " nebyl odeslán.",
                    up);
      break;
    case CURLE_REMOTE_ACCESS_DENIED:
      result = fail(K::TransferFailed,
                    "Server SFTP " + where + " odmítl zápis do složky " + folder.shown + " (chybí oprávnění). Soubor " +
                        file + " nebyl odeslán.",
                    up);
      break;
    case CURLE_REMOTE_DISK_FULL:
      result = fail(K::TransferFailed, "Na serveru SFTP " + where + " není místo pro soubor " + file + ".", up);
      break;
    case CURLE_QUOTE_ERROR:
      result = fail(K::TransferFailed,
                    "Server SFTP " + where + " odmítl přejmenovat dočasný soubor " + temp + " na " + file +
                        " ve složce " + folder.shown + "; soubor nebyl uložen (" + detail + ").",
                    up);
      break;
    default:
      result = loggedIn ? fail(K::TransferFailed,
                               "Soubor " + file + " se nepodařilo uložit na server SFTP " + where + " (" + detail + ").",
                               up)
                        : fail(K::Unreachable,
                               "Se serverem SFTP " + where + " se nepodařilo navázat spojení SSH (" + detail +
                                   "). Soubor " + file + " nebyl odeslán.",
                               up);
  }
  result.hostKey = conn.check.offered;

  // ---- After a failure past the login, the temporary file may be there:
  // remove it on a new connection, and ignore whether that works.
  if (loggedIn && result.kind == K::TransferFailed && rc != CURLE_REMOTE_FILE_NOT_FOUND) {
    Connection cleanup(up, base + folder.url, known, knownCopy);
    if (cleanup.easy) {
      const std::string remove = "*rm " + sftpQuoted(folder.sftp + temp);
      List quote(curl_slist_append(nullptr, remove.c_str()));
      curl_easy_setopt(cleanup.easy.get(), CURLOPT_QUOTE, quote.get());
      curl_easy_setopt(cleanup.easy.get(), CURLOPT_NOBODY, 1L);
      curl_easy_setopt(cleanup.easy.get(), CURLOPT_WRITEFUNCTION, discard);
      curl_easy_perform(cleanup.easy.get());
    }
  }
  return result;
}

}  // namespace host::net
