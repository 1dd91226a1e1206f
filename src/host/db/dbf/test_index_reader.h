// A reader of table and index files of the tests' own, written apart from the
// store: it reads a table file's fields and records and walks every tag of
// its index file from the root, checking the tree as it goes (node kinds,
// levels, sibling links, that each interior key is the greatest key below it,
// that keys ascend) and that every record is found once under the key its
// fields give: character fields by their bytes, numeric and date fields in
// the sortable double form, text keys joined from fields and DTOS() of dates.
#pragma once

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace host::db::dbf::testing {

struct RawField {
  std::string name;  // as stored (upper case)
  char type = 0;
  int width = 0;
  int decimals = 0;
  std::size_t offset = 0;
};

struct RawTable {
  std::uint8_t version = 0, flags = 0, codePage = 0;
  int year = 0, month = 0, day = 0;
  std::uint32_t count = 0;
  std::vector<RawField> fields;
  std::vector<std::string> records;  // with their deletion marks
  char endMark = 0;                  // the byte after the last record
  std::string cell(std::size_t record, const std::string& field) const {
    for (const auto& f : fields)
      if (f.name == field) return records.at(record).substr(f.offset, static_cast<std::size_t>(f.width));
    throw std::runtime_error("no field " + field);
  }
};

struct RawTag {
  std::string name, expr;
  int keyLength = 0;
  int options = 0;
  int levels = 0;
  std::size_t leaves = 0;
  std::vector<std::pair<std::string, std::uint32_t>> entries;  // in the leaves' order
};

inline std::string upperText(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::uint32_t le(const std::string& s, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s.at(at + static_cast<std::size_t>(i)));
  return v;
}

inline std::uint32_t be(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s.at(at + static_cast<std::size_t>(i)));
  return v;
}

inline RawTable readTable(const std::filesystem::path& p) {
  std::string b = slurp(p);
  RawTable t;
  t.version = static_cast<std::uint8_t>(b.at(0));
  t.year = 1900 + static_cast<unsigned char>(b[1]);
  t.month = b[2];
  t.day = b[3];
  t.count = le(b, 4, 4);
  std::size_t headerLength = le(b, 8, 2), recordLength = le(b, 10, 2);
  t.flags = static_cast<std::uint8_t>(b[28]);
  t.codePage = static_cast<std::uint8_t>(b[29]);
  std::size_t offset = 1;
  for (std::size_t at = 32; b.at(at) != 0x0D; at += 32) {
    RawField f;
    f.name = b.substr(at, 11).c_str();
    f.type = b[at + 11];
    f.width = static_cast<unsigned char>(b[at + 16]);
    f.decimals = static_cast<unsigned char>(b[at + 17]);
    f.offset = offset;
    offset += static_cast<std::size_t>(f.width);
    t.fields.push_back(f);
  }
  if (offset != recordLength) throw std::runtime_error("record length does not match the fields");
  for (std::uint32_t i = 0; i < t.count; ++i) t.records.push_back(b.substr(headerLength + i * recordLength, recordLength));
  t.endMark = b.at(headerLength + t.count * recordLength);
  return t;
}

