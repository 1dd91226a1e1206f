// `zak_spec_sazby`, the companion of the host's labour-position form
// "FRMPOZICEVYKAZ": lays the fixed labour rates of the discount applied to
// a job order over the form's rate table cSazby, and when it is created puts
// the brand-1 diagnostic system's container into the form for the vehicle
// brands that system serves (brand ids 1, 54 and 78).
//
//   auto fixedRates = std::make_shared<discount::zak_spec_sazby>();   // the container goes in
//   ... the host builds cSazby (zak_sazby::_napln_sazby) ...
//   fixedRates->_zak_uprav_sazby(db::Value("SP000142"));              // the contract's rates
//
// Its tables are opened by the first _zak_uprav_sazby and kept until the
// object is released; the release leaves cSazby open for the form.
#pragma once

#include <memory>
#include <string>

#include "host/db/db.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"

namespace discount {

namespace db = host::db;

inline constexpr const char* kSpecRatesClass = "zak_spec_sazby";

class zak_spec_sazby : public host::framework::BusinessObject {
 public:
  zak_spec_sazby();
  ~zak_spec_sazby() override;

  std::shared_ptr<host::framework::DataObject> oData;

  // The applied discount's special rates in cSazby of the caller's data
  // session: rows for every category (a special rate on every row, and the
  // categories of tf_prace that cSazby lacks) and rows of single
  // categories. True when the object is initialised, tcCzak is text of 8
  // characters, cSazby is open and the tables opened; also when the job
  // order has no applied discount.
  bool _zak_uprav_sazby(const db::Value& tcCzak);

 private:
  // The creation hook: the container of the brand-1 diagnostic system in
  // the labour-position form.
  void osetri_dravik();
  bool open_data();
};

}  // namespace discount
