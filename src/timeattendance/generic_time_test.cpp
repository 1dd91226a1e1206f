// The generic clocked-time writers: a mechanic's time spread over his
// positions (obec_napln_cas_datum), the per-day writer custimepro_obecne, and
// the clearing of a job order's clocked times.
#include "host/schema/framework.h"
#include "host/session/app_object.h"
#include "timeattendance/custimepro_obecne.h"
#include "timeattendance/timeattendance_fixture.h"

namespace timeattendance {
namespace {

using namespace testing;

class GenericTimeTest : public TimeAttendanceFixture {
 protected:
  void SetUp() override {
    TimeAttendanceFixture::SetUp();
    for (auto [id, number] : {std::pair{1, 11}, {2, 12}, {3, 0}}) mechanic(id, number);
  }
  void setWorkshopFlags(std::int64_t flags) {
    auto settings = db::Bag::make();
    settings->set("z_flags", flags);
    h.goApp->setObecneNastaveni(settings);
  }
  // Another workstation holds a table exclusively (so nobody else can open it).
  void holdExclusively(const char* path) {
    int other = h.engine->createSession();
    h.engine->session(other).use(path, "held", {.exclusive = true});
  }
  custimepro tp;
};

TEST_F(GenericTimeTest, TheTimeIsSpreadByStandardPriceAndTheHoursSplit) {
  position(1, kCzak, {{"bcmech1", 12}, {"bskutm1", 2.0}, {"bcmech2", 11}, {"bscnc", db::Money::fromDouble(100)},
                      {"bskut", 10}});
  position(2, kCzak, {{"bcmech1", 12}, {"bskutm1", 2.0}, {"bcmech2", 11}, {"bscnc", db::Money::fromDouble(300)},
                      {"bskut", 10}});
  position(3, kCzak, {{"bkods", 95}, {"bcmech1", 11}, {"bskutm1", 7.0}, {"bscnc", db::Money::fromDouble(1000)}});
  position(4, kCzak, {{"bcmech1", 12}, {"bskutm1", 1.0}, {"bskutm", 9.0}, {"bskut", 2}});  // not his
  position(5, "SE000002", {{"bcmech1", 11}, {"bscnc", db::Money::fromDouble(100)}});
  hiddenPosition(6, kCzak, 11, kDay2, 5.0);  // his older hidden one: standard price 0

  EXPECT_EQ(tp.obec_napln_cas_datum(1, 4.0, kCzak, kDay1), db::Value(0));
  EXPECT_EQ(storedNumber(1, "bskutm2"), 1.0);
  EXPECT_EQ(storedNumber(2, "bskutm2"), 3.0);
  EXPECT_EQ(storedNumber(1, "bskutm"), 3.0);
  EXPECT_EQ(storedNumber(2, "bskutm"), 5.0);
  EXPECT_EQ(storedNumber(6, "bskutm1"), 0.0);
  EXPECT_EQ(storedNumber(6, "bskutm"), 0.0);
  EXPECT_EQ(storedNumber(3, "bskutm1"), 7.0);  // a whole-amount item takes no part
  EXPECT_EQ(storedNumber(3, "bskutm"), 0.0);
  EXPECT_EQ(storedNumber(4, "bskutm"), 1.0);  // every position's total is recomputed
  EXPECT_EQ(storedNumber(5, "bskutm1"), 0.0);
  // The generic split, four decimals.
  EXPECT_EQ(storedNumber(1, "bskut1"), 6.6667);
  EXPECT_EQ(storedNumber(1, "bskut2"), 3.3333);
  EXPECT_EQ(storedNumber(2, "bskut1"), 4.0);
  EXPECT_EQ(storedNumber(2, "bskut2"), 6.0);
  EXPECT_EQ(storedNumber(4, "bskut1"), 2.0);
  EXPECT_FALSE(h.goVC->get("lNeprovadetChgJrl").logical());
  EXPECT_TRUE(ds().aliases().empty());
  EXPECT_TRUE(errors().empty());

  // With the split switched off in the workshop settings the totals follow, the shares stay.
  setWorkshopFlags(32);
  EXPECT_EQ(tp.obec_napln_cas_datum(1, 8.0, kCzak, kDay1), db::Value(0));
  EXPECT_EQ(storedNumber(1, "bskutm2"), 2.0);
  EXPECT_EQ(storedNumber(1, "bskutm"), 4.0);
  EXPECT_EQ(storedNumber(1, "bskut1"), 6.6667);
  EXPECT_EQ(storedNumber(2, "bskut2"), 6.0);
}

TEST_F(GenericTimeTest, WithoutPricesTheTimeIsSharedEquallyAndWithoutPositionsItGoesHidden) {
  position(1, kCzak, {{"bcmech1", 11}});
  position(2, kCzak, {{"bcmech3", 11}, {"prevod", 1.5}});
  EXPECT_EQ(tp.obec_napln_cas_datum(1, 4.0, kCzak, kDay1), db::Value(0));
  EXPECT_EQ(storedNumber(1, "bskutm1"), 2.0);
  EXPECT_EQ(storedNumber(2, "bskutm3"), 3.0);  // times the conversion factor
  EXPECT_TRUE(storedHidden(kCzak).empty());

  // He works on no position of this job order: a hidden one with the day.
  EXPECT_EQ(tp.obec_napln_cas_datum(1, 2.5, "SE000002", kDay1), db::Value(2));
  auto hidden = storedHidden("SE000002");
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0]->get("bcmech1").integer(), 11);
  EXPECT_EQ(hidden[0]->get("bdatum1").date(), kDay1);
  EXPECT_EQ(hidden[0]->get("bskutm1").number(), 2.5);
  EXPECT_EQ(hidden[0]->get("bskutm").number(), 2.5);
  // Next time the hidden one is his position, and takes the time alone.
  EXPECT_EQ(tp.obec_napln_cas_datum(1, 1.0, "SE000002", kDay2), db::Value(0));
  EXPECT_EQ(storedHidden("SE000002").size(), 1u);
  EXPECT_EQ(storedHidden("SE000002")[0]->get("bskutm").number(), 1.0);
}

