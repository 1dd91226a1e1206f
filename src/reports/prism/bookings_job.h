// prism_020_job: the PRISM bookings and consent feed. Once a day it reports
// the workshop-planner bookings made or changed in a period and the contact
// permissions of the brand's customers that changed in it: one XML document
// per branch of the brand, uploaded by SFTP to PRISM's data upload.
//
//   prism_020_job job;                      // prism_063_job_automat
//   if (job._is_scheduled(Value(63))) job._create(Value(63));
//
// The work folder is 106\Prism_job0NN under the host's system root:
//   _min.txt                start date; without it the feed is off
//   _last.txt               last day of the last complete regular run
//   _source.txt             MARKETINGBY{TELEPHONE,SMS,EMAIL,POST}SOURCE=1..7
//   sendvorn_conf.txt       OD= and DO=: the days on which the maker's own
//                           computers send too
//   FConf\sconf.txt         the upload server's address (host or host:port)
//   FConf\uconf.txt         its user name
//   FConf\pconf.txt         its password (line ends are not part of it)
//   Prism_job_sequence_0NN_FFFF.txt   the branch's last document number
//   Prism_0NN.log           local log
//   XML\                    documents waiting to be uploaded
//   XML\Archiv\Success      documents uploaded
//   Davky\Davka.txt         batch request: DAVKA_OD and DAVKA_DO dates
//
// Nothing of the upload is built in: without an address, user or password
// no document leaves, and the log says which file to fill. The server's key
// is checked against the host's known-hosts setting.
//
// A regular run reports from the last run's day (so that what was made on
// that day after the run is reported too) to today; a period given to
// _create or by the batch request leaves _last.txt as it is. Each document
// that holds data goes first into XML\ and leaves it only when the server
// stored it: a document that was not stored (server down, settings missing,
// the send guard) stays there, and every later run uploads the documents
// waiting there, a branch's in the order they were made, before its new one.
//
// Cursors of a run, in the current data session:
//   cVozid_ev   the brand's vehicles (tags v_id, v_vin, v_spz)
//   cObjednav   the bookings reported
//   cGdpr       the consent records reported (the same in every branch's file)
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frame/report_job.h"
#include "host/db/hostfn.h"
#include "host/db/value.h"
#include "host/db/value_text.h"
#include "host/session/class_registry.h"

namespace reports::prism {

using host::db::BagPtr;
using host::db::Date;
using host::db::Value;

class prism_020_job : public frame::ReportJob {
 public:
  prism_020_job();
  ~prism_020_job() override;

  // The run, with deleted rows hidden from it.
  int _create(const Value& brand, const Value& from = {}, const Value& to = {}) override;

  // ---- run state ----
  std::string cVyrobce;    // "Corvel", "Bryn Halde"
  std::string cSystemDir;  // the work folder, with a trailing separator
  bool lExistLastFile = false;
  bool lDavka = false;
  std::string cFileDavka;
  Date dDavka_OD, dDavka_DO;
  std::string cDMSVersion;
  std::int64_t iF_id_hlavni = 0;
  // The branch being written.
  std::int64_t iF_id_zp = 0;
  std::int64_t iSequence = 0;
  int iCountJobs = 0, iCountGdpr = 0;
  // Documents uploaded, and documents not uploaded (they wait in XML\).
  int iCountAll_succes = 0, iCountAll_failed = 0;
  // Source codes of granted marketing permissions.
  int iMarketingByTelephoneSource = 2, iMarketingBySMSSource = 2, iMarketingByEmailSource = 2,
      iMarketingByPostSource = 2;
  // The upload endpoint, from the FConf files only.
  std::string FTP_ADDRESS, FTP_USER, FTP_PASS;
  // The folder on the server.
  std::string cRemoteDirectory = "/";
  // The window of the send guard.
  Date dSend_VornOd, dSend_VornDo;

  // One row per row of the brand settings table.
  struct OutFile {
    std::int64_t fId = 0;
    std::string tempFile;
    std::string finalFile;      // in XML\ (also the name a branch without data would have had)
    std::int64_t sequence = 0;  // as read
    bool hasData = false;
    std::string sequenceFile;
    int jobs = 0;
    int gdpr = 0;
    std::string counts;  // "Jobs = 2 | Gdpr = 5"
    // The dealer number as the file name holds it; the document was written.
    std::string dealer;
    bool written = false;
  };
  std::vector<OutFile> aOutFile;

