// veact_020: the VEACT export. Once a day it leaves six CSV files about the
// dealership's customers, vehicles, stored tyres, workshop invoices, invoice
// positions and workshop-planner appointments of the brands 20 and 63 in a
// pick-up folder, from which an outside collector takes them; it sends
// nothing itself. The job program veact_063_automat drives it as
//
//   veact_020 job;
//   if (job._is_scheduled(Value("20,63"))) job._create(Value("20,63"));
//
// in the caller's data session. The work folder is 106\Veact under the
// host's system root:
//   Veact_min.txt          start date (the administrator's); the day before it counts as exported
//   Veact_last.txt         last exported day, written by each complete run
//   Veact_cfg.txt          CSVPATH=, PREDFIX=, NezasilatVarianty= (optional)
//   Log\LogVeact_YYYY.txt  run log of the year
//   CSV\                   the default pick-up folder
//
// A run (on the report-job frame, frame/report_job.h): the parameter test
// (folders, state files, the due rule, the configuration, the six column
// tables), the 24 tables and the cursor cVariantNe, the main branch, and the
// export: the selections (cAllAozak, cCustomers, cVozid, cPneu, cFak and
// cFak_pol, cPlan), the run's time stamp, the files of the kinds that have
// rows, the result text, the last-run file, and the entries of a complete
// run in the operation log, the run log and the support log. A failed run
// writes its failure once into the same three places.
//
// The files are named <prefix>_<Kind>_<yyyymmddhhmmss>.csv. Each is written
// under a hidden temporary name beside it and takes its name only when it is
// complete; a file of that name that still waits in the folder is never
// replaced: the run's time stamp moves on to the next second whose six names
// are all free.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "frame/report_job.h"
#include "host/db/value.h"

namespace host::platform {
class NewFile;
}

namespace reports::veact {

using host::db::Date;
using host::db::DateTime;
using host::db::Value;

// ---- Values and columns -------------------------------------------------------------------------

// The rendering of one value by a format code (the decimal point given):
//   C   text or number: a number's text (0 gives ""), trimmed, backslashes
//       doubled, CR LF as \n, other characters of code 31 or below and
//       double quotes dropped; non-empty in double quotes
//   C1  text, trimmed, bare
//   N   number (a text is read as one, "," and "." its decimal point)
//   N1  as N, but 0 gives ""
//   L   "true" / "false"
//   D   date (of a date-time its date) as YYYY-MM-DD; empty ""
//   T   date-time (a date at midnight) as YYYY-MM-DDThh:mm:ss; empty ""
// Any other code gives "". A value of a kind that the code does not take
// raises host error 9.
std::string value2string(const Value& value, std::string_view code, char point);
// A number without grouping, with the decimals it carries (money its four,
// trailing zeros dropped), a zero before the point below 1.
std::string numberText(const Value& number, char point);

// The field values of the current row of a file's cursor, by name (the
// positions looked up once per name).
class Row {
 public:
  explicit Row(const host::db::WorkArea& cursor) : cursor_(cursor) {}
  const Value& operator[](std::string_view field) const;
  const host::db::WorkArea& cursor() const { return cursor_; }

 private:
  const host::db::WorkArea& cursor_;
  mutable std::vector<std::pair<std::string, std::size_t>> positions_;
};

// An expression over the current row and the writer's per-row values.
using Expression = std::function<Value(const Row&)>;

// One column of a file: its header, its source (a fixed value; or, when
// evaluated, a reference "source.member" to a field of the file's cursor or
// a member of the second source, or an expression) and its format code.
struct Column {
  std::string header;
  std::variant<Value, std::string, Expression> source;
  std::string code;
  bool evaluate = false;
};
using ColumnTable = std::vector<Column>;

// The contact set of a contact person: the newest channel of each kind.
struct Kontakt {
  std::string tel_p, tel_s, mob_p, mob_s, mail_p, mail_s, fax;
  const std::string* member(std::string_view name) const;
};

// The numbers of a tyre size designation ("225/45 R17", "195/65r15 91T",
// "225/45ZR17", "195R15"): section width in mm, aspect ratio in percent and
// rim diameter in inches; 0 for what the text does not give.
struct TyreSize {
  double width = 0, ratio = 0, rim = 0;
};
TyreSize parseTyreSize(std::string_view designation);

// ---- The export -----------------------------------------------------------------------------------

class veact_020 : public frame::ReportJob {
 public:
  veact_020();
  ~veact_020() override;

  // _is_scheduled(tcZnacka): the argument is accepted and not used.
  // _create(tcZnacka): the brand list ("20,63"); runs even when not due.
  int _create(const Value& brand, const Value& from = {}, const Value& to = {}) override;

