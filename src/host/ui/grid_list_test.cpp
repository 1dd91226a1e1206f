#include "host/ui/grid_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/db/db.h"
#include "host/db/text.h"
#include "host/testing/temp_root.h"
#include "host/ui/form.h"

using namespace host::ui;
using host::db::Layout;
using host::db::Value;

namespace {

class GridListTest : public ::testing::Test {
 protected:
  host::db::DataSession& ds() { return engine->session(); }

  // A cursor of contracts, one row per code.
  void contracts(const std::vector<std::string>& codes) {
    auto& wa = ds().createCursor("cSeznam", Layout().I("index").C("s_kod", 15).C("s_popis", 100));
    int i = 0;
    for (const auto& code : codes) {
      wa.appendBlank();
      wa.replace({{"index", ++i}, {"s_kod", code}, {"s_popis", "Smlouva " + code}});
    }
  }
  // A list over cSeznam with two searchable columns; the hooks write into log.
  com_cntgrid& list(Form& f) {
    auto& l = f.add<com_cntgrid>("cntGrid");
    l.setSession(SessionRef::current(engine));
    l.iPocetSloupcu = 2;
    l.cRecordSource = "cSeznam";
    l.cTitulek = "Vyberte smlouvu";
    l.napln_cursor = [this] {
      log.push_back("napln_cursor");
      contracts({"ABC-1", "abd-2", "XYZ", "AB"});
    };
    l.grd_nastav_sloupce = [this, &l] {
      log.push_back("grd_nastav_sloupce");
      l.aSloupce = {{"Kód", "s_kod", 100, "C", "=,==,|=,$"}, {"Popis", "s_popis", 300, "C", "=,==,|=,$"}};
    };
    return l;
  }
  std::vector<std::string> shownCodes(com_cntgrid& l) {
    std::vector<std::string> out;
    for (int r = 1; r <= l.grdSeznam.rowCount(); ++r) out.push_back(host::db::trimRight(l.grdSeznam.text(r, 1)));
    return out;
  }

  host::testing::TempRoot root{"gridlist_test"};
  std::shared_ptr<host::db::Engine> engine = std::make_shared<host::db::Engine>(root.path());
  std::vector<std::string> log;
};

}  // namespace

TEST_F(GridListTest, TheFirstActivationFillsTheListOnceAndEachActivationBindsTheColumns) {
  Form f;
  auto& l = list(f);
  l.grd_nastav_vlastnosti = [&] {
    log.push_back("grd_nastav_vlastnosti");
    l.vychozi_vlastnosti();
  };
  EXPECT_FALSE(l.lInicializovano);
  l.zobrazit();
  EXPECT_TRUE(l.Visible);
  EXPECT_TRUE(l.lInicializovano);
  EXPECT_EQ(l.oGrid, &l.grdSeznam);
  EXPECT_EQ(log, (std::vector<std::string>{"grd_nastav_sloupce", "grd_nastav_vlastnosti", "napln_cursor"}));
  EXPECT_EQ(l.grdSeznam.RecordSource, "cSeznam");
  ASSERT_EQ(l.grdSeznam.columnCount(), 2);
  EXPECT_EQ(l.grdSeznam.column(2).ControlSource, "s_popis");
  EXPECT_EQ(l.grdSeznam.column(2).Header1.Caption, "Popis");
  EXPECT_EQ(l.grdSeznam.column(1).Width, 100);
  EXPECT_EQ(shownCodes(l), (std::vector<std::string>{"ABC-1", "abd-2", "XYZ", "AB"}));
  EXPECT_EQ(l.grdSeznam.activeRow(), 1);
  EXPECT_EQ(l.lblTitulek.Caption, "Vyberte smlouvu");
  EXPECT_EQ(l.lblCelkem.Caption, "Celkem: 4");
  EXPECT_EQ(l.lblZobrazeno.Caption, "Zobrazeno: 4");

  // A later activation binds again and keeps the rows.
  ds().area("cSeznam").go(3);
  l.activate();
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(l.grdSeznam.rowCount(), 4);

  // An owner's activation replaces the container's own.
  l._activate = [&] { log.push_back("_activate"); };
  l.zobrazit();
  EXPECT_EQ(log.back(), "_activate");
}