  // ---- bookings ----
  bool selektuj_plany();
  // A copy of the brand vehicle by id, else by VIN, else by registration
  // (each compared whole); null when none.
  BagPtr get_vuz(std::int64_t lnId, const std::string& lcVin, const std::string& lcSPZ);
  // A copy of the customer record of the vehicle's customer; null when none.
  BagPtr get_zak_vozu(std::int64_t lnV_id);
  struct Kontakt {
    bool llOk = false;
    std::string FirstName, LastName, Titul;
  };
  Kontakt get_kontakt(std::int64_t lnZId, const std::string& lcZkPrijmeni, const std::string& lcZakaznik);

  // ---- consents ----
  bool selektuj_gdpr();
  // Names and address of a contact person.
  struct Kont {
    std::string firstName, lastName, title;
    int legalForm = 0;
    std::string company, street, town, postcode, country;
  };
  // What one contact person permits.
  struct GdprContact {
    bool lPosli = false;
    std::string cMarketingByTelephone = "N", cMarketingBySMS = "N", cMarketingByEmail = "N", cMarketingByPost = "N";
    int iMarketingByTelephoneSource = 0, iMarketingBySMSSource = 0, iMarketingByEmailSource = 0,
        iMarketingByPostSource = 0;
    std::string cUseDetailsForSurvey = "N", cUseDetailsForProfiling = "N";
    std::string cTelephonePrivate, cTelephoneBusiness, cTelephoneMobile, cEmail;
    Date dCollectionDate;
    std::optional<Kont> oKont;
  };
  GdprContact get_obj_gdpr(std::int64_t contactId, std::int64_t customerId);
  void fill_obj_gdpr(const GdprContact& bag, host::db::Bag& record, const std::string& prefix);
  bool get_obj_gdpr_posli(std::int64_t customerId, Date consentDate);

  // ---- the document of the current branch (the last row of aOutFile) ----
  bool export2xml();
  // A value as document text: trimmed, numbers with `decimals` decimals,
  // dates ISO, escaped, control characters dropped. A logical value or an
  // object is refused (-2).
  std::string uni2xml(const Value& value, int decimals = 0);

  // ---- delivery ----
  // The send guard: true inside the window of sendvorn_conf.txt, else false
  // on the maker's own computers.
  bool povolit_odeslani();
  // Uploads one document of the XML folder; a stored one goes into
  // Archiv\Success, one that was not stored stays. False only after an
  // unexpected error.
  bool odesli_soubor_ws(const std::string& fileName, const std::string& content, const std::string& folder,
                        bool& sent, std::string& text);

 protected:
  void registerTables(host::framework::DataObject& data) override;  // open_data_export_job
  bool afterPeriod() override;                                     // overlap, batch request
  bool readSettings() override;                                    // _source, FConf, sendvorn_conf
  bool secondTest() override;                                      // cVozid_ev, test_parametru_create
  bool selections() override { return selektuj_plany() && selektuj_gdpr(); }
  bool skipBranch() override;
  bool branchSteps() override;
  bool runBody() override;
  bool writesLastRun() const override { return false; }  // written by runBody after the delivery
  std::string logVersion() const override { return cDMSVersion; }

 private:
  struct DocumentWriter;
  struct Waiting;

  // Pieces of the document, from the current rows of cGdpr and cObjednav.
  void xml_f_header(DocumentWriter& out);
  void xml_f_gdpr(DocumentWriter& out);
  void xml_f_jobs(DocumentWriter& out);
  void xml_f_end(DocumentWriter& out);
  std::string ex_dej_hodnotu(int element);
  std::string xml_f_gdpr_getname(const std::string& prefix);
  std::string xml_f_gdpr_getperm(const std::string& prefix, bool customer);
  std::string xml_f_gdpr_get_o_r(const std::string& prefix);
  std::string gdprConsentPiece();
  std::string bookingPiece();

  void buildBrandVehicles();
  // The final copy and the sequence file of each branch that has data.
  void fileDocuments();
  // Uploads every document waiting in XML\, a dealer's in the order they
  // were made; the first one of a dealer that is not stored holds back the
  // dealer's later ones.
  void deliverDocuments();
  void deliverDealer(const std::string& dealer, std::vector<Waiting>& waiting);
  std::vector<Waiting> waitingDocuments() const;
  std::string missingEndpoint() const;
  std::string fileNamePrefix() const;  // "BRYNHALDE_"
  void removeTempFiles();

  bool loopBroken_ = false;
  // The latest change of each customer and the customer's vehicles, once
  // worked out in a run.
  std::map<std::int64_t, Date> customerChanged_;  // a document could not be written: nothing of the run leaves
};

// The text of a field value without its surrounding blanks (host/db/value_text.h).
using host::db::trimmedText;

}  // namespace reports::prism
