#include "host/framework/data_object.h"

#include <gtest/gtest.h>

#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/messages.h"
#include "host/session/vorncommu.h"
#include "host/testing/host_fixture.h"

using namespace host;
using host::framework::com_data;
using host::framework::DataObject;

namespace {

class DataObjectTest : public host::testing::BareHostFixture {
 protected:
  void SetUp() override {
    BareHostFixture::SetUp();
    h.goVC = std::make_shared<VornCommu>();
    h.goVC->set("cfn_dataroot", "C:\\VORN\\DATA");
    h.goLn = std::make_shared<MessageLibrary>();
    h.goEr = std::make_shared<ErrorHandler>();
    auto layout = db::Layout().C("czak", 8).I("kat").tag("CZAK", "czak").tag("KAT", "kat");
    for (const char* t : {"servis\\zakazky\\aozak", "servis\\zakazky\\aotext", "servis\\zakazky\\aopozice",
                          "servis\\zakazky\\skarty", "servis\\zakazky\\skrezer"})
      h.engine->ensureTable(t, layout);
    auto& wa = ds().use("servis\\zakazky\\aozak");
    for (const char* c : {"A", "B", "C"}) {
      auto b = wa.blankBag();
      b->set("czak", c);
      wa.append(*b);
    }
    ds().close("aozak");
  }
};

}  // namespace

TEST_F(DataObjectTest, RegistrationRules) {
  com_data d;
  EXPECT_EQ(d.iResult, 0);
  EXPECT_TRUE(d.cErrorMessage.empty());
  EXPECT_FALSE(d._add_table(db::Value()));
  EXPECT_FALSE(d._add_table(db::Value(5)));
  EXPECT_FALSE(d._add_table(""));
  EXPECT_TRUE(d._add_table("servis\\zakazky\\aozak", 7 /* not text: the file name */, "e", "CZAK", 9, "x"));
  EXPECT_TRUE(d._add_table("servis\\zakazky\\aotext", "AOZAK"));  // the first registration of an alias wins
  ASSERT_EQ(d.oTables->count(), 1u);
  auto el = d.oTables->item("AOZAK").as<db::Bag>();
  EXPECT_EQ(el->get("cFullPath").text(), "C:\\VORN\\DATA\\servis\\zakazky\\aozak.DBF");
  EXPECT_TRUE(el->get("lExcl").logical());
  EXPECT_EQ(el->get("iBuffering").integer(), 0);
  EXPECT_FALSE(el->get("lResumeWhenError").logical());
  EXPECT_EQ(el->get("iOrigBuffering").integer(), 1);
  EXPECT_TRUE(d._add_table("x:\\modul\\prvky.dbf"));
  EXPECT_EQ(d.oTables->item("PRVKY").as<db::Bag>()->get("cFullPath").text(), "x:\\modul\\prvky.dbf");
}

TEST_F(DataObjectTest, OpensAndReleaseRestoresTheWorkspace) {
  auto& caller = ds().use("servis\\zakazky\\aozak");
  caller.setBuffering(3);
  caller.setOrder("KAT");
  caller.go(2);
  ds().use("servis\\zakazky\\aotext");  // the caller's current alias
  {
    com_data d;
    d._add_table("servis\\zakazky\\aozak", "", "", "CZAK", 5, 2);
    d._add_table("servis\\zakazky\\aopozice", "", "", "NETAG", 4);
    EXPECT_EQ(d._open_tables(), 1);
    EXPECT_EQ(caller.buffering(), 5);
    EXPECT_EQ(caller.order(), "CZAK");
    auto& pos = ds().area("aopozice");
    EXPECT_EQ(pos.buffering(), 4);
    EXPECT_EQ(pos.order(), "");  // a tag the table lacks is passed over
    EXPECT_EQ(ds().currentAlias(), "AOTEXT");
    ds().select("aozak");
    caller.goTop();
    ds().query("SELECT czak FROM aozak", {}, "cMoje");  // the caller's own cursor after creation
  }
  EXPECT_FALSE(ds().used("aopozice"));
  EXPECT_FALSE(ds().used("cMoje"));
  EXPECT_TRUE(ds().used("aozak"));
  EXPECT_EQ(caller.buffering(), 3);
  EXPECT_EQ(caller.order(), "KAT");
  EXPECT_EQ(caller.recno(), 2);  // flag bit 1
  EXPECT_EQ(ds().currentAlias(), "AOTEXT");
}

