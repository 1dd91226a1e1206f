#include "import/master_file.h"

#include <cstdlib>

#include "host/db/text.h"
#include "host/platform/codepage.h"
#include "host/platform/text_file.h"

namespace importer {

namespace {

// A field by its 1-based position and width, from the bytes of one line.
std::string_view field(std::string_view line, std::size_t from, std::size_t width) {
  if (line.size() > kMasterRecordLength) line = line.substr(0, kMasterRecordLength);
  if (from - 1 >= line.size()) return {};
  return line.substr(from - 1, width);
}

std::string text(std::string_view line, std::size_t from, std::size_t width) {
  return host::cp::cp1250ToUtf8(field(line, from, width));
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

std::string_view trimmed(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

bool isDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits with an optional sign and decimal point; blank is 0.
bool readNumber(std::string_view raw, double& out) {
  std::string_view s = trimmed(raw);
  if (s.empty()) {
    out = 0;
    return true;
  }
  std::size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
  const std::size_t point = s.find('.');
  std::string_view whole = s.substr(i, point == std::string_view::npos ? std::string_view::npos : point - i);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
  if ((whole.empty() && fraction.empty()) || !isDigits(whole) || !isDigits(fraction)) return false;
  out = std::strtod(std::string(s).c_str(), nullptr);
  return true;
}

std::string quotedField(std::string_view raw) { return "\"" + host::cp::cp1250ToUtf8(trimmed(raw)) + "\""; }

MasterRecord readRecord(std::string_view line, int lineNo) {
  MasterRecord r;
  r.line = lineNo;
  r.partNumber = host::db::trimBoth(text(line, 9, 18));
  r.rabatGroup = host::db::trimBoth(text(line, 27, 2));
  const std::string_view vat = field(line, 69, 1);
  r.vatType = vat == "1" ? 1 : vat == "2" ? 2 : 3;
  r.description = text(line, 81, 40);
  r.supersededBy = text(line, 121, 18);
  r.marketingCode = text(line, 237, 3);

  std::vector<std::string> problems;
  if (r.partNumber.empty()) problems.push_back("chybí číslo dílu (pozice 9-26)");
  const std::string_view price = trimmed(field(line, 47, 11));
  if (!isDigits(price)) problems.push_back("cena (pozice 47-57) není číslo: " + quotedField(price));
  else if (!price.empty()) r.priceCents = std::strtoll(std::string(price).c_str(), nullptr, 10);
  if (!readNumber(field(line, 142, 6), r.minimumOrder))
    problems.push_back("minimální množství (pozice 142-147) není číslo: " + quotedField(field(line, 142, 6)));
  if (!readNumber(field(line, 152, 16), r.weight))
    problems.push_back("hmotnost (pozice 152-167) není číslo: " + quotedField(field(line, 152, 16)));
  for (const auto& p : problems) r.problem += (r.problem.empty() ? "" : "; ") + p;
  return r;
}

}  // namespace

bool MasterRecord::superseded() const { return !blank(supersededBy); }

std::size_t MasterFile::readable() const {
  std::size_t n = 0;
  for (const auto& r : records) n += r.readable() ? 1 : 0;
  return n;
}

MasterFile readMasterFile(std::string_view bytes) {
  MasterFile file;
  int lineNo = 0;
  for (std::string_view line : host::platform::textLines(bytes)) {
    if (++lineNo == 1 || blank(line)) continue;  // the header, and lines that hold no record
    file.records.push_back(readRecord(line, lineNo));
  }
  return file;
}

std::string priceField(std::int64_t cents) {
  std::string digits = std::to_string(cents < 0 ? 0 : cents);
  return std::string(digits.size() < 11 ? 11 - digits.size() : 0, '0') + digits;
}

std::string masterLine(const MasterLine& f) {
  std::string line(kMasterRecordLength, ' ');
  auto put = [&](std::size_t from, std::size_t width, const std::string& utf8) {
    const std::string bytes = host::cp::utf8ToCp1250(utf8);
    line.replace(from - 1, width, bytes.substr(0, width) + std::string(bytes.size() < width ? width - bytes.size() : 0, ' '));
  };
  put(1, 4, "0063");
  put(9, 18, f.partNumber);
  put(27, 2, f.rabatGroup);
  put(47, 11, f.price);
  put(69, 1, f.vatCode);
  put(81, 40, f.description);
  put(121, 18, f.supersededBy);
  put(142, 6, f.minimumOrder);
  put(152, 16, f.weight);
  put(237, 3, f.marketingCode);
  return line;
}

std::string masterHeaderLine(std::string_view date) {
  std::string line = "HDR0063 BRYN HALDE PARTS MASTER " + std::string(date);
  line.resize(kMasterRecordLength, ' ');
  return line;
}

}  // namespace importer
