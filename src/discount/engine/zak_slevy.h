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
//   db::Money price = discount::zak_slevy()._mat_zjistit_cenu(db::Value("SP"), db::Value(5), db::Value("1K0615301"));
//   auto part = engine->_mat_zjistit_slevu(db::Value("SP000142"), db::Value(5), db::Value("1K0615301"));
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
// which puts the table workspace back as it was found; the price of a part
// and the discount of a part have table sets of their own, which their
// callers may keep open between parts (flags bit 1, lNezaviratData). A price
// list that an entry opens stays open in the data session. While the host's
// job-order card is the active form, its end customer is the customer of
// every search unless lForceCustomer is set.
#pragma once

#include <memory>
#include <string>

#include "discount/rules/engine_state.h"
#include "host/db/value.h"
#include "host/session/class_registry.h"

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
  // Stores nothing: the engine's iResult, the result of its last entry.
  int _zak_ulozit_slevu(const db::Value& tlUlozit = {});

  // ---- Single questions of the item writers.
  // The issue price of a part for a variant (2 characters): tePoloz_id a
  // stock-item id or a catalogue number of the warehouse tiSklad_id, tiD_id
  // the supplier whose price list counts, tiFlags bit 0 the stock price, bit
  // 1 keep the tables open for the next call. The price, or -1 when it was
  // not found; iResult 1, -2 for an invalid variant, -4 otherwise.
  db::Money _mat_zjistit_cenu(const db::Value& tcVar, const db::Value& tiSklad_id, const db::Value& tePoloz_id,
                              const db::Value& tiD_id = {}, const db::Value& tiFlags = {});
  // The material discount of one part of a job order (8 characters); the
  // other arguments may be left out. Kind -1 after a failure (iResult -2 for
  // a refused argument, else -1). The tables stay open for the next call
  // while lNezaviratData is set.
  MaterialPtr _mat_zjistit_slevu(const db::Value& tcCzak, const db::Value& tiSklad_id = {},
                                 const db::Value& tcSjkpov = {}, const db::Value& tcRabSk = {},
                                 const db::Value& tcMarkKod = {}, const db::Value& tyBeznaCena = {},
                                 const db::Value& tySkladovaCena = {});
  // The labour discount of one labour category (-1, also when left out or
  // not a number: every category) of a job order; kind -1 after a failure.
  LabourPtr _poz_zjistit_slevu(const db::Value& tcCzak, const db::Value& tiP_id = {});
  // Every labour row of a job order's discount (p_id -1 every category);
  // null after a failure. The header table aozak must be open in the data
  // session (the labour-rate resolver has it open).
  db::CollectionPtr _poz_zjistit_vsechny_slevy(const db::Value& tcCzak);
  // Computes no price: 0 with iResult 1 for a variant or job-order number
  // (2 or 8 characters), -1 otherwise.
  db::Money _poz_zjistit_cenu(const db::Value& tcVar, const db::Value& tiP_id = {}, const db::Value& tcKodMod = {});

  // ---- Steps.
  // Opens the table set into a new data object oData; false with the data
  // object's message (or KRS30645).
  bool open_data();
  // The parameter test of the search and the preview (the markers, the
  // variant or job order, the customer, the vehicle, the brand, the
  // technician's entitlement, the card, the age-aware tariff).
  bool test_parametru(const db::Value& tcVar, const db::Value& teZak, const db::Value& teVuz,
                      const db::Value& tiCisloKarty);
  bool test_parametru_napln_objekt_smlouvy(const db::Value& tiS_id);
  // The discount applied to the job order cCzak (header oZakazka) into
  // oSleva_Uplatnena: its stored rows, else the header's own discount fields;
  // it replaces the technician's entitlement (key of 5) in oSlevy_Narok.
  bool zjisti_uplatnenou_slevu();
  // oSleva_Uplatnena copied into oSleva_Puvodni (the labour rows shared).
  bool napln_puvodni_slevu();
  // The labour row of a category among rows: the category's own row (of the
  // kind, when one other than -1 is given), else the row of every category,
  // else a blank row of every category.
  bool objekt_slevy_na_konkretni_pozici(std::int64_t category, const LabourRows& rows, LabourPtr& row,
                                        int kind = -1);
  // Discards what the engine left in the buffers of the applied-discount
  // tables, and of the item tables and the header it changed; nothing while
  // a transaction is open.
  void revert();
  // Releases the data object of the main set.
  void releaseData();
  // The table sets of one part's price and of one part's discount.
  bool open_data_mat_cena();
  bool open_data_mat_sleva();

 private:
  // Opens what a data object registered; a refusal with its message (or
  // KRS30645) when a table does not open.
  void openRegistered(host::framework::DataObject& data);
  // Releases a data object (the table workspace goes back as it was found).
  static void releaseOf(std::shared_ptr<host::framework::DataObject>& data);

  void resetSearch();
  bool customerOf(const db::Value& teZak);
  bool vehicleOf(const db::Value& teVuz);
  // A search or a preview: reset, tables, parameter test, then `work`.
  template <typename Work>
  int search(const db::Value& tcVar, const db::Value& teZak, const db::Value& teVuz, const db::Value& tiCisloKarty,
             Work&& work);
};

}  // namespace discount
