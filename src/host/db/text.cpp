/*
 * Counts, cuts, pads, trims, splits, decodes and compares texts; nothing here keeps state. Cutting
 * and padding count characters by passing over UTF-8 continuation bytes, so a character is not
 * split. Trimming and comparing go byte by byte, which works because a blank does not occur inside
 * a multi-byte sequence. Padding builds on the counting functions, list splitting on the trimming
 * ones.
 */
#include "host/db/text.h"

namespace host::db {

std::size_t charCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view charPrefix(std::string_view s, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Stops at the first byte of the character after the last one kept: for "áb" and n = 1 that
      // is i = 2, so both bytes of "á" stay.
      if (chars == n) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

std::string padRight(std::string_view s, std::size_t width) {
  auto cut = charPrefix(s, width);
  std::string r(cut);
  std::size_t have = charCount(cut);
  if (have < width) r.append(width - have, ' ');
  return r;
}

std::string padLeft(std::string_view s, std::size_t width) {
  std::size_t have = charCount(s);
  // A text that is too wide loses its end here too, not its start.
  if (have >= width) return std::string(charPrefix(s, width));
  std::string r(width - have, ' ');
  r.append(s);
  return r;
}

std::string trimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return std::string(s.substr(0, e));
}

std::string trimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return std::string(s.substr(b));
}

std::string trimBoth(std::string_view s) { return trimLeft(trimRight(s)); }

std::vector<std::string> listEntries(std::string_view list, char separator) {
  std::vector<std::string> entries;
  for (std::size_t start = 0;;) {
    const std::size_t end = list.find(separator, start);
    entries.push_back(trimBoth(list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) return entries;
    start = end + 1;
  }
}

bool decodeUtf8(std::string_view s, std::size_t& i, char32_t& out) {
  // The caller must keep i below s.size(): this byte is read before the length is checked.
  auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) return false;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((cb >> 6) != 2) return false;
    c = (c << 6) | (cb & 0x3F);
  }
  // Smallest code point for each length: the bytes C0 80 give 0 with length 2, below 0x80, and are
  // refused.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  out = c;
  i += static_cast<std::size_t>(len);
  return true;
}

int comparePadded(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // What the longer text has left is compared with blanks: "ab" equals "ab  ", but is greater than
  // "ab" followed by a tab, which sorts below a blank.
  const auto& longer = a.size() > b.size() ? a : b;
  int sign = a.size() > b.size() ? 1 : -1;
  for (std::size_t i = n; i < longer.size(); ++i) {
    auto x = static_cast<unsigned char>(longer[i]);
    if (x != ' ') return x > ' ' ? sign : -sign;
  }
  return 0;
}

}  // namespace host::db
