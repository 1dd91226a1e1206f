// The delivery of the extract files and the settings of the extract
// folder: what every edition of the extract shares (extract_core.h).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/db/text.h"
#include "host/db/value.h"
#include "host/framework/wait.h"
#include "host/platform/file_name.h"
#include "host/platform/machine.h"
#include "host/platform/text_file.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/extract/extract_core.h"

namespace reports::extract {

namespace fs = std::filesystem;

namespace {

// The largest file that a delivery reads for its upload.
constexpr std::size_t kOutgoingFileLimit = std::size_t{1} << 30;

// The times of the note, joined ("" without a note).
std::string storedBefore(const fs::path& note) {
  std::string times;
  try {
    // Blank lines are dropped and the others joined with a comma, so two failed archivings read as
    // "time1, time2". A missing note gives the empty text too.
    if (auto text = host::platform::readTextFileIfPresent(note, host::platform::kSettingsFileLimit))
      for (auto line : host::platform::textLines(*text))
        if (!host::db::trimBoth(line).empty()) times += (times.empty() ? "" : ", ") + host::db::trimBoth(line);
  } catch (const std::exception&) {
    // An unreadable note tells nothing.
  }
  return times;
}

}  // namespace

// The leading dot and the added ending keep the note outside both delivery masks (CLP-*.csv and
// Invoice*.csv), so the delivery loop does not pick it up as a file to send.
fs::path ExtractCore::storedNote(const std::string& folder, const std::string& fileName) {
  return fs::path(folder) / ("." + fileName + ".odeslano");
}

std::string versionGroups(std::string_view version) {
  if (host::db::trimBoth(version).empty()) return {};
  std::string out;
  std::size_t from = 0;
  while (true) {
    const auto dot = version.find('.', from);
    std::string part = host::db::trimBoth(version.substr(from, dot == std::string_view::npos ? dot : dot - from));
    if (part.size() < 4) part.insert(0, 4 - part.size(), '0');
    out += (out.empty() ? "" : "-") + part;
    if (dot == std::string_view::npos) return out;
    from = dot + 1;
  }
}

// ---- settings ---------------------------------------------------------------------

bool ExtractCore::readSettings() {
  // A missing or empty account value is no failure here. It stays empty in its member until a file
  // is to be sent, when accountProblem turns it into the text of that file's entry.
  return step([&] {
    // The whole result is kept, not just the values, because accountProblem later needs its file
    // path and its problem text.
    settings_ = readExtractSettings(jobFile(kExtractSettingsFile));
    const auto& s = settings_;
    cSFTPAdressCZ = s.value("cSFTPAdressCZ");
    cSFTPUserCZ = s.value("cSFTPUserCZ");
    cSFTPPwdCZ = s.value("cSFTPPwdCZ");
    cSFTPAdressSK = s.value("cSFTPAdressSK");
    cSFTPUserSK20 = s.value("cSFTPUserSK20");
    cSFTPPwdSK20 = s.value("cSFTPPwdSK20");
    cSFTPUserSK63 = s.value("cSFTPUserSK63");
    cSFTPPwdSK63 = s.value("cSFTPPwdSK63");
    cDealerSK = s.value("cDealerSK");
    cNoEmailSK = s.value("cNoEmailSK");
    // The file holds passwords: anyone but its owner who may read it is
    // told of in the run's first entry; the run goes on.
    if (s.readableByOthers)
      noteForRun("Soubor nastavení " + s.file.string() +
                 " s přístupovými údaji mohou číst i jiní uživatelé než jeho vlastník; nastavte mu práva pouze pro "
                 "vlastníka (chmod 600).");
    // Slovak records of customers without an e-mail address carry the
    // placeholder: without it their field stays empty, and the run says so.
    if (slovakInstallation() && s.problem.empty() && cNoEmailSK.empty())
      noteForRun("V souboru nastavení " + s.file.string() +
                 " chybí cNoEmailSK: záznamy zákazníků bez e-mailové adresy mají pole EMAIL ADDRESS 1 prázdné.");
  });
}

std::string ExtractCore::accountProblem(
    std::initializer_list<std::pair<std::string_view, const std::string*>> named) const {
  std::string names;
  for (const auto& [name, value] : named)
    if (value->empty()) names += (names.empty() ? "" : ", ") + std::string(name);
  if (names.empty()) return {};
  // A problem with the file as a whole goes before the list of missing names, since it explains
  // why they are empty. It is told only when at least one of the asked values is empty.
  const std::string why = !settings_.problem.empty() ? settings_.problem
                                                     : "v souboru nastavení " + settings_.file.string() + " chybí " + names;
  return "Odesílání na SFTP není nastaveno: " + why;
}

// ---- the delivery loop --------------------------------------------------------------

std::string ExtractCore::deliveryMask() const { return slovakInstallation() ? "CLP-*.csv" : "Invoice*.csv"; }

// Taken from tNow, not from a fresh clock reading: 10 March 2026 09:15:00 gives "20260310091500",
// fourteen characters, which fit the buffer with room to spare.
std::string ExtractCore::runStamp() const {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s%02d%02d%02d", tNow.date().dtos().c_str(), tNow.hour(), tNow.minute(),
                tNow.second());
  return buf;
}

