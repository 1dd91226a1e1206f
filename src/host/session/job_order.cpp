#include "host/session/job_order.h"

#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/schema/vehicles.h"
#include "host/session/table_reader.h"

namespace host {

namespace {

constexpr const char* kCustomers = "zakaznik\\zakaz_ev";
constexpr const char* kContacts = "zakaznik\\zakaz_ko";
constexpr const char* kChannels = "zakaznik\\zakaz_ts";
constexpr std::int64_t kEmailChannel = 40;

std::int64_t intOf(const db::BagPtr& b, std::string_view name) {
  const auto* v = b ? b->find(name) : nullptr;
  return v && v->isNumeric() ? v->integer() : 0;
}

}  // namespace

std::shared_ptr<JobOrderObject> JobOrderObject::load(const std::string& czak) {
  auto zak = std::make_shared<JobOrderObject>();
  if (!zak->read(czak)) return nullptr;
  return zak;
}

bool JobOrderObject::rekapitu(const db::Value& czak, const db::Value&, const db::Value&, const db::Value&,
                              const db::Value&) {
  return czak.isText() && read(czak.text());
}

bool JobOrderObject::read(const std::string& czak) {
  TableReader r(ownReadSession());
  const std::string key = db::trimRight(czak);
  if (db::charCount(key) != 8) return false;
  auto header = r.rowByKey(schema::kAozak, "CZAK", db::Value(key));
  if (!header) return false;

  const std::int64_t customer = intOf(header, "z_id");
  const std::int64_t contactOfOrder = intOf(header, "k_id");
  const std::int64_t vehicle = intOf(header, "v_id");
  std::int64_t contact = contactOfOrder;
  if (contact == 0) contact = intOf(r.rowByKey(kCustomers, "Z_ID", db::Value(customer)), "z_hkoid");

  std::string firstName;
  std::string email;
  if (contact != 0) {
    if (auto person = r.rowByKey(kContacts, "ZK_ID", db::Value(contact)))
      firstName = person->get("zk_jmeno1").toString();
    std::int64_t newest = 0;
    for (const auto& ch : r.rowsByKey(kChannels, "ZK_ID", db::Value(contact))) {
      if (intOf(ch, "zs_typ") != kEmailChannel || intOf(ch, "zs_id") < newest) continue;
      newest = intOf(ch, "zs_id");
      email = ch->get("zs_spoj").toString();
    }
  }
  auto& vehicles = r.open(schema::kVehicleTable);
  vehicles.setOrder("V_ID");
  db::BagPtr car = vehicle > 0 && vehicles.seek(db::Value(vehicle)) ? vehicles.scatter() : vehicles.blankBag();

  set("czak", header->get("czak"));
  set("aozak_id", header->get("aozak_id"));
  set("z_id", db::Value(customer));
  set("k_id", db::Value(contactOfOrder));
  set("v_id", db::Value(vehicle));
  set("z_jmeno1", db::Value(firstName));
  set("z_email", db::Value(email));
  set("oVozidla", db::Value(car));
  return true;
}

}  // namespace host
