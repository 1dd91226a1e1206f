// The frame of the import: initialisation, the two entries, the copy step,
// the support-log writer, the brand warehouses and the loop over their price
// lists. One price list is imported in price_list.cpp, the stock cards are
// updated in stock_cards.cpp.
#include "import/import_063_krs.h"

#include <algorithm>
#include <system_error>

#include "host/db/text.h"
#include "host/framework/support_log.h"
#include "host/platform/file_copy.h"
#include "host/platform/winpath.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "import/import_steps.h"

namespace importer {

namespace fs = std::filesystem;
namespace fw = host::framework;
using host::db::Bag;
using host::db::BagPtr;

// ================================================================== helpers

std::string withSeparator(const fs::path& folder) {
  std::string s = folder.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string warehouseKey(std::int64_t id) { return host::db::fn::str(id, 10); }

std::optional<fs::path> findFileIgnoringCase(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    const std::string entry = it->path().filename().string();
    if (!host::platform::equalsIgnoreCase(entry, name) || !it->is_regular_file(kind)) continue;
    if (entry == name) return it->path();  // the name as written wins
    found.push_back(it->path());
  }
  if (found.empty()) return std::nullopt;
  std::sort(found.begin(), found.end());
  return found.front();
}

// ================================================================ the frame

import_063_krs::import_063_krs() : BusinessObject("import_063_krs") { inicializace_objektu(); }

import_063_krs::~import_063_krs() {
  try {
    release();
  } catch (...) {
  }
}

bool import_063_krs::inicializace_objektu() {
  fw::HostChecks checks;
  checks.libraries = {"KRS"};
  checks.goVcMissing = fw::texts::kNoGoVc;
  return initialise(checks);
}

void import_063_krs::release() {
  if (oDataCenik) {
    oDataCenik->release();
    oDataCenik.reset();
  }
  if (oData) {
    oData->release();
    oData.reset();
  }
}

fs::path import_063_krs::importFolder() const { return underFolder(host::host().goVC->cfn_vcdisk(), kImportFolder); }

fs::path import_063_krs::incomingFolder() const {
  return underFolder(host::host().goVC->cfn_vcdisk(), kIncomingFolder);
}

fs::path import_063_krs::archiveFolder() const {
  return underFolder(host::host().goVC->cfn_systemroot(), kArchiveFolder);
}

bool import_063_krs::zapis_log(const Value& result, const Value& fileName, const Value& text,
                               const std::optional<host::ErrorInfo>& error, host::db::ObjectPtr object,
                               const Value& flags) {
  return step([&] {
    fw::writeSupportLogRow(fw::SupportLogWriter::PriceListImport,
                           {.result = result, .fileName = fileName, .text = text, .error = error,
                            .object = std::move(object), .flags = flags},
                           iZalogovano);
  });
}

// The end of an entry: its result, and a failure row when the entry wrote none.
int import_063_krs::finishEntry(bool ok) {
  finishCall(ok);
  if (!ok && iZalogovano == 0) zapis_log(Value(0), Value(""), Value(cErrorMessage), std::nullopt, self());
  return iResult;
}

void import_063_krs::startEntry() {
  iZalogovano = 0;
  // An entry of an object that could not be made keeps the reason.
  if (lInitialized) startCall();
}

// =================================================================== _copy

int import_063_krs::_copy() {
  startEntry();
  bool ok = lInitialized && copy_from_import();
  return finishEntry(ok);
}

bool import_063_krs::copy_from_import() {
  const bool ok = step([&] {
    const fs::path from = importFolder();
    auto delivered = findFileIgnoringCase(from, kMasterFileName);
    if (!delivered) return true;
    cFileName = delivered->filename().string();
    const fs::path to = incomingFolder();
    fs::create_directories(to);
    const Value name(cFileName);
    try {
      host::platform::copyFileReplacing(*delivered, to / cFileName);
      // A waiting file of the same name in other letters is the older delivery.
      std::error_code ec;
      for (auto it = fs::directory_iterator(to, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry != cFileName && host::platform::equalsIgnoreCase(entry, cFileName)) fs::remove(it->path(), ec);
      }
    } catch (const std::exception& e) {
      zapis_log(Value(0), name,
                Value("Konflikt při kopírování souboru " + cFileName + " do složky " + to.string() + host::kCrLf +
                      e.what()),
                std::nullopt, self());
      cFileName.clear();
      return true;
    }
    zapis_log(Value(1), name, Value("OK - soubor " + cFileName + " zkopírován do složky " + withSeparator(to)),
              std::nullopt, self());
    std::error_code ec;
    fs::remove(*delivered, ec);
    if (ec)
      zapis_log(Value(0), name,
                Value("Konflikt při pokusu o zrušení souboru " + cFileName + " ze složky " + withSeparator(from) +
                      host::kCrLf + ec.message()),
                std::nullopt, self());
    cFileName.clear();
    return true;
  });
  if (!ok) {
    cFileName.clear();
    zapis_log(Value(0), Value(""), Value(std::string("Konflikt při pokusu o kopírování číselníků") + host::kCrLf +
                                         cErrorMessage),
              std::nullopt, self());
  }
  return ok;
}

// ================================================================= _import

int import_063_krs::_import() {
  startEntry();
  bool ok = lInitialized;
  if (ok) {
    // The run sees no deleted rows and compares keys by the seek rule.
    SessionSwitches switches(host::host().session());
    ok = open_data() && najdi_znackove_sklady_a_ceniky(Value(kBrand)) && import_ceniky();
    release();
  }
  return finishEntry(ok);
}

bool import_063_krs::open_data() {
  return step([&] {
    if (oData) return true;
    auto data = std::make_shared<frame::data_063>(Value(self()));
    for (const char* table : {host::schema::kSnahrady, host::schema::kSklady, host::schema::kSklad,
                              host::schema::kSkdoda, host::schema::kUpdKarty, host::schema::kCenikX,
                              host::schema::kSkladRs})
      data->_add_table(Value(std::string(table) + ".dbf"));
    const bool opened = data->_open_tables() == 1;
    std::string text = data->cErrorMessage.empty() ? "Nepodařilo se otevřít potřebné datové soubory" : data->cErrorMessage;
    oData = std::move(data);
    if (!opened) {
      cErrorMessage = text;  // a failed opening replaces an earlier message
      refuseWith(text, -1);
    }
    return true;
  });
}

bool import_063_krs::najdi_znackove_sklady_a_ceniky(const Value& brand) {
  return step([&] {
    const std::int64_t code = brand.isNumeric() ? brand.integer() : 0;
    auto& ds = host::host().session();
    auto& warehouses = ds.area("sklady");
    auto& suppliers = ds.area("skdoda");
    warehouses.clearOrder();
    suppliers.clearOrder();
    for (warehouses.goTop(); !warehouses.eof(); warehouses.skip()) {
      const std::int64_t id = warehouses["sklad_id"].integer();
      bool ofBrand = false;
      std::string list;
      if (warehouses["ob_dod"].integer() == 1) {
        ofBrand = warehouses["znacka_id"].integer() == code;
        list = host::db::trimRight(warehouses["def_cen"].text());
      } else {
        for (suppliers.goTop(); !suppliers.eof(); suppliers.skip()) {
          if (suppliers["sklad_id"].integer() != id || suppliers["znacka_id"].integer() != code) continue;
          ofBrand = true;
          list = host::db::trimRight(suppliers["def_cen"].text());
          break;
        }
      }
      if (!ofBrand) continue;
      if (list.empty()) {
        auto standard = host::schema::defaultPriceListName(id);
        if (!standard) {
          refused_.push_back("Sklad " + std::to_string(id) +
                             " nemá vlastní ceník (def_cen) a jeho číslo se do názvu ceníku cen_NN0 nevejde; "
                             "do jeho ceníku se nic nenaimportovalo. Zadejte skladu název ceníku.");
          continue;
        }
        list = *standard;
      } else if (!host::schema::isPriceListName(list)) {
        refused_.push_back("Sklad " + std::to_string(id) + " má ceník \"" + list +
                           "\", což není název tabulky (jen písmena, číslice, _ a -, nejvýše 20 znaků); do jeho "
                           "ceníku se nic nenaimportovalo.");
        continue;
      }
      const std::string key = warehouseKey(id);
      if (oSklady->hasKey(key)) continue;
      BagPtr element = warehouses.scatter();
      element->set("lAktualizovano", false);
      oSklady->add(Value(element), key);
      const std::string listKey = host::db::lowerName(list);
      if (!oCeniky->hasKey(listKey)) oCeniky->add(Value(list), listKey);
    }
    return true;
  });
}

// ============================================================ the list loop

bool import_063_krs::import_ceniky() {
  return step([&] {
    auto waiting = findFileIgnoringCase(incomingFolder(), kMasterFileName);
    if (!waiting) return true;
    for (const auto& why : refused_) {
      setMessage(why);
      zapis_log(Value(0), Value(kLogFileName), Value(why), std::nullopt, self());
      fileStays_ = true;
    }
    if (oCeniky->count() > 0 && !prepare(*waiting)) return false;
    for (std::size_t i = 1; i <= oCeniky->count(); ++i) {
      const std::string name = oCeniky->item(i).text();
      std::string why;
      if (!ownFailure(cErrorMessage, [&] { return open_data_cenik(name); }, why)) {
        cErrorMessage = why;  // a failed opening replaces an earlier message
        fileStays_ = true;
        zapis_log(Value(0), Value(kLogFileName),
                  Value(std::string(kListFailed) + name + host::kCrLf + why), std::nullopt, self());
        continue;
      }
      if (!import_cenik(prepared_->archive, name)) {
        listsFailed_ = true;
        fileStays_ = true;
      }
      if (!listsFailed_) aktualizuj_skladove_karty();
      oDataCenik->release();
      oDataCenik.reset();
    }
    if (!fileStays_) fs::remove(*waiting);
    return true;
  });
}

bool import_063_krs::open_data_cenik(const std::string& name) {
  return step([&] {
    if (oDataCenik) oDataCenik->release();
    oDataCenik = std::make_shared<frame::data_063>(Value(self()));
    oDataCenik->_add_table(Value(host::schema::priceListPath(name) + ".dbf"), Value("cenik"));
    if (oDataCenik->_open_tables() != 1) {
      std::string text = oDataCenik->cErrorMessage.empty() ? "Nepodařilo se otevřít potřebné datové soubory"
                                                           : oDataCenik->cErrorMessage;
      cErrorMessage = text;  // a failed opening replaces an earlier message
      refuseWith(text, -1);
    }
    return true;
  });
}

}  // namespace importer
