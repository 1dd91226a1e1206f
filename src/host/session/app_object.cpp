#include "host/session/app_object.h"

namespace host {

namespace {

constexpr const char* kWorkshopSettings = "servis\\free\\zakazky";

int intMember(const db::Bag& b, std::string_view name, int fallback) {
  const auto* v = b.find(name);
  return v && v->isNumeric() ? static_cast<int>(v->integer()) : fallback;
}

}  // namespace

AppObject::AppObject() {
  auto komunik = db::Bag::make();
  komunik->set("iZnackaID", db::Value());
  set("oKomunik", db::Value(komunik));
}

db::BagPtr AppObject::oObecneNastaveni() const {
  const auto* v = find("oObecneNastaveni");
  return v ? v->as<db::Bag>() : nullptr;
}

void AppObject::setObecneNastaveni(db::BagPtr settings) {
  if (settings)
    set("oObecneNastaveni", db::Value(std::move(settings)));
  else
    remove("oObecneNastaveni");
}

bool AppObject::loadObecneNastaveni(db::DataSession& ds) {
  if (!ds.engine().tableExists(kWorkshopSettings)) {
    setObecneNastaveni(nullptr);
    return false;
  }
  std::string alias = "_goapp_zakazky";
  auto& wa = ds.use(kWorkshopSettings, alias, {.readOnly = true, .select = false});
  db::BagPtr record;
  try {
    wa.goTop();
    if (!wa.eof()) record = wa.scatter();
  } catch (...) {
    ds.close(alias);
    throw;
  }
  ds.close(alias);
  setObecneNastaveni(record);
  return record != nullptr;
}

std::optional<std::int64_t> AppObject::iServerMachineSeconds() const {
  const auto* v = find("iServerMachineSeconds");
  if (!v || !v->isNumeric()) return std::nullopt;
  return v->integer();
}

void AppObject::setServerMachineSeconds(std::optional<std::int64_t> seconds) {
  if (seconds)
    set("iServerMachineSeconds", db::Value(*seconds));
  else
    remove("iServerMachineSeconds");
}

db::BagPtr AppObject::oKomunik() const {
  const auto* v = find("oKomunik");
  return v ? v->as<db::Bag>() : nullptr;
}

VatDefaults::VatDefaults() {
  set("idph_tcal", bez_dph);
  set("idph_zaok", dph_roundtype_alg);
  set("idph_desm", 2);
}

int VatDefaults::idph_tcal() const { return intMember(*this, "idph_tcal", bez_dph); }
int VatDefaults::idph_zaok() const { return intMember(*this, "idph_zaok", dph_roundtype_alg); }
int VatDefaults::idph_desm() const { return intMember(*this, "idph_desm", 2); }

}  // namespace host
