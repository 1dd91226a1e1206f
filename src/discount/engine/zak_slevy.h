// The discount engine `zak_slevy` (class library zak_slevy): which discounts
// a workshop job order is entitled to, the discount applied to it, and the
// single questions of its items.
//
//   auto engine = std::make_shared<discount::zak_slevy>();
//   int r = engine->_zak_zjistit_slevu(db::Value("SP"), db::Value(1001), db::Value(6001));
//   if (r > 0 && (r & discount::found::kDone)) {
//     for (std::size_t i = 1; i <= engine->oSlevy_Narok->count(); ++i) {
//       auto narok = engine->oSlevy_Narok->at(i);     // one per source, in the order found
//       ... narok->iZdrojSlevy, narok->oSlevM->s_mater, narok->oSlevP ...
//     }
//   }
//   // with a job-order number the applied discount is read back too:
//   engine->_zak_zjistit_slevu(db::Value("SP000142"), {}, {});
//   ... engine->oSleva_Uplatnena, engine->oSleva_Puvodni ...
//
//   // the single questions of the item writers, each on a fresh engine:
//   db::Money price = discount::zak_slevy()._mat_zjistit_cenu(db::Value("SP"), db::Value(5), db::Value("XC0615301"));
//   auto part = engine->_mat_zjistit_slevu(db::Value("SP000142"), db::Value(5), db::Value("XC0615301"));
//   ... part->s_mater (3 off the selling price, 5 a margin, ...), part->sm_proc, part->sm_zdroj ...
//   auto labour = engine->_poz_zjistit_slevu(db::Value("SP000142"), db::Value(3));
//   ... labour->s_prace (1 special hourly rate, 2 percent), labour->sp_sazba, labour->sp_proc ...
//
// The search runs its sources in a fixed order: the contract (with or
// without the vehicle-age rows), the vehicle age (when the table exists),
// the customer card, the vehicle card, the variant, the loyalty cards, the
// non-addressed contracts, each only while all before succeeded, and the
// brand plug-ins, which run whenever that point is reached. A variant that
// bans discounts yields no entitlement (only the technician's one when
// lSlevaTechnik is set) and the search still succeeds.
//
// Every entry opens the engine's table set (23 tables, the optional ones
// when their files exist) through a data object of its own in the caller's
// data session, unless the engine holds one, and releases it at its end,
// which puts the table workspace back as it was found (the released data
// object is kept, registrations and all, for the next entry that opens the
// same tables, on this engine or a fresh one; every entry still opens each
// table afresh and reads what is stored then); the price of a part
// and the discount of a part have table sets of their own, which their
// callers may keep open between parts (flags bit 1, lNezaviratData). A price
// list that an entry opens stays open in the data session. While the host's
// job-order card is the active form, its end customer is the customer of
// every search unless lForceCustomer is set.
#pragma once

#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "discount/engine/written_rows.h"
#include "discount/rules/engine_state.h"
#include "discount/rules/plugins.h"
#include "host/db/value.h"
#include "host/session/class_registry.h"
#include "host/session/table_reader.h"

namespace host {
struct Host;
}

namespace discount {

inline constexpr const char* kEngineClass = "zak_slevy";
inline constexpr const char* kEngineLibrary = "zak_slevy";

class zak_slevy : public EngineState {
 public:
  zak_slevy();
  ~zak_slevy() override;

  // ---- Entries.
  // The search: tcVar the variant (2 characters) or a job-order number (8),
  // teZak a customer id or object, teVuz a vehicle id, object or nothing,
  // tiCisloKarty a loyalty card number. Bits (0 done, 1 and 2 the contract's
  // labour and material discount, 3 a contract code valid today, 16 that code
  // not defined) or a negative code; also in iLastZSResult.
  int _zak_zjistit_slevu(const db::Value& tcVar, const db::Value& teZak = {}, const db::Value& teVuz = {},
                         const db::Value& tiCisloKarty = {});
  // One contract evaluated by its identifier (0: the customer's own by
  // code, with its validity) into entitlement 3; the search's result bits.
  // iLastZSResult stays.
  int _napln_objekt_smlouvy(const db::Value& tiS_id, const db::Value& tcVar, const db::Value& teZak = {},
                            const db::Value& teVuz = {});
  // Stores nothing: the engine's iResult, the result of its last entry (1
  // right after a successful apply, change or cancel; a search's bits right
  // after a search).
  virtual int _zak_ulozit_slevu(const db::Value& tlUlozit = {});

