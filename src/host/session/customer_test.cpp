/*
 * Checks what a customer card and the consent queries return, by filling tables through the
 * session fixture and reading them back through the service object. Most card tests go through one
 * helper that asks for a card by customer id, then switch its contact or address and look at the
 * members it shows. Others compare two ways of reading the same rows, in bulk and one by one, and
 * expect equal text. Further tests watch which work areas stay open, and whether a card asked for
 * again follows changes made by other sessions, processes and transactions. The consent tests
 * build on the same customers and read their results from cursors opened in the caller's data
 * session, with a return code of 1 for success and -2 for refusal.
 */
#include "host/session/customer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/db/deleted_rows.h"
#include "host/db/hostfn.h"
#include "host/session/table_reader.h"
#include "host/session/vorncommu.h"
#include "host/testing/child_runs.h"
#include "host/testing/host_fixture.h"

using namespace host;
using host::testing::SessionFixture;
using db::Date;
using db::DateTime;
using db::Value;

namespace {

// Character fields come back padded with blanks to the width of their column, so a stored "Praha"
// has to be trimmed before it equals the literal.
std::string trimmed(const Value& v) { return db::fn::allTrim(v.toString()); }

// Customer 100 with two contacts (main 1002), three addresses (its own 501
// first), channels, two rabat groups and two customer groups; customer 200
// with a contact of its own; customer 300 with nothing.
class CustomerTest : public SessionFixture {
 protected:
  // The base set-up runs first because the inserts need the data session it prepares. The rows are
  // stored deliberately out of order, so that a test can tell a sorted or chosen row from one that
  // merely comes first in the table.
  void SetUp() override {
    SessionFixture::SetUp();
    insert("zakaznik\\zakaz_ev", {{"z_id", 100}, {"z_pf", 10}, {"z_hkoid", 1002}, {"z_aproid", 501},
                                  {"z_hledat", "NOVÁKOVI"}, {"z_dic", "CZ7001011234"}, {"z_t_souhl", "3"},
                                  {"z_smlcis", "SML01"}, {"z_smldp", Date::ymd(2026, 12, 31)}});
    insert("zakaznik\\zakaz_ev", {{"z_id", 200}, {"z_hkoid", 2001}});
    insert("zakaznik\\zakaz_ev", {{"z_id", 300}, {"z_pf", 20}});
    insert("zakaznik\\zakaz_ko", {{"zk_id", 1001}, {"z_id", 100}, {"zk_prijmeni", "Novák"}, {"zk_jmeno1", "Jan"},
                                  {"zk_titul1", "Ing."}});
    insert("zakaznik\\zakaz_ko", {{"zk_id", 1002}, {"z_id", 100}, {"zk_prijmeni", "Nováková"},
                                  {"zk_jmeno1", "Eva"}, {"zk_titul2", "Ph.D."},
                                  {"zk_datnar", Date::ymd(1980, 5, 6)}});
    insert("zakaznik\\zakaz_ko", {{"zk_id", 2001}, {"z_id", 200}, {"zk_prijmeni", "Cizí"}});
    // Address 500 has the lower za_id and is stored before 501, so 501 can come first on the card
    // by z_aproid alone. The remaining addresses then follow by za_id: index 1 is 501, index 2 is
    // 500, index 3 is 502.
    insert("zakaznik\\zakadr_d", {{"za_id", 500}, {"z_id", 100}, {"za_ulice1", "Druhá 2"}, {"za_misto", "Brno"}});
    insert("zakaznik\\zakadr_d", {{"za_id", 501}, {"z_id", 100}, {"za_ulice1", "Hlavní 1"}, {"za_misto", "Praha"},
                                  {"za_psc", "11000"}, {"za_stat", "CZE"}});
    insert("zakaznik\\zakadr_d", {{"za_id", 502}, {"z_id", 100}, {"za_ulice1", "Třetí 3"}, {"za_misto", "Ostrava"}});
    // Channel 12 is stored before channel 11. The card must list 11 first, which shows that it
    // sorts by zs_id and does not keep the order of storage.
    insert("zakaznik\\zakaz_ts", {{"zs_id", 12}, {"zk_id", 1002}, {"zs_typ", 40}, {"zs_spoj", "eva@example.cz"}});
    insert("zakaznik\\zakaz_ts", {{"zs_id", 11}, {"zk_id", 1002}, {"zs_typ", 10}, {"zs_spoj", "222333444"}});
    insert("zakaznik\\zakaz_ts", {{"zs_id", 5}, {"zk_id", 1001}, {"zs_typ", 30}, {"zs_spoj", "777888999"}});
    insert("zakaznik\\zakaz_rs", {{"rs_id", 1}, {"rs_kod", "MAT"}, {"rs_typ", 2}, {"znac_id", 63},
                                  {"rs_rbtTyp", 1}, {"rs_rbtHodn", 5.0}});
    insert("zakaznik\\zakaz_rs", {{"rs_id", 2}, {"rs_kod", "PRA"}, {"rs_typ", 1}, {"znac_id", 999999},
                                  {"rs_rbtTyp", 2}, {"rs_rbtHodn", 950.0}});
    // No customer is assigned group 3, so a card that listed every group instead of the assigned
    // ones would count three and fail.
    insert("zakaznik\\zakaz_rs", {{"rs_id", 3}, {"rs_kod", "JINA"}, {"rs_typ", 1}});
    // Group 2 is assigned before group 1. The card is expected to show PRA and then MAT, which
    // separates the order of assignment from the order of rs_id.
    insert("zakaznik\\zakaz_zrs", {{"z_id", 100}, {"rs_id", 2}});
    insert("zakaznik\\zakaz_zrs", {{"z_id", 100}, {"rs_id", 1}});
    insert("zakaznik\\zakaz_sk", {{"z_id", 100}, {"znac_id", 63}, {"zsk_kod", "ÿIMT"}});
    insert("zakaznik\\zakaz_sk", {{"z_id", 100}, {"znac_id", 20}, {"zsk_kod", "B"}});
  }

  // The service returns a generic value; taking it as a CustomerCard gives an empty pointer when
  // the customer does not exist. Tests therefore assert the pointer before they use it.
  std::shared_ptr<CustomerCard> card(std::int64_t id) {
    auto v = vc().Zakaznik_Karta(id, 2, 1, h.dataSessionId());
    return v.as<CustomerCard>();
  }
};

}  // namespace

