// The state of the discount engine zak_slevy and the entitlement rules that
// its search runs. The engine (discount/engine/zak_slevy.h) derives from
// this class and adds its entries; the rules are methods of the state, so
// that the engine, the brand plug-ins and the dialogs reach them by the same
// names on the same object.
//
// What a search step receives and leaves: it reads the search state (cVar,
// cCzak, cKodMod, the markers, cS_kod, dS_plat, iS_id, iZnacka_id,
// iCisloKarty, oZakaznik, oVozidlo, oZakazka, oVzk, the switches) and the
// tables of the engine's set, open in the caller's data session; it adds at
// most one entitlement of its own source to oSlevy_Narok, after those there;
// it answers true when it ran to its end (also having found nothing) and
// false after a refusal or a trapped error, which leaves the first message in
// cErrorMessage. Only the contract step changes iResult (bits 1, 2, 3, 16) and
// the working objects oSmlouva, oSlevM, oSlevMsyst and oSlevP.
//
// Every step traps its own errors: a refusal (user error 2071) after a failed
// check is written nowhere; any other error is recorded by the error writer
// and becomes the text of message KRS30669, two CR LF and the writer's text,
// unless a message is already set.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "discount/rules/types.h"
#include "host/db/db.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"
#include "host/framework/vozy.h"

namespace discount {

// The heading of an error trapped in the engine's steps.
inline constexpr const char* kConflictHeading = "KRS30669";

// The alias of each table of the engine's set (the file names).
namespace alias {
inline constexpr const char* kTfSmlouvy = "tf_smlouvy";
inline constexpr const char* kTfSlevp = "tf_slevp";
inline constexpr const char* kTfSlevm = "tf_slevm";
inline constexpr const char* kTfPrace = "tf_prace";
inline constexpr const char* kTfStariVozu = "tf_stari_vozu";
inline constexpr const char* kTsSmlouvy = "ts_smlouvy";
inline constexpr const char* kTsSlevp = "ts_slevp";
inline constexpr const char* kTsSlevm = "ts_slevm";
inline constexpr const char* kAozak = "aozak";
inline constexpr const char* kVzk = "vzk";
inline constexpr const char* kVozidEv = "vozid_ev";
inline constexpr const char* kKarta = "karta";
inline constexpr const char* kKartaStariVozu = "karta_stari_vozu";
inline constexpr const char* kKartaDelkaClenstvi = "karta_delka_clenstvi";
}  // namespace alias

class EngineState : public host::framework::BusinessObject {
 public:
  explicit EngineState(std::string className);
  ~EngineState() override;

  // ---- Framework.
  std::shared_ptr<host::framework::O_VOZY> oVozy;       // the vehicle module
  std::shared_ptr<host::framework::DataObject> oData;  // the main table set, while an entry holds it

  // ---- Search input and job-order context.
  std::string cVar;                  // variant (dzk_id + tzk_id) of the last search
  std::string cCzak = "        ";    // job-order number of the last search, blank for a variant
  std::string cVarVse;               // "…" padded to the width of t_var: every variant
  std::string cKodModVse;            // "…" padded to the width of m_kodmod: every model
  std::string cKodMod;               // the vehicle's model padded to that width, else cKodModVse
  std::string cS_kod;                // contract code padded to the width of s_kod
  db::Date dS_plat = db::Date::ymd(1000, 1, 1);  // last day of that contract
  std::int64_t iS_id = 0;            // contract of the preview; 0: by cS_kod
  bool lSmlouvaNaVozidlo = false;    // cS_kod came from the vehicle
  std::int64_t iZnacka_id = 0;       // brand of the job order
  std::int64_t iCisloKarty = 0;      // loyalty card asked for, 0 every card of the customer
  db::BagPtr oVzk;                   // variant record (vzk row) of cVar
  db::BagPtr oZakazka;               // header (aozak row) of the job order in work
  db::BagPtr oZakaznik;              // customer object of the last search
  db::BagPtr oVozidlo;               // vehicle object of the last search, or null

