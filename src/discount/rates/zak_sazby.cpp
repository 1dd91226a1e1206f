/*
 * Works out labour rates, the wage bhodm and the price bhodc, for a variant or a job order. One
 * call fills the caller's cursor cSazby with rows by category and lays the job order's discounts
 * over them; the others put a single category's rate into oSazba. They clear the last answer, open
 * the tables and test the parameters, in that order, because the lookups work from the codes and
 * settings the test leaves in the object. Between startRun and endRun, rates and answers already
 * found are reused, provided the tables they came from have not changed.
 */
#include "discount/rates/zak_sazby.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include "discount/engine/zak_slevy.h"
#include "discount/rates/zak_spec_sazby.h"
#include "discount/rules/rows.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/vehicles.h"
#include "host/session/app_object.h"
#include "host/session/errors.h"
#include "host/session/host.h"

namespace discount {

namespace fw = host::framework;
namespace schema = host::schema;
using db::Value;

namespace {

// Opened as a table only when the application object offers no settings, but part of the mark in
// startRun in either case.
constexpr const char* kWorkshopSettings = "servis\\free\\zakazky";
// Bit 24 of z_flags: rates by vehicle model.
constexpr std::int64_t kRatesByModel = std::int64_t{1} << 24;
// Placeholder categories made from rows for every category: 50 to 89.
constexpr std::int64_t kFirstPlaceholder = 50;
constexpr int kPlaceholders = 40;

namespace a {
constexpr const char* kTfSazby = "tf_sazby";
constexpr const char* kTfPrace = "tf_prace";
constexpr const char* kTypSazby = "typsazby";
constexpr const char* kVzk = "vzk";
constexpr const char* kAozak = "aozak";
constexpr const char* kVozidEv = "vozid_ev";
constexpr const char* kTsSmlouvy = "ts_smlouvy";
constexpr const char* kTsSlevp = "ts_slevp";
constexpr const char* kZakazky = "zakazky";
}  // namespace a

std::string text(const char* id) { return fw::messageText(id); }

// Whether a list of 2-character variant codes holds the variant on a code boundary.
bool holds(const std::string& codes, const std::string& variant) {
  // Steps by two from position 1, so SPSV holds SP and SV but not PS. A single character left over
  // at the end is ignored.
  const auto n = static_cast<std::int64_t>(db::charCount(codes));
  for (std::int64_t i = 1; i + 1 <= n; i += 2)
    if (db::fn::substr(codes, i, 2) == variant) return true;
  return false;
}

// Builds the key of the M_P_VAR order: model, category in 10 places, variant. The model has to
// come in at its full field width, or the parts after it shift and the key matches nothing.
std::string key(const std::string& model, std::int64_t category, const std::string& variant) {
  return model + db::fn::str(category, 10) + variant;
}

// A field that is absent or not numeric counts as 0, so callers need not test for columns that a
// table may lack.
double number(const db::Bag& row, const char* field) {
  Value v = member(&row, field);
  return v.isNumeric() ? v.number() : 0;
}

}  // namespace

zak_sazby::zak_sazby() : BusinessObject(kRatesClass) {
  oCL = std::make_shared<fw::krs_class_lib>("_COM_");
  lInitialized = initStep([&] {
    fw::HostChecks checks;
    checks.goVcMissing = fw::msg("KRS30647");
    checks.goErMissing = fw::msg("KRS30648");
    hostChecks(checks);
    lGoApp = goAppOffersSettings();
  });
  // After a failed start iResult is left as the checks set it, and the public calls return it, or
  // -1 if it is 0.
  if (lInitialized) iResult = 0;
}

// The table set belongs to this object while oData holds it. It is given back here at the latest,
// or earlier by endRun or by _urci_sazbu when lZavritData is set.
zak_sazby::~zak_sazby() { fw::giveBackTableSet(std::move(oData)); }

// The application's settings count only if z_flags is there and numeric, since byModel depends on
// it. Otherwise open_data adds the workshop settings table and test_parametru reads its record.
bool zak_sazby::goAppOffersSettings() {
  auto& h = host::host();
  auto settings = h.goApp ? h.goApp->oObecneNastaveni() : nullptr;
  return settings && settings->has("z_flags") && settings->get("z_flags").isNumeric();
}

// Begins a run with an empty call memory and looks at the application object again, as its
// settings may have come or gone since the constructor.
void zak_sazby::startRun() {
  run_ = Run{};
  run_.on = true;
  if (lInitialized) lGoApp = goAppOffersSettings();
  // What runs found before serves this one only when the rate tables and
  // the settings are as they were then.
  auto mark = ds().readMark({schema::kTfSazby, schema::kTypSazby, kWorkshopSettings});
  std::vector<std::pair<std::string, Value>> offered;
  if (lGoApp)
    if (auto settings = host::host().goApp->oObecneNastaveni())
      for (const auto& [name, value] : settings->members()) offered.emplace_back(name, value);
  // Without a mark there is no telling whether the tables changed, so the kept results go.
  // answerKey and bezne_sazby test the same mark and then neither use nor add kept results.
  if (!mark || mark != kept_.mark || lGoApp != kept_.goApp || offered != kept_.goAppSettings) {
    kept_.rates.clear();
    kept_.answers.clear();
  }
  kept_.mark = std::move(mark);
  kept_.goApp = lGoApp;
  kept_.goAppSettings = std::move(offered);
}

// Gives a key only for a two-character variant within a run. An answer for a job order also
// depends on its header, vehicle and special rates, which the mark does not cover. The session's
// deleted and exact settings are in the key because they change what a lookup finds.
std::optional<zak_sazby::KeptRates::AnswerKey> zak_sazby::answerKey(const Value& tcVar, const Value& tcKodMod,
                                                                    const Value& tiP_id) const {
  if (!run_.on || !kept_.mark || !tcVar.isText() || db::charCount(tcVar.text()) != 2 || !tiP_id.isNumeric())
    return std::nullopt;
  const std::string asked = tcKodMod.isText() ? db::trimBoth(tcKodMod.text()) : std::string();
  return KeptRates::AnswerKey{tcVar.text(), asked, tiP_id.integer(), lPrvniSazbaProVariantu, ds().deletedHidden(),
                              ds().exact()};
}

void zak_sazby::endRun() {
  // kept_ stays, so that the next startRun can decide whether its results still hold.
  run_ = Run{};
  auto data = std::move(oData);
  oData.reset();
  fw::giveBackTableSet(std::move(data));
}

db::DataSession& zak_sazby::ds() const { return host::host().session(); }

// Clears cCzak and oAozak so that a variant call after a job-order call is not taken for a job
// order. oSazba becomes a new bag with both rates at 0, so a bag the caller still holds from the
// last call keeps its values.
void zak_sazby::reset() {
  cVar.clear();
  cCzak.clear();
  iP_id = 0;
  oAozak = oVzk = nullptr;
  oSazba = db::Bag::make();
  oSazba->set("bhodm", 0.0).set("bhodc", 0.0);
  iResult = 0;
  cErrorMessage.clear();
}

bool zak_sazby::open_data() {
  if (oData) return true;
  return step(
      [&] {
        fw::TableSet tables;
        for (const char* path : {schema::kTfSazby, schema::kTfPrace, schema::kTypSazby, schema::kVzk, schema::kAozak,
                                 schema::kVehicleTable, schema::kTsSmlouvy, schema::kTsSlevp})
          tables.emplace_back(path, 0);
        if (!lGoApp) tables.emplace_back(kWorkshopSettings, 0);
        auto data = tableSetDataObject(tables);
        oData = data;
        // The rate table is the caller's: the release leaves it, whenever it was made.
        data->_not_close(schema::kSazby);
        if (!openDataTables(*data, text("KRS30645"))) host::refuse();
      },
      fw::msg("KRS30669"));
}

// Restores what test_parametru works out for a two-character variant. A further field set there
// for such a call must be added to Run::Call and here as well, or a remembered call leaves it with
// an old value.
void zak_sazby::takeCall(const Run::Call& c) {
  cVar = c.cVar;
  cKodMod = c.cKodMod;
  cVseMod = c.cVseMod;
  cVseVar = c.cVseVar;
  oObecneNastaveni = c.settings;
  iNastaveniSazeb = c.iNastaveniSazeb;
}

// Accepts a two-character variant or an eight-character job-order number, whose first two
// characters are the variant: SP000001 gives cVar SP and cCzak SP000001. Text of another length,
// and a value that is not text, is refused. On success the model, the codes for every model and
// every variant, the settings and iNastaveniSazeb are ready for the lookups.
bool zak_sazby::test_parametru(const Value& tcVar, const Value& tcKodMod, bool lookUpVariant) {
  return step(
      [&] {
        const std::size_t length = tcVar.isText() ? db::charCount(tcVar.text()) : 0;
        if (length != 2 && length != 8) refuseWith(text("KRS30652") + " - cVar " + text("KRS30715"));
        // A variant's settings read before in the run serve again.
        const bool memo = run_.on && length == 2 && !lookUpVariant;
        const std::string asked = tcKodMod.isText() ? db::trimBoth(tcKodMod.text()) : std::string();
        if (memo && run_.call && run_.call->var == tcVar.text() && run_.call->model == asked) {
          takeCall(*run_.call);
          return;
        }
        cVar = std::string(db::charPrefix(tcVar.text(), 2));
        auto& vzk = ds().area(a::kVzk);
        // Only _napln_sazby asks for this, since derivedVariant needs the record. The single-rate
        // calls do not check the variant against the code list.
        if (lookUpVariant) {
          if (!vzk.seek(Value(cVar), "DZTZ")) refuseWith(text("KRS30716"));
          oVzk = vzk.scatter();
        }
        if (length == 8) {
          // The caller's header stays where it stood.
          auto& aozak = ds().area(a::kAozak);
          // Record number 0 stands for the end of the table, where there is no record to go back
          // to by number.
          const std::int64_t before = aozak.eof() ? 0 : aozak.recno();
          auto header = headerOf(ds(), a::kAozak, tcVar.text());
          if ((aozak.eof() ? 0 : aozak.recno()) != before) {
            if (before > 0) {
              aozak.go(before);
            } else {
              // Puts the table back at its end: the last record, then one step further. In an
              // empty table goBottom is already at the end.
              aozak.goBottom();
              if (!aozak.eof()) aozak.skip();
            }
          }
          // Tested after the position is restored, so an unknown number leaves the caller's table
          // where it stood too.
          if (!header) refuseWith(text("KRS30651"));
          oAozak = header;
          cCzak = tcVar.text();
        }

        // The model: given, else the job order's vehicle's, else every model.
        auto& tariff = ds().area(a::kTfSazby);
        const auto modelWidth = static_cast<std::size_t>(tariff.fieldWidth("m_kodmod"));
        // The tariff marks rows for every model or every variant with this sign. Padding to the
        // column width lets the sign be joined into keys like a real code.
        cVseMod = db::padRight("…", modelWidth);
        cVseVar = db::padRight("…", static_cast<std::size_t>(tariff.fieldWidth("t_var")));
        std::string model = tcKodMod.isText() ? db::trimBoth(tcKodMod.text()) : std::string();
        // The vehicle is consulted only when no model was passed. A job order without a vehicle,
        // or with one not in the register, ends up with the code for every model.
        if (model.empty() && oAozak) {
          const std::int64_t vehicle = integerMember(oAozak.get(), "v_id");
          auto& vozid = ds().area(a::kVozidEv);
          if (vehicle > 0 && vozid.seek(Value(vehicle), "V_ID")) model = db::trimBoth(vozid.get("v_kodmod").text());
        }
        cKodMod = model.empty() ? cVseMod : db::padRight(model, modelWidth);

        // The settings of the call.
        if (lGoApp) {
          // The members go into a bag of this call's own, so replacing a setting in the
          // application later does not alter a call that the run remembers.
          oObecneNastaveni = db::Bag::make();
          if (auto settings = host::host().goApp->oObecneNastaveni())
            for (const auto& [name, value] : settings->members()) oObecneNastaveni->set(name, value);
        } else {
          oObecneNastaveni = ds().area(a::kZakazky).scatter();
        }
        // Comes after the settings are loaded, as byModel reads them: 2 means rates by model, 1
        // rates by category.
        iNastaveniSazeb = byModel() ? 2 : 1;
        // Stored as the last step, so a refused call is not remembered.
        if (memo)
          run_.call = Run::Call{tcVar.text(), asked, cVar, cKodMod, cVseMod, cVseVar, oObecneNastaveni, iNastaveniSazeb};
      },
      fw::msg("KRS30669"));
}

double zak_sazby::generalWage() const { return number(*oObecneNastaveni, "z_sazbame"); }

// Tests the one bit and ignores the others: z_flags 16777217 has bits 0 and 24 set and counts as
// by model.
bool zak_sazby::byModel() const { return (integerMember(oObecneNastaveni.get(), "z_flags") & kRatesByModel) != 0; }

// Slots 1 to 6 come from czak1 to czak6 of the job order, or without one from odvoz_1 to odvoz_6
// of the variant's record. A value like SV000012 gives SV, a blank one an empty string. Without a
// job order oVzk must be loaded, so the parameter test has to run with lookUpVariant first.
std::string zak_sazby::derivedVariant(int slot) const {
  const std::string n = std::to_string(slot);
  std::string code = oAozak ? member(oAozak.get(), "czak" + n).toString() : member(oVzk.get(), "odvoz_" + n).toString();
  if (db::trimRight(code).empty()) return {};
  return std::string(db::charPrefix(code, 2));
}

// No category and kAllCategories differ. Without a category the rows of whatever category are
// returned; kAllCategories is a key value of its own and finds just the rows stored as valid for
// every category.
std::vector<db::BagPtr> zak_sazby::tariff(const std::string& model, std::optional<std::int64_t> category,
                                          const std::string& variant) {
  auto& t = ds().area(a::kTfSazby);
  if (category) return rowsByKey(t, "M_P_VAR", Value(key(model, *category, variant)));
  return rowsByKey(t, "M_VAR", Value(model + variant));
}

// Returns the first row whose yy_rcc list holds the variant, within the category or, without one,
// from the top in category order. Null means no such row.
db::BagPtr zak_sazby::rateType(std::optional<std::int64_t> category, const std::string& variant) {
  auto& typ = ds().area(a::kTypSazby);
  if (category) {
    for (const auto& row : rowsByKey(typ, "PROFESE", Value(*category)))
      if (holds(row->get("yy_rcc").toString(), variant)) return row;
    return nullptr;
  }
  typ.setOrder("PROFESE");
  for (typ.goTop(); !typ.eof(); typ.skip())
    if (holds(typ.get("yy_rcc").toString(), variant)) return typ.scatter();
  return nullptr;
}

std::string zak_sazby::categoryName(std::int64_t category) {
  auto& prace = ds().area(a::kTfPrace);
  return prace.seek(Value(category), "P_ID") ? db::trimRight(prace.get("p_popis").toString()) : std::string();
}

// The blank record supplies the fields not given here, among them the derived rates bhod1 to
// bhod6, which are filled in later.
void zak_sazby::addRow(std::int64_t profese, const std::string& druh, double bhodm, double bhodc, bool placeholder,
                       double sp_proc, std::int64_t flags) {
  auto& sazby = ds().area(schema::kSazby);
  auto row = sazby.blankBag();
  row->set("profese", profese).set("druh", druh).set("bhodm", bhodm).set("bhodc", bhodc);
  row->set("p_falesna", placeholder).set("sp_proc", sp_proc).set("flags", flags);
  sazby.append(*row);
}

// Each rate type whose list holds the variant becomes a row of cSazby, and then the prices of the
// derived variants are added by category. The derived step walks the rows made in the first, so it
// has to follow it.
bool zak_sazby::napln_podle_profese() {
  bool ok = step(
      [&] {
        auto& typ = ds().area(a::kTypSazby);
        typ.setOrder("PROFESE");
        for (typ.goTop(); !typ.eof(); typ.skip()) {
          if (!holds(typ.get("yy_rcc").toString(), cVar)) continue;
          const double wage = typ.get("yy_pmc").number();
          // A wage of 0 in the rate type means the general wage: with yy_pmc 0 and z_sazbame 300
          // the row gets 300.
          addRow(typ.get("profese").integer(), db::trimRight(typ.get("druh").toString()), wage == 0 ? generalWage() : wage,
                 typ.get("yy_psc").number());
        }
        auto& sazby = ds().area(schema::kSazby);
        for (int slot = 1; slot <= 6; ++slot) {
          const std::string derived = derivedVariant(slot);
          if (derived.empty()) continue;
          // A category without a rate type for the derived variant keeps the blank value of that
          // slot.
          for (sazby.goTop(); !sazby.eof(); sazby.skip())
            if (auto row = rateType(sazby.get("profese").integer(), derived))
              sazby.replace("bhod" + std::to_string(slot), row->get("yy_psc"));
        }
      },
      fw::msg("KRS30669"));
  if (!ok) setMessage(text("KRS30719"));
  return ok;
}

// Fills cSazby from the tariff in passes from the closest match to the most general, makes
// placeholder rows if the passes found nothing, and last adds the derived rates to whatever rows
// are there.
bool zak_sazby::napln_podle_modelu() {
  bool ok = step(
      [&] {
        auto& sazby = ds().area(schema::kSazby);
        const bool hasSource = ds().area(a::kTfSazby).hasField("t_zdrojsm");
        auto wage = [&](const db::Bag& row) {
          // The row's own wage counts only when t_zdrojsm is above 0. With t_sazbame 280 and a
          // general wage of 300, a row with t_zdrojsm 1 gives 280 and one with 0 gives 300, as
          // does a table without that column.
          return hasSource && number(row, "t_zdrojsm") > 0 ? number(row, "t_sazbame") : generalWage();
        };
        const bool allModels = cKodMod == cVseMod;
        // The model outranks the variant here: a row of the own model for every variant is taken
        // before one of every model for the own variant.
        std::vector<std::pair<std::string, std::string>> passes = {{cKodMod, cVar}, {cKodMod, cVseVar}};
        // When cKodMod is already the code for every model, these two passes would repeat the
        // first two.
        if (!allModels) {
          passes.emplace_back(cVseMod, cVar);
          passes.emplace_back(cVseMod, cVseVar);
        }
        std::vector<std::int64_t> have;
        for (std::size_t pass = 0; pass < passes.size(); ++pass) {
          auto rows = tariff(passes[pass].first, std::nullopt, passes[pass].second);
          // The stable sort puts the rows in category order and keeps the lookup order among rows
          // of one category.
          std::stable_sort(rows.begin(), rows.end(), [](const db::BagPtr& x, const db::BagPtr& y) {
            return x->get("p_id").integer() < y->get("p_id").integer();
          });
          // Categories of the running pass are gathered apart from those of earlier passes. Two
          // rows for category 12 in one pass are thus both added, while a row for 12 in a later,
          // more general pass is skipped.
          std::vector<std::int64_t> added;
          for (const auto& row : rows) {
            const std::int64_t category = row->get("p_id").integer();
            auto& prace = ds().area(a::kTfPrace);
            if (!prace.seek(Value(category), "P_ID")) continue;  // a category without its name takes no part
            if (pass > 0 && std::find(have.begin(), have.end(), category) != have.end()) continue;
            addRow(category, db::trimRight(prace.get("p_popis").toString()), wage(*row), number(*row, "t_sazba"));
            added.push_back(category);
          }
          have.insert(have.end(), added.begin(), added.end());
        }

        // Placeholder categories from the rows for every category.
        int placeholders = 0;
        for (const auto& [model, variant] : passes) {
          // Checked before each pass, so placeholders arise only in an empty table, and the first
          // pass that has rows for every category supplies them all. Its third row gets category
          // 52.
          if (sazby.recCount() > 0) break;
          for (const auto& row : tariff(model, kAllCategories, variant)) {
            if (placeholders == kPlaceholders) break;
            addRow(kFirstPlaceholder + placeholders, text("KRS30714"), wage(*row), number(*row, "t_sazba"), true);
            ++placeholders;
          }
        }

        // The derived rates.
        for (int slot = 1; slot <= 6; ++slot) {
          const std::string derived = derivedVariant(slot);
          if (derived.empty()) continue;
          for (sazby.goTop(); !sazby.eof(); sazby.skip()) {
            std::vector<std::pair<const std::string*, std::int64_t>> tries;
            const std::int64_t category = sazby.get("profese").integer();
            // A placeholder's category, 50 or above, is a made-up number that the tariff must not
            // be asked for, so its search starts at the rows for every category.
            if (!sazby.get("p_falesna").logical())
              tries = {{&cKodMod, category}, {&cVseMod, category}};
            tries.emplace_back(&cKodMod, kAllCategories);
            tries.emplace_back(&cVseMod, kAllCategories);
            double rate = 0;
            bool found = false;
            for (const auto& [model, cat] : tries) {
              // For each model and category the derived variant is tried before the code for every
              // variant, and the first row found ends the search.
              for (const std::string* variant : std::initializer_list<const std::string*>{&derived, &cVseVar}) {
                auto rows = tariff(*model, cat, *variant);
                if (rows.empty()) continue;
                rate = number(*rows.front(), "t_sazba");
                found = true;
                break;
              }
              if (found) break;
            }
            // Written even when no row was found; the slot is then 0.
            sazby.replace("bhod" + std::to_string(slot), rate);
          }
        }
      },
      fw::msg("KRS30669"));
  if (!ok) setMessage(text("KRS30718"));
  return ok;
}

// Serves the rates from memory during a run. The key has to contain whatever readRates depends on;
// a new input there that is left out of the key would bring back a rate found under other
// conditions.
zak_sazby::Rates zak_sazby::bezne_sazby(std::int64_t category, bool firstOfVariant) {
  if (!run_.on || !kept_.mark) return readRates(category, firstOfVariant);
  KeptRates::Key key{cVar,     cKodMod,   cVseMod,      cVseVar,           category,
                     firstOfVariant, byModel(), generalWage(), ds().deletedHidden(), ds().exact()};
  auto it = kept_.rates.find(key);
  // If readRates throws, nothing is stored and the next call reads again.
  if (it == kept_.rates.end()) it = kept_.rates.emplace(std::move(key), readRates(category, firstOfVariant)).first;
  return it->second;
}

zak_sazby::Rates zak_sazby::readRates(std::int64_t category, bool firstOfVariant) {
  Rates r;
  if (byModel()) {
    r.bhodm = generalWage();
    // The category outranks the variant and the variant the model: a row of every model for the
    // own variant is taken before one of the own model for every variant. Rows for every category
    // come last.
    const std::tuple<const std::string*, std::int64_t, const std::string*> order[] = {
        {&cKodMod, category, &cVar},       {&cVseMod, category, &cVar},
        {&cKodMod, category, &cVseVar},    {&cVseMod, category, &cVseVar},
        {&cKodMod, kAllCategories, &cVar}, {&cVseMod, kAllCategories, &cVar},
        {&cKodMod, kAllCategories, &cVseVar}, {&cVseMod, kAllCategories, &cVseVar}};
    db::BagPtr row;
    for (const auto& [model, cat, variant] : order) {
      auto rows = tariff(*model, cat, *variant);
      if (!rows.empty()) {
        row = rows.front();
        break;
      }
    }
    // With firstOfVariant a rate of another category will do: first from rows of the own model,
    // then of every model, then of whatever model has the variant.
    if (!row && firstOfVariant) {
      for (const std::string* model : {&cKodMod, &cVseMod}) {
        auto rows = tariff(*model, std::nullopt, cVar);
        if (!rows.empty()) {
          row = rows.front();
          break;
        }
      }
      if (!row) {
        auto& t = ds().area(a::kTfSazby);
        // Without an order the scan follows the records as stored, and the first one with the
        // variant is taken.
        t.clearOrder();
        for (t.goTop(); !t.eof() && !row; t.skip())
          if (db::comparePadded(t.get("t_var").toString(), cVar) == 0) row = t.scatter();
      }
    }
    if (row) {
      r.bhodc = number(*row, "t_sazba");
      r.bhodm = number(*row, "t_sazbame");
    }
    return r;
  }
  auto row = rateType(category, cVar);
  // With firstOfVariant the first rate type in category order that lists the variant stands in for
  // a category without one.
  if (!row && firstOfVariant) row = rateType(std::nullopt, cVar);
  if (row) {
    const double wage = row->get("yy_pmc").number();
    r.bhodm = wage == 0 ? generalWage() : wage;
    r.bhodc = row->get("yy_psc").number();
  }
  return r;
}

bool zak_sazby::urci_sazby(std::int64_t category, bool firstOfVariant) {
  bool ok = step(
      [&] {
        // Both rates are read before oSazba is touched, so a failed lookup leaves the zeros from
        // reset.
        const Rates r = bezne_sazby(category, firstOfVariant);
        oSazba->set("bhodm", r.bhodm).set("bhodc", r.bhodc);
      },
      fw::msg("KRS30669"));
  if (!ok) setMessage(text(iNastaveniSazeb == 2 ? "KRS30720" : "KRS30721"));
  return ok;
}

// Lays the job order's stored special rate over the price; the wage stays. The category's own rows
// are tried first, then those for every category, and only kind 1, a fixed rate, counts. With a
// stored rate of 800 an ordinary bhodc of 1000 becomes 800. A job order without a stored discount
// is no failure and keeps the ordinary rate.
bool zak_sazby::specialni_sazba(std::int64_t category) {
  return step(
      [&] {
        auto& ts = ds().area(a::kTsSmlouvy);
        if (!ts.seek(Value(cCzak), "CZAK")) return;
        const std::int64_t ts_id = ts.get("ts_id").integer();
        auto& slevp = ds().area(a::kTsSlevp);
        for (std::int64_t cat : {category, kAllCategories})
          for (const auto& row : rowsByKey(slevp, "TS_P", Value(labourRowKey(ts_id, cat))))
            if (row->get("s_prace").integer() == 1) {
              oSazba->set("bhodc", row->get("sp_sazba").number());
              return;
            }
      },
      fw::msg("KRS30669"));
}

// Lays the job order's labour discounts over the finished cSazby. The discount for every category
// goes first, so that those of single categories can then overwrite it, and categories not yet in
// the table are added.
bool zak_sazby::prekryj_slevou() {
  return step(
      [&] {
        auto& sazby = ds().area(schema::kSazby);
        // U: the rate for every category; only a special rate for every category gives one.
        double universal = 0;
        bool universalRate = false;
        if (sazby.seek(Value(kAllCategories), "PROFESE")) universal = sazby.get("bhodc").number();
        std::optional<double> percent;

        auto& h = host::host();
        std::shared_ptr<zak_slevy> engine;
        // A factory that is absent, throws or returns an object of another class leads to the same
        // null, which is refused below.
        try {
          if (h.classes) engine = std::dynamic_pointer_cast<zak_slevy>(h.classes->create(kEngineClass, kEngineLibrary));
        } catch (...) {
          engine = nullptr;
        }
        // A failure here only marks the result (bit 1); iResult stays.
        auto fail = [&](const std::string& why) {
          setMessage(why);
          host::refuse();
        };
        if (!engine) fail(text("KRS30722"));

        auto all = engine->_poz_zjistit_slevu(Value(cCzak), Value(kAllCategories));
        if (!all) fail(text("KRS30723"));
        auto everyRow = [&](const std::function<void()>& body) {
          for (sazby.goTop(); !sazby.eof(); sazby.skip()) body();
        };
        // A fixed rate replaces the price in the rows, while a percentage is only noted in sp_proc
        // and the price stays undiscounted. Setting bit 0 of flags by OR keeps the other bits.
        if (all->s_prace == 1) {
          everyRow([&] {
            sazby.replace("bhodc", all->sp_sazba.toDouble());
            sazby.replace("sp_proc", all->sp_proc);
            sazby.replace("flags", sazby.get("flags").integer() | 1);
          });
          universal = all->sp_sazba.toDouble();
          universalRate = true;
          if (all->sp_proc > 0) percent = all->sp_proc;
        } else if (all->s_prace == 2) {
          everyRow([&] {
            sazby.replace("sp_proc", all->sp_proc);
            sazby.replace("flags", sazby.get("flags").integer() | 1);
          });
          percent = all->sp_proc;
        }

        auto rows = engine->_poz_zjistit_vsechny_slevy(Value(cCzak));
        if (!rows) fail(engine->cErrorMessage.empty() ? text("KRS30723") : engine->cErrorMessage);
        for (std::size_t i = 1; i <= rows->count(); ++i) {
          auto row = rows->item(i).as<LabourDiscount>();
          // Rows with p_id 0 or below are passed over, as the discount for every category was
          // dealt with above.
          if (!row || row->s_prace == 0 || row->p_id <= 0) continue;
          if (row->s_prace != 1 && row->s_prace != 2) continue;
          bool inTable = false;
          const Value category{row->p_id};
          sazby.setOrder("PROFESE");
          // cSazby can hold several rows of one category, so the loop goes on while the key
          // matches. The order and position are set anew for each discount, since addRow may have
          // moved the table.
          for (bool at = sazby.seek(category); at && !sazby.eof() && sazby.keyMatches(category); sazby.skip()) {
            inTable = true;
            if (row->s_prace == 1) {
              sazby.replace("bhodc", row->sp_sazba.toDouble());
            } else {
              sazby.replace("sp_proc", row->sp_proc);
              sazby.replace("flags", sazby.get("flags").integer() | 1);
            }
          }
          if (inTable) continue;
          if (row->s_prace == 1) {
            // A category that joins the table through its fixed rate also takes the percentage for
            // every category, if there is one, and the general wage.
            addRow(row->p_id, categoryName(row->p_id), generalWage(), row->sp_sazba.toDouble(), false,
                   percent.value_or(0), 1);
          } else {
            // Without a special rate for every category the category keeps its ordinary rate.
            const double rate = universalRate ? universal : bezne_sazby(row->p_id, false).bhodc;
            addRow(row->p_id, categoryName(row->p_id), generalWage(), rate, false, row->sp_proc, 1);
          }
        }
        // Set at the very end, so a refusal on the way leaves the cleared values from
        // _napln_sazby.
        nUniversalniSleva = percent.value_or(0);
        lUniversalniSleva = percent.has_value();
      },
      fw::msg("KRS30669"));
}

// Turns the outcome into the result code. Success sets bit 0, so a discount step that failed (2)
// gives 3 and a plain success 1. A failure keeps a code already set and otherwise becomes -1.
int zak_sazby::vysledek(bool ok) {
  if (ok) iResult = iResult < 1 ? 1 : (iResult | 1);
  else if (iResult == 0) iResult = -1;
  return iResult;
}

int zak_sazby::_napln_sazby(const Value& tcVar, const Value& tcKodMod) {
  if (!lInitialized) return iResult != 0 ? iResult : -1;
  reset();
  nUniversalniSleva = 0;
  lUniversalniSleva = false;
  // Made before the tables open, so that it is the caller's.
  bool ok = step([&] { ds().createCursor(schema::kSazby, schema::sazbyLayout()); }, fw::msg("KRS30669"));
  // The chain stops at the first step that fails. iNastaveniSazeb is read after test_parametru has
  // set it, which is why the choice of the filling method stands last.
  ok = ok && open_data() && test_parametru(tcVar, tcKodMod, true) &&
       (iNastaveniSazeb == 2 ? napln_podle_modelu() : napln_podle_profese());
  // Discounts apply to a job order only. If they fail, the ordinary rates stand and bit 1 tells
  // the caller.
  if (ok && !cCzak.empty() && !prekryj_slevou()) iResult |= 2;
  if (ok) {
    auto& sazby = ds().area(schema::kSazby);
    // Hands the cursor over in category order and at its first row.
    sazby.setOrder("PROFESE");
    sazby.goTop();
  }
  return vysledek(ok);
}

int zak_sazby::_urci_sazbu(const Value& tcVar, const Value& tcKodMod, const Value& tiP_id) {
  if (!lInitialized) return iResult != 0 ? iResult : -1;
  const auto key = answerKey(tcVar, tcKodMod, tiP_id);
  if (key) {
    auto kept = kept_.answers.find(*key);
    if (kept != kept_.answers.end()) {
      // Has to come before takeCall, since it clears cVar. A kept answer needs no tables, so none
      // are opened on this path.
      reset();
      takeCall(kept->second.call);
      iP_id = tiP_id.integer();
      oSazba->set("bhodm", kept->second.rates.bhodm).set("bhodc", kept->second.rates.bhodc);
      return vysledek(true);
    }
  }
  bool ok = jedna_sazba(tcVar, tcKodMod, tiP_id);
  if (ok && !cCzak.empty() && !specialni_sazba(iP_id)) iResult |= 2;
  // Done after a failed lookup too, so the tables do not stay open when the caller asked for them
  // to be closed.
  if (lZavritData && oData) {
    auto data = std::move(oData);
    oData.reset();
    fw::giveBackTableSet(std::move(data));
  }
  const int result = vysledek(ok);
  // Only a full success for a variant is kept. The stored call goes with the rates, so that a
  // later hit also restores the model, the settings and the other fields.
  if (key && result == 1 && cCzak.empty())
    kept_.answers.emplace(*key, KeptRates::Answer{{tcVar.text(), std::get<1>(*key), cVar, cKodMod, cVseMod, cVseVar,
                                                   oObecneNastaveni, iNastaveniSazeb},
                                                  {oSazba->get("bhodm").number(), oSazba->get("bhodc").number()}});
  return result;
}

// Gives the ordinary rate even for a job order, without its special rate. The result is 1 or -1
// and replaces whatever finer code a step set, while the message stays.
int zak_sazby::_urci_beznou_sazbu(const Value& tcVar, const Value& tcKodMod, const Value& tiP_id) {
  if (!lInitialized) return iResult != 0 ? iResult : -1;
  iResult = jedna_sazba(tcVar, tcKodMod, tiP_id) ? 1 : -1;
  return iResult;
}

// Runs the shared steps of the single-rate calls and stops at the first failure. The category is
// tested after the variant and model, and iP_id is set before urci_sazby reads it.
bool zak_sazby::jedna_sazba(const Value& tcVar, const Value& tcKodMod, const Value& tiP_id) {
  reset();
  return open_data() && test_parametru(tcVar, tcKodMod, false) && step([&] {
           if (!tiP_id.isNumeric()) refuseWith(text("KRS30652") + " iP_id - " + text("KRS30693"));
           iP_id = tiP_id.integer();
         }) &&
         urci_sazby(iP_id, lPrvniSazbaProVariantu);
}

}  // namespace discount
