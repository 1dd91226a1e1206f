// The norm and direct-price change `zmena_normy`: a new norm of one labour
// position, or a price set directly.
//
//   auto c = std::make_shared<joborder::zmena_normy>();   // opens its tables
//   c->_write(db::Value(4711), db::Value(2.5), {});       // the norm 2.5, the price from the rate
//   c->_write(db::Value(4712), db::Value(-1), db::Value(db::Money::parse("800").value()));  // a direct price
//   c->_save(db::Value(true));
//
// The position is refused while another user holds its row locked, when its
// category has no norm (a new norm only), or when a job order that bears a
// share of it is not open. A price sets the own share's amount before
// discount and the rate becomes the price ÷ the charged time (unchanged when
// that is 0). A new norm recomputes the charged time, every share's amounts
// and the mechanics' charged times in proportion.
#pragma once

#include "joborder/frame/service.h"

namespace joborder {

inline constexpr const char* kNormChangeClass = "zmena_normy";

class zmena_normy : public JobOrderService {
 public:
  zmena_normy();

  db::Value iID = db::Value(0);      // the position (first argument)
  db::Value nNewBnh = db::Value(0);  // the new norm; negative: a direct price
  db::Value yPrice = db::Value(false);  // the price of the call, false without one
  db::BagPtr oPozice;                // the position row, changed and written back
  db::BagPtr oAozak;                 // the header of its job order

  // 1 when the changed position stands in the buffer; -2 refused, -1 failed.
  int _write(const db::Value& tiID, const db::Value& tnNewBnh, const db::Value& tyPrice = {});

 private:
  std::vector<ServiceTable> tables() const override;
  bool test_parametru();
  bool zmena();
};

}  // namespace joborder
