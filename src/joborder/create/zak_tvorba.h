// Job-order creation `zak_tvorba` (library zak_000): creates workshop job
// orders from a variant, an orderer and (where the variant needs one) a
// vehicle, and commits or discards them.
//
//   auto t = std::make_shared<joborder::zak_tvorba>();   // opens its tables (flag bit 0: later)
//   t->lVybratSlevu = true;                              // offer the discount chooser after the commit
//   if (t->vytvorit(db::Value("SP"), db::Value(1001), db::Value(6001)) == 1) {
//     std::string czak = t->oParametry->get("czak").text();
//     ... further job orders (derived ones with czakr) before one commit ...
//     if (t->ulozit(db::Value(true)) != 1) ... t->cErrorMessage ...
//   }
//   // or a parameter object with header fields and text_zakazky, icv, kat_kod, czakr, atypr:
//   t->vytvorit(db::Value(params));
//
// vytvorit checks its input, fills the header from the caller's values and
// from the variant, the customer card, the vehicle card, the session and the
// server clock, numbers it from the variant's series, inserts the header with
// its default group, links a derived job order into its parent's slot, and
// prepares its time-attendance row and journal row. Nothing of it is stored:
// the header, the parent's slot, the group, the texts and the exchange row
// wait in the buffers of the caller's data session (the header table in
// table buffering, so that moving between rows stores nothing) until ulozit
// commits every job order created since the last commit in one transaction
// with the numbers drawn, or revert discards them. A suitable discount found
// while creating is applied inside that transaction, after the header is
// committed. The internal vehicle number of one installation is stored at
// once and taken back by revert.
//
// Results (iResult): 1 success; 2 to 35 a refusal of a step with its text;
// -2 a discount or a commit without a numbering object; -n an error number n
// with the "Konflikt:" text, recorded with the host's error handler.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "discount/engine/zak_slevy.h"
#include "host/db/db.h"
#include "host/framework/class_lib.h"
#include "host/framework/data_object.h"
#include "host/session/errors.h"
#include "host/session/numbering.h"
#include "host/session/table_reader.h"

namespace joborder {

namespace db = host::db;

inline constexpr const char* kCreationClass = "zak_tvorba";
// Bit 0 of the constructor's flag word: the tables are opened later.
inline constexpr int kDoNotOpenTables = 1;

class zak_tvorba : public db::Object {
 public:
  // tiFlags: the flag word; anything that is not a number counts as 0.
  explicit zak_tvorba(const db::Value& tiFlags = {});
  ~zak_tvorba() override;
  zak_tvorba(const zak_tvorba&) = delete;
  zak_tvorba& operator=(const zak_tvorba&) = delete;
  std::string className() const override { return kCreationClass; }

  // ---- Entries.
  // teVarianta: the variant (text of 2), or the parameter object (a property
  // bag; the other arguments are ignored then). Returns iResult.
  int vytvorit(const db::Value& teVarianta, const db::Value& tiZ_id = {}, const db::Value& tiV_id = {});
  // True: commits every job order created since the last commit; false:
  // revert(). Returns iResult.
  int ulozit(const db::Value& tlUlozit);
  // Discards what is pending (outside a transaction), the internal vehicle
  // numbers stored for the discarded job orders and the numbering object.
  void revert();
  // Opens the tables when they are not open yet; returns iResult.
  int start();

  // ---- The XML file of the installation with the account "Q7".
  // Builds the file of the job order just created; it is written under a
  // temporary name and becomes Z_<czak>.xml when ulozit has committed. True
  // when the document was written; errors go to the host's error handler.
  bool _xml_zakazka_q7();
  // A number's whole part, truncated toward zero, in decimal digits.
  static std::string strxmlint(const db::Value& number);
  // A date as YYYY-MM-DD.
  static std::string dtoxml(const db::Value& date);

  // ---- State.
  int iResult = 0;
  std::string cErrorMessage;
  std::optional<host::ErrorInfo> oError;  // the caught error of the last failure
  db::BagPtr oParametry;                 // parameter object of the last call
  db::BagPtr oVzk;                       // variant record of the last call
  db::BagPtr oZakaznik;                  // customer card of the orderer
  db::BagPtr oZakaznikF;                 // customer card of the end customer
  db::BagPtr oVozidlo;                   // vehicle card, or a bag with v_id 0
  db::BagPtr oAozak;                     // copy of the inserted header
  std::shared_ptr<host::DocumentNumbering> oCislovac;  // numbering object of the last numbering
  db::CollectionPtr oCreated = db::Collection::make();
  std::shared_ptr<discount::zak_slevy> oZak_slevy;
  std::shared_ptr<host::framework::krs_class_lib> oCL;
  std::shared_ptr<host::framework::com_data> oCloseDF;
  bool lDataOtevrena = false;
  int iFlags = 0;
  int iBufferModeAozak = 0, iBufferModeAskupiny = 0, iBufferModeAotext = 0, iBufferModeSystzak = 0,
      iBufferModeTpro_zak = 0;
  bool lSlevaOK = false;         // the search found entitlements
  bool lSmlouva = false;         // a discount was applied
  bool lDatVybratSlevu = false;  // entitlements and none suitable: the chooser is due
  bool lVybratSlevu = false;     // set by the host: offer the chooser after the commit
  bool lDotazNaOL = false;       // set by the host: handed to the end-customer determination
  int iGenXmlQ7 = 1;