// The key a tag should hold for a record: its field, or text fields and
// DTOS() of date fields joined by '+'.
inline std::string expectedKey(const RawTable& t, std::size_t record, const std::string& expr) {
  auto fieldOf = [&](const std::string& name) -> const RawField& {
    for (const auto& x : t.fields)
      if (x.name == name) return x;
    throw std::runtime_error("tag over an unknown field " + name);
  };
  auto cellOf = [&](const RawField& f) {
    return t.records.at(record).substr(f.offset, static_cast<std::size_t>(f.width));
  };
  if (expr.find('+') != std::string::npos) {
    std::string key, rest = expr;
    while (!rest.empty()) {
      auto plus = rest.find('+');
      std::string term = rest.substr(0, plus);
      rest = plus == std::string::npos ? "" : rest.substr(plus + 1);
      if (term.rfind("DTOS(", 0) == 0) term = term.substr(5, term.size() - 6);
      key += cellOf(fieldOf(term));
    }
    return key;
  }
  const RawField& f = fieldOf(expr);
  std::string cell = cellOf(f);
  if (f.type == 'C') return cell;
  double d = 0;
  if (f.type == 'N') {
    d = std::strtod(cell.c_str(), nullptr);
  } else if (cell != std::string(8, ' ')) {  // a date: its Julian day number
    int y = std::stoi(cell.substr(0, 4)), m = std::stoi(cell.substr(4, 2)), dd = std::stoi(cell.substr(6, 2));
    int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    d = dd + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  }
  if (d == 0) d = 0;
  auto bits = std::bit_cast<std::uint64_t>(d);
  bits = (bits & (1ull << 63)) ? ~bits : bits | (1ull << 63);
  std::string k;
  for (int i = 7; i >= 0; --i) k += static_cast<char>(bits >> (8 * i) & 0xFF);
  return k;
}

class IndexReader {
 public:
  explicit IndexReader(const std::filesystem::path& cdx) : b_(slurp(cdx)) {
    if (b_.size() % 512 != 0) fail("the file is not made of 512-byte blocks");
  }

  // Every tag, its tree walked and checked.
  std::vector<RawTag> tags() {
    std::vector<RawTag> out;
    RawTag dir;
    walkTree(0, dir, ' ');
    for (const auto& [name, header] : dir.entries) {
      RawTag t;
      t.name = name.substr(0, name.find_last_not_of(' ') + 1);
      const std::size_t h = header;
      t.keyLength = static_cast<int>(le(b_, h + 12, 2));
      t.options = static_cast<unsigned char>(b_.at(h + 14));
      t.expr = b_.substr(h + 512, 512).c_str();
      // The fill byte of trailing compression, from the type of the tag's key.
      auto kind = kinds.find(upperText(t.expr));
      walkTree(h, t, kind != kinds.end() && kind->second != 'C' ? '\0' : ' ');
      out.push_back(std::move(t));
    }
    return out;
  }

  // Where the header of the n-th tag (in the directory's order of names) lies.
  std::uint32_t headerOf(std::size_t n) {
    RawTag dir;
    walkTree(0, dir, ' ');
    return dir.entries.at(n).second;
  }

  // Field types of the table, for the fill byte of each tag (upper-case field name -> type).
  std::map<std::string, char> kinds;

 private:
  [[noreturn]] void fail(const std::string& why) const { throw std::runtime_error("index file: " + why); }
  std::string block(std::uint32_t at) const {
    if (at % 512 != 0 || at + 512 > b_.size()) fail("a pointer leaves the file: " + std::to_string(at));
    return b_.substr(at, 512);
  }

  struct Walk {
    std::vector<std::vector<std::uint32_t>> levels;  // nodes per level, left to right
  };

