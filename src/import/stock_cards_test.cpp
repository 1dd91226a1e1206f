// The stock cards of the brand warehouses by their update rules after a list.
#include <gtest/gtest.h>

#include "host/framework/error_writer.h"
#include "import/import_fixture.h"

namespace fs = std::filesystem;
using namespace importer;
using namespace importer::testing;

namespace {

class StockCards : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    list("cen_020");
  }

  // Runs an import of the records into the lists of the warehouses.
  int run(const std::vector<MasterLine>& records) {
    wait(masterText(records));
    import_063_krs job;
    return job._import();
  }
  std::vector<LogRow> cardRows() {
    std::vector<LogRow> out;
    for (const auto& r : log())
      if (r.text.find("skladových karet") != std::string::npos) out.push_back(r);
    return out;
  }
  static std::string okText(std::int64_t warehouse, const std::string& items) {
    return "OK - proběhla aktualizace skladových karet ve skladu " + std::to_string(warehouse) +
           ". Aktualizované položky:\r\n" + items;
  }
  static std::string failedText(std::int64_t warehouse) {
    return "Konflikt při aktualizaci skladových karet ve skladu " + std::to_string(warehouse) + ". \r\n";
  }
  static MasterLine priced(const std::string& part, std::int64_t cents, const std::string& minimumOrder = "1") {
    MasterLine l = record(part, cents);
    l.minimumOrder = minimumOrder;
    return l;
  }
};

}  // namespace

TEST_F(StockCards, RulesSetTheirFieldsFromTheItemOrTheCard) {
  warehouse(2, 63);
  warehouse(3, 63);  // no rules of its own
  rule(2, 3, "socena", "socena", "Prodejní cena");
  rule(2, 3, "SPROCENA", " = sprocena ", "Servisní cena");  // a price field in capitals is a price field
  rule(2, 3, "sgcena", "sklad.scena", "Záruční cena = skladová");
  rule(2, 3, " snazev ", "cenik.snazev", "Název");
  rule(2, 3, "skusy", "sklad.skusy + minobmn * 2", "Zásoba (zkouška výrazu)");
  rule(2, 2, "snazed", "snazev", "Vypnuté pravidlo");
  rule(3, 2, "socena", "socena", "Vypnuté pravidlo skladu 3");
  const auto own = [](double price) -> Fields {
    return {{"scena", money(50)}, {"socena", money(price)}, {"sprocena", money(price)}, {"sgcena", money(60)},
            {"skusy", 3.0}, {"snazev", "Vlastní název"}, {"snazed", "Vlastní"}};
  };
  card(201, 2, "P1", own(70));
  card(202, 2, "P2", own(80));
  card(203, 2, "NENI-V-CENIKU", own(90));
  card(204, 3, "P1", own(95));
  {
    auto& wa = ds().use(host::schema::kSklad, "_volna", {.select = false});
    wa.locate([&] { return wa["poloz_id"].integer() == 202; });
    wa.replace("volna_int", 1);  // prices of its own
    ds().close("_volna");
  }
  EXPECT_EQ(run({priced("P1", 11000), priced("P2", 22000, "4")}), 1);

  auto c = cards();
  const auto& p1 = c.at(201);
  EXPECT_EQ(p1->get("socena").money(), Money::fromDouble(110));
  EXPECT_EQ(p1->get("sprocena").money(), Money::fromDouble(110));
  EXPECT_EQ(p1->get("sgcena").money(), Money::fromDouble(50));
  EXPECT_EQ(text(p1, "snazev"), "Díl P1");
  EXPECT_EQ(number(p1, "skusy"), 5);
  EXPECT_EQ(text(p1, "snazed"), "Vlastní");
  EXPECT_EQ(p1->get("znac_id").integer(), 63);
  EXPECT_EQ(text(p1, "smarkkod"), "M01");
  // Prices of its own: only the rules whose field is no price, no matter how it is written.
  const auto& p2 = c.at(202);
  EXPECT_EQ(p2->get("socena").money(), Money::fromDouble(80));
  EXPECT_EQ(p2->get("sprocena").money(), Money::fromDouble(80));
  EXPECT_EQ(p2->get("sgcena").money(), Money::fromDouble(60));
  EXPECT_EQ(text(p2, "snazev"), "Díl P2");
  EXPECT_EQ(number(p2, "skusy"), 11);
  EXPECT_EQ(p2->get("znac_id").integer(), 63);
  // A card whose part the list does not hold keeps every field.
  const auto& gone = c.at(203);
  EXPECT_EQ(gone->get("znac_id").integer(), 0);
  EXPECT_EQ(gone->get("socena").money(), Money::fromDouble(90));
  EXPECT_EQ(text(gone, "smarkkod"), "");
  // A warehouse without applied rules: the brand and the marketing code only.
  const auto& brno = c.at(204);
  EXPECT_EQ(brno->get("znac_id").integer(), 63);
  EXPECT_EQ(text(brno, "smarkkod"), "M01");
  EXPECT_EQ(brno->get("socena").money(), Money::fromDouble(95));

  auto rows = cardRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].result, 1);
  EXPECT_EQ(rows[0].file, "");
  EXPECT_EQ(rows[0].text,
            okText(2, "Prodejní cena\nServisní cena\nZáruční cena = skladová\nNázev\nZásoba (zkouška výrazu)\n"));
  EXPECT_EQ(rows[1].text, okText(3, ""));
}

