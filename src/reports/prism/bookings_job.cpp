#include "reports/prism/bookings_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>
#include <tuple>

#include "host/db/text.h"
#include "host/platform/machine.h"
#include "host/platform/text_file.h"
#include "host/schema/customers.h"
#include "host/schema/joborders.h"
#include "host/schema/planner.h"
#include "host/schema/reports.h"
#include "host/schema/vehicles.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "frame/module.h"
#include "reports/prism/batch_request.h"
#include "reports/prism/document_builder.h"
#include "reports/prism/prism_020.h"

namespace reports::prism {

namespace fs = std::filesystem;
using host::db::Value;

namespace {

frame::JobProfile bookingsProfile() {
  frame::JobProfile s;
  s.folder = "Prism_job0NN";
  s.subfolders = {"XML", "XML\\Archiv", "XML\\Archiv\\Success", "XML\\Archiv\\Failed", "Davky", "Davky\\Archiv"};
  s.outgoing = "XML";
  s.startFile = "_min.txt";
  s.lastFile = "_last.txt";
  s.branchFile = "";  // the feed keeps only sequence files per branch
  s.localLog = "Prism_0NN.log";
  s.preCreate = 2006;
  s.preSend = 2007;
  s.create20 = 2006;
  s.send20 = 2007;
  s.create63 = 6307;
  s.send63 = 6308;
  s.startMissing = "Funkcionalita hlášení Prism není aktivována";
  s.testsGoLn = true;
  s.libraries = {"TIV"};
  s.periodToToday = true;
  s.takesPeriod = true;
  s.versionLine = "Verze: ";
  s.folderBrandBefore = 63;
  // The delivery names each document it finds waiting in XML\.
  s.reportsLeftOutgoing = false;
  return s;
}

constexpr const char* kCrLf = "\r\n";
// The largest document that a delivery reads back for its upload.
constexpr std::size_t kDocumentLimit = std::size_t{1} << 30;

// A settings text as the feed reads its key files: framed by line feeds,
// blanks and tabs removed, carriage returns made line feeds, upper case.
std::string normalisedSettings(std::string_view text) {
  std::string out = "\n";
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    out += c == '\r' ? '\n' : c;
  }
  out += '\n';
  return host::db::upperName(out);
}

// The text after a line feed, the key and "=", up to the next line feed.
std::optional<std::string> keyValue(const std::string& normalised, std::string_view key) {
  const std::string find = "\n" + std::string(key) + "=";
  const auto at = normalised.find(find);
  if (at == std::string::npos) return std::nullopt;
  const auto from = at + find.size();
  return normalised.substr(from, normalised.find('\n', from) - from);
}

// A settings file of the work folder; empty when it is missing.
std::string settingsFile(const fs::path& file) {
  return host::platform::readTextFileIfPresent(file, host::platform::kSettingsFileLimit).value_or(std::string());
}

std::string withoutChars(std::string_view text, std::string_view drop) {
  std::string out;
  for (char c : text)
    if (drop.find(c) == std::string_view::npos) out += c;
  return out;
}

[[noreturn]] void fileError(const std::string& what, const fs::path& file, int error) {
  throw std::runtime_error("Soubor " + file.string() + " " + what + " (" + std::strerror(error) + ")");
}

// Copies a file into a new file that no other run uses (created, never
// opened when it is there).
void copyToNew(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) fileError("nelze přečíst", from, errno);
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) fileError("nelze vytvořit", to, errno);
  char buf[65536];
  bool ok = true;
  int error = 0;
  while (ok && in) {
    in.read(buf, sizeof buf);
    std::size_t n = static_cast<std::size_t>(in.gcount()), done = 0;
    while (ok && done < n) {
      const ssize_t w = ::write(fd, buf + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        error = errno;
      } else {
        done += static_cast<std::size_t>(w);
      }
    }
  }
  if (ok && in.bad()) {
    ok = false;
    error = EIO;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(to.c_str());
    fileError("nelze zapsat", to, error);
  }
}

