// The documents of the bookings and consent feed, byte for byte against
// their golden files and checked by xmllint, and the rendering of values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "host/platform/machine.h"
#include "reports/prism/bookings_fixture.h"
#include "reports/prism/dms_fixture.h"

using namespace reports::prism;
using namespace reports::prism::bookingstesting;
namespace fs = std::filesystem;

namespace {

// The document compared with its golden file (testdata/<name>), in which
// @VERSION@ stands for the module's version; with PRISM_UPDATE_GOLDEN set in
// the environment the file is written instead.
void expectGolden(std::string actual, const std::string& name) {
  const fs::path file = fs::path(__FILE__).parent_path() / "testdata" / name;
  const std::string version = host::platform::moduleVersion();
  if (auto at = actual.find("DMSVersion=\"" + version + "\""); at != std::string::npos)
    actual.replace(at + 12, version.size(), "@VERSION@");
  if (std::getenv("PRISM_UPDATE_GOLDEN")) {
    std::ofstream(file, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << file;
  const std::string expected((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(actual, expected) << "differs from " << file;
}

class BookingsDocument : public BookingsFixture {
 protected:
  // Customers of every kind the consent part writes, and bookings of branch
  // 1 of both actions; branch 2 has none.
  void dealership() {
    // A private person with two contact persons and a placeholder contact;
    // the vehicle's user is the second one. Consent: an agreement, then a
    // withdrawal (stored after it).
    customer(1001, 10, 2001, 3001, at(2026, 3, 9, 10, 0));
    contact(2001, 1001, "Novák", "Jan", "Ing.");
    contact(2002, 1001, "Kontakt", "Jan");
    contact(2003, 1001, "Kontaktová", "Marie", "", {{"zk_titul2", "Bc."}});
    address(3001, 1001, "Jan Novák", "Dlouhá 12", "Praha 1", "110 00", "");
    channel(4001, 2001, 10, "+420 222 111 000", 1);
    channel(4002, 2001, 10, "+420 222 111 001", 0);
    channel(4003, 2001, 30, "+420 600 000 002");
    channel(4004, 2001, 30, "+420 600 000 001");
    channel(4005, 2001, 40, "jan.novak@example.com");
    channel(4006, 2001, 40, "");
    channel(4008, 2001, 10, "+420 222 111 008", 1);
    consent(5001, 2001, 1, 15, at(2025, 1, 10, 10, 0), at(2025, 1, 10, 10, 0), Value(day(2029, 1, 10)));
    consent(5002, 2001, 0, 0, at(2026, 3, 9, 11, 0), at(2026, 3, 9, 11, 0), Value(Date()));
    consent(5003, 2003, 1, 10, at(2025, 6, 1, 9, 0), at(2026, 3, 8, 8, 0), Value(day(2027, 12, 31)));
    vehicle(6001, 63, "Bryn Halde", "Fjord 2.0", "XXB0000000000001", "1AB 1111", 1001,
            {{"v_ko_id", 2003}, {"v_pos_km", 45210.0}});

    // A company whose contact person has a title only; its vehicle (brand
    // 0, of the brand by its maker's name) is leased to a leasing company.
    customer(1002, 20, 2005, 3002, at(2026, 3, 8, 7, 0));
    contact(2005, 1002, "", "", "MUDr.");
    address(3002, 1002, "Auto & servis s.r.o.", "Průmyslová 5", "Brno", "602 00", "CZE");
    channel(4010, 2005, 10, "+420 555 123 456 789 0123");
    channel(4011, 2005, 40, "objednavky.servisu.a.nahradnich.dilu@auto-a-servis.example.com");
    vehicle(6002, 0, "BRYN HALDE", "Kestrel", "XXB0000000000002", "", 1002, {{"v_l_id", 1003}});
    customer(1003, 20, 2007, 3003);
    contact(2007, 1003, "Dvořák", "Petr");
    address(3003, 1003, "Leasing Morava a.s.", "Náměstí 1", "Olomouc", "779 00", "CZE");
    channel(4012, 2007, 40, "leasing@example.com");
    consent(5004, 2007, 1, 4, at(2024, 2, 1, 9, 0), at(2024, 2, 1, 9, 0), Value(day(2028, 2, 1)));

    // Unchanged customers: one whose contact's consent changed in the
    // period, one whose Corvel changed; an unchanged one and the direct-sale
    // customer give no record.
    customer(1004, 10, 2009, 0);
    contact(2009, 1004, "Malá", "Eva");
    contact(2010, 1004, "Malý", "Adam");
    consent(5005, 2009, 1, 1, at(2023, 1, 1, 8, 0), at(2026, 3, 9, 16, 0), Value(day(2026, 3, 10)));
    vehicle(6004, 63, "Bryn Halde", "Halde S4", "", "", 1004);
    customer(1005, 30, 2011, 3005);
    contact(2011, 1005, "Svoboda", "Karel");
    address(3005, 1005, "Karel Svoboda - truhlářství", "Lesní 3", "Kladno", "272 01", "CZE");
    channel(4013, 2011, 30, "+420 777 000 111");
    vehicle(6005, 63, "Bryn Halde", "Fjord 2.0", "XXB0000000000005", "5EF 5555", 1005);
    vehicle(6006, 20, "Corvel", "Vento", "XXC0000000000006", "6GH 6666", 1005, {{"v_mz", at(2026, 3, 9, 9, 0)}});
    customer(1006, 10, 2012, 0);
    contact(2012, 1006, "Starý", "Jiří");
    vehicle(6008, 63, "Bryn Halde", "Fjord 2.0", "XXB0000000000008", "8IJ 8888", 1006);
    customer(kDirectSale, 10, 2013, 0, at(2026, 3, 9, 8, 0));
    contact(2013, kDirectSale, "Prodej", "Přímý");
    vehicle(6009, 63, "Bryn Halde", "Fjord 2.0", "XXB0000000000009", "9KL 9999", kDirectSale);

    // Bookings of branch 1.
    order(70, "SP000010", Date());
    position(1, "SP000010", "OLEJ", 1, 0.5, at(2026, 3, 9, 10, 0));
    position(2, "SP000010", "FILTR-VZDUCH-XL", 2, 1.5, at(2026, 3, 9, 11, 0));
    position(3, "SP000010", "CAS", 98, 2, at(2026, 3, 9, 12, 0));
    booking(8001, day(2026, 3, 9), at(2026, 3, 9, 12, 0), 6001, 1001, 11,
            {{"o_czak", "SP000010"},
             {"o_kont_jm", "Kontaktová"},
             {"o_jm_zak", "Novák"},
             {"o_popis", "Výměna oleje 'rychle'"}});
    booking(8002, day(2026, 2, 1), at(2026, 3, 8, 16, 45), 6006, 0, 11,
            {{"o_czak", "X"},
             {"o_vin", "XXB0000000000002"},
             {"o_jm_zak", "Auto & servis s.r.o."},
             {"o_km", 30500.0},
             {"o_zac", at(2026, 3, 11, 14, 0)}});
    booking(8003, day(2026, 3, 10), Value(DateTime()), 0, 0, 13, {{"o_spz", "1AB 1111"}, {"o_zac", Value(DateTime())}});
    order(71, "SB000020", Date(), true);
    position(4, "SB000020", "ROZVOD", 1, 3, at(2026, 3, 1, 9, 0), true);
    booking(8004, day(2026, 3, 8), at(2026, 3, 8, 9, 0), 6002, 1002, 11,
            {{"o_czak", "SB000020"}, {"o_kont_jm", "Dvořák"}, {"o_popis", " Výměna řemene <nový>\a a\tkladky "}});
    writeFile(folder() / "Prism_job_sequence_063_0001.txt", "41");
    writeFile(folder() / "_source.txt", "MarketingBySmsSource = 5\r\n");
    lastRun("08.03.2026");
  }
};

// Every document of a run as the golden files have it; xmllint finds each
// well-formed.
TEST_F(BookingsDocument, TwoBranchesAsTheGoldenFiles) {
  if (reports::prism::testing::xmllintTool().empty()) GTEST_SKIP() << "xmllint is not installed";
  dealership();
  BookingsJob job;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  EXPECT_EQ(job.dDatumOD, day(2026, 3, 8));
  ASSERT_EQ(filesIn(xml()), (std::vector<std::string>{"BRYNHALDE_D001_20260310_091500.XML",
                                                      "BRYNHALDE_D002_20260310_091500.XML"}));
  for (const char* name : {"BRYNHALDE_D001_20260310_091500.XML", "BRYNHALDE_D002_20260310_091500.XML"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(reports::prism::testing::xmllint(xml() / name), 0);
  }
  expectGolden(readFile(xml() / "BRYNHALDE_D001_20260310_091500.XML"), "bookings_D001.xml");
  expectGolden(readFile(xml() / "BRYNHALDE_D002_20260310_091500.XML"), "bookings_D002.xml");
  EXPECT_EQ(readFile(folder() / "Prism_job_sequence_063_0001.txt"), "42");
  EXPECT_EQ(readFile(folder() / "Prism_job_sequence_063_0002.txt"), "1");  // a branch without one starts at 1
}

// A run without bookings and consents makes no document; a branch without
// bookings has no Jobs element, and one without consent records an empty
// CustomerPermissions.
TEST_F(BookingsDocument, ABranchWithoutBookingsAndARunWithoutConsents) {
  {
    BookingsJob job;
    ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
    EXPECT_TRUE(filesIn(xml()).empty());
    EXPECT_EQ(job.iCountAll_succes, 2);  // no data: done
  }
  vehicle(6001, 63, "Bryn Halde", "Fjord", "XXB0000000000001", "", 1001);
  booking(8001, day(2026, 3, 10), Value(DateTime()), 6001, 0, 12);
  BookingsJob job;
  ASSERT_EQ(job._create(Value(63), Value(day(2026, 3, 10)), Value(day(2026, 3, 10))), 1) << job.cErrorMessage;
  ASSERT_EQ(filesIn(xml()), (std::vector<std::string>{"BRYNHALDE_D002_20260310_091500.XML"}));
  const std::string doc = readFile(xml() / "BRYNHALDE_D002_20260310_091500.XML");
  EXPECT_NE(doc.find("\n\r    <CustomerPermissions>\n\r    </CustomerPermissions>\n\r\n\r    <Jobs>\n\r      <Job Id=\"8001\" "
                     "Date=\"2026-03-12\" Time=\"08:30:00\" Action=\"N\" >\n        <Customer> \n\r          "
                     "<IdentityNotKnown/>\n        </Customer>\n"),
            std::string::npos)
      << doc;
  EXPECT_TRUE(doc.ends_with("\n\r    </Jobs>\n\r  </Site>\n</DMSextract>\n\r")) << doc;
}

// The value rendering: trimmed, escaped in the order given, control
// characters dropped after the trimming, numbers with their decimals.
TEST_F(BookingsDocument, ValuesAreRenderedAsTheDocumentWantsThem) {
  BookingsJob job;
  struct Case {
    Value value;
    int decimals;
    const char* text;
  } cases[] = {
      {Value(), 0, ""},
      {Value("  Auto & servis  "), 0, "Auto &amp; servis"},
      {Value("<a href=\"x\">'&amp;'</a>"), 0, "&lt;a href=&quot;x&quot;&gt;&apos;&amp;amp;&apos;&lt;/a&gt;"},
      {Value("Hálek"), 0, "Hálek"},
      {Value(" \a x\a "), 0, " x"},  // the blanks beside a dropped character stay
      {Value(std::string("a\tb\nc\rd\x01\x1f\x7f", 10)), 0, "a\tb\nc\rd\x7f"},
      {Value(std::string("a\0b", 3)), 0, "ab"},
      {Value(42), 0, "42"},
      {Value(3.0), 1, "3.0"},
      {Value(1234567.0), 0, "1234567"},
      {Value(-0.04), 1, "0.0"},
      {Value(day(2026, 3, 5)), 0, "2026-03-05"},
      {Value(Date()), 0, ""},
      {at(2026, 3, 5, 14, 7), 0, "2026-03-05 14:07:00"},
      {Value(DateTime()), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(job.uni2xml(c.value, c.decimals), c.text);
  }
  EXPECT_ANY_THROW(job.uni2xml(Value(true)));
  EXPECT_EQ(job.iResult, -2);
  EXPECT_EQ(job.cErrorMessage, "Chyba parametru v metode xml_uni_to_str, neznámý typ parametru (goLn)");
}

}  // namespace
