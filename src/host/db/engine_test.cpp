#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/db/db.h"
#include "host/db/test_errors.h"
#include "host/db/text.h"

using namespace host::db;

namespace {

// A fresh data root per test, removed afterwards.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("hostdb_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    EngineOptions o;
    o.clock = [] { return DateTime::of(Date::ymd(2026, 12, 21), 10, 30, 0); };
    engine = std::make_unique<Engine>(root, o);
    engine->ensureTable("servis\\zakazky\\aozak", Layout()
                                                     .I("aozak_id").autoinc(100)
                                                     .C("czak", 8)
                                                     .C("popis", 5)
                                                     .N("cena", 8, 2)
                                                     .Y("castka")
                                                     .D("adatfa")
                                                     .T("dt_add").defaultNow()
                                                     .L("lhotovo")
                                                     .M("poznamka")
                                                     .I("kat_kod")
                                                     .tag("CZAK", "czak")
                                                     .tag("CZAKKAT", "czak+STR(kat_kod,10)")
                                                     .tag("ADATFA", "adatfa"));
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(root);
  }

  DataSession& ds() { return engine->session(); }

  static void appendRow(WorkArea& wa, const char* czak, int kat) {
    auto b = wa.blankBag();
    b->set("czak", czak).set("kat_kod", kat);
    wa.append(*b);
  }

  static inline int counter = 0;
  std::filesystem::path root;
  std::unique_ptr<Engine> engine;
};

// Runs `body` in a process of its own: 0 when it returned, 1 when it threw.
int inChild(const std::function<void()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 1;
    try {
      body();
      rc = 0;
    } catch (...) {
    }
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(EngineTest, FieldsArePaddedRoundedAndCut) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  auto b = Bag::make();
  b->set("czak", "AB1").set("popis", "Příliš…dlouhé").set("cena", 12.345).set("castka", 0.12345).set("extra", 1);
  wa.append(*b);
  EXPECT_EQ(wa["czak"].text(), "AB1     ");
  EXPECT_EQ(wa["popis"].text(), "Příli");  // five characters of the host code page
  EXPECT_DOUBLE_EQ(wa["cena"].number(), 12.35);
  EXPECT_EQ(wa["castka"].money().toString(), "0.1235");
  EXPECT_EQ(wa["aozak_id"].integer(), 100);                       // autoincrement
  EXPECT_EQ(wa["dt_add"].dateTime().iso(), "2026-12-21 10:30:00");  // default of insertion
  EXPECT_TRUE(wa["adatfa"].date().isEmpty());
  wa.replace("popis", "a…b");
  EXPECT_EQ(wa["popis"].text(), "a…b  ");
  // Read back from the store, not from the work area's copy.
  ds().close("aozak");
  auto& again = ds().use("servis\\zakazky\\aozak");
  EXPECT_EQ(again["popis"].text(), "a…b  ");
  EXPECT_EQ(again["castka"].money().toString(), "0.1235");
  EXPECT_EQ(again["aozak_id"].integer(), 100);
  EXPECT_EQ(errorOf([&] { again.replace("cena", 1234567.0); }), err::kNumericOverflow);
  EXPECT_EQ(errorOf([&] { again.replace("cena", "12"); }), err::kTypeMismatch);
  EXPECT_EQ(errorOf([&] { again.replace("czak", Value()); }), err::kNullNotAllowed);
}

// A row appended from a bag takes each field from the member of its name,
// whatever the order, case or company of the members; the fields the bag
// lacks get their defaults (fitted), an autoincrement its next number.
TEST_F(EngineTest, AppendFromABagTakesEachFieldByItsName) {
  engine->ensureTable("servis\\zakazky\\aostav", Layout()
                                                   .I("id").autoinc(7)
                                                   .C("czak", 8)
                                                   .C("stav", 3).defaultValue(Value("K"))
                                                   .N("cena", 8, 2)
                                                   .D("den").defaultToday()
                                                   .T("dt_add").defaultNow()
                                                   .C("popis", 5));
  using Members = std::vector<std::pair<std::string, Value>>;
  struct Case {
    const char* what;
    Members members;
    std::vector<std::string> czakStavCenaDenPopis;  // as the row reads them
  };
  const std::vector<Case> cases = {
      {"in the layout's order",
       {{"id", 99}, {"czak", "A1"}, {"stav", "Z"}, {"cena", 1.5}, {"den", Date::ymd(2026, 1, 2)},
        {"dt_add", DateTime::of(Date::ymd(2026, 1, 2), 3, 4, 5)}, {"popis", "p"}},
       {"A1      ", "Z  ", "1.5", "2026-01-02", "p    "}},
      {"reversed", {{"popis", "q"}, {"cena", 2.0}, {"stav", "Y"}, {"czak", "A2"}}, {"A2      ", "Y  ", "2", "2026-12-21", "q    "}},
      {"in capitals among other members",
       {{"POZN", "x"}, {"CZAK", "A3"}, {"Cena", 3.25}, {"navic", 1}, {"popis", "r"}},
       {"A3      ", "K  ", "3.25", "2026-12-21", "r    "}},
      {"the caller's few, then the rest in the layout's order",
       {{"popis", "s"}, {"czak", "A4"}, {"id", 0}, {"stav", "X"}, {"cena", 4.0}, {"den", Date()}, {"dt_add", DateTime()}},
       {"A4      ", "X  ", "4", "", "s    "}},
      {"none of the fields", {{"jine", 1}}, {"        ", "K  ", "0", "2026-12-21", "     "}},
  };
  auto& wa = ds().use("servis\\zakazky\\aostav");
  std::int64_t id = 7;
  for (const auto& c : cases) {
    auto b = Bag::make();
    for (const auto& [n, v] : c.members) b->set(n, v);
    wa.append(*b);
    const std::vector<std::string> got = {wa["czak"].text(), wa["stav"].text(), wa["cena"].toString(),
                                          wa["den"].date().isEmpty() ? "" : wa["den"].date().iso(), wa["popis"].text()};
    EXPECT_EQ(got, c.czakStavCenaDenPopis) << c.what;
    EXPECT_EQ(wa["id"].integer(), id++) << c.what;  // never the bag's
  }
  // The default of insertion where the bag has none, the bag's where it has one.
  wa.goTop();
  EXPECT_EQ(wa["dt_add"].dateTime().iso(), "2026-01-02 03:04:05");
  wa.skip();
  EXPECT_EQ(wa["dt_add"].dateTime().iso(), "2026-12-21 10:30:00");
}

