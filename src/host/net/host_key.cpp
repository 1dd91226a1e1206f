#include "host/net/host_key.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "host/platform/text_file.h"

namespace host::net {
namespace {

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Pads a message as both SHA-256 and MD5 do: 0x80, zeros, the bit length in
// eight bytes (big-endian for SHA-256, little-endian for MD5).
std::vector<std::uint8_t> padded(std::string_view data, bool bigEndianLength) {
  std::vector<std::uint8_t> m(data.begin(), data.end());
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int i = 0; i < 8; ++i) {
    const int shift = bigEndianLength ? 56 - 8 * i : 8 * i;
    m.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
  return m;
}

constexpr std::uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kMd5Shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                               5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                               4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                               6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view s, bool (*isSep)(char)) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSep(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !isSep(s[j])) ++j;
    if (j > i) parts.push_back(s.substr(i, j - i));
    i = j;
  }
  return parts;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isSemicolon(char c) { return c == ';'; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::string stripPadding(std::string_view s) {
  while (!s.empty() && s.back() == '=') s.remove_suffix(1);
  return std::string(s);
}

// "aa:bb:..." of 16 pairs, or 32 hex digits: the lower-case colon form.
std::optional<std::string> md5Text(std::string_view s) {
  std::string hex;
  for (char c : s) {
    if (c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (hex.size() != 32) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < 32; i += 2) {
    if (i) out.push_back(':');
    out.append(hex, i, 2);
  }
  return out;
}

bool looksLikeKeyType(std::string_view token) {
  return token.starts_with("ssh-") || token.starts_with("ecdsa-") || token.starts_with("sk-") ||
         token.starts_with("rsa-");
}

// One alternative: Matches or Differs, nullopt when it is malformed.
std::optional<bool> matchOne(std::string_view alternative, std::string_view blob, const std::string& blobType) {
  auto tokens = split(alternative, isBlank);
  if (tokens.empty()) return std::nullopt;
  // A leading host field of a known_hosts line ("[127.0.0.1]:2222 ssh-ed25519 AAAA...").
  if (tokens.size() >= 3 && !looksLikeKeyType(tokens[0]) && looksLikeKeyType(tokens[1])) tokens.erase(tokens.begin());

  std::optional<std::string> namedType;
  std::size_t i = 0;
  if (looksLikeKeyType(tokens[0])) {
    namedType = std::string(tokens[0]);
    ++i;
  }
  if (i >= tokens.size()) return std::nullopt;
  // A bit count after the type ("ssh-rsa 2048 ...").
  if (namedType && i + 1 < tokens.size() && std::all_of(tokens[i].begin(), tokens[i].end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      }))
    ++i;
  const std::string_view value = tokens[i];

  bool same = false;
  if (startsWithNoCase(value, "SHA256:")) {
    const std::string fp = stripPadding(value.substr(7));
    auto raw = base64Decode(fp);
    if (!raw || raw->size() != 32) return std::nullopt;
    same = "SHA256:" + fp == sha256Fingerprint(blob);
  } else if (startsWithNoCase(value, "MD5:")) {
    auto fp = md5Text(value.substr(4));
    if (!fp) return std::nullopt;
    same = "MD5:" + *fp == md5Fingerprint(blob);
  } else if (auto fp = md5Text(value)) {
    same = "MD5:" + *fp == md5Fingerprint(blob);
  } else if (auto raw = base64Decode(value)) {
    if (raw->size() == 32) {
      same = "SHA256:" + stripPadding(value) == sha256Fingerprint(blob);
    } else {
      const std::string rawType = keyTypeOfBlob(*raw);
      if (rawType.empty()) return std::nullopt;
      if (namedType && *namedType != rawType) return std::nullopt;
      same = *raw == blob;
    }
  } else {
    return std::nullopt;
  }
  if (namedType && *namedType != blobType) same = false;
  return same;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view data) {
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const auto m = padded(data, true);
  for (std::size_t block = 0; block < m.size(); block += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t* p = &m[block + 4 * i];
      w[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      const std::uint32_t ch = (e & f) ^ (~e & g);
      const std::uint32_t t1 = k + s1 + ch + kSha256K[i] + w[i];
      const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      const std::uint32_t t2 = s0 + maj;
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
  }
  std::array<std::uint8_t, 32> out{};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
  return out;
}

std::array<std::uint8_t, 16> md5(std::string_view data) {
  std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto m = padded(data, false);
  for (std::size_t block = 0; block < m.size(); block += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t* p = &m[block + 4 * i];
      w[i] = p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      int g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      const std::uint32_t next = b + rotl(a + f + kMd5K[i] + w[g], kMd5Shift[i]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
  }
  std::array<std::uint8_t, 16> out{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (8 * j));
  return out;
}

std::string base64Encode(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(std::uint8_t(data[i])) << 16) |
                            (std::uint32_t(std::uint8_t(data[i + 1])) << 8) | std::uint8_t(data[i + 2]);
    out += kB64[(n >> 18) & 63];
    out += kB64[(n >> 12) & 63];
    out += kB64[(n >> 6) & 63];
    out += kB64[n & 63];
  }
  if (i + 1 == data.size()) {
    const std::uint32_t n = std::uint32_t(std::uint8_t(data[i])) << 16;
    out += kB64[(n >> 18) & 63];
    out += kB64[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    const std::uint32_t n = (std::uint32_t(std::uint8_t(data[i])) << 16) | (std::uint32_t(std::uint8_t(data[i + 1])) << 8);
    out += kB64[(n >> 18) & 63];
    out += kB64[(n >> 12) & 63];
    out += kB64[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = b64Value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

std::string keyTypeOfBlob(std::string_view blob) {
  if (blob.size() < 4) return {};
  const std::uint32_t n = (std::uint32_t(std::uint8_t(blob[0])) << 24) | (std::uint32_t(std::uint8_t(blob[1])) << 16) |
                          (std::uint32_t(std::uint8_t(blob[2])) << 8) | std::uint8_t(blob[3]);
  if (n == 0 || n > 64 || blob.size() < 4 + n) return {};
  std::string type(blob.substr(4, n));
  for (char c : type)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '@' || c == '.')) return {};
  return looksLikeKeyType(type) ? type : std::string();
}

std::string sha256Fingerprint(std::string_view blob) {
  const auto d = sha256(blob);
  return "SHA256:" + stripPadding(base64Encode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size())));
}

std::string md5Fingerprint(std::string_view blob) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto d = md5(blob);
  std::string out = "MD5:";
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (i) out.push_back(':');
    out.push_back(kHex[d[i] >> 4]);
    out.push_back(kHex[d[i] & 15]);
  }
  return out;
}