 private:
  // A job order created since the last commit.
  struct Created {
    std::string czak;
    std::int64_t aozakId = 0;
    std::string avar;
    db::Value zId, vId;           // as the search was asked
    db::BagPtr customer, vehicle; // the cards it was asked with
    std::int64_t source = 0;      // the suitable entitlement, 0 none
  };
  // An internal vehicle number stored at once: its row and what it held.
  struct IcvRow {
    std::int64_t recno = 0;
    std::optional<db::Value> before;  // none: the row was inserted
  };
  // The search the engine holds the entitlements of: the variant, the
  // orderer and the vehicle (empty for none) by id, with the cards creation
  // read of them, which the engine takes instead of reading them again.
  struct SearchKey {
    std::string avar;
    db::Value zId, vId;
    db::BagPtr customer, vehicle;
    bool operator==(const SearchKey& o) const { return avar == o.avar && zId == o.zId && vId == o.vId; }
  };

  // Steps: each answers true, or false after its refusal or error.
  bool _test_parametru(const db::Value& teVarianta, const db::Value& tiZ_id, const db::Value& tiV_id);
  bool _otevreni_tabulek();
  bool __nastaveni_bufferingu();
  bool _test_varianty();
  bool _test_zakaznika();
  bool _test_vozidla();
  bool _test_naroku_na_slevu_2();
  bool _test_vyplneni_strediska();
  bool _naplneni_objektu_zakazky();
  bool _zapis_zakazky();
  bool _test_vychozi_skupiny_zakazek();
  bool _zapis_textu_zakazky();
  bool _uplatneni_smlouvy_2();
  bool _zapis_icv();
  bool _test_rodicovske_zakazky();
  bool _timepro();
  bool _gen_xml_q7();
  bool _zapis_logu();
  // ulozit's parts.
  bool commitTable(const char* alias, int code);
  bool saveNumbers();
  bool applyDiscounts();
  bool search(const SearchKey& key);
  void vybrat_a_uplatnit_smlouvu();
  void discardIcvRows();
  // The XML files of the job orders not yet committed: placed under their
  // names after the commit, removed when they are discarded.
  void placeXmlFiles();
  void discardXmlFiles();

  // The trap of a step: a refusal keeps the code and text it set; any other
  // error becomes the call's outcome (settled by vytvorit and ulozit).
  template <typename Body>
  bool krok(Body&& body, std::source_location where = std::source_location::current());
  [[noreturn]] void odmitnout(int code, const std::string& text);
  // A refusal after an error that is recorded (codes 3, 17, 21, 26): the
  // text with the error line, the error kept and recorded.
  [[noreturn]] void odmitnoutSChybou(int code, const std::string& text, const host::ErrorInfo& e);
  void __zapis_do_chybovniku(const host::ErrorInfo& e);
  // An error of the call (not a refusal) becomes its outcome: iResult minus
  // its number, the "Konflikt:" text, oError, recorded.
  void settleError();
  static std::string __napln_oerror(const host::ErrorInfo& e);
  void reset();
  void restoreBuffering();

  db::DataSession& ds() const;
  db::ObjectPtr self() { return db::ObjectPtr(db::ObjectPtr(), this); }

  std::optional<host::ErrorInfo> error_;  // an error of this call, not a refusal
  std::vector<Created> created_;         // since the last commit
  std::vector<IcvRow> icvRows_;          // stored for job orders not yet committed
  struct XmlFile {
    std::string written, name;  // the temporary file and the file it becomes
  };
  std::vector<XmlFile> xmlFiles_;        // of job orders not yet committed
  std::vector<std::string> opened_;      // aliases this object opened
  std::optional<SearchKey> searched_;    // whose entitlements the engine holds
  std::int64_t suitable_ = 0;            // the suitable entitlement of this call
  db::Value searchedVehicle_;            // the vehicle of this call's search, empty for none
  std::optional<Created> lastCommitted_; // the last job order of the last commit (the chooser's)
  std::int64_t newAozakId_ = 0;          // the id of the header this call inserted
  // The session's readers (customer cards, VAT rates) keep their tables open
  // while the object lives, as its own tables stay open.
  host::ReaderHold readers_;
};

}  // namespace joborder
