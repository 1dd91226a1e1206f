// A fresh data root (or any folder) for one test, and the files in it.
//
//   host::testing::TempRoot root("winpath");   // <tmp>/winpath_<pid>_<n>, empty
//   host::testing::writeFile(root / "a" / "b.txt", "x");
//   EXPECT_EQ(host::testing::readLines(root / "a" / "b.txt"), std::vector<std::string>{"x"});
#pragma once

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace host::testing {

// An empty folder under the system's temporary folder, named by the prefix
// (in lower case, letters and digits), the process and a counter, so that tests running at once
// in several processes never share one; removed with everything in it when
// the object goes.
class TempRoot {
 public:
  explicit TempRoot(std::string_view prefix = "test") {
    static std::atomic<int> counter{0};
    std::string name;
    for (char c : prefix) {
      const auto u = static_cast<unsigned char>(c);
      name += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '_';
    }
    name += "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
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
inline void writeFile(const std::filesystem::path& file, const std::string& content) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}
// A file's bytes; "" when there is no such file.
inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// A file's lines, split at each line feed (a carriage return before it
// stays); none when there is no such file.
inline std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

}  // namespace host::testing
