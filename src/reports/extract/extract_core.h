// The core of the brand data extract `extract_020`: what every edition of it
// shares. One object serves one run; the host (or the job program
// extract_063_automat) drives it as
//
//   job._is_scheduled(Value(63));        // due? (the parameter test, once per object)
//   job._create(Value(63));              // the run: every branch that is not exported up to yesterday
//   job._send_ftp();                     // the delivery of the waiting files
//
// The run, on the report-job frame (frame/report_job.h):
//   _create: the parameter test; open_data_export_order (the sixteen tables);
//   test_parametru_create (cVyrobce, the cursors cUzivatele and
//   ccZnackoveSklady); selektuj_zakazky (cAozakVse: the brand's job orders
//   invoiced in the run window, by the vehicle's brand or maker text);
//   selektuj_prodane_vozy (cSkl_id, cw_edIds, cw_Res: new cars sold, each on
//   its newest "FA"/"FD" document); then per row of the brand settings table
//   not exported up to yesterday: the frame's firm record and dealer number,
//   selektuj_provozovnu (cAozak, ccProdaneVozy), zpracuj_zakazky,
//   zpracuj_prodane_vozy, zpracuj_used_cars (Czech installations, once per
//   run), exportuj_vysledky_do_csv, the branch's last-run file and its entry.
//
// The run window reaches from the day after the brand's last exported day
// dLast up to yesterday (the date of tNow less one); a branch takes its job
// orders from the day after its own last-run date on.
//
// How an edition plugs in. It derives from ExtractCore (or from the base
// edition extract_020, whose Czech builders it may keep), gives its
// ExtractEdition (library, operation ids, extra work folders), and overrides:
//   - the record builders vytvor_vetu_pro_export, ..._car_sold, ..._used_car
//     and the file step exportuj_vysledky_do_csv (all pure here);
//   - where it differs: the steps of a branch (zpracuj_zakazky,
//     zpracuj_prodane_vozy, branchEvents), the preparations
//     test_parametru_export_order / _car_sold (call these and then adjust
//     the record context), urci_title, selektuj_prodane_vozy (call it, then
//     join more columns onto cw_Res), registerShowroomExtras (a table after
//     evdokl), branchSuccessText and logBranchOutcome (the entries of a
//     branch), and odesli_vsechna_csv (the delivery; none here).
// Everything the builders read is a member: the record context (oZakaznik,
// oVozidlo, oAozak, oProdaneVozy, oAdvisor, oDriver, iZ_id, iV_id, iZk_id,
// tcCzak, yPrumernaSazba), cDealer, cVyrobce, iZnacka, tNow, cXMLPath and the
// record lists oResult, oResultLine and oResultSold of the branch.
//
// Each branch's entry carries its own text: cErrorMessage is set aside when
// a branch starts and the first message of the run is put back when it ends.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/module.h"
#include "frame/report_job.h"
#include "host/db/value.h"
#include "host/session/customer.h"

namespace reports::extract {

using host::db::BagPtr;
using host::db::Date;
using host::db::DateTime;
using host::db::Money;
using host::db::Value;

// ---- Extract records ----------------------------------------------------------

// One field of a record: its name as the builder gave it and its value
// rendered by value2string when it was added.
struct ExtractField {
  std::string name;
  std::string value;
};
// The fields in the order they were added (a name may occur twice).
using ExtractRecord = std::vector<ExtractField>;
using RecordList = std::vector<ExtractRecord>;

// A value as the records carry it: text trimmed and without characters of
// code 31 or below; numbers with the fewest decimals (0 to 4) at which they
// are exact, else 5, a "." and no grouping, never cut; money with 2
// decimals; logical ".t." / ".f."; dates DD/MM/YYYY; date-times
// YYYY-MM-DDThh:mm:ss; an empty date, null and anything else "".
std::string value2string(const Value& value);
// Appends a field rendered by value2string.
bool AddField(ExtractRecord& record, std::string_view name, const Value& value);
// The Czech form of a telephone number: without blanks; nine characters get
// "+420" in front, twelve then get "+".
std::string uprav_telefon(std::string_view phone);

// ---- Editions -------------------------------------------------------------------

struct ExtractEdition {
  std::string library;                     // the class library, as the job program names it
  int create20 = 2001, send20 = 2002;      // operation ids per brand
  int create63 = 6301, send63 = 6302;
  std::vector<std::string> extraFolders;   // work folders besides CSV and CSV\Archiv
  bool sendTakesBrand = false;             // _send_ftp(63) of the Slovak text edition
};

// The mandatory-field table that the module carries: field (the name of a
// record field) and mandatory ("M" a field that must not be empty).
inline constexpr const char* kMandatoryFieldsPath = "C:\\VORN\\SUPPORT\\_063\\data\\incextractsk.dbf";
inline constexpr const char* kMandatoryFieldsAlias = "incExtractSK";
// Makes the table known to the engine; safe to call again.
void registerMandatoryFields();

class ExtractCore : public frame::ReportJob, public frame::SendsFiles {
 public:
  ~ExtractCore() override;

  // The run, with deleted rows hidden from it.
  int _create(const Value& brand, const Value& from = {}, const Value& to = {}) override;
  // The delivery entry: the parameter test and odesli_vsechna_csv; a failure
  // writes one entry under iOper_odeslani. 1, or the failure's code.
  int _send_ftp(const Value& brand = {}) override;

  // ---- Run state
  std::string cVyrobce;          // "Corvel" (20), "Bryn Halde" (63)
  std::string cXMLFileName;      // the file last named by the file step
  std::string cVerModulExe;      // the module's version (the delivery sets it)
  bool lBazarProveden = false;   // the used-car step has run in this run
  bool lProvozovnyDohromady = false;  // branches taken together (nothing sets it)
  std::string cLocation;         // the dealer location of the records (nothing sets it)

