#include "host/session/numbering.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "host/testing/host_fixture.h"

using namespace host;
using host::testing::SessionFixture;
using db::Value;

namespace {

// Series 1 stands at 41, series 2 one before its end, series 3 at its end.
class NumberingTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    insert(kSeries, {{"czk_id", 1}, {"czk_nazev", "Servis"}, {"czk_posl", 41}});
    insert(kSeries, {{"czk_id", 2}, {"czk_nazev", "Sklad"}, {"czk_posl", 999998}});
    insert(kSeries, {{"czk_id", 3}, {"czk_nazev", "Plná"}, {"czk_posl", 999999}});
  }

  std::shared_ptr<DocumentNumbering> numbering() { return vc().DoklRady_Cislovac(h.dataSessionId()); }

  // The next number as the caller sees it; "" when the draw failed.
  static std::string draw(DocumentNumbering& n, std::int64_t series) {
    Value result;
    if (n.NoveCislo(series, 1, Value(), result) != 1) return "";
    return result.as<db::Bag>()->get("cCisloDokladu").text();
  }

  std::int64_t stored(std::int64_t series) {
    return storedValue(kSeries, "czk_id", Value(series), "czk_posl").integer();
  }

  static constexpr const char* kSeries = "system\\doklrady";
};

}  // namespace

TEST_F(NumberingTest, DrawsConsecutiveNumbersOfEachSeries) {
  auto n = numbering();
  EXPECT_EQ(draw(*n, 1), "000042");
  EXPECT_EQ(draw(*n, 1), "000043");
  EXPECT_EQ(draw(*n, 2), "999999");
  EXPECT_EQ(draw(*n, 1), "000044");
  // The result a caller passes in keeps its other members.
  auto mine = db::Bag::make();
  mine->set("cOther", "x");
  Value result(mine);
  ASSERT_EQ(n->NoveCislo(1, 1, Value(), result), 1);
  EXPECT_EQ(mine->get("cCisloDokladu").text(), "000045");
  EXPECT_EQ(mine->get("cOther").text(), "x");
}

TEST_F(NumberingTest, AnExhaustedSeriesAnswers999999) {
  auto n = numbering();
  EXPECT_EQ(draw(*n, 2), "999999");  // the last number is given out once...
  EXPECT_EQ(draw(*n, 2), "999999");  // ...and then stands for "exhausted"
  EXPECT_EQ(draw(*n, 3), "999999");
  ASSERT_TRUE(n->UlozCisla());
  EXPECT_EQ(stored(2), 999999);
  EXPECT_EQ(stored(3), 999999);
}

TEST_F(NumberingTest, NothingIsStoredWithoutUlozCisla) {
  {
    auto n = numbering();
    EXPECT_EQ(draw(*n, 1), "000042");
    EXPECT_EQ(draw(*n, 1), "000043");
  }
  EXPECT_EQ(stored(1), 41);
  EXPECT_EQ(draw(*numbering(), 1), "000042");
  EXPECT_EQ(ds().aliases(), std::vector<std::string>{});  // the object left nothing open
}

TEST_F(NumberingTest, UlozCislaStoresInsideTheCallersTransaction) {
  auto n = numbering();
  draw(*n, 1);
  draw(*n, 1);
  ds().begin();
  ASSERT_TRUE(n->UlozCisla()) << n->cErrorMessage();
  EXPECT_EQ(stored(1), 41);  // another workstation does not see it yet
  ds().end();
  EXPECT_EQ(stored(1), 43);
  EXPECT_TRUE(numbering()->UlozCisla());  // nothing drawn: nothing to store
}

TEST_F(NumberingTest, ARollbackTakesTheStoredNumbersBack) {
  auto n = numbering();
  EXPECT_EQ(draw(*n, 1), "000042");
  ds().begin();
  ASSERT_TRUE(n->UlozCisla());
  ds().rollback();
  EXPECT_EQ(stored(1), 41);
  // Stored again after the rollback, the same numbers go in once.
  EXPECT_EQ(draw(*n, 1), "000043");
  ds().begin();
  ASSERT_TRUE(n->UlozCisla()) << n->cErrorMessage();
  ds().end();
  EXPECT_EQ(stored(1), 43);
}

