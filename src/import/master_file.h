// The brand's master price list: a text file of the host's code page, one
// record of 279 characters a line (CR LF), the first line a header that is
// skipped whole. Each further line that is not blank is an item record whose
// fields stand at fixed positions (a shorter line leaves the rest blank,
// characters beyond 279 are ignored):
//
//   positions  width  field
//     9- 26     18    part number (blanks around it removed)
//    27- 28      2    rabat group (blanks around it removed)
//    47- 57     11    retail price: digits with two implied decimals
//    69          1    VAT code: "1" VAT type 1, "2" type 2, anything else 3
//    81-120     40    description
//   121-138     18    the part that supersedes this one; blank when none
//   142-147      6    minimum order quantity
//   152-167     16    weight, as the number it spells
//   237-239      3    marketing code
//
// A record that cannot be read keeps its line number and the reason: an
// empty part number, or a price, quantity or weight that is no number (the
// price: digits only; the others: digits with an optional sign and decimal
// point; a blank field is 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace importer {

inline constexpr const char* kMasterFileName = "BH_FR50Cz_Master.txt";
inline constexpr std::size_t kMasterRecordLength = 279;

struct MasterRecord {
  int line = 0;                  // in the file; the header is line 1
  std::string partNumber;        // UTF-8, as every text below
  std::string rabatGroup;
  std::int64_t priceCents = 0;   // the retail price in hundredths
  int vatType = 3;
  std::string description;       // unchanged
  std::string supersededBy;      // unchanged; blank when none
  double minimumOrder = 0;
  double weight = 0;
  std::string marketingCode;     // unchanged
  std::string problem;           // why the record cannot be read; empty when it can

  bool readable() const { return problem.empty(); }
  bool superseded() const;       // supersededBy is not blank
};

struct MasterFile {
  std::vector<MasterRecord> records;  // every item record, readable or not, in file order
  std::size_t readable() const;
};

// Reads the bytes of a master file.
MasterFile readMasterFile(std::string_view bytes);

// The fields of one record line as the brand's importer writes them (texts
// UTF-8, each put at its place, cut or padded to its width); the demo and the
// tests make their files with it.
struct MasterLine {
  std::string partNumber{};
  std::string rabatGroup{};
  std::string price{};       // as written: priceField() for a price in hundredths
  std::string vatCode = "1";
  std::string description{};
  std::string supersededBy{};
  std::string minimumOrder = "1";
  std::string weight{};
  std::string marketingCode{};
};
// The price field: eleven digits with leading zeros (12345 gives "00000012345").
std::string priceField(std::int64_t cents);
// The line in the host's code page, 279 characters, without its line end.
std::string masterLine(const MasterLine& fields);
// The header line the importer writes first.
std::string masterHeaderLine(std::string_view date);

}  // namespace importer
