// extract_020 of the library extract_020: the base edition of the brand data
// extract. Outside the Slovak national edition it reports each event of a
// branch (an invoiced job order, a sold new car, a sold used car) as one
// event record of 60 fields and each invoice line of a job order as one
// line record of 16 fields, and writes a branch's records into the outgoing
// folder 106\Extract_0NN\CSV as two files in the host's code page
// (Windows-1250), each value followed by ";", lines joined by CR LF, no
// header line, no line end after the last line:
//
//   InvoiceHeader_<dealer>_<YYYYMMDDhhmmss>.csv   the event records (oResult)
//   InvoiceLine_<dealer>_<YYYYMMDDhhmmss>.csv     the invoice lines (oResultLine)
//
// <dealer> is the branch's dealer number as a file name may hold it, padded
// on the left with "0" to five characters; the stamp is the run's tNow. A
// second branch of the run with the same dealer number writes its files
// with "_2" (then "_3", ...) before ".csv", never over the first branch's.
//
// Under the Slovak national edition (goVC.iNarodSpec 2; the job program
// creates the Slovak text edition there, so this path serves callers that
// create this class in a Slovak installation) the builders and the file
// step hand over to vytvor_vetu_pro_export_sk, vytvor_vetu_pro_export_car_sold_sk
// and result2csv_sk: service and warranty job orders and new-car sales of
// telephone customers become records of 50 named fields, each checked
// against incExtractSK (a rejected record costs one line of
// Extract_0NN\FailedRecords_0NN.TXT), written as two UTF-8 files without
// byte-order mark, a header line of the field names, values separated by
// "|" (a "|" inside a value is written as "/", which keeps the columns of
// its line), lines joined by CR LF, none after the last line:
//
//   CLP-<Q|BH>-AFTERSALES-<cDealerSK>.csv   the service records (oResult)
//   CLP-<Q|BH>-SALES-<cDealerSK>.csv        the sale records (oResultSold)
//
// A file is written only when it gets records. The names carry neither
// branch nor date: a file of that name still waiting for the delivery (of
// an earlier branch or run) keeps its records, and the new ones follow them
// under its header line. cDealerSK is a setting of the extract folder
// (extract_settings.h); without it a Slovak branch fails with a text that
// names it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/session/class_registry.h"
#include "reports/extract/extract_core.h"

namespace joborder {
class zak_operace_info;
}

namespace reports::extract {

class extract_020 : public ExtractCore {
 public:
  extract_020();
  ~extract_020() override;

  // ---- Czech event records (the gates first; a skipped event is no failure)
  bool vytvor_vetu_pro_export() override;
  bool vytvor_vetu_pro_export_car_sold() override;
  bool vytvor_vetu_pro_export_used_car() override;
  // The invoice lines of the job order being processed, from its operation
  // info; true also when it has none.
  bool zpracuj_operace();

  // The branch's job orders, with the tables of the operation info kept open
  // for them.
  bool zpracuj_zakazky() override;

  // ---- Files of the branch
  bool exportuj_vysledky_do_csv() override;
  bool result2csv();       // the header file
  bool result2csv_line();  // the line file

  // ---- The Slovak records and files of this edition (true also when an
  // event gives no record or its record is rejected)
  virtual bool vytvor_vetu_pro_export_sk();
  virtual bool vytvor_vetu_pro_export_car_sold_sk();
  virtual bool result2csv_sk();

  // The amount text of the Czech records: the host's currency code followed
  // by the amount rounded to two decimals with the session's decimal point,
  // the whole amount however wide.
  std::string amountText(Money amount) const;
  // The same with the currency code given.
  std::string amountText(Money amount, std::string_view currency) const;
  // The amount text appended to `out`.
  static void appendAmount(std::string& out, Money amount, std::string_view currency);
  // Appends a field of the amount text, as AddField renders it.
  static void addAmount(ExtractRecord& record, FieldName name, Money amount, std::string_view currency);
  // The dealer number as the file names carry it ("" when no character of
  // it may stand in a file name).
  std::string dealerForFileName() const;

 protected:
  explicit extract_020(ExtractEdition edition);
  std::string branchSuccessText() const override;
  bool branchEvents() override;
  // This class's own builders only read the vehicle, the advisor and the
  // driver and change the card through cardToChange; a class derived from
  // it may do otherwise.
  bool buildersKeepContext() const override;
  // The operation info of a job order: the class of the common executable,
  // or in development mode of its library file.
  static std::shared_ptr<joborder::zak_operace_info> operationInfo();
  // Runs a step with the operation info's tables open in the run's data
  // session, so that each job order's operation info uses them as they
  // stand; they are closed again after it.
  bool withInfoTables(const std::function<bool()>& body);

 private:
  enum class Kind { Service, NewCar, UsedCar };
  // Gates 2 to 4 of the three builders: false when the event gives no record.
  bool passesGates();
  // The 60 fields of an event record.
  void eventRecord(ExtractRecord& record, Kind kind);
  bool writeFile(const std::string& name, const RecordList& records);
  // The file names of the branch (the suffix that keeps them apart from
  // the files of an earlier branch of the run).
  std::string fileName(const char* prefix) const;
  bool chooseFileNames();

  std::string fileSuffix_;
  std::size_t eventBytes_ = 0;  // of the values of the last event record
  const FieldLayout* eventLayout_ = nullptr;  // the names of the first event record
  // The dealer code of the event records: cDealer trimmed, in Czech
  // installations padded on the left with "0" to five characters; made
  // again when cDealer or the national edition changes.
  const std::string& dealerCode();
  struct {
    std::string from;
    bool padded = false;
    std::string code;
  } dealerCode_;
  struct Readers;
  std::unique_ptr<Readers> readers_;
  std::shared_ptr<joborder::zak_operace_info> runInfo_;  // while withInfoTables runs
};

}  // namespace reports::extract
