#include "joborder/info/placeholders.h"

#include <string>

#include "host/db/db.h"
#include "host/schema/joborders.h"
#include "host/session/app_object.h"
#include "host/testing/host_fixture.h"
#include "joborder/info/classes.h"

using host::db::Bag;
using host::db::Date;
using host::db::Money;
using host::db::Value;
using joborder::zastupne_texty;

namespace {

class PlaceholdersTest : public host::testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    joborder::registerJobOrderInfoClasses(*h.classes);
  }

  // A job order in the header table, which the caller has open and stands on.
  void header(host::testing::Row fields) {
    insert(host::schema::kAozak, fields);
    auto& z = ds().used("aozak") ? ds().area("aozak") : ds().use(host::schema::kAozak);
    z.goBottom();
  }
  void standardHeader() {
    header({{"czak", "AB0001"},  // eight characters as stored: "AB0001  "
            {"aprecen", "250"},
            {"akalkul", Money::fromDouble(1234.5)},
            {"akoncena", Money::fromDouble(2000)},
            {"atypzp", "H"},
            {"atypz", "K"},
            {"adoklad", "FV2026/17"},
            {"adatspl", Date::ymd(2026, 4, 5)},
            {"aprevz", "Novák"},
            {"atypv", "Corvel Avant"},
            {"aspz", "1AB2345"},
            {"akaros", "VIN0000000000001"}});
  }

  static host::db::BagPtr jobOrder(Value brandId, std::string maker = "  Bryn Halde  ",
                                   std::string surname = "Dvořák  ", std::string name = "Jan  ") {
    auto o = Bag::make();
    o->set("v_znacka_id", brandId).set("v_vyrobce", maker).set("z_prijmeni", surname).set("z_jmeno1", name);
    return o;
  }

  // The text after _get, and the result.
  std::string replaced(std::string text, const Value& order = {}, int* result = nullptr) {
    int r = t()._get(text, order);
    if (result) *result = r;
    return text;
  }

  zastupne_texty& t() {
    if (!obj) obj = std::make_shared<zastupne_texty>();
    return *obj;
  }
  std::shared_ptr<zastupne_texty> obj;
};

}  // namespace

TEST_F(PlaceholdersTest, EachPlaceholderTakesItsValue) {
  standardHeader();
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Bez zástupných textů.", "Bez zástupných textů."},
      {"#CISLO_ZAKAZKY|", "AB0001  |"},
      {"#PREDBEZNA_CENA_ZAKAZKY", "250Kč"},
      {"#CENA_ZAKAZKY", "1 234,50 Kč"},
      {"#PREDBEZNA_FORMA_UHRADY / #FORMA_UHRADY", "hotově / platební kartou"},
      {"#CISLO_DOKLADU|", "FV2026/17|"},
      {"#DATUM_SPLATNOSTI", "05.04.2026"},
      {"#TECHNIK|#TYP_VOZU|#RZ_VOZU|#VIN_VOZU|", "Novák|Corvel Avant|1AB2345|VIN0000000000001|"},
      // Matched exactly and with case; every occurrence.
      {"#JMENO a #JMENO, ne #jmeno", "Jan a Jan, ne #jmeno"},
      {"#PRIJMENI#JMENO", "DvořákJan"},
      {"# #X #CENA_ZAKAZK #", "# #X #CENA_ZAKAZK #"},
      {"", ""},
  };
  auto order = Value(jobOrder(0));
  for (const auto& c : cases) {
    int result = 0;
    EXPECT_EQ(replaced(c.text, order, &result), c.expected) << c.text;
    EXPECT_EQ(result, 1) << c.text;
  }
  EXPECT_EQ(t().iResult, 1);
  EXPECT_EQ(t().cErrorMessage, "");
}

