// The PRISM extract end to end with the real document builder: every
// document a run makes is well-formed XML (xmllint --noout), and what PRISM
// central's stand-in (an HTTPS server demanding a client certificate)
// receives is the stripped document, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/net/test_tls_server.h"
#include "host/platform/machine.h"
#include "reports/prism/dms_fixture.h"
#include "reports/prism/prism_run_fixture.h"

using namespace reports::prism;
using namespace reports::prism::runtesting;
namespace fs = std::filesystem;

namespace {

class PrismEndToEnd : public PrismRunFixture {
 protected:
  void SetUp() override {
    PrismRunFixture::SetUp();
    if (reports::prism::testing::xmllintTool().empty()) GTEST_SKIP() << "xmllint is not installed";
    dealership();
  }
  // Every document under XML (the outgoing folder and the archives).
  std::vector<fs::path> allDocuments() {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(xml()))
      if (e.is_regular_file() && e.path().extension() == ".XML") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  void expectWellFormed(std::size_t count) {
    auto docs = allDocuments();
    EXPECT_EQ(docs.size(), count);
    for (const auto& d : docs) {
      EXPECT_EQ(reports::prism::testing::xmllint(d), 0) << d;
      std::string text = readFile(d);
      EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u) << d;
      EXPECT_NE(text.find("<DMSextract"), std::string::npos) << d;
    }
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(PrismEndToEnd, ScheduledRunSubmitsWellFormedStrippedDocuments) {
  host::net::testpeer::TestPki pki;
  host::net::testpeer::TlsTestServer server(pki);
  server.setDefaultAnswer({200, "OK", "<Response><Success/></Response>"});
  central("host = localhost\nport = " + std::to_string(server.port()) + "\nuser = dealer01\npassword = x\ncafile = " +
          pki.caCert() + "\ncert = " + pki.clientCert() + "\nkey = " + pki.clientKey() + "\n");
  RunPrism run;
  run.stubBuilder = false;
  ASSERT_EQ(run._create(Value(63)), 1) << run.cErrorMessage;
  EXPECT_EQ(run.iCountAll_failed, 0) << log().front().log;
  expectWellFormed(5);
  EXPECT_EQ(filesIn(archive("Success")).size(), 5u);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.body.find("<Transactions/>"), std::string::npos);
    EXPECT_EQ(r.body.find("<RepairOrders/>"), std::string::npos);
    EXPECT_EQ(count(r.body, "<Invoice>") + count(r.body, "<Invoice "), 1);
  }
  // The branch's first document carries its stock, the others none.
  auto first = readFile(archive("Success") / "D001_20260310_091500_1.XML");
  auto second = readFile(archive("Success") / "D001_20260310_091500_2.XML");
  EXPECT_NE(first.find("PartsStk"), std::string::npos);
  EXPECT_EQ(second.find("PartsStk"), std::string::npos);
}

TEST_F(PrismEndToEnd, ResendAndBatchDocumentsAreWellFormed) {
  ::setenv("COMPUTERNAME", "VORN-TEST", 1);  // built, not sent
  {
    RunPrism run;
    run.stubBuilder = false;
    ASSERT_EQ(run._create(Value(63), Value(day(2026, 3, 1)), Value(day(2026, 3, 10))), 1) << run.cErrorMessage;
    EXPECT_EQ(run.iCountAll_succes, 5);
  }
  expectWellFormed(2);  // one week per branch
  auto week = readFile(xml() / "D001_20260310_091500_1.XML");
  EXPECT_EQ(count(week, "<Invoice>") + count(week, "<Invoice "), 3);
  fs::remove_all(xml());

  order("S1000009", "S1", day(2024, 6, 3), 100);
  position("S1000009", 1, 100);
  writeFile(folder() / "Davky" / "Davka.txt", "DAVKA_OD=01.01.2024\nDAVKA_DO=31.03.2026\n");
  {
    RunPrism run;
    run.stubBuilder = false;
    ASSERT_EQ(run._create(Value(63)), 1) << run.cErrorMessage;
  }
  // Branch 1: 2024, 2025 (empty, StockOnly), 2026; branch 2: 2026.
  expectWellFormed(4);
  EXPECT_EQ(filesIn(archive("StockOnly")).size(), 1u);
  for (const auto& d : allDocuments()) EXPECT_EQ(readFile(d).find("PartsStk"), std::string::npos) << d;
}

