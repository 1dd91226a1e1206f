// The discount plug-in of brand 063 that the tests install in place of the
// brand module's: it has every hook, records each call, and does what its
// script says (by default: one entitlement of source 1063001 with labour
// and material, answers for one part and one category that name that
// source, repricing hooks that answer 1, and one panel in the holder).
//
//   auto script = std::make_shared<discount::testing::Plugin063Script>();
//   discount::testing::registerTestPlugin063(*classes, script);
//   ... a search ...
//   EXPECT_EQ(script->calls, (std::vector<std::string>{"_zak_zjistit_slevu"}));
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "discount/rules/plugins.h"
#include "host/session/class_registry.h"

namespace discount::testing {

inline constexpr std::int64_t kSource063 = 1063001;

struct Plugin063Script {
  // Every hook called, in order, by its name ("_zak_zjistit_slevu", ...).
  std::vector<std::string> calls;
  // Plug-ins made.
  int created = 0;
  // What _zak_zjistit_slevu does; empty: adds entitlement() under its source.
  std::function<void(EngineState&)> search;
  // Answers of the single questions (null answers nothing).
  MaterialPtr material;
  LabourPtr labour;
  // Answer of the repricing hooks, and the text of a failed one.
  int reprice = 1;
  std::string failure;
  // Runs in each repricing hook before it answers, with the hook's name.
  std::function<void(EngineState&, const std::string&)> onReprice;
  // The parameter bags the repricing hooks found on the engine, as they were.
  std::vector<db::BagPtr> repriceParameters;
  // A constructor that fails.
  bool constructorFails = false;
};

// The default entitlement: source 1063001, "Bonus Bryn Halde", 5 % on
// labour of every category and 2 % off the selling price of material.
NarokPtr entitlement063();

// Registers zak_slevy_063 of the brand-063 library, made with the script.
void registerTestPlugin063(host::ClassRegistry& registry, std::shared_ptr<Plugin063Script> script);

}  // namespace discount::testing
