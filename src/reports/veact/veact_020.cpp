#include "reports/veact/veact_020.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "frame/module.h"
#include "host/db/deleted_rows.h"
#include "host/db/text.h"
#include "host/framework/support_log.h"
#include "host/platform/codepage.h"
#include "host/platform/file_name.h"
#include "host/platform/machine.h"
#include "host/platform/text_file.h"
#include "host/platform/winpath.h"
#include "host/schema/customers.h"
#include "host/schema/joborders.h"
#include "host/schema/planner.h"
#include "host/schema/reports.h"
#include "host/schema/tyres.h"
#include "host/schema/vehicles.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace reports::veact {

namespace fs = std::filesystem;
namespace fw = host::framework;
using host::db::Layout;

namespace {

frame::JobProfile veactProfile() {
  frame::JobProfile s;
  s.folder = "Veact";
  s.subfolders = {"Log", "CSV"};
  s.outgoing = "CSV";
  s.startFile = "Veact_min.txt";
  s.lastFile = "Veact_last.txt";
  s.create20 = 2008;
  s.startMissing = "Není uvedeno korektní datum startu hlášení Veact";
  s.brandTest = false;
  s.resetLoggedOnCreate = false;
  s.versionLine = "Verze modulu ";
  return s;
}

constexpr const char* kConfigFile = "Veact_cfg.txt";
// Seconds the run's time stamp may move on to find six free file names.
constexpr int kStampTries = 3600;

// The first value of a key in a prepared configuration text ("" when none).
std::string keyValue(const std::string& prepared, const std::string& upperPrepared, const std::string& key) {
  const std::string wanted = "\n" + host::db::upperName(key);
  const auto at = upperPrepared.find(wanted);
  if (at == std::string::npos) return {};
  const auto from = at + wanted.size();
  return prepared.substr(from, prepared.find('\n', from) - from);
}

}  // namespace

veact_020::veact_020() : ReportJob(frame::classes::kVeact, veactProfile()) {}

veact_020::~veact_020() = default;

int veact_020::_create(const Value& brand, const Value& from, const Value& to) {
  cZnacka = brand.isText() ? brand.text() : brand.isNumeric() ? brand.toString() : std::string();
  auto* h = host::currentHost();
  if (h && h->engine) {
    // The run reads: deleted rows are not exported, and its reads share one
    // read transaction.
    host::db::DeletedRowsHidden hidden(h->session());
    host::db::ReadsHeld reads(h->session());
    ReportJob::_create(brand, from, to);
  } else {
    ReportJob::_create(brand, from, to);
  }
  // An object that could not be made still leaves its support-log row when
  // the host's session object is there.
  if (!lInitialized && iZalogovano == 0 && h && h->goVC) failureLogged();
  return iResult;
}

// ---- the parameter test ----

bool veact_020::readSettings() {
  return step([&] {
    dVeact_min = dExtract_min;
    cLogFile = yearLogFile();
    cCSVPath = cXMLPath;
    cFilePredfix = "XXXX";
    cVariantNe.clear();
    const fs::path config = jobFolder() / kConfigFile;
    if (auto text = host::platform::readTextFileIfPresent(config, host::platform::kSettingsFileLimit))
      readConfiguration(host::cp::cp1250ToUtf8(*text));
    for (auto* t : {&aZakStru, &aVozStru, &aPneuStru, &aFakStru, &aFakPolStru, &aPlanStru}) t->clear();
    add_stru_zak();
    add_stru_voz();
    add_stru_pneu();
    add_stru_fak();
    add_stru_fak_pol();
    add_stru_planovac();
  });
}

void veact_020::readConfiguration(const std::string& text) {
  // Blanks and tabs go (inside values too), every CR becomes a line end, and
  // a line end stands before and after the text: a key counts only at the
  // start of a line, without regard to case, and its first line wins.
  std::string prepared = "\n";
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    prepared += c == '\r' ? '\n' : c;
  }
  prepared += '\n';
  const std::string upper = host::db::upperName(prepared);

  const std::string path = keyValue(prepared, upper, "CSVPATH=");
  if (!path.empty()) {
    auto folder = host::platform::hostPathExisting(path);
    std::error_code ec;
    if (folder && fs::is_directory(*folder, ec)) {
      cCSVPath = folder->string();
      if (cCSVPath.back() != '/') cCSVPath += '/';
    }
  }
  // The prefix stands in the file names: only what a file name may hold.
  const std::string prefix = host::platform::fileNameSafe(keyValue(prepared, upper, "PREDFIX="));
  if (!prefix.empty()) cFilePredfix = prefix;
  const std::string variants = keyValue(prepared, upper, "NezasilatVarianty=");
  if (!variants.empty()) cVariantNe = variants;
}

