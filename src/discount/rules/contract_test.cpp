// The contract entitlement, the contract preview and the non-addressed
// contracts, as the engine's search and preview find them.
#include <functional>
#include <tuple>

#include "discount/engine/engine_fixture.h"

using namespace discount;
using namespace discount::testing;
using db::Bag;
using db::Date;
using db::Money;
using db::Value;

namespace {

db::Layout withoutFields(const db::Layout& layout, std::initializer_list<const char*> drop) {
  db::Layout l;
  for (const auto& f : layout.fields()) {
    bool dropped = false;
    for (const char* d : drop) dropped = dropped || f.name == d;
    if (!dropped) l.field(f);
  }
  for (const auto& tag : layout.tags()) l.tag(tag.name, tag.expr);
  return l;
}

// The tariff with vehicle-age rows (the schema's).
class ContractTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    vehicle(6001, {{"v_dat_prod", Date::ymd(2024, 3, 10)}});
    insert(host::schema::kTfPrace, {{"p_id", 5}, {"p_popis", "Mechanika"}});
  }
  // The contract entitlement of a search for customer 1001.
  NarokPtr searchContract(const Value& vehicleArg = Value(6001), int* result = nullptr) {
    auto e = engine();
    int r = e->_zak_zjistit_slevu(Value("SP"), Value(1001), vehicleArg);
    if (result) *result = r;
    EXPECT_GT(r, 0) << e->cErrorMessage;
    return e->oSlevy_Narok->bySource(source::kContract);
  }

  // Which material row wins, by the rows the contract has: the variant counts
  // before the model; without a vehicle, or with an empty model, only the
  // rows for every model can match.
  void variantBeforeModel(const std::function<NarokPtr(std::int64_t, const Value&)>& search) {
    customer(1001);
    const std::string model = db::padRight("FJ20D", 10);
    struct Case {
      const char* name;
      std::vector<std::tuple<std::string, std::string, double>> rows;  // model, variant, percent
      Value vehicle;
      double percent;
    };
    auto blank = Bag::make();
    blank->set("v_id", 6001).set("v_kodmod", "");
    const Case cases[] = {
        {"model and variant", {{kAnyModel, kAnyVariant, 5}, {model, kAnyVariant, 10}, {kAnyModel, "SP", 20}, {model, "SP", 40}},
         Value(6001), 40},
        {"variant before model", {{model, kAnyVariant, 10}, {kAnyModel, "SP", 20}}, Value(6001), 20},
        {"model before every model", {{kAnyModel, kAnyVariant, 5}, {model, kAnyVariant, 10}}, Value(6001), 10},
        {"every model and variant", {{kAnyModel, kAnyVariant, 5}}, Value(6001), 5},
        {"no vehicle", {{model, "SP", 40}, {kAnyModel, "SP", 20}}, Value(), 20},
        {"empty model", {{model, "SP", 40}, {kAnyModel, "SP", 20}}, Value(blank), 20},
        {"another variant only", {{kAnyModel, "SB", 30}}, Value(6001), -1},
    };
    std::int64_t id = 10;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ++id;
      contract(id, "C" + std::to_string(id));
      for (const auto& [m, v, p] : c.rows) materialRow(id, m, v, 1, p);
      auto n = search(id, c.vehicle);
      ASSERT_TRUE(n);
      EXPECT_EQ(n->oSlevM->s_mater, c.percent < 0 ? 0 : 3);
      EXPECT_EQ(n->oSlevM->sm_proc, c.percent < 0 ? 0 : c.percent);
      EXPECT_EQ((n->iResult & found::kMaterial) != 0, c.percent >= 0);
    }
  }
};

