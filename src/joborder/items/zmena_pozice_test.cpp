/*
 * Drives zmena_pozice over positions stored in the fixture's tables. The first test follows edits
 * through the save and compares storage with the caller's bag, the second goes through the
 * refusals without saving, and the third shows what one refused edit does to those before it in
 * the same service. stored() appends a row with defaults that the cases override.
 */
#include "joborder/items/zmena_pozice.h"

#include <gtest/gtest.h>

#include "host/db/text.h"
#include "joborder/items/items_fixture.h"

using namespace joborder;
using joborder::testing::ItemsFixture;
using db::Value;
using Fields = std::vector<std::pair<std::string_view, Value>>;

namespace {

class PositionEditTest : public ItemsFixture {
 protected:
  void SetUp() override {
    ItemsFixture::SetUp();
    // The slots of the open SP000020 cover both outcomes: slot 1 names the open SP000021, slot 2
    // the closed SP000022.
    header("SP000020", {{"czak1", "SP000021"}, {"czak2", "SP000022"}});
    header("SP000021");
    header("SP000022", {{"adatfa", db::Date::ymd(2026, 3, 1)}});
    header("SP000010", {{"adatfa", db::Date::ymd(2026, 3, 1)}});
  }
  // A stored position of norm 1.5, count 1, rates 1000 and 300 and a discount of 10.
  void stored(std::int64_t id, const Fields& fields = {}) {
    auto& wa = ds().use(host::schema::kAopozice, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("id", id).set("czak", "SP000001").set("bpol", "10-01").set("bkods", 3).set("bnh", 1.5).set("bvyx", 1.0);
    // bscnc, bmcn and bkcnc are not set here, so the amounts a case expects must come from the
    // edit: 1 × 1.5 × 1000 = 1500.
    row->set("bskut", 1.5).set("bhodc", 1000.0).set("bhodm", 300.0).set("bslevc", 10.0).set("kulcc", 1.0);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }
  double storedNumber(std::int64_t id, std::string_view f) { return storedPosition(id, f).number(); }
};

}  // namespace

TEST_F(PositionEditTest, RecomputesWhatTheChangeMoves) {
  struct Expect {
    std::string_view field;
    double value;
  };
  struct Case {
    const char* name;
    Fields storedFields;
    Fields bag;
    std::vector<Expect> expect;
  };
  // A derived share's amount follows if its slot has a part: with kulc1 0.5, a charged time of 3
  // at bhod1 800 gives 2400, less 25 % 1800, while bscn3 keeps its 9 without a kulc3. A passed
  // bscn1 of 100 stays, and bkcn1 is derived from it. The bag of the id alone leaves the charged
  // time at 1.5, so bscn1 keeps its 77.
  const Case cases[] = {
      {"a bag of the id alone", {{"bscnc", 0.0}, {"bscn1", 77.0}}, {},
       {{"bskut", 1.5}, {"bscnc", 1500}, {"bmcn", 450}, {"bkcnc", 1350}, {"bscn1", 77}}},
      {"a new count", {{"bscn2", 50.0}}, {{"bvyx", 2.0}},
       {{"bskut", 3}, {"bscnc", 3000}, {"bmcn", 900}, {"bkcnc", 2700}, {"bscn2", 50}}},
      {"a norm of another kind keeps the stored one", {}, {{"bnh", "3"}}, {{"bnh", 1.5}, {"bskut", 1.5}}},
      {"three mechanics take up the difference in the first",
       {{"bcmech1", 1.0}, {"bcmech2", 2.0}, {"bcmech3", 3.0}, {"bskut1", 0.5}, {"bskut2", 0.5}, {"bskut3", 0.5}},
       {{"bnh", 4.0}},
       {{"bskut1", 3}, {"bskut2", 0.5}, {"bskut3", 0.5}}},
      {"no mechanic leaves the split alone", {{"bskut1", 0.5}}, {{"bnh", 4.0}}, {{"bskut1", 0.5}}},
      {"the first mechanic never goes below 0: the three are scaled",
       {{"bnh", 4.0}, {"bskut", 4.0}, {"bcmech1", 1.0}, {"bcmech2", 2.0}, {"bskut1", 1.0}, {"bskut2", 3.0}},
       {{"bnh", 2.0}},
       {{"bskut", 2}, {"bskut1", 0.5}, {"bskut2", 1.5}, {"bskut3", 0}}},
      {"the derived shares with a part follow the charged time",
       {{"czak", "SP000020"}, {"kulcc", 0.5}, {"kulc1", 0.5}, {"bhod1", 800.0}, {"bslev1", 25.0}, {"bscn1", 1200.0},
        {"bkcn1", 900.0}, {"bhod3", 500.0}, {"bscn3", 9.0}},
       {{"bvyx", 2.0}},
       {{"bscn1", 2400}, {"bkcn1", 1800}, {"bscn3", 9}}},
      {"what the bag passes for a share stays",
       {{"czak", "SP000020"}, {"kulcc", 0.5}, {"kulc1", 0.5}, {"bhod1", 800.0}},
       {{"bvyx", 2.0}, {"bscn1", 100.0}},
       {{"bscn1", 100}, {"bkcn1", 100}}},
  };
  std::int64_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stored(++id, c.storedFields);
    auto e = std::make_shared<zmena_pozice>();
    // The bag carries just the id and the case's fields; the rest has to come from the stored row.
    auto p = bag({{"id", id}});
    for (const auto& [name, value] : c.bag) p->set(name, value);
    ASSERT_EQ(e->_write(Value(p)), 1) << e->cErrorMessage;
    ASSERT_EQ(e->_save(Value(true)), 1) << e->cErrorMessage;
    for (const auto& x : c.expect) {
      EXPECT_NEAR(storedNumber(id, x.field), x.value, 1e-9) << x.field;
      // The caller's bag must hold the same value as storage, so fields it did not pass, such as
      // bskut, are checked for completion as well.
      EXPECT_EQ(p->get(x.field), storedPosition(id, x.field)) << x.field;
    }
  }
}

