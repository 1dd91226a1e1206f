// The loyalty-card entitlement: the customer's cards by their kinds, the
// virtual cards by vehicle age and by membership, one card or several.
#include "discount/rules/loyalty.h"

#include <optional>

#include "discount/engine/engine_fixture.h"

using namespace discount;
using namespace discount::testing;
using db::Bag;
using db::Date;
using db::Money;
using db::Value;

namespace {

class LoyaltyTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    customer(1001);
    customer(1002);
  }
  void card(std::int64_t holder, std::int64_t number, const char* kind, double first, double pevsaz = 0,
            double second = 0, Date issued = {}) {
    insert(host::schema::kKarta, {{"k_karta", number}, {"id_vorn", holder}, {"k_slevz", kind}, {"k_procz", first},
                                  {"k_proco", second}, {"k_pevsaz", Money::fromDouble(pevsaz)},
                                  {"k_datpro", issued}});
  }
  void threshold(const char* table, std::int64_t months, std::int64_t brand, int labour, double value,
                 int material = 0, double materialPercent = 0) {
    insert(table, {{"mes_od", months}, {"znac_id", brand}, {"s_prace", labour},
                   {"sp_sazba", Money::fromDouble(labour == 1 ? value : 0)}, {"sp_proc", labour == 2 ? value : 0.0},
                   {"s_mater", material}, {"sm_proc", materialPercent}});
  }
  NarokPtr loyalty(const char* var = "SP", const Value& vehicle = {}, const Value& cardNumber = {},
                   std::int64_t holder = 1001) {
    auto e = engine();
    EXPECT_GT(e->_zak_zjistit_slevu(Value(var), Value(holder), vehicle, cardNumber), 0) << e->cErrorMessage;
    last = e;
    return e->oSlevy_Narok->bySource(source::kLoyaltyCard);
  }
  static db::BagPtr vehicleRegistered(Date d, std::int64_t brand = 63) {
    auto v = Bag::make();
    v->set("v_id", 6001).set("v_kodmod", "FJ20D").set("v_znac_id", brand).set("v_dat_prod", d);
    return v;
  }
  std::shared_ptr<zak_slevy> last;
};

struct Discount {
  double rate = 0, labourPercent = 0, materialPercent = 0;
};

void expectDiscount(const NarokPtr& n, const Discount& d) {
  ASSERT_TRUE(n);
  int bits = 0;
  if (d.rate > 0 || d.labourPercent > 0) {
    bits |= 2;
    ASSERT_EQ(n->oSlevP.size(), 1u);
    EXPECT_EQ(n->oSlevP[0]->p_id, -1);
    EXPECT_EQ(n->oSlevP[0]->s_prace, d.rate > 0 ? 1 : 2);
    EXPECT_EQ(n->oSlevP[0]->sp_sazba, Money::fromDouble(d.rate));
    EXPECT_EQ(n->oSlevP[0]->sp_proc, d.rate > 0 ? 0 : d.labourPercent);
  } else {
    EXPECT_TRUE(n->oSlevP.empty());
  }
  if (d.materialPercent > 0) {
    bits |= 4;
    EXPECT_EQ(n->oSlevMsyst->s_mater, 1);
    EXPECT_EQ(n->oSlevM->s_mater, 3);
    EXPECT_EQ(n->oSlevM->sm_proc, d.materialPercent);
  } else {
    EXPECT_EQ(n->oSlevM->s_mater, 0);
  }
  EXPECT_EQ(n->iResult, bits);
}