// "Jobs = 2 | Gdpr = 5" of a document, counted in its text.
std::string countsOf(const std::string& document, int* jobs = nullptr, int* gdpr = nullptr) {
  auto count = [&](std::string_view what) {
    int n = 0;
    for (auto at = document.find(what); at != std::string::npos; at = document.find(what, at + what.size())) ++n;
    return n;
  };
  const int j = count("<Job "), g = count("<CustomerPermission ");
  if (jobs) *jobs = j;
  if (gdpr) *gdpr = g;
  return "Jobs = " + std::to_string(j) + " | Gdpr = " + std::to_string(g);
}

}  // namespace

// A document waiting in XML\: its dealer and when it was made, from its name
// (<BRAND>_<dealer>_<yyyymmdd>_<hhmmss>[_<n>].XML).
struct prism_020_job::Waiting {
  std::string name;
  std::string dealer;
  std::string stamp;  // yyyymmdd_hhmmss
  long copy = 1;      // the n of a name taken twice
  bool done = false;

  static std::optional<Waiting> parse(const std::string& name, const std::string& prefix) {
    constexpr std::string_view ext = ".XML";
    if (name.size() <= prefix.size() + ext.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
      return std::nullopt;
    std::string rest = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
    Waiting w;
    w.name = name;
    // An optional "_n" of a second document of the same name.
    auto digits = [](std::string_view s) {
      return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    auto stampAt = [&](const std::string& s) {
      // "<dealer>_yyyymmdd_hhmmss": the dealer is what comes before.
      if (s.size() < 17) return false;
      const std::string tail = s.substr(s.size() - 16);
      if (tail[0] != '_' || tail[9] != '_' || !digits(tail.substr(1, 8)) || !digits(tail.substr(10, 6)))
        return false;
      w.dealer = s.substr(0, s.size() - 16);
      w.stamp = tail.substr(1);
      return !w.dealer.empty();
    };
    if (stampAt(rest)) return w;
    const auto last = rest.rfind('_');
    if (last == std::string::npos || !digits(rest.substr(last + 1)) || rest.size() - last > 6) return std::nullopt;
    w.copy = static_cast<long>(host::db::fn::val(rest.substr(last + 1)));
    if (!stampAt(rest.substr(0, last))) return std::nullopt;
    return w;
  }
};

prism_020_job::prism_020_job() : ReportJob(frame::classes::kPrismJob, bookingsProfile()) {}

prism_020_job::~prism_020_job() {
  try {
    removeTempFiles();
  } catch (...) {
  }
}

int prism_020_job::_create(const Value& brand, const Value& from, const Value& to) {
  auto* h = host::currentHost();
  if (!h || !h->engine) return ReportJob::_create(brand, from, to);
  DeletedRowsHidden hidden(h->session());
  return ReportJob::_create(brand, from, to);
}

std::string prism_020_job::fileNamePrefix() const {
  std::string name = host::db::upperName(cVyrobce);
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  return name + "_";
}

// ---- tables ----

void prism_020_job::registerTables(host::framework::DataObject& data) {
  namespace sc = host::schema;
  auto add = [&](const char* path) { data._add_table(Value(path)); };
  add(sc::kAozak);
  add(sc::kAozakArchive);
  add(sc::kAopozice);
  add(sc::kAopoziceArchive);
  add(sc::kVehicleTable);
  add(sc::kCustomers);
  add(sc::kContacts);
  add(sc::kAddresses);
  add(sc::kChannels);
  // sysfma_d and the brand settings table are registered by the run frame.
  add(sc::kUsersTable);
  add(sc::kBookings);
  add(sc::kConsentParties);
  add(sc::kConsents);
}

// ---- the parameter test ----

bool prism_020_job::afterPeriod() {
  cVyrobce = iZnacka == 20 ? "Corvel" : "Bryn Halde";
  cSystemDir = jobFolder().string() + "/";
  std::error_code ec;
  lExistLastFile = fs::exists(cFileLast, ec);
  // The next period starts on the day the last one ended: a booking made on
  // that day after the run, and never changed, is reported by the next run.
  if (!lResend && !dLast.isEmpty() && !(dLast < dExtract_min)) dDatumOD = dLast;

  // The batch request; one that cannot be read is passed over.
  cFileDavka = jobFile("Davky\\Davka.txt").string();
  lDavka = false;
  dDavka_OD = dDavka_DO = Date();
  try {
    if (auto text = host::platform::readTextFileIfPresent(cFileDavka, host::platform::kSettingsFileLimit)) {
      const BatchRequest asked = readBatchRequest(*text);
      dDavka_OD = asked.from;
      dDavka_DO = asked.to;
      if (asked.valid()) {
        dDatumOD = asked.from;
        dDatumDO = asked.to;
        lDavka = true;
      }
    }
  } catch (const host::platform::TextFileError& e) {
    noteForRun(std::string("Dávku nelze načíst, běh ji nezpracoval: ") + e.what());
  }
  return true;
}

bool prism_020_job::readSettings() {
  return step([&] {
    const std::string source = normalisedSettings(settingsFile(jobFile("_source.txt")));
    const std::pair<const char*, int*> sources[] = {
        {"MARKETINGBYTELEPHONESOURCE", &iMarketingByTelephoneSource},
        {"MARKETINGBYSMSSOURCE", &iMarketingBySMSSource},
        {"MARKETINGBYEMAILSOURCE", &iMarketingByEmailSource},
        {"MARKETINGBYPOSTSOURCE", &iMarketingByPostSource},
    };
    for (const auto& [key, target] : sources) {
      auto value = keyValue(source, key);
      if (!value) continue;
      const double n = host::db::fn::val(*value);
      if (n >= 1 && n <= 7) *target = static_cast<int>(n);
    }

    // The endpoint: nothing built in. The password keeps its blanks; only
    // its line ends are not part of it.
    const std::string password = withoutChars(settingsFile(jobFile("FConf\\pconf.txt")), "\r\n");
    const std::string user = withoutChars(settingsFile(jobFile("FConf\\uconf.txt")), " \t\r\n");
    const std::string address = withoutChars(settingsFile(jobFile("FConf\\sconf.txt")), " \t\r\n");
    if (!password.empty()) FTP_PASS = password;
    if (!user.empty()) FTP_USER = user;
    if (!address.empty()) FTP_ADDRESS = address;

    const std::string window = normalisedSettings(settingsFile(jobFile("sendvorn_conf.txt")));
    auto day = [&](const char* key) {
      auto value = keyValue(window, key);
      return value ? host::ctod(host::db::trimBoth(*value)) : Date();
    };
    dSend_VornOd = day("OD");
    dSend_VornDo = day("DO");
  });
}

bool prism_020_job::secondTest() {
  return step([&] {
    buildBrandVehicles();
    auto& ds = host::host().session();
    // test_parametru_create: the main branch is the first one marked so.
    auto& firms = ds.area("sysfma_d");
    const std::string order = firms.order();
    firms.clearOrder();
    bool found = false;
    for (firms.goTop(); !firms.eof() && !found; firms.skip()) {
      if (firms["f_hlavni"].isNumeric() && firms["f_hlavni"].number() == 1) {
        iF_id_hlavni = firms["f_id"].integer();
        found = true;
      }
    }
    firms.setOrder(order);
    require(found, "Žádná z provozoven není označena jako hlavní");
    // The brand-63 module is this one; the brand-20 module is not part of
    // this installation, so brand 20 has no version text.
    cDMSVersion = iZnacka == 20 ? std::string() : host::platform::moduleVersion();
  });
}

void prism_020_job::buildBrandVehicles() {
  auto& ds = host::host().session();
  const std::string word = iZnacka == 20 ? "%CORVEL%" : "%HALDE%";
  auto& cars = ds.query(
      "SELECT * FROM vozid_ev WHERE v_znac_id = ?1 OR (v_znac_id = 0 AND HUPPER(v_vyrobce) LIKE ?2) ORDER BY v_id",
      {Value(iZnacka), Value(word)}, "cVozid_ev", {.readWrite = true});
  for (cars.goTop(); !cars.eof(); cars.skip())
    if (cars["v_znac_id"].integer() == 0) cars.replace("v_znac_id", Value(iZnacka));
  cars.addTag("v_id", "v_id");
  cars.addTag("v_vin", "v_vin");
  cars.addTag("v_spz", "v_spz");
  cars.clearOrder();
}

// ---- the branch loop ----

bool prism_020_job::skipBranch() {
  iF_id_zp = iF_id;
  iCountJobs = 0;
  iCountGdpr = 0;
  if (loopBroken_) return true;
  // A branch without a firm record is told of and passed over; the loop
  // goes on with the next one.
  step([&] {
    auto& firms = host::host().session().area("sysfma_d");
    if (firms.indexSeek(Value(iF_id), false, "F_ID")) return;
    wslog_priprava(iOper_odeslani, false,
                   Value("Pobočka " + std::to_string(iF_id) + " z tabulky " + cNast_alias +
                         " nemá záznam v tabulce sysfma_d; hlášení za ni nebylo vytvořeno. Období " +
                         host::dtoc(dDatumOD) + " - " + host::dtoc(dDatumDO) +
                         " se proto při příštím běhu ohlásí znovu."));
  });
  return false;
}

namespace {

// A new empty file of a name no other run uses, in the folder; readable by
// its owner alone (it holds customers' details).
fs::path newTempFile(const fs::path& folder) {
  static unsigned counter = 0;
  for (int attempt = 0;; ++attempt) {
    const auto ns = std::chrono::system_clock::now().time_since_epoch().count();
    const fs::path file = folder / ("prism_job_" + std::to_string(::getpid()) + "_" + std::to_string(ns) + "_" +
                                    std::to_string(++counter) + ".tmp");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return file;
    }
    if (errno != EEXIST || attempt >= 100) fileError("nelze vytvořit", file, errno);
  }
}

}  // namespace

bool prism_020_job::branchSteps() {
  // A branch without a sequence file starts at 1.
  iSequence = 0;
  const std::string sequence = branchFile("Prism_job_sequence_0NN_FFFF.txt", iF_id).string();
  if (!readSequenceFile(sequence, iSequence)) return false;

  OutFile row;
  row.fId = iF_id;
  row.sequence = iSequence;
  row.sequenceFile = sequence;
  row.dealer = fileNameSafe(cDealer);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%s_%02d%02d%02d", tNow.date().dtos().c_str(), tNow.hour(), tNow.minute(),
                tNow.second());
  row.finalFile = cXMLPath + fileNamePrefix() + row.dealer + "_" + stamp + ".XML";
  if (!step([&] { row.tempFile = newTempFile(host::host().goVC->cfl_temproot()).string(); })) {
    loopBroken_ = true;
    return false;
  }
  aOutFile.push_back(row);
  // The document of the branch into its temporary file; a failure here
  // ends the loop, and nothing of the run leaves.
  if (!export2xml()) {
    loopBroken_ = true;
    return false;
  }
  OutFile& out = aOutFile.back();
  out.written = true;
  out.jobs = iCountJobs;
  out.gdpr = iCountGdpr;
  out.hasData = iCountJobs + iCountGdpr > 0;
  out.counts = "Jobs = " + std::to_string(iCountJobs) + " | Gdpr = " + std::to_string(iCountGdpr);
  if (!out.hasData) return true;
  // The dealer number names the document's file: a branch with data needs
  // one of which a file name can hold something.
  if (out.dealer.empty()) {
    wslog_priprava(iOper_odeslani, false,
                   Value("Číslo dealera pobočky " + std::to_string(iF_id) + " (p_cislod v " + cNast_alias +
                         ") je prázdné nebo neobsahuje žádný znak přípustný v názvu souboru; hlášení za pobočku "
                         "nebylo vytvořeno. Období " + host::dtoc(dDatumOD) + " - " + host::dtoc(dDatumDO) +
                         " se proto při příštím běhu ohlásí znovu."));
    out.hasData = false;
    out.written = false;
    return false;
  }
  return true;
}

