#include "import/master_file.h"

#include <gtest/gtest.h>

#include "host/platform/codepage.h"

using namespace importer;

namespace {

// A line of the file with fields put at their positions (1-based) by hand.
std::string line(std::initializer_list<std::pair<std::size_t, std::string>> fields, std::size_t length = 279) {
  std::string l(length, ' ');
  for (const auto& [at, text] : fields) {
    if (at - 1 + text.size() > l.size()) l.resize(at - 1 + text.size(), ' ');
    l.replace(at - 1, text.size(), text);
  }
  return l;
}

MasterRecord only(const std::string& recordLine) {
  auto file = readMasterFile("HEADER\r\n" + recordLine + "\r\n");
  EXPECT_EQ(file.records.size(), 1u);
  return file.records.empty() ? MasterRecord{} : file.records.front();
}

}  // namespace

TEST(MasterFile, FieldsAreReadAtTheirPlaces) {
  const std::string desc = host::cp::utf8ToCp1250("Těsnění víka ventilů, sada");
  auto r = only(line({{1, "0063"}, {9, "  BH-15208-65F    "}, {27, " A"}, {47, "00000012345"}, {69, "1"},
                      {81, desc}, {121, "BH-15208-65G      "}, {142, "000004"}, {152, "0000000000000250"},
                      {237, "M07"}, {240, "not read"}}));
  EXPECT_TRUE(r.readable()) << r.problem;
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(r.partNumber, "BH-15208-65F");
  EXPECT_EQ(r.rabatGroup, "A");
  EXPECT_EQ(r.priceCents, 12345);  // 123.45
  EXPECT_EQ(r.vatType, 1);
  EXPECT_EQ(r.description, "Těsnění víka ventilů, sada" + std::string(14, ' '));
  EXPECT_EQ(r.supersededBy, "BH-15208-65G      ");
  EXPECT_TRUE(r.superseded());
  EXPECT_EQ(r.minimumOrder, 4);
  EXPECT_EQ(r.weight, 250);  // as it stands, without implied decimals
  EXPECT_EQ(r.marketingCode, "M07");
}

TEST(MasterFile, VatCodesGiveTheirTypes) {
  const std::pair<const char*, int> cases[] = {{"1", 1}, {"2", 2}, {"0", 3}, {"3", 3}, {"A", 3}, {" ", 3}};
  for (const auto& [code, type] : cases)
    EXPECT_EQ(only(line({{9, "P1"}, {47, "100"}, {69, code}})).vatType, type) << "code " << code;
}

TEST(MasterFile, ShortAndLongLinesAndLineEnds) {
  // A line that ends after the price leaves the rest blank; what lies beyond
  // position 279 is not read.
  auto shortLine = only(line({{9, "P1"}, {47, "00000000990"}}, 57));
  EXPECT_TRUE(shortLine.readable());
  EXPECT_EQ(shortLine.priceCents, 990);
  EXPECT_FALSE(shortLine.superseded());
  EXPECT_EQ(shortLine.vatType, 3);
  auto longLine = only(line({{9, "P1"}, {47, "1"}, {237, "M01"}, {280, "XYZ"}}, 300));
  EXPECT_EQ(longLine.marketingCode, "M01");

  // LF alone ends a line too; blank lines hold no record; the header is
  // skipped whatever it holds.
  auto file = readMasterFile(line({{9, "HEADER-LIKE-PART"}, {47, "1"}}) + "\n" + line({{9, "P1"}, {47, "1"}}) +
                             "\n   \r\n\r\n" + line({{9, "P2"}, {47, "2"}}));
  ASSERT_EQ(file.records.size(), 2u);
  EXPECT_EQ(file.records[0].partNumber, "P1");
  EXPECT_EQ(file.records[1].partNumber, "P2");
  EXPECT_EQ(file.records[1].line, 5);
  EXPECT_EQ(file.readable(), 2u);
  EXPECT_TRUE(readMasterFile(line({{1, "HEADER"}}) + "\r\n").records.empty());
  EXPECT_TRUE(readMasterFile("").records.empty());
}

TEST(MasterFile, RecordsThatCannotBeReadSayWhy) {
  const struct {
    std::string recordLine;
    const char* says;
  } cases[] = {
      {line({{47, "100"}}), "chybí číslo dílu"},
      {line({{9, "P1"}, {47, "12A45"}}), "cena (pozice 47-57) není číslo: \"12A45\""},
      {line({{9, "P1"}, {47, "-100"}}), "cena"},
      {line({{9, "P1"}, {47, "12.50"}}), "cena"},
      {line({{9, "P1"}, {47, "100"}, {142, "x1"}}), "minimální množství"},
      {line({{9, "P1"}, {47, "100"}, {152, "1,5"}}), "hmotnost (pozice 152-167) není číslo: \"1,5\""},
      {line({{9, "P1"}, {47, "1 0"}}), "cena"},
  };
  for (const auto& c : cases) {
    auto r = only(c.recordLine);
    EXPECT_FALSE(r.readable());
    EXPECT_NE(r.problem.find(c.says), std::string::npos) << r.problem;
  }
  // Numbers that are numbers.
  auto r = only(line({{9, "P1"}, {47, "     "}, {142, " -2.5 "}, {152, "+12.75"}}));
  EXPECT_TRUE(r.readable()) << r.problem;
  EXPECT_EQ(r.priceCents, 0);
  EXPECT_EQ(r.minimumOrder, -2.5);
  EXPECT_EQ(r.weight, 12.75);
}

TEST(MasterFile, TheWritersLinesReadBackAsWritten) {
  MasterLine l;
  l.partNumber = "BH-41060-4BA";
  l.rabatGroup = "B2";
  l.price = priceField(249000);
  l.vatCode = "2";
  l.description = "Destičky brzdové přední, sada";
  l.supersededBy = "BH-41060-4BB";
  l.minimumOrder = "2";
  l.weight = "1200";
  l.marketingCode = "M02";
  const std::string bytes = masterLine(l);
  EXPECT_EQ(bytes.size(), kMasterRecordLength);
  EXPECT_EQ(priceField(12345), "00000012345");
  auto r = only(bytes);
  EXPECT_EQ(r.partNumber, l.partNumber);
  EXPECT_EQ(r.rabatGroup, "B2");
  EXPECT_EQ(r.priceCents, 249000);
  EXPECT_EQ(r.vatType, 2);
  EXPECT_EQ(host::cp::utf8ToCp1250(r.description).size(), 40u);
  EXPECT_EQ(r.description.rfind("Destičky brzdové přední, sada", 0), 0u);
  EXPECT_EQ(r.minimumOrder, 2);
  EXPECT_EQ(r.weight, 1200);
  EXPECT_EQ(r.marketingCode, "M02");
}
