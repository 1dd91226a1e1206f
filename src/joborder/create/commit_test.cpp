// The commit of new job orders in one transaction, its failures, the
// discard, the time-attendance row and the journal row.
#include <gtest/gtest.h>

#include "host/db/dbf/dbf.h"
#include "host/db/text.h"
#include "host/schema/timeattendance.h"
#include "joborder/create/creation_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Date;
using db::Value;

namespace {

class CommitTest : public CreationFixture {
 protected:
  void SetUp() override {
    CreationFixture::SetUp();
    variant("SG", {{"skup_defa", 1}, {"kat_kod", 7}});
    variant("SD");
    variant("PD", {{"odvoz_1", "SD"}, {"odvoz_2", "SG"}});
    // Every job order of the customer is entitled to a contract, applied with the commit.
    contractFor(1001, 1);
  }
  static db::BagPtr params(std::initializer_list<std::pair<std::string_view, Value>> fields) {
    auto p = db::Bag::make();
    p->set("avar", "SP").set("z_id", 1001).set("v_id", 6001);
    for (const auto& [n, v] : fields) p->set(n, v);
    return p;
  }
  std::string create(zak_tvorba& t, const db::BagPtr& p) {
    EXPECT_EQ(t.vytvorit(Value(p)), 1) << t.cErrorMessage;
    return p->get("czak").text();
  }
  std::int64_t seriesLast() {
    return storedValue(host::schema::kNumberingSeries, "czk_id", Value(1), "czk_posl").integer();
  }
  // A stored row of a table, changed by this data session in its buffer and
  // by another workstation meanwhile: the buffer's commit meets the conflict.
  void conflictIn(const char* alias, const char* path, const char* field) {
    auto& wa = ds().area(alias);
    wa.setOrder("");
    wa.goTop();
    ASSERT_FALSE(wa.eof());
    wa.replace(field, Value("1"));
    int id = h.engine->createSession();
    auto& other = h.engine->session(id).use(path, "t");
    other.goTop();
    other.replace(field, Value("2"));
    h.engine->releaseSession(id);
  }
};

}  // namespace

TEST_F(CommitTest, ACommitStoresEveryJobOrderWithItsNumbersAndJournalAndADiscardLeavesNothing) {
  auto t = creation();
  const std::string a = create(*t, params({{"avar", "SG"}}));
  const std::string b = create(*t, params({}));
  EXPECT_EQ(storedHeaders(), 0);
  EXPECT_EQ(pendingOfCreation(), 5);  // two headers, a group, two journal rows
  ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
  EXPECT_EQ(t->iResult, 1);
  EXPECT_EQ(storedHeaders(), 2);
  EXPECT_EQ(stored(host::schema::kAskupiny, a, "kat_kod"), Value(7));
  EXPECT_EQ(seriesLast(), 2);
  EXPECT_EQ(pendingOfCreation(), 0);
  // The journal row of each, from the header as inserted and the session.
  EXPECT_EQ(stored(host::schema::kSystzak, b, "akce"), Value(1));
  EXPECT_EQ(db::trimRight(stored(host::schema::kSystzak, b, "z_jmeno").text()), "Novotný Jan");
  EXPECT_EQ(db::trimRight(stored(host::schema::kSystzak, b, "uzi_uzjm").text()), "dvorakova");
  EXPECT_EQ(stored(host::schema::kSystzak, b, "datcas"), Value(db::DateTime::of(Date::ymd(2026, 3, 10), 9, 15, 0)));
  EXPECT_EQ(db::trimRight(stored(host::schema::kSystzak, a, "aspz").text()), "1AB 6001");
  // After the commit a discard changes nothing stored; a commit again stores nothing more.
  t->revert();
  EXPECT_FALSE(t->oCislovac);
  EXPECT_EQ(storedHeaders(), 2);
  EXPECT_EQ(storedCount(host::schema::kSystzak), 2);
  // ulozit(.F.) discards and answers what the last creation answered.
  const std::string c = create(*t, params({}));
  EXPECT_EQ(t->ulozit(Value(false)), 1);
  EXPECT_EQ(pendingOfCreation(), 0);
  EXPECT_EQ(storedHeaders(), 2);
  EXPECT_TRUE(stored(host::schema::kAozak, c, "czak").isNull());
}

TEST_F(CommitTest, ACommitWithoutANumberingObjectStoresNothing) {
  const std::string text =
      "Zakázky nelze uložit: žádná vytvořená zakázka nečeká na uložení (zakázka nebyla očíslována nebo byla zrušena)";
  auto t = creation();
  EXPECT_EQ(t->ulozit(Value(true)), -2);  // a fresh object
  EXPECT_EQ(t->cErrorMessage, text);
  create(*t, params({}));
  t->revert();
  EXPECT_EQ(t->ulozit(Value(true)), -2);  // after a discard
  EXPECT_EQ(t->vytvorit(Value("XX"), Value(1001), Value(6001)), 4);
  EXPECT_EQ(t->ulozit(Value(true)), -2);  // after a failed creation
  EXPECT_EQ(t->cErrorMessage, text);
  EXPECT_EQ(storedHeaders(), 0);
  EXPECT_EQ(seriesLast(), 0);
}

