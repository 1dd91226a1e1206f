// The entitlements by vehicle age, by the customer's rabat groups, by the
// vehicle card and by the variant.
#include <optional>

#include "discount/engine/engine_fixture.h"

using namespace discount;
using namespace discount::testing;
using db::Bag;
using db::Date;
using db::Money;
using db::Value;

namespace {

class SourcesTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    customer(1001);
  }
  NarokPtr search(std::int64_t source, const Value& var, const Value& zak, const Value& vuz) {
    auto e = engine();
    EXPECT_GT(e->_zak_zjistit_slevu(var, zak, vuz), 0) << e->cErrorMessage;
    last = e;
    return e->oSlevy_Narok->bySource(source);
  }
  static db::BagPtr vehicleObject(std::int64_t brand, Date registered) {
    auto v = Bag::make();
    v->set("v_id", 6001).set("v_kodmod", "FJ20D").set("v_znac_id", brand).set("v_dat_prod", registered);
    return v;
  }
  void ageRow(std::int64_t rok, std::int64_t brand, int labour, double labourPercent, int material = 0,
              double materialPercent = 0) {
    insert(host::schema::kTfStariVozu, {{"rok", rok}, {"znac_id", brand}, {"s_prace", labour},
                                        {"sp_proc", labourPercent}, {"s_mater", material},
                                        {"sm_proc", materialPercent}});
  }
  // A group of the code list given to a customer, in the order of the calls.
  void group(std::int64_t customerId, std::int64_t id, int kind, std::int64_t brand, int rbtTyp, Value value) {
    insert("zakaznik\\zakaz_rs", {{"rs_id", id}, {"rs_kod", "G" + std::to_string(id)}, {"rs_nazev", "Skupina"},
                                  {"rs_typ", kind}, {"znac_id", brand}, {"rs_rbtTyp", rbtTyp},
                                  {"rs_rbtHodn", value}});
    insert("zakaznik\\zakaz_zrs", {{"z_id", customerId}, {"rs_id", id}});
  }
  std::shared_ptr<zak_slevy> last;
};

// ---- vehicle age ------------------------------------------------------------

TEST_F(SourcesTest, TheVehicleAgeInYearsPicksTheGreatestThresholdOfTheBrandElseOfEveryBrand) {
  ageRow(0, 63, 2, 2);
  ageRow(2, 63, 2, 4);
  ageRow(3, 63, 2, 6);
  ageRow(5, 999999, 2, 9);
  ageRow(1, 999999, 0, 0, 2, 10);
  ageRow(0, 77, 0, 0);  // wins for brand 77, and gives nothing
  struct Case {
    const char* name;
    std::int64_t brand;
    Date registered;
    std::optional<std::int64_t> rok;
    int labourPercent, materialKind;
  };
  const Case cases[] = {
      {"35 months: 2.92 years", 63, Date::ymd(2023, 4, 10), 2, 4, 0},
      {"36 months", 63, Date::ymd(2023, 3, 10), 3, 6, 0},
      {"registered in the future", 63, Date::ymd(2026, 6, 1), 0, 2, 0},
      {"brand without a low enough row", 20, Date::ymd(2024, 3, 10), 1, 0, 5},
      {"every brand's greater threshold", 20, Date::ymd(2020, 3, 10), 5, 9, 0},
      {"an empty winning row", 77, Date::ymd(2020, 3, 10), std::nullopt, 0, 0},
      {"no registration date", 63, Date(), std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = search(source::kVehicleAge, Value("SP"), Value(1001), Value(vehicleObject(c.brand, c.registered)));
    ASSERT_EQ(n != nullptr, c.rok.has_value());
    if (!n) continue;
    const char* unit = *c.rok == 1 ? "KRS30697" : (*c.rok >= 2 && *c.rok <= 4) ? "KRS30698" : "KRS30699";
    EXPECT_EQ(n->oSmlouva->get("s_popis").text(), t("KRS30700") + " " + std::to_string(*c.rok) + " " + t(unit));
    EXPECT_EQ(n->oSmlouva->get("s_kod").text(), t("KRS30634"));
    EXPECT_EQ(n->oSmlouva->get("m_kodmod").text(), "FJ20D");
    if (c.labourPercent) {
      ASSERT_EQ(n->oSlevP.size(), 1u);
      EXPECT_EQ(n->oSlevP[0]->sp_proc, c.labourPercent);
      EXPECT_EQ(n->oSlevP[0]->p_id, -1);
    } else {
      EXPECT_TRUE(n->oSlevP.empty());
    }
    EXPECT_EQ(n->oSlevM->s_mater, c.materialKind);
    EXPECT_EQ(n->oSlevMsyst->s_mater, storedCode(c.materialKind));
  }
}

class AgeTableWithoutBrandTest : public SourcesTest {
 protected:
  std::vector<std::string> missingTables() const override { return {host::schema::kTfStariVozu}; }
};

TEST_F(AgeTableWithoutBrandTest, ATableWithoutBrandsIsSearchedOverAllItsRowsAndAMissingOneNotAtAll) {
  auto v = vehicleObject(63, Date::ymd(2020, 3, 10));
  EXPECT_FALSE(search(source::kVehicleAge, Value("SP"), Value(1001), Value(v)));
  EXPECT_FALSE(last->lStariVozu);

  db::Layout noBrand;
  for (const auto& f : host::schema::layout(host::schema::kTfStariVozu).fields())
    if (f.name != "znac_id") noBrand.field(f);
  h.engine->ensureTable(host::schema::kTfStariVozu, noBrand);
  insert(host::schema::kTfStariVozu, {{"rok", 4}, {"s_prace", 2}, {"sp_proc", 7.0}});
  insert(host::schema::kTfStariVozu, {{"rok", 7}, {"s_prace", 2}, {"sp_proc", 9.0}});
  auto n = search(source::kVehicleAge, Value("SP"), Value(1001), Value(v));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->oSlevP.at(0)->sp_proc, 7.0);
}

