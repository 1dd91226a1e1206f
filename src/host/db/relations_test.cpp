// Filters, relations, four-byte integer keys, tables outside the data root,
// session defaults and appends by path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/db/db.h"
#include "host/db/test_errors.h"
#include "host/db/hostfn.h"

using namespace host::db;

namespace {

class RelationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = std::filesystem::temp_directory_path() /
           ("hostdb_rel_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(base);
    root = base / "data";
    EngineOptions o;
    o.user = [this] { return Value(user); };
    engine = std::make_unique<Engine>(root, o);
  }
  void TearDown() override {
    engine.reset();
    std::filesystem::remove_all(base);
  }
  DataSession& ds() { return engine->session(); }

  static inline int counter = 0;
  std::int64_t user = 7;
  std::filesystem::path base, root;
  std::unique_ptr<Engine> engine;
};

std::string key(std::string_view var, std::int64_t branch, std::int64_t kind) {
  return std::string(var) + *fn::bintoc(branch) + *fn::bintoc(kind);
}

}  // namespace

TEST_F(RelationsTest, FourByteIntegerKeysSortLikeTheirNumbers) {
  // Composite keys of a text and two numbers: found by seek, ordered by number
  // (negative before positive, 255 before 256), in C++ and in queries alike.
  engine->ensureTable("free\\nast", Layout()
                                        .C("var", 2)
                                        .I("f_id")
                                        .I("typ")
                                        .tag("VAR_F_TYP", "var+BINTOC(f_id)+BINTOC(typ)"));
  auto& wa = ds().use("free\\nast");
  const std::int64_t rows[][2] = {{256, 1}, {-1, 2}, {255, 3}, {0, 0}, {255, 1}, {-70000, 4}};
  for (const auto& r : rows) wa.appendValues({Value("AB"), Value(r[0]), Value(r[1])});
  wa.appendValues({Value("AA"), Value(300), Value(1)});
  wa.setOrder("VAR_F_TYP");
  std::string seen;
  wa.scan([&] { seen += wa["var"].text() + std::to_string(wa["f_id"].integer()) + "/" + std::to_string(wa["typ"].integer()) + " "; });
  EXPECT_EQ(seen, "AA300/1 AB-70000/4 AB-1/2 AB0/0 AB255/1 AB255/3 AB256/1 ");
  EXPECT_TRUE(wa.seek(Value(key("AB", 255, 3))));
  EXPECT_EQ(wa["typ"].integer(), 3);
  EXPECT_FALSE(wa.seek(Value(key("AB", 255, 2))));
  EXPECT_TRUE(wa.seek(Value("AB" + *fn::bintoc(-1))));  // a shorter key matches as a prefix
  EXPECT_EQ(wa["typ"].integer(), 2);
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM nast WHERE var = 'AB' AND var || BINTOC(f_id) || BINTOC(typ) > ?",
                            {Value(key("AB", 0, 0))})
                .integer(),
            3);
  EXPECT_FALSE(fn::bintoc(std::int64_t{1} << 31).has_value());
}