// A tariff of an installation without the vehicle-age columns.
class FlatTariffTest : public ContractTest {
 protected:
  std::vector<std::string> missingTables() const override {
    return {host::schema::kTfSlevm, host::schema::kTfSlevp};
  }
  void SetUp() override {
    ContractTest::SetUp();
    for (const char* t : {host::schema::kTfSlevm, host::schema::kTfSlevp})
      h.engine->ensureTable(t, withoutFields(host::schema::layout(t), {"mes_od", "mes_do"}));
  }
};

// ---- finding the contract ---------------------------------------------------

TEST_F(ContractTest, TheContractCountsFromItsCodeUntilTheLastDayOfItsValidity) {
  variant("SV", {{"vzk_sl_typ", 3}, {"vzk_sl_mat", 5.0}});
  contract(1, "K1");
  materialRow(1, kAnyModel, kAnyVariant, 1, 10);
  struct Case {
    const char* name;
    std::string code;
    Date validTo;
    int result;
    bool entitlement;
    std::string message;
  };
  const Date today = Date::ymd(2026, 3, 10);
  const Case cases[] = {
      {"valid until yesterday", "K1", today - 1, 1, false, ""},
      {"valid until today", "K1", today, 1 | 4 | 8, true, ""},
      {"no validity date", "K1", Date(), 1, false, ""},
      {"no code", "", today + 30, 1, false, ""},
      {"code not defined", "K9", today + 30, 1 | 8 | found::kUndefinedContract, false, t("KRS30674")},
  };
  auto e = engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(e->_zak_zjistit_slevu(Value("SV"), Value(customerObject(c.code, c.validTo))), c.result);
    EXPECT_EQ(e->oSlevy_Narok->hasSource(source::kContract), c.entitlement);
    EXPECT_EQ(e->cErrorMessage, c.message);
    EXPECT_TRUE(e->oSlevy_Narok->hasSource(source::kVariant));  // the other sources are still searched
  }
}

TEST_F(ContractTest, AContractWrittenOnTheVehicleReplacesTheCustomersAndIsValidAnyDay) {
  customer(1001, "K1", Date::ymd(2025, 1, 31));  // expired
  vehicle(6002, {{"v_s_kod", "KV"}});
  contract(1, "K1");
  contract(2, "KV");
  materialRow(1, kAnyModel, kAnyVariant, 1, 10);
  materialRow(2, kAnyModel, kAnyVariant, 1, 25);
  auto e = engine();
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001), Value(6002)), 1 | 4 | 8);
  auto n = e->oSlevy_Narok->bySource(source::kContract);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->oSlevM->sm_proc, 25.0);
  EXPECT_EQ(n->xSmlouvaNaVozidlo, std::optional<bool>(true));
  EXPECT_EQ(e->dS_plat, Date::ymd(2999, 12, 31));
  EXPECT_TRUE(e->lSmlouvaNaVozidlo);
  EXPECT_FALSE(searchContract(Value(6001)));  // the customer's own has expired
}

TEST_F(ContractTest, AContractWithoutRowsIsAnEntitlementWithoutDiscounts) {
  customer(1001, "K1", Date::ymd(2026, 12, 31));
  contract(1, "K1", {{"s_rs_vyd", "FLOTM"}, {"s_pojist", 0}});
  int result = 0;
  auto n = searchContract(Value(6001), &result);
  EXPECT_EQ(result, 1 | 8);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->iResult, 1 | 8);
  EXPECT_EQ(n->oSlevM->s_mater, 0);
  EXPECT_TRUE(n->oSlevP.empty());
  // The record is the contract's row with the vehicle's model.
  EXPECT_EQ(n->oSmlouva->get("s_id").integer(), 1);
  EXPECT_EQ(db::trimRight(n->oSmlouva->get("s_rs_vyd").text()), "FLOTM");
  EXPECT_EQ(db::trimRight(n->oSmlouva->get("m_kodmod").text()), "FJ20D");
}

// ---- choosing the rows ------------------------------------------------------

