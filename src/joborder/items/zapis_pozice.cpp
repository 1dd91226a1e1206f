/*
 * Writes one position of a job order: the caller's bag is checked, completed to the layout of the
 * position table, priced, and appended as a row. _write runs the steps in a fixed order, and most
 * of them read and change the same bag, oPozice, so later steps build on fields that earlier ones
 * settled. Table rows, units, rates and discounts found for one write are kept for the next and
 * dropped by keepOrForget when the tables beneath them change. Appended positions gather in
 * oPoziceKolekce until _save, which after a successful save hands them to time attendance and then
 * empties the collection.
 */
#include "joborder/items/zapis_pozice.h"

#include <cmath>

#include "discount/engine/zak_slevy.h"
#include "discount/rules/types.h"
#include "discount/rates/zak_sazby.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/schema/discount.h"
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

namespace {

constexpr const char* kTimeUnit = "ČJ";
constexpr int kAllBrands = host::schema::kAllBrands;

bool isUdax() { return db::trimBoth(host::host().goVC->cKodFirmy()) == "UDAX"; }

// Accepts whole numbers from 1 to 89 and the special categories 95, 96, 98 and 99. Thus 0, 12.5,
// 90 and 97 are refused, and later branches that test for "above 89" deal with those four values
// alone.
bool validCategory(const Value& v) {
  if (!v.isNumeric()) return false;
  const double n = v.number();
  if (n != std::floor(n)) return false;
  return (n >= 1 && n <= 89) || n == 95 || n == 96 || n == 98 || n == 99;
}

// The record's fields that the steps after the completion read and write,
// found by their positions in the caller's completed bag.
enum Field : std::size_t {
  // The enumerators index the names in recordFields, so both lists must keep the same order. A
  // field inserted in one list alone would shift the ones after it onto wrong columns without a
  // compile error.
  fCzak, fBkods, fBnh, fBvyx, fBhodm, fBhodc, fBscnc, fBmcn, fBskut, fBskut1, fBskut2, fBskut3,
  fBcmech1, fBcmech2, fBcmech3, fBdatum1, fBdatum2, fBdatum3, fBslevc, fBkcnc, fPlatcasvyk, fBnhm,
  fBskutm, fBskutm1, fBskutm2, fBskutm3, fBnhskut, fTypdph, fKulcc, fSkupina, fId, fFlags, fBmj,
  fPrevod, fCasova, kFieldCount
};
const db::FieldSet& recordFields() {
  static const db::FieldSet fields{"czak", "bkods", "bnh", "bvyx", "bhodm", "bhodc", "bscnc", "bmcn", "bskut",
                                   "bskut1", "bskut2", "bskut3", "bcmech1", "bcmech2", "bcmech3", "bdatum1",
                                   "bdatum2", "bdatum3", "bslevc", "bkcnc", "platcasvyk", "bnhm", "bskutm",
                                   "bskutm1", "bskutm2", "bskutm3", "bnhskut", "typdph", "kulcc", "skupina",
                                   "id", "flags", "bmj", "prevod", "casova"};
  return fields;
}
// A mechanic's slot: charged time, mechanic, date and clocked time.
struct Slot {
  // The members are Field indexes for field() and put(), not values of the record.
  std::size_t skut, cmech, datum, skutm;
};
constexpr Slot kSlots[3] = {{fBskut1, fBcmech1, fBdatum1, fBskutm1},
                            {fBskut2, fBcmech2, fBdatum2, fBskutm2},
                            {fBskut3, fBcmech3, fBdatum3, fBskutm3}};

using Unit = zapis_pozice::Unit;

// Takes the first row in table order whose casova is exactly 1. The pointer leads into the
// caller's vector and is valid only while that vector is unchanged.
const Unit* timeUnit(const std::vector<Unit>& all, std::int64_t brand) {
  for (const auto& u : all)
    if (u.brand == brand && u.casova == 1) return &u;
  return nullptr;
}

// A brand's own time unit wins over the one valid for all brands; null means that neither exists.
const Unit* timeUnitOf(const std::vector<Unit>& all, std::int64_t brand) {
  if (auto* u = timeUnit(all, brand)) return u;
  return timeUnit(all, kAllBrands);
}

// The vehicle model of a job order's vehicle ("" without a vehicle row).
std::string modelOf(db::DataSession& ds, const Value& vehicleId) {
  // The seek moves the record pointer of the vehicle table.
  auto& v = ds.area(a::kVozidEv);
  return v.seek(vehicleId, "V_ID") ? db::trimRight(v["v_kodmod"].text()) : std::string();
}

// Whether every table registered with a data object is open in the current data session.
bool registeredTablesOpen(const host::framework::DataObject* data) {
  // A missing data object counts as open, so a resolver without one is not discarded for it. The
  // collection counts from 1.
  if (!data) return true;
  auto& ds = host::host().session();
  for (std::size_t i = 1; i <= data->oTables->count(); ++i) {
    auto el = data->oTables->item(i).as<db::Bag>();
    if (el && !ds.used(el->get("cAlias").text())) return false;
  }
  return true;
}

// Whether the labour discount an engine answered rests on the job order's
// stored rows alone: neither a brand's plug-in nor the customer card gave it.
bool answerFromRows(const discount::zak_slevy& engine) {
  // urci_slevu keeps an answer only when this is true; otherwise the next write asks the engine
  // again. A contract is judged by its source alone, and the job order's aslevj matters only
  // without a contract.
  if (engine.oSmlouva) return !discount::source::isBrand(items::integer(*engine.oSmlouva, "s_zdroj"));
  return !(engine.oZakazka && items::integer(*engine.oZakazka, "aslevj") == 7);
}

// A missing host, a missing class registry, an object of another type and an exception all end as
// null, so callers have one case to test and report.
template <typename T>
std::shared_ptr<T> create(const char* cls, const char* library) {
  auto* h = host::currentHost();
  if (!h || !h->classes) return nullptr;
  try {
    return std::dynamic_pointer_cast<T>(h->classes->create(cls, library));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

zapis_pozice::zapis_pozice()
    : JobOrderService(kPositionWriterClass,
                      {.init = Initialisation::EveryCall, .idAllocator = true, .writtenWord = "pozice"}) {
  construct();
}

std::vector<ServiceTable> zapis_pozice::tables() const { return items::positionWriterTables(); }

void zapis_pozice::frameworkObjects() {
  // Cleared first, so that an object from an earlier call does not survive when the company code
  // is a different one. predej_do_timepro takes null as "no export".
  oTimePro.reset();
  if (isUdax())
    oTimePro = std::dynamic_pointer_cast<timeattendance::custimepro>(
        host::host().classes->create("custimepro", timeattendance::kTimeProLibrary));
}

// The chain stops at the first step that returns false. Its order matters: the parameter is tested
// before completion adds fields to it, completion finds the positions that field() and put() use,
// and the basic data supply the brand for the default group and the amounts. Results go into the
// bag the caller passed.
int zapis_pozice::_write(const Value& toPozice) {
  oPozice = toPozice.as<db::Bag>();
  oPozice_predano.reset();
  return entry([&] {
    return test_parametru(toPozice) && doplneni_vlastnosti() && urci_zakladni_udaje() && urci_vychozi_tr_oper() &&
           vykaz_pozice();
  });
}

bool zapis_pozice::test_parametru(const Value& toPozice) {
  return step([&] {
    // Has to precede the use of settings_ and basics_ below; otherwise the job order could be
    // judged by values read before the tables changed.
    keepOrForget();
    auto& ds = session();
    if (!settings_) settings_.emplace(ds);
    // The header table still on the kept header's row (as the last seek
    // left it, no filter since): the job order is judged by that row.
    const db::Bag* current = nullptr;
    if (basics_) {
      auto& aozak = ds.area(a::kAozak);
      if (!aozak.eof() && aozak.found() && !aozak.filter() && aozak.recno() == basics_->recno)
        current = basics_->aozak.get();
    }
    if (auto refusal = items::orderParameterRefusal(ds, toPozice, oPozice, settings_->endedOrdersRefused(), current))
      refuseWith(*refusal);
    // The checks from here on dereference oPozice, so they rely on the refusal above for a
    // parameter that holds no bag.
    require(oPozice->getOr("bpol", {}).isText(), std::string(kBadParameter) + "neplatné číslo pozice (bpol)");
    // Runs ahead of the category check because it may fill in a missing category or replace an
    // unknown one.
    if (lPrvniBkodsProVariantu) urci_bkods();
    const Value bkods = oPozice->getOr("bkods", {});
    require(validCategory(bkods), std::string(kBadParameter) + "neplatná kategorie práce (bkods)");
    // Above 89 no norm is needed, since vykaz_pozice sets it to 1.
    if (bkods.number() <= 89)
      require(oPozice->getOr("bnh", {}).isNumeric(), std::string(kBadParameter) + "neplatná norma (bnh)");
  });
}

// A failure leaves its text and -2; the test goes on with the category as it stands.
void zapis_pozice::urci_bkods() {
  step([&] {
    auto& ds = session();
    const std::string czak = oPozice->get("czak").text();
    auto resolver = this->resolver();
    require(resolver != nullptr, "Nepodařilo se vytvořit objekt pro určení sazby pozice");
    const std::string model = modelOf(ds, ds.area(a::kAozak)["v_id"]);
    const int rc = resolver->_napln_sazby(Value(czak.substr(0, 2)), Value(model));
    const bool ok = rc > 0 && (rc & 1) && ds.used(host::schema::kSazby);
    // The member is dropped so that the next call starts with a new resolver. The local pointer
    // still holds the object, whose message is read just below.
    if (!ok) resolver_.reset();
    require(ok, resolver->cErrorMessage.empty() ? std::string("Nepodařilo se zjistit sazby pro tuto variantu zakázky")
                                                : resolver->cErrorMessage);
    oPozice->add("bkods", Value(0));
    auto& sazby = ds.area(host::schema::kSazby);
    sazby.setOrder("PROFESE");
    sazby.goTop();
    // With professions 3, 5 and 8 in PROFESE order, category 0 becomes 3, 5 stays, and the unknown
    // 6 becomes 3. An empty rate table gives 0 here, which leaves the category as it is.
    const std::int64_t first = sazby.eof() ? 0 : sazby["profese"].integer();
    const Value bkods = oPozice->get("bkods");
    // A category that is not a number is left for validCategory to refuse.
    if (!bkods.isNumeric()) return;
    if (bkods.number() == 0) {
      oPozice->set("bkods", Value(first));
    } else if (first > 0 && !sazby.seek(Value(bkods.integer()), "PROFESE")) {
      oPozice->set("bkods", Value(first));
    }
  });
}

std::shared_ptr<discount::zak_sazby> zapis_pozice::resolver() {
  // The resolver belongs to the data session it was created in, so a change of session discards
  // it.
  if (resolverSession_ != &session()) resolver_.reset();
  resolverSession_ = &session();
  // A table of the kept resolver that the caller closed since is opened by a new one.
  if (resolver_ && !registeredTablesOpen(resolver_->oData.get())) resolver_.reset();
  if (!resolver_) resolver_ = create<discount::zak_sazby>(discount::kRatesClass, discount::kRatesLibrary);
  return resolver_;
}

bool zapis_pozice::doplneni_vlastnosti() {
  return step([&] {
    // Records which fields came from the caller. Later steps ask it for bslevc and skupina,
    // because after the completion the bag itself no longer tells a passed value from an added
    // one.
    oPozice_predano = db::Bag::make();
    auto& wa = session().area(a::kAopozice);
    completion_.complete(*oPozice, wa.layout(), oPozice_predano.get(), &fieldPositions_);
    const auto& inLayout = wa.positions(recordFields());
    // Joins two mappings: field to layout column, and layout column to member of the bag. If bnh
    // is column 7 and fieldPositions_[7] is 12, fieldAt_[fBnh] becomes 12. A field absent from
    // either mapping keeps kNoMember and is looked up by name.
    fieldAt_.assign(kFieldCount, kNoMember);
    for (std::size_t f = 0; f < kFieldCount; ++f)
      if (inLayout[f] >= 0 && static_cast<std::size_t>(inLayout[f]) < fieldPositions_.size())
        fieldAt_[f] = fieldPositions_[static_cast<std::size_t>(inLayout[f])];
  });
}

// Needs fieldAt_ filled by doplneni_vlastnosti, which is why the earlier steps read the bag by
// name. The result refers to the value inside the bag, or to a shared empty value when the field
// is missing, so do not hold it across changes to the bag.
const Value& zapis_pozice::field(std::size_t f) const {
  static const Value none;
  if (fieldAt_[f] != kNoMember) return oPozice->members()[fieldAt_[f]].second;
  const Value* v = oPozice->find(recordFields().names()[f]);
  return v ? *v : none;
}

// Missing and non-numeric values read as 0. The steps below take 0 as "not given", so a 0 passed
// on purpose is filled in like a missing value.
double zapis_pozice::number(std::size_t f) const {
  const Value& v = field(f);
  return v.isNumeric() ? v.number() : 0.0;
}

void zapis_pozice::put(std::size_t f, Value v) {
  const std::string& name = recordFields().names()[f];
  if (fieldAt_[f] != kNoMember) oPozice->setAt(fieldAt_[f], name, std::move(v));
  else oPozice->set(name, std::move(v));
}

bool zapis_pozice::urci_zakladni_udaje() {
  return step([&] {
    auto& ds = session();
    // Each write starts from the initial values: nothing of an earlier job order carries over.
    oVzk.reset();
    oVozidlo.reset();
    iZnacka = 0;
    const std::string czak = oPozice->get("czak").text();
    if (!basics_ || basics_->czak != czak) {
      // Built aside and moved in at the end, so an exception halfway leaves no partly filled
      // basics behind. Lookups that find nothing are kept too: the row stays null and is not
      // sought again for this job order.
      KeptBasics kept{.czak = czak};
      auto& vzk = ds.area(a::kVzk);
      if (vzk.seek(Value(czak.substr(0, 2)), "DZTZ")) kept.vzk = vzk.scatter();
      auto& aozak = ds.area(a::kAozak);
      // No seek happens here: the header table must still stand on the row of this job order, as
      // the parameter check left it.
      kept.aozak = aozak.scatter();
      kept.recno = aozak.recno();
      auto& vehicle = ds.area(a::kVozidEv);
      if (vehicle.seek(kept.aozak->get("v_id"), "V_ID")) {
        kept.brand = vehicle["v_znac_id"].integer();
        kept.vehicle = vehicle.scatter();
      }
      basics_ = std::move(kept);
    }
    oVzk = basics_->vzk;
    oAozak = basics_->aozak;
    oVozidlo = basics_->vehicle;
    iZnacka = basics_->brand;
    // Comes last because the choice of unit depends on iZnacka.
    urci_jednotku();
  });
}

void zapis_pozice::keepOrForget() {
  auto& ds = session();
  namespace s = host::schema;
  // A table that feeds any of the kept values belongs in this list; without it, a change there
  // would go unnoticed and old values would be used.
  Mark mark = ds.readMark({s::kWorkshopSettings, s::kPozicMj, s::kAozak, s::kVzk, s::kVehicleTable, s::kTsSmlouvy,
                           s::kTsSlevp, s::kTypSazby, s::kTfSazby, s::kTrOper});
  // An empty mark forces a fresh start. The setting for deleted rows is compared as well, because
  // it changes which rows a read finds even when the tables are unchanged.
  if (mark && mark == keptMark_ && keptHidden_ == ds.deletedHidden()) return;
  settings_.reset();
  units_.reset();
  groups_.reset();
  basics_.reset();
  discounts_ = {};
  rates_ = {};
  keptMark_ = mark;
  keptHidden_ = ds.deletedHidden();
}

// Read once and kept until keepOrForget drops it. Table order is preserved, as the lookups take
// the first row that fits. The loop leaves the unit table at its end.
const std::vector<Unit>& zapis_pozice::units() {
  if (units_) return *units_;
  auto& all = units_.emplace();
  auto& wa = session().area(a::kPozicMj);
  for (wa.goTop(); !wa.eof(); wa.skip())
    all.push_back({wa["znac_id"].integer(), db::trimBoth(wa["mj"].text()), wa["casova"].number(),
                   wa["prevod"].number()});
  return all;
}

void zapis_pozice::urci_jednotku() {
  const auto& all = units();
  const std::int64_t category = field(fBkods).integer();
  if (category <= 89) {
    const std::string given = db::trimBoth(field(fBmj).text());
    if (given.empty()) {
      if (auto* u = timeUnitOf(all, iZnacka)) {
        put(fBmj, Value(u->mj));
        put(fPrevod, Value(u->prevod));
      }
    } else {
      // The given text may be a beginning of the unit's name in any letter case: "ho" matches
      // "HOD". An exact match gets no preference over an earlier row that merely starts with the
      // text.
      const std::string wanted = db::fn::upper(given);
      auto matching = [&](std::int64_t brand) -> const Unit* {
        for (const auto& u : all)
          if (u.brand == brand && db::fn::upper(u.mj).rfind(wanted, 0) == 0) return &u;
        return nullptr;
      };
      const Unit* u = matching(iZnacka);
      if (!u) u = matching(kAllBrands);
      // A matched unit supplies its conversion and casova, while bmj keeps the text as the caller
      // wrote it.
      if (u) {
        put(fPrevod, Value(u->prevod));
        put(fCasova, Value(u->casova));
        return;
      }
      // An unknown unit is discarded, conversion included, and the position falls back to the time
      // unit.
      put(fBmj, Value(""));
      put(fPrevod, Value(0));
      if (auto* t = timeUnitOf(all, iZnacka)) {
        put(fBmj, Value(t->mj));
        put(fPrevod, Value(t->prevod));
      }
    }
    // Last resort when no time unit exists or its name is blank. A conversion of 0 becomes 1.
    if (db::trimBoth(field(fBmj).text()).empty()) put(fBmj, Value(kTimeUnit));
    if (number(fPrevod) == 0) put(fPrevod, Value(1));
    put(fCasova, Value(1));
  } else if (category == 95 || category == 96) {
    put(fPrevod, Value(1));
    put(fCasova, Value(-1));
    put(fBmj, Value("x"));
  } else if (category == 98) {
    auto* t = timeUnitOf(all, iZnacka);
    put(fCasova, Value(1));
    put(fPrevod, Value(t ? t->prevod : 1.0));
    put(fBmj, Value("x"));
  } else {
    // After validCategory this branch is reached by category 99; its unit text stays as passed.
    put(fCasova, Value(1));
    put(fPrevod, Value(1));
  }
}

bool zapis_pozice::urci_vychozi_tr_oper() {
  return step([&] {
    // Stays 0 when no group fits, and vykaz_pozice then writes that 0 into skupina unless the
    // caller passed one.
    iVychozi_tr_oper = 0;
    if (!groups_) groups_ = items::groupRows(session());
    auto group = items::defaultGroup(*groups_, "pozice", iZnacka, host::host().goVC->cKodFirmy(),
                                     [&](const Value& module) { return podporaznacky(module); });
    if (group) iVychozi_tr_oper = *group;
  });
}

// Rates of the position when one of them is missing; a failure leaves its text.
void zapis_pozice::urci_sazby_1() {
  if (number(fBhodm) != 0 && number(fBhodc) != 0) return;
  const std::int64_t category = field(fBkods).integer();
  if (category >= 90) {
    // The rate is worked back from the passed total: bscnc 600 with bvyx 2 gives 300, and
    // vykaz_pozice, with a norm of 1, multiplies it to 600 again. The division relies on
    // vykaz_pozice having replaced a bvyx of 0 by 1 beforehand.
    const double count = number(fBvyx);
    if (number(fBhodc) == 0) put(fBhodc, Value(number(fBscnc) / count));
    if (number(fBhodm) == 0) put(fBhodm, Value(number(fBmcn) / count));
    return;
  }
  step([&] {
    const std::string model = oVozidlo ? db::trimRight(items::text(*oVozidlo, "v_kodmod")) : std::string();
    // What the resolver gave an earlier write of the job order serves while kept.
    const std::string czak = field(fCzak).text();
    if (rates_.czak != czak) rates_ = KeptRates{.czak = czak};
    // The flag is part of the key because it is handed to the resolver and may lead to other rates
    // for the same model and category.
    const auto key = std::make_tuple(model, category, lPrvniSazbaProVariantu);
    auto kept = rates_.rates.find(key);
    if (kept == rates_.rates.end()) {
      auto resolver = this->resolver();
      require(resolver != nullptr, "Nepodařilo se vytvořit objekt pro určení sazby pozice");
      resolver->lPrvniSazbaProVariantu = lPrvniSazbaProVariantu;
      const int rc = resolver->_urci_sazbu(field(fCzak), Value(model), Value(category));
      if (!(rc > 0 && (rc & 1) && resolver->oSazba)) resolver_.reset();
      require(rc > 0 && (rc & 1) && resolver->oSazba,
              resolver->cErrorMessage.empty() ? std::string("Nepodařilo se určit sazbu pozice") : resolver->cErrorMessage);
      const std::pair rates{num(*resolver->oSazba, "bhodm"), num(*resolver->oSazba, "bhodc")};
      // Such an answer serves this write but is not kept, so the next write asks the resolver
      // again.
      if (rc != 1 || resolver->lGoApp) {
        if (number(fBhodm) == 0) put(fBhodm, Value(rates.first));
        if (number(fBhodc) == 0) put(fBhodc, Value(rates.second));
        return;
      }
      kept = rates_.rates.emplace(key, rates).first;
    }
    // Fills gaps only: with bhodm 250 passed and bhodc 0, just bhodc comes from the resolver.
    if (number(fBhodm) == 0) put(fBhodm, Value(kept->second.first));
    if (number(fBhodc) == 0) put(fBhodc, Value(kept->second.second));
  });
}

// The discount of the category; a failure leaves its text.
void zapis_pozice::urci_slevu() {
  if (lNezjistovatSlevu) return;
  // Tested before the passed discount, so this flag sets even a bslevc given by the caller to 0.
  if (field(fFlags).isNumeric() && (field(fFlags).integer() & 2)) {
    put(fBslevc, Value(0));
    return;
  }
  if (oPozice_predano->has("bslevc")) return;
  step([&] {
    // What the engine answered an earlier write of the job order serves while kept.
    const std::string czak = field(fCzak).text();
    auto& kept = discounts_;
    if (kept.czak != czak) kept = KeptDiscounts{.czak = czak};
    const std::int64_t category = field(fBkods).integer();
    KeptAnswer answer;
    if (auto it = kept.byCategory.find(category); it != kept.byCategory.end()) {
      answer = it->second;
    } else if (kept.everyCategory) {
      answer = *kept.everyCategory;
    } else {
      auto engine = create<discount::zak_slevy>(discount::kEngineClass, discount::kEngineLibrary);
      require(engine != nullptr, "Nepodařilo se zjistit případnou uplatněnou slevu na práci");
      auto asked = engine->_poz_zjistit_slevu(field(fCzak), field(fBkods));
      require(asked && asked->s_prace != -1, engine->cErrorMessage.empty()
                                                 ? std::string("Nepodařilo se zjistit případnou uplatněnou slevu na práci")
                                                 : engine->cErrorMessage);
      answer = {asked->s_prace, asked->sp_sazba, asked->sp_proc};
      // Without an applied discount the job order's own discount answers for every category.
      if (answerFromRows(*engine)) {
        if (engine->oSmlouva) kept.byCategory.emplace(category, answer);
        else kept.everyCategory = answer;
      }
    }
    // Answer 1 replaces bhodc, even a passed one, and may add a percentage; answer 2 sets the
    // percentage alone; other values change nothing. The amounts must therefore be computed after
    // this.
    if (answer.s_prace == 1) {
      put(fBhodc, Value(answer.sp_sazba));
      if (answer.sp_proc > 0) put(fBslevc, Value(answer.sp_proc));
    } else if (answer.s_prace == 2) {
      put(fBslevc, Value(answer.sp_proc));
    }
  });
}

bool zapis_pozice::vykaz_pozice() {
  return step([&] {
    auto& P = *oPozice;
    auto& ds = session();
    auto* h = host::currentHost();
    const db::Date today = h->clock->now().date();
    // Must precede urci_sazby_1, which divides by bvyx for categories from 90 up.
    if (number(fBvyx) == 0) put(fBvyx, Value(1));
    urci_sazby_1();
    urci_slevu();
    const std::int64_t category = field(fBkods).integer();
    if (category > 89) put(fBnh, Value(1));
    // Example: bvyx 2 and bnh 1.5 give 3; at a bhodc of 400 bscnc is 1200, and a bslevc of 10
    // makes bkcnc 1080. bscnc itself stays undiscounted.
    const double bskut = number(fBvyx) * number(fBnh);
    put(fBskut, Value(bskut));
    put(fBscnc, Value(bskut * number(fBhodc)));
    put(fBmcn, Value(bskut * number(fBhodm)));
    // Counts mechanics filled from the first slot without a gap. With slots 1 and 3 filled and 2
    // empty, m is 1 and slot 3 is cleared below. With m at 0 the slots are neither divided nor
    // cleared.
    int m = 0;
    if (number(fBcmech1) > 0) m = 1;
    if (m == 1 && number(fBcmech2) > 0) m = 2;
    if (m == 2 && number(fBcmech3) > 0) m = 3;
    put(fBkcnc, Value(number(fBscnc) * (1 - number(fBslevc) / 100)));
    if (number(fPlatcasvyk) == 0) put(fPlatcasvyk, Value(1));
    if (category == 98 || category == 99) {
      if ((*settings_)["z_casvykon"].number() == 0) {
        put(fBnhm, Value(0));
        put(fBskutm, Value(0));
      }
      if (number(fBnhskut) == 0) put(fBnhskut, field(fBskutm));
    } else if (category == 95 || category == 96) {
      put(fBnhm, Value(0));
      put(fBskutm, Value(0));
      put(fBnhskut, Value(0));
    } else {
      // With the setting on, passed clocked times stay and zeros are filled from the charged ones.
      // With it off, the charged values overwrite them, slots included, as the caller passed them,
      // since the charged time is divided among the slots only further down.
      if ((*settings_)["z_casvykc"].number() > 0) {
        if (number(fBnhm) == 0) put(fBnhm, field(fBnh));
        if (number(fBskutm) == 0) put(fBskutm, Value(bskut));
      } else {
        put(fBnhm, field(fBnh));
        put(fBskutm, Value(bskut));
        for (const auto& slot : kSlots) put(slot.skutm, field(slot.skut));
      }
      if (number(fBnhskut) == 0) put(fBnhskut, field(fBnh));
    }
    const std::int64_t zFlags = (*settings_)["z_flags"].integer();
    const bool clockedElsewhere = (zFlags & (1 << 3)) || (zFlags & (1 << 19)) || isUdax() ||
                                  h->goVC->cVorn_ini_sit().find("TIMEPRO_POZICE") != std::string::npos;
    // Placed after the defaults so that it overrides them, and before the division so that the
    // slots are shared out from 0. bnhskut has already taken its value and is not affected.
    if (clockedElsewhere)
      for (std::size_t f : {fBskutm, fBskutm1, fBskutm2, fBskutm3}) put(f, Value(0));
    const double clocked = number(fBskutm);
    // The last mechanic in use gets the remainder, so with two or three the slots add up to the
    // total: clocked 3 with bskutm1 passed as 2 leaves 1 for the second. A single mechanic's
    // passed time is kept even if it differs from bskutm.
    if (m == 1) {
      if (number(fBskutm1) == 0) put(fBskutm1, Value(clocked));
      put(fBskutm2, Value(0));
      put(fBskutm3, Value(0));
    } else if (m == 2) {
      if (number(fBskutm1) == 0) put(fBskutm1, Value(clocked / 2));
      put(fBskutm2, Value(clocked - number(fBskutm1)));
      put(fBskutm3, Value(0));
    } else if (m == 3) {
      if (number(fBskutm1) == 0) put(fBskutm1, Value(clocked / 3));
      if (number(fBskutm2) == 0) put(fBskutm2, Value(clocked / 3));
      put(fBskutm3, Value(clocked - number(fBskutm1) - number(fBskutm2)));
    }
    put(fTypdph, Value(items::vatType(*oAozak, oVzk.get(), field(fTypdph))));
    // Clocked time is not touched here, because the division above has already zeroed it for
    // unused slots.
    auto clearSlot = [&](const Slot& slot) {
      put(slot.cmech, Value(0));
      put(slot.skut, Value(0));
      put(slot.datum, Value(db::Date()));
    };
    auto dateSlot = [&](const Slot& slot) {
      if (field(slot.datum).empty()) put(slot.datum, Value(today));
    };
    if (m == 1) {
      // Unlike the clocked time, a single mechanic's charged time is overwritten with the whole.
      put(fBskut1, Value(bskut));
      dateSlot(kSlots[0]);
      clearSlot(kSlots[1]);
      clearSlot(kSlots[2]);
    } else if (m == 2) {
      if (number(fBskut1) == 0) put(fBskut1, Value(bskut / 2));
      put(fBskut2, Value(bskut - number(fBskut1)));
      dateSlot(kSlots[0]);
      dateSlot(kSlots[1]);
      clearSlot(kSlots[2]);
    } else if (m == 3) {
      // The same remainder rule as for clocked time: bskut 3 with bskut1 passed as 2 gives bskut2
      // 1 and bskut3 0.
      if (number(fBskut1) == 0) put(fBskut1, Value(bskut / 3));
      if (number(fBskut2) == 0) put(fBskut2, Value(bskut / 3));
      put(fBskut3, Value(bskut - number(fBskut1) - number(fBskut2)));
      for (const auto& slot : kSlots) dateSlot(slot);
    }
    put(fKulcc, Value(1));
    if (!oPozice_predano->has("skupina")) put(fSkupina, Value(iVychozi_tr_oper));
    // An id passed by the caller is kept. Without one, a failed allocation ends the step with -1
    // before any row is appended.
    if (number(fId) == 0) {
      const std::int64_t id = newId(std::chrono::seconds(60));
      require(id != 0, "Zapisované pozici se nepodařilo přidělit jedinečné ID", -1);
      put(fId, Value(id));
    }
    auto& wa = ds.area(a::kAopozice);
    // The bag holds every field where the completion put it: the row is taken from there.
    if (auto row = items::recordValues(P, wa.layout(), fieldPositions_); !row.empty()) wa.appendValues(std::move(row));
    else wa.append(P);
    items::readBack(P, wa, fieldPositions_);
    // Holds the bag itself until _save, so that positions are exported only once they are saved.
    oPoziceKolekce->add(Value(oPozice));
  });
}

int zapis_pozice::_save(const Value& tlUlozit) {
  // Only a logical true counts as saving here; a numeric 1 leads to no export, though the base
  // method receives the value unchanged.
  const bool save = tlUlozit.type() == db::Type::Logical && tlUlozit.logical();
  const int rc = JobOrderService::_save(tlUlozit);
  if (rc == 1 && save) predej_do_timepro();
  // Emptied whatever the outcome, so that positions of a discarded or failed save do not reach a
  // later export.
  oPoziceKolekce->clear();
  return rc;
}

// Each committed position to time attendance, unless its own job order is of
// order type 6 or 7.
void zapis_pozice::predej_do_timepro() {
  if (!lZapsatDoTimepro || !oTimePro || !isUdax() || oPoziceKolekce->count() == 0) return;
  auto& ds = session();
  auto* aozak = ds.find(a::kAozak);
  for (std::size_t i = 1; i <= oPoziceKolekce->count(); ++i) {
    const Value& bag = oPoziceKolekce->item(i);
    auto p = bag.as<db::Bag>();
    if (!p) continue;
    std::int64_t type = 0;
    // Sought for each position, as one collection may hold positions of several job orders.
    // Without the header table or a matching row the type stays 0 and the position is exported.
    if (aozak && aozak->seek(p->getOr("czak", {}), "CZAK")) type = aozak->get("tzk_tzk").integer();
    if (type == 6 || type == 7) continue;
    oTimePro->udax_export_pozic(bag, Value("I"));
  }
}

}  // namespace joborder
