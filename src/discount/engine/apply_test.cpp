#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "discount/engine/apply_fixture.h"
#include "discount/engine/zak_slevy.h"
#include "discount/rules/rate_source.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/testing/child_runs.h"

using namespace discount;
using namespace discount::testing;
using db::Date;
using db::Money;
using db::Value;
namespace schema = host::schema;

namespace {

const Money k100 = Money::fromDouble(100);

class ApplyTest : public ApplyFixture {
 protected:
  // Job order SP000101 derived from SP000100 in slot 3, with an item of each
  // table; its parent has two positions (one without a share in slot 3) and
  // an issued part.
  void jobOrders() {
    header("SP000100", {{"z_id", 1001}});
    header("SP000101", {{"z_id", 1001}, {"czakr", "SP000100"}, {"atypr", "3"}, {"aslevj", 5}, {"asleva", -4.0}});
    position("SP000101", 1, 10);                                           // repriced
    position("SP000101", 2, 95);                                           // category above 89
    position("SP000101", 3, 97);                                           // never repriced
    position("SP000101", 4, 98, {{"bpol", std::string(schema::kHiddenPositionCode)}});  // hidden time
    position("SP000101", 5, 10, {{"flags", 16}});                          // its price may not change
    position("SP000100", 6, 10, {{"kulc3", 0.5}, {"bhod3", Money::fromDouble(500)}});
    position("SP000100", 7, 10, {{"bhod3", Money::fromDouble(500)}});     // no share in slot 3
    issued("SP000101", 11);
    issued("SP000101", 12, {{"flags", 4}});
    issued("SP000100", 13, {{"kulc3", 1.0}, {"socena3", Money::fromDouble(160)}});
    request(schema::kSkrezer, "SP000101");
    request(schema::kSkobjed, "SP000101");
    request(schema::kSkkobjed, "SP000101");
  }
  double pos(std::int64_t id, const char* field) { return storedNumber(schema::kAopozice, "id", Value(id), field); }
  double part(std::int64_t id, const char* field) { return storedNumber(schema::kSkarty, "id", Value(partId(id)), field); }
  double req(const char* path, const char* field) {
    return storedNumber(path, "czak", Value("SP000101"), field);
  }