TEST_F(StockCards, TheMinimumMarginRaisesThePricesTheRulesSet) {
  warehouse(2, 63, "", true, 25);
  warehouse(3, 63, "", false, 25);  // switched off
  for (std::int64_t w : {2, 3}) rule(w, 3, "socena", "socena", "Prodejní cena");
  const Fields base = {{"scena", money(100)}, {"sprocena", money(90)}};
  card(301, 2, "M110", base);
  card(302, 2, "M130", base);
  card(303, 3, "M110", base);
  card(304, 2, "M120", base);
  {
    auto& wa = ds().use(host::schema::kSklad, "_volna", {.select = false});
    wa.locate([&] { return wa["poloz_id"].integer() == 304; });
    wa.replace({{"volna_int", 1}, {"socena", Value(Money::fromDouble(101))}});
    ds().close("_volna");
  }
  EXPECT_EQ(run({priced("M110", 11000), priced("M130", 13000), priced("M120", 12000)}), 1);
  auto c = cards();
  EXPECT_EQ(c.at(301)->get("socena").money(), Money::fromDouble(125));  // 10 % is below 25 %
  EXPECT_EQ(c.at(301)->get("sprocena").money(), Money::fromDouble(90));  // no rule sets it
  EXPECT_EQ(c.at(302)->get("socena").money(), Money::fromDouble(130));  // 30 % is enough
  EXPECT_EQ(c.at(303)->get("socena").money(), Money::fromDouble(110));  // margin off
  EXPECT_EQ(c.at(304)->get("socena").money(), Money::fromDouble(101));  // prices of its own
  for (const auto& r : cardRows()) EXPECT_EQ(r.result, 1);
}

TEST_F(StockCards, ACardWithoutPurchasePriceIsSkippedAndTheWarehouseGoesOn) {
  warehouse(2, 63, "", true, 25);
  rule(2, 3, "socena", "socena", "Prodejní cena");
  rule(2, 3, "sprocena", "sprocena", "Servisní cena");
  card(401, 2, "A-NULA", {{"socena", money(5)}, {"sprocena", money(6)}});
  card(402, 2, "B-STO", {{"scena", money(100)}});
  card(403, 2, "C-NULA", {{"socena", money(7)}});
  EXPECT_EQ(run({priced("A-NULA", 11000), priced("B-STO", 11000), priced("C-NULA", 11000)}), 1);
  auto c = cards();
  for (std::int64_t id : {401, 403}) {
    EXPECT_EQ(c.at(id)->get("znac_id").integer(), 63) << id;  // the brand and the code still
    EXPECT_EQ(text(c.at(id), "smarkkod"), "M01");
  }
  EXPECT_EQ(c.at(401)->get("socena").money(), Money::fromDouble(5));
  EXPECT_EQ(c.at(401)->get("sprocena").money(), Money::fromDouble(6));
  EXPECT_EQ(c.at(403)->get("socena").money(), Money::fromDouble(7));
  EXPECT_EQ(c.at(402)->get("socena").money(), Money::fromDouble(125));
  EXPECT_EQ(c.at(402)->get("sprocena").money(), Money::fromDouble(125));
  auto rows = cardRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result, 1);
  EXPECT_EQ(rows[0].text.rfind(okText(2, "Prodejní cena\nServisní cena\n") + "\r\n", 0), 0u) << rows[0].text;
  EXPECT_NE(rows[0].text.find("(2): A-NULA, C-NULA"), std::string::npos) << rows[0].text;
}

