#include "host/platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace host::platform;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("files_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const fs::path& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir;
};

}  // namespace

TEST_F(FilesTest, AMoveNeverReplacesAFile) {
  write(dir / "a", "new");
  write(dir / "taken", "old");
  EXPECT_FALSE(renameNoReplace(dir / "a", dir / "taken"));
  EXPECT_EQ(read(dir / "taken"), "old");
  EXPECT_EQ(read(dir / "a"), "new");
  EXPECT_TRUE(renameNoReplace(dir / "a", dir / "free"));
  EXPECT_EQ(read(dir / "free"), "new");
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_THROW(renameNoReplace(dir / "missing", dir / "other"), std::runtime_error);
}
