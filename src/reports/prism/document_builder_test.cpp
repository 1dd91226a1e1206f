#include "reports/prism/document_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "reports/prism/dealership_fixture.h"

namespace reports::prism::testing {
namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The text between the first start tag of an element and its end tag.
std::string element(const std::string& doc, const std::string& name) {
  auto open = doc.find("<" + name + ">");
  if (open == std::string::npos) return {};
  auto close = doc.find("</" + name + ">", open);
  return close == std::string::npos ? std::string() : doc.substr(open, close - open + name.size() + 3);
}

// The document compared with its golden file (testdata/<name>); with
// PRISM_UPDATE_GOLDEN set in the environment the file is written instead.
void expectGolden(const std::string& actual, const std::string& name) {
  std::filesystem::path file = std::filesystem::path(__FILE__).parent_path() / "testdata" / name;
  if (std::getenv("PRISM_UPDATE_GOLDEN")) {
    std::ofstream(file, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << file;
  std::string expected((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(actual, expected) << "differs from " << file;
}

TEST(EmptySections, AreCutOutWhereverTheyStand) {
  struct Case {
    const char* xml;
    const char* out;
  } cases[] = {
      {"", ""},
      {"<Site><Country>CZ</Country></Site>", "<Site><Country>CZ</Country></Site>"},
      {"<Transactions/>", ""},
      {"  <Transactions/>\n  <RepairOrders/>\n", "  \n  \n"},
      {"<Transactions/><RepairOrders/><Transactions/>", ""},
      {"<<Transactions/>>", "<>"},
      {"<RepairOrders/<Transactions/>", "<RepairOrders/"},
      {"<Transactions></Transactions><Transactions />", "<Transactions></Transactions><Transactions />"},
      {"x<Transactions/", "x<Transactions/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    bool removed = true;
    EXPECT_EQ(withoutEmptySections(c.xml, &removed), c.out);
    EXPECT_EQ(removed, std::string(c.xml) != c.out);
  }
}

class Documents : public Dealership {};

// The week of branch 1 in one document, then branch 2 one document per job
// order, the stock going with the first only.
TEST_F(Documents, TwoBranchesAsTheGoldenFiles) {
  branch1();
  job->iSequence = 41;
  documentOf({"S1000101", "S1000102", "P1000103", "S1000104"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  EXPECT_EQ(job->cXMLFileFullPath, job->cSystemDir + "\\XML\\D001_20260310_060509_42.XML");
  EXPECT_EQ(job->iSequence, 42);
  EXPECT_EQ(job->stored, std::vector<std::int64_t>{42});
  EXPECT_EQ(job->iCountLns, 3) << "S1000104 has nothing priced";
  EXPECT_EQ(job->iRepairOrdersCount, 2);
  expectGolden(normalised(), "branch1_week.xml");
  // The invoice types stay on the job orders for the labour records.
  auto& aozak = ds().area("cAozak");
  std::vector<std::string> types;
  for (aozak.goTop(); !aozak.eof(); aozak.skip()) types.push_back(host::db::fn::rTrim(aozak["InvoiceType"].text()));
  EXPECT_EQ(types, (std::vector<std::string>{"WorkshopCash", "BodyshopAccount", "PartsCash", ""}));

  branch2();
  job->iSequence = 7;
  job->lNeposilatStavySkladu = false;
  documentOf({"S2000201"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  EXPECT_EQ(job->cXMLFileFullPath, job->cSystemDir + "\\XML\\D002_20260310_060509_8.XML");
  expectGolden(normalised(), "branch2_S2000201.xml");
  job->lNeposilatStavySkladu = true;
  documentOf({"S2000202"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  EXPECT_EQ(job->cXMLFileFullPath, job->cSystemDir + "\\XML\\D002_20260310_060509_9.XML");
  expectGolden(normalised(), "branch2_S2000202.xml");
  EXPECT_EQ(job->stored, (std::vector<std::int64_t>{42, 8, 9}));
  EXPECT_TRUE(job->cErrorMessage.empty()) << job->cErrorMessage;
}

// Cursors without tags are read by scanning: the same documents.
TEST_F(Documents, CursorsWithoutTagsGiveTheSameDocument) {
  branch1(true);
  documentOf({"S1000101", "S1000102", "P1000103"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  std::string keyed = normalised();
  job->iSequence = 0;
  branch1(false);
  documentOf({"S1000101", "S1000102", "P1000103"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  EXPECT_EQ(normalised(), keyed);
}

TEST_F(Documents, EscapesMarkupAndKeepsCzechLettersInUtf8) {
  branch1();
  documentOf({"S1000101", "S1000102"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  std::string doc = document();
  EXPECT_EQ(doc.rfind(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)", 0), 0u);
  EXPECT_NE(doc.find("<Name>Autoservis &amp; Syn &lt;Praha&gt;</Name>"), std::string::npos);
  EXPECT_NE(doc.find("<Description>Zákazník hlásí hluk &amp; vibrace|| || Kontrola &lt;brzd&gt;||</Description>"),
            std::string::npos);
  EXPECT_NE(doc.find("<AddressLine>Na Příkopě 1</AddressLine>"), std::string::npos);
  EXPECT_NE(doc.find("<Description>Výměna olejemotoru</Description>"), std::string::npos)
      << "a tab inside a text is dropped";
}

// A job order that two branches report (both report its variant) is written
// into each branch's document with that branch's category classes and
// subtotals, not with those of the branch before.
TEST_F(Documents, JobOrderOfTwoBranchesCarriesEachBranchsClasses) {
  struct Branch {
    std::int64_t fId;
    const char* dealer;
    const char* classOfCategory3;
    int wkshp, body;
    const char* mechanical;
    const char* bodyShop;
  };
  const Branch branches[] = {{1, "D001", "cKarosarskeKategorie", 0, 500, "0", "1"},
                             {2, "D002", "cMechanickeKategorie", 500, 0, "1", "0"}};
  for (const auto& b : branches) {
    SCOPED_TRACE(b.dealer);
    newBranch(b.fId, b.dealer);
    consents();
    add("cVsechnyVarianty", {{"var", "X1"}});
    categories({{b.classOfCategory3, 3}});
    order({{"czak", "X1000301"}, {"avar", "X1"}, {"tzk_tzk", 1}, {"z_id", 900}, {"adatpr", day(2026, 3, 2)},
           {"adatfa", day(2026, 3, 3)}, {"atypz", "H"}, {"akoncena", money(500)}});
    position({{"id", 41}, {"czak", "X1000301"}, {"czak_skut", "X1000301"}, {"bkods", 3}, {"bpol", "KAR02"},
              {"btext1", "Rovnání dveří"}, {"bskut", 1.0}, {"cena", money(500)}, {"cena_pred_sl", money(500)}});
    subtotals("X1000301", 500, b.wkshp, b.body, 0, 0, 0, 0);
    documentOf({"X1000301"});
    ASSERT_TRUE(build()) << job->cErrorMessage;
    const std::string doc = document();
    const std::string labour = element(doc, "LabourRecord");
    EXPECT_NE(labour.find(std::string("<IsMechanical>") + b.mechanical + "<"), std::string::npos) << labour;
    EXPECT_NE(labour.find(std::string("<IsBodyShop>") + b.bodyShop + "<"), std::string::npos) << labour;
    const std::string summary = element(doc, "InvoiceSummary");
    EXPECT_NE(summary.find("<SubtotalLabourWkshp>" + std::to_string(b.wkshp) + "<"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("<SubtotalLabourBody>" + std::to_string(b.body) + "<"),
              std::string::npos)
        << summary;
  }
}

// The dealer number goes into the document as the brand gave it (trimmed,
// escaped); only the file name is cleaned of what a file name cannot hold.
TEST_F(Documents, DealerNumberStandsInTheDocumentAsGiven) {
  branch1();
  job->cDealer = "CZ/63 & <1>";
  documentOf({"S1000101"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  EXPECT_EQ(job->cXMLFileFullPath, job->cSystemDir + "\\XML\\CZ63 & 1_20260310_060509_1.XML");
  const std::string doc = document();
  EXPECT_NE(doc.find(R"(<DMSextract Source="BH0042_CZ/63 &amp; &lt;1&gt;" )"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<FranchiseCode>CZ/63 &amp; &lt;1&gt;</FranchiseCode>"), std::string::npos) << doc;
}

// A document that fails gets no name and leaves the sequence alone; the
// next one takes the same number.
TEST_F(Documents, FailedDocumentLeavesTheSequence) {
  branch1();
  job->iSequence = 41;
  ds().area("cSubtotals").goTop();
  ds().area("cSubtotals").deleteRecord();  // S1000101 loses its subtotals
  ds().setDeletedHidden(true);
  documentOf({"S1000101"});
  EXPECT_FALSE(build());
  EXPECT_EQ(job->iSequence, 41);
  EXPECT_TRUE(job->stored.empty());
  EXPECT_TRUE(job->cXMLFileFullPath.empty());
  EXPECT_TRUE(std::filesystem::is_empty(xmlFolder()));
  EXPECT_TRUE(job->cErrorMessage.empty()) << "a rule that fails stores no message";

  documentOf({"S1000102"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  EXPECT_EQ(job->iSequence, 42);
  EXPECT_NE(document().find(R"(Sequence="42")"), std::string::npos);
}

// A sequence file that cannot be written fails the document after it was
// named; the document is written under that name all the same.
TEST_F(Documents, SequenceThatCannotBeStoredFailsTheDocument) {
  branch1();
  job->iSequence = 41;
  job->failStore = true;
  documentOf({"S1000102"});
  EXPECT_FALSE(build());
  EXPECT_EQ(job->iSequence, 42);
  EXPECT_EQ(job->cXMLFileFullPath, job->cSystemDir + "\\XML\\D001_20260310_060509_42.XML");
  EXPECT_TRUE(std::filesystem::exists(local(job->cXMLFileFullPath)));
  EXPECT_EQ(job->cErrorMessage.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u) << job->cErrorMessage;
  EXPECT_NE(job->cErrorMessage.find("Soubor pořadí nelze zapsat"), std::string::npos);
}

// An error that is not a rule of the builder is written by the error writer
// and its text becomes the message; the first message of the run stays.
TEST_F(Documents, UnexpectedErrorsKeepTheFirstMessage) {
  branch1();
  documentOf({"S1000101"});
  ds().close("cSubtotals");
  EXPECT_FALSE(build());
  std::string first = job->cErrorMessage;
  EXPECT_EQ(first.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u) << first;
  EXPECT_NE(first.find("CSUBTOTALS"), std::string::npos) << first;
  ds().close("cSklady");
  EXPECT_FALSE(build());
  EXPECT_EQ(job->cErrorMessage, first);
}

TEST_F(Documents, ElementTableMustBeOpen) {
  branch1();
  documentOf({"S1000101"});
  ds().close(kElementTableAlias);
  EXPECT_FALSE(build());
  EXPECT_TRUE(job->cXMLFileFullPath.empty());
  EXPECT_NE(job->cErrorMessage.find("IPE"), std::string::npos) << job->cErrorMessage;
}

// What a document holds by the amounts of its job orders.
TEST_F(Documents, InvoicesAndRepairOrdersByTheirAmounts) {
  branch1();
  struct Case {
    std::vector<std::string> orders;
    int invoices;
    std::size_t repairOrders;
    bool repairOrdersElement;
  };
  const Case cases[] = {
      {{"S1000104"}, 0, 0, false},            // nothing priced: no invoice, no repair orders
      {{"P1000103"}, 1, 0, false},            // parts only
      {{"S1000101", "P1000103"}, 2, 1, true},
      {{"P1000103"}, 1, 0, true},             // the branch has met labour: RepairOrders stays, empty
  };
  for (const auto& c : cases) {
    documentOf(c.orders);
    ASSERT_TRUE(build()) << job->cErrorMessage;
    std::string doc = document();
    EXPECT_EQ(job->iCountLns, c.invoices) << c.orders.front();
    EXPECT_EQ(count(doc, "<Invoice>"), static_cast<std::size_t>(c.invoices)) << c.orders.front();
    EXPECT_EQ(count(doc, "<RepairOrder>"), c.repairOrders) << c.orders.front();
    EXPECT_EQ(doc.find("<RepairOrders") != std::string::npos, c.repairOrdersElement) << c.orders.front();
  }
  EXPECT_NE(document().find("<RepairOrders/>"), std::string::npos);
  documentOf({"S1000104"});
  ASSERT_TRUE(build());
  EXPECT_NE(document().find("<Transactions/>"), std::string::npos);
}

// Asked to, the builder leaves the empty sections out of a document that
// holds an invoice, byte for byte as the export strips such a file; a
// document without an invoice keeps them.
TEST_F(Documents, EmptySectionsLeftOutOfADocumentWithAnInvoice) {
  branch1();
  struct Case {
    std::vector<std::string> orders;
    bool emptySection;  // the document has one
    bool leftOut;
  };
  const Case cases[] = {
      {{"S1000101", "P1000103"}, false, false},
      {{"P1000103"}, true, true},   // the branch has met labour: an empty RepairOrders
      {{"S1000104"}, true, false},  // no invoice: "<Transactions/>" stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orders.front());
    const auto sequence = job->iSequence;
    documentOf(c.orders);
    ASSERT_TRUE(build()) << job->cErrorMessage;
    const std::string plain = document();
    job->iSequence = sequence;
    job->iCountLns = 0;
    ASSERT_TRUE(builder->buildDocument(true)) << job->cErrorMessage;
    bool removed = false;
    const std::string stripped = withoutEmptySections(plain, &removed);
    EXPECT_EQ(removed, c.emptySection);
    EXPECT_EQ(document(), c.leftOut ? stripped : plain);
  }
}

TEST_F(Documents, OtherLinesOnlyCountAsLabourWithoutRepairOrder) {
  branch1();
  order({{"czak", "S1000105"}, {"avar", "S1"}, {"tzk_tzk", 1}, {"z_id", 100}, {"v_id", 500}, {"atypz", "H"},
         {"adatfa", day(2026, 3, 6)}});
  position({{"id", 41}, {"czak_skut", "S1000105"}, {"bkods", 90}, {"bpol", "MAT"}, {"cena", money(50)}});
  position({{"id", 42}, {"czak_skut", "S1000105"}, {"bkods", 89}, {"bpol", "NIC"}, {"cena", money(0)}});
  subtotals("S1000105", 50, 0, 0, 0, 0, 0, 0);
  documentOf({"S1000105"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  std::string doc = document();
  EXPECT_EQ(job->iRepairOrdersCount, 1);
  EXPECT_EQ(count(doc, "<OtherInvoiceLine>"), 1u);
  EXPECT_EQ(count(doc, "<ServiceInvoiceLine>"), 0u) << "category 89 without an amount is in no element";
  EXPECT_EQ(doc.find("<Code>NIC</Code>"), std::string::npos);
  EXPECT_NE(doc.find("<RepairOrders/>"), std::string::npos);
}

// Three service lines: the first of each job order is the main one, in every
// document that holds the job order.
TEST_F(Documents, MainOperationIsTheFirstServiceLineOfEachJobOrder) {
  branch1();
  position({{"id", 18}, {"czak_skut", "S1000102"}, {"bkods", 1}, {"bpol", "X"}, {"cena", money(1)}});
  documentOf({"S1000101", "S1000102"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  std::string doc = document();
  auto first = element(doc, "Invoice");
  EXPECT_EQ(count(first, "<MainOperation>Y</MainOperation>"), 1u);
  EXPECT_EQ(count(first, "<MainOperation>N</MainOperation>"), 1u);
  EXPECT_EQ(count(doc, "<MainOperation>Y</MainOperation>"), 2u);
  EXPECT_EQ(count(doc, "<MainOperation>N</MainOperation>"), 4u);
  EXPECT_EQ(builder->cCzakHlavniPozice, "S1000102");
  // The same job order again in the next document (another branch reporting
  // the same variant): its first service line is still the main one.
  documentOf({"S1000102"});
  ASSERT_TRUE(build());
  EXPECT_EQ(count(document(), "<MainOperation>Y</MainOperation>"), 1u);
}

// Stock: one PartsStk per warehouse with stock, none in a batch document or
// when the document carries no stock.
TEST_F(Documents, StockSection) {
  branch1();
  add("cSklad", {{"sklad_id", 1}, {"sjkpov", "BH-9001"}, {"skusy", 2.0}, {"scena", money(1)}});
  documentOf({"S1000102"});
  ASSERT_TRUE(build());
  std::string doc = document();
  EXPECT_EQ(count(doc, "<PartsStk>"), 1u) << "warehouse 2 has no stock";
  EXPECT_EQ(count(doc, "<PtStk>"), 3u);
  EXPECT_NE(doc.find("<Warehouse>1</Warehouse>"), std::string::npos);

  job->lNeposilatStavySkladu = true;
  ASSERT_TRUE(build());
  EXPECT_EQ(count(document(), "<PartsStk>"), 0u);
  job->lNeposilatStavySkladu = false;
  job->lDavka = true;
  ASSERT_TRUE(build());
  EXPECT_EQ(count(document(), "<PartsStk>"), 0u);
}

TEST_F(Documents, SummaryWritesBodyAndPaintOrTheirSum) {
  branch1();
  subtotals("S1000106", 100, 0, 100, 50, 0, 0, 0);
  order({{"czak", "S1000106"}, {"avar", "S1"}, {"tzk_tzk", 1}, {"z_id", 100}, {"v_id", 500}, {"atypz", "H"},
         {"adatfa", day(2026, 3, 6)}});
  position({{"id", 43}, {"czak_skut", "S1000106"}, {"bkods", 3}, {"bpol", "K"}, {"cena", money(100)}});
  documentOf({"S1000106"});
  ASSERT_TRUE(build()) << job->cErrorMessage;
  auto summary = element(document(), "InvoiceSummary");
  EXPECT_NE(summary.find("<SubtotalLabourBody>100</SubtotalLabourBody>"), std::string::npos) << summary;
  EXPECT_NE(summary.find("<SubtotalLabourPaint>50</SubtotalLabourPaint>"), std::string::npos);
  EXPECT_EQ(summary.find("SubtotalLabourBodyPaint"), std::string::npos);

  documentOf({"S1000102"});
  ASSERT_TRUE(build());
  summary = element(document(), "InvoiceSummary");
  EXPECT_NE(summary.find("<SubtotalLabourBodyPaint>4000</SubtotalLabourBodyPaint>"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("<SubtotalLabourBody>"), std::string::npos);
  EXPECT_EQ(summary.find("<SubtotalLabourPaint>"), std::string::npos);
}

// The odometer: written only for a reading above 0.
TEST_F(Documents, OdometerOnlyWithAReading) {
  branch1();
  auto& orders = ds().area("cAozak2send");
  const std::pair<const char*, const char*> cases[] = {
      {"45210 km", "<Odometer>\n"}, {"0", ""}, {"", ""}, {"km 12", ""}, {" 7", "<Kilometres>7</Kilometres>"}};
  for (auto [reading, expected] : cases) {
    builder->oVehicle.reset();  // the record of a job order is kept while the job order is the same
    orders.goTop();
    orders.replace("atachom", Value(reading));
    documentOf({"S1000101"});
    ASSERT_TRUE(build()) << job->cErrorMessage;
    std::string doc = document();
    if (*expected) {
      EXPECT_NE(doc.find(expected), std::string::npos) << "'" << reading << "'";
    } else {
      EXPECT_EQ(doc.find("Odometer"), std::string::npos) << "'" << reading << "'";
    }
  }
}

TEST_F(Documents, SiteByEditionAndBrand) {
  struct Case {
    int edition;
    int brand;
    const char* country;
    const char* currency;
    const char* franchise;
  };
  const Case cases[] = {{1, 63, "CZ", "CZK", "BRYN HALDE"}, {2, 63, "SK", "EUR", "BRYN HALDE"},
                        {1, 20, "CZ", "CZK", "CORVEL"}, {2, 20, "SK", "EUR", "CORVEL"}};
  for (const auto& c : cases) {
    vc().set("iNarodSpec", c.edition);
    job->iZnacka = c.brand;
    EXPECT_EQ(builder->valueOf(10), c.country);
    EXPECT_EQ(builder->valueOf(11), c.currency);
    EXPECT_EQ(builder->valueOf(12), c.franchise);
    EXPECT_EQ(builder->valueOf(133), c.franchise);
  }
  job->iSequence = 41;
  EXPECT_EQ(builder->valueOf(2), "BH0042_D001");
  EXPECT_EQ(builder->valueOf(3), "42");
  EXPECT_EQ(builder->valueOf(4), "Vorn s.r.o.");
  EXPECT_EQ(builder->valueOf(5), "Movar");
  EXPECT_EQ(builder->valueOf(6), "1.4.7.2");
  EXPECT_EQ(builder->valueOf(7), "");
  EXPECT_EQ(builder->valueOf(13), "D001");
  EXPECT_EQ(builder->valueOf(143), std::nullopt);
}

TEST_F(Documents, PartsOfOtherBrands) {
  branch1();
  job->iZnacka = 63;
  documentOf({"S1000101"});
  ASSERT_TRUE(build());
  std::string doc = document();
  auto corvel = doc.find("<PartNumber>CV 99 12</PartNumber>");
  ASSERT_NE(corvel, std::string::npos);
  std::string line = doc.substr(corvel, doc.find("</PartsInvoiceLine>", corvel) - corvel);
  EXPECT_NE(line.find("<FranchiseName>CORVEL</FranchiseName>"), std::string::npos) << line;
  EXPECT_NE(line.find("<IsFranchise>0</IsFranchise>"), std::string::npos) << line;
  part({{"id", 26}, {"czak_skut", "S1000102"}, {"sjkpov", "X-1"}, {"spocet", -1.0}, {"cena", money(1)},
        {"znac_id", 7}});
  documentOf({"S1000102"});
  ASSERT_TRUE(build());
  EXPECT_NE(document().find("<FranchiseName>Other</FranchiseName>"), std::string::npos);
}

// ---- values ---------------------------------------------------------------

TEST(ValueText, FormsOfTheDocuments) {
  const std::pair<Value, std::string> cases[] = {
      {Value(12.0), "12"},
      {Value(12.5), "12.5"},
      {Value(0.125), "0.125"},
      {Value(1.0 / 3.0), "0.33333"},
      {Value(0.123456), "0.12346"},
      {Value(-7.25), "-7.25"},
      {Value(246.9), "246.9"},
      {Value(0.0), "0"},
      {Value(std::int64_t{3}), "3"},
      {Value(Money::fromDouble(1234.5678)), "1234.5678"},
      {Value(Money::fromDouble(-100)), "-100"},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value(Date::ymd(2026, 3, 4)), "2026-03-04"},
      {Value(Date()), ""},
      {Value(DateTime::of(Date::ymd(2026, 3, 4), 7, 8, 9)), "2026-03-04T07:08:09"},
      {Value(DateTime()), ""},
      {Value("  Dlouhá\t12\r\n  "), "Dlouhá12"},
      {Value("a\nb"), "ab"},
      {Value(), ""},
      {Value(db::Bag::make()), ""},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(value2string(v), expected) << v.toString();
  EXPECT_EQ(uprav_telefon(" +420 601  111 222 "), "+420601111222");
}

class InvoiceTypes : public Dealership {};

TEST_F(InvoiceTypes, ByVariantPaymentAndGroups) {
  branch1();
  struct Case {
    const char* variant;
    const char* pay;
    int orderType;
    bool priced;
    bool bodyShop;
    const char* expected;
  };
  const Case cases[] = {
      {"P1", "H", 1, true, true, "BodyshopCash"},
      {"P1", "H", 1, true, false, "WorkshopCash"},
      {"P1", "X", 1, false, false, "PartsAccount"},
      {"P1", "D", 1, false, false, "PartsCash"},
      {"P1", "Z", 1, false, false, "PartsOther"},
      {"S1", "N", 1, false, false, "PartsInternal"},
      {"Q9", "N", 1, false, false, "PartsInternal"},
      {"S1", "N", 1, true, false, "WorkshopInternal"},
      {"S1", "X", 2, true, true, "BodyshopWarranty"},
      {"S1", "K", 2, false, false, "WorkshopWarranty"},
      {"S1", "X", 1, true, true, "BodyshopAccount"},
      {"S1", "Z", 1, true, false, ""},
      {"Q9", "H", 1, true, false, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string czak = "T" + std::to_string(1000000 + ++n);
    order({{"czak", czak}, {"avar", c.variant}, {"atypz", c.pay}, {"tzk_tzk", c.orderType}});
    if (c.priced) position({{"id", 100 + n}, {"czak_skut", czak}, {"bkods", 1}, {"cena", money(10)}});
    if (c.bodyShop) add("askupiny", {{"czak", czak}, {"kat_kod", 1000050}});
    documentOf({czak});
    ds().area("cAozak").goTop();
    EXPECT_EQ(builder->ex_dej_typ_faktury("cAozak"), c.expected) << czak;
    EXPECT_EQ(builder->cInvoiceType, c.expected) << czak;
  }
}

TEST_F(Documents, JobOrderText) {
  add("aotext", {{"czak", "S1000201"}, {"typ_textu", 1}, {"t_poloz", "Jen popis"}});
  add("_aotext", {{"czak", "S1000201"}, {"typ_textu", 0}, {"t_poloz", "Z archivu"}});
  const std::pair<const char*, const char*> cases[] = {
      {"S1000101", "Zákazník hlásí hluk & vibrace|| || Kontrola <brzd>|| "},
      {"S2000202", "Pravidelný servis|| "},   // archived
      {"S1000201", ""},                        // its lines in the working table are of kind 1 only
      {"X0000000", ""},
  };
  for (auto [czak, expected] : cases) EXPECT_EQ(builder->ex_dej_text_zakazky(czak), expected) << czak;
}

}  // namespace
}  // namespace reports::prism::testing
