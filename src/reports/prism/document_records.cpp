// The records of the DMSextract builder: the customer, the vehicle with its
// user and owner, the invoice summary and the labour record of the rows the
// walk stands on.
#include "reports/prism/document_steps.h"

#include <memory>
#include <string>

#include "frame/report_job.h"
#include "host/db/hostfn.h"
#include "host/platform/codepage.h"
#include "host/session/customer.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/prism/cursors.h"

namespace reports::prism {

using namespace detail;
using db::Bag;

namespace {

constexpr std::int64_t kInspectionGroup = 1000072;  // operation group of a service inspection

// Customer types: a group of the brand whose code starts with the lead
// character 0xFF of the host's code page and one of these names.
constexpr const char* kCustomerTypes[] = {"IMT", "Karosárna", "Franšízový dealer", "Autorizovaný opravce",
                                          "Specialista", "Ostatní"};
constexpr const char* kUnclassified = "Nezařazení";
constexpr const char* kRetail = "Maloobchod";
constexpr std::int64_t kNaturalPerson = 10;  // z_pf
constexpr std::int64_t kPhone = 10, kMobile = 30, kEmail = 40;  // zs_typ

const std::string& groupLead() {
  static const std::string lead = host::cp::cp1250ToUtf8("\xFF");
  return lead;
}

bool holds(const BagPtr& rec, const std::string& key, const Value& v) {
  return rec && rec->has(key) && sameKey(rec->get(key), v);
}

Value addressOf(host::CustomerCard& c) {
  auto lines = db::Collection::make();
  lines->add(c.get("za_ulice1"));
  lines->add(c.get("za_misto"));
  return Value(lines);
}

bool hasAddress(host::CustomerCard& c) {
  return !trim(c.get("za_ulice1")).empty() || !trim(c.get("za_misto")).empty();
}

}  // namespace

BagPtr DmsExtractSteps::vehicleRow(WorkArea& aozak) {
  std::int64_t vid = integerOf(aozak["v_id"]);
  if (vid == 0) return nullptr;
  auto read = [&] { return rowOf(area("vozid_ev"), "v_id", Value(vid)); };
  if (!walk_) return read();
  if (auto at = walk_->vehicles.find(vid); at != walk_->vehicles.end()) return at->second;
  return walk_->vehicles.emplace(vid, read()).first->second;
}

host::CustomerCard& DmsExtractSteps::card(std::int64_t customerId, std::shared_ptr<host::CustomerCard>& keep) {
  auto load = [&] {
    auto& h = host::host();
    auto card = h.goVC->Zakaznik_Karta(Value(customerId), 2, 1, h.dataSessionId()).as<host::CustomerCard>();
    if (!card) host::raise(1924, "Zákazník " + std::to_string(customerId) + " není objekt");
    return card;
  };
  if (!b_.run_) {
    keep = load();
    return *keep;
  }
  auto& cards = b_.run_->cards;
  auto it = cards.find(customerId);
  if (it == cards.end()) it = cards.emplace(customerId, load()).first;
  // A copy of the card as loaded: the fillers switch its contact and address.
  keep = std::make_shared<host::CustomerCard>(*it->second);
  return *keep;
}

std::int64_t DmsExtractSteps::mainContactOf(std::int64_t customerId) {
  auto row = rowOf(area(cursors::kSeznamPrism), "z_id", Value(customerId));
  return row ? integerOf(row->get("z_hkoid")) : 0;
}

bool DmsExtractSteps::consented(std::int64_t contactId) {
  if (!st_.lSouhlasy || contactId <= 0) return false;
  auto& c = area(cursors::kPrismSouhlasy);
  return anyRow(c, "zk_id", Value(contactId), [&] { return integerOf(c["ou_value"]) == 1; });
}

void DmsExtractSteps::fill(std::string_view name, const Value& misc) {
  std::string n = fn::upper(name);
  if (n == "OLABOURRECORD") {
    auto aliases = misc.as<Bag>();
    if (!aliases) host::raise(1924, "Parametr záznamu práce není objekt");
    fillLabourRecord(area(aliases->get("cAliasAopozice").text()), area(aliases->get("cAliasAozak").text()));
    return;
  }
  if (n != "OCUSTOMER" && n != "OVEHICLE" && n != "OVEHICLEUSER" && n != "OVEHICLEOWNER" && n != "OINVOICESUMMARY")
    return;
  auto& aozak = area(misc.isText() ? misc.text() : std::string(cursors::kAozak));
  if (n == "OCUSTOMER") fillCustomer(aozak);
  else if (n == "OVEHICLE") fillVehicle(aozak);
  else if (n == "OVEHICLEUSER") fillVehicleUser(aozak);
  else if (n == "OVEHICLEOWNER") fillVehicleOwner(aozak);
  else fillInvoiceSummary(aozak);
}

void DmsExtractSteps::fillCustomer(WorkArea& aozak) {
  Value czak = Value(trimR(aozak["czak"]));
  if (holds(b_.oCustomer, "czak", czak)) return;
  std::int64_t orderer = integerOf(aozak["z_id"]);
  std::int64_t endCustomer = integerOf(aozak["f_id"]);
  std::int64_t contact = integerOf(aozak["k_id"]);
  std::int64_t customer = endCustomer != 0 ? endCustomer : orderer;
  bool isOrderer = customer == orderer;

  auto rec = Bag::make();
  b_.oCustomer = rec;
  rec->set("czak", czak).set("Account", Value(customer)).set("Type", "").set("VATNumber", "");
  auto direct = host::host().goVC->iez_primyprodej();
  if (direct > 0 && direct == customer) {
    rec->set("IdentityNotKnown", "").set("Type", kRetail);
    return;
  }
  std::shared_ptr<host::CustomerCard> keep;
  auto& c = card(customer, keep);
  c.set("zk_id", Value(isOrderer && contact > 0 ? contact : integerOf(c.get("z_hkoid"))));
  c.set("iAdresaIndex", Value(std::int64_t{1}));
  if (!hasAddress(c)) {
    rec->set("IdentityNotKnown", "");
    return;
  }
  std::string type = kUnclassified;
  auto groups = c.get("aZakSkup_Vs").as<db::Collection>();
  std::int64_t count = integerOf(c.get("iZakSkup_Vs"));
  for (std::int64_t g = 1; groups && g <= count && g <= static_cast<std::int64_t>(groups->count()); ++g) {
    auto group = groups->item(static_cast<std::size_t>(g)).as<Bag>();
    if (!group || integerOf(group->get("znac_id")) != job_.iZnacka) continue;
    std::string code = group->get("zsk_kod").isText() ? group->get("zsk_kod").text() : std::string();
    bool typed = false;
    for (const char* t : kCustomerTypes)
      if (code.rfind(groupLead() + t, 0) == 0) typed = true;
    if (!typed) continue;
    type = fn::strTran(code, groupLead(), "");
    break;
  }
  rec->set("Type", Value(type)).set("VATNumber", c.get("z_dic"));
  if (!st_.lSouhlasy) {
    rec->set("IdentityWithheld", "").set("useForMarketing", "N");
    return;
  }
  bool natural = integerOf(c.get("z_pf")) == kNaturalPerson;
  std::string name;
  if (natural) {
    name = trim(c.get("zk_prijmeni")) + " " + trim(c.get("zk_jmeno1"));
    for (const char* t : {"zk_titul1", "zk_titul2"})
      if (!trim(c.get(t)).empty()) name += ", " + trim(c.get(t));
  } else {
    name = trim(c.get("za_firma1"));
  }
  std::int64_t consentContact = isOrderer && contact > 0 ? contact : mainContactOf(customer);
  rec->set("Name", Value(name))
      .set("Address", addressOf(c))
      .set("Postcode", c.get("za_psc"))
      .set("VanRoute", "")
      .set("useForMarketing", consented(consentContact) ? "Y" : "N");
}

void DmsExtractSteps::fillVehicle(WorkArea& aozak) {
  Value czak = Value(trimR(aozak["czak"]));
  if (holds(b_.oVehicle, "czak", czak)) return;
  auto rec = Bag::make();
  b_.oVehicle = rec;
  rec->set("czak", czak);
  auto v = vehicleRow(aozak);
  if (!v) {
    rec->set("IdentityNotKnown", "");
    return;
  }
  rec->set("Registration", v->get("v_spz"))
      .set("VIN", v->get("v_vin"))
      .set("Manufacturer", Value(fn::upper(trim(v->get("v_vyrobce")))))
      .set("Model", v->get("v_model"))
      .set("Kilometres", Value(fn::val(trim(aozak["atachom"]))))
      .set("RegDate", v->get("v_dat_prod"))
      .set("TechTestDueDate", v->get("v_stk"))
      .set("NationalEmissionDueDate", v->get("v_emise"))
      .set("LocalEmissionDueDate", "")
      .set("MobilCard", "");
}

void DmsExtractSteps::fillVehicleUser(WorkArea& aozak) {
  Value czak = Value(trimR(aozak["czak"]));
  if (holds(b_.oVehicleUser, "czak", czak)) return;
  auto v = vehicleRow(aozak);
  if (!v) host::refuse();
  auto rec = Bag::make();
  b_.oVehicleUser = rec;
  std::int64_t user = integerOf(v->get("v_z_id"));
  if (user == 0) {
    rec->set("IdentityNotKnown", "");
    return;
  }
  std::int64_t orderer = integerOf(aozak["z_id"]);
  std::int64_t orderContact = integerOf(aozak["k_id"]);
  bool isOrderer = user == orderer;
  std::int64_t contact = integerOf(v->get("v_ko_id"));
  if (contact <= 0) {
    if (isOrderer && orderContact > 0) contact = orderContact;
    else if (st_.lSouhlasy) contact = mainContactOf(user);
    else contact = 0;
  }
  std::shared_ptr<host::CustomerCard> keep;
  auto& c = card(user, keep);
  c.set("iAdresaIndex", Value(std::int64_t{1}));
  if (!hasAddress(c)) {
    rec->set("IdentityNotKnown", "");
    return;
  }
  if (contact > 0) c.set("zk_id", Value(contact));
  rec->set("czak", czak);
  if (!isOrderer) {
    rec->set("IdentityWithheld", "");
    return;
  }
  personProperties(*rec, c);
}

void DmsExtractSteps::fillVehicleOwner(WorkArea& aozak) {
  Value czak = Value(trimR(aozak["czak"]));
  if (holds(b_.oVehicleOwner, "czak", czak)) return;
  auto v = vehicleRow(aozak);
  if (!v) host::refuse();
  std::int64_t owner = 0;
  std::int64_t kind = integerOf(v->get("v_l_typ"));
  if ((kind == 1 || kind == 3) && integerOf(v->get("v_l_id")) != 0) {
    db::Date today = job_.tNow.date();
    db::Date from = v->get("v_l_oddatum").date(), to = v->get("v_l_dodatum").date();
    if (from.isEmpty()) from = db::Date::ymd(1000, 1, 1);
    if (to.isEmpty()) to = db::Date::ymd(2999, 12, 31);
    if (from <= today && today <= to) owner = integerOf(v->get("v_l_id"));
  }
  auto rec = Bag::make();
  b_.oVehicleOwner = rec;
  if (owner == 0) {
    rec->set("SeeVehicleUser", "");
    return;
  }
  std::shared_ptr<host::CustomerCard> keep;
  auto& c = card(owner, keep);
  c.set("iAdresaIndex", Value(std::int64_t{1}));
  if (!hasAddress(c)) {
    rec->set("SeeVehicleUser", "");
    return;
  }
  rec->set("czak", czak);
  c.set("zk_id", c.get("z_hkoid"));
  personProperties(*rec, c);
}

void DmsExtractSteps::personProperties(Bag& rec, host::CustomerCard& c) {
  bool natural = integerOf(c.get("z_pf")) == kNaturalPerson;
  std::string privatePhone, businessPhone, mobile, email;
  bool firstPhone = true;
  if (auto channels = c.get("aTelSpoj").as<db::Collection>()) {
    for (std::size_t k = 1; k <= channels->count(); ++k) {
      auto ch = channels->item(k).as<Bag>();
      if (!ch) continue;
      std::string value = trimR(ch->get("zs_spoj"));
      if (value.empty()) continue;
      switch (integerOf(ch->get("zs_typ"))) {
        case kPhone: {
          // A natural person's first telephone is the private one, a firm's the business one.
          bool toPrivate = natural ? firstPhone : !firstPhone;
          (toPrivate ? privatePhone : businessPhone) = uprav_telefon(value);
          firstPhone = false;
          break;
        }
        case kMobile: mobile = uprav_telefon(value); break;
        case kEmail: email = value; break;
        default: break;
      }
    }
  }
  std::string titles, name;
  if (natural) {
    for (const char* t : {"zk_titul1", "zk_titul2"}) {
      std::string title = trim(c.get(t));
      if (title.empty()) continue;
      titles += (titles.empty() ? "" : ", ") + title;
      name += ", " + title;
    }
    name = trim(c.get("zk_prijmeni")) + " " + trim(c.get("zk_jmeno1")) + name;
  } else {
    name = trim(c.get("za_firma1"));
  }
  rec.set("PrivatePhone", Value(privatePhone))
      .set("BusinessPhone", Value(businessPhone))
      .set("MobilePhone", Value(mobile))
      .set("Email", Value(email))
      .set("Title", Value(titles))
      .set("LastName", c.get("zk_prijmeni"))
      .set("MidInitial", "")
      .set("FirstName", c.get("zk_jmeno1"))
      .set("Name", Value(name))
      .set("Address", addressOf(c))
      .set("Postcode", c.get("za_psc"))
      .set("Language", "")
      .set("StreetType", "")
      .set("DateOfBirth", c.get("zk_datnar"));
}

void DmsExtractSteps::fillInvoiceSummary(WorkArea& aozak) {
  Value czak = Value(trimR(aozak["czak"]));
  if (holds(b_.oInvoiceSummary, "czak", czak)) return;
  auto row = rowOf(area(cursors::kSubtotals), "czak", czak);
  if (!row) host::refuse();
  b_.oInvoiceSummary = row;
}

void DmsExtractSteps::fillLabourRecord(WorkArea& pos, WorkArea& aozak) {
  Value posId = pos["id"];
  if (holds(b_.oLabourRecord, "id", posId)) return;
  auto rec = Bag::make();
  b_.oLabourRecord = rec;
  rec->set("id", posId).set("type", "R");
  bool bodyShop = fn::upper(trim(aozak["InvoiceType"])).find("BODY") != std::string::npos;
  if (!bodyShop) {
    if (integerOf(aozak["tzk_tzk"]) == 2) rec->set("type", "W");
    else if (integerOf(pos["skupina"]) == kInspectionGroup ||
             fn::upper(trim(pos["btext1"])).find("PROHLÍDKA") != std::string::npos)
      rec->set("type", "S");
  }
  Value category = pos["bkods"];
  auto in = [&](const char* alias) { return anyRow(area(alias), "p_id", category) ? 1 : 0; };
  if (bodyShop) {
    rec->set("IsMechanical", Value(0)).set("IsElectrical", Value(0)).set("IsBodyShop", Value(1));
  } else {
    int body =
        in(cursors::kKarosarskeKategorie) || in(cursors::kLakyrnickeKategorie) || in(cursors::kKarosLakKategorie);
    rec->set("IsMechanical", Value(in(cursors::kMechanickeKategorie)))
        .set("IsElectrical", Value(in(cursors::kElektrikarskeKategorie)))
        .set("IsBodyShop", Value(body));
  }
  rec->set("Code", pos["bpol"]).set("Quantity", absolute(pos["bskut"]));
}

}  // namespace reports::prism
