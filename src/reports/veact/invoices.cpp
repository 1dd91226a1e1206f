// The Invoices and Positions files: the workshop invoices of a rolling
// window, taken through the selection of closed job orders, with their
// labour positions, issued parts and repair-description lines.
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/db/value_text.h"
#include "host/schema/joborders.h"
#include "host/session/class_registry.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "joborder/info/selection.h"
#include "joborder/info/operation_info.h"
#include "reports/veact/veact_020.h"

namespace reports::veact {

namespace fn = host::db::fn;
using host::db::trimmedText;
using host::db::wholeNumber;
using host::db::Bag;
using host::db::Layout;
using host::db::Money;

namespace {
double number(const Value& v) { return v.isNumeric() ? v.number() : 0.0; }
Money money(const Value& v) { return v.type() == host::db::Type::Money ? v.money() : Money::fromDouble(number(v)); }

// One row of the Positions file before it takes its number.
struct Item {
  std::int64_t kind;  // 2 labour, 3 part, 4 text line
  std::string type;
  double unitPrice = 0, quantity = 0, discount = 0, total = 0, vatType = 1;
  Value unit{""}, itemId{""}, desc1{""}, desc2{""};
  std::int64_t job = 0;
};

// The amounts of the share that a labour position's or part's row carries,
// its VAT type and its JOB.
void shareOf(Item& it, const Row& r) {
  it.discount = (money(r["cena_pred_sl"]) - money(r["cena"])).toDouble();
  it.total = money(r["cena"]).toDouble();
  it.vatType = number(r["typdph"]);
  it.job = wholeNumber(r["ajobs_id"]);
}

// The selection of closed job orders, from the host's class factory.
std::shared_ptr<joborder::vyber_zakazek_vcetne_polozek> selectionObject() {
  auto& h = host::host();
  if (!h.classes) return std::make_shared<joborder::vyber_zakazek_vcetne_polozek>();
  auto obj = std::dynamic_pointer_cast<joborder::vyber_zakazek_vcetne_polozek>(
      h.classes->create("vyber_zakazek_vcetne_polozek", joborder::kInfoLibrary));
  if (!obj) host::raise(1924, "Objekt výběru uzavřených zakázek (vyber_zakazek_vcetne_polozek) nelze vytvořit");
  return obj;
}

}  // namespace

void veact_020::selektuj_faktury_new() {
  auto& ds = host::host().session();
  const Date first = dLast - nFakPlanZpet;
  const Date last = host::host().clock->now().date() - 1;
  // JOB references go out only when the workshop works with JOBs.
  bool jobs = false;
  {
    auto& settings = ds.area("zakazky");
    settings.clearOrder();
    settings.goTop();
    jobs = !settings.eof() && (wholeNumber(settings["z_flags1"]) & 256) != 0;
  }
  {
    auto selection = selectionObject();
    auto par = Bag::make();
    par->set("dUzavrenoOD", first).set("dUzavrenoDO", last);
    if (selection->_get(Value(par)) != 1) host::raise(host::kInternalError, selection->cErrorMessage);
  }  // released: its four cursors stay

  // The brand vehicles (active or not) and the users' names.
  auto& cars = ds.area("vozid_ev");
  const std::vector<std::string> carFields = {"v_vin", "v_l_id", "v_z_id", "v_vyrobce", "v_pos_km"};
  std::unordered_map<std::int64_t, std::vector<Value>> vehicles;
  {
    auto& rows = ds.query(
        "SELECT v_id, v_vin, v_l_id, v_z_id, v_vyrobce, v_pos_km FROM vozid_ev "
        "WHERE v_znac_id IN (SELECT znacka FROM cZnackyVeact)",
        {}, "cVeactFakVozy");
    for (rows.goTop(); !rows.eof(); rows.skip()) {
      const auto& v = rows.values();
      vehicles.try_emplace(wholeNumber(v[0]), std::vector<Value>(v.begin() + 1, v.end()));
    }
    ds.close("cVeactFakVozy");
  }
  std::unordered_map<std::int64_t, std::string> names;
  {
    auto& users = ds.area("uzivev_d");
    users.clearOrder();
    for (users.goTop(); !users.eof(); users.skip()) names.try_emplace(wholeNumber(users["uzi_id"]), trimmedText(users["uzi_jmeno"]));
  }
  std::unordered_set<std::string> excluded;
  {
    auto& variants = ds.area("cVariantNe");
    for (variants.goTop(); !variants.eof(); variants.skip()) excluded.insert(trimmedText(variants["variant"]));
  }

  // cFak: the invoices, in the selection's order.
  auto& headers = ds.area(joborder::vyber_zakazek_vcetne_polozek::kHeaders);
  Layout fak;
  for (const auto& f : headers.layout().fields()) fak.field(f);
  fak.I("af_id").I("Employee").C("E_name", ds.area("uzivev_d").fieldWidth("uzi_jmeno"));
  for (const auto& f : carFields) fak.field(cars.layout()[static_cast<std::size_t>(cars.layout().require(f))]);
  auto& cFak = ds.createCursor("cFak", fak);
  {
    Row h(headers);
    for (headers.goTop(); !headers.eof(); headers.skip()) {
      const std::int64_t type = wholeNumber(h["tzk_tzk"]);
      if (type < 1 || type > 5) continue;
      auto car = vehicles.find(wholeNumber(h["v_id"]));
      if (car == vehicles.end()) continue;
      if (excluded.count(trimmedText(h["avar"]))) continue;
      std::vector<Value> row = headers.values();
      auto outlet = orderOutlet_.find(trimmedText(h["czak"]));
      row.push_back(Value(outlet == orderOutlet_.end() ? iF_id_hlavni : outlet->second));
      const std::int64_t closer = wholeNumber(h["uzi_id_uza"]), founder = wholeNumber(h["uzi_id_zal"]);
      row.push_back(Value(closer != 0 ? closer : founder));
      auto nameOf = [&](std::int64_t id) {
        auto it = names.find(id);
        return it == names.end() ? std::string() : it->second;
      };
      row.push_back(Value(!nameOf(closer).empty() ? nameOf(closer) : nameOf(founder)));
      for (const auto& v : car->second) row.push_back(v);
      cFak.appendValues(std::move(row));
    }
  }
  cFak.goTop();

  // The items of each job order that bears them, in the selection's order.
  std::unordered_map<std::string, std::vector<Item>> labour, parts, texts;
  {
    auto& pos = ds.area(joborder::vyber_zakazek_vcetne_polozek::kPositions);
    Row p(pos);
    for (pos.goTop(); !pos.eof(); pos.skip()) {
      if (host::schema::isHiddenPosition(p["bpol"])) continue;  // a mechanic's clocked time only
      const std::int64_t category = wholeNumber(p["bkods"]);
      Item it{2, category == 95 || category == 96 ? "Extern" : "Work"};
      it.unitPrice = number(p["bhod_skut"]) * number(p["kulc_skut"]) * (1 - number(p["bslev_skut"]) / 100);
      it.quantity = number(p["bskut"]);
      shareOf(it, p);
      it.unit = p["bmj"];
      it.itemId = Value(trimmedText(p["bpol"]));
      it.desc1 = p["btext1"];
      it.desc2 = p["btext2"];
      labour[trimmedText(p["czak_skut"])].push_back(std::move(it));
    }
    auto& sk = ds.area(joborder::vyber_zakazek_vcetne_polozek::kParts);
    Row s(sk);
    for (sk.goTop(); !sk.eof(); sk.skip()) {
      Item it{3, "Part"};
      it.unitPrice = number(s["skcena_skut"]) * number(s["kulc_skut"]);
      it.quantity = -number(s["spocet"]);
      shareOf(it, s);
      it.unit = s["sjedno"];
      it.itemId = s["sjkpov"];
      it.desc1 = s["snazev"];
      it.desc2 = s["snazed"];
      parts[trimmedText(s["czak_skut"])].push_back(std::move(it));
    }
    auto& tx = ds.area(joborder::vyber_zakazek_vcetne_polozek::kTexts);
    Row t(tx);
    for (tx.goTop(); !tx.eof(); tx.skip()) {
      if (wholeNumber(t["typ_textu"]) != 1 || trimmedText(t["t_poloz"]).empty()) continue;
      Item it{4, "Text"};
      it.itemId = Value(std::to_string(wholeNumber(t["id"])));
      it.desc1 = t["t_poloz"];
      it.job = wholeNumber(t["ajobs_id"]);
      texts[trimmedText(t["czak"])].push_back(std::move(it));
    }
  }

  // cFak_pol: per invoice its labour positions, then its parts, then its
  // repair-description lines, numbered from 1. The invoice number keeps the
  // width it has on the invoice, so that every position names its invoice.
  Layout pol;
  pol.I("f_id")
      .I("odkud")
      .C("czak", 8)
      .C("InvNum", std::max(15, headers.fieldWidth("adoklad")))
      .I("Pos_id")
      .C("type", 10)
      .N("unit_price", 12, 4)
      .N("Quantity", 19, 5)
      .N("Discount", 12, 4)
      .N("TotPri", 12, 4)
      .N("VAT", 10, 4)
      .C("Unit", 4)
      .C("cOrder", 8)
      .D("date")
      .C("Item_ID", 100)
      .C("DESC1", 50)
      .C("DESC2", 50)
      .C("cajobs_id", 20);
  auto& cFakPol = ds.createCursor("cFak_pol", pol);
  Row f(cFak);
  for (cFak.goTop(); !cFak.eof(); cFak.skip()) {
    const std::string czak = trimmedText(f["czak"]);
    const Value rates[] = {f["asazdph1"], f["asazdph2"], f["asazdph5"]};
    std::int64_t position = 0;
    for (auto* group : {&labour, &parts, &texts}) {
      auto items = group->find(czak);
      if (items == group->end()) continue;
      for (const Item& it : items->second) {
        double rate = number(rates[0]);
        if (it.kind != 4) {
          const auto vat = static_cast<std::int64_t>(it.vatType);
          if (vat == 2) rate = number(rates[1]);
          else if (vat == 3) rate = number(rates[2]);
          else if (vat == 4) rate = 0;
        }
        cFakPol.appendValues({f["af_id"], Value(it.kind), f["czak"], f["adoklad"], Value(++position), Value(it.type),
                              Value(it.unitPrice), Value(it.quantity), Value(it.discount), Value(it.total),
                              Value(it.kind == 4 ? 0.0 : it.total * rate / 100), it.unit, f["czak"], f["adatfa"],
                              it.itemId, it.desc1, it.desc2,
                              Value(jobs && it.job != 0 ? std::to_string(it.job) : std::string())});
      }
    }
  }
  cFak.goTop();
  cFakPol.goTop();
}

void veact_020::add_stru_fak() {
  cNameStru = "aFakStru";
  cPredfix = "cFak.";
  add_stru_tect("Employee", [](const Row& r) { return Value(std::to_string(wholeNumber(r["Employee"]))); }, "C");
  add_stru_tect("Employee name", "%1E_name", "C", true);
  add_stru_tect("Order", "%1czak", "C", true);
  add_stru_tect("VIN", "%1v_vin", "C", true);
  add_stru_tect("Outlet ID", [](const Row& r) { return Value(std::to_string(wholeNumber(r["af_id"]))); }, "C1");
  add_stru_tect("Make", "%1v_vyrobce", "C", true);
  add_stru_tect("Customer number buyer", [](const Row& r) { return wholeNumber(r["v_l_id"]) != 0 ? r["v_l_id"] : r["v_z_id"]; },
                "C");
  add_stru_tect("Customer number owner", "%1v_z_id", "C", true);
  add_stru_tect("Customer number driver", "%1v_z_id", "C", true);
  add_stru_tect("Net amount",
                [](const Row& r) {
                  Money sum;
                  for (const char* f : {"aprac1", "aprac2", "aprac5", "aprac0", "amate1", "amate2", "amate5", "amate0", "djm"})
                    sum = sum + money(r[f]);
                  return Value(sum);
                },
                "N");
  add_stru_tect("Date", "%1adatfa", "D", true);
  add_stru_tect("Invoice number", "%1adoklad", "C", true);
  add_stru_tect("Order type",
                [](const Row& r) {
                  switch (wholeNumber(r["tzk_tzk"])) {
                    case 2: return Value("Warranty");
                    case 3:
                    case 4: return Value("Internal");
                    case 5: return Value("Aftersales");
                    default: return Value("Service");
                  }
                },
                "C");
  add_stru_tect("Mileage", [](const Row& r) { return Value(numberText(r["v_pos_km"], host::currentFormats().point)); }, "C");
  add_stru_tect("Currency", "%1me_kod", "C", true);
}

void veact_020::add_stru_fak_pol() {
  cNameStru = "aFakPolStru";
  cPredfix = "cFak_pol.";
  add_stru_tect("Invoice number", "%1InvNum", "C", true);
  add_stru_tect("Position ID", "%1Pos_id", "N", true);
  add_stru_tect("Type", "%1type", "C1", true);
  add_stru_tect("Unit price", "%1unit_price", "N", true);
  add_stru_tect("Quantity", "%1Quantity", "N", true);
  add_stru_tect("Discount", "%1Discount", "N", true);
  add_stru_tect("Total price", "%1TotPri", "N", true);
  add_stru_tect("Job", "%1cajobs_id", "C", true);
  add_stru_tect("VAT", "%1VAT", "N", true);
  add_stru_tect("Unit", "%1Unit", "C", true);
  add_stru_tect("Order", "%1cOrder", "C", true);
  add_stru_tect("Date", "%1date", "D", true);
  add_stru_tect("Outlet ID", [](const Row& r) { return Value(std::to_string(wholeNumber(r["f_id"]))); }, "C1");
  add_stru_tect("Item ID", "%1Item_ID", "C", true);
  add_stru_tect("Description 1", "%1DESC1", "C", true);
  add_stru_tect("Description 2", "%1DESC2", "C", true);
}

void veact_020::exp_fakt() { writeWholeText("Invoices", cFakFileOut, aFakStru, "cFak", nullptr); }

void veact_020::exp_fak_pol() { writeLines("Positions", cFakPolFileOut, aFakPolStru, "cFak_pol"); }

}  // namespace reports::veact
