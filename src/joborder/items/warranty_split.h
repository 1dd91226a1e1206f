// The warranty splits: `kulancni_rozdeleni_pozice` splits a labour position
// and `kulancni_rozdeleni_materialu` an issued material line between its
// job order and up to six of its derived job orders, creating a derived job
// order that a request names by variant and that does not exist yet.
//
//   auto split = std::make_shared<joborder::kulancni_rozdeleni_pozice>();
//   auto request = db::Collection::make();
//   auto e = db::Bag::make();
//   e->set("czak", "RE").set("nProc", 60).set("ySazba", 900.0);   // a variant: created when missing
//   request->add(db::Value(e));
//   if (split->_write(db::Value(4711), db::Value(request)) == 1) {
//     ... e->czak now holds the derived job order's number, e->cOdvoz its slot ...
//   }
//   split->_save(db::Value(true));   // the positions and the new job orders, in one transaction
//
// Each element names a derived job order by its 8-character number or by a
// 2-character variant, with the percent it bears (nProc), optionally its
// slot (iTypOdvoz) and the share's rate (ySazba) or unit price (yCenaMJ).
// The check refuses with -2 and its text; the split writes the shares, the
// prices of each named share and possibly the VAT type into the row's
// buffer. A share on a closed or ended derived job order whose percent does
// not change keeps its stored prices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "joborder/create/zak_tvorba.h"
#include "joborder/frame/service.h"

namespace joborder {

inline constexpr const char* kPositionSplitClass = "kulancni_rozdeleni_pozice";
inline constexpr const char* kMaterialSplitClass = "kulancni_rozdeleni_materialu";

// What the two splits share: the request, the check, the creation of the
// missing derived job orders, the shares and the VAT type, the commit and
// the discard. The record, its texts and the prices of a share are the
// class's own.
class WarrantySplit : public JobOrderService {
 public:
  ~WarrantySplit() override;

  db::Value iID;                          // the row being split
  db::CollectionPtr oKulance;             // the caller's request
  db::BagPtr oAozak;                      // the header of the row's job order
  db::CollectionPtr oVytvoritZakazky;     // the creation requests of the last check
  std::shared_ptr<zak_tvorba> oTvorbaZakazky;
  int iUncommittedItems = 0;
  double nProcRodic = 0;                  // percent that stays on the own job order
  bool lZmenaTypuDPH = false;             // VAT type 4 becomes 1

  // 1 when the row stands split in the buffer; -2 refused, -1 failed.
  int _write(const db::Value& tiID, const db::Value& toKulance);
  // Commits (true) the buffered rows with force and the derived job orders
  // created through the object, in one transaction; discards them (false).
  int _save(const db::Value& tlUlozit) override;
  void revert() override;

 protected:
  // The class's texts and record.
  struct Texts {
    std::string table;       // the alias of the split record
    std::string probeField;  // written onto itself by the probe
    std::string missing, occupied, noHeader, onDerived, ownClosed, ownEnded;
    std::string slotClosed, slotEnded;  // after the row's identity
    std::string identityPrefix;         // "Pozice " / "Položka "
    std::string slotSuffix;             // after the slot texts
  };
  WarrantySplit(const char* className, FrameSettings settings, Texts texts);

  std::vector<ServiceTable> tables() const override;
  void frameworkObjects() override;

  // The split row as read by the check (the class's oPozice or oSkarty).
  db::BagPtr& row() { return *row_; }
  db::BagPtr* row_ = nullptr;
  // The further refusal of the class, after the row is found (on its row).
  virtual void extraCheck(db::WorkArea&) {}
  // The row's code and name for the texts of the slot refusals.
  virtual std::string identity() const = 0;
  // Prices the share of slot n for the element (its derived job order czak).
  virtual void priceShare(db::Bag& element, int n, const std::string& czak) = 0;

  // A fresh discount engine (null when it cannot be made).
  static std::shared_ptr<discount::zak_slevy> newEngine();

 private:
  bool test_parametru(const db::Value& tiID, const db::Value& toKulance);
  bool vytvorit_zakazky();
  bool rozdelit();
  // Whether a job order is taxable: by the firm, its variant and its kind.
  static bool taxable(const db::Bag& aozak, const db::Bag& vzk);

  Texts texts_;
  struct Element {
    db::BagPtr bag;
    int slot = 0;
    bool frozen = false;  // on a closed or ended job order, its percent kept
  };
  std::vector<Element> elements_;
  bool createdPending_ = false;  // created job orders that no _save committed
};

class kulancni_rozdeleni_pozice : public WarrantySplit {
 public:
  kulancni_rozdeleni_pozice();
  db::BagPtr oPozice;

 private:
  std::string identity() const override;
  void priceShare(db::Bag& element, int n, const std::string& czak) override;
};

class kulancni_rozdeleni_materialu : public WarrantySplit {
 public:
  kulancni_rozdeleni_materialu();
  db::BagPtr oSkarty;

 private:
  void extraCheck(db::WorkArea& wa) override;
  std::string identity() const override;
  void priceShare(db::Bag& element, int n, const std::string& czak) override;
};

}  // namespace joborder