// A value that holds a placeholder's name stays as it is: the text is gone
// through once.
TEST_F(PlaceholdersTest, ValuesAreNotExpandedAgain) {
  header({{"czak", "AB0002"},
          {"aprevz", "#JMENO"},              // replaced after #TECHNIK in a step-by-step replacement
          {"atypv", "#CISLO_ZAKAZKY"},       // replaced before #TYP_VOZU: no difference either way
          {"adoklad", "#PRIJMENI"},
          {"aspz", "ENO"}});
  auto order = Value(jobOrder(0, "Corvel", "#TECHNIK", "#CISLO_DOKLADU"));
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Technik: #TECHNIK", "Technik: #JMENO"},
      {"#TYP_VOZU", "#CISLO_ZAKAZKY"},
      {"#CISLO_DOKLADU", "#PRIJMENI"},
      {"#PRIJMENI / #JMENO", "#TECHNIK / #CISLO_DOKLADU"},
      // A value that completes a name with the text around it does not make one.
      {"#JM#RZ_VOZU", "#JMENO"},
  };
  for (const auto& c : cases) EXPECT_EQ(replaced(c.text, order), c.expected) << c.text;
}

TEST_F(PlaceholdersTest, PreliminaryPriceHasTheSymbolOnlyWhenItIsANumberOtherThanZero) {
  struct Case {
    const char* aprecen;
    const char* expected;
  };
  const Case cases[] = {
      {"250", "250Kč"}, {"0", "0"}, {"", ""}, {"0,00", "0,00"}, {"dle dohody", "dle dohody"}, {"1500 s DPH", "1500 s DPHKč"},
  };
  for (const auto& c : cases) {
    header({{"czak", "AB0003"}, {"aprecen", c.aprecen}});
    EXPECT_EQ(replaced("[#PREDBEZNA_CENA_ZAKAZKY]"), std::string("[") + c.expected + "]") << c.aprecen;
  }
}

TEST_F(PlaceholdersTest, PriceIsTheCalculatedOneUntilTheJobOrderIsInvoiced) {
  header({{"czak", "AB0004"}, {"akalkul", Money::fromDouble(10500.256)}, {"akoncena", Money::fromDouble(99)}});
  EXPECT_EQ(replaced("#CENA_ZAKAZKY"), "10 500,26 Kč");
  header({{"czak", "AB0005"},
          {"adatfa", Date::ymd(2026, 3, 2)},
          {"akalkul", Money::fromDouble(10500)},
          {"akoncena", Money::fromDouble(12345678.9)}});
  EXPECT_EQ(replaced("#CENA_ZAKAZKY"), "12 345 678,90 Kč");
  // The symbol's side and the decimal point follow the session's settings.
  vc().formats().currencyLeft = true;
  vc().formats().currencySymbol = "€";
  vc().formats().point = '.';
  EXPECT_EQ(replaced("#CENA_ZAKAZKY"), "€ 12 345 678.90");
}

TEST_F(PlaceholdersTest, PaymentTypesInWords) {
  auto settings = Bag::make();
  settings->set("z_pojistov", 1).set("z_pojpisme", "P");
  h.goApp->setObecneNastaveni(settings);
  struct Case {
    const char* letter;
    const char* words;
  };
  const Case cases[] = {
      {"H", "hotově"},     {"F", "fakturou"},   {"D", "dobírkou"}, {"K", "platební kartou"},
      {"N", "bez úhrady"}, {"P", "fakturou"},   {"X", "nesjednána"}, {"", "nesjednána"},
  };
  for (const auto& c : cases) {
    header({{"czak", "AB0006"}, {"atypzp", c.letter}, {"atypz", c.letter}});
    EXPECT_EQ(replaced("#PREDBEZNA_FORMA_UHRADY|#FORMA_UHRADY"), std::string(c.words) + "|" + c.words) << c.letter;
  }
  // The insurer's letter counts only while the insurer switch is on.
  settings->set("z_pojistov", 0);
  header({{"czak", "AB0007"}, {"atypz", "P"}});
  EXPECT_EQ(replaced("#FORMA_UHRADY"), "nesjednána");
  // Without a letter of the insurer, a blank payment type stays unagreed.
  settings->set("z_pojistov", 1).set("z_pojpisme", " ");
  header({{"czak", "AB0008"}, {"atypz", ""}});
  EXPECT_EQ(replaced("#FORMA_UHRADY"), "nesjednána");
  EXPECT_EQ(t().cErrorMessage, "");
}

