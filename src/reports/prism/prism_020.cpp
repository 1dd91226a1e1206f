#include "reports/prism/prism_020.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "frame/module.h"
#include "host/db/text.h"
#include "host/platform/machine.h"
#include "host/platform/text_file.h"
#include "host/platform/winpath.h"
#include "host/schema/customers.h"
#include "host/schema/joborders.h"
#include "host/schema/prism.h"
#include "host/schema/reports.h"
#include "host/schema/vehicles.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/prism/cursors.h"

namespace reports::prism {

namespace fs = std::filesystem;
using host::db::Value;

namespace {

frame::JobProfile prismSpec() {
  frame::JobProfile s;
  s.folder = "Prism_0NN";
  s.subfolders = {"XML",           "XML\\Archiv", "XML\\Archiv\\Success", "XML\\Archiv\\Failed",
                  "XML\\Archiv\\StockOnly", "Davky", "Davky\\Archiv"};
  s.outgoing = "XML";
  s.startFile = "Prism_0NN_min.txt";
  s.lastFile = "Prism_0NN_last.txt";
  // The per-branch files are written by the job itself: a batch run writes
  // the archive copy of its request in place of the date.
  s.branchFile = "";
  s.localLog = "Prism_0NN.log";
  s.preCreate = 3501;
  s.preSend = 3502;
  s.create20 = 2005;
  s.send20 = 2004;
  s.create63 = 6303;
  s.send63 = 6304;
  s.startMissing = "Funkcionalita hlášení Prism není aktivována";
  s.testsGoLn = true;
  s.libraries = {"TIV"};
  s.periodToToday = true;
  s.takesPeriod = true;
  s.versionLine = "Verze: ";
  s.folderBrandBefore = 63;
  s.reportsLeftOutgoing = true;
  return s;
}

// The local date and time of a file's last modification.
host::db::DateTime modifiedAt(const fs::path& file) {
  auto ft = fs::last_write_time(file);
  auto sys = std::chrono::file_clock::to_sys(ft);
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(sys));
  std::tm tm{};
  localtime_r(&t, &tm);
  return host::db::DateTime::of(host::db::Date::ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), tm.tm_hour,
                                tm.tm_min, tm.tm_sec);
}

// Every occurrence of `key` removed, without regard to case (ASCII keys).
std::string removeKey(const std::string& line, const std::string& key) {
  std::string up = host::db::upperName(line);
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (up.compare(i, key.size(), key) == 0) {
      i += key.size();
    } else {
      out += line[i++];
    }
  }
  return out;
}

}  // namespace

prism_020::prism_020() : ReportJob("prism_020", prismSpec()) {}

prism_020::~prism_020() = default;

int prism_020::_create(const Value& brand, const Value& from, const Value& to) {
  // The run writes a document after another into one folder: its names are
  // listed once for the run, not for each document.
  host::platform::FolderNamesKept folderNames;
  // The builder keeps the element table and the customer cards for the run.
  oBuilder.openRun();
  struct CloseRun {
    DmsExtractBuilder& builder;
    ~CloseRun() { builder.closeRun(); }
  } closeRun{oBuilder};
  auto* h = host::currentHost();
  if (!h || !h->engine) return ReportJob::_create(brand, from, to);
  DeletedRowsHidden hidden(h->session());
  // The run reads: its reads share one read transaction.
  host::db::ReadsHeld reads(h->session());
  return ReportJob::_create(brand, from, to);
}

std::string prism_020::uprav_telefon(const Value& phone) const {
  if (!phone.isText()) return {};
  return reports::prism::uprav_telefon(phone.text());
}

// ---- tables ----

