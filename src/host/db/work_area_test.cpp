// What programs read and write through a work area without going round the
// engine (cursor rows in place and loaded in one call, field positions and
// bags per table layout), where a work area stands before it is first read,
// and walks along a key from a seek, whose first rows come with the seek.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/db/db.h"
#include "host/db/test_errors.h"

using namespace host::db;

namespace {

const char* const kTable = "servis\\zakazky\\aopozice";

class WorkAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("hostdb_wa_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    engine = std::make_unique<Engine>(root);
    engine->ensureTable(kTable, Layout().C("czak", 8).I("poradi").N("bnh", 6, 2).tag("CZAK", "czak"));
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(root);
  }
  DataSession& ds() { return engine->session(); }

  // Rows in record order: (job order, number).
  void fill(const std::vector<std::pair<const char*, int>>& rows) {
    auto& wa = ds().use(kTable, "fill", {.select = false});
    for (const auto& [czak, n] : rows) wa.appendValues({Value(czak), Value(n), Value(0.0)});
    ds().close("fill");
  }

  // The numbers of the rows of a key, walked from a seek as programs do.
  static std::vector<std::int64_t> walk(WorkArea& wa, const char* key) {
    std::vector<std::int64_t> seen;
    Value k(key);
    if (!wa.seek(k)) return seen;
    for (; !wa.eof() && wa.keyMatches(k); wa.skip()) seen.push_back(wa["poradi"].integer());
    return seen;
  }

  static inline int counter = 0;
  std::filesystem::path root;
  std::unique_ptr<Engine> engine;
};

}  // namespace

