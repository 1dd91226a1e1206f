// The number of a new job order, its default group, the internal vehicle
// number and the link of a derived job order into its parent's slot.
#include <gtest/gtest.h>

#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "joborder/create/creation_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Date;
using db::Value;

namespace {

// Drives whole creations through vytvorit, ulozit and revert, and compares what waits in the
// buffers with what another session finds stored.
class NumberingTest : public CreationFixture {
 protected:
  // Customer 1001 and vehicle 6001 match the parents that the derivation test expects to be
  // accepted. The given fields are set last, so they can replace a default such as avar.
  static db::BagPtr params(std::initializer_list<std::pair<std::string_view, Value>> fields) {
    auto p = db::Bag::make();
    p->set("avar", "SP").set("z_id", 1001).set("v_id", 6001);
    for (const auto& [n, v] : fields) p->set(n, v);
    return p;
  }
  int groupsOf(const std::string& czak) { return storedCount(host::schema::kAskupiny, "czak", Value(czak)); }
  // The internal vehicle number stored for a header id (deleted rows left
  // out); null when none.
  Value icvOf(std::int64_t aozakId) {
    // A session of its own reads the stored rows, not the buffers of the session under test.
    int id = h.engine->createSession();
    auto& other = h.engine->session(id);
    // The discard deletes added rows, and without this setting a deleted one could still be found.
    other.setDeletedHidden(true);
    auto& wa = other.use(host::schema::kZakValues, "t");
    Value v;
    // Kind 9 is the internal vehicle number. v stays null when no row matches, which the tests use
    // as the sign of a missing number.
    for (wa.goTop(); !wa.eof(); wa.skip())
      if (wa.get("rec_id") == Value(aozakId) && wa.get("zv_typ") == Value(9)) v = wa.get("zv_value");
    h.engine->releaseSession(id);
    return v;
  }
};

}  // namespace

// Feeds scripted answers to the drawing loop and checks code, message and number of draws for each
// way out of it.
TEST_F(NumberingTest, TheNumberingObjectsAnswers) {
  header("SP000001");
  using A = ScriptedNumbering::Answer;
  // An empty czak marks a case in which no job order is created.
  struct Case {
    const char* name;
    std::vector<A> answers;
    int code;
    std::string text;
    std::string czak;
  };
  const std::string invalid = "Nepodařilo se přiřadit číslo zakázky - číslovač vrátil neplatný kód";
  // SP000001 exists from the start, so an answer of 000001 is valid but taken and forces a second
  // draw. The case with 999999 needs SP999999 to be still free, which is why that header is added
  // after the loop.
  const Case cases[] = {
      {"a taken number is drawn again", {{Value(1), Value("000001")}, {Value(1), Value("000002")}}, 1, "", "SP000002"},
      {"999999 is given when it is free", {{Value(1), Value("000001")}, {Value(1), Value("999999")}}, 1, "", "SP999999"},
      {"a text", {{Value("1"), Value("000005")}}, 10, invalid, ""},
      {"a logical value", {{Value(true), Value("000005")}}, 10, invalid, ""},
      {"the same number again", {{Value(1), Value("000001")}, {Value(1), Value("000001")}}, 10, invalid, ""},
      {"not six digits", {{Value(1), Value("42")}}, 10, invalid, ""},
      {"no number", {{Value(1), Value()}}, 10, invalid, ""},
      {"an error code", {{Value(5), Value("")}}, 12, "Nepodařilo se přiřadit číslo zakázky - číslovač vrátil chybový kód 5",
       ""},
      {"a negative error code", {{Value(-2.0), Value("")}}, 12,
       "Nepodařilo se přiřadit číslo zakázky - číslovač vrátil chybový kód -2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = scriptNumbering();
    for (const auto& a : c.answers) n->answers.push_back(a);
    auto t = creation();
    EXPECT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), c.code);
    EXPECT_EQ(t->cErrorMessage, c.text);
    // Equal counts show that the loop neither stops before its answers are used up nor asks again
    // after a refusal.
    EXPECT_EQ(n->draws, static_cast<int>(c.answers.size()));
    if (!c.czak.empty()) {
      EXPECT_EQ(t->oParametry->get("czak").text(), c.czak);
    }
    EXPECT_EQ(pendingOfCreation(), c.code == 1 ? 2 : 0);  // the header and its journal row
    // Discards the accepted header, so the next case starts with the same taken numbers.
    t->revert();
  }
  // Taken, 999999 means that the series is exhausted.
  header("SP999999");
  // The same two answers as in the accepted case above; now the second is taken as well, and with
  // 999999 there is nothing left to draw.
  auto n = scriptNumbering();
  n->answers.push_back({Value(1), Value("000001")});
  n->answers.push_back({Value(1), Value("999999")});
  auto t = creation();
  EXPECT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 11);
  EXPECT_EQ(t->cErrorMessage, "Číselná řada zakázek této varianty je vyčerpaná");
  // Without a numbering object.
  vc().numberingObject = [](int) { return std::shared_ptr<host::DocumentNumbering>(); };
  // A creation keeps the numbering object it once got, so a new one is needed to meet the missing
  // object.
  t.reset();
  t = creation();
  EXPECT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 20);
  EXPECT_EQ(t->cErrorMessage, "Nepodařilo se vytvořit objekt číslovače dokladů");
}

