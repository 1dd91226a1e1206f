#include "host/platform/file_name.h"

#include <gtest/gtest.h>

using namespace host::platform;

namespace {

TEST(FileNameTest, MasksOfTheHostsFileListing) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"CLP-BH-SALES-SK00042.csv", "CLP-*.csv", true},
      {"clp-q-aftersales-x.CSV", "CLP-*.csv", true},
      {"CLP-.csv", "CLP-*.csv", true},
      {"CLP-X.csv.tmp", "CLP-*.csv", false},
      {".CLP-X.csv.1234.tmp", "CLP-*.csv", false},
      {"XCLP-X.csv", "CLP-*.csv", false},
      {"InvoiceHeader_00631_20260310091500.csv", "Invoice*.csv", true},
      {"InvoiceLine_00631.csv", "Invoice*.csv", true},
      {"Invoice.csv.csv", "Invoice*.csv", true},
      {"Invoice_x.txt", "Invoice*.csv", false},
      {"GSL_a.txt", "GSL_?.txt", true},
      {"GSL_ab.txt", "GSL_?.txt", false},
      {"a.b.c", "*.*", true},
      {"", "*", true},
      {"", "?", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fileMatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

}  // namespace
