// The types that the discount engine, its entitlement rules, the brand
// plug-ins and the discount dialogs exchange: source codes, result bits and
// entry flags, the material and labour discount objects, the contract record,
// the entitlement record narok_slevy and the collections of entitlements.
//
//   auto narok = discount::add_narok_create_element();
//   narok->iZdrojSlevy = discount::source::kVariant;
//   narok->oSmlouva = discount::create_element_smlouva();
//   narok->oSlevM->s_mater = 3;                          // engine kind: percent off the selling price
//   narok->oSlevMsyst->s_mater = discount::storedCode(3); // 1, as the tariff rows store it
//   narok->oSlevP.push_back(discount::labourRow(-1, 2, {}, 10.0));
//   engine.oSlevy_Narok->add(narok, discount::keyOf(narok->iZdrojSlevy));
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/value.h"

namespace discount {

namespace db = host::db;

// Discount sources (iZdrojSlevy).
namespace source {
inline constexpr std::int64_t kNone = 0;
inline constexpr std::int64_t kVehicleCard = 1;
inline constexpr std::int64_t kVariant = 2;
inline constexpr std::int64_t kContract = 3;      // also an insurer's contract and a vehicle's contract
inline constexpr std::int64_t kCustomerCard = 4;  // the customer's rabat groups
inline constexpr std::int64_t kJobOrderCard = 5;  // the technician's discount, the job order's own fields
inline constexpr std::int64_t kStockRabat = 6;    // only the source of one part's discount
inline constexpr std::int64_t kVehicleAge = 7;
inline constexpr std::int64_t kLoyaltyCard = 8;
inline constexpr std::int64_t kAdvantage = 9;     // only the source of one part's discount
inline constexpr std::int64_t kNonAddressed = 10;
// Codes above it belong to brand plug-ins: 1, the three-digit brand code and
// a number of the plug-in's own (1063001 is brand 63's).
inline constexpr std::int64_t kBrandAbove = 1000000;

bool isBrand(std::int64_t code);
// The brand of a plug-in's source: the second to fourth digits of the code
// written in decimal; nullopt for a code that is no plug-in's.
std::optional<int> brandOf(std::int64_t code);
// Whether an apply takes the source: 1 to 5, 7, 8, 10 and the plug-ins' codes.
bool applicable(std::int64_t code);
}  // namespace source

// Bits of the result of a search.
namespace found {
inline constexpr int kDone = 1;                     // the search ran to its end
inline constexpr int kLabour = 2;                   // the contract grants a labour discount
inline constexpr int kMaterial = 4;                 // the contract grants a material discount
inline constexpr int kContractCode = 8;             // a contract code valid today
inline constexpr int kUndefinedContract = 1 << 16;  // that code is not in the contract table
}  // namespace found

// Flags of the apply, cancel and change entries.
namespace entry {
inline constexpr int kCreating = 1;  // the job order is being created and has no number
inline constexpr int kReprice = 2;   // reprice the items already on the job order
inline constexpr int kAsk = 4;       // ask the user before repricing
}  // namespace entry

// Every labour category (p_id of a labour row).
inline constexpr std::int64_t kAllCategories = -1;

// A number right-aligned in ten characters: the key of a source in
// oSlevy_Narok, of a card in oKarty, and the number parts of index keys.
std::string keyOf(std::int64_t n);

// Stored material codes (contract rows, vehicle-age rows, the applied
// discount) and the engine's kinds: 1 -> 3, 2 -> 5, 3 -> 6, 4 -> 7, 5 -> 8,
// any other value unchanged; storedCode is the reverse.
int engineKind(int storedCode);
int storedCode(int engineKind);

// Labels of a stored material code (typ_slevy_mater) and of a labour kind
// (typ_slevy_prace) for display; empty for a code without one.
std::string typ_slevy_mater(int storedCode);
std::string typ_slevy_prace(int kind);

// The material discount object: in engine kinds (oSlevM) or in stored codes
// (oSlevMsyst). s_mater the kind or code, sm_proc the percent, sm_zdroj the
// source of one part's discount, sm_cena a fixed price (kind 9); ts_id once
// the object is stored.
class MaterialDiscount : public db::Object {
 public:
  int s_mater = 0;
  double sm_proc = 0;
  std::int64_t sm_zdroj = 0;
  db::Money sm_cena;
  std::optional<std::int64_t> ts_id;