// Checks that a number is passed over whether it is held by the archive or by a stored header, and
// that two waiting job orders get different ones.
TEST_F(NumberingTest, NumbersOfTheArchiveAndOfJobOrdersNotYetCommittedAreSkipped) {
  insert(host::schema::kAozakArchive, {{"aozak_id", 90}, {"czak", "SP000001"}, {"avar", "SP"}});
  header("SP000002");
  auto t = creation();
  ASSERT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 1) << t->cErrorMessage;
  // 000001 is in the archive and 000002 in a stored header, so the third draw is the first free
  // one.
  EXPECT_EQ(t->oParametry->get("czak").text(), "SP000003");
  // The second job order draws from the same numbering object, whose store
  // then covers both.
  auto first = t->oCislovac;
  ASSERT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 1) << t->cErrorMessage;
  EXPECT_EQ(t->oParametry->get("czak").text(), "SP000004");
  EXPECT_EQ(t->oCislovac, first);
  EXPECT_EQ(storedHeaders(), 1);  // nothing of the new ones is stored yet
  ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
  // The header from the start and the two new ones; the archived job order is in another table.
  EXPECT_EQ(storedHeaders(), 3);
  // Four draws were made, 1 and 2 of them passed over, and the commit stores the last one as the
  // state of the series.
  EXPECT_EQ(storedValue(host::schema::kNumberingSeries, "czk_id", Value(1), "czk_posl"), Value(4));
}

// Runs the choice of the group through the three settings of a variant and the kinds of passed
// value.
TEST_F(NumberingTest, TheDefaultGroup) {
  // G1 offers its group 7 as a default, G2 forces it, and G3 has it without using it.
  variant("G1", {{"skup_defa", 1}, {"kat_kod", 7}});
  variant("G2", {{"skup_defa", 1}, {"kat_kod", 7}, {"skup_pevna", 1}});
  variant("G3", {{"skup_defa", 0}, {"kat_kod", 7}});
  struct Case {
    const char* variant;
    Value passed;
    std::int64_t group;  // 0: no group row
  };
  // G1 keeps a passed 12 and fills in 7 when nothing is passed; G2 turns 12 into 7. The text "12"
  // for SP counts as 0, so no row is expected.
  const Case cases[] = {
      {"G1", Value(12), 12}, {"G1", Value(), 7},   {"G2", Value(12), 7},     {"G3", Value(12), 12},
      {"G3", Value(), 0},    {"SP", Value(), 0},   {"SP", Value("12"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variant) + " with " + c.passed.toString());
    auto t = creation();
    auto p = params({{"avar", c.variant}});
    // Null stands for a parameter that is not there at all, which differs from one set to null.
    if (!c.passed.isNull()) p->set("kat_kod", c.passed);
    ASSERT_EQ(t->vytvorit(Value(p)), 1) << t->cErrorMessage;
    const std::string czak = p->get("czak").text();
    // The creation writes into the caller's object, so even a missing or textual group is a number
    // afterwards.
    EXPECT_TRUE(p->get("kat_kod").isNumeric());
    // The group row waits with the header; the stored count is checked after the commit.
    EXPECT_EQ(pending("ASKUPINY"), c.group ? 1 : 0);
    ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
    EXPECT_EQ(groupsOf(czak), c.group ? 1 : 0);
    if (c.group) {
      EXPECT_EQ(storedValue(host::schema::kAskupiny, "czak", Value(czak), "kat_kod"), Value(c.group));
    }
  }
}

