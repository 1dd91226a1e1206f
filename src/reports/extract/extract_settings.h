// The settings of the brand data extract: the file Extract_0NN_cfg.txt of
// the extract's work folder 106\Extract_0NN under the host's system root,
// one "key = value" a line (host/platform/key_value.h), keys in any case:
//
//   cSFTPAdressCZ   the Czech receiver's SFTP server ("host" or "host:port")
//   cSFTPUserCZ     its user name, one account for both brands
//   cSFTPPwdCZ      its password
//   cSFTPAdressSK   the Slovak receiver's SFTP server
//   cSFTPUserSK20   its user name for the files of brand 20 ("-Q-" in the name)
//   cSFTPPwdSK20    its password
//   cSFTPUserSK63   its user name for the files of brand 63 ("-BH-")
//   cSFTPPwdSK63    its password
//   cDealerSK       the dealer's identifier in the Slovak file names
//   cNoEmailSK      the e-mail address written for a customer without one
//   cDealerPostfix  the Slovak text edition: the dealer's number at the
//                   brand in its file names
//   cSFTPAdress     the Slovak text edition: the receiver's server and the
//   cSFTPUser       user there, unless the files of FConf name them
//
// An edition may keep further keys in the same file. Nothing has a built-in
// value: a file or key that is missing leaves the setting empty, and what
// needs it says so. The file holds passwords: it is its owner's alone
// (brandmod init writes it so, without values), and no text of the extract
// holds a value of it; a line that is not "key = value" is named by its
// number only.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace reports::extract {

// The settings file of a work folder; 0NN the brand with three digits.
inline constexpr const char* kExtractSettingsFile = "Extract_0NN_cfg.txt";

struct ExtractSettings {
  std::filesystem::path file;
  std::map<std::string, std::string> values;  // by lower-case key; a later line of a key wins
  // Why the file cannot be used (missing, unreadable, a line that is not
  // "key = value"); "" when it can.
  std::string problem;
  // Others than its owner may read it.
  bool readableByOthers = false;

  // The value of a key; "" when the file has none for it or cannot be used.
  std::string value(std::string_view key) const;
};

// Reads the settings file; never throws (what is wrong goes into problem).
ExtractSettings readExtractSettings(const std::filesystem::path& file);

}  // namespace reports::extract