// PRISM central's stand-in records every request. A dealership of two
// branches that both report X1 (classing its labour differently), branch 2
// with a slash in its dealer number, branch 1 with an archived job order of
// parts only, and a third branch that reports nothing and has no dealer
// number. The first run finds the server down: nothing is lost, no branch is
// done. The next run sends the whole period again in new documents, and
// what the server receives is each archived document byte for byte.
TEST_F(PrismEndToEnd, TwoBranchesAgainstPrismCentralByteForByte) {
  vc().set("cWorksID", "BH0042");
  category(3, 1, 3);  // X1's labour: body work in branch 1, mechanical in branch 2
  category(3, 2, 1);
  order("A1000006", "S1", day(2026, 3, 6), 240, {}, true);
  part("A1000006", 11, 120, -2, {{"sjkpov", "ARCH-11"}}, true);
  {
    auto& nast = ds().use(host::schema::kBrandSettings063, "_fixture", {.select = false});
    nast.goBottom();
    nast.replace("p_cislod", Value(" D/002 "));
    ds().close("_fixture");
  }
  insert("system\\sysfma_d", {{"f_id", 3}, {"f_nazev", "Pobočka 3"}});
  insert(host::schema::kBrandSettings063, {{"f_id", 3}, {"p_cislod", ""}});

  host::net::testpeer::TestPki pki;
  auto server = std::make_unique<host::net::testpeer::TlsTestServer>(pki);
  const std::string password = "Heslo+42 \"x\"";
  const auto settings = [&](int port) {
    central("host = localhost\nport = " + std::to_string(port) + "\nuser = dealer01\npassword = " + password +
            "\ncafile = " + pki.caCert() + "\ncert = " + pki.clientCert() + "\nkey = " + pki.clientKey() + "\n");
  };
  settings(server->port());
  const auto named = [](const char* dealer, std::initializer_list<int> sequences) {
    std::vector<std::string> out;
    for (int s : sequences) out.push_back(std::string(dealer) + "_20260310_091500_" + std::to_string(s) + ".XML");
    return out;
  };

  // ---- the server is down
  server->stop();
  {
    RunPrism run;
    run.stubBuilder = false;
    ASSERT_EQ(run._create(Value(63)), 1) << run.cErrorMessage;
    EXPECT_EQ(run.iFailedBranches, 2);
  }
  auto left = named("D001", {1, 2, 3, 4});
  for (const auto& n : named("D002", {5, 6})) left.push_back(n);
  EXPECT_EQ(filesIn(xml()), left);  // every document kept
  for (const char* f : {"Prism_063_last.txt", "Prism_063_0001.txt", "Prism_063_0002.txt", "Prism_063_0003.txt"})
    EXPECT_FALSE(fs::exists(folder() / f)) << f;
  auto entries = log();
  ASSERT_EQ(entries.size(), 8u);  // a failure per document, a closing entry per branch
  const std::string version = "\r\nVerze: " + host::platform::moduleVersion();
  EXPECT_EQ(entries[4].log, "!!! XML se nepodařilo odeslat na vzdálený server, období pobočky zůstává neodeslané.\r\n"
                            "Dokumentů vytvořeno: 4, přijato: 0, odmítnuto: 0, neodesláno: 4" + version);
  EXPECT_EQ(entries[7].log, "!!! XML se nepodařilo odeslat na vzdálený server, období pobočky zůstává neodeslané.\r\n"
                            "Dokumentů vytvořeno: 2, přijato: 0, odmítnuto: 0, neodesláno: 2" + version);
  EXPECT_EQ(entries[5].log.rfind("!!! XML zakázky S2000003 se nepodařilo odeslat na vzdálený server\r\n"
                                 "Nelze se připojit k serveru localhost:", 0), 0u) << entries[5].log;
  EXPECT_NE(entries[5].log.find("\r\nD002_20260310_091500_5.XML" + version), std::string::npos) << entries[5].log;
  for (const auto& e : entries) EXPECT_EQ(e.result, 0) << e.log;

  // ---- the next run: the server answers, refusing the second document
  server = std::make_unique<host::net::testpeer::TlsTestServer>(pki);
  settings(server->port());
  server->setDefaultAnswer({200, "OK", "<Response><Success/></Response>"});
  server->pushAnswer({200, "OK", "<Response><Success/></Response>"});
  server->pushAnswer({500, "Internal Server Error", ""});
  {
    RunPrism run;
    run.stubBuilder = false;
    ASSERT_TRUE(run._is_scheduled(Value(63)));
    EXPECT_EQ(run.dDatumOD, day(2026, 3, 1));  // the period again
    ASSERT_EQ(run._create(Value(63)), 1) << run.cErrorMessage;
    EXPECT_EQ(run.iFailedBranches, 0);
  }
  EXPECT_EQ(filesIn(xml()), left);  // run 1's documents are not taken up again
  EXPECT_EQ(filesIn(archive("Failed")), named("D001", {6}));
  auto success = named("D001", {5, 7, 8});
  for (const auto& n : named("D002", {7, 8})) success.push_back(n);
  EXPECT_EQ(filesIn(archive("Success")), success);
  EXPECT_EQ(readFile(folder() / "Prism_063_last.txt"), "10.03.2026");
  EXPECT_EQ(readFile(folder() / "Prism_063_0001.txt"), "10.03.2026");
  EXPECT_EQ(readFile(folder() / "Prism_063_0002.txt"), "10.03.2026");
  EXPECT_FALSE(fs::exists(folder() / "Prism_063_0003.txt"));  // passed over
  entries = log();
  ASSERT_EQ(entries.size(), 12u);
  // The run's first entry names the documents run 1 left in XML.
  std::string leftList;
  for (const auto& n : left) leftList += (leftList.empty() ? "" : ", ") + n;
  EXPECT_EQ(entries[8].log.rfind("Ve složce XML zůstaly z dřívějšího běhu dokumenty, které nebyly odeslány nebo "
                                 "přesunuty do archivu (6): " + leftList + "\r\n",
                                 0),
            0u)
      << entries[8].log;
  EXPECT_EQ(entries[9].log, "!!! XML zakázky P1000002 se nepodařilo odeslat na vzdálený server\r\n"
                            "Vzdálený server vrátil chybu: 500:  Internal Server Error\r\n"
                            "D001_20260310_091500_6.XML" + version);
  EXPECT_EQ(entries[10].log, "OK - XML byla odeslána na vzdálený server. Počet zakázek: 3\r\n"
                             "S1000001,X1000004,A1000006" + version);
  EXPECT_EQ(entries[11].log, "OK - XML byla odeslána na vzdálený server. Počet zakázek: 2\r\n"
                             "S2000003,X1000004" + version);

  // What the server received: each document as it lies in the archive.
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 6u);
  std::vector<std::string> received;
  for (const auto& r : requests) {
    const std::string marker = "filename=\"";
    const auto at = r.body.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string name = r.body.substr(at + marker.size(), r.body.find('"', at + marker.size()) - at - marker.size());
    received.push_back(name);
    const fs::path filed = archive(name == "D001_20260310_091500_6.XML" ? "Failed" : "Success") / name;
    EXPECT_EQ(r.body, expectedSubmission("dealer01", password, name, readFile(filed))) << name;
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/prismcentral/servlet/com.prismservices.prism.ptrcentral.Submit");
    EXPECT_EQ(r.header("Content-Type"), "multipart/form-data; boundary=afdljgdfgjidofjgoidjfgoijdfogjsog9054uy54rhh");
    EXPECT_EQ(r.header("accept-charset"), "UTF-8");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
  }
  for (const auto& e : log()) EXPECT_EQ(e.log.find(password), std::string::npos) << e.log;
  EXPECT_EQ(localLog().find(password), std::string::npos);
  auto all = named("D001", {5, 6, 7, 8});
  for (const auto& n : named("D002", {7, 8})) all.push_back(n);
  EXPECT_EQ(received, all);

  // The documents' contents: the dealer number as given, each branch's
  // classes for the job order both report, the archived job order's part.
  expectWellFormed(12);
  const auto doc = [&](const std::string& name) { return readFile(archive("Success") / name); };
  const std::string d002 = doc("D002_20260310_091500_8.XML");
  EXPECT_NE(d002.find("Source=\"BH0042_D/002\""), std::string::npos);
  EXPECT_NE(d002.find("<FranchiseCode>D/002</FranchiseCode>"), std::string::npos);
  const auto labourOf = [](const std::string& text) {
    auto at = text.find("<LabourRecord>");
    return at == std::string::npos ? std::string() : text.substr(at, text.find("</LabourRecord>", at) - at);
  };
  const std::string x1InBranch1 = labourOf(doc("D001_20260310_091500_7.XML"));
  EXPECT_NE(x1InBranch1.find("<IsBodyShop>1</IsBodyShop>"), std::string::npos) << x1InBranch1;
  EXPECT_NE(x1InBranch1.find("<IsMechanical>0</IsMechanical>"), std::string::npos) << x1InBranch1;
  const std::string x1InBranch2 = labourOf(d002);
  EXPECT_NE(x1InBranch2.find("<IsBodyShop>0</IsBodyShop>"), std::string::npos) << x1InBranch2;
  EXPECT_NE(x1InBranch2.find("<IsMechanical>1</IsMechanical>"), std::string::npos) << x1InBranch2;
  const std::string archived = doc("D001_20260310_091500_8.XML");
  EXPECT_NE(archived.find("<OrderRef>A1000006</OrderRef>"), std::string::npos) << archived;
  EXPECT_NE(archived.find("<PartNumber>ARCH-11</PartNumber>"), std::string::npos) << archived;
  EXPECT_NE(archived.find("<SubtotalParts>240</SubtotalParts>"), std::string::npos) << archived;
}

}  // namespace