TEST_F(RelationsTest, FilterRelationAndKeyInOneSmallFixture) {
  // Cars and their technical rows by car number; a filter on the cars; the
  // children follow the parent through every kind of move.
  engine->ensureTable("ojetiny\\auta", Layout().C("h_zaka", 6).C("a_vyrobce", 10).D("a_datpro").tag("H_ZAKA", "h_zaka"));
  engine->ensureTable("ojetiny\\tech", Layout().C("h_zaka", 6).I("id_vorn").tag("H_ZAKA", "h_zaka"));
  auto& auta = ds().use("ojetiny\\auta");
  auto& tech = ds().use("ojetiny\\tech");
  struct Car {
    const char* number;
    const char* maker;
  } cars[] = {{"000001", "Corvel"}, {"000002", "Jiná"}, {"000003", "Corvel"}, {"000004", "Corvel"}};
  for (const auto& c : cars) auta.appendValues({Value(c.number), Value(c.maker), Value(Date::ymd(2026, 3, 1))});
  tech.appendValues({Value("000003"), Value(33)});
  tech.appendValues({Value("000001"), Value(11)});
  tech.appendValues({Value("000002"), Value(22)});
  tech.setOrder("H_ZAKA");
  auta.setRelation("h_zaka", "tech");
  auta.setFilter([&] { return auta["a_vyrobce"].text().rfind("Corvel", 0) == 0; });

  std::string seen;
  auta.scan([&] { seen += auta["h_zaka"].text() + ":" + (tech.eof() ? "-" : std::to_string(tech["id_vorn"].integer())) + " "; });
  EXPECT_EQ(seen, "000001:11 000003:33 000004:- ");  // the Jiná car is filtered out, 000004 has no technical row
  EXPECT_EQ(tech["id_vorn"].integer(), 0);            // blank fields after the end
  auta.goBottom();
  EXPECT_EQ(auta["h_zaka"].text(), "000004");
  auta.skip(-1);
  EXPECT_EQ(auta["h_zaka"].text(), "000003");
  EXPECT_EQ(tech["id_vorn"].integer(), 33);
  auta.skip(-1);
  auta.skip(-1);  // nothing before the first shown row: it stays
  EXPECT_TRUE(auta.bof());
  EXPECT_EQ(auta["h_zaka"].text(), "000001");
  auta.setOrder("H_ZAKA");
  EXPECT_FALSE(auta.seek("000002"));  // there, but filtered out
  EXPECT_TRUE(auta.eof());
  EXPECT_TRUE(tech.eof());
  EXPECT_FALSE(auta.indexSeek("000002", false));
  EXPECT_TRUE(auta.seek("00000"));  // the first shown row of a partial key
  EXPECT_EQ(auta["h_zaka"].text(), "000001");
  auta.go(2);  // GO sees every row
  EXPECT_EQ(tech["id_vorn"].integer(), 22);
  EXPECT_TRUE(auta.locate([&] { return auta["h_zaka"].text() == "000003"; }));
  EXPECT_EQ(tech["id_vorn"].integer(), 33);
  EXPECT_EQ(auta.recCount(), 4);

  auta.setFilter({});
  auta.clearRelations();
  int n = 0;
  auta.scan([&] { ++n; });
  EXPECT_EQ(n, 4);
  EXPECT_FALSE(tech.eof());  // no longer moved
  EXPECT_EQ(errorOf([&] { auta.setRelation("h_zaka", "nikde"); }), err::kAliasNotFound);
}

TEST_F(RelationsTest, AFilterOnACursorAndARelationByRecordNumber) {
  auto& karty = ds().createCursor("cKarta", Layout().C("k_slevz", 1).N("id", 5));
  for (const char* kind : {"Z", "S", "O", " ", "V"}) karty.appendValues({Value(kind), Value(0)});
  karty.setFilter([&] { return std::string("ZVMO").find(karty["k_slevz"].text()) != std::string::npos &&
                               karty["k_slevz"].text() != " "; });
  int id = 0;
  karty.scan([&] { karty.replace("id", ++id); });
  EXPECT_EQ(id, 3);
  EXPECT_EQ(ds().queryValue("SELECT COUNT(*) FROM cKarta WHERE id > 0").integer(), 3);
  auto& cisla = ds().createCursor("cCisla", Layout().N("rec", 3));
  cisla.appendValues({Value(2)});
  cisla.appendValues({Value(9)});
  karty.setFilter({});
  cisla.setRelation("rec", "cKarta");
  cisla.goTop();
  EXPECT_EQ(karty["k_slevz"].text(), "S");
  cisla.skip();
  EXPECT_TRUE(karty.eof());  // no record 9
}