TEST_F(GenericTimeTest, FailuresAnswerFalseOrMinusOneAndStoreNothing) {
  position(1, kCzak, {{"bcmech1", 11}});
  // An unknown mechanic: -1, not recorded (a refusal).
  EXPECT_EQ(tp.obec_napln_cas_datum(9, 4.0, kCzak, kDay1), db::Value(-1));
  EXPECT_EQ(storedNumber(1, "bskutm1"), 0.0);
  EXPECT_TRUE(errors().empty());
  EXPECT_FALSE(h.goVC->get("lNeprovadetChgJrl").logical());
  // A table that cannot be opened: false at once, the flag not touched.
  h.goVC->remove("lNeprovadetChgJrl");
  holdExclusively(host::schema::kWorkshopCodeLists);
  EXPECT_EQ(tp.obec_napln_cas_datum(1, 4.0, kCzak, kDay1), db::Value(false));
  EXPECT_FALSE(h.goVC->has("lNeprovadetChgJrl"));
  EXPECT_EQ(storedNumber(1, "bskutm1"), 0.0);
  EXPECT_TRUE(ds().aliases().empty());
}

TEST_F(GenericTimeTest, TheCallersBufferKeepsItsOwnEditsAndItsListIsRefreshed) {
  position(1, kCzak, {{"bcmech1", 11}, {"bskut", 3}});
  position(2, "SE000002", {{"btext1", "Kontrola brzd"}});
  auto& card = ds().use(host::schema::kAopozice);
  card.setBuffering(db::buffering::kTablePessimistic);
  card.setOrder("ID");
  ASSERT_TRUE(card.seek(db::Value(2)));
  card.replace("btext1", "Kontrola brzd a kapalin");
  auto& list = ds().query("SELECT id, czak, bskutm, bskutm1, bskutm2, bskutm3, bskut1, bskut2, bskut3 FROM aopozice",
                          {}, "c_aopozice", {.readWrite = true});
  ds().select("aopozice");

  EXPECT_EQ(tp.obec_napln_cas_datum(1, 1.5, kCzak, kDay1), db::Value(0));
  EXPECT_EQ(storedNumber(1, "bskutm1"), 1.5);
  EXPECT_EQ(storedNumber(1, "bskut1"), 3.0);
  EXPECT_EQ(card.pendingRecords(), std::vector<std::int64_t>{2});
  EXPECT_EQ(db::trimRight(storedPosition(2)->get("btext1").text()), "Kontrola brzd");
  // The caller's work area as it was found.
  EXPECT_EQ(card.order(), "ID");
  EXPECT_EQ(card.buffering(), db::buffering::kTablePessimistic);
  EXPECT_EQ(ds().currentAlias(), "AOPOZICE");
  // The host's list shows the new times.
  list.goTop();
  EXPECT_EQ(list.get("bskutm1").number(), 1.5);
  EXPECT_EQ(list.get("bskutm").number(), 1.5);
  EXPECT_EQ(list.get("bskut1").number(), 3.0);

  // A failed write leaves the user's edit pending.
  EXPECT_EQ(tp.obec_napln_cas_datum(9, 1.5, kCzak, kDay1), db::Value(-1));
  EXPECT_EQ(card.pendingRecords(), std::vector<std::int64_t>{2});
  ASSERT_TRUE(card.seek(db::Value(2)));
  EXPECT_EQ(db::trimRight(card.get("btext1").text()), "Kontrola brzd a kapalin");
}

