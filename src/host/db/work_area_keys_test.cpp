// The rows of many keys read straight from a table into bags are the rows
// that the pointer's walk along the same keys stands on, in the same order
// with the same values, whatever the keys, the switches, the session's own
// rows and other writers' commits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "host/db/db.h"

using namespace host::db;

namespace {

const char* const kTable = "sklad\\evidence\\polozky";

class RowsOfKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("hostdb_keys_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root);
    engine = std::make_unique<Engine>(root);
    engine->ensureTable(kTable, Layout()
                                    .C("kod", 6)
                                    .I("cislo")
                                    .I("poradi")
                                    .C("popis", 20).null()
                                    .N("mnoz", 8, 2).null()
                                    .tag("KOD", "kod")
                                    .tag("CISLO", "cislo")
                                    .tag("SLOZENY", "STR(cislo,4)+UPPER(kod)"));
    // Record order mixes the keys: a key's rows lie between other keys' rows.
    const std::vector<std::tuple<const char*, int, const char*>> rows = {
        {"AB", 7, "první"},  {"ABC", 3, nullptr}, {"AB  ", 7, "druhý"}, {"čaj", 12, "šálek"}, {"B", 3, ""},
        {"AB", 20, nullptr}, {"caj", 12, "hrnek"}, {"ABC", 8, "x"},      {"Z9", 21, nullptr}, {"AB", 7, "třetí"},
        {"B", 9, "y"},       {"ČAJ", 13, "konvice"}, {"Z", 40, nullptr}, {"ABCD", 8, "dlouhý"}, {"B", 10, nullptr},
    };
    auto& wa = ds().use(kTable, "plneni", {.select = false});
    int n = 0;
    for (const auto& [kod, cislo, popis] : rows) {
      ++n;
      wa.appendValues({Value(kod), Value(cislo), Value(n), popis ? Value(popis) : Value(), Value(n * 1.25)});
    }
    // Two deleted rows: one of a key with other rows, one a key's only row.
    for (std::int64_t recno : {3, 13}) {
      wa.go(recno);
      wa.deleteRecord();
    }
    ds().close("plneni");
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(root);
  }
  DataSession& ds() { return engine->session(); }

  static std::string shown(const Bag& row) {
    std::string s = "(";
    for (const auto& [name, value] : row.members())
      s += name + "=" + (value.isNull() ? "null" : value.toString()) + ";";
    return s + ")";
  }
  static std::string shown(const std::vector<Value>& keys, const std::vector<std::vector<BagPtr>>& rows) {
    std::string s;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      s += "[" + keys[i].toString() + "]";
      for (const auto& bag : rows[i]) s += shown(*bag);
      s += "\n";
    }
    return s;
  }
  // The rows the pointer's walk stands on.
  static std::string walked(WorkArea& wa, const std::vector<Value>& keys) {
    std::vector<std::vector<BagPtr>> rows(keys.size());
    wa.eachRowOfKeys(keys, [&](std::size_t i) { rows[i].push_back(wa.scatter()); });
    return shown(keys, rows);
  }
  // The rows read straight; the pointer stays where it was.
  static std::string read(WorkArea& wa, const std::vector<Value>& keys) {
    const std::int64_t at = wa.recno();
    auto rows = wa.rowsOfKeys(keys);
    EXPECT_EQ(wa.recno(), at) << "the pointer moved";
    EXPECT_EQ(rows.size(), keys.size());
    return shown(keys, rows);
  }

  // Another process that changes the table (the data root's other workstation).
  void otherProcess(const std::function<void(WorkArea&)>& change) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 1;
      try {
        Engine theirs(root);
        auto& wa = theirs.session().use(kTable, "jejich");
        change(wa);
        rc = 0;
      } catch (...) {
      }
      ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  static inline int counter = 0;
  std::filesystem::path root;
  std::unique_ptr<Engine> engine;
};

std::vector<Value> numbers(std::initializer_list<int> list) { return std::vector<Value>(list.begin(), list.end()); }
std::vector<Value> texts(std::initializer_list<const char*> list) { return std::vector<Value>(list.begin(), list.end()); }

}  // namespace