TEST_F(CommitTest, AFailureAtAnyCommitStoresNothingOfAnyJobOrder) {
  header("PD000001");
  insert(host::schema::kAskupiny, {{"czak", "PD000001"}, {"kat_kod", 3}});
  insert(host::schema::kAotext, {{"czak", "PD000001"}, {"t_poloz", "Text"}});
  struct Case {
    const char* name;
    std::function<void(const std::string& grouped)> inject;
    int code;
    std::string text;  // how the message starts
  };
  const std::string update = "Nepodařilo se provést TABLEUPDATE na tabulce ";
  const Case cases[] = {
      {"headers",
       [&](const std::string&) {
         // The parent's row changed by another work area of the session after its slot was written.
         auto& other = ds().use(host::schema::kAozak, "_jiny", {.select = false});
         other.setOrder("CZAK");
         other.seek(Value("PD000001"));
         other.replace("aprevz", Value("Někdo"));
         ds().close("_jiny");
       },
       13, update + "AOZAK\r\nE: 1585: "},
      {"groups", [&](const std::string&) { conflictIn("ASKUPINY", host::schema::kAskupiny, "czak"); }, 18,
       update + "ASKUPINY\r\nE: 1585: "},
      {"texts", [&](const std::string&) { conflictIn("AOTEXT", host::schema::kAotext, "t_poloz"); }, 23,
       update + "AOTEXT\r\nE: 1585: "},
      {"the discount",
       [&](const std::string&) {
         engineScript->result = -4;
         engineScript->message = "Sleva nelze uložit";
       },
       -2, "Sleva nelze uložit"},
      {"the numbers",
       [&](const std::string&) {
         // Another workstation stores the numbers this one drew.
         auto other = std::make_shared<host::DocumentNumbering>(h.engine->createSession());
         Value r;
         for (int i = 0; i < 3; ++i) other->NoveCislo(Value(1), Value(1), Value(), r);
         ASSERT_TRUE(other->UlozCisla());
       },
       14, "Po přidělění čísla zakázky se nepodařilo se provést TABLEUPDATE na číslovači dokladů\r\nE: Čísla řady 1"},
      {"a number that another user stored meanwhile",
       [&](const std::string& grouped) {
         int id = h.engine->createSession();
         auto& other = h.engine->session(id).use(host::schema::kAozak, "t");
         auto row = other.blankBag();
         row->set("czak", grouped).set("avar", "SG");
         other.append(*row);
         h.engine->releaseSession(id);
       },
       14, "Po přidělění čísla zakázky se nepodařilo se provést TABLEUPDATE na číslovači dokladů\r\nE: Číslo zakázky "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engineScript->result = 1;
    engineScript->message.clear();
    auto t = creation();
    const std::string child = create(*t, params({{"avar", "SD"}, {"czakr", "PD000001"}}));
    const std::string grouped = create(*t, params({{"avar", "SG"}}));
    c.inject(grouped);
    const int theirs = storedCount(host::schema::kAozak, "czak", Value(grouped));
    const int before = seriesLast();
    EXPECT_EQ(t->ulozit(Value(true)), c.code);
    EXPECT_EQ(t->cErrorMessage.rfind(c.text, 0), 0u) << t->cErrorMessage;
    EXPECT_EQ(pendingOfCreation(), 0);
    EXPECT_TRUE(stored(host::schema::kAozak, child, "czak").isNull());
    EXPECT_EQ(storedCount(host::schema::kAozak, "czak", Value(grouped)), theirs);
    EXPECT_TRUE(stored(host::schema::kAozak, "PD000001", "czak1").empty());
    EXPECT_EQ(storedCount(host::schema::kAskupiny, "czak", Value(grouped)), 0);
    EXPECT_EQ(storedCount(host::schema::kSystzak), 0);
    EXPECT_EQ(storedCount(host::schema::kTsSmlouvy), 0);
    if (c.code != 14) {
      EXPECT_EQ(seriesLast(), before);
    }
    EXPECT_FALSE(t->oCislovac);
    t.reset();
  }
}

TEST_F(CommitTest, InsideTheCallersTransactionTheCallerDecides) {
  auto t = creation();
  const std::string a = create(*t, params({}));
  ds().begin();
  ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
  ASSERT_EQ(engineScript->calls.size(), 1u);
  EXPECT_EQ(engineScript->calls[0].txnLevel, 1);  // the discount joins the caller's transaction
  EXPECT_TRUE(stored(host::schema::kAozak, a, "czak").isNull());  // not yet for others
  ds().end();
  EXPECT_EQ(stored(host::schema::kAozak, a, "czak").text(), a);
  EXPECT_EQ(storedCount(host::schema::kTsSmlouvy), 1);
  // The caller rolls back: the rows are in the buffers again, and its discard takes them.
  const std::string b = create(*t, params({}));
  ds().begin();
  ASSERT_EQ(t->ulozit(Value(true)), 1);
  ds().rollback();
  EXPECT_TRUE(ds().area("AOZAK").hasPending());
  t->revert();
  EXPECT_EQ(pendingOfCreation(), 0);
  // A failure inside leaves the buffers for the caller's rollback and discard.
  insert(host::schema::kAskupiny, {{"czak", "SP000077"}, {"kat_kod", 3}});
  const std::string c = create(*t, params({}));
  conflictIn("ASKUPINY", host::schema::kAskupiny, "czak");
  ds().begin();
  EXPECT_EQ(t->ulozit(Value(true)), 18);
  EXPECT_GT(pendingOfCreation(), 0);
  ds().rollback();
  t->revert();
  EXPECT_EQ(pendingOfCreation(), 0);
  for (const auto& czak : {b, c}) EXPECT_TRUE(stored(host::schema::kAozak, czak, "czak").isNull());
  EXPECT_EQ(storedCount(host::schema::kTsSmlouvy), 1);
  EXPECT_EQ(seriesLast(), 1);
}

TEST_F(CommitTest, TwoDerivedJobOrdersAreStoredTogetherAndAFailingSecondOneDiscardsBoth) {
  header("PD000001");
  {
    auto t = creation(Value(".F."));
    const std::string d1 = create(*t, params({{"avar", "SD"}, {"czakr", "PD000001"}}));
    const std::string d2 = create(*t, params({{"avar", "SG"}, {"czakr", "PD000001"}}));
    EXPECT_EQ(t->oCreated->count(), 1u);  // each call's own
    ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
    EXPECT_EQ(stored(host::schema::kAozak, "PD000001", "czak1").text(), d1);
    EXPECT_EQ(stored(host::schema::kAozak, "PD000001", "czak2").text(), d2);
  }
  header("PD000002");
  {
    auto t = creation();
    create(*t, params({{"avar", "SD"}, {"czakr", "PD000002"}}));
    // A second one of the same variant finds its slot taken: both are discarded.
    EXPECT_EQ(t->vytvorit(Value(params({{"avar", "SD"}, {"czakr", "PD000002"}}))), 31);
    EXPECT_EQ(pendingOfCreation(), 0);
    EXPECT_TRUE(stored(host::schema::kAozak, "PD000002", "czak1").empty());
    auto& aozak = ds().area("AOZAK");
    aozak.setOrder("CZAK");
    ASSERT_TRUE(aozak.seek(Value("PD000002")));
    EXPECT_TRUE(aozak.get("czak1").empty());  // the slot is free in the buffer too
    EXPECT_EQ(t->ulozit(Value(true)), -2);
  }
  EXPECT_EQ(storedHeaders(), 4);
}

TEST_F(CommitTest, TheTimeAttendanceRowWaitsForTheCommit) {
  vc().set("iTimePro", 1);
  variant("KA", {{"tzk_tzk", 6}});
  auto t = creation();
  ASSERT_TRUE(ds().used("TPRO_ZAK"));  // the exchange tables were made for it
  EXPECT_EQ(ds().area("TPRO_ZAK").buffering(), db::buffering::kTableOptimistic);
  const std::string a = create(*t, params({{"adatdok", Date::ymd(2026, 3, 12)}, {"atimdok", "16:00:00"}}));
  EXPECT_EQ(pending("TPRO_ZAK"), 1);
  const std::string quote = create(*t, params({{"avar", "KA"}}));  // a price quote gets no row
  EXPECT_EQ(pending("TPRO_ZAK"), 1);
  auto exchangeRows = [&] {
    int id = h.engine->createSession();
    auto& wa = h.engine->session(id).use(host::schema::kTproZak, "t");
    int n = static_cast<int>(wa.recCount());
    h.engine->releaseSession(id);
    return n;
  };
  EXPECT_EQ(exchangeRows(), 0);
  ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
  EXPECT_EQ(exchangeRows(), 1);
  // A discarded job order takes its row with it.
  create(*t, params({}));
  EXPECT_EQ(pending("TPRO_ZAK"), 1);
  t->revert();
  EXPECT_EQ(pending("TPRO_ZAK"), 0);
  EXPECT_EQ(exchangeRows(), 1);
  // A conflict in the exchange table fails the commit with its code.
  create(*t, params({}));
  conflictIn("TPRO_ZAK", host::schema::kTproZak, "stav");
  EXPECT_EQ(t->ulozit(Value(true)), 25);
  EXPECT_EQ(t->cErrorMessage.rfind("Nepodařilo se provést TABLEUPDATE na tabulce TPRO_ZAK\r\nE: ", 0), 0u)
      << t->cErrorMessage;
  EXPECT_EQ(exchangeRows(), 1);
  EXPECT_EQ(storedHeaders(), 2);
  (void)a;
  (void)quote;
}
