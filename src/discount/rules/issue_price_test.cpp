#include <functional>

#include "discount/engine/engine_fixture.h"

using namespace discount;
using namespace discount::testing;
using db::Money;
using db::Value;

namespace {

class IssuePriceTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    warehouse(5);
    stockItem(501, 5, "XC0615301", {{"scena", m(100)}, {"sgcena", m(90)}, {"socena", m(150)}, {"sprocena", m(140)}});
  }
  static Money m(double v) { return Money::fromDouble(v); }
};

TEST_F(IssuePriceTest, ThePriceFollowsTheVariantsPriceKindElseTheOrderType) {
  struct Case {
    const char* var;
    int kind, orderType, flags;
    double price;
  };
  const Case cases[] = {
      {"K1", 1, 1, 0, 100}, {"K2", 2, 1, 0, 90},  {"K3", 3, 9, 0, 140}, {"K4", 4, 1, 0, 150},
      {"T1", 0, 1, 0, 140}, {"T2", 0, 2, 0, 90},  {"T9", 0, 9, 0, 150}, {"T3", 0, 3, 0, 100},
      // A price kind the table has no line for chooses by the order type.
      {"K5", 5, 9, 0, 150},
      // Flags bit 0: the stock price whatever the variant says.
      {"F3", 3, 1, 1, 100},
      // Bit 1 alone changes no price.
      {"F2", 2, 1, 2, 90},
  };
  auto e = engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.var);
    variant(c.var, {{"vzk_d_ceny", c.kind}, {"tzk_tzk", c.orderType}});
    for (const Value& part : {Value(501), Value("XC0615301")}) {
      EXPECT_EQ(e->_mat_zjistit_cenu(Value(c.var), Value(5), part, {}, Value(c.flags)), m(c.price));
      EXPECT_EQ(e->iResult, 1);
      EXPECT_EQ(e->cErrorMessage, "");
      EXPECT_EQ(e->ySkladovaCena, m(100));
      EXPECT_EQ(e->varianta_ovzk(), c.var);
    }
  }
}

TEST_F(IssuePriceTest, PriceKind6IsAFormulaOverTheRecordAndAFormulaThatFailsCountsAsAbsent) {
  warehouse(7);
  priceListItem("cen_070", "2H0698151", {{"scena", m(200)}, {"sgcena", m(190)}, {"socena", m(400)}, {"sprocena", m(380)}});
  priceListRegister("CEN_070", 1.1, 0);
  struct Case {
    const char* formula;
    int orderType;
    double price;       // of the stock item (scena 100, sgcena 90, socena 150, sprocena 140)
    double listPrice;   // of the price-list item, its selling price times 1.1
  };
  const Case cases[] = {
      {"goSklPol.scena * 1.25", 1, 125, 250},
      {"scena * 1.25", 1, 125, 250},
      {"  GOSKLPOL.Scena*1.25  ", 1, 125, 250},
      {"-(goSklPol.socena - scena) / 2 + socena", 1, 125, 320},
      {"socena", 1, 150, 440},
      {"", 2, 90, 190},                         // no formula: by the order type
      {"scena *", 1, 140, 380},                 // does not read
      {"cena * 2", 2, 90, 190},                 // no such field
      {"scena / (sgcena - sgcena)", 9, 150, 440},  // division by zero
      {"ROUND(scena, 0)", 1, 140, 380},         // no functions
      {"sklad.scena", 1, 140, 380},             // another record
      {"sjkpov * 2", 1, 140, 380},              // a field that holds no number
      {"scena; socena", 1, 140, 380},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    const std::string code = std::string(1, static_cast<char>('A' + n++)) + "6";
    variant(code, {{"vzk_d_ceny", 6}, {"vzk_def_ce", c.formula}, {"tzk_tzk", c.orderType}});
    auto e = engine();
    EXPECT_EQ(e->_mat_zjistit_cenu(Value(code), Value(5), Value(501)), m(c.price));
    EXPECT_EQ(e->iResult, 1);
    EXPECT_EQ(e->cErrorMessage, "");
    EXPECT_EQ(e->_mat_zjistit_cenu(Value(code), Value(7), Value("2H0698151")), m(c.listPrice));
  }
}