// An error while the words are sought is reported, and the text is still
// replaced with the words left empty.
TEST_F(PlaceholdersTest, AnErrorInThePaymentWordsLeavesThemUnagreed) {
  auto settings = Bag::make();
  settings->set("z_pojpisme", "P");  // no z_pojistov
  h.goApp->setObecneNastaveni(settings);
  header({{"czak", "AB0009"}, {"atypz", "Q"}, {"atypzp", "H"}});
  int result = 0;
  EXPECT_EQ(replaced("#PREDBEZNA_FORMA_UHRADY|#FORMA_UHRADY", {}, &result), "hotově|nesjednána");
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(t().cErrorMessage.starts_with("Došlo ke konfliktu:\r\n\r\n")) << t().cErrorMessage;
  EXPECT_NE(t().cErrorMessage.find("Z_POJISTOV"), std::string::npos) << t().cErrorMessage;
}

TEST_F(PlaceholdersTest, VehicleBrandAndCustomer) {
  standardHeader();
  auto& brands = ds().createCursor("znacky", host::db::Layout().I("znac_id").C("znac_nazev", 30));
  brands.appendValues({Value(20), Value("  Corvel  ")});
  brands.appendValues({Value(63), Value("Bryn Halde")});
  brands.appendValues({Value(20), Value("Corvel (druhý)")});
  struct Case {
    Value order;
    const char* expected;
  };
  const Case cases[] = {
      {Value(), "||"},                                     // no job-order object
      {Value("text"), "||"},                               // not an object: none
      {Value(jobOrder(20)), "Corvel|Dvořák|Jan"},          // the first row of the brand
      {Value(jobOrder(63)), "Bryn Halde|Dvořák|Jan"},
      {Value(jobOrder(999999)), "|Dvořák|Jan"},            // all brands
      {Value(jobOrder(0)), "Bryn Halde|Dvořák|Jan"},       // no brand id: the maker as entered
      {Value(jobOrder(Value("20"))), "Bryn Halde|Dvořák|Jan"},  // not a number: the same
      {Value(jobOrder(77)), "|Dvořák|Jan"},                // not in the list
  };
  for (const auto& c : cases) {
    // The caller's current work area and the list's record pointer stay as they were.
    ds().select("aozak");
    brands.go(2);
    EXPECT_EQ(replaced("#ZNACKA_VOZU|#PRIJMENI|#JMENO", c.order), c.expected) << c.order.toString();
    EXPECT_EQ(ds().currentAlias(), "AOZAK");
    EXPECT_EQ(brands.recno(), 2);
  }
  // At the end of the list before, at the end after.
  brands.goBottom();
  brands.skip();
  ASSERT_TRUE(brands.eof());
  EXPECT_EQ(replaced("#ZNACKA_VOZU", Value(jobOrder(63))), "Bryn Halde");
  EXPECT_TRUE(brands.eof());
  // Without the list open, a brand id gives no brand.
  ds().close("znacky");
  EXPECT_EQ(replaced("#ZNACKA_VOZU", Value(jobOrder(20))), "");
}