  // ---- Record lists of the branch being processed
  RecordList oResult;      // event records
  RecordList oResultLine;  // Czech invoice lines
  RecordList oResultSold;  // Slovak sale records

  // ---- Record context of the event being prepared
  std::shared_ptr<host::CustomerCard> oZakaznik;  // with home_phone, work_phone, mobile_phone, email1, email2
  BagPtr oVozidlo;       // the vehicle's row (blank when not found) with poc_pm
  BagPtr oAozak;         // the job order's row of cAozak
  BagPtr oProdaneVozy;   // the sold car's row of ccProdaneVozy
  BagPtr oAdvisor;       // code, name
  BagPtr oDriver;        // name, address
  std::int64_t iZ_id = 0, iV_id = 0, iZk_id = 0;
  std::string tcCzak;    // the job order being processed
  std::map<std::string, Money> oPrumerneSazby;  // typical hourly rate per variant, for the run
  Money yPrumernaSazba;  // the typical rate of the current job order's variant

  // ---- Steps (each traps its own errors; true when it completed)
  bool open_data_export_order() { return open_data(); }
  bool test_parametru_create();
  bool selektuj_zakazky();
  virtual bool selektuj_prodane_vozy();
  bool selektuj_provozovnu();
  virtual bool zpracuj_zakazky();
  virtual bool zpracuj_prodane_vozy();
  bool zpracuj_used_cars();
  virtual bool test_parametru_export_order();
  virtual bool test_parametru_export_car_sold();
  bool test_parametru_export_used_car();

  // ---- Record builders and the file step of the edition
  virtual bool vytvor_vetu_pro_export() = 0;
  virtual bool vytvor_vetu_pro_export_car_sold() = 0;
  virtual bool vytvor_vetu_pro_export_used_car() = 0;  // on the current row of ArchAuta
  virtual bool exportuj_vysledky_do_csv() = 0;

  // ---- Code functions (they trap their own errors and answer a fallback)
  Value urci_eventtype();                 // 4, 2, 0, 1 or ""
  std::string urci_orderdescription();
  virtual std::string urci_title();
  std::string urci_gender();              // "Female" / "Male"
  Value urci_ownershipcycle();            // a number, or "" on failure
  std::string urci_partmanufacturer(const host::db::Bag& element);

  // Opens a table of the used-car data folder in a free work area (0) or
  // the one given; true when a table stands there afterwards. An error
  // reaches the caller.
  bool otevrisoubor(std::string_view table, int area, std::string_view alias);
  // The used-car data folder (with a trailing backslash) found by the last
  // used-car step; "" when the installation has none.
  const std::string& usedCarFolder() const { return usedCarFolder_; }

 protected:
  explicit ExtractCore(ExtractEdition edition);
  const ExtractEdition& edition() const { return edition_; }

  // ---- The frame's steps
  void registerTables(host::framework::DataObject& data) override;
  bool secondTest() override { return test_parametru_create(); }
  bool selections() override { return selektuj_zakazky() && selektuj_prodane_vozy(); }
  bool runBody() override;
  bool skipBranch() override;
  void branchStarted() override;
  bool branchSteps() override;
  void branchFinished(bool ok) override;

  // A table that an edition opens after the showroom documents.
  virtual void registerShowroomExtras(host::framework::DataObject&) {}
  // The steps of a branch after its selection: its job orders, its sold
  // cars, the used cars (Czech installations) and the files.
  virtual bool branchEvents();
  // The entries of a branch once its outcome is known: by default one
  // entry, branchSuccessText() or the branch's own failure text.
  virtual void logBranchOutcome(bool ok, const std::string& failureText);
  virtual std::string branchSuccessText() const = 0;
  // The delivery of the waiting files; nothing to deliver here.
  virtual bool odesli_vsechna_csv() { return true; }
  // Files that the branch wrote into the outgoing folder: a branch that
  // fails leaves none of them there.
  void noteBranchFile(const std::string& fullPath) { branchFiles_.push_back(fullPath); }

  // Members of the customer card as the builders read them ("" / 0 when missing).
  std::string customerText(std::string_view member) const;
  std::int64_t customerNumber(std::string_view member) const;
  // The whole number of a member of a row bag (0 when missing or not a number).
  static std::int64_t integerOf(const BagPtr& row, std::string_view member);
  static Value valueOf(const BagPtr& row, std::string_view member);
  std::string userName(std::int64_t userId) const;

 private:
  // The customer card of a customer id: the conflict of the preparation
  // when the host answers no object.
  std::shared_ptr<host::CustomerCard> customerCard(std::int64_t customerId, const char* what);
  void prepareCustomer(std::int64_t customerId, const char* what);
  // Customer (with the contact channels of its main contact) and vehicle
  // of an event.
  void prepareEvent(std::int64_t customerId, std::int64_t vehicleId, const std::string& what);
  void prepareVehicle(std::int64_t vehicleId);
  void prepareAdvisor(std::int64_t userId);
  void prepareDriver(std::int64_t contactId);
  void typicalRate(const std::string& variant);
  bool findUsedCarFolder();
  // One entry that names the job orders of the run that no branch takes.
  void logUnroutedJobOrders();

  ExtractEdition edition_;
  std::string runMessage_;  // the run's first message while a branch runs
  std::vector<std::string> branchFiles_;
  bool oneProcessed_ = false;
  std::string usedCarFolder_;
};

}  // namespace reports::extract
