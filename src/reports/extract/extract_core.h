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
//     branch), and for the delivery deliveryMask, deliveryWord, the senders
//     odesli_soubor_ws / odesli_soubor_ws_sk and logDelivery.
//
// The delivery (_send_ftp, odesli_vsechna_csv), shared by the editions:
// unless the send guard refuses, every file of the outgoing folder that
// matches the edition's mask ("Invoice*.csv" in Czech installations,
// "CLP-*.csv" in Slovak ones) is offered to its receiver, in the order of
// the names: read whole, uploaded by the edition's sender and, when the
// receiver stored it, moved into CSV\Archiv (never over a file there: a
// taken name gets "_2", "_3", ...). Each offered file gets one entry under
// iOper_odeslani; a file that was not sent stays and waits for the next
// delivery, and one more entry says how many files were not sent. A file
// that the receiver stored but that could not be archived waits too, and
// the entry of its next delivery says that the receiver had it already. The
// Czech sender uses the account cSFTP*CZ, the Slovak one the account of the
// brand tag in the file's name ("-Q-" brand 20, "-BH-" brand 63) and
// archives the file as <stem>_<YYYYMMDDhhmmss>_<cVerModulExe>.<ext>. The
// accounts are settings of the extract folder (extract_settings.h); the
// server's key is checked against the host's known-hosts setting. The job's
// lock is held from _create to the end of _send_ftp.
// Everything the builders read is a member: the record context (oZakaznik,
// oVozidlo, oAozak, oProdaneVozy, oAdvisor, oDriver, iZ_id, iV_id, iZk_id,
// tcCzak, yPrumernaSazba), cDealer, cVyrobce, iZnacka, tNow, cXMLPath and the
// record lists oResult, oResultLine and oResultSold of the branch.
//
// Each branch's entry carries its own text: cErrorMessage is set aside when
// a branch starts and the first message of the run is put back when it ends.
//
// While _create runs, its reads (and those of the host's customer cards)
// share one read transaction each, so the run sees one state of the data:
// each customer card, vehicle and contact is read once and every event
// gets a copy of it (or the very card, vehicle, advisor and driver the run
// keeps, when the edition's builders leave them as they find them:
// buildersKeepContext).
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame/module.h"
#include "frame/report_job.h"
#include "host/db/engine.h"
#include "host/db/value.h"
#include "host/session/customer.h"
#include "reports/extract/extract_settings.h"

namespace reports::extract {

using host::db::BagPtr;
using host::db::Date;
using host::db::DateTime;
using host::db::Money;
using host::db::Value;

// ---- Extract records ----------------------------------------------------------

// The name of a record field, which the records share: a name of a
// builder's fixed layout is its literal; any other name is kept once, for
// the life of the program, whichever records carry it.
class FieldName {
 public:
  FieldName() = default;
  explicit FieldName(std::string_view text);
  template <std::size_t N>
  static FieldName fixed(const char (&text)[N]) {
    FieldName n;
    n.text_ = std::string_view(text, N - 1);
    return n;
  }
  std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }
  std::string str() const { return std::string(text_); }
  friend bool operator==(const FieldName& a, std::string_view b) { return a.text_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const FieldName& name);

 private:
  std::string_view text_;
};

// One field of a record: its name as the builder gave it and its value
// rendered by value2string when it was added.
struct ExtractField {
  ExtractField() = default;
  ExtractField(FieldName n, std::string v) : name(n), value(std::move(v)) {}
  // The value as `make` gives it, made in its place.
  template <typename Make>
    requires std::is_invocable_r_v<std::string, Make&>
  ExtractField(FieldName n, Make&& make) : name(n), value(make()) {}
  FieldName name;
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
bool AddField(ExtractRecord& record, FieldName name, const Value& value);
// Appends a text field, as value2string renders a text.
bool AddField(ExtractRecord& record, FieldName name, std::string_view text);
inline bool AddField(ExtractRecord& record, FieldName name, const char* text) {
  return AddField(record, name, std::string_view(text));
}
inline bool AddField(ExtractRecord& record, FieldName name, const std::string& text) {
  return AddField(record, name, std::string_view(text));
}
// The same with a name of the field's own.
inline bool AddField(ExtractRecord& record, std::string_view name, const Value& value) {
  return AddField(record, FieldName(name), value);
}
inline bool AddField(ExtractRecord& record, std::string_view name, std::string_view text) {
  return AddField(record, FieldName(name), text);
}
inline bool AddField(ExtractRecord& record, std::string_view name, const char* text) {
  return AddField(record, FieldName(name), std::string_view(text));
}
inline bool AddField(ExtractRecord& record, std::string_view name, const std::string& text) {
  return AddField(record, FieldName(name), std::string_view(text));
}
// The Czech form of a telephone number: without blanks; nine characters get
// "+420" in front, twelve then get "+".
std::string uprav_telefon(std::string_view phone);
// The Slovak form: the digits alone, leading zeros dropped, then a leading
// "420" or "421" dropped (else the first nine digits kept); nine digits, or
// "" when not exactly nine are left.
std::string uprav_telefon_sk(std::string_view phone);
// A version text as the extract's names carry it: each part between full
// stops trimmed and padded on the left with zeros to four characters, the
// parts joined with "-" ("9.1.0.12" gives "0009-0001-0000-0012"); "" for "".
std::string versionGroups(std::string_view version);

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