  // ---- The applied discount (each stores at once: in a transaction of its
  // own unless the caller holds one open; 1, or -2 with cErrorMessage).
  // Applies the entitlement of source iZdrojSlevy of the last search to the
  // job order tcCzak (8 characters). tiFlags: bit 1 reprice the items
  // already on the job order, bit 2 ask the user first.
  virtual int _zak_uplatnit_slevu(const db::Value& tcCzak, const db::Value& tiFlags = {});
  // Cancels the applied discount of the job order (it must be cancelled from
  // the host's job-order card that holds an engine). tiFlags bit 0: the job
  // order is being created (nothing repriced, no row deleted), bits 1 and 2
  // as above.
  int _zak_zrusit_slevu(const db::Value& tcCzak, const db::Value& tiFlags = {});
  // Rewrites the applied technician's discount (source 5) from the
  // technician's entitlement of the last search and reprices the items from
  // the old discount to the new one.
  int _zak_zmenit_slevu(const db::Value& tcCzak, const db::Value& tiFlags = {});
  // Puts every item of the job order back on standard rates and prices and
  // the applied discount on them again, and commits the item tables: 1, 3
  // when the job order has no applied discount, negative on failure.
  int _operace_prepocitat_slevu(const db::Value& tcCzak);

  // ---- Showing.
  // Shows the discount of the job order tcCzak (8 characters: the applied
  // one, else the contract a search finds for teZak and teVuz; 2 characters:
  // the variant of a job order being created, the contract chosen by the last
  // search) in the show-contract form, Apply offered by tiFlags bit 0 and
  // then applied with flags 6; without a contract a stop box. Apply's
  // failure is shown in a stop box.
  void _zak_zobrazit_slevu(const db::Value& tcCzak, const db::Value& teZak = {}, const db::Value& teVuz = {},
                           const db::Value& tiFlags = {});
  // After the vehicle's first-registration date of an open job order was
  // changed: a warning when the job order's discount may depend on the
  // vehicle's age. 1 (with or without a warning), or negative.
  int _zmena_data_registrace(const db::Value& tcCzak, const db::Value& tdV_dat_prod_old,
                             const db::Value& tdV_dat_prod_new);
  // The insurer-contract picker; afterwards iZdrojSlevy is 3 when the user
  // took a contract (its entitlement under source 3, iLastZSResult its
  // preview's result), else 0. The picker's answer.
  int _zak_vybrat_pojistovnu();
  int zobraz_seznam_pojistoven();

  // ---- Single questions of the item writers.
  // The issue price of a part for a variant (2 characters): tePoloz_id a
  // stock-item id or a catalogue number of the warehouse tiSklad_id, tiD_id
  // the supplier whose price list counts, tiFlags bit 0 the stock price, bit
  // 1 keep the tables open for the next call. The price, or -1 when it was
  // not found; iResult 1, -2 for an invalid variant, -4 otherwise.
  virtual db::Money _mat_zjistit_cenu(const db::Value& tcVar, const db::Value& tiSklad_id, const db::Value& tePoloz_id,
                              const db::Value& tiD_id = {}, const db::Value& tiFlags = {});
  // The material discount of one part of a job order (8 characters); the
  // other arguments may be left out. Kind -1 after a failure (iResult -2 for
  // a refused argument, else -1). The tables stay open for the next call
  // while lNezaviratData is set.
  virtual MaterialPtr _mat_zjistit_slevu(const db::Value& tcCzak, const db::Value& tiSklad_id = {},
                                 const db::Value& tcSjkpov = {}, const db::Value& tcRabSk = {},
                                 const db::Value& tcMarkKod = {}, const db::Value& tyBeznaCena = {},
                                 const db::Value& tySkladovaCena = {});
  // The labour discount of one labour category (-1, also when left out or
  // not a number: every category) of a job order; kind -1 after a failure.
  virtual LabourPtr _poz_zjistit_slevu(const db::Value& tcCzak, const db::Value& tiP_id = {});
  // Every labour row of a job order's discount (p_id -1 every category);
  // null after a failure. The header table aozak must be open in the data
  // session (the labour-rate resolver has it open).
  db::CollectionPtr _poz_zjistit_vsechny_slevy(const db::Value& tcCzak);
  // Computes no price: 0 with iResult 1 for a variant or job-order number
  // (2 or 8 characters), -1 otherwise.
  db::Money _poz_zjistit_cenu(const db::Value& tcVar, const db::Value& tiP_id = {}, const db::Value& tcKodMod = {});

