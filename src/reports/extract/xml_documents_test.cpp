// The transaction documents of the XML edition: the golden documents of a
// run, each valid by the schema; the contact permissions; the values of the
// customer, vehicle and lines; the file names; the invoice number.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>

#include "host/db/hostfn.h"
#include "host/testing/temp_root.h"
#include "reports/extract/xml_fixture.h"

using namespace reports::extract;
using namespace reports::extract::testing;

namespace {

// The golden document of that name; with EXTRACT_UPDATE_GOLDEN set in the
// environment the file is written instead.
void expectGolden(const std::string& actual, const std::string& name) {
  const fs::path file = testdata("xml") / name;
  if (std::getenv("EXTRACT_UPDATE_GOLDEN")) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(actual, host::testing::readFile(file)) << name;
}

class XmlDocuments : public XmlFixture {
 protected:
  // Every document written, valid by the schema.
  void expectValid() {
    for (const auto& name : documents()) EXPECT_EQ(schemaErrors(outgoing() / name), "") << name;
  }
};

}  // namespace

TEST_F(XmlDocuments, ARunAsTheGoldenDocuments) {
  if (xmllintPath().empty()) GTEST_SKIP() << "xmllint is not installed";
  dealership();
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  // The job orders in the order of their headers, then the sold cars; all
  // in one millisecond of the clock, each under a name of its own.
  const std::vector<std::string> expected = {
      "CLP-BH-AFTERSALES-SK63101000-20260310-33300000.xml",  // SA000101, service
      "CLP-BH-AFTERSALES-SK63101000-20260310-33300001.xml",  // SB000201, warranty
      "CLP-BH-AFTERSALES-SK63101000-20260310-33300002.xml",  // SA000103, no lines
      "CLP-BH-SALES-SK63101000-20260310-33300000.xml",       // 7001, with discounts
      "CLP-BH-SALES-SK63101000-20260310-33300001.xml",       // 7002
  };
  ASSERT_EQ(documents(), expected);
  const char* golden[] = {"service.xml", "warranty.xml", "without_lines.xml", "car_discounts.xml", "car.xml"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(schemaErrors(outgoing() / expected[i]), "") << expected[i];
    expectGolden(written(expected[i]), golden[i]);
  }
  EXPECT_EQ(j->cXMLFileName, (outgoing() / expected.back()).string());
}