// Rows are fitted in place where a value may already fit: the result and the
// error must be those of a fresh fit, whatever kind of value comes.
TEST(LayoutFit, FittingInPlaceGivesWhatAFreshFitGives) {
  const Layout l = Layout().C("kod", 4).N("mnoz", 6, 2).I("kus").Y("cena").D("den").T("cas").L("ok").M("pozn").C("volny", 3).null();
  struct Case {
    std::size_t field;
    Value v;
  };
  const DateTime at = DateTime::of(Date::ymd(2026, 3, 4), 5, 6, 7);
  const std::vector<Case> cases = {
      {0, Value("AB")},           {0, Value("ABCD")},        {0, Value("ABCDEF")},   {0, Value::memo("AB")},
      {0, Value("Příliš")},       {0, Value(7)},             {0, Value()},           {1, Value(1.005)},
      {1, Value(-0.0)},           {1, Value(12.5)},          {1, Value(1234567.0)},  {1, Value(3)},
      {1, Value(Money::fromUnits(12345))},                   {1, Value("1")},        {2, Value(7)},
      {2, Value(2.75)},           {2, Value(std::int64_t{1} << 40)},                 {3, Value(Money::fromUnits(5))},
      {3, Value(0.12345)},        {3, Value(4)},             {4, Value(Date::ymd(2026, 1, 2))},
      {4, Value(at)},             {5, Value(at)},            {5, Value(Date::ymd(2026, 1, 2))},
      {6, Value(true)},           {6, Value(1)},             {7, Value::memo("m")},  {7, Value("text")},
      {8, Value()},               {8, Value("x")},
  };
  for (const auto& c : cases) {
    const std::string what = l[c.field].name + " <- " + c.v.toString();
    Value fresh, inPlace = c.v;
    const int freshError = errorOf([&] { fresh = l.fit(c.field, c.v); });
    const int inPlaceError = errorOf([&] { l.fitInPlace(c.field, inPlace); });
    EXPECT_EQ(inPlaceError, freshError) << what;
    if (freshError != 0) continue;
    EXPECT_EQ(inPlace.type(), fresh.type()) << what;
    EXPECT_TRUE(inPlace == fresh || (inPlace.isNull() && fresh.isNull())) << what;
    if (fresh.type() == Type::Number) {
      EXPECT_EQ(std::signbit(inPlace.number()), std::signbit(fresh.number())) << what;
    }
  }
}

TEST_F(EngineTest, PathFormsNameOneTable) {
  for (const char* path : {"servis\\zakazky\\aozak", "Servis/Zakazky/AOZAK.DBF", "SERVIS\\ZAKAZKY\\aozak.dbf",
                           "servis\\\\zakazky\\.\\aozak", "servis\\x\\..\\zakazky\\aozak"}) {
    EXPECT_TRUE(engine->tableExists(path)) << path;
    EXPECT_EQ(Engine::tableName(path), "servis/zakazky/aozak") << path;
  }
  EXPECT_FALSE(engine->tableExists("servis\\zakazky\\aotext"));
  EXPECT_EQ(errorOf([&] { Engine::tableName("..\\outside"); }), err::kFileNotFound);
  auto& a = ds().use("Servis\\Zakazky\\AOZAK.DBF", "prvni");
  auto& b = ds().use("servis/zakazky/aozak", "druhy");  // the same table under two aliases
  appendRow(a, "AB000001", 1);
  b.goTop();
  EXPECT_EQ(b["czak"].text(), "AB000001");
}

TEST_F(EngineTest, ErrorNumbersOnBadInput) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  appendRow(wa, "AB000001", 1);
  EXPECT_EQ(errorOf([&] { ds().use("servis\\nic"); }), err::kFileNotFound);
  EXPECT_EQ(errorOf([&] { ds().use("c:\\modul\\nic.dbf"); }), err::kFileNotFound);
  EXPECT_EQ(errorOf([&] { ds().area("nikde"); }), err::kAliasNotFound);
  EXPECT_EQ(errorOf([&] { ds().select("nikde"); }), err::kAliasNotFound);
  EXPECT_EQ(errorOf([&] { ds().use("servis\\zakazky\\aozak", "AOZAK"); }), err::kAliasInUse);
  EXPECT_EQ(errorOf([&] { wa.go(2); }), err::kRecordOutOfRange);
  EXPECT_EQ(errorOf([&] { wa.go(0); }), err::kRecordOutOfRange);
  EXPECT_EQ(errorOf([&] { (void)wa["nepole"]; }), err::kVariableNotFound);
  EXPECT_EQ(errorOf([&] { wa.setOrder("NETAG"); }), err::kTagNotFound);
  wa.setOrder("CZAK");
  EXPECT_EQ(errorOf([&] { wa.seek(5); }), err::kTypeMismatch);
  EXPECT_EQ(errorOf([&] { ds().queryValue("SELECT nic FROM aozak"); }), err::kVariableNotFound);
  EXPECT_EQ(errorOf([&] { ds().queryValue("SELECT * FROM nikde"); }), err::kAliasNotFound);
  // A failed write leaves the row as it was.
  EXPECT_EQ(errorOf([&] { wa.replace({{"popis", "ok"}, {"cena", "x"}}); }), err::kTypeMismatch);
  wa.go(1);
  EXPECT_EQ(wa["popis"].text(), "     ");
}

TEST_F(EngineTest, NavigationBofEofAndOrders) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  EXPECT_TRUE(wa.eof());
  EXPECT_TRUE(wa.bof());
  EXPECT_EQ(wa.recno(), 1);
  appendRow(wa, "CC", 1);
  appendRow(wa, "AA", 2);
  appendRow(wa, "BB", 3);
  wa.goTop();
  EXPECT_EQ(wa["czak"].text(), "CC      ");
  wa.setOrder("czak");
  EXPECT_EQ(wa.order(), "CZAK");
  std::vector<std::string> seen;
  wa.scan([&] { seen.push_back(trimRight(wa["czak"].text())); });
  EXPECT_EQ(seen, (std::vector<std::string>{"AA", "BB", "CC"}));
  EXPECT_TRUE(wa.eof());
  EXPECT_EQ(wa.recno(), 4);
  wa.skip(-1);
  EXPECT_EQ(wa["czak"].text(), "CC      ");
  wa.goTop();
  wa.skip(-1);
  EXPECT_TRUE(wa.bof());
  EXPECT_EQ(wa["czak"].text(), "AA      ");
  wa.goBottom();
  EXPECT_EQ(wa["czak"].text(), "CC      ");
  wa.skip(5);
  EXPECT_TRUE(wa.eof());
  EXPECT_EQ(errorOf([&] { wa.skip(1); }), 4);
  wa.clearOrder();
  wa.go(2);
  wa.skip(1);
  EXPECT_EQ(wa.recno(), 3);
  EXPECT_TRUE(wa.locate([&] { return wa["kat_kod"].integer() == 1; }));
  EXPECT_EQ(wa.recno(), 1);
  EXPECT_FALSE(wa.continueLocate());
  // SCAN with FOR and WHILE
  int n = 0;
  wa.goTop();
  wa.scan([&] { ++n; }, {.forCond = [&] { return wa["kat_kod"].integer() != 2; },
                         .whileCond = [&] { return wa["kat_kod"].integer() < 3; }});
  EXPECT_EQ(n, 1);
  EXPECT_EQ(wa.recno(), 3);
}

