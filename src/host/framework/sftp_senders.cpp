/*
 * Turns a bag of named members into one SFTP upload. send() checks the members in turn and stops
 * at the first bad one with a Czech message in cErrorMessage; otherwise it fills a net::SftpUpload
 * and runs it. The _send methods only translate the outcome into the return codes of their class.
 * The error kind stands at BadArgument until sftpUpload has answered, which is how ftp_vfs tells a
 * refused bag from a failed transfer.
 */
#include "host/framework/sftp_senders.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>

#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace host::framework {
namespace {

// The casts matter for non-ASCII text: isspace is undefined for a negative char.
std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// A text member; nullopt when it is missing or not text.
std::optional<std::string> textMember(const db::Bag& bag, std::string_view name) {
  const db::Value* v = bag.find(name);
  if (!v || !v->isText()) return std::nullopt;
  return v->text();
}

// The port member: a number, or a text of digits; 0 when missing or blank,
// -1 when it is something else.
int portMember(const db::Bag& bag) {
  const db::Value* v = bag.find("PORT");
  if (!v || v->isNull()) return 0;
  if (v->isNumeric()) {
    const auto n = v->integer();
    return n >= 1 && n <= 65535 ? static_cast<int>(n) : -1;
  }
  if (v->isText()) {
    const std::string t = trimmed(v->text());
    if (t.empty()) return 0;
    // The limit of five digits keeps stoi from overflowing. So "00022" gives 22, "000022" gives
    // -1, and "0" also gives -1 because it falls below the range.
    if (t.size() > 5 || !std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return -1;
    const int n = std::stoi(t);
    return n >= 1 && n <= 65535 ? n : -1;
  }
  return -1;
}

// The known-hosts file of the host's settings, when it names one.
std::string settingsKnownHosts() {
  // Without a host, settings or a text value the answer is empty, which makes send() fall back to
  // the sender's own cKnownHostsFile.
  Host* h = currentHost();
  if (!h || !h->goVC) return {};
  const db::Value* v = h->goVC->find("cSftpKnownHosts");
  return v && v->isText() ? trimmed(v->text()) : std::string();
}

}  // namespace

bool SftpSender::send(const db::Bag& bag) {
  cErrorMessage.clear();
  // Set before the checks, so that each early refusal below reports BadArgument without naming it.
  lastError_ = net::SftpErrorKind::BadArgument;
  auto refuse = [&](std::string text) {
    cErrorMessage = std::move(text);
    return false;
  };

  const auto scheme = textMember(bag, "SCHEME");
  if (!scheme || trimmed(*scheme).empty())
    return refuse("Není zadáno schéma přenosu (SCHEME); soubor nebyl odeslán.");
  std::string schemeLower = trimmed(*scheme);
  std::transform(schemeLower.begin(), schemeLower.end(), schemeLower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (schemeLower != "sftp")
    return refuse("Schéma přenosu \"" + trimmed(*scheme) + "\" není podporováno; soubory se odesílají jen přes SFTP.");

  const auto address = textMember(bag, "ADDRESS");
  if (!address || trimmed(*address).empty()) return refuse("Není zadána adresa serveru SFTP (ADDRESS).");
  const auto where = net::parseSftpAddress(*address);
  if (!where) return refuse("Adresa serveru SFTP \"" + trimmed(*address) + "\" není platná.");

  const auto fileName = textMember(bag, "FILENAME");
  if (!fileName || fileName->empty()) return refuse("Není zadáno jméno souboru na serveru (FILENAME).");
  const db::Value* content = bag.find("CONTENT");
  // An empty text passes; only missing or non-text content is refused.
  if (!content || !content->isText()) return refuse("Chybí obsah souboru " + *fileName + " (CONTENT).");

  net::SftpUpload up;
  up.host = where->host;
  up.port = where->port;
  // A port in the address wins, then PORT, then 22. PORT is read only when the address gives none,
  // so an invalid PORT is refused only in that case.
  if (up.port == 0) {
    const int port = portMember(bag);
    if (port < 0) return refuse("Port serveru SFTP (PORT) není platný.");
    up.port = port;
  }
  if (up.port == 0) up.port = 22;
  // These members are optional here: a missing or non-text one becomes an empty string and is left
  // to sftpUpload to judge.
  up.user = textMember(bag, "USER").value_or(std::string());
  up.password = textMember(bag, "PWD").value_or(std::string());
  up.fileName = *fileName;
  up.remoteFolder = textMember(bag, "REMOTEDIRECTORY").value_or(std::string());
  up.expectedHostKey = textMember(bag, "KEYSSH").value_or(std::string());
  up.knownHostsFile = settingsKnownHosts();
  // The host's setting takes precedence over the object's member. With both blank nothing is sent,
  // since the server's key could not be verified.
  if (up.knownHostsFile.empty()) up.knownHostsFile = trimmed(cKnownHostsFile);
  if (up.knownHostsFile.empty())
    return refuse("Není nastaven soubor známých klíčů serverů SFTP (cSftpKnownHosts); bez něj nelze ověřit server " +
                  trimmed(*address) + " a soubor " + *fileName + " nebyl odeslán.");
  // Zero or negative timeouts are raised to one second.
  up.connectTimeout = std::chrono::seconds(std::max(1, iConnectTimeout));
  up.transferTimeout = std::chrono::seconds(std::max(1, iTransferTimeout));

  const auto result = net::sftpUpload(up, content->text());
  // Recorded on success as well, so the kind of an earlier failure does not linger.
  lastError_ = result.kind;
  if (result.ok()) return true;
  return refuse(result.message);
}

// Folds every failure into 0; the reason is left in cErrorMessage.
int sftpcom::_send(const db::Bag& bag) { return send(bag) ? 1 : 0; }

int ftp_vfs::_send(const db::Bag& bag) {
  if (send(bag)) {
    iResult = 1;
  } else {
    // Three answers: 1 for sent, -1 for arguments refused (a bag without ADDRESS, for example), 0
    // for any other failure. iResult keeps the same number for callers that read it later.
    iResult = lastError() == net::SftpErrorKind::BadArgument ? -1 : 0;
  }
  return iResult;
}

// Each factory call makes a new sender, so error text and results are not shared between callers.
void registerSftpSenders(ClassRegistry& classes) {
  classes.add("ftp_vfs", kLibFtpWs, [] { return db::ObjectPtr(std::make_shared<ftp_vfs>()); });
  classes.add("sftpcom", kLibSftpCom, [] { return db::ObjectPtr(std::make_shared<sftpcom>()); });
}

}  // namespace host::framework
