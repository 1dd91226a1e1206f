#include "host/session/vorncommu.h"

#include <cmath>
#include <filesystem>
#include <iterator>

#include "host/db/hostfn.h"
#include "host/session/app_object.h"
#include "host/session/customer.h"
#include "host/session/host.h"
#include "host/session/numbering.h"
#include "host/session/table_reader.h"

namespace host {

namespace {

constexpr const char* kVatRates = "system\\sazbydph";
constexpr const char* kRights = "uzivatel\\uzivprav";

db::BagPtr blankFirm() {
  auto f = db::Bag::make();
  f->set("f_id", std::int64_t{0});
  f->set("f_hlavni", std::int64_t{0});
  f->set("f_nazev", "");
  f->set("f_platdph", 1.0);
  return f;
}

}  // namespace

VornCommu::VornCommu() {
  // In the order of Member.
  for (const char* folder :
       {"cfn_dataroot", "cfn_systemroot", "cfn_root", "cfn_vcdisk", "cfl_vornroot", "cfl_temproot", "cfl_apptemp"})
    set(folder, "");
  set("iNarodSpec", 1);
  set("cStatVychozi", "CZE");
  set("cCurrency_kod", "CZK");
  set("cCurrency_symbol", "Kč");
  set("oFirma", db::Value(blankFirm()));
  set("lProvozovny", false);
  set("uzi_id", 0);
  set("uzi_jmeno", "");
  set("uzi_uzjm", "");
  set("uzi_stat", 0);
  set("sta_id", 0);
  set("sta_jmeno", "");
  set("apl_id", 0);
  set("cKodFirmy", "");
  set("cKodUcta", "");
  set("cVorn_ini_sit", "");
  set("iTimePro", 0);
  set("cWorksID", "");
  set("iez_primyprodej", 0);
  set("cVersion", "1.1806.35");
  set("lDevMode", false);
  set("aZnacPodpory", db::Value(db::Collection::make()));
  set("iZnacPodpory", 0);
  set("idph_zaok", VatDefaults::dph_roundtype_alg);
  set("idph_desm", 2);
}

std::string_view VornCommu::memberName(Member m) {
  static constexpr std::string_view kNames[] = {
      "cfn_dataroot", "cfn_systemroot", "cfn_root",       "cfn_vcdisk",   "cfl_vornroot", "cfl_temproot",
      "cfl_apptemp",  "iNarodSpec",     "cStatVychozi",   "cCurrency_kod", "cCurrency_symbol", "oFirma",
      "lProvozovny",  "uzi_id",         "uzi_jmeno",      "uzi_uzjm",     "uzi_stat",     "sta_id",
      "sta_jmeno",    "apl_id",         "cKodFirmy",      "cKodUcta",     "cVorn_ini_sit", "iTimePro",
      "cWorksID",     "iez_primyprodej", "cVersion",      "lDevMode",     "aZnacPodpory", "iZnacPodpory",
      "idph_zaok",    "idph_desm"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(Member::idph_desm) + 1);
  return kNames[static_cast<std::size_t>(m)];
}

const db::Value* VornCommu::member(Member m) const {
  const auto at = static_cast<std::size_t>(m);
  const std::string_view name = memberName(m);
  if (at < size() && Bag::name(at) == name) return &value(at);
  return find(name);
}

std::string VornCommu::text(Member m) const {
  const auto* v = member(m);
  return v && v->isText() ? v->text() : std::string();
}

std::int64_t VornCommu::integer(Member m) const {
  const auto* v = member(m);
  return v && v->isNumeric() ? v->integer() : 0;
}

bool VornCommu::logical(Member m) const {
  const auto* v = member(m);
  return v && v->type() == db::Type::Logical && v->logical();
}

db::BagPtr VornCommu::oFirma() const {
  const auto* v = member(Member::oFirma);
  return v ? v->as<db::Bag>() : nullptr;
}

db::CollectionPtr VornCommu::aZnacPodpory() const {
  const auto* v = member(Member::aZnacPodpory);
  return v ? v->as<db::Collection>() : nullptr;
}

void VornCommu::setZnacPodpory(const std::vector<int>& brands) {
  auto c = db::Collection::make();
  for (int b : brands) c->add(db::Value(b));
  set("aZnacPodpory", db::Value(c));
  set("iZnacPodpory", static_cast<std::int64_t>(brands.size()));
}

bool VornCommu::brandInstalled(int brand) const {
  auto c = aZnacPodpory();
  if (!c) return false;
  auto n = std::min<std::size_t>(c->count(), static_cast<std::size_t>(std::max(0, iZnacPodpory())));
  for (std::size_t i = 1; i <= n; ++i)
    if (c->item(i).isNumeric() && c->item(i).integer() == brand) return true;
  return false;
}

db::DataSession& VornCommu::ownSession() { return ownReadSession(); }

db::DateTime VornCommu::ServerNow() const {
  auto* h = currentHost();
  db::DateTime now = h && h->clock ? h->clock->now() : Clock().now();
  if (h && h->goApp)
    if (auto offset = h->goApp->iServerMachineSeconds()) now = now + *offset;
  return now;
}

db::Value VornCommu::ats_dph(const db::Value& type) const {
  if (!type.isNumeric()) return {};
  TableReader r(ownSession());
  std::vector<db::BagPtr> rows;
  try {
    rows = r.rowsByKey(kVatRates, "DPH_TYP", db::Value(type.integer()));
  } catch (const db::Error& e) {
    if (e.number() == db::err::kFileNotFound) return {};  // no rates table: no rate
    throw;
  }
  db::Date today = ServerNow().date();
  db::Value rate;
  db::Date best;
  bool any = false;
  for (const auto& row : rows) {
    db::Date from = row->get("dph_od").date();
    if (!from.isEmpty() && from > today) continue;
    if (!any || from >= best) {
      best = from;
      rate = row->get("dph_sazba");
      any = true;
    }
  }
  return rate;
}

int VornCommu::upp_pos(int area, std::int64_t key, std::int64_t sub, int right) const {
  auto& ds = ownSession();
  if (!ds.engine().tableExists(kRights)) return 0;
  TableReader r(ds);
  int general = 0;
  for (const auto& row : r.rowsByKey(kRights, "UZI_ID", db::Value(uzi_id()))) {
    if (row->get("upr_obl").integer() != area || row->get("upr_sub").integer() != sub ||
        row->get("upr_pravo").integer() != right)
      continue;
    auto k = row->get("upr_klic").integer();
    int level = static_cast<int>(row->get("upr_uroven").integer());
    if (k == key) return level;
    if (k == 0) general = level;
  }
  return general;
}

db::Value VornCommu::Zakaznik_Karta(const db::Value& customerId, int mode, int flags, int dataSession) {
  if (!customerId.isNumeric()) return {};
  if (mode == 1) {
    if (openCustomerCard) openCustomerCard(customerId.integer(), flags);
    return {};
  }
  if (mode != 2) return {};
  // The caller's data session must exist, though the card is read in ours.
  auto& caller = host().engine->session(dataSession);
  auto card = CustomerCard::loadFor(ownSession(), caller, customerId.integer());
  return card ? db::Value(card) : db::Value();
}

std::shared_ptr<CustomerCard> VornCommu::customerCard(std::int64_t customerId) const {
  return CustomerCard::load(ownSession(), customerId);
}

std::map<std::int64_t, std::shared_ptr<CustomerCard>> VornCommu::customerCards(
    const std::vector<std::int64_t>& ids) const {
  return CustomerCard::loadMany(ownSession(), ids);
}

std::shared_ptr<ConsentObject> VornCommu::zakaznik_gdpr(int dataSession) {
  return std::make_shared<ConsentObject>(dataSession);
}

std::shared_ptr<DocumentNumbering> VornCommu::DoklRady_Cislovac(int dataSession) {
  if (numberingObject) return numberingObject(dataSession);
  return std::make_shared<DocumentNumbering>(dataSession);
}

std::shared_ptr<CustomerSupport> VornCommu::dej_objekt_support_vcom() { return std::make_shared<CustomerSupport>(); }

std::string StrXmlDes(double number, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(number)) number = 0;
  std::string s = db::fn::allTrim(db::fn::str(std::fabs(number), 60, decimals));
  bool nonzero = false;
  for (char c : s)
    if (c >= '1' && c <= '9') nonzero = true;
  return (number < 0 && nonzero ? "-" : "") + s;
}

std::string StrXmlDes(const db::Value& number, int decimals) {
  if (number.type() == db::Type::Money) {
    db::Money m = number.money().round(std::max(0, std::min(decimals, 4)));
    if (decimals <= 4) return StrXmlDes(m.toDouble(), decimals);
  }
  return StrXmlDes(number.isNumeric() ? number.number() : 0.0, decimals);
}

std::string strt(std::string_view text, std::string_view find, std::string_view repl) {
  return db::fn::strTran(text, find, repl);
}

std::string installationPicture(const VornCommu& vc, std::string_view file) {
  return (std::filesystem::path(vc.cfn_root()) / "graphics" / "bmp" / std::string(file)).string();
}

}  // namespace host