// ---- tables ----

void veact_020::registerTables(host::framework::DataObject& data) {
  namespace sc = host::schema;
  auto add = [&](const char* path) { data._add_table(Value(std::string(path) + ".dbf")); };
  add(sc::kVehicleTable);
  add(sc::kCustomers);
  add(sc::kContacts);
  add(sc::kChannels);
  add(sc::kAddresses);
  add("system\\sysfma_d");
  add(sc::kUsersTable);
  add(sc::kVehicleTable);  // registered once only
  add(sc::kAozak);
  add(sc::kAopozice);
  add(sc::kAskupiny);
  add(sc::kAozakArchive);
  add(sc::kAopoziceArchive);
  add(sc::kAotext);
  add(sc::kAotextArchive);
  add(sc::kSkarty);
  add(sc::kSkartyArchive);
  data._add_table(Value("SERVIS\\CISELNIK\\vzk.DBF"));
  add(sc::kFuelCodes);
  add(sc::kTyres);
  add(sc::kTyreSets);
  add(sc::kTyreMovements);
  add(sc::kBookings);
  add("servis\\free\\zakazky");
}

bool veact_020::test_parametru_create() {
  return step([&] {
    auto& ds = host::host().session();
    // The excluded variants: one row each, blanks trimmed, two characters.
    auto& variants = ds.createCursor("cVariantNe", Layout().C("variant", 2));
    for (const auto& entry : host::db::listEntries(cVariantNe))
      if (!entry.empty()) variants.appendValues({Value(std::string(host::db::charPrefix(entry, 2)))});
    variants.goTop();

    // The brand list: whole numbers separated by commas.
    brands_.clear();
    for (const auto& entry : host::db::listEntries(cZnacka)) {
      const bool number = !entry.empty() && entry.size() <= 9 &&
                          std::all_of(entry.begin(), entry.end(), [](unsigned char c) { return std::isdigit(c); });
      if (!number) refuseWith("Nekorektně předán seznam značek \"" + cZnacka + "\" (čísla značek oddělená čárkou)");
      brands_.push_back(std::stoll(entry));
    }
    auto& brandCursor = ds.createCursor("cZnackyVeact", Layout().I("znacka"));
    for (auto b : brands_) brandCursor.appendValues({Value(b)});

    // The main branch: the first in table order.
    iF_id_hlavni = 0;
    auto& firms = ds.area("sysfma_d");
    firms.clearOrder();
    for (firms.goTop(); !firms.eof(); firms.skip())
      if (firms["f_hlavni"].isNumeric() && firms["f_hlavni"].integer() == 1) {
        iF_id_hlavni = firms["f_id"].integer();
        break;
      }
  });
}

// ---- the export ----

std::vector<veact_020::FileKind> veact_020::kinds() {
  return {
      {"Customers", &nZakRec, &cZakFileOut, &veact_020::exp_zakaznik},
      {"Vehicles", &nVozRec, &cVozFileOut, &veact_020::exp_vozidla},
      {"Tires", &nPneuRec, &cPneuFileOut, &veact_020::exp_pneu},
      {"Invoices", &nFakRec, &cFakFileOut, &veact_020::exp_fakt},
      {"Positions", &nFakPolRec, &cFakPolFileOut, &veact_020::exp_fak_pol},
      {"Appointments", &nPlanRec, &cPlanFileOut, &veact_020::exp_planovac},
  };
}

