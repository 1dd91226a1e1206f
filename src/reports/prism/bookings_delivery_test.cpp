// The bookings and consent feed against a real SFTP server (OpenSSH's sshd
// on 127.0.0.1) standing in for PRISM's data upload: what the server stores
// is each document byte for byte; a document that was not stored (the
// upload refused, an unknown host key, settings missing or wrong, the send
// guard) waits in XML and goes with the next run; two runs at once deliver
// every document once.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "host/net/test_sshd.h"
#include "host/platform/machine.h"
#include "host/testing/child_runs.h"
#include "host/testing/temp_root.h"
#include "host/testing/test_host.h"
#include "reports/prism/bookings_fixture.h"
#include "reports/prism/dms_fixture.h"

using namespace reports::prism;
using namespace reports::prism::bookingstesting;
using host::net::testing::TestSshd;
namespace fs = std::filesystem;

namespace {

// Every regular file under a folder with its content, by relative path.
std::map<std::string, std::string> contentsUnder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) files[fs::relative(it->path(), dir).string()] = host::testing::readFile(it->path());
  return files;
}

class BookingsDelivery : public BookingsFixture {
 protected:
  void SetUp() override {
    BookingsFixture::SetUp();
    if (auto why = TestSshd::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    sshd = std::make_unique<TestSshd>();
    vc().set("cSftpKnownHosts", sshd->knownHostsFile());
    rightEndpoint();
    // A customer who changed today and a booking of branch 1.
    customer(1001, 10, 2001, 0, at(2026, 3, 10, 8, 0));
    contact(2001, 1001, "Novák", "Jan");
    vehicle(6001, 63, "Bryn Halde", "Fjord", "XXB0000000000001", "1AB 1111", 1001);
    order(70, "SP000010", Date());
    booking(8001, day(2026, 3, 10), Value(DateTime()), 6001, 1001, 11,
            {{"o_czak", "SP000010"}, {"o_popis", "Výměna oleje & filtru"}});
  }
  void TearDown() override {
    if (HasFailure() && sshd) std::cerr << "sshd:\n" << sshd->log();
    sshd.reset();
    BookingsFixture::TearDown();
  }
  void rightEndpoint() { endpoint("127.0.0.1:" + std::to_string(sshd->port()), sshd->user(), sshd->password() + "\n"); }
  // One scheduled run into the server's upload folder (or the one given).
  int run(const std::string& remote = {}) {
    BookingsJob job;
    job.cRemoteDirectory = remote.empty() ? sshd->uploadDir() : remote;
    if (!job._is_scheduled(Value(63))) return 0;
    const int result = job._create(Value(63));
    succeeded = job.iCountAll_succes;
    failed = job.iCountAll_failed;
    return result;
  }
  std::map<std::string, std::string> received() { return contentsUnder(sshd->uploadDir()); }
  // The documents uploaded, as the archive holds them.
  std::map<std::string, std::string> archived() { return contentsUnder(success()); }

  std::unique_ptr<TestSshd> sshd;
  int succeeded = 0, failed = 0;
};

TEST_F(BookingsDelivery, WhatTheServerStoresIsEachDocumentByteForByte) {
  ASSERT_EQ(run(), 1);
  EXPECT_EQ(succeeded, 2);
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(filesIn(xml()).empty());
  const auto got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got, archived());
  const std::string& d001 = got.at("BRYNHALDE_D001_20260310_091500.XML");
  EXPECT_EQ(d001.rfind("<DMSextract Source=\"BH0042_D001\" Sequence=\"1\" DMSVendor=\"Vorn s.r.o.\"", 0), 0u);
  EXPECT_NE(d001.find("<Description>Výměna oleje &amp; filtru</Description>"), std::string::npos) << d001;
  EXPECT_EQ(got.at("BRYNHALDE_D002_20260310_091500.XML").find("<Jobs>"), std::string::npos);
  if (!reports::prism::testing::xmllintTool().empty()) {
    for (const auto& [name, content] : got)
      EXPECT_EQ(reports::prism::testing::xmllint(fs::path(sshd->uploadDir()) / name), 0) << name;
  }

  const std::string version = "\r\nVerze: " + host::platform::moduleVersion();
  const auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].idOper, 6308);
  EXPECT_EQ(entries[0].result, 1);
  EXPECT_EQ(entries[0].log, "OK - XML bylo odesláno na vzdálený server\r\nPočet záznamů : Jobs = 1 | Gdpr = 1\r\n" +
                                (xml() / "BRYNHALDE_D001_20260310_091500.XML").string() + version);
  for (const auto& e : entries) EXPECT_EQ(e.log.find(sshd->password()), std::string::npos);
  EXPECT_EQ(readFile(folder() / "Prism_063.log").find(sshd->password()), std::string::npos);
}

