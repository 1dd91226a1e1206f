/*
 * Drives the free issue through its public calls against the fixture's tables. The tests build a
 * line, pass it to _write, and then compare the caller's bag, the rows pending in skarty or the
 * rows stored after _save. Stored rows are read through a session of their own, so a row that only
 * waits in the buffer does not pass for a saved one. The last two tests cover the ways pending
 * rows are discarded: by a refused save, by the caller's order, and by revert inside a
 * transaction.
 */
#include "joborder/items/zapis_volneho_vydeje.h"

#include <gtest/gtest.h>

#include "host/db/text.h"
#include "joborder/items/items_fixture.h"

using namespace joborder;
using joborder::testing::ItemsFixture;
using db::Value;
using Fields = std::vector<std::pair<std::string_view, Value>>;

namespace {

class FreeIssueTest : public ItemsFixture {
 protected:
  // Four litres of oil on SP000001 at 320.
  db::BagPtr line(const Fields& fields = {}) {
    auto b = bag({{"czak", "SP000001"}, {"sjkpov", "OLEJ-5W30"}, {"snazev", "Motorový olej"}, {"spocet", -4.0},
                  {"socena", money("320")}});
    // Set after the defaults, so a case names just the fields in which it differs from a line that
    // _write accepts.
    for (const auto& [name, value] : fields) b->set(name, value);
    return b;
  }
  std::vector<db::BagPtr> storedIssues() {
    // A fresh session sees what was committed, not the buffer of the session under test. The bags
    // outlive it, because scatter has put each row into a bag of its own before the release.
    int id = h.engine->createSession();
    std::vector<db::BagPtr> rows;
    auto& wa = h.engine->session(id).use(host::schema::kSkarty, "t");
    for (wa.goTop(); !wa.eof(); wa.skip()) rows.push_back(wa.scatter());
    h.engine->releaseSession(id);
    return rows;
  }
};

}  // namespace

