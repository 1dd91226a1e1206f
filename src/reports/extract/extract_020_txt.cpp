/*
 * Builds a branch's Slovak service and sales records into two text files, sends files over SFTP
 * and logs how both went. Settings are read first, then the endpoint files in FConf, whose values
 * win. The branch step fills the record lists, and the file step then names and writes both files;
 * the names stay in members because the outcome log reports them afterwards. Delivery checks that
 * the endpoint is complete before it uploads, and a flag held during sending decides how a failure
 * is worded.
 */
#include "reports/extract/extract_020_txt.h"

#include <filesystem>
#include <system_error>

#include "frame/module.h"
#include "host/db/text.h"
#include "host/framework/support_log.h"
#include "host/platform/text_file.h"
#include "host/session/host.h"

namespace reports::extract::txt {

namespace fs = std::filesystem;
namespace fw = host::framework;

namespace {

ExtractEdition textEdition() {
  ExtractEdition e;
  e.library = frame::classes::kExtractTxtLib;
  e.create20 = 2001;
  e.send20 = 2002;
  e.create63 = 6305;
  e.send63 = 6306;
  // The folder that readEndpoint opens through jobFile; the two names must stay the same.
  e.extraFolders = {"FConf"};
  e.sendTakesBrand = true;
  return e;
}

// The endpoint's files in FConf, and what each one gives.
struct EndpointFile {
  const char* name;
  const char* what;  // in the text that says it is missing
  std::string extract_020::*member;
};
// Drives both readEndpoint and endpointProblem, so a row added here is read from its file and also
// demanded before sending. The row order is the order in which missing items are listed.
constexpr EndpointFile kEndpointFiles[] = {
    {"fconf.txt", "adresa serveru", &extract_020::cSFTPAdress},
    {"uconf.txt", "uživatel", &extract_020::cSFTPUser},
    {"pconf.txt", "heslo", &extract_020::cSFTPPwd},
    {"dconf.txt", "složka na serveru", &extract_020::cSFTPRemonteDirectory},
};
// Must match the name in the password row above: the value is read through the table, but the
// file's rights are checked through this constant.
constexpr const char* kPasswordFile = "pconf.txt";

// Goes into every support log row written here, for creation and sending alike.
constexpr const char* kKind = "EX";

}  // namespace

extract_020::extract_020() : ExtractCore(textEdition()) {}

extract_020::~extract_020() = default;

int extract_020::_send_ftp(const Value& brand) {
  // Raised only around the base class's sending, so that failureLogged can tell a failed delivery
  // from a failed build.
  sending_ = true;
  const int result = ExtractCore::_send_ftp(brand);
  sending_ = false;
  return result;
}

// ---- settings -------------------------------------------------------------------------

bool extract_020::readSettings() {
  if (!ExtractCore::readSettings()) return false;
  // Taken over even when empty, unlike the server and user below, which then keep the value they
  // had. A missing postfix stops the branch later, in branchEvents.
  cDealerPostfix = settings().value("cDealerPostfix");
  // The receiver's server and the installation's user there, unless the
  // files of FConf say otherwise.
  if (const std::string v = settings().value("cSFTPAdress"); !v.empty()) cSFTPAdress = v;
  if (const std::string v = settings().value("cSFTPUser"); !v.empty()) cSFTPUser = v;
  // Comes last so that the files override the settings: with user "a" in the settings and "b" in
  // uconf.txt, "b" is used; an empty uconf.txt leaves "a".
  return step([&] { readEndpoint(); });
}

void extract_020::readEndpoint() {
  const fs::path folder = jobFile("FConf");
  for (const auto& f : kEndpointFiles) {
    const auto text = host::platform::readTextFileIfPresent(folder / f.name, host::platform::kSettingsFileLimit);
    // A missing file is no failure here; endpointProblem reports the gap when something is to be
    // sent.
    if (!text) continue;
    const std::string value = host::platform::wholeValue(*text);
    if (!value.empty()) this->*f.member = value;
  }
  // The password is its owner's alone. A link is not followed for that:
  // the rights of what it names are the operator's to set.
  const fs::path password = folder / kPasswordFile;
  std::error_code ec;
  const auto status = fs::status(password, ec);
  const auto others = fs::perms::group_all | fs::perms::others_all;
  // Nothing to do when the file is absent or already the owner's alone: mode 0600 masked with the
  // group and other bits gives none, while 0640 leaves the group's read bit and goes on. The
  // status follows links, so for a link these are the rights of its target.
  if (ec || !fs::is_regular_file(status) || (status.permissions() & others) == fs::perms::none) return;
  std::string why;
  if (fs::is_symlink(fs::symlink_status(password, ec))) why = "je to odkaz na jiný soubor";
  else if (fs::permissions(password, others, fs::perm_options::remove, ec); ec) why = ec.message();
  // An empty reason means the rights were narrowed, for example from 0644 to 0600, since only the
  // group and other bits are removed. Either way the run gets a note, and the password already
  // read stays in use.
  noteForRun(!why.empty() ? "Soubor s heslem " + password.string() +
                                " mohou číst i jiní uživatelé než jeho vlastník a jeho práva nelze omezit (" + why +
                                "); nastavte mu práva pouze pro vlastníka (chmod 600)."
                          : "Soubor s heslem " + password.string() +
                                " mohli číst i jiní uživatelé než jeho vlastník; jeho práva byla omezena na vlastníka.");
}

// Judges the members, not the files, so an address from the settings counts as present. Gives ""
// when all are filled; with only the password empty the text ends "chybí heslo (FConf\pconf.txt)".
std::string extract_020::endpointProblem() const {
  std::string missing;
  for (const auto& f : kEndpointFiles)
    if ((this->*f.member).empty())
      missing += (missing.empty() ? "" : ", ") + std::string(f.what) + " (FConf\\" + f.name + ")";
  return missing.empty() ? std::string() : "Odesílání na SFTP není nastaveno: chybí " + missing;
}

// ---- records ---------------------------------------------------------------------------

ExtractCore::SlovakRecordRules extract_020::slovakRecordRules() const {
  return {.consentBrand = Value(), .privateCompanyName = "Private person", .suppression = cSuppressionSK};
}

std::string extract_020::rejectLineEnd() {
  // Looked up at the first rejected record and kept for the later ones.
  if (cVersion_020.empty()) cVersion_020 = brandModuleVersion(20);
  return std::string(10, ' ') + "Verze modulu " + kBrand20ModuleFile + ": " + host::db::trimBoth(cVersion_020);
}

bool extract_020::branchEvents() {
  // The file names need the dealer's number: without it the branch builds
  // nothing (and writes no reject line) and waits for the setting.
  if (!step([&] { settingForFileName(cDealerPostfix, "cDealerPostfix"); })) return false;
  // Each step runs only if the one before it succeeded, so no file is written from half-built
  // record lists.
  return zpracuj_zakazky() && zpracuj_prodane_vozy() && exportuj_vysledky_do_csv();
}

// ---- files -----------------------------------------------------------------------------

std::string extract_020::brandName() const { return iZnacka == 20 ? "Corvel_SK" : "BrynHalde_SK"; }

bool extract_020::result2csv_sk() {
  return step([&] {
    const std::string postfix = settingForFileName(cDealerPostfix, "cDealerPostfix");
    // The computer's day, once for both files.
    const std::string day = host::host().clock->now().date().dtos();
    // Shared by both names, which therefore differ only in their beginning.
    const std::string tail = brandName() + "_" + day + "_" + postfix + ".txt";
    cXMLFileNameService = "GSL_Service_ViraviveVazavazev_" + tail;
    cXMLFileNameSales = "GSL_Sales_ViraviveVazavazev_" + tail;
    writePipeFile(cXMLFileNameService, oResult);
    writePipeFile(cXMLFileNameSales, oResultSold);
  });
}

// ---- delivery --------------------------------------------------------------------------

bool extract_020::odesli_soubor_ws_sk(const std::string& tcJmenoTXT, const std::string& tcObsahTXT,
                                      const std::string& tcPathTXT, bool& tlOKSend, std::string& tcTextResult) {
  // Cleared first, so that an early return leaves the file marked as not sent.
  tlOKSend = false;
  tcTextResult.clear();
  auto wait = showSending(tcJmenoTXT);
  if (const std::string problem = endpointProblem(); !problem.empty()) {
    tcTextResult = problem;  // nothing is tried without the endpoint
    // True although nothing was sent: the caller learns the outcome from tlOKSend and the text.
    return true;
  }
  const SftpEndpoint to{.address = cSFTPAdress,
                        .user = cSFTPUser,
                        .password = cSFTPPwd,
                        .remoteDirectory = cSFTPRemonteDirectory,
                        .sftpcom = true};
  return uploadAndArchive(to, tcJmenoTXT, tcObsahTXT, tcPathTXT, stampedArchiveName(tcJmenoTXT), tlOKSend,
                          tcTextResult);
}

// ---- logs ------------------------------------------------------------------------------

bool extract_020::zapis_log(const Value& tiVysledek, const Value& tcSoubor, const Value& tcJmenoSouboru,
                            const Value& tcPopis, const std::optional<host::ErrorInfo>& toError,
                            host::db::ObjectPtr toObjekt, const Value& tiFlags) {
  return step([&] {
    fw::writeSupportLogRow(fw::SupportLogWriter::SlovakExtract,
                           {.result = tiVysledek,
                            .kind = tcSoubor,
                            .fileName = tcJmenoSouboru,
                            .text = tcPopis,
                            .error = toError,
                            .object = std::move(toObjekt),
                            .flags = tiFlags,
                            .brand = iZnacka},
                           iZalogovano);
  });
}

std::string extract_020::branchSuccessText() const {
  return "OK - SERVICE export proběhl, obsahuje " + std::to_string(oResult.size()) + " zakázek.";
}

void extract_020::logBranchOutcome(bool ok, const std::string& failureText) {
  if (!ok) {
    // A failure gives one entry in each log and no file name, since the files may not have been
    // named yet.
    wslog_priprava(iOper_tvorba, false, Value(failureText));
    zapis_log(Value(0), Value(kKind), Value(""), Value("!!! TXT se nepodařilo vytvořit\r\n" + failureText),
              std::nullopt, self());
    return;
  }
  // Success gives two entries in each log, one per file, each with its own record count.
  const std::string service = branchSuccessText();
  const std::string sales = "OK - SALES export proběhl, obsahuje " + std::to_string(oResultSold.size()) + " prodejů.";
  wslog_priprava(iOper_tvorba, true, Value(service + "\r\n" + cXMLFileNameService));
  wslog_priprava(iOper_tvorba, true, Value(sales + " \r\n" + cXMLFileNameSales));
  zapis_log(Value(1), Value(kKind), Value(cXMLFileNameService), Value(service), std::nullopt, self());
  zapis_log(Value(1), Value(kKind), Value(cXMLFileNameSales), Value(sales), std::nullopt, self());
}

void extract_020::failureLogged() {
  zapis_log(Value(0), Value(kKind), Value(""),
            Value(std::string(sending_ ? "Nepodařilo se odeslat: " : "Nepodařilo se vytvořit: ") + "\r\n" +
                  cErrorMessage),
            std::nullopt, self());
}

void extract_020::logDelivery(const std::string& fileName, bool sent, const std::string& text) {
  ExtractCore::logDelivery(fileName, sent, text);
  // On success the text is optional and adds a second line only when present; on failure it always
  // follows.
  const std::string row = sent ? "OK - TXT bylo odesláno na SFTP" + (text.empty() ? "" : "\r\n" + text)
                               : "!!! TXT se nepodařilo odeslat na SFTP\r\n" + text;
  zapis_log(Value(sent ? 1 : 0), Value(kKind), Value(fileName), Value(row), std::nullopt, self());
}

}  // namespace reports::extract::txt
