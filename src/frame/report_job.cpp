#include "frame/report_job.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/framework/oplog.h"
#include "host/framework/sftp_senders.h"
#include "host/platform/machine.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace frame {

namespace fs = std::filesystem;
using host::db::Bag;
using host::db::BagPtr;

namespace {

// "XML\\Archiv\\Success" as a relative path.
fs::path relative(const std::string& name) {
  fs::path p;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) p /= part;
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) p /= part;
  return p;
}

std::string replaceAll(std::string s, const std::string& what, const std::string& with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
  return s;
}

const char* kLocalLogRule = "---------------------------------------------------------------------";  // 69

}  // namespace

ReportJob::ReportJob(std::string className, JobProfile profile)
    : BusinessObject(std::move(className)), profile_(std::move(profile)) {
  brandForFolders_ = profile_.folderBrandBefore;
  iOper_tvorba = profile_.preCreate;
  iOper_odeslani = profile_.preSend;
  initialiseJob();
}

ReportJob::~ReportJob() = default;

bool ReportJob::initialiseJob() {
  host::framework::HostChecks checks;
  checks.goLn = profile_.testsGoLn;
  checks.libraries = profile_.libraries;
  checks.goVcMissing = host::framework::texts::kNoGoVc;
  bool ok = initStep(
      [&] {
        hostChecks(checks);
        tNow = host::host().goVC->ServerNow();
        wslog_inicializace();
      },
      "");  // the error text carries its own "Konflikt:" heading
  if (ok) {
    lInitialized = true;
    iResult = 0;
  } else if (iResult >= 0) {
    iResult = -1;  // the job says that it cannot run
  }
  return ok;
}

std::string ReportJob::brandCode() const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03lld", static_cast<long long>(brandForFolders_));
  return buf;
}

std::string ReportJob::expand(const std::string& pattern) const { return replaceAll(pattern, "0NN", brandCode()); }

fs::path ReportJob::jobFolder() const {
  return fs::path(host::host().goVC->cfn_systemroot()) / "106" / relative(expand(profile_.folder));
}

fs::path ReportJob::jobFile(const std::string& pattern) const { return jobFolder() / relative(expand(pattern)); }

fs::path ReportJob::branchFile(const std::string& pattern, std::int64_t fId) const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(fId));
  return jobFolder() / relative(replaceAll(expand(pattern), "FFFF", buf));
}

// ---- state files ----

Date ReportJob::readDateFile(const fs::path& file) {
  try {
    std::error_code ec;
    if (!fs::exists(file, ec)) return Date();
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Soubor " + file.string() + " nelze číst");
    std::stringstream text;
    text << in.rdbuf();
    return host::ctod(host::db::trimBoth(text.str()));
  } catch (...) {
    // Written through the error writer, without a message: the file counts as missing.
    if (oZapisError) oZapisError->zapis_error(host::caught(std::current_exception()), self(), oZapisError->iEM_Write);
    return Date();
  }
}

void ReportJob::writeTextFile(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    if (!out) throw std::runtime_error("Soubor " + tmp.string() + " nelze zapsat");
  }
  fs::rename(tmp, file);
}

void ReportJob::writeDateFile(const fs::path& file, Date d) { writeTextFile(file, host::dtoc(d)); }

void ReportJob::appendLocalLog(const std::string& text) {
  if (profile_.localLog.empty()) return;
  auto file = jobFile(profile_.localLog);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << host::ttoc(host::host().clock->now()) << ' ' << kLocalLogRule << "\r\n" << text << "\r\n\r\n";
}

// ---- entries ----

bool ReportJob::_is_scheduled(const Value& brand) {
  lIsScheduled = false;
  if (lInitialized) test_parametru_before_open_data(brand);
  return lIsScheduled;
}

int ReportJob::_create(const Value& brand, const Value& from, const Value& to) {
  if (profile_.resetLoggedOnCreate) iZalogovano = 0;
  bool ok = lInitialized;
  if (ok) {
    iResult = 0;
    cErrorMessage.clear();
  }
  ok = ok && test_parametru_before_open_data(brand, profile_.takesPeriod ? from : Value(),
                                             profile_.takesPeriod ? to : Value());
  ok = ok && open_data();
  ok = ok && secondTest();
  ok = ok && selections();
  ok = ok && runBody();
  if (!ok && lInitialized && iZalogovano == 0) {
    wslog_priprava(iOper_tvorba, false, Value(cErrorMessage));
    failureLogged();
  }
  if (ok) iResult = 1;
  else if (iResult == 0) iResult = -1;
  return iResult;
}