std::string ExtractCore::brandTag() const { return iZnacka == 20 ? "Q" : iZnacka == 63 ? "BH" : ""; }

std::string ExtractCore::brandModuleVersion(int brand) {
  // Brand 63's module is this one; the brand-20 module is not part of this
  // installation, so brand 20 has no version text.
  return brand == 63 ? host::platform::moduleFileVersion() : std::string();
}

std::string ExtractCore::moduleVersionText() const { return versionGroups(brandModuleVersion(iZnacka)); }

// Returns false when the folder cannot be listed or a file cannot be read. A file that was not
// delivered is counted and logged, and the result is still true.
bool ExtractCore::odesli_vsechna_csv() {
  // Zeroed before the send guard, so a guarded call reports no files instead of the counts of an
  // earlier delivery.
  iCountSent = 0;
  iCountNotSent = 0;
  if (!povolit_odeslani()) return true;  // the maker's own computers send nothing
  std::vector<std::string> names;
  const bool listed = step([&] {
    // Set before the first file goes out, because stampedArchiveName puts this text into the
    // Slovak archive names.
    cVerModulExe = moduleVersionText();
    const std::string mask = deliveryMask();
    for (const auto& entry : fs::directory_iterator(cXMLPath)) {
      const std::string name = entry.path().filename().string();
      std::error_code ec;
      if (entry.is_regular_file(ec) && host::platform::fileMatchesMask(name, mask)) names.push_back(name);
    }
    // The directory iterator gives no fixed order; sorting makes the order of uploads and log
    // entries repeatable. The names are gathered in full first because sending moves files out of
    // this same folder.
    std::sort(names.begin(), names.end());
  });
  if (!listed) return false;
  for (const auto& name : names) {
    std::string content;
    // A failed read ends the delivery: the files after it are not tried, and the closing entry
    // with the counts is not written.
    if (!step([&] { content = host::platform::readTextFile(cXMLPath + name, kOutgoingFileLimit); })) return false;
    bool sent = false;
    std::string text;
    // The return values are not used here; the outcome of a file is read from sent and text, so
    // one refused file does not stop the next.
    if (slovakInstallation()) odesli_soubor_ws_sk(name, content, cXMLPath, sent, text);
    else odesli_soubor_ws(name, content, cXMLPath, sent, text);
    logDelivery(name, sent, text);
    ++(sent ? iCountSent : iCountNotSent);
  }
  if (iCountNotSent > 0)
    wslog_priprava(iOper_odeslani, false,
                   Value("!!! Na SFTP se nepodařilo odeslat " + std::to_string(iCountNotSent) + " z " +
                         std::to_string(iCountSent + iCountNotSent) +
                         " souborů; zůstávají ve složce CSV a odešlou se při příštím odesílání."));
  return true;
}

// The file name always ends the entry. On success the text is optional and takes a line of its own
// only when there is something to add, such as an earlier delivery of the same file.
void ExtractCore::logDelivery(const std::string& fileName, bool sent, const std::string& text) {
  const std::string word = deliveryWord();
  wslog_priprava(iOper_odeslani, sent,
                 Value(sent ? "OK - " + word + " bylo odesláno na SFTP\r\n" + (text.empty() ? "" : text + "\r\n") + fileName
                            : "!!! " + word + " se nepodařilo odeslat na SFTP\r\n" + text + "\r\n" + fileName));
}

// ---- one file -------------------------------------------------------------------------

std::shared_ptr<void> ExtractCore::showSending(const std::string& fileName) {
  // The caller gets the form as an untyped owner and only has to hold it: the form lives until the
  // sending function returns, whichever way it leaves.
  auto wait = std::make_shared<host::framework::frmCekejte>();
  wait->lblCekejte.Caption = "Odesílá se hlášení na SFTP server (" + fileName + ") ";
  wait->Show();
  return wait;
}