TEST_F(CustomerTest, CardStartsAtTheMainContactAndTheFirstAddress) {
  auto c = card(100);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->get("z_pf").integer(), 10);
  EXPECT_EQ(trimmed(c->get("z_dic")), "CZ7001011234");
  EXPECT_EQ(c->get("z_smldp").date(), Date::ymd(2026, 12, 31));
  EXPECT_EQ(c->get("zk_id").integer(), 1002);
  EXPECT_EQ(trimmed(c->get("zk_prijmeni")), "Nováková");
  // The name is spelt with a capital here but not in the table, so this also checks that member
  // lookup ignores case.
  EXPECT_EQ(trimmed(c->get("zk_Titul2")), "Ph.D.");
  EXPECT_EQ(c->get("zk_datnar").date(), Date::ymd(1980, 5, 6));
  EXPECT_EQ(c->get("iAdresaIndex").integer(), 1);
  EXPECT_EQ(trimmed(c->get("za_ulice1")), "Hlavní 1");
  EXPECT_EQ(trimmed(c->get("za_stat")), "CZE");
  EXPECT_EQ(c->get("z_id").integer(), 100);  // not overwritten by the contact's or the address's z_id

  // Channels of the current contact, oldest first.
  auto tel = c->get("aTelSpoj").as<db::Collection>();
  ASSERT_TRUE(tel);
  ASSERT_EQ(tel->count(), 2u);
  EXPECT_EQ(tel->item(1).as<db::Bag>()->get("zs_typ").integer(), 10);
  EXPECT_EQ(trimmed(tel->item(2).as<db::Bag>()->get("zs_spoj")), "eva@example.cz");

  // Rabat groups in the order of the customer's assignments, with the group's fields.
  ASSERT_EQ(c->get("iRabSkupin").integer(), 2);
  auto rabat = c->get("aRabGroups").as<db::Collection>();
  auto first = rabat->item(1).as<db::Bag>();
  EXPECT_EQ(trimmed(first->get("rs_kod")), "PRA");
  EXPECT_EQ(first->get("rs_rbtTyp").integer(), 2);
  EXPECT_DOUBLE_EQ(first->get("rs_rbtHodn").number(), 950.0);
  EXPECT_EQ(rabat->item(2).as<db::Bag>()->get("znac_id").integer(), 63);

  ASSERT_EQ(c->get("iZakSkup_Vs").integer(), 2);
  auto groups = c->get("aZakSkup_Vs").as<db::Collection>();
  EXPECT_EQ(trimmed(groups->item(1).as<db::Bag>()->get("zsk_kod")), "ÿIMT");
  EXPECT_EQ(groups->item(2).as<db::Bag>()->get("znac_id").integer(), 20);
  // The history starts with the id of the customer the card was made for.
  EXPECT_EQ(c->get("aHist_z_Id").as<db::Collection>()->item(1).integer(), 100);
}

// The cases run in sequence on one card and depend on that order. Rows four and five expect
// contact 1001 because row three left it there and neither 2001 nor 9999 is a contact of customer
// 100, so moving a row changes what the next ones should expect.
TEST_F(CustomerTest, SwitchingContactAndAddressChangesWhatTheCardShows) {
  struct Case {
    Value zkId;
    Value index;
    std::int64_t contact;  // the contact the card reports afterwards
    const char* surname;
    std::size_t channels;
    const char* street;
  } cases[] = {
      {1001, 1, 1001, "Novák", 1, "Hlavní 1"},
      {1002, 2, 1002, "Nováková", 2, "Druhá 2"},  // the others by za_id
      {1001, 3, 1001, "Novák", 1, "Třetí 3"},
      {2001, 1, 1001, "Novák", 1, "Hlavní 1"},     // another customer's contact: unchanged
      {9999, 4, 1001, "Novák", 1, ""},             // no fourth address: blank
      {1002, 0, 1002, "Nováková", 2, ""},
  };
  auto c = card(100);
  for (const auto& k : cases) {
    SCOPED_TRACE("zk_id " + k.zkId.toString() + ", address " + k.index.toString());
    // Both members are assigned before anything is read, so the card has to apply a contact change
    // and an address change together. A refused contact must not stop the address from switching:
    // 2001 with index 1 keeps Novák but shows Hlavní 1.
    c->set("zk_id", k.zkId).set("iAdresaIndex", k.index);
    EXPECT_EQ(c->get("zk_id").integer(), k.contact);
    EXPECT_EQ(trimmed(c->get("zk_prijmeni")), k.surname);
    EXPECT_EQ(c->get("aTelSpoj").as<db::Collection>()->count(), k.channels);
    EXPECT_EQ(trimmed(c->get("za_ulice1")), k.street);
  }
}

TEST_F(CustomerTest, AssignmentThroughThePlainBagTakesEffectOnTheNextRead) {
  auto c = card(100);
  // Callers may hold the card as its base type. Assignments made through that reference must still
  // be noticed when the card is next read, whether by get, getOr or find, and the three reads
  // below use one of each.
  db::Bag& plain = *c;
  plain.set("zk_id", 1001);
  plain.set("iAdresaIndex", 2);
  EXPECT_EQ(trimmed(c->get("zk_jmeno1")), "Jan");
  EXPECT_EQ(trimmed(c->getOr("za_misto", "")), "Brno");
  ASSERT_NE(c->find("zk_titul1"), nullptr);
  EXPECT_EQ(trimmed(*c->find("zk_titul1")), "Ing.");
  // A value that is no contact id is put back.
  plain.set("zk_id", "1002");
  EXPECT_EQ(c->get("zk_id").integer(), 1001);
}

TEST_F(CustomerTest, CallersAddMembersOfTheirOwn) {
  auto c = card(100);
  for (const char* m : {"home_phone", "work_phone", "mobile_phone", "email1", "email2"}) c->add(m, "");
  c->set("za_stat", "SVK");  // a caller fills the default country into the card
  c->set("mobile_phone", "777888999");
  // Switching the contact after the caller's members were filled checks that the rewrite of the
  // contact's fields leaves them alone: mobile_phone must survive the move from 1002 to 1001.
  c->set("zk_id", 1001);
  EXPECT_EQ(c->get("mobile_phone").text(), "777888999");
  EXPECT_TRUE(c->has("email2"));
}

