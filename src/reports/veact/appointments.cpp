// The Appointments file: the workshop-planner bookings for vehicles of the
// run's brands that start on or after the first day of the run's window,
// future bookings included.
#include <unordered_map>

#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/db/value_text.h"
#include "host/session/host.h"
#include "reports/veact/veact_020.h"

namespace reports::veact {

namespace fn = host::db::fn;
using host::db::trimmedText;
using host::db::wholeNumber;
using host::db::Layout;

namespace {
Value idText(const Value& v) { return Value(std::to_string(wholeNumber(v))); }

}  // namespace

void veact_020::selektuj_planovac() {
  auto& ds = host::host().session();
  const Date first = dLast - nFakPlanZpet;
  struct User {
    std::int64_t branch;
    Value name;
  };
  std::unordered_map<std::int64_t, User> users;
  auto& u = ds.area("uzivev_d");
  u.clearOrder();
  for (u.goTop(); !u.eof(); u.skip()) users.try_emplace(wholeNumber(u["uzi_id"]), User{wholeNumber(u["f_id"]), u["uzi_jmeno"]});

  auto& bookings = ds.query(
      "SELECT o.o_id, o.o_vin, o.o_spz, o.o_id_vo, o.o_id_zak, o.uzi_id, o.o_jm_zak, o.o_zac, o.o_del, o.dt_ch, "
      "o.o_kont_ci, o.o_popis, o.o_pop_m, o.o_czak, o.uz_cr FROM objednav o "
      "WHERE o.o_zac_d >= ?1 AND o.o_id_vo <> 0 AND EXISTS (SELECT 1 FROM vozid_ev v WHERE v.v_id = o.o_id_vo "
      "AND v.v_znac_id IN (SELECT znacka FROM cZnackyVeact)) ORDER BY o.o_id",
      {Value(first)}, "cVeactObjednavky");
  const auto& src = ds.area("objednav").layout();
  auto field = [&](const char* name) { return src[static_cast<std::size_t>(src.require(name))]; };
  Layout l;
  for (const char* f : {"O_id", "O_vin", "O_spz", "O_id_vo", "O_id_zak", "Uzi_id", "O_jm_zak", "O_zac"}) l.field(field(f));
  l.T("o_end");
  for (const char* f : {"o_del", "Dt_ch", "O_kont_ci", "O_popis", "O_pop_m", "o_czak", "Uz_cr"}) l.field(field(f));
  const int contactWidth = field("O_kont_ci").width;
  l.C("O_email", contactWidth).C("O_phone", contactWidth).I("f_id").C("Creator", u.fieldWidth("uzi_jmeno"));

  auto& plan = ds.createCursor("cPlan", l);
  Row b(bookings);
  for (bookings.goTop(); !bookings.eof(); bookings.skip()) {
    const Value& start = b["o_zac"];
    const Value end(start.dateTime() + wholeNumber(b["o_del"]) * 60);
    const std::string contact = b["o_kont_ci"].isText() ? b["o_kont_ci"].text() : std::string();
    const bool email = contact.find('@') != std::string::npos;
    std::string czak = b["o_czak"].isText() ? b["o_czak"].text() : std::string();
    if (fn::allTrim(czak) == "X" && !czak.empty() && czak[0] == 'X') czak.clear();
    auto creator = users.find(wholeNumber(b["uz_cr"]));
    const std::int64_t outlet =
        creator != users.end() && creator->second.branch != 0 ? creator->second.branch : iF_id_hlavni;
    plan.appendValues({b["o_id"], b["o_vin"], b["o_spz"], b["o_id_vo"], b["o_id_zak"], b["uzi_id"], b["o_jm_zak"], start,
                       end, b["o_del"], b["dt_ch"], b["o_kont_ci"], b["o_popis"], b["o_pop_m"], Value(czak),
                       b["uz_cr"], Value(email ? contact : std::string()), Value(email ? std::string() : contact),
                       Value(outlet), creator != users.end() ? creator->second.name : Value("")});
  }
  ds.close("cVeactObjednavky");
  plan.goTop();
}

void veact_020::add_stru_planovac() {
  cNameStru = "aPlanStru";
  cPredfix = "cPlan.";
  const Value none("");
  add_stru_tect("Id", [](const Row& r) { return idText(r["O_id"]); }, "C");
  add_stru_tect("VIN", "%1O_vin", "C", true);
  add_stru_tect("Plate", "%1O_spz", "C", true);
  add_stru_tect("Internal number", [](const Row& r) { return idText(r["O_id_vo"]); }, "C");
  add_stru_tect("Customer number", [](const Row& r) { return idText(r["O_id_zak"]); }, "C");
  add_stru_tect("Outlet ID", [](const Row& r) { return idText(r["f_id"]); }, "C");
  add_stru_tect("Customer name", "%1O_jm_zak", "C", true);
  add_stru_tect("Datetime start", "%1O_zac", "T", true);
  add_stru_tect("Datetime end", "%1o_end", "T", true);
  add_stru_tect("Duration", "%1o_del", "N1", true);
  add_stru_tect("Last change", "%1Dt_ch", "T", true);
  add_stru_tect("Email", "%1O_email", "C", true);
  add_stru_tect("Phone", "%1O_phone", "C", true);
  add_stru_tect("Job name", "%1O_popis", "C", true);
  add_stru_tect("Job code", none, "C");
  add_stru_tect("Job Description", "%1O_pop_m", "C", true);
  add_stru_tect("Jobs", none, "C");
  add_stru_tect("Order number", "%1o_czak", "C", true);
  add_stru_tect("Employee", none, "C");
  add_stru_tect("Creator", "%1Creator", "C", true);
  add_stru_tect("Source", none, "C");
}

void veact_020::exp_planovac() { writeWholeText("Appointments", cPlanFileOut, aPlanStru, "cPlan", nullptr); }

}  // namespace reports::veact
