#include "host/session/vorncommu.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "host/testing/host_fixture.h"

using namespace host;
using host::testing::SessionFixture;
using db::Date;
using db::DateTime;
using db::Value;

namespace {

class VornCommuTest : public SessionFixture {};

}  // namespace

TEST_F(VornCommuTest, FixedMembersAreBagMembersAndOthersComeAndGo) {
  EXPECT_EQ(vc().iNarodSpec(), 1);
  EXPECT_EQ(vc().get("cStatVychozi").text(), "CZE");
  vc().set("iNarodSpec", 2).set("cKodFirmy", "VELDRIX").set("uzi_jmeno", Value());
  EXPECT_EQ(vc().iNarodSpec(), 2);
  EXPECT_EQ(vc().cKodFirmy(), "VELDRIX");
  EXPECT_EQ(vc().uzi_jmeno(), "");  // null reads as empty text

  // Members added and removed at run time, as job-order creation and time
  // attendance do.
  EXPECT_FALSE(vc().has("cIcv_Vybrane"));
  vc().add("cIcv_Vybrane", "ICV0042");
  vc().add("cIcv_Vybrane", "other");  // ADDPROPERTY keeps the value
  EXPECT_EQ(vc().get("CICV_VYBRANE").text(), "ICV0042");
  EXPECT_TRUE(vc().remove("cIcv_Vybrane"));
  EXPECT_FALSE(vc().has("cIcv_Vybrane"));

  // A removed fixed member reads as blank instead of failing.
  vc().remove("cfn_dataroot");
  EXPECT_EQ(vc().cfn_dataroot(), "");

  // The current firm is a bag that the branch loops replace.
  ASSERT_TRUE(vc().oFirma());
  auto branch = db::Bag::make();
  branch->set("f_id", 7).set("f_hlavni", 0).set("f_platdph", 0);
  vc().setFirma(branch);
  EXPECT_EQ(vc().oFirma()->get("f_id").integer(), 7);
}