  // ---- Table presence.
  bool lStariVozu = false;     // tf_stari_vozu exists
  bool lKartaClenstvi = false; // both loyalty threshold tables exist
  bool lSmlStariVozu = false;  // tf_slevm and tf_slevp have a numeric mes_od

  // ---- Entitlements and the applied discount.
  NarokCollectionPtr oSlevy_Narok = NarokCollection::make();
  std::int64_t iZdrojSlevy = source::kContract;  // chosen source; the applied one afterwards; 0 after a search
  int iLastZSResult = 0;                         // result of the last search
  NarokPtr oSleva_Uplatnena;                     // being applied, or read back
  NarokPtr oSleva_Puvodni;                       // snapshot of the applied discount
  NarokPtr oSleva_Zakazka;                       // the technician's entitlement
  db::BagPtr oSmlouva;                           // working contract record
  db::BagPtr oSmlouva_kterou_rusime_ze_zakazky;  // the applied record being cancelled
  MaterialPtr oSlevM = materialDiscount();       // working material discount, engine kind
  MaterialPtr oSlevMsyst = materialDiscount();   // the same in stored codes
  LabourRows oSlevP;                             // working labour rows

  // ---- Switches the callers set (the engine never clears them).
  bool lSlevaTechnik = false;
  bool lForceCustomer = false;
  bool lIgnorovat_neadresne_sml = false;
  bool lIgnorovat_neadresne_sml_nastavene_jako_neuplatnovat_automaticky = false;
  bool lIgnorovatZvyhodneni = false;
  bool lNezaviratData = false;

  // ---- Working state of the apply, the repricing and the single questions.
  bool lModifiedAopozice = false, lModifiedSkarty = false, lModifiedSkrezer = false, lModifiedSkobjed = false,
       lModifiedSkkobjed = false, lModifiedAozak = false;
  bool lZmenaSlevy = false;
  std::string cZnakKulan;
  db::ObjectPtr oSazby;   // the labour-rate resolver, created on first need
  db::Value oRS;          // customer rabat group: null until determined, a group, or false
  db::Money ySkladovaCena;
  db::BagPtr oUdaje;      // facts of the last single question
  db::ObjectPtr oZv;      // the advantages module
  int iPocet_neadres = 0; // non-addressed contracts of the last search
  bool lZmenaDataRegistrace = false;
  std::shared_ptr<host::framework::DataObject> oDataMatSleva, oDataMatCena, oDataPrepocet, oDataZmenaDatReg;
  // Parameters of a brand plug-in's repricing hook, set at each hand-over.
  db::BagPtr oPar_prepocitat_aopozice, oPar_prepocitat_skarty, oPar_prepocitat_skrezer, oPar_prepocitat_skobjed,
      oPar_prepocitat_skkobjed;

  // ---- Entitlement steps of the search (each true, or false after a failure).
  // Contract (source 3): without and with the vehicle-age rows.
  bool prohledej_smlouvy();
  bool prohledej_smlouvy_2();
  // Rows of the contract on which tf_smlouvy stands, for a vehicle age in
  // months: the winning step of the eight (model and variant against their
  // markers, rows of the age before rows of any age), in stored order.
  std::vector<db::BagPtr> prohledej_smlouvy_selekt_material(int tiMes, bool& tlSlevaMat);
  // The labour rows of one category: the special rates (s_prace 1) first,
  // then the percents (s_prace 2), each chain with its own winning step.
  std::vector<db::BagPtr> prohledej_smlouvy_selekt_pozice(int tiMes, std::int64_t tiP_id, bool& tlSlevaPoz);
  std::vector<db::BagPtr> prohledej_smlouvy_selekt_pozice_1(int tiMes, std::int64_t tiP_id, bool& tlSlevaPoz);
  std::vector<db::BagPtr> prohledej_smlouvy_selekt_pozice_2(int tiMes, std::int64_t tiP_id, bool& tlSlevaPoz);
  // Entitlement 3 from the engine's contract state.
  bool add_narok_smlouva(bool tlOK = true);
  // Non-addressed contracts (source 10).
  bool prohledej_neadresne_smlouvy();
  bool add_narok_smlouva_neadresna(const NarokPtr& toSleva, const NarokPtr& toSmlouva, bool tlOK = true);
  // Vehicle age (7), customer card (4) and its two halves, vehicle card (1), variant (2).
  bool prohledej_stari_vozu();
  bool prohledej_kartu_zakaznika();
  bool prohledej_kartu_zakaznika_material(narok_slevy& toSleva);
  bool prohledej_kartu_zakaznika_prace(narok_slevy& toSleva);
  bool prohledej_kartu_vozidla();
  bool prohledej_variantu();
  // Loyalty cards (8).
  bool prohledej_kartovy_system();
  bool prohledej_kartovy_system_stari_vozu();
  bool prohledej_kartovy_system_delka_clenstvi();
  bool prohledej_kartovy_system_jedna_karta();
  bool prohledej_kartovy_system_vice_karet();
  // Brand plug-ins: each installed brand's _zak_zjistit_slevu; never fails.
  bool zjisti_znackove_slevy();

