// The DMSextract document builder of the PRISM dealer data extract, and the
// element table that gives the document its shape.
//
// prism_020 owns one builder for its whole run and asks it for one document
// at a time:
//
//   class prism_020 : public frame::ReportJob, public reports::prism::DmsExtractState {
//     ...
//     reports::prism::DmsExtractBuilder oBuilder{*this, *this};
//     void zapis_sequence() override;   // the branch's Prism_sequence_0NN_FFFF.txt := iSequence
//   };
//
//   // open_data_export_order: the element table is carried in the program
//   reports::prism::registerElementTable();
//   oData->_add_table(reports::prism::kElementTablePath, reports::prism::kElementTableAlias);
//
//   // per document (export modes): cAozak holds the document's job orders
//   iCountLns = 0;
//   if (!oBuilder.buildDocument()) fail(cErrorMessage);   // cXMLFileFullPath is set all the same
//   ... cXMLFileFullPath, iCountLns ...
//
// What the builder reads, all by name in the current data session:
//   tables  ipe (the element table), aotext and _aotext (in their CZAK order),
//           askupiny, vozid_ev;
//   cursors those of reports/prism/cursors.h but cAozakVse (cAozak writable:
//           the builder stores InvoiceType; cSeznamPrism and cPrismSouhlasy
//           only while lSouhlasy is true).
// A cursor is read by its key column (czak_skut, czak, sklad_id, var, p_id,
// z_id, zk_id) through a tag of the same name when it has one, else by a
// scan, in the cursor's current order either way.
//
// From the report-job frame it reads iZnacka, cDealer and tNow, and records
// failures in cErrorMessage (the first message stays) through oZapisError;
// from goVC cWorksID, iNarodSpec, iez_primyprodej, oFirma and the customer
// card (Zakaznik_Karta).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/engine.h"
#include "host/db/value.h"
#include "host/framework/xml_builder.h"
#include "host/platform/file_name.h"

namespace frame {
class ReportJob;
}
namespace host {
class CustomerCard;
}

namespace reports::prism {

namespace db = host::db;

class DmsExtractSteps;

// ---- The element table incPrism_elements ---------------------------------

// Where the program carries it: an absolute path (the engine opens it
// read-only from the program, never from the disk), alias and tag.
inline constexpr const char* kElementTablePath = "C:\\VORN\\SUPPORT\\_063\\data\\incprism_elements.dbf";
inline constexpr const char* kElementTableAlias = "ipe";
inline constexpr const char* kElementTableTag = "E_ID";  // on e_id

// One row: e_id, parent, e_name, e_type ("ELEMENT" / "ATTRIBUTE"), format
// ("STRUCTURE", "MULTIPLE" or the kind of a value row) and mandatory ("M").
struct ElementRow {
  std::int64_t id = 0;
  std::int64_t parent = 0;
  std::string name;
  std::string type;
  std::string format;
  std::string mandatory;
};

db::Layout elementTableLayout();
// The rows the program carries, in ascending id.
const std::vector<ElementRow>& elementTableRows();
// Makes the table known to the engine; safe to call again.
void registerElementTable();

// ---- Value helpers of the run frame ----------------------------------------

// prism_020.value2string: a value as the documents write it. Text without
// surrounding blanks and without characters below 32; numbers with the
// fewest decimals (0..4) at which they are exact, else 5, a point, no
// grouping; logical true/false; dates YYYY-MM-DD, date-times
// YYYY-MM-DDTHH:MM:SS, empty ones ""; anything else "".
std::string value2string(const db::Value& value);
// prism_020.uprav_telefon: the number without any blank.
std::string uprav_telefon(std::string_view phone);

// The dealer number as it may stand in a file name (only the file name is
// cleaned; the document carries the dealer number as the brand gave it).
using host::platform::fileNameSafe;

// A document's text without its empty sections "<Transactions/>" and
// "<RepairOrders/>", as the export sends a document that holds an invoice;
// `removed` tells whether there was one.
std::string withoutEmptySections(std::string_view xml, bool* removed = nullptr);

// ---- Run state -------------------------------------------------------------

// The members of prism_020 that the builder reads and writes besides those
// of the report-job frame. prism_020 derives from it (so the members keep
// their names on the report object) and sets them as the run goes.
class DmsExtractState {
 public:
  virtual ~DmsExtractState() = default;