TEST_F(EngineTest, LongScansSeeEveryRowOnce) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  std::mt19937 rnd(7);
  for (int i = 0; i < 1500; ++i) appendRow(wa, ("K" + std::to_string(rnd() % 300)).c_str(), static_cast<int>(i));
  wa.setOrder("CZAKKAT");
  std::string last;
  int n = 0;
  wa.scan([&] {
    auto k = wa.currentKey().text();
    EXPECT_LE(last, k);
    last = k;
    ++n;
  });
  EXPECT_EQ(n, 1500);
  n = 0;
  wa.goBottom();
  while (!wa.bof()) {
    ++n;
    wa.skip(-1);
  }
  EXPECT_EQ(n, 1500);
}

TEST_F(EngineTest, SeekPartialAndExact) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  appendRow(wa, "AB000001", 5);
  appendRow(wa, "AB000002", 3);
  appendRow(wa, "AB000002", 1);
  wa.setOrder("CZAK");
  EXPECT_TRUE(wa.seek("AB00000"));  // a shorter key matches as a prefix
  EXPECT_EQ(wa.recno(), 1);
  EXPECT_TRUE(wa.seek("AB000002"));
  EXPECT_EQ(wa.recno(), 2);  // the first of equal keys in record order
  EXPECT_FALSE(wa.seek("AB000003"));
  EXPECT_TRUE(wa.eof());
  EXPECT_FALSE(wa.found());
  ds().setExact(true);
  EXPECT_FALSE(wa.seek("AB00000"));
  EXPECT_TRUE(wa.seek("AB000001"));
  ds().setExact(false);
  // Composite key: walk while the key matches.
  wa.setOrder("CZAKKAT");
  std::vector<std::int64_t> kats;
  for (wa.seek("AB000002"); !wa.eof() && wa.keyMatches("AB000002"); wa.skip()) kats.push_back(wa["kat_kod"].integer());
  EXPECT_EQ(kats, (std::vector<std::int64_t>{1, 3}));
  EXPECT_TRUE(wa.seek("AB000002" + std::string("         3")));
  EXPECT_EQ(wa.recno(), 2);
  // INDEXSEEK without a move, and a seek on another tag.
  wa.go(1);
  EXPECT_TRUE(wa.indexSeek("AB000002", false, "CZAK"));
  EXPECT_EQ(wa.recno(), 1);
  EXPECT_FALSE(wa.indexSeek("ZZ", false));
  EXPECT_EQ(wa.recno(), 1);
  // A tag made at run time.
  wa.addTag("KAT", "kat_kod");
  EXPECT_TRUE(wa.seek(3));
  EXPECT_EQ(wa.recno(), 2);
  EXPECT_TRUE(ds().use("servis\\zakazky\\aozak", "druhy").hasTag("KAT"));
}

TEST_F(EngineTest, EmptyDatesSortFirstAlsoInBetween) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  appendRow(wa, "A", 1);
  wa.replace("adatfa", Date::ymd(2026, 3, 1));
  appendRow(wa, "B", 2);  // empty date
  appendRow(wa, "C", 3);
  wa.replace("adatfa", Date::ymd(2025, 1, 31));
  wa.setOrder("ADATFA");
  wa.goTop();
  EXPECT_EQ(trimRight(wa["czak"].text()), "B");
  auto count = [&](Value from, Value to) {
    return ds().queryValue("SELECT COUNT(*) FROM aozak WHERE adatfa BETWEEN ? AND ?", {from, to}).integer();
  };
  EXPECT_EQ(count(Date::ymd(2025, 1, 1), Date::ymd(2026, 12, 31)), 2);
  EXPECT_EQ(count(Date(), Date::ymd(2025, 12, 31)), 2);
  EXPECT_EQ(count(Date(), Date()), 1);
  EXPECT_EQ(ds().queryValue("SELECT czak FROM aozak ORDER BY adatfa LIMIT 1").text(), "B       ");
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aozak WHERE EMPTY(adatfa)").integer(), 1);
  EXPECT_EQ(ds().queryValue("SELECT MIN(adatfa) FROM aozak WHERE NOT EMPTY(adatfa)").date(), Date::ymd(2025, 1, 31));
}

TEST_F(EngineTest, DeletedRowsSwitch) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  appendRow(wa, "A", 1);
  appendRow(wa, "B", 2);
  appendRow(wa, "C", 3);
  wa.go(2);
  wa.deleteRecord();
  EXPECT_TRUE(wa.deleted());
  auto names = [&] {
    std::string s;
    wa.scan([&] { s += trimRight(wa["czak"].text()); });
    return s;
  };
  EXPECT_EQ(names(), "ABC");
  ds().setDeletedHidden(true);
  EXPECT_EQ(names(), "AC");
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aozak").integer(), 2);
  wa.setOrder("CZAK");
  EXPECT_FALSE(wa.seek("B"));
  wa.go(2);  // GO still reaches a deleted row
  wa.recall();
  EXPECT_EQ(names(), "ABC");
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aozak").integer(), 3);
  ds().setDeletedHidden(false);
}

// A table's view follows the deletion switch as it stands at the query,
// however often it was switched since the last query.
TEST_F(EngineTest, AQueryCountsTheDeletedRowsAsTheSwitchNowStands) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  appendRow(wa, "A", 1);
  appendRow(wa, "B", 2);
  wa.deleteRecord();
  struct Case {
    std::vector<bool> switches;  // set one after the other before the query
    std::int64_t rows;
  };
  const Case cases[] = {
      {{}, 2},
      {{true}, 1},
      {{true, false}, 2},
      {{false, true}, 1},
      {{true, false, true}, 1},
      {{true, true, false}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aozak").integer(), 2);  // the view made with the switch off
    for (bool hide : c.switches) ds().setDeletedHidden(hide);
    EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aozak").integer(), c.rows) << c.switches.size();
    ds().setDeletedHidden(false);
  }
}