TEST_F(FreeIssueTest, WritesTheLinesAsIssuesOfWarehouse997) {
  // The two discounts differ so that the result shows which one was taken: aslevj 4 must pick
  // aslevm, 5 and not 10, while aslevj 2 must pick neither.
  header("SP000002", {{"aslevj", 4}, {"asleva", 10.0}, {"aslevm", 5.0}});
  header("SP000003", {{"aslevj", 2}, {"asleva", 10.0}, {"aslevm", 5.0}});
  header("SP000004", {{"avyvoz", 1}});
  // Cases that give no bmech take this 77; the case with bmech 8 must keep its own value.
  ds().use(host::schema::kWorkshopSettings, "_s").replace("z_volmec", Value(77));
  ds().close("_s");
  struct Expect {
    std::string_view field;
    Value value;
  };
  struct Case {
    const char* name;
    Fields fields;
    std::vector<Expect> expect;
  };
  // The discount cases work on the default price of 320: 25 percent leaves 320 * 0.75 = 240, and
  // the header's 5 percent leaves 304. For VAT, the export job order turns the given type 2 into 3
  // with rate 0, and the type 7 falls back to 1 with rate 21.
  const Case cases[] = {
      {"an issue",
       {},
       {{"skod", 21.0}, {"spocet", -4.0}, {"sklad_id", 997}, {"poloz_id", 0}, {"sprijem_id", 0}, {"czag", "SP000001"},
        {"ddat", db::Date::ymd(2026, 3, 10)}, {"scena", 0.0}, {"sbcena", 320.0}, {"sprucena", 320.0},
        {"skcenac", 320.0}, {"kulcc", 1.0}, {"c_dokl", "EXT_SP000001"}, {"cvyd", "EXT_SP000001"}, {"typdph", 1.0},
        {"sdan", 21.0}, {"skupina", 12.0}, {"bmech", 77.0}}},
      {"a quantity of 0", {{"spocet", 0.0}}, {{"skod", 21.0}}},
      {"a return", {{"spocet", 3.0}}, {{"skod", 22.0}, {"spocet", 3.0}}},
      {"a date of text is today", {{"ddat", "2026-01-01"}}, {{"ddat", db::Date::ymd(2026, 3, 10)}}},
      {"a given date", {{"ddat", db::Date::ymd(2026, 3, 2)}}, {{"ddat", db::Date::ymd(2026, 3, 2)}}},
      {"a null price", {{"socena", Value()}}, {{"socena", 0.0}, {"sbcena", 0.0}, {"sprucena", 0.0}, {"skcenac", 0.0}}},
      {"no discount by flags bit 1", {{"flags", 2}, {"sslev", 15.0}}, {{"sslev", 0.0}, {"skcenac", 320.0}}},
      {"the line's discount", {{"sslev", 25.0}}, {{"sslev", 25.0}, {"skcenac", 240.0}}},
      {"the job order's material discount", {{"czak", "SP000002"}}, {{"sslev", 5.0}, {"skcenac", 304.0}}},
      {"a kind without material discount", {{"czak", "SP000003"}}, {{"sslev", 0.0}}},
      {"an export job order", {{"czak", "SP000004"}, {"typdph", 2}}, {{"typdph", 3.0}, {"sdan", 0.0}}},
      {"a VAT type out of range", {{"typdph", 7}}, {{"typdph", 1.0}, {"sdan", 21.0}}},
      {"a reduced VAT type", {{"typdph", 2}}, {{"typdph", 2.0}, {"sdan", 12.0}}},
      {"not taxed", {{"typdph", 4}}, {{"typdph", 4.0}, {"sdan", 0.0}}},
      {"a given group and mechanic", {{"skupina", 5}, {"bmech", 8}}, {{"skupina", 5.0}, {"bmech", 8.0}}},
      {"what the issue sets itself",
       {{"sklad_id", 3}, {"scena", money("100")}, {"kulcc", 0.5}, {"sdan", 99.0}},
       {{"sklad_id", 997}, {"scena", 0.0}, {"kulcc", 1.0}, {"sdan", 21.0}}},
      {"the shares as given", {{"kulc1", 0.25}, {"socena1", money("10")}}, {{"kulc1", 0.25}, {"socena1", 10.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = std::make_shared<zapis_volneho_vydeje>();
    auto l = line(c.fields);
    // An id from the caller must not reach the table; 55 makes it visible if it did.
    l->set("id", 55);
    ASSERT_EQ(w->_write(Value(l)), 1) << w->cErrorMessage;
    EXPECT_FALSE(l->has("id"));
    ASSERT_EQ(w->_save(Value(true)), 1) << w->cErrorMessage;
    // Rows of earlier cases stay stored, so the last row is the one this case wrote.
    auto row = storedIssues().back();
    EXPECT_GT(row->get("id").integer(), 0);
    EXPECT_NE(row->get("id").integer(), 55);  // the table gives the id
    for (const auto& e : c.expect) {
      SCOPED_TRACE(std::string(e.field));
      const Value stored = row->get(e.field);
      // Stored text can carry trailing blanks, so it is trimmed before comparing; numbers are
      // compared with a tolerance because skcenac is computed in floating point.
      if (e.value.isText()) EXPECT_EQ(db::trimRight(stored.text()), e.value.text());
      else if (e.value.isNumeric()) EXPECT_NEAR(stored.number(), e.value.number(), 1e-9);
      else EXPECT_EQ(stored, e.value);
      // The bag must hold the value as stored, not as passed: a null socena, for example, comes
      // back as 0.
      EXPECT_EQ(l->get(e.field), stored);
    }
  }
}

TEST_F(FreeIssueTest, TheDefaultGroupOfMaterialAndWhatCarriesOver) {
  insert(host::schema::kVehicleTable, {{"v_id", 6002}, {"v_znac_id", 20}});
  // A second candidate for the default group, tied to the brand of the vehicle 6002. The expected
  // result is still 12, so a row of the matching brand gets no preference over an earlier one.
  insert(host::schema::kTrOper, {{"oper_id", 21}, {"znac_id", 20}, {"material", 2}});
  header("SP000005", {{"v_id", 6002}});
  header("SP000006");
  auto w = std::make_shared<zapis_volneho_vydeje>();
  ASSERT_EQ(w->_write(Value(line({{"czak", "SP000005"}}))), 1);
  EXPECT_EQ(w->iZnacka, 20);
  EXPECT_EQ(w->iVychozi_tr_oper, 12);  // the first of the brand or of every brand
  auto other = line({{"czak", "SP000006"}});
  ASSERT_EQ(w->_write(Value(other)), 1);
  // SP000006 was given no vehicle, so a 20 here would be left over from the write before.
  EXPECT_EQ(w->iZnacka, 0);  // nothing of the job order before

  // An installation with rows of its own counts only them.
  vc().set("cKodFirmy", "VLASTNI");
  insert(host::schema::kTrOper, {{"oper_id", 31}, {"kodfirmy", "VLASTNI"}, {"znac_id", 999999}, {"material", 2}});
  auto own = line();
  ASSERT_EQ(w->_write(Value(own)), 1);
  // The rows 12 and 21 are still in the table, yet 31 wins as soon as cKodFirmy matches its
  // kodfirmy.
  EXPECT_EQ(own->get("skupina").integer(), 31);
}

TEST_F(FreeIssueTest, Refusals) {
  header("SP000010", {{"adatfa", db::Date::ymd(2026, 3, 1)}});
  header("SP000011", {{"adatuk", db::Date::ymd(2026, 3, 1)}});
  const std::string bad = "Nesprávně předaný parametr - ";
  struct Case {
    Value bag;
    std::string text;
  };
  // The cases follow the checks: first the type of the argument, then the form of czak, where
  // "SP00001" is one character short, then the state of the job order, and last the fields of the
  // line. The money amount shows that a numeric value of the wrong type is refused too.
  const Case cases[] = {
      {Value(5), bad + "očekává se objekt"},
      {Value(line({{"czak", "SP00001"}})), bad + "neplatné číslo zakázky (czak)"},
      {Value(line({{"czak", 1}})), bad + "neplatné číslo zakázky (czak)"},
      {Value(line({{"czak", "SP000099"}})), "Zakázka s předaným číslem neexistuje"},
      {Value(line({{"czak", "SP000010"}})), "Zakázka je již uzavřená"},
      {Value(line({{"czak", "SP000011"}})),
       "Zakázka je již ukončená a na ukončených zakázkách není povoleno provádět operace"},
      {Value(line({{"sjkpov", 7}})), bad + "neplatné číslo materiálové položky (sjkpov)"},
      {Value(line({{"spocet", money("1")}})), bad + "neplatná množstí (spocet)"},
  };
  // One object serves all the cases, so a refusal must not stop the next _write from being checked
  // afresh and giving its own message.
  auto w = std::make_shared<zapis_volneho_vydeje>();
  for (const auto& c : cases) {
    EXPECT_EQ(w->_write(c.bag), -2) << c.text;
    EXPECT_EQ(w->cErrorMessage, c.text);
  }
  EXPECT_EQ(pending("skarty"), 0);
  // A refusal returns -2 with a message but leaves no entry among the errors.
  EXPECT_TRUE(errors().empty());
}

TEST_F(FreeIssueTest, AFailingThirdLineDiscardsTheEarlierOnesAtTheSave) {
  {
    zapis_volneho_vydeje w;
    EXPECT_EQ(w._save(Value(true)), 1);  // nothing written yet: nothing to commit
  }
  zapis_volneho_vydeje w;
  ASSERT_EQ(w._write(Value(line())), 1);
  ASSERT_EQ(w._write(Value(line({{"sjkpov", "FILTR-1"}}))), 1);
  EXPECT_EQ(pending("skarty"), 2);
  EXPECT_EQ(w._write(Value(line({{"spocet", "x"}}))), -2);
  // The refused third line also condemns the two good ones: the save returns -2 and empties the
  // buffer instead of storing part of the set.
  EXPECT_EQ(w._save(Value(true)), -2);
  EXPECT_EQ(w.cErrorMessage,
            "Předchozí zápis výdeje do bufferů neproběhl úspěšně, související změny v datech nelze akceptovat");
  EXPECT_EQ(pending("skarty"), 0);
  EXPECT_TRUE(storedIssues().empty());
  // The failure ends with that save, so the same object can write and store two new lines.
  ASSERT_EQ(w._write(Value(line())), 1);
  ASSERT_EQ(w._write(Value(line())), 1);
  ASSERT_EQ(w._save(Value(true)), 1);
  EXPECT_EQ(storedIssues().size(), 2u);
  ASSERT_EQ(w._write(Value(line())), 1);
  // Passing false is the caller's order to discard. The pending line goes, and the count below
  // stays at the 2 rows already committed.
  EXPECT_EQ(w._save(Value(false)), -2);
  EXPECT_EQ(w.cErrorMessage, "Nadřazená procedura předala pokyn ke zrušení změn");
  EXPECT_EQ(storedIssues().size(), 2u);
}

// Inside the caller's transaction revert discards the object's own lines
// and leaves other code's rows for the caller.
TEST_F(FreeIssueTest, RevertInsideATransactionDiscardsOnlyItsOwnLines) {
  auto& skarty = ds().use(host::schema::kSkarty);  // the caller's issued parts
  skarty.setBuffering(db::buffering::kTableOptimistic);
  auto w = std::make_shared<zapis_volneho_vydeje>();
  ASSERT_EQ(w->_write(Value(line())), 1);
  auto other = skarty.blankBag();
  other->set("czak", "SP000001").set("sjkpov", "JINY-RADEK").set("sklad_id", 1);
  // The foreign row stands between two rows of the object, so discarding a continuous range or
  // just the latest rows would not give the expected result.
  skarty.append(*other);  // a row of other code, pending in the same buffer
  ASSERT_EQ(w->_write(Value(line({{"sjkpov", "FILTR-1"}}))), 1);
  // The transaction begins after the writes, because revert goes by the level at the moment it is
  // called.
  ds().begin();
  w->revert();
  ASSERT_EQ(pending("skarty"), 1);
  skarty.goTop();
  EXPECT_EQ(db::trimRight(skarty["sjkpov"].text()), "JINY-RADEK");
  w.reset();  // the release inside the transaction leaves the other row too
  EXPECT_EQ(pending("skarty"), 1);
  ds().rollback();
  // Neither the revert nor the release touched the caller's row, so the test discards it itself.
  skarty.tableRevert(db::Rows::All);
}
