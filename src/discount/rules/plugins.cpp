#include "discount/rules/plugins.h"

#include <utility>

#include "discount/rules/engine_state.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace discount {

MaterialPtr BrandDiscountPlugin::_mat_zjistit_slevu(EngineState&) { return nullptr; }
LabourPtr BrandDiscountPlugin::_poz_zjistit_slevu(EngineState&) { return nullptr; }
db::Value BrandDiscountPlugin::_zak_uplatnit_slevu(EngineState&) { return {}; }
db::Value BrandDiscountPlugin::_zak_zrusit_slevu(EngineState&) { return {}; }
int BrandDiscountPlugin::_prepocitat_aopozice(EngineState&) { return 0; }
int BrandDiscountPlugin::_prepocitat_skarty(EngineState&) { return 0; }
int BrandDiscountPlugin::_prepocitat_skrezer(EngineState&) { return 0; }
int BrandDiscountPlugin::_prepocitat_skobjed(EngineState&) { return 0; }
int BrandDiscountPlugin::_prepocitat_skkobjed(EngineState&) { return 0; }
void BrandDiscountPlugin::_vytvor_upl_kontejnery(host::ui::Container&) {}

namespace {

// The brand modules of the suite.
constexpr const char* kModule001 = "Podpory\\_001.exe";
constexpr const char* kModule020 = "Podpory\\_020.exe";
constexpr const char* kModule063 = "Podpory\\_063.exe";
constexpr std::pair<int, const char*> kModules[] = {{1, kModule001}, {20, kModule020}, {63, kModule063}};

// The brands with a discount plug-in.
constexpr PluginPlace kPlaces[] = {
    {20, "zak_slevy_020", "..\\_020\\classlbs\\zak_slevy_020", kModule020},
    {63, "zak_slevy_063", "..\\_063\\classlbs\\zak_slevy_063", kModule063},
};

}  // namespace

const char* brandModule(int brand) {
  for (const auto& [b, module] : kModules)
    if (b == brand) return module;
  return nullptr;
}

const PluginPlace* pluginPlace(int brand) {
  for (const auto& p : kPlaces)
    if (p.brand == brand) return &p;
  return nullptr;
}

PluginPtr createPlugin(int brand) {
  const PluginPlace* place = pluginPlace(brand);
  auto* h = host::currentHost();
  if (!place || !h || !h->classes) return nullptr;
  try {
    bool devMode = h->goVC && h->goVC->lDevMode();
    auto origin = host::classOrigin(*h->classes, place->library, place->module, devMode, true);
    return std::dynamic_pointer_cast<BrandDiscountPlugin>(host::createFrom(*h->classes, place->className, origin));
  } catch (...) {
    return nullptr;  // the engine goes on without it
  }
}

PluginPtr createPluginOfSource(std::int64_t source) {
  auto brand = source::brandOf(source);
  return brand ? createPlugin(*brand) : nullptr;
}

bool EngineState::zjisti_znackove_slevy() {
  auto& h = host::host();
  if (!h.goVC) return true;
  auto brands = h.goVC->aZnacPodpory();
  const int count = h.goVC->iZnacPodpory();
  for (int i = 1; brands && i <= count && static_cast<std::size_t>(i) <= brands->count(); ++i) {
    const db::Value& brand = brands->item(static_cast<std::size_t>(i));
    if (!brand.isNumeric()) continue;
    auto plugin = createPlugin(static_cast<int>(brand.integer()));
    if (!plugin) continue;
    krok([&] { plugin->_zak_zjistit_slevu(*this); });
  }
  return true;
}

}  // namespace discount
