// A peer for tests of HTTPS clients: a throw-away certificate authority with
// server and client certificates, and an HTTPS server on 127.0.0.1 in a
// thread of the test process that records each request and answers from a
// script.
//
//   host::net::testpeer::TestPki pki;               // files in a temp folder
//   host::net::testpeer::TlsTestServer server(pki);  // listens at once
//   server.pushAnswer({200, "OK", "<Response><Success/></Response>"});
//   ... client posts to https://localhost:<server.port()>/... trusting
//       pki.caCert(), presenting pki.clientCert() / pki.clientKey() ...
//   server.requests()[0].body  // the bytes the client sent
//
// The server demands a client certificate that chains to the test CA
// (SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT). It serves one
// connection at a time and one request per connection (it answers with
// "Connection: close"). Every wait of the server is bounded and every
// blocking call is interrupted by stop(), which the destructor calls, so a
// failing test cannot hang on it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace host::net::testpeer {

// Certificates and keys as PEM files in a fresh temp folder, removed again by
// the destructor. Keys are P-256, certificates are valid from an hour ago for
// two days. Throws std::runtime_error when anything cannot be made.
class TestPki {
 public:
  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // The test CA: the trust anchor of the client and of the server.
  std::string caCert() const { return file("ca.pem"); }
  // Server certificate for DNS:localhost and IP:127.0.0.1, issued by the CA.
  std::string serverCert() const { return file("server.pem"); }
  std::string serverKey() const { return file("server.key"); }
  // Server certificate for DNS:elsewhere.invalid only, issued by the CA.
  std::string wrongNameCert() const { return file("wrongname.pem"); }
  std::string wrongNameKey() const { return file("wrongname.key"); }
  // Client certificate (CN "brandmod test client"), issued by the CA.
  std::string clientCert() const { return file("client.pem"); }
  std::string clientKey() const { return file("client.key"); }
  // The same client key, encrypted (AES-256-CBC) with clientKeyPassword().
  std::string clientKeyEncrypted() const { return file("client-enc.key"); }
  static std::string clientKeyPassword() { return "klic-Heslo-42"; }
  // A second, unrelated CA and a client certificate issued by it; the test
  // server refuses that certificate, a client trusting only this CA refuses
  // the test server.
  std::string foreignCaCert() const { return file("foreign-ca.pem"); }
  std::string foreignClientCert() const { return file("foreign-client.pem"); }
  std::string foreignClientKey() const { return file("foreign-client.key"); }

 private:
  std::string file(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// One request as the server read it.
struct RecordedRequest {
  std::string method;  // "POST"
  std::string target;  // "/path?query" as sent
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  std::string body;  // exactly Content-Length bytes
  std::string clientSubject;  // one-line subject of the verified client certificate

  // The value of the first header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t headerCount(std::string_view name) const;
};

// What the server answers to one request.
struct ScriptedAnswer {
  ScriptedAnswer() = default;
  ScriptedAnswer(int status, std::string reason, std::string body)
      : status(status), reason(std::move(reason)), body(std::move(body)) {}
  // Bytes sent as they are in place of a formed HTTP answer.
  static ScriptedAnswer rawBytes(std::string bytes) {
    ScriptedAnswer a;
    a.raw = std::move(bytes);
    return a;
  }

  int status = 200;
  std::string reason = "OK";
  std::string body;
  // Further response headers; Content-Length and Connection are always sent.
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Type", "text/xml; charset=UTF-8"}};
  // Waits this long after reading the request before answering (time-outs).
  std::chrono::milliseconds delay{0};
  // When set, these bytes are sent in place of a formed HTTP answer.
  std::optional<std::string> raw;
};

struct TlsServerOptions {
  std::string certFile;  // server certificate chain (PEM)
  std::string keyFile;   // its key (PEM)
  std::string clientCaFile;  // CA the client certificates must chain to
  // 0: TLS 1.2 and 1.3 as the client offers; else the highest version allowed
  // (TLS1_2_VERSION = 0x0303, TLS1_3_VERSION = 0x0304).
  int maxTlsVersion = 0;
  // Bounds of one connection: each read or write, and the whole connection
  // apart from a scripted delay.
  std::chrono::milliseconds ioTimeout{5000};
};

class TlsTestServer {
 public:
  enum class Identity { Localhost, WrongName };

  // Serves with the PKI's localhost or wrong-name certificate, demanding a
  // client certificate issued by the PKI's CA.
  explicit TlsTestServer(const TestPki& pki, Identity identity = Identity::Localhost,
                         int maxTlsVersion = 0);
  explicit TlsTestServer(TlsServerOptions options);
  ~TlsTestServer();  // stop()
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  int port() const { return port_; }

  // Answers are taken from the queue in order; when it is empty the default
  // answer is sent (initially 500 "No Scripted Answer").
  void pushAnswer(ScriptedAnswer answer);
  void setDefaultAnswer(ScriptedAnswer answer);

  std::vector<RecordedRequest> requests() const;
  // Connections whose TLS handshake failed, each with OpenSSL's reason.
  std::vector<std::string> handshakeFailures() const;
  std::size_t connections() const;  // TCP connections accepted so far

  // Waits until `count` handshake failures are recorded or the time is up.
  // (A client may return before the server has noted its refusal.)
  bool waitForHandshakeFailures(std::size_t count, std::chrono::milliseconds timeout) const;

  // Closes the port and ends the thread; interrupts a connection in progress
  // at its next wait. Safe to call more than once.
  void stop();

 private:
  struct Tls;
  void run();
  void serveConnection(int fd);
  bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) const;
  void drainAndClose(int fd) const;
  ScriptedAnswer nextAnswer();

  TlsServerOptions options_;
  Tls* tls_ = nullptr;
  int listenFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<ScriptedAnswer> answers_;
  ScriptedAnswer defaultAnswer_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::string> handshakeFailures_;
  std::size_t connections_ = 0;
};

}  // namespace host::net::testpeer
