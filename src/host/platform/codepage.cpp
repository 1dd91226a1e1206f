#include "host/platform/codepage.h"

#include "host/db/text.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <stdexcept>
#include <vector>

namespace host::cp {

namespace {

// Code page 895 (Kamenický), bytes 0x80..0xFF. The upper part from 0xB0 on is
// that of code page 437 (box drawing, Greek letters and signs).
constexpr char32_t kKam[128] = {
    // 0x80
    U'Č', U'ü', U'é', U'ď', U'ä', U'Ď', U'Ť', U'č', U'ě', U'Ě', U'Ĺ', U'Í', U'ľ', U'ĺ', U'Ä', U'Á',
    // 0x90
    U'É', U'ž', U'Ž', U'ô', U'ö', U'Ó', U'ů', U'Ú', U'ý', U'Ö', U'Ü', U'Š', U'Ľ', U'Ý', U'Ř', U'ť',
    // 0xA0
    U'á', U'í', U'ó', U'ú', U'ň', U'Ň', U'Ů', U'Ô', U'š', U'ř', U'ŕ', U'Ŕ', U'¼', U'§', U'«', U'»',
    // 0xB0
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    // 0xC0
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    // 0xD0
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    // 0xF0
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

const std::map<char32_t, unsigned char>& kamBytes() {
  static const std::map<char32_t, unsigned char> m = [] {
    std::map<char32_t, unsigned char> r;
    for (int i = 0; i < 128; ++i) r.emplace(kKam[i], static_cast<unsigned char>(0x80 + i));
    return r;
  }();
  return m;
}

constexpr char32_t kInvalid = 0xFFFFFFFF;

// One character of UTF-8 at s[pos]: its code point (kInvalid for a broken
// sequence) and its length in bytes (1 for a broken sequence).
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view s, std::size_t pos) {
  std::size_t i = pos;
  char32_t cp;
  if (db::decodeUtf8(s, i, cp)) return {cp, i - pos};
  return {kInvalid, 1};
}

void encodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// An iconv descriptor for the life of one conversion.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts in; at a byte sequence it cannot take, writes the replacement
  // and lets skip() say how many bytes to pass over.
  template <typename Skip>
  std::string run(std::string_view in, Skip skip) {
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char buf[1024];
    std::size_t pos = 0;
    while (pos < in.size()) {
      char* src = const_cast<char*>(in.data() + pos);
      std::size_t srcLeft = in.size() - pos;
      char* dst = buf;
      std::size_t dstLeft = sizeof buf;
      std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      int e = errno;
      out.append(buf, static_cast<std::size_t>(dst - buf));
      pos = in.size() - srcLeft;
      if (rc != static_cast<std::size_t>(-1)) continue;
      if (e == E2BIG) continue;
      // EILSEQ or EINVAL: a sequence the target lacks, or a broken one.
      out += kReplacement;
      pos += skip(in, pos);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

char32_t kamCharacter(unsigned char byte) { return byte < 0x80 ? byte : kKam[byte - 0x80]; }

// ASCII is the same in UTF-8 and in the single-byte code pages.
static bool ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string utf8ToCp1250(std::string_view utf8) {
  if (ascii(utf8)) return std::string(utf8);
  Iconv cv("WINDOWS-1250", "UTF-8");
  return cv.run(utf8, [](std::string_view s, std::size_t pos) { return decodeUtf8(s, pos).second; });
}

namespace {

// Windows-1250 holds no character at or above this code point.
constexpr char32_t kCp1250Beyond = 0x2200;

// The byte of each code point below kCp1250Beyond (0 for none): the
// inverse of iconv's reading of the bytes 0x80 to 0xFF.
const unsigned char* cp1250Table() {
  static const std::vector<unsigned char> table = [] {
    std::vector<unsigned char> t(kCp1250Beyond, 0);
    for (char32_t c = 0; c < 0x80; ++c) t[c] = static_cast<unsigned char>(c);
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
    // One character for each byte: its own, or the replacement.
    const std::string read = cp1250ToUtf8(high);
    std::size_t pos = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
      auto [cp, len] = decodeUtf8(read, pos);
      pos += len;
      if (cp != static_cast<char32_t>(kReplacement) && cp < kCp1250Beyond) t[cp] = static_cast<unsigned char>(b);
    }
    return t;
  }();
  return table.data();
}

}  // namespace

void appendCp1250(std::string& out, std::string_view utf8) {
  const unsigned char* table = cp1250Table();
  for (std::size_t pos = 0; pos < utf8.size();) {
    // A run of ASCII stays as it is.
    std::size_t end = pos;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
    if (end != pos) {
      out.append(utf8.data() + pos, end - pos);
      pos = end;
      continue;
    }
    auto [cp, len] = decodeUtf8(utf8, pos);
    pos += len;
    const unsigned char mapped = cp < kCp1250Beyond ? table[cp] : 0;
    out += mapped ? static_cast<char>(mapped) : kReplacement;
  }
}

std::string cp1250ToUtf8(std::string_view bytes) {
  if (ascii(bytes)) return std::string(bytes);
  Iconv cv("UTF-8", "WINDOWS-1250");
  return cv.run(bytes, [](std::string_view, std::size_t) { return std::size_t{1}; });
}

std::string utf8ToKam(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto& bytes = kamBytes();
  for (std::size_t pos = 0; pos < utf8.size();) {
    auto [cp, len] = decodeUtf8(utf8, pos);
    pos += len;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    auto it = bytes.find(cp);
    out += it == bytes.end() ? kReplacement : static_cast<char>(it->second);
  }
  return out;
}

std::string kamToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) encodeUtf8(kamCharacter(static_cast<unsigned char>(c)), out);
  return out;
}

std::string cp1250ToKam(std::string_view bytes) { return utf8ToKam(cp1250ToUtf8(bytes)); }

std::string kamToCp1250(std::string_view bytes) { return utf8ToCp1250(kamToUtf8(bytes)); }

}  // namespace host::cp
