// The PRISM extract end to end with the real document builder: every
// document a run makes is well-formed XML (xmllint --noout), and what PRISM
// central receives is the stripped document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/net/test_tls_server.h"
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

}  // namespace