// Each way a document can fail to be stored: it stays in XML with an entry
// that says so, the last-run file moves on, and the next run (the fault
// mended) uploads it, before the dealer's newer document.
TEST_F(BookingsDelivery, ADocumentNotStoredGoesWithTheNextRun) {
  struct Case {
    const char* what;
    std::function<std::string()> spoil;  // the remote folder to use, empty for the usual one
    std::function<void()> mend;
    const char* text;
  } cases[] = {
      {"the server refuses the upload", [&] { return sshd->makeFolder("jen-cteni", false); }, [] {}, ""},
      {"an unknown host key",
       [&] {
         vc().set("cSftpKnownHosts", sshd->writeFile("other_hosts", "[127.0.0.1]:" + std::to_string(sshd->port()) +
                                                                        " " + sshd->otherKey() + "\n"));
         return std::string();
       },
       [&] { vc().set("cSftpKnownHosts", sshd->knownHostsFile()); }, ""},
      {"no known-hosts setting",
       [&] {
         vc().set("cSftpKnownHosts", "");
         return std::string();
       },
       [&] { vc().set("cSftpKnownHosts", sshd->knownHostsFile()); }, "Není nastaven soubor známých klíčů"},
      {"a wrong password",
       [&] {
         writeFile(folder() / "FConf" / "pconf.txt", "spatne heslo");
         return std::string();
       },
       [&] { rightEndpoint(); }, ""},
      {"no password",
       [&] {
         writeFile(folder() / "FConf" / "pconf.txt", "\r\n");
         return std::string();
       },
       [&] { rightEndpoint(); }, "Pro odesílání do PRISM není nastaveno: heslo (FConf\\pconf.txt)"},
      {"the send guard",
       [&] {
         ::setenv("COMPUTERNAME", "VORN-TEST", 1);
         return std::string();
       },
       [&] { writeFile(folder() / "sendvorn_conf.txt", "OD=01.03.2026\r\nDO=31.03.2026\r\n"); },
       "nepovolení odeslání"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, content] : received()) fs::remove(fs::path(sshd->uploadDir()) / name);
    fs::remove_all(xml());
    for (const char* f : {"_last.txt", "Prism_job_sequence_063_0001.txt", "Prism_job_sequence_063_0002.txt"})
      fs::remove(folder() / f);
    clock->set(DateTime::of(day(2026, 3, 10), 9, 15, 0));
    const auto before = log().size();

    ASSERT_EQ(run(c.spoil()), 1);
    EXPECT_EQ(succeeded, 0);
    EXPECT_EQ(failed, 2);
    EXPECT_TRUE(received().empty());
    const std::vector<std::string> waiting = {"BRYNHALDE_D001_20260310_091500.XML",
                                              "BRYNHALDE_D002_20260310_091500.XML"};
    EXPECT_EQ(filesIn(xml()), waiting);
    EXPECT_EQ(readFile(folder() / "_last.txt"), "10.03.2026");
    auto entries = log();
    ASSERT_EQ(entries.size(), before + 2);
    EXPECT_EQ(entries[before].result, 0);
    EXPECT_NE(entries[before].log.find(c.text), std::string::npos) << entries[before].log;
    EXPECT_NE(entries[before].log.find("Dokument zůstává ve složce XML a odešle se při příštím běhu."),
              std::string::npos);
    EXPECT_EQ(entries[before].log.find(sshd->password()), std::string::npos);
    const auto kept = contentsUnder(xml());

    // The fault mended, the next day.
    c.mend();
    clock->set(DateTime::of(day(2026, 3, 11), 9, 15, 0));
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(succeeded, 4);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(filesIn(xml()).empty());
    const auto got = received();
    EXPECT_EQ(got, archived());
    ASSERT_EQ(got.size(), 4u);
    for (const auto& name : waiting) EXPECT_EQ(got.at(name), kept.at(name)) << name;
    entries = log();
    ASSERT_EQ(entries.size(), before + 6);
    EXPECT_NE(entries[before + 2].log.find("BRYNHALDE_D001_20260310_091500.XML\r\nDokument čekal na odeslání z "
                                           "dřívějšího běhu."),
              std::string::npos)
        << entries[before + 2].log;
    EXPECT_NE(entries[before + 3].log.find("BRYNHALDE_D001_20260311_091500.XML"), std::string::npos);
    EXPECT_NE(got.at("BRYNHALDE_D001_20260311_091500.XML").find("Sequence=\"2\""), std::string::npos);
    ::setenv("COMPUTERNAME", "servis-01", 1);
    fs::remove(folder() / "sendvorn_conf.txt");
  }
}