  // Runs `change` in a process of its own on the same data root; with
  // `hold` the process stays (holding what it locked) until release().
  void inOtherProcess(const std::function<void(db::Engine&)>& change, bool hold = false) {
    ASSERT_EQ(::pipe(ready_), 0);
    ASSERT_EQ(::pipe(done_), 0);
    other_ = ::fork();
    if (other_ == 0) {
      char c = 1;
      try {
        db::Engine other(root);
        change(other);
        c = 0;
        // A process that holds what it changes ends without storing it.
        if (hold && (::write(ready_[1], &c, 1) != 1 || ::read(done_[0], &c, 1) != 1)) c = 1;
        if (hold) ::_exit(c);
      } catch (...) {
      }
      if (::write(ready_[1], &c, 1) != 1) c = 1;
      ::_exit(c);
    }
    char c = 1;
    ASSERT_EQ(::read(ready_[0], &c, 1), 1);
    ASSERT_EQ(c, 0);
    if (!hold) release();
  }
  void release() {
    if (other_ <= 0) return;
    char c = 0;
    EXPECT_EQ(::write(done_[1], &c, 1), 1);
    int status = 0;
    ::waitpid(other_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    other_ = 0;
    for (int* p : {ready_, done_}) {
      ::close(p[0]);
      ::close(p[1]);
    }
  }
  // Another workstation changes issued part 11 (sslev 3): at once, or
  // holding it while it changes it.
  void changePart(bool hold) {
    inOtherProcess(
        [&](db::Engine& other) {
          other.session().setDeletedHidden(true);
          auto& t = other.session().use(schema::kSkarty, "t");
          t.setBuffering(hold ? db::buffering::kRowPessimistic : db::buffering::kNone);
          // (A row buffer stores its row when the pointer moves on.)
          for (t.goTop(); !t.eof(); t.skip())
            if (t.get("id").integer() == partId(11)) {
              t.replace("sslev", Value(3.0));
              break;
            }
        },
        hold);
  }
  pid_t other_ = 0;
  int ready_[2] = {-1, -1}, done_[2] = {-1, -1};

  // A change the user made on the card and has not saved: position 9 of
  // another job order with 7 % in the caller's buffer.
  db::WorkArea& callersPendingPosition() {
    position("SP000777", 9, 10);
    auto& wa = ds().use(schema::kAopozice, "aopozice");
    wa.setBuffering(db::buffering::kTableOptimistic);
    wa.setOrder("CZAK");
    EXPECT_TRUE(wa.seek(Value("SP000777")));
    wa.replace("bslevc", Value(7.0));
    return wa;
  }
  // An engine after a search of the job order, with the brand-063
  // entitlement chosen.
  std::shared_ptr<zak_slevy> brandEngine(const std::string& czak) {
    vc().setZnacPodpory({63});
    auto e = engine();
    EXPECT_GT(e->_zak_zjistit_slevu(Value(czak)), 0) << e->cErrorMessage;
    e->iZdrojSlevy = kSource063;
    return e;
  }
};

// ---- the checks ---------------------------------------------------------------

TEST_F(ApplyTest, TheChecksRefuseAndStoreNothing) {
  header("SP000001", {{"z_id", 1001}});
  header("SP000002", {{"z_id", 1001}, {"adatfa", Date::ymd(2026, 3, 1)}});
  header("SP000003", {{"z_id", 1001}, {"adatuk", Date::ymd(2026, 3, 1)}});
  header("SP000004", {{"z_id", 1001}});
  applied("SP000004");
  struct Case {
    const char* name;
    Value czak;
    std::int64_t source;  // the source applied; 0 keeps the technician's
    bool search;          // a search first
    std::string message;
  };
  const Case cases[] = {
      {"no search since the last write", Value("SP000001"), 5, false, t("KRS30675") + " (.iLastZSResult < 1)"},
      {"number not of 8 characters", Value("SP00001"), 5, true, t("KRS30652", "KRS30676")},
      {"number not text", Value(12345678), 5, true, t("KRS30652", "KRS30676")},
      {"no such job order", Value("SP000999"), 5, true, t("KRS30651")},
      {"invoiced", Value("SP000002"), 5, true, t("KRS30677")},
      {"ended while ended job orders are closed", Value("SP000003"), 5, true, t("KRS30678")},
      {"a discount already applied", Value("SP000004"), 5, true, t("KRS30679")},
      {"no entitlement of the source", Value("SP000001"), 3, true, t("KRS30680") + " (3)"},
      {"source 0", Value("SP000001"), 0, true, t("KRS30672")},
      {"source 6", Value("SP000001"), 6, true, t("KRS30672")},
      {"source 9", Value("SP000001"), 9, true, t("KRS30672")},
      {"source 11", Value("SP000001"), 11, true, t("KRS30672")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = engine();
    e->lSlevaTechnik = true;
    if (c.search) {
      ASSERT_GT(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 0) << e->cErrorMessage;
    }
    e->iZdrojSlevy = c.source;
    EXPECT_EQ(e->_zak_uplatnit_slevu(c.czak, Value(2)), -2);
    EXPECT_EQ(e->cErrorMessage, c.message);
    EXPECT_EQ(e->_zak_ulozit_slevu(Value(true)), -2);
    EXPECT_EQ(storedCount(schema::kTsSmlouvy), 1);
  }
  // An ended job order takes a discount while ended job orders stay open.
  auto& settings = ds().use("servis\\free\\zakazky", "_s");
  settings.goTop();
  settings.replace("z_ukonzak", Value(0));
  ds().close("_s");
  auto e = engine();
  e->lSlevaTechnik = true;
  ASSERT_GT(e->_zak_zjistit_slevu(Value("SP"), Value(1001)), 0);
  e->iZdrojSlevy = source::kJobOrderCard;
  EXPECT_EQ(e->_zak_uplatnit_slevu(Value("SP000003")), 1) << e->cErrorMessage;
  EXPECT_EQ(e->_zak_ulozit_slevu(Value(true)), 1);
  EXPECT_EQ(e->iLastZSResult, 0);
}

// ---- apply, change and cancel over every item table -----------------------------

TEST_F(ApplyTest, ApplyChangeAndCancelRepriceEveryItemTheyMayTouch) {
  jobOrders();
  // Apply: material kind 5 at 20 %, labour 10 % for every category and a
  // special rate of 300 for category 10.
  auto e = technician("SP000101", discount(5, 20, {labourRow(-1, 2, {}, 10), labourRow(10, 1, Money::fromDouble(300))}));
  EXPECT_EQ(e->_zak_uplatnit_slevu(Value("SP000101"), Value(2)), 1) << e->cErrorMessage;
  EXPECT_EQ(e->_zak_ulozit_slevu(Value(true)), 1);

  // The applied discount, its rows by name with its ts_id.
  const Value id = stored(schema::kTsSmlouvy, "czak", Value("SP000101"), "ts_id");
  ASSERT_TRUE(id.isNumeric());
  EXPECT_EQ(stored(schema::kTsSmlouvy, "czak", Value("SP000101"), "s_zdroj").integer(), 5);
  EXPECT_EQ(stored(schema::kTsSlevm, "ts_id", id, "s_mater").integer(), 2);
  EXPECT_EQ(storedNumber(schema::kTsSlevm, "ts_id", id, "sm_proc"), 20.0);
  EXPECT_EQ(storedCount(schema::kTsSlevp, "ts_id", id), 2);
  // The own fields, a negative percent among them, gave way.
  EXPECT_EQ(stored(schema::kAozak, "czak", Value("SP000101"), "aslevj").integer(), 0);
  EXPECT_EQ(storedNumber(schema::kAozak, "czak", Value("SP000101"), "asleva"), 0.0);

  // Positions: 300 x 2 less 10 %; category 95 only the percent; the others untouched.
  EXPECT_EQ(pos(1, "bhodc"), 300.0);
  EXPECT_EQ(pos(1, "bslevc"), 10.0);
  EXPECT_EQ(pos(1, "bscnc"), 600.0);
  EXPECT_EQ(pos(1, "bkcnc"), 540.0);
  EXPECT_EQ(pos(2, "bhodc"), 500.0);
  EXPECT_EQ(pos(2, "bslevc"), 10.0);
  EXPECT_EQ(pos(2, "bkcnc"), 900.0);
  for (std::int64_t untouched : {3, 4, 5}) {
    SCOPED_TRACE(untouched);
    EXPECT_EQ(pos(untouched, "bslevc"), 0.0);
    EXPECT_EQ(pos(untouched, "bkcnc"), 1000.0);
  }
  // The parent's positions in slot 3, also the one without a share there.
  for (std::int64_t parent : {6, 7}) {
    SCOPED_TRACE(parent);
    EXPECT_EQ(pos(parent, "bhod3"), 300.0);
    EXPECT_EQ(pos(parent, "bkcn3"), 540.0);
    EXPECT_EQ(pos(parent, "bkcnc"), 1000.0);
  }
  // Parts: 100 + 20 % = 120 before and after discount.
  EXPECT_EQ(part(11, "socena"), 120.0);
  EXPECT_EQ(part(11, "sslev"), 0.0);
  EXPECT_EQ(part(11, "skcenac"), 120.0);
  EXPECT_EQ(part(12, "socena"), 160.0);  // flag bit 2
  EXPECT_EQ(part(13, "socena3"), 120.0);
  EXPECT_EQ(part(13, "skcena3"), 120.0);
  EXPECT_EQ(part(13, "socena"), 160.0);  // the parent's own share
  EXPECT_EQ(req(schema::kSkrezer, "socena"), 120.0);
  EXPECT_EQ(req(schema::kSkobjed, "sprocena"), 120.0);
  EXPECT_EQ(req(schema::kSkkobjed, "sprocena"), 120.0);

  // Change: kind 6 at 50 % (100 + (160 - 100) / 2 = 130), labour only the
  // percent row, now 15 %.
  e->lSlevaTechnik = true;
  ASSERT_GT(e->_zak_zjistit_slevu(Value("SP000101")), 0) << e->cErrorMessage;
  auto five = e->oSlevy_Narok->bySource(source::kJobOrderCard);
  ASSERT_EQ(five, e->oSleva_Uplatnena);
  five->oSlevM = materialDiscount(6, 50);
  five->oSlevMsyst = materialDiscount(3, 50);
  five->oSlevP = {labourRow(-1, 2, {}, 15)};
  e->iZdrojSlevy = source::kJobOrderCard;
  EXPECT_EQ(e->_zak_zmenit_slevu(Value("SP000101"), Value(2)), 1) << e->cErrorMessage;
  EXPECT_FALSE(e->lZmenaSlevy);
  EXPECT_EQ(stored(schema::kTsSmlouvy, "czak", Value("SP000101"), "ts_id"), id);
  EXPECT_EQ(stored(schema::kTsSlevm, "ts_id", id, "s_mater").integer(), 3);
  EXPECT_EQ(storedCount(schema::kTsSlevp, "ts_id", id), 1);
  EXPECT_EQ(storedNumber(schema::kTsSlevp, "ts_id", id, "sp_proc"), 15.0);
  // The row of every category was found again and undeleted, not inserted.
  EXPECT_EQ(storedCount(schema::kTsSlevp), 1);
  EXPECT_EQ(part(11, "socena"), 130.0);
  // Without a share of its own the standard price is the issue price (170).
  EXPECT_EQ(part(13, "socena3"), 135.0);
  EXPECT_EQ(req(schema::kSkrezer, "socena"), 135.0);
  // The special rate was taken off (back to the standard 450), the percent replaced.
  EXPECT_EQ(pos(1, "bhodc"), 450.0);
  EXPECT_EQ(pos(1, "bslevc"), 15.0);
  EXPECT_EQ(pos(1, "bkcnc"), 765.0);

  // Cancel from the card: standard rates and prices, the rows deleted.
  auto c = card("SP000101", e);
  e->lSlevaTechnik = true;
  ASSERT_GT(e->_zak_zjistit_slevu(Value("SP000101")), 0) << e->cErrorMessage;
  EXPECT_EQ(e->_zak_zrusit_slevu(Value("SP000101"), Value(2)), 1) << e->cErrorMessage;
  EXPECT_FALSE(e->oSmlouva);
  EXPECT_EQ(storedCount(schema::kTsSmlouvy, "czak", Value("SP000101")), 0);
  EXPECT_EQ(storedCount(schema::kTsSlevm), 0);
  EXPECT_EQ(storedCount(schema::kTsSlevp), 0);
  EXPECT_EQ(pos(1, "bslevc"), 0.0);
  EXPECT_EQ(pos(1, "bkcnc"), 900.0);
  EXPECT_EQ(part(11, "socena"), 160.0);                      // its own standard price
  EXPECT_EQ(part(13, "socena3"), 170.0);                     // the issue price of the stock item
  EXPECT_EQ(req(schema::kSkrezer, "socena"), 170.0);
  EXPECT_EQ(req(schema::kSkobjed, "sprocena"), 170.0);  // kind 6 was applied to orders too
}

// ---- the question --------------------------------------------------------------

TEST_F(ApplyTest, TheQuestionAsksOnlyWhenThereIsSomethingToReprice) {
  header("SP000001", {{"z_id", 1001}});
  header("SP000002", {{"z_id", 1001}});
  issued("SP000001", 11);
  // A row that waits in the caller's buffer is not counted.
  auto& skarty = ds().use(schema::kSkarty, "skarty");
  skarty.setBuffering(db::buffering::kTableOptimistic);
  auto pendingRow = skarty.blankBag();
  pendingRow->set("id", 21).set("czak", "SP000002").set("scena", k100).set("sbcena", Money::fromDouble(160));
  skarty.append(*pendingRow);
  struct Case {
    const char* name;
    const char* czak;
    int kind;
    int flags;
    std::vector<host::ui::Answer> answers;
    std::size_t boxes;
    double socena;  // of part 11 afterwards
  };
  const Case cases[] = {
      {"no bit 1: nothing repriced, nothing asked", "SP000001", 5, 4, {}, 0, 160},
      {"bit 1 alone: repriced without asking", "SP000001", 5, 2, {}, 0, 120},
      {"asked, Yes", "SP000001", 5, 6, {host::ui::Answer::Yes}, 1, 120},
      {"asked, No: stored, prices kept", "SP000001", 5, 6, {host::ui::Answer::No}, 1, 160},
      {"an empty discount: no question", "SP000001", 0, 6, {}, 0, 160},
      {"only buffered items: no question", "SP000002", 5, 6, {}, 0, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto a : c.answers) ui->answer(a);
    const std::size_t before = ui->boxes().size();
    auto e = technician(c.czak, discount(c.kind, 20));
    EXPECT_EQ(e->_zak_uplatnit_slevu(Value(c.czak), Value(c.flags)), 1) << e->cErrorMessage;
    ASSERT_EQ(ui->boxes().size() - before, c.boxes);
    if (c.boxes) {
      EXPECT_EQ(ui->boxes().back().box.text, t("KRS30684") + "   ");
      EXPECT_EQ(ui->boxes().back().box.title, t("KRS16"));
    }
    EXPECT_EQ(part(11, "socena"), c.socena);
    EXPECT_EQ(storedCount(schema::kTsSmlouvy, "czak", Value(c.czak)), 1);
    EXPECT_EQ(skarty.pendingRecords().size(), 1u);  // the caller's row is still the caller's
    // Back to the start for the next case.
    int sid = h.engine->createSession();
    auto& other = h.engine->session(sid);
    auto& ts = other.use(schema::kTsSmlouvy, "t");
    for (ts.goTop(); !ts.eof(); ts.skip()) ts.deleteRecord();
    auto& sk = other.use(schema::kSkarty, "s");
    for (sk.goTop(); !sk.eof(); sk.skip())
      if (sk.get("id").integer() == partId(11)) sk.replace({{"socena", Value(Money::fromDouble(160))}, {"sslev", Value(0.0)}});
    h.engine->releaseSession(sid);
  }
}

}  // namespace

namespace {

// ---- commits that fail, and rows that are not the engine's ----------------------

TEST_F(ApplyTest, AConflictOnIssuedPartsStoresNothingAndLeavesTheCallersRows) {
  struct Case {
    const char* name;
    bool callersTransaction;
  };
  for (const Case c : {Case{"in the engine's own transaction", false}, Case{"inside the caller's transaction", true}}) {
    SCOPED_TRACE(c.name);
    header("SP000001", {{"z_id", 1001}});
    issued("SP000001", 11);
    request(schema::kSkrezer, "SP000001");
    auto& mine = callersPendingPosition();
    // The card keeps the issued parts in an optimistic buffer; the plug-in
    // reprices the part, and while it reprices the reservation another
    // workstation stores a change of that part.
    auto& skarty = ds().use(schema::kSkarty, "skarty");
    skarty.setBuffering(db::buffering::kTableOptimistic);
    script->onReprice = [&](EngineState& engine, const std::string& hook) {
      if (hook == "_prepocitat_skarty") engine.ds().area("skarty").replace("socena", Value(Money::fromDouble(111)));
      if (hook == "_prepocitat_skrezer" && !c.callersTransaction) changePart(false);
    };
    auto e = brandEngine("SP000001");
    if (c.callersTransaction) {
      // Inside a transaction nobody else may write: the other workstation
      // began to change the part before and holds it.
      changePart(true);
      ds().begin();
    }
    EXPECT_EQ(e->_zak_uplatnit_slevu(Value("SP000001"), Value(2)), -2);
    EXPECT_EQ(e->cErrorMessage, t("KRS30670") + " SKARTY");
    EXPECT_EQ(e->_zak_ulozit_slevu(Value(true)), -2);
    EXPECT_EQ(e->iLastZSResult, 0);
    // No hook after an apply that was not stored.
    EXPECT_EQ(std::count(script->calls.begin(), script->calls.end(), "_zak_uplatnit_slevu"), 0);
    release();
    if (c.callersTransaction) {
      // Nothing rolled back or discarded: the caller decides.
      EXPECT_EQ(ds().txnLevel(), 1);
      EXPECT_EQ(skarty.pendingRecords().size(), 1u);
      ds().rollback();
    }
    // The applied discount was not stored; the other workstation's change stands.
    EXPECT_EQ(storedCount(schema::kTsSmlouvy), 0);
    EXPECT_EQ(part(11, "sslev"), c.callersTransaction ? 0.0 : 3.0);
    EXPECT_EQ(part(11, "socena"), 160.0);
    // Released, the engine takes back what it wrote, and only that.
    e.reset();
    EXPECT_FALSE(skarty.hasPending());
    EXPECT_EQ(mine.pendingRecords().size(), 1u);
    EXPECT_EQ(mine.get("bslevc").number(), 7.0);
    EXPECT_EQ(pos(9, "bslevc"), 0.0);
    mine.tableRevert(db::Rows::All);
    ds().closeAll();
    script->onReprice = {};
    script->calls.clear();
    for (const char* path : {schema::kAozak, schema::kAopozice, schema::kSkarty, schema::kSkrezer}) {
      auto& wa = ds().use(path, "_clean");
      for (wa.goTop(); !wa.eof(); wa.skip()) wa.deleteRecord();
      ds().close("_clean");
    }
  }
}

TEST_F(ApplyTest, ACallersPendingRowIsLeftAloneByAnApplyThatRepricesIt) {
  header("SP000777", {{"z_id", 1001}});
  auto& mine = callersPendingPosition();
  position("SP000777", 10, 10);
  auto e = technician("SP000777", discount(0, 0, {labourRow(-1, 2, {}, 10)}));
  EXPECT_EQ(e->_zak_uplatnit_slevu(Value("SP000777"), Value(2)), 1) << e->cErrorMessage;
  // The engine's own position is stored; the caller's edited one keeps its
  // edit, now with the discount, for the caller to save or discard.
  EXPECT_EQ(pos(10, "bslevc"), 10.0);
  EXPECT_EQ(pos(9, "bslevc"), 0.0);
  ASSERT_EQ(mine.pendingRecords().size(), 1u);
  mine.go(mine.pendingRecords().front());
  EXPECT_EQ(mine.get("bslevc").number(), 10.0);
  e.reset();
  EXPECT_EQ(mine.pendingRecords().size(), 1u);
  EXPECT_TRUE(mine.tableUpdate(db::Rows::All));
  EXPECT_EQ(pos(9, "bkcnc"), 900.0);
}

// ---- the brand plug-in -----------------------------------------------------------

TEST_F(ApplyTest, ABrandDiscountHandsEveryItemToItsPlugInAndCallsItsHooks) {
  header("SP000001", {{"z_id", 1001}});
  position("SP000001", 1, 10);
  issued("SP000001", 11);
  auto e = brandEngine("SP000001");
  EXPECT_EQ(e->_zak_uplatnit_slevu(Value("SP000001"), Value(2)), 1) << e->cErrorMessage;
  EXPECT_EQ(script->calls.back(), "_zak_uplatnit_slevu");
  ASSERT_GE(script->repriceParameters.size(), 3u);
  // The position's two rows (a special rate and a percent), then the part.
  const auto& first = *script->repriceParameters.front();
  EXPECT_TRUE(first.get("toSlevP").isObject());
  EXPECT_EQ(first.get("tcZnakKulan").text(), "C");
  EXPECT_EQ(first.get("tiAkce").integer(), 1);
  const auto& last = *script->repriceParameters.back();
  EXPECT_TRUE(last.get("toSlevM").isObject());
  EXPECT_EQ(stored(schema::kTsSmlouvy, "czak", Value("SP000001"), "s_zdroj").integer(), kSource063);

  // An item the plug-in cannot reprice: the cancel stores nothing and says which.
  script->reprice = 0;
  script->failure = "Díl nelze přecenit";
  script->calls.clear();
  auto c = card("SP000001", e);
  EXPECT_GT(e->_zak_zjistit_slevu(Value("SP000001")), 0);
  e->iZdrojSlevy = kSource063;  // as the card's panel cancels it
  EXPECT_EQ(e->_zak_zrusit_slevu(Value("SP000001"), Value(2)), -2);
  EXPECT_NE(e->cErrorMessage.find("AOPOZICE id 1 (P1)"), std::string::npos) << e->cErrorMessage;
  EXPECT_NE(e->cErrorMessage.find("Díl nelze přecenit"), std::string::npos) << e->cErrorMessage;
  EXPECT_EQ(storedCount(schema::kTsSmlouvy), 1);
  EXPECT_EQ(std::count(script->calls.begin(), script->calls.end(), "_zak_zrusit_slevu"), 0);

  script->reprice = 1;
  EXPECT_GT(e->_zak_zjistit_slevu(Value("SP000001")), 0);
  e->iZdrojSlevy = kSource063;
  EXPECT_EQ(e->_zak_zrusit_slevu(Value("SP000001"), Value(2)), 1) << e->cErrorMessage;
  EXPECT_EQ(script->calls.back(), "_zak_zrusit_slevu");
  EXPECT_EQ(storedCount(schema::kTsSmlouvy), 0);
}

// ---- cancel ---------------------------------------------------------------------

TEST_F(ApplyTest, CancelOfWhatTheJobOrderCarries) {
  header("SP000001", {{"z_id", 1001}, {"aslevj", 1}, {"asleva", 10.0}, {"pev_saz", Money::fromDouble(250)}});
  position("SP000001", 1, 10, {{"bslevc", 10.0}, {"bkcnc", Money::fromDouble(900)}});
  auto e = engine();
  ASSERT_GT(e->_zak_zjistit_slevu(Value("SP000001")), 0);
  // Away from the job-order card the cancel is refused before it asks:
  // nothing would show that the items went back to standard prices.
  const std::size_t boxes = ui->boxes().size();
  EXPECT_EQ(e->_zak_zrusit_slevu(Value("SP000001"), Value(6)), -2);
  EXPECT_EQ(ui->boxes().size(), boxes);
  EXPECT_EQ(e->cErrorMessage.rfind("Slevu zakázky lze zrušit jen z karty zakázky", 0), 0u) << e->cErrorMessage;
  EXPECT_EQ(pos(1, "bslevc"), 10.0);
  EXPECT_EQ(stored(schema::kAozak, "czak", Value("SP000001"), "aslevj").integer(), 1);

  // From the card: the own discount's 10 % comes off the position, the own
  // fields are zeroed (the fixed rate kept), no row deleted, no hook.
  auto c = card("SP000001", e);
  ASSERT_GT(e->_zak_zjistit_slevu(Value("SP000001")), 0);
  EXPECT_EQ(e->_zak_zrusit_slevu(Value("SP000001"), Value(2)), 1) << e->cErrorMessage;
  EXPECT_EQ(pos(1, "bslevc"), 0.0);
  EXPECT_EQ(pos(1, "bkcnc"), 1000.0);
  EXPECT_EQ(stored(schema::kAozak, "czak", Value("SP000001"), "aslevj").integer(), 0);
  EXPECT_EQ(storedNumber(schema::kAozak, "czak", Value("SP000001"), "pev_saz"), 250.0);
  EXPECT_TRUE(script->calls.empty() || script->calls.back() != "_zak_zrusit_slevu");

  // A job order being created: nothing repriced or deleted, a new search not needed.
  header("SP000002", {{"z_id", 1001}});
  applied("SP000002");
  e->iLastZSResult = 0;
  EXPECT_EQ(e->_zak_zrusit_slevu(Value("SP000002"), Value(1 | 2)), 1) << e->cErrorMessage;
  EXPECT_EQ(e->iLastZSResult, 1);
  EXPECT_EQ(storedCount(schema::kTsSmlouvy, "czak", Value("SP000002")), 1);
}

// ---- full recomputation ------------------------------------------------------------

TEST_F(ApplyTest, RecomputationPutsStandardTermsOnAndTheAppliedDiscountAgain) {
  header("SP000001", {{"z_id", 1001}});
  header("SP000002", {{"z_id", 1001}, {"aslevj", 3}, {"asleva", 5.0}});
  for (const char* czak : {"SP000001", "SP000002"}) {
    position(czak, czak[7] == '1' ? 1 : 2, 10, {{"bslevc", 12.0}});
    issued(czak, czak[7] == '1' ? 11 : 12, {{"sslev", 12.0}, {"socena", Money::fromDouble(150)}});
  }
  struct Case {
    const char* name;
    const char* czak;
    int result;
    std::int64_t position, part;
    double bslevc, bhodc, sslev, socena;
  };
  const Case cases[] = {
      {"no discount at all", "SP000001", 3, 1, 11, 0, 450, 0, 160},
      {"the job order's own 5 % on material", "SP000002", 1, 2, 12, 0, 450, 5, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = engine();
    e->iZdrojSlevy = 0;
    EXPECT_EQ(e->_operace_prepocitat_slevu(Value(c.czak)), c.result) << e->cErrorMessage;
    EXPECT_EQ(e->iZdrojSlevy, 0);  // held as it was
    EXPECT_FALSE(e->lZmenaSlevy);
    EXPECT_EQ(pos(c.position, "bslevc"), c.bslevc);
    EXPECT_EQ(pos(c.position, "bhodc"), c.bhodc);
    EXPECT_EQ(pos(c.position, "bkcnc"), c.bhodc * 2 * (1 - c.bslevc / 100));
    EXPECT_EQ(part(c.part, "sslev"), c.sslev);
    EXPECT_EQ(part(c.part, "socena"), c.socena);
    EXPECT_EQ(part(c.part, "skcenac"), c.socena * (1 - c.sslev / 100));
  }
  // The header and the applied-discount tables are left as they are.
  EXPECT_EQ(stored(schema::kAozak, "czak", Value("SP000002"), "aslevj").integer(), 3);

  auto e = engine();
  EXPECT_EQ(e->_operace_prepocitat_slevu(Value("SP00001")), -2);
  EXPECT_EQ(e->cErrorMessage, t("KRS30652", "KRS30712"));
  EXPECT_EQ(e->_operace_prepocitat_slevu(Value(12345678)), -2);
  EXPECT_EQ(e->cErrorMessage, t("KRS30649", "KRS30650"));
}

TEST_F(ApplyTest, RecomputationGoesByTheStoredSourceAndCommitsIntoTheCallersTransaction) {
  header("SP000001", {{"z_id", 1001}});
  issued("SP000001", 11);
  applied("SP000001", {{"s_zdroj", kSource063}});
  auto& mine = callersPendingPosition();
  ds().begin();
  auto e = engine();
  EXPECT_EQ(e->iZdrojSlevy, source::kContract);
  EXPECT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 1) << e->cErrorMessage;
  // The brand's discount went to its plug-in, whatever the engine held.
  EXPECT_NE(std::find(script->calls.begin(), script->calls.end(), "_prepocitat_skarty"), script->calls.end());
  EXPECT_EQ(e->iZdrojSlevy, source::kContract);
  EXPECT_EQ(ds().txnLevel(), 1);
  EXPECT_EQ(mine.get("bslevc").number(), 7.0);
  ds().rollback();
  ds().closeAll();
}

}  // namespace

namespace {

// ---- the rabat-group kinds ---------------------------------------------------------

TEST_F(ApplyTest, TheRabatKindsTakeEachCustomersOwnGroup) {
  // The orderer 1001 and the end customer 1002 have a material group each;
  // the matrix of warehouse 5 gives part group A its terms for both.
  rabatGroup(1, "ORD", 2, 63, 1, Value(), 1001);
  rabatGroup(2, "END", 2, 63, 1, Value(), 1002);
  insert(schema::kSrabaty, {{"sklad_id", 5}, {"srabats", "A"}, {"srabatz", "ORD"}, {"shrabsl", 11.0}, {"shrabrb", 30.0}});
  insert(schema::kSrabaty, {{"sklad_id", 5}, {"srabats", "A"}, {"srabatz", "END"}, {"shrabsl", 22.0}, {"shrabrb", 40.0}});
  struct Case {
    const char* name;
    int kind;
    std::optional<int> subject;
    const char* firm;
    double partPercent, partPrice, orderPercent, orderPrice;
  };
  const Case cases[] = {
      // The issued part takes the end customer's group, the supplier order
      // the orderer's, whichever of them asked first.
      {"kind 7 for the end customer", 7, 2, "", 22, 160, 11, 170},
      {"kind 7 for the orderer", 7, 1, "", 11, 160, 11, 170},
      {"kind 8: supplier orders keep their price", 8, 2, "", 0, 140, 0, 170},
      {"kind 8 where it reprices supplier orders too", 8, 2, "QUELMARD", 0, 140, 0, 130},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string czak = "SP00010" + std::to_string(++n);
    header(czak, {{"z_id", 1001}, {"f_id", 1002}});
    issued(czak, 10 + n);
    request(schema::kSkobjed, czak);
    vc().set("cKodFirmy", Value(c.firm));
    auto narok = discount(c.kind, 5);
    narok->iSubjekt = c.subject;
    auto e = technician(czak, narok);
    EXPECT_EQ(e->_zak_uplatnit_slevu(Value(czak), Value(2)), 1) << e->cErrorMessage;
    EXPECT_EQ(part(10 + n, "sslev"), c.partPercent);
    EXPECT_EQ(part(10 + n, "socena"), c.partPrice);
    EXPECT_NEAR(part(10 + n, "skcenac"), c.partPrice * (1 - c.partPercent / 100), 1e-4);
    EXPECT_EQ(storedNumber(schema::kSkobjed, "czak", Value(czak), "sslev"), c.orderPercent);
    EXPECT_EQ(storedNumber(schema::kSkobjed, "czak", Value(czak), "sprocena"), c.orderPrice);
  }
}

}  // namespace

namespace {

TEST_F(ApplyTest, RecomputationTakesTheRabatRulesOfTheStoredSource) {
  // A stored rabat-group discount of 9 % without a matrix row for the part:
  // a contract's keeps its own percent, a customer card's gives none.
  struct Case {
    const char* czak;
    std::int64_t source;
    double percent;
  };
  int n = 10;
  for (const auto& c : {Case{"SP000001", source::kContract, 9}, Case{"SP000002", source::kCustomerCard, 0}}) {
    SCOPED_TRACE(c.source);
    header(c.czak, {{"z_id", 1001}});
    issued(c.czak, ++n);
    appliedMaterial(applied(c.czak, {{"s_zdroj", c.source}}), storedCode(7), 9);
    auto e = engine();  // fresh: its source is the contract's
    EXPECT_EQ(e->_operace_prepocitat_slevu(Value(c.czak)), 1) << e->cErrorMessage;
    EXPECT_EQ(part(n, "sslev"), c.percent);
    EXPECT_EQ(e->iZdrojSlevy, source::kContract);
  }
}

TEST_F(ApplyTest, OneEngineRecomputingAgainSeesTheCustomerAndHeaderAnotherProcessChanged) {
  // The customer card's rabat group decides the part's percent; the engine
  // lives across the calls, as a run over many job orders holds it.
  rabatGroup(1, "ORD", 2, 63, 1, Value(), 1001);
  rabatGroup(2, "END", 2, 63, 1, Value());
  insert(schema::kSrabaty, {{"sklad_id", 5}, {"srabats", "A"}, {"srabatz", "ORD"}, {"shrabsl", 11.0}, {"shrabrb", 30.0}});
  insert(schema::kSrabaty, {{"sklad_id", 5}, {"srabats", "A"}, {"srabatz", "END"}, {"shrabsl", 22.0}, {"shrabrb", 40.0}});
  header("SP000001", {{"z_id", 1001}});
  issued("SP000001", 11);
  appliedMaterial(applied("SP000001", {{"s_zdroj", source::kCustomerCard}}), storedCode(7), 9);
  auto elsewhere = [&](const char* path, const char* keyField, const Value& key, const char* field, const Value& v) {
    const pid_t pid = host::testing::runInChild(root, [&] {
      auto& s = host::host().session();
      auto& t = s.use(path, "_theirs");
      t.scan([&] {
        if (t.get(keyField).toString() == key.toString()) t.replace(field, v);
      });
      s.close("_theirs");
      return 0;
    });
    ASSERT_EQ(host::testing::finishChild(pid), 0);
  };
  auto e = engine();
  ASSERT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 1) << e->cErrorMessage;
  EXPECT_EQ(part(11, "sslev"), 11.0);
  // The customer now belongs to the other group.
  elsewhere("zakaznik\\zakaz_zrs", "z_id", Value(1001), "rs_id", Value(2));
  ASSERT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 1) << e->cErrorMessage;
  EXPECT_EQ(part(11, "sslev"), 22.0);
  // The job order now has another customer, of the first group.
  customer(1003);
  insert("zakaznik\\zakaz_zrs", {{"z_id", 1003}, {"rs_id", 1}});
  elsewhere(schema::kAozak, "czak", Value("SP000001"), "z_id", Value(1003));
  ASSERT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 1) << e->cErrorMessage;
  EXPECT_EQ(part(11, "sslev"), 11.0);
  // A header that went away is not found by the next call.
  elsewhere(schema::kAozak, "czak", Value("SP000001"), "czak", Value("SP000009"));
  EXPECT_LT(e->_operace_prepocitat_slevu(Value("SP000001")), 0);
  EXPECT_EQ(e->cErrorMessage, e->text("KRS30651"));
  // The caller's workspace holds none of the engine's or the cards' tables.
  EXPECT_FALSE(ds().used("aozak"));
}

}  // namespace