  // ---- Steps.
  // Opens the table set into a new data object oData; false with the data
  // object's message (or KRS30645). With `repricing` also the warehouses,
  // the stock rabat matrix and the customer rabat groups.
  bool open_data(bool repricing = false);
  // The parameter test of the search and the preview (the markers, the
  // variant or job order, the customer, the vehicle, the brand, the
  // technician's entitlement, the card, the age-aware tariff).
  bool test_parametru(const db::Value& tcVar, const db::Value& teZak, const db::Value& teVuz,
                      const db::Value& tiCisloKarty);
  bool test_parametru_napln_objekt_smlouvy(const db::Value& tiS_id);
  // The discount applied to the job order cCzak (header oZakazka) into
  // oSleva_Uplatnena: its stored rows, else the header's own discount fields;
  // it replaces the technician's entitlement (key of 5) in oSlevy_Narok.
  // appliedOwn: the table of applied discounts was opened by the entry (it
  // stands where an opening leaves it, on no row of anyone's): sought at once.
  bool zjisti_uplatnenou_slevu(bool appliedOwn = false);
  // oSleva_Uplatnena copied into oSleva_Puvodni (the labour rows shared).
  bool napln_puvodni_slevu();
  // The labour row of a category among rows: the category's own row (of the
  // kind, when one other than -1 is given), else the row of every category,
  // else a blank row of every category.
  bool objekt_slevy_na_konkretni_pozici(std::int64_t category, const LabourRows& rows, LabourPtr& row,
                                        int kind = -1);
  // Discards the rows the engine wrote into the buffers and left there (a
  // caller's pending rows in the same tables are left as they are, with the
  // values they had); nothing while a transaction is open.
  void revert();

  // ---- Steps of the apply, the cancel and the change.
  bool test_parametru_uplatnit_slevu(const db::Value& tcCzak);
  bool zapis_slevy(const std::string& tcCzak);
  // The commit (true) or the discard (false) of the entry's writes: the
  // applied-discount tables, the flagged item tables and the header, only
  // the rows the engine wrote; false only when an update failed (KRS30670
  // and the table's alias).
  bool zak_ulozit_slevu(bool tlUlozit);
  bool specificke_operace_po_uplatneni_slevy();
  bool test_parametru_zrusit_slevu(const db::Value& tcCzak);
  // Deletes the stored rows (not with flags bit 0) and zeroes the header's
  // own discount fields.
  bool zrus_slevu(const std::string& tcCzak, int tiFlags);
  bool specificke_operace_po_zruseni_slevy();
  bool test_parametru_zmenit_slevu(const db::Value& tcCzak);
  bool zmena_slevy(const std::string& tcCzak);
  // aslevj, asleva and aslevm of the job order's header set to 0 when any of
  // them is not 0 (lModifiedAozak then true).
  bool vynuluj_vlastni_slevu(const std::string& tcCzak);

  // ---- Repricing of the items already on the job order (action 1 puts
  // the applied discount on them, 0 takes it off). An item that cannot be
  // repriced fails its pass and the dispatcher, naming the table and the item.
  bool upravit_slevu_na_operacich(int tiAkce);
  // Several dispatcher calls in one walk of the items: each item goes
  // through the calls in their order (each with the discount it takes off
  // as oSleva_Puvodni), as if every call had walked them all in turn; one
  // question (of the first call's action) and one plug-in serve them all.
  struct RepricingCall {
    NarokPtr puvodni;  // oSleva_Puvodni of the call
    int akce;
  };
  bool upravit_slevu_na_operacich(std::vector<RepricingCall> calls);
  bool upravit_slevu_na_operacich_dotaz(bool& tlUpravit);
  bool upravit_slevu_na_operacich_aopozice();
  bool prepocitat_aopozice(const LabourPtr& toSlevP, const std::string& tcZnakKulan, int tiAkce);
  // The standard hourly rate of a category for a variant and a model code,
  // from the labour-rate resolver.
  bool urci_sazbu(const std::string& tcVar, const std::string& tcKodMod, std::int64_t tiP_id, db::Money& tySazba);
  bool upravit_slevu_na_operacich_skarty();
  bool upravit_slevu_na_operacich_skrezer();
  bool upravit_slevu_na_operacich_skobjed();
  bool upravit_slevu_na_operacich_skkobjed();
  bool prepocitat_skarty(const MaterialPtr& toSlevM, const std::string& tcZnakKulan, int tiAkce);
  bool prepocitat_skrezer(const MaterialPtr& toSlevM, int tiAkce);
  bool prepocitat_skobjed(const MaterialPtr& toSlevM, int tiAkce);
  bool prepocitat_skkobjed(const MaterialPtr& toSlevM, int tiAkce);
  // The customer's rabat group of a kind (1 labour, 2 material) into oRS (a
  // group, or false for none); teZakaznik a customer id or object. Each
  // customer's group is kept for the rest of the operation.
  bool urci_rabatovou_skupinu_zakaznika(const db::Value& teZakaznik, int tiTyp);