TEST_F(CustomerTest, CustomerWithoutContactsAndAddressesAndOneThatIsMissing) {
  auto c = card(300);
  ASSERT_TRUE(c);
  // Without a contact the card still has the contact's and address's members, with zero or blank
  // values, so callers can read them without testing for their presence first.
  EXPECT_EQ(c->get("zk_id").integer(), 0);
  EXPECT_EQ(trimmed(c->get("zk_prijmeni")), "");
  EXPECT_EQ(c->get("aTelSpoj").as<db::Collection>()->count(), 0u);
  EXPECT_EQ(trimmed(c->get("za_stat")), "");
  EXPECT_EQ(c->get("iRabSkupin").integer(), 0);
  EXPECT_FALSE(card(400));
  // A customer whose main contact is missing starts at its first contact.
  insert("zakaznik\\zakaz_ev", {{"z_id", 500}, {"z_hkoid", 9}});
  insert("zakaznik\\zakaz_ko", {{"zk_id", 5001}, {"z_id", 500}, {"zk_prijmeni", "Prvni"}});
  EXPECT_EQ(card(500)->get("zk_id").integer(), 5001);
}

// Every member of a bag, the bags and collections in it written out too.
std::string dump(const Value& v) {
  if (auto bag = v.as<db::Bag>()) {
    std::string s = "{";
    for (const auto& [name, member] : bag->members()) s += name + "=" + dump(member) + ";";
    return s + "}";
  }
  if (auto list = v.as<db::Collection>()) {
    std::string s = "[";
    for (std::size_t i = 1; i <= list->count(); ++i) s += list->key(i) + ":" + dump(list->item(i)) + ",";
    return s + "]";
  }
  return v.toString() + "/" + std::to_string(static_cast<int>(v.type()));
}

// The card as it shows each of its contacts and addresses in turn.
std::string everyView(const std::shared_ptr<CustomerCard>& card) {
  std::string s = dump(Value(std::static_pointer_cast<db::Bag>(card)));
  for (std::size_t i = 0; i <= card->contactCount() + 1; ++i) {
    card->set("iAdresaIndex", Value(static_cast<std::int64_t>(i)));
    s += dump(Value(std::static_pointer_cast<db::Bag>(card)));
  }
  // The list mixes contacts of customers 100, 200 and 600 with an unknown id. For any one card
  // some are accepted and others refused, so the dumps also cover how a refusal leaves the card.
  for (std::int64_t contact : {1001, 1002, 2001, 6001, 9999}) {
    card->set("zk_id", Value(contact));
    s += dump(Value(std::static_pointer_cast<db::Bag>(card)));
  }
  return s;
}