TEST_F(WorkAreaTest, CursorRowsAreLoadedFittedReadInPlaceAndTakenOut) {
  Layout l = Layout().C("kod", 4).N("cena", 6, 2).I("pocet").D("den").L("hotovo").Y("castka").M("text").T("kdy");
  auto& c = ds().createCursor("c", l);
  const Date day = Date::ymd(2026, 12, 21);
  c.load({{Value("AB"), Value(1.234), Value(7), Value(day), Value(true), Value(2.5), Value("dlouhý text"),
           Value(day)},
          {Value("ABCDEF"), Value(3), Value(2.6), Value(DateTime::of(day, 10)), Value(false), Value(Money::fromUnits(5)),
           Value::memo("m"), Value(DateTime::of(day, 8, 30))}});
  EXPECT_TRUE(c.eof());  // the pointer stays where the empty cursor had it
  auto rows = c.rows();
  ASSERT_EQ(rows.size(), 2u);
  // Each value as the field holds it, the same as a value fitted one by one.
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t i = 0; i < l.size(); ++i) {
      SCOPED_TRACE(l[i].name);
      EXPECT_EQ(rows[r][i].type(), l.fit(i, rows[r][i]).type());
      EXPECT_EQ(compare(rows[r][i], l.fit(i, rows[r][i])), std::strong_ordering::equal);
    }
  EXPECT_EQ(rows[0][0].text(), "AB  ");
  EXPECT_EQ(rows[1][0].text(), "ABCD");
  EXPECT_DOUBLE_EQ(rows[0][1].number(), 1.23);
  EXPECT_EQ(rows[1][2].integer(), 3);
  EXPECT_EQ(rows[1][3].date(), day);
  EXPECT_EQ(rows[0][5].money().toString(), "2.5000");
  EXPECT_EQ(rows[0][7].dateTime().iso(), "2026-12-21 00:00:00");
  c.goTop();
  EXPECT_EQ(c["kod"].text(), "AB  ");
  c.deleteRecord();
  EXPECT_TRUE(c.rows().deleted(0));
  EXPECT_FALSE(c.rows().deleted(1));

  // One row at a time, as it is made.
  c.loadRow({Value("R"), Value(1), Value(1), Value(day), Value(true), Value(1), Value("t"), Value(day)});
  EXPECT_EQ(c.rows().size(), 3u);
  EXPECT_EQ(c.rows()[2][0].text(), "R   ");
  EXPECT_EQ(errorOf([&] { c.loadRow({Value("R")}); }), err::kFunctionArgument);
  EXPECT_EQ(c.rows().size(), 3u);

  // Values fitted by the program go in as they are; one of another kind is fitted.
  auto& f = ds().createCursor("f", Layout().C("kod", 4).N("cena", 6, 2));
  f.loadRow({Value("AB  "), Value(3)}, WorkArea::Values::Fitted);
  EXPECT_EQ(f.rows()[0][1].type(), Type::Number);
  EXPECT_EQ(errorOf([&] { f.loadRow({Value(1), Value(1.0)}, WorkArea::Values::Fitted); }), err::kTypeMismatch);
  EXPECT_EQ(f.rows().size(), 1u);

  // A bad row loads nothing, also when the rows before it were good.
  const std::vector<std::pair<std::vector<Value>, int>> bad = {
      {{Value("X")}, err::kFunctionArgument},
      {{Value(1), Value(1.0), Value(1), Value(day), Value(true), Value(1.0), Value("t"), Value(day)}, err::kTypeMismatch},
      {{Value("X"), Value(1e9), Value(1), Value(day), Value(true), Value(1.0), Value("t"), Value(day)},
       err::kNumericOverflow},
      {{Value("X"), Value(), Value(1), Value(day), Value(true), Value(1.0), Value("t"), Value(day)},
       err::kNullNotAllowed},
  };
  for (const auto& [row, error] : bad) {
    std::vector<Value> good = {Value("G"), Value(1.0), Value(1), Value(day), Value(true), Value(1.0), Value("t"),
                               Value(day)};
    EXPECT_EQ(errorOf([&] { c.load({good, row}); }), error);
    EXPECT_EQ(c.rows().size(), 3u);
  }

  // Rows taken out leave the cursor empty; not with rows pending in its buffer.
  auto& w = ds().createCursor("w", Layout().C("kod", 2));
  w.load({{Value("A")}, {Value("B")}});
  w.setBuffering(buffering::kTableOptimistic);
  w.goTop();
  w.replace("kod", Value("X"));
  EXPECT_EQ(errorOf([&] { w.takeRows(); }), err::kBufferingMode);
  w.tableRevert(Rows::All);
  auto taken = w.takeRows();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1][0].text(), "B ");
  EXPECT_TRUE(w.eof());
  EXPECT_EQ(w.recCount(), 0);
  EXPECT_TRUE(w.rows().empty());

  // A query's read-only result is filled like this; tables are not.
  auto& q = ds().query("SELECT kod FROM c WHERE 1 = 0", {}, "q");
  ASSERT_TRUE(q.readOnly());
  q.load({{Value("QQ")}});
  EXPECT_EQ(q.rows()[0][0].text(), "QQ  ");
  auto& t = ds().use(kTable);
  EXPECT_EQ(errorOf([&] { t.load({{Value("X"), Value(1), Value(1.0)}}); }), err::kReadOnly);
  EXPECT_EQ(errorOf([&] { t.rows(); }), err::kStorage);
  EXPECT_EQ(errorOf([&] { t.takeRows(); }), err::kReadOnly);
  Engine::registerBuiltin("C:\\modul\\data\\kody.dbf", Layout().C("kod", 2), {{Value("K1")}});
  auto& b = ds().use("C:\\modul\\data\\kody.dbf");
  EXPECT_EQ(errorOf([&] { b.load({{Value("K2")}}); }), err::kReadOnly);
  EXPECT_EQ(b.rows().size(), 1u);
}

TEST_F(WorkAreaTest, FieldPositionsAndBagsFollowTheTableLayout) {
  const FieldSet fields{"BNH", "chybi", "czak"};
  auto& t = ds().use(kTable);
  EXPECT_EQ(t.positions(fields), (std::vector<int>{2, -1, 0}));
  auto& c = ds().createCursor("c", Layout().C("jine", 1).C("czak", 8).N("bnh", 4));
  EXPECT_EQ(c.positions(fields), (std::vector<int>{2, -1, 1}));
  EXPECT_EQ(t.positions(fields), (std::vector<int>{2, -1, 0}));

  // Bags made from one layout share their names, not their members.
  fill({{"AB000001", 1}});
  t.goTop();
  auto a = t.scatter(), b = t.scatter(), blank = t.blankBag();
  a->set("CZAK", Value("ZMENA")).set("navic", Value(1));
  EXPECT_EQ(b->get("czak").text(), "AB000001");
  EXPECT_FALSE(b->has("navic"));
  EXPECT_EQ(blank->get("czak").text(), "        ");
  EXPECT_EQ(blank->get("poradi").integer(), 0);
  ds().close("aopozice");

  // Another program grows the table: the next opening finds the new field.
  {
    Engine other(root);
    Layout grown = *other.tableLayout(kTable);
    grown.C("chybi", 3);
    other.ensureTable(kTable, grown);
  }
  auto& again = ds().use(kTable);
  EXPECT_EQ(again.positions(fields), (std::vector<int>{2, 3, 0}));
  EXPECT_EQ(again.blankBag()->get("chybi").text(), "   ");
  again.goTop();
  EXPECT_EQ(again.scatter()->size(), 4u);
}