namespace {

// A labour-rate resolver that knows no rate of category 20.
class RatesWithoutCategory20 : public db::Object, public StandardRateSource {
 public:
  int _urci_sazbu(const Value&, const Value&, const Value& tiP_id) override {
    if (tiP_id.integer() == 20) return -1;
    rates_->set("bhodc", Money::fromDouble(450));
    return 1;
  }
  db::BagPtr sazba() const override { return rates_; }
  std::string chyba() const override { return "Sazba kategorie 20 nenalezena"; }

 private:
  db::BagPtr rates_ = db::Bag::make();
};

TEST_F(ApplyTest, APositionWithoutAStandardRateFailsTheCancelAndNothingIsStored) {
  classes->add(kRatesClass, kRatesLibrary, [] { return db::ObjectPtr(std::make_shared<RatesWithoutCategory20>()); });
  header("SP000001", {{"z_id", 1001}});
  position("SP000001", 1, 10, {{"bhodc", Money::fromDouble(300)}});
  position("SP000001", 2, 20, {{"bhodc", Money::fromDouble(300)}});
  const std::int64_t id = applied("SP000001", {{"s_zdroj", source::kJobOrderCard}});
  appliedLabour(id, -1, 1, 300);
  auto e = engine();
  auto c = card("SP000001", e);
  ASSERT_GT(e->_zak_zjistit_slevu(Value("SP000001")), 0) << e->cErrorMessage;
  EXPECT_EQ(e->_zak_zrusit_slevu(Value("SP000001"), Value(2)), -2);
  EXPECT_EQ(e->cErrorMessage, "Nepodařilo se přecenit položku AOPOZICE id 2 (P2): Sazba kategorie 20 nenalezena");
  // Position 1 got its standard rate in the buffer only: nothing is stored.
  EXPECT_EQ(pos(1, "bhodc"), 300.0);
  EXPECT_EQ(pos(2, "bhodc"), 300.0);
  EXPECT_EQ(storedCount(schema::kTsSmlouvy), 1);
  EXPECT_EQ(storedCount(schema::kTsSlevp), 1);
  EXPECT_FALSE(ds().used("aopozice") && ds().area("aopozice").hasPending());
}

TEST_F(ApplyTest, ARecomputationWithAnItemWithoutAStandardRateStoresNothing) {
  classes->add(kRatesClass, kRatesLibrary, [] { return db::ObjectPtr(std::make_shared<RatesWithoutCategory20>()); });
  header("SP000001", {{"z_id", 1001}});
  position("SP000001", 1, 10, {{"bhodc", Money::fromDouble(300)}});
  position("SP000001", 2, 20, {{"bhodc", Money::fromDouble(300)}});
  issued("SP000001", 11, {{"sslev", 12.0}});
  appliedMaterial(applied("SP000001"), storedCode(3), 5);
  auto e = engine();
  EXPECT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), -2);
  EXPECT_EQ(e->cErrorMessage, "Nepodařilo se přecenit položku AOPOZICE id 2 (P2): Sazba kategorie 20 nenalezena");
  EXPECT_EQ(pos(1, "bhodc"), 300.0);
  EXPECT_EQ(part(11, "sslev"), 12.0);
  for (const char* table : {"aopozice", "skarty"}) EXPECT_FALSE(ds().used(table) && ds().area(table).hasPending());
  // With every rate to be had, the same job order is recomputed.
  ds().closeAll();
  position("SP000002", 3, 10, {{"bhodc", Money::fromDouble(300)}});
  issued("SP000002", 12, {{"sslev", 12.0}});
  header("SP000002", {{"z_id", 1001}});
  appliedMaterial(applied("SP000002"), storedCode(3), 5);
  EXPECT_EQ(e->_operace_prepocitat_slevu(Value("SP000002")), 1) << e->cErrorMessage;
  EXPECT_EQ(pos(3, "bhodc"), 450.0);
  EXPECT_EQ(part(12, "sslev"), 5.0);
}

