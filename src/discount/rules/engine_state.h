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
inline constexpr const char* kSklad = "sklad";
inline constexpr const char* kSklady = "sklady";
inline constexpr const char* kSkdoda = "skdoda";
inline constexpr const char* kSrabaty = "srabaty";
inline constexpr const char* kCenikX = "cenik_x";
inline constexpr const char* kZakazRs = "zakaz_rs";
inline constexpr const char* kAopozice = "aopozice";
inline constexpr const char* kSkarty = "skarty";
inline constexpr const char* kSkrezer = "skrezer";
inline constexpr const char* kSkobjed = "skobjed";
inline constexpr const char* kSkkobjed = "skkobjed";
inline constexpr const char* kZakazky = "zakazky";
}  // namespace alias

// The multipliers of a price list's selling and service prices.
struct PriceMultipliers {
  double nas_pro = 1;
  double nas_ser = 1;
};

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

  // ---- The issue price of a part (the tables sklad, sklady, skdoda, vzk and
  // cenik_x of a set open in the data session).
  // The price of a part for a variant (or the job order whose number begins
  // with it): tePoloz_id a stock-item id (number) or a catalogue number
  // (text, with the warehouse tiSklad_id), tiD_id the supplier whose price
  // list counts, tiFlags bit 0 the stock price whatever the variant says.
  // The price in tyCena (0 on failure), the stock price of the record used
  // in ySkladovaCena; with a facts object oUdaje, the part's marketing code
  // and rabat group of a stock item found by its id, or of a price-list item,
  // are set on it. False after a failure (a message when the variant or the
  // part was not found; none for a part or warehouse id of the wrong kind).
  bool vydejni_cena(const db::Value& tiSklad_id, const db::Value& tePoloz_id, const db::Value& tcVar,
                    db::Money& tyCena, const db::Value& tiD_id = {}, const db::Value& tiFlags = {});
  // The price list of a warehouse (of the supplier tiD_id of a warehouse of
  // several suppliers), opened under its name unless a table is open under
  // it; it stays open in the data session. Its alias in tcAliasCenik. False
  // with a message when the warehouse is missing, when the list's name can
  // name no list file (a name from the tables with a folder, "..", a colon
  // or a character a file name cannot hold, or the register's own name; a
  // warehouse id of three digits or more, which has no default name) or when
  // the list cannot be opened.
  bool urci_relevantni_cenik(const db::Value& tiSklad_id, std::string& tcAliasCenik, const db::Value& tiD_id = {});
  // The multipliers of the list open under an alias ("" the alias CENIK) from
  // its register row; 1 for a multiplier of 0, for a list that is not open
  // and for one the register lacks.
  PriceMultipliers zjisti_nasobky_cen(const std::string& tcAlias);
  // The price of a kind-6 formula over the record used (its fields, also as
  // goSklPol.<field>); nullopt when the formula does not read or does not
  // give a number (it is never run as code).
  std::optional<double> cena_vzorcem(const std::string& formula, const db::Bag& record);

  // ---- The material discount of one part (the twelve tables of the query
  // open in the data session) and the labour discount of one category (the
  // main set).
  // The facts object: a fresh oUdaje with every member empty.
  void novy_oUdaje();
  // The parameter test of one part's question: the job order, its header
  // snapshot and variant record, the brand of the query, the facts object,
  // the advantages module.
  bool test_parametru_mat(const db::Value& tcCzak);
  // Steps A (the applied discount) and B (the job order's own discount).
  bool pravidla_mat(MaterialDiscount& toSlevM);
  // The rabat-group resolutions: by the customer card, by the applied
  // contract's groups, and the stock rabat matrix for a chosen group.
  bool narok_na_slevu_mat_zakaznik(const std::string& tcCzak, MaterialDiscount& toSlevM);
  bool narok_na_slevu_mat_podle_zs_a_rs(const std::string& tcCzak, MaterialDiscount& toSlevM);
  bool narok_na_slevu_mat_srabsk(const db::Bag& toRS, MaterialDiscount& toSlevM);
  // The material rabat group of a contract (its s_rs_vyd, or s_rs_pro on a
  // sales job order) from zakaz_rs in its current order: the first row of
  // the engine's brand, else the last of every brand; null without one.
  db::BagPtr skupina_smlouvy(const db::Bag* contract);
  // The advantages step: may replace the answer by the module's offer.
  bool narok_na_zvyhodneni_mat(MaterialPtr& toSlevM);
  // The offer of the greater advantage, or null when it cannot be decided.
  MaterialPtr vetsi_vyhoda_mat(const db::Bag& toUdaje, const MaterialPtr& toSleva1, const MaterialPtr& toSleva2);
  // The end price of an offer for the customer; nullopt when an operand is empty.
  std::optional<db::Money> urci_koncovou_cenu_mat(const db::Bag& toUdaje, const MaterialDiscount& toSleva);
  // The parameter test of one category's question and the rule.
  bool test_parametru_poz(const db::Value& tcCzak, std::int64_t tiP_id);
  bool pravidlo_poz(std::int64_t tiP_id, LabourDiscount& toSlevP);
  // The job order's own labour discount (aslevj of the header snapshot).
  bool vlastni_sleva_poz(LabourDiscount& toSlevP);
  // Every labour row of the job order's discount.
  bool vsechny_slevy_poz(db::Collection& toSlevy);
  // The applied discount's header of cCzak (the current ts_smlouvy row when
  // it is the job order's and not deleted, else by CZAK) into oSmlouva; null
  // when there is none.
  db::BagPtr najdi_uplatnenou_smlouvu(const std::string& tcCzak);

  // ---- Services of the steps and of the engine's entries.
  // The variant record of the first two characters of tcVar into oVzk
  // (vzk by DZTZ); false with KRS30689 when there is none.
  bool napln_ovzk(const std::string& tcVar);
  // The same only when oVzk is not that variant's record already.
  bool napln_ovzk_jine_varianty(const std::string& tcVar);
  // The variant (dzk_id + tzk_id) of oVzk; "" without one.
  std::string varianta_ovzk() const;
  // The job order of a single question: tcCzak must be text of 8
  // characters (else -2 with KRS30652 - KRS30676) and the header must exist
  // (else -2 with KRS30651); oZakazka becomes its snapshot unless it holds
  // one of that job order already. A refusal on failure (inside a step).
  std::string zakazka_dotazu(const db::Value& tcCzak);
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

  // The brand of a question: the variant's znacka_id (oVzk), or for a
  // variant of no brand the vehicle's v_znac_id when the vehicle is found in
  // vozid_ev; that vehicle's row in `vehicle` (null when it did not decide).
  std::int64_t znacka_dotazu(std::int64_t vehicleId, db::BagPtr* vehicle = nullptr);
  // Keeps an alias open when the engine's data objects are released (a
  // price list that stays open in the data session).
  void nechat_otevreny(const std::string& alias);

  db::DataSession& ds() const;
  // The workstation's date, the server's date.
  static db::Date today();
  static db::Date serverToday();
  // The text of a message identifier, and two joined by " - ".
  static std::string text(const char* id);
  static std::string texts(const char* first, const char* second);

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

  // The context of one part's question (the arguments of _mat_zjistit_slevu)
  // and what its step A found.
  struct PartQuestion {
    std::string czak;
    db::Value sklad_id, sjkpov, rabsk, markkod, bezna, skladova;
    bool applied = false;            // step A found an applied discount
    std::int64_t appliedSource = 0;  // its source (s_zdroj, 0 counting as 3)
  };
  PartQuestion part_;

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