  // Set by the run frame, read by the builder.
  std::string cSystemDir;              // the brand's work folder Prism_0NN, without a trailing separator
  std::string cDMSVersion;             // file version of the brand's module
  bool lDavka = false;                 // a batch request is served: no stock section
  bool lNeposilatStavySkladu = false;  // this document carries no stock (export modes)
  bool lSouhlasy = false;              // the consent cursors exist (selection)
  // The branch's last used document sequence number: read by the run frame
  // from the branch's sequence file; each document built advances it by 1
  // and has zapis_sequence() store it.
  std::int64_t iSequence = 0;
  int iCountLns = 0;           // Invoice elements of the document (reset by the export modes)
  int iRepairOrdersCount = 0;  // job orders with a priced position since the branch started (reset per branch)

  // Set by the builder.
  std::string cXMLFileFullPath;  // full path of the document last built (host path form)

 protected:
  friend class DmsExtractSteps;
  // Writes iSequence into the branch's sequence file. Called once per
  // document, after its name is given and iSequence advanced; an exception
  // fails the document (the file keeps its name, iSequence stays advanced).
  virtual void zapis_sequence() = 0;
};

// ---- The builder -------------------------------------------------------------

class DmsExtractBuilder {
 public:
  DmsExtractBuilder(frame::ReportJob& job, DmsExtractState& state);
  ~DmsExtractBuilder();
  DmsExtractBuilder(const DmsExtractBuilder&) = delete;
  DmsExtractBuilder& operator=(const DmsExtractBuilder&) = delete;

  // ex_zpracuj_radek(.NULL., 1): one DMSextract document of the job orders
  // in cAozak, written as UTF-8 into cSystemDir\XML\<dealer>_<yyyymmdd>_<hhmmss>_<seq>.XML
  // (the dealer number as fileNameSafe gives it).
  // Adds 1 to iCountLns per Invoice written; on success iSequence has grown
  // by 1 and is stored. The file is written also after a failure (then
  // without a name of its own unless the failure came after naming);
  // cXMLFileFullPath is the builder's file name either way. False on failure,
  // with the first message of the run in cErrorMessage (a rule that fails,
  // such as a job order without subtotals, stores none). With
  // emptySectionsOut a document that was built and holds an invoice
  // (iCountLns above 0) is written withoutEmptySections.
  bool buildDocument(bool emptySectionsOut = false);

  // While a run is open the builder keeps the element table as it read it
  // and each customer card it loaded, from one document to the next;
  // closing the run forgets them. prism_020 opens one around each run;
  // outside a run every document reads them afresh.
  void openRun();
  void closeRun();

  // The formatted value of an element id as the document carries it; null
  // on failure. The bookings and consent feed writes ids 2 to 7 (root
  // attributes) and 10 to 13 (Site) with these values.
  std::optional<std::string> valueOf(std::int64_t id);

  // Parts of the walk under their names on prism_020 (each traps its own
  // errors; null or false on failure).
  std::optional<std::string> ex_dej_typ_faktury(std::string_view aliasAozak);
  std::optional<std::string> ex_dej_text_zakazky(std::string_view czak);
  std::optional<std::string> ex_operace_je_hlavni(std::string_view aliasAopozice);
  // Fills a record for the current rows: "OCUSTOMER", "OVEHICLE",
  // "OVEHICLEUSER", "OVEHICLEOWNER", "OINVOICESUMMARY" with misc the job-order
  // cursor's alias; "OLABOURRECORD" with misc a bag of cAliasAopozice and
  // cAliasAozak. Another name does nothing and succeeds.
  bool ex_napln_objekt(std::string_view name, const db::Value& misc);

  // The builder's state; it lives as long as the report object. The invoice
  // summary and the labour record depend on the branch (its subtotals and
  // category classes) and are made afresh for each document.
  std::string cInvoiceType;        // invoice type of the job order being written
  std::string cCzakHlavniPozice;   // job order of the service line last marked main in this document
  db::BagPtr oCustomer, oVehicle, oVehicleUser, oVehicleOwner, oInvoiceSummary, oLabourRecord;

 private:
  friend class DmsExtractSteps;
  struct Walk;
  struct RunData;
  frame::ReportJob& job_;
  DmsExtractState& state_;
  std::unique_ptr<Walk> walk_;     // the document under construction
  std::unique_ptr<RunData> run_;  // while a run is open
};

}  // namespace reports::prism
