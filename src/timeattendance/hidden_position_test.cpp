// The find-or-write steps that put a mechanic's time on a hidden time position.
#include "host/schema/framework.h"
#include "timeattendance/timeattendance_fixture.h"

namespace timeattendance {
namespace {

using namespace testing;

class HiddenStepsTest : public TimeAttendanceFixture {
 protected:
  void SetUp() override {
    TimeAttendanceFixture::SetUp();
    position(100, "SE000001");
    link(100, 999);  // a link whose position was never stored
    hiddenPosition(201, "SE000001", 11, kDay1, 1.0);
    link(100, 201);
    hiddenPosition(202, "SE000001", 11, kDay2, 2.0);
    link(100, 202);
    hiddenPosition(203, "SE000001", 12, kDay1, 3.0);
    link(100, 203);
    hiddenPosition(204, "SE000002", 11, kDay1, 4.0);
    link(0, 204);
    hiddenPosition(205, "SE000001", 11, kDay1, 5.0);
    link(0, 205);
    positions = &ds().use(kPositionsPath, kPositionsAlias);
    positions->setBuffering(db::buffering::kTableOptimistic);
    ds().use(kLinksPath, kLinksAlias);
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> links() {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& r : stored(host::schema::kHiddenTimeLinks))
      out.emplace_back(r->get("realpoz_id").integer(), r->get("invisib_id").integer());
    return out;
  }