TEST_F(LoyaltyTest, OneCardGivesItsDiscountByItsKind) {
  struct Case {
    const char* name;
    const char* kind;
    double first, pevsaz, second;
    std::optional<Discount> discount;
  };
  const Case cases[] = {
      {"Z: labour and material", "Z", 10, 0, 0, Discount{0, 10, 10}},
      {"Z with a fixed rate", "Z", 10, 450, 0, Discount{450, 0, 10}},
      {"M with a fixed rate", "M", 5, 300, 0, Discount{300, 0, 5}},
      {"V: labour only", "V", 12, 0, 0, Discount{0, 12, 0}},
      {"V without anything", "V", 0, 0, 0, std::nullopt},
      {"O: two percents", "O", 8, 0, 3, Discount{0, 8, 3}},
      {"S is no loyalty card", "S", 10, 0, 0, std::nullopt},
      {"blank kind", " ", 10, 0, 0, std::nullopt},
      {"100 %", "Z", 100, 0, 0, Discount{0, 100, 100}},
      {"above 100 %: left out", "Z", 100.5, 0, 0, std::nullopt},
      {"material above 100 %: left out", "O", 10, 0, 120, std::nullopt},
  };
  std::int64_t number = 500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t holder = 3000 + number;
    customer(holder);
    card(holder, ++number, c.kind, c.first, c.pevsaz, c.second);
    auto n = loyalty("SP", {}, {}, holder);
    EXPECT_EQ(last->cErrorMessage, "");
    ASSERT_EQ(n != nullptr, c.discount.has_value());
    if (!n) continue;
    expectDiscount(n, *c.discount);
    EXPECT_EQ(n->oSmlouva->get("s_kod").text(), t("KRS30709"));
    EXPECT_EQ(n->oSmlouva->get("s_popis").text(), t("KRS30710") + " " + std::to_string(number));
    EXPECT_FALSE(n->oKarty);
  }
}

TEST_F(LoyaltyTest, SeveralCardsAreListedToPickFromAndAHiddenOneDoesNotCount) {
  card(1001, 701, "S", 10);
  card(1001, 702, "V", 12);
  expectDiscount(loyalty(), Discount{0, 12, 0});  // one shown, one hidden: one card

  card(1001, 703, "Z", 150);  // left out
  card(1001, 704, "O", 5, 320, 2);
  auto n = loyalty();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->oSmlouva->get("s_popis").text(), t("KRS30711"));
  EXPECT_TRUE(n->oSlevP.empty());
  EXPECT_EQ(n->oSlevMsyst->s_mater, 0);
  EXPECT_EQ(n->iResult, 0);
  ASSERT_TRUE(n->oKarty);
  ASSERT_EQ(n->oKarty->count(), 2u);
  auto first = n->oKarty->item(keyOf(1)).as<Bag>();
  auto second = n->oKarty->item(keyOf(2)).as<Bag>();
  EXPECT_EQ(first->get("k_karta").integer(), 702);
  EXPECT_EQ(first->get("sleva_v").number(), 12.0);
  EXPECT_EQ(first->get("sleva_m").number(), 0.0);
  EXPECT_EQ(second->get("k_karta").integer(), 704);
  EXPECT_EQ(second->get("k_pevsaz").money(), Money::fromDouble(320));
  EXPECT_EQ(second->get("sleva_m").number(), 2.0);
  EXPECT_EQ(second->get("k_proco").number(), 2.0);
  EXPECT_EQ(second->get("id").integer(), 2);

  // The card picked in the chooser gets the rule of one card.
  auto picked = add_narok_create_element();
  applyCardRule(*picked, second->get("k_pevsaz").money(), second->get("sleva_v").number(),
                second->get("sleva_m").number());
  expectDiscount(picked, Discount{320, 0, 2});
}

TEST_F(LoyaltyTest, TheVariantAndTheInstallationDecideWhetherCardsCount) {
  card(1001, 801, "Z", 10);
  variant("ZP", {{"tzk_tzk", 2}});
  variant("PR", {{"tzk_tzk", 9}});
  variant("SA", {{"tzk_tzk", 1}});
  variant("SH", {{"tzk_tzk", 1}});
  struct Case {
    const char* var;
    const char* firm;
    bool entitled;
  };
  const Case cases[] = {{"ZP", "", false},        {"PR", "", true},        {"SA", "", true},
                        {"SA", "VESTRUPA", false}, {"SH", "VESTRUPA", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.var << " " << c.firm);
    vc().set("cKodFirmy", c.firm);
    EXPECT_EQ(loyalty(c.var) != nullptr, c.entitled);
  }
}

TEST_F(LoyaltyTest, ACardNumberFindsThatCardWhoeverHoldsIt) {
  card(1001, 901, "V", 10);
  card(1002, 902, "M", 7);
  expectDiscount(loyalty("SP", {}, Value(902)), Discount{0, 0, 7});
  EXPECT_EQ(last->iCisloKarty, 902);
}

