// The labour-position edit `zmena_pozice`: writes back a labour position
// that the user changed.
//
//   auto e = std::make_shared<joborder::zmena_pozice>();
//   auto p = db::Bag::make();
//   p->set("id", 4711).set("bvyx", 2);    // the position's id and the changed fields
//   if (e->_write(db::Value(p)) == 1) ... p holds the row as written ...
//   e->_save(db::Value(true));
//
// The edit tests that every job order carrying a share of the stored
// position is open, and, when the bag moves the position to another job
// order or changes its shares, every job order the bag names. It completes
// the bag from the stored row, recomputes the charged time, the own share's
// amounts and, when the charged time changed, the amounts of the derived
// shares that carry a part of the position (values the bag passes stay),
// keeps the mechanics' split summing up to the charged time (never below 0)
// and overwrites the row in the buffer of aopozice.
#pragma once

#include <cstdint>
#include <memory>

#include "joborder/frame/service.h"
#include "timeattendance/custimepro.h"

namespace joborder {

inline constexpr const char* kPositionEditClass = "zmena_pozice";

class zmena_pozice : public JobOrderService {
 public:
  zmena_pozice();

  db::BagPtr oPozice;     // the caller's bag, completed in place
  db::BagPtr oAopozice;   // the stored row of the position
  // Carried as in the writer; they have no effect here.
  std::shared_ptr<timeattendance::custimepro> oTimePro;
  db::BagPtr oAozak, oVozidlo;
  std::int64_t iVychozi_tr_oper = 0;
  std::int64_t iZnacka = 0;
  bool lNezjistovatSlevu = false;
  bool lPrvniSazbaProVariantu = false;

  // 1 when the changed row stands in the buffer; -2 refused, -1 failed.
  int _write(const db::Value& toPozice);

 private:
  std::vector<ServiceTable> tables() const override;
  bool test_parametru(const db::Value& toPozice);
  // The job orders that carry the shares of a row (its own when kulcc is
  // not 0, then those of the slots with a share), each open.
  void testShares(const db::Bag& row);
  bool doplneni_vlastnosti();
  bool vykaz_pozice();

  db::BagPtr passed_;  // the record fields the caller passed, with their values
};

}  // namespace joborder
