/*
 * Tests the labour-position writer through its two calls, _write and _save, on the tables that the
 * fixture sets up. A typical test fills a bag, has _write complete it and append the row to the
 * buffer, and then reads either the bag, the buffered row or the committed row through a second
 * data session. Several tests keep one writer over many writes and change the tables in between,
 * because the writer reuses what it read earlier and must notice when that no longer holds. Others
 * force refusals and failed lookups, and compare the return code with cErrorMessage, since a
 * position can be written although a lookup failed.
 */
#include "joborder/items/zapis_pozice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "host/db/text.h"
#include "host/schema/framework.h"
#include "host/schema/timeattendance.h"
#include "host/framework/zzid.h"
#include "discount/rates/zak_sazby.h"
#include "discount/rules/test_plugin_063.h"
#include "host/testing/child_runs.h"
#include "joborder/items/items_fixture.h"

using namespace joborder;
using joborder::testing::ItemsFixture;
using db::Value;
using joborder::testing::Row;
using Fields = std::vector<std::pair<std::string_view, Value>>;

namespace {

// Helpers shared by the tests below; tables, sessions, clock and class registry come from
// ItemsFixture.
class PositionWriterTest : public ItemsFixture {
 protected:
  // Gives a new writer at each call, with nothing kept from earlier writes. Tests of what is kept
  // call it once and hold on to the result.
  std::shared_ptr<zapis_pozice> writer() { return std::make_shared<zapis_pozice>(); }
  // A position of SP000001 of category 3, one piece of norm 1, with `fields`.
  db::BagPtr position(const Fields& fields = {}) {
    // These defaults pass all checks, so a test that overrides one field knows which field decided
    // the result.
    auto p = bag({{"czak", "SP000001"}, {"bpol", "10-01"}, {"btext1", "Výměna oleje"}, {"bkods", 3}, {"bnh", 1.0}});
    // Overrides replace the default of the same name. A null Value leaves the member in the bag,
    // which differs from a member that is missing: tests that need it missing must remove it.
    for (const auto& [name, value] : fields) p->set(name, value);
    return p;
  }
  // Reads the table through a session of its own, so rows still waiting in the buffer of the
  // writer's session do not appear. A row found here has been committed.
  std::vector<db::BagPtr> storedRows(std::string_view path) {
    int id = h.engine->createSession();
    auto& other = h.engine->session(id);
    std::vector<db::BagPtr> rows;
    auto& wa = other.use(path, "t");
    for (wa.goTop(); !wa.eof(); wa.skip()) rows.push_back(wa.scatter());
    h.engine->releaseSession(id);
    return rows;
  }
  double n(const db::BagPtr& p, std::string_view f) { return p->get(f).number(); }
  // Character fields come back padded to their width, so the trailing blanks are cut before
  // comparing.
  std::string t(const db::BagPtr& p, std::string_view f) { return db::trimRight(p->get(f).text()); }
};

}  // namespace

