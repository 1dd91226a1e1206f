#include "discount/rates/zak_spec_sazby.h"

#include <vector>

#include "discount/rules/plugins.h"
#include "discount/rules/rows.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/schema/discount.h"
#include "host/session/class_registry.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "host/ui/job_order_card.h"
#include "host/ui/labour_positions.h"
#include "host/ui/ui.h"

namespace discount {

namespace fw = host::framework;
namespace schema = host::schema;
namespace pos = host::ui::positions;
using db::Value;

namespace {

constexpr int kNotAnObject = 1924;
constexpr const char* kWorkshopSettings = "servis\\free\\zakazky";
// The mode of the labour-position form in which the diagnostic system's container belongs.
constexpr std::int64_t kPositionsOfJobOrder = 2;
// The vehicle brands that the brand-1 diagnostic system serves.
constexpr std::int64_t kDiagnosedBrands[] = {1, 54, 78};
constexpr int kDiagnosticsBrandModule = 1;

std::string text(const char* id) { return fw::messageText(id); }

}  // namespace

zak_spec_sazby::zak_spec_sazby() : BusinessObject(kSpecRatesClass) {
  lInitialized = initStep([&] {
    fw::HostChecks checks;
    checks.goVcMissing = fw::msg("KRS30647");
    checks.goErMissing = fw::msg("KRS30648");
    hostChecks(checks);
  });
  if (!lInitialized) return;
  iResult = 0;
  // An error of the hook is reported by the hook; the object still works.
  initStep([&] { osetri_dravik(); });
}

zak_spec_sazby::~zak_spec_sazby() { fw::giveBackTableSet(std::move(oData)); }

void zak_spec_sazby::osetri_dravik() {
  auto& h = host::host();
  if (!h.ui) return;
  host::ui::Form* form = nullptr;
  for (auto* f : h.ui->forms())
    if (f && db::upperName(f->name()) == pos::kFormName) form = f;
  if (!form) return;

  std::int64_t brand = integerMember(host::ui::cusZakazka(form).get(), "zak_znacka_id");
  if (auto vehicle = host::ui::jobOrderObject(form, "oVozidla"); vehicle && member(vehicle.get(), "v_znac_id").isNumeric())
    brand = vehicle->get("v_znac_id").integer();
  auto* buttons = form->findAs<host::ui::Container>(pos::kButtons);
  auto* omrila = buttons ? buttons->findAs<host::ui::CommandButton>(pos::kOmrila) : nullptr;
  const Value mode = form->props().getOr(pos::kMode, Value());
  bool served = false;
  for (std::int64_t b : kDiagnosedBrands) served = served || b == brand;
  if (!omrila || !mode.isNumeric() || mode.integer() != kPositionsOfJobOrder || !served) return;
  if (buttons->find(pos::kDravikClass)) return;

  // The container's class from the brand-1 module, as a brand's plug-in is found.
  const char* module = brandModule(kDiagnosticsBrandModule);
  if (!module || !h.classes) return;
  const bool devMode = h.goVC && h.goVC->lDevMode();
  auto origin = host::classOrigin(*h.classes, pos::kDravikLibrary, module, devMode, true);
  auto made = host::createFrom(*h.classes, pos::kDravikClass, origin);
  if (!made && origin.source == host::ClassSource::Skipped) return;
  auto* added = buttons->addObject(pos::kDravikClass, made);
  auto* container = dynamic_cast<host::ui::Container*>(added);
  if (!container) {
    if (added) buttons->remove(pos::kDravikClass);
    host::raise(kNotAnObject, "CNTDRAVIKPOZICE is not an object");
  }
  auto* pane = form->findAs<host::ui::Control>(pos::kPane);
  container->Left = pane ? pane->Left : 0;
  container->Top = omrila->Top;
  auto* own = container->findAs<host::ui::Control>(pos::kOmrila);
  const Value shows = own ? own->props().getOr(pos::kDravikVisible, Value(false)) : Value(false);
  if (shows.type() == db::Type::Logical && shows.logical()) {
    if (auto* show = buttons->findAs<host::ui::Control>(pos::kShow)) show->Left += 30;
  } else if (auto* import = container->findAs<host::ui::Control>(pos::kDravikImport)) {
    container->Width = import->Left + import->Width;
  }
  container->Visible = true;
  omrila->Top = -100;
}

bool zak_spec_sazby::open_data() {
  if (oData) return true;
  return step([&] {
    auto data = tableSetDataObject(
        {{schema::kTfPrace, 0}, {schema::kTsSmlouvy, 4}, {schema::kTsSlevp, 4}, {kWorkshopSettings, 0}});
    oData = data;
    // The form's rate table stays with the form, whenever it was made.
    data->_not_close(schema::kSazby);
    if (!openDataTables(*data, text("KRS30645"))) host::refuse();
  });
}

bool zak_spec_sazby::_zak_uprav_sazby(const Value& tcCzak) {
  if (!lInitialized) return false;
  cErrorMessage.clear();
  if (!open_data()) return false;
  if (!tcCzak.isText() || db::charCount(tcCzak.text()) != 8) return false;
  auto& session = host::host().session();
  if (!session.used(schema::kSazby)) return false;
  return step([&] {
    auto& ts = session.area("ts_smlouvy");
    if (!ts.seek(Value(tcCzak.text()), "CZAK")) return;
    const std::int64_t ts_id = ts.get("ts_id").integer();
    auto& slevp = session.area("ts_slevp");
    auto& sazby = session.area(schema::kSazby);
    auto& prace = session.area("tf_prace");
    const double wage = session.area("zakazky").get("z_sazbame").number();
    auto add = [&](std::int64_t category, const std::string& name, double rate) {
      auto row = sazby.blankBag();
      row->set("profese", category).set("druh", name).set("bhodm", wage).set("bhodc", rate);
      sazby.append(*row);
    };
    auto has = [&](std::int64_t category) { return sazby.seek(Value(category), "PROFESE"); };

    // Rows for every category: a special rate on every row, and the categories it lacks.
    auto everyCategory = rowsByKey(slevp, "TS_P", Value(labourRowKey(ts_id, kAllCategories)));
    if (!everyCategory.empty()) {
      std::optional<double> rate;
      for (const auto& row : everyCategory)
        if (row->get("s_prace").integer() == 1) {
          rate = row->get("sp_sazba").number();
          break;
        }
      if (rate)
        for (sazby.goTop(); !sazby.eof(); sazby.skip()) sazby.replace("bhodc", *rate);
      std::vector<std::pair<std::int64_t, std::string>> missing;
      prace.setOrder("P_ID");
      for (prace.goTop(); !prace.eof(); prace.skip())
        missing.emplace_back(prace.get("p_id").integer(), db::trimRight(prace.get("p_popis").toString()));
      for (const auto& [category, name] : missing)
        if (!has(category)) add(category, name, rate.value_or(0));
    }

    // Special rates of single categories.
    for (const auto& row : rowsByKey(slevp, "TS_ID", Value(ts_id))) {
      const std::int64_t category = row->get("p_id").integer();
      if (category <= 0 || row->get("s_prace").integer() != 1) continue;
      const double rate = row->get("sp_sazba").number();
      if (has(category)) {
        const Value key{category};
        sazby.setOrder("PROFESE");
        for (bool at = sazby.seek(key); at && !sazby.eof() && sazby.keyMatches(key); sazby.skip())
          sazby.replace("bhodc", rate);
      } else {
        add(category, prace.seek(Value(category), "P_ID") ? db::trimRight(prace.get("p_popis").toString()) : "", rate);
      }
    }
  });
}

}  // namespace discount