  // ---- Settings of the extract folder (extract_settings.h), read by the
  // parameter test
  std::string cSFTPAdressCZ, cSFTPUserCZ, cSFTPPwdCZ;
  std::string cSFTPAdressSK, cSFTPUserSK20, cSFTPPwdSK20, cSFTPUserSK63, cSFTPPwdSK63;
  std::string cDealerSK, cNoEmailSK;
  // The folders on the receivers' servers.
  std::string cRemoteDirectoryCZ = "Uploads";
  std::string cRemoteDirectorySK = "/asa/import/bulk";
  // The files of the last delivery: stored by the receiver, and offered but
  // not stored (they wait in the outgoing folder).
  int iCountSent = 0, iCountNotSent = 0;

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
  // The ISO code of a country code of the host's country list (csstat_f);
  // "" when the list has none, also after an error.
  std::string urci_stat(std::string_view country);

  // The invoice number of the job order being processed: uct_objekt and adoklad.
  std::string invoiceNumber() const;
  // The gross price of the sold car being processed.
  Money saleGross() const;

  // ---- The mandatory-field check of the Slovak records
  enum class Mandatory { Accepted, Rejected, Failed };
  // Checks a record against incExtractSK: the first field in record order
  // that is marked "M" and is empty, else (when no telephone field holds a
  // value) "JAKÝKOLI TELEFON", rejects it with one line appended to
  // FailedRecords_0NN.TXT of the extract folder (in the host's code page):
  //   <tNow>     <agenda, 12>z_id: <z_id,, 15>VIN: <v_vin as stored,, 20>nevyplněn údaj: <field><rejectLineEnd()>
  // Failed: an error stopped the check (the table, the reject file); its
  // text is in cErrorMessage and the record is neither accepted nor rejected.
  Mandatory mandatoryCheck(const ExtractRecord& record, std::string_view agenda);
  // True when the record is accepted.
  bool check_mandatory(const ExtractRecord& record, std::string_view agenda) {
    return mandatoryCheck(record, agenda) == Mandatory::Accepted;
  }

  // ---- Delivery
  // One file: shows the wait text, uploads it and archives it when stored.
  // `tlOKSend` and `tcTextResult` say whether it was stored and, when not,
  // why. False after an unexpected error (its text in cErrorMessage) and,
  // for a Slovak file, for a name without brand tag.
  virtual bool odesli_soubor_ws(const std::string& tcJmenoXML, const std::string& tcObsahXML,
                                const std::string& tcPathXML, bool& tlOKSend, std::string& tcTextResult);
  virtual bool odesli_soubor_ws_sk(const std::string& tcJmenoXML, const std::string& tcObsahXML,
                                   const std::string& tcPathXML, bool& tlOKSend, std::string& tcTextResult);
  // The settings as read from the extract folder.
  const ExtractSettings& settings() const { return settings_; }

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
  // The read mark of the working header table taken before the window's
  // job orders were read from it (none when no mark vouches for them).
  const std::optional<host::db::DataSession::ReadMark>& headersMark() const { return headersMark_; }

  // ---- The frame's steps
  void registerTables(host::framework::DataObject& data) override;
  bool secondTest() override { return test_parametru_create(); }
  bool selections() override { return selektuj_zakazky() && selektuj_prodane_vozy(); }
  bool runBody() override;
  bool skipBranch() override;
  void branchStarted() override;
  bool branchSteps() override;
  void branchFinished(bool ok) override;

  // Whether the record builders and everything they call leave the vehicle,
  // the advisor and the driver of an event as they find them and change its
  // card only through cardToChange(): then each event is handed the
  // vehicle, advisor, driver and card that the run prepared instead of
  // copies of them.
  virtual bool buildersKeepContext() const { return false; }
  // The card of the event, to be changed: the event's own copy of it from
  // the first change on when it was handed the run's card.
  host::CustomerCard& cardToChange();
  // A table that an edition opens after the showroom documents.
  virtual void registerShowroomExtras(host::framework::DataObject&) {}
  // The steps of a branch after its selection: its job orders, its sold
  // cars, the used cars (Czech installations) and the files.
  virtual bool branchEvents();
  // The entries of a branch once its outcome is known: by default one
  // entry, branchSuccessText() or the branch's own failure text.
  virtual void logBranchOutcome(bool ok, const std::string& failureText);
  virtual std::string branchSuccessText() const = 0;
  // The settings of the extract folder (the parameter test).
  bool readSettings() override;
  bool keepsLockAfterCreate() const override { return true; }

