#include "host/net/host_key.h"

#include <gtest/gtest.h>

#include <string>

namespace host::net {
namespace {

std::string hex(const auto& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (auto b : digest) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

// Published test vectors, including inputs that end next to a block border
// (55, 56 and 64 bytes), where padding faults show.
TEST(HostKeyDigest, KnownVectors) {
  struct Case {
    std::string input;
    const char* sha256;
    const char* md5;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "900150983cd24fb0d6963f7d28e17f72"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", "8215ef0796a20bcaaae116d3876c664a"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318",
       "ef1772b6dff9a122358552954ad0df65"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb",
       "014842d480b571495a4a0363793f7367"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
       "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 60) + " (" + std::to_string(c.input.size()) + " bytes)");
    EXPECT_EQ(hex(sha256(c.input)), c.sha256);
    EXPECT_EQ(hex(md5(c.input)), c.md5);
  }
}

TEST(HostKeyBase64, EncodesAndDecodesEveryTailLength) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\xfe", 3), "/wD+"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(plain), encoded);
    EXPECT_EQ(base64Decode(encoded), plain);
  }
  EXPECT_EQ(base64Decode("Zm8"), "fo");  // padding may be left out
  EXPECT_FALSE(base64Decode("Zm9v!"));
  EXPECT_FALSE(base64Decode("Z"));
}

// An Ed25519 key and the fingerprints ssh-keygen -l printed for it.
constexpr const char* kKey = "AAAAC3NzaC1lZDI1NTE5AAAAIA8yNq/HVMQAT5dDk9eVCElecqiYeln+BUErc4uk2aSo";
constexpr const char* kKeySha256 = "SHA256:aR+RZI4g/rNphMK1uVTHsRxOqr+YWdXSK5lIPdqwuUY";
constexpr const char* kKeyMd5 = "MD5:56:23:8c:9f:15:bb:5e:5f:b9:11:9f:20:1f:99:48:32";
constexpr const char* kOtherKey = "AAAAC3NzaC1lZDI1NTE5AAAAIMrDLgp3li4nQ7RS1pVxtZMYroepfcfnsfCkoTwPCm8t";
constexpr const char* kOtherSha256 = "SHA256:W9MknfeAZv8i8KyTh4L6m2y9J7jSPmzX1kOy41w1C0E";

std::string blob(const char* b64) { return base64Decode(b64).value(); }

TEST(HostKeyFingerprint, AsSshKeygenPrintsThem) {
  EXPECT_EQ(keyTypeOfBlob(blob(kKey)), "ssh-ed25519");
  EXPECT_EQ(sha256Fingerprint(blob(kKey)), kKeySha256);
  EXPECT_EQ(md5Fingerprint(blob(kKey)), kKeyMd5);
  EXPECT_EQ(keyTypeOfBlob("not a key"), "");
}

TEST(HostKeyExpected, AcceptsTheUsualFormsOfTheRightKeyOnly) {
  const std::string k = kKey;
  struct Case {
    std::string expected;
    KeyMatch match;
  };
  const Case cases[] = {
      {"", KeyMatch::Matches},
      {"   ", KeyMatch::Matches},
      {kKeySha256, KeyMatch::Matches},
      {std::string(kKeySha256) + "=", KeyMatch::Matches},
      {std::string(kKeySha256).substr(7), KeyMatch::Matches},  // without the prefix
      {"sha256:aR+RZI4g/rNphMK1uVTHsRxOqr+YWdXSK5lIPdqwuUY", KeyMatch::Matches},
      {kKeyMd5, KeyMatch::Matches},
      {"56:23:8C:9F:15:BB:5E:5F:B9:11:9F:20:1F:99:48:32", KeyMatch::Matches},
      {"56238c9f15bb5e5fb9119f201f994832", KeyMatch::Matches},
      {"ssh-ed25519 " + k, KeyMatch::Matches},
      {"ssh-ed25519 " + k + " dealer@server", KeyMatch::Matches},
      {"[sftp.example.cz]:2222 ssh-ed25519 " + k, KeyMatch::Matches},
      {"ssh-ed25519 255 " + std::string(kKeySha256), KeyMatch::Matches},  // WinSCP's form
      {"ssh-ed25519 255 aR+RZI4g/rNphMK1uVTHsRxOqr+YWdXSK5lIPdqwuUY=", KeyMatch::Matches},
      {std::string(kOtherSha256) + ";" + kKeySha256, KeyMatch::Matches},  // one of several
      {kOtherSha256, KeyMatch::Differs},
      {"ssh-ed25519 " + std::string(kOtherKey), KeyMatch::Differs},
      {"ssh-rsa 2048 " + std::string(kKeySha256), KeyMatch::Differs},  // right print, other type
      {"MD5:00:23:8c:9f:15:bb:5e:5f:b9:11:9f:20:1f:99:48:32", KeyMatch::Differs},
      {"SHA256:tooshort", KeyMatch::Malformed},
      {"MD5:56:23:8c", KeyMatch::Malformed},
      {"heslo123", KeyMatch::Malformed},
      {"ssh-ed25519", KeyMatch::Malformed},
      {"ecdsa-sha2-nistp256 " + k, KeyMatch::Malformed},  // the key says ssh-ed25519
      {std::string(kKeySha256) + ";rubbish", KeyMatch::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(matchExpectedKey(c.expected, blob(kKey)), c.match);
  }
}

TEST(KnownHostsFile, ReadAsOpenSshReadsIt) {
  const std::string k = kKey, other = kOtherKey;
  const std::string entry = "[sftp.example.cz]:2222 ssh-ed25519 " + k + "\n";
  struct Case {
    const char* what;
    std::string text;
    std::string entries;
    std::size_t revoked;
    int skipped;
  };
  const Case cases[] = {
      {"LF", "# servers\n\n[sftp.example.cz]:2222 ssh-ed25519 " + k + " dealer@server\n", entry, 0, 0},
      {"CR LF", "# servers\r\n[sftp.example.cz]:2222 ssh-ed25519 " + k + "\r\n", entry, 0, 0},
      {"CR", "# servers\r[sftp.example.cz]:2222 ssh-ed25519 " + k + "\rother ssh-ed25519 " + other,
       entry + "other ssh-ed25519 " + other + "\n", 0, 0},
      {"junk and an overlong line first",
       "!!junk!!\nhost ssh-ed25519\nhost ssh-ed25519 not*base64\nhost ecdsa-sha2-nistp256 " + k + "\n" +
           std::string(5000, 'h') + " ssh-ed25519 " + k + "\n" + entry,
       entry, 0, 5},
      {"revoked", "@revoked * ssh-ed25519 " + other + "\n" + entry, entry, 1, 0},
      {"unknown marker and authority", "@trusted x ssh-ed25519 " + k + "\n@cert-authority *.example.cz ssh-ed25519 " +
                                           other + "\n" + entry,
       entry, 0, 1},
      {"leading blanks, tabs", "  \t[sftp.example.cz]:2222\tssh-ed25519  " + k, entry, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KnownHosts known = parseKnownHosts(c.text);
    EXPECT_EQ(known.entries, c.entries);
    ASSERT_EQ(known.revoked.size(), c.revoked);
    if (c.revoked) {
      EXPECT_EQ(known.revoked[0], blob(kOtherKey));
    }
    EXPECT_EQ(known.skipped, c.skipped);
  }
}

}  // namespace
}  // namespace host::net