bool ExtractCore::uploadAndArchive(const SftpEndpoint& to, const std::string& fileName, const std::string& content,
                                   const std::string& folder, const std::string& archiveName, bool& sent,
                                   std::string& text) {
  sent = false;
  text.clear();
  const fs::path note = storedNote(folder, fileName);
  // Read before the upload, since a later step may add to the note or remove it; the text must
  // speak of earlier deliveries only.
  const std::string before = storedBefore(note);
  const std::string already =
      before.empty() ? std::string()
                     : "Server SFTP tento soubor už dostal (" + before + "), ale nebyl přesunut do archivu";
  bool stored = false;
  std::string why;
  const bool tried = deliverFile(to, fileName, content, stored, why);
  if (!tried || !stored) {
    text = why + (already.empty() ? "" : (why.empty() ? "" : "\r\n") + already + ".");
    return tried;
  }
  // Stored: the file leaves the outgoing folder for the archive. One that
  // cannot be moved stays and goes again with the next delivery, noted as
  // stored.
  if (!step([&] { archiveFile(fs::path(folder) / fileName, fs::path(folder) / "Archiv", archiveName); })) {
    // The outcome of this step is ignored: without the note the file still waits, and only the
    // hint about this upload is lost. Each such delivery adds one line.
    step([&] { appendTextFile(note, host::ttoc(host::host().clock->now()) + "\r\n"); });
    text = "Soubor byl na server SFTP předán, ale nepodařilo se jej přesunout do archivu; zůstává ve složce " +
           folder + " a odešle se znovu.";
    if (!already.empty()) text += "\r\n" + already + ".";
    return false;
  }
  std::error_code ec;
  // Once archived, the note must go, or a later file of the same name would be reported as already
  // delivered. The error code keeps a missing note from throwing.
  fs::remove(note, ec);
  if (!already.empty()) text = already + "; nyní byl odeslán znovu.";
  // Set only after the archiving, so a file that the server has but that still lies in the folder
  // counts as not sent.
  sent = true;
  return true;
}

bool ExtractCore::sendToAccount(const std::string& address, const std::string& user, const std::string& password,
                                const std::string& remoteDirectory, const std::string& problem,
                                const std::string& fileName, const std::string& content, const std::string& folder,
                                const std::string& archiveName, bool& sent, std::string& text) {
  // Leaves sent as it was, so the callers set it to false beforehand. True here means that no step
  // failed, not that the file went out.
  if (!problem.empty()) {
    text = problem;  // nothing is tried without the account
    return true;
  }
  SftpEndpoint to;
  to.address = address;
  to.user = user;
  to.password = password;
  to.remoteDirectory = remoteDirectory;
  return uploadAndArchive(to, fileName, content, folder, archiveName, sent, text);
}

bool ExtractCore::odesli_soubor_ws(const std::string& tcJmenoXML, const std::string& tcObsahXML,
                                   const std::string& tcPathXML, bool& tlOKSend, std::string& tcTextResult) {
  tlOKSend = false;
  tcTextResult.clear();
  auto wait = showSending(tcJmenoXML);
  // The archive name is left empty: Czech files keep their own name in the archive, with "_2"
  // added before the extension when an earlier copy is there.
  return sendToAccount(
      cSFTPAdressCZ, cSFTPUserCZ, cSFTPPwdCZ, cRemoteDirectoryCZ,
      accountProblem({{"cSFTPAdressCZ", &cSFTPAdressCZ}, {"cSFTPUserCZ", &cSFTPUserCZ}, {"cSFTPPwdCZ", &cSFTPPwdCZ}}),
      tcJmenoXML, tcObsahXML, tcPathXML, {}, tlOKSend, tcTextResult);
}

// The tag must stand between hyphens, and case does not matter. "CLP-Q-SALES-SK00042.csv" gives
// 20, while "CLP-X-SALES.csv" gives 0, which the caller treats as an invalid name.
int ExtractCore::slovakAccountBrand(const std::string& fileName) {
  const std::string upper = host::db::upperName(fileName);
  if (upper.find("-Q-") != std::string::npos) return 20;
  if (upper.find("-BH-") != std::string::npos) return 63;
  return 0;
}

// "CLP-BH-SALES-SK00042.csv" becomes "CLP-BH-SALES-SK00042_20260310091500_" plus the version and
// ".csv". The version belongs to the brand of the run, not to the tag in the file name.
std::string ExtractCore::stampedArchiveName(const std::string& fileName) const {
  const fs::path name(fileName);
  std::string ext = name.extension().string();
  return name.stem().string() + "_" + runStamp() + "_" + cVerModulExe + ext;
}

bool ExtractCore::odesli_soubor_ws_sk(const std::string& tcJmenoXML, const std::string& tcObsahXML,
                                      const std::string& tcPathXML, bool& tlOKSend, std::string& tcTextResult) {
  tlOKSend = false;
  tcTextResult.clear();
  auto wait = showSending(tcJmenoXML);
  const int brand = slovakAccountBrand(tcJmenoXML);
  if (brand == 0) {
    tcTextResult = "Neplatné jméno odesílaného souboru";
    return false;
  }
  const bool q = brand == 20;
  // References to the members, not copies, so the same addresses serve the check below, which
  // names the settings of the chosen brand only.
  const std::string& user = q ? cSFTPUserSK20 : cSFTPUserSK63;
  const std::string& password = q ? cSFTPPwdSK20 : cSFTPPwdSK63;
  return sendToAccount(cSFTPAdressSK, user, password, cRemoteDirectorySK,
                       accountProblem({{"cSFTPAdressSK", &cSFTPAdressSK},
                                       {q ? "cSFTPUserSK20" : "cSFTPUserSK63", &user},
                                       {q ? "cSFTPPwdSK20" : "cSFTPPwdSK63", &password}}),
                       tcJmenoXML, tcObsahXML, tcPathXML, stampedArchiveName(tcJmenoXML), tlOKSend, tcTextResult);
}

}  // namespace reports::extract