  static inline const db::Date kDay3 = db::Date::ymd(2026, 3, 7);
  db::WorkArea* positions = nullptr;
  custimepro tp;
};

TEST_F(HiddenStepsTest, EachStepFindsItsPositionOrWritesANewOne) {
  constexpr std::int64_t kNew = -1;
  struct Case {
    const char* what;
    std::function<bool()> step;
    std::int64_t written;   // the id of the position written, kNew for a new one
    double time;            // its bskutm1 and bskutm afterwards
    db::Date day;           // a new one's date
    std::optional<std::int64_t> linkedTo;  // the link row of a new one
    const char* czak = "SE000001";         // a new one's job order
  } cases[] = {
      {"adding: the first of his in tag order", [&] { return tp.udax_napln_invisible(11, 0.5, "SE000001"); }, 201,
       1.5, {}, {}},
      {"adding: none of his", [&] { return tp.udax_napln_invisible(13, 0.5, "SE000001"); }, kNew, 0.5, today(), {}},
      {"linked: the first link of his, past one never stored",
       [&] { return tp.udax_napln_invisible_new(11, 0.5, "SE000001", 100); }, 201, 0.5, {}, {}},
      {"linked: no link of the position", [&] { return tp.udax_napln_invisible_new(11, 0.5, "SE000001", 300); }, kNew,
       0.5, today(), 300},
      {"job order as a whole: his link of this job order",
       [&] { return tp.udax_napln_invisible_pro_real_0(11, 0.5, "SE000001"); }, 205, 0.5, {}, {}},
      {"job order as a whole: none on this job order",
       [&] { return tp.udax_napln_invisible_pro_real_0(11, 0.5, "SE000003"); }, kNew, 0.5, today(), 0,
       "SE000003"},
      {"linked per day: the link of that day",
       [&] { return tp.udax_napln_invisible_datum(11, 0.5, "SE000001", 100, kDay2); }, 202, 0.5, {}, {}},
      {"linked per day: no link of that day",
       [&] { return tp.udax_napln_invisible_datum(11, 0.5, "SE000001", 100, kDay3); }, kNew, 0.5, kDay3, 100},
      {"linked per day: an empty date is today",
       [&] { return tp.udax_napln_invisible_datum(11, 0.5, "SE000001", 100, db::Date()); }, kNew, 0.5, today(), 100},
      {"job order per day: his of this job order and day",
       [&] { return tp.udax_napln_invisible_pro_real_0_datum(11, 0.5, "SE000001", kDay1); }, 205, 0.5, {}, {}},
      {"job order per day: none of that day",
       [&] { return tp.udax_napln_invisible_pro_real_0_datum(11, 0.5, "SE000001", kDay2); }, kNew, 0.5, kDay2, 0},
      {"generic: the first of his, overwritten",
       [&] { return tp.obec_napln_invisible(11, 0.5, "SE000001", kDay3); }, 201, 0.5, {}, {}},
      {"generic: none of his, with the date given",
       [&] { return tp.obec_napln_invisible(13, 0.5, "SE000001", kDay3); }, kNew, 0.5, kDay3, {}},
      {"generic: none of his, no date", [&] { return tp.obec_napln_invisible(13, 0.5, "SE000001", db::Date()); },
       kNew, 0.5, today(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto linksBefore = links();
    ASSERT_TRUE(c.step());
    ASSERT_FALSE(positions->eof());
    const auto& p = *positions;
    EXPECT_EQ(p.get("bskutm1").number(), c.time);
    EXPECT_EQ(p.get("bskutm").number(), c.time);
    auto after = links();
    if (c.written != kNew) {
      EXPECT_EQ(p.get("id").integer(), c.written);
      EXPECT_EQ(after, linksBefore);
      EXPECT_EQ(positions->pendingRecords().size(), 1u);
    } else {
      EXPECT_LT(p.recno(), 0);  // waiting in the buffer for the writer's commit
      EXPECT_GT(p.get("id").integer(), 0);
      EXPECT_TRUE(host::schema::isHiddenPosition(p.get("bpol")));
      EXPECT_EQ(p.get("bpol").text(), std::string(host::schema::kHiddenPositionCode) + "     ");
      EXPECT_EQ(db::trimRight(p.get("czak").text()), c.czak);
      EXPECT_EQ(p.get("bdatum1").date(), c.day);
      EXPECT_EQ(p.get("bnhm").number(), c.time);
      const std::pair<const char*, double> fields[] = {
          {"bkods", 98}, {"bvyx", 1},    {"bnh", 0},     {"typdph", 1},  {"kulcc", 1},   {"casova", 1},
          {"prevod", 1}, {"bskut", 0},   {"bcmech2", 0}, {"bcmech3", 0}, {"bskutm2", 0}, {"bskutm3", 0},
          {"bskut1", 0}, {"bskut2", 0},  {"bskut3", 0},  {"bscnc", 0}};
      for (const auto& [f, v] : fields) EXPECT_EQ(p.get(f).number(), v) << f;
      EXPECT_EQ(db::trimRight(p.get("bmj").text()), "x");
      EXPECT_TRUE(db::trimRight(p.get("btext1").text()).empty());
      if (c.linkedTo) {
        ASSERT_EQ(after.size(), linksBefore.size() + 1);
        EXPECT_EQ(after.back(), std::make_pair(*c.linkedTo, p.get("id").integer()));  // stored at once
      } else {
        EXPECT_EQ(after, linksBefore);
      }
    }
    positions->tableRevert(db::Rows::All);
  }
  EXPECT_TRUE(errors().empty());
  // The linking steps leave the position table's order; the adding one sets
  // CZAKBPOL, the generic one puts back what it found.
  positions->setOrder("ID");
  ds().select(kLinksAlias);
  ASSERT_TRUE(tp.udax_napln_invisible_new(11, 0.5, "SE000001", 100));
  EXPECT_EQ(positions->order(), "ID");
  ASSERT_TRUE(tp.obec_napln_invisible(11, 0.5, "SE000001", kDay1));
  EXPECT_EQ(positions->order(), "ID");
  EXPECT_EQ(ds().currentAlias(), kLinksAlias);
  ASSERT_TRUE(tp.udax_napln_invisible(11, 0.5, "SE000001"));
  EXPECT_EQ(positions->order(), "CZAKBPOL");
}

TEST_F(HiddenStepsTest, NoIdWithinTheLimitWritesNothingAndIsRecorded) {
  // Another workstation holds the id counter for the whole limit.
  int other = h.engine->createSession();
  h.engine->session(other).use(host::schema::kZzidTable, "citac", {.exclusive = true});
  const auto start = clock->steady();
  const auto linksBefore = links();
  EXPECT_FALSE(tp.udax_napln_invisible_new(13, 0.5, "SE000001", 100));
  EXPECT_FALSE(tp.udax_napln_invisible(13, 0.5, "SE000001"));
  // The allocator was asked again after short pauses until the limit passed.
  EXPECT_GE(clock->steady() - start, std::chrono::seconds(120));
  EXPECT_LT(clock->steady() - start, std::chrono::seconds(121));
  EXPECT_TRUE(positions->pendingRecords().empty());
  EXPECT_EQ(links(), linksBefore);
  ASSERT_EQ(errors().size(), 2u);
  for (const auto& e : errors()) {
    EXPECT_EQ(e.number, host::kRefusal);
    EXPECT_FALSE(e.shown);
  }
  EXPECT_EQ(errors()[0].procedure, "custimepro.newHiddenPosition");
  EXPECT_FALSE(h.goEr->lPreskocDialog);
}

TEST_F(HiddenStepsTest, AStepWithoutItsTableFailsAndRecordsWhy) {
  ds().close(kLinksAlias);
  EXPECT_FALSE(tp.udax_napln_invisible_new(11, 0.5, "SE000001", 100));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0].number, db::err::kAliasNotFound);
  EXPECT_TRUE(positions->pendingRecords().empty());
}

}  // namespace
}  // namespace timeattendance