TEST_F(ContractTest, TheVariantCountsBeforeTheModel) {
  variantBeforeModel([&](std::int64_t id, const Value& vehicle) {
    auto e = engine();
    EXPECT_GT(e->_napln_objekt_smlouvy(Value(id), Value("SP"), Value(1001), vehicle), 0) << e->cErrorMessage;
    return e->oSlevy_Narok->bySource(source::kContract);
  });
}

TEST_F(FlatTariffTest, TheVariantCountsBeforeTheModelWithoutAgeColumns) {
  variantBeforeModel([&](std::int64_t id, const Value& vehicle) {
    auto e = engine();
    EXPECT_GT(e->_napln_objekt_smlouvy(Value(id), Value("SP"), Value(1001), vehicle), 0) << e->cErrorMessage;
    EXPECT_FALSE(e->lSmlStariVozu);
    return e->oSlevy_Narok->bySource(source::kContract);
  });
}

TEST_F(ContractTest, TheVehicleAgeInWholeMonthsFromTheServersDatePicksTheRows) {
  customer(1001, "K1", Date::ymd(2030, 12, 31));
  contract(1, "K1");
  materialRow(1, kAnyModel, kAnyVariant, 1, 10, 2, 12);
  materialRow(1, kAnyModel, kAnyVariant, 1, 15, 1, 1);
  materialRow(1, kAnyModel, kAnyVariant, 1, 5);  // any age
  struct Case {
    const char* name;
    Date today, registered;
    double percent;
  };
  const Case cases[] = {
      // 31 March -> 29 February -> 29 January: one month.
      {"30 January to 31 March of a leap year", Date::ymd(2028, 3, 31), Date::ymd(2028, 1, 30), 15},
      {"12 months", Date::ymd(2026, 3, 10), Date::ymd(2025, 3, 10), 10},
      {"13 months", Date::ymd(2026, 3, 10), Date::ymd(2025, 2, 10), 5},
      {"a day short of 13 months", Date::ymd(2026, 3, 10), Date::ymd(2025, 2, 11), 10},
      {"no registration date", Date::ymd(2026, 3, 10), Date(), 5},
      {"registered in the future", Date::ymd(2026, 3, 10), Date::ymd(2026, 4, 1), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    today(c.today.year(), c.today.month(), c.today.day());
    auto v = Bag::make();
    v->set("v_id", 6001).set("v_kodmod", "FJ20D").set("v_dat_prod", c.registered);
    auto n = searchContract(Value(v));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->oSlevM->sm_proc, c.percent);
  }
}

TEST_F(ContractTest, ACategoryCanCarryASpecialRateAndAPercentTheRateFirst) {
  customer(1001, "K1", Date::ymd(2026, 12, 31));
  contract(1, "K1");
  // The percent is written first; the special rate is for any age only.
  labourRowOf(1, kAnyModel, 5, kAnyVariant, 2, 0, 10, 0, 60);
  labourRowOf(1, kAnyModel, 5, kAnyVariant, 1, 800, 0);
  labourRowOf(1, kAnyModel, -1, kAnyVariant, 2, 0, 3);
  labourRowOf(1, kAnyModel, 7, kAnyVariant, 0, 0, 0);  // kind 0 is never chosen here
  auto n = searchContract();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->iResult, 1 | 2 | 8);
  ASSERT_EQ(n->oSlevP.size(), 3u);
  EXPECT_EQ(n->oSlevP[0]->p_id, -1);
  EXPECT_EQ(n->oSlevP[0]->p_popis, "..." + t("KRS30615"));
  EXPECT_EQ(n->oSlevP[1]->p_id, 5);
  EXPECT_EQ(n->oSlevP[1]->s_prace, 1);
  EXPECT_EQ(n->oSlevP[1]->sp_sazba, Money::fromDouble(800));
  EXPECT_EQ(n->oSlevP[1]->p_popis, "Mechanika");
  EXPECT_EQ(n->oSlevP[2]->s_prace, 2);
  EXPECT_EQ(n->oSlevP[2]->sp_proc, 10.0);
}

