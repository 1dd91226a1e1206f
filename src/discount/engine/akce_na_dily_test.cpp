#include "discount/engine/akce_na_dily.h"

#include <functional>

#include "discount/engine/engine_fixture.h"
#include "host/framework/slevy_grupe.h"
#include "host/schema/discount.h"

using namespace discount;
using namespace discount::testing;
namespace fw = host::framework;
using db::Date;
using db::Money;
using db::Value;

namespace {

// A searcher whose answer the test sets; it records what it was asked.
struct Searches {
  std::function<db::BagPtr()> answer;  // null: no promotion
  std::vector<std::string> asked;
};

class ScriptedSearcher : public fw::slevy_grupe {
 public:
  explicit ScriptedSearcher(std::shared_ptr<Searches> s) : s_(std::move(s)) {}
  bool do_(const Value& sjkpov, const Value& znacka) override {
    s_->asked.push_back(sjkpov.toString() + "/" + znacka.toString());
    _akce = s_->answer ? s_->answer() : nullptr;
    return s_->answer != nullptr;
  }

 private:
  std::shared_ptr<Searches> s_;
};

db::BagPtr promotion(Value cena, Value sleva) {
  auto a = db::Bag::make();
  a->set("cena", std::move(cena)).set("sleva", std::move(sleva));
  return a;
}

class AkceNaDilyTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    searches = std::make_shared<Searches>();
    classes->add("slevy_grupe", fw::kLibQorTools,
                 [s = searches] { return db::ObjectPtr(std::make_shared<ScriptedSearcher>(s)); });
    variant("SB", {{"tzk_tzk", 9}});
    variant("SZ", {{"tzk_tzk", 2}});
    variant("SX", {{"zakaz_slev", 1}});
    header("SP000001");
    header("SB000001", {{"tzk_tzk", 9}});
    header("SZ000001", {{"tzk_tzk", 2}});
    header("SX000001");
  }
  int get(akce_na_dily& a, const char* czak, Value sjkpov = Value("XC0615301")) {
    return a._get(sjkpov, Value(63), Value(czak), Value(Date::ymd(2026, 3, 10)), Value(Money::fromDouble(120)),
                  Value(10.0));
  }
  std::shared_ptr<Searches> searches;
};