  // Returns the greatest (key, recno) below a node.
  std::pair<std::string, std::uint32_t> walkNode(std::uint32_t at, int depth, bool isRoot, RawTag& tag, char fill,
                                                 Walk& w) {
    std::string n = block(at);
    int attr = static_cast<int>(le(n, 0, 2));
    std::size_t count = le(n, 2, 2);
    if (((attr & 1) != 0) != isRoot) fail("root mark wrong at " + std::to_string(at));
    if (static_cast<int>(w.levels.size()) <= depth) w.levels.resize(static_cast<std::size_t>(depth) + 1);
    w.levels[static_cast<std::size_t>(depth)].push_back(at);
    const auto k = static_cast<std::size_t>(tag.keyLength);
    if (!(attr & 2)) {
      if (count == 0) fail("empty interior node");
      std::pair<std::string, std::uint32_t> last;
      for (std::size_t i = 0; i < count; ++i) {
        std::size_t e = 12 + i * (k + 8);
        std::pair<std::string, std::uint32_t> sep{n.substr(e, k), be(n, e + k)};
        auto below = walkNode(be(n, e + k + 4), depth + 1, false, tag, fill, w);
        if (below != sep) fail("an interior key is not the greatest key of its child");
        last = sep;
      }
      return last;
    }
    tag.leaves++;
    tag.levels = std::max(tag.levels, depth + 1);
    std::uint32_t recMask = le(n, 14, 4);
    int dupMask = static_cast<unsigned char>(n[18]), trailMask = static_cast<unsigned char>(n[19]);
    int recBits = static_cast<unsigned char>(n[20]), dupBits = static_cast<unsigned char>(n[21]);
    std::size_t bytes = static_cast<unsigned char>(n[23]);
    std::size_t keyPos = 512, used = 0;
    std::string prev;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t v = 0;
      for (std::size_t j = 0; j < bytes; ++j) v |= std::uint64_t{static_cast<unsigned char>(n[24 + i * bytes + j])} << (8 * j);
      auto recno = static_cast<std::uint32_t>(v & recMask);
      std::size_t dup = (v >> recBits) & static_cast<unsigned>(dupMask);
      std::size_t trail = (v >> (recBits + dupBits)) & static_cast<unsigned>(trailMask);
      std::size_t stored = k - dup - trail;
      keyPos -= stored;
      used += bytes + stored;
      std::string key = prev.substr(0, dup) + n.substr(keyPos, stored) + std::string(trail, fill);
      tag.entries.emplace_back(key, recno);
      prev = key;
    }
    if (le(n, 12, 2) != 488 - used) fail("free space of a leaf is wrong");
    if (count == 0) return {};
    return tag.entries.back();
  }

  void walkTree(std::uint32_t header, RawTag& tag, char fill) {
    if (header == 0) tag.keyLength = static_cast<int>(le(b_, 12, 2));
    Walk w;
    walkNode(le(b_, header, 4), 0, true, tag, fill, w);
    for (std::size_t d = 0; d < w.levels.size(); ++d) {
      const auto& row = w.levels[d];
      for (std::size_t i = 0; i < row.size(); ++i) {
        std::string n = block(row[i]);
        if (((le(n, 0, 2) & 2) != 0) != (d + 1 == w.levels.size())) fail("leaves are not all on the lowest level");
        std::uint32_t left = le(n, 4, 4), right = le(n, 8, 4);
        if (left != (i == 0 ? 0xFFFFFFFFu : row[i - 1]) || right != (i + 1 == row.size() ? 0xFFFFFFFFu : row[i + 1]))
          fail("sibling links of level " + std::to_string(d) + " are wrong");
      }
    }
    for (std::size_t i = 1; i < tag.entries.size(); ++i)
      if (!(tag.entries[i - 1] < tag.entries[i])) fail("keys of tag " + tag.name + " are not in ascending order");
  }

  std::string b_;
};

// Reads a table and its index and checks that every tag holds every record
// once under the key of its field. Answers the tags for further checks.
inline std::vector<RawTag> checkIndex(const std::filesystem::path& dbf, const std::filesystem::path& cdx) {
  RawTable t = readTable(dbf);
  IndexReader r(cdx);
  for (const auto& f : t.fields) r.kinds[f.name] = f.type;
  auto tags = r.tags();
  for (const auto& tag : tags) {
    std::vector<std::pair<std::string, std::uint32_t>> want;
    for (std::size_t i = 0; i < t.records.size(); ++i)
      want.emplace_back(expectedKey(t, i, upperText(tag.expr)), static_cast<std::uint32_t>(i + 1));
    std::sort(want.begin(), want.end());
    if (want != tag.entries) throw std::runtime_error("tag " + tag.name + " does not hold exactly the table's keys");
  }
  return tags;
}

}  // namespace host::db::dbf::testing
