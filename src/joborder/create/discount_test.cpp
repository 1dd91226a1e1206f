// The discount at creation: the engine's search for the new job order, the
// one suitable entitlement applied inside the commit, the chooser after it.
#include <gtest/gtest.h>

#include "discount/engine/classes.h"
#include "host/db/text.h"
#include "host/ui/controls.h"
#include "joborder/create/creation_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;

namespace {

class DiscountTest : public CreationFixture {
 protected:
  void SetUp() override {
    CreationFixture::SetUp();
    variant("BZ", {{"zakaz_slev", 1}});
  }
  void loyaltyCard(std::int64_t holder, std::int64_t number) {
    insert(host::schema::kKarta,
           {{"k_karta", number}, {"id_vorn", holder}, {"k_slevz", "Z"}, {"k_procz", 10.0}});
  }
  // A contract open to every customer (non-addressed); flags bit 1: never applied automatically.
  void openContract(std::int64_t id, int flags = 1) {
    insert(host::schema::kTfSmlouvy,
           {{"s_id", id}, {"s_kod", "N" + std::to_string(id)}, {"s_popis", "Nabídka"}, {"s_flags", flags}});
    insert(host::schema::kTfSlevm, {{"s_id", id}, {"m_kodmod", db::padRight("…", 10)}, {"t_var", db::padRight("…", 2)},
                                    {"s_mater", 1}, {"sm_proc", 5.0}});
  }
  std::shared_ptr<zak_tvorba> created(const char* variant = "SP", bool chooser = true) {
    auto t = creation();
    t->lVybratSlevu = chooser;
    EXPECT_EQ(t->vytvorit(Value(variant), Value(1001), Value(6001)), 1) << t->cErrorMessage;
    return t;
  }
  std::vector<std::int64_t> sources(const zak_tvorba& t) {
    std::vector<std::int64_t> s;
    for (std::size_t i = 1; i <= t.oZak_slevy->oSlevy_Narok->count(); ++i)
      s.push_back(t.oZak_slevy->oSlevy_Narok->at(i)->iZdrojSlevy);
    return s;
  }
  int appliedRows() { return storedCount(host::schema::kTsSmlouvy); }
};

}  // namespace

TEST_F(DiscountTest, WhatTheSearchFindsDecidesBetweenTheCommitAndTheChooser) {
  struct Case {
    const char* name;
    std::function<void()> entitle;
    std::vector<std::int64_t> found;
    bool suitable;  // applied with the commit; otherwise the chooser is due
  };
  const Case cases[] = {
      {"one contract", [&] { contractFor(1001, 1); }, {3}, true},
      {"one loyalty card", [&] { loyaltyCard(1001, 501); }, {8}, false},
      {"one open contract", [&] { openContract(11); }, {10}, true},
      {"an open contract never applied automatically", [&] { openContract(11, 1 | 2); }, {10}, false},
      {"two open contracts", [&] {
         openContract(11);
         openContract(12);
       },
       {10}, false},
      {"two entitlements", [&] {
         contractFor(1001, 1);
         loyaltyCard(1001, 501);
       },
       {3, 8}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* t : {host::schema::kTfSmlouvy, host::schema::kTfSlevm, host::schema::kKarta}) {
      auto& wa = ds().use(t, "_clear", {.select = false});
      for (wa.goTop(); !wa.eof(); wa.skip()) wa.deleteRecord();
      ds().close("_clear");
    }
    ds().setDeletedHidden(true);
    c.entitle();
    engineScript->calls.clear();
    // The chooser shows a page per entitlement; Apply takes the first page's.
    int shown = 0, pages = 0;
    if (!c.suitable)
      ui->onModal("frmvybratslevu")
          .check([&](host::ui::Form& f) {
            ++shown;
            pages = f.get<host::ui::PageFrame>("pgfSlevy").pageCount();
          })
          .click("cmdUplatnit");
    auto t = created();
    EXPECT_TRUE(t->lSlevaOK);
    EXPECT_EQ(sources(*t), c.found);
    EXPECT_EQ(t->lDatVybratSlevu, !c.suitable);
    EXPECT_FALSE(t->lSmlouva);
    EXPECT_TRUE(engineScript->calls.empty());  // nothing is applied before the commit
    const int before = appliedRows();
    ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
    const std::string czak = t->oParametry->get("czak").text();
    ASSERT_EQ(engineScript->calls.size(), 1u);
    const auto& call = engineScript->calls[0];
    EXPECT_EQ(call.czak, czak);
    EXPECT_EQ(call.source, c.found.front());
    // Applied inside the commit's transaction after the header, or by the chooser after the commit.
    EXPECT_EQ(call.txnLevel, c.suitable ? 1 : 0);
    EXPECT_TRUE(call.headerStored);
    EXPECT_EQ(shown, c.suitable ? 0 : 1);
    if (!c.suitable) {
      EXPECT_EQ(pages, static_cast<int>(c.found.size()));
    }
    EXPECT_TRUE(t->lSmlouva);
    EXPECT_EQ(appliedRows(), before + 1);
    EXPECT_EQ(storedCount(host::schema::kTsSmlouvy, "czak", Value(czak)), 1);
  }
  EXPECT_EQ(ui->pendingScenes(), 0u);
}

