// Supplier orders: the part's data from the stock card, the price lists in
// their lookup order or a blank record; the order row; the default order
// type; price-list names from the tables.
#include <gtest/gtest.h>

#include "joborder/items/reservations_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;
namespace r = joborder::reservation;

namespace {

class OrderTest : public ReservationFixture {
 protected:
  void SetUp() override {
    ReservationFixture::SetUp();
    // Warehouse 7 has several suppliers: lists A, the default, A again, B.
    insert(host::schema::kSklady, {{"sklad_id", 7}, {"znacka_id", 63}, {"ob_dod", 0}});
    for (const char* list : {"cenA", "", "cenA", "cenB"})
      insert(host::schema::kSkdoda, {{"sklad_id", 7}, {"def_cen", list}});
    priceList("cenA", {"CEN-AB"});
    priceList("cen_070", {});
    priceList("cenB", {"CEN-B", "CEN-AB"});
  }
  db::Value order(const std::string& part, const char* field) {
    return storedValue(host::schema::kSkobjed, "sjkpov", Value(db::padRight(part, 25)), field);
  }
  static std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += n + " ";
    return out;
  }
};

TEST_F(OrderTest, LookupOrderOfThePriceLists) {
  insert(host::schema::kSklady, {{"sklad_id", 8}, {"znacka_id", 63}, {"ob_dod", 1}, {"def_cen", "vlastni"}});
  insert(host::schema::kSklady, {{"sklad_id", 6}, {"znacka_id", 63}, {"ob_dod", 0}});
  insert(host::schema::kSklady, {{"sklad_id", 120}, {"znacka_id", 63}, {"ob_dod", 1}});
  insert(host::schema::kSklady, {{"sklad_id", 12}, {"znacka_id", 63}, {"ob_dod", 0}});
  insert(host::schema::kSkdoda, {{"sklad_id", 12}, {"def_cen", "..\\..\\system\\hesla"}});
  insert(host::schema::kSkdoda, {{"sklad_id", 12}, {"def_cen", "cenB"}});
  auto res = std::make_shared<rezervace_dilu>();
  ASSERT_TRUE(res->open_data());
  struct Case {
    std::int64_t warehouse;
    const char* lists;  // nullptr: a missing warehouse
  };
  const Case cases[] = {{7, "cenA cen_070 cenB "}, {4, "cen_040 "}, {8, "vlastni "}, {6, ""},
                        {120, ""},  // three digits: no default list
                        {12, "cenB "}, {55, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warehouse);
    auto lists = res->urci_relevantni_cenik(c.warehouse);
    if (!c.lists) {
      EXPECT_FALSE(lists);
      continue;
    }
    ASSERT_TRUE(lists);
    EXPECT_EQ(joined(*lists), c.lists);
  }
  // The name that could reach another folder is skipped with a clear text.
  EXPECT_NE(res->cErrorMessage.find("nemá platný název souboru ceníku"), std::string::npos) << res->cErrorMessage;
}

