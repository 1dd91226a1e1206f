// Upload of one file to an SFTP server (libcurl with libssh2).
//
//   net::SftpUpload up;
//   up.host = "sftp.example.cz";  up.user = "dealer";  up.password = pwd;
//   up.knownHostsFile = "/etc/brandmod/known_hosts";
//   up.remoteFolder = "/import";  up.fileName = "GSL_0001.txt";
//   auto r = net::sftpUpload(up, content);
//   if (!r.ok()) log(r.message);          // Czech, never holds the password
//
// The server is always authenticated: its host key must stand in the
// known-hosts file (OpenSSH format; "[host]:port" for a port other than 22),
// and, when expectedHostKey is set, also match that key or fingerprint
// (forms in host_key.h). An unknown or changed key refuses the upload before
// the password is sent. Login is by password only; the password goes to
// libcurl as its own option, never into a URL, and never into a message.
//
// The content is written under a temporary hidden name in the remote folder
// (".<name>.<random>.part") and renamed to its name once all of it arrived,
// so that a receiver polling the folder never picks up half a file. A file of
// the same name already there is replaced. After a failure the temporary file
// is removed again when the server still lets us.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace host::net {

enum class SftpErrorKind {
  None,
  BadArgument,     // nothing was tried: an argument or the known-hosts file is wrong
  HostKeyUnknown,  // the server's key is not in the known-hosts file
  HostKeyChanged,  // the known-hosts file (or the expected key) names another key
  HostKeyRevoked,  // the known-hosts file marks the server's key @revoked
  LoginRefused,    // user name or password refused
  Unreachable,     // no connection, or no SSH server answering there
  TransferFailed,  // logged in, but the file was not stored (folder, rights, rename, broken line)
};

struct SftpUpload {
  std::string host;  // name or address; an IPv6 address without brackets
  int port = 22;
  std::string user;
  std::string password;
  // The known-hosts file (OpenSSH format, read as host_key.h's
  // parseKnownHosts says; a regular file of at most 1 MiB); required.
  std::string knownHostsFile;
  // Optional further check of the server's key (host_key.h); empty: none.
  std::string expectedHostKey;
  // The folder on the server: absolute ("/import", "/" the root), or relative
  // to the user's home ("import", "~/import", "" the home itself). A trailing
  // '/' does not matter; a ".." part is refused (isSafeRemoteFolder).
  std::string remoteFolder;
  // The name on the server: no '/', '\\', "..", control characters.
  std::string fileName;
  // Connection with the SSH handshake and login, and the whole upload.
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(20)};
  std::chrono::milliseconds transferTimeout{std::chrono::minutes(10)};
};

struct SftpResult {
  SftpErrorKind kind = SftpErrorKind::None;
  std::string message;      // empty on success; a readable Czech text otherwise
  std::string hostKey;      // the key the server offered: "<type> SHA256:<fingerprint>", when seen
  bool ok() const { return kind == SftpErrorKind::None; }
};

SftpResult sftpUpload(const SftpUpload& upload, std::string_view content);

// A server address as settings give it: "host", "host:port", "[v6addr]:port",
// a bare IPv6 address, each optionally as "sftp://...[/]". port is 0 when the
// address names none. nullopt when it is empty or not of that form.
struct SftpAddress {
  std::string host;
  int port = 0;
};
std::optional<SftpAddress> parseSftpAddress(std::string_view address);

// The rule for fileName above.
bool isPlainRemoteFileName(std::string_view name);
// The rule for remoteFolder: no part between '/' or '\\' is "..". The folder
// names a place on the receiver's server that a setting fixes; "../x" or
// "~/.." would leave it.
bool isSafeRemoteFolder(std::string_view folder);

}  // namespace host::net