void prism_020::registerTables(host::framework::DataObject& data) {
  namespace sc = host::schema;
  const bool brand20 = iZnacka == 20;
  auto add = [&](const char* path, const char* alias) { data._add_table(Value(path), Value(alias)); };
  add(sc::kAozak, "aozak");
  add(sc::kAozakArchive, "_aozak");
  add(sc::kAotext, "aotext");
  add(sc::kAotextArchive, "_aotext");
  add(sc::kAopozice, "aopozice");
  add(sc::kAopoziceArchive, "_aopozic");
  add(sc::kAskupiny, "askupiny");
  add(sc::kVzk, "vzk");
  add("servis\\free\\zakazky", "zakazky");
  add(sc::kVehicleTable, "vozid_ev");
  add("zakaznik\\zakaz_ev", "zakaz_ev");
  add("zakaznik\\zakaz_ko", "zakaz_ko");
  add("zakaznik\\zakaz_ts", "zakaz_ts");
  add("zakaznik\\zakadr_d", "zakaz_ad");
  add(sc::kCustomerAccounts, "zakaz_uc");
  add("zakaznik\\zakaz_rs", "zakaz_rs");
  add(sc::kCustomerRelations, "zakaz_rr");
  add(sc::kCustomerGroupCodes, "ze_cissk");
  add(sc::kCustomerGroupMembers, "ze_zarsk");
  add(sc::kCustomerGroupRelations, "ze_relat");
  add(sc::kCountries, "csStat_f");
  // sysfma_d and the brand settings table are registered by the run frame.
  add(sc::kUsersTable, "uzivev_d");
  add(sc::kSklady, "sklady");
  add(sc::kSklad, "sklad");
  add(sc::kSkobjed, "skobjed");
  add(sc::kSkarty, "skarty");
  add(sc::kSkartyArchive, "_skarty");  // the issued parts of archived job orders
  registerElementTable();
  add(kElementTablePath, kElementTableAlias);
  add(brand20 ? sc::kPrismVariants020 : sc::kPrismVariants063, brand20 ? "prism_var_020" : "prism_var_063");
  add(brand20 ? sc::kPrismCategories020 : sc::kPrismCategories063, brand20 ? "prism_kat_020" : "prism_kat_063");
  add(brand20 ? sc::kPrismAccounts020 : sc::kPrismAccounts063, brand20 ? "prism_sucty_020" : "prism_sucty_063");
}

// ---- the parameter test ----

bool prism_020::afterPeriod() {
  cSystemDir = jobFolder().string();
  cFileDavka = jobFile("Davky\\Davka.txt").string();
  std::string content;
  try {
    auto text = host::platform::readTextFileIfPresent(cFileDavka, host::platform::kSettingsFileLimit);
    if (!text) return true;
    content = std::move(*text);
    auto when = modifiedAt(cFileDavka);
    dDavka = when.date();
    char cas[16];
    std::snprintf(cas, sizeof cas, "%02d_%02d_%02d", when.hour(), when.minute(), when.second());
    cDavka_cas = cas;
  } catch (const std::exception& e) {
    // Unread for this run; the error writer and the run's first entry say why.
    if (oZapisError) oZapisError->zapis_error(host::caught(std::current_exception()), self(), oZapisError->iEM_Write);
    noteForRun(std::string("Dávku nelze načíst, běh ji nezpracoval: ") + e.what());
    return true;
  }
  cFileDavkaContent = content;
  dDavka_OD = Date();
  dDavka_DO = Date();
  for (std::string_view text : host::platform::textLines(content)) {
    const std::string line(text);
    for (const char* key : {"DAVKA_OD", "DAVKA_DO"}) {
      if (host::db::upperName(line).find(key) == std::string::npos) continue;
      std::string rest;
      for (char c : removeKey(line, key))
        if (c != ':' && c != '=' && c != ' ' && c != '\t') rest += c;
      Date d = host::ctod(rest);
      if (d.isEmpty()) continue;  // a line without a valid date is ignored
      (key[7] == 'D' ? dDavka_OD : dDavka_DO) = d;
    }
  }
  if (!dDavka_OD.isEmpty() && !dDavka_DO.isEmpty() && !(dDavka_DO < dDavka_OD)) {
    dDatumOD = dDavka_OD;
    dDatumDO = dDavka_DO;
    lDavka = true;
  }
  return true;
}

bool prism_020::readSettings() {
  return step([&] {
    const fs::path file = jobFile(kCentralSettingsFile);
    oCentral = readCentralSettings(file, jobFolder());
    // The file holds the account's password: anyone but its owner who can
    // read it is told of in the local log; the run goes on.
    std::error_code ec;
    const auto st = fs::status(file, ec);
    const auto othersRead = fs::perms::group_read | fs::perms::others_read;
    if (lws_log && fs::is_regular_file(st) && (st.permissions() & othersRead) != fs::perms::none)
      appendLocalLog("Soubor nastavení PRISM central " + file.string() +
                     " s přístupovými údaji mohou číst i jiní uživatelé než jeho vlastník; nastavte mu práva "
                     "pouze pro vlastníka (chmod 600)\r\nVerze: " + logVersion());
  });
}

bool prism_020::secondTest() {
  return step([&] {
    auto& ds = host::host().session();
    ds.area("aotext").setOrder("CZAK");
    ds.area("_aotext").setOrder("CZAK");
    // The version of the brand's module file; it goes into every later log
    // entry and into the documents. Brand 63's module is this one; the
    // brand-20 module is not part of this installation, so brand 20 has no
    // version text.
    cDMSVersion = iZnacka == 20 ? std::string() : host::platform::moduleVersion();
  });
}

