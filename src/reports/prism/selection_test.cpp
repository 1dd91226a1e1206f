// The selection of the PRISM extract: which job orders a run reports, which
// labour shares and issued parts each bears, and what a branch makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/db/text.h"
#include "reports/prism/prism_run_fixture.h"

using namespace reports::prism;
using namespace reports::prism::runtesting;

namespace {

class PrismSelection : public PrismRunFixture {
 protected:
  // The values of some columns of every row of a cursor, in its order.
  std::vector<std::vector<std::string>> rows(const char* alias, std::vector<const char*> columns) {
    std::vector<std::vector<std::string>> out;
    auto& c = ds().area(alias);
    for (c.goTop(); !c.eof(); c.skip()) {
      std::vector<std::string> r;
      for (const char* col : columns) {
        Value v = c[col];
        if (v.type() == host::db::Type::Money) v = Value(v.number());
        r.push_back(v.isText() ? host::db::trimRight(v.text()) : v.toString());
      }
      out.push_back(r);
    }
    return out;
  }
  std::vector<std::string> column(const char* alias, const char* col) {
    std::vector<std::string> out;
    for (auto& r : rows(alias, {col})) out.push_back(r[0]);
    return out;
  }
  using Table = std::vector<std::vector<std::string>>;

  void SetUp() override {
    PrismRunFixture::SetUp();
    run = std::make_unique<RunPrism>();
  }
  void TearDown() override {
    run.reset();
    PrismRunFixture::TearDown();
  }
  std::unique_ptr<RunPrism> run;
};

const Date kFrom = day(2026, 3, 1);
const Date kTo = day(2026, 3, 10);

TEST_F(PrismSelection, JobOrdersOfThePeriodFromTheWorkingTablesThenTheArchive) {
  order("S1000001", "S1", day(2026, 3, 2), 100);         // in both tables: the working one counts
  order("S1000001", "S1", day(2026, 3, 2), 999, {}, true);
  position("S1000001", 1, 100);
  position("S1000001", 1, 999, {}, true);
  part("S1000001", 11, 30, -1);
  part("S1000001", 11, 999, -1, {}, true);
  order("S1000002", "S1", day(2026, 3, 3), 200, {}, true);  // archived, with its items
  position("S1000002", 1, 50, {}, true);
  part("S1000002", 11, 70, -1, {}, true);
  order("S1000007", "S1", day(2026, 3, 4), 80, {}, true);   // archived, parts only
  part("S1000007", 11, 40, -2, {}, true);
  order("S1000003", "S1", day(2026, 2, 28), 300);           // before the period
  order("S1000004", "S1", day(2026, 3, 11), 300);           // after it
  order("S1000005", "S1", day(2026, 3, 10), 300);           // the last day counts
  {
    auto& wa = ds().use(host::schema::kAozak, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("czak", "S1000006").set("avar", "S1").set("adatfa", day(2026, 3, 4)).set("akoncena", money(1));
    wa.append(*row);
    wa.deleteRecord();  // a deleted header is not reported
    ds().close("_fixture");
  }
  ASSERT_TRUE(run->selectRun(kFrom, kTo)) << run->cErrorMessage;
  EXPECT_EQ(rows("cAozakVse", {"czak", "akoncena"}),
            (Table{{"S1000001", "100"}, {"S1000002", "200"}, {"S1000007", "80"}, {"S1000005", "300"}}));
  EXPECT_EQ(rows("cAopozice", {"czak_skut", "cena"}), (Table{{"S1000001", "100"}, {"S1000002", "50"}}));
  EXPECT_EQ(rows("cSkarty", {"czak_skut", "cena"}),
            (Table{{"S1000001", "30"}, {"S1000002", "70"}, {"S1000007", "80"}}));
  // The caller's switch of deleted rows is as it was.
  EXPECT_FALSE(ds().deletedHidden());
  // The archived job order with parts only is reported.
  variant("S1", 1, 1);
  ASSERT_TRUE(run->selectBranch(1)) << run->cErrorMessage;
  EXPECT_EQ(column("cAozak2send", "czak"), (std::vector<std::string>{"S1000001", "S1000002", "S1000007"}));
}

TEST_F(PrismSelection, DerivedJobOrdersBearTheirSharesOfTheParentsItems) {
  // R1 is not invoiced in the period; its slot 1 went to D1 (working), slot 2
  // to D2 (archived): D2's share comes from the parent's archived position.
  order("R1000001", "S1", day(2026, 1, 15), 1000, {{"czak1", "D1000001"}, {"czak2", "D2000001"}});
  order("D1000001", "S1", day(2026, 3, 3), 1000, {{"czakr", "R1000001"}, {"atypr", "1"}});
  order("D2000001", "S1", day(2026, 3, 4), 1000, {{"czakr", "R1000001"}, {"atypr", "2"}}, true);
  position("R1000001", 1, 1000,
           {{"kulcc", 0.5}, {"kulc1", 0.3}, {"bkcn1", money(900)}, {"bscn1", money(950)}, {"kulc2", 0.2},
            {"bkcn2", money(800)}});
  position("R1000001", 1, 1000, {{"kulcc", 0.5}, {"kulc2", 0.5}, {"bkcn2", money(700)}}, true);
  part("R1000001", 11, 100, -2, {{"kulcc", 0.5}, {"kulc1", 0.5}, {"skcena1", money(90)}});
  part("R1000001", 11, 100, -1, {{"kulcc", 0.5}, {"kulc2", 0.5}, {"skcena2", money(60)}}, true);
  // P1 is invoiced, its derived E1 is not: P1 keeps its own share only.
  order("P1000001", "S1", day(2026, 3, 5), 500, {{"czak1", "E1000001"}});
  order("E1000001", "S1", day(2026, 4, 1), 500, {{"czakr", "P1000001"}});
  position("P1000001", 1, 1000, {{"kulcc", 0.6}, {"kulc1", 0.4}, {"bkcn1", money(1000)}});
  ASSERT_TRUE(run->selectRun(kFrom, kTo)) << run->cErrorMessage;
  EXPECT_EQ(rows("cAopozice", {"czak_skut", "czak", "cena", "cena_pred_sl"}),
            (Table{{"D1000001", "R1000001", "270", "285"},
                   {"D2000001", "R1000001", "350", "0"},
                   {"P1000001", "P1000001", "600", "600"}}));
  EXPECT_EQ(rows("cSkarty", {"czak_skut", "czak", "cena"}),
            (Table{{"D1000001", "R1000001", "90"}, {"D2000001", "R1000001", "30"}}));
}

TEST_F(PrismSelection, AmountsCostsAndStockItemsOfTheItems) {
  stockItem(11, 1, 20, 1, "A-11", "132", "400");
  order("S1000001", "S1", day(2026, 3, 2), 100);
  // workshop rate 400 per hour: cost = 400 x share x worked quantity / units per hour (0 read as 1)
  position("S1000001", 1, 1000, {{"kulcc", 0.5}, {"bscnc", money(1200)}, {"bskutm", 3.0}, {"prevod", 2.0}});
  position("S1000001", 2, 100, {{"bskutm", 1.5}, {"prevod", 0.0}});
  position("S1000001", 3, 0);                       // a share worth nothing is dropped
  part("S1000001", 11, 150, -2, {{"scena", money(100)}});   // an issue
  part("S1000001", 11, 150, 1, {{"scena", money(100)}});    // a return
  part("S1000001", 99, 0, -1);                              // worth nothing, kept; no stock item
  ASSERT_TRUE(run->selectRun(kFrom, kTo)) << run->cErrorMessage;
  EXPECT_EQ(rows("cAopozice", {"bkods", "cena", "cena_pred_sl", "naklady"}),
            (Table{{"1", "500", "600", "300"}, {"2", "100", "100", "600"}}));
  EXPECT_EQ(rows("cSkarty", {"poloz_id", "cena", "naklady", "znac_id", "sucet", "sanal"}),
            (Table{{"11", "300", "200", "20", "132", "400"},
                   {"11", "-150", "-100", "20", "132", "400"},
                   {"99", "0", "0", "0", "", ""}}));
  // Readers find a job order's rows by its key.
  EXPECT_EQ(ds().area("cAopozice").order(), "CZAK_SKUT");
  EXPECT_EQ(ds().area("cSkarty").order(), "CZAK_SKUT");
}

TEST_F(PrismSelection, BranchesReportTheJobOrdersOfTheirVariants) {
  variant("S1", 1, 1);
  variant("X1", 1, 2);
  variant("P1", 1, 4);
  variant("X1", 2, 2);
  variant("S2", 2, 1);
  variant("Z9", 2, 0);  // switched off
  insert(host::schema::kUsersTable, {{"uzi_id", 7}, {"uzi_jmeno", "Jana Dvořáková"}, {"uzi_uzjm", "jdv"}});
  insert(host::schema::kUsersTable, {{"uzi_id", 8}, {"uzi_jmeno", ""}, {"uzi_uzjm", "pnov"}});
  order("S1000001", "S1", day(2026, 3, 2), 100, {{"uzi_id_uza", 7}});
  position("S1000001", 1, 100);
  order("S1000002", "S1", day(2026, 3, 2), 0);  // no final price
  position("S1000002", 1, 100);
  order("S1000003", "S1", day(2026, 3, 2), 100);  // bears nothing
  order("P1000004", "P1", day(2026, 3, 3), 100, {{"uzi_id_uza", 8}});
  part("P1000004", 11, 0, -1);  // a part worth nothing still counts
  order("X1000005", "X1", day(2026, 3, 4), 100, {{"uzi_id_uza", 99}});
  position("X1000005", 1, 100);
  order("S2000006", "S2", day(2026, 3, 5), 100);
  position("S2000006", 1, 100);
  order("Z9000007", "Z9", day(2026, 3, 5), 100);
  position("Z9000007", 1, 100);
  ASSERT_TRUE(run->selectRun(kFrom, kTo)) << run->cErrorMessage;

  ASSERT_TRUE(run->selectBranch(1)) << run->cErrorMessage;
  EXPECT_EQ(column("cVsechnyVarianty", "var"), (std::vector<std::string>{"P1", "S1", "X1"}));
  EXPECT_EQ(column("cPultVarianty", "var"), (std::vector<std::string>{"P1"}));
  EXPECT_EQ(column("cAozak2send", "czak"), (std::vector<std::string>{"S1000001", "P1000004", "X1000005"}));
  auto& send = ds().area("cAozak2send");
  send.goTop();
  EXPECT_EQ(send["uzavrel"].text(), host::db::padRight("Jana Dvořáková", 50));  // the closing user's name
  send.skip();
  EXPECT_EQ(send["uzavrel"].text(), host::db::padRight("pnov", 50));  // the login when the name is empty
  send.skip();
  EXPECT_EQ(send["uzavrel"].text(), std::string(50, ' '));  // an unknown user
  EXPECT_EQ(send["InvoiceType"].text(), std::string(20, ' '));

  ASSERT_TRUE(run->selectBranch(2)) << run->cErrorMessage;
  EXPECT_EQ(column("cAozak2send", "czak"), (std::vector<std::string>{"X1000005", "S2000006"}));
  EXPECT_EQ(ds().area("cPultVarianty").recCount(), 0);

  // A branch without a reported variant: nothing more is selected.
  ASSERT_TRUE(run->selectBranch(3)) << run->cErrorMessage;
  EXPECT_EQ(ds().area("cVsechnyVarianty").recCount(), 0);
  EXPECT_EQ(column("cAozak2send", "czak"), (std::vector<std::string>{"X1000005", "S2000006"}));
}

TEST_F(PrismSelection, SubtotalsOfEachJobOrder) {
  variant("S1", 1, 1);
  for (auto [pId, typ] : {std::pair{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {98, 3}, {95, 4}, {7, 0}})
    category(pId, 1, typ);
  warehouse(1);
  account(1, "132", "400", 1, 4);  // paints
  account(1, "132", "100", 1, 1);
  stockItem(11, 1, 63, 0, "LAK", "132", "400");
  stockItem(12, 1, 63, 0, "FILTR", "132", "100");
  struct Case {
    const char* czak;
    std::vector<std::pair<int, double>> labour;  // category, amount
    // InvoiceTotal..SubtotalSubcontract
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      // 98 is workshop labour even when classed as body, and counts there too.
      {"S1000001", {{1, 100}, {2, 50}, {98, 30}, {3, 20}, {7, 5}}, {"205", "180", "50", "0", "0"}},
      // body 100, paint 50 and body-and-paint 30 become body-and-paint 180
      {"S1000002", {{3, 100}, {4, 50}, {5, 30}}, {"180", "0", "0", "0", "180"}},
      // without body-and-paint they stay apart
      {"S1000003", {{3, 100}, {4, 50}}, {"150", "0", "100", "50", "0"}},
      // body-and-paint alone stays
      {"S1000004", {{5, 30}}, {"30", "0", "0", "0", "30"}},
  };
  for (const auto& c : cases) {
    order(c.czak, "S1", day(2026, 3, 2), 10);
    for (auto [cat, amount] : c.labour) position(c.czak, cat, amount);
  }
  // subcontract 95 (classed as paint) and 96; paint material by its account
  order("S1000005", "S1", day(2026, 3, 2), 10,
        {{"aprac1", money(1)}, {"aprac2", money(2)}, {"aprac5", money(3)}, {"aprac0", money(4)},
         {"amate1", money(10)}, {"amate2", money(20)}, {"amate5", money(30)}, {"amate0", money(40)},
         {"djm", money(0.5)}});
  position("S1000005", 95, 70);
  position("S1000005", 96, 40);
  part("S1000005", 11, 30, -2);
  part("S1000005", 12, 40, -1);
  part("S1000005", 11, 5, -1, {{"sklad_id", 2}});  // a paint account's item, issued from another warehouse
  ASSERT_TRUE(run->selectRun(kFrom, kTo)) << run->cErrorMessage;
  ASSERT_TRUE(run->selectBranch(1)) << run->cErrorMessage;

  std::map<std::string, std::vector<std::string>> got;
  for (auto& r : rows("cSubtotals", {"czak", "SubtotalLabour", "SubtotalLabourWkshp", "SubtotalLabourBody",
                                     "SubtotalLabourPaint", "SubtotalLabourBodyPaint"}))
    got[r[0]] = std::vector<std::string>(r.begin() + 1, r.end());
  for (const auto& c : cases) EXPECT_EQ(got[c.czak], c.expected) << c.czak;
  EXPECT_EQ(rows("cSubtotals", {"czak", "InvoiceTotal", "SubtotalLabourPaint",
                                "SubtotalPaintMaterial", "SubtotalParts", "SubtotalSubcontract"})
                .back(),
            (std::vector<std::string>{"S1000005", "110.5", "70", "60", "105", "110"}));
  EXPECT_EQ(ds().area("cSubtotals").order(), "CZAK");
  EXPECT_EQ(column("cKarosarskeKategorie", "p_id"), (std::vector<std::string>{"3", "98"}));
  EXPECT_EQ(column("cMechanickeKategorie", "p_id"), (std::vector<std::string>{"1"}));
}

TEST_F(PrismSelection, WarehousesOfTheBranchAndTheirStockOfTheBrand) {
  variant("S1", 1, 1);
  for (int w : {1, 2, 4}) warehouse(w);
  account(4, "131", "100", 1, 8);
  account(1, "132", "100", 1, 1);
  account(1, "132", "200", 1, 2);
  account(3, "132", "100", 1, 1);  // no such warehouse
  account(2, "132", "100", 2, 1);  // another branch's
  stockItem(1, 1, 63, 5, "B-2");
  stockItem(2, 1, 63, 2, "A-1");
  stockItem(3, 1, 20, 4, "C-3");   // another brand
  stockItem(4, 1, 63, 0, "D-4");   // nothing in stock
  stockItem(5, 4, 63, 1, "E-5");
  stockItem(6, 2, 63, 1, "F-6");
  order("S1000001", "S1", day(2026, 3, 2), 10);
  position("S1000001", 1, 10);
  ASSERT_TRUE(run->selectRun(kFrom, kTo)) << run->cErrorMessage;
  ASSERT_TRUE(run->selectBranch(1)) << run->cErrorMessage;
  EXPECT_EQ(column("cSklady", "sklad_id"), (std::vector<std::string>{"1", "4"}));
  EXPECT_EQ(rows("cSklad", {"sklad_id", "sjkpov"}), (Table{{"1", "A-1"}, {"1", "B-2"}, {"4", "E-5"}}));
  EXPECT_TRUE(ds().area("cSklad").seek(Value(4)));
  EXPECT_EQ(host::db::trimRight(ds().area("cSklad")["sjkpov"].text()), "E-5");
}

TEST_F(PrismSelection, ConsentDataOnlyFromHostsThatHaveThem) {
  insert("zakaznik\\zakaz_ev", {{"z_id", 100}, {"z_hkoid", 1001}});
  insert("zakaznik\\zakaz_ev", {{"z_id", 200}, {"z_hkoid", 2001}});
  order("S1000001", "S1", day(2026, 3, 2), 10, {{"z_id", 100}, {"f_id", 200}, {"k_id", 1002}});
  position("S1000001", 1, 10);
  const std::pair<const char*, bool> versions[] = {
      {"", false},          {"1.1806.34", false}, {"1.1806.35", true}, {"1.1806.100", true},
      {"1.1807", true},     {"1.2", false},       {"2.0", true},
  };
  for (auto [version, consent] : versions) {
    vc().set("cVersion", version);
    run = std::make_unique<RunPrism>();
    ASSERT_TRUE(run->selectRun(kFrom, kTo)) << run->cErrorMessage;
    EXPECT_EQ(run->lSouhlasy, consent) << version;
    if (consent) {
      EXPECT_EQ(rows("cSeznamPrism", {"z_id", "z_hkoid"}), (Table{{"100", "1001"}, {"200", "2001"}}));
      auto contacts = column("cPrismZk_id", "zk_id");
      std::sort(contacts.begin(), contacts.end());
      EXPECT_EQ(contacts, (std::vector<std::string>{"1001", "1002", "2001"}));
      EXPECT_TRUE(ds().used("cPrismSouhlasy"));
    }
  }
}

}  // namespace
