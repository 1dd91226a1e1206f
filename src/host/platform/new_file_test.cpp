#include "host/platform/new_file.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "host/testing/temp_root.h"

namespace fs = std::filesystem;
using host::platform::NewFile;
using host::testing::readFile;
using host::testing::writeFile;

namespace {

class NewFileTest : public ::testing::Test {
 protected:
  // The names in the folder, hidden ones included.
  std::set<std::string> names() const {
    std::set<std::string> n;
    for (const auto& e : fs::directory_iterator(dir.path())) n.insert(e.path().filename().string());
    return n;
  }
  host::testing::TempRoot dir{"new_file"};
};

}  // namespace

TEST_F(NewFileTest, TheFileAppearsUnderItsNameOnlyWhenComplete) {
  const fs::path target = dir / "XXXX_Customers_20260310091500.csv";
  {
    NewFile out(target);
    out.write("Customer number;Outlet ID\r\n");
    // While it is written only a hidden name of its own is there, which no
    // mask of the collector (*.csv) matches.
    auto during = names();
    ASSERT_EQ(during.size(), 1u);
    const std::string hidden = *during.begin();
    EXPECT_EQ(hidden.front(), '.');
    EXPECT_EQ(hidden.substr(hidden.size() - 4), ".tmp");
    EXPECT_EQ(fs::path(hidden), out.hiddenName().filename());
    out.write("\"1001\";\"1\"");
    EXPECT_TRUE(out.commit());
  }
  EXPECT_EQ(names(), (std::set<std::string>{target.filename().string()}));
  EXPECT_EQ(readFile(target), "Customer number;Outlet ID\r\n\"1001\";\"1\"");
}

TEST_F(NewFileTest, AWaitingFileOfThatNameIsNeverReplaced) {
  const fs::path target = dir / "XXXX_Positions_20260310091500.csv";
  writeFile(target, "waiting");
  NewFile out(target);
  out.write("new");
  EXPECT_FALSE(out.commit());
  EXPECT_EQ(readFile(target), "waiting");
  EXPECT_EQ(names(), (std::set<std::string>{target.filename().string()}));
}

TEST_F(NewFileTest, AWriterGivenUpOrFailingLeavesNothing) {
  {
    NewFile out(dir / "a.csv");
    out.write("half");
  }  // no commit
  EXPECT_TRUE(names().empty());
  // A folder that is missing: the error names the file.
  try {
    NewFile out(dir / "missing" / "b.csv");
    FAIL() << "created";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("b.csv nelze vytvořit"), std::string::npos) << e.what();
  }
  // A state file of the writer's own is replaced whole.
  writeFile(dir / "Veact_last.txt", "01.03.2026");
  NewFile state(dir / "Veact_last.txt");
  state.write("09.03.2026");
  state.commitReplacing();
  EXPECT_EQ(readFile(dir / "Veact_last.txt"), "09.03.2026");
  EXPECT_EQ(names(), (std::set<std::string>{"Veact_last.txt"}));
}
