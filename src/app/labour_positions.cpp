#include "app/labour_positions.h"

#include <memory>

#include "discount/rates/zak_sazby.h"
#include "discount/rates/zak_spec_sazby.h"
#include "host/db/db.h"
#include "host/framework/vozy.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/session/class_registry.h"
#include "host/ui/labour_positions.h"
#include "host/ui/ui.h"

namespace app {

namespace db = host::db;
using db::Value;

namespace {

// The job-order object of the form: the header's number, variant and brand,
// and its vehicle.
db::BagPtr jobOrderObject(db::DataSession& ds, const std::string& czak) {
  auto& aozak = ds.use(host::schema::kAozak, "_lp_aozak", {.readOnly = true, .select = false});
  auto& vzk = ds.use(host::schema::kVzk, "_lp_vzk", {.readOnly = true, .select = false});
  db::BagPtr zak;
  if (aozak.seek(Value(czak), "CZAK")) {
    zak = db::Bag::make();
    const std::string var = aozak.get("avar").toString();
    zak->set("czak", czak).set("dzk_id", var.substr(0, 1)).set("tzk_id", var.substr(1, 1));
    zak->set("zak_znacka_id", vzk.seek(Value(var), "DZTZ") ? vzk.get("znacka_id").integer() : 0);
    const std::int64_t vehicle = aozak.get("v_id").integer();
    if (vehicle > 0)
      if (auto v = host::framework::vehicleRecord(vehicle)) zak->set("oVozidla", Value(v));
  }
  ds.close("_lp_aozak");
  ds.close("_lp_vzk");
  return zak;
}

}  // namespace

void openLabourPositions(host::Host& h, const std::string& czak, LabourPositions& result) {
  host::HostScope scope(h);
  auto& ds = h.session();
  result = {};
  auto zak = jobOrderObject(ds, czak);
  if (!zak) return;
  result.found = true;

  host::ui::FrmPoziceVykaz form(zak, 2);
  form.setDataSession(&ds);
  std::shared_ptr<discount::zak_spec_sazby> fixedRates;
  bool built = false;
  form.Activate = [&] {
    if (built) return;
    built = true;
    auto resolver = std::dynamic_pointer_cast<discount::zak_sazby>(
        h.classes->create(discount::kRatesClass, discount::kRatesLibrary));
    result.rates = resolver ? resolver->_napln_sazby(Value(czak), Value("")) : -1;
    resolver.reset();
    fixedRates = std::dynamic_pointer_cast<discount::zak_spec_sazby>(
        h.classes->create(discount::kSpecRatesClass, discount::kRatesLibrary));
    if (fixedRates) fixedRates->_zak_uprav_sazby(Value(czak));
    if (auto* rates = ds.find(host::schema::kSazby)) {
      result.categories = static_cast<int>(rates->recCount());
      rates->setOrder("PROFESE");
      rates->goTop();
    }
  };
  // The form's rate table and its companion end with the form.
  struct End {
    db::DataSession& ds;
    std::shared_ptr<discount::zak_spec_sazby>& fixedRates;
    ~End() {
      fixedRates.reset();
      if (ds.used(host::schema::kSazby)) ds.close(host::schema::kSazby);
    }
  } end{ds, fixedRates};
  h.ui->showModal(form);
}

}  // namespace app