// A released object opened again records the workspace as it stands then:
// what the caller opened in between is the caller's and stays, what the
// object opens is closed again, the caller's state comes back each time.
TEST_F(DataObjectTest, AReusedObjectRecordsTheWorkspaceAfresh) {
  com_data d;
  d._add_table("servis\\zakazky\\aozak", "", "", "CZAK", 5, 2);
  d._add_table("servis\\zakazky\\aopozice", "", "", "CZAK");
  EXPECT_FALSE(d.reuse()) << "not released yet";
  EXPECT_EQ(d._open_tables(), 1);
  d.release();
  EXPECT_FALSE(ds().used("aozak"));
  EXPECT_FALSE(ds().used("aopozice"));

  // The caller opens the header table in between.
  auto& caller = ds().use("servis\\zakazky\\aozak");
  caller.setOrder("KAT");
  caller.go(3);
  caller.setFilter([&] { return caller["czak"].text() != "B"; });
  ds().use("servis\\zakazky\\aotext");
  ASSERT_TRUE(d.reuse());
  EXPECT_EQ(d.iResult, 0);
  auto el = d.oTables->item("AOZAK").as<db::Bag>();
  EXPECT_TRUE(el->get("lOrigUsed").logical());
  EXPECT_EQ(el->get("iOrigRecNo").integer(), 3);
  EXPECT_EQ(el->get("cOrigTag").text(), "KAT");
  EXPECT_FALSE(el->get("lOpened").logical());
  EXPECT_EQ(d._open_tables(), 1);
  EXPECT_EQ(caller.order(), "CZAK");
  EXPECT_EQ(caller.buffering(), 5);
  caller.setFilter({});
  caller.goTop();
  ds().query("SELECT czak FROM aozak", {}, "cMoje");
  d.release();
  EXPECT_TRUE(ds().used("aozak"));
  EXPECT_FALSE(ds().used("aopozice"));
  EXPECT_FALSE(ds().used("cMoje"));
  EXPECT_EQ(caller.order(), "KAT");
  EXPECT_EQ(caller.buffering(), 1);
  EXPECT_EQ(caller.recno(), 3);
  EXPECT_TRUE(caller.filter()) << "the caller's filter is put back";
  EXPECT_EQ(ds().currentAlias(), "AOTEXT");

  // Closed by the caller again: the next use opens and closes it itself.
  ds().close("aozak");
  ASSERT_TRUE(d.reuse());
  EXPECT_EQ(d._open_tables(), 1);
  EXPECT_TRUE(ds().used("aozak"));
  d.release();
  EXPECT_FALSE(ds().used("aozak"));

  // Another data root is another registration.
  h.goVC->set("cfn_dataroot", "D:\\JINA\\DATA");
  EXPECT_FALSE(d.reuse());
}

// A caller's cursor with pending changes keeps its mode and its changes
// while the object holds it.
TEST_F(DataObjectTest, ACursorWithPendingChangesKeepsItsMode) {
  auto& caller = ds().use("servis\\zakazky\\aopozice");
  caller.setBuffering(5);
  auto b = caller.blankBag();
  b->set("czak", "N");
  caller.append(*b);
  {
    com_data d;
    d._add_table("servis\\zakazky\\aopozice", "", "", "CZAK", 4);
    EXPECT_EQ(d._open_tables(), 1);
    EXPECT_EQ(caller.buffering(), 5);
    EXPECT_EQ(caller.order(), "CZAK");
  }
  EXPECT_EQ(caller.buffering(), 5);
  EXPECT_EQ(caller.pendingRecords().size(), 1u);
}

TEST_F(DataObjectTest, FailureStopsOrGoesOnByFlag) {
  for (bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "go on" : "stop");
    auto before = h.goEr->entries().size();
    {
      com_data d;
      d._add_table("servis\\zakazky\\aozak");
      d._add_table("servis\\zakazky\\aotext");
      d._add_table("servis\\zakazky\\chybi", "", "", "", 0, resume ? 1 : 0);
      d._add_table("servis\\zakazky\\aopozice");
      d._add_table("servis\\zakazky\\skarty");
      int r = d._open_tables();
      EXPECT_EQ(h.goEr->entries().size(), before + 1);  // the handler has the error either way
      EXPECT_FALSE(h.goEr->lPreskocDialog);
      if (resume) {
        EXPECT_EQ(r, 1);
        EXPECT_TRUE(d.cErrorMessage.empty());
        EXPECT_TRUE(ds().used("skarty"));
      } else {
        EXPECT_EQ(r, -1);
        EXPECT_EQ(d.iResult, -1);
        EXPECT_NE(d.cErrorMessage.find("C:\\VORN\\DATA\\servis\\zakazky\\chybi.DBF\r\n("), std::string::npos)
            << d.cErrorMessage;
        EXPECT_EQ(d.cErrorMessage.rfind(h.goLn->PS("KRS30419") + ": ", 0), 0u);
        EXPECT_TRUE(ds().used("aotext"));
        EXPECT_FALSE(ds().used("aopozice"));
        // Further registrations and a second opening go on from there.
        d._add_table("servis\\zakazky\\skrezer");
      }
    }
    EXPECT_TRUE(ds().aliases().empty());
  }
}

