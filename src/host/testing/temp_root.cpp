/*
 * Gives a test an empty folder that goes with its object, and helpers that write and read files as
 * bytes.
 */
#include "host/testing/temp_root.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <system_error>

namespace host::testing {

namespace fs = std::filesystem;

TempRoot::TempRoot(std::string_view prefix) {
  static std::atomic<int> counter{0};
  std::string name;
  for (char c : prefix) {
    // std::isalnum is undefined for a negative char, such as a UTF-8 byte where char is signed.
    const auto u = static_cast<unsigned char>(c);
    name += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '_';
  }
  name += "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  path_ = fs::temp_directory_path() / name;
  // An ended process with the same id may have left this folder.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempRoot::~TempRoot() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void writeFile(const fs::path& file, const std::string& content) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> readLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  // A file of "a\nb\n" gives two lines; the last line feed adds no empty third.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

}  // namespace host::testing
