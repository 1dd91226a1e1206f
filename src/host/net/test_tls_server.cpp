/*
 * Creates a throw-away PKI on disk and runs a single-threaded HTTPS server on loopback that
 * demands client certificates, records requests and plays back scripted answers. The constructor
 * loads the PEM files, opens the socket and starts the thread, which serves one connection after
 * the other: handshake, one request, one answer, drain, close. Answers and records are shared with
 * the test under mutex_, and changed_ wakes its waiters. The sockets are non-blocking and wait in
 * waitFor, which also watches a pipe, so stop() can break off a wait, join the thread and only
 * then close the descriptors.
 */
#include "host/net/test_tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace host::net::testpeer {

namespace {

using Clock = std::chrono::steady_clock;

// Empties this thread's OpenSSL error queue, oldest entry first, so that these errors do not turn
// up again in a later report.
std::string opensslErrors() {
  std::string text;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text.empty() ? "no OpenSSL error recorded" : text;
}

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("test PKI/server: " + what + ": " + opensslErrors());
}

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) fail("EC key generation");
  return key;
}

struct Extension {
  int nid;
  const char* value;
};

// A certificate for `key` named `cn`, issued by `issuer` (self-signed when
// null) and signed with `issuerKey`.
Cert newCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey,
             const std::vector<Extension>& extensions) {
  Cert cert(X509_new());
  if (!cert) fail("X509_new");
  X509* x = cert.get();
  // The field counts from zero: 2 stands for X.509 version 3, which extensions require.
  X509_set_version(x, 2);
  BIGNUM* serial = BN_new();
  // A random serial tells the certificates of one CA apart without a counter; 63 bits keep it
  // within 8 bytes and positive.
  if (!serial || !BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) ||
      !BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(x))) {
    BN_free(serial);
    fail("serial number");
  }
  BN_free(serial);
  // Starting an hour in the past tolerates a verifier whose clock runs a little behind.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 2L * 24 * 3600);
  if (!X509_set_pubkey(x, key)) fail("X509_set_pubkey");
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("brandmod tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // Chain building matches this name with the CA's subject, so the two must be equal; a
  // self-signed certificate names itself.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells the extensions where to look: "hash" is computed from the subject's public
  // key, and "keyid:always" copies the issuer's subject key identifier. So the public key must be
  // set before this point, and the issuer must carry that identifier.
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  for (const Extension& e : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, e.nid, e.value);
    if (!ext) fail(std::string("extension ") + e.value);
    X509_add_ext(x, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers the fields and extensions set above.
  if (!X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256())) fail("X509_sign");
  return cert;
}

void writeFile(const std::filesystem::path& path, const std::function<bool(FILE*)>& write) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("test PKI: cannot write " + path.string());
  const bool ok = write(f);
  // fclose stands first in the condition, so the file is closed even when writing failed. Its
  // result also catches errors that appear only on flushing.
  if (std::fclose(f) != 0 || !ok) fail("writing " + path.string());
}

void writeCert(const std::filesystem::path& path, X509* cert) {
  writeFile(path, [&](FILE* f) { return PEM_write_X509(f, cert) == 1; });
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key, const std::string& password = {}) {
  writeFile(path, [&](FILE* f) {
    // Without a password the key is written as plain PEM; with one it is encrypted, and a reader
    // needs the password to load it.
    if (password.empty()) return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return PEM_write_PrivateKey(f, key, EVP_aes_256_cbc(),
                                reinterpret_cast<const unsigned char*>(password.data()),
                                static_cast<int>(password.size()), nullptr, nullptr) == 1;
  });
  ::chmod(path.c_str(), 0600);
}

// Verifiers require CA:TRUE and, where key usage is present, keyCertSign of an issuer.
const std::vector<Extension> kCaExtensions = {
    {NID_basic_constraints, "critical,CA:TRUE"},
    {NID_key_usage, "critical,keyCertSign,cRLSign"},
    {NID_subject_key_identifier, "hash"},
};