TEST_F(GenericTimeTest, ClearingTakesEveryClockedTimeOfTheJobOrderIntoTheCallersBuffer) {
  position(1, kCzak, {{"bskutm", 3.0}, {"bskutm1", 1.0}, {"bskutm3", 2.0}, {"bnhm", 3.0}});
  position(2, kCzak, {{"bnhm", 4.0}});
  hiddenPosition(3, kCzak, 11, kDay1, 2.5);
  position(4, "SE000002", {{"bskutm", 5.0}, {"bskutm2", 5.0}});
  auto& card = ds().use(host::schema::kAopozice);
  card.setBuffering(db::buffering::kTableOptimistic);
  card.setOrder("ID");
  ds().use(host::schema::kAozak);

  EXPECT_TRUE(tp.vynuluj_casy_v_pozicich(kCzak));
  EXPECT_EQ(card.pendingRecords(), (std::vector<std::int64_t>{1, 3}));  // for the caller to commit
  EXPECT_EQ(storedNumber(1, "bskutm"), 3.0);
  ASSERT_TRUE(card.tableUpdate());
  for (const char* f : {"bskutm", "bskutm1", "bskutm2", "bskutm3"}) {
    EXPECT_EQ(storedNumber(1, f), 0.0) << f;
    EXPECT_EQ(storedNumber(3, f), 0.0) << f;
  }
  EXPECT_EQ(storedNumber(1, "bnhm"), 3.0);  // an ordinary position keeps its time per unit
  EXPECT_EQ(storedNumber(3, "bnhm"), 0.0);
  EXPECT_EQ(storedNumber(4, "bskutm"), 5.0);
  EXPECT_EQ(card.order(), "ID");
  EXPECT_EQ(ds().currentAlias(), "AOZAK");

  // A job order without positions: true, nothing changes.
  EXPECT_TRUE(tp.vynuluj_casy_v_pozicich("SE000009"));
  EXPECT_TRUE(card.pendingRecords().empty());
  // Without the position table: false, recorded, the handler's switch put back.
  ds().close("aopozice");
  h.goEr->lPreskocDialog = true;
  EXPECT_FALSE(tp.vynuluj_casy_v_pozicich(kCzak));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0].number, db::err::kAliasNotFound);
  EXPECT_TRUE(h.goEr->lPreskocDialog);
}

class GenericWriterTest : public GenericTimeTest {
 protected:
  void SetUp() override {
    GenericTimeTest::SetUp();
    jobOrder(kCzak);
  }
};