// Queries see an alias only while it is in use, and always what it stands
// for now: its table, the deletion switch, a cursor in its place, and after
// a rollback that took back what was made for queries inside it.
TEST_F(EngineTest, QueriesFollowWhatAnAliasStandsFor) {
  engine->ensureTable("servis\\zakazky\\aotext", Layout().C("czak", 8).C("text", 20));
  auto count = [&](const char* alias) {
    return ds().queryValue(Sql("SELECT COUNT(*) FROM ") + Sql::identifier(alias)).integer();
  };
  auto& wa = ds().use("servis\\zakazky\\aozak", "data");
  appendRow(wa, "A", 1);
  appendRow(wa, "B", 2);
  wa.deleteRecord();
  EXPECT_EQ(count("data"), 2);
  ds().close("data");
  EXPECT_EQ(errorOf([&] { count("data"); }), err::kAliasNotFound);
  EXPECT_EQ(errorOf([&] { ds().query("SELECT czak FROM data", {}, "cX"); }), err::kAliasNotFound);

  ds().use("servis\\zakazky\\aozak", "data");
  EXPECT_EQ(count("data"), 2);
  ds().setDeletedHidden(true);
  EXPECT_EQ(count("data"), 1);
  ds().close("data");
  ds().use("servis\\zakazky\\aozak", "data");
  EXPECT_EQ(count("data"), 1);
  ds().setDeletedHidden(false);
  ds().close("data");

  ds().use("servis\\zakazky\\aotext", "data");
  EXPECT_EQ(count("data"), 0);
  EXPECT_EQ(errorOf([&] { count("aozak"); }), err::kAliasNotFound);
  ds().close("data");
  auto& cursor = ds().createCursor("data", Layout().C("x", 3));
  cursor.appendBlank();
  EXPECT_EQ(count("data"), 1);
  ds().close("data");
  EXPECT_EQ(errorOf([&] { count("data"); }), err::kAliasNotFound);

  // Made inside a transaction that is rolled back.
  for (bool nested : {false, true}) {
    ds().begin();
    if (nested) ds().begin();
    ds().use("servis\\zakazky\\aozak", "data");
    ds().createCursor("ctmp", Layout().C("x", 3)).appendBlank();
    EXPECT_EQ(count("data") + count("ctmp"), 3);
    ds().rollback();
    if (nested) ds().end();
    EXPECT_EQ(count("data") + count("ctmp"), 3) << nested;
    ds().close("data");
    ds().close("ctmp");
    ds().use("servis\\zakazky\\aozak", "data");
    EXPECT_EQ(count("data"), 2) << nested;
    ds().close("data");
  }
}

TEST_F(EngineTest, AliasesAndWorkAreas) {
  auto& a = ds().use("servis\\zakazky\\aozak", "Zakazky");
  EXPECT_EQ(a.alias(), "ZAKAZKY");
  EXPECT_TRUE(ds().used("zakazky"));
  EXPECT_EQ(ds().currentAlias(), "ZAKAZKY");
  auto& c = ds().createCursor("cTmp", Layout().C("x", 3));
  EXPECT_EQ(ds().currentAlias(), "CTMP");
  ds().select("ZAKAZKY");
  EXPECT_EQ(ds().selected(), &a);
  EXPECT_EQ(errorOf([&] { ds().createCursor("zakazky", Layout().C("x", 1)); }), 0);  // replaces the alias
  EXPECT_TRUE(ds().area("zakazky").isCursor());
  EXPECT_EQ(ds().aliases().size(), 2u);
  ds().close("ctmp");
  (void)c;
  EXPECT_FALSE(ds().used("ctmp"));
  // Exclusive use refuses another user (another data session here) and the other way round.
  auto& ex = ds().use("servis\\zakazky\\aozak", "excl", {.exclusive = true});
  EXPECT_TRUE(ex.exclusive());
  int two = engine->createSession();
  auto& other = engine->session(two);
  EXPECT_EQ(errorOf([&] { other.use("servis\\zakazky\\aozak", "other"); }), err::kFileInUse);
  ds().close("excl");
  other.use("servis\\zakazky\\aozak", "other");
  EXPECT_EQ(errorOf([&] { ds().use("servis\\zakazky\\aozak", "excl", {.exclusive = true}); }), err::kFileInUse);
  other.close("other");
  ds().use("servis\\zakazky\\aozak", "excl", {.exclusive = true});
}

TEST_F(EngineTest, DataSessionsAreSeparate) {
  ds().use("servis\\zakazky\\aozak");
  int two = engine->createSession();
  engine->setSession(two);
  EXPECT_FALSE(ds().used("aozak"));
  auto& mine = ds().use("servis\\zakazky\\aozak");
  appendRow(mine, "X", 1);
  ds().setDeletedHidden(true);
  engine->setSession(1);
  EXPECT_TRUE(ds().used("aozak"));
  EXPECT_FALSE(ds().deletedHidden());
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM aozak").integer(), 1);  // stored rows are shared
  engine->releaseSession(two);
  EXPECT_EQ(errorOf([&] { engine->setSession(two); }), err::kFunctionArgument);
}

TEST_F(EngineTest, QueryJoinsTableAndCursor) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  appendRow(wa, "AB000001", 1);
  wa.replace("cena", 100.0);
  appendRow(wa, "AB000002", 2);
  wa.replace("cena", 50.5);
  appendRow(wa, "AB000003", 3);
  auto& sel = ds().createCursor("cVyber", Layout().C("czak", 8).N("podil", 5, 2));
  auto row = sel.blankBag();
  row->set("czak", "AB000001").set("podil", 0.5);
  sel.append(*row);
  row->set("czak", "AB000002 ").set("podil", 1.0);
  sel.append(*row);
  auto& cur = ds().query(
      "SELECT a.czak, a.cena * c.podil AS dil, PADR(a.czak, 10) AS dlouhy, a.adatfa "
      "FROM aozak a JOIN cvyber c ON c.czak = a.czak WHERE a.kat_kod <= ? ORDER BY a.czak",
      {Value(2)}, "cVysledek");
  EXPECT_EQ(cur.recCount(), 2);
  EXPECT_EQ(cur.layout()[0].type, FieldType::Char);
  EXPECT_EQ(cur.layout()[0].width, 8);
  EXPECT_EQ(cur.layout()[2].width, 10);
  EXPECT_EQ(cur.layout()[3].type, FieldType::Date);
  cur.goTop();
  EXPECT_DOUBLE_EQ(cur["dil"].number(), 50.0);
  cur.skip();
  EXPECT_DOUBLE_EQ(cur["dil"].number(), 50.5);
  EXPECT_TRUE(cur["adatfa"].date().isEmpty());
  EXPECT_EQ(errorOf([&] { cur.replace("dil", 1.0); }), err::kReadOnly);
  // A parameter in place of text: the value never becomes SQL.
  auto& none = ds().query("SELECT czak FROM aozak WHERE czak = ?", {Value("x' OR '1'='1")}, "cNic");
  EXPECT_EQ(none.recCount(), 0);
  // Outer join, UNION, NOT IN, GROUP BY.
  auto& grp = ds().query(
      "SELECT a.czak, COUNT(c.czak) AS n FROM aozak a LEFT JOIN cvyber c ON c.czak = a.czak GROUP BY a.czak "
      "UNION ALL SELECT 'ZZ', 0 WHERE 'AB000003' NOT IN (SELECT czak FROM cvyber) ORDER BY 1",
      {}, "cSkup", {.readWrite = true});
  EXPECT_EQ(grp.recCount(), 4);
  grp.goBottom();
  EXPECT_EQ(grp["czak"].text(), "ZZ      ");
  grp.replace("n", 7);  // a writable result
  EXPECT_EQ(grp["n"].integer(), 7);
  EXPECT_EQ(errorOf([&] { ds().query("SELECT ? FROM aozak", {}, "cX"); }), err::kFunctionArgument);
}

