// The exchange tables: made in an empty data root, read back by two outside
// readers and by the tests' own index reader; a row per new job order (also
// inside the creation's transaction), closing and reopening, a row per
// written position.
#include <filesystem>
#include <fstream>
#include <set>

#include "host/db/dbf/test_python_readers.h"
#include "timeattendance/timeattendance_fixture.h"

namespace timeattendance {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using host::db::dbf::testing::checkIndex;
using host::db::dbf::testing::pythonWith;
using host::db::dbf::testing::readTable;
using host::db::dbf::testing::runReader;
using host::db::dbf::testing::slurp;

constexpr const char* kStems[] = {"TPRO_ZAK", "TPRO_NH", "TPRO_TR", "TPRO_MEC", "TPRO_POZ"};

class ExchangeTest : public TimeAttendanceFixture {
 protected:
  fs::path folder() const { return root / "Servis" / "Free" / "TimePro"; }
  fs::path dbfOf(const std::string& stem) const { return folder() / (stem + ".DBF"); }
  fs::path cdxOf(const std::string& stem) const { return folder() / (stem + ".CDX"); }

  // A new job order as job-order creation hands it over.
  static db::BagPtr order(const char* czak = "SE123456") {
    auto b = db::Bag::make();
    b->set("zak_znacka_id", 16)
        .set("v_znacka_id", 999999)
        .set("cZak", czak)
        .set("zak_Typ", 1)
        .set("zak_datPrij", db::Date::ymd(2026, 3, 9))
        .set("zak_casPrij", "08:30:00")
        .set("zak_datDok", db::Date::ymd(2026, 3, 12))
        .set("zak_casDok", "16:45:00")
        .set("v_Id", 0)
        .set("v_SPZ", "1AB 2345");
    return b;
  }
  static db::BagPtr positionRecord(std::int64_t id, const char* czak, const char* bpol, const std::string& text) {
    auto b = db::Bag::make();
    b->set("id", id).set("czak", czak).set("bpol", bpol).set("btext1", text);
    return b;
  }
  std::vector<db::BagPtr> orders() { return stored(host::schema::kTproZak); }
  // Snapshots of the files of the exchange folder.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder())) out[e.path().filename().string()] = slurp(e.path());
    return out;
  }
  const host::ui::MessageBox& lastBox() const { return ui->boxes().back().box; }

  custimepro tp;
};

