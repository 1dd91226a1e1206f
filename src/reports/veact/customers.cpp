// The job-order cursor cAllAozak that the files take their job orders and
// outlets from, and the Customers file: every buying customer with a main
// contact, an address, a consent record and a job order, who is a leasing
// company or has a vehicle of the run's brands.
#include <unordered_map>

#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/db/value_text.h"
#include "host/session/customer.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/veact/veact_020.h"

namespace reports::veact {

namespace fn = host::db::fn;
using host::db::trimmedText;
using host::db::wholeNumber;
using host::db::Bag;
using host::db::Layout;

// ---- cAllAozak ----

void veact_020::selektuj_zakazky() {
  auto& ds = host::host().session();
  // The outlet: the branch of the variant's row, else the main branch.
  auto& all = ds.query(
      "SELECT aozak_id, czak, czak1, czak2, czak3, czak4, czak5, czak6, avar, z_id, v_id, "
      "IFNULL(NULLIF((SELECT v.f_id FROM vzk v WHERE v.dzk_id || v.tzk_id = h.avar LIMIT 1), 0), ?1) AS f_id "
      "FROM (SELECT aozak_id, czak, czak1, czak2, czak3, czak4, czak5, czak6, avar, z_id, v_id FROM aozak "
      "UNION ALL SELECT aozak_id, czak, czak1, czak2, czak3, czak4, czak5, czak6, avar, z_id, v_id FROM _aozak "
      "WHERE czak NOT IN (SELECT czak FROM aozak)) h ORDER BY aozak_id",
      {Value(iF_id_hlavni)}, "cAllAozak");
  customerOutlet_.clear();
  vehiclesWithOrders_.clear();
  orderOutlet_.clear();
  const auto& l = all.layout();
  const auto czak = static_cast<std::size_t>(l.require("czak")), zId = static_cast<std::size_t>(l.require("z_id")),
             vId = static_cast<std::size_t>(l.require("v_id")), fId = static_cast<std::size_t>(l.require("f_id"));
  for (all.goTop(); !all.eof(); all.skip()) {
    const auto& v = all.values();
    const std::int64_t outlet = wholeNumber(v[fId]);
    customerOutlet_.emplace(wholeNumber(v[zId]), outlet);  // the first job order of a customer wins
    vehiclesWithOrders_.insert(wholeNumber(v[vId]));
    orderOutlet_.emplace(trimmedText(v[czak]), outlet);
  }
  all.addTag("z_id", "z_id");
  all.addTag("v_id", "v_id");
  all.goTop();
}

// ---- cCustomers ----

void veact_020::selektuj_zakaznik() {
  auto& ds = host::host().session();
  const auto& vc = *host::host().goVC;
  auto width = [&](const char* alias, const char* field) { return ds.area(alias).fieldWidth(field); };
  const int nameWidth = std::max(width("zakaz_ev", "z_hledat"), width("zakaz_ko", "zk_prijmeni"));
  const int firstWidth = width("zakaz_ko", "zk_jmeno1");
  Layout work;
  work.I("z_id")
      .I("zak_cislo")
      .I("z_hkoid")
      .C("prijmeni", nameWidth)
      .C("jmeno", firstWidth)
      .C("jmeno_2", firstWidth)
      .C("titul", width("zakaz_ko", "zk_titul1"))
      .C("osloveni", width("zakaz_ko", "zk_oslov"))
      .I("zk_pohlavi")
      .D("dat_nar")
      .C("ulice", width("zakadr_d", "za_ulice1"))
      .C("cislo", 10)
      .C("psc", width("zakadr_d", "za_psc"))
      .C("mesto", width("zakadr_d", "za_misto"))
      .C("zeme", std::max<int>(width("zakadr_d", "za_stat"), static_cast<int>(vc.cStatVychozi().size())))
      .T("z_zz")
      .I("z_leassp");

  auto& found = ds.query(
      "SELECT e.z_id, e.z_hkoid, e.z_pf, e.z_hledat, e.z_zz, e.z_leassp, k.zk_prijmeni, k.zk_jmeno1, k.zk_jmeno2, "
      "k.zk_titul1, k.zk_oslov, k.zk_pohlavi, k.zk_datnar, a.za_firma1, a.za_ulice1, a.za_psc, a.za_misto, a.za_stat "
      "FROM zakaz_ev e JOIN zakaz_ko k ON k.zk_id = e.z_hkoid JOIN zakadr_d a ON a.za_id = e.z_aproid "
      "WHERE e.z_hkoid <> 0 AND e.z_odberat = 1 AND (e.z_leassp = 1 OR EXISTS (SELECT 1 FROM vozid_ev v "
      "WHERE v.v_z_id = e.z_id AND v.v_znac_id IN (SELECT znacka FROM cZnackyVeact))) ORDER BY e.z_id",
      {}, "cVeactZakaznici");
  auto& prac = ds.createCursor("cur_prac", work);
  for (found.goTop(); !found.eof(); found.skip()) {
    Row r(found);
    const std::int64_t pf = wholeNumber(r["z_pf"]);
    const bool person = pf == 10 || pf == 30;
    std::string surname;
    if (person) surname = trimmedText(r["zk_prijmeni"]);
    else surname = trimmedText(r["za_firma1"]).empty() ? trimmedText(r["z_hledat"]) : trimmedText(r["za_firma1"]);
    const std::string country = trimmedText(r["za_stat"]).empty() ? vc.cStatVychozi() : trimmedText(r["za_stat"]);
    auto text = [&](const char* f) { return person ? r[f] : Value(""); };
    prac.appendValues({r["z_id"], r["z_id"], r["z_hkoid"], Value(surname), text("zk_jmeno1"), text("zk_jmeno2"),
                       text("zk_titul1"), text("zk_oslov"), r["zk_pohlavi"], r["zk_datnar"], r["za_ulice1"],
                       Value(""), r["za_psc"], r["za_misto"], Value(country), r["z_zz"], r["z_leassp"]});
  }
  ds.close("cVeactZakaznici");

  // The consent rows of the main contacts, from the host's consent service.
  auto consent = host::host().goVC->zakaznik_gdpr(host::host().dataSessionId());
  if (!consent) host::raise(1924, "Objekt souhlasů GDPR hostitele není k dispozici");
  auto par = Bag::make();
  par->set("alias_in", "cur_prac.z_hkoid").set("alias_out", "cSouhlasy");
  if (consent->_get_gdpr_agreement(*par) != 1) {
    const std::string why = consent->cErrorMessage();
    host::raise(host::kInternalError, why.empty() ? "Nepodařilo se načíst GDPR údaje" : why);
  }

  // One row per customer, from the newest consent row of its main contact
  // (changed, else created; of equal times the later row).
  auto& souhlasy = ds.area("cSouhlasy");
  struct Newest {
    DateTime when;
    std::vector<Value> values;
  };
  std::unordered_map<std::int64_t, Newest> newest;
  {
    Row s(souhlasy);
    for (souhlasy.goTop(); !souhlasy.eof(); souhlasy.skip()) {
      const Value& changed = s["dt_ch"];
      const DateTime when = changed.dateTime().isEmpty() ? s["dt_add"].dateTime() : changed.dateTime();
      auto [it, added] = newest.try_emplace(wholeNumber(s["zk_id"]));
      if (!added && when < it->second.when) continue;
      it->second.when = when;
      it->second.values = {Value(when), s["ou_value"], s["inf_ema"], s["inf_pos"], s["inf_tel"],
                           s["inf_sms"], s["plati_do"], s["ou_pozn_ex"]};
    }
  }
  Layout customers = work;
  customers.T("sou_dat")
      .N("ou_value", 1)
      .L("inf_ema")
      .L("inf_pos")
      .L("inf_tel")
      .L("inf_sms")
      .D("sou_plati_do")
      .M("ou_pozn_ex");
  auto& out = ds.createCursor("cCustomers", customers);
  const auto hko = static_cast<std::size_t>(work.require("z_hkoid"));
  for (prac.goTop(); !prac.eof(); prac.skip()) {
    auto it = newest.find(wholeNumber(prac.get(hko)));
    if (it == newest.end()) continue;  // no consent row: not exported
    std::vector<Value> row = prac.values();
    row.insert(row.end(), it->second.values.begin(), it->second.values.end());
    out.appendValues(std::move(row));
  }
  out.goTop();
  ds.close("cur_prac");
  ds.close("cSouhlasy");
  channels_.clear();
  channelsLoaded_ = false;
}

// ---- contact channels ----

void veact_020::loadChannels() {
  auto& ds = host::host().session();
  auto& rows = ds.query(
      "SELECT zk_id, zs_typ, zs_flags, zs_spoj FROM zakaz_ts WHERE zk_id IN (SELECT z_hkoid FROM cCustomers) "
      "ORDER BY zk_id, zs_id DESC",
      {}, "cVeactSpojeni");
  auto& customers = ds.area("cCustomers");
  const auto hko = static_cast<std::size_t>(customers.layout().require("z_hkoid"));
  for (customers.goTop(); !customers.eof(); customers.skip()) channels_[wholeNumber(customers.get(hko))];
  for (rows.goTop(); !rows.eof(); rows.skip()) {
    const auto& v = rows.values();
    channels_[wholeNumber(v[0])].push_back({wholeNumber(v[1]), wholeNumber(v[2]), trimmedText(v[3])});
  }
  ds.close("cVeactSpojeni");
  customers.goTop();
  channelsLoaded_ = true;
}

Kontakt veact_020::get_kontakt(std::int64_t contactId) {
  if (!channelsLoaded_ && host::host().session().used("cCustomers")) loadChannels();
  std::vector<Channel> own;
  const std::vector<Channel>* list = nullptr;
  if (auto it = channels_.find(contactId); it != channels_.end()) {
    list = &it->second;
  } else {
    // A contact that no customer of the run has: its channels, newest first.
    auto& ds = host::host().session();
    const std::string selected = ds.currentAlias();
    auto& rows = ds.query("SELECT zs_typ, zs_flags, zs_spoj FROM zakaz_ts WHERE zk_id = ?1 ORDER BY zs_id DESC",
                          {Value(contactId)}, "cVeactSpojeni");
    for (rows.goTop(); !rows.eof(); rows.skip())
      own.push_back({wholeNumber(rows.get(std::size_t{0})), wholeNumber(rows.get(std::size_t{1})), trimmedText(rows.get(std::size_t{2}))});
    ds.close("cVeactSpojeni");
    if (!selected.empty() && ds.used(selected)) ds.select(selected);
    list = &own;
  }
  Kontakt k;
  for (const auto& c : *list) {
    if (c.value.empty()) continue;
    const bool work = (c.flags & 1) != 0;
    std::string* member = nullptr;
    switch (c.type) {
      case 10: member = work ? &k.tel_p : &k.tel_s; break;
      case 20: member = &k.fax; break;
      case 30: member = work ? &k.mob_p : &k.mob_s; break;
      case 40: member = work ? &k.mail_p : &k.mail_s; break;
      default: break;
    }
    if (member && member->empty()) *member = c.value;
  }
  return k;
}

// ---- the file ----

void veact_020::add_stru_zak() {
  cNameStru = "aZakStru";
  cPredfix = "cCustomers.";
  cPredfix2 = "oKontakt.";
  const Value none("");
  add_stru_tect("Customer number", "%1zak_cislo", "C", true);
  add_stru_tect("Outlet ID", [this](const Row&) { return Value(std::to_string(iOutlet)); }, "C");
  add_stru_tect("Customer group", none, "C");
  add_stru_tect("Customer type", Value("Customer"), "C1");
  add_stru_tect("Sub customer of number", none, "C");
  add_stru_tect("Lastname", "%1prijmeni", "C", true);
  add_stru_tect("Firstname", "%1jmeno", "C", true);
  add_stru_tect("Name_2", "%1jmeno_2", "C", true);
  add_stru_tect("Title", "%1titul", "C", true);
  add_stru_tect("Salutation", "%1osloveni", "C", true);
  add_stru_tect("Salutation code", none, "C");
  add_stru_tect("Letter salutation", none, "C");
  add_stru_tect("Date of birth", "%1dat_nar", "D", true);
  add_stru_tect("Street", "%1ulice", "C", true);
  add_stru_tect("Number", "%1cislo", "C", true);
  add_stru_tect("Postcode", "%1psc", "C", true);
  add_stru_tect("City", "%1mesto", "C", true);
  add_stru_tect("Country", "%1zeme", "C", true);
  add_stru_tect("Phone work", "%2tel_p", "C", true);
  add_stru_tect("Mobile work", "%2mob_p", "C", true);
  add_stru_tect("Fax", "%2fax", "C", true);
  add_stru_tect("Phone private", "%2tel_s", "C", true);
  add_stru_tect("Mobile private", "%2mob_s", "C", true);
  add_stru_tect("email work", "%2mail_p", "C", true);
  add_stru_tect("email private", "%2mail_s", "C", true);
  add_stru_tect("Date of Privacy agreement", "%1sou_dat", "D", true);
  add_stru_tect("Privacy agreement present", [this](const Row&) { return Value(lPrivacy); }, "L");
  add_stru_tect("Privacy setting mailings", "%1inf_pos", "L", true);
  add_stru_tect("Privacy setting email", "%1inf_ema", "L", true);
  add_stru_tect("Privacy setting phone", "%1inf_tel", "L", true);
  add_stru_tect("Privacy setting incar", [](const Row& r) { return Value(r["ou_value"].number() != 0); }, "L");
  add_stru_tect("Privacy agreement comments", "%1ou_pozn_ex", "C", true);
  add_stru_tect("Advertising ban", Value(false), "L");
  add_stru_tect("Responsible aftersales person", Value(0), "N1");
  add_stru_tect("Responsible sales person", Value(0), "N1");
  add_stru_tect("Customer Code / Group names", none, "C");
  add_stru_tect("Customer since", "%1z_zz", "D", true);
  add_stru_tect("Language", none, "C");
  add_stru_tect("Gender", [this](const Row&) { return Value(cGender); }, "C1");
  cPredfix2.clear();
}

void veact_020::exp_zakaznik() {
  const bool veldrix = host::db::trimBoth(host::host().goVC->cKodFirmy()) == "VELDRIX";
  writeWholeText("Customers", cZakFileOut, aZakStru, "cCustomers", [&](const Row& r) {
    // A customer without any job order is left out (it still counts).
    auto outlet = customerOutlet_.find(wholeNumber(r["z_id"]));
    if (outlet == customerOutlet_.end()) return false;
    iOutlet = outlet->second;
    oKontakt = get_kontakt(wholeNumber(r["z_hkoid"]));
    const std::int64_t sex = wholeNumber(r["zk_pohlavi"]);
    cGender = sex == 1 ? "m" : sex == 2 ? "f" : "";
    lPrivacy = r["ou_value"].number() != 0 || (veldrix && r["inf_ema"].logical());
    return true;
  });
}

}  // namespace reports::veact