  // ---- Services of the steps and of the engine's entries.
  // The variant record of the first two characters of tcVar into oVzk
  // (vzk by DZTZ); false with KRS30689 when there is none.
  bool napln_ovzk(const std::string& tcVar);
  // The header of a job order as a copy, from aozak of the data session:
  // the current row when it is that job order, else the row found by CZAK,
  // which becomes current, unless the current row is held in a row buffer
  // with changes not yet stored (moving off it would store them): then the
  // stored header is read without moving. Null when there is none.
  db::BagPtr najdi_zakazku(std::string_view tcCzak);
  // The contract record of a tf_smlouvy row: its columns and m_kodmod.
  db::BagPtr zaznam_smlouvy(const db::WorkArea& tf_smlouvy) const;
  // A labour row of a contract from a tf_slevp row, with its category's name.
  LabourPtr radek_prace(const db::BagPtr& row) const;
  // Vehicle age in whole months from the server's date: -1 without a
  // vehicle or registration date, or for a date in the future.
  int stari_vozu_mesice() const;

  db::DataSession& ds() const;
  // The workstation's date, the server's date.
  static db::Date today();
  static db::Date serverToday();
  // The text of a message identifier.
  static std::string text(const char* id);

 protected:
  // A step of the engine: the trap of BusinessObject::step under the
  // engine's heading.
  template <typename Body>
  bool krok(Body&& body, std::source_location where = std::source_location::current()) {
    return step(std::forward<Body>(body), host::framework::msg(kConflictHeading), where);
  }
  // A failed check whose message is set and that keeps iResult.
  [[noreturn]] void refuseKeeping(const std::string& text,
                                  std::source_location where = std::source_location::current());

 private:
  // The selections of a contract's rows, common to the contract step and the
  // non-addressed contracts.
  struct Selection {
    bool material = false;
    MaterialPtr stored;   // stored code and percent
    MaterialPtr kind;     // engine kind and percent
    LabourRows labour;
    bool labourFound = false;
  };
  struct KeyPair {
    std::string model;
    std::string variant;
  };
  std::array<KeyPair, 4> keyPairs() const;
  std::vector<db::BagPtr> eightSteps(const char* table, std::optional<std::int64_t> category, int kind, int months,
                                     bool& found);
  Selection vyber_bez_stari(std::int64_t s_id);
  Selection vyber_se_starim(std::int64_t s_id, int months);
  std::vector<db::BagPtr> rowsOf(const char* alias, const std::string& key, int kind, int months, bool anyAge);
  std::vector<std::int64_t> categoriesOf(std::int64_t s_id);
  bool hasRows(const char* alias, std::int64_t s_id);
  bool najdi_smlouvu();

  // The working list of the loyalty step.
  struct Card {
    db::BagPtr row;  // the karta columns
    double sleva_v = 0, sleva_m = 0;
    db::Money k_pevsaz;
    std::int64_t k_karta = 0;
    std::int64_t id = 0;
    db::Date k_datpro;
    bool shown = false;  // the kind filter lets it through
  };
  std::vector<Card> karty_;
  void pridej_virtualni_kartu(std::int64_t number, const db::BagPtr& threshold);
  db::BagPtr prah(const char* alias, int months, std::int64_t brand);
};

}  // namespace discount