// A labour-rate resolver whose standard rate the test sets, counting the questions.
class RatesOfTheDay : public db::Object, public StandardRateSource {
 public:
  struct Day {
    double rate = 0;
    int questions = 0;
  };
  explicit RatesOfTheDay(std::shared_ptr<Day> day) : day_(std::move(day)) {}
  int _urci_sazbu(const Value&, const Value&, const Value&) override {
    ++day_->questions;
    rates_->set("bhodc", Money::fromDouble(day_->rate));
    return 1;
  }
  db::BagPtr sazba() const override { return rates_; }
  std::string chyba() const override { return {}; }

 private:
  std::shared_ptr<Day> day_;
  db::BagPtr rates_ = db::Bag::make();
};

TEST_F(ApplyTest, ARecomputationAsksTheRateOfEachCategoryOnceAndTheNextOneAsksAgain) {
  auto day = std::make_shared<RatesOfTheDay::Day>();
  classes->add(kRatesClass, kRatesLibrary, [day] { return db::ObjectPtr(std::make_shared<RatesOfTheDay>(day)); });
  header("SP000001", {{"z_id", 1001}});
  position("SP000001", 1, 10);
  position("SP000001", 2, 10);
  position("SP000001", 3, 20);
  auto e = engine();
  for (const double rate : {400.0, 500.0}) {
    SCOPED_TRACE(rate);
    day->rate = rate;
    day->questions = 0;
    EXPECT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 3) << e->cErrorMessage;
    EXPECT_EQ(day->questions, 2);  // categories 10 and 20
    for (std::int64_t id : {1, 2, 3}) EXPECT_EQ(pos(id, "bhodc"), rate) << id;
  }
}

