// The end customer of a new job order, `urceni_koncoveho_odberatele`
// (library zak_000): the customer the vehicle names as its end customer,
// else, when the caller allows it (lDotazNaOL), the company that leases the
// vehicle within its leasing period (with a Yes/No question for some
// leasings), else the variant's default end customer from vzkz; with the
// names of the end customer and of the orderer printed.
//
//   auto d = std::make_shared<joborder::urceni_koncoveho_odberatele>();
//   d->lDotazNaOL = true;
//   if (d->_do(db::Value(zId), db::Value(vId), db::Value("SP")) == 1 && d->iKO_id > 0) ... d->cKO_nazev ...
#pragma once

#include <string>

#include "joborder/create/choices.h"
#include "joborder/frame/service.h"

namespace host {
class ClassRegistry;
}

namespace joborder {

class urceni_koncoveho_odberatele : public JobOrderService, public EndCustomerDetermination {
 public:
  urceni_koncoveho_odberatele();
  ~urceni_koncoveho_odberatele() override;

  // tiZ_id: the orderer (not used by the rule); tiV_id: the vehicle, 0 for
  // none; tcVar: the variant of 2 characters. 1, -2 for a bad argument, -1.
  int _do(const db::Value& tiZ_id, const db::Value& tiV_id, const db::Value& tcVar) override;

  db::BagPtr oVozidlo;        // the vehicle's row, as _do found it
  std::string cKO_nazev;      // the end customer's name
  std::int64_t iObjTisk_id = 0;  // the customer printed as the orderer, 0 none
  std::string cObjTisk_nazev;

 private:
  std::vector<ServiceTable> tables() const override;
  bool test_parametru(const db::Value& tiV_id, const db::Value& tcVar);
  bool koncovy_odberatel(const db::Value& tcVar);
};

void registerEndCustomerClasses(host::ClassRegistry& registry);

}  // namespace joborder
