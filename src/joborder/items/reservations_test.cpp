// Part reservations over warehouses and substitutes, their rows and
// commits, the request's checks, the added-rows cursors, and the older
// edition.
#include <gtest/gtest.h>

#include <set>

#include "host/schema/framework.h"
#include "joborder/items/reservations_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;
namespace r = joborder::reservation;

namespace {

// Runs requests through the reservation services against the fixture's stock and checks what they
// leave behind. A call to _write answers 1, or a negative code with cErrorMessage set; the outcome
// of a part is an element of oVysledky, and the rows go to skrezer, skobjed or skkobjed while
// srezer of the stock item rises with a reservation. Rows are committed within _write unless
// lTableUpdateWhenWrite is off, in which case they wait in the buffers until _save stores or
// discards them. The expected numbers rest on the stock set up by the fixture, so a change there
// shifts them here.
class ReservationTest : public ReservationFixture {};

// One part is requested per case, and the result element, the reserved quantities on the stock
// items and the order table must agree with one another.
TEST_F(ReservationTest, WarehousesSubstitutesAndShortfallsAsATable) {
  struct Case {
    const char* name;
    int kind;            // iTypRezObj
    const char* part;
    double quantity;
    // Either a text list, tried in the order given, or a number; the number 0 stands for every
    // warehouse.
    Value warehouses;
    std::int64_t flags;
    int rc;
    double reserved, ordered;
    const char* breakdown;
  };
  // The numbers follow from the fixture's stock: 3 of BRZ-100 in warehouse 4, 10 in warehouse 9
  // and 6 of BRZ-200 in 4. For 15 pieces over "4,9", 3 + 10 = 13 are reserved and 2 remain, which
  // are ordered only with kOrderShortfall. With kSubstitutes a warehouse is used up together with
  // its substitutes before the next one is tried, so 5 pieces become 3 of BRZ-100 and 2 of
  // BRZ-200, both from 4.
  const Case cases[] = {
      {"4 then 9", 0, "BRZ-100", 5, Value("4,9"), 0, 1, 5, 0, "4/BRZ-100/3 9/BRZ-100/2"},
      {"substitute in 4 first", 0, "BRZ-100", 5, Value("4,9"), r::kSubstitutes, 1, 5, 0, "4/BRZ-100/3 4/BRZ-200/2"},
      {"shortfall ordered", 0, "BRZ-100", 15, Value("4,9"), r::kOrderShortfall, 1, 13, 2,
       "4/BRZ-100/3 9/BRZ-100/10"},
      {"no bit 3 no order", 0, "BRZ-100", 15, Value("4,9"), 0, 1, 13, 0, "4/BRZ-100/3 9/BRZ-100/10"},
      {"order as given, skipped pieces", 0, "BRZ-100", 5, Value("9,x,-2,4,"), 0, 1, 5, 0, "9/BRZ-100/5"},
      {"one warehouse", 0, "BRZ-100", 5, Value(9), 0, 1, 5, 0, "9/BRZ-100/5"},
      {"all warehouses", 0, "BRZ-100", 5, Value(0), 0, 1, 5, 0, "4/BRZ-100/3 9/BRZ-100/2"},
      {"empty list", 0, "BRZ-100", 5, Value(""), r::kOrderShortfall, 1, 0, 0, ""},
      {"doubled list", 0, "BRZ-100", 5, Value("4,4"), 0, -1, 0, 0, ""},
      // FLT-2's first row leads back to FLT-1, which ends the chain before FLT-3.
      {"loop of substitutes, each once", 0, "FLT-1", 5, Value(4), r::kSubstitutes, 1, 2, 0,
       "4/FLT-1/1 4/FLT-2/1"},
      {"no stock card", 0, "NIC-1", 5, Value("4,9"), 0, 1, 0, 0, ""},
      {"customer", 1, "BRZ-100", 2, Value(4), 0, 1, 2, 0, "4/BRZ-100/2"},
      {"stock order", 2, "BRZ-100", 5, Value("4,9"), r::kOrderShortfall, 1, 0, 5, ""},
      {"stock without bit 3", 2, "BRZ-100", 5, Value("4,9"), 0, 1, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest sets the fixture up once per test, so each case tears it down and builds it again.
    // Without this the stock reserved by one case would be missing in the next and the row counts
    // would add up.
    TearDown();
    SetUp();
    auto res = std::make_shared<rezervace_dilu>();
    res->iTypRezObj = Value(c.kind);
    // Kind 1 reserves for a customer and takes the numeric customer id; the other kinds are passed
    // the job order number here.
    const Value target = c.kind == 1 ? Value(1001) : Value("SP000001");
    const int rc = res->_write(target, Value(c.part), Value(c.quantity), {}, c.warehouses, Value(c.flags));
    ASSERT_EQ(rc, c.rc) << res->cErrorMessage;
    // A doubled warehouse is a conflict that fails the whole call: no result element and no
    // reservation row may remain, so the checks on a result are skipped.
    if (rc != 1) {
      EXPECT_NE(res->cErrorMessage.find("Došlo ke konfliktu:"), std::string::npos) << res->cErrorMessage;
      EXPECT_EQ(res->oVysledky->count(), 0u);
      EXPECT_EQ(storedCount(host::schema::kSkrezer), 0);
      continue;
    }
    ASSERT_EQ(res->oVysledky->count(), 1u);
    auto e = result(*res, 1);
    EXPECT_EQ(e->get("nPozadavek").number(), c.quantity);
    EXPECT_EQ(e->get("nRezervovano").number(), c.reserved);
    EXPECT_EQ(e->get("nObjednano").number(), c.ordered);
    EXPECT_EQ(breakdown(*e), c.breakdown);
    // Every reservation row is stored at once and raised its item's srezer.
    double rows = 0;
    // These are the stock items the fixture creates. srezer starts at zero for each case, so the
    // sum over them must equal the reserved quantity, whichever warehouse or substitute it came
    // from.
    for (std::int64_t id : {401, 901, 402, 411, 412, 413}) rows += reservedOn(id);
    EXPECT_EQ(rows, c.reserved);
    // A shortfall makes one order row for the part, however large it is; without one the table
    // stays empty.
    EXPECT_EQ(storedCount(host::schema::kSkobjed), c.ordered > 0 ? 1 : 0);
  }
}

// Checks where the values of a stored row come from: the customer and vehicle from the job order
// header, the prices from the stock item, and the package, the job id and the flags from the call.
TEST_F(ReservationTest, ReservationRowCarriesTheJobOrderPriceAndBits) {
  auto res = std::make_shared<rezervace_dilu>();
  ASSERT_EQ(res->_write(Value("SP000001"), Value("BRZ-100"), Value(2.0), {}, Value(4),
                        Value(r::kNoDiscount | r::kPriceLocked), {}, {}, {}, Value("PAKET-A"), Value(77)),
            1)
      << res->cErrorMessage;
  // The default is to commit within _write, so nothing may wait in the buffer and the checks below
  // read stored rows.
  ASSERT_EQ(pending("skrezer"), 0);
  auto v = [&](const char* f) { return storedValue(host::schema::kSkrezer, "poloz_id", Value(401), f); };
  EXPECT_EQ(db::trimRight(v("czak").text()), "SP000001");
  EXPECT_EQ(db::trimRight(v("czag").text()), "SP000001");
  EXPECT_EQ(v("z_id").integer(), 1001);
  EXPECT_EQ(v("v_id").integer(), 6001);
  EXPECT_EQ(v("sklad_id").integer(), 4);
  EXPECT_EQ(v("skusy").number(), 2);
  EXPECT_EQ(v("socena").money(), db::Money::parse("150").value());  // service variant: sprocena
  EXPECT_EQ(v("scena").money(), db::Money::parse("100").value());
  EXPECT_EQ(v("sslev").number(), 0);
  // kNoDiscount is 2 and kPriceLocked is 4; both are kept on the row, unlike kPriceWhenZero, which
  // leaves no trace in the flags.
  EXPECT_EQ(v("flags").integer(), 2 | 4);
  EXPECT_EQ(db::trimRight(v("kdo").text()), "Jana Dvořáková");
  EXPECT_EQ(db::trimRight(v("paket").text()), "PAKET-A");
  EXPECT_EQ(v("ajobs_id").integer(), 77);
  EXPECT_EQ(v("typdph").integer(), 1);
  EXPECT_GT(v("id").integer(), 0);
  EXPECT_GT(v("skrezer_id").integer(), 0);
  EXPECT_EQ(reservedOn(401), 2);
}

// A request that does not pass the checks answers -2 with an exact message, before any part is
// worked on.
TEST_F(ReservationTest, RefusedRequests) {
  struct Case {
    const char* name;
    Value kind, czak, part, quantity;
    const char* message;
  };
  // These two headers differ from an open one by a single date: adatfa makes the job order closed,
  // adatuk makes it ended. The fixture's setting z_ukonzak of 1 is what makes the ended one a
  // refusal.
  header("SP000002", {{"adatfa", db::Date::ymd(2026, 3, 1)}});
  header("SP000003", {{"adatuk", db::Date::ymd(2026, 3, 1)}});
  // Each case spoils one value and keeps the others valid, so that the message can come only from
  // the check meant. SP000099, for instance, has the right 8 characters and so passes the length
  // check before it is found missing.
  const Case cases[] = {
      {"quantity not a number", Value(0), Value("SP000001"), Value("BRZ-100"), Value("5"),
       "Nesprávně předaný parametr nMnoz - očekává se numerická hodnota"},
      {"quantity 0", Value(0), Value("SP000001"), Value("BRZ-100"), Value(0),
       "Nepřípustná hodnota parametru nMnoz - hodnota musí být kladné číslo"},
      {"kind not a number", Value("0"), Value("SP000001"), Value("BRZ-100"), Value(1),
       "Nepřípustná hodnota vlastnosti iTypRezObj - očekává se numerická hodnota"},
      {"kind 3", Value(3), Value("SP000001"), Value("BRZ-100"), Value(1),
       "Nepřípustná hodnota vlastnosti iTypRezObj - očekává se 0 (zakázka), 1 (zákazník) nebo 2 (sklad)"},
      {"number not text", Value(0), Value(1), Value("BRZ-100"), Value(1),
       "Nesprávně předaný parametr cCzak - očekává se znaková hodnota"},
      {"number of 7", Value(0), Value("SP00001"), Value("BRZ-100"), Value(1),
       "Nepřípustná hodnota parametru cCzak - délka musí být 8 znaků"},
      {"missing", Value(0), Value("SP000099"), Value("BRZ-100"), Value(1), "Zakázka SP000099 neexistuje"},
      {"closed", Value(0), Value("SP000002"), Value("BRZ-100"), Value(1), "Zakázka SP000002 je již uzavřená"},
      {"ended", Value(0), Value("SP000003"), Value("BRZ-100"), Value(1),
       "Zakázka SP000003 je již ukončená a na ukončených zakázkách není povoleno provádět operace"},
      {"part of no form", Value(0), Value("SP000001"), Value(12), Value(1),
       "Nesprávně předaný parametr eDil - očekává se znaková hodnota (katalogové číslo) anebo kolekce objektů"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = std::make_shared<rezervace_dilu>();
    // The kind is set as a raw value, so the text "0" reaches the check as text and is refused
    // although it looks like a valid kind.
    res->iTypRezObj = c.kind;
    EXPECT_EQ(res->_write(c.czak, c.part, c.quantity, {}, Value(4)), -2);
    EXPECT_EQ(res->cErrorMessage, c.message);
    EXPECT_EQ(res->oVysledky->count(), 0u);
  }
  // The cases share one fixture without a reset, which works because none of them may write; one
  // count after the loop covers them together.
  EXPECT_EQ(storedCount(host::schema::kSkrezer), 0);
  // A refusal is told through the return code and cErrorMessage and must not also show up among
  // the recorded errors.
  EXPECT_TRUE(errors().empty());
}

// The counterpart of the refused ended order: the same header passes once z_ukonzak is 0 instead
// of the fixture's 1.
TEST_F(ReservationTest, AnEndedJobOrderIsAcceptedWhileTheWorkshopAllowsIt) {
  header("SP000003", {{"adatuk", db::Date::ymd(2026, 3, 1)}});
  auto& settings = ds().use(host::schema::kWorkshopSettings, "_s");
  // The replace acts on the current row, so the cursor is first put on the single settings row.
  settings.goTop();
  settings.replace("z_ukonzak", Value(0));
  ds().close("_s");
  auto res = std::make_shared<rezervace_dilu>();
  EXPECT_EQ(res->_write(Value("SP000003"), Value("BRZ-100"), Value(1.0), {}, Value(4)), 1) << res->cErrorMessage;
}

// Follows three parts of one collection, then further calls on the same object, to show what
// accumulates and what is rebuilt.
TEST_F(ReservationTest, CollectionsTwoCallsAndTheAddedRowsCursors) {
  auto res = std::make_shared<rezervace_dilu>();
  // Asks the service to copy the rows it adds into the cAdded cursors read below.
  res->lAdded2cursor = true;
  // The elements override the call's arguments. The first names warehouse 9 although the call says
  // 4. The second wants 0 pieces, which a collection may do while a single part with quantity 0 is
  // refused. The third wants 8 where warehouse 4 holds 6, so 2 are ordered.
  auto request = parts({bag({{"cSjkpov", Value("BRZ-100")}, {"nMnoz", Value(4.0)}, {"eSklad", Value("9")},
                             {"iFlags", Value(r::kOrderShortfall)}, {"nSleva", Value(10.0)}}),
                        bag({{"cSjkpov", Value("FLT-3")}, {"nMnoz", Value(0.0)}}),
                        bag({{"cSjkpov", Value("BRZ-200")}, {"nMnoz", Value(8.0)}, {"eSklad", Value(0)},
                             {"iFlags", Value(r::kOrderShortfall)}, {"yCena", money("99")}})});
  ASSERT_EQ(res->_write(Value("SP000001"), request, {}, {}, Value("4")), 1) << res->cErrorMessage;
  ASSERT_EQ(res->oVysledky->count(), 3u);
  EXPECT_EQ(breakdown(*result(*res, 1)), "9/BRZ-100/4");
  // A part with quantity 0 still gets its result element, so results keep the same positions as
  // the parts of the request.
  EXPECT_EQ(result(*res, 2)->get("nRezervovano").number(), 0);
  EXPECT_EQ(breakdown(*result(*res, 3)), "4/BRZ-200/6");  // eSklad 0: the call's list
  EXPECT_EQ(result(*res, 3)->get("nObjednano").number(), 2);
  auto& added = ds().area("cAddedSkrezer");
  // Two reservation rows were added, for parts 1 and 3; the part with quantity 0 leaves none.
  ASSERT_EQ(added.recCount(), 2);
  added.goTop();
  // rd_index is the 1-based position of the part's element in oVysledky, which is how a cursor row
  // is matched to its result. The next row therefore holds 3, not 2.
  EXPECT_EQ(added.get("rd_index").integer(), 1);
  EXPECT_GT(added.get("skrezer_id").integer(), 0);  // as the table holds it
  added.skip();
  EXPECT_EQ(added.get("rd_index").integer(), 3);
  EXPECT_EQ(added.get("socena").money(), db::Money::parse("99").value());
  auto& orders = ds().area("cAddedSkobjed");
  ASSERT_EQ(orders.recCount(), 1);
  orders.goTop();
  EXPECT_EQ(orders.get("rd_index").integer(), 3);
  EXPECT_EQ(orders.get("skusy").number(), 2);

  // A second call appends its elements and rebuilds the cursors.
  ASSERT_EQ(res->_write(Value("SP000001"), Value("BRZ-100"), Value(1.0), {}, Value(4)), 1);
  // oVysledky grows over the calls, 3 + 1 = 4, while the cursor below holds just the row of the
  // latest call.
  ASSERT_EQ(res->oVysledky->count(), 4u);
  EXPECT_EQ(breakdown(*result(*res, 4)), "4/BRZ-100/1");
  EXPECT_EQ(ds().area("cAddedSkrezer").recCount(), 1);
  // An empty collection answers 1 and adds nothing.
  ASSERT_EQ(res->_write(Value("SP000001"), parts({}), {}, {}, Value(4)), 1);
  // The four elements of the earlier calls stay; an empty request does not clear them.
  EXPECT_EQ(res->oVysledky->count(), 4u);
}

// Settles which price and discount reach the row when the caller gives a price, the stock item has
// one, or both.
TEST_F(ReservationTest, GivenPriceBitSixAndGivenDiscount) {
  struct Case {
    const char* name;
    const char* sprocena;  // of the stock item: the issue price of a service variant
    Value given;
    std::int64_t flags;
    bool ownDiscount;
    const char* price;
    double discount;
    std::int64_t rowFlags;
  };
  // A given price normally wins over the issue price. With kPriceWhenZero it is a fallback: given
  // 100 against an issue price of 80 stores 80, and against 0 stores 100. The last column shows
  // that this bit is not kept on the row, while kNoDiscount is kept as 2.
  const Case cases[] = {
      {"given price", "80", money("100"), 0, false, "100", 0, 0},
      {"bit 6, issue 0 gives way", "0", money("100"), r::kPriceWhenZero, false, "100", 0, 0},
      {"bit 6, issue 80 stays", "80", money("100"), r::kPriceWhenZero, false, "80", 0, 0},
      {"bit 6, given 0", "0", money("0"), r::kPriceWhenZero, false, "0", 0, 0},
      {"no price: issue", "80", Value(), 0, false, "80", 0, 0},
      {"bit 1 with a given discount", "80", Value(), r::kNoDiscount, true, "80", 10, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The extra field replaces the 150 that the helper sets for sprocena, so the issue price is
    // the one of the case.
    stock(501, 4, "OLEJ", 10, {{"sprocena", money(c.sprocena)}});
    auto res = std::make_shared<rezervace_dilu>();
    // A discount of 10 is passed in every case, but it is stored only where this switch is on,
    // even with kNoDiscount set. With the switch off the row ends up with 0.
    res->lNezjistovatSlevu = c.ownDiscount;
    ASSERT_EQ(res->_write(Value("SP000001"), Value("OLEJ"), Value(1.0), c.given, Value(4), Value(c.flags), {},
                          Value(10.0)),
              1)
        << res->cErrorMessage;
    auto v = [&](const char* f) { return storedValue(host::schema::kSkrezer, "poloz_id", Value(501), f); };
    EXPECT_EQ(v("socena").money(), db::Money::parse(c.price).value());
    EXPECT_EQ(v("sslev").number(), c.discount);
    EXPECT_EQ(v("flags").integer(), c.rowFlags);
  }
}

// A job order with tzk_tzk 6 reserves nothing: the whole quantity becomes a claim in skkobjed,
// even when the part is in stock.
TEST_F(ReservationTest, QuotationJobOrderClaimsEveryPartInFull) {
  // The variant is found by the first two characters of the job order number, here K and A. Its
  // vzk_d_ceny of 4 selects the selling price.
  insert(host::schema::kVzk, {{"dzk_id", "K"}, {"tzk_id", "A"}, {"tzk_tzk", 6}, {"vzk_d_ceny", 4}});
  header("KA000001", {{"tzk_tzk", 6}});
  // Gives warehouse 9 a default order type, so that the empty typob checked below proves the claim
  // ignores it instead of merely finding none.
  insert(host::schema::kSkurgent, {{"sklad_id", 9}, {"znacka_id", 63}, {"typob", "EXP"}, {"urg_def", true}});
  auto res = std::make_shared<rezervace_dilu>();
  res->lAdded2cursor = true;
  auto request = parts({bag({{"cSjkpov", Value("BRZ-100")}, {"nMnoz", Value(2.0)}}),
                        bag({{"cSjkpov", Value("BRZ-200")}, {"nMnoz", Value(0.0)}})});
  ASSERT_EQ(res->_write(Value("KA000001"), request, {}, {}, Value("9,4"), Value(r::kSubstitutes | r::kOrderShortfall)),
            1)
      << res->cErrorMessage;
  ASSERT_EQ(res->oVysledky->count(), 2u);
  // Warehouse 9 holds 10 pieces, yet 0 are reserved and the full 2 count as ordered.
  EXPECT_EQ(result(*res, 1)->get("nRezervovano").number(), 0);
  EXPECT_EQ(result(*res, 1)->get("nObjednano").number(), 2);
  EXPECT_EQ(result(*res, 2)->get("nObjednano").number(), 0);
  EXPECT_EQ(storedCount(host::schema::kSkrezer), 0);
  EXPECT_EQ(storedCount(host::schema::kSkobjed), 0);
  ASSERT_EQ(storedCount(host::schema::kSkkobjed), 1);
  // The claim is looked up under item 901 because 9 comes first in the list "9,4".
  auto v = [&](const char* f) { return storedValue(host::schema::kSkkobjed, "poloz_id", Value(901), f); };
  EXPECT_EQ(db::trimRight(v("czak").text()), "KA000001");
  EXPECT_EQ(v("sklad_id").integer(), 9);
  // The claim does not take over customer 1001 of the job order header.
  EXPECT_EQ(v("z_id").integer(), 0);
  EXPECT_EQ(v("sprocena").money(), db::Money::parse("200").value());  // price kind 4: socena
  EXPECT_EQ(db::trimRight(v("typob").text()), "");                    // claims have no default order type
  EXPECT_EQ(reservedOn(901), 0);
  // One row for two parts: the part with quantity 0 makes no claim.
  EXPECT_EQ(ds().area("cAddedSkkobjed").recCount(), 1);
  ds().area("cAddedSkkobjed").goTop();
  EXPECT_EQ(ds().area("cAddedSkkobjed").get("rd_index").integer(), 1);

  // A claim whose issue price cannot be found fails the call.
  auto bad = std::make_shared<rezervace_dilu>();
  // No variant exists for K and B, and no price is given, so the issue price cannot be determined.
  header("KB000001", {{"tzk_tzk", 6}});
  EXPECT_EQ(bad->_write(Value("KB000001"), Value("BRZ-100"), Value(1.0), {}, Value(9)), -1);
  EXPECT_EQ(bad->cErrorMessage, "Předaná varianta zakázky neexistuje");
  EXPECT_EQ(bad->oVysledky->count(), 0u);
}

// Moves between immediate and buffered rows on the same stock, so the reserved quantities build on
// one another: 1 from the first block, then 2 more once the buffer is saved.
TEST_F(ReservationTest, SaveAndRevertOfBufferedRows) {
  // Immediate commits leave nothing for _save.
  {
    auto res = std::make_shared<rezervace_dilu>();
    ASSERT_EQ(res->_write(Value("SP000001"), Value("BRZ-100"), Value(1.0), {}, Value(4)), 1);
    EXPECT_EQ(res->_save(Value(true)), 1);
    // _save(false) answers -2 even with nothing to discard, and the row already committed stays,
    // as the reserved quantity of 1 shows.
    EXPECT_EQ(res->_save(Value(false)), -2);
    EXPECT_EQ(res->cErrorMessage, "Nadřazená procedura předala pokyn ke zrušení změn");
    EXPECT_EQ(reservedOn(401), 1);
  }
  auto res = std::make_shared<rezervace_dilu>();
  // From here on rows wait in the buffer until _save; the stored srezer stays at 1 while one row
  // is pending.
  res->lTableUpdateWhenWrite = false;
  ASSERT_EQ(res->_write(Value("SP000001"), Value("BRZ-100"), Value(2.0), {}, Value(4)), 1);
  EXPECT_EQ(pending("skrezer"), 1);
  EXPECT_EQ(reservedOn(401), 1);
  // A call that fails (its second part's variant is missing) takes back only its own rows.
  header("XY000001");
  stock(405, 4, "KOL-1", 3);
  // Without the discount lookup, and with its price given, KOL-1 goes through despite the missing
  // variant. BRZ-200 has no price given and fails, so the call breaks off with one row already
  // buffered.
  res->lNezjistovatSlevu = true;
  auto failing = parts({bag({{"cSjkpov", Value("KOL-1")}, {"nMnoz", Value(1.0)}, {"yCena", money("5")}}),
                        bag({{"cSjkpov", Value("BRZ-200")}, {"nMnoz", Value(1.0)}})});
  EXPECT_EQ(res->_write(Value("XY000001"), failing, {}, {}, Value(4)), -1);
  EXPECT_EQ(res->cErrorMessage, "Předaná varianta zakázky neexistuje");
  EXPECT_EQ(res->oVysledky->count(), 2u);  // the first call's part and KOL-1
  // The row still waiting is that of the earlier successful call; the row of KOL-1 is gone
  // although its result element remains.
  EXPECT_EQ(pending("skrezer"), 1);
  ASSERT_EQ(res->_save(Value(true)), 1) << res->cErrorMessage;
  // 1 committed at the start plus the 2 saved now; KOL-1 stays at 0 because its change to the
  // stock was taken back with its row.
  EXPECT_EQ(reservedOn(401), 3);
  EXPECT_EQ(reservedOn(405), 0);
  EXPECT_EQ(storedCount(host::schema::kSkrezer), 2);

  // _save(false) discards what waits.
  ASSERT_EQ(res->_write(Value("SP000001"), Value("BRZ-100"), Value(9.0), {}, Value(9)), 1);
  EXPECT_EQ(res->_save(Value(false)), -2);
  EXPECT_EQ(pending("skrezer"), 0);
  EXPECT_EQ(reservedOn(901), 0);
}

// Buffered rows are checked against the stored ones only on saving, so a change made in between by
// another session must fail the save as a whole.
TEST_F(ReservationTest, BufferedSaveFailsNamingTheStockWhenAnotherUserChangedIt) {
  auto res = std::make_shared<rezervace_dilu>();
  res->lTableUpdateWhenWrite = false;
  ASSERT_EQ(res->_write(Value("SP000001"), Value("BRZ-100"), Value(2.0), {}, Value(4)), 1);
  // Another workstation reserves on the same item meanwhile.
  int id = h.engine->createSession();
  auto& other = h.engine->session(id).use(host::schema::kSklad, "s");
  other.locate([&] { return other.get("poloz_id").integer() == 401; });
  // The buffered change started from a srezer of 0; this makes the stored value 1, so the two no
  // longer fit together.
  other.replace("srezer", Value(1.0));
  h.engine->releaseSession(id);
  EXPECT_EQ(res->_save(Value(true)), -2);
  EXPECT_EQ(res->cErrorMessage, "Nepodařilo se provést TABLEUPDATE na tabulce SKLAD");
  // The reservation row is not stored without its stock change, and the buffer is emptied too, so
  // trying again takes a new _write.
  EXPECT_EQ(storedCount(host::schema::kSkrezer), 0);
  EXPECT_EQ(pending("skrezer"), 0);
  // The 1 is the other session's own reservation, left untouched by the failed save.
  EXPECT_EQ(reservedOn(401), 1);
}

// Rows committed at once inside a transaction of the caller: their ids,
// autoincrement values and stock changes last or go with the caller's.
TEST_F(ReservationTest, RowsCommittedAtOnceInsideTheCallersTransaction) {
  struct Case {
    bool callerCommits;
    int rows;
    double reservedIn4, reservedIn9;
  };
  // The three rows are BRZ-100 split into 3 from warehouse 4 and 2 from 9, and one order for
  // NIKDE-1, which has no stock card. The fixture is not reset between the cases, so the rollback
  // has to come first: it must leave nothing that the second case would count.
  for (const Case c : {Case{false, 0, 0, 0}, Case{true, 3, 3, 2}}) {
    SCOPED_TRACE(c.callerCommits ? "caller commits" : "caller rolls back");
    auto res = std::make_shared<rezervace_dilu>();
    auto request = parts({bag({{"cSjkpov", Value("BRZ-100")}, {"nMnoz", Value(5.0)}}),
                          bag({{"cSjkpov", Value("NIKDE-1")}, {"nMnoz", Value(2.0)},
                               {"iFlags", Value(r::kOrderShortfall)}, {"cNazev", Value("Těsnění")}})});
    ds().begin();
    ASSERT_EQ(res->_write(Value("SP000001"), request, {}, {}, Value("4,9")), 1) << res->cErrorMessage;
    // _write must leave the caller's transaction open and at the same level, or the end or
    // rollback below would act on the wrong one.
    EXPECT_EQ(ds().txnLevel(), 1);
    if (c.callerCommits) {
      ds().end();
    } else {
      ds().rollback();
      // The rollback undoes the tables; revert then lets the service drop what it still holds of
      // the call.
      res->revert();
    }
    // What another workstation sees: each row with an id of its own, which
    // the counter has passed, and its own autoincrement value.
    int id = h.engine->createSession();
    // A separate session sees stored data and none of the first session's buffers.
    auto& other = h.engine->session(id);
    // Gathered over both tables, since reservations and orders draw their id from one counter; a
    // repeated id would make the set smaller than the row count.
    std::set<std::int64_t> ids;
    int rows = 0;
    for (const auto& [table, autoinc] : {std::pair{host::schema::kSkrezer, "skrezer_id"},
                                         std::pair{host::schema::kSkobjed, "skobjed_id"}}) {
      // Autoincrement values belong to one table, so this set starts afresh for each and is
      // compared with that table's own row count.
      std::set<std::int64_t> numbers;
      auto& wa = other.use(table, "t");
      for (wa.goTop(); !wa.eof(); wa.skip(), ++rows) {
        ids.insert(wa.get("id").integer());
        numbers.insert(wa.get(autoinc).integer());
      }
      EXPECT_EQ(numbers.size(), static_cast<std::size_t>(wa.recCount())) << table;
      other.close("t");
    }
    auto& counter = other.use(host::schema::kZzidTable, "z");
    counter.goTop();
    // After the rollback the counter may have no row; 0 then stands in for it, and the id checks
    // are skipped because no ids were found.
    const std::int64_t last = counter.eof() ? 0 : counter.get("zz_posl").integer();
    h.engine->releaseSession(id);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(static_cast<int>(ids.size()), c.rows);
    if (!ids.empty()) {
      EXPECT_GT(*ids.begin(), 0);
      EXPECT_LE(*ids.rbegin(), last);
    }
    EXPECT_EQ(reservedOn(401), c.reservedIn4);
    EXPECT_EQ(reservedOn(901), c.reservedIn9);
    EXPECT_EQ(pending("skrezer") + pending("skobjed") + pending("sklad"), 0);
  }
  // A later call draws an id that no stored row holds.
  auto res = std::make_shared<rezervace_dilu>();
  // BRZ-200 was not touched above, so item 402 has a single reservation row and the lookup by item
  // finds the new one.
  ASSERT_EQ(res->_write(Value("SP000001"), Value("BRZ-200"), Value(1.0), {}, Value(4)), 1) << res->cErrorMessage;
  const std::int64_t fresh = storedValue(host::schema::kSkrezer, "poloz_id", Value(402), "id").integer();
  EXPECT_EQ(storedCount(host::schema::kSkrezer, "id", Value(fresh)), 1);
}

// A locked stock item is passed over and the next warehouse is tried, but the reason must reach
// the caller, who would otherwise take it for missing stock.
TEST_F(ReservationTest, AStockRowAnotherUserHoldsIsNotAShortage) {
  int id = h.engine->createSession();
  auto& other = h.engine->session(id).use(host::schema::kSklad, "s");
  ASSERT_TRUE(other.locate([&] { return other.get("poloz_id").integer() == 401; }));
  // The lock is held until the end of the test, so the service meets it on item 401 during the
  // whole call.
  ASSERT_TRUE(other.lock());
  auto res = std::make_shared<rezervace_dilu>();
  // A short limit keeps the wait for the lock brief, as it will not be released in time.
  res->lockLimit = std::chrono::milliseconds(50);
  // The call still counts as a success: with 4 unavailable, the 10 pieces in 9 cover the full 5,
  // and cErrorMessage is filled despite the answer 1.
  ASSERT_EQ(res->_write(Value("SP000001"), Value("BRZ-100"), Value(5.0), {}, Value("4,9")), 1);
  // Nothing in 4; the rest comes from 9, and the caller is told why.
  EXPECT_EQ(breakdown(*result(*res, 1)), "9/BRZ-100/5");
  EXPECT_EQ(res->cErrorMessage,
            "Rezervaci dílu BRZ-100 ve skladu 4 nelze uložit: skladovou položku právě mění jiný uživatel");
  EXPECT_EQ(reservedOn(401), 0);
  EXPECT_EQ(storedCount(host::schema::kSkrezer), 1);
  h.engine->releaseSession(id);
}

// The older edition: the same core with its five differences.
TEST_F(ReservationTest, OlderEditionDifferences) {
  insert(host::schema::kSkurgent, {{"sklad_id", 4}, {"znacka_id", 63}, {"typob", "STD"}, {"urg_def", true}});
  stock(501, 4, "OLEJ", 1, {{"sprocena", money("30")}});
  // Builds new bags on each call, so the two editions do not share request objects.
  auto request = [&] {
    return parts({bag({{"cSjkpov", Value("OLEJ")}, {"nMnoz", Value(3.0)}, {"eSklad", Value(4)},
                       {"yCena", money("12")}, {"iFlags", Value(r::kOrderShortfall | r::kPriceWhenZero)}})});
  };
  struct Case {
    const char* name;
    bool older;
    const char* price;     // of the reservation and of the order
    const char* orderType;
  };
  // The request gives a price of 12 with kPriceWhenZero against an issue price of 30. The newer
  // edition keeps 30, as it is not zero, and fills in the default order type; the older one takes
  // 12 and leaves the type empty. Of 3 pieces, 1 is in stock and 2 are ordered in both.
  const Case cases[] = {{"newer", false, "30", "STD"}, {"older", true, "12", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    insert(host::schema::kSkurgent, {{"sklad_id", 4}, {"znacka_id", 63}, {"typob", "STD"}, {"urg_def", true}});
    stock(501, 4, "OLEJ", 1, {{"sprocena", money("30")}});
    // Held through the common base, so the checks below read the results of either edition in the
    // same way.
    std::shared_ptr<ReservationService> res;
    int rc = 0;
    if (c.older) {
      auto older = std::make_shared<zmena_dilu>();
      rc = older->_write(Value("SP000001"), request(), Value(1), Value("cX"));
      res = older;
    } else {
      auto newer = std::make_shared<rezervace_dilu>();
      rc = newer->_write(Value("SP000001"), request());
      res = newer;
    }
    ASSERT_EQ(rc, 1) << res->cErrorMessage;
    EXPECT_EQ(storedValue(host::schema::kSkrezer, "poloz_id", Value(501), "socena").money(),
              db::Money::parse(c.price).value());
    EXPECT_EQ(storedValue(host::schema::kSkobjed, "poloz_id", Value(501), "sprocena").money(),
              db::Money::parse(c.price).value());
    EXPECT_EQ(db::trimRight(storedValue(host::schema::kSkobjed, "poloz_id", Value(501), "typob").text()),
              c.orderType);
    EXPECT_EQ(result(*res, 1)->get("nObjednano").number(), 2);
  }
  // A catalogue number is refused for want of a quantity; nothing is written.
  auto older = std::make_shared<zmena_dilu>();
  EXPECT_EQ(older->_write(Value("SP000001"), Value("OLEJ")), -2);
  EXPECT_EQ(older->cErrorMessage, "Nesprávně předaný parametr nMnoz - očekává se numerická hodnota");
  EXPECT_EQ(older->oVysledky->count(), 0u);
}

// Substitutes can be recorded for a warehouse, for a brand or, with lead 0, for everywhere; the
// test fixes which of these wins and the order of the names returned.
TEST_F(ReservationTest, SubstitutesByWarehouseThenBrandThenEverywhere) {
  // The brand's substitutes are recorded under a warehouse whose number equals the brand, so 63
  // needs a row of its own here.
  insert(host::schema::kSklady, {{"sklad_id", 63}, {"znacka_id", 63}, {"ob_dod", 1}});
  supersession(63, "TLM-1", "TLM-BRAND");
  supersession(4, "TLM-1", "TLM-OWN");
  supersession(0, "TLM-OWN", "TLM-ALL");
  supersession(0, "TLM-PRE", "TLM-1");
  auto res = std::make_shared<rezervace_dilu>();
  ASSERT_EQ(res->_write(Value("SP000001"), Value("X"), Value(1.0), {}, Value(4)), 1);
  // Warehouse 4 has its own row for TLM-1, so TLM-OWN is taken and TLM-BRAND is not. The chain
  // then goes on from TLM-OWN through the general row to TLM-ALL. TLM-PRE comes last, found in the
  // opposite direction as the part that TLM-1 replaces.
  auto found = res->vyhledej_nahrady("TLM-1", 4);
  ASSERT_TRUE(found);
  std::string joined;
  for (const auto& n : *found) joined += db::trimRight(n) + " ";
  EXPECT_EQ(joined, "TLM-OWN TLM-ALL TLM-PRE ");
  // Warehouse 9 has no row of its own, so the one of its brand applies; TLM-OWN and what follows
  // from it do not appear.
  found = res->vyhledej_nahrady("TLM-1", 9);  // brand 63 of warehouse 9
  ASSERT_TRUE(found);
  joined.clear();
  for (const auto& n : *found) joined += db::trimRight(n) + " ";
  EXPECT_EQ(joined, "TLM-BRAND TLM-PRE ");
}

}  // namespace