void prism_020_job::fileDocuments() {
  for (auto& row : aOutFile) {
    if (!row.written || !row.hasData) continue;
    const bool ok = step([&] {
      // The number is used up before the document exists under its name,
      // so that no later document can carry it too.
      writeTextFile(row.sequenceFile, std::to_string(row.sequence + 1));
      const fs::path final = row.finalFile;
      const fs::path staged =
          final.parent_path() / ("." + final.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
      std::error_code ec;
      fs::remove(staged, ec);
      copyToNew(row.tempFile, staged);
      // Never over a document already there: that one keeps its name.
      row.finalFile = archiveFile(staged, final.parent_path(), final.filename().string()).string();
    });
    if (!ok) {
      ++iFailedBranches;
      row.written = false;
      wslog_priprava(iOper_odeslani, false,
                     Value("!!! XML se nepodařilo uložit do složky XML" + std::string(kCrLf) + "Počet záznamů : " +
                           row.counts + kCrLf + cErrorMessage + kCrLf + row.finalFile + kCrLf + "Období " +
                           host::dtoc(dDatumOD) + " - " + host::dtoc(dDatumDO) +
                           " se proto při příštím běhu ohlásí znovu."));
    }
  }
}

bool prism_020_job::runBody() {
  iCountAll_succes = 0;
  iCountAll_failed = 0;
  loopBroken_ = false;
  removeTempFiles();
  aOutFile.clear();
  struct TempFiles {
    prism_020_job& job;
    ~TempFiles() {
      try {
        job.removeTempFiles();
      } catch (...) {
      }
    }
  } temps{*this};
  if (!projdi_provozovny()) return false;
  if (loopBroken_) return false;
  fileDocuments();
  if (!step([&] { deliverDocuments(); })) return false;
  // After a complete loop, whatever the uploads gave: a document that was
  // not stored waits in XML\ for the next run. A branch that could not be
  // written keeps the period for the next run.
  if (!lResend && !lDavka && iFailedBranches == 0) return zapis_last();
  return true;
}

void prism_020_job::removeTempFiles() {
  for (const auto& row : aOutFile) {
    if (row.tempFile.empty()) continue;
    std::error_code ec;
    fs::remove(row.tempFile, ec);
  }
}

// ---- delivery ----

std::vector<prism_020_job::Waiting> prism_020_job::waitingDocuments() const {
  std::vector<Waiting> out;
  std::error_code ec;
  const std::string prefix = fileNamePrefix();
  for (auto it = fs::directory_iterator(cXMLPath, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    if (auto w = Waiting::parse(it->path().filename().string(), prefix)) out.push_back(std::move(*w));
  }
  std::sort(out.begin(), out.end(), [](const Waiting& a, const Waiting& b) {
    return std::tie(a.dealer, a.stamp, a.copy, a.name) < std::tie(b.dealer, b.stamp, b.copy, b.name);
  });
  return out;
}

std::string prism_020_job::missingEndpoint() const {
  std::vector<std::string> missing;
  if (FTP_ADDRESS.empty()) missing.push_back("adresa serveru (FConf\\sconf.txt)");
  if (FTP_USER.empty()) missing.push_back("uživatel (FConf\\uconf.txt)");
  if (FTP_PASS.empty()) missing.push_back("heslo (FConf\\pconf.txt)");
  if (missing.empty()) return {};
  std::string list;
  for (std::size_t i = 0; i < missing.size(); ++i) list += (i ? ", " : "") + missing[i];
  return "Pro odesílání do PRISM není nastaveno: " + list + " ve složce " + cSystemDir;
}

void prism_020_job::deliverDocuments() {
  auto waiting = waitingDocuments();
  std::vector<std::string> delivered;
  auto deliver = [&](const std::string& dealer) {
    if (std::find(delivered.begin(), delivered.end(), dealer) != delivered.end()) return;
    delivered.push_back(dealer);
    deliverDealer(dealer, waiting);
  };
  // In the order of the brand settings: a branch without data says so; a
  // dealer's documents go, the oldest first.
  for (const auto& row : aOutFile) {
    if (!row.written) continue;
    if (!row.hasData) {
      ++iCountAll_succes;
      wslog_priprava(iOper_odeslani, true,
                     Value("!!! XML neodesláno na vzdálený server nejsou data" + std::string(kCrLf) +
                           "Počet záznamů : " + row.counts + kCrLf + row.finalFile));
    }
    if (!row.dealer.empty()) deliver(row.dealer);
  }
  // Documents of dealers that this run made none for.
  for (const auto& w : waiting)
    if (!w.done) deliver(w.dealer);
}

void prism_020_job::deliverDealer(const std::string& dealer, std::vector<Waiting>& waiting) {
  const std::string keep = "Dokument zůstává ve složce XML a odešle se při příštím běhu.";
  bool held = false;  // an earlier document of the dealer was not stored
  for (auto& w : waiting) {
    if (w.done || w.dealer != dealer) continue;
    w.done = true;
    const std::string path = cXMLPath + w.name;
    bool ofThisRun = false;
    for (const auto& row : aOutFile) ofThisRun = ofThisRun || row.finalFile == path;
    const std::string earlier = ofThisRun ? "" : std::string(kCrLf) + "Dokument čekal na odeslání z dřívějšího běhu.";
    std::string content;
    try {
      content = host::platform::readTextFile(path, kDocumentLimit);
    } catch (const std::exception& e) {
      ++iCountAll_failed;
      held = true;
      wslog_priprava(iOper_odeslani, false,
                     Value("!!! XML se nepodařilo odeslat na vzdálený server" + std::string(kCrLf) + e.what() +
                           kCrLf + path + earlier + kCrLf + keep));
      continue;
    }
    const std::string counts = "Počet záznamů : " + countsOf(content);
    if (held) {
      ++iCountAll_failed;
      wslog_priprava(iOper_odeslani, false,
                     Value("!!! XML neodesláno: dřívější dokument dealera " + dealer +
                           " se nepodařilo odeslat a dokumenty dealera se odesílají v pořadí, v jakém vznikly" +
                           kCrLf + counts + kCrLf + path + earlier + kCrLf + keep));
      continue;
    }
    if (!povolit_odeslani()) {
      ++iCountAll_failed;
      held = true;
      wslog_priprava(iOper_odeslani, false,
                     Value("!!! XML neodesláno z důvodu nepovolení odeslání .povolit_odeslani()" + std::string(kCrLf) +
                           counts + kCrLf + path + earlier + kCrLf + keep));
      continue;
    }
    bool sent = false;
    std::string text;
    const bool filed = odesli_soubor_ws(w.name, content, cXMLPath, sent, text);
    if (sent) {
      ++iCountAll_succes;
      // Stored but not moved: the next run sends it once more.
      const std::string unmoved = filed ? std::string()
                                        : std::string(kCrLf) + "Dokument se nepodařilo přesunout do Archiv\\Success (" +
                                              text + "); zůstává ve složce XML a příští běh ho odešle znovu.";
      wslog_priprava(iOper_odeslani, true,
                     Value("OK - XML bylo odesláno na vzdálený server" + std::string(kCrLf) + counts + kCrLf + path +
                           earlier + unmoved));
    } else {
      ++iCountAll_failed;
      held = true;
      wslog_priprava(iOper_odeslani, false,
                     Value("!!! XML se nepodařilo odeslat na vzdálený server" + std::string(kCrLf) + counts + kCrLf +
                           text + kCrLf + path + earlier + kCrLf + keep));
    }
  }
}

bool prism_020_job::povolit_odeslani() {
  bool allowed = false;
  const bool ok = step([&] {
    const Date today = host::host().clock->now().date();
    if (!dSend_VornDo.isEmpty() && !(today > dSend_VornDo) && (dSend_VornOd.isEmpty() || !(today < dSend_VornOd))) {
      allowed = true;
      return;
    }
    allowed = host::db::upperName(host::platform::computerName()).find("VORN-") == std::string::npos;
  });
  return ok && allowed;
}

bool prism_020_job::odesli_soubor_ws(const std::string& fileName, const std::string& content,
                                     const std::string& folder, bool& sent, std::string& text) {
  sent = false;
  text.clear();
  if (std::string missing = missingEndpoint(); !missing.empty()) {
    text = missing;
    return true;
  }
  SftpEndpoint to;
  to.address = FTP_ADDRESS;
  to.user = FTP_USER;
  to.password = FTP_PASS;
  to.remoteDirectory = cRemoteDirectory;
  if (!deliverFile(to, fileName, content, sent, text)) {
    text = cErrorMessage;
    return false;
  }
  if (!sent) {
    if (text.empty()) text = "Chyba SFTP";
    return true;
  }
  try {
    archiveFile(fs::path(folder) / fileName, fs::path(folder) / "Archiv" / "Success");
  } catch (const std::exception& e) {
    text = e.what();
    return false;
  }
  return true;
}

}  // namespace reports::prism