std::vector<Extension> leafExtensions(const char* extendedUsage, const char* altNames) {
  std::vector<Extension> e = {
      {NID_basic_constraints, "critical,CA:FALSE"},
      {NID_key_usage, "critical,digitalSignature"},
      {NID_ext_key_usage, extendedUsage},
      {NID_subject_key_identifier, "hash"},
      {NID_authority_key_identifier, "keyid:always"},
  };
  // Client certificates pass null here, as they are not matched against a host name.
  if (altNames) e.push_back({NID_subject_alt_name, altNames});
  return e;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: tolower is undefined for negative values, which a plain char above
           // 127 can have.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  // For " a b " first is 1 and last is 3, so the length is 3 and the inner blank stays.
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

// ---------------------------------------------------------------------------
// TestPki

TestPki::TestPki() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brandmod-tlspeer-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  dir_ = pattern;
  // The destructor does not run when this constructor throws, so the folder is removed in the
  // catch block.
  try {
    // The CA's private key is not written to disk and ends with this constructor, so this CA
    // issues nothing later.
    const Key caKey = newKey();
    const Cert ca = newCert(caKey.get(), "brandmod test CA", nullptr, nullptr, kCaExtensions);
    writeCert(dir_ / "ca.pem", ca.get());

    // Makes a key, has it certified and writes base.pem and base.key. keyOut hands the key on when
    // another file needs it too.
    auto issue = [&](const char* base, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey,
                     const std::vector<Extension>& ext, Key* keyOut = nullptr) {
      Key key = newKey();
      const Cert cert = newCert(key.get(), cn, issuer, issuerKey, ext);
      writeCert(dir_ / (std::string(base) + ".pem"), cert.get());
      writeKey(dir_ / (std::string(base) + ".key"), key.get());
      if (keyOut) *keyOut = std::move(key);
    };
    issue("server", "localhost", ca.get(), caKey.get(),
          leafExtensions("serverAuth", "DNS:localhost,IP:127.0.0.1"));
    // Same CA and usage as the server certificate, so a client refuses this one on its host name
    // alone.
    issue("wrongname", "elsewhere.invalid", ca.get(), caKey.get(),
          leafExtensions("serverAuth", "DNS:elsewhere.invalid"));
    Key clientKey;
    issue("client", "brandmod test client", ca.get(), caKey.get(), leafExtensions("clientAuth", nullptr),
          &clientKey);
    // The same key as in client.key, so client.pem goes with either file.
    writeKey(dir_ / "client-enc.key", clientKey.get(), clientKeyPassword());

    // This CA has no tie to the first one, so a peer that trusts only ca.pem rejects the
    // certificate issued here.
    const Key foreignKey = newKey();
    const Cert foreign = newCert(foreignKey.get(), "foreign test CA", nullptr, nullptr, kCaExtensions);
    writeCert(dir_ / "foreign-ca.pem", foreign.get());
    issue("foreign-client", "foreign test client", foreign.get(), foreignKey.get(),
          leafExtensions("clientAuth", nullptr));
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    throw;
  }
}

TestPki::~TestPki() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// ---------------------------------------------------------------------------
// RecordedRequest

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  // The first match wins; headerCount shows whether a name came more than once.
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

std::size_t RecordedRequest::headerCount(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); }));
}

// ---------------------------------------------------------------------------
// TlsTestServer

struct TlsTestServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

// Both identities ask for clients of the same CA; only the server's own certificate and key
// differ.
TlsTestServer::TlsTestServer(const TestPki& pki, Identity identity, int maxTlsVersion)
    : TlsTestServer(TlsServerOptions{
          identity == Identity::Localhost ? pki.serverCert() : pki.wrongNameCert(),
          identity == Identity::Localhost ? pki.serverKey() : pki.wrongNameKey(),
          pki.caCert(),
          maxTlsVersion,
      }) {}

