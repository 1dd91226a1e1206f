/*
 * Checks that splitting a list trims its entries and keeps empty ones, also after a last separator
 * and for an empty list, and that another separator can be given.
 */
#include "host/db/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using host::db::listEntries;

TEST(Text, AListGivesItsEntriesTrimmedEmptyOnesIncluded) {
  struct Case {
    const char* list;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"20,63", {"20", "63"}},
      {" 20 , 63 ", {"20", "63"}},
      {"IX,,ZZ,", {"IX", "", "ZZ", ""}},
      {"", {""}},
      {"Vážený pane", {"Vážený pane"}},
  };
  for (const auto& c : cases) EXPECT_EQ(listEntries(c.list), c.entries) << c.list;
  EXPECT_EQ(listEntries("a;b", ';'), (std::vector<std::string>{"a", "b"}));
}
