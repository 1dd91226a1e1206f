/*
 * Runs the id repair against job orders and positions built by the fixture and checks three
 * things: the counters, the message box and the ids really stored. Stored ids are read through a
 * session of their own, so edits still waiting in a buffer cannot pass for saved ones. Further
 * cases cover a parent order, a locked id counter, a buffered caller and a missing host object.
 */
#include "joborder/items/id_pozice.h"

#include <gtest/gtest.h>

#include "host/db/text.h"
#include "host/schema/framework.h"
#include "joborder/items/items_fixture.h"

using namespace joborder;
using joborder::testing::ItemsFixture;
using db::Value;

namespace {

class IdRepairTest : public ItemsFixture {
 protected:
  // The code counter runs on across calls, so each row made within one test gets its own bpol: P1,
  // P2, P3 and so on.
  void positions(const std::string& czak, std::initializer_list<std::int64_t> ids) {
    for (auto id : ids) position(id, czak, {{"bpol", "P" + std::to_string(++code)}});
  }
  // Sets no index order and keeps the order in which rows are met, so the tests can address a
  // position by its place in the list given to positions().
  std::vector<std::int64_t> storedIds(const std::string& czak) {
    int s = h.engine->createSession();
    std::vector<std::int64_t> out;
    auto& wa = h.engine->session(s).use(host::schema::kAopozice, "t");
    for (wa.goTop(); !wa.eof(); wa.skip())
      if (db::trimRight(wa["czak"].text()) == czak) out.push_back(wa["id"].integer());
    h.engine->releaseSession(s);
    return out;
  }
  const host::ui::MessageBox& lastBox() { return ui->boxes().back().box; }
  int code = 0;
};

}  // namespace

// One object serves all four cases, which also proves that counters and tables start afresh on
// each call. SP000099 has neither header nor positions and still returns 1, with the same text as
// the empty SP000004.
TEST_F(IdRepairTest, TellsTheOutcomeOfTheCheck) {
  header("SP000002");
  header("SP000003");
  header("SP000004");
  positions("SP000002", {11, 12, -5});
  positions("SP000003", {0, 13, 0});
  struct Case {
    const char* czak;
    int read, found, repaired;
    const char* text;
    const char* title;
    int timeoutMs;
  };
  const Case cases[] = {
      {"SP000004", 0, 0, 0, "V zakázce nejsou žádné pozice.", "Informace", 0},
      {"SP000002", 3, 0, 0, "Všechny záznamy pozicí na zakázce jsou konzistentní.", "Informace", 3000},
      {"SP000003", 3, 2, 2, "Nalezeno 2 nekonzistentních záznamů, opraveno 2 záznamů.", "Opraveno", 0},
      {"SP000099", 0, 0, 0, "V zakázce nejsou žádné pozice.", "Informace", 0},
  };
  id_pozice r;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.czak);
    EXPECT_EQ(r._check_id_in_order(Value(c.czak)), 1) << r.cErrorMessage;
    EXPECT_EQ(r.iPocetPozici, c.read);
    EXPECT_EQ(r.iPocetNalezeno, c.found);
    EXPECT_EQ(r.iPocetOpraveno, c.repaired);
    EXPECT_EQ(lastBox().text, c.text);
    EXPECT_EQ(lastBox().title, c.title);
    EXPECT_EQ(lastBox().icon, host::ui::Icon::Information);
    EXPECT_EQ(lastBox().timeout, std::chrono::milliseconds(c.timeoutMs));
  }
  // The first and third rows had id 0; they must get ids that are positive and differ from each
  // other.
  auto repaired = storedIds("SP000003");
  EXPECT_GT(repaired[0], 0);
  EXPECT_GT(repaired[2], 0);
  EXPECT_NE(repaired[0], repaired[2]);
  EXPECT_EQ(storedIds("SP000002"), (std::vector<std::int64_t>{11, 12, -5}));  // a negative id counts as present
  EXPECT_EQ(ui->boxes().size(), 4u);
  // With messages off the call still returns 1, but the number of boxes stays at 4.
  r.lShowMessages = false;
  EXPECT_EQ(r._check_id_in_order(Value("SP000003")), 1);
  EXPECT_EQ(ui->boxes().size(), 4u);
}

