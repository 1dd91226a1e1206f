/*
 * Runs zmena_normy on positions stored in the fixture's tables, from _write through _save to the
 * values read back, and checks the refusals with their texts. SetUp provides job orders in the
 * states that matter, stored() appends one position with consistent defaults, and the tests
 * override single fields of it. The last two tests hold the row's lock from a second session and
 * from a child process.
 */
#include "joborder/items/zmena_normy.h"

#include <gtest/gtest.h>

#include "host/db/text.h"
#include "host/testing/child_runs.h"
#include "joborder/items/items_fixture.h"

using namespace joborder;
using joborder::testing::ItemsFixture;
using db::Value;
using Fields = std::vector<std::pair<std::string_view, Value>>;

namespace {

class NormChangeTest : public ItemsFixture {
 protected:
  void SetUp() override {
    ItemsFixture::SetUp();
    // SP000020 is open itself, but its slot 2 names SP000022, which adatfa makes closed. SP000010
    // is closed the same way, and adatuk makes SP000011 ended.
    header("SP000020", {{"czak2", "SP000022"}});
    header("SP000022", {{"adatfa", db::Date::ymd(2026, 3, 1)}});
    header("SP000010", {{"adatfa", db::Date::ymd(2026, 3, 1)}});
    header("SP000011", {{"adatuk", db::Date::ymd(2026, 3, 1)}});
  }
  // A stored position: category 3, count 2, norm 1, rates 100 and 30, a discount of 10.
  void stored(std::int64_t id, const Fields& fields = {}) {
    // The row goes in under an alias of its own that is closed again, so the service under test
    // does not meet a table left open by this helper.
    auto& wa = ds().use(host::schema::kAopozice, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("id", id).set("czak", "SP000001").set("bpol", "10-01").set("bkods", 3).set("bnh", 1.0).set("bvyx", 2.0);
    // The defaults agree with each other: 2 × 1 = 2 charged, at the rate 100 an amount of 200,
    // less 10 % 180.
    row->set("bskut", 2.0).set("bhodc", 100.0).set("bhodm", 30.0).set("bslevc", 10.0).set("kulcc", 1.0);
    row->set("bscnc", 200.0).set("bkcnc", 180.0);
    // Overrides come last and nothing is recomputed here, so a case that changes bvyx must set
    // bskut itself where the old time matters.
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  double storedNumber(std::int64_t id, std::string_view f) { return storedPosition(id, f).number(); }
};

}  // namespace

TEST_F(NormChangeTest, RecomputesTheNormOrTakesTheDirectPrice) {
  struct Expect {
    std::string_view field;
    double value;
  };
  struct Case {
    const char* name;
    Fields storedFields;
    Value norm, price;
    std::vector<Expect> expect;
  };
  // Unless a case says otherwise, norm 2.5 times count 2 charges 5. Mechanics are scaled by the
  // sum of their own times: 2 and 1 become 4 and 2 at a charged time of 6, and a single 3 becomes
  // 4.5 although the stored bskut is 2. With norm 0 and a price the rate stays 100, because there
  // is no time to divide by.
  const Case cases[] = {
      {"a new norm", {}, Value(2.5), Value(),
       {{"bnh", 2.5}, {"bskut", 5}, {"bscnc", 500}, {"bkcnc", 450}, {"bmcn", 150}, {"bhodc", 100}}},
      {"a new norm with a price: the rate is the price per charged time", {}, Value(2.5), money("300"),
       {{"bscnc", 300}, {"bhodc", 60}, {"bkcnc", 270}}},
      {"a price of a plain number", {}, Value(2.5), Value(300.0), {{"bscnc", 300}, {"bhodc", 60}}},
      {"a price that is no number is none", {}, Value(2.5), Value("300"), {{"bscnc", 500}}},
      {"norm 0 with a price", {}, Value(0), money("300"), {{"bskut", 0}, {"bscnc", 300}, {"bhodc", 100}}},
      {"norm 0 without a price", {}, Value(0), Value(),
       {{"bskut", 0}, {"bscnc", 0}, {"bkcnc", 0}, {"bmcn", 0}}},
      {"every share's amounts",
       {{"bhod2", 50.0}, {"bslev2", 20.0}, {"bhod6", 10.0}}, Value(2.5), Value(),
       {{"bscn2", 250}, {"bkcn2", 200}, {"bscn6", 50}, {"bkcn6", 50}}},
      {"the mechanics in proportion",
       {{"bcmech1", 1.0}, {"bcmech2", 2.0}, {"bskut1", 2.0}, {"bskut2", 1.0}}, Value(3.0), Value(),
       {{"bskut1", 4}, {"bskut2", 2}, {"bskut3", 0}}},
      {"a single mechanic", {{"bcmech1", 1.0}, {"bskut1", 3.0}, {"bvyx", 1.0}}, Value(4.5), Value(),
       {{"bskut1", 4.5}}},
      {"mechanics without times stay", {{"bcmech1", 1.0}}, Value(3.0), Value(), {{"bskut1", 0}}},
      {"a direct price of a whole amount",
       {{"bkods", 95}, {"bvyx", 1.0}, {"bskut", 1.0}, {"bscn1", 7.0}}, Value(-1), money("800"),
       {{"bscnc", 800}, {"bhodc", 800}, {"bnh", 1}, {"bkcnc", 720}, {"bscn1", 7}}},
      {"a direct price of a norm with a count", {}, Value(-1), money("300"),
       {{"bscnc", 300}, {"bhodc", 150}, {"bskut", 2}, {"bkcnc", 270}}},
      {"no price recomputes the amount after discount", {{"bscnc", 400.0}}, Value(-1), Value(),
       {{"bscnc", 400}, {"bkcnc", 360}, {"bhodc", 100}}},
  };
  std::int64_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stored(++id, c.storedFields);
    // A new service for each case, so that no member or earlier write reaches the next one.
    zmena_normy z;
    ASSERT_EQ(z._write(Value(id), c.norm, c.price), 1) << z.cErrorMessage;
    ASSERT_EQ(z._save(Value(true)), 1) << z.cErrorMessage;
    for (const auto& x : c.expect) EXPECT_NEAR(storedNumber(id, x.field), x.value, 1e-9) << x.field;
  }
}

// The first call leaves the rate 300 ÷ 5 = 60 in the buffered row, and the second computes from
// it. The amount would be 300 with the old price as well, so yPrice itself is checked to show that
// the price was dropped.
TEST_F(NormChangeTest, EachCallHasItsOwnPrice) {
  stored(1);
  zmena_normy z;
  ASSERT_EQ(z._write(Value(1), Value(2.5), money("300")), 1);
  ASSERT_EQ(z._write(Value(1), Value(2.5)), 1);
  EXPECT_EQ(z.yPrice, Value(false));
  ASSERT_EQ(z._save(Value(true)), 1);
  EXPECT_EQ(storedNumber(1, "bscnc"), 5 * 60);  // the charged time by the rate the first call left
}

TEST_F(NormChangeTest, Refusals) {
  stored(1);
  stored(2, {{"bkods", 95}});
  // The 0.3 in slot 2 falls on the closed SP000022, so the position is refused although its own
  // order is open.
  stored(3, {{"czak", "SP000020"}, {"kulcc", 0.7}, {"kulc2", 0.3}});
  stored(4, {{"czak", "SP000020"}, {"kulcc", 0.7}, {"kulc3", 0.3}});  // slot 3 names no job order
  stored(5, {{"czak", "SP000020"}, {"kulcc", 1.0}, {"bhod2", 1.0}});  // a rate without a share is not examined
  stored(6, {{"czak", "SP000010"}});
  stored(7, {{"czak", "SP000011"}});
  stored(8, {{"czak", "SP000099"}});
  const std::string shared =
      "Pozice je kulančně rozdělena mezi více zakázek, z nichž některá je již uzavřená nebo ukončená";
  struct Case {
    Value id, norm;
    int result;
    std::string text;
  };
  const Case cases[] = {
      {Value("1"), Value(2.0), -2, "Nesprávně předaný parametr ID - očekává se numerická hodnota"},
      {Value(1), money("2"), -2, "Nesprávně předaný parametr Norma - očekává se numerická hodnota"},
      {Value(99), Value(2.0), -2, "Pozice s předaným identifikátorem neexistuje"},
      {Value(2), Value(1.0), -2, "Uvedená pozice nemá definovanou normu (kategorie práce musí být 1-89)"},
      {Value(2), Value(-1), 1, ""},
      {Value(3), Value(2.0), -2, shared},
      {Value(4), Value(2.0), -2, shared},
      {Value(5), Value(2.0), 1, ""},
      {Value(6), Value(2.0), -2, "Zakázka s uvedenou pozicí je již uzavřená"},
      {Value(7), Value(2.0), -2,
       "Zakázka s uvedenou pozicí je již ukončená a na ukončených zakázkách není povoleno provádět operace"},
      {Value(8), Value(2.0), -2, "Pozice je vykázána na neexistující zakázku"},
  };
  // One service runs through all cases. A successful call is expected to leave an empty text, so
  // it must clear the message of the refusal before it. The last case has to be a refused one,
  // because the save below depends on it.
  zmena_normy z;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(z._write(c.id, c.norm), c.result);
    EXPECT_EQ(z.cErrorMessage, c.text);
  }
  EXPECT_EQ(z._save(Value(true)), -2);  // the last call failed: all is discarded
  EXPECT_EQ(pending("aopozice"), 0);
  EXPECT_EQ(z._save(Value(false)), -2);
  EXPECT_EQ(z.cErrorMessage, "Nadřazená procedura předala pokyn ke zrušení změn");
  // A refusal (-2) is an answer to the caller and leaves no entry among the errors.
  EXPECT_TRUE(errors().empty());
}

