// A data file read and written at offsets, with byte-range locks that one
// descriptor holds against every other descriptor of the same file, in this
// process and in others (open file description locks), so that two data
// sessions of one process exclude each other as two processes do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace host::db::dbf {

class File {
 public:
  enum class Mode { ReadWrite, ReadOnlyIfNeeded, CreateNew, CreateOrTruncate };
  // Throws Error 1 when the file is missing, 1104 when it cannot be opened.
  File(const std::filesystem::path& path, Mode mode);
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&&) = delete;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool writable() const { return writable_; }
  std::uint64_t size() const;
  // Reads exactly n bytes (Error 1104 at the end of the file).
  void read(std::uint64_t offset, void* buf, std::size_t n) const;
  std::string read(std::uint64_t offset, std::size_t n) const;
  void write(std::uint64_t offset, const void* buf, std::size_t n);
  void write(std::uint64_t offset, const std::string& bytes) { write(offset, bytes.data(), bytes.size()); }
  void truncate(std::uint64_t size);

  // A shared or exclusive lock of one byte, waited for up to timeoutMs;
  // false when another holder kept it that long.
  bool lock(std::uint64_t offset, bool exclusive, int timeoutMs);
  void unlock(std::uint64_t offset);

 private:
  [[noreturn]] void fail(const std::string& what) const;

  std::filesystem::path path_;
  int fd_ = -1;
  bool writable_ = false;
};

}  // namespace host::db::dbf