// Runs each case through a new writer, commits it and compares the stored row with the expected
// fields, then the bag with the stored row.
TEST_F(PositionWriterTest, WritesTheBagsAsTheRowsTheyStandFor) {
  header("SP000002", {{"aslevj", 1}, {"asleva", 10.0}});  // the job order's own discount of 10 %
  header("SP000003", {{"avyvoz", 1}});                    // an export job order
  struct Expect {
    std::string_view field;
    Value value;
  };
  struct Case {
    const char* name;
    Fields fields;
    std::vector<Expect> expect;
  };
  // Expected in the bdatum fields of mechanics for whom the caller gave no date, so it has to
  // agree with the day the fixture's clock shows.
  const db::Date today = db::Date::ymd(2026, 3, 10);
  // Worked numbers: a norm of 1.5 for 2 pieces gives bskut 3.0; at 1000 that is 3000, less 10 % is
  // 2700, and at the bhodm of 300 it is 900. The whole-amount item goes the other way: 500 over 2
  // pieces gives a rate of 250 with the norm set to 1. Two mechanics halve 3.0 into 1.5 each; with
  // three, when the first has 2.0 of 3.0, the remaining 1.0 goes to the second and the third gets
  // 0.
  const Case cases[] = {
      {"a whole-amount item",
       {{"bkods", 95}, {"bscnc", money("500")}, {"bvyx", 2.0}, {"bnh", Value()}},
       {{"bhodc", 250.0}, {"bnh", 1.0}, {"bskut", 2.0}, {"bscnc", 500.0}, {"bkcnc", 500.0}, {"bmj", "x"},
        {"casova", -1.0}, {"prevod", 1.0}, {"bnhskut", 0.0}}},
      {"a norm with its rates and discount",
       {{"bnh", 1.5}, {"bvyx", 2.0}, {"bhodc", money("1000")}, {"bhodm", money("300")}, {"bslevc", 10.0}},
       {{"bskut", 3.0}, {"bscnc", 3000.0}, {"bkcnc", 2700.0}, {"bmcn", 900.0}, {"bslevc", 10.0}, {"kulcc", 1.0}}},
      {"rates from the resolver, the unit of the brand, the default group",
       {{"bvyx", 0.0}},
       {{"bhodc", 1000.0}, {"bhodm", 300.0}, {"bvyx", 1.0}, {"bmj", "ČJ"}, {"prevod", 10.0}, {"casova", 1.0},
        {"skupina", 11.0}, {"typdph", 1.0}, {"platcasvyk", 1.0}, {"bnhm", 1.0}, {"bskutm", 1.0}, {"bnhskut", 1.0}}},
      {"a given unit of the brand", {{"bmj", "ks"}}, {{"bmj", "ks"}, {"prevod", 1.0}, {"casova", 0.0}}},
      {"an unknown unit takes the time unit", {{"bmj", "MIN"}}, {{"bmj", "ČJ"}, {"prevod", 10.0}, {"casova", 1.0}}},
      {"category 98", {{"bkods", 98}, {"bmj", "h"}}, {{"bmj", "x"}, {"prevod", 10.0}, {"bnh", 1.0}}},
      {"the job order's discount", {{"czak", "SP000002"}}, {{"bslevc", 10.0}, {"bkcnc", 900.0}}},
      {"a passed discount of 0 keeps the engine away", {{"czak", "SP000002"}, {"bslevc", 0.0}}, {{"bslevc", 0.0}}},
      {"a null discount counts as passed", {{"czak", "SP000002"}, {"bslevc", Value()}}, {{"bslevc", 0.0}}},
      {"flags bit 1: no discount", {{"czak", "SP000002"}, {"flags", 2}, {"bslevc", 15.0}}, {{"bslevc", 0.0}}},
      {"an export job order", {{"czak", "SP000003"}, {"typdph", 2}}, {{"typdph", 3.0}}},
      {"a VAT type out of range", {{"typdph", 7}}, {{"typdph", 1.0}}},
      {"a reduced VAT type", {{"typdph", 2}}, {{"typdph", 2.0}}},
      {"two mechanics share the time",
       {{"bnh", 1.5}, {"bvyx", 2.0}, {"bcmech1", 101.0}, {"bcmech2", 102.0}, {"bcmech3", 0.0}},
       {{"bskut1", 1.5}, {"bskut2", 1.5}, {"bskut3", 0.0}, {"bdatum1", today}, {"bdatum2", today},
        {"bskutm1", 1.5}, {"bskutm2", 1.5}}},
      {"three mechanics with the first given",
       {{"bnh", 3.0}, {"bcmech1", 101.0}, {"bcmech2", 102.0}, {"bcmech3", 103.0}, {"bskut1", 2.0}},
       {{"bskut1", 2.0}, {"bskut2", 1.0}, {"bskut3", 0.0}, {"bdatum3", today}}},
      {"one mechanic clears the slots behind him",
       {{"bnh", 2.0}, {"bcmech1", 101.0}, {"bcmech3", 103.0}, {"bskut2", 1.0}, {"bskut3", 0.5},
        {"bdatum1", db::Date::ymd(2026, 3, 2)}},
       {{"bskut1", 2.0}, {"bcmech3", 0.0}, {"bskut2", 0.0}, {"bskut3", 0.0}, {"bdatum1", db::Date::ymd(2026, 3, 2)}}},
      {"a mechanic only in slot 2 counts as none",
       {{"bcmech2", 102.0}, {"bskut2", 0.7}},
       {{"bcmech2", 102.0}, {"bskut2", 0.7}, {"bskut1", 0.0}, {"bdatum2", db::Date()}}},
      {"a given group, and a given id", {{"skupina", 12}, {"id", 55}}, {{"skupina", 12.0}, {"id", 55}}},
      {"a null group keeps the default away", {{"skupina", Value()}}, {{"skupina", 0.0}}},
      {"a text of another kind is blank", {{"btext2", 42}}, {{"btext2", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = writer();
    auto p = position(c.fields);
    ASSERT_EQ(w->_write(Value(p)), 1) << w->cErrorMessage;
    // The return code is not enough here: a position whose rate or discount lookup failed also
    // returns 1 and shows the failure in this text alone.
    EXPECT_EQ(w->cErrorMessage, "");
    EXPECT_NE(n(p, "id"), 0);
    ASSERT_EQ(w->_save(Value(true)), 1) << w->cErrorMessage;
    // The rows of the earlier cases stay in the table, so the one just committed is the last.
    auto row = storedRows(host::schema::kAopozice).back();
    for (const auto& e : c.expect) {
      SCOPED_TRACE(std::string(e.field));
      const Value stored = row->get(e.field);
      if (e.value.isText()) EXPECT_EQ(db::trimRight(stored.text()), e.value.text());
      else if (e.value.isNumeric()) EXPECT_NEAR(stored.number(), e.value.number(), 1e-9);
      else EXPECT_EQ(stored, e.value);
      // Compared without trimming or tolerance: the caller's bag must carry the padding and
      // rounding of the stored row.
      EXPECT_EQ(p->get(e.field), stored);  // the bag holds the row as written
    }
  }
}

// Sends bad input through one writer and checks the code, the exact text and that nothing reached
// the buffer.
TEST_F(PositionWriterTest, RefusesWhatItCannotWrite) {
  // The two dates lead to different refusals: adatfa makes the job order closed, adatuk only
  // ended, and the ended one can be let through by a setting, as the end of this test shows.
  header("SP000010", {{"adatfa", db::Date::ymd(2026, 3, 1)}});
  header("SP000011", {{"adatuk", db::Date::ymd(2026, 3, 1)}});
  const std::string bad = "Nesprávně předaný parametr - ";
  struct Case {
    Value bag;
    const char* text;
  };
  // The inputs cover a value that is no bag, a number one character short, members of the wrong
  // type, an unknown job order and categories that are not accepted. A norm given as the text "1"
  // is refused, not converted.
  const Case cases[] = {
      {Value("SP000001"), "očekává se objekt"},
      {Value(position({{"czak", "SP00001"}})), "neplatné číslo zakázky (czak)"},
      {Value(position({{"czak", 1}})), "neplatné číslo zakázky (czak)"},
      {Value(position({{"czak", "SP000099"}})), "Zakázka s předaným číslem neexistuje"},
      {Value(position({{"czak", "SP000010"}})), "Zakázka je již uzavřená"},
      {Value(position({{"czak", "SP000011"}})),
       "Zakázka je již ukončená a na ukončených zakázkách není povoleno provádět operace"},
      {Value(position({{"bpol", 7}})), "neplatné číslo pozice (bpol)"},
      {Value(position({{"bkods", 97}})), "neplatná kategorie práce (bkods)"},
      {Value(position({{"bkods", 0}})), "neplatná kategorie práce (bkods)"},
      {Value(position({{"bnh", "1"}})), "neplatná norma (bnh)"},
  };
  auto w = writer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(w->_write(c.bag), -2);
    const std::string text = c.text;
    // Texts about the state of the job order stand alone, while those about a bad parameter carry
    // the common prefix. A match at position 0 tells the two kinds apart.
    const bool fixed = text.rfind("Zakázka", 0) == 0;
    EXPECT_EQ(w->cErrorMessage, fixed ? text : bad + text);
  }
  // The checks run before the row is appended, so a refusal leaves no half-filled row behind.
  EXPECT_EQ(pending("aopozice"), 0);
  EXPECT_TRUE(errors().empty());

  // An ended job order is accepted while the workshop allows operations on it.
  ds().use(host::schema::kWorkshopSettings, "_s").replace("z_ukonzak", Value(0));
  ds().close("_s");
  // The same writer refused this job order in the loop above, so acceptance also shows that it
  // read the changed setting again.
  EXPECT_EQ(w->_write(Value(position({{"czak", "SP000011"}}))), 1) << w->cErrorMessage;
}

// The writes between two saves stand or fall together: one refusal is enough to make the next
// _save drop them all.
TEST_F(PositionWriterTest, AFailedWriteDiscardsTheEarlierOnesAtTheSave) {
  auto w = writer();
  ASSERT_EQ(w->_write(Value(position())), 1);
  ASSERT_EQ(w->_write(Value(position({{"bpol", "10-02"}}))), 1);
  EXPECT_EQ(w->oPoziceKolekce->count(), 2u);
  EXPECT_EQ(w->_write(Value(position({{"bkods", 97}}))), -2);
  // The save returns -2 although true was passed: the refused third write bars the commit of the
  // two good ones before it.
  EXPECT_EQ(w->_save(Value(true)), -2);
  EXPECT_EQ(w->cErrorMessage,
            "Předchozí zápis pozice do bufferů neproběhl úspěšně, související změny v datech nelze akceptovat");
  EXPECT_EQ(storedCount(host::schema::kAopozice), 0);
  // The collection is emptied by a failed save too. The writer starts afresh, as the successful
  // write that follows confirms.
  EXPECT_EQ(w->oPoziceKolekce->count(), 0u);
  ASSERT_EQ(w->_write(Value(position())), 1);
  // Passing false is how a caller cancels. It also gives -2, so only the text tells a cancelled
  // save from one barred by a failed write.
  EXPECT_EQ(w->_save(Value(false)), -2);
  EXPECT_EQ(w->cErrorMessage, "Nadřazená procedura předala pokyn ke zrušení změn");
  EXPECT_EQ(pending("aopozice"), 0);
}

// Several positions, also of several job orders, wait for one save.
TEST_F(PositionWriterTest, PositionsOfSeveralJobOrdersWaitForOneSave) {
  header("SP000002", {{"aslevj", 1}, {"asleva", 10.0}});
  auto w = writer();
  // The order matters: the second write changes the job order, so an answer kept for the first
  // must not serve it, and the third repeats the job order, so the kept 10 % may.
  for (const char* czak : {"SP000001", "SP000002", "SP000002"}) {
    ASSERT_EQ(w->_write(Value(position({{"czak", czak}}))), 1) << w->cErrorMessage;
    EXPECT_EQ(w->cErrorMessage, "");
  }
  // The three rows exist only in the buffer until the save.
  EXPECT_EQ(storedCount(host::schema::kAopozice), 0);
  ASSERT_EQ(w->_save(Value(true)), 1) << w->cErrorMessage;
  auto rows = storedRows(host::schema::kAopozice);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(n(rows[0], "bslevc"), 0);
  EXPECT_EQ(n(rows[1], "bslevc"), 10);
  EXPECT_EQ(n(rows[2], "bslevc"), 10);
}

// One writer completes bag after bag of changing members (their names, case,
// order and further members) and writes each as a fresh writer writes it:
// nothing of the last bag's shape carries over into the next one.
TEST_F(PositionWriterTest, BagsOfChangingMembersAreWrittenAsByAFreshWriter) {
  using Members = std::vector<std::pair<std::string, Value>>;
  const Members base = {{"czak", "SP000001"}, {"bpol", "10-01"}, {"bkods", 3}, {"bnh", 1.5}};
  // The plain bag comes back twice, once directly after itself and once after the odd shapes, so
  // that field positions remembered from another shape would show up as a difference.
  const std::vector<std::pair<const char*, Members>> cases = {
      {"the usual members", base},
      {"the same members again", base},
      {"in capitals", {{"CZAK", "SP000001"}, {"BPOL", "10-02"}, {"BKODS", 3}, {"Bnh", 2.0}, {"BVYX", 2.0}}},
      {"in another order with mechanics",
       {{"bcmech2", 102.0}, {"bnh", 3.0}, {"bcmech1", 101.0}, {"bkods", 95}, {"bscnc", money("600")},
        {"bpol", "10-03"}, {"czak", "SP000001"}}},
      {"with members that are no fields",
       {{"poznamka", "x"}, {"czak", "SP000001"}, {"bpol", "10-04"}, {"navic", 1}, {"bkods", 3}, {"bnh", 1.0},
        {"bslevc", 5.0}}},
      {"the usual members once more", base},
  };
  auto kept = writer();
  for (const auto& [what, members] : cases) {
    SCOPED_TRACE(what);
    // Two bags are needed because a write completes the caller's bag in place; a shared one would
    // reach the second writer already filled.
    auto mine = db::Bag::make(), fresh = db::Bag::make();
    for (const auto& [name, value] : members) {
      mine->set(name, value);
      fresh->set(name, value);
    }
    ASSERT_EQ(kept->_write(Value(mine)), 1) << kept->cErrorMessage;
    auto w = writer();
    ASSERT_EQ(w->_write(Value(fresh)), 1) << w->cErrorMessage;
    // The same members in the same order with the same values (the id aside,
    // where asked: each write draws its own).
    auto expectAlike = [](const db::Bag& a, const db::Bag& b, bool idAside) {
      // The sizes are checked with ASSERT so that a mismatch leaves the lambda before the loop
      // indexes b beyond its end.
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& [name, value] = a.members()[i];
        EXPECT_EQ(name, b.members()[i].first);
        if (!idAside || name != "id") {
          EXPECT_EQ(value, b.members()[i].second) << name;
        }
      }
    };
    expectAlike(*mine, *fresh, true);
    // Here the id is compared as well: no case passes one, so an id drawn by the writer has no
    // place among the passed fields.
    expectAlike(*kept->oPozice_predano, *w->oPozice_predano, false);
    // The comparison needs just the completed bags, so this test saves nothing.
    w->revert();
  }
}

// After a write the bag holds each field as the row holds it: of the field's
// kind, padded, rounded, with the sign of a zero, whatever the caller gave.
TEST_F(PositionWriterTest, TheBagHoldsEachFieldAsTheRowHoldsIt) {
  // Whole numbers test the conversion to the field's type, short texts the padding, 300.123456 the
  // rounding and -0.0 the sign.
  const std::vector<std::pair<const char*, Fields>> cases = {
      {"whole numbers for decimal fields", {{"bkods", 3}, {"bnh", 2}, {"bvyx", 1}}},
      {"short texts", {{"btext1", "Olej"}, {"bpol", "7"}, {"bmj", "ks"}}},
      {"negative zeros and fine fractions", {{"bnh", -0.0}, {"bhodc", money("1000")}, {"bhodm", 300.123456}}},
      {"a given date", {{"bcmech1", 101.0}, {"bdatum1", db::Date::ymd(2026, 3, 2)}}},
  };
  for (const auto& [what, fields] : cases) {
    SCOPED_TRACE(what);
    auto w = writer();
    auto p = position(fields);
    ASSERT_EQ(w->_write(Value(p)), 1) << w->cErrorMessage;
    // Looks at the row while it still waits in the buffer; no save takes part.
    auto& wa = ds().area("aopozice");
    const auto& l = wa.layout();
    // Goes through the whole layout, so fields the caller never passed are checked too.
    for (std::size_t i = 0; i < l.size(); ++i) {
      const Value& row = wa.values()[i];
      const Value& held = p->get(l[i].name);
      // Type and value are checked separately, so the test does not rest on how == treats equal
      // values of different types.
      EXPECT_EQ(held.type(), row.type()) << l[i].name;
      EXPECT_EQ(held, row) << l[i].name;
      if (row.type() == db::Type::Number) {
        // In floating point -0.0 equals 0.0, so an equality check would miss a lost sign; signbit
        // sees it.
        EXPECT_EQ(std::signbit(held.number()), std::signbit(row.number())) << l[i].name;
      }
    }
    w->revert();
  }
}

// A job order without a vehicle takes nothing of the job order written before it.
TEST_F(PositionWriterTest, EachWriteStartsFromTheInitialValues) {
  // Gives brand 20 a unit, a vehicle and an operation group of its own, so that values carried
  // over from SP000004 can be recognised in the next write.
  insert(host::schema::kPozicMj, {{"znac_id", 20}, {"mj", "NH"}, {"casova", 1}, {"prevod", 100.0}});
  insert(host::schema::kVehicleTable, {{"v_id", 6002}, {"v_znac_id", 20}});
  insert(host::schema::kTrOper, {{"oper_id", 21}, {"znac_id", 20}, {"pozice", 2}});
  header("SP000004", {{"v_id", 6002}});
  header("SP000005");  // no vehicle
  auto w = writer();
  ASSERT_EQ(w->_write(Value(position({{"czak", "SP000004"}}))), 1);
  // These three checks prove that the first write really took brand 20's values; without them the
  // second half could pass for the wrong reason.
  EXPECT_EQ(w->iZnacka, 20);
  EXPECT_EQ(t(w->oPozice, "bmj"), "NH");
  EXPECT_EQ(n(w->oPozice, "skupina"), 21);
  auto p = position({{"czak", "SP000005"}});
  ASSERT_EQ(w->_write(Value(p)), 1);
  EXPECT_EQ(w->iZnacka, 0);
  EXPECT_EQ(w->oVozidlo, nullptr);
  EXPECT_EQ(t(p, "bmj"), "HOD");    // the unit of every brand, not brand 20's
  EXPECT_EQ(n(p, "skupina"), 0);    // brand 63's group is not every brand's
}

TEST_F(PositionWriterTest, TheCategoryIsFilledFromTheVariantsRates) {
  struct Case {
    Value given;
    std::int64_t written;
  };
  // Each pair is the given category and the one written. Missing, 0, 5 and 95 all become 3, while
  // 7 stays 7: the switch does not simply overwrite what the caller gave.
  const Case cases[] = {{Value(0), 3}, {Value(5), 3}, {Value(7), 7}, {Value(95), 3}, {Value(), 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.toString());
    auto w = writer();
    w->lPrvniBkodsProVariantu = true;
    auto p = position();
    // Null stands for a caller that passes no category. The member has to be removed, since
    // position() has already set it to 3, the very value expected.
    if (c.given.isNull()) p->remove("bkods");
    else p->set("bkods", c.given);
    ASSERT_EQ(w->_write(Value(p)), 1) << w->cErrorMessage;
    EXPECT_EQ(p->get("bkods").integer(), c.written);
    EXPECT_TRUE(ds().used(host::schema::kSazby));  // left open for the caller
  }
}

// The writer keeps its rate resolver between writes: each write still reads
// the rates and the job order's discount as they stand, also when another
// workstation changed them or the caller closed a table of the resolver in
// between.
TEST_F(PositionWriterTest, EveryWriteReadsTheRatesAndTheDiscountAsTheyStand) {
  // This one writer serves the three writes below; with a new one for each, nothing kept could go
  // stale.
  auto w = writer();
  auto first = position();
  ASSERT_EQ(w->_write(Value(first)), 1) << w->cErrorMessage;
  EXPECT_EQ(n(first, "bhodc"), 1000);
  EXPECT_EQ(n(first, "bslevc"), 0);

  int id = h.engine->createSession();
  auto& other = h.engine->session(id);
  auto& rates = other.use(host::schema::kTypSazby, "t");
  // Category 3 is the one position() uses, so its rate decides bhodc in the next write.
  ASSERT_TRUE(rates.seek(Value(3), "PROFESE"));
  rates.replace("yy_psc", Value(1500.0));
  auto& headers = other.use(host::schema::kAozak, "h");
  ASSERT_TRUE(headers.seek(Value("SP000001"), "CZAK"));
  headers.replace("aslevj", Value(1));
  headers.replace("asleva", Value(10.0));
  // The other session is gone before the next write, so that write can only see what was stored.
  h.engine->releaseSession(id);
  auto second = position({{"bpol", "10-02"}});
  ASSERT_EQ(w->_write(Value(second)), 1) << w->cErrorMessage;
  EXPECT_EQ(n(second, "bhodc"), 1500);
  EXPECT_EQ(n(second, "bslevc"), 10);

  // Closes a table that the kept resolver works with. The next write has to make a new resolver
  // instead of calling the old one.
  ds().close("tf_sazby");
  auto third = position({{"bpol", "10-03"}});
  ASSERT_EQ(w->_write(Value(third)), 1) << w->cErrorMessage;
  // An empty text matters here, because a failed rate lookup would still return 1.
  EXPECT_EQ(w->cErrorMessage, "");
  EXPECT_EQ(n(third, "bhodc"), 1500);
  ASSERT_EQ(w->_save(Value(true)), 1) << w->cErrorMessage;
  EXPECT_EQ(storedCount(host::schema::kAopozice), 3);
  w.reset();
  EXPECT_FALSE(ds().used("tf_sazby"));  // the release closes what the resolver opened
}

// What a write read serves the writes of the same job order that follow,
// while nothing it came from changed: each write still sees another
// workstation's or another process's commit, the caller's change waiting in
// a buffer, its transaction's change and that change's rollback, in the
// header, the vehicle, the units, the groups, the rates, the settings and
// the applied discount.
TEST_F(PositionWriterTest, RepeatedWritesOfAJobOrderSeeEveryChangeInBetween) {
  namespace s = host::schema;
  // One writer runs through all steps, so each step tests whether what the earlier ones read is
  // dropped at the right moment.
  auto w = writer();
  // A change stored by another workstation: a session of its own, released at once.
  auto change = [&](db::DataSession& in, const char* path, const char* tag, const Value& key, const Fields& fields) {
    auto& wa = in.use(path, "t");
    // Without a tag the change goes to the first row of the table.
    if (tag) ASSERT_TRUE(wa.seek(key, tag));
    else wa.goTop();
    for (const auto& [f, v] : fields) wa.replace(f, v);
    in.close("t");
  };
  auto theirs = [&](const char* path, const char* tag, const Value& key, const Fields& fields) {
    int id = h.engine->createSession();
    change(h.engine->session(id), path, tag, key, fields);
    h.engine->releaseSession(id);
  };
  // A change the caller stores itself, in its own work area.
  auto own = [&](const char* path, const char* tag, const Value& key, const Fields& fields) {
    // Uses the writer's own data session, so the writer must notice changes made beside it in the
    // same session as well as commits from elsewhere.
    change(ds(), path, tag, key, fields);
  };
  // This local name hides the fixture's header(), which is why the next line calls that one with
  // its class name.
  auto header = [&](const Fields& fields) { theirs(s::kAozak, "CZAK", Value("SP000001"), fields); };
  ItemsFixture::header("SP000002");
  // The caller's handle on the header work area, which the steps move, filter and buffer under the
  // writer.
  auto mine = [&]() -> db::WorkArea& { return ds().area("aozak"); };
  // change runs before the write and after runs once its results are checked, so a filter,
  // buffering mode or transaction lasts for that one write.
  struct Step {
    const char* what;
    std::function<void()> change;
    int result;
    Fields expect;
    std::function<void()> after = {};
  };
  // The steps build on each other and cannot be reordered freely. The discount goes from 0 to 10
  // by a stored change, to 15 in a buffer, back to 10 on revert, to 20 inside a transaction, back
  // to 10 on rollback and to 25 by the contract. With 10 % the price of 1000 becomes 900.
  const Step steps[] = {
      {"the first write", [] {}, 1, {{"bslevc", 0.0}, {"typdph", 1.0}, {"prevod", 10.0}, {"skupina", 11.0}}},
      {"nothing changed", [] {}, 1, {{"bslevc", 0.0}, {"typdph", 1.0}, {"prevod", 10.0}, {"skupina", 11.0}}},
      {"the caller moves the header table to another job order", [&] { mine().seek(Value("SP000002"), "CZAK"); }, 1,
       {{"bslevc", 0.0}}},
      {"the caller's filter hides the job order",
       [&] { mine().setFilter([&] { return db::trimRight(mine()["czak"].text()) != "SP000001"; }); }, -2, {},
       [&] { mine().setFilter({}); }},
      {"another workstation gives the job order its own discount",
       [&] { header({{"aslevj", 1}, {"asleva", 10.0}}); }, 1, {{"bslevc", 10.0}, {"bkcnc", 900.0}}},
      {"another process changes the unit",
       [&] {
         // A separate process shares no memory with this one, so the change can be noticed only
         // through the data files. finishChild must return before the write for the change to be
         // in place.
         const pid_t child = host::testing::runInChild(h.engine->dataRoot(), [] {
           auto& wa = host::host().session().use(s::kPozicMj);
           for (wa.goTop(); !wa.eof(); wa.skip())
             if (db::trimRight(wa["mj"].text()) == "ČJ") wa.replace("prevod", Value(20.0));
           return 0;
         });
         ASSERT_EQ(host::testing::finishChild(child), 0);
       },
       1, {{"prevod", 20.0}, {"bslevc", 10.0}}},
      {"the caller's change of the header waits in its buffer",
       [&] {
         // With buffering on, the two replaces below are not stored. The write must still follow
         // them: the export mark gives VAT type 3 and the discount becomes 15.
         mine().setBuffering(5);
         ASSERT_TRUE(mine().seek(Value("SP000001"), "CZAK"));
         mine().replace("avyvoz", Value(1));
         mine().replace("asleva", Value(15.0));
       },
       1, {{"typdph", 3.0}, {"bslevc", 15.0}}},
      {"the caller reverts it", [&] { mine().tableRevert(db::Rows::All); }, 1, {{"typdph", 1.0}, {"bslevc", 10.0}},
       [&] { mine().setBuffering(1); }},
      {"a change inside the caller's transaction",
       [&] {
         ds().begin();
         // Changes the row through a second work area, so the work area behind mine() is not the
         // one that was written to.
         auto& wa = ds().use(s::kAozak, "h2");
         ASSERT_TRUE(wa.seek(Value("SP000001"), "CZAK"));
         wa.replace("asleva", Value(20.0));
         ds().close("h2");
       },
       1, {{"bslevc", 20.0}}, [&] { ds().rollback(); }},
      {"after its rollback", [] {}, 1, {{"bslevc", 10.0}}},
      {"another workstation applies a contract",
       [&] {
         int id = h.engine->createSession();
         auto& other = h.engine->session(id);
         auto& ts = other.use(s::kTsSmlouvy, "t");
         auto row = ts.blankBag();
         row->set("czak", "SP000001").set("s_zdroj", 3);
         ts.append(*row);
         // The row was appended without a ts_id; standing on it, the next line reads the one it
         // received, to link the labour row to this contract.
         ts.goBottom();
         const auto ts_id = ts["ts_id"].integer();
         auto& slevp = other.use(s::kTsSlevp, "p");
         auto labour = slevp.blankBag();
         // p_id 3 matches the category of position(), so the contract's 25 % takes the place of
         // the job order's own 10 %.
         labour->set("ts_id", ts_id).set("p_id", 3).set("s_prace", 2).set("sp_proc", 25.0);
         slevp.append(*labour);
         h.engine->releaseSession(id);
       },
       1, {{"bslevc", 25.0}}},
      {"the caller changes the default group", [&] { own(s::kTrOper, nullptr, {}, {{"oper_id", 13}}); }, 1,
       {{"skupina", 13.0}, {"bhodc", 1000.0}}},
      {"the caller changes the category's rate", [&] { own(s::kTypSazby, "PROFESE", Value(3), {{"yy_psc", 1100.0}}); },
       1, {{"bhodc", 1100.0}, {"bslevc", 25.0}}},
      {"the caller changes the unit", [&] { own(s::kPozicMj, nullptr, {}, {{"prevod", 30.0}}); }, 1,
       {{"prevod", 30.0}}},
      {"the caller changes the settings", [&] { own(s::kWorkshopSettings, nullptr, {}, {{"z_casvykc", 1}}); }, 1,
       {{"bskutm", 7.0}}},
      {"another workstation moves the vehicle to another brand",
       [&] { theirs(s::kVehicleTable, "V_ID", Value(6001), {{"v_znac_id", 20}}); }, 1,
       {{"bmj", "HOD"}, {"prevod", 1.0}, {"skupina", 0.0}}},
      {"another workstation ends the job order", [&] { header({{"adatuk", db::Date::ymd(2026, 3, 9)}}); }, -2, {}},
      {"another workstation lets ended job orders take operations",
       [&] { theirs(s::kWorkshopSettings, nullptr, {}, {{"z_ukonzak", 0}}); }, 1, {{"bslevc", 25.0}}},
  };
  int written = 0;
  for (const auto& st : steps) {
    SCOPED_TRACE(st.what);
    st.change();
    // Each position gets its own number. bskutm is passed as 7 in every step but checked only
    // where the settings were changed to let it through.
    auto p = position({{"bpol", "10-" + std::to_string(++written)}, {"bskutm", 7.0}});
    EXPECT_EQ(w->_write(Value(p)), st.result) << w->cErrorMessage;
    // A refused step does not stop the steps after it; a refusal bars the next _save, and this
    // test makes none.
    if (st.result == 1) {
      EXPECT_EQ(t(mine().scatter(), "czak"), "SP000001");  // left on the job order's row
    }
    for (const auto& [field, value] : st.expect) {
      if (value.isText()) EXPECT_EQ(t(p, field), value.text()) << field;
      else EXPECT_EQ(n(p, field), value.number()) << field;
    }
    if (st.after) st.after();
  }
}

// An answer that a brand's plug-in gave is asked again at every write: the
// plug-in may answer otherwise.
TEST_F(PositionWriterTest, APluginsDiscountIsAskedAtEveryWrite) {
  auto script = std::make_shared<discount::testing::Plugin063Script>();
  discount::testing::registerTestPlugin063(*classes, script);
  // The contract's source leads the discount engine to the plug-in registered above.
  insert(host::schema::kTsSmlouvy, {{"ts_id", 501}, {"czak", "SP000001"}, {"s_zdroj", discount::testing::kSource063}});
  auto w = writer();
  auto first = position();
  ASSERT_EQ(w->_write(Value(first)), 1) << w->cErrorMessage;
  EXPECT_EQ(n(first, "bslevc"), 7);  // the test plug-in's answer
  // Changes the script in memory and no table, so the read marks stay the same. A kept answer
  // would still give 7.
  script->labour = discount::labourRow(discount::kAllCategories, 2, {}, 12.0);
  auto second = position({{"bpol", "10-02"}});
  ASSERT_EQ(w->_write(Value(second)), 1) << w->cErrorMessage;
  EXPECT_EQ(n(second, "bslevc"), 12);
}

TEST_F(PositionWriterTest, AFailedRateLookupStillWritesThePosition) {
  // Registers a plain bag in place of the rate resolver, so the writer gets an object it cannot
  // use for rates.
  classes->add(discount::kRatesClass, discount::kRatesLibrary, [] { return db::Bag::make(); });
  auto w = writer();
  auto p = position();
  EXPECT_EQ(w->_write(Value(p)), 1);
  EXPECT_EQ(w->cErrorMessage, "Nepodařilo se vytvořit objekt pro určení sazby pozice");
  EXPECT_EQ(n(p, "bhodc"), 0);
  // A failed lookup does not count as a failed write, so the save still commits the position, with
  // a rate of 0.
  EXPECT_EQ(w->_save(Value(true)), 1);
  EXPECT_EQ(storedCount(host::schema::kAopozice), 1);
}

TEST_F(PositionWriterTest, WithoutAnIdWithinAMinuteNothingIsWritten) {
  int id = h.engine->createSession();
  auto& counter = h.engine->session(id).use(host::schema::kZzidTable, "t");
  ASSERT_GT(host::zzid(), 0);  // the counter row is there
  // The lock applies to the current row, so the pointer is first put on the counter row.
  counter.goTop();
  ASSERT_TRUE(counter.lock());  // another workstation holds the allocator's counter
  auto w = writer();
  // Time is read from the fixture's clock, the one on which the writer's waiting is measured
  // below.
  const auto start = clock->steady();
  // -1 tells a failure on the way from the -2 of refused input: this bag is valid, but no id could
  // be drawn.
  EXPECT_EQ(w->_write(Value(position())), -1);
  EXPECT_EQ(w->cErrorMessage, "Zapisované pozici se nepodařilo přidělit jedinečné ID");
  EXPECT_GE(clock->steady() - start, std::chrono::seconds(60));
  // The id is needed before the row is appended, so giving up leaves the buffer empty.
  EXPECT_EQ(pending("aopozice"), 0);
  counter.unlock();
  h.engine->releaseSession(id);
}

TEST_F(PositionWriterTest, TheUdaxInstallationHandsEachPositionOverByItsOwnOrderType) {
  // Set before the writer is created, so that it finds the code from its start.
  vc().set("cKodFirmy", "UDAX");
  header("SP000006", {{"tzk_tzk", 6}});
  auto w = writer();
  std::vector<std::int64_t> handed;
  // Job orders alternate and the last is of type 6. A save that judged all positions by the header
  // row it stands on would hand over none.
  for (const char* czak : {"SP000001", "SP000006", "SP000001", "SP000006"}) {
    auto p = position({{"czak", czak}, {"bcmech1", 101.0}, {"bskutm", 4.0}, {"bskutm1", 4.0}});
    ASSERT_EQ(w->_write(Value(p)), 1) << w->cErrorMessage;
    EXPECT_EQ(n(p, "bskutm"), 0);  // clocked times come from time attendance
    EXPECT_EQ(n(p, "bskutm1"), 0);
    // Remembers the drawn ids of the positions due for handover, in the order written, to match
    // them with the handed rows below.
    if (std::string(czak) == "SP000001") handed.push_back(p->get("id").integer());
  }
  ASSERT_NE(w->oTimePro, nullptr);
  // The header table stands on the last job order written, of order type 6.
  EXPECT_EQ(ds().area("aozak")["tzk_tzk"].integer(), 6);
  ASSERT_EQ(w->_save(Value(true)), 1) << w->cErrorMessage;
  auto rows = storedRows(host::schema::kTproPoz);
  // Two of the four committed positions arrive; the two of order type 6 are left out.
  ASSERT_EQ(rows.size(), 2u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->get("pozice_id").integer(), handed[i]);
    EXPECT_EQ(t(rows[i], "akce"), "I");
  }
  // The first save emptied the collection, so a repeated one succeeds without handing the same
  // positions over twice.
  EXPECT_EQ(w->_save(Value(true)), 1);  // nothing more to hand over
  EXPECT_EQ(storedRows(host::schema::kTproPoz).size(), 2u);

  // With the switch off the position is still committed, but the handover table keeps its two
  // rows.
  w->lZapsatDoTimepro = false;
  ASSERT_EQ(w->_write(Value(position())), 1);
  ASSERT_EQ(w->_save(Value(true)), 1);
  EXPECT_EQ(storedRows(host::schema::kTproPoz).size(), 2u);
}
