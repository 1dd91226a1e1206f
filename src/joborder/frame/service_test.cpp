/*
 * Drives a job-order service through a small writer class and checks result codes, messages and
 * the rows left behind. A write passes a parameter test and appends a row that stays pending in
 * the test's data session until _save commits it or a revert or the release discards it. The tests
 * therefore compare two views: the pending rows of the session, and the stored rows as a second
 * session counts them. Several cases swap the current host or hold a lock from another session, so
 * the order in which scopes end matters.
 */
#include "joborder/frame/service.h"

#include <gtest/gtest.h>

#include <chrono>

#include "host/db/text.h"
#include "host/schema/framework.h"
#include "host/schema/joborders.h"
#include "host/session/messages.h"
#include "joborder/frame/service_fixture.h"

using namespace joborder;
using joborder::testing::ServiceFixture;
using db::Value;

namespace {

// A writer of text lines: one buffered table it writes, the variants it reads.
class zapis_radku : public JobOrderService {
 public:
  explicit zapis_radku(FrameSettings s = {.init = Initialisation::Lazily, .idAllocator = true, .writtenWord = "řádku"},
                       std::string table = host::schema::kAotext)
      : JobOrderService("zapis_radku", std::move(s)), table_(std::move(table)) {
    // The call stands in this body and not in the base constructor, because tables() is virtual
    // and reads table_, and both are ready only here.
    construct();
  }
  // Refused (-2) without a job-order number; code -3 for the text "bad".
  int _write(const Value& czak, const Value& text) {
    // The && keeps a refused parameter from reaching the append. The call returns 1 when both
    // steps succeed, otherwise the code of the refusal.
    return entry([&] { return test_parametru(czak, text) && zapis(czak, text); });
  }
  using JobOrderService::newId;

 private:
  std::vector<ServiceTable> tables() const override {
    // Only the first table is written, so it alone asks for buffering. The last path names a table
    // that does not exist, which shows that an optional one does not fail the opening.
    return {{.path = table_, .tag = "CZAK", .buffering = db::buffering::kTableOptimistic, .written = true},
            {.path = host::schema::kVzk, .tag = "DZTZ"},
            {.path = "servis\\free\\volitelna", .optional = true}};
  }
  bool test_parametru(const Value& czak, const Value& text) {
    return step([&] {
      // A value that is not text is refused like a blank one. Without a code of its own the
      // refusal gives -2, while the next check passes -3.
      require(czak.isText() && !db::trimRight(czak.text()).empty(), "Nebylo předáno číslo zakázky");
      require(!(text.isText() && text.text() == "bad"), "Nepovolený text", -3);
    });
  }
  bool zapis(const Value& czak, const Value& text) {
    return step([&] {
      // The area is found by its alias, so the table must have been opened by the initialisation
      // that precedes the steps of a call.
      auto& wa = session().area("AOTEXT");
      auto row = wa.blankBag();
      row->set("id", newId(std::chrono::seconds(15))).set("czak", czak).set("t_poloz", text);
      wa.append(*row);
    });
  }
  std::string table_;
};

class ServiceTest : public ServiceFixture {
 protected:
  // Rows still pending in the test's own session are not counted, since the count runs in a second
  // session.
  int storedTexts() { return storedCount(host::schema::kAotext); }
};

}  // namespace

TEST_F(ServiceTest, AMissingHostObjectRefusesConstructionAndEveryCall) {
  struct Case {
    const char* missing;
    const char* text;
  };
  const Case cases[] = {
      {"goLn", "Není zaveden objekt jazykových knihoven (goLn)"},
      {"goVC", "Není zaveden objekt VornCommu (goVC)"},
      {"goEr", "Není zaveden objekt pro správu chybových stavů (goEr)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    // Only a copy loses the object. The fixture's own host keeps its goEr, which errors() reads at
    // the end.
    host::Host other = h;
    if (std::string(c.missing) == "goLn") other.goLn.reset();
    if (std::string(c.missing) == "goVC") other.goVC.reset();
    if (std::string(c.missing) == "goEr") other.goEr.reset();
    // Declared before the writer, so the writer is released while the reduced host is still the
    // current one.
    host::HostScope s(other);
    zapis_radku w({.init = Initialisation::AtConstruction});
    EXPECT_FALSE(w.lInitialized);
    EXPECT_EQ(w.iResult, -2);
    EXPECT_EQ(w.cErrorMessage, c.text);
    // The second round shows that the refusal is repeated with its text and not reported just
    // once.
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(w._write(Value("SP000001"), Value("Olej")), -2);
      EXPECT_EQ(w.cErrorMessage, c.text);
    }
    EXPECT_TRUE(ds().aliases().empty());
    EXPECT_EQ(w._save(Value(true)), -2);
  }
  EXPECT_TRUE(errors().empty());  // a refusal is recorded nowhere
}