TEST_F(ApplyTest, OneEngineRecomputingAgainReadsTheRatesStoredThenAndLeavesNoRateTableOpen) {
  header("SP000001", {{"z_id", 1001}});
  position("SP000001", 1, 10);
  position("SP000001", 2, 95);
  auto e = engine();
  const std::string before = [&] {
    std::string names;
    for (const auto& a : ds().aliases()) names += a + " ";
    return names;
  }();
  ASSERT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 3) << e->cErrorMessage;
  EXPECT_EQ(pos(1, "bhodc"), 450.0);
  // The resolver's tables went with the entry.
  std::string after;
  for (const auto& a : ds().aliases()) after += a + " ";
  EXPECT_EQ(after, before);
  // Another workstation changes the rate of category 10.
  const pid_t pid = host::testing::runInChild(root, [&] {
    auto& s = host::host().session();
    auto& typ = s.use(schema::kTypSazby, "_theirs");
    typ.scan([&] {
      if (typ.get("profese").integer() == 10) typ.replace("yy_psc", Value(470.0));
    });
    s.close("_theirs");
    return 0;
  });
  ASSERT_EQ(host::testing::finishChild(pid), 0);
  ASSERT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 3) << e->cErrorMessage;
  EXPECT_EQ(pos(1, "bhodc"), 470.0);
  EXPECT_EQ(pos(2, "bhodc"), 500.0);  // category 95 keeps its rate
  // A resolver class registered since serves the next entry.
  classes->add(kRatesClass, kRatesLibrary, [] { return db::ObjectPtr(std::make_shared<RatesWithoutCategory20>()); });
  ASSERT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 3) << e->cErrorMessage;
  EXPECT_EQ(pos(1, "bhodc"), 450.0);  // the test resolver's rate
}

