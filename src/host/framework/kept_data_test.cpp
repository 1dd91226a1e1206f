#include "host/framework/kept_data.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "host/testing/host_fixture.h"

using namespace host;
using host::framework::com_data;
using host::framework::giveBackTableSet;
using host::framework::takeTableSet;
using host::framework::TableSet;

namespace {

const TableSet kSet = {{"servis\\zakazky\\aozak", 4}, {"servis\\zakazky\\aopozice", 0}};

class KeptDataTest : public host::testing::BareHostFixture {
 protected:
  void SetUp() override {
    BareHostFixture::SetUp();
    (h.goVC = std::make_shared<VornCommu>())->set("cfn_dataroot", "C:\\VORN\\DATA");
    tables(*h.engine);
  }
  static void tables(db::Engine& engine) {
    auto layout = db::Layout().C("czak", 8).I("kat").tag("CZAK", "czak").tag("KAT", "kat");
    for (const char* t : {"servis\\zakazky\\aozak", "servis\\zakazky\\aopozice", "servis\\zakazky\\aotext"})
      engine.ensureTable(t, layout);
    auto& wa = engine.session().use("servis\\zakazky\\aozak", "_fill");
    for (const char* c : {"A", "B", "C"}) {
      auto b = wa.blankBag();
      b->set("czak", c);
      wa.append(*b);
    }
    engine.session().close("_fill");
  }
  // Takes the set, counting the data objects made.
  std::shared_ptr<com_data> take(const TableSet& set = kSet, const std::string& maker = "data") {
    return takeTableSet(maker, set, [&] {
      ++made;
      return std::make_shared<com_data>();
    });
  }
  int made = 0;
};

}  // namespace

TEST_F(KeptDataTest, ASetGivenBackIsTakenBackAndOpensAndReleasesAsANewOne) {
  auto first = take();
  ASSERT_EQ(first->_open_tables(), 1);
  EXPECT_EQ(ds().area("aozak").buffering(), 4);
  std::weak_ptr<com_data> kept = first;
  giveBackTableSet(std::move(first));
  EXPECT_TRUE(ds().aliases().empty());

  // The caller's workspace changed in between: it is recorded at the taking.
  auto& caller = ds().use("servis\\zakazky\\aozak");
  caller.setOrder("KAT");
  caller.go(2);
  caller.setFilter([&] { return caller["czak"].text() != "C"; });
  ds().use("servis\\zakazky\\aotext");
  auto again = take();
  EXPECT_EQ(again, kept.lock());
  EXPECT_EQ(made, 1);
  ASSERT_EQ(again->_open_tables(), 1);
  EXPECT_EQ(caller.buffering(), 4);
  EXPECT_TRUE(ds().used("aopozice"));
  caller.setOrder("CZAK");
  caller.setFilter({});
  caller.goTop();
  ds().select("aopozice");
  giveBackTableSet(std::move(again));
  EXPECT_EQ(ds().aliases(), (std::vector<std::string>{"AOZAK", "AOTEXT"}));
  EXPECT_EQ(caller.buffering(), 1);
  EXPECT_EQ(caller.order(), "KAT");
  EXPECT_TRUE(caller.filter());
  EXPECT_EQ(ds().currentAlias(), "AOTEXT");

  // Closed by the caller again: the next taking opens and closes it itself.
  ds().close("aozak");
  auto third = take();
  EXPECT_EQ(third->_open_tables(), 1);
  EXPECT_TRUE(ds().used("aozak"));
  giveBackTableSet(std::move(third));
  EXPECT_EQ(ds().aliases(), (std::vector<std::string>{"AOTEXT"}));
  EXPECT_EQ(made, 1);
}

