// The bookings of a run: the workshop-planner bookings made or changed in
// the period, each with its branch, a brand vehicle, the customer's name or
// contact person and the newest labour position of its job order, in the
// cursor cObjednav.
#include "host/db/sql.h"
#include "host/db/text.h"
#include "host/session/host.h"
#include "reports/prism/bookings_job.h"

namespace reports::prism {

using host::db::Bag;
using host::db::Layout;
using host::db::Value;
using host::db::WorkArea;

namespace {

// A whole-key search: the key padded to its field, so that a shorter text
// never finds a longer one that merely starts with it.
bool seekWhole(WorkArea& wa, std::string_view field, std::string_view tag, const std::string& text) {
  return wa.seek(Value(host::db::padRight(text, static_cast<std::size_t>(wa.fieldWidth(field)))), tag);
}

Layout bookingsLayout() {
  return Layout()
      .I("aozak_id")
      .I("v_id")
      .I("z_id")
      .I("o_id")
      .C("actions", 1)
      .C("czak", 8)
      .I("f_id")
      .N("o_delka", 6, 1)
      .C("o_popis", 100)
      .C("o_jm_zak", 60)
      .C("FirstName", 30)
      .C("LastName", 30)
      .C("Titul", 12)
      .T("o_zac")
      .C("vin", 17)
      .C("spz", 10)
      .C("Manufactur", 30)
      .C("model", 40)
      .N("Kilometres", 10)
      .C("KOD", 10);
}

}  // namespace

BagPtr prism_020_job::get_vuz(std::int64_t lnId, const std::string& lcVin, const std::string& lcSPZ) {
  auto& cars = host::host().session().area("cVozid_ev");
  if (lnId != 0 && cars.seek(Value(lnId), "v_id")) return cars.scatter();
  const std::string vin = host::db::trimBoth(lcVin), spz = host::db::trimBoth(lcSPZ);
  if (!vin.empty() && seekWhole(cars, "v_vin", "v_vin", vin)) return cars.scatter();
  if (!spz.empty() && seekWhole(cars, "v_spz", "v_spz", spz)) return cars.scatter();
  return nullptr;
}

BagPtr prism_020_job::get_zak_vozu(std::int64_t lnV_id) {
  auto& cars = host::host().session().area("cVozid_ev");
  if (lnV_id == 0 || !cars.seek(Value(lnV_id), "v_id")) return nullptr;
  const Value customer = cars["v_z_id"];
  if (customer.empty()) return nullptr;
  auto& customers = host::host().session().area("zakaz_ev");
  if (!customers.seek(customer, "Z_ID")) return nullptr;
  return customers.scatter();
}

prism_020_job::Kontakt prism_020_job::get_kontakt(std::int64_t lnZId, const std::string& lcZkPrijmeni,
                                                  const std::string& lcZakaznik) {
  Kontakt found;
  auto& contacts = host::host().session().area("zakaz_ko");
  auto counts = [&] {
    return (!contacts["zk_jmeno1"].empty() || !contacts["zk_jmeno2"].empty()) && !contacts["zk_prijmeni"].empty();
  };
  auto take = [&] {
    found.llOk = true;
    found.FirstName = trimmedText(contacts["zk_jmeno1"]).empty() ? trimmedText(contacts["zk_jmeno2"])
                                                              : trimmedText(contacts["zk_jmeno1"]);
    found.LastName = trimmedText(contacts["zk_prijmeni"]);
    found.Titul = trimmedText(contacts["zk_titul1"]).empty() ? trimmedText(contacts["zk_titul2"])
                                                          : trimmedText(contacts["zk_titul1"]);
  };
  // The name on the booking and a blank, against the start of the surnames
  // of the customer's contact persons: the first that matches, when it counts.
  const std::string name = std::string(host::db::charPrefix(
      host::db::trimBoth(lcZkPrijmeni) + " ", static_cast<std::size_t>(contacts.fieldWidth("zk_prijmeni"))));
  const std::string order = contacts.order();
  contacts.setOrder("Z_ID");
  const Value customer(lnZId);
  for (bool at = contacts.seek(customer); at && contacts.keyMatches(customer); contacts.skip()) {
    const std::string surname = contacts["zk_prijmeni"].text();
    if (surname.compare(0, name.size(), name) != 0) continue;
    if (counts()) take();
    break;
  }
  contacts.setOrder(order);
  if (found.llOk || !host::db::trimBoth(lcZakaznik).empty()) return found;
  // No one by that name and no customer name: the customer's main contact.
  auto& customers = host::host().session().area("zakaz_ev");
  if (customers.seek(customer, "Z_ID") && !customers["z_hkoid"].empty() &&
      contacts.seek(customers["z_hkoid"], "ZK_ID") && counts())
    take();
  return found;
}

bool prism_020_job::selektuj_plany() {
  return step([&] {
    auto& ds = host::host().session();
    const Value from(dDatumOD), to(dDatumDO);
    // Candidates: made in the period, or changed in it and made by its end;
    // with the branch of the booking's user (null: no such user).
    auto& candidates = ds.query(
        "SELECT o.o_id, o.o_zal, o.o_zac, o.o_czak, o.o_id_vo, o.o_id_zak, o.o_vin, o.o_spz, o.o_kont_jm, "
        "o.o_jm_zak, o.o_popis, o.o_km, (SELECT u.f_id FROM uzivev_d u WHERE u.uzi_id = o.uzi_id LIMIT 1) AS u_f_id "
        "FROM objednav o WHERE (o.o_zal BETWEEN ?1 AND ?2) OR (TTOD(o.dt_ch) BETWEEN ?1 AND ?2 AND o.o_zal <= ?2) "
        "ORDER BY o.o_id",
        {from, to}, "cPlanyKandidati");
    auto& result = ds.createCursor("cObjednav", bookingsLayout());
    auto& headers = ds.area("aozak");
    auto& archived = ds.area("_aozak");
    auto& customers = ds.area("zakaz_ev");

    for (candidates.goTop(); !candidates.eof(); candidates.skip()) {
      // The branch: the user's, the main branch for a user without one,
      // none for a user not found.
      const Value userBranch = candidates["u_f_id"];
      if (userBranch.isNull()) continue;
      const std::int64_t branch = userBranch.integer() > 0 ? userBranch.integer() : iF_id_hlavni;

      // A brand vehicle: by the booking's vehicle id, else by its VIN or
      // registration.
      BagPtr car = get_vuz(candidates["o_id_vo"].integer(), "", "");
      if (!car) car = get_vuz(0, trimmedText(candidates["o_vin"]), trimmedText(candidates["o_spz"]));
      if (!car) continue;
      const std::int64_t vehicle = car->get("v_id").integer();

      // The customer: the booking's, else the vehicle's.
      std::int64_t customer = 0;
      const std::int64_t bookingCustomer = candidates["o_id_zak"].integer();
      if (bookingCustomer != 0 && customers.seek(Value(bookingCustomer), "Z_ID")) customer = bookingCustomer;
      if (customer == 0)
        if (auto holder = get_zak_vozu(vehicle)) customer = holder->get("z_id").integer();

      std::string customerName = trimmedText(candidates["o_jm_zak"]);
      Kontakt contact;
      const std::string contactName = trimmedText(candidates["o_kont_jm"]);
      if (!contactName.empty() && customer != 0) {
        contact = get_kontakt(customer, contactName, customerName);
        if (contact.llOk) customerName.clear();
      }

      // The job order, unless it is invoiced.
      std::string czak = candidates["o_czak"].isText() ? candidates["o_czak"].text() : std::string();
      if (czak.compare(0, 2, "X ") == 0 || host::db::trimBoth(czak) == "X") czak.clear();
      czak = host::db::trimBoth(czak);
      std::int64_t orderId = 0;
      if (!czak.empty()) {
        if (seekWhole(headers, "czak", "CZAK", czak)) {
          if (!headers["adatfa"].empty()) continue;
          orderId = headers["aozak_id"].integer();
        } else if (seekWhole(archived, "czak", "CZAK", czak) && !archived["adatfa"].empty()) {
          continue;
        }
      }

      auto row = result.blankBag();
      const bool made = !candidates["o_zal"].empty() && !(candidates["o_zal"].date() < dDatumOD) &&
                        !(candidates["o_zal"].date() > dDatumDO);
      const double km = candidates["o_km"].number() != 0 ? candidates["o_km"].number() : car->get("v_pos_km").number();
      row->set("aozak_id", orderId)
          .set("v_id", vehicle)
          .set("z_id", customer)
          .set("o_id", candidates["o_id"])
          .set("actions", made ? "N" : "C")
          .set("czak", czak)
          .set("f_id", branch)
          .set("o_popis", candidates["o_popis"])
          .set("o_jm_zak", customerName)
          .set("FirstName", contact.FirstName)
          .set("LastName", contact.LastName)
          .set("Titul", contact.Titul)
          .set("o_zac", candidates["o_zac"])
          .set("vin", car->get("v_vin"))
          .set("spz", car->get("v_spz"))
          .set("Manufactur", cVyrobce)
          .set("model", car->get("v_model"))
          .set("Kilometres", km);

      // The newest labour position of the job order (a category with a
      // time norm): its code and charged quantity.
      if (!czak.empty()) {
        auto& newest = ds.query(
            host::db::Sql("SELECT bpol, bskut FROM ") + host::db::Sql::identifier(orderId != 0 ? "aopozice" : "_aopozic") +
                host::db::Sql(" WHERE czak = ?1 AND bkods < 90 ORDER BY dt_add DESC, id DESC LIMIT 1"),
            {Value(host::db::padRight(czak, 8))}, "cPlanyPozice");
        newest.goTop();
        if (!newest.eof()) {
          row->set("KOD", trimmedText(newest["bpol"]));
          row->set("o_delka", newest["bskut"].number());
        }
        ds.close("cPlanyPozice");
      }
      result.append(*row);
    }
    ds.close("cPlanyKandidati");
    result.goTop();
  });
}

}  // namespace reports::prism