TEST_F(LoyaltyTest, TheVehiclesAgeGivesAVirtualCardByItsThresholds) {
  threshold(host::schema::kKartaStariVozu, 0, 999999, 2, 1);
  threshold(host::schema::kKartaStariVozu, 12, 63, 2, 8, 1, 4);
  threshold(host::schema::kKartaStariVozu, 18, 63, 2, 11);
  threshold(host::schema::kKartaStariVozu, 24, 63, 1, 520);
  struct Case {
    const char* name;
    Date registered;
    std::int64_t brand;
    Discount discount;
  };
  const Case cases[] = {
      {"18 months", Date::ymd(2024, 9, 10), 63, {0, 11, 0}},
      {"17 months", Date::ymd(2024, 10, 10), 63, {0, 8, 4}},
      {"23 months", Date::ymd(2024, 4, 11), 63, {0, 11, 0}},
      {"a fixed rate", Date::ymd(2023, 1, 1), 63, {520, 0, 0}},
      {"the brand's thresholds exceed the age", Date::ymd(2025, 9, 1), 63, {0, 1, 0}},
      {"another brand", Date::ymd(2023, 1, 1), 20, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = loyalty("SP", Value(vehicleRegistered(c.registered, c.brand)));
    expectDiscount(n, c.discount);
    if (n) {
      EXPECT_EQ(n->oSmlouva->get("s_popis").text(), t("KRS30710") + " -1");
    }
  }
}

TEST_F(LoyaltyTest, TheMembershipCountsFromTheEarliestIssueOfAnyCard) {
  threshold(host::schema::kKartaDelkaClenstvi, 0, 999999, 2, 1);
  threshold(host::schema::kKartaDelkaClenstvi, 24, 999999, 2, 6);
  auto n = loyalty();
  expectDiscount(n, Discount{0, 1, 0});  // no card: 0 months
  EXPECT_EQ(n->oSmlouva->get("s_popis").text(), t("KRS30710") + " -2");

  card(1001, 601, "S", 0, 0, 0, Date::ymd(2024, 3, 10));  // hidden, but it counts
  card(1001, 602, "V", 3, 0, 0, Date::ymd(2025, 6, 1));
  n = loyalty();
  ASSERT_TRUE(n);
  ASSERT_TRUE(n->oKarty);  // card 602 and the virtual card
  ASSERT_EQ(n->oKarty->count(), 2u);
  auto virtualCard = n->oKarty->item(2).as<Bag>();
  EXPECT_EQ(virtualCard->get("k_karta").integer(), -2);
  EXPECT_EQ(virtualCard->get("sleva_v").number(), 6.0);
  EXPECT_EQ(virtualCard->get("id").integer(), 3);  // rows of the list so far, the hidden one included
}

class OneThresholdTableTest : public LoyaltyTest {
 protected:
  std::vector<std::string> missingTables() const override { return {host::schema::kKartaDelkaClenstvi}; }
};

TEST_F(OneThresholdTableTest, WithOnlyOneThresholdTableNoVirtualCardIsMade) {
  threshold(host::schema::kKartaStariVozu, 0, 999999, 2, 5);
  EXPECT_FALSE(loyalty("SP", Value(vehicleRegistered(Date::ymd(2020, 1, 1)))));
  EXPECT_FALSE(last->lKartaClenstvi);
  card(1001, 1, "V", 4);
  expectDiscount(loyalty(), Discount{0, 4, 0});
}

class ThresholdsWithoutBrandTest : public LoyaltyTest {
 protected:
  std::vector<std::string> missingTables() const override { return {host::schema::kKartaStariVozu}; }
  void SetUp() override {
    LoyaltyTest::SetUp();
    db::Layout l;
    for (const auto& f : host::schema::layout(host::schema::kKartaStariVozu).fields())
      if (f.name != "znac_id") l.field(f);
    h.engine->ensureTable(host::schema::kKartaStariVozu, l);
  }
};

TEST_F(ThresholdsWithoutBrandTest, AThresholdTableWithoutBrandsIsSearchedOverAllItsRows) {
  threshold(host::schema::kKartaStariVozu, 6, 0, 2, 9);
  expectDiscount(loyalty("SP", Value(vehicleRegistered(Date::ymd(2024, 1, 1), 20))), Discount{0, 9, 0});
}

}  // namespace