// The fifteen flags from the consent records of the record's contact: the
// dealer's from a row of the dealer's own party (bit 0 of sp_flags), the
// manufacturer's and the third party's from a row of brand 20, a later row
// of a party overwriting an earlier one. Per channel telephone, mobile,
// e-mail, fax (the SMS permission), post: D dealer, M manufacturer.
TEST_F(XmlDocuments, ContactPermissions) {
  smallDealership();
  party(3, 0, 63);  // a party of another brand
  party(4, 1, 20);  // the dealer's own party of brand 20
  party(5, 3, 0);   // more bits than the dealer's
  struct Case {
    const char* what;
    std::vector<std::array<int, 6>> rows;  // party, tel, sms, e-mail, post, ou_value
    const char* flags;                     // "D:TMEFP M:TMEFP"
  };
  const Case cases[] = {
      {"no consent rows", {}, "D:NNNNN M:NNNNN"},
      {"the dealer's consent to all", {{1, 1, 1, 1, 1, 1}}, "D:YYYYY M:NNNNN"},
      {"brand 20: telephone and mobile", {{2, 1, 0, 0, 0, 1}}, "D:NNNNN M:YYNNN"},
      {"the dealer's party of brand 20 counts as the dealer's", {{4, 0, 1, 0, 0, 1}}, "D:NNNYN M:NNNNN"},
      {"a party with more bits than the dealer's", {{5, 0, 0, 1, 0, 1}}, "D:NNYNN M:NNNNN"},
      {"another brand's party is ignored", {{3, 1, 1, 1, 1, 1}}, "D:NNNNN M:NNNNN"},
      {"the later of two dealer rows", {{1, 1, 1, 1, 1, 1}, {1, 0, 0, 1, 0, 1}}, "D:NNYNN M:NNNNN"},
      {"post to both, SMS to the dealer", {{1, 0, 1, 0, 1, 1}, {2, 0, 0, 0, 1, 1}}, "D:NNNYY M:NNNNY"},
      {"a refused consent still carries its permissions", {{2, 0, 0, 1, 0, 0}}, "D:NNNNN M:NNYNN"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const int customerId = 400 + n;
    privateCustomer(customerId);
    for (const auto& r : c.rows) consentTo(customerId * 10 + 1, r[0], r[1], r[2], r[3], r[4], r[5]);
    char czak[16];
    std::snprintf(czak, sizeof czak, "SP%06d", ++n);
    jobOrder(czak, 1, customerId, 500, day(2026, 3, 5), 1);
  }
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  expectValid();
  const auto docs = documentsByEvent();
  n = 0;
  for (const auto& c : cases) {
    char czak[16];
    std::snprintf(czak, sizeof czak, "SP%06d", ++n);
    ASSERT_TRUE(docs.count(czak)) << c.what;
    const std::string privacy = textOf(docs.at(czak), "<privacy>", "</privacy>");
    auto flag = [&](const char* channel, const char* type, const char* party) {
      return textOf(textOf(privacy, std::string("<") + channel + " type=\"" + type + "\">", "</" + std::string(channel) + ">"),
                    std::string("<") + party + ">", "<");
    };
    std::string summary;
    for (const char* party : {"contactByDealer", "contactByManufacturer"}) {
      summary += summary.empty() ? "D:" : " M:";
      for (const char* channel : {"telephone", "mobile", "email", "fax", "post"}) {
        const std::string p = flag(channel, "P", party);
        // Both types of a channel carry the same flag, and the third party the manufacturer's.
        EXPECT_EQ(flag(channel, "B", party), p) << c.what << " " << channel;
        EXPECT_EQ(flag(channel, "P", "contactByThirdParty"), flag(channel, "P", "contactByManufacturer"))
            << c.what << " " << channel;
        summary += p;
      }
    }
    EXPECT_EQ(summary, c.flags) << c.what;
  }
}

// Values of the customer, the vehicle and the lines, one job order each.
TEST_F(XmlDocuments, ValuesOfTheCustomerVehicleAndLines) {
  smallDealership();
  // A customer's job order on a vehicle of that model year.
  auto ofModelYear = [&](int customerId, const char* year) {
    return [this, customerId, year](const std::string& czak) {
      privateCustomer(customerId);
      vehicle(customerId + 200, 63, "Bryn Halde", "Fjord", "BHF0000000000999", "");
      update(host::schema::kVehicleTable, "V_ID", Value(customerId + 200), {{"v_modelr", year}});
      jobOrder(czak, 1, customerId, customerId + 200, day(2026, 3, 5), 1);
    };
  };
  struct Case {
    const char* czak;
    std::function<void(const std::string&)> arrange;  // with the job order's number
    std::vector<std::string> contains;
    std::vector<std::string> lacks;
  };
  const std::vector<Case> cases = {
      {"SV000001",  // a mobile only: no telephone element
       [&](const std::string& czak) {
         privateCustomer(401);
         jobOrder(czak, 1, 401, 500, day(2026, 3, 5), 1);
       },
       {"<contactInformation>\n      <mobile type=\"P\">905000111</mobile>\n      <email "
        "type=\"P\">bez-emailu@example.sk</email>\n      <privacy>"},
       {}},
      {"SV000002",  // a telephone without a nine-digit form: an empty element
       [&](const std::string& czak) {
         privateCustomer(402, nullptr);
         channel(4021, 10, "12-34");
         jobOrder(czak, 1, 402, 500, day(2026, 3, 5), 1);
       },
       {"<telephone type=\"P\"/>"},
       {}},
      {"SV000003",  // legal form 40 whatever the sex; a self-employed person is no private person
       [&](const std::string& czak) {
         customer(403, 40, "3", "Nový", "Adam", 2, "Obec Ráztoka", "Námestie 1", "Ráztoka", "023 01", "SVK");
         channel(4031, 30, "0905 111 222");
         jobOrder(czak, 1, 403, 500, day(2026, 3, 5), 1);
       },
       {"<customerType>C</customerType>\n    <namePrefix>Spoločnosť</namePrefix>\n    <firstName>Obec "
        "Ráztoka</firstName>\n    <surname>Obec Ráztoka</surname>"},
       {}},
      {"SV000004",
       [&](const std::string& czak) {
         customer(404, 30, "3", "Veľký", "Juraj", 0, "Juraj Veľký - opravy", "Nová 2", "Martin", "036 01", "CZE");
         channel(4041, 30, "0905 111 333");
         jobOrder(czak, 1, 404, 500, day(2026, 3, 5), 1);
       },
       {"<customerType>C</customerType>\n    <namePrefix>Pan/Paní</namePrefix>\n    <firstName>Juraj Veľký - "
        "opravy</firstName>",
        "<country>CZ</country>", "type=\"STRING\">CZ</field>"},
       {}},
      // Model years: out of range, in range, no number.
      {"SV000005", ofModelYear(405, "1900"), {"<productionDate/>"}, {}},
      {"SV000006", ofModelYear(406, "2099"), {"<productionDate>2099-01-01</productionDate>"}, {}},
      {"SV000007", ofModelYear(407, "abc"), {"<productionDate/>"}, {}},
      {"SV000008",  // VAT types: 2 the reduced rate, 3 and 4 none
       [&](const std::string& czak) {
         privateCustomer(408);
         jobOrder(czak, 1, 408, 500, day(2026, 3, 5), 1);
         update(host::schema::kAozak, "CZAK", Value(czak), {{"asazdph1", 20.0}, {"asazdph2", 10.0}});
         labour(czak, "A", 1, 1, "10", "10.00", "10.00", 0);
         labour(czak, "B", 1, 1, "20", "20.00", "20.00", 0);
         labour(czak, "C", 1, 1, "30", "30.00", "30.00", 0);
         auto& wa = ds().use(host::schema::kAopozice, "_vat", {.select = false});
         for (wa.goTop(); !wa.eof(); wa.skip()) {
           const std::string code = host::db::fn::allTrim(wa["bpol"].toString());
           if (wa["czak"].toString() == czak) wa.replace("typdph", code == "A" ? 2 : code == "B" ? 3 : 4);
         }
         ds().close("_vat");
       },
       {"<itemNumber>A</itemNumber>", "<vatPercentage>10.000</vatPercentage>",
        "<itemNumber>C</itemNumber>\n            <itemDescription>Práce C</itemDescription>\n            "
        "<art>ORI</art>\n            <priceUnit>30.00</priceUnit>\n            <quantity>1.00</quantity>\n      "
        "      <priceTotal>30.00</priceTotal>\n            <discountAmount>0.00</discountAmount>\n            "
        "<vatPercentage>0.000</vatPercentage>"},
       {"<vatPercentage>20.000</vatPercentage>"}},
      {"SV000009",  // an issue and its return: no line, so the placeholder
       [&](const std::string& czak) {
         privateCustomer(409);
         jobOrder(czak, 1, 409, 500, day(2026, 3, 5), 1);
         part(czak, 1, 9001, "BH-1", "Diel", 1, "5.00");
         part(czak, 1, 9001, "BH-1", "Diel", -1, "5.00");
       },
       {"<itemType>TXT</itemType>"},
       {"<itemNumber>BH-1</itemNumber>"}},
      {"SV000010",  // an open supplier order is a labour line
       [&](const std::string& czak) {
         privateCustomer(410);
         jobOrder(czak, 1, 410, 500, day(2026, 3, 5), 1);
         insert(host::schema::kSkobjed, {{"id", ++ids}, {"czak", czak}, {"sklad_id", 1}, {"poloz_id", 9200},
                                         {"sjkpov", "BH-2"}, {"snazev", "Diel 2"}, {"skusy", 3.0},
                                         {"sprocena", money("4.00")}, {"sslev", 25.0}, {"vykryto", 0.0},
                                         {"typdph", 1}});
       },
       {"<itemType>LAB</itemType>\n            <itemNumber>BH-2</itemNumber>\n            <itemDescription>Diel "
        "2</itemDescription>\n            <art>ORI</art>\n            <priceUnit>4.00</priceUnit>\n            "
        "<quantity>3.00</quantity>\n            <priceTotal>9.00</priceTotal>\n            "
        "<discountAmount>3.00</discountAmount>"},
       {}},
      // No document: no telephone at all; order types other than 1 and 2.
      {"SV000011",
       [&](const std::string& czak) {
         privateCustomer(411, nullptr);
         channel(4111, 40, "len.email@example.sk");
         jobOrder(czak, 1, 411, 500, day(2026, 3, 5), 1);
       },
       {},
       {}},
      {"SV000012", [&](const std::string& czak) { privateCustomer(412); jobOrder(czak, 5, 412, 500, day(2026, 3, 5), 1); },
       {}, {}},
      {"SV000013", [&](const std::string& czak) { privateCustomer(413); jobOrder(czak, 9, 413, 500, day(2026, 3, 5), 1); },
       {}, {}},
  };
  for (const auto& c : cases) c.arrange(c.czak);
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  expectValid();
  const auto docs = documentsByEvent();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.czak);
    if (c.contains.empty()) {
      EXPECT_FALSE(docs.count(c.czak));
      continue;
    }
    ASSERT_TRUE(docs.count(c.czak));
    for (const auto& s : c.contains) EXPECT_NE(docs.at(c.czak).find(s), std::string::npos) << s;
    for (const auto& s : c.lacks) EXPECT_EQ(docs.at(c.czak).find(s), std::string::npos) << s;
  }
  // Only the job orders with a document are counted.
  EXPECT_NE(log().back().log.find("obsahuje 10 zakázek a 0 prodejů"), std::string::npos) << log().back().log;
}