TEST_F(ApplyTest, TheResolverOfOneRecomputationServesTheNextOnlyInTheSameDataSession) {
  auto day = std::make_shared<RatesOfTheDay::Day>();
  auto made = std::make_shared<int>(0);
  classes->add(kRatesClass, kRatesLibrary, [day, made] {
    ++*made;
    return db::ObjectPtr(std::make_shared<RatesOfTheDay>(day));
  });
  header("SP000001", {{"z_id", 1001}});
  position("SP000001", 1, 10);
  day->rate = 400;
  auto e = engine();
  for (int round = 0; round < 2; ++round)
    ASSERT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 3) << e->cErrorMessage;
  EXPECT_EQ(*made, 1);
  EXPECT_EQ(day->questions, 2);  // asked again by the second entry
  // In another data session a resolver of its own answers.
  const int first = h.engine->currentSessionId();
  const int other = h.engine->createSession();
  h.engine->setSession(other);
  ASSERT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 3) << e->cErrorMessage;
  EXPECT_EQ(*made, 2);
  h.engine->setSession(first);
  h.engine->releaseSession(other);
  ASSERT_EQ(e->_operace_prepocitat_slevu(Value("SP000001")), 3) << e->cErrorMessage;
  EXPECT_EQ(*made, 3);
  EXPECT_EQ(pos(1, "bhodc"), 400.0);
}

}  // namespace