TEST_F(RowsOfKeysTest, TheRowsReadStraightAreThoseTheWalkStandsOn) {
  struct Case {
    const char* what;
    const char* tag;
    std::vector<Value> keys;
  };
  const std::vector<Case> cases = {
      {"numbers close together (the walk goes on)", "CISLO", numbers({3, 7, 8, 9, 10, 12, 13})},
      {"numbers with gaps and keys without rows", "CISLO", numbers({1, 3, 5, 11, 20, 21, 22, 39, 40, 41})},
      {"numbers falling", "CISLO", numbers({40, 21, 12, 8, 3})},
      {"a number given twice", "CISLO", numbers({7, 7, 8, 8})},
      {"numbers past the last row", "CISLO", numbers({41, 50})},
      {"numbers that are not whole", "CISLO", std::vector<Value>{Value(6.5), Value(7.0), Value(7.5), Value(8.0)}},
      {"texts of the width and shorter", "KOD", texts({"AB", "ABC", "ABCD", "B", "Z", "Z9"})},
      {"texts with trailing blanks", "KOD", texts({"AB    ", "AB  ", "B     ", "Z ", "Z      "})},
      {"texts one the start of the next", "KOD", texts({"A", "AB", "ABC", "ABCD", "ABCDE"})},
      {"texts with accents", "KOD", texts({"caj", "čaj", "ČAJ", "d"})},
      {"texts without rows", "KOD", texts({"", "AA", "ABB", "X", "ZZ"})},
      {"texts falling", "KOD", texts({"Z9", "Z", "B", "AB"})},
      {"an expression key", "SLOZENY", texts({"   3", "   7AB", "   8ABC", "  12", "  13ČAJ", "  40Z"})},
      {"no keys", "KOD", {}},
  };
  auto& wa = ds().use(kTable, "polozky");
  for (bool hidden : {false, true})
    for (bool exact : {false, true}) {
      ds().setDeletedHidden(hidden);
      ds().setExact(exact);
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (hidden ? ", deleted hidden" : ", deleted shown") +
                     (exact ? ", exact" : ", not exact"));
        wa.setOrder(c.tag);
        wa.go(5);
        const std::string straight = read(wa, c.keys);
        EXPECT_EQ(straight, walked(wa, c.keys));
      }
    }
  ds().setDeletedHidden(false);
  ds().setExact(false);
  // The table's own values, each in its member.
  wa.setOrder("CISLO");
  auto rows = wa.rowsOfKeys(numbers({12}));
  ASSERT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[0][0]->get("KOD").text(), "čaj   ");
  EXPECT_EQ(rows[0][1]->get("popis").text(), "hrnek" + std::string(15, ' '));
  EXPECT_DOUBLE_EQ(rows[0][1]->get("mnoz").number(), 8.75);
  EXPECT_TRUE(rows[0][0]->sharesNames(*wa.blankBag()));
  EXPECT_TRUE(wa.rowsOfKeys(numbers({3}))[0][0]->get("popis").isNull());
}

// What the work area holds of its own is seen only by the pointer: with
// rows pending in its buffer or a filter set the rows are walked, and are
// those the walk finds.
TEST_F(RowsOfKeysTest, PendingRowsAndAFilterAreSeenAsTheWalkSeesThem) {
  auto& wa = ds().use(kTable, "polozky");
  wa.setOrder("CISLO");
  const auto keys = numbers({3, 7, 8, 12, 30});
  wa.setBuffering(5);
  ASSERT_TRUE(wa.seek(Value(20)));
  wa.replace("cislo", Value(8));  // a key changed in the buffer
  wa.appendValues({Value("NOVY"), Value(30), Value(99), Value(), Value()});
  const std::string pending = walked(wa, keys);
  EXPECT_NE(pending.find("kod=NOVY"), std::string::npos);
  EXPECT_NE(pending.find("cislo=8;poradi=6;"), std::string::npos);
  EXPECT_EQ(shown(keys, wa.rowsOfKeys(keys)), pending);
  EXPECT_EQ(wa.tableRevert(Rows::All), 2);
  wa.setBuffering(1);

  wa.setFilter([&] { return wa["poradi"].integer() % 2 == 0; });
  const std::string filtered = walked(wa, keys);
  EXPECT_EQ(filtered.find("poradi=1;"), std::string::npos);
  EXPECT_EQ(shown(keys, wa.rowsOfKeys(keys)), filtered);
  wa.setFilter({});
}