// A job order that names another contact of its customer shows that
// contact; the customer's job orders before and after it show the main
// contact, as a customer's first job order does.
TEST_F(XmlDocuments, AnotherContactStaysWithItsJobOrder) {
  smallDealership();
  privateCustomer(410);
  contact(4103, 410, "Kráľová", "Anna", 2);
  channel(4103, 30, "0905 999 888");
  jobOrder("SW000001", 1, 410, 500, day(2026, 3, 5), 1);
  jobOrder("SW000002", 1, 410, 500, day(2026, 3, 5), 1, "1210.00", "0", 4103);
  jobOrder("SW000003", 1, 410, 500, day(2026, 3, 5), 1);
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  const auto docs = documentsByEvent();
  const std::string main = "<mobile type=\"P\">905000111</mobile>", other = "<mobile type=\"P\">905999888</mobile>";
  for (const char* czak : {"SW000001", "SW000002", "SW000003"}) {
    SCOPED_TRACE(czak);
    ASSERT_TRUE(docs.count(czak));
    const bool named = std::string(czak) == "SW000002";
    EXPECT_EQ(docs.at(czak).find(named ? other : main) != std::string::npos, true);
    EXPECT_EQ(docs.at(czak).find(named ? main : other), std::string::npos);
    EXPECT_EQ(docs.at(czak).find("Anna") != std::string::npos, named);
  }
}