  // ---- Steps of the full recomputation.
  bool vychozi_stav_operace_prepocitat_slevu();
  bool open_data_operace_prepocitat_slevu();
  bool test_parametru_operace_prepocitat_slevu(const db::Value& tcCzak);
  // The dispatcher calls that take the applied discount off every item and
  // put standard rates and prices on.
  std::vector<RepricingCall> operace_zrusit_slevy_a_nastavit_bezne_sazby_a_ceny();
  bool operace_save(bool tlUlozit);
  void operace_revert();
  // Releases the data object of the main set.
  void releaseData();
  // The table sets of one part's price and of one part's discount.
  bool open_data_mat_cena();
  bool open_data_mat_sleva();

  // The table of the part passes (reprice_parts.cpp).
  struct PartTable;
  // The hand-over of the current item of a table to the plug-in: its hook,
  // the engine's parameter bag and modified flag of the table.
  struct Handover {
    BrandDiscountPlugin::Hook hook;
    int (BrandDiscountPlugin::*call)(EngineState&);
    db::BagPtr EngineState::*parameters;
    bool EngineState::*modified;
  };
 private:
  // Opens what a data object registered; a refusal with its message (or
  // KRS30645) when a table does not open.
  void openRegistered(host::framework::DataObject& data);
  // Releases a data object (the table workspace goes back as it was found);
  // one of a table set is kept for the next opening of the same tables.
  static void releaseOf(std::shared_ptr<host::framework::DataObject>& data);

  // The context of one dispatcher call.
  // The fields of aopozice that a position's repricing reads and writes in
  // a share, by position in the table's layout.
  struct PositionFields {
    const db::Layout* layout = nullptr;
    std::string share;
    std::size_t rate = 0, percent = 0, price = 0, net = 0, category = 0, hours = 0;
  };
  const PositionFields& positionFields(const db::WorkArea& wa, const std::string& share);
  // The work area of an item table: the walk's, else the session's.
  db::WorkArea& itemArea(const char* alias);
  // The walk of an item table's work area, while it stands.
  struct Walked;
  // A field's position in a work area's layout, looked up once per walk of
  // the items (Error 12 when the table lacks it, as a write by name gives).
  std::size_t fieldIndex(const db::WorkArea& wa, const std::string& name);