bool veact_020::exportuj_data() {
  const bool ok = step([&] {
    written_.clear();
    for (auto* f : {&cZakFileOut, &cVozFileOut, &cPneuFileOut, &cFakFileOut, &cFakPolFileOut, &cPlanFileOut})
      f->clear();
    selektuj_zakazky();
    selektuj_zakaznik();
    selektuj_vozidla();
    selektuj_pneu();
    selektuj_faktury_new();
    selektuj_planovac();

    auto& ds = host::host().session();
    nZakRec = ds.area("cCustomers").recCount();
    nVozRec = ds.area("cVozid").recCount();
    nPneuRec = ds.area("cPneu").recCount();
    nFakRec = ds.area("cFak").recCount();
    nFakPolRec = ds.area("cFak_pol").recCount();
    nPlanRec = ds.area("cPlan").recCount();
    chooseFileStamp();

    std::string text;
    for (const auto& k : kinds()) {
      if (*k.count > 0) (this->*k.write)();
      text += (text.empty() ? "" : "\r\n") + gettextresult(k.name, *k.count, *k.file);
    }
    cResult = text;
  });
  if (!ok) return false;
  // A last-run file that cannot be written leaves the run complete; the
  // next call of the day finds the export due again.
  zapis_last();
  wslog_priprava(iOper_tvorba, true, Value(cResult));
  zapis_log(1, cResult);
  return true;
}

std::string veact_020::fileName(const char* kind) const {
  return cCSVPath + host::db::trimBoth(cFilePredfix) + "_" + kind + "_" + cFileDtTime + ".csv";
}

void veact_020::chooseFileStamp() {
  // The local time; while a file of one of the six names still waits in the
  // folder, the next second: a file that the collector has not taken yet is
  // never replaced.
  const DateTime now = host::host().clock->now();
  for (int n = 0; n < kStampTries; ++n) {
    const DateTime t = now + n;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.date().year(), t.date().month(), t.date().day(),
                  t.hour(), t.minute(), t.second());
    cFileDtTime = stamp;
    bool free = true;
    for (const auto& k : kinds()) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(fileName(k.name), ec))) {
        free = false;
        break;
      }
    }
    if (free) return;
  }
  host::raise(1102, "Ve složce " + cCSVPath + " čekají soubory VEACT s časem každé sekundy od " +
                        host::ttoc(now) + " po dobu " + std::to_string(kStampTries) +
                        " s; nové soubory nelze pojmenovat, aniž by je přepsaly");
}

std::string veact_020::gettextresult(const std::string& kind, std::int64_t count, const std::string& file) const {
  if (count <= 0) return "OK:  " + kind + "   :  0";
  // The file counts as made when this run's writer completed it: the
  // collector may have taken it from the folder since.
  if (written_.count(file)) return "OK:  " + kind + " \"" + file + "\"   :  " + std::to_string(count);
  return "Err: " + kind + " \"" + file + "\"   :  Nepovedlo se vytvořit soubor";
}

// ---- logs ----

std::string veact_020::logVersion() const {
  if (cVersion_020.empty()) {
    // The module's program file and its version.
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) cVersion_020 = exe.filename().string() + ": " + host::platform::moduleVersion();
  }
  return cVersion_020;
}

std::string veact_020::yearLogFile() const {
  char year[8];
  std::snprintf(year, sizeof year, "%04d", host::host().clock->now().date().year());
  return jobFile(std::string("Log\\LogVeact_") + year + ".txt").string();
}

void veact_020::runLogEntry(int idOper, bool ok, const std::string& text) {
  step(
      [&] {
        // A failure before the parameter test named the log goes into this year's.
        if (cLogFile.empty()) cLogFile = yearLogFile();
        const fs::path file = cLogFile;
        fs::create_directories(file.parent_path());
        const std::string entry = "\r\n" + std::string(ok ? "Ok " : "Err ") + host::ttoc(host::host().clock->now()) +
                                  " " + std::to_string(idOper) + "\r\n" + text + "\r\n";
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << host::cp::utf8ToCp1250(entry);
        out.flush();
        if (!out) throw std::runtime_error("Soubor " + file.string() + " nelze zapsat");
      },
      fw::texts::kConflict);
}

bool veact_020::zapis_log(int result, const std::string& text) {
  return step([&] {
    fw::writeSupportLogRow(fw::SupportLogWriter::Veact,
                           {.result = Value(result), .kind = Value("EX"), .fileName = Value(""), .text = Value(text)},
                           iZalogovano);
  });
}

void veact_020::failureLogged() { zapis_log(0, "Nepodařilo se vytvořit: \r\n" + cErrorMessage); }

}  // namespace reports::veact