TEST_F(DiscountTest, NoDiscountWithoutEntitlementsOnAVariantThatBansThemOrWithoutTheChooser) {
  contractFor(1001, 1);
  loyaltyCard(1001, 501);
  struct Case {
    const char* name;
    const char* variant;
    bool chooser;
    bool found;
  };
  const Case cases[] = {
      {"a variant that bans discounts, with the chooser asked for", "BZ", true, false},
      {"several entitlements without the chooser", "SP", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = created(c.variant, c.chooser);
    EXPECT_EQ(t->lSlevaOK, c.found);
    EXPECT_EQ(t->oZak_slevy->oSlevy_Narok->count(), c.found ? 2u : 0u);
    ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
    EXPECT_FALSE(t->lSmlouva);
  }
  // A customer without entitlements.
  person(1007, "Kučera", "Tomáš");
  auto t = creation();
  t->lVybratSlevu = true;
  ASSERT_EQ(t->vytvorit(Value("SP"), Value(1007), Value(6001)), 1) << t->cErrorMessage;
  EXPECT_FALSE(t->lSlevaOK);
  EXPECT_FALSE(t->lDatVybratSlevu);
  ASSERT_EQ(t->ulozit(Value(true)), 1);
  EXPECT_TRUE(engineScript->calls.empty());
  EXPECT_TRUE(ui->modalForms().empty());
  EXPECT_EQ(appliedRows(), 0);
}

TEST_F(DiscountTest, TheChooserLeftOrFailingLeavesTheJobOrderCommittedWithoutADiscount) {
  loyaltyCard(1001, 501);
  {
    ui->onModal("frmvybratslevu").click("cmdExit");
    auto t = created();
    EXPECT_EQ(t->ulozit(Value(true)), 1);
    EXPECT_TRUE(engineScript->calls.empty());
    EXPECT_FALSE(t->lSmlouva);
    EXPECT_EQ(storedHeaders(), 1);
  }
  {
    engineScript->result = -2;
    engineScript->message = "Zakázka již má uplatněnou slevu";
    ui->onModal("frmvybratslevu").click("cmdUplatnit");
    auto t = created();
    EXPECT_EQ(t->ulozit(Value(true)), -2);
    EXPECT_EQ(t->cErrorMessage, "Zakázka již má uplatněnou slevu");
    EXPECT_FALSE(t->lSmlouva);
    EXPECT_EQ(storedHeaders(), 2);  // committed all the same
    engineScript->message.clear();
    ui->onModal("frmvybratslevu").click("cmdUplatnit");
    auto u = created();
    EXPECT_EQ(u->ulozit(Value(true)), -2);
    EXPECT_EQ(u->cErrorMessage, "Nepodařilo se uplatnit zákaznickou smlouvu");
  }
  EXPECT_EQ(appliedRows(), 0);
}

TEST_F(DiscountTest, ADiscardedJobOrderLeavesNoDiscountForTheNextOneOfItsNumber) {
  contractFor(1001, 1);
  auto t = created();
  const std::string czak = t->oParametry->get("czak").text();
  t->revert();
  EXPECT_TRUE(engineScript->calls.empty());
  EXPECT_EQ(appliedRows(), 0);
  // A failure after the insert discards too, before anything is applied.
  variant("SD");
  auto derived = db::Bag::make();
  derived->set("avar", "SD").set("z_id", 1001).set("v_id", 6001).set("czakr", "SP999999");
  EXPECT_EQ(t->vytvorit(Value(derived)), 29);
  EXPECT_TRUE(engineScript->calls.empty());
  // The next job order of that number is applied its own discount once.
  auto u = created();
  EXPECT_EQ(u->oParametry->get("czak").text(), czak);
  ASSERT_EQ(u->ulozit(Value(true)), 1);
  ASSERT_EQ(engineScript->calls.size(), 1u);
  EXPECT_EQ(storedCount(host::schema::kTsSmlouvy, "czak", Value(czak)), 1);
}

TEST_F(DiscountTest, EachJobOrderOfOneCommitIsAppliedItsOwnEntitlement) {
  contractFor(1001, 1);
  variant("SD", {{"zakaz_slev", 0}});
  variant("PD", {{"odvoz_1", "SD"}});
  header("PD000001");
  auto t = creation();
  auto p = db::Bag::make();
  p->set("avar", "SD").set("z_id", 1001).set("v_id", 6001).set("czakr", "PD000001");
  ASSERT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 1);
  const std::string first = t->oParametry->get("czak").text();
  // A second one for the same variant, customer and vehicle: each apply
  // needs a search after the apply before it.
  ASSERT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 1);
  const std::string second = t->oParametry->get("czak").text();
  ASSERT_EQ(t->vytvorit(Value(p)), 1) << t->cErrorMessage;
  const std::string third = p->get("czak").text();
  // The engine searched beside the headers still pending, and left the
  // header table in creation's buffering.
  EXPECT_TRUE(t->lSlevaOK);
  EXPECT_EQ(ds().area("AOZAK").buffering(), db::buffering::kTablePessimistic);
  EXPECT_EQ(pending("AOZAK"), 4);  // three headers and the parent's slot
  ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
  ASSERT_EQ(engineScript->calls.size(), 3u);
  EXPECT_EQ(engineScript->calls[0].czak, first);
  EXPECT_EQ(engineScript->calls[1].czak, second);
  EXPECT_EQ(engineScript->calls[2].czak, third);
  EXPECT_EQ(appliedRows(), 3);
  // The commit check: an engine whose stored result is not 1.
  engineScript->stored = -4;
  engineScript->message = "Chyba úložiště slev";
  auto u = created();
  EXPECT_TRUE(u->lSlevaOK) << u->oZak_slevy->cErrorMessage;
  EXPECT_EQ(u->ulozit(Value(true)), -2);
  EXPECT_EQ(u->cErrorMessage, "Nepodařilo se uložit zákaznickou smlouvu\r\nE: -4: Chyba úložiště slev");
  EXPECT_EQ(appliedRows(), 3);
  EXPECT_EQ(storedHeaders(), 4);
}