TEST_F(GridListTest, TheSearchBarFiltersByTheOperatorOfTheColumn) {
  Form f;
  auto& l = list(f);
  l.zobrazit();
  ASSERT_EQ(l.cboSloupec.items().size(), 2u);
  std::vector<std::string> ops;
  for (const auto& it : l.cboOperator.items()) ops.push_back(it.text);
  EXPECT_EQ(ops, (std::vector<std::string>{"=", "==", "|=", "$"}));

  struct Case {
    const char* op;
    const char* text;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"=", "ab", {"ABC-1", "abd-2", "AB"}},  // begins with, case not counted
      {"==", "ab", {"AB"}},                   // equals, trailing blanks not counted
      {"==", "ab ", {"AB"}},
      {"|=", "xy|abd", {"abd-2", "XYZ"}},     // begins with one of them
      {"$", "-", {"ABC-1", "abd-2"}},         // contains
      {"$", "q", {}},
      {"=", "", {"ABC-1", "abd-2", "XYZ", "AB"}},  // nothing searched for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " '" + c.text + "'");
    ASSERT_TRUE(l.cboOperator.pickText(c.op));
    ASSERT_TRUE(l.txtHledat.type(Value(std::string(c.text))));
    l.cmdHledat.click();
    EXPECT_EQ(shownCodes(l), c.shown);
    EXPECT_EQ(l.lblCelkem.Caption, "Celkem: 4");
    EXPECT_EQ(l.lblZobrazeno.Caption, "Zobrazeno: " + std::to_string(c.shown.size()));
  }

  // The second column, with the owner's filter procedure beside the search.
  ASSERT_TRUE(l.cboSloupec.pickText("Popis"));
  ASSERT_TRUE(l.cboOperator.pickText("$"));
  ASSERT_TRUE(l.txtHledat.type(Value(std::string("smlouva a"))));
  auto& wa = ds().area("cSeznam");
  l.filtr = [&wa] { return wa.get("index").integer() != 1; };
  l.cmdHledat.click();
  EXPECT_EQ(shownCodes(l), (std::vector<std::string>{"abd-2", "AB"}));
  l.cmdZrusit.click();
  EXPECT_EQ(shownCodes(l), (std::vector<std::string>{"abd-2", "XYZ", "AB"}));
  EXPECT_EQ(l.lblZobrazeno.Caption, "Zobrazeno: 3");
}

TEST_F(GridListTest, RowChangeAndDoubleClickDoTheContainersOwnUnlessTheOwnerReplacesThem) {
  Form f;
  auto& l = list(f);
  int dbl = 0;
  l.DblClick = [&] { ++dbl; };
  l.zobrazit();

  // Its own row change colours the chosen row.
  ASSERT_TRUE(l.grdSeznam.selectRow(2));
  auto rows = l.grdSeznam.rows();
  EXPECT_EQ(rows.cells[1][0].back, com_cntgrid::kBarvaVyberu);
  EXPECT_EQ(rows.cells[0][0].back, std::nullopt);
  fire(l.grdSeznam.DblClick);
  EXPECT_EQ(dbl, 1);

  // The owner's hooks run instead.
  int changes = 0, owners = 0;
  l.grdSeznam_AfterRowColChange = [&] { ++changes; };
  l.grdSeznam_DblClick = [&] { ++owners; };
  ASSERT_TRUE(l.grdSeznam.selectRow(3));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(l.grdSeznam.rows().cells[2][0].back, std::nullopt);  // not coloured: the old row keeps it
  fire(l.grdSeznam.DblClick);
  EXPECT_EQ(owners, 1);
  EXPECT_EQ(dbl, 1);
}

TEST_F(GridListTest, BarsSwitchedOffLeaveTheWholeContainerToTheList) {
  Form f;
  auto& l = list(f);
  l.lCntTitulek = l.lCntHledani = l.lCntPocet = false;
  l.Width = 454;
  l.Height = 150;
  l.zobrazit();
  EXPECT_FALSE(l.lblTitulek.Visible);
  EXPECT_FALSE(l.cntHledani.Visible);
  EXPECT_FALSE(l.cntPocet.Visible);
  EXPECT_EQ(l.grdSeznam.Top, 0);
  EXPECT_EQ(l.grdSeznam.Height, 150);
  EXPECT_EQ(l.grdSeznam.Width, 454);
}

TEST_F(GridListTest, TheContainerClosesItsCursorWhenItGoes) {
  {
    Form f;
    list(f).zobrazit();
    EXPECT_TRUE(ds().used("cSeznam"));
    ASSERT_TRUE(f.remove("cntGrid"));  // removed: its Destroy
    EXPECT_FALSE(ds().used("cSeznam"));
  }
  {
    Form f;
    list(f).zobrazit();
  }  // destroyed with its form
  EXPECT_FALSE(ds().used("cSeznam"));

  // A table as the record source stays open.
  engine->createTable("seznam_tabulka", Layout().I("index").C("s_kod", 15).C("s_popis", 100));
  ds().use("seznam_tabulka", "cSeznam", {});
  {
    Form f;
    auto& l = list(f);
    l.napln_cursor = nullptr;
    l.zobrazit();
  }
  EXPECT_TRUE(ds().used("cSeznam"));
}

TEST_F(GridListTest, TemporaryCursorsOfTwoInstancesNeverShareANameAndCloseWithTheirOwner) {
  std::set<std::string> names;
  {
    TempCursor a("ccSlevaPrace_3", SessionRef::current(engine));
    TempCursor b("ccSlevaPrace_3", SessionRef::current(engine));
    ASSERT_NE(a.name(), b.name());
    EXPECT_EQ(a.name().rfind("ccSlevaPrace_3_", 0), 0u);
    EXPECT_EQ(a.name().size(), std::string("ccSlevaPrace_3").size() + 10);
    a.create(Layout().I("p_id"));
    b.create(Layout().I("p_id"));
    a.area()->appendBlank();
    EXPECT_EQ(a.area()->recCount(), 1);
    EXPECT_EQ(b.area()->recCount(), 0);
    a.create(Layout().I("p_id"));  // made again: empty
    EXPECT_EQ(a.area()->recCount(), 0);
    names = {a.name(), b.name()};
  }
  for (const auto& n : names) EXPECT_FALSE(ds().used(n));

  // An owner that outlives the engine closes nothing.
  auto late = std::make_unique<TempCursor>("x", SessionRef::current(engine));
  late->create(Layout().I("a"));
  engine.reset();
  EXPECT_EQ(late->area(), nullptr);
  late.reset();
}
