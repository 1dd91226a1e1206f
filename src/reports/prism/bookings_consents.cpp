// The consent records of a run: for each brand vehicle and each contact
// person of its customer, what the contact person permits, with the
// vehicle's owner and user when these are other persons; a pair is reported
// when the customer, one of the customer's vehicles or the contact's
// consent changed in the period. The result is the cursor cGdpr.
#include <algorithm>
#include <tuple>

#include "host/db/text.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/prism/bookings_job.h"

namespace reports::prism {

using host::db::Date;
using host::db::DateTime;
using host::db::Layout;
using host::db::Value;
using host::db::WorkArea;

namespace {

DateTime stamp(const Value& v) { return v.type() == host::db::Type::DateTime ? v.dateTime() : DateTime(); }

// The date of the later of two stamps (empty when both are).
Date laterDay(const Value& a, const Value& b) { return std::max(stamp(a), stamp(b)).date(); }

void personFields(Layout& l, const std::string& p) {
  l.C(p + "CustN", 80)
      .C(p + "title", 12)
      .C(p + "FirstN", 30)
      .C(p + "LastN", 30)
      .C(p + "TeleP", 20)
      .C(p + "TeleB", 20)
      .C(p + "TeleM", 20)
      .C(p + "MBTel", 1)
      .I(p + "MBTelS")
      .C(p + "MBS", 1)
      .I(p + "MBSS")
      .C(p + "Email", 50)
      .C(p + "MBE", 1)
      .I(p + "MBES")
      .C(p + "AdrL1", 50)
      .C(p + "AdrL2", 50)
      .C(p + "AdrL3", 50)
      .C(p + "AdrL4", 50)
      .C(p + "PSC", 10)
      .C(p + "MBP", 1)
      .I(p + "MBPS")
      .C(p + "UseDFS", 1)
      .C(p + "UseDFP", 1);
}

Layout consentLayout() {
  Layout l;
  l.D("p_CollD").C("p_Account", 20);
  personFields(l, "p_");
  l.C("o_SPZ", 10).C("o_VIN", 21).L("o_lSac");
  personFields(l, "o_");
  l.C("u_SPZ", 10).C("u_VIN", 21).L("u_lSac");
  personFields(l, "u_");
  return l;
}

// Walks the rows of a key in a table's tag, with its order put back after.
template <typename Body>
void eachOfKey(WorkArea& wa, std::string_view tag, const Value& key, Body&& body) {
  const std::string order = wa.order();
  wa.setOrder(tag);
  try {
    for (bool at = wa.seek(key); at && !wa.eof() && wa.keyMatches(key); wa.skip()) body();
  } catch (...) {
    wa.setOrder(order);
    throw;
  }
  wa.setOrder(order);
}

}  // namespace

bool prism_020_job::get_obj_gdpr_posli(std::int64_t customerId, Date consentDate) {
  auto known = customerChanged_.find(customerId);
  if (known == customerChanged_.end()) {
    // The later of the customer's own stamps and of every vehicle of the
    // customer, whatever its brand.
    Date changed;
    auto& customers = host::host().session().area("zakaz_ev");
    if (customers.seek(Value(customerId), "Z_ID")) changed = laterDay(customers["z_zz"], customers["z_mz"]);
    auto& cars = host::host().session().area("vozid_ev");
    eachOfKey(cars, "V_Z_ID", Value(customerId),
              [&] { changed = std::max(changed, laterDay(cars["v_zz"], cars["v_mz"])); });
    known = customerChanged_.emplace(customerId, changed).first;
  }
  const Date latest = std::max(known->second, consentDate);
  // Without a last run the period has no first day.
  if (lExistLastFile && latest < dDatumOD) return false;
  return !(latest > dDatumDO);
}

prism_020_job::GdprContact prism_020_job::get_obj_gdpr(std::int64_t contactId, std::int64_t customerId) {
  GdprContact bag;
  auto& ds = host::host().session();
  const Value contact(contactId);

  // Names and address.
  auto& contacts = ds.area("zakaz_ko");
  if (contacts.seek(contact, "ZK_ID")) {
    Kont k;
    k.firstName = trimmedText(contacts["zk_jmeno1"]);
    k.lastName = trimmedText(contacts["zk_prijmeni"]);
    k.title = trimmedText(contacts["zk_titul1"]);
    auto& customers = ds.area("zakaz_ev");
    if (customers.seek(contacts["z_id"], "Z_ID")) {
      k.legalForm = static_cast<int>(customers["z_pf"].integer());
      auto& addresses = ds.area("zakadr_d");
      if (addresses.seek(customers["z_aproid"], "ZA_ID")) {
        k.company = trimmedText(addresses["za_firma1"]);
        k.street = trimmedText(addresses["za_ulice1"]);
        k.town = trimmedText(addresses["za_misto"]);
        k.postcode = trimmedText(addresses["za_psc"]);
        k.country = trimmedText(addresses["za_stat"]);
        if (k.country.empty()) k.country = host::db::trimBoth(host::host().goVC->cStatVychozi());
      }
    }
    bag.oKont = k;
  }

  // Channels: of each kind the newest that holds something.
  struct Newest {
    std::int64_t id = 0;
    std::string* into;
  };
  Newest privatePhone{0, &bag.cTelephonePrivate}, businessPhone{0, &bag.cTelephoneBusiness},
      mobile{0, &bag.cTelephoneMobile}, email{0, &bag.cEmail};
  auto& channels = ds.area("zakaz_ts");
  eachOfKey(channels, "ZK_ID", contact, [&] {
    const std::string text = trimmedText(channels["zs_spoj"]);
    if (text.empty()) return;
    Newest* slot = nullptr;
    switch (channels["zs_typ"].integer()) {
      case 10: slot = (channels["zs_flags"].integer() & 1) ? &privatePhone : &businessPhone; break;
      case 30: slot = &mobile; break;
      case 40: slot = &email; break;
      default: return;
    }
    const std::int64_t id = channels["zs_id"].integer();
    if (slot->into->empty() || id > slot->id) {
      slot->id = id;
      *slot->into = text;
    }
  });

  // Consent: the newest row decides, by its last change (its creation when
  // it was never changed), then by its creation; an older row never
  // overrides a newer one (a consent withdrawn after it was given).
  auto& consents = ds.area("zakaz_gdpr");
  bool any = false;
  DateTime bestChange, bestAdd;
  Value value, flags, validTo;
  Date consentDate;
  eachOfKey(consents, "ZK_ID", contact, [&] {
    const DateTime added = stamp(consents["dt_add"]);
    const DateTime changed = stamp(consents["dt_ch"]).isEmpty() ? added : stamp(consents["dt_ch"]);
    // Between rows of the same stamps the first stored one stays.
    if (any && !(std::tie(bestChange, bestAdd) < std::tie(changed, added))) return;
    any = true;
    bestChange = changed;
    bestAdd = added;
    value = consents["ou_value"];
    flags = consents["ou_flags"];
    validTo = consents["plati_do"];
    consentDate = laterDay(consents["dt_add"], consents["dt_ch"]);
  });

  if (customerId > 0) bag.lPosli = get_obj_gdpr_posli(customerId, consentDate);

  const Date until = validTo.type() == host::db::Type::Date ? validTo.date() : Date();
  if (any && !value.empty() && !until.isEmpty() && !(until < dDatumDO)) {
    const std::int64_t bits = flags.isNumeric() ? flags.integer() : 0;
    if (bits & 1) {
      bag.cMarketingByTelephone = "Y";
      bag.iMarketingByTelephoneSource = iMarketingByTelephoneSource;
      bag.cUseDetailsForSurvey = "Y";
    }
    if (bits & 2) {
      bag.cMarketingBySMS = "Y";
      bag.iMarketingBySMSSource = iMarketingBySMSSource;
    }
    if (bits & 4) {
      bag.cMarketingByEmail = "Y";
      bag.iMarketingByEmailSource = iMarketingByEmailSource;
    }
    if (bits & 8) {
      bag.cMarketingByPost = "Y";
      bag.iMarketingByPostSource = iMarketingByPostSource;
    }
    bag.cUseDetailsForProfiling = "Y";
  }
  bag.dCollectionDate = consentDate.isEmpty() ? host::host().clock->now().date() : consentDate;
  return bag;
}

void prism_020_job::fill_obj_gdpr(const GdprContact& bag, host::db::Bag& record, const std::string& p) {
  if (bag.oKont) {
    const Kont& k = *bag.oKont;
    const bool person = k.legalForm == 10 || k.legalForm == 30;
    if (!person || (k.firstName.empty() && k.lastName.empty())) record.set(p + "CustN", k.company);
    record.set(p + "title", k.title).set(p + "FirstN", k.firstName).set(p + "LastN", k.lastName);
    record.set(p + "AdrL1", k.street).set(p + "AdrL2", "").set(p + "AdrL3", k.town).set(p + "AdrL4", k.country);
    record.set(p + "PSC", k.postcode);
  }
  record.set(p + "TeleP", bag.cTelephonePrivate)
      .set(p + "TeleB", bag.cTelephoneBusiness)
      .set(p + "TeleM", bag.cTelephoneMobile)
      .set(p + "MBTel", bag.cMarketingByTelephone)
      .set(p + "MBTelS", bag.iMarketingByTelephoneSource)
      .set(p + "MBS", bag.cMarketingBySMS)
      .set(p + "MBSS", bag.iMarketingBySMSSource)
      .set(p + "Email", bag.cEmail)
      .set(p + "MBE", bag.cMarketingByEmail)
      .set(p + "MBES", bag.iMarketingByEmailSource)
      .set(p + "MBP", bag.cMarketingByPost)
      .set(p + "MBPS", bag.iMarketingByPostSource)
      .set(p + "UseDFS", bag.cUseDetailsForSurvey)
      .set(p + "UseDFP", bag.cUseDetailsForProfiling);
}

bool prism_020_job::selektuj_gdpr() {
  customerChanged_.clear();
  return step([&] {
    auto& ds = host::host().session();
    // Pairs of a brand vehicle and a contact person of its customer, but
    // for placeholder contacts ("Kontakt") and the direct-sale customer.
    const Value directSale = host::host().goVC->getOr("iez_primyprodej", Value(0));
    auto& pairs = ds.query(
        "SELECT v.v_id, v.v_z_id, v.v_ko_id, v.v_spz, v.v_vin, e.z_hkoid, k.zk_id, "
        "IFNULL((SELECT l.z_hkoid FROM zakaz_ev l WHERE v.v_l_id <> 0 AND l.z_id = v.v_l_id LIMIT 1), 0) AS l_hkoid "
        "FROM cvozid_ev v JOIN zakaz_ev e ON e.z_id = v.v_z_id JOIN zakaz_ko k ON k.z_id = e.z_id "
        "WHERE HUPPER(HLEFT(k.zk_prijmeni, 8)) <> 'KONTAKT ' AND v.v_z_id <> ?1 "
        "ORDER BY v.v_z_id, k.zk_id, v.v_id",
        {Value(directSale.isNumeric() ? directSale.integer() : 0)}, "cGdprPary");
    auto& result = ds.createCursor("cGdpr", consentLayout());
    for (pairs.goTop(); !pairs.eof(); pairs.skip()) {
      const std::int64_t contact = pairs["zk_id"].integer();
      const GdprContact customer = get_obj_gdpr(contact, pairs["v_z_id"].integer());
      if (!customer.lPosli) continue;
      auto record = result.blankBag();
      record->set("p_Account", std::to_string(contact)).set("p_CollD", customer.dCollectionDate);
      fill_obj_gdpr(customer, *record, "p_");
      // The owner: the leasing company's main contact, else the customer's.
      const std::int64_t owner =
          pairs["l_hkoid"].integer() != 0 ? pairs["l_hkoid"].integer() : pairs["z_hkoid"].integer();
      const bool otherOwner = owner != 0 && owner != contact;
      if (otherOwner) fill_obj_gdpr(get_obj_gdpr(owner, 0), *record, "o_");
      record->set("o_lSac", otherOwner).set("o_SPZ", pairs["v_spz"]).set("o_VIN", pairs["v_vin"]);
      const std::int64_t user = pairs["v_ko_id"].integer();
      const bool otherUser = user != 0 && user != contact;
      if (otherUser) fill_obj_gdpr(get_obj_gdpr(user, 0), *record, "u_");
      record->set("u_lSac", otherUser).set("u_SPZ", pairs["v_spz"]).set("u_VIN", pairs["v_vin"]);
      result.append(*record);
    }
    ds.close("cGdprPary");
    result.goTop();
  });
}

}  // namespace reports::prism
