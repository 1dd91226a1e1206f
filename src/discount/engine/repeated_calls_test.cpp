// The engine asked again and again by one caller, as the item writers ask a
// fresh engine for every item and the job-order creation asks the engine it
// holds for every job order: each call reads what is stored now, and leaves
// the caller's workspace as it found it.
#include <functional>
#include <sstream>

#include "discount/engine/engine_fixture.h"
#include "host/testing/child_runs.h"

using namespace discount;
using namespace discount::testing;
using db::Money;
using db::Value;
namespace schema = host::schema;

namespace {

class RepeatedCallsTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    customerWithContract();
    header("SP000001", {{"z_id", 1001}, {"aslevj", 1}, {"asleva", 4.0}});
    ts_id = applied("SP000001");
    appliedLabour(ts_id, 3, 2, 0, 10);
    header("SP000002", {{"z_id", 1001}, {"aslevj", 1}, {"asleva", 4.0}});
  }

  // Another workstation changes the data root, in a process of its own.
  void elsewhere(const std::function<void(db::DataSession&)>& change) {
    const pid_t pid = host::testing::runInChild(root, [&] {
      change(host::host().session());
      return 0;
    });
    ASSERT_EQ(host::testing::finishChild(pid), 0);
  }
  // Another data session of this program changes it.
  void inAnotherSession(const std::function<void(db::DataSession&)>& change) {
    const int id = h.engine->createSession();
    change(h.engine->session(id));
    h.engine->releaseSession(id);
  }
  // Sets a field of the rows of a table whose key field holds the key.
  static void set(db::DataSession& s, const char* path, const char* keyField, const Value& key, const char* field,
                  const Value& value) {
    auto& t = s.use(path, "_theirs");
    t.scan([&] {
      if (t.get(keyField).toString() == key.toString()) t.replace(field, value);
    });
    s.close("_theirs");
  }

  // The caller's workspace as the release promises to put it back.
  std::string workspace() {
    std::ostringstream out;
    out << "current " << ds().currentAlias();
    for (const auto& a : ds().aliases()) {
      const auto& wa = ds().area(a);
      out << " | " << a << " buffering " << wa.buffering() << " order " << wa.order() << " filter "
          << (wa.filter() ? 1 : 0) << " pending " << (wa.hasPending() ? 1 : 0);
    }
    return out.str();
  }

  std::int64_t ts_id = 0;
};

}  // namespace

TEST_F(RepeatedCallsTest, TheLabourQuestionSeesWhatAnotherProcessChangedSinceTheLastOne) {
  struct Case {
    const char* name;
    const char* czak;
    Row3 before;
    std::function<void(db::DataSession&)> change;
    Row3 after;
    // An engine that holds a snapshot of the job order's header keeps it
    // for the next questions of that job order.
    bool fromHeader = false;
    bool sameProgram = false;  // changed in another data session, not another process
  };
  const std::int64_t id = ts_id;
  const Case cases[] = {
      {"the applied row's percent", "SP000001", {2, 0, 10},
       [&](db::DataSession& s) { set(s, schema::kTsSlevp, "ts_id", Value(id), "sp_proc", Value(15.0)); }, {2, 0, 15}},
      {"a rate for every category added", "SP000001", {2, 0, 15},
       [&](db::DataSession& s) {
         host::testing::insertRow(s, schema::kTsSlevp,
                                  {{"ts_id", id}, {"p_id", -1}, {"s_prace", 1}, {"sp_sazba", Money::fromDouble(700)}});
       },
       {1, 700, 15}},
      {"the rate for every category, by another data session", "SP000001", {1, 700, 15},
       [&](db::DataSession& s) { set(s, schema::kTsSlevp, "p_id", Value(-1), "sp_sazba", Money::fromDouble(650)); },
       {1, 650, 15}, false, true},
      {"the applied discount moved to another job order", "SP000001", {1, 650, 15},
       [&](db::DataSession& s) { set(s, schema::kTsSmlouvy, "ts_id", Value(id), "czak", Value("SP000999")); },
       {2, 0, 4}},
      {"the job order's own discount", "SP000002", {2, 0, 4},
       [&](db::DataSession& s) { set(s, schema::kAozak, "czak", Value("SP000002"), "asleva", Value(6.0)); },
       {2, 0, 6}, true},
  };
  // A fresh engine for every question, as the item writers ask, and one
  // engine asked again and again.
  auto held = engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRow(engine()->_poz_zjistit_slevu(Value(c.czak), Value(3)), c.before);
    expectRow(held->_poz_zjistit_slevu(Value(c.czak), Value(3)), c.before);
    if (c.sameProgram) inAnotherSession(c.change);
    else elsewhere(c.change);
    expectRow(engine()->_poz_zjistit_slevu(Value(c.czak), Value(3)), c.after);
    expectRow(held->_poz_zjistit_slevu(Value(c.czak), Value(3)), c.fromHeader ? c.before : c.after);
  }
}