// ---- the branch loop ----

bool prism_020::runBody() {
  iCountAll_succes = 0;
  iCountAll_failed = 0;
  bool ok = projdi_provozovny();
  if (ok && lDavka && iFailedBranches == 0) {
    std::error_code ec;
    fs::remove(cFileDavka, ec);  // a failure to delete is ignored
  }
  return ok;
}

bool prism_020::skipBranch() {
  iCountLns = 0;
  iRepairOrdersCount = 0;
  // A branch without a firm record fails (the run frame's branch test); the
  // log says why.
  step([&] {
    auto& firms = host::host().session().area("sysfma_d");
    if (firms.indexSeek(Value(iF_id), false, "F_ID")) return;
    wslog_priprava(iOper_tvorba, false,
                   Value("Pobočka " + std::to_string(iF_id) + " z tabulky " + cNast_alias +
                         " nemá záznam v sysfma_d, hlášení za ni nebylo vytvořeno"));
  });
  return false;
}

std::string prism_020::sequenceFile(std::int64_t fId) const {
  return branchFile("Prism_sequence_0NN_FFFF.txt", fId).string();
}

bool prism_020::nacti_sekvenci() {
  return step([&] {
    // A branch without a sequence file continues from the number the
    // previous branch of the run reached (0 for the first).
    return readSequenceFile(sequenceFile(iF_id), iSequence);
  });
}

void prism_020::zapis_sequence() {
  if (sequenceStored_ && iSequence <= *sequenceStored_) return;  // written ahead of this document
  storeSequence(std::max(iSequence, sequenceLimit_));
}

void prism_020::storeSequence(std::int64_t number) {
  auto firm = host::host().goVC->oFirma();
  std::int64_t fId = firm && firm->has("f_id") ? firm->get("f_id").integer() : iF_id;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10lld", static_cast<long long>(number));
  writeTextFile(sequenceFile(fId), buf);
  sequenceStored_ = number;
}

void prism_020::settleSequence() {
  // A number written ahead and not taken is given back; one that is lower
  // (its write failed) is brought up. A failure here loses no number.
  if (sequenceStored_ && *sequenceStored_ != iSequence) step([&] { storeSequence(iSequence); });
}

bool prism_020::zapis_stav_provozovny() {
  if (lResend && !lDavka) return true;
  return step([&] {
    if (lDavka) writeTextFile(cFileDavkaDone, cFileDavkaContent);
    else writeDateFile(branchFile("Prism_0NN_FFFF.txt", iF_id), today());
  });
}

bool prism_020::branchSteps() {
  iCountLns = 0;
  iRepairOrdersCount = 0;
  sequenceStored_.reset();
  sequenceLimit_ = 0;
  if (!nacti_sekvenci()) return false;
  if (!selektuj_provozovnu()) return false;
  auto& ds = host::host().session();
  auto* variants = ds.find(cursors::kVsechnyVarianty);
  if (!variants || variants->recCount() == 0) return true;  // passed over, not failed
  // The dealer number names the documents' files: a branch with documents
  // to write needs one that a file name can hold.
  if (ds.area(cursors::kAozak2send).recCount() > 0 && fileNameSafe(cDealer).empty()) {
    std::string text = "Číslo dealera pobočky " + std::to_string(iF_id) + " (p_cislod v " + cNast_alias +
                       ") je prázdné nebo neobsahuje žádný znak přípustný v názvu souboru; hlášení za pobočku "
                       "nebylo vytvořeno";
    setMessage(text);
    wslog_priprava(iOper_tvorba, false, Value(text));
    return false;
  }
  bool ok = false;
  if (lDavka) {
    char name[96];
    std::snprintf(name, sizeof name, "PRISM_davka_%04lld_%04d_%02d_%02d_%s.txt", static_cast<long long>(iF_id),
                  dDavka.year(), dDavka.month(), dDavka.day(), cDavka_cas.c_str());
    cFileDavkaDone = jobFile(std::string("Davky\\Archiv\\") + name).string();
    ok = export2xml_davka();
  } else if (lResend) {
    ok = export2xml_po_tydnech();
  } else {
    ok = export2xml();
  }
  // A document that was not sent leaves the branch undone.
  return ok && submissions_.notSent == 0 && zapis_stav_provozovny();
}

}  // namespace reports::prism