  // ---- Delivery
  // The delivery loop of _send_ftp (see the top of this file).
  virtual bool odesli_vsechna_csv();
  // The waiting files that the edition sends, and the word of its entries.
  virtual std::string deliveryMask() const;
  virtual std::string deliveryWord() const { return "CSV"; }
  // The entry of one offered file.
  virtual void logDelivery(const std::string& fileName, bool sent, const std::string& text);
  // The wait text of a file being sent; it goes when the answer is released.
  std::shared_ptr<void> showSending(const std::string& fileName);
  // Uploads a file and, when the receiver stored it, moves it from `folder`
  // into folder/Archiv under `archiveName` (its own name when empty). False
  // after an unexpected error: the file then counts as not sent and stays.
  // A file that the receiver stored but that could not be archived waits to
  // be sent again; a note beside it (.<name>.odeslano, the times it was
  // stored) makes the text of its next delivery say that the receiver had
  // it already, whether it is then sent (`text` holds just that) or not.
  static std::filesystem::path storedNote(const std::string& folder, const std::string& fileName);
  bool uploadAndArchive(const SftpEndpoint& to, const std::string& fileName, const std::string& content,
                        const std::string& folder, const std::string& archiveName, bool& sent, std::string& text);
  // Sends a file with an account (as uploadAndArchive); with a problem of
  // the account nothing is tried and the problem is the text.
  bool sendToAccount(const std::string& address, const std::string& user, const std::string& password,
                     const std::string& remoteDirectory, const std::string& problem, const std::string& fileName,
                     const std::string& content, const std::string& folder, const std::string& archiveName,
                     bool& sent, std::string& text);
  // The brand whose Slovak account a file goes with: 20 for "-Q-" in its
  // name (in any case), else 63 for "-BH-"; 0 when it carries neither tag.
  static int slovakAccountBrand(const std::string& fileName);
  // Why an account cannot be used: the settings among `named` that are
  // empty, with the settings file (or the file's own problem); "" when
  // each has a value.
  std::string accountProblem(std::initializer_list<std::pair<std::string_view, const std::string*>> named) const;
  // <stem>_<tNow as YYYYMMDDhhmmss>_<cVerModulExe>.<ext>
  std::string stampedArchiveName(const std::string& fileName) const;
  // The brand's module version as cVerModulExe holds it.
  std::string moduleVersionText() const;
  // The version information of a brand's module file ("" when it has none).
  static std::string brandModuleVersion(int brand);
  // The run's time stamp tNow as the file names carry it: YYYYMMDDhhmmss.
  std::string runStamp() const;
  // The brand tag of the Slovak file names: "Q" (20), "BH" (63).
  std::string brandTag() const;
  // The national edition is Slovak (goVC.iNarodSpec 2).
  static bool slovakInstallation();
  // cDealerSK as the Slovak file names carry it (only characters a file name
  // may hold); refuses, naming the setting, when nothing is left.
  std::string slovakDealerForFileName() { return settingForFileName(cDealerSK, "cDealerSK"); }
  // A setting of the extract folder as a file name carries it (only the
  // characters a file name may hold); refuses, naming the setting `key`,
  // when nothing is left.
  std::string settingForFileName(const std::string& value, const char* key);

  // ---- The Slovak records of 50 named fields, which the editions share.
  // Where the editions' records differ:
  struct SlovakRecordRules {
    Value consentBrand{20};          // znac_id of the consent query; null: none is passed
    std::string privateCompanyName;  // COMPANY NAME of a customer of legal form 10 or below
    std::string suppression;         // when not empty, what the four suppression fields say
  };
  virtual SlovakRecordRules slovakRecordRules() const { return {}; }
  // The Slovak record of the event being prepared (a job order when
  // `service`, else a sold car) into oResult or oResultSold: a customer
  // without any telephone gives none, nor (after its consent query) does a
  // job order of another type than service or warranty; a record that the
  // mandatory check rejects costs a reject line. False when the record
  // failed (the consent query, a field, the check itself).
  bool slovakRecord(bool service);
  // What a reject line carries after the missing field's name; "" by default.
  virtual std::string rejectLineEnd() { return {}; }
  // Writes records as a pipe-separated UTF-8 file of the outgoing folder: a
  // header line of the first record's field names, one line per record,
  // CR LF between lines and none after the last (a "|" inside a value is
  // written as "/"). Nothing without records. A file of the same name still
  // waiting (of an earlier branch or run) keeps its records: the new ones
  // follow them, under its header line.
  void writePipeFile(const std::string& name, const RecordList& records);