// A class that cannot be created is an error and not a refusal: it is recorded, the constructor
// leaves iResult at 0, and a later call returns -1 with the same text.
TEST_F(ServiceTest, AnErrorWhileInitialisingIsRecordedWithoutADialogAndFailsEveryCall) {
  classes->setMissing(host::framework::names::kComKrsTools);
  zapis_radku w;
  EXPECT_FALSE(w.lInitialized);
  EXPECT_EQ(w.iResult, 0);
  const std::string heading = host::MessageLibrary().PS("WYR20009") + "\r\n\r\nKonflikt:\r\nP: ";
  // A result of 0 from rfind with start 0 means that the message begins with the heading; the
  // conflict's details after it are left open.
  EXPECT_EQ(w.cErrorMessage.rfind(heading, 0), 0u) << w.cErrorMessage;
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_FALSE(errors()[0].shown);
  EXPECT_FALSE(h.goEr->lPreskocDialog);  // put back after the call
  const std::string text = w.cErrorMessage;
  EXPECT_EQ(w._write(Value("SP000001"), Value("Olej")), -1);
  EXPECT_EQ(w.cErrorMessage, text);
  EXPECT_TRUE(ds().aliases().empty());
}

TEST_F(ServiceTest, InitialisationOpensTheTablesAtConstructionAtTheFirstCallOrAgainAtEveryCall) {
  {
    zapis_radku w({.init = Initialisation::AtConstruction});
    EXPECT_TRUE(w.lInitialized);
    EXPECT_EQ(w.iResult, 0);
    EXPECT_TRUE(ds().used("AOTEXT"));
    EXPECT_EQ(ds().area("AOTEXT").buffering(), db::buffering::kTableOptimistic);
    EXPECT_FALSE(ds().used("VOLITELNA"));  // optional, and the table is not there
  }
  EXPECT_TRUE(ds().aliases().empty());  // the release closed what the object opened
  {
    zapis_radku w;
    EXPECT_TRUE(w.lInitialized);
    // With lazy initialisation lInitialized is already true although no table is open yet; the
    // first write opens them.
    EXPECT_FALSE(ds().used("AOTEXT"));
    EXPECT_EQ(w._write(Value("SP000001"), Value("Olej")), 1);
    EXPECT_TRUE(ds().used("AOTEXT"));
  }
  {
    zapis_radku w({.init = Initialisation::EveryCall});
    // Here lInitialized turns true only with the first call, unlike in the lazy mode.
    EXPECT_FALSE(w.lInitialized);
    EXPECT_EQ(w._write(Value("SP000001"), Value("Olej")), 1);
    EXPECT_TRUE(w.lInitialized);
    // The next call initialises again and finds the session object gone.
    host::Host other = h;
    other.goVC.reset();
    host::HostScope s(other);
    EXPECT_EQ(w._write(Value("SP000001"), Value("Olej")), -2);
    EXPECT_EQ(w.cErrorMessage, "Není zaveden objekt VornCommu (goVC)");
  }
}

TEST_F(ServiceTest, ATableThatCannotBeOpenedFailsTheCallAndTheNextCallTriesAgain) {
  // The path names a table that does not exist and is not optional, so the opening fails before
  // any step runs.
  zapis_radku w({.init = Initialisation::Lazily}, "servis\\zakazky\\aonic");
  EXPECT_EQ(w._write(Value("SP000001"), Value("Olej")), -1);
  EXPECT_NE(w.cErrorMessage.find("aonic.DBF"), std::string::npos) << w.cErrorMessage;
  EXPECT_FALSE(w.oData);
  EXPECT_TRUE(ds().aliases().empty());
  EXPECT_EQ(w._write(Value("SP000001"), Value("Olej")), -1);  // not a step on tables that are not there
  EXPECT_EQ(errors().size(), 2u);                              // the data object records each failure
}

