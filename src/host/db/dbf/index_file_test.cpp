// The index files: trees that grow over several levels and shrink again,
// tags made on tables that have rows, and files that the store cannot keep.
#include <gtest/gtest.h>

#include <fstream>

#include "host/db/dbf/dbf_test_fixture.h"
#include "host/db/text.h"

using namespace host::db;
using namespace host::db::dbf;
using namespace host::db::dbf::testing;
namespace schema = host::schema;

namespace {

class IndexFileTest : public DbfFixture {
 protected:
  static std::string number(const char* prefix, int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%06d", prefix, i);
    return buf;
  }
  static void appendRow(WorkArea& wa, const std::string& czak, double id) {
    auto b = wa.blankBag();
    b->set("cislo_zak", czak).set("zakazka_id", id);
    wa.append(*b);
  }
  // The offset of a tag's header, as the directory of the index file lists it.
  std::size_t tagHeader(std::size_t tag) {
    IndexReader r(cdxOf("TPRO_ZAK"));
    r.kinds = {{"CISLO_ZAK", 'C'}, {"ZAKAZKA_ID", 'N'}};
    return r.headerOf(tag);
  }
  void patch(const std::filesystem::path& file, std::size_t at, const std::string& bytes) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

}  // namespace

TEST_F(IndexFileTest, ManyRowsSplitNodesIntoSeveralLevels) {
  struct Case {
    const char* what;
    bool oneTransaction;
  };
  for (const Case c : {Case{"a write per row", false}, Case{"all rows in one transaction", true}}) {
    SCOPED_TRACE(c.what);
    create(schema::kTproZak);
    auto& zak = ds().use(schema::kTproZak);
    constexpr int kRows = 3000;
    if (c.oneTransaction) ds().begin();
    for (int i = 0; i < kRows; ++i) {
      int scrambled = (i * 7919) % kRows;  // keys arrive out of order
      appendRow(zak, number(scrambled % 2 ? "SE" : "AB", scrambled), kRows - i);
    }
    if (c.oneTransaction) ds().end();
    auto tags = check("TPRO_ZAK");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_GE(tags[0].levels, 3) << tags[0].leaves << " leaves";
    EXPECT_GE(tags[1].levels, 2) << tags[1].leaves << " leaves";
    zak.setOrder("cislo_zak");
    for (int i = 0; i < kRows; i += 97) {
      int scrambled = (i * 7919) % kRows;
      ASSERT_TRUE(zak.seek(number(scrambled % 2 ? "SE" : "AB", scrambled))) << i;
      EXPECT_EQ(zak.recno(), i + 1);
    }
    zak.setOrder("zakazka_id");
    zak.goTop();
    EXPECT_EQ(zak.recno(), kRows);
    ds().close("tpro_zak");
    std::filesystem::remove(dbfOf("TPRO_ZAK"));
    std::filesystem::remove(cdxOf("TPRO_ZAK"));
  }
}

TEST_F(IndexFileTest, KeyChangesThatEmptyWholeNodesLeaveAConsistentTree) {
  create(schema::kTproZak);
  auto& zak = ds().use(schema::kTproZak);
  constexpr int kRows = 1500;
  ds().begin();
  for (int i = 0; i < kRows; ++i) appendRow(zak, number("AA", i), i);
  ds().end();
  const int before = check("TPRO_ZAK")[0].levels;
  // The lower two thirds move to the far end: their leaves empty out, then their parents.
  zak.setOrder("cislo_zak");
  for (int i = 0; i < kRows * 2 / 3; ++i) {
    ASSERT_TRUE(zak.seek(number("AA", i)));
    zak.replace("cislo_zak", number("ZZ", i));
  }
  auto tags = check("TPRO_ZAK");
  EXPECT_EQ(tags[0].entries.front().second, static_cast<std::uint32_t>(kRows * 2 / 3 + 1));
  EXPECT_LE(tags[0].levels, before);
  zak.goTop();
  EXPECT_EQ(trimRight(zak["cislo_zak"].text()), number("AA", kRows * 2 / 3));
  // Every key of a one-row table replaced: the root empties and fills again.
  createTable(*engine, "Servis\\Free\\TimePro\\ONE.DBF", Layout().N("id", 5).tag("id", "id"));
  auto& one = ds().use("Servis\\Free\\TimePro\\ONE");
  one.appendBlank();
  for (int id : {7, 3, 9}) one.replace("id", id);
  ASSERT_EQ(check("ONE")[0].entries.size(), 1u);
  EXPECT_EQ(check("ONE")[0].entries[0].second, 1u);
}

TEST_F(IndexFileTest, TagsMadeOnATableWithRowsIndexEveryRowAndReachOtherWriters) {
  createTable(*engine, "Servis\\Free\\TimePro\\PLAIN.DBF", Layout().C("cislo_zak", 8).N("zakazka_id", 9));
  EXPECT_FALSE(std::filesystem::exists(cdxOf("PLAIN")));
  EXPECT_EQ(readTable(dbfOf("PLAIN")).flags, 0);
  auto& mine = ds().use("servis\\free\\timepro\\plain");
  for (int i = 0; i < 400; ++i) appendRow(mine, number("SE", 400 - i), i);
  // Another engine of this process has the table open without tags.
  Engine other(root, options());
  auto& theirs = other.session().use("servis\\free\\timepro\\plain");
  mine.addTag("cislo_zak", "cislo_zak");
  mine.addTag("cislo_zak", "cislo_zak");  // the same again: nothing to do
  EXPECT_EQ(errorOf([&] { mine.addTag("cislo_zak", "zakazka_id"); }), err::kSyntax);
  EXPECT_EQ(readTable(dbfOf("PLAIN")).flags, 0x01);
  check("PLAIN");
  // The other writer finds the new tag at its next write and keeps it.
  appendRow(theirs, "AA000001", 9999);
  auto tags = check("PLAIN");
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].entries.front().second, 401u);
  mine.setOrder("cislo_zak");
  ASSERT_TRUE(mine.seek("AA000001"));
  EXPECT_DOUBLE_EQ(mine["zakazka_id"].number(), 9999);
  ds().begin();
  EXPECT_EQ(errorOf([&] { mine.addTag("zakazka_id", "zakazka_id"); }), err::kFunctionArgument);
  ds().rollback();
}