TEST_F(DataObjectTest, NestedObjectsAndNotClose) {
  com_data outer;
  outer._add_table("servis\\zakazky\\aozak");
  ASSERT_EQ(outer._open_tables(), 1);
  {
    com_data inner;
    inner._add_table("servis\\zakazky\\aozak", "", "", "KAT");  // taken as it stands
    inner._add_table("servis\\zakazky\\aotext");
    ASSERT_EQ(inner._open_tables(), 1);
    inner._not_close("cVysledek");
    ds().query("SELECT czak FROM aozak", {}, "cVysledek");
    ds().query("SELECT czak FROM aozak", {}, "cJiny");
  }
  EXPECT_TRUE(ds().used("aozak"));
  EXPECT_EQ(ds().area("aozak").order(), "");
  EXPECT_FALSE(ds().used("aotext"));
  EXPECT_TRUE(ds().used("cVysledek"));  // outlives the object that was told
  EXPECT_FALSE(ds().used("cJiny"));
  outer.release();
  EXPECT_TRUE(ds().aliases().empty());  // the older object closes what came after it, the cursor too
}

TEST_F(DataObjectTest, ExclusiveReopenStaysOpen) {
  auto& caller = ds().use("servis\\zakazky\\aozak");
  caller.setBuffering(2);
  {
    com_data d;
    d._add_table("servis\\zakazky\\aozak", "", "EXCL", "CZAK", 5);
    ASSERT_EQ(d._open_tables(), 1);
    EXPECT_TRUE(ds().area("aozak").exclusive());
  }
  auto& after = ds().area("aozak");
  EXPECT_TRUE(after.exclusive());
  EXPECT_EQ(after.buffering(), 2);
  EXPECT_EQ(after.order(), "");
}

TEST_F(DataObjectTest, DatabasesOpenedSinceCreationAreClosed) {
  ds().openDatabase("servis\\data\\stara.dbc");
  ds().setDatabase("");
  {
    com_data d;
    ds().openDatabase("servis\\data\\nova.dbc");
    ds().use("servis\\zakazky\\aotext", "", {.database = "NOVA"});
    d._add_table("servis\\zakazky\\aozak");
    d._open_tables();
  }
  ASSERT_EQ(ds().databases().size(), 1u);
  EXPECT_EQ(ds().databases()[0].name, "STARA");
  EXPECT_EQ(ds().currentDatabase(), "");
  EXPECT_TRUE(ds().aliases().empty());
}

TEST_F(DataObjectTest, ReleaseGoesOnAfterAFailedRestore) {
  // The caller's table is put back to buffering 1 while rows are pending:
  // that fails, goes to the error handler, and the rest is restored and
  // closed all the same.
  auto& caller = ds().use("servis\\zakazky\\aozak");
  ds().createCursor("cMoje", db::Layout().C("x", 1));
  // The filter finds its area by alias: the exclusive re-open below replaces
  // the work area object (the number stays), so a reference to it would dangle.
  caller.setFilter([this] { return ds().area("aozak")["czak"].text() != "B       "; });
  const int area = caller.number();
  auto before = h.goEr->entries().size();
  {
    com_data d;
    d._add_table("servis\\zakazky\\aozak", "", "EXCL", "CZAK", 5);
    d._add_table("servis\\zakazky\\aotext", "", "", "KAT", 5);
    ASSERT_EQ(d._open_tables(), 1);
    auto& mine = ds().area("aozak");
    EXPECT_EQ(mine.number(), area);  // the exclusive re-open keeps the caller's work area
    mine.setFilter({});
    mine.goTop();
    mine.replace("kat", 3);  // pending: the buffering cannot go back
    ds().area("aotext").appendBlank();
    ds().query("SELECT czak FROM aozak", {}, "cPozde");
  }
  EXPECT_EQ(h.goEr->entries().size(), before + 1);  // the buffering of aozak; aotext is closed, pending row and all
  EXPECT_FALSE(h.goEr->lPreskocDialog);
  EXPECT_EQ(ds().aliases(), (std::vector<std::string>{"AOZAK", "CMOJE"}));
  auto& after = ds().area("aozak");
  EXPECT_EQ(after.order(), "");
  EXPECT_EQ(ds().currentAlias(), "CMOJE");
  // The caller's filter is back.
  int shown = 0;
  after.tableRevert(db::Rows::All);
  after.scan([&] { ++shown; });
  EXPECT_EQ(shown, 2);
}