TEST_F(NumberingTest, ANumberStoredByAnotherIsNeverHandedOutTwice) {
  auto a = numbering();
  auto b = numbering();
  EXPECT_EQ(draw(*a, 1), "000042");
  EXPECT_EQ(draw(*b, 1), "000042");
  EXPECT_EQ(draw(*b, 1), "000043");
  ASSERT_TRUE(b->UlozCisla());
  EXPECT_EQ(draw(*a, 1), "000044");  // past what b stored...
  EXPECT_FALSE(a->UlozCisla());      // ...but its 42 is b's now: refused, nothing stored
  EXPECT_NE(a->cErrorMessage().find("000042"), std::string::npos) << a->cErrorMessage();
  EXPECT_EQ(stored(1), 43);
  // A fresh draw after b's store stores, and never lowers the series.
  auto c = numbering();
  EXPECT_EQ(draw(*c, 1), "000044");
  for (int i = 0; i < 5; ++i) draw(*b, 1);
  ASSERT_TRUE(b->UlozCisla());
  EXPECT_EQ(stored(1), 48);
  EXPECT_FALSE(c->UlozCisla());
  EXPECT_EQ(stored(1), 48);
  EXPECT_TRUE(ds().aliases().empty() || !ds().area(ds().aliases().front()).hasPending());
}

TEST_F(NumberingTest, TwoProcessesDrawingAtOnceNeverShareANumber) {
  // Each process draws and stores 1000 numbers of series 1, as job-order
  // creation does (draw, then store in its transaction); a refused store
  // draws again. No number may be stored by both.
  const auto dir = root;
  auto run = [&](const char* out) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    int rc = 0;
    try {
      db::EngineOptions o;
      o.busyTimeoutMs = 20000;
      auto engine = std::make_shared<db::Engine>(dir, o);
      Host own;
      own.engine = engine;
      own.goVC = std::make_shared<VornCommu>();
      HostScope scope(own);
      FILE* f = std::fopen(out, "w");
      for (int got = 0; got < 1000;) {
        auto n = own.goVC->DoklRady_Cislovac(1);
        Value result;
        if (n->NoveCislo(1, 1, Value(), result) != 1) {
          rc = 2;
          break;
        }
        auto& s = engine->session();
        s.begin();
        if (n->UlozCisla()) {
          s.end();
          std::fprintf(f, "%s\n", result.as<db::Bag>()->get("cCisloDokladu").text().c_str());
          ++got;
        } else {
          s.rollback();
        }
      }
      std::fclose(f);
    } catch (...) {
      rc = 3;
    }
    ::_exit(rc);
  };
  const std::string outA = (dir / "a.txt").string(), outB = (dir / "b.txt").string();
  pid_t pa = run(outA.c_str()), pb = run(outB.c_str());
  int sa = 0, sb = 0;
  ::waitpid(pa, &sa, 0);
  ::waitpid(pb, &sb, 0);
  ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
  ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
  std::set<std::string> seen;
  std::size_t total = 0;
  for (const auto& file : {outA, outB}) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      ++total;
      EXPECT_TRUE(seen.insert(line).second) << "handed out twice: " << line;
    }
  }
  EXPECT_EQ(total, 2000u);
  EXPECT_EQ(stored(1), 41 + 2000);
}

TEST_F(NumberingTest, StoresAfterTheCallerClosedItsWorkAreas) {
  auto n = numbering();
  draw(*n, 1);
  ds().closeAll();  // what a data object's release does
  ASSERT_TRUE(n->UlozCisla()) << n->cErrorMessage();
  EXPECT_EQ(stored(1), 42);
}

TEST_F(NumberingTest, RefusedDraws) {
  struct Case {
    Value series;
    Value mode;
    int expected;
  } cases[] = {
      {"1", 1, -2}, {0, 1, -2}, {-1, 1, -2}, {1, 2, -2}, {1, Value(), -2}, {9, 1, -1},
  };
  auto n = numbering();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.series.toString() + ", " + c.mode.toString());
    Value result;
    EXPECT_EQ(n->NoveCislo(c.series, c.mode, Value(), result), c.expected);
    EXPECT_FALSE(n->cErrorMessage().empty());
    EXPECT_TRUE(result.isNull());
  }
  Value result;
  EXPECT_EQ(vc().DoklRady_Cislovac(99)->NoveCislo(1, 1, Value(), result), -1);  // no such data session
}
