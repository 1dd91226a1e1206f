#include "host/db/dbf/table_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/db/error.h"
#include "host/db/text.h"
#include "host/platform/codepage.h"

namespace host::db::dbf {

namespace {

[[noreturn]] void refuse(const std::string& why) { throw Error(err::kSyntax, why); }

bool validName(std::string_view n) {
  if (n.empty() || n.size() > 10) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(n[0])) return false;
  for (char c : n)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

[[noreturn]] void damaged(const std::string& file, const std::string& what) {
  throw Error(err::kStorage, "Table file " + file + " is damaged or not a dBASE table: " + what);
}

}  // namespace

void putLe(std::string& s, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t getLe(const std::string& s, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

void checkLayout(const Layout& layout) {
  if (layout.size() == 0) refuse("A dBASE table needs at least one field");
  if (layout.size() > 255) refuse("A dBASE table holds at most 255 fields");
  for (const auto& f : layout.fields()) {
    const std::string what = "Field " + upperName(f.name) + " of a dBASE table ";
    if (!validName(f.name)) refuse(what + "needs a name of up to 10 letters, digits and underscores");
    if (f.nullable || f.autoinc || f.deflt.kind != DefaultValue::Kind::None)
      refuse(what + "cannot hold null values, numbering or defaults");
    switch (f.type) {
      case FieldType::Char:
        if (f.width < 1 || f.width > 254) refuse(what + "must be 1 to 254 characters wide");
        break;
      case FieldType::Numeric:
        if (f.width < 1 || f.width > 20) refuse(what + "must be 1 to 20 digits wide");
        if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
          refuse(what + "leaves no room for its decimals");
        break;
      case FieldType::Date: break;
      default: refuse(what + "must be character, numeric or date");
    }
  }
}

RecordFormat::RecordFormat(const Layout& layout) {
  checkLayout(layout);
  for (const auto& f : layout.fields()) layout_.field(f);
  place();
}

void RecordFormat::place() {
  offsets_.clear();
  recordLength_ = 1;
  for (const auto& f : layout_.fields()) {
    offsets_.push_back(recordLength_);
    recordLength_ += static_cast<std::size_t>(f.width);
  }
  if (recordLength_ > 65535) refuse("A record of a dBASE table is at most 65535 bytes long");
}

std::string RecordFormat::encode(const std::vector<Value>& values, bool deleted) const {
  std::string r(recordLength_, ' ');
  if (deleted) r[0] = '*';
  for (std::size_t i = 0; i < layout_.size(); ++i) {
    const auto& f = layout_[i];
    const auto w = static_cast<std::size_t>(f.width);
    std::string cell;
    const Value& v = values[i];
    switch (f.type) {
      case FieldType::Char: cell = cp::utf8ToCp1250(v.isNull() ? std::string() : v.text()); break;
      case FieldType::Numeric: {
        double d = v.isNull() ? 0.0 : v.number();
        if (!std::isfinite(d))
          throw Error(err::kNumericOverflow, "Numeric overflow: field " + upperName(f.name) + " holds no such number");
        char buf[64];
        std::snprintf(buf, sizeof buf, "%*.*f", f.width, f.decimals, d);
        cell = buf;
        if (cell.find_first_not_of(" -0.") == std::string::npos) {  // no negative zero
          std::snprintf(buf, sizeof buf, "%*.*f", f.width, f.decimals, 0.0);
          cell = buf;
        }
        if (cell.size() > w)
          throw Error(err::kNumericOverflow,
                      "Numeric overflow: " + v.toString() + " does not fit field " + upperName(f.name));
        break;
      }
      case FieldType::Date:
        if (!v.isNull() && !v.date().isEmpty()) cell = v.date().dtos();
        break;
      default: break;
    }
    if (cell.size() < w) cell.resize(w, ' ');
    r.replace(offsets_[i], w, cell, 0, w);
  }
  return r;
}

std::string_view RecordFormat::fieldBytes(const std::string& record, std::size_t field) const {
  return std::string_view(record).substr(offsets_[field], static_cast<std::size_t>(layout_[field].width));
}

std::vector<Value> RecordFormat::decode(const std::string& record) const {
  std::vector<Value> out;
  out.reserve(layout_.size());
  for (std::size_t i = 0; i < layout_.size(); ++i) {
    const auto& f = layout_[i];
    std::string_view cell = fieldBytes(record, i);
    switch (f.type) {
      case FieldType::Char: out.emplace_back(padRight(cp::cp1250ToUtf8(cell), static_cast<std::size_t>(f.width))); break;
      case FieldType::Numeric: {
        std::string t = trimBoth(cell);
        if (t.empty()) {
          out.emplace_back(0.0);
          break;
        }
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        if (end != t.c_str() + t.size() || !std::isfinite(d))
          throw Error(err::kStorage, "Field " + upperName(f.name) + " holds no number: '" + t + "'");
        out.emplace_back(d == 0.0 ? 0.0 : d);
        break;
      }
      case FieldType::Date: {
        std::string t = trimBoth(cell);
        if (t.empty() || t == "00000000") {
          out.emplace_back(Date());
          break;
        }
        auto iso = t.size() == 8 ? Date::parseIso(t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2))
                                 : std::nullopt;
        if (!iso) throw Error(err::kStorage, "Field " + upperName(f.name) + " holds no date: '" + t + "'");
        out.emplace_back(*iso);
        break;
      }
      default: out.emplace_back(); break;
    }
  }
  return out;
}

std::string RecordFormat::header(std::uint32_t count, Date lastUpdate, std::uint8_t flags) const {
  std::string h(headerLength(), '\0');
  h[0] = static_cast<char>(kVersion);
  if (!lastUpdate.isEmpty()) {
    h[1] = static_cast<char>(lastUpdate.year() - 1900);
    h[2] = static_cast<char>(lastUpdate.month());
    h[3] = static_cast<char>(lastUpdate.day());
  }
  putLe(h, 4, count, 4);
  putLe(h, 8, headerLength(), 2);
  putLe(h, 10, recordLength_, 2);
  h[28] = static_cast<char>(flags);
  h[29] = static_cast<char>(kCodePage1250);
  for (std::size_t i = 0; i < layout_.size(); ++i) {
    const auto& f = layout_[i];
    std::size_t at = kHeaderFixed + kDescriptor * i;
    std::string name = upperName(f.name);
    h.replace(at, name.size(), name);
    h[at + 11] = static_cast<char>(f.type);
    putLe(h, at + 12, offsets_[i], 4);
    h[at + 16] = static_cast<char>(f.width);
    h[at + 17] = static_cast<char>(f.decimals);
  }
  h[headerLength() - 1] = 0x0D;
  return h;
}

HeaderInfo headerInfo(const std::string& b) {
  HeaderInfo i;
  i.version = static_cast<std::uint8_t>(b[0]);
  i.count = static_cast<std::uint32_t>(getLe(b, 4, 4));
  i.headerLength = static_cast<std::uint16_t>(getLe(b, 8, 2));
  i.recordLength = static_cast<std::uint16_t>(getLe(b, 10, 2));
  i.flags = static_cast<std::uint8_t>(b[28]);
  i.codePage = static_cast<std::uint8_t>(b[29]);
  return i;
}

RecordFormat RecordFormat::parse(const std::string& h, const std::string& file) {
  if (h.size() < kHeaderFixed + 1) damaged(file, "the header is too short");
  HeaderInfo info = headerInfo(h);
  if (info.version != kVersion)
    damaged(file, "its version byte is " + std::to_string(info.version) + ", not that of the 2.x layout without memo");
  if (info.codePage != kCodePage1250 && info.codePage != 0)
    throw Error(err::kStorage, "Table file " + file + " is in code page mark " + std::to_string(info.codePage) +
                                   "; only Windows-1250 is read");
  RecordFormat r;
  for (std::size_t at = kHeaderFixed; at + kDescriptor <= h.size() && h[at] != 0x0D; at += kDescriptor) {
    std::string name = h.substr(at, 11);
    name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
    Field f;
    f.name = lowerName(name);
    f.type = static_cast<FieldType>(h[at + 11]);
    f.width = static_cast<unsigned char>(h[at + 16]);
    f.decimals = static_cast<unsigned char>(h[at + 17]);
    if (f.type == FieldType::Date && f.width != 8) damaged(file, "date field " + name + " is not 8 wide");
    r.layout_.field(f);
  }
  try {
    checkLayout(r.layout_);
  } catch (const Error& e) {
    damaged(file, e.what());
  }
  r.place();
  if (r.headerLength() > info.headerLength) damaged(file, "the field descriptors run past the header");
  if (r.recordLength_ != info.recordLength) damaged(file, "the record length does not match its fields");
  return r;
}

}  // namespace host::db::dbf