  // ---- State
  mutable std::string cVersion_020;  // module version text, looked up when first needed
  Date dVeact_min;                // start date
  std::string cLogFile;           // this year's run log
  std::string cCSVPath;           // output folder, with a trailing separator
  std::string cFilePredfix = "XXXX";
  std::string cVariantNe;         // variants whose invoices are not exported
  std::string cZnacka = "20,63";  // brand list of the run
  std::int64_t iF_id_hlavni = 0;  // main branch
  int nFakPlanZpet = 60;          // days before the last exported day of invoices and appointments
  std::string cOddelovac = ";";
  std::string cFileDtTime;        // time stamp of the run's file names
  std::string cResult;            // result text of the last complete run
  std::string cPredfix, cPredfix2, cNameStru;  // while a column table is built
  ColumnTable aZakStru, aVozStru, aPneuStru, aFakStru, aFakPolStru, aPlanStru;
  int nZakStru = 0, nVozStru = 0, nPneuStru = 0, nFakStru = 0, nFakPolStru = 0, nPlanStru = 0;
  std::int64_t nZakRec = 0, nVozRec = 0, nPneuRec = 0, nFakRec = 0, nFakPolRec = 0, nPlanRec = 0;
  std::string cZakFileOut, cVozFileOut, cPneuFileOut, cFakFileOut, cFakPolFileOut, cPlanFileOut;

  // ---- Steps (each traps its own errors; true when it completed)
  bool test_parametru_create();
  bool exportuj_data();
  bool zapis_log(int result, const std::string& text);
  // One line of the result text.
  std::string gettextresult(const std::string& kind, std::int64_t count, const std::string& file) const;

  // ---- Column tables
  void add_stru_tect(const std::string& header, Value fixed, const std::string& code);
  void add_stru_tect(const std::string& header, const std::string& reference, const std::string& code, bool evaluate);
  void add_stru_tect(const std::string& header, Expression expression, const std::string& code);
  void add_stru_zak();
  void add_stru_voz();
  void add_stru_pneu();
  void add_stru_fak();
  void add_stru_fak_pol();
  void add_stru_planovac();

  // ---- Selections (they raise errors; the export step traps them)
  void selektuj_zakazky();
  void selektuj_zakaznik();
  void selektuj_vozidla();
  void selektuj_pneu();
  void selektuj_faktury_new();
  void selektuj_planovac();

  // ---- Writers
  void exp_zakaznik();
  void exp_vozidla();
  void exp_pneu();
  void exp_fakt();
  void exp_fak_pol();
  void exp_planovac();

  // ---- Per-row helpers
  Kontakt get_kontakt(std::int64_t contactId);
  std::string getfuel(const Value& fuel);
  static std::string getprev(const Value& gearbox);
  static int getmodelr(const Value& modelYear);
  static std::string getpayt(const Value& financing);
  // "LS", "LE", "FS", "FE" a date, "LD" the months of a leasing, for the current row.
  static Value getfinanc(const Row& vehicle, const std::string& action);
  std::string value2string(const Value& value, std::string_view code) const;

  // The brand codes of cZnacka.
  const std::vector<std::int64_t>& brands() const { return brands_; }

 protected:
  void registerTables(host::framework::DataObject& data) override;  // open_data_export
  bool readSettings() override;                                    // Veact_cfg.txt and the column tables
  bool secondTest() override { return test_parametru_create(); }
  bool runBody() override { return exportuj_data(); }
  void failureLogged() override;
  std::string logVersion() const override;
  void runLogEntry(int idOper, bool ok, const std::string& text) override;
  // The new file of a writer, under its hidden name until it is complete
  // (tests may put a file of their own in place).
  virtual std::unique_ptr<host::platform::NewFile> createFile(const std::string& path);

 private:
  struct FileKind {
    const char* name;          // "Customers"
    std::int64_t* count;
    std::string* file;
    void (veact_020::*write)();
  };
  std::vector<FileKind> kinds();
  ColumnTable& table(const std::string& name);
  void readConfiguration(const std::string& text);
  void chooseFileStamp();
  std::string yearLogFile() const;
  std::string fileName(const char* kind) const;
  // The whole-text writer: header, then a line per row that `perRow` keeps
  // (it computes the row's values and answers false to skip the row).
  void writeWholeText(const char* kind, std::string& property, const ColumnTable& columns, const char* cursor,
                      const std::function<bool(const Row&)>& perRow);
  // The line writer of the Positions file.
  void writeLines(const char* kind, std::string& property, const ColumnTable& columns, const char* cursor);
  std::string renderLine(const ColumnTable& columns, const Row& row, const std::vector<int>& fields) const;
  std::vector<int> bind(const ColumnTable& columns, const host::db::WorkArea& cursor) const;
  void loadChannels();

  std::vector<std::int64_t> brands_;
  std::set<std::string> written_;                      // files this run's writers completed
  // From cAllAozak: the outlet of each customer's first job order, the
  // vehicles with a job order and the outlet of each job order.
  std::unordered_map<std::int64_t, std::int64_t> customerOutlet_;
  std::set<std::int64_t> vehiclesWithOrders_;
  std::unordered_map<std::string, std::int64_t> orderOutlet_;
  // Contact channels of the customers' main contacts, newest first.
  struct Channel {
    std::int64_t type, flags;
    std::string value;
  };
  std::unordered_map<std::int64_t, std::vector<Channel>> channels_;
  bool channelsLoaded_ = false;
  // Fuel codes: exact masks and wildcard masks, longest first; the field width.
  std::vector<std::pair<std::string, std::string>> fuelExact_, fuelMasks_;
  std::size_t fuelWidth_ = 0;
  std::unordered_map<std::string, std::string> fuelKnown_;
  // Per-row values of the writers.
  Kontakt oKontakt;
  std::string cGender;
  std::int64_t iOutlet = 0;
  bool lPrivacy = false;
  std::string cOrderType;
};

}  // namespace reports::veact