TEST_F(IssuePriceTest, AnInvalidVariantOrAPartNotFoundAnswersMinusOne) {
  struct Case {
    const char* name;
    Value var, warehouse, part;
    int result;
    std::string message;
  };
  const Case cases[] = {
      {"variant of one character", Value("S"), Value(5), Value(501), -2, t("KRS30652", "KRS30696")},
      {"variant not text", Value(12), Value(5), Value(501), -2, t("KRS30652", "KRS30696")},
      {"variant not in the code list", Value("XX"), Value(5), Value(501), -4, t("KRS30689")},
      {"no such stock item", Value("SP"), Value(5), Value(777), -4, t("KRS30687") + " Poloz_id: 777"},
      {"a catalogue number nowhere", Value("SP"), Value(5), Value("9Z9"), -4,
       t("KRS30688") + " Sjkpov: " + db::padRight("9Z9", 25)},
      {"a part of no kind", Value("SP"), Value(5), Value(true), -4, ""},
      {"a catalogue number without a warehouse id", Value("SP"), Value("5"), Value("XC0615301"), -4, ""},
  };
  warehouse(6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = engine();
    EXPECT_EQ(e->_mat_zjistit_cenu(c.var, c.warehouse, c.part), m(-1));
    EXPECT_EQ(e->iResult, c.result);
    EXPECT_EQ(e->cErrorMessage, c.message);
    EXPECT_EQ(e->ySkladovaCena, m(-1));
  }
}

TEST_F(IssuePriceTest, APartTheWarehouseDoesNotStockIsPricedFromItsPriceListTimesTheMultipliers) {
  variant("SB", {{"tzk_tzk", 9}});  // sales: the selling price
  warehouse(7);
  priceListItem("cen_070", "2H0698151", {{"scena", m(200)}, {"socena", m(400)}, {"sprocena", m(380)},
                                         {"srabsk", "R4"}, {"smarkkod", "MK1"}});
  priceListRegister("CEN_070", 1.1, 0);
  stockItem(901, 9, "2H0698151", {{"scena", m(1)}, {"sprocena", m(1)}, {"socena", m(1)}});  // another warehouse comes after the list

  auto e = engine();
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SB"), Value(7), Value("2H0698151")), m(440));
  EXPECT_EQ(e->ySkladovaCena, m(200));
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(7), Value("2H0698151")), m(380));  // nas_ser 0 counts as 1
  // A register row of another list leaves both multipliers 1.
  priceListItem("cen_080", "2H0698151", {{"socena", m(400)}});
  warehouse(8);
  priceListRegister("CEN_0800", 2, 2);
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SB"), Value(8), Value("2H0698151")), m(400));
}

TEST_F(IssuePriceTest, AWarehouseOfSeveralSuppliersTakesTheListOfTheSuppliersRow) {
  warehouse(3, {{"ob_dod", 2}, {"def_cen", "ignored"}});
  insert(host::schema::kSkdoda, {{"sklad_id", 3}, {"d_id", 3}, {"def_cen", "dod_tri"}});
  insert(host::schema::kSkdoda, {{"sklad_id", 3}, {"d_id", 7}, {"def_cen", "dod_sedm"}});
  priceListItem("dod_tri", "5Q0407151", {{"scena", m(30)}, {"sprocena", m(33)}});
  priceListItem("dod_sedm", "5Q0407151", {{"scena", m(70)}, {"sprocena", m(77)}});
  auto e = engine();
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(3), Value("5Q0407151"), Value(7)), m(77));
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(3), Value("5Q0407151")), m(33));
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(3), Value("5Q0407151"), Value("7")), m(33));
  // A warehouse of one supplier names its own list.
  warehouse(4, {{"def_cen", "dod_sedm"}});
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(4), Value("5Q0407151")), m(77));
}