// SP000021 has 3 positions and its parent SP000020 has 5, so 8 are read, and the single 0 lies in
// the parent.
TEST_F(IdRepairTest, ADerivedJobOrderIsCheckedWithItsParent) {
  header("SP000020", {{"czak1", "SP000021"}});
  header("SP000021", {{"czakr", "SP000020"}});
  header("SP000022", {{"czakr", "SP000020"}});
  positions("SP000021", {21, 22, 23});
  positions("SP000020", {31, 32, 0, 34, 35});
  positions("SP000022", {0});
  id_pozice r;
  r.lShowCekejte = true;
  ASSERT_EQ(r._check_id_in_order(Value("SP000021")), 1);
  EXPECT_EQ(r.iPocetPozici, 8);
  EXPECT_EQ(r.iPocetNalezeno, 1);
  EXPECT_EQ(r.iPocetOpraveno, 1);
  EXPECT_GT(storedIds("SP000020")[2], 0);
  EXPECT_EQ(storedIds("SP000022")[0], 0);  // another derived job order is not visited
  // One window covers both job orders, because it is shown once before the first of them is
  // checked.
  auto waits = ui->waitWindows();
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].text(), "Probíhá kontrola ID vykázaných pozicí...");
  EXPECT_FALSE(waits[0].open);  // gone before the box
  EXPECT_EQ(r.oCekejte, nullptr);
  // A parent is checked for its own positions only.
  ASSERT_EQ(r._check_id_in_order(Value("SP000020")), 1);
  // SP000020 names no parent itself, so the counters restart and only its own 5 rows are read.
  EXPECT_EQ(r.iPocetPozici, 5);
}

TEST_F(IdRepairTest, AnAllocatorWithoutAnIdFor20SecondsLeavesThePositionAsItIs) {
  positions("SP000001", {0});
  // Shows that the allocator works before the lock is taken, so the failure below comes from the
  // lock alone.
  ASSERT_GT(host::zzid(), 0);
  int other = h.engine->createSession();
  auto& counter = h.engine->session(other).use(host::schema::kZzidTable, "t");
  counter.goTop();
  ASSERT_TRUE(counter.lock());  // another workstation holds the allocator's counter
  id_pozice r;
  const auto start = clock->steady();
  EXPECT_EQ(r._check_id_in_order(Value("SP000001")), 1);
  EXPECT_GE(clock->steady() - start, std::chrono::seconds(20));
  // The upper bound shows that the single position is waited for once: a second wait would bring
  // the time to 40 seconds.
  EXPECT_LT(clock->steady() - start, std::chrono::seconds(21));
  // The call succeeds although nothing was repaired; only the two counts in the text reveal it.
  EXPECT_EQ(lastBox().text, "Nalezeno 1 nekonzistentních záznamů, opraveno 0 záznamů.");
  EXPECT_EQ(storedIds("SP000001"), std::vector<std::int64_t>{0});
  counter.unlock();
  h.engine->releaseSession(other);
}

// In a buffered position table each repaired row is stored at once with its
// new id only: the user's other changes of the row stay pending.
TEST_F(IdRepairTest, TheStoredRowTakesOnlyItsNewId) {
  positions("SP000001", {0, 0});
  auto& caller = ds().use(host::schema::kAopozice);
  // Buffering must be on before the edit, so that the new btext1 is pending when the repair
  // reaches the row. The second row has no edit and takes the path without a revert.
  caller.setBuffering(db::buffering::kTableOptimistic);
  caller.goTop();
  caller.replace("btext1", Value("Změněno uživatelem"));
  id_pozice r;
  ASSERT_EQ(r._check_id_in_order(Value("SP000001")), 1);
  auto ids = storedIds("SP000001");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_GT(ids[0], 0);
  EXPECT_GT(ids[1], 0);
  // The id is in the table while btext1 is still empty there, so the repair did not save the
  // user's text along with it.
  EXPECT_EQ(db::trimRight(storedValue(host::schema::kAopozice, "id", Value(ids[0]), "btext1").text()), "");
  ASSERT_EQ(caller.pendingRecords().size(), 1u);  // the user's change waits for the user's commit
  caller.goTop();
  EXPECT_EQ(db::trimRight(caller["btext1"].text()), "Změněno uživatelem");
  // The user's own commit must still go through after the repair has written to the same row, and
  // only then does the text reach the table.
  EXPECT_TRUE(caller.tableUpdate(db::Rows::All));
  EXPECT_EQ(db::trimRight(storedValue(host::schema::kAopozice, "id", Value(ids[0]), "btext1").text()),
            "Změněno uživatelem");
  EXPECT_EQ(caller.buffering(), db::buffering::kTableOptimistic);
}

// Without goVC the entry fails before any position is read; the call returns -2 and the box
// carries the service's error text in place of the counts.
TEST_F(IdRepairTest, AMissingHostObjectIsShownInTheConflictBox) {
  host::Host other = h;
  other.goVC.reset();
  host::HostScope s(other);
  id_pozice r;
  EXPECT_EQ(r._check_id_in_order(Value("SP000001")), -2);
  EXPECT_EQ(lastBox().text, "Není zaveden objekt VornCommu (goVC)");
  EXPECT_EQ(lastBox().title, "Konflikt");
  EXPECT_EQ(lastBox().icon, host::ui::Icon::Exclamation);
}