TEST_F(RelationsTest, TablesOutsideTheDataRootAreReadAndWritten) {
  const auto folder = base / "Ojetin" / "DATA";
  std::filesystem::create_directories(folder);
  const std::string archAuta = (base / "Ojetin").string() + "\\DATA\\ArchAuta.dbf";
  EXPECT_FALSE(engine->tableExists((folder / "memory.dbf").string()));
  engine->ensureTable((folder / "memory").string(), Layout().C("x", 1));
  engine->ensureTable(archAuta, Layout().C("H_Zaka", 6).N("IDZ_Vorn", 8).tag("H_Zaka", "h_zaka"));
  EXPECT_TRUE(engine->tableExists((base / "Ojetin").string() + "\\DATA\\memory.dbf"));
  EXPECT_FALSE(std::filesystem::exists(root / "ojetin"));  // nothing of it lies in the data root
  EXPECT_TRUE(std::filesystem::exists(folder / "hostdb.sqlite"));

  auto& wa = ds().use(archAuta, "ArchAuta");
  wa.appendValues({Value("000001"), Value(42)});
  wa.setOrder("H_ZAKA");
  EXPECT_TRUE(wa.seek("000001"));
  wa.replace("idz_vorn", 43);
  EXPECT_EQ(ds().queryValue("SELECT idz_vorn FROM ArchAuta").integer(), 43);
  ds().close("ArchAuta");
  // Another program on the same machine sees the row.
  Engine other(base / "other");
  auto& again = other.session().use((folder / "ArchAuta").string());
  EXPECT_EQ(again.recCount(), 1);
  EXPECT_EQ(again["h_zaka"].text(), "000001");
  // Seeks repeated while reads are held see what the other program stored
  // in the folder's data file since the last hold.
  auto& mine = ds().use(archAuta, "ArchAuta");
  mine.setOrder("H_ZAKA");
  for (int stored : {43, 44, 45}) {
    if (stored > 43) again.replace("idz_vorn", stored);
    ds().holdReads(true);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(mine.seek("000001"));
      EXPECT_EQ(mine["idz_vorn"].integer(), stored);
    }
    ds().holdReads(false);
  }
  ds().close("ArchAuta");

  // A full path that lies inside the data root names the root's own table.
  engine->ensureTable("free\\podpory", Layout().C("p_soubor", 4).N("p_vysledek", 1));
  auto row = Bag::make();
  row->set("p_soubor", "EX").set("p_vysledek", 1);
  ds().insertInto((root / "free").string() + "\\podpory.dbf", *row);
  ds().insertInto("free\\podpory", *row);  // the work area it opened takes the second row
  EXPECT_EQ(ds().area("podpory").recCount(), 2);
  EXPECT_EQ(ds().aliases(), std::vector<std::string>{"PODPORY"});
  EXPECT_EQ(errorOf([&] { ds().use((base / "nowhere" / "x.dbf").string()); }), err::kFileNotFound);
  EXPECT_EQ(errorOf([&] { ds().use((folder / "missing.dbf").string()); }), err::kFileNotFound);
}

TEST_F(RelationsTest, DefaultsFromTheSessionFieldsAndWorkAreaNumbers) {
  engine->ensureTable("sklady\\skarty", Layout()
                                           .I("id").autoinc()
                                           .C("sjkpov", 10)
                                           .I("uzi_id_add").defaultUser()
                                           .T("dt_add").defaultNow());
  auto& wa = ds().use("sklady\\skarty");
  auto b = Bag::make();
  b->set("sjkpov", "K1");
  wa.append(*b);
  EXPECT_EQ(wa["uzi_id_add"].integer(), 7);
  EXPECT_FALSE(wa["dt_add"].empty());
  EXPECT_EQ(errorOf([&] { wa.append(*b); }), 0);
  user = 12;
  wa.setBuffering(buffering::kTableOptimistic);
  wa.append(*b);
  EXPECT_EQ(wa["uzi_id_add"].integer(), 12);
  ASSERT_TRUE(wa.tableUpdate());

  EXPECT_TRUE(wa.hasField("SJKPOV"));
  EXPECT_FALSE(wa.hasField("smin_rab"));
  EXPECT_EQ(wa.fieldWidth("sjkpov"), 10);
  EXPECT_EQ(errorOf([&] { wa.fieldWidth("smin_rab"); }), err::kVariableNotFound);

  // USE ... IN a work area: what stood there is closed, the number is kept.
  const int n = wa.number();
  auto& other = ds().createCursor("cJina", Layout().C("x", 1));
  EXPECT_NE(other.number(), n);
  auto& same = ds().use("sklady\\skarty", "druha", {.area = n});
  EXPECT_EQ(same.number(), n);
  EXPECT_FALSE(ds().used("skarty"));
  EXPECT_EQ(errorOf([&] { ds().use("sklady\\skarty", "cJina", {.area = n}); }), err::kAliasInUse);
}

