#include "discount/rules/test_plugin_063.h"

#include <stdexcept>

#include "discount/rules/engine_state.h"
#include "host/ui/controls.h"

namespace discount::testing {

namespace {

class zak_slevy_063 : public BrandDiscountPlugin {
 public:
  explicit zak_slevy_063(std::shared_ptr<Plugin063Script> script) : script_(std::move(script)) {
    if (script_->constructorFails) throw std::runtime_error("zak_slevy_063 cannot start");
    ++script_->created;
  }
  std::string className() const override { return "zak_slevy_063"; }
  bool has(Hook) const override { return true; }

  db::Value _zak_zjistit_slevu(EngineState& engine) override {
    note("_zak_zjistit_slevu");
    if (script_->search) {
      script_->search(engine);
    } else {
      auto n = entitlement063();
      engine.oSlevy_Narok->add(n, keyOf(n->iZdrojSlevy));
    }
    return db::Value(true);
  }
  MaterialPtr _mat_zjistit_slevu(EngineState&) override {
    note("_mat_zjistit_slevu");
    if (script_->material) return script_->material->copy();
    auto m = materialDiscount(3, 4.0);
    m->sm_zdroj = kSource063;
    return m;
  }
  LabourPtr _poz_zjistit_slevu(EngineState&) override {
    note("_poz_zjistit_slevu");
    return script_->labour ? script_->labour : labourRow(kAllCategories, 2, {}, 7.0);
  }
  db::Value _zak_uplatnit_slevu(EngineState&) override {
    note("_zak_uplatnit_slevu");
    return db::Value(true);
  }
  db::Value _zak_zrusit_slevu(EngineState&) override {
    note("_zak_zrusit_slevu");
    return db::Value(true);
  }
  int _prepocitat_aopozice(EngineState& e) override { return reprice("_prepocitat_aopozice", e, e.oPar_prepocitat_aopozice); }
  int _prepocitat_skarty(EngineState& e) override { return reprice("_prepocitat_skarty", e, e.oPar_prepocitat_skarty); }
  int _prepocitat_skrezer(EngineState& e) override { return reprice("_prepocitat_skrezer", e, e.oPar_prepocitat_skrezer); }
  int _prepocitat_skobjed(EngineState& e) override { return reprice("_prepocitat_skobjed", e, e.oPar_prepocitat_skobjed); }
  int _prepocitat_skkobjed(EngineState& e) override {
    return reprice("_prepocitat_skkobjed", e, e.oPar_prepocitat_skkobjed);
  }
  void _vytvor_upl_kontejnery(host::ui::Container& frame) override {
    note("_vytvor_upl_kontejnery");
    auto& panel = frame.add<host::ui::Container>("cntuplsleva_" + std::to_string(kSource063));
    panel.setClassName("cntuplsleva_" + std::to_string(kSource063));
    panel.Visible = false;
  }

 private:
  void note(const char* hook) { script_->calls.emplace_back(hook); }
  int reprice(const char* hook, EngineState& engine, const db::BagPtr& parameters) {
    note(hook);
    script_->repriceParameters.push_back(parameters ? parameters->clone() : nullptr);
    if (script_->onReprice) script_->onReprice(engine, hook);
    if (script_->reprice != 1) cErrorMessage = script_->failure;
    return script_->reprice;
  }

  std::shared_ptr<Plugin063Script> script_;
};

}  // namespace

NarokPtr entitlement063() {
  auto n = add_narok_create_element();
  n->iZdrojSlevy = kSource063;
  n->oSmlouva = create_element_smlouva();
  n->oSmlouva->set("s_kod", "BH-BONUS").set("s_popis", "Bonus Bryn Halde").set("page_caption", "Bonus 063");
  n->oSlevP.push_back(labourRow(kAllCategories, 2, {}, 5.0));
  n->oSlevM = materialDiscount(3, 2.0);
  n->oSlevMsyst = materialDiscount(1, 2.0);
  n->iResult = found::kLabour | found::kMaterial;
  return n;
}

void registerTestPlugin063(host::ClassRegistry& registry, std::shared_ptr<Plugin063Script> script) {
  const PluginPlace* place = pluginPlace(63);
  registry.add(place->className, place->library,
               [script] { return db::ObjectPtr(std::make_shared<zak_slevy_063>(script)); });
}

}  // namespace discount::testing