// ---- customer card ----------------------------------------------------------

TEST_F(SourcesTest, TheCustomersRabatGroupsGiveTheMaterialAndTheLabourHalf) {
  struct Group {
    int kind;
    std::int64_t brand;
    int rbtTyp;
    Value value;
  };
  struct Case {
    const char* name;
    std::vector<Group> groups;
    int materialKind;
    double materialPercent;
    int labourKind;  // 0 none
    double labourValue;
    int materialGroup;  // the group that gives the material discount, 1 the first of the case
  };
  const Value null;
  const Case cases[] = {
      {"percent off the selling price", {{2, 999999, 1, Value(8.0)}}, 3, 8, 0, 0, 1},
      {"percent 0: the part's group decides", {{2, 999999, 1, Value(0.0)}}, 7, 0, 0, 0, 1},
      {"percent empty", {{2, 999999, 1, null}}, 7, 0, 0, 0, 1},
      {"margin 0 is a margin", {{2, 999999, 3, Value(0.0)}}, 5, 0, 0, 0, 1},
      {"margin empty", {{2, 999999, 3, null}}, 8, 0, 0, 0, 1},
      {"another kind of discount", {{2, 999999, 2, Value(5.0)}}, 0, 0, 0, 0, 0},
      {"the brand's group beats every brand's", {{2, 63, 1, Value(4.0)}, {2, 999999, 1, Value(9.0)}}, 3, 4, 0, 0, 1},
      {"the later of the brand's groups", {{2, 63, 1, Value(4.0)}, {2, 63, 1, Value(6.0)}}, 3, 6, 0, 0, 2},
      {"another brand's group", {{2, 20, 1, Value(4.0)}}, 0, 0, 0, 0, 0},
      {"sales groups on a service order", {{3, 999999, 1, Value(4.0)}}, 0, 0, 0, 0, 0},
      {"labour percent", {{1, 999999, 1, Value(10.0)}}, 0, 0, 2, 10, 0},
      {"labour special rate", {{1, 63, 2, Value(900.0)}}, 0, 0, 1, 900, 0},
      {"labour value 0", {{1, 63, 1, Value(0.0)}}, 0, 0, 0, 0, 0},
      {"labour value empty", {{1, 63, 2, null}}, 0, 0, 0, 0, 0},
  };
  std::int64_t customerId = 2000, groupId = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    customer(++customerId);
    std::int64_t first = groupId + 1;
    for (const auto& g : c.groups) group(customerId, ++groupId, g.kind, g.brand, g.rbtTyp, g.value);
    auto n = search(source::kCustomerCard, Value("SP"), Value(customerId), {});
    bool any = c.materialKind || c.labourKind;
    ASSERT_EQ(n != nullptr, any);
    if (!n) continue;
    EXPECT_EQ(n->oSlevM->s_mater, c.materialKind);
    EXPECT_EQ(n->oSlevM->sm_proc, c.materialPercent);
    EXPECT_EQ(n->oSlevMsyst->s_mater, storedCode(c.materialKind));
    EXPECT_EQ(n->oSmlouva->get("s_popis_mat").text(),
              c.materialGroup ? "G" + std::to_string(first + c.materialGroup - 1) + " - Skupina" : "");
    if (c.labourKind) {
      ASSERT_EQ(n->oSlevP.size(), 1u);
      EXPECT_EQ(n->oSlevP[0]->s_prace, c.labourKind);
      EXPECT_EQ(c.labourKind == 1 ? n->oSlevP[0]->sp_sazba.toDouble() : n->oSlevP[0]->sp_proc, c.labourValue);
      EXPECT_EQ(n->oSmlouva->get("s_popis_poz").text(), "G" + std::to_string(first) + " - Skupina");
    }
  }
}