// Documents written in one millisecond of the clock never replace each
// other, nor a document already waiting: the time part moves on.
TEST_F(XmlDocuments, FileNamesInOneMillisecond) {
  smallDealership();
  privateCustomer(100);
  constexpr int kOrders = 40;
  for (int i = 1; i <= kOrders; ++i) {
    char czak[16];
    std::snprintf(czak, sizeof czak, "SN%06d", i);
    jobOrder(czak, 1, 100, 500, day(2026, 3, 5), 1);
  }
  const std::string waiting = "CLP-BH-AFTERSALES-SK63101000-20260310-33300000.xml";
  writeFile(outgoing() / waiting, "earlier");
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  const auto names = documents();
  ASSERT_EQ(names.size(), kOrders + 1u);
  EXPECT_EQ(written(waiting), "earlier");
  std::set<std::string> orders;
  for (int i = 1; i <= kOrders; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "CLP-BH-AFTERSALES-SK63101000-20260310-%08d.xml", 33300000 + i);
    EXPECT_EQ(names[static_cast<std::size_t>(i)], name);
    orders.insert(textOf(written(name), "JOB NUMBER ALPHANUMERIC\" user=\"SYSTEM\" type=\"STRING\">", "<"));
  }
  EXPECT_EQ(orders.size(), static_cast<std::size_t>(kOrders));  // each job order once
  // Nothing of the writing is left behind.
  for (const auto& name : outgoingFiles()) EXPECT_NE(name[0], '.') << name;
  EXPECT_EQ(j->cXMLFileName, (outgoing() / names.back()).string());
}

