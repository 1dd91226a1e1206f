// prism_020: the PRISM dealer data extract. For each branch of the brand it
// reports the job orders invoiced in a period to PRISM central as DMSextract
// documents, submitted by HTTPS and filed into archive folders by the outcome.
//
//   prism_020 job;                          // the scheduled run of brand 63
//   if (job._is_scheduled(Value(63))) job._create(Value(63));
//
//   prism_020 resend;                       // the period dialog
//   resend._create(Value(63), Value(from), Value(to));
//   ... resend.iResult, cErrorMessage, iCountAll_succes, iCountAll_failed ...
//
// A run is a scheduled run (from the day after the last complete run up to
// today, one document per job order), a resend (the period given, one
// document per ISO week) or a batch run (the period of Davky\Davka.txt, one
// document per calendar year); a batch request wins over the given period.
//
// The work folder is 106\Prism_0NN under the host's system root:
//   Prism_0NN_min.txt             start date (written by the installation)
//   Prism_0NN_last.txt            last day of the last complete scheduled run
//   Prism_0NN_FFFF.txt            day of the branch's last successful scheduled run
//   Prism_sequence_0NN_FFFF.txt   the branch's last document sequence number
//   Prism_0NN.log                 local log
//   Prism_0NN_cfg.txt             the connection to PRISM central (PrismCentralSettings)
//   XML\                          documents built; those not sent stay here
//   XML\Archiv\Success|Failed|StockOnly
//   Davky\Davka.txt               batch request; Davky\Archiv its copies per branch
//
// The selection leaves the cursors of reports/prism/cursors.h in the current
// data session, for the run, the branch and the document.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/report_job.h"
#include "host/db/deleted_rows.h"
#include "host/db/sql.h"
#include "host/session/class_registry.h"
#include "reports/prism/central.h"
#include "reports/prism/document_builder.h"

namespace reports::prism {

using host::db::Date;
using host::db::Value;

using host::db::DeletedRowsHidden;

class prism_020 : public frame::ReportJob, public DmsExtractState {
 public:
  prism_020();
  ~prism_020() override;

  // The run: the frame's entry with deleted rows hidden from the run (a
  // deleted job order, position or settings row is not reported).
  int _create(const Value& brand, const Value& from = {}, const Value& to = {}) override;

  // The batch request.
  std::string cFileDavka;         // Davky\Davka.txt
  std::string cFileDavkaContent;  // its whole content
  Date dDavka;                    // its date of last modification
  std::string cDavka_cas;         // its time of last modification, "HH_MM_SS"
  Date dDavka_OD, dDavka_DO;      // the period it asks for
  std::string cFileDavkaDone;     // the current branch's archive copy of it

  // Job orders reported and failed (failed year documents in a batch run);
  // read by the period dialog.
  int iCountAll_succes = 0;
  int iCountAll_failed = 0;

  // The connection to PRISM central, read by the parameter test.
  PrismCentralSettings oCentral;

  // The document builder; it lives as long as the run.
  DmsExtractBuilder oBuilder{*this, *this};

  // Value helpers the builder uses.
  std::string value2string(const Value& value) const { return reports::prism::value2string(value); }
  std::string uprav_telefon(const Value& phone) const;

  // ---- Selection (run once, then per branch) ----
  bool selektuj_zakazky();
  bool selektuj_provozovnu();

  // ---- Export modes of one branch ----
  bool export2xml();             // one document per job order
  bool export2xml_po_tydnech();  // one per ISO week of the invoice date
  bool export2xml_davka();       // one per calendar year
  // One document each; false with the failure text in `text`.
  bool export2xml_zakazka(const std::string& czak, std::string& text);
  bool export2xml_zakazka_tyden(const std::string& week, std::string& text);
  bool export2xml_zakazky_davka(int year, std::string& text);
  // Removes "<Transactions/>" and "<RepairOrders/>" from a document.
  bool export2xml_uprava_xml(const std::string& fileName, const std::string& folder);
  // Submits one document and files it by the answer: accepted into
  // Archiv\Success, answered otherwise into Archiv\Failed, not delivered it
  // stays. False only after a trapped error.
  bool odesli_soubor_ws(const std::string& fileName, const std::string& folder, bool& accepted,
                        std::string& text);
  bool presun_prazdne_do_archivu();

 protected:
  // The steps of the run frame.
  void registerTables(host::framework::DataObject& data) override;  // open_data_export_order
  bool afterPeriod() override;                                     // the batch request
  bool readSettings() override;                                    // Prism_0NN_cfg.txt
  bool secondTest() override;                                      // test_parametru_create
  bool selections() override { return selektuj_zakazky(); }
  bool skipBranch() override;
  bool branchSteps() override;
  bool runBody() override;
  bool writesLastRun() const override { return !lResend && !lDavka; }
  // Log entries carry cDMSVersion (empty before the second parameter test).
  std::string logVersion() const override { return cDMSVersion; }

  // The builder stores the branch's sequence number through this. The file
  // is written ahead, once per branch as a rule: before the first document
  // of an export mode it receives the highest number that the mode's
  // documents may take, so that a run that breaks off leaves it at or above
  // the number of every document written; after the mode it receives the
  // number the last document took when that is lower.
  void zapis_sequence() override;

  // One document of the job orders in cAozak, written without its empty
  // sections when it holds an invoice. Tests may put a builder of their own
  // in place; the export strips the file that such a builder writes.
  virtual bool buildDocument() {
    builtWithoutEmptySections_ = true;
    return oBuilder.buildDocument(true);
  }

  // The branch's state files.
  bool nacti_sekvenci();
  bool zapis_stav_provozovny();

 private:
  // The common per-document step, after `fillDocument` has put the
  // document's job orders into cAozak.
  bool exportDocument(const std::function<void()>& fillDocument, std::string& text);
  bool exportMode(const std::function<bool()>& body);
  std::string conflictText(std::exception_ptr error);
  std::string sequenceFile(std::int64_t fId) const;
  // The export mode's documents to come: the sequence numbers they may take.
  void sequenceAhead(std::int64_t documents) { sequenceLimit_ = iSequence + documents; }
  void storeSequence(std::int64_t number);
  // After the mode: the file receives the number the last document took.
  void settleSequence();

  // What became of the documents of one mode call that carry job orders:
  // built, accepted, refused (answered without acceptance) and not sent (no
  // answer, no usable connection settings). A document that was not sent
  // fails its branch: the period is written and sent again in new documents.
  struct Submissions {
    int written = 0, accepted = 0, refused = 0, notSent = 0;
  };
  // The mode's closing entry when documents were not sent; false then.
  bool submissionsComplete();

  bool lSendAllowed_ = false;           // the send guard, once per mode call
  bool builtWithoutEmptySections_ = false;  // the document's builder left its empty sections out
  std::vector<std::string> emptyDocs_;  // documents without an invoice
  Submissions submissions_;
  Delivery lastDelivery_ = Delivery::NotSent;  // of the last odesli_soubor_ws
  std::optional<std::int64_t> sequenceStored_;  // what the branch's sequence file holds, once written
  std::int64_t sequenceLimit_ = 0;              // the highest number the mode's documents may take
};

// The week key of the per-week mode: the calendar year of the date and its
// ISO 8601 week number without a leading zero, padded to 6 characters.
std::string weekKey(Date d);

}  // namespace reports::prism
