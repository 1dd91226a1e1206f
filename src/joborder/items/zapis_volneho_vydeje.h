// The free issue `zapis_volneho_vydeje`: a line of material that is not
// taken from stock, booked on an open job order (warehouse 997, no stock
// item), priced by the caller.
//
//   auto w = std::make_shared<joborder::zapis_volneho_vydeje>();
//   auto line = db::Bag::make();
//   line->set("czak", "SP000142").set("sjkpov", "OLEJ-5W30").set("snazev", "Motorový olej")
//       .set("spocet", -4.0).set("socena", db::Money::parse("320").value());
//   w->_write(db::Value(line));     // the row waits in the buffer of skarty; the table gives its id
//   w->_save(db::Value(true));
//
// The row takes the job order's own discount unless the line has one or
// forbids it (flags bit 1), the VAT type and rate of the job order's VAT
// situation, the default operation group of material when the line names
// none, and the workshop's mechanic of free issues when it names none.
// revert discards every pending row of skarty outside a transaction; inside
// the caller's transaction only the rows this object wrote.
#pragma once

#include <cstdint>
#include <vector>

#include "joborder/frame/service.h"

namespace joborder {

inline constexpr const char* kFreeIssueClass = "zapis_volneho_vydeje";

class zapis_volneho_vydeje : public JobOrderService {
 public:
  zapis_volneho_vydeje();
  ~zapis_volneho_vydeje() override;

  db::BagPtr oVeta;    // the caller's bag of the current write, completed and inserted
  db::BagPtr oAozak;   // the header row of the current write
  std::int64_t iZnacka = 0;
  std::int64_t iVychozi_tr_oper = 0;

  // 1 when the row stands in the buffer; -2 refused, -1 failed.
  int _write(const db::Value& toVeta);
  int _save(const db::Value& tlUlozit) override;
  void revert() override;

 private:
  std::vector<ServiceTable> tables() const override;
  bool test_parametru(const db::Value& toVeta);
  bool doplneni_vlastnosti();
  bool urci_zakladni_udaje();
  bool urci_vychozi_tr_oper();
  bool vydej_polozky();

  std::vector<std::int64_t> written_;  // the pending rows this object appended
};

}  // namespace joborder