TEST_F(ExchangeTest, TablesMadeInAnEmptyRootAreReadByBothReadersAndTheirIndexesHoldEveryRow) {
  ASSERT_FALSE(fs::exists(root / "Servis"));
  EXPECT_EQ(tp.tvorba_tabulek(), 0);
  for (const char* stem : kStems) {
    EXPECT_TRUE(fs::is_regular_file(dbfOf(stem))) << stem;
    EXPECT_TRUE(fs::is_regular_file(cdxOf(stem))) << stem;
  }
  EXPECT_TRUE(ds().aliases().empty());  // each table it made is closed again

  EXPECT_TRUE(tp.tvorba_zakazky(db::Value(order("SE123456"))));
  auto closed = order("AB000001");
  closed->set("zak_Typ", 9).set("zak_znacka_id", 63).set("zak_casPrij", "").set("v_SPZ", "");
  EXPECT_TRUE(tp.tvorba_zakazky(db::Value(closed)));
  jobOrder("AB000001", {{"adatfa", db::Date::ymd(2026, 3, 31)}});
  ds().use(host::schema::kAozak).seek(db::Value("AB000001"), "CZAK");
  EXPECT_TRUE(tp.uzavreni_zakazky());
  EXPECT_TRUE(tp.udax_export_pozic(db::Value(positionRecord(2147483647, "SE123456", "0110AB",
                                                            "Výměna oleje a filtrů, kontrola brzd")),
                                   db::Value("I")));
  ds().closeAll();

  std::vector<fs::path> tables;
  for (const char* stem : kStems) tables.push_back(dbfOf(stem));
  const std::string fields =
      "field CISLO_ZAK C 18 0\nfield ZAKAZKA_ID N 9 0\nfield TYP_ZAK N 2 0\nfield VYROBCE C 1 0\n"
      "field VSTUP_DAT D 8 0\nfield PRIST_DAT D 8 0\nfield PRIST_CAS C 4 0\nfield DOK_DAT D 8 0\n"
      "field DOK_CAS C 4 0\nfield SPZ C 11 0\nfield STAV C 1 0\nfield UKONCENO D 8 0\n";
  auto expected = [&](const std::string& codePage) {
    return "table TPRO_ZAK.DBF " + codePage + "\nupdated 2026-03-10\n" + fields +
           "row SE123456|472123456|0|C|2026-03-09|2026-03-09|0830|2026-03-12|1645|1AB 2345||-\n"
           "row AB000001|1000001|4|F|2026-03-09|2026-03-09||2026-03-12|1645||U|2026-03-31\n"
           "table TPRO_NH.DBF " + codePage + "\nupdated 2026-03-10\n"
           "field ZAKAZKA_ID N 9 0\nfield PRAC_ID N 9 0\nfield DRUH C 1 0\nfield NHOD N 9 2\nfield DATUM D 8 0\n"
           "field PREBRANO C 1 0\nfield TYP_ZAK N 2 0\nfield CASTKA N 9 2\n"
           "table TPRO_TR.DBF " + codePage + "\nupdated 2026-03-10\n"
           "field ZAKAZKA_ID N 9 0\nfield STRED_ID N 9 0\nfield DRUH C 1 0\nfield TYP_TRZBY N 2 0\nfield DATUM D 8 0\n"
           "field PREBRANO C 1 0\nfield TYP_ZAK N 2 0\nfield CASTKA N 9 2\n"
           "table TPRO_MEC.DBF " + codePage + "\nupdated 2026-03-10\n"
           "field ZAK_PRIJME C 20 0\nfield ZAK_JMENO C 20 0\nfield ZAK_OS_CIS N 6 0\nfield P_ID N 9 0\n"
           "field ZAK_IDKOD C 25 0\nfield AKTIVNI N 1 0\nfield STREDISKO C 6 0\n"
           "table TPRO_POZ.DBF " + codePage + "\nupdated 2026-03-10\n"
           "field POZICE_ID N 11 0\nfield AKCE C 1 0\nfield ZAKAZKA_ID N 9 0\nfield CISLO_ZAK C 8 0\n"
           "field OZNACENI C 10 0\nfield POPIS C 60 0\nfield VLOZENO C 14 0\n"
           "row 2147483647|I|472123456|SE123456|0110AB|Výměna oleje a filtrů, kontrola brzd|20260310091500\n";
  };
  // Every tag of every index file, walked from its root, holds every row once.
  const std::map<std::string, std::set<std::string>> tags{{"TPRO_ZAK", {"CISLO_ZAK", "ZAKAZKA_ID"}},
                                                          {"TPRO_NH", {"ZAKAZKA_ID"}},
                                                          {"TPRO_TR", {"ZAKAZKA_ID"}},
                                                          {"TPRO_MEC", {"ZAK_OS_CIS"}},
                                                          {"TPRO_POZ", {"ZAKAZKA_ID", "POZICE_ID"}}};
  for (const char* stem : kStems) {
    SCOPED_TRACE(stem);
    std::set<std::string> names;
    try {
      for (const auto& t : checkIndex(dbfOf(stem), cdxOf(stem))) names.insert(t.name);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(names, tags.at(stem));
  }
  // Both outside readers see the fields, rows and dates.
  struct Reader {
    const char* module;
    const char* script;
  };
  for (const Reader& r : {Reader{"dbfread", host::db::dbf::testing::kDbfreadScript},
                          Reader{"dbf", host::db::dbf::testing::kDbfScript}}) {
    SCOPED_TRACE(r.module);
    std::string python = pythonWith(r.module);
    if (python.empty()) GTEST_SKIP() << "python3-" << r.module << " is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(runReader(python, r.script, tables, root / (std::string(r.module) + ".txt")), expected("cp1250"));
  }
}

TEST_F(ExchangeTest, TablesFoundAreLeftAsTheyAreAndOnlyMissingOnesAreMade) {
  ASSERT_EQ(tp.tvorba_tabulek(), 0);
  ASSERT_TRUE(tp.tvorba_zakazky(db::Value(order())));
  const auto before = files();
  EXPECT_EQ(tp.tvorba_tabulek(), 0);
  EXPECT_EQ(files(), before);

  // A table whose file is gone is made again; the others stay byte for byte.
  fs::remove(dbfOf("TPRO_NH"));
  fs::remove(cdxOf("TPRO_NH"));
  EXPECT_EQ(tp.tvorba_tabulek(), 0);
  EXPECT_EQ(files(), before);

  // A table that cannot be made: 1, and the method goes on with the next one.
  fs::remove(dbfOf("TPRO_TR"));
  fs::remove(cdxOf("TPRO_TR"));
  fs::remove(dbfOf("TPRO_MEC"));
  fs::remove(cdxOf("TPRO_MEC"));
  fs::create_directory(dbfOf("TPRO_TR"));
  EXPECT_EQ(tp.tvorba_tabulek(), 1);
  EXPECT_TRUE(fs::is_regular_file(dbfOf("TPRO_MEC")));
  EXPECT_EQ(readTable(dbfOf("TPRO_ZAK")).count, 1u);
}

TEST_F(ExchangeTest, JobOrderRowByCase) {
  ASSERT_EQ(tp.tvorba_tabulek(), 0);
  host::schema::ensure(*h.engine, host::schema::kBrand10Settings);
  insert(host::schema::kBrand10Settings, {{"z_uv", "E"}});
  struct Case {
    const char* what;
    const char* czak;
    std::int64_t type, brand, vehicleBrand, vehicle;
    std::int64_t id, exchangeType;
    const char* maker;
  } cases[] = {
      {"service job order of brand 16", "SE123456", 1, 16, 999999, 0, 472123456, 0, "C"},
      {"warranty", "SE000001", 2, 16, 999999, 0, 472000001, 1, "C"},
      {"internal", "SE000002", 3, 18, 999999, 0, 472000002, 2, "S"},
      {"overhead", "SE000003", 4, 17, 999999, 0, 472000003, 2, "A"},
      {"pre-sale", "SE000004", 5, 63, 999999, 0, 472000004, 2, "F"},
      {"claim", "SE000005", 8, 20, 999999, 0, 472000005, 2, "F"},
      {"sales", "SE000006", 9, 16, 999999, 0, 472000006, 4, "C"},
      {"variant of no brand, no vehicle", "SE000007", 1, 999999, 17, 0, 472000007, 0, "F"},
      {"variant of no brand, vehicle of brand 17", "SE000008", 1, 999999, 17, 5, 472000008, 0, "A"},
      {"variant of brand 999998, vehicle of brand 16", "SE000009", 1, 999998, 16, 5, 472000009, 0, "C"},
      {"brand 10, second letter is z_uv", "SE000010", 1, 10, 999999, 0, 472000010, 0, "U"},
      {"brand 10, another second letter", "SB000011", 1, 10, 999999, 0, 469000011, 0, "V"},
      {"the lowest number", "AA000000", 1, 16, 999999, 0, 0, 0, "C"},
      {"the highest number", "ZZ999999", 1, 16, 999999, 0, 675999999, 0, "C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = order(c.czak);
    b->set("zak_Typ", c.type).set("zak_znacka_id", c.brand).set("v_znacka_id", c.vehicleBrand).set("v_Id", c.vehicle);
    EXPECT_TRUE(tp.tvorba_zakazky(db::Value(b)));
    auto rows = orders();
    ASSERT_FALSE(rows.empty());
    const auto& r = *rows.back();
    EXPECT_EQ(db::trimRight(r.get("cislo_zak").text()), c.czak);
    EXPECT_EQ(r.get("zakazka_id").integer(), c.id);
    EXPECT_EQ(r.get("typ_zak").integer(), c.exchangeType);
    EXPECT_EQ(r.get("vyrobce").text(), c.maker);
  }
  // The rest of a row, from the first case.
  const auto rows = orders();
  const auto& r = *rows.front();
  EXPECT_EQ(r.get("vstup_dat").date(), db::Date::ymd(2026, 3, 9));
  EXPECT_EQ(r.get("prist_dat").date(), db::Date::ymd(2026, 3, 9));
  EXPECT_EQ(r.get("prist_cas").text(), "0830");
  EXPECT_EQ(r.get("dok_dat").date(), db::Date::ymd(2026, 3, 12));
  EXPECT_EQ(r.get("dok_cas").text(), "1645");
  EXPECT_EQ(db::trimRight(r.get("spz").text()), "1AB 2345");
  EXPECT_EQ(r.get("stav").text(), " ");
  EXPECT_TRUE(r.get("ukonceno").date().isEmpty());
  EXPECT_TRUE(ui->boxes().empty());
  EXPECT_TRUE(errors().empty());
}

TEST_F(ExchangeTest, OrderTypesSixAndSevenOpenAndWriteNothing) {
  for (int type : {6, 7}) {
    auto b = order();
    b->set("zak_Typ", type);
    EXPECT_FALSE(tp.tvorba_zakazky(db::Value(b)));
  }
  EXPECT_TRUE(ds().aliases().empty());
  EXPECT_FALSE(fs::exists(root / "Servis"));  // not even the missing table was looked for
  EXPECT_TRUE(ui->boxes().empty());
}

TEST_F(ExchangeTest, RefusedJobOrdersGetAWarningAndNoRow) {
  ASSERT_EQ(tp.tvorba_tabulek(), 0);
  const std::string title = host::MessageLibrary().PS("KRS291");
  struct Case {
    const char* what;
    std::function<void(db::Bag&)> edit;
    std::string text;  // of the warning
  } cases[] = {
      {"brand 10 without its settings table", [](db::Bag& b) { b.set("zak_znacka_id", 10); },
       host::MessageLibrary().PS("KRS292") + "   "},
      {"number in lower case", [](db::Bag& b) { b.set("cZak", "se123456"); },
       "Zakázku se123456 nelze předat do docházkového systému: číslo zakázky nezačíná dvěma velkými písmeny A až Z."},
      {"number with a digit in front", [](db::Bag& b) { b.set("cZak", "1E123456"); },
       "Zakázku 1E123456 nelze předat do docházkového systému: číslo zakázky nezačíná dvěma velkými písmeny A až Z."},
      {"number with a letter outside A-Z", [](db::Bag& b) { b.set("cZak", "ŠE123456"); },
       "Zakázku ŠE123456 nelze předat do docházkového systému: číslo zakázky nezačíná dvěma velkými písmeny A až Z."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = order();
    c.edit(*b);
    const auto boxes = ui->boxes().size();
    EXPECT_FALSE(tp.tvorba_zakazky(db::Value(b)));
    ASSERT_EQ(ui->boxes().size(), boxes + 1);
    EXPECT_EQ(lastBox().text, c.text);
    EXPECT_EQ(lastBox().title, title);
    EXPECT_EQ(lastBox().icon, host::ui::Icon::Exclamation);
    EXPECT_EQ(lastBox().timeout, std::chrono::milliseconds(5000));
    EXPECT_TRUE(orders().empty());
  }
  // A position of such a job order is refused as well.
  EXPECT_FALSE(tp.udax_export_pozic(db::Value(positionRecord(1, "1E123456", "P1", "")), db::Value("I")));
  EXPECT_TRUE(stored(host::schema::kTproPoz).empty());
  EXPECT_TRUE(errors().empty());
}

TEST_F(ExchangeTest, TablesThatCannotBeOpenedGiveTheOpenFailureWarning) {
  const std::string text = host::MessageLibrary().PS("KRS290") + "   ";
  jobOrder("SE123456");
  ds().use(host::schema::kAozak).goTop();
  EXPECT_FALSE(tp.tvorba_zakazky(db::Value(order())));
  EXPECT_FALSE(tp.uzavreni_zakazky());
  EXPECT_FALSE(tp.znovuotevreni_zakazky());
  ASSERT_EQ(ui->boxes().size(), 3u);
  for (const auto& b : ui->boxes()) {
    EXPECT_EQ(b.box.text, text);
    EXPECT_EQ(b.box.icon, host::ui::Icon::Exclamation);
    EXPECT_EQ(b.box.timeout, std::chrono::milliseconds(5000));
  }
  // The position export makes the tables it misses instead; a folder that
  // cannot be made gives the warning.
  std::ofstream(root / "Servis") << "x";
  EXPECT_FALSE(tp.udax_export_pozic(db::Value(positionRecord(1, "SE123456", "P1", "")), db::Value("I")));
  EXPECT_EQ(ui->boxes().back().box.text, text);
  EXPECT_EQ(ds().aliases(), std::vector<std::string>{"AOZAK"});
  EXPECT_TRUE(errors().empty());
}

// Job-order creation holds TPRO_ZAK open with optimistic table buffering and
// stores it inside its transaction with the header.
TEST_F(ExchangeTest, TheRowOfACreationReachesTheFileOnlyWhenItsTransactionCommits) {
  ASSERT_EQ(tp.tvorba_tabulek(), 0);
  auto& zak = ds().use("servis\\free\\TimePro\\tpro_zak.dbf");
  zak.setBuffering(db::buffering::kTableOptimistic);
  ds().use(host::schema::kAozak);  // the creation goes on in its header table

  ds().begin();
  ASSERT_TRUE(tp.tvorba_zakazky(db::Value(order("SE000001"))));
  EXPECT_EQ(ds().currentAlias(), "TPRO_ZAK");
  EXPECT_EQ(zak.pendingRecords().size(), 1u);  // waiting in the creation's buffer
  EXPECT_EQ(readTable(dbfOf("TPRO_ZAK")).count, 0u);
  ASSERT_TRUE(zak.tableUpdate(db::Rows::All));
  EXPECT_EQ(readTable(dbfOf("TPRO_ZAK")).count, 0u);  // stored with the transaction only
  ds().end();
  EXPECT_EQ(readTable(dbfOf("TPRO_ZAK")).count, 1u);

  ds().begin();
  ASSERT_TRUE(tp.tvorba_zakazky(db::Value(order("SE000002"))));
  ASSERT_TRUE(zak.tableUpdate(db::Rows::All));
  ds().rollback();
  EXPECT_EQ(zak.pendingRecords().size(), 1u);  // the rolled-back row is pending again: the revert discards it
  EXPECT_EQ(zak.tableRevert(db::Rows::All), 1);
  ds().close("tpro_zak");
  auto rows = orders();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->get("cislo_zak").text().substr(0, 8), "SE000001");
  EXPECT_NO_THROW(checkIndex(dbfOf("TPRO_ZAK"), cdxOf("TPRO_ZAK")));
}

TEST_F(ExchangeTest, ClosingAndReopeningMarkTheRowOfTheCurrentJobOrder) {
  ASSERT_EQ(tp.tvorba_tabulek(), 0);
  for (const char* czak : {"SE000001", "SE000002"}) ASSERT_TRUE(tp.tvorba_zakazky(db::Value(order(czak))));
  jobOrder("SE000001", {{"adatfa", db::Date::ymd(2026, 3, 20)}});
  jobOrder("SE000003", {{"adatfa", db::Date::ymd(2026, 3, 21)}});
  auto& header = ds().use(host::schema::kAozak);
  header.setOrder("CZAK");
  const auto state = [&] {
    std::string s;
    for (const auto& r : orders())
      s += r->get("stav").text() + (r->get("ukonceno").date().isEmpty() ? "-" : r->get("ukonceno").date().iso()) + ";";
    return s;
  };

  header.seek(db::Value("SE000001"));
  EXPECT_TRUE(tp.uzavreni_zakazky());
  EXPECT_EQ(state(), "U2026-03-20; -;");
  EXPECT_TRUE(tp.znovuotevreni_zakazky());
  EXPECT_EQ(state(), " -; -;");
  // A job order without a row: nothing changes, and true.
  header.seek(db::Value("SE000003"));
  EXPECT_TRUE(tp.uzavreni_zakazky());
  EXPECT_EQ(state(), " -; -;");
  // The selection stays; the exchange table is closed again.
  EXPECT_EQ(ds().currentAlias(), "AOZAK");
  EXPECT_EQ(ds().aliases(), std::vector<std::string>{"AOZAK"});
}

TEST_F(ExchangeTest, PositionExportMakesTheMissingFolderAndTablesFirst) {
  ASSERT_FALSE(fs::exists(root / "Servis"));
  ds().use(host::schema::kAozak);
  const std::string text(70, 'x');
  EXPECT_TRUE(tp.udax_export_pozic(db::Value(positionRecord(7001, "SE123456", "0110AB", text)), db::Value("I")));
  for (const char* stem : kStems) EXPECT_TRUE(fs::is_regular_file(dbfOf(stem))) << stem;
  auto rows = stored(host::schema::kTproPoz);
  ASSERT_EQ(rows.size(), 1u);
  const auto& r = *rows[0];
  EXPECT_EQ(r.get("pozice_id").integer(), 7001);
  EXPECT_EQ(r.get("akce").text(), "I");
  EXPECT_EQ(r.get("zakazka_id").integer(), 472123456);
  EXPECT_EQ(r.get("cislo_zak").text(), "SE123456");
  EXPECT_EQ(r.get("oznaceni").text(), "0110AB    ");
  EXPECT_EQ(r.get("popis").text(), std::string(60, 'x'));
  EXPECT_EQ(r.get("vlozeno").text(), "20260310091500");
  EXPECT_EQ(ds().currentAlias(), "AOZAK");
  EXPECT_EQ(ds().aliases(), std::vector<std::string>{"AOZAK"});
}

}  // namespace
}  // namespace timeattendance
