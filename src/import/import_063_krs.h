// import_063_krs: the brand price-list import of brand 63. The import job
// program creates one object per run and calls _copy and then _import:
//
//   importer::import_063_krs job;
//   job._copy();     // Import\063\BH_FR50Cz_Master.txt (installation disk)
//                    //   -> Data\Spojovac\Slozky\Znac_63\Dosle
//   job._import();   // the waiting file -> the price lists of the brand's
//                    //   warehouses, the supersessions, the stock cards
//
// Folders: the import folder and the brand's incoming folder lie under the
// installation disk (goVC.cfn_vcdisk), the archive of imported files is
// 106\dosle under the system root, the support log free\podpory under the
// data root. Each outcome (the copy, each price list, each warehouse's stock
// cards) is a row of the support log; nothing is ever asked or shown.
//
// The brand's warehouses are those of one supplier whose brand is 63 and
// those of several suppliers with a supplier row of brand 63; only their
// price lists are filled (a warehouse's def_cen, or the supplier row's, or
// the default list cen_NN0 of its id). A warehouse whose list cannot be
// named (an id of 100 or more without a list of its own, or a list name that
// is no plain name) is refused with a support-log row and the waiting file
// stays for the next run.
//
// The waiting file is read once per run from its archive copy. A file
// without a readable item record is refused and changes nothing; records
// that cannot be read are named in each list's row and change nothing (their
// items are neither written nor deleted). Each price list is brought in line
// in one transaction, with the supersessions (with the first list of the
// run) and its register row: all of it, or nothing. After each list, as long
// as no list of the run failed, the stock cards of the brand warehouses not
// yet updated follow it by the warehouse's rules (free\upd_karty), each
// warehouse in one transaction. The waiting file is deleted once every list
// was imported; otherwise it waits for the next run.
//
// The exchange-rate coefficient by which the file's retail prices are
// multiplied is the import's setting `kurz` in 106\Import_063\Import_063_cfg.txt
// under the system root ("kurz = 1.0", one "key = value" a line, '#' or ';'
// starting a comment); 1 without the file or the key. A value that is no
// positive number refuses the import.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame/module.h"
#include "host/db/value.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"
#include "host/session/class_registry.h"
#include "import/master_file.h"

namespace importer {

using host::db::Value;

// Folders and names of the import.
inline constexpr const char* kImportFolder = "Import\\063";
inline constexpr const char* kIncomingFolder = "Data\\Spojovac\\Slozky\\Znac_63\\Dosle";
inline constexpr const char* kArchiveFolder = "106\\dosle";
inline constexpr const char* kSettingsFile = "106\\Import_063\\Import_063_cfg.txt";
inline constexpr const char* kListTitle = "Ceník Bryn Halde";
inline constexpr int kBrand = 63;

class import_063_krs : public host::framework::BusinessObject, public frame::ImportJob {
 public:
  import_063_krs();
  ~import_063_krs() override;
  import_063_krs(const import_063_krs&) = delete;
  import_063_krs& operator=(const import_063_krs&) = delete;

  // The entries: 1 success, -1 failure, -2 a host object was missing when
  // the object was made; also left in iResult.
  int _copy() override;
  int _import() override;

  // Appends one support-log row; true when it was written.
  bool zapis_log(const Value& result, const Value& fileName, const Value& text,
                 const std::optional<host::ErrorInfo>& error = std::nullopt, host::db::ObjectPtr object = {},
                 const Value& flags = {});

  // Releases oDataCenik and then oData: the table workspace is as it was.
  void release();

  std::shared_ptr<host::framework::DataObject> oData;
  std::shared_ptr<host::framework::DataObject> oDataCenik;
  // The brand warehouses of the run, keyed by the id as ten characters
  // right-aligned: each a bag of the warehouse's record plus lAktualizovano.
  host::db::CollectionPtr oSklady = host::db::Collection::make();
  // The price lists to import, keyed by name, each once, in the order met.
  host::db::CollectionPtr oCeniky = host::db::Collection::make();
  bool lNahradyImportovany = false;
  int iZalogovano = 0;
  std::string cFileName;

  // The steps, under the names the class carries.
  bool inicializace_objektu();
  bool copy_from_import();
  bool najdi_znackove_sklady_a_ceniky(const Value& brand);
  bool import_ceniky();
  bool open_data_cenik(const std::string& name);
  bool import_cenik(const std::filesystem::path& file, const std::string& name);
  bool upd_cenik_x(const std::string& name, const std::string& title, const std::filesystem::path& source,
                   std::int64_t items);
  bool aktualizuj_skladove_karty();
  bool upd_karty(const Value& warehouse, const Value& brand);

  // The folders of the run (local paths).
  std::filesystem::path importFolder() const;
  std::filesystem::path incomingFolder() const;
  std::filesystem::path archiveFolder() const;

 private:
  struct Prepared;  // the waiting file as every list of the run receives it
  class Rules;      // a warehouse's update rules, compiled

  void startEntry();
  int finishEntry(bool ok);
  bool open_data();
  // Reads the coefficient, archives and reads the waiting file, and prices
  // its items; false, with a row, when the file cannot be imported.
  bool prepare(const std::filesystem::path& waiting);
  double coefficient();
  // The open list brought in line (with the supersessions when asked).
  void importList(bool withSupersessions);
  void importSupersessions();
  void updateCards(std::int64_t warehouse, std::int64_t brand, const Rules& rules, const host::db::Bag* warehouseRecord,
                   std::vector<std::string>& skipped);

  std::unique_ptr<Prepared> prepared_;
  std::vector<std::string> refused_;  // brand warehouses whose list cannot be named, and why
  bool listsFailed_ = false;          // a list of this run failed: no stock-card update after it
  bool fileStays_ = false;            // the waiting file stays for the next run
};

}  // namespace importer