TEST_F(OrderTest, PartDataFromTheCardTheListsOrABlankRecord) {
  const std::string longName = "Sada těsnění hlavy válců s šrouby a podložkami, kompletní sada";
  auto res = std::make_shared<rezervace_dilu>();
  res->iTypRezObj = Value(r::kForJobOrder);
  res->cSpozn = "Poznámka";
  auto request = parts({bag({{"cSjkpov", Value("BRZ-200")}, {"nMnoz", Value(8.0)}, {"eSklad", Value("7,4")}}),
                        bag({{"cSjkpov", Value("CEN-B")}, {"nMnoz", Value(2.0)}, {"eSklad", Value(7)}}),
                        bag({{"cSjkpov", Value("CEN-AB")}, {"nMnoz", Value(1.0)}, {"eSklad", Value(7)},
                             {"iFlags", Value(r::kOrderShortfall | r::kSent)}}),
                        bag({{"cSjkpov", Value("NIKDE")}, {"nMnoz", Value(3.0)}, {"eSklad", Value(7)},
                             {"cNazev", Value(longName)}})});
  ASSERT_EQ(res->_write(Value("SP000001"), request, {}, {}, {}, Value(r::kOrderShortfall), {}, {}, Value("")), 1)
      << res->cErrorMessage;
  // The stock card of warehouse 4 is not the first warehouse's: the order is
  // written in 7 from its lists, which do not hold the part: a blank record.
  EXPECT_EQ(result(*res, 1)->get("nRezervovano").number(), 6);
  EXPECT_EQ(order("BRZ-200", "sklad_id").integer(), 7);
  EXPECT_EQ(order("BRZ-200", "skusy").number(), 2);
  EXPECT_EQ(order("BRZ-200", "poloz_id").integer(), 0);

  // Found in the third list of the lookup order.
  EXPECT_EQ(db::trimRight(order("CEN-B", "snazev").text()), "Ceníkový CEN-B");
  EXPECT_EQ(db::trimRight(order("CEN-B", "snazed").text()), "cenB");
  EXPECT_EQ(db::trimRight(order("CEN-B", "sjedno").text()), "SAD");
  EXPECT_EQ(order("CEN-B", "typdph").integer(), 2);
  EXPECT_EQ(order("CEN-B", "scena").money(), db::Money::parse("40").value());
  EXPECT_EQ(order("CEN-B", "sprocena").money(), db::Money::parse("60").value());  // service: sprocena
  EXPECT_EQ(db::trimRight(order("CEN-B", "czak").text()), "SP000001");
  EXPECT_EQ(order("CEN-B", "z_id").integer(), 1001);
  EXPECT_EQ(db::trimRight(order("CEN-B", "spozn").text()), "Poznámka");
  EXPECT_EQ(order("CEN-B", "vykryto").number(), 0);

  // The next part is searched in the first list first, though cenB is open.
  EXPECT_EQ(db::trimRight(order("CEN-AB", "snazed").text()), "cenA");
  EXPECT_EQ(order("CEN-AB", "flags").integer(), 32);

  // Found nowhere: the passed name split at the width of the first line.
  EXPECT_EQ(db::trimRight(order("NIKDE", "snazev").text()), std::string(db::charPrefix(longName, 40)));
  EXPECT_EQ(db::trimRight(order("NIKDE", "snazed").text()), db::fn::substr(longName, 41));
  EXPECT_EQ(order("NIKDE", "typdph").integer(), 1);
  EXPECT_EQ(order("NIKDE", "scena").money(), db::Money());
  EXPECT_EQ(order("NIKDE", "sprocena").money(), db::Money());
  EXPECT_EQ(db::trimRight(order("NIKDE", "sjedno").text()), "");
  EXPECT_EQ(result(*res, 4)->get("nObjednano").number(), 3);
  // A list searched in vain was closed.
  EXPECT_FALSE(res->oDataCenik);
  EXPECT_FALSE(ds().used("cenik"));
}

TEST_F(OrderTest, AListInWhichAPartWasFoundStaysOpen) {
  auto res = std::make_shared<rezervace_dilu>();
  res->iTypRezObj = Value(r::kForStock);
  ASSERT_EQ(res->_write({}, Value("CEN-B"), Value(1.0), {}, Value(7), Value(r::kOrderShortfall)), 1);
  EXPECT_TRUE(res->oDataCenik);
  EXPECT_TRUE(ds().used("cenik"));
  res.reset();
  EXPECT_FALSE(ds().used("cenik"));
}

