// Brand discount plug-ins: the class zak_slevy_NNN that an installed brand
// module may hold (NNN its three-digit brand code), through which the brand
// adds discounts of its own (source codes above 1000000) and takes over
// their repricing.
//
//   if (auto plugin = discount::createPlugin(63)) {          // null: skipped
//     plugin->_zak_zjistit_slevu(engine);
//     if (plugin->has(discount::BrandDiscountPlugin::Hook::MatZjistitSlevu)) ...
//   }
//
// A plug-in is created afresh for each use. It comes from the brand
// module's executable in the support-modules folder, in development mode
// (goVC.lDevMode) from the brand's class library when that file is there;
// when the executable is missing, or the class cannot be created, there is
// no plug-in and the engine goes on without it. Which brand a plug-in is
// made for picks one of the places the program knows (pluginPlace); no
// class, library or executable is named from data.
#pragma once

#include <memory>
#include <string>

#include "discount/rules/types.h"

namespace host::ui {
class Container;
}

namespace discount {

class EngineState;

class BrandDiscountPlugin : public db::Object {
 public:
  // The hooks a plug-in may have besides _zak_zjistit_slevu; without one the
  // engine does that work itself or skips it.
  enum class Hook {
    MatZjistitSlevu,      // the material discount of one part
    PozZjistitSlevu,      // the labour discount of one category
    ZakUplatnitSlevu,     // after an applied brand discount is stored
    ZakZrusitSlevu,       // after a cancelled brand discount is stored
    PrepocitatAopozice,   // repricing of one labour position
    PrepocitatSkarty,     // ... of one issued part
    PrepocitatSkrezer,    // ... of one reservation
    PrepocitatSkobjed,    // ... of one supplier order
    PrepocitatSkkobjed,   // ... of one claim
    VytvorUplKontejnery,  // adds the brand's panels to the panel holder
  };
  virtual bool has(Hook) const { return false; }

  // The text of a failed repricing hook.
  std::string cErrorMessage;

  // The last step of the search: adds the brand's entitlements to
  // oSlevy_Narok under their source codes, each with s_popis (and
  // page_caption, the chooser's page caption, when it differs) in oSmlouva.
  // The answer is ignored.
  virtual db::Value _zak_zjistit_slevu(EngineState& engine) = 0;
  // A material discount object; it counts only when its sm_zdroj is the
  // applied source.
  virtual MaterialPtr _mat_zjistit_slevu(EngineState& engine);
  // A labour row, taken as it is.
  virtual LabourPtr _poz_zjistit_slevu(EngineState& engine);
  // After a stored apply and cancel of a brand discount; answers ignored.
  virtual db::Value _zak_uplatnit_slevu(EngineState& engine);
  virtual db::Value _zak_zrusit_slevu(EngineState& engine);
  // Repricing of the current row of a table, with the parameters in the
  // engine's oPar_prepocitat_<table>: 1 repriced, anything else the item
  // failed (with cErrorMessage).
  virtual int _prepocitat_aopozice(EngineState& engine);
  virtual int _prepocitat_skarty(EngineState& engine);
  virtual int _prepocitat_skrezer(EngineState& engine);
  virtual int _prepocitat_skobjed(EngineState& engine);
  virtual int _prepocitat_skkobjed(EngineState& engine);
  // Adds the brand's applied-discount panels to the card's panel holder.
  virtual void _vytvor_upl_kontejnery(host::ui::Container& frame);
};
using PluginPtr = std::shared_ptr<BrandDiscountPlugin>;

// Where the plug-in of a brand comes from.
struct PluginPlace {
  int brand;
  const char* className;  // zak_slevy_NNN
  const char* library;    // the brand's class library
  const char* module;     // the brand module's executable, relative to the installation
};
// The executable of a brand module of the suite, relative to the
// installation (brand 1: the integration of the brand-1 diagnostic system);
// null for a brand the suite has no module of.
const char* brandModule(int brand);
// The place of a brand's plug-in; null for a brand without one.
const PluginPlace* pluginPlace(int brand);
// The brand's plug-in, created now; null when it cannot be created.
PluginPtr createPlugin(int brand);
// The plug-in of the brand of a source code above 1000000; null otherwise.
PluginPtr createPluginOfSource(std::int64_t source);

}  // namespace discount