  // Files that the branch wrote into the outgoing folder: a branch that
  // fails leaves none of them there; a file that waited before the branch
  // (given with its content then) gets that content back.
  void noteBranchFile(const std::string& fullPath, std::optional<std::string> before = std::nullopt) {
    branchFiles_.push_back({fullPath, std::move(before)});
  }

  // Members of the customer card as the builders read them ("" / 0 when missing).
  std::string customerText(std::string_view member) const;
  std::int64_t customerNumber(std::string_view member) const;
  // The whole number of a member of a row bag (0 when missing or not a number).
  static std::int64_t integerOf(const BagPtr& row, std::string_view member);
  static Value valueOf(const BagPtr& row, std::string_view member);
  std::string userName(std::int64_t userId) const;
  // home_phone, work_phone, mobile_phone, email1 and email2 of the customer
  // card from the channels of its current contact.
  void fillContactChannels();

 private:
  // The customer card of a customer id: the conflict of the preparation
  // when the host answers no object.
  std::shared_ptr<host::CustomerCard> customerCard(std::int64_t customerId, const char* what);
  // The card of a customer id (a copy of the one the run read before), or
  // null. For the first event of the customer the run's card itself, which
  // the run keeps no more (prepareEvent keeps the card it makes of it).
  std::shared_ptr<host::CustomerCard> knownCard(std::int64_t customerId, bool forEvent = false);
  // Reads the cards of the customers (z_id) of a cursor's events at once
  // for the run's lookups.
  void readCardsAhead(const char* cursor);
  // Reads the vehicles (v_id) of a cursor's events at once, each as
  // readVehicle gives it.
  void readVehiclesAhead(const char* cursor);
  // Reads the customers (z_id) of the contacts that a cursor's events may
  // take as their drivers (k_id, the vehicle's v_ko_id, the customer's main
  // contact) at once, each as contactOwner finds it; after readCardsAhead
  // and readVehiclesAhead.
  void readContactsAhead(const char* cursor);
  void prepareCustomer(std::int64_t customerId, const char* what);
  // Customer (with the contact channels of its main contact) and vehicle
  // of an event.
  void prepareEvent(std::int64_t customerId, std::int64_t vehicleId, const std::string& what);
  void prepareVehicle(std::int64_t vehicleId);
  void readVehicle(std::int64_t vehicleId);
  // The customer (z_id) of a contact id; nullopt when there is no such contact.
  std::optional<Value> contactOwner(std::int64_t contactId);
  // The advisor of a user id and the driver of a contact id of the event's
  // customer, looked up once per run (the read* functions look them up).
  void prepareAdvisor(std::int64_t userId);
  void prepareDriver(std::int64_t contactId);
  void readAdvisor(std::int64_t userId);
  void readDriver(std::int64_t contactId);
  void typicalRate(const std::string& variant);
  // The branch's job orders of cAozakVse into cAozak (selektuj_provozovnu):
  // invoiced after `after` up to `to` and, by branch, founded by a user of
  // the branch (the main branch: also of no branch or not a listed user).
  void branchOrders(bool byBranch, bool main, const Value& branch, Date after, Date to);
  bool findUsedCarFolder();
  // One entry that names the job orders of the run that no branch takes.
  void logUnroutedJobOrders();

  // The rows of incExtractSK: the key of a field and its mark.
  const std::vector<std::pair<std::string, std::string>>& mandatoryFields();
  void appendRejectLine(std::string_view agenda, const std::string& field);

  ExtractEdition edition_;
  std::string runMessage_;  // the run's first message while a branch runs
  struct BranchFile {
    std::string path;
    std::optional<std::string> before;
  };
  std::vector<BranchFile> branchFiles_;
  ExtractSettings settings_;
  std::optional<std::vector<std::pair<std::string, std::string>>> mandatoryFields_;
  std::size_t mandatoryWidth_ = 0;
  bool oneProcessed_ = false;
  bool cardShared_ = false;  // oZakaznik is the card the run keeps for the customer
  std::string usedCarFolder_;
  std::optional<host::db::DataSession::ReadMark> headersMark_;
  // What the run has looked up once (customer cards, vehicles, contacts by
  // id): kept while _create runs, whose reads see one state of the data.
  struct RunLookups;
  std::unique_ptr<RunLookups> lookups_;
};

}  // namespace reports::extract
