// The labour-position writer `zapis_pozice`: writes labour positions into
// open job orders.
//
//   auto w = std::make_shared<joborder::zapis_pozice>();
//   auto p = db::Bag::make();
//   p->set("czak", "SP000142").set("bpol", "10-01").set("bkods", 3).set("bnh", 1.5).set("bvyx", 2);
//   if (w->_write(db::Value(p)) == 1) {     // the row waits in the buffer of aopozice
//     ... p now holds every field as written, its id among them ...
//   }
//   w->_save(db::Value(true));              // commits every position written since the last _save
//
// Each _write checks that the job order is open, completes the category (on
// lPrvniBkodsProVariantu), the unit and the default operation group, asks a
// new labour-rate resolver for missing rates and a new discount engine for
// the category's discount, computes the hours, the amounts, the mechanics'
// split of charged and clocked time, the VAT type and an id, and appends
// the row. A failed rate, discount or category lookup still writes the
// position (1, its text in cErrorMessage). In the installation "UDAX", _save
// hands each committed position to time attendance, unless its own job
// order is of order type 6 or 7.
//
// The writer keeps the rate resolver it made for the writes that follow, in
// the data session it was made in, until a call of it fails, a table of it
// was closed or the writer is released; its tables stay open meanwhile. The
// discount engine is made anew for every question: an engine keeps the job
// order it was last asked about. What a write reads of the workshop
// settings, the units, the operation groups, the job order's header, variant
// and vehicle, the rates the resolver gave and the discount the engine
// answered for a category of the job order serve the writes that follow
// while the tables they came from stay as they were read
// (the data session's read marks): another workstation's commit, the data
// session's own change of them (stored or in a buffer) or a rollback makes
// the next write read them again. An answer that a brand's plug-in or the
// customer card gave is not kept, nor a failed one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "joborder/frame/service.h"
#include "joborder/items/item_rules.h"
#include "timeattendance/custimepro.h"

namespace discount {
class zak_sazby;
}  // namespace discount

namespace joborder {

inline constexpr const char* kPositionWriterClass = "zapis_pozice";

class zapis_pozice : public JobOrderService {
 public:
  zapis_pozice();

  db::BagPtr oPozice;           // the caller's bag of the current write, completed in place
  db::BagPtr oPozice_predano;   // the record fields the caller passed, with their values
  db::CollectionPtr oPoziceKolekce = db::Collection::make();  // the bags written since the last _save
  db::BagPtr oAozak, oVozidlo;  // the header and vehicle rows of the current write
  std::int64_t iZnacka = 0;     // the brand of the job order's vehicle
  std::int64_t iVychozi_tr_oper = 0;  // the default operation group
  std::shared_ptr<timeattendance::custimepro> oTimePro;  // "UDAX" only
  bool lNezjistovatSlevu = false;
  bool lPrvniSazbaProVariantu = false;
  bool lPrvniBkodsProVariantu = false;
  bool lZapsatDoTimepro = true;

  // A row of the unit table as a write reads it.
  struct Unit {
    std::int64_t brand = 0;
    std::string mj;  // trimmed
    double casova = 0;
    double prevod = 0;
  };

  // 1 when the position stands in the buffer; -2 refused, -1 failed.
  int _write(const db::Value& toPozice);
  // 1 committed (and handed over); -2 otherwise. Empties oPoziceKolekce.
  int _save(const db::Value& tlUlozit) override;

 private:
  std::vector<ServiceTable> tables() const override;
  void frameworkObjects() override;
  bool test_parametru(const db::Value& toPozice);
  void urci_bkods();
  bool doplneni_vlastnosti();
  bool urci_zakladni_udaje();
  void urci_jednotku();
  bool urci_vychozi_tr_oper();
  bool vykaz_pozice();
  void urci_sazby_1();
  void urci_slevu();
  void predej_do_timepro();

  // The resolver of the earlier writes, made anew when there is none, its
  // last call failed, a table of it was closed or the data session changed.
  std::shared_ptr<discount::zak_sazby> resolver();
  std::optional<items::WorkshopSettings> settings_;  // read once, kept as below
  items::RecordCompletion completion_;      // of the caller's bags to records
  std::vector<std::size_t> fieldPositions_;  // of the record's fields in oPozice, by the completion
  // The positions in oPozice of the fields the steps use (by the completion),
  // and those fields read and written through them.
  static constexpr std::size_t kNoMember = static_cast<std::size_t>(-1);
  std::vector<std::size_t> fieldAt_;
  const db::Value& field(std::size_t f) const;
  double number(std::size_t f) const;
  void put(std::size_t f, db::Value v);
  std::shared_ptr<discount::zak_sazby> resolver_;
  const db::DataSession* resolverSession_ = nullptr;  // where it was made

  // What earlier writes read, kept under the read mark of the tables it
  // comes from, taken at the start of the write that read it: it serves
  // while the mark at the start of a write is the same (and the deleted
  // switch too); otherwise all of it is read again.
  using Mark = std::optional<db::DataSession::ReadMark>;
  Mark keptMark_;
  bool keptHidden_ = false;
  // The header, variant and vehicle of the job order last written.
  struct KeptBasics {
    std::string czak{};
    db::BagPtr aozak{}, vzk{}, vehicle{};
    std::int64_t recno = 0;  // of the header row
    std::int64_t brand = 0;
  };
  struct KeptAnswer {
    int s_prace = 0;
    db::Money sp_sazba;
    double sp_proc = 0;
  };
  // The discounts the engine answered for categories of the job order last
  // written; without an applied discount the answer serves every category.
  struct KeptDiscounts {
    std::string czak{};
    std::map<std::int64_t, KeptAnswer> byCategory{};
    std::optional<KeptAnswer> everyCategory{};
  };
  // The rates the resolver gave for the job order last written, by model,
  // category and lPrvniSazbaProVariantu; not those of the host's general
  // settings (goApp), which the read mark does not follow.
  struct KeptRates {
    std::string czak{};
    std::map<std::tuple<std::string, std::int64_t, bool>, std::pair<double, double>> rates{};  // bhodm, bhodc
  };
  KeptRates rates_;
  std::optional<std::vector<Unit>> units_;
  std::optional<items::GroupRows> groups_;
  std::optional<KeptBasics> basics_;
  KeptDiscounts discounts_;
  // Drops what was kept unless the tables are as they were when it was read.
  void keepOrForget();
  const std::vector<Unit>& units();
};

}  // namespace joborder
