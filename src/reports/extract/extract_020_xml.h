// extract_020 of the library extract_020_xml: the XML edition of the brand
// data extract. No job program creates it; the host creates it through the
// class factory by class and library and drives it like the base edition:
//
//   job._is_scheduled(Value(63));  job._create(Value(63));  job._send_ftp();
//
// It runs, selects and prepares every event as the base edition does, and
// differs in this:
//   - a seventeenth table, the showroom cars' items vybavy_a, after evdokl;
//     each sold car carries sleva_1 and sleva_2, the sums of its discount
//     items (d_typ "S"), null when it has none;
//   - the contact of a record (iZk_id) is the job order's contact k_id, or the
//     sold car's zk_id, when that is a contact of the event's own customer,
//     else the customer's main contact; the customer card presents that
//     contact (names, sex, channels); oAdvisor also carries uzi_id;
//   - the title of a company (legal form 20 or 40) is "Spoločnosť";
//   - per branch, one XML transaction document per invoiced service or
//     warranty job order ("INVOICE") and per sold new car ("VEHICLE") in
//     the outgoing folder CSV, named
//       CLP-<Q|BH>-AFTERSALES-<cDealerSK>-<YYYYMMDD>-<SSSSSmmm>.xml
//       CLP-<Q|BH>-SALES-<cDealerSK>-<YYYYMMDD>-<SSSSSmmm>.xml
//     by the computer's clock (seconds since midnight and milliseconds);
//     a document never replaces another: while the name is taken the time
//     part moves on by a millisecond;
//   - a record whose preparation or document fails gets a failure entry and
//     no document, and the branch goes on; the used cars of a Czech
//     installation are counted in the first branch and written nowhere;
//   - every entry also goes to the local log 106\Extract_0NN\Extract_0NN.log
//     (three lines: "--- <time> ------------------------------", "*** OK ***"
//     or "!!! konflikt !!!", the text), whether or not the operation log is
//     there;
//   - sending: in a Slovak installation the documents CLP-*.xml go to the
//     Slovak receiver's folder /asa/import and into the archive, and the
//     entries of the delivery say "XML"; elsewhere the base's mask
//     "Invoice*.csv" holds, so the documents stay;
//   - the settings file of the extract folder also names cSupportPhone and
//     cSupportMail; without cDealerSK, which every document's name carries,
//     a branch writes nothing and waits for it.
//
// The documents' elements and values are those of the schema kept with the
// tests (testdata/transaction.xsd).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/framework/xml_builder.h"
#include "host/session/class_registry.h"
#include "reports/extract/extract_020.h"

namespace reports::extract::xml {

class extract_020 : public reports::extract::extract_020 {
 public:
  extract_020();
  ~extract_020() override;

  // The builder of the document being filled; a document that failed leaves
  // its builder here until the next one (nothing is written for it).
  std::shared_ptr<host::framework::com_tvorba_xml> oXml;

  // Settings of the edition in the extract folder's settings file, beside
  // the base's (cDealerSK in every file name, cNoEmailSK for a customer
  // without e-mail): the support telephone and e-mail address written into
  // every document.
  std::string cSupportPhone, cSupportMail;

  // The document of the current job order / sold car. True when written or
  // skipped by rule; false with the failure's text in `tcErrroMessage`
  // (empty after a failed consent query).
  bool exportuj_vysledky_do_xml(std::string& tcErrroMessage);
  bool exportuj_vysledky_do_xml_car_sold(std::string& tcErrroMessage);

  // One entry of the local log; false after a trapped error.
  bool wslog_2_file(int idOper, bool ok, const Value& text);
  // The local log first, then the operation log as in the base.
  bool wslog_priprava(int idOper, bool ok, const Value& text) override;

  // The record steps of a branch.
  bool zpracuj_zakazky() override;
  bool zpracuj_prodane_vozy() override;
  bool selektuj_prodane_vozy() override;
  bool test_parametru_export_order() override;
  bool test_parametru_export_car_sold() override;
  std::string urci_title() override;

 protected:
  bool readSettings() override;
  void registerShowroomExtras(host::framework::DataObject& data) override;
  bool branchEvents() override;
  std::string branchSuccessText() const override;
  // Slovak installations send the documents ("CLP-*.xml"), the others
  // whatever the base sends; the entries say "XML".
  std::string deliveryMask() const override;
  std::string deliveryWord() const override { return "XML"; }

 private:
  struct Permissions;
  // The writer of both documents.
  bool writeDocument(bool sale, std::string& failure);
  // The document in oXml; false with a text of its own in `failure`.
  bool buildDocument(bool sale, const Permissions& permissions, std::string& failure);
  bool operationLines(const host::framework::XmlElementPtr& item, std::string& failure);
  // Writes the document of oXml and gives it its name in the outgoing
  // folder: the full path.
  std::string placeDocument(const char* kind);
  // Runs one preparation and one writer per record of a branch's cursor,
  // with a failure entry for each record that fails.
  bool eachRecord(const char* cursor, bool (extract_020::*prepare)(), bool (extract_020::*write)(std::string&));
  // Sets the record's contact (k_id of the job order, zk_id of the car) and
  // the advisor's id.
  void chooseContact(std::int64_t contactId);
  void advisorId(std::int64_t userId);
};

}  // namespace reports::extract::xml