TEST_F(RelationsTest, QueryColumnsAreTypedByTheirExpressionsWithOrWithoutRows) {
  engine->ensureTable("servis\\zakazky\\aopozice", Layout()
                                                      .C("czak", 8)
                                                      .N("bhodc", 10, 2)
                                                      .N("bkods", 2)
                                                      .Y("cena")
                                                      .D("datum")
                                                      .tag("CZAK", "czak"));
  auto& pos = ds().use("servis\\zakazky\\aopozice");
  auto layoutOf = [&](const char* czak) {
    auto& c = ds().query("SELECT czak, SUM(bhodc) AS hod, COUNT(*) AS n, MAX(datum) AS posl, 0 AS sleva_v, "
                         "CAST(0 AS NUMREAL(5,2)) AS sleva_m, '' AS popis, PADR(czak, 12) AS klic, "
                         "IIF(bkods < 90, bhodc, 0) AS sazba, bkods < 90 AS prace, cena * 2 AS dvakrat, "
                         "czak || 'X' AS delsi FROM aopozice WHERE czak = ? GROUP BY czak",
                         {Value(czak)}, "cSoucty", {.readWrite = true});
    return c.layout().serialize();
  };
  const std::string empty = layoutOf("AB000001");
  pos.appendValues({Value("AB000001"), Value(450.0), Value(1), Value(Money::fromUnits(12500)), Value(Date::ymd(2026, 1, 5))});
  EXPECT_EQ(layoutOf("AB000001"), empty);  // the same layout with a row
  auto& c = ds().area("cSoucty");
  const auto& l = c.layout();
  auto kind = [&](const char* f) {
    const auto& fld = l[static_cast<std::size_t>(l.require(f))];
    return std::string(1, static_cast<char>(fld.type)) + std::to_string(fld.width) + "," + std::to_string(fld.decimals);
  };
  EXPECT_EQ(kind("hod"), "N20,2");
  EXPECT_EQ(kind("n"), "N10,0");
  EXPECT_EQ(kind("posl"), "D8,0");
  EXPECT_EQ(kind("sleva_v"), "N1,0");
  EXPECT_EQ(kind("sleva_m"), "N5,2");
  EXPECT_EQ(kind("popis"), "C1,0");
  EXPECT_EQ(kind("klic"), "C12,0");
  EXPECT_EQ(kind("sazba"), "N10,2");
  EXPECT_EQ(kind("prace"), "L1,0");
  EXPECT_EQ(kind("dvakrat")[0], 'Y');
  EXPECT_EQ(kind("delsi"), "C9,0");
  EXPECT_EQ(c["posl"].date(), Date::ymd(2026, 1, 5));
  EXPECT_TRUE(c["prace"].logical());
  // An empty result refilled through a writable cursor takes numbers where numbers go.
  auto& e = ds().query("SELECT czak, 0000.00 AS sleva_v, SUM(bhodc) AS hod FROM aopozice WHERE czak = 'ZZ' GROUP BY czak",
                       {}, "cPrazdny", {.readWrite = true});
  EXPECT_EQ(e.recCount(), 0);
  e.appendBlank();
  e.replace("sleva_v", 12.5);
  e.replace("hod", 7.25);
  EXPECT_DOUBLE_EQ(e["sleva_v"].number(), 12.5);
}

TEST_F(RelationsTest, TopRowsKeepTheirTies) {
  engine->ensureTable("servis\\zakazky\\aopozice", Layout().C("czak", 8).N("bhodc", 10, 2));
  auto& pos = ds().use("servis\\zakazky\\aopozice");
  const double rates[] = {300, 450, 450, 450, 500, 300};
  const char* orders[] = {"AB000003", "AB000002", "AB000002", "AB000002", "AB000001", "AB000001"};
  for (int i = 0; i < 6; ++i) pos.appendValues({Value(orders[i]), Value(rates[i])});
  auto top = [&](std::size_t n) {
    return ds()
        .query("SELECT czak, bhodc FROM aopozice ORDER BY czak DESC, bhodc", {}, "cTop", {.top = n})
        .recCount();
  };
  EXPECT_EQ(top(2), 4);  // the second row ties with the next two
  EXPECT_EQ(top(1), 1);
  EXPECT_EQ(top(4), 4);
  EXPECT_EQ(top(5), 5);
  EXPECT_EQ(top(10), 6);
  int e = errorOf([&] { ds().query("SELECT czak FROM aopozice", {}, "cTop", {.top = 2}); });
  EXPECT_EQ(e, err::kSyntax);
}
