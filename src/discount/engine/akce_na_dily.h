// The part promotion check `akce_na_dily` (class library zak_slevy), which
// the host asks before it prices a part on a job order: whether a promotion
// of the maker's part-promotion searcher runs on the part and whether it
// beats the price and discount the host would otherwise use. It writes
// nothing.
//
//   auto check = std::make_shared<discount::akce_na_dily>();
//   switch (check->_get(Value("XC0615301AA"), Value(63), Value("SP000142"), Value(today),
//                       Value(Money::fromDouble(120)), Value(10.0))) {
//     case 1: ... no promotion: keep the price and discount ...
//     case 2: ... charge check->yCena with the discount check->nSleva ...
//     case 3: ... grant the discount check->nSleva ...
//     default: ... check->cErrorMessage ...
//   }
//
// The tables (job-order headers, variants, the promotion table) are opened
// when the object is made and stay open while it lives. After every call the
// caller's aozak stands on the header it stood on before.
#pragma once

#include <memory>
#include <string>

#include "host/db/db.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"

namespace discount {

namespace db = host::db;

inline constexpr const char* kPromotionCheckClass = "akce_na_dily";

class akce_na_dily : public host::framework::BusinessObject {
 public:
  akce_na_dily();
  ~akce_na_dily() override;

  std::shared_ptr<host::framework::DataObject> oData;
  db::ObjectPtr oSG;                  // the part-promotion searcher slevy_grupe
  std::string cSjkpov;
  db::Value iZnackaID = db::Value(0);
  std::string cCzak;
  db::Date dCurrentDate;
  db::Money yCenaCurrent;
  double nSlevaCurrent = 0;
  db::Money yCena;                     // result 2: the price to charge
  double nSleva = 0;                   // results 2 and 3: the discount to grant
  std::int64_t iAozak_id_current = 0;  // the caller's header, put back after the call

  // 1 no promotion applies, 2 a promotion price (yCena, nSleva), 3 a
  // promotion percent (nSleva), -2 a refused argument, a missing job order
  // or variant or an invalid answer of the searcher, -1 an unexpected error.
  int _get(const db::Value& tcSjkpov, const db::Value& tiZnackaID, const db::Value& tcCzak,
           const db::Value& tdCurrentDate, const db::Value& tyCena, const db::Value& tnSleva);

 private:
  bool checkArguments(const db::Value& tcSjkpov, const db::Value& tiZnackaID, const db::Value& tcCzak);
  bool checkJobOrder(bool& promotionsCount, std::int64_t& zakaz_slev);
  bool askSearcher(std::int64_t zakaz_slev);
  void putHeaderBack();
};

}  // namespace discount