// The accessors read their own members however callers removed, spelt
// anew or added members before them.
TEST_F(VornCommuTest, AccessorsReadTheirMembersWhateverCallersDidToOthers) {
  const std::vector<std::pair<const char*, std::function<void(VornCommu&)>>> changes = {
      {"an earlier member removed", [](VornCommu& vc) { vc.remove("cfn_root"); }},
      {"members removed on both sides", [](VornCommu& vc) { vc.remove("cfl_apptemp"); vc.remove("uzi_stat"); }},
      {"the member itself spelt anew",
       [](VornCommu& vc) { vc.remove("cCurrency_kod"); vc.set("CCURRENCY_KOD", "EUR"); }},
      {"members added", [](VornCommu& vc) { vc.set("cIcv_Vybrane", "ICV1").set("lNeprovadetChgJrl", true); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    VornCommu vc;
    vc.set("cCurrency_kod", "EUR").set("uzi_id", 42).set("lDevMode", true).set("idph_desm", 3);
    change(vc);
    EXPECT_EQ(vc.cCurrency_kod(), "EUR");
    EXPECT_EQ(vc.cStatVychozi(), "CZE");
    EXPECT_EQ(vc.uzi_id(), 42);
    EXPECT_TRUE(vc.lDevMode());
    EXPECT_FALSE(vc.lProvozovny());
    EXPECT_EQ(vc.idph_desm(), 3);
    EXPECT_EQ(vc.cVersion(), "1.1806.35");
    ASSERT_TRUE(vc.oFirma());
    EXPECT_EQ(vc.oFirma()->get("f_id").integer(), 0);
    EXPECT_TRUE(vc.aZnacPodpory());
  }
}

TEST_F(VornCommuTest, InstalledBrandsFollowTheCount) {
  vc().setZnacPodpory({20, 63});
  EXPECT_EQ(vc().iZnacPodpory(), 2);
  EXPECT_EQ(vc().aZnacPodpory()->item(2).integer(), 63);
  EXPECT_TRUE(vc().brandInstalled(63));
  EXPECT_FALSE(vc().brandInstalled(5));
  // Callers walk items 1..iZnacPodpory only.
  vc().set("iZnacPodpory", 1);
  EXPECT_FALSE(vc().brandInstalled(63));
}

TEST_F(VornCommuTest, ServerNowAddsTheServerOffset) {
  DateTime local = DateTime::of(Date::ymd(2026, 3, 10), 9, 15, 0);
  EXPECT_EQ(vc().ServerNow(), local);
  h.goApp->setServerMachineSeconds(-3600);
  EXPECT_EQ(vc().ServerNow(), DateTime::of(Date::ymd(2026, 3, 10), 8, 15, 0));
  clock->advance(std::chrono::minutes(50));
  EXPECT_EQ(vc().ServerNow(), DateTime::of(Date::ymd(2026, 3, 10), 9, 5, 0));
  // Across midnight the server's day is the one that counts.
  clock->set(DateTime::of(Date::ymd(2026, 3, 10), 23, 30, 0));
  h.goApp->setServerMachineSeconds(3600);
  EXPECT_EQ(vc().ServerNow().date(), Date::ymd(2026, 3, 11));
  // An offset that is not a number, or no application object: local time.
  h.goApp->set("iServerMachineSeconds", "3600");
  EXPECT_EQ(vc().ServerNow(), DateTime::of(Date::ymd(2026, 3, 10), 23, 30, 0));
  h.goApp.reset();
  EXPECT_EQ(vc().ServerNow(), DateTime::of(Date::ymd(2026, 3, 10), 23, 30, 0));
}

TEST_F(VornCommuTest, VatRateOfEveryTypeOnTheServerDate) {
  const char* rates = "system\\sazbydph";
  insert(rates, {{"dph_typ", 1}, {"dph_sazba", 21.0}, {"dph_od", Date::ymd(2013, 1, 1)}});
  insert(rates, {{"dph_typ", 2}, {"dph_sazba", 15.0}, {"dph_od", Date::ymd(2013, 1, 1)}});
  insert(rates, {{"dph_typ", 2}, {"dph_sazba", 12.0}, {"dph_od", Date::ymd(2024, 1, 1)}});
  insert(rates, {{"dph_typ", 3}, {"dph_sazba", 10.0}, {"dph_od", Date::ymd(2015, 1, 1)}});
  insert(rates, {{"dph_typ", 5}, {"dph_sazba", 0.0}, {"dph_od", Date()}});
  insert(rates, {{"dph_typ", 5}, {"dph_sazba", 9.0}, {"dph_od", Date::ymd(2027, 1, 1)}});

  struct Case {
    Value type;
    Date day;
    Value expected;  // null: no rate
  } cases[] = {
      {1, Date::ymd(2026, 3, 10), 21.0},
      {2, Date::ymd(2026, 3, 10), 12.0},  // the newer of two valid rates
      {2, Date::ymd(2023, 12, 31), 15.0},
      {3, Date::ymd(2026, 3, 10), 10.0},
      {5, Date::ymd(2026, 3, 10), 0.0},   // valid from the beginning
      {5, Date::ymd(2027, 1, 1), 9.0},    // from its first day
      {4, Date::ymd(2026, 3, 10), Value()},
      {1, Date::ymd(2012, 12, 31), Value()},
      {"1", Date::ymd(2026, 3, 10), Value()},
  };
  for (const auto& c : cases) {
    clock->set(DateTime::of(c.day, 12));
    Value got = vc().ats_dph(c.type);
    SCOPED_TRACE(c.type.toString() + " on " + c.day.iso());
    if (c.expected.isNull()) {
      EXPECT_TRUE(got.isNull());
    } else {
      ASSERT_TRUE(got.isNumeric());
      EXPECT_DOUBLE_EQ(got.number(), c.expected.number());
    }
  }
  // The server's date decides, not the workstation's.
  clock->set(DateTime::of(Date::ymd(2026, 12, 31), 23, 0));
  h.goApp->setServerMachineSeconds(7200);
  EXPECT_DOUBLE_EQ(vc().ats_dph(5).number(), 9.0);
}

TEST_F(VornCommuTest, RightsOfTheCurrentUserByVariant) {
  auto key = [](const char* v) { return static_cast<std::int64_t>(v[0]) * 256 + v[1]; };
  const char* rights = "uzivatel\\uzivprav";
  insert(rights, {{"uzi_id", 7}, {"upr_obl", 3}, {"upr_klic", key("SE")}, {"upr_pravo", 31}, {"upr_uroven", 2}});
  insert(rights, {{"uzi_id", 7}, {"upr_obl", 3}, {"upr_klic", 0}, {"upr_pravo", 7}, {"upr_uroven", 1}});
  insert(rights, {{"uzi_id", 7}, {"upr_obl", 3}, {"upr_klic", key("GX")}, {"upr_pravo", 7}, {"upr_uroven", 0}});
  insert(rights, {{"uzi_id", 7}, {"upr_obl", 4}, {"upr_klic", key("SE")}, {"upr_pravo", 48}, {"upr_uroven", 1}});
  insert(rights, {{"uzi_id", 8}, {"upr_obl", 3}, {"upr_klic", key("SE")}, {"upr_pravo", 48}, {"upr_uroven", 1}});
  vc().set("uzi_id", 7);

  struct Case {
    const char* variant;
    int right;
    int expected;
  } cases[] = {
      {"SE", 31, 2},  // the row of the variant
      {"GX", 31, 0},  // no row
      {"SE", 7, 1},   // the row for every variant
      {"GX", 7, 0},   // the variant's own row wins over the general one
      {"SE", 48, 0},  // rows of another area and of another user do not count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variant) + " right " + std::to_string(c.right));
    EXPECT_EQ(vc().upp_pos(3, key(c.variant), 0, c.right), c.expected);
  }
  vc().set("uzi_id", 8);
  EXPECT_EQ(vc().upp_pos(3, key("SE"), 0, 48), 1);
}

TEST_F(VornCommuTest, CustomerCardModesAndArguments) {
  insert("zakaznik\\zakaz_ev", {{"z_id", 100}, {"z_hledat", "NOVAK"}});
  int sid = h.dataSessionId();
  std::vector<std::pair<std::int64_t, int>> opened;
  vc().openCustomerCard = [&](std::int64_t id, int flags) { opened.emplace_back(id, flags); };

  // Mode 1 opens the card for the user and answers nothing.
  EXPECT_TRUE(vc().Zakaznik_Karta(100, 1, 1, sid).isNull());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (std::pair<std::int64_t, int>{100, 1}));

  // Mode 2 answers the object, or a non-object when there is none.
  auto card = vc().Zakaznik_Karta(100, 2, 3, sid);
  ASSERT_TRUE(card.isObject());
  EXPECT_EQ(card.as<db::Bag>()->get("z_id").integer(), 100);
  EXPECT_TRUE(vc().Zakaznik_Karta(101, 2, 1, sid).isNull());
  EXPECT_TRUE(vc().Zakaznik_Karta("100", 2, 1, sid).isNull());
  EXPECT_TRUE(vc().Zakaznik_Karta(100, 3, 1, sid).isNull());
  EXPECT_EQ(opened.size(), 1u);
  // A data session that does not exist is the caller's error.
  EXPECT_THROW(vc().Zakaznik_Karta(100, 2, 1, 99), db::Error);
}

TEST_F(VornCommuTest, StrXmlDesAndStrt) {
  struct Case {
    Value number;
    int decimals;
    const char* expected;
  } cases[] = {
      {1234.5, 2, "1234.50"},       {-12.345, 2, "-12.35"},     {-0.004, 2, "0.00"},
      {2.5, 0, "3"},                {-2.5, 0, "-3"},            {7, 0, "7"},
      {1000000000.125, 2, "1000000000.13"}, {0.1, -1, "0"},     {db::Money::fromUnits(123455), 2, "12.35"},
      {db::Money::fromUnits(-5), 4, "-0.0005"},
  };
  for (const auto& c : cases) EXPECT_EQ(StrXmlDes(c.number, c.decimals), c.expected) << c.number.toString();
  EXPECT_EQ(strt("a.b.c", ".", "::"), "a::b::c");
  EXPECT_EQ(strt("Šroub šroub", "roub", "ROUB"), "ŠROUB šROUB");
  EXPECT_EQ(strt("abc", "", "x"), "abc");
}
