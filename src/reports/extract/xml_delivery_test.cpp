// The delivery of the XML edition against a real SFTP server (OpenSSH's sshd
// on 127.0.0.1, two accounts): in a Slovak installation the documents go,
// byte for byte, with the account of their brand tag and into the archive,
// with entries that say "XML"; the pipe-separated files stay. In a Czech
// installation the documents stay.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "host/net/test_sshd.h"
#include "reports/extract/xml_fixture.h"

using namespace reports::extract;
using namespace reports::extract::testing;
using host::net::testing::TestSshd;

namespace {

class XmlDelivery : public XmlFixture {
 protected:
  static constexpr int kBh = 0, kQ = 1;  // the server's accounts: brand 63 (and Czech), brand 20

  void SetUp() override {
    XmlFixture::SetUp();
    if (auto why = TestSshd::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    sshd = std::make_unique<TestSshd>(2);
    vc().set("cSftpKnownHosts", sshd->knownHostsFile());
    ::setenv("COMPUTERNAME", "SERVIS-01", 1);
    sshd->makeFolder("Uploads", true, kBh);
    const std::string address = "127.0.0.1:" + std::to_string(sshd->port());
    settings(std::string(kSettings) + "cSFTPAdressCZ = " + address + "\ncSFTPUserCZ = " + sshd->user(kBh) +
             "\ncSFTPPwdCZ = " + sshd->password(kBh) + "\ncSFTPAdressSK = " + address +
             "\ncSFTPUserSK20 = " + sshd->user(kQ) + "\ncSFTPPwdSK20 = " + sshd->password(kQ) +
             "\ncSFTPUserSK63 = " + sshd->user(kBh) + "\ncSFTPPwdSK63 = " + sshd->password(kBh) + "\n");
    smallDealership();
    privateCustomer(100);
    store(11, 1, 63);
    jobOrder("SD000001", 1, 100, 500, day(2026, 3, 5), 1);
    carRecord(7001, 8001, 11, 100, 500, 1, "Fjord", "BHF0000000000500", "1000.00");
    document(9001, 8001, 7001, "FA", day(2026, 3, 4), 11, "PF26001");
  }
  void TearDown() override {
    if (HasFailure() && sshd) std::cerr << "sshd:\n" << sshd->log();
    sshd.reset();
    XmlFixture::TearDown();
  }
  // The run and the delivery on one object, as the host makes them; the
  // receiver's folder relative to each account's home.
  int runAndDeliver() {
    auto j = job();
    if (run(*j) != 1) return -100;
    EXPECT_EQ(j->cRemoteDirectorySK, "/asa/import");
    j->cRemoteDirectorySK = "upload";
    const int result = j->_send_ftp();
    version = j->cVerModulExe;
    return result;
  }

  std::unique_ptr<TestSshd> sshd;
  std::string version;
};

}  // namespace

TEST_F(XmlDelivery, SlovakDocumentsGoWithTheAccountOfTheirBrandTag) {
  const std::string q = "CLP-Q-SALES-SK63101000-20260310-00000001.xml", untagged = "CLP-X-SALES.xml",
                    pipe = "CLP-BH-SALES-SK63101000.csv";
  writeFile(outgoing() / q, "<transaction/>\n");
  writeFile(outgoing() / untagged, "<transaction/>\n");
  writeFile(outgoing() / pipe, "MANUFACTURER\r\nBryn Halde");
  ASSERT_EQ(runAndDeliver(), 1);  // a refused file never fails the delivery

  const std::string service = "CLP-BH-AFTERSALES-SK63101000-20260310-33300000.xml",
                    sale = "CLP-BH-SALES-SK63101000-20260310-33300000.xml";
  const auto bh = contentsOf(fs::path(sshd->homeDir(kBh)) / "upload");
  ASSERT_EQ(bh.size(), 2u);
  const auto archive = contentsOf(outgoing() / "Archiv");
  ASSERT_EQ(archive.size(), 3u);
  for (const auto& name : {service, sale}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(bh.count(name));
    EXPECT_NE(bh.at(name).find("<documentType>"), std::string::npos);
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(archive.at(stem + "_20260310091500_" + version + ".xml"), bh.at(name));
  }
  EXPECT_EQ(contentsOf(fs::path(sshd->homeDir(kQ)) / "upload"), (std::map<std::string, std::string>{{q, "<transaction/>\n"}}));
  // The untagged document and the pipe-separated file wait.
  EXPECT_EQ(outgoingFiles(), (std::vector<std::string>{pipe, untagged}));

  const auto entries = entriesFrom(1);  // after the branch's entry
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "6302 1 OK - XML bylo odesláno na SFTP\r\n" + service,
                         "6302 1 OK - XML bylo odesláno na SFTP\r\n" + sale,
                         "6302 1 OK - XML bylo odesláno na SFTP\r\n" + q,
                         "6302 0 !!! XML se nepodařilo odeslat na SFTP\r\nNeplatné jméno odesílaného souboru\r\n" + untagged,
                         "6302 0 !!! Na SFTP se nepodařilo odeslat 1 z 4 souborů; zůstávají ve složce CSV a odešlou se "
                         "při příštím odesílání.",
                     }));
  for (const auto& e : log())
    for (int a : {kBh, kQ}) EXPECT_EQ(e.log.find(sshd->password(a)), std::string::npos) << e.log;
}

TEST_F(XmlDelivery, CzechDocumentsStay) {
  vc().set("iNarodSpec", 1);
  ASSERT_EQ(runAndDeliver(), 1);
  const auto documentsLeft = documents();
  ASSERT_EQ(documentsLeft.size(), 2u);
  EXPECT_TRUE(contentsOf(outgoing() / "Archiv").empty());
  EXPECT_TRUE(contentsOf(fs::path(sshd->homeDir(kBh)) / "Uploads").empty());
  EXPECT_TRUE(entriesFrom(1).empty());  // nothing offered, nothing logged

  // A header file that something else left is sent with the Czech account.
  writeFile(outgoing() / "InvoiceHeader_00631_20260309091500.csv", "a;b;\r\n");
  auto j = job();
  EXPECT_FALSE(j->_is_scheduled(Value(63)));  // exported up to yesterday: a delivery alone
  ASSERT_EQ(j->_send_ftp(), 1) << j->cErrorMessage;
  EXPECT_EQ(contentsOf(fs::path(sshd->homeDir(kBh)) / "Uploads"),
            (std::map<std::string, std::string>{{"InvoiceHeader_00631_20260309091500.csv", "a;b;\r\n"}}));
  EXPECT_EQ(entriesFrom(1),
            (std::vector<std::string>{"6302 1 OK - XML bylo odesláno na SFTP\r\nInvoiceHeader_00631_20260309091500.csv"}));
  EXPECT_EQ(documents(), documentsLeft);
}
