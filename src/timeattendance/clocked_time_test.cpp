// The slot writers of clocked time: the slot cases of the three writers, their
// frame (data session, session flag, buffering, commit of their own rows
// only) and the two splits of charged hours.
#include "host/schema/framework.h"
#include "timeattendance/positions.h"
#include "timeattendance/timeattendance_fixture.h"

namespace timeattendance {
namespace {

using namespace testing;

class ClockedTimeTest : public TimeAttendanceFixture {
 protected:
  void SetUp() override {
    TimeAttendanceFixture::SetUp();
    // Mechanic ids 1 to 4 and 9; the slots hold their personal numbers.
    for (auto [id, number] : {std::pair{1, 11}, {2, 12}, {3, 13}, {4, 14}, {9, 953}}) mechanic(id, number);
  }
  custimepro tp;
};

TEST_F(ClockedTimeTest, SlotCasesOfTheThreeWriters) {
  enum Kind { Adds, Overwrites, PerDay };
  struct Case {
    const char* what;
    Kind kind;
    Row start;                 // the position's slots before
    std::int64_t id;           // the position addressed (a new one of this id is made from start)
    db::Date day;              // of the per-day writer
    Row expect;                // the stored position afterwards
    int hidden;                // new hidden positions on the job order: 0 none, 1 unlinked, 2 linked to id
    db::Date hiddenDay = {};
    bool otherJobOrder = false;  // the position belongs to another job order
  } cases[] = {
      {"adds to his slot", Adds, {{"bcmech1", 11}, {"bskutm1", 1.0}, {"bskutm", 1.0}}, 501, {},
       {{"bskutm1", 2.5}, {"bskutm", 2.5}}, 0},
      {"overwrites his slot", Overwrites, {{"bcmech1", 11}, {"bskutm1", 1.0}, {"bskutm", 1.0}}, 502, {},
       {{"bskutm1", 1.5}, {"bskutm", 1.5}}, 0},
      {"overwrites his slot 2, bskutm the sum", Overwrites,
       {{"bcmech1", 12}, {"bskutm1", 2.0}, {"bcmech2", 11}, {"bskutm2", 1.0}, {"bskutm", 3.0}, {"bnhm", 7.0}}, 503,
       {}, {{"bskutm2", 1.5}, {"bskutm", 3.5}, {"bskutm1", 2.0}, {"bnhm", 7.0}}, 0},
      {"per day: his slot of that day", PerDay,
       {{"bcmech1", 12}, {"bskutm1", 2.0}, {"bcmech2", 11}, {"bdatum2", kDay1}, {"bskutm2", 1.0}}, 504, kDay1,
       {{"bskutm2", 1.5}, {"bskutm", 3.5}, {"bdatum2", kDay1}}, 0},
      {"per day: his slot of another day stays", PerDay,
       {{"bcmech1", 12}, {"bskutm1", 2.0}, {"bcmech2", 11}, {"bdatum2", kDay2}, {"bskutm2", 1.0}, {"bskutm", 3.0}},
       505, kDay1, {{"bskutm2", 1.0}, {"bskutm", 3.0}, {"bdatum2", kDay2}}, 2, kDay1},
      {"adds into the first empty slot", Adds, {{"bcmech1", 12}, {"bskutm1", 2.0}, {"bskutm", 2.0}, {"bvyx", 2}}, 506,
       {}, {{"bcmech2", 11}, {"bdatum2", today()}, {"bskutm2", 1.5}, {"bskutm", 3.5}, {"bnhm", 1.75}}, 0},
      {"overwrites into the first empty slot", Overwrites, {{"bcmech1", 12}, {"bskutm1", 2.0}, {"bvyx", 2}}, 507, {},
       {{"bcmech2", 11}, {"bdatum2", today()}, {"bskutm2", 1.5}, {"bskutm", 3.5}, {"bnhm", 1.75}}, 0},
      {"per day: the empty slot takes the day", PerDay, {{"bcmech1", 12}, {"bskutm1", 2.0}}, 508, kDay2,
       {{"bcmech2", 11}, {"bdatum2", kDay2}, {"bskutm2", 1.5}, {"bskutm", 3.5}, {"bnhm", 3.5}}, 0},
      {"a count of 0 gives bnhm 0", Adds, {{"bvyx", 0}}, 509, {},
       {{"bcmech1", 11}, {"bskutm1", 1.5}, {"bskutm", 1.5}, {"bnhm", 0}}, 0},
      {"adds: three other mechanics", Adds, {{"bcmech1", 12}, {"bcmech2", 13}, {"bcmech3", 14}}, 510, {},
       {{"bcmech1", 12}, {"bcmech2", 13}, {"bcmech3", 14}, {"bskutm", 0}}, 1, today()},
      {"overwrites: three other mechanics", Overwrites, {{"bcmech1", 12}, {"bcmech2", 13}, {"bcmech3", 14}}, 511, {},
       {{"bskutm1", 0}, {"bskutm", 0}}, 2, today()},
      {"per day: three other mechanics", PerDay, {{"bcmech1", 12}, {"bcmech2", 13}, {"bcmech3", 14}}, 512, kDay2,
       {{"bskutm", 0}}, 2, kDay2},
      {"per day, empty date: the slot of the empty date", PerDay, {{"bcmech1", 11}, {"bskutm1", 1.0}}, 513, {},
       {{"bskutm1", 1.5}, {"bskutm", 1.5}}, 0},
      {"per day, empty date: a new slot without a date", PerDay, {{"bcmech1", 12}}, 514, {},
       {{"bcmech2", 11}, {"bdatum2", db::Date()}, {"bskutm2", 1.5}}, 0},
      {"per day, empty date: a hidden position of today", PerDay,
       {{"bcmech1", 12}, {"bcmech2", 13}, {"bcmech3", 14}}, 515, {}, {{"bskutm", 0}}, 2, today()},
      {"adds: a position of another job order is taken as it is", Adds, {}, 516, {},
       {{"bcmech1", 11}, {"bskutm1", 1.5}}, 0, {}, true},
      {"overwrites: a position of another job order is missing", Overwrites, {}, 517, {},
       {{"bcmech1", 0}, {"bskutm1", 0}}, 2, today(), true},
      {"per day: a position of another job order is missing", PerDay, {}, 518, kDay1, {{"bcmech1", 0}}, 2, kDay1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a job order of its own.
    const std::string czak = "SE000" + std::to_string(c.id);
    position(c.id, c.otherJobOrder ? "SE999999" : czak.c_str(), c.start);
    const auto hiddenBefore = storedHidden(czak.c_str()).size();
    const auto linksBefore = stored(host::schema::kHiddenTimeLinks).size();
    bool ok = false;
    switch (c.kind) {
      case Adds: ok = tp.udax_napln_cas(c.id, 1, 1.5, czak); break;
      case Overwrites: ok = tp.udax_napln_cas_new(c.id, 1, 1.5, czak); break;
      case PerDay: ok = tp.udax_napln_cas_datum(c.id, 1, 1.5, czak, c.day); break;
    }
    ASSERT_TRUE(ok);
    auto p = storedPosition(c.id);
    for (const auto& [field, v] : c.expect) EXPECT_EQ(p->get(field), v) << field;
    auto hidden = storedHidden(czak.c_str());
    const auto links = stored(host::schema::kHiddenTimeLinks);
    if (c.hidden == 0) {
      EXPECT_EQ(hidden.size(), hiddenBefore);
      EXPECT_EQ(links.size(), linksBefore);
    } else {
      ASSERT_EQ(hidden.size(), hiddenBefore + 1);
      const auto& n = *hidden.back();
      EXPECT_EQ(n.get("bcmech1").integer(), 11);
      EXPECT_EQ(n.get("bskutm1").number(), 1.5);
      EXPECT_EQ(n.get("bdatum1").date(), c.hiddenDay);
      EXPECT_EQ(n.get("bskut1").number(), 0);  // the split ran on it: no charged hours, no share
      if (c.hidden == 2) {
        ASSERT_EQ(links.size(), linksBefore + 1);
        EXPECT_EQ(links.back()->get("realpoz_id").integer(), c.id);
        EXPECT_EQ(links.back()->get("invisib_id"), n.get("id"));
      } else {
        EXPECT_EQ(links.size(), linksBefore);
      }
    }
  }
  EXPECT_TRUE(errors().empty());
  EXPECT_TRUE(ds().aliases() == std::vector<std::string>{kLinksAlias});  // the link table stays open
}

TEST_F(ClockedTimeTest, TwoCallsAddOrOverwriteAndTheJobOrderAsAWhole) {
  position(601, kCzak, {{"bcmech1", 11}});
  position(602, kCzak, {{"bcmech1", 11}});
  position(603, kCzak, {{"bcmech1", 11}, {"bdatum1", kDay1}});
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(tp.udax_napln_cas(601, 1, 1.5, kCzak));
    ASSERT_TRUE(tp.udax_napln_cas_new(602, 1, 1.5, kCzak));
    ASSERT_TRUE(tp.udax_napln_cas_datum(603, 1, 1.5, kCzak, kDay1));
    // The job order as a whole: one hidden position linked to 0, one per day.
    ASSERT_TRUE(tp.udax_napln_cas_new(0, 1, 0.5, kCzak));
    ASSERT_TRUE(tp.udax_napln_cas_datum(0, 1, 0.25, kCzak, kDay1));
    ASSERT_TRUE(tp.udax_napln_cas_datum(0, 1, 0.75, kCzak, kDay2));
  }
  EXPECT_EQ(storedNumber(601, "bskutm1"), 3.0);
  EXPECT_EQ(storedNumber(601, "bskutm"), 3.0);
  EXPECT_EQ(storedNumber(602, "bskutm1"), 1.5);
  EXPECT_EQ(storedNumber(603, "bskutm1"), 1.5);
  auto hidden = storedHidden(kCzak);
  ASSERT_EQ(hidden.size(), 3u);
  EXPECT_EQ(hidden[0]->get("bskutm").number(), 0.5);
  EXPECT_EQ(hidden[1]->get("bskutm").number(), 0.25);
  EXPECT_EQ(hidden[1]->get("bdatum1").date(), kDay1);
  EXPECT_EQ(hidden[2]->get("bskutm").number(), 0.75);
  for (const auto& l : stored(host::schema::kHiddenTimeLinks)) EXPECT_EQ(l->get("realpoz_id").integer(), 0);
  // The adding writer has no job-order level: id 0 is a position like any
  // other, here a missing one.
  ASSERT_TRUE(tp.udax_napln_cas(0, 1, 1.0, kCzak));
  EXPECT_EQ(storedHidden(kCzak).size(), 3u);
  EXPECT_EQ(storedHidden(kCzak)[0]->get("bskutm").number(), 1.5);  // his first hidden one in tag order
}

TEST_F(ClockedTimeTest, AnUnknownMechanicWritesNothing) {
  position(701, kCzak);
  struct Case {
    const char* what;
    std::function<bool()> write;
    bool recorded;
  } cases[] = {
      {"adds", [&] { return tp.udax_napln_cas(701, 5, 1.5, kCzak); }, true},
      {"overwrites", [&] { return tp.udax_napln_cas_new(701, 5, 1.5, kCzak); }, true},
      {"per day", [&] { return tp.udax_napln_cas_datum(701, 5, 1.5, kCzak, kDay1); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = errors().size();
    EXPECT_FALSE(c.write());
    EXPECT_EQ(storedNumber(701, "bcmech1"), 0);
    EXPECT_TRUE(storedHidden(kCzak).empty());
    ASSERT_EQ(errors().size(), before + (c.recorded ? 1 : 0));
    if (c.recorded) {
      EXPECT_EQ(errors().back().number, host::kRefusal);
      EXPECT_FALSE(errors().back().shown);
    }
  }
  EXPECT_EQ(errors()[0].procedure, "custimepro.udax_napln_cas");
  EXPECT_EQ(errors()[1].procedure, "custimepro.udax_napln_cas_new");
  EXPECT_FALSE(h.goEr->lPreskocDialog);
}

// The host's job-order card holds the position table open and buffered, with
// edits of the user that are not saved yet.
TEST_F(ClockedTimeTest, AWriteCommitsAndDiscardsOnlyItsOwnRows) {
  position(801, kCzak, {{"bcmech1", 11}, {"btext1", "Výměna oleje"}});
  position(802, kCzak, {{"btext1", "Kontrola brzd"}});
  position(803, kCzak, {{"bcmech1", 12}, {"bcmech2", 13}, {"bcmech3", 14}});
  auto& card = ds().use(kPositionsPath, kPositionsAlias);
  card.setBuffering(db::buffering::kTableOptimistic);
  card.setOrder("ID");
  ASSERT_TRUE(card.seek(db::Value(802), "ID"));
  card.replace("btext1", "Kontrola brzd a kapalin");
  ASSERT_TRUE(card.seek(db::Value(801), "ID"));
  card.replace("btext1", "Výměna oleje a filtru");
  const auto userRows = card.pendingRecords();
  auto userEditsPending = [&] {
    EXPECT_EQ(card.pendingRecords(), userRows);
    ASSERT_TRUE(card.seek(db::Value(802), "ID"));
    EXPECT_EQ(db::trimRight(card.get("btext1").text()), "Kontrola brzd a kapalin");
    EXPECT_EQ(db::trimRight(storedPosition(802)->get("btext1").text()), "Kontrola brzd");
  };

  // A write that succeeds stores its own row only.
  ASSERT_TRUE(tp.udax_napln_cas(803, 1, 2.0, kCzak));
  EXPECT_EQ(storedHidden(kCzak).size(), 1u);
  userEditsPending();
  EXPECT_EQ(db::trimRight(storedPosition(801)->get("btext1").text()), "Výměna oleje");
  // A write that fails early leaves the buffer alone.
  EXPECT_FALSE(tp.udax_napln_cas(803, 5, 2.0, kCzak));
  userEditsPending();

  // Another user changes 801 after the user read it; the write into that row
  // cannot be committed unforced, so the whole write is discarded and the
  // user's pending row is as it was.
  int other = h.engine->createSession();
  auto& o = h.engine->session(other).use(host::schema::kAopozice, "o");
  o.locate([&] { return o.get("id").integer() == 801; });
  o.replace("bnh", 4.0);
  h.engine->releaseSession(other);
  const auto before = errors().size();
  EXPECT_FALSE(tp.udax_napln_cas_new(801, 1, 3.0, kCzak));
  ASSERT_EQ(errors().size(), before + 1);
  EXPECT_EQ(errors().back().number, host::kRefusal);
  EXPECT_EQ(errors().back().procedure, "custimepro.udax_napln_cas_new");
  userEditsPending();
  ASSERT_TRUE(card.seek(db::Value(801), "ID"));
  EXPECT_EQ(card.get("bskutm1").number(), 0);
  EXPECT_EQ(db::trimRight(card.get("btext1").text()), "Výměna oleje a filtru");
  EXPECT_EQ(card.fieldState("btext1"), db::fieldstate::kChanged);
  EXPECT_EQ(storedNumber(801, "bnh"), 4.0);
  EXPECT_EQ(storedNumber(801, "bskutm1"), 0);
  // The table found open keeps its buffering.
  EXPECT_EQ(card.buffering(), db::buffering::kTableOptimistic);
}

// Fails the test when the session flag is not as expected while an error is recorded.
class FlagWatch : public host::ErrorHandler {
 public:
  std::vector<bool> flags;
  void Handle(const db::ObjectPtr& obj, int number, std::string_view procedure, int line, int dataSession,
              std::string_view message) override {
    auto vc = host::host().goVC;
    flags.push_back(vc->has("lNeprovadetChgJrl") && vc->get("lNeprovadetChgJrl").logical());
    sessions.push_back(dataSession);
    ErrorHandler::Handle(obj, number, procedure, line, dataSession, message);
  }
  std::vector<int> sessions;
};

TEST_F(ClockedTimeTest, LinkingWritersWorkInTheDataSessionNamedWithTheSessionFlagSet) {
  auto watch = std::make_shared<FlagWatch>();
  h.goEr = watch;
  position(901, kCzak, {{"bcmech1", 11}});
  ds().use(host::schema::kAozak);
  const int named = h.engine->createSession();

  ASSERT_TRUE(tp.udax_napln_cas_new(901, 1, 1.5, kCzak, named));
  EXPECT_EQ(storedNumber(901, "bskutm1"), 1.5);
  EXPECT_EQ(h.engine->currentSessionId(), 1);
  EXPECT_EQ(ds().aliases(), std::vector<std::string>{"AOZAK"});
  EXPECT_EQ(ds().currentAlias(), "AOZAK");
  EXPECT_EQ(h.engine->session(named).aliases(), std::vector<std::string>{kLinksAlias});
  EXPECT_FALSE(h.goVC->get("lNeprovadetChgJrl").logical());

  // While they write the flag is set; the adding writer leaves it alone.
  EXPECT_FALSE(tp.udax_napln_cas_new(901, 5, 1.5, kCzak, named));
  EXPECT_FALSE(tp.udax_napln_cas(901, 5, 1.5, kCzak));
  EXPECT_EQ(watch->flags, (std::vector<bool>{true, false}));
  EXPECT_EQ(watch->sessions, (std::vector<int>{named, 1}));
  EXPECT_FALSE(h.goVC->get("lNeprovadetChgJrl").logical());
  // A data session that does not exist.
  EXPECT_FALSE(tp.udax_napln_cas_datum(901, 1, 1.5, kCzak, kDay1, 77));
  EXPECT_EQ(h.engine->currentSessionId(), 1);
  EXPECT_EQ(watch->flags.size(), 3u);
}

TEST_F(ClockedTimeTest, APositionThatAnotherUserHoldsFailsThePessimisticWrite) {
  position(951, kCzak, {{"bcmech1", 11}});
  int other = h.engine->createSession();
  auto& o = h.engine->session(other).use(host::schema::kAopozice, "o");
  o.locate([&] { return o.get("id").integer() == 951; });
  ASSERT_TRUE(o.lock());
  EXPECT_FALSE(tp.udax_napln_cas(951, 1, 1.5, kCzak));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0].number, db::err::kRecordInUse);
  EXPECT_TRUE(ds().aliases() == std::vector<std::string>{kLinksAlias});
  o.unlock();
  EXPECT_TRUE(tp.udax_napln_cas(951, 1, 1.5, kCzak));
  EXPECT_EQ(storedNumber(951, "bskutm1"), 1.5);
}

TEST_F(ClockedTimeTest, SplitsOfTheChargedHours) {
  struct Case {
    const char* what;
    double charged;
    std::array<double, 3> mechanics, times;
    std::array<double, 3> writers, generic;  // the shares afterwards (each starts at 9)
  } cases[] = {
      {"three of one hour each", 10, {11, 12, 13}, {1, 1, 1}, {3.333, 3.333, 3.334}, {3.3333, 3.3333, 3.3334}},
      {"two and one, slot 3 empty", 1, {11, 12, 0}, {2, 1, 0}, {0.667, 0.333, 0}, {0.6667, 0.3333, 0}},
      {"one mechanic takes all", 2.5, {11, 0, 0}, {0.1, 0, 0}, {2.5, 0, 0}, {2.5, 0, 0}},
      {"the universal mechanic", 2, {953, 12, 0}, {1, 1, 0}, {9, 9, 9}, {1, 1, 0}},
      {"no time, three mechanics", 10, {11, 12, 13}, {0, 0, 0}, {9, 9, 9}, {3.3333, 3.3333, 3.3334}},
      {"no time, two mechanics", 1, {11, 12, 0}, {0, 0, 0}, {9, 9, 9}, {0.5, 0.5, 9}},
      {"no time, one mechanic", 2, {11, 0, 0}, {0, 0, 0}, {9, 9, 9}, {2, 9, 9}},
      {"no time, no mechanic", 2, {0, 0, 0}, {0, 0, 0}, {9, 9, 9}, {9, 9, 9}},
      {"no charged hours", 0, {11, 0, 0}, {1.5, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  auto& positions = ds().use(kPositionsPath, kPositionsAlias);
  ds().use(kLinksPath, kLinksAlias);
  std::int64_t id = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool generic : {false, true}) {
      db::Bag row;
      row.set("id", ++id).set("czak", kCzak).set("bskut", c.charged);
      double total = 0;
      for (std::size_t n = 0; n < 3; ++n) {
        row.set(detail::kSlots[n].mechanic, c.mechanics[n]).set(detail::kSlots[n].time, c.times[n]);
        row.set(detail::kSlots[n].share, 9);
        total += c.times[n];
      }
      row.set("bskutm", total);
      positions.append(row);
      if (generic) ASSERT_TRUE(tp.obec_rozdel_bskut());
      else tp.udax_rozdel_bskut_vc_invisible();
      const auto& want = generic ? c.generic : c.writers;
      for (std::size_t n = 0; n < 3; ++n)
        EXPECT_EQ(positions.get(detail::kSlots[n].share).number(), want[n]) << (generic ? "generic " : "") << n + 1;
    }
  }
  // The writers' split adds the time of the hidden positions linked to the
  // position to the slot of their mechanic (a mechanic in no slot adds nothing).
  hiddenPosition(1101, kCzak, 11, kDay1, 1.0);
  link(1100, 1101);
  hiddenPosition(1102, kCzak, 14, kDay1, 5.0);
  link(1100, 1102);
  link(1100, 1199);  // its position is gone
  db::Bag row;
  row.set("id", 1100).set("czak", kCzak).set("bskut", 3).set("bcmech1", 11).set("bskutm1", 1.0).set("bcmech2", 12)
      .set("bskutm2", 1.0);
  positions.append(row);
  ds().select(kPositionsAlias);
  tp.udax_rozdel_bskut_vc_invisible();
  EXPECT_EQ(positions.get("bskut1").number(), 2);
  EXPECT_EQ(positions.get("bskut2").number(), 1);
  EXPECT_EQ(ds().currentAlias(), kPositionsAlias);
  EXPECT_EQ(ds().area(kLinksAlias).order(), "REALPOZ_ID");
  EXPECT_TRUE(errors().empty());
}

}  // namespace
}  // namespace timeattendance
