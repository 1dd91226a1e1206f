// The price lists of the brand warehouses brought in line with a master file.
#include <gtest/gtest.h>

#include <set>

#include "host/session/host_setup.h"
#include "import/import_fixture.h"

namespace fs = std::filesystem;
using namespace importer;
using namespace importer::testing;

namespace {

constexpr int kGenerated = 300;

std::string generated(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "BH-G%03d", i);
  return buf;
}

class PriceLists : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    insert("system\\sazbydph", {{"dph_typ", 1}, {"dph_sazba", 21.0}, {"dph_od", host::db::Date::ymd(2024, 1, 1)}});
    insert("system\\sazbydph", {{"dph_typ", 2}, {"dph_sazba", 12.0}, {"dph_od", host::db::Date::ymd(2024, 1, 1)}});
    // Praha (its default list), Brno (a list of its own, shared with the
    // accessories warehouse of several suppliers), and a warehouse of another brand.
    warehouse(2, 63);
    warehouse(3, 63, "cen_brno");
    warehouse(5, 20);
    sharedWarehouse(7);
    supplier(7, 20, "cen_cv7");
    supplier(7, 63, "cen_brno");
    supplier(7, 63, "cen_x7");
    rabat(2, "A1", 30, 35);
    rabat(3, "A1", 40, 45);  // Praha comes first for A1
    rabat(3, "B2", 20, 22);  // only Brno has B2
    rabat(5, "Z9", 50, 50);  // not a brand warehouse
    item("cen_020", {{"sjkpov", "BH-1"}, {"snazev", "Starý název"}, {"snazed", "Vlastní popis"}, {"znac_id", 63},
                     {"socena", money(1)}});
    item("cen_020", {{"sjkpov", "BH-GONE"}, {"znac_id", 63}, {"snahrada", ">"}});
    item("cen_020", {{"sjkpov", "BH-BAD"}, {"snazev", "Záznam nelze přečíst"}, {"znac_id", 63}, {"socena", money(7)}});
    item("cen_020", {{"sjkpov", "CV-1"}, {"znac_id", 20}, {"socena", money(245)}});
    list("cen_brno");
    item("cen_050", {{"sjkpov", "BH-1"}, {"znac_id", 63}, {"socena", money(1)}});
    supersession(0, "CV-1", "CV-2");
    supersession(2, "BH-OLD", "BH-1");
    supersession(9, "X-1", "X-2");
    insert(host::schema::kCenikX, {{"soubor", "cen_brno"}, {"popis", "Ceník Brno"}, {"nas_ser", 1.1}});
  }

  // The file of the run: the parts the tests look at, a record that cannot
  // be read, and a few hundred more.
  static std::string file() {
    std::vector<MasterLine> r = {record("BH-1", 12345, "A1"), record("BH-2", 10000, "B2", "BH-3"),
                                 record("BH-3", 5000, "A1", "BH-4"), record("BH-4", 4000, "A1"),
                                 record("BH-5", 999, "Z9")};
    r[1].vatCode = "2";
    r[4].vatCode = "A";
    MasterLine bad = record("BH-BAD", 0);
    bad.price = "12A45";
    r.push_back(bad);
    for (int i = 0; i < kGenerated; ++i)
      r.push_back(record(generated(i), 100 + i, i % 2 ? "A1" : "B2", i % 10 == 9 ? generated(i + 1) : ""));
    return masterText(r);
  }
  static constexpr int kRecords = 6 + kGenerated;

  int run() {
    import_063_krs job;
    return job._import();
  }

  std::multiset<std::string> supersessionRows() {
    std::multiset<std::string> out;
    for (auto& r : rows(host::schema::kSnahrady))
      out.insert(std::to_string(r->get("sklad_id").integer()) + ":" + text(r, "sjkpov") + ">" + text(r, "n_jkpon"));
    return out;
  }
  std::vector<std::string> okLists() {
    std::vector<std::string> out;
    const std::string ok = "OK - ceník ND a seznam náhrad byl úspěšně naimportován. Soubor ceníku: ";
    for (const auto& r : log())
      if (r.text.rfind(ok, 0) == 0) out.push_back(r.text.substr(ok.size(), r.text.find('\r') - ok.size()));
    return out;
  }
};

}  // namespace

