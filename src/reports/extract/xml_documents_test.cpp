// The transaction documents of the XML edition: the golden documents of a
// run, each valid by the schema; the contact permissions; the values of the
// customer, vehicle and lines; the file names; the invoice number.
#include <gtest/gtest.h>

#include <fstream>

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
  EXPECT_EQ(actual, frame::testing::ModuleFixture::readFile(file)) << name;
}

class XmlDocuments : public XmlFixture {
 protected:
  // Runs the edition: its answer.
  int run(XmlExtract& j) {
    if (!j._is_scheduled(Value(63))) return 0;
    return j._create(Value(63));
  }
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