// Follows the row of the internal vehicle number through discard, overwrite and commit. It is
// written past the buffer that holds the header, so a discard has to take it back by itself.
TEST_F(NumberingTest, TheInternalVehicleNumberIsStoredAtOnceAndTakenBackWithItsJobOrder) {
  // The step writes nothing for another company code, so this must be set before the first
  // creation.
  vc().set("cKodFirmy", "TOVRESKAN");
  auto t = creation();
  ASSERT_EQ(t->vytvorit(Value(params({{"icv", "IC-100"}}))), 1) << t->cErrorMessage;
  const auto id1 = t->oAozak->get("aozak_id").integer();
  EXPECT_EQ(db::trimRight(icvOf(id1).text()), "IC-100");  // stored while the header waits
  EXPECT_EQ(storedValue(host::schema::kZakValues, "rec_id", Value(id1), "zv_typ"), Value(9));
  // A row that is there for the id is overwritten, and put back by the discard.
  ASSERT_EQ(t->vytvorit(Value(params({}))), 1);
  // The test relies on the next header getting the id after this one, which lets it plant rows for
  // a job order that does not exist yet.
  const auto id2 = t->oAozak->get("aozak_id").integer();
  insert(host::schema::kZakValues, {{"rec_id", id2 + 1}, {"zv_typ", 9}, {"zv_value", "STARÉ"}});
  // Same id but another kind: it must survive untouched, because the key holds both.
  insert(host::schema::kZakValues, {{"rec_id", id2 + 1}, {"zv_typ", 3}, {"zv_value", "JINÉ"}});
  t->revert();
  // The revert covers both waiting job orders, and the row added for the first one is gone with
  // them.
  EXPECT_TRUE(icvOf(id1).isNull());
  ASSERT_EQ(t->vytvorit(Value(params({{"icv", "IC-300"}}))), 1);
  // Ids used by discarded headers are not given again; without this the planted rows would belong
  // to no one.
  ASSERT_EQ(t->oAozak->get("aozak_id").integer(), id2 + 1);
  // Still two rows: the new number replaced the planted one of kind 9 and added none.
  EXPECT_EQ(storedCount(host::schema::kZakValues), 2);
  t->revert();
  EXPECT_EQ(db::trimRight(icvOf(id2 + 1).text()), "STARÉ");
  EXPECT_EQ(storedCount(host::schema::kZakValues), 2);
  // A committed job order keeps it; another installation ignores it.
  ASSERT_EQ(t->vytvorit(Value(params({{"icv", "IC-400"}}))), 1);
  const auto id4 = t->oAozak->get("aozak_id").integer();
  ASSERT_EQ(t->ulozit(Value(true)), 1);
  // A discard after the commit must leave the number alone, since its job order is now stored.
  t->revert();
  EXPECT_EQ(db::trimRight(icvOf(id4).text()), "IC-400");
  vc().set("cKodFirmy", "JINA");
  ASSERT_EQ(t->vytvorit(Value(params({{"icv", "IC-500"}}))), 1);
  EXPECT_TRUE(icvOf(t->oAozak->get("aozak_id").integer()).isNull());
  t->revert();
}