TEST_F(IssuePriceTest, WhenNoListCanBeChosenTheRuleGoesOnWithAnyWarehouseAndKeepsTheReason) {
  stockItem(902, 9, "8W0121251", {{"scena", m(10)}, {"sprocena", m(12)}});
  struct Case {
    const char* name;
    std::int64_t warehouseId;
    Row fields;
    bool listed;  // the warehouse is in sklady
    std::string message;
  };
  const std::string invalid = " nemá platný název souboru ceníku (jen písmena, číslice, '_' a '-'); ceník nebyl otevřen";
  const Case cases[] = {
      {"a warehouse that sklady lacks", 11, {}, false, t("KRS30690") + " (" + t("KRS30691") + " 11)"},
      {"a folder in the list's name", 12, {{"def_cen", "..\\cen_120"}}, true,
       "Ceník \"..\\cen_120\" skladu 12" + invalid},
      {"a slash in the list's name", 13, {{"def_cen", "ceniky/x"}}, true, "Ceník \"ceniky/x\" skladu 13" + invalid},
      {"a drive in the list's name", 14, {{"def_cen", "C:cen"}}, true, "Ceník \"C:cen\" skladu 14" + invalid},
      {"a blank inside the list's name", 15, {{"def_cen", "cen 15"}}, true, "Ceník \"cen 15\" skladu 15" + invalid},
      {"the register's name", 17, {{"def_cen", "CENIK_X"}}, true, "Ceník \"CENIK_X\" skladu 17" + invalid},
      {"a warehouse id of three digits", 120, {}, true,
       "Sklad 120 nemá výchozí ceník: výchozí název ceníku má místo jen pro dvoumístné číslo skladu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.listed) warehouse(c.warehouseId, c.fields);
    const auto aliases = ds().aliases();
    auto e = engine();
    EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(c.warehouseId), Value("8W0121251")), m(12));
    EXPECT_EQ(e->iResult, 1);
    EXPECT_EQ(e->cErrorMessage, c.message);
    EXPECT_EQ(ds().aliases(), aliases);  // nothing was opened
    // Found nowhere at all, the part's own message replaces the reason.
    EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(c.warehouseId), Value("0X0")), m(-1));
    EXPECT_EQ(e->cErrorMessage, t("KRS30688") + " Sjkpov: " + db::padRight("0X0", 25));
  }
  // A list file that is not there: its path and the engine's error.
  warehouse(16, {{"def_cen", "nikde"}});
  auto e = engine();
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(16), Value("8W0121251")), m(12));
  EXPECT_EQ(e->cErrorMessage.rfind(t("KRS30419") + ": ", 0), 0u) << e->cErrorMessage;
  EXPECT_NE(e->cErrorMessage.find("servis\\ceniky\\nikde.dbf\r\n("), std::string::npos) << e->cErrorMessage;
}

TEST_F(IssuePriceTest, TheTablesStayOpenForTheNextCallOnlyWithFlagBit1AndThePriceListStaysOpenAlways) {
  warehouse(7);
  priceListItem("cen_070", "2H0698151", {{"sprocena", m(380)}});
  auto e = engine();
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(7), Value("2H0698151"), {}, Value(2)), m(380));
  auto kept = e->oDataMatCena;
  ASSERT_TRUE(kept);
  for (const char* alias : {"skdoda", "sklad", "sklady", "vzk", "cenik_x", "cen_070"}) EXPECT_TRUE(ds().used(alias)) << alias;
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(5), Value(501), {}, Value(2)), m(140));
  EXPECT_EQ(e->oDataMatCena, kept);  // not opened again
  // A call without bit 1 releases them; the price list, opened for the data session, stays.
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(5), Value(501)), m(140));
  EXPECT_FALSE(e->oDataMatCena);
  for (const char* alias : {"skdoda", "sklad", "sklady", "vzk", "cenik_x"}) EXPECT_FALSE(ds().used(alias)) << alias;
  EXPECT_TRUE(ds().used("cen_070"));

  // Opened by a call that releases its tables, the list stays too.
  ds().close("cen_070");
  auto fresh = engine();
  EXPECT_EQ(fresh->_mat_zjistit_cenu(Value("SP"), Value(7), Value("2H0698151")), m(380));
  EXPECT_TRUE(ds().used("cen_070"));
  fresh.reset();
  EXPECT_TRUE(ds().used("cen_070"));
}

}  // namespace

namespace {

class WithoutRegisterTest : public EngineFixture {
 protected:
  std::vector<std::string> missingTables() const override { return {host::schema::kCenikX}; }
};

TEST_F(WithoutRegisterTest, ASingleQuestionWhoseTablesCannotBeOpenedFailsWithTheirMessage) {
  header("SP000001");
  auto e = engine();
  EXPECT_EQ(e->_mat_zjistit_cenu(Value("SP"), Value(5), Value(501)), Money::fromDouble(-1));
  EXPECT_EQ(e->iResult, -4);
  EXPECT_EQ(e->cErrorMessage.rfind(t("KRS30419") + ": ", 0), 0u) << e->cErrorMessage;
  EXPECT_EQ(e->_mat_zjistit_slevu(Value("SP000001"), Value(5))->s_mater, -1);
  EXPECT_EQ(e->iResult, -1);
  EXPECT_EQ(e->cErrorMessage.rfind(t("KRS30419") + ": ", 0), 0u) << e->cErrorMessage;
  EXPECT_EQ(e->_poz_zjistit_slevu(Value("SP000001"), Value(1))->s_prace, -1);
  EXPECT_EQ(e->iResult, -1);
  EXPECT_EQ(e->cErrorMessage.rfind(t("KRS30419") + ": ", 0), 0u) << e->cErrorMessage;
  EXPECT_FALSE(e->oDataMatCena || e->oDataMatSleva || e->oData);
}

}  // namespace