// The newer edition keeps a list that found a part and reuses it for the
// next part, and with lZaviratDataCeniku off keeps a list searched in vain;
// the older one opens every list anew and always closes one searched in vain.
TEST_F(OrderTest, PriceListDataObjectOfTheTwoEditions) {
  priceList("cen_040", {"LIST-1", "LIST-2"});
  auto order = [&](ReservationService& r, auto&& write, const char* part) {
    r.iTypRezObj = Value(r::kForStock);
    ASSERT_EQ(write(parts({bag({{"cSjkpov", Value(part)}, {"nMnoz", Value(1.0)}, {"eSklad", Value(4)},
                                {"iFlags", Value(r::kOrderShortfall)}})})),
              1)
        << r.cErrorMessage;
  };
  auto newer = std::make_shared<rezervace_dilu>();
  newer->lZaviratDataCeniku = false;
  auto newerWrite = [&](const Value& p) { return newer->_write({}, p); };
  auto older = std::make_shared<zmena_dilu>();
  auto olderWrite = [&](const Value& p) { return older->_write({}, p); };

  order(*newer, newerWrite, "LIST-1");
  std::weak_ptr<host::framework::DataObject> first = newer->oDataCenik;
  ASSERT_FALSE(first.expired());
  order(*newer, newerWrite, "LIST-2");
  EXPECT_EQ(newer->oDataCenik, first.lock());
  order(*newer, newerWrite, "NOWHERE-1");
  EXPECT_EQ(newer->oDataCenik, first.lock());
  newer.reset();

  order(*older, olderWrite, "LIST-1");
  first = older->oDataCenik;
  ASSERT_FALSE(first.expired());
  order(*older, olderWrite, "LIST-2");
  EXPECT_TRUE(older->oDataCenik);
  EXPECT_TRUE(first.expired());
  order(*older, olderWrite, "NOWHERE-1");
  EXPECT_FALSE(older->oDataCenik);
  EXPECT_FALSE(ds().used("cenik"));
  EXPECT_EQ(storedCount(host::schema::kSkobjed), 6);
}

TEST_F(OrderTest, StockAndCustomerOrdersAndTheOrderType) {
  struct Case {
    const char* name;
    int kind;
    Value typob;
    bool ownDiscount;
    const char* czak;
    std::int64_t customer;
    const char* price;
    const char* expectedType;
    double discount;
  };
  const Case cases[] = {
      {"stock, default type", r::kForStock, Value(""), false, "SKLAD", 0, "100", "STD", 0},
      {"stock, given type", r::kForStock, Value("X1"), false, "SKLAD", 0, "100", "X1", 0},
      {"customer, given discount", r::kForCustomer, Value(), true, "SKLAD", 1001, "200", "STD", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The first default row of the warehouse and its brand counts.
    insert(host::schema::kSkurgent, {{"sklad_id", 4}, {"znacka_id", 20}, {"typob", "JIN"}, {"urg_def", true}});
    insert(host::schema::kSkurgent, {{"sklad_id", 4}, {"znacka_id", 63}, {"typob", "NOR"}, {"urg_def", false}});
    insert(host::schema::kSkurgent, {{"sklad_id", 4}, {"znacka_id", 63}, {"typob", "STD"}, {"urg_def", true}});
    insert(host::schema::kSkurgent, {{"sklad_id", 4}, {"znacka_id", 63}, {"typob", "DAL"}, {"urg_def", true}});
    auto res = std::make_shared<rezervace_dilu>();
    res->iTypRezObj = Value(c.kind);
    res->lNezjistovatSlevu = c.ownDiscount;
    // An earlier job-order call on the same object lends its variant to nobody.
    insert(host::schema::kVzk, {{"dzk_id", "Z"}, {"tzk_id", "R"}, {"tzk_tzk", 2}});
    header("ZR000001");
    res->cCzak = "ZR000001";
    const Value target = c.kind == r::kForCustomer ? Value(1001) : Value();
    ASSERT_EQ(res->_write(target, Value("BRZ-100"), Value(20.0), {}, Value("4,9"), Value(r::kOrderShortfall), {},
                          Value(7.0), c.typob),
              1)
        << res->cErrorMessage;
    EXPECT_EQ(db::trimRight(order("BRZ-100", "czak").text()), c.czak);
    EXPECT_EQ(order("BRZ-100", "z_id").integer(), c.customer);
    EXPECT_EQ(order("BRZ-100", "poloz_id").integer(), 401);
    EXPECT_EQ(db::trimRight(order("BRZ-100", "snazev").text()), "Díl BRZ-100");
    EXPECT_EQ(order("BRZ-100", "sprocena").money(), db::Money::parse(c.price).value());
    EXPECT_EQ(db::trimRight(order("BRZ-100", "typob").text()), c.expectedType);
    EXPECT_EQ(order("BRZ-100", "sslev").number(), c.discount);
    const double ordered = c.kind == r::kForStock ? 20 : 7;  // a customer reserves 13 first
    EXPECT_EQ(order("BRZ-100", "skusy").number(), ordered);
  }
}

}  // namespace