TEST_F(AkceNaDilyTest, APromotionPriceOrPercentAgainstThePriceAndDiscountOtherwiseUsed) {
  struct Case {
    const char* name;
    const char* czak;
    Value cena, sleva;
    int result;
    double yCena, nSleva;
  };
  const Case cases[] = {
      {"a price below 120 less 10 %", "SP000001", Value(Money::fromDouble(100)), Value(0.0), 2, 100, 0},
      {"a price above it keeps the current ones", "SP000001", Value(Money::fromDouble(110)), Value(0.0), 2, 120, 10},
      {"a price equal to it keeps the current ones", "SP000001", Value(108.0), Value(0.0), 2, 120, 10},
      {"a price and a percent: the price rule alone", "SB000001", Value(Money::fromDouble(100)), Value(50.0), 2, 100, 0},
      {"a price on a variant that bans discounts", "SX000001", Value(Money::fromDouble(100)), Value(0.0), 2, 100, 0},
      {"a percent below the current discount", "SP000001", Value(0.0), Value(5.0), 3, 0, 10},
      {"a percent above it", "SB000001", Value(0.0), Value(12), 3, 0, 12},
      {"a percent on a variant that bans discounts", "SX000001", Value(0.0), Value(12.0), 1, 0, 0},
      {"neither", "SP000001", Value(0), Value(0.0), 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    searches->answer = [&] { return promotion(c.cena, c.sleva); };
    akce_na_dily a;
    EXPECT_EQ(get(a, c.czak), c.result) << a.cErrorMessage;
    EXPECT_EQ(a.yCena, Money::fromDouble(c.yCena));
    EXPECT_EQ(a.nSleva, c.nSleva);
    EXPECT_EQ(a.cErrorMessage, "");
  }
  EXPECT_EQ(searches->asked.back(), "XC0615301/63");
}

TEST_F(AkceNaDilyTest, NoPromotionForAnOrderTypeOtherThanServiceOrSales) {
  searches->answer = [] { return promotion(Value(Money::fromDouble(1)), Value(0.0)); };
  akce_na_dily a;
  EXPECT_EQ(get(a, "SZ000001"), 1);
  EXPECT_TRUE(searches->asked.empty());
  searches->answer = nullptr;
  EXPECT_EQ(get(a, "SP000001"), 1);  // no promotion runs
  EXPECT_EQ(searches->asked.size(), 1u);
}

TEST_F(AkceNaDilyTest, RefusedArgumentsAndInvalidAnswersGiveMinusTwo) {
  header("QQ000001");
  const std::string invalid = "Třída slevy_grupe vrátila neplatnou hodnotu - ";
  struct Case {
    const char* name;
    Value sjkpov, brand, czak;
    std::function<db::BagPtr()> answer;
    std::string message;
    bool asked;
  };
  const Case cases[] = {
      {"an empty catalogue number", Value("  "), Value(63), Value("SP000001"), nullptr,
       "Nesprávně předaný parametr cSjkpov - hodnota není znaková anebo je prázdná", false},
      {"a brand that is no number", Value("XC0"), Value("63"), Value("SP000001"), nullptr,
       "Nesprávně předaný parametr iZnackaID - očekává se numerická hodnota", false},
      {"no job-order number", Value("XC0"), Value(63), Value(), nullptr,
       "Nesprávně předaný parametr cCzak - hodnota není znaková anebo je prázdná", false},
      {"a job order that is not there", Value("XC0"), Value(63), Value("SP000099"), nullptr,
       "Zakázka s předaným číslem neexistuje", false},
      {"a variant that is not there", Value("XC0"), Value(63), Value("QQ000001"), nullptr,
       "Varianta předané zakázky nenalezena. Nelze ověřit případný zákaz poskytování slev.", false},
      {"no _akce", Value("XC0"), Value(63), Value("SP000001"), [] { return db::BagPtr(); },
       invalid + "vlastnost _akce není objekt", true},
      {"a price of text", Value("XC0"), Value(63), Value("SP000001"), [] { return promotion(Value("100"), Value(0.0)); },
       invalid + "vlastnost _akce.cena nemá numerickou ani měnovou hodnotu", true},
      {"a percent of money", Value("XC0"), Value(63), Value("SP000001"),
       [] { return promotion(Value(0.0), Value(Money::fromDouble(5))); },
       invalid + "vlastnost _akce.sleva nemá numerickou hodnotu", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    searches->asked.clear();
    searches->answer = c.answer;
    akce_na_dily a;
    EXPECT_EQ(a._get(c.sjkpov, c.brand, c.czak, Value(), Value(Money::fromDouble(120)), Value(10.0)), -2);
    EXPECT_EQ(a.cErrorMessage, c.message);
    EXPECT_EQ(!searches->asked.empty(), c.asked);
  }
}

TEST_F(AkceNaDilyTest, AFailedInitialisationStandsForEveryCall) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    int result;
    std::string message;
  };
  const Case cases[] = {
      {"goLn", [&] { h.goLn.reset(); }, -2, "Není zaveden objekt jazykových knihoven (goLn)"},
      {"goVC", [&] { h.goVC.reset(); }, -2, "Není zaveden objekt VornCommu (goVc)"},
      {"goEr", [&] { h.goEr.reset(); }, -2, "Není zaveden objekt pro správu chybových stavů (goEr)"},
      {"the searcher", [&] { classes->setMissing(fw::kLibQorTools); }, -2,
       "Nepodařilo se vytvořit objekt pro prohledávání souboru akcí na díly (slevy_grupe)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::Host saved = h;
    c.spoil();
    akce_na_dily a;
    EXPECT_FALSE(a.lInitialized);
    EXPECT_EQ(get(a, "SP000001"), c.result);
    EXPECT_EQ(a.cErrorMessage, c.message);
    h = saved;
    classes->setMissing(fw::kLibQorTools, false);
  }
}

class AkceWithoutTableTest : public AkceNaDilyTest {
 protected:
  std::vector<std::string> missingTables() const override { return {host::schema::kSklAkce}; }
};

TEST_F(AkceWithoutTableTest, TablesThatCannotBeOpenedFailEveryCallWithMinusOne) {
  akce_na_dily a;
  EXPECT_FALSE(a.lInitialized);
  EXPECT_EQ(a.iResult, 0);
  EXPECT_EQ(get(a, "SP000001"), -1);
  EXPECT_EQ(a.cErrorMessage.rfind(t("KRS30419") + ": ", 0), 0u) << a.cErrorMessage;
}

TEST_F(AkceNaDilyTest, TheCallersHeaderStandsWhereItStoodAfterEveryCall) {
  searches->answer = [] { return promotion(Value(Money::fromDouble(100)), Value(0.0)); };
  auto& aozak = ds().use(host::schema::kAozak, "aozak");
  aozak.setOrder("CZAK");
  ASSERT_TRUE(aozak.seek(Value("SB000001")));
  const auto before = aozak.get("aozak_id").integer();
  akce_na_dily a;
  for (const char* czak : {"SP000001", "SP000099", "SB000001"}) {
    SCOPED_TRACE(czak);
    get(a, czak);
    EXPECT_EQ(aozak.get("aozak_id").integer(), before);
  }
  // A header with unsaved changes in a row buffer is not stored by the question.
  aozak.setBuffering(db::buffering::kRowOptimistic);
  aozak.replace("asleva", Value(33.0));
  EXPECT_EQ(get(a, "SP000001"), 2);
  EXPECT_TRUE(aozak.hasPending());
  EXPECT_EQ(aozak.get("aozak_id").integer(), before);
  EXPECT_EQ(storedValue(host::schema::kAozak, "czak", Value("SB000001"), "asleva").number(), 0);
  aozak.tableRevert();
}

TEST_F(AkceNaDilyTest, TheSearcherOfTheFrameworkReadsThePromotionsThatRunToday) {
  fw::registerPromotionSearcher(*classes);
  today(2026, 3, 10);
  const Date from = Date::ymd(2026, 3, 1), to = Date::ymd(2026, 3, 31);
  insert(host::schema::kSklAkce, {{"sjkpov", "XC0615301"}, {"znac_id", 20}, {"cena", Money::fromDouble(50)}});
  insert(host::schema::kSklAkce, {{"sjkpov", "XC0615301"}, {"znac_id", 63}, {"akce_do", Date::ymd(2026, 3, 9)},
                                  {"cena", Money::fromDouble(60)}});
  insert(host::schema::kSklAkce, {{"sjkpov", "XC0615301"}, {"znac_id", 999999}, {"akce_od", from}, {"akce_do", to},
                                  {"cena", Money::fromDouble(0)}, {"sleva", 15.0}});
  insert(host::schema::kSklAkce, {{"sjkpov", "XC06153"}, {"znac_id", 63}, {"cena", Money::fromDouble(1)}});
  akce_na_dily a;
  EXPECT_EQ(get(a, "SP000001"), 3);  // the row of every brand that runs today
  EXPECT_EQ(a.nSleva, 15);
  EXPECT_EQ(get(a, "SP000001", Value("XC06153")), 2);
  EXPECT_EQ(a.yCena, Money::fromDouble(1));
  EXPECT_EQ(get(a, "SP000001", Value("XC061")), 1);  // no row of a shorter number
  today(2026, 4, 1);
  EXPECT_EQ(get(a, "SP000001"), 1);
}

}  // namespace