TEST_F(SourcesTest, ASalesOrderTakesOnlyTheSalesGroups) {
  variant("PR", {{"tzk_tzk", 9}});
  customer(3001);
  group(3001, 1, 2, 999999, 1, Value(4.0));
  group(3001, 2, 3, 999999, 1, Value(6.0));
  auto n = search(source::kCustomerCard, Value("PR"), Value(3001), {});
  ASSERT_TRUE(n);
  EXPECT_EQ(n->oSlevM->sm_proc, 6.0);
}

TEST_F(SourcesTest, TheLabourHalfTakesTheJobOrdersEndCustomerAndTheEngineKeepsIt) {
  customer(3001);
  customer(3002);
  group(3001, 1, 2, 999999, 1, Value(4.0));
  group(3001, 2, 1, 999999, 1, Value(15.0));
  group(3002, 3, 1, 999999, 1, Value(25.0));
  header("SP000001", {{"z_id", 3001}, {"f_id", 3002}});
  auto n = search(source::kCustomerCard, Value("SP000001"), Value(3001), {});
  ASSERT_TRUE(n);
  EXPECT_EQ(n->oSlevM->sm_proc, 4.0);         // the customer passed
  EXPECT_EQ(n->oSlevP.at(0)->sp_proc, 25.0);  // the job order's end customer
  EXPECT_EQ(last->oZakaznik->get("z_id").integer(), 3002);
}

// ---- vehicle card and variant ----------------------------------------------

TEST_F(SourcesTest, TheDiscountTypeOfTheVehicleAndOfTheVariantGivesItsLabourRowAndMaterial) {
  struct Case {
    int type;
    double labour, material, rate;
    int labourKind;
    double labourValue;
    int materialKind;
    double materialPercent;
  };
  const Case cases[] = {
      {0, 5, 6, 0, 0, 0, 0, 0},   {1, 5, 6, 0, 2, 5, 3, 5},     {2, 5, 6, 0, 2, 5, 0, 0},
      {2, 0, 6, 0, 2, 0, 0, 0},   {3, 5, 6, 0, 0, 0, 3, 6},     {4, 5, 6, 0, 2, 5, 3, 6},
      {5, 5, 6, 0, 0, 0, 5, 6},   {6, 5, 6, 0, 0, 0, 6, 6},     {9, 5, 6, 0, 0, 0, 0, 0},
  };
  auto check = [](const NarokPtr& n, int labourKind, double labourValue, int materialKind, double materialPercent) {
    ASSERT_EQ(n != nullptr, labourKind || materialKind);
    if (!n) return;
    if (labourKind) {
      ASSERT_EQ(n->oSlevP.size(), 1u);
      EXPECT_EQ(n->oSlevP[0]->p_id, -1);
      EXPECT_EQ(n->oSlevP[0]->s_prace, labourKind);
      EXPECT_EQ(labourKind == 1 ? n->oSlevP[0]->sp_sazba.toDouble() : n->oSlevP[0]->sp_proc, labourValue);
    } else {
      EXPECT_TRUE(n->oSlevP.empty());
    }
    EXPECT_EQ(n->oSlevM->s_mater, materialKind);
    EXPECT_EQ(n->oSlevM->sm_proc, materialPercent);
    EXPECT_EQ(n->oSlevMsyst->s_mater, storedCode(materialKind));
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " labour " << c.labour);
    auto v = Bag::make();
    v->set("v_id", 6001).set("v_kodmod", "FJ20D").set("v_typslevy", c.type).set("v_slevavvk", c.labour)
        .set("v_slevamat", c.material);
    auto card = search(source::kVehicleCard, Value("SP"), Value(1001), Value(v));
    check(card, c.labourKind, c.labourValue, c.materialKind, c.materialPercent);
    if (card) {
      EXPECT_EQ(card->oSmlouva->get("s_kod").text(), t("KRS30705"));
      EXPECT_EQ(card->oSmlouva->get("s_popis").text(), t("KRS30603"));
    }
    std::string code = "V" + std::to_string(i++);
    variant(code, {{"vzk_sl_typ", c.type}, {"vzk_sl_vyk", c.labour}, {"vzk_sl_mat", c.material}});
    auto byVariant = search(source::kVariant, Value(code), Value(1001), {});
    check(byVariant, c.labourKind, c.labourValue, c.materialKind, c.materialPercent);
    if (byVariant) {
      EXPECT_EQ(byVariant->oSmlouva->get("s_kod").text(), t("KRS30704"));
      EXPECT_EQ(byVariant->oSmlouva->get("s_popis").text(), t("KRS30588"));
    }
  }
  // The variant's special hourly rate in place of its labour percent (types 2 and 4).
  for (int type : {2, 4}) {
    SCOPED_TRACE(::testing::Message() << "variant type " << type << " with a special rate");
    std::string code = "R" + std::to_string(type);
    variant(code, {{"vzk_sl_typ", type}, {"vzk_sl_vyk", 5.0}, {"vzk_sl_mat", 6.0}, {"vzk_pevsaz", 650.0}});
    check(search(source::kVariant, Value(code), Value(1001), {}), 1, 650, type == 4 ? 3 : 0, type == 4 ? 6 : 0);
  }
}

}  // namespace
