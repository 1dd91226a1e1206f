// Server host keys of SSH: fingerprints as OpenSSH and the usual SFTP clients
// print them, and the test of a configured expected key against the key a
// server offered.
//
// An expected key may be written as
//   - a SHA-256 fingerprint: "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"
//     (the "SHA256:" prefix and the '=' padding may be left out),
//   - an MD5 fingerprint: "MD5:d4:1d:8c:..." or "d4:1d:8c:..." (16 pairs),
//   - the public key itself: "ecdsa-sha2-nistp256 AAAAE2Vj... [comment]",
//     as in a .pub or known_hosts file (a leading host field is allowed),
// optionally after the key type and its bit count ("ssh-ed25519 255 SHA256:...").
// Several alternatives are separated by ';'; any one of them accepts the key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::net {

std::array<std::uint8_t, 32> sha256(std::string_view data);
std::array<std::uint8_t, 16> md5(std::string_view data);

// Standard base64 with padding.
std::string base64Encode(std::string_view data);
// Accepts input with or without padding; nullopt on any other character.
std::optional<std::string> base64Decode(std::string_view text);

// The key type named at the start of a raw (wire format) key blob, e.g.
// "ssh-ed25519"; empty when the blob is not a key.
std::string keyTypeOfBlob(std::string_view blob);
// "SHA256:" and the unpadded base64 of the blob's SHA-256, as ssh-keygen -l.
std::string sha256Fingerprint(std::string_view blob);
// "MD5:" and the colon-separated lower-case hex of the blob's MD5.
std::string md5Fingerprint(std::string_view blob);

enum class KeyMatch {
  Matches,    // one alternative names this key
  Differs,    // the text is well formed but names another key
  Malformed,  // the text is not an expected key in any of the forms above
};
// An empty expected text (only blanks) counts as Matches: nothing to check.
KeyMatch matchExpectedKey(std::string_view expected, std::string_view blob);

// A known-hosts file read as OpenSSH reads it: LF, CR LF or CR ends a line;
// blank lines and '#' comments are passed over, and so is every line that
// cannot be parsed (junk, a key that is no key of its named type, a line too
// long for the SSH library), so that a bad line never hides the good ones
// after it. "@revoked" marks a key that is refused for every server;
// "@cert-authority" lines name certificate authorities, which are not used.
struct KnownHosts {
  // The host entries the SSH library is given, one a line ended by LF:
  // "<hosts> <type> <base64>", of the key types it knows.
  std::string entries;
  // The raw blobs of the revoked keys.
  std::vector<std::string> revoked;
  // Lines passed over because they could not be parsed.
  int skipped = 0;
};
KnownHosts parseKnownHosts(std::string_view text);

}  // namespace host::net