bool ReportJob::open_data() {
  return step([&] {
    if (oData) {
      // Tables opened by an earlier entry of this object stay as they are.
      return true;
    }
    auto data = std::make_shared<host::framework::DataObject>();
    if (!cNast_alias.empty()) {  // the jobs that loop over the brand's branches
      data->_add_table(Value(expand("0NN\\Free\\nast_0NN.dbf")), Value(cNast_alias));
      data->_add_table(Value("system\\sysfma_d.dbf"));
    }
    registerTables(*data);
    if (data->_open_tables() != 1) {
      std::string text = data->cErrorMessage.empty() ? "Nepodařilo se otevřít potřebné datové soubory" : data->cErrorMessage;
      oData = std::move(data);
      refuseWith(text, -1);
    }
    oData = std::move(data);
    return true;
  });
}

// ---- the parameter test ----

bool ReportJob::test_parametru_before_open_data(const Value& brand, const Value& from, const Value& to) {
  if (lProbehlTestParametruBeforeOpenData) return true;
  return step([&] {
    if (profile_.brandTest) {
      bool okBrand = brand.isNumeric() && (brand.number() == 20 || brand.number() == 63);
      require(okBrand, "Nekorektně předáno ID značky");
      iZnacka = static_cast<int>(brand.integer());
      brandForFolders_ = iZnacka;
      iOper_tvorba = iZnacka == 20 ? profile_.create20 : profile_.create63;
      iOper_odeslani = iZnacka == 20 ? profile_.send20 : profile_.send63;
      cNast_alias = iZnacka == 20 ? "nast_020" : "nast_063";
    } else {
      iOper_tvorba = profile_.create20;
      iOper_odeslani = profile_.send20;
    }
    // Folders, every time the test runs.
    fs::create_directories(jobFolder());
    for (const auto& sub : profile_.subfolders) fs::create_directories(jobFolder() / relative(expand(sub)));
    cXMLPath = (jobFolder() / relative(expand(profile_.outgoing))).string();
    if (!cXMLPath.empty() && cXMLPath.back() != '/') cXMLPath += '/';

    tNow = host::host().goVC->ServerNow();
    cFileLast = jobFile(profile_.lastFile).string();
    dLast = readDateFile(cFileLast);
    dExtract_min = readDateFile(jobFile(profile_.startFile));
    require(!dExtract_min.isEmpty(), profile_.startMissing);
    if (dLast < dExtract_min - 1) dLast = dExtract_min - 1;

    const Date yesterday = today() - 1;
    dDatumOD = dLast + 1;
    if (profile_.periodToToday) {
      dDatumDO = today();
      if (from.type() == host::db::Type::Date && to.type() == host::db::Type::Date) {
        require(!(from.date() > to.date()), "Špatně definované období - začátek nastává později než jeho konec");
        dDatumOD = from.date();
        dDatumDO = to.date();
        lResend = true;
      }
      lIsScheduled = !(dDatumOD > dDatumDO);
    } else {
      dDatumDO = yesterday;
      lIsScheduled = dLast < yesterday;
    }
    if (!afterPeriod()) return false;
    if (!readSettings()) return false;
    lProbehlTestParametruBeforeOpenData = true;
    return true;
  });
}

bool ReportJob::nacti_datum_last() {
  return step([&] { dLast = readDateFile(cFileLast); });
}

Date ReportJob::lastRunDate() const { return profile_.periodToToday ? today() : today() - 1; }

Date ReportJob::branchRunDate() const { return profile_.periodToToday ? today() : today() - 1; }

bool ReportJob::zapis_last() {
  return step([&] { writeDateFile(cFileLast, lastRunDate()); });
}

bool ReportJob::nacti_datum_provozovny(std::int64_t fId) {
  return step([&] {
    dLast_prov = profile_.branchFile.empty() ? Date() : readDateFile(branchFile(profile_.branchFile, fId));
  });
}

bool ReportJob::zapis_last_provozovny(std::int64_t fId) {
  if (profile_.branchFile.empty() || lResend) return true;
  return step([&] { writeDateFile(branchFile(profile_.branchFile, fId), branchRunDate()); });
}

bool ReportJob::test_parametru_provozovna() {
  return step([&] {
    auto& ds = host::host().session();
    auto& nast = ds.area(cNast_alias);
    cDealer = host::db::trimBoth(nast["p_cislod"].toString());
    auto& firms = ds.area("sysfma_d");
    if (!firms.seek(Value(iF_id), "F_ID")) return false;  // no firm record: the branch fails, without a message
    host::host().goVC->setFirma(firms.scatter());
    return true;
  });
}