// Each reading sees what was committed before it (by another process, by
// the session itself, or taken back by a rollback), and under held reads
// the state they hold, as the walk does.
TEST_F(RowsOfKeysTest, EachReadingSeesTheCommitsBeforeItOrTheHeldReadsState) {
  auto& wa = ds().use(kTable, "polozky");
  wa.setOrder("CISLO");
  const auto keys = numbers({3, 7, 8, 12, 21, 50});
  const std::string before = read(wa, keys);
  auto anotherRow = [](WorkArea& theirs) {
    theirs.appendValues({Value("JINY"), Value(50), Value(77), Value("cizí"), Value()});
    theirs.go(1);
    theirs.replace("poradi", Value(101));
    theirs.go(9);
    theirs.deleteRecord();
  };
  // Between two readings without held reads.
  otherProcess(anotherRow);
  const std::string after = read(wa, keys);
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("kod=JINY"), std::string::npos);
  EXPECT_NE(after.find("poradi=101;"), std::string::npos);
  EXPECT_EQ(after, walked(wa, keys));
  ds().setDeletedHidden(true);
  EXPECT_EQ(read(wa, keys).find("kod=Z9"), std::string::npos);
  ds().setDeletedHidden(false);

  // Under held reads: the state they hold until they end.
  ds().holdReads(true);
  const std::string held = read(wa, keys);
  otherProcess([](WorkArea& theirs) {
    theirs.go(1);
    theirs.replace("poradi", Value(202));
  });
  EXPECT_EQ(read(wa, keys), held);
  EXPECT_EQ(walked(wa, keys), held);
  ds().holdReads(false);
  EXPECT_NE(read(wa, keys).find("poradi=202;"), std::string::npos);

  // The session's own change inside a transaction, and after its rollback.
  const std::string committed = read(wa, keys);
  ds().begin();
  wa.go(2);
  wa.replace("cislo", Value(50));
  const std::string inside = read(wa, keys);
  EXPECT_NE(inside, committed);
  EXPECT_EQ(inside, walked(wa, keys));
  ds().rollback();
  wa.tableRevert(Rows::All);
  EXPECT_EQ(read(wa, keys), committed);
}

// Rows read after others were freed are read into the lists those left:
// each holds its own row's values (nulls where the freed one had texts),
// and rows read while others live share no storage with them.
TEST_F(RowsOfKeysTest, RowsReadIntoFreedRowsListsHoldOnlyTheirOwnValues) {
  auto& wa = ds().use(kTable, "polozky");
  wa.setOrder("CISLO");
  const auto withTexts = numbers({7, 12, 8}), withNulls = numbers({3, 20, 21, 40, 10});
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    wa.rowsOfKeys(withTexts);  // freed at once
    const auto kept = wa.rowsOfKeys(withNulls);
    const std::string keptShown = shown(withNulls, kept);
    EXPECT_EQ(keptShown, walked(wa, withNulls));
    const auto more = wa.rowsOfKeys(withTexts);
    EXPECT_EQ(shown(withTexts, more), walked(wa, withTexts));
    EXPECT_EQ(shown(withNulls, kept), keptShown);
    for (const auto& a : kept)
      for (const auto& b : more)
        for (const auto& x : a)
          for (const auto& y : b) {
            EXPECT_NE(&x->value(0), &y->value(0));
            for (std::size_t i = 0; i < x->size(); ++i) {
              if (x->value(i).isText() && y->value(i).isText()) {
                EXPECT_NE(x->value(i).text().data(), y->value(i).text().data());
              }
            }
          }
  }
}
