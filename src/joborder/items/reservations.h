// The part-reservation services: `rezervace_dilu` reserves stock parts for a
// job order, a customer or the stock, optionally with the parts' substitutes,
// orders from the supplier what it cannot reserve, and claims the parts of a
// quotation job order; `zmena_dilu` is its older edition, which takes only a
// collection of parts. Both run on one core.
//
//   auto r = std::make_shared<joborder::rezervace_dilu>();
//   r->_write(db::Value("SP000001"), db::Value("BRZ-DESTICKY"), db::Value(5.0), {},
//             db::Value("4,9"), db::Value(joborder::reservation::kOrderShortfall));
//   auto part = r->oVysledky->item(1).as<db::Bag>();   // cSjkpov, nPozadavek, nRezervovano,
//   ... part->get("nObjednano"), part->get("oRozpis") ...  // nObjednano, oRozpis
//
// Every reservation, order and claim row is committed the moment it is
// written, in a transaction of its own (nested in the caller's), unless
// lTableUpdateWhenWrite is false before the first call: then the rows wait
// in the buffers of the caller's data session for _save. A reservation takes
// no more than the stock item holds unreserved at the moment of its update,
// under the stock row's lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/db/value.h"
#include "host/framework/data_object.h"
#include "joborder/frame/service.h"

namespace joborder {

inline constexpr const char* kReservationClass = "rezervace_dilu";
inline constexpr const char* kOlderReservationClass = "zmena_dilu";

namespace reservation {
// Option bits of a part.
inline constexpr std::int64_t kSubstitutes = 1 << 0;
inline constexpr std::int64_t kNoDiscount = 1 << 1;
inline constexpr std::int64_t kPriceLocked = 1 << 2;
inline constexpr std::int64_t kOrderShortfall = 1 << 3;
inline constexpr std::int64_t kSent = 1 << 5;
inline constexpr std::int64_t kPriceWhenZero = 1 << 6;
// What a reservation is for (iTypRezObj).
inline constexpr int kForJobOrder = 0;
inline constexpr int kForCustomer = 1;
inline constexpr int kForStock = 2;
// The order type of a quotation job order.
inline constexpr std::int64_t kQuotation = 6;
}  // namespace reservation

// What the editions of the service do their own way.
struct ReservationEdition {
  // Option bit 6: a given price only when the issue price is 0.
  bool priceWhenZero = true;
  // Orders without an order type take the warehouse's default (skurgent).
  bool defaultOrderType = true;
  // A price list in which a part was found stays open for the next part
  // and is reused when asked for again; otherwise every list opened gets a
  // new data object and a list searched in vain is always released.
  bool reusePriceList = true;
};

class ReservationService : public JobOrderService {
 public:
  ~ReservationService() override;

  // One requested part.
  struct Part {
    std::string cSjkpov;
    double nMnoz = 0;
    std::vector<std::int64_t> oSklady;  // in order
    std::optional<db::Money> yCena;
    std::int64_t iFlags = 0;
    std::string cNazev;
    double nSleva = 0;
    std::int64_t ajobs_id = 0;
  };

  // Properties the host sets.
  db::Value iTypRezObj{0};
  bool lTableUpdateWhenWrite = true;
  bool lAdded2cursor = false;
  bool lNezjistovatSlevu = false;
  std::string cSpozn;
  std::string cNumComm;
  bool lZaviratDataCeniku = true;  // the newer edition's; the older always closes
  // How long a reservation tries to lock the stock row before it gives up
  // with a text (nothing reserved there).
  std::chrono::milliseconds lockLimit{std::chrono::seconds(5)};
  // Results: one bag per part (cSjkpov, nPozadavek, nRezervovano,
  // nObjednano, oRozpis of bags cSjkpov, iPoloz_id, iSklad_id, nRezervovano).
  db::CollectionPtr oVysledky = db::Collection::make();

  // State of a call.
  std::vector<Part> oDily;
  db::CollectionPtr oSklady = db::Collection::make();
  std::string cCzak;
  db::BagPtr oAozak;
  db::Value iZ_id{0};
  db::BagPtr oSklad;  // the stock record the next row is written from
  std::shared_ptr<host::framework::DataObject> oDataCenik;

  int _save(const db::Value& tlUlozit) override;
  void revert() override;

  // The issue price of oSklad for the variant of cCzak (a customer's row its
  // selling price, a stock order its stock price); nullopt with
  // cErrorMessage when it cannot be determined.
  std::optional<db::Money> vydejni_cena();
  // The unit price of a row: the given price, or the issue price when none is
  // given or when `whenZero` asks for it (an issue price of zero then gives
  // way to a non-zero given price); nullopt as vydejni_cena.
  std::optional<db::Money> cena_radku(const std::optional<db::Money>& tyCena, bool whenZero);
  // Reads the variant of the first two characters into oVzk.
  bool napln_ovzk(const std::string& tcVar);
  // The material discount of a row (its price in priceField) with the
  // part's given price and option bits.
  bool zjistit_slevu(db::Bag& toRezervace, const char* priceField, const std::optional<db::Money>& tyCena,
                     std::int64_t flags);
  // The substitutes of a part for a warehouse: successors, then
  // predecessors, each number once, never the part itself.
  std::optional<std::vector<std::string>> vyhledej_nahrady(const std::string& tcSjkpov, std::int64_t tiSklad_id);
  // The price lists of a warehouse in lookup order; nullopt for a warehouse
  // that is missing.
  std::optional<std::vector<std::string>> urci_relevantni_cenik(std::int64_t tiSklad);
  // The default order type of a warehouse, or empty text.
  std::string vychozi_typob(std::int64_t tiSklad);