TEST_F(ServiceTest, EachCallReportsItsOwnOutcome) {
  zapis_radku w;
  EXPECT_EQ(w._write(Value(""), Value("Olej")), -2);
  EXPECT_EQ(w.cErrorMessage, "Nebylo předáno číslo zakázky");
  EXPECT_EQ(w._write(Value("SP000001"), Value("bad")), -3);
  EXPECT_EQ(w.cErrorMessage, "Nepovolený text");
  EXPECT_EQ(w._write(Value("SP000001"), Value("Olej")), 1);
  // The success also clears the message that the refused call before it left.
  EXPECT_EQ(w.cErrorMessage, "");
  EXPECT_TRUE(errors().empty());
}

TEST_F(ServiceTest, SaveCommitsOnlyAfterSuccessfulWritesAndOtherwiseDiscardsEverything) {
  struct Case {
    const char* name;
    std::vector<const char*> texts;  // written in order; "" is a refused write
    Value save;
    int result;
    const char* message;
    int stored;
  };
  const Case cases[] = {
      {"fresh object", {}, Value(true), 1, "", 0},
      {"two good writes", {"Olej", "Filtr"}, Value(true), 1, "", 2},
      {"told to discard", {"Olej"}, Value(false), -2, "Nadřazená procedura předala pokyn ke zrušení změn", 0},
      {"not a logical value counts as false", {"Olej"}, Value(1), -2,
       "Nadřazená procedura předala pokyn ke zrušení změn", 0},
      {"a failed write after a good one", {"Olej", ""}, Value(true), -2,
       "Předchozí zápis řádku do bufferů neproběhl úspěšně, související změny v datech nelze akceptovat", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows committed by earlier cases stay stored: after "two good writes" the next case starts
    // from 2, so only the difference counts.
    const int before = storedTexts();
    {
      zapis_radku w;
      // An empty text also gives an empty job-order number, which the parameter test refuses.
      for (const char* t : c.texts) w._write(Value(*t ? "SP000001" : ""), Value(t));
      EXPECT_EQ(w._save(c.save), c.result);
      EXPECT_EQ(w.iResult, c.result);
      EXPECT_EQ(w.cErrorMessage, c.message);
      EXPECT_EQ(pending("AOTEXT"), 0);
    }
    // Counted after the writer is released, so a committed row must also outlast the release.
    EXPECT_EQ(storedTexts() - before, c.stored);
  }
}

TEST_F(ServiceTest, AFailedCommitNamesTheTableAndDiscardsOnlyWhenTheObjectOwnsTheCommit) {
  insert(host::schema::kAotext, {{"id", 1}, {"czak", "SP000001"}, {"t_poloz", "Původní"}});
  for (bool callersTransaction : {false, true}) {
    SCOPED_TRACE(callersTransaction ? "inside the caller's transaction" : "no transaction");
    zapis_radku w;
    ASSERT_EQ(w._write(Value("SP000001"), Value("Olej")), 1);
    // A pending change of a stored row that another workstation changed meanwhile.
    auto& wa = ds().area("AOTEXT");
    // Without an order goTop lands on the first record, the stored row. By the tag CZAK the
    // appended row would bear the same key.
    wa.setOrder("");
    wa.goTop();
    wa.replace("t_poloz", Value("Moje"));
    {
      int id = h.engine->createSession();
      auto& other = h.engine->session(id).use(host::schema::kAotext, "t");
      other.goTop();
      // The text differs in each round, so the second round changes the stored value again and the
      // conflict arises anew.
      other.replace("t_poloz", Value(callersTransaction ? "Cizí 2" : "Cizí 1"));
      h.engine->releaseSession(id);
    }
    if (callersTransaction) ds().begin();
    EXPECT_EQ(w._save(Value(true)), -2);
    EXPECT_EQ(w.cErrorMessage, "Nepodařilo se provést TABLEUPDATE na tabulce AOTEXT");
    // Two rows can be pending, the appended one and the changed one. Inside the caller's
    // transaction both stay for the caller to discard; otherwise the failed save has dropped them.
    EXPECT_EQ(pending("AOTEXT"), callersTransaction ? 2 : 0);
    if (callersTransaction) {
      ds().rollback();
      w.revert();
      EXPECT_EQ(pending("AOTEXT"), 0);
    }
    EXPECT_EQ(storedTexts(), 1);
  }
}

TEST_F(ServiceTest, RevertDiscardsOutsideTransactionsUnlessTheClassDiscardsAlways) {
  struct Case {
    Discard discard;
    bool inTransaction;
    int pendingAfter;
  };
  const Case cases[] = {
      {Discard::BufferedOutsideTransaction, false, 0}, {Discard::BufferedOutsideTransaction, true, 1},
      {Discard::OutsideTransaction, false, 0},         {Discard::OutsideTransaction, true, 1},
      {Discard::Always, false, 0},                     {Discard::Always, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.discard)) + (c.inTransaction ? " in a transaction" : ""));
    // Release does not revert here, so the explicit calls below are what empties the buffer.
    zapis_radku w({.init = Initialisation::Lazily, .revertOnRelease = false, .discard = c.discard});
    ASSERT_EQ(w._write(Value("SP000001"), Value("Olej")), 1);
    if (c.inTransaction) ds().begin();
    w.revert();
    EXPECT_EQ(pending("AOTEXT"), c.pendingAfter);
    if (c.inTransaction) ds().rollback();
    // With the transaction over, the revert discards under every setting; where the first one
    // already did, it finds nothing pending.
    w.revert();
    EXPECT_EQ(pending("AOTEXT"), 0);
  }
}