  std::string className() const override { return "Empty"; }
  std::shared_ptr<MaterialDiscount> copy() const { return std::make_shared<MaterialDiscount>(*this); }
};
using MaterialPtr = std::shared_ptr<MaterialDiscount>;
MaterialPtr materialDiscount(int s_mater = 0, double sm_proc = 0);

// A labour row: the category p_id (-1 every category), the kind s_prace (0
// none, 1 special hourly rate sp_sazba, 2 percent sp_proc), on the rows of a
// contract the category's name p_popis, ts_id once stored.
class LabourDiscount : public db::Object {
 public:
  std::int64_t p_id = kAllCategories;
  int s_prace = 0;
  db::Money sp_sazba;
  double sp_proc = 0;
  std::string p_popis;
  std::optional<std::int64_t> ts_id;

  std::string className() const override { return "Empty"; }
};
using LabourPtr = std::shared_ptr<LabourDiscount>;
using LabourRows = std::vector<LabourPtr>;
LabourPtr labourRow(std::int64_t p_id, int s_prace, db::Money sp_sazba = {}, double sp_proc = 0);

// A blank contract record: every column of the applied-discount header
// ts_smlouvy with its empty value, then each member of `values` (when given)
// with its value. A contract found in the tariff is its tf_smlouvy row with
// the member m_kodmod; brand plug-ins may add page_caption.
db::BagPtr create_element_smlouva(const db::Bag* values = nullptr);

class NarokCollection;
using NarokCollectionPtr = std::shared_ptr<NarokCollection>;

// One discount a job order is entitled to, or the discount applied to it.
class narok_slevy : public db::Object {
 public:
  std::int64_t iZdrojSlevy = source::kNone;
  db::BagPtr oSmlouva;  // the contract record; null in an empty record
  MaterialPtr oSlevM = materialDiscount();
  MaterialPtr oSlevMsyst = materialDiscount();
  LabourRows oSlevP;
  // Bits: 0 evaluated (contracts), 1 labour rows, 2 a material discount, 3 a contract found by its code.
  int iResult = 0;

  // Members that some sources and the dialogs add (absent while empty).
  std::optional<bool> xSmlouvaNaVozidlo;  // the contract code came from the vehicle
  db::CollectionPtr oKarty;               // loyalty cards to pick from, keyed by keyOf(id)
  NarokCollectionPtr oSmlouvy;            // one entry per non-addressed contract, without keys
  std::optional<int> iSubjekt;            // 0 not known, 1 the orderer, 2 the end customer

  std::string className() const override { return "narok_slevy"; }
};
using NarokPtr = std::shared_ptr<narok_slevy>;

// A fresh, empty entitlement record.
NarokPtr add_narok_create_element();

// Entitlements by position (1-based) and by key; keys compare exactly, as
// the host's collection does. Adding a key that is there fails (2062).
class NarokCollection : public db::Collection {
 public:
  static NarokCollectionPtr make() { return std::make_shared<NarokCollection>(); }
  void add(const NarokPtr& narok, std::string_view key = {}) { Collection::add(db::Value(narok), key); }
  NarokPtr at(std::size_t position) const { return item(position).as<narok_slevy>(); }
  // The entitlement of a source (keyOf), null when there is none.
  NarokPtr bySource(std::int64_t source) const;
  bool hasSource(std::int64_t source) const { return hasKey(keyOf(source)); }
};

}  // namespace discount
