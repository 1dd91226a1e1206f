#include "host/platform/key_value.h"

#include <gtest/gtest.h>

using namespace host::platform;

namespace {

TEST(KeyValueTest, LinesOfKeysAndValues) {
  const auto kv = parseKeyValues(
      "\xEF\xBB\xBF# a comment\r\n"
      "\r\n"
      "  Host = sftp.example.cz \r\n"
      "; another comment\n"
      "\tcSFTPPwdCZ\t=\ttajné heslo = s rovnítkem\r"
      "empty =\n"
      "host = later\n");
  EXPECT_EQ(kv.badLine, 0);
  ASSERT_EQ(kv.entries.size(), 4u);
  EXPECT_EQ(kv.entries[0].key, "host");
  EXPECT_EQ(kv.entries[0].value, "sftp.example.cz");
  EXPECT_EQ(kv.entries[0].line, 3);
  // Blanks inside a value stay; only the first "=" divides.
  EXPECT_EQ(kv.entries[1].key, "csftppwdcz");
  EXPECT_EQ(kv.entries[1].value, "tajné heslo = s rovnítkem");
  EXPECT_EQ(kv.entries[2].value, "");
  EXPECT_EQ(kv.entries[3].value, "later");
}

TEST(KeyValueTest, TheFirstLineThatIsNoKeyValueEndsTheReading) {
  for (const char* bad : {"heslo123", "= value", "  =", "\t"}) {
    const auto kv = parseKeyValues(std::string("user = u\n") + bad + "\nhost = h\n");
    if (std::string_view(bad) == "\t") {
      EXPECT_EQ(kv.badLine, 0);  // a line of blanks only is blank
      continue;
    }
    EXPECT_EQ(kv.badLine, 2) << bad;
    ASSERT_EQ(kv.entries.size(), 1u) << bad;
    EXPECT_EQ(kv.entries[0].key, "user");
  }
  EXPECT_TRUE(parseKeyValues("").entries.empty());
}

}  // namespace
