// Two workstations creating job orders of one variant at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "discount/engine/classes.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/testing/child_runs.h"
#include "joborder/create/classes.h"
#include "joborder/create/creation_fixture.h"
#include "timeattendance/classes.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;

namespace {

class RaceTest : public CreationFixture {};

// One workstation: its own host on the data root, `count` job orders, every
// tenth discarded, the others committed; one line per job order into `out`:
// "S czak" stored, "R czak" discarded, "F code czak" a refused commit,
// "E code" a refused creation.
int workstation(const std::filesystem::path& root, const std::string& out, int count) {
  try {
    host::testing::TestHostOptions options;
    options.createTables = false;
    options.clock = std::make_shared<host::Clock>();  // the workstations wait for each other in real time
    options.ui = std::make_shared<host::ui::HeadlessUi>();
    options.classes = [](host::ClassRegistry& r) {
      discount::registerEngineClasses(r);
      timeattendance::registerTimeAttendanceClasses(r);
      registerCreationClasses(r);
    };
    host::Host own = host::testing::makeTestHost(root, options);
    host::HostScope scope(own);
    own.goVC->set("uzi_id", 7).set("uzi_jmeno", "Jana Dvořáková");
    FILE* f = std::fopen(out.c_str(), "w");
    if (!f) return 2;
    auto t = std::make_shared<zak_tvorba>();
    for (int i = 0; i < count; ++i) {
      const int r = t->vytvorit(Value("SP"), Value(1001), Value(6001));
      if (r != 1) {
        std::fprintf(f, "E %d\n", r);
        continue;
      }
      const std::string czak = t->oParametry->get("czak").text();
      if (i % 10 == 9) {
        t->revert();
        std::fprintf(f, "R %s\n", czak.c_str());
        continue;
      }
      const int c = t->ulozit(Value(true));
      if (c == 1) std::fprintf(f, "S %s\n", czak.c_str());
      else std::fprintf(f, "F %d %s\n", c, czak.c_str());
    }
    std::fclose(f);
    return 0;
  } catch (...) {
    return 3;
  }
}

}  // namespace

TEST_F(RaceTest, TwoWorkstationsNeverStoreOneNumberTwice) {
  constexpr int kEach = 300;
  {
    std::ofstream ini(root / host::Settings::kFileName);
    ini << "data.wait = 60\n";
  }
  const std::string outA = (root / "a.txt").string(), outB = (root / "b.txt").string();
  auto run = [&](const std::string& out) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(workstation(root, out, kEach));
    return pid;
  };
  pid_t pa = run(outA), pb = run(outB);
  ASSERT_EQ(host::testing::finishChild(pa), 0);
  ASSERT_EQ(host::testing::finishChild(pb), 0);

  std::set<std::string> committed;
  std::map<char, int> kinds;
  for (const auto& file : {outA, outB}) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      char kind = 0;
      words >> kind;
      ++kinds[kind];
      if (kind == 'S') {
        std::string czak;
        words >> czak;
        EXPECT_TRUE(committed.insert(czak).second) << "committed twice: " << czak;
      } else if (kind == 'F') {
        int code = 0;
        words >> code;
        EXPECT_EQ(code, 14) << line;  // the loser of a race, leaving nothing
      } else {
        EXPECT_EQ(kind, 'R') << line;
      }
    }
  }
  EXPECT_EQ(kinds['S'] + kinds['F'] + kinds['R'], 2 * kEach);
  EXPECT_EQ(kinds['R'], 2 * kEach / 10);

  // What is stored: the committed headers, each number once, each with its
  // journal row, and the series at least at the highest number.
  int id = h.engine->createSession();
  auto& other = h.engine->session(id);
  other.setDeletedHidden(true);
  auto& headers = other.use(host::schema::kAozak, "h");
  std::set<std::string> stored;
  std::int64_t highest = 0;
  for (headers.goTop(); !headers.eof(); headers.skip()) {
    const std::string czak = headers.get("czak").text();
    EXPECT_TRUE(stored.insert(czak).second) << "stored twice: " << czak;
    highest = std::max<std::int64_t>(highest, static_cast<std::int64_t>(db::fn::val(czak.substr(2))));
  }
  h.engine->releaseSession(id);
  EXPECT_EQ(stored, committed);
  EXPECT_EQ(storedCount(host::schema::kSystzak), static_cast<int>(committed.size()));
  EXPECT_GE(storedValue(host::schema::kNumberingSeries, "czk_id", Value(1), "czk_posl").integer(), highest);
  EXPECT_GT(committed.size(), 0u);
}
