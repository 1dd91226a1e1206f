// A fresh data root (or any folder) for one test, and the files in it.
//
//   host::testing::TempRoot root("winpath");   // <tmp>/winpath_<pid>_<n>, empty
//   host::testing::writeFile(root / "a" / "b.txt", "x");
//   EXPECT_EQ(host::testing::readLines(root / "a" / "b.txt"), std::vector<std::string>{"x"});
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host::testing {

// An empty folder under the system's temporary folder, named by the prefix
// (in lower case, letters and digits), the process and a counter, so that tests running at once
// in several processes never share one; removed with everything in it when
// the object goes.
class TempRoot {
 public:
  explicit TempRoot(std::string_view prefix = "test");
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }
  std::string string() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Writes a file in binary, making the folders above it.
void writeFile(const std::filesystem::path& file, const std::string& content);
// A file's bytes; "" when there is no such file.
std::string readFile(const std::filesystem::path& file);
// A file's lines, split at each line feed (a carriage return before it
// stays); none when there is no such file.
std::vector<std::string> readLines(const std::filesystem::path& file);

}  // namespace host::testing