// The name of the last millisecond of a day, the next one on the next day;
// brand 20 names its documents with "-Q-".
TEST_F(XmlDocuments, FileNamesAcrossMidnightAndTheBrandTag) {
  clock->set(DateTime::of(day(2026, 3, 10), 23, 59, 59));
  clock->advance(std::chrono::milliseconds(999));
  const fs::path brand20 = fs::path(vc().cfn_systemroot()) / "106" / "Extract_020";
  writeFile(brand20 / "Extract_020_min.txt", host::dtoc(day(2026, 3, 1)));
  writeFile(brand20 / "Extract_020_cfg.txt", kSettings);
  vc().set("lProvozovny", false);
  branch(1, true, "20101", host::schema::kBrandSettings020);
  vehicle(520, 20, "Corvel", "Vento", "CVL0000000000520", "BA-100AA");
  privateCustomer(100);
  jobOrder("SQ000001", 1, 100, 520, day(2026, 3, 5), 1);
  jobOrder("SQ000002", 2, 100, 520, day(2026, 3, 6), 1);
  auto j = job();
  ASSERT_EQ(run(*j, 20), 1) << j->cErrorMessage;
  const fs::path out = brand20 / "CSV";
  EXPECT_TRUE(fs::exists(out / "CLP-Q-AFTERSALES-SK63101000-20260310-86399999.xml"));
  EXPECT_TRUE(fs::exists(out / "CLP-Q-AFTERSALES-SK63101000-20260311-00000000.xml"));
  EXPECT_EQ(schemaErrors(out / "CLP-Q-AFTERSALES-SK63101000-20260311-00000000.xml"), "");
  EXPECT_NE(readFile(out / "CLP-Q-AFTERSALES-SK63101000-20260311-00000000.xml").find("<brandName>Corvel</brandName>"),
            std::string::npos);
}

// invoiceNumber is uct_objekt times 1 000 000 000 plus id_doklad, exact as a
// whole number also past 2^53.
TEST_F(XmlDocuments, InvoiceNumberExactPastTwoToTheFiftyThird) {
  smallDealership();
  privateCustomer(100);
  struct Case {
    const char* czak;
    std::int64_t unit, document;
    const char* number;
  };
  const Case cases[] = {
      {"SI000001", 12, 3456, "12000003456"},
      {"SI000002", 9007199, 254740993, "9007199254740993"},  // 2^53 + 1
      {"SI000003", 2147483647, 2147483647, "2147483649147483647"},
      {"SI000004", 0, 7, "7"},
  };
  for (const auto& c : cases) {
    jobOrder(c.czak, 1, 100, 500, day(2026, 3, 5), 1);
    update(host::schema::kAozak, "CZAK", Value(c.czak), {{"uct_objekt", c.unit}, {"id_doklad", c.document}});
  }
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  expectValid();
  const auto docs = documentsByEvent();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.czak);
    ASSERT_TRUE(docs.count(c.czak));
    EXPECT_EQ(textOf(docs.at(c.czak), "<invoiceNumber>", "<"), c.number);
  }
}
