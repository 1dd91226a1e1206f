/*
 * Books one free line of material into the buffer of skarty, then commits or discards it on a
 * later call. _write chains its steps with &&, so a refused parameter leaves nothing appended. The
 * steps pass results on through oVeta, oAozak, oVzk, iZnacka and iVychozi_tr_oper, so their order
 * matters. The row numbers in written_ link _write, _save and revert: they tell this object's
 * pending rows from others in the same buffer.
 */
#include "joborder/items/zapis_volneho_vydeje.h"

#include "host/db/text.h"
#include "host/schema/joborder_items.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/schema/timeattendance.h"
#include "host/schema/vehicles.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/items/item_rules.h"

namespace joborder {

using db::Value;
using items::kBadParameter;
using items::num;
namespace a = items::alias;

zapis_volneho_vydeje::zapis_volneho_vydeje()
    : JobOrderService(kFreeIssueClass, {.init = Initialisation::EveryCall,
                                        .idAllocator = true,
                                        .discard = Discard::OutsideTransaction,
                                        .writtenWord = "výdeje"}) {
  construct();
}

zapis_volneho_vydeje::~zapis_volneho_vydeje() {
  // Rows still pending at release are discarded here. An exception must not leave a destructor, so
  // a failing revert is swallowed.
  try {
    revert();
  } catch (...) {
  }
}

std::vector<ServiceTable> zapis_volneho_vydeje::tables() const {
  namespace s = host::schema;
  // skarty is the one table marked as written, which is why revert can take the front of
  // writtenAreas(). Its table buffering lets several lines wait for one _save.
  return {{.path = s::kAozak},
          {.path = s::kSkarty, .buffering = db::buffering::kTableOptimistic, .written = true},
          {.path = s::kWorkshopCodeLists},
          {.path = s::kVzk},
          {.path = s::kTrOper},
          {.path = s::kWorkshopSettings},
          {.path = s::kVehicleTable}};
}

int zapis_volneho_vydeje::_write(const Value& toVeta) {
  oVeta = toVeta.as<db::Bag>();
  return entry([&] {
    return test_parametru(toVeta) && doplneni_vlastnosti() && urci_zakladni_udaje() && urci_vychozi_tr_oper() &&
           vydej_polozky();
  });
}

bool zapis_volneho_vydeje::test_parametru(const Value& toVeta) {
  return step([&] {
    // This check has to stand first, because the lines below dereference oVeta.
    if (auto refusal = items::orderParameterRefusal(session(), toVeta, oVeta)) refuseWith(*refusal);
    require(oVeta->getOr("sjkpov", {}).isText(),
            std::string(kBadParameter) + "neplatné číslo materiálové položky (sjkpov)");
    // Only the two plain number types pass: a money amount is refused as a quantity, and so is
    // text.
    const Value count = oVeta->getOr("spocet", {});
    require(count.type() == db::Type::Number || count.type() == db::Type::Integer,
            std::string(kBadParameter) + "neplatná množstí (spocet)");
  });
}

bool zapis_volneho_vydeje::doplneni_vlastnosti() {
  return step([&] { items::completeBag(*oVeta, session().area(a::kSkarty).layout()); });
}

bool zapis_volneho_vydeje::urci_zakladni_udaje() {
  return step([&] {
    auto& ds = session();
    // Each write starts from the initial values: nothing of an earlier job order carries over.
    oVzk.reset();
    iZnacka = 0;
    auto& vzk = ds.area(a::kVzk);
    // The first two characters of czak are the key, so "SP000142" looks up "SP". Without a match
    // oVzk stays null and is handed to vatType like that.
    if (vzk.seek(Value(oVeta->get("czak").text().substr(0, 2)), "DZTZ")) oVzk = vzk.scatter();
    oAozak = ds.area(a::kAozak).scatter();
    auto& vehicle = ds.area(a::kVozidEv);
    if (vehicle.seek(oAozak->get("v_id"), "V_ID")) iZnacka = vehicle["v_znac_id"].integer();
  });
}

bool zapis_volneho_vydeje::urci_vychozi_tr_oper() {
  return step([&] {
    iVychozi_tr_oper = 0;
    auto group = items::defaultGroup(session(), "material", iZnacka, host::host().goVC->cKodFirmy(),
                                     [&](const Value& module) { return podporaznacky(module); });
    if (group) iVychozi_tr_oper = *group;
  });
}

bool zapis_volneho_vydeje::vydej_polozky() {
  return step([&] {
    auto& V = *oVeta;
    auto& ds = session();
    const Value czak = V.get("czak");
    V.set("sprijem_id", Value(0)).set("sklad_id", Value(host::schema::kFreeIssueWarehouse)).set("poloz_id", Value(0));
    V.set("czag", czak);
    if (V.get("ddat").empty()) V.set("ddat", Value(host::host().clock->now().date()));
    V.set("scena", Value(0)).set("sbcena", V.get("socena")).set("sprucena", V.get("socena"));
    double discount = 0;
    // With the bit of value 2 set the discount is 0, even if the line has one. Otherwise a line
    // discount of 0 counts as not given and aslevj chooses the header's field. With aslevj 4 and
    // aslevm 5, a price of 320 gives skcenac 320 * (1 - 5 / 100) = 304.
    if (!(items::integer(V, "flags") & 2)) {
      discount = num(V, "sslev");
      if (discount == 0) {
        const std::int64_t kind = items::integer(*oAozak, "aslevj");
        if (kind == 1 || kind == 3) discount = num(*oAozak, "asleva");
        else if (kind == 4) discount = num(*oAozak, "aslevm");
      }
    }
    V.set("sslev", Value(discount));
    V.set("skcenac", Value(num(V, "socena") * (1 - discount / 100)));
    // Quantities are negative for an issue, so -4 gives 21 and 3 gives 22; 0 falls to 21.
    V.set("skod", Value(num(V, "spocet") > 0 ? 22 : 21));
    V.set("kulcc", Value(1));
    const std::string document = "EXT_" + czak.text();
    V.set("c_dokl", Value(document)).set("cvyd", Value(document));
    if (num(V, "bmech") == 0) {
      const double mechanic = items::workshopSetting(ds, "z_volmec").number();
      V.set("bmech", Value(mechanic > 0 ? mechanic : 0.0));
    }
    const int type = items::vatType(*oAozak, oVzk.get(), V.get("typdph"));
    V.set("typdph", Value(type));
    // Types other than 1 and 2 get a rate of 0.
    V.set("sdan", Value(type == 1 ? num(*oAozak, "asazdph1") : type == 2 ? num(*oAozak, "asazdph2") : 0.0));
    if (num(V, "skupina") == 0) V.set("skupina", Value(iVychozi_tr_oper));
    V.remove("id");
    auto& wa = ds.area(a::kSkarty);
    wa.append(V);
    // Taken right after the append, while the area still stands on the new row.
    written_.push_back(wa.recno());
    items::readBack(V, wa);
    // The read back can bring the row's id into the caller's bag, so it is removed once more.
    V.remove("id");
  });
}

int zapis_volneho_vydeje::_save(const Value& tlUlozit) {
  const int rc = JobOrderService::_save(tlUlozit);
  // Any other result keeps the row numbers, since a revert inside a transaction still needs them.
  if (rc == 1) written_.clear();
  return rc;
}

// Outside a transaction every pending row of skarty; inside the caller's
// transaction only the rows this object wrote, so that other code's rows stay.
void zapis_volneho_vydeje::revert() {
  auto areas = writtenAreas();
  if (areas.empty()) return;
  auto* wa = areas.front();
  if (session().txnLevel() > 0) wa->tableRevert(written_);
  else wa->tableRevert(db::Rows::All);
  // With the list empty, a second revert inside a transaction, such as the one at release, touches
  // no rows.
  written_.clear();
}

}  // namespace joborder