// ---- with the engine's own apply

namespace {

class EngineApplyTest : public DiscountTest {
 protected:
  void registerClasses(host::ClassRegistry& r) override {
    CreationFixture::registerClasses(r);
    discount::registerEngineClasses(r);  // the engine as it is, in place of the stand-in
  }
};

}  // namespace

TEST_F(EngineApplyTest, TheSuitableDiscountIsStoredWithTheCommitAndTheChosenOneAfterIt) {
  contractFor(1001, 1);
  // A job order with a discount of its own: the engine zeroes it, and the
  // commit stores the header so.
  auto t = creation();
  auto p = db::Bag::make();
  p->set("avar", "SP").set("z_id", 1001).set("v_id", 6001).set("aslevj", 3).set("asleva", 4.0);
  ASSERT_EQ(t->vytvorit(Value(p)), 1) << t->cErrorMessage;
  const std::string a = p->get("czak").text();
  ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
  EXPECT_TRUE(t->lSmlouva);
  EXPECT_EQ(storedCount(host::schema::kTsSmlouvy, "czak", Value(a)), 1);
  EXPECT_EQ(stored(host::schema::kAozak, a, "aslevj").integer(), 0);
  EXPECT_EQ(stored(host::schema::kAozak, a, "asleva").number(), 0.0);
  EXPECT_EQ(pendingOfCreation(), 0);
  // Two of one customer and vehicle in one commit; one discarded before.
  auto u = created();
  u->revert();
  ASSERT_EQ(u->vytvorit(Value("SP"), Value(1001), Value(6001)), 1);
  const std::string b = u->oParametry->get("czak").text();
  ASSERT_EQ(u->vytvorit(Value("SP"), Value(1001), Value(6001)), 1);
  const std::string c = u->oParametry->get("czak").text();
  ASSERT_EQ(u->ulozit(Value(true)), 1) << u->cErrorMessage;
  EXPECT_EQ(storedCount(host::schema::kTsSmlouvy, "czak", Value(b)), 1);
  EXPECT_EQ(storedCount(host::schema::kTsSmlouvy, "czak", Value(c)), 1);
  EXPECT_EQ(storedCount(host::schema::kTsSmlouvy), 3);
  EXPECT_EQ(pendingOfCreation(), 0);
  // A commit that fails after the apply (another workstation stored the
  // numbers meanwhile) takes the applied discount back with the job order.
  const int materialRows = storedCount(host::schema::kTsSlevm);
  auto v = created();
  {
    auto other = std::make_shared<host::DocumentNumbering>(h.engine->createSession());
    Value r;
    for (int i = 0; i < 5; ++i) other->NoveCislo(Value(1), Value(1), Value(), r);
    ASSERT_TRUE(other->UlozCisla());
  }
  EXPECT_EQ(v->ulozit(Value(true)), 14);
  EXPECT_TRUE(v->lSmlouva);  // applied, and rolled back with the rest
  EXPECT_EQ(storedCount(host::schema::kTsSmlouvy), 3);
  EXPECT_EQ(storedCount(host::schema::kTsSlevm), materialRows);
  EXPECT_EQ(pendingOfCreation(), 0);
  // With a loyalty card besides, the chooser; its choice is applied after the commit.
  loyaltyCard(1001, 501);
  ui->onModal("frmvybratslevu").click("cmdUplatnit");
  auto w = created();
  ASSERT_EQ(w->ulozit(Value(true)), 1) << w->cErrorMessage;
  const std::string d = w->oParametry->get("czak").text();
  EXPECT_TRUE(w->lSmlouva);
  EXPECT_EQ(storedCount(host::schema::kTsSmlouvy, "czak", Value(d)), 1);
  EXPECT_EQ(ui->pendingScenes(), 0u);
}