TlsTestServer::TlsTestServer(TlsServerOptions options) : options_(std::move(options)) {
  // Used once the script has run out: a 500 makes a request that the test did not plan for show up
  // as an error.
  defaultAnswer_.status = 500;
  defaultAnswer_.reason = "No Scripted Answer";
  defaultAnswer_.body = "the test server has no answer scripted for this request";

  // The unique_ptr holds the context until just before the thread starts, so a throw on the way
  // frees it.
  auto tls = std::make_unique<Tls>();
  tls->ctx = SSL_CTX_new(TLS_server_method());
  if (!tls->ctx) fail("SSL_CTX_new");
  SSL_CTX* ctx = tls->ctx;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Zero leaves the upper protocol version to the library.
  if (options_.maxTlsVersion) SSL_CTX_set_max_proto_version(ctx, options_.maxTlsVersion);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  // Without tickets a TLS 1.3 client has nothing to resume with, so its next connection makes a
  // full handshake and presents its certificate again.
  SSL_CTX_set_num_tickets(ctx, 0);
  if (SSL_CTX_use_certificate_chain_file(ctx, options_.certFile.c_str()) != 1)
    fail("server certificate " + options_.certFile);
  if (SSL_CTX_use_PrivateKey_file(ctx, options_.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1)
    fail("server key " + options_.keyFile);
  if (SSL_CTX_load_verify_locations(ctx, options_.clientCaFile.c_str(), nullptr) != 1)
    fail("client CA " + options_.clientCaFile);
  // These names are sent with the certificate request to help the client choose; trust comes from
  // the locations loaded above. The context takes over the list, so it is not freed here.
  STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(options_.clientCaFile.c_str());
  if (!names) fail("client CA names " + options_.clientCaFile);
  SSL_CTX_set_client_CA_list(ctx, names);
  // With SSL_VERIFY_PEER alone, a client that sends no certificate would still get through the
  // handshake.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];

  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved at once, because the close calls below may change errno.
    const int e = errno;
    if (listenFd_ >= 0) ::close(listenFd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    throw std::system_error(e, std::generic_category(), "test server: listening on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  tls_ = tls.release();
  // Started last, since the thread uses the context and descriptors set above.
  thread_ = std::thread([this] { run(); });
}

TlsTestServer::~TlsTestServer() {
  stop();
  // Comes after stop(), because the running thread makes its SSL objects from this context.
  delete tls_;
}

void TlsTestServer::stop() {
  // Only the first call does the work, so the destructor may follow an explicit stop().
  if (stopping_.exchange(true)) return;
  const char byte = 'x';
  // Nobody reads this byte, so the pipe stays readable and every later wait ends at once too.
  [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
  // The join must precede the closes: the thread still polls these descriptors, and a closed
  // number can be handed out again for something else.
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
  listenFd_ = wakeRead_ = wakeWrite_ = -1;
}

void TlsTestServer::pushAnswer(ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

void TlsTestServer::setDefaultAnswer(ScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = std::move(answer);
}

std::vector<RecordedRequest> TlsTestServer::requests() const {
  std::lock_guard lock(mutex_);
  // Answers a copy, so the caller can go through it while the server keeps recording.
  return requests_;
}

std::vector<std::string> TlsTestServer::handshakeFailures() const {
  std::lock_guard lock(mutex_);
  return handshakeFailures_;
}

std::size_t TlsTestServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool TlsTestServer::waitForHandshakeFailures(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so failures that came earlier count as well.
  return changed_.wait_for(lock, timeout, [&] { return handshakeFailures_.size() >= count; });
}

ScriptedAnswer TlsTestServer::nextAnswer() {
  std::lock_guard lock(mutex_);
  // The default answer is copied and stays, while scripted ones are used up in the order they were
  // pushed.
  if (answers_.empty()) return defaultAnswer_;
  ScriptedAnswer a = std::move(answers_.front());
  answers_.pop_front();
  return a;
}

// Waits until `fd` is ready for `events`; false when the deadline passed or
// stop() was called. A negative fd only waits (for a scripted delay).
bool TlsTestServer::waitFor(int fd, short events, Clock::time_point deadline) const {
  for (;;) {
    if (stopping_) return false;
    // Worked out anew each round, so an interrupted poll does not extend the deadline. A rest
    // below one millisecond rounds to 0 and counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {fd, events, 0}};
    const int n = ::poll(fds, fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (n < 0 && errno != EINTR) return false;
    if (fds[0].revents) return false;
    // poll also reports errors and hang-ups unasked; they count as ready, and the caller's next
    // call on the socket meets them.
    if (fd >= 0 && fds[1].revents) return true;
  }
}

// Lets the client read what was sent (an answer or an alert) before the
// socket goes: a close with unread input would reset the connection and
// could destroy data still in flight to the client.
void TlsTestServer::drainAndClose(int fd) const {
  ::shutdown(fd, SHUT_WR);
  // The wait is capped at one second, so a client that keeps its side open cannot hold up the next
  // connection for long.
  const auto deadline = Clock::now() + std::min<std::chrono::milliseconds>(options_.ioTimeout, std::chrono::milliseconds(1000));
  char buf[4096];
  while (waitFor(fd, POLLIN, deadline)) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
  ::close(fd);
}

void TlsTestServer::run() {
  // A client that is gone must not kill the test process with SIGPIPE; the
  // signal is thread-directed, so blocking it here is enough.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  while (!stopping_) {
    // The hour is no limit on the server's life: when it passes, the loop merely begins again.
    if (!waitFor(listenFd_, POLLIN, Clock::now() + std::chrono::hours(1))) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // A client can vanish between poll and accept; the non-blocking listener then answers with an
    // error instead of hanging.
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++connections_;
    }
    serveConnection(fd);
    drainAndClose(fd);
    ERR_clear_error();
  }
}

void TlsTestServer::serveConnection(int fd) {
  // One deadline covers the handshake and the whole request, so a client that sends in small
  // pieces cannot stretch it.
  const auto deadline = Clock::now() + options_.ioTimeout;
  SSL* ssl = SSL_new(tls_->ctx);
  if (!ssl) return;
  std::unique_ptr<SSL, decltype(&SSL_free)> guard(ssl, &SSL_free);
  // The SSL object does not own the descriptor set this way, so freeing it leaves the socket open
  // for drainAndClose.
  SSL_set_fd(ssl, fd);

  // Runs one SSL call until it completes, waiting on the socket as OpenSSL
  // asks. Answers the call's result, or 0 after a failure or time-out.
  auto io = [&](auto call, Clock::time_point until) -> int {
    for (;;) {
      // SSL_get_error also consults this queue, and an old entry would make a mere wish to wait
      // look like a failure.
      ERR_clear_error();
      const int r = call();
      if (r > 0) return r;
      const int e = SSL_get_error(ssl, r);
      short events = 0;
      // A TLS read may need to write and the reverse, so the direction comes from OpenSSL and not
      // from the call made.
      if (e == SSL_ERROR_WANT_READ) events = POLLIN;
      else if (e == SSL_ERROR_WANT_WRITE) events = POLLOUT;
      else return 0;
      if (!waitFor(fd, events, until)) return 0;
    }
  };

  if (io([&] { return SSL_accept(ssl); }, deadline) <= 0) {
    std::string reason;
    // io clears the queue only before a call, so an error from the last SSL_accept is still here.
    if (const unsigned long e = ERR_peek_error()) {
      const char* r = ERR_reason_error_string(e);
      reason = r ? r : "unknown";
    } else {
      reason = stopping_ ? "stopped" : "handshake not completed in time or connection closed";
    }
    if (X509* peer = SSL_get0_peer_certificate(ssl); peer && SSL_get_verify_result(ssl) != X509_V_OK)
      reason += std::string(" (client certificate: ") + X509_verify_cert_error_string(SSL_get_verify_result(ssl)) + ")";
    std::lock_guard lock(mutex_);
    handshakeFailures_.push_back(reason);
    changed_.notify_all();
    return;
  }

  // Request line and headers.
  std::string data;
  char buf[16384];
  std::size_t headerEnd;
  // The headers may take several reads, and the last of them may already bring the start of the
  // body.
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    // Tested before each read, so data can pass 64 KiB by up to one buffer of 16 KiB.
    if (data.size() > 64 * 1024) return;
    const int n = io([&] { return SSL_read(ssl, buf, sizeof buf); }, deadline);
    if (n <= 0) return;
    data.append(buf, static_cast<std::size_t>(n));
  }
  RecordedRequest req;
  std::string_view head(data.data(), headerEnd);
  std::size_t lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  // In "POST /a HTTP/1.1" the blanks sit at 4 and 7, so the target is the 2 characters from 5. A
  // line with fewer than two blanks is dropped.
  const auto sp1 = line.find(' ');
  const auto sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return;
  req.method = line.substr(0, sp1);
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  req.version = line.substr(sp2 + 1);
  while (lineEnd != std::string_view::npos) {
    const std::size_t start = lineEnd + 2;
    // lineEnd still marks the line before; npos here means this is the last header, since head
    // stops before the closing blank line.
    lineEnd = head.find("\r\n", start);
    line = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    req.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  std::size_t length = 0;
  // A missing or non-numeric value gives 0, and the body then ends up empty.
  if (const auto cl = req.header("Content-Length")) length = std::strtoull(cl->c_str(), nullptr, 10);
  if (length > 64u * 1024 * 1024) return;

  req.body = data.substr(headerEnd + 4);
  while (req.body.size() < length) {
    const int n = io([&] { return SSL_read(ssl, buf, sizeof buf); }, deadline);
    if (n <= 0) return;
    req.body.append(buf, static_cast<std::size_t>(n));
  }
  if (req.body.size() > length) req.body.resize(length);  // one request per connection
  if (X509* peer = SSL_get0_peer_certificate(ssl)) {
    // Gives a form like /O=brandmod tests/CN=brandmod test client, in memory from OpenSSL that has
    // to go back through OPENSSL_free.
    char* subject = X509_NAME_oneline(X509_get_subject_name(peer), nullptr, 0);
    req.clientSubject = subject ? subject : "";
    OPENSSL_free(subject);
  }
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer goes out, so a client that has its answer finds its request in
    // requests().
    requests_.push_back(std::move(req));
    changed_.notify_all();
  }

  // Taken only when a request is complete, so failed handshakes and broken-off requests use up no
  // scripted answer.
  const ScriptedAnswer answer = nextAnswer();
  if (answer.delay.count() > 0) {
    waitFor(-1, 0, Clock::now() + answer.delay);
    if (stopping_) return;
  }
  std::string out;
  if (answer.raw) {
    // Raw text goes out byte for byte with no headers added, so a test can also send malformed
    // answers.
    out = *answer.raw;
  } else {
    out = "HTTP/1.1 " + std::to_string(answer.status) + (answer.reason.empty() ? "" : " " + answer.reason) + "\r\n";
    for (const auto& [n, v] : answer.headers) out += n + ": " + v + "\r\n";
    out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += answer.body;
  }
  // A fresh deadline, because the scripted delay may have used up the first one.
  const auto writeDeadline = Clock::now() + options_.ioTimeout;
  std::size_t sent = 0;
  while (sent < out.size()) {
    // After a want-read or want-write OpenSSL expects the same buffer and length again; sent and
    // chunk stay unchanged until io returns.
    const int chunk = static_cast<int>(std::min<std::size_t>(out.size() - sent, 1 << 20));
    const int n = io([&] { return SSL_write(ssl, out.data() + sent, chunk); }, writeDeadline);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
  // Lets the client tell a finished answer from one that was cut off.
  SSL_shutdown(ssl);  // close_notify; the client's reply is not awaited
}

}  // namespace host::net::testpeer
