#include "app/discount_card.h"

#include <sstream>

#include "app/commands.h"
#include "discount/dialogs/chooser.h"
#include "discount/rules/rows.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/framework/vozy.h"
#include "host/schema/joborders.h"
#include "host/session/vorncommu.h"
#include "host/ui/ui.h"

namespace app {

namespace db = host::db;
using db::Value;

namespace {

// The header table aozak open in the session and standing on the job order,
// as the card holds it; closed again when this object goes if it opened it.
class HeaderOnJobOrder {
 public:
  HeaderOnJobOrder(db::DataSession& ds, const std::string& czak) : ds_(ds) {
    area_ = ds.find("aozak");
    if (!area_) {
      area_ = &ds.use(host::schema::kAozak, "aozak", {.select = false});
      opened_ = true;
    }
    found_ = area_->seek(Value(czak), "CZAK");
  }
  ~HeaderOnJobOrder() {
    if (opened_ && ds_.used("aozak")) ds_.close("aozak");
  }
  HeaderOnJobOrder(const HeaderOnJobOrder&) = delete;
  HeaderOnJobOrder& operator=(const HeaderOnJobOrder&) = delete;
  bool found() const { return found_; }
  const db::WorkArea& row() const { return *area_; }

 private:
  db::DataSession& ds_;
  db::WorkArea* area_ = nullptr;
  bool opened_ = false;
  bool found_ = false;
};

std::string name(const db::BagPtr& customer) {
  return customer ? db::fn::allTrim(discount::textMember(customer.get(), "za_firma1").value_or("")) : std::string();
}

std::string number(double n) { return db::fn::allTrim(db::fn::str(n, 14, 2)); }

db::BagPtr jobOrderFrom(host::Host& h, const db::WorkArea& header, const std::shared_ptr<discount::zak_slevy>& engine) {
  auto customer = [&](std::int64_t id) -> db::BagPtr {
    if (id <= 0 || !h.goVC) return nullptr;
    return h.goVC->Zakaznik_Karta(Value(id), 2, 3, h.dataSessionId()).as<db::Bag>();
  };
  const std::string variant = header.get("avar").text();
  auto zak = db::Bag::make();
  zak->set("czak", header.get("czak"))
      .set("dzk_id", std::string(db::charPrefix(variant, 1)))
      .set("tzk_id", db::fn::substr(variant, 2, 1))
      .set("zak_datfa", header.get("adatfa"))
      .set("zak_datuk", header.get("adatuk"));
  db::BagPtr orderer = customer(header.get("z_id").integer());
  db::BagPtr endCustomer = customer(header.get("f_id").integer());
  if (!endCustomer) endCustomer = orderer;
  zak->set("oObjednatel", Value(orderer)).set("oKoncovy", Value(endCustomer));
  zak->set("z_drzitel", name(orderer)).set("z_odberatel", name(endCustomer));
  const std::int64_t vehicle = header.get("v_id").integer();
  if (vehicle > 0)
    if (auto v = host::framework::vehicleRecord(vehicle); v && v->get("v_id").integer() == vehicle)
      zak->set("oVozidla", Value(v));
  if (engine) zak->set("oZak_slevy", Value(std::static_pointer_cast<db::Object>(engine)));
  return zak;
}

}  // namespace

db::BagPtr cardJobOrder(host::Host& h, const std::string& czak) {
  HeaderOnJobOrder header(h.session(), czak);
  return header.found() ? jobOrderFrom(h, header.row(), nullptr) : nullptr;
}

ChosenDiscount chooseDiscount(host::Host& h, const std::string& czak) {
  host::HostScope scope(h);
  ChosenDiscount out;
  out.czak = czak;
  HeaderOnJobOrder header(h.session(), czak);
  if (!header.found()) throw CommandError("no job order " + czak + " in the data root");
  auto engine = std::make_shared<discount::zak_slevy>();
  db::BagPtr zak = jobOrderFrom(h, header.row(), engine);

  // The Set-discount button: the search with the technician's entitlement.
  engine->lSlevaTechnik = true;
  out.searched = engine->_zak_zjistit_slevu(Value(zak->get("dzk_id").text() + zak->get("tzk_id").text()),
                                            zak->get("oKoncovy"), zak->getOr("oVozidla", Value()));
  engine->lSlevaTechnik = false;
  if (!engine->cErrorMessage.empty()) {
    out.message = engine->cErrorMessage;
    if (h.ui) h.ui->notice(out.message);
    return out;
  }

  auto chooser = std::make_shared<discount::dialogs::frmvybratslevu>();
  chooser->oZak_slevy = engine;
  chooser->oCusZakazka = zak;
  chooser->napln_objekty(engine->oSlevy_Narok, engine->oZakaznik, engine->oVozidlo);
  out.offered = true;
  chooser->Show();
  if (!chooser->exists()) return out;
  out.applied = true;
  out.source = chooser->iZdrojSlevy;
  out.entitlement = engine->oSlevy_Narok->bySource(out.source);
  return out;
}

std::string describe(const ChosenDiscount& c) {
  std::ostringstream s;
  if (!c.message.empty()) {
    s << c.czak << ": the search answered " << c.searched << " with the message: " << c.message << "\n";
    return s.str();
  }
  if (!c.applied) {
    s << c.czak << ": nothing chosen (the chooser was left without Apply)\n";
    return s.str();
  }
  s << c.czak << ": source " << c.source;
  const auto& n = c.entitlement;
  if (!n) {
    s << " (no entitlement of that source)\n";
    return s.str();
  }
  if (n->iSubjekt) s << ", for the " << (*n->iSubjekt == 1 ? "orderer" : "end customer") << " (iSubjekt " << *n->iSubjekt << ")";
  s << "\n";
  const db::Bag* contract = n->oSmlouva.get();
  std::string code = db::trimRight(discount::textMember(contract, "s_kod").value_or(""));
  std::string description = db::trimRight(discount::textMember(contract, "s_popis").value_or(""));
  if (!code.empty() || !description.empty()) s << "  contract: " << code << (code.empty() ? "" : " - ") << description << "\n";
  s << "  material: stored kind " << n->oSlevMsyst->s_mater << ", engine kind " << n->oSlevM->s_mater << ", "
    << number(n->oSlevMsyst->sm_proc) << " %\n";
  if (n->oSlevP.empty()) s << "  labour: none\n";
  for (const auto& r : n->oSlevP) {
    s << "  labour: category " << (r->p_id == discount::kAllCategories ? std::string("every") : std::to_string(r->p_id))
      << ", kind " << r->s_prace;
    if (r->s_prace == 1) s << ", rate " << number(r->sp_sazba.toDouble());
    if (r->s_prace == 2) s << ", " << number(r->sp_proc) << " %";
    s << "\n";
  }
  const bool labour = n->iResult & discount::found::kLabour, material = n->iResult & discount::found::kMaterial;
  s << "  bits: " << (labour && material ? "labour, material" : labour ? "labour" : material ? "material" : "none")
    << "\n";
  return s.str();
}

}  // namespace app
