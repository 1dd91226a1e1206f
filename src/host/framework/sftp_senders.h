// The framework's SFTP senders: `ftp_vfs` (library ftp_ws of the common
// executable) and `sftpcom` (the maker's SFTP executable). Each stores one
// file on a receiver's SFTP server from a property bag:
//
//   SCHEME "sftp" (anything else is refused), PROTOCOL, IMPLICIT (taken as
//   given: SSH always encrypts, these FTPS switches change nothing), ADDRESS
//   (host, "host:port" or "[v6]:port"), USER, PWD, FILENAME (the name on the
//   server, no folder), CONTENT (the bytes), REMOTEDIRECTORY (absolute, or
//   relative to the user's home; empty: the home); the members of sftpcom's
//   callers, read by both when present: KEYSSH (empty, or the server's
//   expected key: a SHA-256 or MD5 fingerprint or the public key, see
//   host/net/host_key.h, checked beside the known-hosts file), PORT (used
//   when ADDRESS names no port; default 22) and LOCALDIRECTORY (unused).
//
//   auto s = std::make_shared<framework::sftpcom>();
//   if (s->_send(*bag) != 1) fail(s->cErrorMessage);
//
//   auto f = std::make_shared<framework::ftp_vfs>();
//   f->_send(*bag);
//   if (f->iResult <= 0) fail(f->cErrorMessage.empty() ? "Chyba SFTP" : f->cErrorMessage);
//
// The server's host key is always checked against a known-hosts file
// (OpenSSH format): goVC's member cSftpKnownHosts when it is set (the host's
// settings), else the sender's cKnownHostsFile. With neither the file is not
// sent. The upload lands under a temporary name and is renamed when complete
// (host/net/sftp.h). The password never appears in cErrorMessage.
#pragma once

#include <string>

#include "host/db/value.h"
#include "host/net/sftp.h"
#include "host/session/class_registry.h"

namespace host::framework {

// Library names under which registerSftpSenders() puts the two classes.
inline constexpr const char* kLibFtpWs = "ftp_ws";
inline constexpr const char* kLibSftpCom = "sftpcom";

class SftpSender : public db::Object {
 public:
  // Text of the last failure; emptied when a send starts.
  std::string cErrorMessage;
  // The known-hosts file used when goVC has no cSftpKnownHosts.
  std::string cKnownHostsFile;
  // Limits in seconds: connection and login, and the transfer after it.
  int iConnectTimeout = 20;
  int iTransferTimeout = 600;

  // What the last send ended with (None after a stored file).
  net::SftpErrorKind lastError() const { return lastError_; }

 protected:
  // Reads the bag and uploads; false with cErrorMessage when not stored.
  bool send(const db::Bag& bag);

 private:
  net::SftpErrorKind lastError_ = net::SftpErrorKind::None;
};

class sftpcom : public SftpSender {
 public:
  // 1 when the file is stored on the server, else 0 (cErrorMessage says why).
  int _send(const db::Bag& bag);
  std::string className() const override { return "sftpcom"; }
};

class ftp_vfs : public SftpSender {
 public:
  // 1 after a stored file; 0 when the server or the line refused it; -1 when
  // the bag or the settings are wrong and nothing was tried.
  int iResult = 0;
  // Sets and answers iResult.
  int _send(const db::Bag& bag);
  std::string className() const override { return "ftp_vfs"; }
};

// ftp_vfs under library ftp_ws, sftpcom under library sftpcom.
void registerSftpSenders(ClassRegistry& classes);

}  // namespace host::framework
