// JOB records: the tests of _write, the numbers given at the commit, the
// commit and the discard.
#include "joborder/create/job_tvorba.h"

#include <gtest/gtest.h>
#include <fstream>
#include <set>

#include "host/db/text.h"
#include "host/testing/child_runs.h"
#include "joborder/create/steps_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;

namespace {

class JobTest : public StepsFixture {
 protected:
  void SetUp() override {
    CreationFixture::SetUp();
    jobsInUse(true);
    header("SP000100");
  }
  void jobsInUse(bool on, int ukonzak = 1) {
    auto& wa = ds().use(host::schema::kWorkshopSettings, "_fixture", {.select = false});
    wa.goTop();
    wa.replace({{"z_flags1", Value(on ? (1 << 8) | 1 : 1)}, {"z_ukonzak", Value(ukonzak)}});
    ds().close("_fixture");
  }
  static db::BagPtr job(const std::string& czak, const std::string& heading = "Klepání vpředu") {
    auto b = db::Bag::make();
    b->set("czak", czak).set("nadpis", heading);
    return b;
  }
  std::set<std::int64_t> storedNumbers(const std::string& czak) {
    std::set<std::int64_t> numbers;
    int id = h.engine->createSession();
    auto& wa = h.engine->session(id).use(host::schema::kZakJobs, "j");
    for (wa.goTop(); !wa.eof(); wa.skip())
      if (wa.get("czak") == Value(czak)) numbers.insert(wa.get("cis_job").integer());
    h.engine->releaseSession(id);
    return numbers;
  }
};

TEST_F(JobTest, RefusesWhatItMayNotWrite) {
  header("SP000101", {{"adatfa", db::Date::ymd(2026, 3, 1)}});
  header("SP000102", {{"adatuk", db::Date::ymd(2026, 3, 1)}});
  auto noHeading = db::Bag::make();
  noHeading->set("czak", "SP000100").set("nadpis", 5);
  struct Case {
    const char* name;
    Value job;
    std::string message;
  } cases[] = {
      {"not an object", Value("SP000100"), "Nesprávně předaný parametr - očekává se objekt"},
      {"no czak", Value(db::Bag::make()), "Nesprávně předaný parametr - v objektu chybí vlastnost .czak"},
      {"heading not text", Value(noHeading), "Nesprávně předaný parametr - v objektu chybí vlastnost .nadpis"},
      {"unknown", Value(job(" SP999 ")), "Zakázka neexistuje (SP999)"},
      {"invoiced", Value(job("SP000101")), "Zakázka SP000101 je již uzavřená"},
      {"ended", Value(job("SP000102")),
       "Zakázka SP000102 je již ukončená a na ukončených zakázkách není povoleno provádět operace"},
  };
  for (const auto& c : cases) {
    auto j = std::make_shared<job_tvorba>();
    EXPECT_EQ(j->_write(c.job), -2) << c.name;
    EXPECT_EQ(j->cErrorMessage, c.message) << c.name;
    EXPECT_EQ(j->oVeta, nullptr) << c.name;
    // A commit after the refusal stores nothing and keeps the reason.
    EXPECT_EQ(j->_save(Value(true)), -2) << c.name;
    EXPECT_EQ(j->cErrorMessage, c.message) << c.name;
  }
  EXPECT_EQ(storedCount(host::schema::kZakJobs), 0);
  EXPECT_TRUE(errors().empty());

  // An ended job order is refused only while the workshop refuses ended ones.
  jobsInUse(true, 0);
  auto j = std::make_shared<job_tvorba>();
  EXPECT_EQ(j->_write(Value(job("SP000102"))), 1) << j->cErrorMessage;

  // Without JOBs nothing is looked at, not even the caller's object.
  jobsInUse(false);
  auto off = std::make_shared<job_tvorba>();
  auto untouched = job("SP000100");
  EXPECT_EQ(off->_write(Value(untouched)), -2);
  EXPECT_EQ(off->cErrorMessage, "Není nastavena práce s JOBy (požadavky)");
  EXPECT_FALSE(untouched->has("q_id"));
}

TEST_F(JobTest, NumbersAfterTheHighestAndStoresTheRecord) {
  for (int n : {1, 2, 5}) insert(host::schema::kZakJobs, {{"czak", "SP000100"}, {"cis_job", n}, {"aktivni", 1}});
  insert(host::schema::kZakJobs, {{"czak", "SP000200"}, {"cis_job", 9}});
  auto j = std::make_shared<job_tvorba>();
  auto given = job("SP000100", "Výměna rozvodů");
  given->set("q_id", "12");  // not a number: 0
  ASSERT_EQ(j->_write(Value(given)), 1) << j->cErrorMessage;
  EXPECT_EQ(given->get("q_id"), Value(0));
  EXPECT_EQ(j->oVeta->get("cis_job").integer(), 6);
  const std::int64_t id = j->oVeta->get("ajobs_id").integer();
  EXPECT_GT(id, 0);
  EXPECT_EQ(storedCount(host::schema::kZakJobs), 4);  // waits in the buffer

  auto second = job("SP000100");
  second->set("q_id", 44);
  ASSERT_EQ(j->_write(Value(second)), 1);
  EXPECT_EQ(j->oVeta->get("cis_job").integer(), 7);
  ASSERT_EQ(j->_save(Value(true)), 1) << j->cErrorMessage;
  EXPECT_EQ(storedNumbers("SP000100"), (std::set<std::int64_t>{1, 2, 5, 6, 7}));
  EXPECT_EQ(db::trimRight(storedValue(host::schema::kZakJobs, "ajobs_id", Value(id), "nadpis").text()),
            "Výměna rozvodů");
  EXPECT_EQ(storedValue(host::schema::kZakJobs, "ajobs_id", Value(id), "aktivni"), Value(1));
  EXPECT_EQ(storedValue(host::schema::kZakJobs, "cis_job", Value(7), "q_id"), Value(44));

  // The first JOB of a job order is 1; a discard stores nothing.
  header("SP000300");
  ASSERT_EQ(j->_write(Value(job("SP000300"))), 1);
  EXPECT_EQ(j->oVeta->get("cis_job").integer(), 1);
  EXPECT_EQ(j->_save(Value(false)), -2);
  EXPECT_EQ(j->cErrorMessage, "Nadřazená procedura předala pokyn ke zrušení změn");
  EXPECT_TRUE(storedNumbers("SP000300").empty());
  EXPECT_EQ(pending("zak_jobs"), 0);
}

// Two users add a JOB to one job order at once: each sees 1 when it writes,
// the commit gives the later one 2, and its oVeta says so.
TEST_F(JobTest, TwoUsersOfOneJobOrderGetTwoNumbers) {
  const int first = h.engine->currentSessionId();
  const int other = h.engine->createSession();
  auto a = std::make_shared<job_tvorba>();
  ASSERT_EQ(a->_write(Value(job("SP000100"))), 1);
  h.engine->setSession(other);
  auto b = std::make_shared<job_tvorba>();
  ASSERT_EQ(b->_write(Value(job("SP000100", "Druhý"))), 1);
  EXPECT_EQ(a->oVeta->get("cis_job"), b->oVeta->get("cis_job"));
  h.engine->setSession(first);
  ASSERT_EQ(a->_save(Value(true)), 1);
  h.engine->setSession(other);
  ASSERT_EQ(b->_save(Value(true)), 1) << b->cErrorMessage;
  EXPECT_EQ(b->oVeta->get("cis_job").integer(), 2);
  b.reset();
  h.engine->setSession(first);
  EXPECT_EQ(storedNumbers("SP000100"), (std::set<std::int64_t>{1, 2}));
}

// Two processes, each adding 200 JOBs to one job order with a commit each.
TEST_F(JobTest, TwoProcessesNeverStoreOneNumberTwice) {
  constexpr int kEach = 200;
  {
    std::ofstream ini(root / host::Settings::kFileName);
    ini << "data.wait = 60\n";
  }
  // Both start together; each commits its JOBs one by one.
  const auto codes = host::testing::runTogether(root, 2, [&] {
    auto j = std::make_shared<job_tvorba>();
    for (int i = 0; i < kEach; ++i)
      if (j->_write(Value(job("SP000100"))) != 1 || j->_save(Value(true)) != 1) return 4;
    return 0;
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));
  EXPECT_EQ(storedCount(host::schema::kZakJobs), 2 * kEach);
  const auto numbers = storedNumbers("SP000100");
  EXPECT_EQ(numbers.size(), 2u * kEach);
  EXPECT_EQ(*numbers.rbegin(), 2 * kEach);
}

}  // namespace
