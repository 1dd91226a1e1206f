#include "host/net/https.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "host/net/test_tls_server.h"

using namespace host::net;
using host::net::testpeer::ScriptedAnswer;
using host::net::testpeer::TestPki;
using host::net::testpeer::TlsTestServer;
using namespace std::chrono_literals;

namespace host::net {
void PrintTo(HttpsOutcome outcome, std::ostream* os) { *os << outcomeName(outcome); }
}  // namespace host::net

namespace {

constexpr std::string_view kBoundary = "afdljgdfgjidofjgoidjfgoijdfogjsog9054uy54rhh";
constexpr std::string_view kPath = "/prismcentral/servlet/com.prismservices.prism.ptrcentral.Submit";
const std::string kUser = "dealer01";
const std::string kPassword = "Tajné+heslo\"42";

// A DMSextract-like document: UTF-8 text, both kinds of line ends, so any
// conversion on the way shows.
std::string document(std::size_t padTo = 0) {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<DMSextract><Dealer Name=\"Autoservis Příbram\"/>\n<Note>žluťoučký kůň</Note>";
  while (doc.size() < padTo) doc += "<RepairOrder No=\"2024000123\" Text=\"výměna oleje\"/>\r\n";
  return doc + "</DMSextract>";
}

MultipartPart field(std::string_view name, std::string value) {
  return {{{"Content-Disposition", formDataDisposition(name)}}, std::move(value)};
}

struct Submission {
  std::string body;
  HttpHeaders headers;
};

Submission submission(const std::string& doc) {
  Submission s;
  s.body = buildMultipart(kBoundary, {field("uid", kUser), field("pwd", kPassword),
                                      {{{"Content-Disposition", formDataDisposition("uploadfile", "DMS_1.xml")},
                                        {"Content-Type", "text/xml; charset=UTF-8"},
                                        {"Content-Length", std::to_string(doc.size())}},
                                       doc}});
  s.headers = {{"Content-Type", multipartContentType(kBoundary)},
               {"accept-charset", "UTF-8"},
               {"Content-Length", std::to_string(s.body.size())}};
  return s;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// ---------------------------------------------------------------------------
// multipart bodies

TEST(MultipartTest, SubmissionBodyIsLaidOutByteForByte) {
  const std::string doc = "<?xml version=\"1.0\"?>\r\n<A>Ř\n</A>";
  const std::string expected =
      "--afdljgdfgjidofjgoidjfgoijdfogjsog9054uy54rhh\r\n"
      "Content-Disposition: form-data; name=\"uid\"\r\n"
      "\r\n"
      "dealer01\r\n"
      "--afdljgdfgjidofjgoidjfgoijdfogjsog9054uy54rhh\r\n"
      "Content-Disposition: form-data; name=\"pwd\"\r\n"
      "\r\n"
      "Tajné+heslo\"42\r\n"
      "--afdljgdfgjidofjgoidjfgoijdfogjsog9054uy54rhh\r\n"
      "Content-Disposition: form-data; name=\"uploadfile\"; filename=\"DMS_1.xml\"\r\n"
      "Content-Type: text/xml; charset=UTF-8\r\n"
      "Content-Length: 33\r\n"
      "\r\n"
      "<?xml version=\"1.0\"?>\r\n<A>\xC5\x98\n</A>\r\n"
      "--afdljgdfgjidofjgoidjfgoijdfogjsog9054uy54rhh--";
  ASSERT_EQ(doc.size(), 33u);
  EXPECT_EQ(submission(doc).body, expected);
  EXPECT_EQ(multipartContentType(kBoundary), "multipart/form-data; boundary=afdljgdfgjidofjgoidjfgoijdfogjsog9054uy54rhh");
}

TEST(MultipartTest, RefusesInputThatWouldBreakTheLayout) {
  struct Case {
    const char* what;
    std::string boundary;
    MultipartPart part;
  };
  const Case cases[] = {
      {"empty boundary", "", field("uid", "x")},
      {"boundary over 70 characters", std::string(71, 'b'), field("uid", "x")},
      {"boundary with a line end", "ab\r\ncd", field("uid", "x")},
      {"header value with a line end", "b", {{{"Content-Type", "text/xml\r\nX-Injected: 1"}}, "x"}},
      {"header name with a blank", "b", {{{"Content Type", "text/xml"}}, "x"}},
      {"content holding the boundary", "b", field("uid", "before\r\n--b\r\nafter")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(buildMultipart(c.boundary, {c.part}), std::invalid_argument);
  }
  EXPECT_THROW(formDataDisposition("a\"b"), std::invalid_argument);
  EXPECT_THROW(formDataDisposition("uploadfile", "x\".xml"), std::invalid_argument);
  EXPECT_THROW(formDataDisposition("uploadfile", "x\r\n.xml"), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// the client against the test peer

class HttpsPostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pki_ = std::make_unique<TestPki>(); }
  static void TearDownTestSuite() { pki_.reset(); }

  static const TestPki& pki() { return *pki_; }

  static HttpsSettings settingsFor(int port) {
    HttpsSettings s;
    s.host = "localhost";
    s.port = port;
    s.caFile = pki().caCert();
    s.clientCertFile = pki().clientCert();
    s.clientKeyFile = pki().clientKey();
    s.connectTimeout = 5s;
    s.transferTimeout = 10s;
    return s;
  }

  static HttpsResult post(const HttpsSettings& s, const Submission& sub) {
    return httpsPost(s, kPath, sub.headers, sub.body);
  }

  // No error text may carry a password or a key.
  static void expectNoSecrets(const HttpsResult& r) {
    EXPECT_EQ(r.errorText.find(kPassword), std::string::npos) << r.errorText;
    EXPECT_EQ(r.errorText.find(TestPki::clientKeyPassword()), std::string::npos) << r.errorText;
    EXPECT_EQ(r.errorText.find("PRIVATE KEY"), std::string::npos) << r.errorText;
    const std::string key = readFile(pki().clientKey());
    const std::string keyLine = key.substr(key.find('\n') + 1, 40);
    EXPECT_EQ(r.errorText.find(keyLine), std::string::npos) << r.errorText;
  }

  static std::unique_ptr<TestPki> pki_;
};

std::unique_ptr<TestPki> HttpsPostTest::pki_;

TEST_F(HttpsPostTest, DeliversTheBodyAndHeadersAsGivenAndReportsTheAnswer) {
  struct Case {
    const char* what;
    std::size_t documentSize;
    ScriptedAnswer answer;
    HttpsOutcome outcome;
  };
  const std::string accepted = "<Response><Success Message=\"Přijato\"/></Response>";
  const std::string refused = "<Response><Error Message=\"Invalid dealer\"/></Response>";
  ScriptedAnswer redirect(302, "Found", "");
  redirect.headers.emplace_back("Location", "https://localhost:1/elsewhere");
  const Case cases[] = {
      {"accepted", 0, {200, "OK", accepted}, HttpsOutcome::Answered},
      {"200 without <Success", 0, {200, "OK", refused}, HttpsOutcome::Answered},
      {"server error, empty body", 0, {500, "Internal Server Error", ""}, HttpsOutcome::HttpError},
      {"redirect is not followed", 0, redirect, HttpsOutcome::HttpError},
      // Over libcurl's threshold for "Expect: 100-continue".
      {"3 MB document", 3u << 20, {200, "OK", accepted}, HttpsOutcome::Answered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsTestServer server(pki());
    server.pushAnswer(c.answer);
    const Submission sub = submission(document(c.documentSize));

    const HttpsResult r = post(settingsFor(server.port()), sub);

    EXPECT_EQ(r.outcome, c.outcome) << outcomeName(r.outcome) << ": " << r.errorText;
    EXPECT_TRUE(r.answered());
    EXPECT_EQ(r.status, c.answer.status);
    EXPECT_EQ(r.statusText, c.answer.reason);
    EXPECT_EQ(r.body, c.answer.body);
    EXPECT_EQ(r.errorText.empty(), c.outcome == HttpsOutcome::Answered) << r.errorText;
    expectNoSecrets(r);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& got = requests[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, kPath);
    EXPECT_EQ(got.version, "HTTP/1.1");
    EXPECT_TRUE(got.body == sub.body) << "body differs (" << got.body.size() << " of " << sub.body.size() << " bytes)";
    EXPECT_EQ(got.header("Content-Type"), multipartContentType(kBoundary));
    EXPECT_EQ(got.header("accept-charset"), "UTF-8");
    EXPECT_EQ(got.header("Content-Length"), std::to_string(sub.body.size()));
    EXPECT_EQ(got.header("Host"), "localhost:" + std::to_string(server.port()));
    for (const char* once : {"Content-Type", "accept-charset", "Content-Length"}) EXPECT_EQ(got.headerCount(once), 1u) << once;
    for (const char* absent : {"Expect", "Accept", "Transfer-Encoding"}) EXPECT_FALSE(got.header(absent)) << absent;
    EXPECT_NE(got.clientSubject.find("brandmod test client"), std::string::npos) << got.clientSubject;
  }
}

TEST_F(HttpsPostTest, ServerCertificateThatDoesNotVerifyStopsTheRequest) {
  struct Case {
    const char* what;
    TlsTestServer::Identity identity;
    std::string host;
    std::optional<std::string> caFile;  // default: the test CA
    HttpsOutcome outcome;
  };
  const Case cases[] = {
      {"name and address in the certificate: localhost", TlsTestServer::Identity::Localhost, "localhost", {},
       HttpsOutcome::Answered},
      {"name and address in the certificate: 127.0.0.1", TlsTestServer::Identity::Localhost, "127.0.0.1", {},
       HttpsOutcome::Answered},
      {"certificate for another name", TlsTestServer::Identity::WrongName, "localhost", {},
       HttpsOutcome::TlsVerifyFailed},
      {"certificate for another name, by address", TlsTestServer::Identity::WrongName, "127.0.0.1", {},
       HttpsOutcome::TlsVerifyFailed},
      {"issuer not trusted by the CA file", TlsTestServer::Identity::Localhost, "localhost", pki().foreignCaCert(),
       HttpsOutcome::TlsVerifyFailed},
      {"issuer not in the system's store", TlsTestServer::Identity::Localhost, "localhost", "",
       HttpsOutcome::TlsVerifyFailed},
      {"CA file missing", TlsTestServer::Identity::Localhost, "localhost", pki().dir().string() + "/none.pem",
       HttpsOutcome::TlsVerifyFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsTestServer server(pki(), c.identity);
    server.pushAnswer({200, "OK", "<Success/>"});
    HttpsSettings s = settingsFor(server.port());
    s.host = c.host;
    if (c.caFile) s.caFile = *c.caFile;

    const HttpsResult r = post(s, submission(document()));

    EXPECT_EQ(r.outcome, c.outcome) << outcomeName(r.outcome) << ": " << r.errorText;
    expectNoSecrets(r);
    if (c.outcome == HttpsOutcome::Answered) {
      EXPECT_EQ(server.requests().size(), 1u);
    } else {
      EXPECT_FALSE(r.answered());
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.body.empty());
      EXPECT_FALSE(r.errorText.empty());
      EXPECT_TRUE(server.requests().empty());
    }
  }
}

TEST_F(HttpsPostTest, ClientCertificateMissingOrRefused) {
  enum class Cert { None, Foreign, MissingFile, EncryptedKey, EncryptedKeyWrongPassword };
  struct Case {
    const char* what;
    Cert cert;
    int maxTls;  // 0: TLS 1.3
    HttpsOutcome outcome;
    bool serverRefuses;  // the server notes a failed handshake
  };
  const Case cases[] = {
      {"none, TLS 1.3", Cert::None, 0, HttpsOutcome::ClientCertRefused, true},
      {"none, TLS 1.2", Cert::None, 0x0303, HttpsOutcome::ClientCertRefused, true},
      {"issued by another CA, TLS 1.3", Cert::Foreign, 0, HttpsOutcome::ClientCertRefused, true},
      {"issued by another CA, TLS 1.2", Cert::Foreign, 0x0303, HttpsOutcome::ClientCertRefused, true},
      {"certificate file missing", Cert::MissingFile, 0, HttpsOutcome::ClientCertRefused, false},
      {"encrypted key, wrong password", Cert::EncryptedKeyWrongPassword, 0, HttpsOutcome::ClientCertRefused, false},
      {"encrypted key, right password", Cert::EncryptedKey, 0, HttpsOutcome::Answered, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsTestServer server(pki(), TlsTestServer::Identity::Localhost, c.maxTls);
    server.pushAnswer({200, "OK", "<Success/>"});
    HttpsSettings s = settingsFor(server.port());
    switch (c.cert) {
      case Cert::None:
        s.clientCertFile.clear();
        s.clientKeyFile.clear();
        break;
      case Cert::Foreign:
        s.clientCertFile = pki().foreignClientCert();
        s.clientKeyFile = pki().foreignClientKey();
        break;
      case Cert::MissingFile:
        s.clientCertFile = pki().dir().string() + "/none.pem";
        break;
      case Cert::EncryptedKey:
        s.clientKeyFile = pki().clientKeyEncrypted();
        s.clientKeyPassword = TestPki::clientKeyPassword();
        break;
      case Cert::EncryptedKeyWrongPassword:
        s.clientKeyFile = pki().clientKeyEncrypted();
        s.clientKeyPassword = TestPki::clientKeyPassword() + "x";
        break;
    }

    const HttpsResult r = post(s, submission(document()));

    EXPECT_EQ(r.outcome, c.outcome) << outcomeName(r.outcome) << ": " << r.errorText;
    expectNoSecrets(r);
    if (c.outcome == HttpsOutcome::Answered) {
      EXPECT_EQ(server.requests().size(), 1u);
      continue;
    }
    EXPECT_FALSE(r.answered());
    EXPECT_FALSE(r.errorText.empty());
    EXPECT_TRUE(server.requests().empty());
    if (c.serverRefuses) {
      EXPECT_TRUE(server.waitForHandshakeFailures(1, 3s));
    }
    if (c.cert == Cert::MissingFile) {
      EXPECT_EQ(server.connections(), 0u);
      EXPECT_NE(r.errorText.find("none.pem"), std::string::npos) << r.errorText;
    }
  }
}

TEST_F(HttpsPostTest, ServerDownIsUnreachable) {
  int port;
  {
    TlsTestServer server(pki());
    port = server.port();
  }
  const auto start = std::chrono::steady_clock::now();
  const HttpsResult r = post(settingsFor(port), submission(document()));
  EXPECT_EQ(r.outcome, HttpsOutcome::Unreachable) << outcomeName(r.outcome) << ": " << r.errorText;
  EXPECT_FALSE(r.answered());
  EXPECT_NE(r.errorText.find("localhost:" + std::to_string(port)), std::string::npos) << r.errorText;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  expectNoSecrets(r);
}

// A port that accepts TCP connections (the kernel does) and then says nothing.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("silent listener");
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(HttpsPostTest, TimeOutsEndTheRequest) {
  {
    SCOPED_TRACE("answer later than the transfer time-out");
    TlsTestServer server(pki());
    ScriptedAnswer late{200, "OK", "<Success/>"};
    late.delay = 5s;
    server.pushAnswer(late);
    HttpsSettings s = settingsFor(server.port());
    s.transferTimeout = 400ms;
    const auto start = std::chrono::steady_clock::now();
    const HttpsResult r = post(s, submission(document()));
    EXPECT_EQ(r.outcome, HttpsOutcome::TimedOut) << outcomeName(r.outcome) << ": " << r.errorText;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(server.requests().size(), 1u);
    expectNoSecrets(r);
  }
  {
    SCOPED_TRACE("no handshake within the connect time-out");
    SilentListener silent;
    HttpsSettings s = settingsFor(silent.port());
    s.connectTimeout = 400ms;
    s.transferTimeout = 30s;
    const auto start = std::chrono::steady_clock::now();
    const HttpsResult r = post(s, submission(document()));
    EXPECT_EQ(r.outcome, HttpsOutcome::TimedOut) << outcomeName(r.outcome) << ": " << r.errorText;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    expectNoSecrets(r);
  }
}

TEST_F(HttpsPostTest, AnswersThatAreNotPlainHttp) {
  struct Case {
    const char* what;
    std::string raw;
    std::size_t maxResponseBytes;
    HttpsOutcome outcome;
    int status;
  };
  const Case cases[] = {
      {"no status line", "<Success/>\r\n\r\n", 1024, HttpsOutcome::BadAnswer, 0},
      {"status without status text", "HTTP/1.1 200\r\nContent-Length: 10\r\nConnection: close\r\n\r\n<Success/>", 1024,
       HttpsOutcome::Answered, 200},
      {"longer than allowed", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" + std::string(100, 'x'),
       50, HttpsOutcome::Failed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsTestServer server(pki());
    server.pushAnswer(ScriptedAnswer::rawBytes(c.raw));
    HttpsSettings s = settingsFor(server.port());
    s.maxResponseBytes = c.maxResponseBytes;
    const HttpsResult r = post(s, submission(document()));
    EXPECT_EQ(r.outcome, c.outcome) << outcomeName(r.outcome) << ": " << r.errorText;
    EXPECT_EQ(r.status, c.status);
    if (c.outcome == HttpsOutcome::Answered) {
      EXPECT_EQ(r.statusText, "");
      EXPECT_EQ(r.body, "<Success/>");
    } else {
      EXPECT_FALSE(r.errorText.empty());
    }
    expectNoSecrets(r);
  }
}

TEST_F(HttpsPostTest, InvalidRequestsAreRefusedBeforeConnecting) {
  TlsTestServer server(pki());
  const Submission sub = submission(document());
  struct Case {
    const char* what;
    std::string host;
    std::string path;
    HttpHeaders headers;
  };
  const Case cases[] = {
      {"no host", "", std::string(kPath), sub.headers},
      {"user part in the host", "evil.example@localhost", std::string(kPath), sub.headers},
      {"path in the host", "localhost/x", std::string(kPath), sub.headers},
      {"port in the host", "localhost:1", std::string(kPath), sub.headers},
      {"relative path", "localhost", "prismcentral", sub.headers},
      {"blank in the path", "localhost", "/a b", sub.headers},
      {"header value with a line end", "localhost", std::string(kPath),
       {{"Authorization", "Basic " + kPassword + "\r\nX-Injected: 1"}}},
      {"wrong Content-Length", "localhost", std::string(kPath), {{"Content-Length", "12"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpsSettings s = settingsFor(server.port());
    s.host = c.host;
    const HttpsResult r = httpsPost(s, c.path, c.headers, sub.body);
    EXPECT_EQ(r.outcome, HttpsOutcome::Failed) << outcomeName(r.outcome) << ": " << r.errorText;
    EXPECT_FALSE(r.errorText.empty());
    expectNoSecrets(r);
  }
  EXPECT_EQ(server.connections(), 0u);
}

TEST_F(HttpsPostTest, ProxyOfTheEnvironmentIsNotUsed) {
  int closedPort;
  {
    SilentListener gone;
    closedPort = gone.port();
  }
  const std::string proxy = "http://127.0.0.1:" + std::to_string(closedPort);
  const char* names[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    ::setenv(n, proxy.c_str(), 1);
  }
  TlsTestServer server(pki());
  server.pushAnswer({200, "OK", "<Success/>"});
  const HttpsResult r = post(settingsFor(server.port()), submission(document()));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
    else ::unsetenv(names[i]);
  }
  EXPECT_EQ(r.outcome, HttpsOutcome::Answered) << outcomeName(r.outcome) << ": " << r.errorText;
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