TEST_F(EngineTest, CursorsWithTagsAndWrites) {
  auto& c = ds().createCursor("cPolozky", Layout().I("id").autoinc().C("kod", 4).N("mnoz", 6, 1).tag("KOD", "kod"));
  for (const char* k : {"b", "a", "c", "a"}) {
    auto b = c.blankBag();
    b->set("kod", k).set("mnoz", 1.25);
    c.append(*b);
  }
  EXPECT_EQ(c["id"].integer(), 4);
  EXPECT_DOUBLE_EQ(c["mnoz"].number(), 1.3);
  c.setOrder("KOD");
  EXPECT_TRUE(c.seek("a"));
  EXPECT_EQ(c["id"].integer(), 2);
  c.skip();
  EXPECT_EQ(c["id"].integer(), 4);
  c.replace("kod", "z");  // the row moves in the order
  c.skip();
  EXPECT_TRUE(c.eof());
  c.goTop();
  c.deleteRecord();
  ds().setDeletedHidden(true);
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM cpolozky").integer(), 3);
  ds().setDeletedHidden(false);
  auto bag = c.scatter();
  EXPECT_TRUE(bag->has("MNOZ"));
  auto blank = c.blankBag();
  blank->remove("mnoz");
  c.gather(*blank);  // missing members take blank values
  EXPECT_EQ(c["mnoz"].number(), 0.0);
}

TEST_F(EngineTest, BuiltInTablesOpenReadOnly) {
  Engine::registerBuiltin("C:\\modul\\_063\\data\\prvky.dbf", Layout().C("id", 4).C("nazev", 10).tag("ID", "id"),
                          {{Value("E1"), Value("Prvni")}, {Value("E2"), Value("Druhy")}});
  auto& b = ds().use("c:/MODUL/_063/data/PRVKY");
  EXPECT_TRUE(b.readOnly());
  b.setOrder("ID");
  EXPECT_TRUE(b.seek("E2"));
  EXPECT_EQ(b["nazev"].text(), "Druhy     ");
  EXPECT_EQ(errorOf([&] { b.replace("nazev", "x"); }), err::kReadOnly);
  EXPECT_EQ(ds().queryValue("SELECT nazev FROM prvky WHERE id = ?", {Value("E1")}).text(), "Prvni     ");
}

TEST_F(EngineTest, LayoutGrowsWithoutLosingRows) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  appendRow(wa, "A", 1);
  ds().close("aozak");
  Layout grown = *engine->tableLayout("servis\\zakazky\\aozak");
  grown.C("novy", 3).N("pocet", 4).tag("NOVY", "novy");
  engine->ensureTable("servis\\zakazky\\aozak", grown);
  auto& again = ds().use("servis\\zakazky\\aozak");
  EXPECT_EQ(again["novy"].text(), "   ");
  EXPECT_EQ(again["pocet"].number(), 0.0);
  EXPECT_EQ(again["czak"].text(), "A       ");
  EXPECT_TRUE(again.hasTag("NOVY"));
  EXPECT_EQ(errorOf([&] { engine->ensureTable("x", Layout().C("a", 2).tag("T", "nic+a")); }), err::kVariableNotFound);
  EXPECT_FALSE(engine->tableExists("x"));
}

// The engine and its sessions keep what they read of the catalog; every
// change of it, by this engine, another one on the root or another process,
// is seen at the next look-up or opening.
TEST_F(EngineTest, KeptCatalogFollowsEveryChangeOfIt) {
  const char* const kOrders = "servis\\zakazky\\aozak";
  auto& wa = ds().use(kOrders);
  appendRow(wa, "A", 1);
  ds().close("aozak");
  EXPECT_FALSE(engine->tableExists("texty"));
  EXPECT_EQ(errorOf([&] { ds().use("texty"); }), err::kFileNotFound);
  auto fields = [&] { return engine->tableLayout(kOrders)->size(); };
  const std::size_t before = fields();

  // Another engine on the root (another workstation) grows the table and makes another.
  {
    Engine other(root);
    Layout grown = *other.tableLayout(kOrders);
    grown.C("novy", 3).tag("NOVY", "novy");
    other.ensureTable(kOrders, grown);
    other.ensureTable("texty", Layout().C("text", 10));
  }
  EXPECT_EQ(fields(), before + 1);
  EXPECT_TRUE(engine->tableExists("texty"));
  EXPECT_NO_THROW(ds().use("texty"));
  auto& again = ds().use(kOrders);
  EXPECT_EQ(again["novy"].text(), "   ");
  EXPECT_TRUE(again.hasTag("NOVY"));
  ds().close("aozak");

  // Another process adds a tag through a work area (a change of the catalog row alone).
  ASSERT_EQ(inChild([&] { Engine(root).session().use(kOrders).addTag("POPIS", "popis"); }), 0);
  EXPECT_GE(engine->tableLayout(kOrders)->tagIndex("POPIS"), 0);
  EXPECT_TRUE(ds().use(kOrders).hasTag("POPIS"));
  ds().close("aozak");

  // This engine's own change, and a change that fails and leaves the catalog as it was.
  Layout mine = *engine->tableLayout(kOrders);
  mine.N("pocet", 4);
  engine->ensureTable(kOrders, mine);
  EXPECT_EQ(fields(), before + 2);
  EXPECT_GE(ds().use(kOrders).layout().indexOf("pocet"), 0);
  EXPECT_EQ(errorOf([&] { engine->ensureTable("chybna", Layout().C("a", 2).tag("T", "nic+a")); }),
            err::kVariableNotFound);
  EXPECT_FALSE(engine->tableExists("chybna"));
}

