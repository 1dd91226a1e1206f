// The exchange tables read back by two independent readers of dBASE files
// from Debian (python3-dbf and python3-dbfread): fields with their types,
// widths and decimals, the date of the last update, rows with their values
// and dates, and the deleted rows apart.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "host/db/dbf/dbf_test_fixture.h"
#include "host/db/dbf/test_python_readers.h"

using namespace host::db;
using namespace host::db::dbf;
using namespace host::db::dbf::testing;
namespace schema = host::schema;

namespace {

class ReadersTest : public DbfFixture {
 protected:
  void fill() {
    for (const auto& t : schema::timeAttendanceTables()) createTable(*engine, t.path, t.layout);
    auto& zak = ds().use(schema::kTproZak);
    auto add = [](WorkArea& wa, std::initializer_list<std::pair<const char*, Value>> fields) {
      auto b = wa.blankBag();
      for (const auto& [name, v] : fields) b->set(name, v);
      wa.append(*b);
    };
    add(zak, {{"cislo_zak", "SE123456"}, {"zakazka_id", 472123456}, {"typ_zak", 0}, {"vyrobce", "C"},
              {"vstup_dat", Date::ymd(2026, 3, 9)}, {"prist_dat", Date::ymd(2026, 3, 9)}, {"prist_cas", "0830"},
              {"dok_dat", Date::ymd(2026, 3, 12)}, {"dok_cas", "1600"}, {"spz", "1AB 2345"}});
    add(zak, {{"cislo_zak", "AB000001"}, {"zakazka_id", 1000001}, {"typ_zak", 4}, {"vyrobce", "F"},
              {"stav", "U"}, {"ukonceno", Date::ymd(2026, 3, 31)}});
    zak.deleteRecord();
    add(zak, {{"cislo_zak", "ZZ999999"}, {"zakazka_id", 675999999}, {"typ_zak", 2}, {"vyrobce", "V"}});
    add(ds().use(schema::kTproPoz), {{"pozice_id", 2147483647}, {"akce", "I"}, {"zakazka_id", 472123456},
                                     {"cislo_zak", "SE123456"}, {"oznaceni", "0110AB"},
                                     {"popis", "Výměna oleje a filtrů, kontrola brzd"}, {"vlozeno", "20260310091500"}});
    auto& nh = ds().use(schema::kTproNh);
    add(nh, {{"zakazka_id", 472123456}, {"prac_id", 953}, {"druh", "N"}, {"nhod", -1.5}, {"datum", Date::ymd(1999, 12, 31)},
             {"typ_zak", 0}, {"castka", 123456.79}});
    add(nh, {});
    add(ds().use(schema::kTproTr), {{"zakazka_id", 1}, {"stred_id", 20}, {"typ_trzby", 3}, {"castka", 0.5}});
    add(ds().use(schema::kTproMec), {{"zak_prijme", "Dvořáková"}, {"zak_jmeno", "Šárka"}, {"zak_os_cis", 953},
                                     {"p_id", 12}, {"zak_idkod", "KÓD-953"}, {"aktivni", 1}, {"stredisko", "DÍLNA"}});
    ds().closeAll();
  }
  std::vector<std::filesystem::path> files() const {
    std::vector<std::filesystem::path> out;
    for (const char* stem : {"TPRO_ZAK", "TPRO_POZ", "TPRO_NH", "TPRO_TR", "TPRO_MEC"}) out.push_back(dbfOf(stem));
    return out;
  }
  // What both readers must print, but for the name of the code page.
  static std::string expected(const std::string& codePage) {
    return "table TPRO_ZAK.DBF " + codePage +
           "\n"
           "updated 2026-03-10\n"
           "field CISLO_ZAK C 18 0\nfield ZAKAZKA_ID N 9 0\nfield TYP_ZAK N 2 0\nfield VYROBCE C 1 0\n"
           "field VSTUP_DAT D 8 0\nfield PRIST_DAT D 8 0\nfield PRIST_CAS C 4 0\nfield DOK_DAT D 8 0\n"
           "field DOK_CAS C 4 0\nfield SPZ C 11 0\nfield STAV C 1 0\nfield UKONCENO D 8 0\n"
           "row SE123456|472123456|0|C|2026-03-09|2026-03-09|0830|2026-03-12|1600|1AB 2345||-\n"
           "row ZZ999999|675999999|2|V|-|-||-||||-\n"
           "deleted AB000001|1000001|4|F|-|-||-|||U|2026-03-31\n"
           "table TPRO_POZ.DBF " + codePage +
           "\n"
           "updated 2026-03-10\n"
           "field POZICE_ID N 11 0\nfield AKCE C 1 0\nfield ZAKAZKA_ID N 9 0\nfield CISLO_ZAK C 8 0\n"
           "field OZNACENI C 10 0\nfield POPIS C 60 0\nfield VLOZENO C 14 0\n"
           "row 2147483647|I|472123456|SE123456|0110AB|Výměna oleje a filtrů, kontrola brzd|20260310091500\n"
           "table TPRO_NH.DBF " + codePage +
           "\n"
           "updated 2026-03-10\n"
           "field ZAKAZKA_ID N 9 0\nfield PRAC_ID N 9 0\nfield DRUH C 1 0\nfield NHOD N 9 2\nfield DATUM D 8 0\n"
           "field PREBRANO C 1 0\nfield TYP_ZAK N 2 0\nfield CASTKA N 9 2\n"
           "row 472123456|953|N|-1.5|1999-12-31||0|123456.79\n"
           "row 0|0||0.0|-||0|0.0\n"
           "table TPRO_TR.DBF " + codePage +
           "\n"
           "updated 2026-03-10\n"
           "field ZAKAZKA_ID N 9 0\nfield STRED_ID N 9 0\nfield DRUH C 1 0\nfield TYP_TRZBY N 2 0\nfield DATUM D 8 0\n"
           "field PREBRANO C 1 0\nfield TYP_ZAK N 2 0\nfield CASTKA N 9 2\n"
           "row 1|20||3|-||0|0.5\n"
           "table TPRO_MEC.DBF " + codePage +
           "\n"
           "updated 2026-03-10\n"
           "field ZAK_PRIJME C 20 0\nfield ZAK_JMENO C 20 0\nfield ZAK_OS_CIS N 6 0\nfield P_ID N 9 0\n"
           "field ZAK_IDKOD C 25 0\nfield AKTIVNI N 1 0\nfield STREDISKO C 6 0\n"
           "row Dvořáková|Šárka|953|12|KÓD-953|1|DÍLNA\n";
  }
};

}  // namespace

TEST_F(ReadersTest, DbfreadReadsTheExchangeTables) {
  std::string python = pythonWith("dbfread");
  if (python.empty()) GTEST_SKIP() << "python3-dbfread is not installed (scripts/setup.sh installs it)";
  fill();
  EXPECT_EQ(runReader(python, kDbfreadScript, files(), root / "dbfread.txt"), expected("cp1250"));
}

TEST_F(ReadersTest, PythonDbfReadsTheExchangeTables) {
  std::string python = pythonWith("dbf");
  if (python.empty()) GTEST_SKIP() << "python3-dbf is not installed (scripts/setup.sh installs it)";
  fill();
  EXPECT_EQ(runReader(python, kDbfScript, files(), root / "dbf.txt"), expected("cp1250"));
}
