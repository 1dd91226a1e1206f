#include "host/platform/file_copy.h"

#include <gtest/gtest.h>

#include "host/testing/temp_root.h"

namespace fs = std::filesystem;
using host::platform::copyFileReplacing;

namespace {

using host::testing::readFile;

}  // namespace

TEST(CopyFileReplacing, ReplacesTheTargetWholeOrLeavesItAsItWas) {
  const host::testing::TempRoot dir("file_copy");
  host::testing::writeFile(dir / "new.txt", "nový obsah\r\n");
  host::testing::writeFile(dir / "to" / "x.txt", "starý");
  fs::permissions(dir / "new.txt", fs::perms::owner_all);

  copyFileReplacing(dir / "new.txt", dir / "to" / "x.txt");
  EXPECT_EQ(readFile(dir / "to" / "x.txt"), "nový obsah\r\n");
  EXPECT_EQ(fs::status(dir / "to" / "x.txt").permissions() & fs::perms::owner_all, fs::perms::owner_all);

  // A source that is not there, and a target folder that is missing: the
  // target stays, and nothing else is left beside it.
  EXPECT_THROW(copyFileReplacing(dir / "missing.txt", dir / "to" / "x.txt"), fs::filesystem_error);
  EXPECT_THROW(copyFileReplacing(dir / "new.txt", dir / "nowhere" / "x.txt"), fs::filesystem_error);
  // A target that is a folder cannot be replaced.
  fs::create_directories(dir / "to" / "folder" / "inside");
  EXPECT_THROW(copyFileReplacing(dir / "new.txt", dir / "to" / "folder"), fs::filesystem_error);
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir / "to")) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(readFile(dir / "to" / "x.txt"), "nový obsah\r\n");
}
