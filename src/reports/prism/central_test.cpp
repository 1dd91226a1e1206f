// The submission to PRISM central against a real HTTPS server on 127.0.0.1
// that demands a client certificate of its test CA: the request as it goes
// out, what each answer makes of the document (archive folder, failure
// text, log entry), and the settings of the connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/net/test_tls_server.h"
#include "host/platform/machine.h"
#include "reports/prism/prism_run_fixture.h"

using namespace reports::prism;
using namespace reports::prism::runtesting;
using host::net::testpeer::ScriptedAnswer;
using host::net::testpeer::TestPki;
using host::net::testpeer::TlsTestServer;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

const std::string kVersion = "\r\nVerze: " + host::platform::moduleVersion();
const std::string kPassword = "Tajné+heslo\"42 x";
const std::string kDocument = "D001_20260310_091500_1.XML";

class PrismCentral : public PrismRunFixture {
 protected:
  void SetUp() override {
    PrismRunFixture::SetUp();
    variant("S1", 1, 1);
    order("S1000001", "S1", day(2026, 3, 2), 100);
    position("S1000001", 1, 100);
  }

  // The settings of a connection to a server of the test PKI.
  std::string settings(int port, bool withCertificate = true) {
    std::string s = "# PRISM central\r\nhost = localhost\r\nport = " + std::to_string(port) +
                    "\r\nuser = dealer01\r\npassword = " + kPassword + "\r\ncafile = " + pki.caCert() + "\r\n";
    if (withCertificate) s += "cert = " + pki.clientCert() + "\r\nkey = " + pki.clientKey() + "\r\n";
    return s;
  }

  // Runs the scheduled extract and collects what the password may not be in.
  void run() {
    RunPrism job;
    ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
    cErrorMessage = job.cErrorMessage;
    documents = job.documents;
  }
  void expectPasswordNowhere() {
    for (const auto& e : log()) EXPECT_EQ(e.log.find(kPassword), std::string::npos) << e.log;
    EXPECT_EQ(localLog().find("heslo"), std::string::npos);
    EXPECT_EQ(cErrorMessage.find("heslo"), std::string::npos);
    for (const auto& dir : {xml(), archive("Success"), archive("Failed")})
      for (const auto& f : filesIn(dir)) EXPECT_EQ(f.find("heslo"), std::string::npos) << f;
  }
  static constexpr const char* kFailed = "!!! XML zakázky S1000001 se nepodařilo odeslat na vzdálený server\r\n";
  std::string failureEntry(const std::string& text) { return kFailed + text + "\r\n" + kDocument + kVersion; }
  // The closing entry of a branch whose only document was not sent.
  const std::string kNotSent =
      "!!! XML se nepodařilo odeslat na vzdálený server, období pobočky zůstává neodeslané.\r\n"
      "Dokumentů vytvořeno: 1, přijato: 0, odmítnuto: 0, neodesláno: 1" + kVersion;

  TestPki pki;
  std::string cErrorMessage;
  Names documents;
};

TEST_F(PrismCentral, AcceptedDocumentGoesOutByteForByteAndIsFiledAsSuccess) {
  TlsTestServer server(pki);
  server.pushAnswer({200, "OK", "<?xml version=\"1.0\"?><Response><Success/></Response>"});
  central(settings(server.port()));
  run();

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  const std::string doc = readFile(archive("Success") / kDocument);
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/prismcentral/servlet/com.prismservices.prism.ptrcentral.Submit");
  EXPECT_EQ(r.header("Content-Type"), "multipart/form-data; boundary=afdljgdfgjidofjgoidjfgoijdfogjsog9054uy54rhh");
  EXPECT_EQ(r.header("accept-charset"), "UTF-8");
  EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_EQ(r.body, expectedSubmission("dealer01", kPassword, kDocument, doc));
  EXPECT_EQ(r.clientSubject.find("brandmod test client") != std::string::npos, true) << r.clientSubject;
  EXPECT_TRUE(filesIn(xml()).empty());
  EXPECT_EQ(log().back().log, "OK - XML byla odeslána na vzdálený server. Počet zakázek: 1\r\nS1000001" + kVersion);
  EXPECT_TRUE(fs::exists(folder() / "Prism_063_last.txt"));
  expectPasswordNowhere();
}