bool ReportJob::projdi_provozovny() {
  iFailedBranches = 0;
  auto* vc = host::host().goVC.get();
  // The caller's current firm comes back when the loop ends: a loop run from a
  // dialog must not leave the user's session on the last branch.
  Value callersFirm = vc->getOr("oFirma", Value());
  bool ok = step([&] {
    auto& nast = host::host().session().area(cNast_alias);
    nast.clearOrder();
    for (nast.goTop(); !nast.eof(); nast.skip()) {
      iF_id = nast["f_id"].isNumeric() ? nast["f_id"].integer() : 0;
      if (!nacti_datum_provozovny(iF_id)) {
        ++iFailedBranches;
        continue;
      }
      if (skipBranch()) continue;
      bool branchOk = test_parametru_provozovna() && branchSteps();
      if (branchOk) branchOk = zapis_last_provozovny(iF_id);
      if (!branchOk) ++iFailedBranches;
    }
    if (iFailedBranches == 0 && writesLastRun()) return zapis_last();
    return true;
  });
  if (callersFirm.isNull()) vc->remove("oFirma");
  else vc->set("oFirma", callersFirm);
  return ok;
}

// ---- logs ----

std::string ReportJob::logVersion() const { return host::platform::moduleVersion(); }

bool ReportJob::wslog_inicializace() {
  lws_log = false;
  return step(
      [&] {
        try {
          host::framework::vytvor_LOG(Value("TEST"));
          lws_log = true;
        } catch (...) {
          lws_log = false;  // the log is not available
        }
      },
      host::framework::msg("RUL33"));
}

bool ReportJob::wslog_priprava(int idOper, bool ok, const Value& text) {
  if (!lws_log) return true;
  return step(
      [&] {
        std::string t = text.type() == host::db::Type::Text || text.type() == host::db::Type::Memo ? text.text() : "";
        if (!profile_.versionLine.empty()) t += "\r\n" + profile_.versionLine + logVersion();
        appendLocalLog(t);
        wslog_zapis(idOper, 1, ok ? 1 : 0, t);
      },
      host::framework::texts::kConflict);
}

bool ReportJob::wslog_zapis(int idOper, int table, int result, const std::string& text) {
  return step(
      [&] {
        std::shared_ptr<host::framework::Ws_log> entry;
        try {
          auto& h = host::host();
          entry = h.classes ? std::dynamic_pointer_cast<host::framework::Ws_log>(
                                  h.classes->create("Ws_log", host::framework::kLibOperationLog))
                            : std::make_shared<host::framework::Ws_log>();
        } catch (...) {
          return true;  // without the object nothing is written
        }
        if (!entry) return true;
        entry->id_oper = idOper;
        entry->logTabulka = table;
        entry->result = result;
        entry->log = text;
        entry->uzivatel = host::host().goVC->uzi_uzjm();
        entry->DO();
        return true;
      },
      host::framework::msg("RUL33"));
}

bool ReportJob::deliverFile(const SftpEndpoint& to, const std::string& fileName, const std::string& content,
                            bool& sent, std::string& resultText) {
  sent = false;
  resultText.clear();
  return step([&] {
    auto bag = Bag::make();
    bag->set("SCHEME", "sftp").set("PROTOCOL", "tls").set("IMPLICIT", true);
    bag->set("ADDRESS", to.address).set("USER", to.user).set("PWD", to.password);
    bag->set("FILENAME", fileName).set("CONTENT", Value::memo(content)).set("REMOTEDIRECTORY", to.remoteDirectory);
    auto& h = host::host();
    if (to.sftpcom) {
      bag->set("KEYSSH", "").set("LOCALDIRECTORY", "").set("PORT", 22);
      auto sender = std::dynamic_pointer_cast<host::framework::sftpcom>(
          h.classes ? h.classes->create("sftpcom", host::framework::kLibSftpCom)
                    : std::make_shared<host::framework::sftpcom>());
      if (!sender) refuseWith("Nepodařilo se vytvořit objekt pro odeslání souboru", -1);
      sent = sender->_send(*bag) == 1;
      if (!sent) resultText = sender->cErrorMessage;
    } else {
      auto sender = std::dynamic_pointer_cast<host::framework::ftp_vfs>(
          h.classes ? h.classes->create("ftp_vfs", host::framework::kLibFtpWs)
                    : std::make_shared<host::framework::ftp_vfs>());
      if (!sender) refuseWith("Nepodařilo se vytvořit objekt pro odeslání souboru", -1);
      sender->_send(*bag);
      sent = sender->iResult > 0;
      if (!sent) resultText = sender->cErrorMessage.empty() ? "Chyba SFTP" : sender->cErrorMessage;
    }
  });
}

void ReportJob::archiveFile(const fs::path& file, const fs::path& archive, const std::string& newName) {
  fs::create_directories(archive);
  fs::path target = archive / (newName.empty() ? file.filename() : fs::path(newName));
  std::error_code ec;
  fs::remove(target, ec);
  fs::rename(file, target);
}

bool ReportJob::povolit_odeslani() const {
  std::string name = host::db::upperName(host::platform::computerName());
  return name.find("VORN-") == std::string::npos;
}

}  // namespace frame