// Derives job orders from parents in different states and checks the refusal codes, then the slot
// before and after the commit.
TEST_F(NumberingTest, ADerivedJobOrderTakesTheSlotOfItsVariantInItsParent) {
  variant("SD");
  // SD is in slots 1 and 4, SE in 2 and 3, so the table can tell the first match from a slot asked
  // for by atypr.
  variant("PD", {{"odvoz_1", "SD"}, {"odvoz_2", "SE"}, {"odvoz_3", "SE"}, {"odvoz_4", "SD"}});
  variant("SE");
  header("PD000001");                                               // a free parent
  header("PD000002", {{"czak2", "SE000077"}});                      // slot 2 taken
  header("PD000003", {{"adatfa", Date::ymd(2026, 3, 1)}});          // invoiced
  header("PD000004", {{"adatuk", Date::ymd(2026, 3, 1)}});          // ended only
  header("PD000005", {{"z_id", 1002}});                             // another customer
  header("PD000006", {{"v_id", 6002}});                             // another vehicle
  header("QQ000001");                                               // its variant is gone
  // Customer and vehicle match, so the refusal of this parent can come from its absence among the
  // current headers alone.
  insert(host::schema::kAozakArchive, {{"czak", "PD000009"}, {"avar", "PD"}, {"z_id", 1001}, {"v_id", 6001}});
  // A slot of 0 goes with the refused cases.
  struct Case {
    const char* name;
    const char* variant;
    Value czakr;
    Value atypr;
    int code;
    int slot;
  };
  // The parent given as a number fails with 21, when the header is appended, before the parent is
  // tested. SE with PD000002 stops at its taken slot 2, although slot 3 also names SE.
  const Case cases[] = {
      {"the first slot of the variant", "SD", Value("PD000001"), Value(""), 1, 1},
      {"a parent that is ended, not invoiced", "SD", Value("PD000004"), Value(""), 1, 1},
      {"the slot asked for", "SD", Value("PD000001"), Value("4"), 1, 4},
      {"trailing blanks", "SD", Value("PD000001  "), Value(""), 1, 1},
      {"seven characters", "SD", Value("PD00001"), Value(""), 28, 0},
      {"a number, which the header does not take", "SD", Value(1), Value(""), 21, 0},
      {"no such parent", "SD", Value("PD000099"), Value(""), 29, 0},
      {"a parent in the archive only", "SD", Value("PD000009"), Value(""), 29, 0},
      {"an invoiced parent", "SD", Value("PD000003"), Value(""), 32, 0},
      {"another customer", "SD", Value("PD000005"), Value(""), 33, 0},
      {"another vehicle", "SD", Value("PD000006"), Value(""), 33, 0},
      {"the parent's variant is gone", "SD", Value("QQ000001"), Value(""), 27, 0},
      {"the slot asked for derives another variant", "SD", Value("PD000001"), Value("3"), 30, 0},
      {"no slot derives the variant", "SP", Value("PD000001"), Value(""), 30, 0},
      {"the first slot of the variant is taken", "SE", Value("PD000002"), Value(""), 31, 0},
  };
  // Indexed by code minus 26: 27 reads entry 1, 28 entry 2 and 29 entry 3; the empty first entry
  // is not read.
  const std::string texts[] = {"", "Varianta rodičovské zakázky neexistuje", "Předané číslo rodičovské zakázky je neplatné",
                               "Rodičovská zakázka neexistuje"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = creation();
    auto p = params({{"avar", c.variant}, {"czakr", c.czakr}, {"atypr", c.atypr}});
    EXPECT_EQ(t->vytvorit(Value(p)), c.code) << t->cErrorMessage;
    if (c.code >= 27 && c.code <= 29) {
      EXPECT_EQ(t->cErrorMessage, texts[c.code - 26]);
    }
    if (c.code != 1) {
      // These refusals come after the header was appended or while it was, yet nothing may be left
      // waiting, even without a call of revert().
      EXPECT_EQ(pendingOfCreation(), 0);
      continue;
    }
    const std::string czak = p->get("czak").text();
    const std::string parent = db::trimRight(c.czakr.text());
    const std::string n = std::to_string(c.slot);
    // Both rows wait: the new header with its slot, the parent with the number.
    EXPECT_EQ(pending("AOZAK"), 2);
    // Read from the store, where neither the parent's slot nor the new header may show before the
    // commit.
    EXPECT_TRUE(stored(host::schema::kAozak, parent, "czak" + n).empty());
    EXPECT_TRUE(stored(host::schema::kAozak, czak, "czak").isNull());
    auto& aozak = ds().area("AOZAK");
    EXPECT_EQ(aozak.get("czak").text(), czak);  // the new row is current again
    // An empty atypr was filled with the slot found; a given "4" equals the slot and stays.
    EXPECT_EQ(aozak.get("atypr").text(), n);
    ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
    EXPECT_EQ(stored(host::schema::kAozak, parent, "czak" + n).text(), czak);
    EXPECT_EQ(stored(host::schema::kAozak, parent, "tzk" + n), Value(1));
    EXPECT_EQ(stored(host::schema::kAozak, czak, "atypr").text(), n);
    EXPECT_EQ(stored(host::schema::kAozak, czak, "czakr").text(), parent);
    // The slot is taken now: a second one of the variant asks for another slot.
    auto& other = ds().use(host::schema::kAozak, "_p", {.select = false});
    // The seek below names no index, so the order has to be set first.
    other.setOrder("CZAK");
    other.seek(Value(parent));
    // Several cases share PD000001. Without freeing the slot, the case with trailing blanks would
    // find slot 1 taken and be refused with 31.
    other.replace("czak" + n, Value(""));
    ds().close("_p");
  }
}