namespace {

// ---- as job-order creation applies ---------------------------------------------------

TEST_F(ApplyTest, AJobOrderBeingCreatedGetsItsDiscountStoredAndKeepsItsHeaderPending) {
  contract(7, "FLOTILA");
  materialRow(7, kAnyModel, kAnyVariant, 1, 6);
  customer(1003, "FLOTILA", db::Date::ymd(2026, 12, 31));
  // The new job order waits in the creation's buffer, with a discount of its own.
  auto& aozak = ds().use(schema::kAozak, "aozak");
  aozak.setBuffering(db::buffering::kTableOptimistic);
  auto row = aozak.blankBag();
  row->set("czak", "SP000050").set("avar", "SP").set("tzk_tzk", 1).set("z_id", 1003).set("aslevj", 3);
  row->set("asleva", 4.0);
  aozak.append(*row);
  auto e = engine();
  ASSERT_GT(e->_zak_zjistit_slevu(Value("SP"), Value(1003)), 0) << e->cErrorMessage;
  e->iZdrojSlevy = source::kContract;
  EXPECT_EQ(e->_zak_uplatnit_slevu(Value("SP000050"), Value(0)), 1) << e->cErrorMessage;
  EXPECT_EQ(e->_zak_ulozit_slevu(Value(true)), 1);
  EXPECT_EQ(stored(schema::kTsSmlouvy, "czak", Value("SP000050"), "s_kod").toString().substr(0, 7), "FLOTILA");
  EXPECT_EQ(storedNumber(schema::kTsSlevm, "ts_id", e->oSleva_Uplatnena->oSmlouva->get("ts_id"), "sm_proc"), 6.0);
  // The header is still the creation's to store, with its own discount zeroed.
  EXPECT_EQ(storedCount(schema::kAozak), 0);
  ASSERT_EQ(aozak.pendingRecords().size(), 1u);
  aozak.go(aozak.pendingRecords().front());
  EXPECT_EQ(aozak.get("aslevj").integer(), 0);
  EXPECT_EQ(aozak.get("asleva").number(), 0.0);
  e.reset();
  EXPECT_EQ(aozak.pendingRecords().size(), 1u);
  EXPECT_TRUE(aozak.tableUpdate(db::Rows::All));
  EXPECT_EQ(storedCount(schema::kAozak), 1);
}

}  // namespace