// A card puts a contact's and an address's fields where the card was made
// with them: once a caller has removed or added members, or spelt one anew,
// switching still shows every field of the contact and address chosen, as
// on a card left as it was.
TEST_F(CustomerTest, ACardWhoseMembersACallerChangedStillSwitchesContactAndAddress) {
  // A case needs a value in gone only for a customer's own field, since switching does not write
  // those again. Fields of the contact and address, the channel list included, come back with the
  // next switch, so their cases leave it empty.
  struct Case {
    const char* what;
    std::function<void(db::Bag&)> change;
    const char* gone;  // a member the change removed for good, or ""
  } cases[] = {
      {"a customer's field removed", [](db::Bag& b) { b.remove("z_dic"); }, "z_dic"},
      {"a contact's field removed", [](db::Bag& b) { b.remove("zk_jmeno1"); }, ""},
      {"an address's field removed", [](db::Bag& b) { b.remove("za_misto"); }, ""},
      {"the contact id removed", [](db::Bag& b) { b.remove("zk_id"); }, ""},
      {"the contact id spelt anew", [](db::Bag& b) { b.remove("zk_id"); b.set("ZK_ID", 1002); }, ""},
      {"the address index removed", [](db::Bag& b) { b.remove("iAdresaIndex"); }, ""},
      {"members added", [](db::Bag& b) { b.set("home_phone", "").set("email1", ""); }, ""},
      {"members removed and added",
       [](db::Bag& b) { b.remove("aTelSpoj"); b.remove("z_pf"); b.set("mine", 1); }, "z_pf"},
  };
  // Every pair differs from the one before in both contact and address, counting the starting view
  // of 1002 and 1. Each step thus makes the card write both groups of fields again. Address 4 does
  // not exist and checks that old values are blanked.
  const std::vector<std::pair<std::int64_t, std::int64_t>> views = {{1001, 2}, {1002, 3}, {1001, 1}, {1002, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The untouched second card supplies the expected values. Both are taken through the same
    // views, so any difference must come from the caller's change.
    auto changed = card(100);
    auto plain = card(100);
    c.change(*changed);
    for (const auto& [contact, address] : views) {
      SCOPED_TRACE("contact " + std::to_string(contact) + ", address " + std::to_string(address));
      for (auto* one : {changed.get(), plain.get()}) one->set("zk_id", contact).set("iAdresaIndex", address);
      // The loop follows the members of the untouched card, so members the caller added are not
      // compared. An empty gone matches no member name, and then every member must be present.
      for (const auto& [name, value] : plain->members()) {
        if (name == c.gone) {
          EXPECT_FALSE(changed->has(name));
          continue;
        }
        const Value* mine = changed->find(name);
        ASSERT_NE(mine, nullptr) << name;
        // Nested bags and lists are compared by their full dump. Plain values are compared by text
        // alone, without the type number.
        if (value.isObject())
          EXPECT_EQ(dump(*mine), dump(value)) << name;
        else
          EXPECT_EQ(mine->toString(), value.toString()) << name;
      }
    }
  }
}

TEST_F(CustomerTest, CardsReadAtOnceAreTheCardsReadOneByOne) {
  // Customer 600 shares customer 100's own address and one of its rabat groups.
  insert("zakaznik\\zakaz_ev", {{"z_id", 600}, {"z_hkoid", 6001}, {"z_aproid", 501}});
  insert("zakaznik\\zakaz_ko", {{"zk_id", 6001}, {"z_id", 600}, {"zk_prijmeni", "Sdílená"}});
  insert("zakaznik\\zakaz_ts", {{"zs_id", 3}, {"zk_id", 6001}, {"zs_typ", 30}, {"zs_spoj", "600600600"}});
  insert("zakaznik\\zakaz_ts", {{"zs_id", 2}, {"zk_id", 6001}, {"zs_typ", 10}, {"zs_spoj", "600000000"}});
  insert("zakaznik\\zakaz_zrs", {{"z_id", 600}, {"rs_id", 1}});
  // The list is unsorted, names 100 twice and includes 400, which has no customer row. Six ids
  // must therefore give four cards: the duplicate collapses into one map entry and the missing
  // customer gets none.
  const std::vector<std::int64_t> ids = {300, 100, 400, 600, 200, 100};
  auto many = vc().customerCards(ids);
  EXPECT_EQ(many.size(), 4u);
  EXPECT_FALSE(many.count(400));
  for (std::int64_t id : {100, 200, 300, 600}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(many.count(id));
    // A separate card is loaded for the comparison because everyView moves the card it walks.
    // Contact 6001 is in its list of ids, so customer 600 is switched to its own contact as well.
    EXPECT_EQ(everyView(many.at(id)), everyView(card(id)));
  }
  // No two cards share a row: a change on one card's row leaves the other alone.
  auto many2 = vc().customerCards(ids);
  auto group = [](const std::shared_ptr<CustomerCard>& c, std::size_t i) {
    return c->get("aRabGroups").as<db::Collection>()->item(i).as<db::Bag>();
  };
  // Both positions refer to the group with rs_id 1: it is customer 100's second assignment and
  // customer 600's only one. Renaming it on one card would show on the other if the two shared the
  // bag.
  group(many2.at(100), 2)->set("rs_kod", Value("ZMĚNA"));
  EXPECT_EQ(trimmed(group(many2.at(600), 1)->get("rs_kod")), "MAT");
}

// Cards of many customers read at once find the rows of a table that has
// some and none in a table without rows or with deleted rows only, as the
// cards read one by one do.
TEST_F(CustomerTest, ManyCardsReadAtOnceFromTablesWithAndWithoutRows) {
  std::vector<std::int64_t> ids = {100, 200, 300};
  // Forty customers with one contact each bring the request to 43 ids. Contact ids are ten times
  // the customer id, such as 10390 for 1039, so they stay apart from the ids used in the fixture.
  for (std::int64_t id = 1000; id < 1040; ++id) {
    insert("zakaznik\\zakaz_ev", {{"z_id", id}, {"z_hkoid", id * 10}});
    insert("zakaznik\\zakaz_ko", {{"zk_id", id * 10}, {"z_id", id}, {"zk_prijmeni", "Zákazník"}});
    ids.push_back(id);
  }
  // The map is ordered by customer id, so two sets with the same customers and counts give the
  // same text however they were loaded.
  auto groupsOf = [&](const std::map<std::int64_t, std::shared_ptr<CustomerCard>>& cards) {
    std::string s;
    for (const auto& [id, c] : cards)
      s += std::to_string(id) + ":" + c->get("iZakSkup_Vs").toString() + "/" + c->get("iRabSkupin").toString() + ",";
    return s;
  };
  // A customer that cannot be loaded is left out of the map, so it would show as a missing entry
  // when the texts are compared.
  auto oneByOne = [&] {
    std::map<std::int64_t, std::shared_ptr<CustomerCard>> cards;
    for (auto id : ids)
      if (auto c = CustomerCard::load(VornCommu::ownSession(), id)) cards.emplace(id, c);
    return cards;
  };
  // The deletions add up from case to case. Customer groups emptied in the second case are still
  // empty in the third, which is why both counts are zero there.
  struct Case {
    const char* what;
    const char* emptied;  // a table whose rows are deleted first, or null
    std::int64_t groups, rabat;  // customer 100's
  } cases[] = {
      {"rows in every table", nullptr, 2, 2},
      {"customer groups deleted", "zakaznik\\zakaz_sk", 0, 2},
      {"rabat assignments deleted too", "zakaznik\\zakaz_zrs", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.emptied) {
      auto& wa = ds().use(c.emptied, "_emptied");
      for (wa.goTop(); !wa.eof(); wa.skip()) wa.deleteRecord();
      ds().close("_emptied");
    }
    auto many = vc().customerCards(ids);
    // The size is asserted first because the at calls below throw for a customer that is missing.
    ASSERT_EQ(many.size(), ids.size());
    EXPECT_EQ(many.at(100)->get("iZakSkup_Vs").integer(), c.groups);
    EXPECT_EQ(many.at(100)->get("iRabSkupin").integer(), c.rabat);
    EXPECT_EQ(many.at(1039)->contactCount(), 1u);
    EXPECT_EQ(groupsOf(many), groupsOf(oneByOne()));
  }
}

// The rows of many keys walked at once are the rows that a seek of each
// key and a walk along it find: keys with gaps between them, keys without
// rows, several rows of a key, deleted rows hidden, a filter, and keys given
// in falling order.
TEST_F(CustomerTest, RowsOfManyKeysAreTheRowsASeekOfEachFinds) {
  // Ids count up from 101, and those divisible by 3 get type 40 while the rest get 30. Contact 5
  // owns 105, 106 and 107, so the later filter on type 30 hides 105. Contact 9 owns just 108 and
  // has no visible row once the filter is on.
  int id = 100;
  for (int contact : {1, 1, 2, 4, 5, 5, 5, 9, 10, 11, 13, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 60})
    insert("zakaznik\\zakaz_ts", {{"zs_id", ++id}, {"zk_id", contact}, {"zs_typ", id % 3 == 0 ? 40 : 30}});
  // The area is opened without being selected, so the session's current work area stays what it
  // was.
  auto& wa = ds().use("zakaznik\\zakaz_ts", "_keys", {.select = false});
  wa.setOrder("ZK_ID");
  ASSERT_TRUE(wa.seek(Value(5)));
  wa.skip();
  wa.deleteRecord();  // the second row of contact 5
  ASSERT_TRUE(wa.seek(Value(10)));
  wa.deleteRecord();  // contact 10's only row
  // Deleted rows are hidden for the rest of the test. The deletions come first, while the area
  // still steps over rows one by one.
  db::DeletedRowsHidden hidden(ds());
  // The reference result: seek one key, then follow the index until the key changes or the table
  // ends. A key without rows adds its name and nothing after the colon.
  auto seekEach = [&](const std::vector<Value>& keys) {
    std::string s;
    for (const auto& k : keys) {
      s += k.toString() + ":";
      for (bool ok = wa.seek(k); ok && !wa.eof() && wa.keyMatches(k); wa.skip()) s += wa.get("zs_id").toString() + ",";
    }
    return s;
  };
  // Rows are gathered under the position of their key, so the order in which the keys are visited
  // does not matter. The order of rows within a key does, since the ids are appended as they come.
  auto walked = [&](const std::vector<Value>& keys) {
    std::vector<std::string> rows(keys.size());
    eachRowOfKeys(wa, keys, [&](std::size_t i) { rows[i] += wa.get("zs_id").toString() + ","; });
    std::string s;
    for (std::size_t i = 0; i < keys.size(); ++i) s += keys[i].toString() + ":" + rows[i];
    return s;
  };
  auto values = [](std::initializer_list<int> list) {
    std::vector<Value> v;
    for (int n : list) v.emplace_back(n);
    return v;
  };
  // The lists cover a dense run, sparse keys reaching below and above those stored, two far ends,
  // every other key, keys without rows, and a falling list. Contact 10 appears in the first one
  // although its only row is deleted.
  const std::vector<std::vector<Value>> cases = {
      values({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}),
      values({0, 2, 5, 9, 11, 30, 42, 50, 60, 61}),
      values({1, 60}),
      values({30, 32, 34, 36, 38, 40, 42}),
      values({3, 7, 8, 12, 14, 59}),
      values({60, 42, 31, 9, 5, 1}),
  };
  for (bool filtered : {false, true}) {
    if (filtered) wa.setFilter([&] { return wa.get("zs_typ").integer() == 30; });
    for (const auto& keys : cases) {
      SCOPED_TRACE(seekEach(keys));
      // Both functions move the same work area, and C++ does not fix which argument is evaluated
      // first. Neither may rely on where the record pointer stands when it begins.
      EXPECT_EQ(walked(keys), seekEach(keys));
    }
  }
  // The filter captures wa by reference, so it is taken off before the area is closed.
  wa.setFilter({});
  ds().close("_keys");
}

TEST_F(CustomerTest, ReadingLeavesTheCallersWorkAreasAlone) {
  auto& mine = ds().use("zakaznik\\zakaz_ev");
  mine.setOrder("Z_ID");
  // Record 2 is customer 200 while the card reads customer 100. A load that used the caller's area
  // would have to move this pointer, and the check of recno would show it.
  mine.go(2);
  auto before = ds().aliases();
  ASSERT_TRUE(card(100));
  EXPECT_EQ(ds().aliases(), before);
  EXPECT_EQ(ds().currentAlias(), "ZAKAZ_EV");
  EXPECT_EQ(mine.recno(), 2);
  EXPECT_EQ(mine.order(), "Z_ID");
}

// A card asked for again is made of the rows read for the earlier one only
// while nothing those rows come from can have changed for the caller; each
// card is the caller's own.
TEST_F(CustomerTest, ACardAskedForAgainShowsEveryChangeSinceAndIsTheCallersOwn) {
  const char* const kCustomers = "zakaznik\\zakaz_ev";
  const char* const kContacts = "zakaznik\\zakaz_ko";
  auto first = card(100);
  ASSERT_TRUE(first);
  // What one caller does to its card reaches no later card.
  first->set("z_dic", Value("CHANGED"));
  first->set("mine", Value(1));
  ASSERT_TRUE(first->selectContact(1001));
  ASSERT_TRUE(first->selectAddress(2));
  first->get("aRabGroups").as<db::Collection>()->item(1).as<db::Bag>()->set("rs_kod", Value("X"));
  auto again = card(100);
  ASSERT_TRUE(again);
  EXPECT_NE(again, first);
  EXPECT_EQ(trimmed(again->get("z_dic")), "CZ7001011234");
  EXPECT_FALSE(again->has("mine"));
  EXPECT_EQ(again->get("zk_id").integer(), 1002);
  EXPECT_EQ(trimmed(again->get("za_ulice1")), "Hlavní 1");
  EXPECT_EQ(trimmed(again->get("aRabGroups").as<db::Collection>()->item(1).as<db::Bag>()->get("rs_kod")), "PRA");
  EXPECT_EQ(trimmed(first->get("zk_prijmeni")), "Novák");

  // The work area is opened in whichever session is passed and closed again, so the alias is free
  // when the next case uses it.
  auto setDic = [&](db::DataSession& s, const char* dic) {
    auto& wa = s.use(kCustomers, "_dic");
    ASSERT_TRUE(wa.seek(Value(100), "Z_ID"));
    wa.replace("z_dic", Value(dic));
    s.close("_dic");
  };
  const int other = h.engine->createSession();
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string dic;  // what the next card shows
    std::size_t contacts = 2;
  };
  const std::vector<Case> cases = {
      {"a commit of another data session", [&] { setDic(h.engine->session(other), "CZ01"); }, "CZ01"},
      {"a commit of another process",
       [&] {
         // The child works through its own host session and not through the fixture's, so its
         // change reaches the parent by way of the files. It returns 1 when the customer's row is
         // not found, and the parent then fails the case.
         const pid_t pid = host::testing::runInChild(root, [&] {
           auto& s = host::host().session();
           auto& wa = s.use(kCustomers, "_dic");
           if (!wa.seek(Value(100), "Z_ID")) return 1;
           wa.replace("z_dic", Value("CZ02"));
           return 0;
         });
         ASSERT_EQ(host::testing::finishChild(pid), 0);
       },
       "CZ02"},
      {"the caller's own stored change", [&] { setDic(ds(), "CZ03"); }, "CZ03"},
      {"the caller's change of another table of the card",
       [&] { insert(kContacts, {{"zk_id", 1003}, {"z_id", 100}, {"zk_prijmeni", "Třetí"}}); }, "CZ03", 3},
      {"the caller's transaction, asked for inside it and after it",
       [&] {
         // Inside the transaction a card must still show CZ03. That request may itself leave rows
         // for later reuse, so the card asked for after end() also checks that they are not served
         // once CZ04 is committed.
         ds().begin();
         setDic(ds(), "CZ04");
         EXPECT_EQ(trimmed(card(100)->get("z_dic")), "CZ03");  // not committed yet
         ds().end();
       },
       "CZ04", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Asking for a card right before the change gives the next request something it could reuse.
    // Without this step the next card would be read anew and the case would prove nothing about
    // reuse.
    ASSERT_TRUE(card(100));  // kept for the next request
    c.change();
    auto next = card(100);
    ASSERT_TRUE(next);
    EXPECT_EQ(trimmed(next->get("z_dic")), c.dic);
    EXPECT_EQ(next->contactCount(), c.contacts);
  }
  h.engine->releaseSession(other);

  // The same customer on another data root is that root's.
  ASSERT_TRUE(card(100));
  const auto otherRoot = root.string() + "_b";
  std::filesystem::remove_all(otherRoot);
  {
    // The inner block ends the engine and its card before the directory is removed. This root
    // holds customer 100 as well, so the id alone cannot tell the two roots' cards apart.
    auto engine = std::make_shared<db::Engine>(otherRoot);
    for (const auto& t : schema::customerTables()) engine->ensureTable(t.path, t.layout);
    host::testing::insertRow(engine->session(), kCustomers, {{"z_id", 100}, {"z_dic", "CZ06"}});
    auto theirs = CustomerCard::loadFor(ownReadSession(engine), engine->session(), 100);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(trimmed(theirs->get("z_dic")), "CZ06");
  }
  std::filesystem::remove_all(otherRoot);
}

// Cards follow the fields their tables have: a root whose contacts and
// addresses have other fields than another's gives cards of its own fields,
// whichever root's card was made before.
TEST_F(CustomerTest, CardsOfRootsWithOtherFieldsShowTheirOwnFields) {
  const auto otherRoot = root.string() + "_fields";
  std::filesystem::remove_all(otherRoot);
  auto engine = std::make_shared<db::Engine>(otherRoot);
  // The table description is taken by value, so the extra columns are added to a copy. Contacts
  // get zk_prezdivka and addresses za_ulice3, fields that the fixture's own root lacks.
  for (auto t : schema::customerTables()) {
    if (t.path == std::string("zakaznik\\zakaz_ko")) t.layout.C("zk_prezdivka", 20);
    if (t.path == std::string("zakaznik\\zakadr_d")) t.layout.C("za_ulice3", 40);
    engine->ensureTable(t.path, t.layout);
  }
  host::testing::insertRow(engine->session(), "zakaznik\\zakaz_ev", {{"z_id", 100}, {"z_hkoid", 7}, {"z_aproid", 8}});
  host::testing::insertRow(engine->session(), "zakaznik\\zakaz_ko",
                           {{"zk_id", 7}, {"z_id", 100}, {"zk_prijmeni", "Jiný"}, {"zk_prezdivka", "Jeník"}});
  host::testing::insertRow(engine->session(), "zakaznik\\zakadr_d",
                           {{"za_id", 8}, {"z_id", 100}, {"za_ulice1", "Dolní 8"}, {"za_ulice3", "dvůr"}});
  auto theirs = [&] { return CustomerCard::load(ownReadSession(engine), 100); };
  // Both orders of loading are tried, and the first one again after the fixture's card has been
  // made, so a member layout left over from the other root would be noticed either way round.
  for (bool theirsFirst : {true, false, true}) {
    SCOPED_TRACE(theirsFirst ? "their card first" : "our card first");
    std::shared_ptr<CustomerCard> other, ours;
    if (theirsFirst) other = theirs();
    ours = card(100);
    if (!theirsFirst) other = theirs();
    ASSERT_TRUE(other && ours);
    EXPECT_EQ(trimmed(other->get("zk_prezdivka")), "Jeník");
    EXPECT_EQ(trimmed(other->get("za_ulice3")), "dvůr");
    EXPECT_EQ(trimmed(other->get("za_ulice1")), "Dolní 8");
    EXPECT_EQ(trimmed(other->get("zk_prijmeni")), "Jiný");
    EXPECT_EQ(other->get("iAdresaIndex").integer(), 1);
    EXPECT_FALSE(ours->has("zk_prezdivka"));
    EXPECT_FALSE(ours->has("za_ulice3"));
    EXPECT_EQ(trimmed(ours->get("za_ulice1")), "Hlavní 1");
    EXPECT_EQ(trimmed(ours->get("zk_prijmeni")), "Nováková");
    // Switching shows the blank fields of the root's own tables.
    other->set("iAdresaIndex", 2);
    // The text is compared untrimmed: a blank address must keep the width of its column, 40
    // characters for the added field and 50 for za_ulice1. Index 2 is past this root's single
    // address, as index 4 is past the three of customer 100.
    EXPECT_EQ(other->get("za_ulice3").text(), std::string(40, ' '));
    ours->set("iAdresaIndex", 4);
    EXPECT_EQ(ours->get("za_ulice1").text(), std::string(50, ' '));
  }
  // The engine is released before its directory is deleted. The lambda holds it by reference, so
  // it does not keep it alive.
  engine.reset();
  std::filesystem::remove_all(otherRoot);
}

TEST_F(CustomerTest, UnderAReaderHoldTheCardsShareTheirTablesUntilTheHoldEnds) {
  auto& own = VornCommu::ownSession();
  // The aliases open before the hold are the baseline. They must grow during the hold, stay the
  // same for further cards, and return to exactly this list when the hold ends.
  const auto before = own.aliases();
  {
    ReaderHold hold;
    ASSERT_TRUE(card(100));
    const auto during = own.aliases();
    EXPECT_GT(during.size(), before.size());
    // The next cards read through the same work areas, and see what changed since.
    insert("zakaznik\\zakaz_ko", {{"zk_id", 2002}, {"z_id", 200}, {"zk_prijmeni", "Nový"}});
    auto other = card(200);
    ASSERT_TRUE(other);
    // Contacts 2001 and 2002 are both expected, so an area kept open must still show a row that
    // was added after it was opened.
    EXPECT_EQ(other->contactCount(), 2u);
    ASSERT_TRUE(card(100));
    EXPECT_EQ(own.aliases(), during);
    {
      // The end of an inner hold must not close the work areas, since the outer one is still in
      // force.
      ReaderHold inner;  // holds nest
    }
    EXPECT_EQ(own.aliases(), during);
  }
  EXPECT_EQ(own.aliases(), before);
}

TEST_F(CustomerTest, ReadersOfOneTableUnderAHoldKeepOneWorkAreaAndAHoldMayOutliveItsEngine) {
  auto& own = VornCommu::ownSession();
  const auto before = own.aliases();
  {
    ReaderHold hold;
    {
      // Two readers alive at the same time need an area each, because each has its own position in
      // the table: hence two more aliases here, and one more after both have ended.
      TableReader outer(own), inner(own);  // both open the table before either ends
      ASSERT_TRUE(outer.rowByKey("zakaznik\\zakaz_ev", "Z_ID", Value(100)));
      ASSERT_TRUE(inner.rowByKey("zakaznik\\zakaz_ev", "Z_ID", Value(200)));
      EXPECT_EQ(own.aliases().size(), before.size() + 2);
    }
    EXPECT_EQ(own.aliases().size(), before.size() + 1);
    // A kept table that someone closed meanwhile is opened again.
    for (const auto& a : own.aliases())
      if (std::find(before.begin(), before.end(), a) == before.end()) own.close(a);
    // The kept area has just been closed behind the hold's back. The new reader must notice this
    // and open the table afresh instead of using the closed area.
    TableReader again(own);
    EXPECT_TRUE(again.rowByKey("zakaznik\\zakaz_ev", "Z_ID", Value(300)));
  }
  EXPECT_EQ(own.aliases(), before);

  // The engine of a kept table ends before the hold.
  auto engine = std::make_shared<db::Engine>(root);
  // The hold is on the heap so that the test decides when it ends. The reader ends first in its
  // own block, then the engine, and the hold last.
  auto hold = std::make_unique<ReaderHold>();
  {
    TableReader reader(ownReadSession(engine));
    EXPECT_TRUE(reader.allRows("zakaznik\\zakaz_ev").size() >= 3u);
  }
  engine.reset();
  hold.reset();  // ends without the engine's sessions
  EXPECT_EQ(own.aliases(), before);
}

// ---------------------------------------------------------------- consents

namespace {

class ConsentTest : public CustomerTest {
 protected:
  void SetUp() override {
    // The consents refer to contacts 1001 and 1002, which the customer set-up creates.
    CustomerTest::SetUp();
    const char* parties = "zakaznik\\gdpr\\ge_spou";
    // Party 1 has no znac_id, and that is what keeps its consents in the result whichever brand is
    // asked for. Parties 2 and 3 belong to brands 20 and 77.
    insert(parties, {{"spou_id", 1}, {"sp_nazev", "Dealer"}, {"sp_flags", 1}});
    insert(parties, {{"spou_id", 2}, {"sp_nazev", "Corvel"}, {"znac_id", 20}});
    insert(parties, {{"spou_id", 3}, {"sp_nazev", "Jiná značka"}, {"znac_id", 77}});
    const char* consents = "zakaznik\\gdpr\\zakaz_gdpr";
    // The flags 1 | 4 make 5, which the query is expected to split into inf_tel and inf_ema set
    // with inf_sms and inf_pos clear. The next consent has the flag 8 and sets inf_pos.
    insert(consents, {{"zk_id", 1002}, {"spou_id", 1}, {"ou_value", 1}, {"ou_flags", 1 | 4},
                      {"dt_add", DateTime::of(Date::ymd(2025, 1, 2), 8)}, {"plati_do", Date::ymd(2027, 1, 1)},
                      {"ou_pozn_ex", Value::memo("ústně")}});
    insert(consents, {{"zk_id", 1002}, {"spou_id", 2}, {"ou_value", 1}, {"ou_flags", 8}});
    insert(consents, {{"zk_id", 1002}, {"spou_id", 3}, {"ou_value", 0}, {"ou_flags", 2}});
    // A consent of the other contact with all four flags set; it must not turn up when contact
    // 1002 is asked for.
    insert(consents, {{"zk_id", 1001}, {"spou_id", 1}, {"ou_value", 1}, {"ou_flags", 15}});
  }

  // Walks the cursor from the top and leaves it at its end, so a test that cares about the
  // position has to check it before calling this. The alias must already be open in the caller's
  // session.
  std::vector<std::int64_t> column(const char* alias, const char* field) {
    std::vector<std::int64_t> r;
    auto& wa = ds().area(alias);
    for (wa.goTop(); !wa.eof(); wa.skip()) r.push_back(wa[field].integer());
    return r;
  }
};

}  // namespace

TEST_F(ConsentTest, ConsentsOfOneContact) {
  auto gdpr = vc().zakaznik_gdpr(h.dataSessionId());
  auto p = db::Bag::make();
  // A party of -1 puts no limit on the party, the same as leaving the member out.
  p->set("zk_id", 1002).set("spou_id", -1);
  ASSERT_EQ(gdpr->_get_gdpr_agreement(*p), 1) << gdpr->cErrorMessage();
  auto& cur = ds().area("cGDPR_agreement");
  EXPECT_EQ(cur.recCount(), 3);
  EXPECT_EQ(cur.recno(), 1);  // callers read the row where the cursor stands
  EXPECT_TRUE(cur["ou_value"].isNumeric());
  EXPECT_EQ(cur["ou_value"].integer(), 1);
  EXPECT_EQ(cur["sp_flags"].integer(), 1);
  EXPECT_TRUE(cur["inf_tel"].logical());
  EXPECT_FALSE(cur["inf_sms"].logical());
  EXPECT_TRUE(cur["inf_ema"].logical());
  EXPECT_FALSE(cur["inf_pos"].logical());
  EXPECT_EQ(cur["dt_add"].dateTime(), DateTime::of(Date::ymd(2025, 1, 2), 8));
  EXPECT_EQ(cur["plati_do"].date(), Date::ymd(2027, 1, 1));
  EXPECT_EQ(cur["ou_pozn_ex"].text(), "ústně");
  cur.skip();
  EXPECT_EQ(cur["znac_id"].integer(), 20);
  EXPECT_TRUE(cur["inf_pos"].logical());

  // A contact without consents: an empty cursor that still has its fields.
  p->set("zk_id", 2001);
  ASSERT_EQ(gdpr->_get_gdpr_agreement(*p), 1);
  EXPECT_EQ(ds().area("cGDPR_agreement").recCount(), 0);
  EXPECT_EQ(ds().area("cGDPR_agreement")["ou_value"].integer(), 0);
}

TEST_F(ConsentTest, BrandAndPartyChooseTheRecords) {
  // Brand and party narrow the result together. Brand 63 with party 3 gives nothing because that
  // party belongs to brand 77, while party 1 passes under both 20 and 77.
  struct Case {
    Value brand;
    Value party;
    std::vector<std::int64_t> parties;
  } cases[] = {
      {Value(), Value(), {1, 2, 3}},
      {20, Value(), {1, 2}},   // the dealer's own consent stays with a brand
      {77, Value(), {1, 3}},
      {Value(), -1, {1, 2, 3}},
      {Value(), 2, {2}},
      {63, 3, {}},
  };
  auto gdpr = vc().zakaznik_gdpr(h.dataSessionId());
  for (const auto& c : cases) {
    SCOPED_TRACE("brand " + c.brand.toString() + ", party " + c.party.toString());
    auto p = db::Bag::make();
    p->set("zk_id", 1002);
    // A null in the case means that the member is not set at all, so the query is tested with
    // absent parameters and not with null ones.
    if (!c.brand.isNull()) p->set("znac_id", c.brand);
    if (!c.party.isNull()) p->set("spou_id", c.party);
    ASSERT_EQ(gdpr->_get_gdpr_agreement(*p), 1) << gdpr->cErrorMessage();
    EXPECT_EQ(column("cGDPR_agreement", "spou_id"), c.parties);
  }
}

TEST_F(ConsentTest, ConsentsOfAColumnOfContactIds) {
  auto& ids = ds().createCursor("cKontakty", db::Layout().I("z_id").I("zk_id"));
  // Contact 1002 is listed twice and 9999 has no consents. The result must still have four rows,
  // one for 1001 and three for 1002, so a repeated id does not repeat its consents.
  for (int id : {1002, 1001, 1002, 9999}) ids.appendValues({Value(100), Value(id)});
  ids.go(2);
  auto gdpr = vc().zakaznik_gdpr(h.dataSessionId());
  auto p = db::Bag::make();
  p->set("alias_in", "cKontakty.zk_id").set("alias_out", "cSouhlasy");
  ASSERT_EQ(gdpr->_get_gdpr_agreement(*p), 1) << gdpr->cErrorMessage();
  EXPECT_EQ(column("cSouhlasy", "zk_id"), (std::vector<std::int64_t>{1001, 1002, 1002, 1002}));
  // With an output alias given, the default cursor name must stay unused.
  EXPECT_FALSE(ds().used("cGDPR_agreement"));
  EXPECT_EQ(ds().area("cKontakty").recno(), 2);  // the caller's cursor stays where it stood
}

TEST_F(ConsentTest, ParametersItCannotTakeAreRefusedWithAReason) {
  auto& ids = ds().createCursor("cKontakty", db::Layout().I("zk_id"));
  ids.appendValues({Value(1002)});
  // The reason is a fragment of the message expected for the case. Checking it makes sure that the
  // call was refused for the intended parameter and not for some other one.
  struct Case {
    const char* name;
    Value value;
    const char* reason;
  } cases[] = {
      {"alias_in", "cKontakty", "kurzor.sloupec"},
      {"alias_in", "cNeni.zk_id", "není otevřen"},
      {"alias_in", "cKontakty.nic", "nemá sloupec"},
      {"alias_in", "cKontakty.zk_id) UNION SELECT 1 --", "kurzor.sloupec"},
      {"alias_in", "cKontakty.zk_id.x", "kurzor.sloupec"},
      {"alias_in", 5, "kurzor.sloupec"},
      {"zk_id", "1002", "zk_id"},
      {"alias_out", "c Souhlasy", "alias_out"},
      {"znac_id", "20", "znac_id"},
      {"nothing", 1, "zk_id ani alias_in"},
  };
  auto gdpr = vc().zakaznik_gdpr(h.dataSessionId());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value.toString());
    auto p = db::Bag::make();
    p->set(c.name, c.value);
    // These two parameters are checked alongside a valid contact. Without it the call could be
    // refused for having neither zk_id nor alias_in, and the reason would not match.
    if (std::string(c.name) == "alias_out" || std::string(c.name) == "znac_id") p->set("zk_id", 1002);
    EXPECT_EQ(gdpr->_get_gdpr_agreement(*p), -2);
    EXPECT_NE(gdpr->cErrorMessage().find(c.reason), std::string::npos) << gdpr->cErrorMessage();
    EXPECT_EQ(gdpr->get("cErrorMessage").text(), gdpr->cErrorMessage());
    EXPECT_FALSE(ds().used("cGDPR_agreement"));
  }
  // A data session that does not exist.
  auto lost = vc().zakaznik_gdpr(99);
  auto p = db::Bag::make();
  p->set("zk_id", 1002);
  EXPECT_EQ(lost->_get_gdpr_agreement(*p), -2);
  EXPECT_FALSE(lost->cErrorMessage().empty());
  // A success clears the last message.
  EXPECT_EQ(gdpr->_get_gdpr_agreement(*p), 1);
  EXPECT_EQ(gdpr->cErrorMessage(), "");
}