// A tag added inside a transaction that is rolled back is kept by no one:
// not by the engine that looked the table up meanwhile, nor by another
// session that opened it, nor by the session that added it.
TEST_F(EngineTest, ARolledBackChangeOfTheCatalogIsNotKept) {
  const char* const kOrders = "servis\\zakazky\\aozak";
  auto& other = engine->session(engine->createSession());
  ds().begin();
  ds().use(kOrders).addTag("POPIS", "popis");
  EXPECT_LT(engine->tableLayout(kOrders)->tagIndex("POPIS"), 0);
  EXPECT_FALSE(other.use(kOrders).hasTag("POPIS"));
  other.close("aozak");
  ds().rollback();
  ds().close("aozak");
  EXPECT_FALSE(ds().use(kOrders).hasTag("POPIS"));
  ds().close("aozak");
  EXPECT_LT(engine->tableLayout(kOrders)->tagIndex("POPIS"), 0);
  EXPECT_FALSE(other.use(kOrders).hasTag("POPIS"));
  Engine(root).session().use(kOrders).addTag("CENA", "cena");  // the next change is seen again
  EXPECT_GE(engine->tableLayout(kOrders)->tagIndex("CENA"), 0);
  other.close("aozak");
  EXPECT_TRUE(other.use(kOrders).hasTag("CENA"));

  // The catalog's version that a rolled-back change had taken is taken again
  // by the next change another one makes: it is still seen as a change.
  engine->ensureTable("texty", Layout().C("text", 10));
  engine->ensureTable("poznamky", Layout().C("text", 10));
  Engine second(root);
  auto& orders = ds().use(kOrders);
  appendRow(second.session().use(kOrders), "B", 2);  // the data file changed since the session looked
  second.session().close("aozak");
  ds().begin();
  orders.addTag("DATUM", "adatfa");
  ds().use("texty");  // so it reads the catalog's version inside its transaction
  ds().rollback();
  EXPECT_FALSE(ds().use("poznamky").hasTag("TEXT"));  // first opened now
  ds().close("poznamky");
  second.session().use("poznamky").addTag("TEXT", "text");
  EXPECT_TRUE(ds().use("poznamky").hasTag("TEXT"));
}

// Under the current session's held reads a table is there as their state of
// the catalog has it, as the session's openings find it: another
// workstation's new table shows once the reads end; this engine's own change
// shows at once.
TEST_F(EngineTest, TableLookUpUnderHeldReadsAgreesWithTheOpenings) {
  ds().holdReads(true);
  EXPECT_FALSE(engine->tableExists("texty"));
  Engine(root).ensureTable("texty", Layout().C("text", 10));
  const bool opens = errorOf([&] { ds().use("texty"); }) == 0;
  EXPECT_EQ(engine->tableExists("texty"), opens);
  ds().close("texty");
  ds().holdReads(false);
  EXPECT_TRUE(engine->tableExists("texty"));

  ds().holdReads(true);
  EXPECT_FALSE(engine->tableExists("poznamky"));
  EXPECT_TRUE(engine->tableExists("texty"));
  engine->ensureTable("poznamky", Layout().C("text", 10));
  EXPECT_TRUE(engine->tableExists("poznamky"));
  EXPECT_NO_THROW(ds().use("poznamky"));
  // Another session of the engine has reads of its own; the current one's answer.
  const int other = engine->createSession();
  engine->session(other).holdReads(true);
  EXPECT_FALSE(engine->tableExists("seznam"));
  Engine(root).ensureTable("seznam", Layout().C("text", 10));
  engine->setSession(other);
  EXPECT_TRUE(engine->tableExists("seznam"));
  engine->setSession(1);
  engine->session(other).holdReads(false);
  ds().holdReads(false);
  EXPECT_TRUE(engine->tableExists("seznam"));
  EXPECT_FALSE(engine->tableExists("chybi"));
}

// A data root made before the catalog had its version gets it at the first
// opening, and then follows the changes as any other.
TEST_F(EngineTest, CatalogWithoutItsVersionGetsIt) {
  engine.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((root / Engine::kDataFile).string().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "DROP TRIGGER _hostdb_tables_added; DROP TRIGGER _hostdb_tables_changed; "
                         "DROP TRIGGER _hostdb_tables_dropped; DROP TABLE _hostdb_catalog",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  engine = std::make_unique<Engine>(root);
  EXPECT_FALSE(engine->tableExists("texty"));
  Engine(root).ensureTable("texty", Layout().C("text", 10));
  EXPECT_TRUE(engine->tableExists("texty"));
  EXPECT_NO_THROW(ds().use("texty"));
}

// An opening without a work area takes the lowest free number, whatever
// closed, was parked or opened in a given area before; aliases are one
// whatever their case.
TEST_F(EngineTest, AnOpeningTakesTheLowestFreeWorkArea) {
  const char* const kOrders = "servis\\zakazky\\aozak";
  Parking holder(ds());
  struct Step {
    char what;  // o: open (in `area` when not 0), c: close, p: park
    const char* alias;
    int area;
    int number;  // of the alias after an opening
  };
  const Step steps[] = {
      {'o', "a", 0, 1}, {'o', "b", 0, 2}, {'o', "c", 0, 3}, {'o', "e", 5, 5}, {'o', "d", 0, 4},
      {'o', "f", 0, 6}, {'c', "B", 0, 0}, {'o', "g", 0, 2}, {'p', "a", 0, 0}, {'c', "D", 0, 0},
      {'o', "h", 0, 1}, {'o', "i", 0, 4}, {'o', "j", 0, 7}, {'c', "E", 0, 0}, {'o', "k", 0, 5},
      {'o', "A", 0, 8}, {'o', "l", 9, 9}, {'o', "m", 0, 10},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(1, s.what) + " " + s.alias);
    if (s.what == 'c') {
      ds().close(s.alias);
    } else if (s.what == 'p') {
      ds().park(s.alias, holder);
    } else {
      EXPECT_EQ(ds().use(kOrders, s.alias, {.select = false, .area = s.area}).number(), s.number);
      EXPECT_EQ(ds().area(upperName(s.alias)).number(), s.number);
    }
    EXPECT_FALSE(s.what != 'o' && ds().used(s.alias));
  }
  EXPECT_EQ(ds().aliases().size(), 10u);
}

TEST_F(EngineTest, DeletedSwitchDuringAScanKeepsTheScanGoing) {
  auto& wa = ds().use("servis\\zakazky\\aozak");
  for (int i = 0; i < 5; ++i) appendRow(wa, ("R" + std::to_string(i)).c_str(), i);
  int n = 0;
  wa.scan([&] {
    ++n;
    ds().setDeletedHidden(true);   // switched on and off again between two moves
    ds().setDeletedHidden(false);
  });
  EXPECT_EQ(n, 5);
}