TEST_F(ServiceTest, ReleaseDiscardsThePendingRowsUnlessTheClassLeavesThemToItsCaller) {
  // The caller holds the table open and buffered, so that what the release
  // leaves stays in the caller's buffer.
  auto& texts = ds().use(host::schema::kAotext, "AOTEXT", {.select = false});
  texts.setBuffering(db::buffering::kTableOptimistic);
  for (bool revertOnRelease : {true, false}) {
    SCOPED_TRACE(revertOnRelease ? "reverts" : "leaves them");
    {
      zapis_radku w({.init = Initialisation::Lazily, .revertOnRelease = revertOnRelease});
      ASSERT_EQ(w._write(Value("SP000001"), Value("Olej")), 1);
    }
    EXPECT_EQ(pending("AOTEXT"), revertOnRelease ? 0 : 1);
    // Drops the row that the second round leaves on purpose; after the first round the buffer is
    // already empty.
    texts.tableRevert(db::Rows::All);
  }
  EXPECT_TRUE(ds().used("AOTEXT"));  // the caller's table stays open
}

TEST_F(ServiceTest, InstalledBrands) {
  vc().setZnacPodpory({20, 63});
  zapis_radku w;
  struct Case {
    Value brand;
    bool installed;
  };
  // A number matches whether it is whole or floating (20.0 finds 20), but text, a fraction and an
  // empty value do not match.
  const Case cases[] = {{Value(63), true},  {Value(20.0), true}, {Value("63"), false}, {Value(0), false},
                        {Value(63.5), false}, {Value(), false},  {Value(16), false}};
  for (const auto& c : cases) EXPECT_EQ(w.podporaznacky(c.brand), c.installed) << c.brand.toString();
  vc().set("iZnacPodpory", 1);  // only the first entry counts
  EXPECT_FALSE(w.podporaznacky(Value(63)));
  // Zero is no special case: it was refused above because the list lacked it, and is accepted once
  // listed.
  vc().setZnacPodpory({0});
  EXPECT_TRUE(w.podporaznacky(Value(0)));
}

TEST_F(ServiceTest, NewIdsAreAskedForAgainWithAPauseUntilTheLimit) {
  zapis_radku w;
  const auto first = w.newId(std::chrono::seconds(15));
  EXPECT_GT(first, 0);
  EXPECT_EQ(w.newId(std::chrono::seconds(15)), first + 1);
  // Another workstation holds the counter: no id within the limit, each try after a pause.
  int id = h.engine->createSession();
  auto& counter = h.engine->session(id).use(host::schema::kZzidTable, "t");
  counter.goTop();
  ASSERT_TRUE(counter.lock());
  const auto start = clock->steady();
  EXPECT_EQ(w.newId(std::chrono::seconds(2)), 0);
  EXPECT_GE(clock->steady() - start, std::chrono::seconds(2));
  // The wait may overshoot the limit, but by less than two pauses.
  EXPECT_LT(clock->steady() - start, std::chrono::seconds(2) + 2 * host::framework::kZzidRetryPause);
  counter.unlock();
  h.engine->releaseSession(id);
  // The failed tries used up no number: after first and first + 1 comes first + 2.
  EXPECT_EQ(w.newId(std::chrono::seconds(2)), first + 2);
}