TEST_F(FlatTariffTest, WithoutAgeColumnsOneRowPerCategoryIsChosenAnyKindIncluded) {
  customer(1001, "K1", Date::ymd(2026, 12, 31));
  contract(1, "K1");
  labourRowOf(1, kAnyModel, 5, kAnyVariant, 2, 0, 10);
  labourRowOf(1, kAnyModel, 5, kAnyVariant, 1, 800, 0);
  labourRowOf(1, kAnyModel, 7, "SP", 0, 0, 0);
  labourRowOf(1, kAnyModel, 9, "SB", 2, 0, 4);  // another variant: nothing for 9
  auto n = searchContract();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->iResult, 1 | 2 | 8);
  ASSERT_EQ(n->oSlevP.size(), 2u);
  EXPECT_EQ(n->oSlevP[0]->p_id, 5);
  EXPECT_EQ(n->oSlevP[0]->s_prace, 2);  // the first row of the key in stored order
  EXPECT_EQ(n->oSlevP[1]->p_id, 7);
  EXPECT_EQ(n->oSlevP[1]->s_prace, 0);
}

// ---- the preview ------------------------------------------------------------

TEST_F(ContractTest, ThePreviewEvaluatesOneContractByItsIdentifierWithoutItsValidity) {
  variant("SV", {{"vzk_sl_typ", 3}, {"vzk_sl_mat", 5.0}});
  customer(1001, "K1", Date::ymd(2025, 1, 31));  // expired
  contract(1, "K1");
  contract(2, "POJ", {{"s_pojist", 1}});
  materialRow(1, kAnyModel, kAnyVariant, 1, 10);
  materialRow(2, kAnyModel, kAnyVariant, 2, 12);
  struct Case {
    const char* name;
    Value id, vehicle;
    int result;
    double percent;  // of entitlement 3, -1 none
    std::string message;
  };
  const Case cases[] = {
      {"insurer's contract", Value(2), Value(6001), 1 | 4, 12, ""},
      {"the customer's own, expired", Value(0), Value(6001), 1, -1, ""},
      {"no identifier", Value(), Value(6001), 1, -1, ""},
      {"identifier unknown", Value(77), Value(6001), 1 | found::kUndefinedContract, -1, t("KRS30674")},
      {"vehicle id 0", Value(2), Value(0), -2, -1, t("KRS30652", "KRS30664")},
  };
  auto e = engine();
  e->iLastZSResult = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(e->_napln_objekt_smlouvy(c.id, Value("SV"), Value(1001), c.vehicle), c.result);
    EXPECT_EQ(e->cErrorMessage, c.message);
    auto n = e->oSlevy_Narok->bySource(source::kContract);
    EXPECT_EQ(n ? n->oSlevM->sm_proc : -1.0, c.percent);
    if (n) {
      EXPECT_EQ(n->oSlevM->s_mater, 5);
    }
    EXPECT_FALSE(e->oSlevy_Narok->hasSource(source::kVariant));  // no other source
    EXPECT_EQ(e->iLastZSResult, 5);
  }
}

// ---- non-addressed contracts ------------------------------------------------