// ---- two runs at once ----

// Runs in processes of their own on one data root, against one server. The
// test process itself opens no database: each child makes its own host.
class BookingsTwoRuns : public ::testing::Test {
 protected:
  static constexpr int kRan = 0, kRefused = 10, kNotDue = 11, kOther = 12;

  void SetUp() override {
    if (auto why = TestSshd::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    sshd = std::make_unique<TestSshd>();
    ASSERT_EQ(host::testing::finishChild(child(
                  [] {
                    auto& ds = host::host().session();
                    auto add = [&](const char* table, host::testing::Row fields) {
                      host::testing::insertRow(ds, table, fields);
                    };
                    add("system\\sysfma_d", {{"f_id", 1}, {"f_hlavni", 1}});
                    add("system\\sysfma_d", {{"f_id", 2}});
                    add(host::schema::kBrandSettings063, {{"f_id", 1}, {"p_cislod", "D001"}});
                    add(host::schema::kBrandSettings063, {{"f_id", 2}, {"p_cislod", "D002"}});
                    add(host::schema::kUsersTable, {{"uzi_id", 11}, {"f_id", 1}});
                    add(host::schema::kCustomers, {{"z_id", 1001}, {"z_pf", 10}, {"z_mz", at(2026, 3, 10, 8, 0)}});
                    add(host::schema::kContacts, {{"zk_id", 2001}, {"z_id", 1001}, {"zk_prijmeni", "Novák"},
                                                  {"zk_jmeno1", "Jan"}});
                    add(host::schema::kVehicleTable, {{"v_id", 6001}, {"v_znac_id", 63}, {"v_vin", "XXB1"},
                                                      {"v_z_id", 1001}});
                    add(host::schema::kBookings, {{"o_id", 8001}, {"o_zal", day(2026, 3, 10)}, {"o_id_vo", 6001},
                                                  {"uzi_id", 11}});
                    return kRan;
                  },
                  true)),
              kRan);
    work = root / "system" / "106" / "Prism_job063";
    host::testing::writeFile(work / "_min.txt", "01.03.2026");
    host::testing::writeFile(work / "FConf" / "sconf.txt", "127.0.0.1:" + std::to_string(sshd->port()));
    host::testing::writeFile(work / "FConf" / "uconf.txt", sshd->user());
    host::testing::writeFile(work / "FConf" / "pconf.txt", sshd->password());
  }
  void TearDown() override {
    if (HasFailure() && sshd) std::cerr << "sshd:\n" << sshd->log();
  }

  pid_t child(std::function<int()> body, bool createTables = false) {
    return host::testing::runInChild(
        root,
        [&, body] {
          host::host().goVC->set("cSftpKnownHosts", sshd->knownHostsFile());
          host::host().goVC->set("cWorksID", "BH0042");
          return body();
        },
        createTables, kOther + 1);
  }
  int scheduledRun() {
    ::setenv("COMPUTERNAME", "servis-01", 1);
    BookingsJob job;
    job.cRemoteDirectory = sshd->uploadDir();
    if (!job._is_scheduled(Value(63)))
      return job.cErrorMessage.find("právě běží") != std::string::npos ? kRefused : kNotDue;
    return job._create(Value(63)) == 1 && job.iCountAll_failed == 0 ? kRan : kOther;
  }

  host::testing::TempRoot root{"bookings_two"};
  std::unique_ptr<TestSshd> sshd;
  fs::path work;
};

TEST_F(BookingsTwoRuns, TwoRunsStartedTogetherDeliverEveryDocumentOnce) {
  const std::vector<int> codes = host::testing::runTogether(root, 2, [&] {
    host::host().goVC->set("cSftpKnownHosts", sshd->knownHostsFile());
    host::host().goVC->set("cWorksID", "BH0042");
    return scheduledRun();
  });
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0], kRan);
  EXPECT_TRUE(codes[1] == kRefused || codes[1] == kNotDue) << codes[1];
  const auto got = contentsUnder(sshd->uploadDir());
  EXPECT_EQ(got, contentsUnder(work / "XML" / "Archiv" / "Success"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got.at("BRYNHALDE_D001_20260310_091500.XML").find("<Job Id=\"8001\""), std::string::npos);
  EXPECT_EQ(host::testing::readFile(work / "Prism_job_sequence_063_0001.txt"), "1");
}

}  // namespace