TEST_F(WorkAreaTest, AnOpenedTableStandsOnItsFirstRowInRecordOrder) {
  // Record order C, A, B; the first row is deleted.
  fill({{"C", 1}, {"A", 2}, {"B", 3}});
  {
    auto& wa = ds().use(kTable);
    wa.go(1);
    wa.deleteRecord();
    ds().close("aopozice");
  }
  struct Case {
    const char* name;
    std::function<void(WorkArea&)> after;  // what runs between the opening and the first read
    std::int64_t recno;
  };
  const std::vector<Case> cases = {
      {"nothing", [](WorkArea&) {}, 1},
      {"an order set", [](WorkArea& wa) { wa.setOrder("CZAK"); }, 1},
      {"deleted rows hidden", [this](WorkArea&) { ds().setDeletedHidden(true); }, 1},
      {"a filter set", [](WorkArea& wa) { wa.setFilter([&wa] { return wa["poradi"].integer() == 3; }); }, 1},
      {"a row appended by another session",
       [this](WorkArea&) {
         auto& other = engine->session(engine->createSession());
         other.use(kTable).appendValues({Value("0"), Value(4), Value(0.0)});
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& wa = ds().use(kTable);
    c.after(wa);
    EXPECT_FALSE(wa.eof());
    EXPECT_EQ(wa.recno(), c.recno);
    EXPECT_EQ(wa["poradi"].integer(), 1);
    ds().close("aopozice");
    ds().setDeletedHidden(false);
  }
  // In an order set before the first read, the next row is the next in that order.
  auto& wa = ds().use(kTable);
  wa.setOrder("CZAK");
  wa.skip();
  EXPECT_TRUE(wa.eof());  // "C" is the last key
  ds().close("aopozice");
  engine->ensureTable("prazdna", Layout().C("a", 1));
  auto& empty = ds().use("prazdna");
  EXPECT_TRUE(empty.eof());
  EXPECT_TRUE(empty.bof());
}

TEST_F(WorkAreaTest, AWalkFromASeekSeesTheRowsOfItsKeyWhateverTheLastWalkWas) {
  // Keys interleaved in record order; K2 has 1 row, K3 3, K4 6, K1 none.
  fill({{"K4", 1}, {"K3", 1}, {"K4", 2}, {"K2", 1}, {"K4", 3}, {"K3", 2}, {"K4", 4}, {"K4", 5}, {"K3", 3},
        {"K4", 6}, {"K5", 1}});
  auto& wa = ds().use(kTable);
  wa.setOrder("CZAK");
  const std::vector<std::pair<const char*, std::vector<std::int64_t>>> walks = {
      {"K4", {1, 2, 3, 4, 5, 6}}, {"K2", {1}}, {"K4", {1, 2, 3, 4, 5, 6}}, {"K1", {}}, {"K3", {1, 2, 3}},
      {"K4", {1, 2, 3, 4, 5, 6}}, {"K5", {1}}, {"K", {1, 1, 2, 3, 1, 2, 3, 4, 5, 6, 1}}, {"K3", {1, 2, 3}},
  };
  for (const auto& [key, rows] : walks) {
    SCOPED_TRACE(key);
    EXPECT_EQ(walk(wa, key), rows);
  }
  // After the walk the pointer stands on the first row of the next key.
  walk(wa, "K3");
  EXPECT_EQ(wa["czak"].text(), "K4      ");
  EXPECT_EQ(wa["poradi"].integer(), 1);

  // What another work area of the session writes between the seek and the
  // walk is seen by the walk: a changed row, a new row of the key.
  auto& other = ds().use(kTable, "druhy");
  other.setOrder("CZAK");
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(wa.seek(Value("K3")));
    ASSERT_TRUE(other.seek(Value("K3")));
    other.skip();
    other.replace("poradi", Value(20 + round));
    other.appendValues({Value("K3"), Value(30 + round), Value(0.0)});
    std::vector<std::int64_t> seen;
    for (; !wa.eof() && wa.keyMatches(Value("K3")); wa.skip()) seen.push_back(wa["poradi"].integer());
    EXPECT_EQ(seen.size(), 4u + round);
    EXPECT_EQ(seen[1], 20 + round);
    EXPECT_EQ(seen.back(), 30 + round);
  }

  // Rows pending in the buffer are seen in their place of the order.
  wa.setBuffering(buffering::kTableOptimistic);
  ASSERT_TRUE(wa.seek(Value("K2")));
  wa.replace("czak", Value("K3"));
  EXPECT_EQ(walk(wa, "K2"), std::vector<std::int64_t>{});
  EXPECT_EQ(walk(wa, "K3").size(), 6u);
  EXPECT_EQ(wa.tableRevert(Rows::All), 1);
  // And a filter passes over rows of the key.
  wa.setFilter([&] { return wa["poradi"].integer() % 2 == 0; });
  EXPECT_EQ(walk(wa, "K4"), (std::vector<std::int64_t>{2, 4, 6}));
}

// Rows read one after another share storage inside the engine: each row
// shows its own values, whatever kind or length its neighbour had (nulls,
// long and short texts and memos, every field type), in every direction.
TEST_F(WorkAreaTest, EachRowShowsItsOwnValuesWhateverTheRowsReadBefore) {
  const char* const table = "servis\\ciselnik\\smesice";
  engine->ensureTable(table, Layout()
                                 .C("kod", 4)
                                 .C("popis", 30).null()
                                 .M("pozn").null()
                                 .N("mnoz", 8, 2).null()
                                 .I("kus").null()
                                 .Y("cena").null()
                                 .D("datum").null()
                                 .T("cas").null()
                                 .L("hotovo").null()
                                 .tag("KOD", "kod"));
  const std::string longText(3000, 'x');
  std::vector<std::vector<Value>> rows = {
      {Value("R1"), Value("dlouhý popis řádku"), Value::memo(longText), Value(1.5), Value(7),
       Value(Money::fromUnits(12345)), Value(Date::ymd(2026, 1, 2)), Value(DateTime::of(Date::ymd(2026, 1, 2), 3, 4, 5)),
       Value(true)},
      {Value("R2"), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value()},
      {Value("R3"), Value("k"), Value::memo("m"), Value(0.0), Value(0), Value(Money()), Value(Date()), Value(DateTime()),
       Value(false)},
      {Value("R4"), Value(""), Value::memo(""), Value(-2.25), Value(-1), Value(Money::fromUnits(-1)),
       Value(Date::ymd(1999, 12, 31)), Value(DateTime::of(Date::ymd(1999, 12, 31), 23, 59, 59)), Value()},
  };
  auto& wa = ds().use(table, "smesice");
  for (const auto& r : rows) wa.appendValues(r);
  const Layout& l = wa.layout();
  std::vector<std::vector<Value>> expected;
  for (auto r : rows) {
    for (std::size_t i = 0; i < r.size(); ++i) l.fitInPlace(i, r[i]);
    expected.push_back(r);
  }
  auto check = [&](std::size_t i, const char* how) {
    ASSERT_FALSE(wa.eof()) << how;
    const auto& got = wa.values();
    for (std::size_t f = 0; f < got.size(); ++f) {
      EXPECT_EQ(got[f].type(), expected[i][f].type()) << how << " row " << i + 1 << " field " << l[f].name;
      EXPECT_TRUE(got[f] == expected[i][f] || (got[f].isNull() && expected[i][f].isNull()))
          << how << " row " << i + 1 << " field " << l[f].name;
    }
  };
  for (int pass = 0; pass < 2; ++pass) {
    wa.goTop();
    for (std::size_t i = 0; i < rows.size(); ++i, wa.skip()) check(i, "forward");
    wa.goBottom();
    for (std::size_t i = rows.size(); i-- > 0; wa.skip(-1)) check(i, "backward");
    wa.setOrder("KOD");
    for (std::size_t i : {3u, 1u, 0u, 2u, 1u}) {
      ASSERT_TRUE(wa.seek(Value("R" + std::to_string(i + 1))));
      check(i, "seek");
      wa.go(static_cast<std::int64_t>(4 - i));
      check(3 - i, "go");
    }
    wa.clearOrder();
  }
}