TEST_F(GenericWriterTest, ParameterTestByRow) {
  // Another user holds position 1, on which the table will stand.
  position(1, kCzak);
  struct Case {
    const char* what;
    db::Value mechanic, time, czak, day;
    int result;
    const char* message;
  } cases[] = {
      {"mechanic not a number", "1", 1.5, kCzak, kDay1, -2,
       "Nesprávně předaný parametr Mechanik - očekává se numerická hodnota"},
      {"time not a number", 1, "1,5", kCzak, kDay1, -2, "Nesprávně předaný parametr Cas - očekává se numerická hodnota"},
      {"day not a date", 1, 1.5, kCzak, db::DateTime::of(kDay1), -2,
       "Nesprávně předaný parametr Datum - očekává se hodnota typu Datum"},
      {"seven characters", 1, 1.5, "SE00001", kDay1, -2, "Nesprávně předaný parametr - neplatné číslo zakázky (czak)"},
      {"not a text", 1, 1.5, 1, kDay1, -2, "Nesprávně předaný parametr - neplatné číslo zakázky (czak)"},
      {"no such job order", 1, 1.5, "SE000002", kDay1, -2, "Zakázka s předaným číslem neexistuje"},
      {"no such mechanic", 7, 1.5, kCzak, kDay1, -3, "Mechanik s předaným ID v evidenci Movaru neexistuje"},
      {"no personal number", 3, 1.5, kCzak, kDay1, -3,
       "V evidenci Movaru není korektně vyplněno osobní číslo mechanika"},
  };
  custimepro_obecne w;
  ASSERT_TRUE(w.lInitialized) << w.cErrorMessage;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(w._write(c.mechanic, c.time, c.czak, c.day), c.result);
    EXPECT_EQ(w.iResult, c.result);
    EXPECT_EQ(w.cErrorMessage, c.message);
  }
  EXPECT_TRUE(storedHidden(kCzak).empty());
  EXPECT_TRUE(errors().empty());  // refusals are not recorded

  // The lock probe on the position record the table stands on.
  ds().area("aopozice").goTop();
  int other = h.engine->createSession();
  auto& o = h.engine->session(other).use(host::schema::kAopozice, "o");
  o.goTop();
  ASSERT_TRUE(o.lock());
  EXPECT_EQ(w._write(1, 1.5, kCzak, kDay1), -2);
  EXPECT_EQ(w.cErrorMessage, "Záznam je obsazen - s pozicí pravděpodobně pracuje jiný uživatel");
  EXPECT_TRUE(storedHidden(kCzak).empty());
  o.unlock();
  EXPECT_EQ(w._write(1, 1.5, kCzak, kDay1), 1);
  EXPECT_EQ(w.cErrorMessage, "");
}

TEST_F(GenericWriterTest, EachDayOfAMechanicLivesOnHisHiddenPositionAndOrdinaryTimesAreCleared) {
  position(1, kCzak, {{"bcmech1", 11}, {"bskutm1", 2.0}, {"bskutm", 2.0}, {"bnhm", 2.0}});
  position(2, kCzak, {{"bcmech1", 12}});
  hiddenPosition(3, kCzak, 12, kDay1, 4.0);  // another mechanic's
  position(4, "SE000002", {{"bskutm", 1.0}});
  custimepro_obecne w;
  ASSERT_TRUE(w.lInitialized) << w.cErrorMessage;

  EXPECT_EQ(w._write(1, 1.5, kCzak, kDay1), 1);
  EXPECT_EQ(w.iBcmech, 11);
  EXPECT_EQ(storedNumber(1, "bskutm1"), 0.0);  // stored at once
  EXPECT_EQ(storedNumber(1, "bskutm"), 0.0);
  EXPECT_EQ(storedNumber(1, "bnhm"), 2.0);
  EXPECT_EQ(storedNumber(3, "bskutm"), 4.0);
  EXPECT_EQ(storedNumber(4, "bskutm"), 1.0);
  auto mine = [&] {
    std::vector<db::BagPtr> out;
    for (auto& r : storedHidden(kCzak))
      if (r->get("bcmech1").integer() == 11) out.push_back(r);
    return out;
  };
  ASSERT_EQ(mine().size(), 1u);
  EXPECT_EQ(mine()[0]->get("bdatum1").date(), kDay1);
  EXPECT_EQ(mine()[0]->get("bskutm").number(), 1.5);

  // The same day again: the time of the second call.
  EXPECT_EQ(w._write(1, 2.25, kCzak, kDay1), 1);
  ASSERT_EQ(mine().size(), 1u);
  for (const char* f : {"bskutm1", "bskutm", "bnhm"}) EXPECT_EQ(mine()[0]->get(f).number(), 2.25) << f;
  // Another day: a second hidden position.
  EXPECT_EQ(w._write(1, 1.0, kCzak, kDay2), 1);
  ASSERT_EQ(mine().size(), 2u);
  EXPECT_EQ(mine()[1]->get("bdatum1").date(), kDay2);
  EXPECT_TRUE(w._save());
  EXPECT_EQ(w.nCas, db::Value(1.0));
  EXPECT_EQ(w.dDatum, db::Value(kDay2));
  EXPECT_TRUE(errors().empty());

  // No id within the limit: -1 without a message, nothing appended.
  int other = h.engine->createSession();
  h.engine->session(other).use(host::schema::kZzidTable, "citac", {.exclusive = true});
  const auto start = clock->steady();
  EXPECT_EQ(w._write(1, 1.0, kCzak, db::Date::ymd(2026, 3, 1)), -1);
  EXPECT_EQ(w.cErrorMessage, "");
  EXPECT_GE(clock->steady() - start, std::chrono::seconds(30));
  EXPECT_LT(clock->steady() - start, std::chrono::seconds(31));
  EXPECT_EQ(mine().size(), 2u);
}