TEST_F(KeptDataTest, OnlyTheSameTablesOfTheSameMakerUnderTheSameHostAreTakenBack) {
  auto ourEngine = h.engine;
  auto otherEngine = std::make_shared<db::Engine>(root / "jinde");
  tables(*otherEngine);
  auto otherClasses = std::make_shared<ClassRegistry>();
  TableSet set = kSet;
  std::string maker = "data";
  struct Case {
    const char* name;
    std::function<void()> enter, leave;  // what changes after the first giving back, and back
    bool takenBack;
  };
  auto none = [] {};
  const Case cases[] = {
      {"the same set", none, none, true},
      {"another buffering", [&] { set[0].second = 5; }, [&] { set = kSet; }, false},
      {"fewer tables", [&] { set.pop_back(); }, [&] { set = kSet; }, false},
      {"another maker", [&] { maker = "_com_data"; }, [&] { maker = "data"; }, false},
      // The same session number and the same data-root text, but another engine.
      {"another data engine", [&] { h.engine = otherEngine; }, [&] { h.engine = ourEngine; }, false},
      {"another data session", [&] { h.engine->setSession(h.engine->createSession()); },
       [&] { h.engine->setSession(1); }, false},
      {"another class registry", [&] { h.classes = otherClasses; }, [&] { h.classes.reset(); }, false},
      {"another data root", [&] { h.goVC->set("cfn_dataroot", "D:\\JINA\\DATA"); },
       [&] { h.goVC->set("cfn_dataroot", "C:\\VORN\\DATA"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = take();
    ASSERT_EQ(first->_open_tables(), 1);
    std::weak_ptr<com_data> kept = first;
    giveBackTableSet(std::move(first));
    c.enter();
    made = 0;
    auto next = take(set, maker);
    EXPECT_EQ(next == kept.lock(), c.takenBack);
    EXPECT_EQ(made, c.takenBack ? 0 : 1);
    ASSERT_EQ(next->_open_tables(), 1);
    EXPECT_TRUE(h.engine->session().used("aozak"));
    giveBackTableSet(std::move(next));
    EXPECT_TRUE(h.engine->session().aliases().empty());
    c.leave();
  }
  // Sessions taking turns keep a set each.
  auto first = take();
  std::weak_ptr<com_data> kept = first;
  giveBackTableSet(std::move(first));
  h.engine->setSession(h.engine->createSession());
  giveBackTableSet(take());
  h.engine->setSession(1);
  EXPECT_EQ(take(), kept.lock());
}

TEST_F(KeptDataTest, ASetHeldOrStillInUseIsNotTakenTwice) {
  // Nested callers hold a set each.
  auto outer = take();
  ASSERT_EQ(outer->_open_tables(), 1);
  auto inner = take();
  EXPECT_NE(inner.get(), outer.get());
  ASSERT_EQ(inner->_open_tables(), 1);
  giveBackTableSet(std::move(inner));
  EXPECT_TRUE(ds().used("aozak")) << "the outer set still holds its tables";
  giveBackTableSet(std::move(outer));
  EXPECT_TRUE(ds().aliases().empty());
  EXPECT_EQ(made, 2);

  // A set that someone else still holds is released but not kept: of the
  // two, one is left to take back.
  auto held = take();
  auto other = held;
  giveBackTableSet(std::move(held));
  made = 0;
  auto a = take(), b = take();
  EXPECT_NE(a.get(), other.get());
  EXPECT_NE(b.get(), other.get());
  EXPECT_EQ(made, 1);
}

// While a scope keeps them open, the tables a set opened are parked at its
// giving back (out of the caller's sight) and found open by the next taking,
// of whichever data engine; the last scope's end closes them for real.
TEST_F(KeptDataTest, WhileKeptOpenTheSetsTablesWaitOutOfSightForTheNextTaking) {
  auto ourEngine = h.engine;
  auto otherEngine = std::make_shared<db::Engine>(root / "jinde");
  tables(*otherEngine);
  {
    host::framework::KeptTablesOpen outer;
    // The caller has one table of the set open: that one stays the caller's.
    auto& caller = ds().use("servis\\zakazky\\aozak");
    caller.go(3);
    auto first = take();
    ASSERT_EQ(first->_open_tables(), 1);
    giveBackTableSet(std::move(first));
    EXPECT_EQ(ds().aliases(), std::vector<std::string>{"AOZAK"});
    EXPECT_EQ(ds().parkedCount(), 1u);
    EXPECT_EQ(caller.recno(), 3);
    ds().close("aozak");

    auto again = take();
    ASSERT_EQ(again->_open_tables(), 1);
    EXPECT_EQ(ds().parkedCount(), 0u);
    auto& pozice = ds().area("aopozice");
    EXPECT_EQ(pozice.recno(), 1);
    EXPECT_EQ(ds().area("aozak").buffering(), 4);
    // A table with pending rows closes for real, as ever.
    ds().area("aozak").replace("czak", db::Value("X"));
    {
      host::framework::KeptTablesOpen inner;
      giveBackTableSet(std::move(again));
    }
    EXPECT_TRUE(ds().aliases().empty());
    EXPECT_EQ(ds().parkedCount(), 1u);
    EXPECT_EQ(ds().use("servis\\zakazky\\aozak")["czak"].text(), "A       ");
    ds().close("aozak");

    // A taking under another data engine (another data root) closes what
    // waits in the former one, and parks its own.
    h.engine = otherEngine;
    auto there = take();
    EXPECT_EQ(ourEngine->session().parkedCount(), 0u);
    ASSERT_EQ(there->_open_tables(), 1);
    giveBackTableSet(std::move(there));
    EXPECT_EQ(otherEngine->session().parkedCount(), 2u);
    h.engine = ourEngine;
    giveBackTableSet(take());
    EXPECT_EQ(otherEngine->session().parkedCount(), 0u);
    // An engine may end before the scope does.
    h.engine = otherEngine;
    auto last = take();
    ASSERT_EQ(last->_open_tables(), 1);
    giveBackTableSet(std::move(last));
    h.engine = ourEngine;
    otherEngine.reset();
  }
  EXPECT_EQ(ds().parkedCount(), 0u);

  // Without a scope nothing waits.
  auto plain = take();
  ASSERT_EQ(plain->_open_tables(), 1);
  giveBackTableSet(std::move(plain));
  EXPECT_EQ(ds().parkedCount(), 0u);
}
