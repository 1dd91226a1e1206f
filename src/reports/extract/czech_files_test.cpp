// The Czech files of the base edition: the gates of the event records, the
// invoice lines with their booked and sold hours, and the header and line
// files of a two-branch dealership compared byte for byte.
#include <gtest/gtest.h>

#include "reports/extract/extract_fixture.h"

using namespace reports::extract;
using namespace reports::extract::testing;

namespace {

class CzechFilesTest : public ExtractFixture {};

std::string testdata(const std::string& name) {
  return frame::testing::ModuleFixture::readFile(fs::path(BRANDMOD_EXTRACT_TESTDATA) / name);
}

}  // namespace

TEST_F(CzechFilesTest, TwoBranchesWriteTheirHeaderAndLineFilesByteForByte) {
  twoBranches();
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63))) << job.cErrorMessage;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  const std::vector<std::string> expected = {
      "InvoiceHeader_00631_20260310091500.csv", "InvoiceHeader_00632_20260310091500.csv",
      "InvoiceLine_00631_20260310091500.csv", "InvoiceLine_00632_20260310091500.csv"};
  ASSERT_EQ(outgoingFiles(), expected);
  for (const auto& name : expected) {
    const std::string bytes = readFile(outgoing() / name);
    EXPECT_EQ(bytes, testdata(name)) << name;
    // Each line ends with the ";" of its last value; no line end after the last.
    const std::size_t fields = name.rfind("InvoiceHeader_", 0) == 0 ? 60 : 16;
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find("\r\n", start);
      const std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
      EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')), fields) << name << ": " << line;
      EXPECT_EQ(line.back(), ';') << name;
      if (end == std::string::npos) break;
      start = end + 2;
    }
  }
  // The code page of the host: "Nováková" in Windows-1250.
  EXPECT_NE(readFile(outgoing() / expected[2]).find("Nov\xE1kov\xE1"), std::string::npos);
  // Entries: one per branch, naming its line file.
  auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].log, "OK - CSV bylo vytvořeno, obsahuje 4 zakázek.\r\n" + expected[2]);
  EXPECT_EQ(entries[1].log, "OK - CSV bylo vytvořeno, obsahuje 2 zakázek.\r\n" + expected[3]);
  EXPECT_EQ(entries[0].idOper, 6301);
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
}