 protected:
  ReservationService(const char* className, ReservationEdition edition);

  struct Call {
    db::Value tcTypOb;
    db::Value tcPaket;
    const Part* part = nullptr;
    db::BagPtr result;
    int index = 0;
    std::int64_t warehouse = 0;  // of the part-data step
  };

  int write(const db::Value& tcCzak, const db::Value& teDil, const db::Value& tnMnoz, const db::Value& tyCena,
            const db::Value& teSklad, const db::Value& tiFlags, const db::Value& tcNazev, const db::Value& tnSleva,
            const db::Value& tcTypOb, const db::Value& tcPaket, const db::Value& tiAjobs_id);

 private:
  std::vector<ServiceTable> tables() const override;
  bool test_parametru(const db::Value& tcCzak, const db::Value& teDil, const db::Value& tnMnoz,
                      const db::Value& tyCena, const db::Value& teSklad, const db::Value& tiFlags,
                      const db::Value& tcNazev, const db::Value& tnSleva, const db::Value& tiAjobs_id);
  bool rezervace_();
  double rezervace_dilu(const std::string& tcSjkpov, double tnMnoz, std::int64_t tiSklad, std::int64_t tiFlags);
  double rezervace_zapis(double tnMnoz, std::int64_t tiFlags);

  // Orders and claims.
  bool objednavka_();
  bool cenova_nabidka_();
  bool narokovani_();
  double objednavka_dilu(double tnMnoz, bool claim);
  double objednavka_zapis(double tnMnoz, bool claim);
  bool open_data_cenik(const std::string& name);

  // Helpers.
  std::vector<std::int64_t> warehouseList(const db::Value& form, bool zeroMeansAll,
                                          const std::vector<std::int64_t>& fallback);
  db::BagPtr newResult(const Part& p) const;
  void fillRequestFields(db::Bag& row, bool claim) const;
  std::string userName() const;
  // Gives the row a new id; false when the allocator gave none in time.
  bool drawId(db::Bag& row);
  // Gives the row its id, appends it and commits it with the stock row's
  // change in the row's own transaction, which the caller has begun; nothing
  // is stored when the commit is refused or no id was given.
  enum class Commit { Stored, Refused, NoId };
  Commit commitRow(db::WorkArea& rows, db::Bag& row, db::WorkArea* stock);
  void copyToCursor(const char* cursor, const db::WorkArea& rows);
  void createAddedCursors();
  int typRezObj() const;
  std::string stockKey(const db::WorkArea& sklad, std::int64_t warehouse, const std::string& part) const;

  // A failed row: with immediate commits the failed row is discarded,
  // with buffered rows what this call buffered.
  void rowFailed();
  // Takes back what this call left in the buffers (buffered rows only).
  void revertCall();

  struct CallRow {
    const char* alias;
    std::int64_t recno;
  };
  struct CallStock {
    std::int64_t recno;
    double quantity;
    bool pendingBefore;  // the stock row held changes of an earlier call
  };

  ReservationEdition edition_;
  // What one call learnt of its warehouses: their price lists and default
  // order types (the tables are read once per warehouse and call).
  std::map<std::int64_t, std::optional<std::vector<std::string>>> callLists_;
  std::map<std::int64_t, std::string> callOrderTypes_;
  std::vector<CallRow> callRows_;
  std::vector<CallStock> callStock_;
  std::vector<std::int64_t> allWarehouses_;
  std::string openPriceList_;  // the list oDataCenik holds
  Call call_;
};

class rezervace_dilu : public ReservationService {
 public:
  rezervace_dilu();
  int iVersion = 2;
  int _write(const db::Value& tcCzak, const db::Value& teDil, const db::Value& tnMnoz = {},
             const db::Value& tyCena = {}, const db::Value& teSklad = {}, const db::Value& tiFlags = {},
             const db::Value& tcNazev = {}, const db::Value& tnSleva = {}, const db::Value& tcTypOb = {},
             const db::Value& tcPaket = {}, const db::Value& tiAjobs_id = {}) {
    return write(tcCzak, teDil, tnMnoz, tyCena, teSklad, tiFlags, tcNazev, tnSleva, tcTypOb, tcPaket, tiAjobs_id);
  }
};

class zmena_dilu : public ReservationService {
 public:
  zmena_dilu();
  // tiID and tcAlias are accepted and not used.
  int _write(const db::Value& tcCzak, const db::Value& teDil, const db::Value& tiID = {},
             const db::Value& tcAlias = {});
};

}  // namespace joborder
