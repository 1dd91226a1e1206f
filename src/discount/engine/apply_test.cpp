#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "discount/engine/apply_fixture.h"
#include "discount/engine/zak_slevy.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"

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
  double part(std::int64_t id, const char* field) { return storedNumber(schema::kSkarty, "id", Value(id), field); }
  double req(const char* path, const char* field) {
    return storedNumber(path, "czak", Value("SP000101"), field);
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
      if (sk.get("id").integer() == 11) sk.replace({{"socena", Value(Money::fromDouble(160))}, {"sslev", Value(0.0)}});
    h.engine->releaseSession(sid);
  }
}

}  // namespace