TEST_F(StockCards, RulesThatCannotBeUsedAreRefusedBeforeAnyCard) {
  const struct {
    const char* target;
    const char* source;
    const char* says;
  } cases[] = {
      {"socena", "ROUND(socena, 2)", "volá funkci \"ROUND\"; funkce nejsou povoleny"},
      {"neexistuje", "socena", "\"neexistuje\" není pole skladové karty"},
      {"socena", "snazev", "pole \"snazev\" (text) nelze zapsat do pole \"socena\" (číslo)"},
      {"snazev", "socena * 2", "výraz dává číslo a pole \"snazev\" je text"},
      {"socena", "sklady.min_rab", "pole \"sklady.min_rab\", které neexistuje"},
      {"socena", "snazev * 2", "pole \"snazev\" není číslo"},
      {"socena", "", "je prázdný"},
  };
  std::int64_t id = 10;
  for (const auto& c : cases) {
    warehouse(id, 63, "cen_020");
    rule(id, 3, "sgcena", "sgcena", "Záruční cena");  // a rule that is fine comes first
    rule(id, 3, c.target, c.source, "Chybné pravidlo");
    card(1000 + id, id, "P1", {{"socena", money(1)}});
    ++id;
  }
  EXPECT_EQ(run({priced("P1", 11000)}), 1);
  auto rows = cardRows();
  ASSERT_EQ(rows.size(), std::size(cases));
  auto c = cards();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].says);
    const std::int64_t w = 10 + static_cast<std::int64_t>(i);
    EXPECT_EQ(rows[i].result, 0);
    // Each warehouse's row says what is wrong with its own rule.
    EXPECT_EQ(rows[i].text.rfind(failedText(w) + "Pravidlo skladu " + std::to_string(w) + " \"Chybné pravidlo\"", 0),
              0u)
        << rows[i].text;
    EXPECT_NE(rows[i].text.find(cases[i].says), std::string::npos) << rows[i].text;
    EXPECT_EQ(c.at(1000 + w)->get("znac_id").integer(), 0);  // no card touched
    EXPECT_EQ(c.at(1000 + w)->get("socena").money(), Money::fromDouble(1));
  }
  // A refusal is no error of the program: nothing for the error log.
  auto errors = host::framework::com_zapis_error::logFile();
  ASSERT_TRUE(errors);
  EXPECT_EQ(readFile(*errors).find("Pravidlo"), std::string::npos);
}

TEST_F(StockCards, AWarehouseIsUpdatedOnceARunAndAFailedOneAfterEachList) {
  warehouse(2, 63);                // cen_020, first
  warehouse(3, 63, "cen_brno");    // second
  warehouse(4, 63, "cen_brno");
  rule(2, 3, "socena", "socena", "Prodejní cena");
  rule(4, 3, "socena", "chybi", "Chybné pravidlo");
  item("cen_brno", {{"sjkpov", "CV-X"}, {"znac_id", 20}, {"socena", money(77)}});
  card(501, 2, "P1", {{"socena", money(1)}});
  card(502, 2, "CV-X", {{"socena", money(2)}});  // only the second list holds it
  card(503, 4, "P1", {{"socena", money(3)}});
  EXPECT_EQ(run({priced("P1", 11000)}), 1);
  auto c = cards();
  EXPECT_EQ(c.at(501)->get("socena").money(), Money::fromDouble(110));
  EXPECT_EQ(c.at(502)->get("socena").money(), Money::fromDouble(2));  // warehouse 2 was done after the first list
  EXPECT_EQ(c.at(503)->get("socena").money(), Money::fromDouble(3));
  int okTwo = 0, okThree = 0, failedFour = 0;
  for (const auto& r : cardRows()) {
    okTwo += r.text.rfind(okText(2, ""), 0) == 0;
    okThree += r.text.rfind(okText(3, ""), 0) == 0;
    failedFour += r.text.rfind(failedText(4), 0) == 0;
  }
  EXPECT_EQ(okTwo, 1);
  EXPECT_EQ(okThree, 1);
  EXPECT_EQ(failedFour, 2);  // tried again after the second list
}

TEST_F(StockCards, AValueThatDoesNotFitRollsTheWarehouseBack) {
  warehouse(2, 63);
  rule(2, 3, "skusy", "minobmn * 1000000000", "Zásoba");
  card(601, 2, "A-VEJDE", {{"skusy", 1.0}});
  card(602, 2, "B-NEVEJDE", {{"skusy", 2.0}});
  EXPECT_EQ(run({priced("A-VEJDE", 100, "0"), priced("B-NEVEJDE", 100, "5")}), 1);
  auto c = cards();
  EXPECT_EQ(number(c.at(601), "skusy"), 1);  // written before the failure, and rolled back with it
  EXPECT_EQ(c.at(601)->get("znac_id").integer(), 0);
  EXPECT_EQ(number(c.at(602), "skusy"), 2);
  auto rows = cardRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result, 0);
  EXPECT_EQ(rows[0].text.rfind(failedText(2) + "Došlo ke konfliktu:\r\n\r\n", 0), 0u) << rows[0].text;
  EXPECT_NE(rows[0].text.find("SKUSY"), std::string::npos) << rows[0].text;
}