TEST_F(PositionEditTest, RefusesAPositionThatAClosedJobOrderBears) {
  stored(1);
  stored(2);
  // A second row of id 2, for the refusal of an ambiguous id.
  stored(2);
  // The whole position sits on slot 1, so its own order is not tested for being open. The case
  // that puts 0.3 of it on slot 2 then meets the closed SP000022.
  stored(3, {{"czak", "SP000020"}, {"kulcc", 0.0}, {"kulc1", 1.0}});
  stored(4, {{"czak", "SP000001"}, {"kulcc", 0.0}, {"kulc1", 1.0}});  // SP000001 names no derived job order
  stored(5, {{"czak", "SP000020"}, {"kulcc", 0.7}, {"kulc2", 0.3}});
  stored(6, {{"czak", "SP000010"}});
  stored(7, {{"czak", "SP000099"}});
  const std::string inconsistent =
      "Nekonzistentní data - pozice je převedena na odvozenou zakázku, na kterou není v rodičovské zakázce odkaz";
  struct Case {
    const char* name;
    Value bag;
    int result;
    std::string text;
  };
  // The cases run in order over the same rows. Those that name id 1 expect it on SP000001, even
  // after a successful move, which holds because no case is saved.
  const Case cases[] = {
      {"no object", Value(1), -2, "Nesprávně předaný parametr - očekává se objekt"},
      {"an id of text", Value(bag({{"id", "1"}})), -2, "Nesprávně předaný parametr - neplatné ID pozice"},
      {"two rows of one id", Value(bag({{"id", 2}})), -2,
       "Nekonzistentní data - v souboru pozicí existuje více než jedna pozice s předaným ID"},
      {"no such position", Value(bag({{"id", 99}})), -2, "Pracovní pozice s předaným ID neexistuje"},
      {"a job order that is not there", Value(bag({{"id", 7}})), -2,
       "Pozice s předaným ID se odkazuje na neexistující zakázku"},
      {"moved wholly to an open derived job order", Value(bag({{"id", 3}})), 1, ""},
      {"a share without its derived job order", Value(bag({{"id", 4}})), -2, inconsistent},
      {"a share on a closed derived job order", Value(bag({{"id", 5}})), -2, "Zakázka SP000022 je již uzavřená"},
      {"a closed own job order", Value(bag({{"id", 6}})), -2, "Zakázka SP000010 je již uzavřená"},
      {"moved by the bag into a closed job order", Value(bag({{"id", 1}, {"czak", "SP000010"}})), -2,
       "Zakázka SP000010 je již uzavřená"},
      {"moved by the bag to a job order that is not there", Value(bag({{"id", 1}, {"czak", "SP000098"}})), -2,
       "Pozice s předaným ID se odkazuje na neexistující zakázku"},
      {"a share the bag puts on a closed derived job order",
       Value(bag({{"id", 3}, {"kulc1", 0.7}, {"kulc2", 0.3}})), -2, "Zakázka SP000022 je již uzavřená"},
      {"moved by the bag into an open job order", Value(bag({{"id", 1}, {"czak", "SP000021"}})), 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zmena_pozice e;
    EXPECT_EQ(e._write(c.bag), c.result);
    EXPECT_EQ(e.cErrorMessage, c.text);
  }
  EXPECT_EQ(db::trimRight(storedPosition(1, "czak").text()), "SP000001");  // nothing stored without a save
  EXPECT_TRUE(errors().empty());
}

TEST_F(PositionEditTest, AFailedEditDiscardsTheEarlierOnesAtTheSave) {
  stored(1);
  zmena_pozice e;
  ASSERT_EQ(e._write(Value(bag({{"id", 1}, {"bvyx", 2.0}}))), 1);
  EXPECT_EQ(e._write(Value(bag({{"id", 9}}))), -2);
  // The call asks for the changes to be kept, but the refused second write makes the save discard
  // the first, successful one too: the stored bvyx is still 1 and nothing stays pending.
  EXPECT_EQ(e._save(Value(true)), -2);
  EXPECT_EQ(e.cErrorMessage,
            "Předchozí zápis pozice do bufferů neproběhl úspěšně, související změny v datech nelze akceptovat");
  EXPECT_EQ(storedNumber(1, "bvyx"), 1);
  EXPECT_EQ(pending("aopozice"), 0);
}