TEST_F(RepeatedCallsTest, TheSearchOfOneEngineSeesAContractChangedByAnotherProcess) {
  auto e = engine();
  auto contractPercent = [&] {
    for (std::size_t i = 1; i <= e->oSlevy_Narok->count(); ++i)
      if (e->oSlevy_Narok->at(i)->iZdrojSlevy == source::kContract) return e->oSlevy_Narok->at(i)->oSlevM->sm_proc;
    return -1.0;
  };
  ASSERT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 1 | 4 | 8) << e->cErrorMessage;
  EXPECT_EQ(contractPercent(), 10.0);

  elsewhere([](db::DataSession& s) {
    set(s, schema::kTfSlevm, "s_id", Value(1), "sm_proc", Value(12.0));
    host::testing::insertRow(s, schema::kTfSlevp,
                             {{"s_id", 1}, {"m_kodmod", kAnyModel}, {"p_id", -1}, {"t_var", kAnyVariant},
                              {"s_prace", 2}, {"sp_proc", 5.0}});
  });
  ASSERT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 1 | 2 | 4 | 8) << e->cErrorMessage;
  EXPECT_EQ(contractPercent(), 12.0);

  // The customer's contract taken away: the code is no longer defined.
  elsewhere([](db::DataSession& s) { set(s, schema::kTfSmlouvy, "s_id", Value(1), "s_kod", Value("K9")); });
  EXPECT_EQ(e->_zak_zjistit_slevu(Value("SP"), Value(1001)) & found::kUndefinedContract, found::kUndefinedContract);
  EXPECT_EQ(contractPercent(), -1.0);
}

TEST_F(RepeatedCallsTest, EveryCallLeavesTheCallersWorkspaceAsItFoundIt) {
  // The workspaces a caller may have between its calls.
  struct State {
    const char* name;
    std::function<void()> enter;
  };
  const State states[] = {
      {"nothing open", [] {}},
      {"buffered header with a pending change and positions current",
       [&] {
         auto& aozak = ds().use(schema::kAozak, "aozak");
         aozak.setBuffering(db::buffering::kTableOptimistic);
         aozak.setOrder("CZAK");
         ASSERT_TRUE(aozak.seek(Value("SP000002")));
         aozak.replace("asleva", Value(7.5));
         auto& pos = ds().use(schema::kAopozice, "aopozice");
         pos.setBuffering(db::buffering::kRowOptimistic);
         pos.setOrder("CZAK");
       }},
      {"applied rows filtered, the header closed again",
       [&] {
         ds().area("aozak").tableRevert(db::Rows::All);
         ds().close("aozak");
         auto& slevp = ds().use(schema::kTsSlevp, "ts_slevp");
         slevp.setOrder("TS_ID");
         slevp.setFilter([&slevp] { return slevp.get("p_id").integer() != 99; });
         ds().select("aopozice");
       }},
  };
  struct Call {
    const char* name;
    std::function<void()> run;
  };
  auto held = engine();
  const Call calls[] = {
      {"labour question on a fresh engine",
       [&] { EXPECT_EQ(engine()->_poz_zjistit_slevu(Value("SP000001"), Value(3))->s_prace, 2); }},
      {"labour question on a held engine",
       [&] { EXPECT_EQ(held->_poz_zjistit_slevu(Value("SP000002"), Value(3))->s_prace, 2); }},
      {"search on a held engine", [&] { EXPECT_EQ(held->_zak_zjistit_slevu(Value("SP"), Value(1001)), 1 | 4 | 8); }},
      {"search of a job order", [&] { EXPECT_GT(held->_zak_zjistit_slevu(Value("SP000001")), 0); }},
      // (It reads the header from the caller's open header table.)
      {"every labour row",
       [&] { EXPECT_EQ(held->_poz_zjistit_vsechny_slevy(Value("SP000001")) != nullptr, ds().used("aozak")); }},
      {"material question", [&] { EXPECT_NE(engine()->_mat_zjistit_slevu(Value("SP000001"))->s_mater, -1); }},
  };
  for (const auto& s : states) {
    SCOPED_TRACE(s.name);
    s.enter();
    for (int round = 0; round < 2; ++round)
      for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        const std::string before = workspace();
        c.run();
        EXPECT_EQ(workspace(), before);
      }
  }
}