TEST_F(PlaceholdersTest, FailuresLeaveTheTextAsItWas) {
  const std::string original = "Zakázka #CISLO_ZAKAZKY pro #PRIJMENI";
  {
    // The header table is not open in the caller's data session.
    int result = 0;
    EXPECT_EQ(replaced(original, {}, &result), original);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(t().cErrorMessage.starts_with("Došlo ke konfliktu:\r\n\r\n")) << t().cErrorMessage;
    EXPECT_EQ(t().iResult, -1);
  }
  standardHeader();
  {
    // A job-order object without one of its members; the first message stays.
    obj.reset();
    auto order = jobOrder(20);
    order->remove("z_jmeno1");
    int result = 0;
    EXPECT_EQ(replaced("Bez textů", Value(order), &result), "Bez textů");
    EXPECT_EQ(result, -1);
    const std::string first = t().cErrorMessage;
    EXPECT_NE(first.find("Z_JMENO1"), std::string::npos) << first;
    // A later success does not clear the message, and does not keep the failure's result.
    EXPECT_EQ(replaced("#CISLO_ZAKAZKY", Value(jobOrder(20)), &result), "AB0001  ");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(t().cErrorMessage, first);
  }
  {
    // An object that is not a property bag has none of the members.
    obj.reset();
    int result = 0;
    EXPECT_EQ(replaced(original, Value(host::db::Collection::make()), &result), original);
    EXPECT_EQ(result, -1);
  }
  {
    // A host variable that holds no text.
    obj.reset();
    Value number(5);
    EXPECT_EQ(t()._get(number), -1);
    EXPECT_EQ(number, Value(5));
    Value memo = Value::memo("#CISLO_ZAKAZKY");
    EXPECT_EQ(t()._get(memo), 1);
    EXPECT_EQ(memo.type(), host::db::Type::Memo);
    EXPECT_EQ(memo.text(), "AB0001  ");
  }
}

TEST_F(PlaceholdersTest, MissingHostObjects) {
  standardHeader();
  struct Case {
    const char* missing;
    const char* message;
  };
  const Case cases[] = {
      {"goLn", "Není zaveden objekt jazykových knihoven (goLn)"},
      {"goVC", "Není zaveden objekt VornCommu (goVc)"},
      {"goEr", "Není zaveden objekt pro správu chybových stavů (goEr)"},
  };
  for (const auto& c : cases) {
    auto saved = h;
    if (std::string(c.missing) == "goLn") h.goLn.reset();
    if (std::string(c.missing) == "goVC") h.goVC.reset();
    if (std::string(c.missing) == "goEr") h.goEr.reset();
    zastupne_texty t;
    h = saved;
    EXPECT_FALSE(t.lInitialized) << c.missing;
    EXPECT_EQ(t.iResult, -2) << c.missing;
    std::string text = "#CISLO_ZAKAZKY";
    EXPECT_EQ(t._get(text), -2) << c.missing;
    EXPECT_EQ(text, "#CISLO_ZAKAZKY");
    EXPECT_EQ(t.cErrorMessage, c.message);
  }
}

// Another error at construction is recorded without a dialog and fails every call with -1.
TEST_F(PlaceholdersTest, AnErrorAtConstructionIsRecorded) {
  h.classes->setMissing("_com__krs_tools");
  zastupne_texty t;
  h.classes->setMissing("_com__krs_tools", false);
  EXPECT_FALSE(t.lInitialized);
  EXPECT_TRUE(t.cErrorMessage.starts_with("Konflikt:\r\nP: ")) << t.cErrorMessage;
  ASSERT_EQ(h.goEr->entries().size(), 1u);
  EXPECT_FALSE(h.goEr->entries()[0].shown);
  EXPECT_FALSE(h.goEr->lPreskocDialog);
  std::string text = "x";
  EXPECT_EQ(t._get(text), -1);
}

TEST_F(PlaceholdersTest, TheHostCreatesTheClassByName) {
  auto o = h.classes->create("ZASTUPNE_TEXTY", "..\\zak_000\\classlbs\\zak_000.vcx");
  auto t = std::dynamic_pointer_cast<zastupne_texty>(o);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->lInitialized);
  EXPECT_EQ(t->iResult, 0);
}