TEST_F(PrismCentral, EachAnswerFilesTheDocumentAndNamesWhy) {
  enum class Server { Answers, WrongName, Down };
  struct Case {
    const char* name;
    Server server;
    std::optional<ScriptedAnswer> answer;
    bool certificate;
    const char* folder;         // where the document ends: "Failed", or "" (stays in XML)
    std::string text;           // the failure text, or its beginning when `prefix`
    bool prefix = false;
  };
  const std::vector<Case> cases = {
      {"HTTP 500", Server::Answers, ScriptedAnswer{500, "Internal Server Error", ""}, true, "Failed",
       "Vzdálený server vrátil chybu: 500:  Internal Server Error"},
      {"HTTP 500 with an error element", Server::Answers,
       ScriptedAnswer{500, "Internal Server Error", "<Response><Error Message=\"Bad data\"/></Response>"}, true,
       "Failed", "Bad data"},
      {"200 without <Success", Server::Answers, ScriptedAnswer{200, "OK", "<Response><Received/></Response>"}, true,
       "Failed", "Vzdálený server nevrátil potvrzující odpověď"},
      {"200 with an error element", Server::Answers,
       ScriptedAnswer{200, "OK", "<Response><Error Message=\"Invalid dealer\"/></Response>"}, true, "Failed",
       "Invalid dealer"},
      {"not an HTTP answer", Server::Answers, ScriptedAnswer::rawBytes("PRISM READY\r\n\r\n"), true, "Failed",
       "Vzdálený server vrátil nekorektní odpověď"},
      {"a server of another name", Server::WrongName, std::nullopt, true, "", "Certifikát serveru localhost:", true},
      {"no client certificate", Server::Answers, std::nullopt, false, "", "Server localhost:", true},
      {"server down", Server::Down, std::nullopt, true, "", "Nelze se připojit k serveru localhost:", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TlsTestServer> server = std::make_unique<TlsTestServer>(
        pki, c.server == Server::WrongName ? TlsTestServer::Identity::WrongName : TlsTestServer::Identity::Localhost);
    if (c.answer) server->pushAnswer(*c.answer);
    const int port = server->port();
    if (c.server == Server::Down) server->stop();
    central(settings(port, c.certificate));
    const std::size_t before = log().size();
    run();

    const fs::path where = *c.folder ? archive(c.folder) : xml();
    EXPECT_EQ(filesIn(where), (Names{kDocument}));
    EXPECT_TRUE(filesIn(archive("Success")).empty());
    // One failure entry, then the run's count: nothing reported. A refused
    // document is done with; one not sent leaves the branch and the period
    // undone, and the count says so.
    const auto entries = log();
    ASSERT_EQ(entries.size(), before + 2);
    const std::string entry = entries[before].log;
    EXPECT_EQ(entries[before].result, 0);
    const bool refused = *c.folder;
    EXPECT_EQ(entries.back().log, refused ? "Žádná zakázka k odeslání." + kVersion : kNotSent);
    EXPECT_EQ(entries.back().result, refused ? 1 : 0);
    EXPECT_EQ(fs::exists(folder() / "Prism_063_last.txt"), refused);
    EXPECT_EQ(fs::exists(folder() / "Prism_063_0001.txt"), refused);
    if (c.prefix) {
      EXPECT_EQ(entry.rfind(kFailed + c.text, 0), 0u) << entry;
      EXPECT_NE(entry.find("\r\n" + kDocument + kVersion), std::string::npos) << entry;
    } else {
      EXPECT_EQ(entry, failureEntry(c.text));
    }
    if (!c.certificate) {
      EXPECT_NE(entry.find("klientský certifikát"), std::string::npos) << entry;
    }
    expectPasswordNowhere();

    // The next run starts clean.
    server.reset();
    fs::remove_all(xml());
    for (const char* f : {"Prism_063_last.txt", "Prism_063_0001.txt", "Prism_sequence_063_0001.txt"})
      fs::remove(folder() / f);
  }
}

TEST_F(PrismCentral, WithoutUsableSettingsNothingIsSent) {
  TlsTestServer server(pki);
  const std::string file = (folder() / "Prism_063_cfg.txt").string();
  const std::string host = "host = localhost\nport = " + std::to_string(server.port()) + "\n";
  struct Case {
    std::optional<std::string> content;  // none: no file
    std::string text;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "Není nastaveno spojení s PRISM central: soubor " + file + " neexistuje"},
      {host + "user =\n", "Není nastaveno spojení s PRISM central: v souboru " + file + " chybí user, password"},
      {host + "user = dealer01\npassword " + kPassword + "\n",
       "Soubor nastavení PRISM central " + file + " nelze použít: řádek 4 není ve tvaru klíč = hodnota"},
      {"host = localhost\nport = 99999\nuser = u\npassword = p\n",
       "Soubor nastavení PRISM central " + file + " nelze použít: port není číslo od 1 do 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fs::remove(file);
    if (c.content) central(*c.content);
    const std::size_t before = log().size();
    run();
    EXPECT_EQ(filesIn(xml()), (Names{kDocument}));  // not sent: it stays
    ASSERT_EQ(log().size(), before + 2);
    EXPECT_EQ(log()[before].log, failureEntry(c.text));
    // The period waits until PRISM central is set up.
    EXPECT_EQ(log().back().log, kNotSent);
    EXPECT_FALSE(fs::exists(folder() / "Prism_063_last.txt"));
    expectPasswordNowhere();
    fs::remove_all(xml());
    fs::remove(folder() / "Prism_063_last.txt");
    fs::remove(folder() / "Prism_sequence_063_0001.txt");
  }
  EXPECT_EQ(server.connections(), 0u);
}

TEST_F(PrismCentral, OnTheMakersComputersNothingIsSent) {
  TlsTestServer server(pki);
  central(settings(server.port()));
  ::setenv("COMPUTERNAME", "vorn-pc7", 1);
  run();
  EXPECT_EQ(server.connections(), 0u);
  EXPECT_EQ(filesIn(xml()), (Names{kDocument}));
  EXPECT_EQ(log().back().log, "OK - XML byla odeslána na vzdálený server. Počet zakázek: 1\r\nS1000001" + kVersion);
  EXPECT_TRUE(fs::exists(folder() / "Prism_063_last.txt"));  // kept back by design: no failure
}

// A resend and a batch run whose document cannot be sent close with the
// count too; the batch request stays for the next run, without a copy.
TEST_F(PrismCentral, ResendAndBatchWithTheServerDown) {
  std::unique_ptr<TlsTestServer> server = std::make_unique<TlsTestServer>(pki);
  central(settings(server->port()));
  server.reset();
  const std::string week = "!!! XML zakázky za týden 202610 se nepodařilo odeslat na vzdálený server\r\n";
  const std::string batch = "!!! XML dávky 01.03.2026 - 10.03.2026 se nepodařilo odeslat na vzdálený server\r\n";
  for (bool isBatch : {false, true}) {
    SCOPED_TRACE(isBatch ? "batch" : "resend");
    if (isBatch) writeFile(folder() / "Davky" / "Davka.txt", "DAVKA_OD=01.03.2026\nDAVKA_DO=10.03.2026\n");
    const std::size_t before = log().size();
    RunPrism job;
    ASSERT_EQ(job._create(Value(63), Value(day(2026, 3, 1)), Value(day(2026, 3, 10))), 1) << job.cErrorMessage;
    EXPECT_EQ(job.iFailedBranches, 1);
    EXPECT_EQ(job.iCountAll_failed, 1);
    const auto entries = log();
    ASSERT_EQ(entries.size(), before + 2);
    EXPECT_EQ(entries[before].log.rfind(isBatch ? batch : week, 0), 0u) << entries[before].log;
    EXPECT_EQ(entries.back().log, kNotSent);
    EXPECT_EQ(entries.back().result, 0);
    EXPECT_EQ(filesIn(xml()).size(), 1u);
    fs::remove_all(xml());
  }
  EXPECT_TRUE(fs::exists(folder() / "Davky" / "Davka.txt"));
  EXPECT_TRUE(filesIn(folder() / "Davky" / "Archiv").empty());
}

TEST_F(PrismCentral, SettingsFilesAreFoundBesideTheSettings) {
  writeFile(folder() / "certs" / "client.pem", "x");
  for (std::string end : {"\r", "\r\n", "\n"}) {
    SCOPED_TRACE(::testing::PrintToString(end));
    central("host = prism.example.cz" + end + "port = 8443" + end + "user = u" + end + "password =  p w " + end +
            "cafile = /etc/ssl/ca.pem" + end + "cert = certs/client.pem" + end + "key = certs/client.key" + end +
            "keypassword = k" + end);
    auto s = readCentralSettings(folder() / "Prism_063_cfg.txt", folder());
    EXPECT_EQ(s.problem, "");
    EXPECT_EQ(s.host, "prism.example.cz");
    EXPECT_EQ(s.port, 8443);
    EXPECT_EQ(s.password, "p w");
    EXPECT_EQ(s.caFile, "/etc/ssl/ca.pem");
    EXPECT_EQ(s.certFile, (folder() / "certs" / "client.pem").string());
    EXPECT_EQ(s.keyFile, (folder() / "certs" / "client.key").string());
    EXPECT_EQ(s.keyPassword, "k");
  }
}

}  // namespace