  struct Repricing {
    std::string czak;      // the job order of the calling entry
    int flags = 0;         // its flags
    std::string parent;    // the parent job order of a derived one, else ""
    // Whether the job order (the parent, in its share) has stored rows in each item table.
    bool positions = false, parts = false, reservations = false, orders = false, claims = false;
    bool parentPositions = false, parentParts = false;
    bool counted = false;  // the answers above are those of this entry
    int akce = 1;          // the dispatcher's action
    std::vector<RepricingCall> calls;  // the dispatcher calls of the walk under way
    // The standard hourly rates the resolver gave in this entry, by
    // variant, model code and category (the entry writes no rate tables).
    std::map<std::tuple<std::string, std::string, std::int64_t>, db::Money> rates;
    PluginPtr plugin;      // the brand plug-in of iZdrojSlevy, or none
    bool toPlugin = false; // the pass under way hands its items to it
    PositionFields positionFields;  // of the share repriced last
    // The fields of a part table's share that its steps write, by
    // position, found when first written in the walk.
    struct PartFields {
      const db::Layout* layout = nullptr;
      const PartTable* table = nullptr;
      std::string share;
      std::optional<std::size_t> price, percent, net;
    } partFields;
    // The work area of the walk under way and its alias: its steps find it here.
    const char* walkedAlias = nullptr;
    db::WorkArea* walked = nullptr;
    std::map<std::pair<const db::Layout*, std::string>, std::size_t> fieldIndexes;  // see fieldIndex
    HeldRow heldRow;       // the item whose steps are under way
    // The header table was opened by this entry (not the caller's): its
    // work area holds no row of anyone, and the header is sought at once.
    bool headerOwn = false;
    // The entry reads one state of the data (its reads held, nothing
    // stored until its commit): the resolver's questions are one run.
    bool oneState = false;
    bool runStarted = false;
  };
  // Where the resolver oSazby was made: one made for another host, class
  // registry (or another state of it) or data session is made anew.
  struct ResolverOrigin {
    const host::Host* host = nullptr;
    const void* engine = nullptr;
    const host::ClassRegistry* classes = nullptr;
    std::uint64_t generation = 0;
    int session = 0;
    bool operator==(const ResolverOrigin&) const = default;
    static ResolverOrigin now();
  };
  ResolverOrigin resolverOrigin_;
  // The resolver is one that an earlier entry's run left: only another run takes it.
  bool resolverKept_ = false;
  // Ends the resolver's run of the entry (its tables given back); the
  // resolver is kept for the next entry's run.
  void endResolverRun();

  // The work shared by the apply, the cancel and the change: the entry's
  // switches, its table set, `body`, the commit, and `after` when stored.
  template <typename Body, typename After>
  int storeEntry(bool open, Body&& body, After&& after);
  void resetEntry();
  // The header row of the job order to write to: the current row of aozak
  // when it is that job order, else the row found by CZAK; when moving off a
  // caller's pending row would store it, a work area of the engine's own.
  db::WorkArea* headerArea(const std::string& tcCzak);
  // The workshop setting z_ukonzak refuses changes to ended job orders.
  bool endedLocked() const;
  // The refusals that the checks share: number, job order, invoiced, ended.
  void checkJobOrder(const db::Value& tcCzak);
  // Commits the engine's rows of the flagged tables in order, in a
  // transaction of its own unless one is open (`own`); "" when all were
  // stored, else the alias that failed (the own transaction rolled back).
  std::string commitTables(const std::vector<std::pair<std::string, bool>>& order, bool& own);
  // The stored ts_smlouvy row of the job order, left current; false when none.
  bool storedHeader(const std::string& tcCzak);
  // Writes a labour row or a material object into its table by name.
  void insertRow(const char* alias, const db::Bag& row);
  // A failed item: the message names the table and the item.
  void itemFailed(const db::WorkArea& wa, const char* idField);
  // The engine as one of the dispatcher calls of a walk finds it.
  void enterCall(const RepricingCall& call);
  // One part pass and one part's step of the family.
  bool partPass(const PartTable& t);
  bool partStep(const PartTable& t, const MaterialPtr& toSlevM, const std::string& share, int tiAkce);
  bool handOver(const Handover& h, db::WorkArea& wa, const char* discountName, const db::Value& discount,
                const std::string* share, int tiAkce);
  // The customer whose rabat group counts for a part table (by subject or the orderer).
  std::int64_t rabatCustomer(bool orderer) const;

  Repricing rp_;
  struct Walked {
    Walked(Repricing& rp, const char* alias, db::WorkArea& wa) : rp_(rp) {
      rp.walkedAlias = alias;
      rp.walked = &wa;
    }
    ~Walked() { rp_.walked = nullptr; }
    Walked(const Walked&) = delete;
    Walked& operator=(const Walked&) = delete;
    Repricing& rp_;
  };
  WrittenRows written_;
  std::map<std::int64_t, db::Value> rabatGroups_;  // customer -> oRS determined for them
  // The session's readers (customer cards) keep their tables open while the
  // engine lives: a run of entries reads a card per entry.
  host::ReaderHold readers_;
  std::string headerAlias_;                        // the work area the header was written in

  int headerBuffering() const;
  int tableBuffering(const char* alias) const;
  void resetSearch();
  bool customerOf(const db::Value& teZak);
  bool vehicleOf(const db::Value& teVuz);
  // A search or a preview: reset, tables, parameter test, then `work`.
  template <typename Work>
  int search(const db::Value& tcVar, const db::Value& teZak, const db::Value& teVuz, const db::Value& tiCisloKarty,
             Work&& work);
};

}  // namespace discount