KnownHosts parseKnownHosts(std::string_view text) {
  // The key types the SSH library (libssh2) reads from a known-hosts file;
  // it reads lines of at most about 4 KiB and stops at the first line it
  // cannot parse, so it is given only lines it can.
  static constexpr std::string_view kLibraryTypes[] = {"ssh-rsa",
                                                       "ssh-dss",
                                                       "ecdsa-sha2-nistp256",
                                                       "ecdsa-sha2-nistp384",
                                                       "ecdsa-sha2-nistp521",
                                                       "ssh-ed25519"};
  constexpr std::size_t kLibraryLine = 4000;
  KnownHosts out;
  for (const std::string_view line : platform::textLines(text)) {
    auto tokens = split(line, isBlank);
    if (tokens.empty() || tokens[0].front() == '#') continue;
    enum class Marker { None, Revoked, Authority } marker = Marker::None;
    if (tokens[0].front() == '@') {
      if (tokens[0] == "@revoked") marker = Marker::Revoked;
      else if (tokens[0] == "@cert-authority") marker = Marker::Authority;
      else {
        ++out.skipped;
        continue;
      }
      tokens.erase(tokens.begin());
    }
    if (tokens.size() < 3) {
      ++out.skipped;
      continue;
    }
    const std::string_view hosts = tokens[0], type = tokens[1], key = tokens[2];
    auto blob = base64Decode(key);
    if (!blob || keyTypeOfBlob(*blob) != type) {
      ++out.skipped;
      continue;
    }
    if (marker == Marker::Revoked) {
      out.revoked.push_back(std::move(*blob));
      continue;
    }
    if (marker == Marker::Authority) continue;
    if (std::find(std::begin(kLibraryTypes), std::end(kLibraryTypes), type) == std::end(kLibraryTypes)) continue;
    std::string entry = std::string(hosts) + " " + std::string(type) + " " + std::string(key) + "\n";
    if (entry.size() > kLibraryLine) {
      ++out.skipped;
      continue;
    }
    out.entries += entry;
  }
  return out;
}

KeyMatch matchExpectedKey(std::string_view expected, std::string_view blob) {
  if (trim(expected).empty()) return KeyMatch::Matches;
  const std::string blobType = keyTypeOfBlob(blob);
  bool any = false, matches = false;
  for (auto alternative : split(expected, isSemicolon)) {
    if (trim(alternative).empty()) continue;
    auto r = matchOne(alternative, blob, blobType);
    if (!r) return KeyMatch::Malformed;  // every alternative must be readable
    any = true;
    matches = matches || *r;
  }
  if (!any) return KeyMatch::Malformed;
  return matches ? KeyMatch::Matches : KeyMatch::Differs;
}

}  // namespace host::net