// Another workstation holds the position's row locked: the change is
// refused, whatever the buffering of the caller's position table.
TEST_F(NormChangeTest, APositionLockedByAnotherWorkstationIsRefused) {
  stored(1);
  stored(2);
  const int other = h.engine->createSession();
  auto& theirs = h.engine->session(other).use(host::schema::kAopozice, "t");
  theirs.setBuffering(db::buffering::kRowPessimistic);
  // goTop reaches the row of id 1, so row 2 stays free for the write that must succeed.
  theirs.goTop();
  theirs.replace("bdef", theirs["bdef"]);  // the row stays locked while it changes
  for (int mode : {db::buffering::kTableOptimistic, db::buffering::kNone, db::buffering::kRowPessimistic}) {
    SCOPED_TRACE(mode);
    auto& caller = ds().use(host::schema::kAopozice);
    caller.setBuffering(mode);
    {
      // The inner block ends the service before the caller's table is closed under it.
      zmena_normy z;
      EXPECT_EQ(z._write(Value(1), Value(2.0)), -2);
      EXPECT_EQ(z.cErrorMessage, "Záznam je obsazen - s pozicí pravděpodobně pracuje jiný uživatel");
      EXPECT_EQ(z._write(Value(2), Value(2.0)), 1) << z.cErrorMessage;  // another row is free
    }
    ds().close("aopozice");
  }
  // Once the other session drops its change and is released, the same write succeeds, which shows
  // that the lock alone caused the refusal.
  theirs.tableRevert(db::Rows::All);
  h.engine->releaseSession(other);
  zmena_normy z;
  EXPECT_EQ(z._write(Value(1), Value(2.0)), 1) << z.cErrorMessage;
}

// The same with the row held by another process on the data root.
TEST_F(NormChangeTest, APositionLockedByAnotherProcessIsRefused) {
  stored(1);
  host::testing::RowHeldInChild held(root, host::schema::kAopozice, "bdef");
  ASSERT_TRUE(held.ready());
  {
    zmena_normy z;
    EXPECT_EQ(z._write(Value(1), Value(2.0)), -2);
    EXPECT_EQ(z.cErrorMessage, "Záznam je obsazen - s pozicí pravděpodobně pracuje jiný uživatel");
  }
  EXPECT_EQ(held.release(), 0);
}
