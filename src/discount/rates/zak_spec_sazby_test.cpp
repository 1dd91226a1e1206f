#include "discount/rates/zak_spec_sazby.h"

#include <map>
#include <optional>

#include "discount/rates/rates_fixture.h"
#include "host/framework/framework_services.h"
#include "host/session/error_handler.h"
#include "host/ui/labour_positions.h"

using namespace discount;
using namespace discount::testing;
namespace ui = host::ui;
using db::Value;

namespace {

using Rates = std::map<std::int64_t, double>;

class ZakSpecSazbyTest : public RatesFixture {
 protected:
  void SetUp() override {
    RatesFixture::SetUp();
    host::framework::registerDravikContainer(*classes);
    category(1, "Mechanika");
    category(2, "Elektro");
    category(8, "Diagnostika");
    customer(1001);
  }
  // cSazby as the host builds it: categories 1 and 2.
  void rateTable() {
    auto& wa = ds().createCursor(host::schema::kSazby, host::schema::sazbyLayout());
    for (auto [profese, rate] : {std::pair{1, 600.0}, std::pair{2, 700.0}}) {
      auto row = wa.blankBag();
      row->set("profese", profese).set("druh", "Kategorie").set("bhodm", 250.0).set("bhodc", rate);
      wa.append(*row);
    }
  }
  std::shared_ptr<zak_spec_sazby> fixedRates() { return std::make_shared<zak_spec_sazby>(); }
};

TEST_F(ZakSpecSazbyTest, TheContractsFixedRatesAreLaidOverTheRateTable) {
  struct Case {
    const char* name;
    std::vector<std::tuple<std::int64_t, int, double, double>> rows;  // category, kind, rate, percent
    Rates rates;
    std::optional<double> addedWage;  // the wage rate of the rows added
  };
  const Case cases[] = {
      {"no applied discount", {}, {{1, 600}, {2, 700}}, std::nullopt},
      {"a percent and a rate of 850 for every category", {{-1, 2, 0, 10}, {-1, 1, 850, 0}},
       {{1, 850}, {2, 850}, {8, 850}}, 300},
      {"only a percent for every category", {{-1, 2, 0, 10}}, {{1, 600}, {2, 700}, {8, 0}}, 300},
      {"990 for category 8 that the table lacks, 640 for category 1", {{8, 1, 990, 0}, {1, 1, 640, 0}, {2, 2, 0, 5}},
       {{1, 640}, {2, 700}, {8, 990}}, 300},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string czak = "SP0000" + std::to_string(10 + n++);
    header(czak, {{"z_id", 1001}});
    if (!c.rows.empty()) {
      auto id = applied(czak);
      for (const auto& [cat, kind, rate, percent] : c.rows) appliedLabour(id, cat, kind, rate, percent);
    }
    rateTable();
    auto s = fixedRates();
    EXPECT_TRUE(s->_zak_uprav_sazby(Value(czak))) << s->cErrorMessage;
    EXPECT_EQ(priceRates(), c.rates);
    for (const auto& row : sazby()) {
      const bool added = row->get("profese").integer() == 8;
      EXPECT_EQ(row->get("bhodm").number(), added ? *c.addedWage : 250);
      if (added) {
        EXPECT_EQ(db::trimRight(row->get("druh").text()), "Diagnostika");
        EXPECT_EQ(row->get("sp_proc").number(), 0);
        EXPECT_EQ(row->get("flags").integer(), 0);
      }
    }
  }
}

TEST_F(ZakSpecSazbyTest, NoChangeWithoutAJobOrderNumberOrARateTable) {
  header("SP000001", {{"z_id", 1001}});
  appliedLabour(applied("SP000001"), -1, 1, 850);
  auto s = fixedRates();
  EXPECT_FALSE(s->_zak_uprav_sazby(Value("SP000001")));  // no cSazby yet
  EXPECT_EQ(s->cErrorMessage, "");
  rateTable();
  EXPECT_FALSE(s->_zak_uprav_sazby(Value("SP")));
  EXPECT_FALSE(s->_zak_uprav_sazby(Value(1)));
  EXPECT_EQ(priceRates(), (Rates{{1, 600}, {2, 700}}));
  // cSazby came after the object's tables: the release leaves it all the same.
  EXPECT_TRUE(s->_zak_uprav_sazby(Value("SP000001")));
  s.reset();
  ASSERT_TRUE(ds().used("cSazby"));
  EXPECT_EQ(priceRates(), (Rates{{1, 850}, {2, 850}, {8, 850}}));
  for (const char* alias : {"tf_prace", "ts_smlouvy", "ts_slevp", "zakazky"}) EXPECT_FALSE(ds().used(alias)) << alias;
}

class MissingCategoriesTest : public ZakSpecSazbyTest {
 protected:
  std::vector<std::string> missingTables() const override { return {host::schema::kTfPrace}; }
  void SetUp() override {
    RatesFixture::SetUp();
    customer(1001);
  }
};

TEST_F(MissingCategoriesTest, TablesThatCannotBeOpenedAnswerFalseWithTheirMessage) {
  rateTable();
  auto s = fixedRates();
  EXPECT_FALSE(s->_zak_uprav_sazby(Value("SP000001")));
  EXPECT_EQ(s->cErrorMessage.rfind(t("KRS30419") + ": ", 0), 0u) << s->cErrorMessage;
}

// ---- the diagnostic system's container in the labour-position form -------------

class DravikTest : public ZakSpecSazbyTest {
 protected:
  // The labour-position form of a job order of a brand, shown.
  std::unique_ptr<ui::FrmPoziceVykaz> form(int mode, std::int64_t brand, std::optional<std::int64_t> vehicleBrand) {
    auto zak = db::Bag::make();
    zak->set("czak", "SP000001").set("zak_znacka_id", brand);
    if (vehicleBrand) {
      auto v = db::Bag::make();
      v->set("v_znac_id", *vehicleBrand);
      zak->set("oVozidla", Value(v));
    }
    auto f = std::make_unique<ui::FrmPoziceVykaz>(zak, mode);
    f->setDataSession(&ds());
    ui->show(*f);
    return f;
  }
  static ui::Container* container(ui::FrmPoziceVykaz& f) {
    return f.cntTlacitka.findAs<ui::Container>(ui::positions::kDravikClass);
  }
};

TEST_F(DravikTest, TheContainerTakesThePlaceOfTheButtonForTheBrandsTheSystemServes) {
  struct Case {
    const char* name;
    int mode;
    std::int64_t brand;
    std::optional<std::int64_t> vehicleBrand;
    bool added;
  };
  const Case cases[] = {
      {"a vehicle of brand 54 in mode 2", 2, 63, 54, true},
      {"brand 78 of the job order without a vehicle", 2, 78, std::nullopt, true},
      {"brand 1", 2, 1, std::nullopt, true},
      {"another mode", 1, 63, 54, false},
      {"a vehicle of brand 20 on a job order of brand 54", 2, 54, 20, false},
      {"brand 63", 2, 63, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = form(c.mode, c.brand, c.vehicleBrand);
    auto s = fixedRates();
    EXPECT_TRUE(s->lInitialized);
    EXPECT_EQ(s->cErrorMessage, "");
    auto* cnt = container(*f);
    ASSERT_EQ(cnt != nullptr, c.added);
    if (c.added) {
      EXPECT_TRUE(cnt->Visible);
      EXPECT_EQ(cnt->Left, f->cntPozicnik.Left);
      EXPECT_EQ(cnt->Top, 10);
      EXPECT_EQ(f->cmdOmrila.Top, -100);
      EXPECT_EQ(f->cmdZobrazit.Left, 116 + 30);  // the container shows its own button
    } else {
      EXPECT_EQ(f->cmdOmrila.Top, 10);
      EXPECT_EQ(f->cmdZobrazit.Left, 116);
    }
    f->release();
  }
}

TEST_F(DravikTest, ASecondObjectAddsNoSecondContainerAndTheLastFormCounts) {
  auto first = form(2, 63, std::nullopt);  // no container for it
  auto f = form(2, 54, std::nullopt);
  auto s = fixedRates();
  ASSERT_TRUE(container(*f));
  EXPECT_FALSE(container(*first));
  const auto controls = f->cntTlacitka.controlCount();
  auto again = fixedRates();
  EXPECT_EQ(f->cntTlacitka.controlCount(), controls);
  EXPECT_EQ(f->cmdZobrazit.Left, 146);
}

TEST_F(DravikTest, AContainerWithoutItsOwnButtonEndsWithItsImportButton) {
  host::framework::registerDravikContainer(*classes, false);
  auto f = form(2, 54, std::nullopt);
  auto s = fixedRates();
  auto* cnt = container(*f);
  ASSERT_TRUE(cnt);
  auto& import = cnt->get<ui::Control>(ui::positions::kDravikImport);
  EXPECT_EQ(cnt->Width, import.Left + import.Width);
  EXPECT_EQ(f->cmdZobrazit.Left, 116);
  EXPECT_EQ(f->cmdOmrila.Top, -100);
}

TEST_F(DravikTest, WithoutTheButtonOrTheBrandModuleNothingIsAdded) {
  auto f = form(2, 54, std::nullopt);
  f->cntTlacitka.remove(ui::positions::kOmrila);
  fixedRates();
  EXPECT_FALSE(container(*f));
  f->release();

  f = form(2, 54, std::nullopt);
  classes->setModuleMissing(brandModule(1));
  auto s = fixedRates();
  EXPECT_FALSE(container(*f));
  EXPECT_EQ(s->cErrorMessage, "");
}

TEST_F(DravikTest, AnErrorOfTheHookIsReportedAndTheObjectStillWorks) {
  classes->add(ui::positions::kDravikClass, ui::positions::kDravikLibrary, [] { return db::ObjectPtr(db::Bag::make()); });
  auto f = form(2, 54, std::nullopt);
  auto s = fixedRates();
  EXPECT_TRUE(s->lInitialized);
  EXPECT_EQ(s->cErrorMessage.rfind(t("WYR20009") + "\r\n\r\nKonflikt:", 0), 0u) << s->cErrorMessage;
  ASSERT_FALSE(h.goEr->entries().empty());
  EXPECT_EQ(h.goEr->entries().back().objectClass, "zak_spec_sazby");
  EXPECT_FALSE(container(*f));
  header("SP000001", {{"z_id", 1001}});
  rateTable();
  EXPECT_TRUE(s->_zak_uprav_sazby(Value("SP000001")));
}

}  // namespace