TEST_F(GenericWriterTest, CreationOpensItsTablesUnbufferedAndReleasePutsTheWorkspaceBack) {
  auto& card = ds().use(host::schema::kAopozice);
  card.setBuffering(db::buffering::kTableOptimistic);
  card.setOrder("ID");
  ds().use(host::schema::kAozak);
  {
    custimepro_obecne w;
    ASSERT_TRUE(w.lInitialized) << w.cErrorMessage;
    EXPECT_EQ(w.iResult, 0);
    EXPECT_EQ(card.buffering(), db::buffering::kNone);
    EXPECT_EQ(card.order(), "CZAKBPOL");
    EXPECT_TRUE(ds().used("zak"));
    // revert discards what is pending when no transaction is open.
    card.setBuffering(db::buffering::kTableOptimistic);
    position(1, kCzak);
    card.goTop();
    card.replace("btext1", "x");
    ds().begin();
    EXPECT_TRUE(w.revert());
    EXPECT_TRUE(card.hasPending());
    ds().end();
    EXPECT_TRUE(w.revert());
    EXPECT_FALSE(card.hasPending());
  }
  EXPECT_EQ(card.buffering(), db::buffering::kTableOptimistic);
  EXPECT_EQ(card.order(), "ID");
  EXPECT_EQ(ds().aliases(), (std::vector<std::string>{"AOPOZICE", "AOZAK"}));
  EXPECT_EQ(ds().currentAlias(), "AOZAK");
}

TEST_F(GenericWriterTest, AFailedCreationMakesEveryWriteFail) {
  {
    holdExclusively(host::schema::kMechanics);
    custimepro_obecne w;
    EXPECT_FALSE(w.lInitialized);
    EXPECT_EQ(w.iResult, 0);
    EXPECT_NE(w.cErrorMessage.find("zak.dbf"), std::string::npos) << w.cErrorMessage;
    const std::string reason = w.cErrorMessage;
    EXPECT_EQ(w._write(1, 1.5, kCzak, kDay1), -1);
    EXPECT_EQ(w.cErrorMessage, reason);
  }
  EXPECT_TRUE(ds().aliases().empty());
  h.goVC = nullptr;
  custimepro_obecne w;
  EXPECT_FALSE(w.lInitialized);
  EXPECT_EQ(w.iResult, -2);
  EXPECT_EQ(w.cErrorMessage, "Není zaveden objekt VornCommu (goVc)");
  EXPECT_EQ(w._write(1, 1.5, kCzak, kDay1), -1);
  EXPECT_EQ(w.cErrorMessage, "Není zaveden objekt VornCommu (goVc)");
  EXPECT_TRUE(storedHidden(kCzak).empty());
}

}  // namespace
}  // namespace timeattendance