TEST_F(ConsentTest, CustomerCursorOfAColumnOfCustomerIds) {
  auto& ids = ds().createCursor("cPrismZ_id", db::Layout().I("z_id"));
  // Customer 100 is listed twice and 555 does not exist, so the cursor must hold 100 and 300 once
  // each, in rising order. Customer 300 was stored without a main contact, which reads back as 0.
  for (int id : {300, 100, 100, 555}) ids.appendValues({Value(id)});
  auto support = vc().dej_objekt_support_vcom();
  auto p = db::Bag::make();
  p->set("DataSessionID", h.dataSessionId())
      .set("cKey", "z_id")
      .set("eValue", "cPrismZ_id.z_id")
      .set("cAlias_out", "cSeznamPrism");
  ASSERT_EQ(support->_zakaznik_cursor(*p), 1) << support->cErrorMessage();
  EXPECT_EQ(column("cSeznamPrism", "z_id"), (std::vector<std::int64_t>{100, 300}));
  EXPECT_EQ(column("cSeznamPrism", "z_hkoid"), (std::vector<std::int64_t>{1002, 0}));

  struct Case {
    const char* name;
    Value value;
  } bad[] = {
      {"cKey", "zk_id"},         {"eValue", "cPrismZ_id"}, {"eValue", "cPrismZ_id.nic"},
      {"cAlias_out", "x-y"},     {"DataSessionID", 99},    {"DataSessionID", "1"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value.toString());
    // Each case spoils one member in a copy of the parameters that have just succeeded, so the
    // refusal can come from that member alone and the next case starts from good values again.
    auto q = p->clone();
    q->set(c.name, c.value);
    EXPECT_EQ(support->_zakaznik_cursor(*q), -2);
    EXPECT_FALSE(support->cErrorMessage().empty());
  }
}