TEST_F(IndexFileTest, FilesThatCannotBeKeptAreRefusedWithTheirReasonAndLeftAsTheyAre) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    int error;
    const char* says;
  };
  const Case cases[] = {
      {"another version", [this] { patch(dbfOf("TPRO_ZAK"), 0, "\x30"); }, err::kStorage, "version"},
      {"another code page", [this] { patch(dbfOf("TPRO_ZAK"), 29, "\x65"); }, err::kStorage,
       "code page"},
      {"a logical field", [this] { patch(dbfOf("TPRO_ZAK"), 32 + 32 * 10 + 11, "L"); }, err::kStorage,
       "character, numeric or date"},
      {"its index file missing", [this] { std::filesystem::remove(cdxOf("TPRO_ZAK")); },
       err::kFileNotFound, "structural index"},
      {"a unique tag", [this] { patch(cdxOf("TPRO_ZAK"), tagHeader(0) + 14, "\x61"); },
       err::kStorage, "unique, filtered or descending"},
      {"a descending tag", [this] { patch(cdxOf("TPRO_ZAK"), tagHeader(1) + 502, "\x01"); },
       err::kStorage, "unique, filtered or descending"},
      {"a key the engine does not know",
       [this] { patch(cdxOf("TPRO_ZAK"), tagHeader(0) + 512, std::string("ASC(cislo_zak)\0", 15)); },
       err::kStorage, "cannot be kept"},
      {"a root outside the file",
       [this] { patch(cdxOf("TPRO_ZAK"), tagHeader(0), std::string("\x00\x00\x10\x00", 4)); },
       err::kStorage, "outside the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    create(schema::kTproZak);
    appendRow(ds().use(schema::kTproZak), "SE000001", 1);
    ds().close("tpro_zak");
    c.spoil();
    std::string dbf = slurp(dbfOf("TPRO_ZAK")), cdx = std::filesystem::exists(cdxOf("TPRO_ZAK")) ? slurp(cdxOf("TPRO_ZAK")) : "";
    try {
      auto& wa = ds().use(schema::kTproZak);
      wa.setOrder("cislo_zak");
      wa.seek("SE000001");
      wa.replace("stav", "U");
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.error) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("TPRO_ZAK"), std::string::npos) << e.what();
    }
    ds().closeAll();
    EXPECT_EQ(slurp(dbfOf("TPRO_ZAK")), dbf);
    if (!cdx.empty()) {
      EXPECT_EQ(slurp(cdxOf("TPRO_ZAK")), cdx);
    }
    std::filesystem::remove(dbfOf("TPRO_ZAK"));
    std::filesystem::remove(cdxOf("TPRO_ZAK"));
  }
}