// Held reads see one state of the data root between the session's own
// writes; those writes, with or without a transaction, last at once.
TEST_F(EngineTest, HeldReadsShareOneStateAndLetWritesThrough) {
  engine->ensureTable("texty", Layout().C("czak", 8));  // without numbering: a plain INSERT
  auto& held = ds();
  auto& orders = held.use("servis\\zakazky\\aozak", "aozak");
  auto& texts = held.use("texty", "texty");
  auto& other = engine->session(engine->createSession());
  auto& theirs = other.use("servis\\zakazky\\aozak", "aozak");
  other.use("texty", "texty");
  auto count = [](DataSession& s, const char* table) {
    return s.queryValue(Sql("SELECT COUNT(*) FROM ") + Sql::identifier(table)).integer();
  };
  appendRow(orders, "A1", 1);

  held.holdReads(true);
  EXPECT_EQ(count(held, "aozak"), 1);
  appendRow(theirs, "B1", 2);
  EXPECT_EQ(count(held, "aozak"), 1) << "one state while the reads are held";
  EXPECT_EQ(orders.recCount(), 1);

  auto row = texts.blankBag();
  row->set("czak", "T1");
  texts.append(*row);
  EXPECT_EQ(count(other, "texty"), 1) << "a write of the session lasts at once";
  EXPECT_EQ(count(held, "aozak"), 2) << "and the next read sees the data root as it is now";

  held.begin();
  appendRow(orders, "A2", 3);
  held.end();
  EXPECT_EQ(count(other, "aozak"), 3);

  held.holdReads(true);  // holds are counted
  EXPECT_EQ(count(held, "aozak"), 3);
  appendRow(theirs, "B2", 4);
  held.holdReads(false);
  EXPECT_EQ(count(held, "aozak"), 3) << "still held once";
  held.holdReads(false);
  EXPECT_EQ(count(held, "aozak"), 4);
}

// Seeks and reads of a record repeated while reads are held give the rows
// as they are stored for that session: its own writes, a rollback, another
// connection's commits (once the hold lets them in) and the deleted switch
// show at once, however often the same key was read before.
TEST_F(EngineTest, RowsReadAgainUnderHeldReadsAreThoseStoredNow) {
  auto& held = ds();
  auto& opened = held.use("servis\\zakazky\\aozak", "aozak");
  for (auto [czak, kat] : {std::pair{"A1", 1}, {"A2", 2}, {"A3", 3}, {"B1", 4}}) appendRow(opened, czak, kat);
  opened.setOrder("CZAK");
  auto mine = [&]() -> WorkArea& { return held.area("aozak"); };
  Engine elsewhere(root);  // another program on the data root, with its connection
  auto& theirs = elsewhere.session().use("servis\\zakazky\\aozak", "aozak");
  theirs.setOrder("CZAK");

  // Each read three times over: the same answer each time.
  auto popis = [&](const char* czak) {
    std::string seen;
    for (int i = 0; i < 3; ++i) {
      std::string now = mine().seek(Value(czak)) ? trimRight(mine()["popis"].text()) : "<none>";
      if (i > 0) {
        EXPECT_EQ(now, seen) << czak << " read " << i + 1 << " times";
      }
      seen = now;
    }
    return seen;
  };
  auto byRecno = [&](std::int64_t recno) {
    std::string seen;
    for (int i = 0; i < 3; ++i) {
      mine().go(recno);
      std::string now = trimRight(mine()["popis"].text());
      if (i > 0) {
        EXPECT_EQ(now, seen) << recno;
      }
      seen = now;
    }
    return seen;
  };
  auto walk = [&](const char* prefix) {
    std::string keys;
    for (int i = 0; i < 3; ++i) {
      std::string now;
      if (mine().seek(Value(prefix)))
        for (; !mine().eof() && mine().keyMatches(Value(prefix)); mine().skip())
          now += trimRight(mine()["czak"].text()) + " ";
      if (i > 0) {
        EXPECT_EQ(now, keys) << prefix;
      }
      keys = now;
    }
    return keys;
  };
  auto theirChange = [&](const char* czak, const char* popis) {
    ASSERT_TRUE(theirs.seek(Value(czak)));
    theirs.replace("popis", popis);
  };

  held.holdReads(true);
  EXPECT_EQ(popis("A2"), "");
  EXPECT_EQ(byRecno(3), "");
  EXPECT_EQ(walk("A"), "A1 A2 A3 ");

  mine().seek(Value("A2"));
  mine().replace("popis", "own");  // the session's own write, stored at once
  EXPECT_EQ(popis("A2"), "own");
  EXPECT_EQ(byRecno(2), "own");

  theirChange("A2", "their");
  theirChange("A3", "their");
  EXPECT_EQ(popis("A2"), "own") << "one state while the reads are held";
  held.holdReads(false);
  held.holdReads(true);
  EXPECT_EQ(popis("A2"), "their");
  EXPECT_EQ(byRecno(3), "their");

  auto b = theirs.blankBag();
  b->set("czak", "A4");
  theirs.append(*b);
  EXPECT_EQ(walk("A"), "A1 A2 A3 ");
  held.holdReads(false);
  held.holdReads(true);
  EXPECT_EQ(walk("A"), "A1 A2 A3 A4 ");

  held.begin();
  mine().seek(Value("A1"));
  mine().replace("popis", "gone");
  EXPECT_EQ(popis("A1"), "gone");
  held.rollback();
  EXPECT_EQ(popis("A1"), "") << "as stored after the rollback";

  theirs.seek(Value("A3"));
  theirs.deleteRecord();
  held.holdReads(false);
  held.holdReads(true);
  EXPECT_EQ(walk("A"), "A1 A2 A3 A4 ");
  held.setDeletedHidden(true);
  EXPECT_EQ(walk("A"), "A1 A2 A4 ");
  EXPECT_EQ(popis("A3"), "<none>");
  held.setDeletedHidden(false);
  EXPECT_EQ(popis("A3"), "their");

  // Opened again: what the data root holds now.
  held.close("aozak");
  theirChange("B1", "again");
  held.holdReads(false);
  held.holdReads(true);
  held.use("servis\\zakazky\\aozak", "aozak").setOrder("CZAK");
  EXPECT_EQ(popis("B1"), "again");
  held.holdReads(false);
}

