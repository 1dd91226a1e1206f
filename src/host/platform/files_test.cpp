#include "host/platform/files.h"

#include <gtest/gtest.h>

#include "host/testing/temp_root.h"

using namespace host::platform;
using host::testing::readFile;
using host::testing::writeFile;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  host::testing::TempRoot dir{"files"};
};

}  // namespace

TEST_F(FilesTest, AMoveNeverReplacesAFile) {
  writeFile(dir / "a", "new");
  writeFile(dir / "taken", "old");
  EXPECT_FALSE(renameNoReplace(dir / "a", dir / "taken"));
  EXPECT_EQ(readFile(dir / "taken"), "old");
  EXPECT_EQ(readFile(dir / "a"), "new");
  EXPECT_TRUE(renameNoReplace(dir / "a", dir / "free"));
  EXPECT_EQ(readFile(dir / "free"), "new");
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_THROW(renameNoReplace(dir / "missing", dir / "other"), std::runtime_error);
}
