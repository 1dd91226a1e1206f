// dBASE table files in the older layout of the host's engine (FoxPro 2):
// a 32-byte header, one 32-byte descriptor per field, a terminator, then
// fixed-width records, each led by its deletion mark (blank, or '*' when
// deleted), and an end-of-file byte. Fields are character (code-page bytes
// padded with blanks), numeric (right-aligned digits with a point) and date
// ("YYYYMMDD", blanks when empty); texts are in Windows-1250.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/db/layout.h"
#include "host/db/value.h"

namespace host::db::dbf {

inline constexpr std::uint8_t kVersion = 0x03;           // no memo file
inline constexpr std::uint8_t kHasStructuralIndex = 0x01;  // header flag: a .cdx of the same name
inline constexpr std::uint8_t kCodePage1250 = 0xC8;     // code-page mark of Windows-1250
inline constexpr std::size_t kHeaderFixed = 32;
inline constexpr std::size_t kDescriptor = 32;
inline constexpr char kEndOfFile = 0x1A;

// Throws Error 10 with the reason when a layout cannot be kept in such a file.
void checkLayout(const Layout& layout);

// The fields of a table file and the form of its records.
class RecordFormat {
 public:
  RecordFormat() = default;
  // From a layout (checked); tags are not part of the table file.
  explicit RecordFormat(const Layout& layout);

  const Layout& layout() const { return layout_; }
  std::size_t recordLength() const { return recordLength_; }
  std::size_t headerLength() const { return kHeaderFixed + kDescriptor * layout_.size() + 1; }

  // A record of fitted values in layout order.
  std::string encode(const std::vector<Value>& values, bool deleted) const;
  std::vector<Value> decode(const std::string& record) const;
  static bool deleted(const std::string& record) { return !record.empty() && record[0] == '*'; }
  // The raw bytes of one field (for index keys).
  std::string_view fieldBytes(const std::string& record, std::size_t field) const;

  // The header of a file with this layout.
  std::string header(std::uint32_t count, Date lastUpdate, std::uint8_t flags) const;
  // Reads the fields of a header; `file` names the file in errors.
  static RecordFormat parse(const std::string& header, const std::string& file);

 private:
  void place();

  Layout layout_;
  std::vector<std::size_t> offsets_;
  std::size_t recordLength_ = 1;
};

// The fixed part of a header.
struct HeaderInfo {
  std::uint8_t version = 0;
  std::uint32_t count = 0;
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
  std::uint8_t flags = 0;
  std::uint8_t codePage = 0;
};
HeaderInfo headerInfo(const std::string& first32);

// Little-endian integers of the header.
void putLe(std::string& s, std::size_t at, std::uint64_t v, int bytes);
std::uint64_t getLe(const std::string& s, std::size_t at, int bytes);

}  // namespace host::db::dbf