// A read mark of a table stays while nothing that its reads see can have
// changed, and moves with every change of it that the session could see: its
// own stored and buffered changes, a rollback, and commits of another
// session, another workstation or another process, also under held reads.
TEST_F(EngineTest, ReadMarkMovesWithEveryChangeTheReadsCouldSee) {
  const char* const kOrders = "servis\\zakazky\\aozak";
  engine->ensureTable("texty", Layout().C("czak", 8));
  auto& mine = ds();
  {
    auto& o = mine.use(kOrders, "aozak");
    appendRow(o, "A1", 1);
    appendRow(o, "A2", 2);
    o.setOrder("CZAK");
  }
  auto orders = [&]() -> WorkArea& { return mine.area("aozak"); };
  auto mark = [&] { return *mine.readMark({kOrders}); };
  const int other = engine->createSession();
  auto theirs = [&](const std::function<void(WorkArea&)>& change) {
    auto& wa = engine->session(other).use(kOrders, "theirs");
    change(wa);
    engine->session(other).close("theirs");
  };
  auto edit = [&](WorkArea& wa) {
    wa.goTop();
    wa.replace("popis", Value("x"));
  };
  struct Case {
    const char* what;
    std::function<void()> between;
    bool moves;
    std::function<void()> before = {};  // before the first mark
  };
  auto writeTexty = [&] {
    auto& t = mine.use("texty");
    auto b = t.blankBag();
    b->set("czak", "T1");
    t.append(*b);
    mine.close("texty");
  };
  auto ownTransaction = [&] {
    mine.begin();
    writeTexty();
    mine.end();
  };
  auto theirProcess = [&] { ASSERT_EQ(inChild([&] { edit(Engine(root).session().use(kOrders)); }), 0); };
  const std::vector<Case> cases = {
      {"reads and moves of the pointer", [&] { orders().seek(Value("A2")); orders().goTop(); }, false},
      {"the session's write of another table", writeTexty, false},
      {"the session's transaction over another table", ownTransaction, false},
      {"two transactions of the session, the second one empty", [&] { ownTransaction(); mine.begin(); mine.end(); },
       false},
      {"the table closed and opened again", [&] { mine.close("aozak"); mine.use(kOrders, "aozak").setOrder("CZAK"); },
       false},
      {"the session's own stored change", [&] { edit(orders()); }, true},
      {"a change that waits in a buffer", [&] { orders().setBuffering(5); edit(orders()); }, true},
      {"the buffered change changed again", [&] { orders().replace("popis", Value("y")); }, true},
      {"the buffered change reverted", [&] { orders().tableRevert(Rows::All); }, true},
      {"a buffered row gone with its work area",
       [&] {
         mine.close("aozak");
         mine.use(kOrders, "aozak").setOrder("CZAK");
       },
       true, [&] { appendRow(orders(), "A3", 3); }},
      {"a commit of another session of the engine", [&] { theirs(edit); }, true},
      {"a commit of another workstation",
       [&] {
         Engine elsewhere(root);
         auto& wa = elsewhere.session().use(kOrders);
         edit(wa);
       },
       true},
      {"a commit of another process", theirProcess, true},
      {"a commit of another process after the session's transaction", [&] { ownTransaction(); theirProcess(); },
       true},
      {"a commit of another process, then the session's transaction", [&] { theirProcess(); ownTransaction(); },
       true},
      {"a commit of another process, then an empty transaction of the session",
       [&] {
         theirProcess();
         mine.begin();
         mine.end();
       },
       true},
  };
  for (bool held : {false, true}) {
    for (const auto& c : cases) {
      if (held && c.before) continue;  // its buffer is gone
      if (c.before) c.before();
      if (held) mine.holdReads(true);
      const auto before = mark();
      c.between();
      if (held) {
        // What held reads see is one state until they are let go.
        mine.holdReads(false);
        mine.holdReads(true);
      }
      EXPECT_EQ(mark() != before, c.moves) << c.what << (held ? " (reads held)" : "");
      if (held) mine.holdReads(false);
    }
  }

  // A mark taken inside a transaction does not stand for what its rollback left.
  mine.begin();
  edit(orders());
  const auto inside = mark();
  mine.rollback();
  EXPECT_NE(mark(), inside);
  // Marks of other sessions and of another data root are never those of this one.
  EXPECT_NE(*engine->session(other).readMark({kOrders}), mark());
  {
    const auto otherRoot = root.string() + "_b";
    std::filesystem::remove_all(otherRoot);
    Engine elsewhere(otherRoot);
    elsewhere.ensureTable(kOrders, *engine->tableLayout(kOrders));
    EXPECT_NE(*elsewhere.session().readMark({kOrders}), mark());
  }
  std::filesystem::remove_all(root.string() + "_b");
  // A table outside the data file has no mark.
  EXPECT_FALSE(mine.readMark({kOrders, "/elsewhere/data/texty"}).has_value());
}

// Fields by name in layouts large and small, built or read back from their
// stored text, and grown by a field at a time.
TEST(Layout, FieldsAreFoundByNameWhateverTheirCase) {
  for (int count : {1, 15, 16, 17, 40, 130}) {
    Layout built;
    for (int i = 0; i < count; ++i) built.C("pole" + std::to_string(i), 4);
    const Layout read = Layout::parse(built.serialize());
    for (const Layout* l : std::vector<const Layout*>{&built, &read}) {
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(l->indexOf("pole" + std::to_string(i)), i) << count;
        EXPECT_EQ(l->indexOf("POLE" + std::to_string(i)), i) << count;
      }
      EXPECT_EQ(l->indexOf("pole"), -1);
      EXPECT_EQ(l->indexOf("pole" + std::to_string(count)), -1);
      EXPECT_EQ(l->indexOf(""), -1);
    }
    EXPECT_THROW(built.I("Pole0"), Error);
    EXPECT_EQ(built.size(), static_cast<std::size_t>(count));
  }
  EXPECT_EQ(Layout().indexOf("pole0"), -1);
  Layout copy = Layout().C("a", 1).C("b", 1);
  Layout grown = copy;
  grown.C("c", 1);
  EXPECT_EQ(grown.indexOf("C"), 2);
  EXPECT_EQ(copy.indexOf("c"), -1) << "a copy keeps its own fields";
}

TEST_F(EngineTest, FileNamesNameEveryFileOfADataRoot) {
  // What a program that clears or copies a data root goes by: every file the
  // engine keeps there while a transaction writes and another session reads.
  const auto names = Engine::fileNames();
  auto& other = engine->session(engine->createSession());
  EXPECT_EQ(other.use("servis\\zakazky\\aozak", "aozak").recCount(), 0);
  ds().begin();
  appendRow(ds().use("servis\\zakazky\\aozak", "aozak"), "A1", 1);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(root)) files.push_back(e.path().filename().string());
  ds().end();
  EXPECT_TRUE(std::find(files.begin(), files.end(), Engine::kDataFile) != files.end());
  EXPECT_TRUE(std::find(files.begin(), files.end(), Engine::kLockFile) != files.end());
  for (const auto& f : files) EXPECT_TRUE(std::find(names.begin(), names.end(), f) != names.end()) << f;
}
