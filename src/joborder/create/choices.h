// What job-order creation calls on the two choices it makes while it fills
// a header: the end customer of the new job order and, where a variant makes
// a cost centre mandatory, the cost centre. Both are classes of the job-order
// library, created by class name for each job order; a class that is not
// there makes no end customer, and fails a mandatory cost centre.
#pragma once

#include <cstdint>
#include <string>

#include "host/db/value.h"
#include "joborder/library.h"

namespace joborder {

inline constexpr const char* kEndCustomerClass = "urceni_koncoveho_odberatele";
inline constexpr const char* kCostCentreClass = "vyber_strediska";

// The end customer of a new job order, from the orderer, the vehicle and the
// variant; it may ask the user (lDotazNaOL) about a leasing holder.
class EndCustomerDetermination {
 public:
  virtual ~EndCustomerDetermination() = default;
  bool lDotazNaOL = false;
  // The end customer found: a customer id, 0 for none.
  std::int64_t iKO_id = 0;
  // 1 when it ran; anything else counts as no end customer.
  virtual int _do(const host::db::Value& tiZ_id, const host::db::Value& tiV_id, const host::db::Value& tcVar) = 0;
};

// The cost centre of a new job order. _do gets the creation object (it reads
// the variant oParametry.avar and the vehicle oVozidlo from it) and answers
// the cost centre as text; null or another kind of value when it could not
// tell (cErrorMessage says why), an empty text when none was chosen. cIcv
// holds the internal vehicle number chosen with it, when it is text.
class CostCentreChoice {
 public:
  virtual ~CostCentreChoice() = default;
  std::string cErrorMessage;
  host::db::Value cIcv;
  virtual host::db::Value _do(const host::db::Value& teVar) = 0;
};

}  // namespace joborder