TEST_F(ContractTest, NonAddressedContractsAreOfferedInTheirOrderWithTheLastOnesDiscount) {
  customer(1001, "N1", Date::ymd(2026, 12, 31));
  contract(1, "N1", {{"s_flags", 1}});
  contract(2, "POJ", {{"s_flags", 1}, {"s_pojist", 3}});  // an insurer's: never
  contract(3, "N3", {{"s_flags", 1 | 2}});                 // not to be applied automatically
  contract(4, "N4", {{"s_flags", 1}});                     // its rows are for another variant
  contract(5, "K5");                                       // not flagged
  materialRow(1, kAnyModel, kAnyVariant, 1, 10);
  materialRow(2, kAnyModel, kAnyVariant, 1, 50);
  labourRowOf(3, kAnyModel, -1, kAnyVariant, 2, 0, 8);
  materialRow(4, kAnyModel, "SB", 1, 30);
  materialRow(5, kAnyModel, kAnyVariant, 1, 40);
  struct Case {
    const char* name;
    bool ignoreAll, ignoreNotAutomatic;
    std::vector<std::int64_t> offered;
  };
  const Case cases[] = {
      {"both offered", false, false, {1, 3}},
      {"not the ones marked not to apply automatically", false, true, {1}},
      {"none", true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = engine();
    e->lIgnorovat_neadresne_sml = c.ignoreAll;
    e->lIgnorovat_neadresne_sml_nastavene_jako_neuplatnovat_automaticky = c.ignoreNotAutomatic;
    EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001), Value(6001)), 1 | 4 | 8);
    EXPECT_EQ(e->iPocet_neadres, static_cast<int>(c.offered.size()));
    EXPECT_TRUE(e->oSlevy_Narok->hasSource(source::kContract));  // the customer's own, also flagged
    auto ten = e->oSlevy_Narok->bySource(source::kNonAddressed);
    ASSERT_EQ(ten != nullptr, !c.offered.empty());
    if (!ten) continue;
    EXPECT_EQ(e->oSlevy_Narok->key(e->oSlevy_Narok->count()), std::string(8, ' ') + "10");
    ASSERT_EQ(ten->oSmlouvy->count(), c.offered.size());
    for (std::size_t i = 0; i < c.offered.size(); ++i)
      EXPECT_EQ(ten->oSmlouvy->at(i + 1)->oSmlouva->get("s_id").integer(), c.offered[i]);
    auto last = ten->oSmlouvy->at(ten->oSmlouvy->count());
    EXPECT_EQ(ten->oSmlouva, last->oSmlouva);
    EXPECT_EQ(ten->oSlevP, last->oSlevP);
    EXPECT_EQ(ten->iResult, last->iResult);
  }
}

// A tariff without the flags column has no non-addressed contracts.
class NoFlagsTest : public ContractTest {
 protected:
  std::vector<std::string> missingTables() const override { return {host::schema::kTfSmlouvy}; }
  void SetUp() override {
    ContractTest::SetUp();
    h.engine->ensureTable(host::schema::kTfSmlouvy,
                          withoutFields(host::schema::layout(host::schema::kTfSmlouvy), {"s_flags"}));
  }
};

TEST_F(NoFlagsTest, ATariffWithoutFlagsOffersNoNonAddressedContract) {
  customer(1001, "K1", Date::ymd(2026, 12, 31));
  contract(1, "K1");
  materialRow(1, kAnyModel, kAnyVariant, 1, 10);
  auto e = engine();
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001), Value(6001)), 1 | 4 | 8);
  EXPECT_FALSE(e->oSlevy_Narok->hasSource(source::kNonAddressed));
  EXPECT_EQ(e->iPocet_neadres, 0);
}

// The flags without the age columns: the rows are chosen without the age.
TEST_F(FlatTariffTest, NonAddressedContractsOfATariffWithoutAgeColumnsAreChosenWithoutTheAge) {
  customer(1001);
  contract(1, "N1", {{"s_flags", 1}});
  materialRow(1, kAnyModel, "SP", 1, 10);
  labourRowOf(1, kAnyModel, -1, kAnyVariant, 1, 700, 0);
  auto e = engine();
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001), Value(6001)), 1) << e->cErrorMessage;
  auto ten = e->oSlevy_Narok->bySource(source::kNonAddressed);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->iResult, 2 | 4);
  EXPECT_EQ(ten->oSlevM->sm_proc, 10.0);
  ASSERT_EQ(ten->oSlevP.size(), 1u);
  EXPECT_EQ(ten->oSlevP[0]->sp_sazba, Money::fromDouble(700));
}

}  // namespace
