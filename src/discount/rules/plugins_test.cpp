// The brand discount plug-ins: where they come from, the last step of the
// search, and which source picks which plug-in.
#include "discount/rules/plugins.h"

#include "discount/engine/engine_fixture.h"

using namespace discount;
using namespace discount::testing;
using db::Date;
using db::Value;

namespace {

class PluginTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    customer(1001, "K1", Date::ymd(2026, 12, 31));
    contract(1, "K1");
    materialRow(1, kAnyModel, kAnyVariant, 1, 10);
    vc().setZnacPodpory({20, 63});
  }
  const PluginPlace& place() { return *pluginPlace(63); }
};

TEST_F(PluginTest, TheInstalledBrandsPlugInAddsItsEntitlementLast) {
  auto e = engine();
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 1 | 4 | 8);
    EXPECT_EQ(e->cErrorMessage, "");
    ASSERT_EQ(e->oSlevy_Narok->count(), 2u);
    EXPECT_EQ(e->oSlevy_Narok->key(2), keyOf(kSource063));
    auto n = e->oSlevy_Narok->at(2);
    EXPECT_EQ(n->iZdrojSlevy, kSource063);
    EXPECT_EQ(n->oSmlouva->get("page_caption").text(), "Bonus 063");
    EXPECT_EQ(script->created, run);  // made afresh for each search
  }
  EXPECT_EQ(script->calls, (std::vector<std::string>{"_zak_zjistit_slevu", "_zak_zjistit_slevu"}));
}

TEST_F(PluginTest, APlugInComesFromTheBrandModuleOrInDevelopmentModeFromItsLibrary) {
  struct Case {
    const char* name;
    bool devMode, moduleMissing, libraryMissing, constructorFails;
    bool created;
  };
  const Case cases[] = {
      {"module there", false, false, false, false, true},
      {"module missing", false, true, false, false, false},
      {"development mode, library there", true, true, false, false, true},
      {"development mode, neither there", true, true, true, false, false},
      {"constructor fails", false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vc().set("lDevMode", c.devMode);
    classes->setModuleMissing(place().module, c.moduleMissing);
    classes->setMissing(place().library, c.libraryMissing);
    script->constructorFails = c.constructorFails;
    auto e = engine();
    EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 1 | 4 | 8);
    EXPECT_EQ(e->cErrorMessage, "");
    EXPECT_EQ(e->oSlevy_Narok->hasSource(kSource063), c.created);
    EXPECT_EQ(createPlugin(63) != nullptr, c.created);
  }
}

TEST_F(PluginTest, AnErrorInThePlugInLeavesItsTextAndTheSearchSucceeds) {
  script->search = [](EngineState&) { throw std::runtime_error("brand table is gone"); };
  auto e = engine();
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 1 | 4 | 8);
  EXPECT_EQ(e->cErrorMessage.rfind(t("KRS30669") + "\r\n\r\n", 0), 0u) << e->cErrorMessage;
  EXPECT_NE(e->cErrorMessage.find("brand table is gone"), std::string::npos);
  EXPECT_TRUE(e->oSlevy_Narok->hasSource(source::kContract));
}

// A labour-category table of an older installation, without the names.
class FailingStepTest : public PluginTest {
 protected:
  std::vector<std::string> missingTables() const override { return {host::schema::kTfPrace}; }
  void SetUp() override {
    PluginTest::SetUp();
    h.engine->ensureTable(host::schema::kTfPrace, db::Layout().I("p_id").tag("P_ID", "p_id"));
    insert(host::schema::kTfPrace, {{"p_id", 5}});
    labourRowOf(1, kAnyModel, 5, kAnyVariant, 2, 0, 10);
  }
};

TEST_F(FailingStepTest, ThePlugInIsAskedAlsoAfterAFailedStep) {
  auto e = engine();
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), -4);
  EXPECT_EQ(e->iLastZSResult, -4);
  EXPECT_EQ(e->cErrorMessage.rfind(t("KRS30669"), 0), 0u) << e->cErrorMessage;
  EXPECT_EQ(script->calls, (std::vector<std::string>{"_zak_zjistit_slevu"}));
  EXPECT_TRUE(e->oSlevy_Narok->hasSource(kSource063));  // what was found stays
}

TEST_F(PluginTest, OnlyTheBrandOfAPlugInSourcePicksAPlugInThatTheProgramKnows) {
  struct Case {
    std::int64_t source;
    std::optional<int> brand;
    bool plugin;
  };
  const Case cases[] = {
      {1063001, 63, true},   {1063999, 63, true},   {1020001, 20, false},  // no brand-20 class registered
      {1999001, 999, false}, {12345678, 234, false}, {1000000, std::nullopt, false},
      {10, std::nullopt, false}, {-1063001, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(source::brandOf(c.source), c.brand);
    EXPECT_EQ(createPluginOfSource(c.source) != nullptr, c.plugin);
  }
  EXPECT_TRUE(pluginPlace(20));
  EXPECT_FALSE(pluginPlace(999));
  EXPECT_FALSE(pluginPlace(10));
}

}  // namespace