TEST_F(PriceLists, TheBrandListsFollowTheFile) {
  wait(file());
  EXPECT_EQ(run(), 1);

  // Only the lists of the brand warehouses, each once.
  EXPECT_EQ(okLists(), (std::vector<std::string>{"cen_020", "cen_brno"}));
  for (const char* name : {"cen_020", "cen_brno"}) {
    SCOPED_TRACE(name);
    auto it = items(name);
    const auto& bh1 = it.at("BH-1");
    EXPECT_EQ(text(bh1, "snazev"), "Díl BH-1");
    EXPECT_EQ(text(bh1, "snazed"), "");  // written whole: what the import does not write is cleared
    EXPECT_EQ(text(bh1, "srabsk"), "A1");
    EXPECT_EQ(bh1->get("socena").money(), Money::fromDouble(123.45));
    EXPECT_EQ(bh1->get("sprocena").money(), Money::fromDouble(123.45));
    EXPECT_EQ(bh1->get("scena").money(), Money::fromDouble(86.42));  // 123.45 less 30 % of warehouse 2
    EXPECT_EQ(bh1->get("sgcena").money(), Money::fromDouble(86.42));
    EXPECT_EQ(bh1->get("ssena").money(), Money::fromDouble(80.24));  // less 35 %
    EXPECT_EQ(bh1->get("znac_id").integer(), 63);
    EXPECT_EQ(bh1->get("typdph").integer(), 1);
    EXPECT_EQ(number(bh1, "sdan"), 21);
    EXPECT_EQ(text(bh1, "sjedno"), "ks");
    EXPECT_EQ(text(bh1, "smarkkod"), "M01");
    EXPECT_EQ(number(bh1, "minobmn"), 1);
    EXPECT_EQ(number(bh1, "svaha"), 250);
    EXPECT_EQ(text(bh1, "snahrada"), "");
    // B2 only Brno has; VAT code 2; a group no brand warehouse has gives no purchase prices.
    EXPECT_EQ(it.at("BH-2")->get("scena").money(), Money::fromDouble(80));
    EXPECT_EQ(it.at("BH-2")->get("ssena").money(), Money::fromDouble(78));
    EXPECT_EQ(it.at("BH-2")->get("typdph").integer(), 2);
    EXPECT_EQ(number(it.at("BH-2"), "sdan"), 12);
    EXPECT_EQ(it.at("BH-5")->get("scena").money(), Money());
    EXPECT_EQ(it.at("BH-5")->get("ssena").money(), Money());
    EXPECT_EQ(it.at("BH-5")->get("typdph").integer(), 3);
    EXPECT_EQ(number(it.at("BH-5"), "sdan"), 0);  // the host has no rate of type 3
    // Marks.
    EXPECT_EQ(text(it.at("BH-2"), "snahrada"), ">");
    EXPECT_EQ(text(it.at("BH-3"), "snahrada"), "<>");
    EXPECT_EQ(text(it.at("BH-4"), "snahrada"), "<");
    EXPECT_EQ(text(it.at(generated(9)), "snahrada"), ">");
    EXPECT_EQ(text(it.at(generated(10)), "snahrada"), "<");
    EXPECT_EQ(it.count("BH-GONE"), 0u);
  }
  auto praha = items("cen_020");
  // Another brand's item stays, its mark from the supersession valid everywhere.
  EXPECT_EQ(praha.at("CV-1")->get("socena").money(), Money::fromDouble(245));
  EXPECT_EQ(text(praha.at("CV-1"), "snahrada"), ">");
  // The record that cannot be read changes nothing: its item is neither written nor deleted.
  EXPECT_EQ(text(praha.at("BH-BAD"), "snazev"), "Záznam nelze přečíst");
  EXPECT_EQ(praha.at("BH-BAD")->get("socena").money(), Money::fromDouble(7));
  EXPECT_EQ(praha.size(), static_cast<std::size_t>(kRecords + 1));  // the file's readable items, BH-BAD, CV-1
  EXPECT_EQ(items("cen_brno").size(), static_cast<std::size_t>(kRecords - 1));
  // The list of the other brand's warehouse is not touched.
  EXPECT_EQ(items("cen_050").at("BH-1")->get("socena").money(), Money::fromDouble(1));

  // Supersessions of the brand warehouses follow the file; others stay.
  auto sup = supersessionRows();
  EXPECT_EQ(sup.count("2:BH-OLD>BH-1"), 0u);
  for (const char* keep : {"0:CV-1>CV-2", "9:X-1>X-2", "2:BH-2>BH-3", "3:BH-3>BH-4", "7:BH-2>BH-3"})
    EXPECT_EQ(sup.count(keep), 1u) << keep;
  EXPECT_EQ(sup.size(), 2u + 3u * (2u + kGenerated / 10));
  for (auto& r : rows(host::schema::kSnahrady))
    if (r->get("sklad_id").integer() == 7) {
      EXPECT_EQ(r->get("n_kodn").integer(), 1);
      EXPECT_EQ(number(r, "n_kus"), 1);
    }

  // The register: a row per list, its title kept when it has one.
  std::map<std::string, host::db::BagPtr> reg;
  for (auto& r : rows(host::schema::kCenikX)) reg[text(r, "soubor")] = r;
  ASSERT_EQ(reg.size(), 2u);
  EXPECT_EQ(text(reg.at("CEN_020"), "popis"), kListTitle);
  EXPECT_EQ(text(reg.at("CEN_BRNO"), "popis"), "Ceník Brno");
  EXPECT_EQ(number(reg.at("CEN_BRNO"), "nas_ser"), 1.1);
  EXPECT_EQ(text(reg.at("CEN_020"), "zdroj1"), (archiveFolder() / kMasterFileName).string());
  EXPECT_EQ(reg.at("CEN_020")->get("dat_imp1").date(), clock->now().date());
  EXPECT_FALSE(reg.at("CEN_020")->get("dat_zdroj1").date().isEmpty());
  EXPECT_EQ(reg.at("CEN_020")->get("pocet_pol1").integer(), kRecords);

  // The rows: each list with the coefficient and the record it could not read.
  for (const auto& r : log()) {
    EXPECT_EQ(r.result, 1) << r.text;
    if (r.text.rfind("OK - ceník", 0) != 0) continue;
    EXPECT_EQ(r.file, "BH_FR50CZ_MASTER.TXT");
    EXPECT_NE(r.text.find("\r\nKoeficient přepočtu cen: 1\r\n"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("nelze přečíst (1)"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("řádek 7: cena (pozice 47-57) není číslo: \"12A45\""), std::string::npos) << r.text;
  }
  EXPECT_FALSE(fs::exists(waiting()));
  EXPECT_EQ(readFile(archiveFolder() / kMasterFileName), file());

  // The same file once more adds no second supersession row.
  wait(file());
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(supersessionRows(), sup);
  EXPECT_EQ(items("cen_020").size(), praha.size());
}

TEST_F(PriceLists, AFileWithoutAReadableItemChangesNothing) {
  MasterLine bad = record("BH-1", 0);
  bad.price = "cena?";
  const struct {
    std::string content;
    const char* says;
  } cases[] = {
      {masterText({}), "neobsahuje žádnou položku ceníku, jen hlavičku"},
      {masterText({bad, bad}), "žádný z jeho 2 záznamů nelze přečíst (řádek 2: cena"},
  };
  for (const auto& c : cases) {
    wait(c.content);
    import_063_krs job;
    EXPECT_EQ(job._import(), -1);
    auto rows = log();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().result, 0);
    EXPECT_EQ(rows.back().file, "BH_FR50CZ_MASTER.TXT");
    EXPECT_NE(rows.back().text.find(c.says), std::string::npos) << rows.back().text;
    EXPECT_NE(rows.back().text.find("zůstává ve složce"), std::string::npos);
    EXPECT_EQ(items("cen_020").size(), 4u);
    EXPECT_EQ(items("cen_020").count("BH-GONE"), 1u);
    EXPECT_TRUE(items("cen_brno").empty());
    EXPECT_EQ(supersessionRows().count("2:BH-OLD>BH-1"), 1u);
    EXPECT_TRUE(fs::exists(waiting()));
  }
}

TEST_F(PriceLists, AFailingListIsRolledBackWholeAndTheFileWaits) {
  // Another workstation holds an item of the first list.
  card(101, 3, "BH-1", {{"socena", money(1)}});
  rule(3, 3, "socena", "socena", "Prodejní cena z ceníku");
  const int other = h.engine->createSession();
  auto& held = h.engine->session(other).use(host::schema::priceListPath("cen_020"), "held");
  held.locate([&] { return held["sjkpov"].text().rfind("BH-1 ", 0) == 0; });
  ASSERT_TRUE(held.lock());

  wait(file());
  EXPECT_EQ(run(), 1);  // the run goes on to the next list
  auto rowsNow = log();
  ASSERT_GE(rowsNow.size(), 2u);
  EXPECT_EQ(rowsNow[0].result, 0);
  EXPECT_EQ(rowsNow[0].text.rfind("Konflikt při importu ceníku ND a seznamu náhrad. Soubor ceníku: cen_020\r\n", 0), 0u)
      << rowsNow[0].text;
  EXPECT_EQ(okLists(), std::vector<std::string>{"cen_brno"});
  // Nothing of the first list stands, not even the items before the one held.
  auto praha = items("cen_020");
  EXPECT_EQ(praha.size(), 4u);
  EXPECT_EQ(text(praha.at("BH-1"), "snazev"), "Starý název");
  EXPECT_EQ(praha.count("BH-GONE"), 1u);
  EXPECT_EQ(praha.count("BH-2"), 0u);
  // The supersessions came with the next list; the stock cards were not updated after a failed list.
  EXPECT_EQ(supersessionRows().count("2:BH-2>BH-3"), 1u);
  EXPECT_EQ(supersessionRows().count("2:BH-OLD>BH-1"), 0u);
  EXPECT_EQ(items("cen_brno").size(), static_cast<std::size_t>(kRecords - 1));
  EXPECT_EQ(cards().at(101)->get("socena").money(), Money::fromDouble(1));
  for (const auto& r : rowsNow) EXPECT_EQ(r.text.find("skladových karet"), std::string::npos) << r.text;
  EXPECT_TRUE(fs::exists(waiting()));
  h.engine->releaseSession(other);

  // The next run imports it all.
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(items("cen_020").count("BH-GONE"), 0u);
  EXPECT_EQ(cards().at(101)->get("socena").money(), Money::fromDouble(123.45));
  EXPECT_FALSE(fs::exists(waiting()));
}

TEST_F(PriceLists, AListThatCannotBeOpenedKeepsTheFileAndTheNextListTakesTheSupersessions) {
  // Another workstation holds the first list exclusively.
  const int other = h.engine->createSession();
  h.engine->session(other).use(host::schema::priceListPath("cen_020"), "drzi", {.exclusive = true});
  card(102, 2, "BH-1", {{"socena", money(1)}});
  rule(2, 3, "socena", "socena", "Prodejní cena z ceníku");
  wait(file());
  EXPECT_EQ(run(), 1);
  auto rowsNow = log();
  ASSERT_FALSE(rowsNow.empty());
  EXPECT_EQ(rowsNow[0].result, 0);
  EXPECT_EQ(rowsNow[0].text.rfind("Konflikt při importu ceníku ND a seznamu náhrad. Soubor ceníku: cen_020\r\n", 0), 0u)
      << rowsNow[0].text;
  EXPECT_EQ(okLists(), std::vector<std::string>{"cen_brno"});
  EXPECT_TRUE(fs::exists(waiting()));
  h.engine->releaseSession(other);
  EXPECT_EQ(items("cen_020").count("BH-GONE"), 1u);
  // The supersessions and the stock cards followed the list that could be opened.
  EXPECT_EQ(supersessionRows().count("2:BH-2>BH-3"), 1u);
  EXPECT_EQ(supersessionRows().count("2:BH-OLD>BH-1"), 0u);
  EXPECT_EQ(cards().at(102)->get("socena").money(), Money::fromDouble(123.45));
}

TEST_F(PriceLists, WarehousesWhoseListCannotBeNamedAreRefusedAndTheFileWaits) {
  const struct {
    std::int64_t id;
    const char* list;
    const char* says;
  } cases[] = {
      {120, "", "Sklad 120 nemá vlastní ceník (def_cen) a jeho číslo se do názvu ceníku cen_NN0 nevejde"},
      {8, "..\\free\\podpory", "Sklad 8 má ceník \"..\\free\\podpory\", což není název tabulky"},
  };
  for (const auto& c : cases) warehouse(c.id, 63, c.list);
  wait(file());
  EXPECT_EQ(run(), 1);
  for (const auto& c : cases) {
    bool told = false;
    for (const auto& r : log()) told = told || (r.result == 0 && r.text.find(c.says) != std::string::npos);
    EXPECT_TRUE(told) << c.says;
  }
  EXPECT_EQ(okLists(), (std::vector<std::string>{"cen_020", "cen_brno"}));
  EXPECT_TRUE(fs::exists(waiting()));
  EXPECT_EQ(host::schema::defaultPriceListName(5), "cen_050");
  EXPECT_EQ(host::schema::defaultPriceListName(12), "cen_120");
  EXPECT_EQ(host::schema::defaultPriceListName(100), std::nullopt);
}

TEST_F(PriceLists, TheExchangeRateCoefficientIsASettingOfTheImport) {
  const fs::path settings = root / "system" / "106" / "Import_063" / "Import_063_cfg.txt";
  writeFile(settings, "# kurz EUR\nkurz = 1,5\n");
  wait(file());
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(items("cen_020").at("BH-1")->get("socena").money(), Money::fromDouble(185.18));  // 123.45 * 1.5
  EXPECT_EQ(items("cen_020").at("BH-1")->get("scena").money(), Money::fromDouble(129.63));   // less 30 %
  EXPECT_NE(log().back().text.find("Koeficient přepočtu cen: 1.5"), std::string::npos);

  for (const char* wrong : {"kurz = nula", "kurz = 0", "kurz = -2", "kurz =", "kurz = 1e3", "kurz = 2000000", "jen text"}) {
    writeFile(settings, std::string(wrong) + "\n");
    wait(file());
    const auto before = items("cen_020").at("BH-1")->get("socena").money();
    import_063_krs job;
    EXPECT_EQ(job._import(), -1) << wrong;
    EXPECT_EQ(log().back().result, 0);
    EXPECT_NE(log().back().text.find("ceníky se nezměnily"), std::string::npos) << log().back().text;
    EXPECT_EQ(items("cen_020").at("BH-1")->get("socena").money(), before);
    EXPECT_TRUE(fs::exists(waiting()));
  }
}
