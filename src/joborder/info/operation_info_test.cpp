/*
 * Runs zak_operace_info against tables in a temporary data root and compares the result codes,
 * messages and lists it leaves with expected ones. A fixture builds a host and creates the tables
 * before each test; its subclasses leave out or alter one table, or prepare rows for the list
 * steps and for reading ahead. Tests append rows through the fixture's helpers, whose defaults
 * give a plain countable item, then call a read and look at the object's members. The tests of
 * reading ahead mostly compare two objects, one that read ahead and one that did not, through a
 * text dump of the whole answer.
 */
#include "joborder/info/operation_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "frame/module.h"
#include "host/framework/class_lib.h"
#include "host/framework/error_writer.h"
#include "host/schema/joborders.h"
#include "host/schema/schema.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "host/testing/temp_root.h"
#include "host/testing/test_host.h"
#include "joborder/info/classes.h"

using namespace host;
using db::Bag;
using db::BagPtr;
using db::Collection;
using db::Value;
using joborder::recapKey;
using joborder::zak_operace_info;

namespace {

using Row = std::initializer_list<std::pair<std::string_view, Value>>;

// A host on a temporary data root with the job-order tables; a variant
// without the JOB table, or with text lines of the older layout without job
// references.
class InfoTest : public ::testing::Test {
 protected:
  // SetUp asks these hooks while it creates the tables, so a derived fixture changes the data root
  // by overriding one of them. That works because SetUp runs on the finished object; a call from
  // the constructor would reach the base version.
  virtual bool withJobTable() const { return true; }
  virtual bool textsWithJobIds() const { return true; }
  virtual const char* missingTable() const { return nullptr; }
  // Another key for the tag CZAK of the JOB table.
  virtual const char* jobTagKey() const { return nullptr; }

  void SetUp() override {
    host::testing::TestHostOptions options;
    // The host creates no tables of its own, which leaves the loop below free to skip a table or
    // give it another layout.
    options.createTables = false;
    options.classes = [](ClassRegistry& classes) {
      frame::registerFrameClasses(classes);
      joborder::registerJobOrderInfoClasses(classes);
    };
    h = host::testing::makeTestHost(root, options);
    scope = std::make_unique<HostScope>(h);
    for (const auto& t : schema::all()) {
      auto name = db::Engine::tableName(t.path);
      // Both sides go through tableName, so the paths are compared by the engine's name for the
      // table and not by their spelling.
      if (!withJobTable() && name == db::Engine::tableName(schema::kZakJobs)) continue;
      if (missingTable() && name == db::Engine::tableName(missingTable())) continue;
      if (jobTagKey() && name == db::Engine::tableName(schema::kZakJobs)) {
        db::Layout keyed;
        for (const auto& f : t.layout.fields()) keyed.field(f);
        // Every field and tag is copied as it stands, and just the expression of CZAK is
        // exchanged. The tag keeps its name, so code that orders by CZAK still finds it but gets
        // another sequence of rows.
        for (const auto& tag : t.layout.tags()) keyed.tag(tag.name, db::sameName(tag.name, "CZAK") ? jobTagKey() : tag.expr);
        h.engine->ensureTable(t.path, keyed);
        continue;
      }
      if (!textsWithJobIds() && name == db::Engine::tableName(schema::kAotext)) {
        // The older layout is derived from the current one by dropping a single field. The tags
        // are copied unchanged, so lookups by tag work alike in both layouts.
        db::Layout old;
        for (const auto& f : t.layout.fields())
          if (f.name != "ajobs_id") old.field(f);
        for (const auto& tag : t.layout.tags()) old.tag(tag.name, tag.expr);
        h.engine->ensureTable(t.path, old);
        continue;
      }
      h.engine->ensureTable(t.path, t.layout);
    }
    // The single settings row. Its rate of 300 is what the labour cost test expects for positions
    // without a rate of their own, and the invoice order tests write their switches into this row.
    insert("servis\\free\\zakazky", {{"z_sazbame", Value(300.0)}});
  }

  void TearDown() override {
    // The scope was made from the host, so it goes first; replacing the host while the scope still
    // stood would leave the scope on a host that is gone.
    scope.reset();
    h = Host{};
  }

  db::DataSession& ds() { return h.engine->session(); }

  // Appends a row and answers the value of `answer` the table gave it.
  std::int64_t insert(std::string_view path, Row fields, const char* answer = nullptr) {
    // The table is opened a second time under an alias of the fixture's own, without selecting it,
    // and closed again. A test can therefore add rows while it holds the same table open, and its
    // own record pointer and order stay as they are.
    auto& wa = ds().use(path, "_fixture", {.select = false});
    auto row = wa.blankBag();
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    // Read back from the work area after the append, because the table may assign the value
    // itself. Without `answer` the result is 0, which callers that pass none ignore.
    std::int64_t id = answer ? wa[answer].integer() : 0;
    ds().close("_fixture");
    return id;
  }
  void set(BagPtr& row, Row fields) {
    for (const auto& [name, value] : fields) row->set(name, value);
  }
  // The counterpart of insert for a row that is already a bag, as the helpers with defaults below
  // build it.
  std::int64_t insertBag(std::string_view path, const Bag& row, const char* answer = nullptr) {
    auto& wa = ds().use(path, "_fixture", {.select = false});
    wa.append(row);
    std::int64_t id = answer ? wa[answer].integer() : 0;
    ds().close("_fixture");
    return id;
  }

  // A header; archived headers keep the id given.
  std::int64_t header(const std::string& czak, Row fields = {}, bool archive = false) {
    auto row = Bag::make();
    // Defaults come first and the test's fields after them, so a test can override each one. The
    // rates of 21 and 12 per cent are what the expected VAT amounts rest on: a base of 100 gives
    // 21.
    row->set("czak", Value(czak)).set("asazdph1", Value(21.0)).set("asazdph2", Value(12.0)).set("adanova", Value(1));
    set(row, fields);
    return insertBag(archive ? schema::kAozakArchive : schema::kAozak, *row, "aozak_id");
  }
  // A labour position of category 1 wholly on its own job order.
  void position(const std::string& czak, Row fields = {}, const char* table = schema::kAopozice) {
    auto row = Bag::make();
    // The counter gives each position an id of its own. A share of 1.0 in kulcc makes the position
    // count in full for its job order; tests of shared items set it to 0 or to a fraction.
    row->set("czak", Value(czak)).set("id", Value(++ids)).set("bpol", Value("0101")).set("bkods", Value(1));
    row->set("typdph", Value(1)).set("kulcc", Value(1.0)).set("bmj", Value("hod")).set("prevod", Value(1.0));
    set(row, fields);
    insertBag(table, *row);
  }
  // An issue of one unit from warehouse 1.
  // Answers its id (the working table gives it).
  std::int64_t issue(const std::string& czak, Row fields = {}, const char* table = schema::kSkarty) {
    auto row = Bag::make();
    // The stored quantity is negative for an issue, so -1.0 reads back as one unit issued and a
    // positive value as a return.
    row->set("czak", Value(czak)).set("id", Value(++ids)).set("sklad_id", Value(1)).set("skod", Value(1));
    row->set("typdph", Value(1)).set("kulcc", Value(1.0)).set("spocet", Value(-1.0)).set("sjedno", Value("ks"));
    set(row, fields);
    return insertBag(table, *row, "id");
  }
  // Answers the id that the table gave the record, which tests write into ajobs_id of items and
  // text lines and pass to recapKey to find the job in oJobs.
  std::int64_t job(const std::string& czak, const std::string& nadpis) {
    return insert(schema::kZakJobs, {{"czak", Value(czak)}, {"nadpis", Value(nadpis)}, {"aktivni", Value(1)}},
                  "ajobs_id");
  }
  void text(const std::string& czak, int kind, const std::string& line, std::int64_t job = 0,
            const char* table = schema::kAotext) {
    // In the older layout the field ajobs_id does not exist, so it must not be named in the row;
    // the argument `job` has no effect there.
    if (textsWithJobIds())
      insert(table, {{"czak", Value(czak)}, {"typ_textu", Value(kind)}, {"t_poloz", Value(line)}, {"ajobs_id", Value(job)}});
    else
      insert(table, {{"czak", Value(czak)}, {"typ_textu", Value(kind)}, {"t_poloz", Value(line)}});
  }

  // Positions in the list count from 1, as in the collections themselves. An item that is no bag
  // would come back as a null pointer.
  static BagPtr el(const zak_operace_info& info, std::size_t i) { return info.oOperace->item(i).as<Bag>(); }
  static double num(const BagPtr& b, const char* m) { return b->get(m).number(); }
  static std::string str(const BagPtr& b, const char* m) { return b->get(m).toString(); }
  // The kinds of all elements in list order, so that one comparison checks the number, the kinds
  // and the sequence together.
  static std::vector<std::string> kinds(const zak_operace_info& info) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= info.oOperace->count(); ++i) out.push_back(el(info, i)->get("cTyp").text());
    return out;
  }
  // The keys in the order of insertion, which lets the tests check the sequence of entries as well
  // as their presence.
  static std::vector<std::string> keys(const db::CollectionPtr& c) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= c->count(); ++i) out.push_back(c->key(i));
    return out;
  }
  // Single reads key an entry by recapKey alone; reads of a collection put the job order number,
  // or ALL, in front, and the tests then pass the joined text.
  static BagPtr recap(const zak_operace_info& info, const std::string& key) {
    return info.oRekapitulace->item(key).as<Bag>();
  }
  static BagPtr jobOf(const zak_operace_info& info, const std::string& key) { return info.oJobs->item(key).as<Bag>(); }
  // Counts the elements filed under a job. The number may exceed that of the element list, since
  // summing shortens the list and leaves the jobs as they are.
  static std::size_t jobCount(const zak_operace_info& info, const std::string& key) {
    return jobOf(info, key)->get("oOperace").as<Collection>()->count();
  }

  // Package codes stay blank-padded on the elements, so tests that care about the text alone cut
  // the padding first.
  static std::string rtrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // Incremented before use, so the first row gets 1001; positions and issues share the counter.
  std::int64_t ids = 1000;
  // Members are destroyed in reverse order. The directory is declared before the host and the
  // scope, so it outlives both and the tables can be closed while their files still exist.
  host::testing::TempRoot root{"opinfo"};
  Host h;
  std::unique_ptr<HostScope> scope;
};

// With no JOB table a read must still succeed, and its elements then have nowhere to go but the
// unassigned job.
class WithoutJobTable : public InfoTest {
  bool withJobTable() const override { return false; }
};
// Text lines here carry no reference to a job, so a read cannot tell the lines of one job from
// those of another.
class OlderTextTable : public InfoTest {
  bool textsWithJobIds() const override { return false; }
};
// Leaves out a table that the tests put no rows into, to show that a read fails on opening it all
// the same.
class WithoutVariants : public InfoTest {
  const char* missingTable() const override { return schema::kVzk; }
};
// With the heading in the tag's expression the tag order of a job order's records differs from
// their record order, which makes the two distinguishable in a test.
class JobsByHeading : public InfoTest {
  const char* jobTagKey() const override { return "czak+nadpis"; }
};

// The messages are compared whole, so a change of wording in the class has to be repeated here.
const char* const kBadLength = "Nesprávně předaný parametr - číslo zakázky musí mít délku 8 znaků";
const char* const kBadKey =
    "Nesprávně předaný parametr - očekává se znaková hodnota (číslo zakázky) nebo numerická hodnota (aozak_id) "
    "anebo kolekce";

}  // namespace

// ---------------------------------------------------------------- the key

TEST_F(InfoTest, AJobOrderWithoutItemsHasItsSmallConsumablesAndTotal) {
  // Small consumables of 100 at 21 per cent give 21 of VAT and a final price of 121. The result 0
  // is the number of elements and no failure, and the blanks around the key are cut before its
  // length is tested.
  header("SE000001", {{"djm", Value(db::Money::parse("100").value())}});
  auto j = job("SE000001", "Brzdy");
  zak_operace_info info;
  ASSERT_TRUE(info.lInitialized);
  EXPECT_EQ(info._get(Value(" SE000001 ")), 0) << info.cErrorMessage;
  // Entries stand in the order in which they were first needed, and the total is made right after
  // the first of them. Here that is 3 and then 999; with labour it is 1, 999, 2.
  EXPECT_EQ(keys(info.oRekapitulace), (std::vector<std::string>{recapKey(3), recapKey(999)}));
  EXPECT_EQ(str(recap(info, recapKey(3)), "cTyp"), "DJM");
  auto total = recap(info, recapKey(999));
  EXPECT_EQ(str(total, "cTyp"), "Celkem");
  EXPECT_DOUBLE_EQ(num(total, "yDph1"), 21);
  EXPECT_DOUBLE_EQ(num(total, "yKoncova_cena"), 121);
  // The unassigned job comes first even when nothing is filed under it, followed by the job
  // order's own records.
  EXPECT_EQ(keys(info.oJobs), (std::vector<std::string>{recapKey(0), recapKey(j)}));
  auto unassigned = jobOf(info, recapKey(0));
  EXPECT_EQ(unassigned->get("nadpis").text(), "nezařazeno");
  EXPECT_EQ(unassigned->get("text").toString(), "Nezařazené operace");
  EXPECT_EQ(unassigned->get("czak").text(), "SE000001");
  EXPECT_EQ(info.cCzak, "SE000001");
  EXPECT_EQ(info.iResult, 0);
}

// A text is taken as a job order number and must have 8 characters, so 7 and 9 both fail before
// any lookup; a number is taken as a header id. Other types, null included, share one message,
// while a collection gets a hint at the method meant for it.
TEST_F(InfoTest, KeysThatAreRefused) {
  header("SE000001");
  struct Case {
    Value key;
    int result;
    const char* message;
  } cases[] = {
      {Value("SE00001"), -2, kBadLength},
      {Value("SE0000011"), -2, kBadLength},
      {Value("SE999999"), -2, "Zakázka s předaným číslem neexistuje"},
      {Value(424242), -2, "Zakázka s předaným AOZAK_ID neexistuje"},
      {Value(db::Date::ymd(2026, 1, 1)), -2, kBadKey},
      {Value(true), -2, kBadKey},
      {Value(), -2, kBadKey},
      {Value(Collection::make()), -2, "Nesprávně předaný parametr - kolekci zakázek zpracovává metoda _get_collection"},
  };
  for (const auto& c : cases) {
    // A new object for each case, so that no message of an earlier case can stand in for the one
    // expected.
    zak_operace_info info;
    EXPECT_EQ(info._get(c.key), c.result) << c.key.toString();
    EXPECT_EQ(info.cErrorMessage, c.message) << c.key.toString();
    EXPECT_FALSE(info.oData) << "the data object is released";
  }
}

// The archived header keeps the id that the test gives, while the working one takes what its table
// assigns, so the two cannot be confused. The alias left in cAliasAozak shows which of the tables
// the header was found in.
TEST_F(InfoTest, AHeaderIdFindsTheJobOrderInEitherTable) {
  auto working = header("SE000001");
  header("SE000002", {{"aozak_id", Value(9001)}}, /*archive=*/true);
  zak_operace_info info;
  EXPECT_EQ(info._get(Value(working)), 0);
  EXPECT_EQ(info.cCzak, "SE000001");
  // The same object goes from a working to an archived job order, so what it remembers of the
  // first header table must not stick.
  EXPECT_EQ(info._get(Value(9001)), 0);
  EXPECT_EQ(info.cCzak, "SE000002");
  EXPECT_EQ(info.cAliasAozak, "_aozak");
  EXPECT_EQ(info.oAozak->get("aozak_id").integer(), 9001);
}

// A missing host object is noticed in the constructor, which leaves -2 in iResult. Each later read
// then returns -1 without work of its own, and the message of the constructor is still there after
// four of them.
TEST_F(InfoTest, WithoutTheHostObjectsEveryReadFails) {
  h.goLn.reset();
  zak_operace_info info;
  EXPECT_FALSE(info.lInitialized);
  EXPECT_EQ(info.iResult, -2);
  EXPECT_EQ(info.cErrorMessage, "Není zaveden objekt jazykových knihoven (goLn)");
  EXPECT_EQ(info._get(Value("SE000001")), -1);
  EXPECT_EQ(info._get_package_info(Value("SE000001"), Value("X")), -1);
  EXPECT_EQ(info._get_collection(Value(Collection::make())), -1);
  EXPECT_EQ(info._get_business_case(Value("SE000001")), -1);
  EXPECT_EQ(info.cErrorMessage, "Není zaveden objekt jazykových knihoven (goLn)");
}

// The VAT of the total comes from the class registry: one object reading
// job order after job order makes it as the registry stands at each call.
TEST_F(InfoTest, TheVatOfTheTotalFollowsTheClassRegistryFromOneCallToTheNext) {
  // The same amounts are read three times by one object: with the VAT library present, missing and
  // present again. An object that kept its VAT helper from the first call would pass the first
  // step and fail the second.
  header("SE000001", {{"djm", Value(db::Money::parse("100").value())}});
  zak_operace_info info;
  ASSERT_TRUE(info.lInitialized);
  EXPECT_EQ(info._get(Value("SE000001")), 0) << info.cErrorMessage;
  EXPECT_DOUBLE_EQ(num(recap(info, recapKey(999)), "yDph1"), 21);

  h.classes->setMissing(framework::kLibCore);
  EXPECT_EQ(info._get(Value("SE000001")), -1) << "the library of the VAT class is gone";
  EXPECT_NE(info.cErrorMessage.find("core_libs"), std::string::npos) << info.cErrorMessage;

  h.classes->setMissing(framework::kLibCore, false);
  EXPECT_EQ(info._get(Value("SE000001")), 0) << info.cErrorMessage;
  EXPECT_DOUBLE_EQ(num(recap(info, recapKey(999)), "yDph1"), 21);
}

// An error raised during the initialisation is handled differently from a missing host object:
// iResult stays 0 here, where the other case gives -2. Callers therefore have to look at
// lInitialized, or at the -1 that the next read returns.
TEST_F(InfoTest, AnErrorDuringTheInitialisationIsRecordedAndFailsTheReads) {
  h.classes->setMissing(framework::names::kComKrsTools);
  zak_operace_info info;
  EXPECT_FALSE(info.lInitialized);
  EXPECT_EQ(info.iResult, 0);
  // rfind with position 0 tests the beginning of the text only. The rest of the message depends on
  // the error and is left open.
  EXPECT_EQ(info.cErrorMessage.rfind("Neúspěšná inicializace objektu zak_operace_info\r\n\r\nKonflikt:\r\nP: ", 0), 0u)
      << info.cErrorMessage;
  EXPECT_FALSE(h.goEr->lPreskocDialog) << "the handler's setting is put back";
  EXPECT_EQ(info._get(Value("SE000001")), -1);
}

// Every table but the JOB table has to open, also one that is never read.
TEST_F(WithoutVariants, ATableThatDoesNotOpenFailsTheRead) {
  // The header exists, so the key itself is no reason to refuse; the failure comes from opening
  // the tables. What was opened before the missing one has to be closed again.
  header("SE000001");
  zak_operace_info info;
  EXPECT_EQ(info._get(Value("SE000001")), -1);
  EXPECT_NE(info.cErrorMessage.find("vzk"), std::string::npos) << info.cErrorMessage;
  EXPECT_FALSE(ds().used("aozak")) << "what the read opened is closed again";
}

// One object reads job order after job order: each call finds the
// workspace as the caller left it and leaves it so again, also when the
// caller opened or closed tables between the calls.
TEST_F(InfoTest, EachCallOfOneObjectPutsTheWorkspaceBack) {
  // The caller's header area is placed on the second job order, so the reads of the first must
  // move away from it and come back. The positions area is left without an order on its first
  // record, to show that an order set for the lookup does not remain.
  auto first = header("SE000001");
  auto second = header("SE000002");
  position("SE000001", {{"bpol", Value("POS1")}, {"kulcc", Value(1)}});
  position("SE000002", {{"bpol", Value("POS2")}, {"kulcc", Value(1)}});
  zak_operace_info info;
  EXPECT_EQ(info._get(Value("SE000001")), 1);
  EXPECT_FALSE(info.oData);
  EXPECT_FALSE(ds().used("aopozice"));
  EXPECT_FALSE(ds().used("aozak"));

  auto& aozak = ds().use(schema::kAozak, "aozak");
  aozak.setOrder("CZAK");
  ASSERT_TRUE(aozak.seek(Value("SE000002")));
  auto& pos = ds().use(schema::kAopozice, "aopozice");
  pos.clearOrder();
  pos.goTop();
  for (const char* czak : {"SE000001", "SE000002", "SE000001"}) {
    ASSERT_EQ(info._get(Value(czak)), 1) << czak;
    // The comparison goes through std::string, because comparing two char pointers would compare
    // addresses and not the numbers.
    EXPECT_EQ(info.oOperace->item(1).as<Bag>()->get("cKod").text(), czak == std::string("SE000001") ? "POS1" : "POS2");
    EXPECT_EQ(info.iAozak_id_current, second);
    EXPECT_EQ(aozak["aozak_id"].integer(), second) << czak;
    EXPECT_EQ(aozak.order(), "CZAK");
    EXPECT_EQ(pos.order(), "") << "the caller's order of the positions";
    // The caller opened headers and positions but not this table, so the call opened it itself and
    // has to close it.
    EXPECT_FALSE(ds().used("skarty")) << "what the call opened is closed";
  }
  // One table is closed between two calls while the header table stays open. The object must not
  // rely on a work area it saw in the previous call.
  ds().close("aopozice");
  EXPECT_EQ(info._get(Value("SE000001")), 1);
  EXPECT_FALSE(ds().used("aopozice")) << "the call opens it anew and closes it";
  EXPECT_EQ(aozak["aozak_id"].integer(), second);
  EXPECT_EQ(info.iAozak_id, first);
}

// The lists of a call are the caller's to keep: a later call leaves a list
// that the caller holds as it was and hands out lists of its own; lists
// that nobody kept hold that later call's items alone.
TEST_F(InfoTest, ListsThatTheCallerKeepsOutliveTheNextCall) {
  // The first job order has small consumables, an issue and another package; the second has none
  // of these. Anything left over in a reused list would therefore show up as an extra key, an
  // extra element or a total other than 0.
  header("SE000001", {{"djm", Value(db::Money::parse("5").value())}});
  header("SE000002");
  position("SE000001", {{"bpol", Value("POS1")}, {"paket", Value("P1")}});
  issue("SE000001", {{"sjkpov", Value("DIL1")}});
  position("SE000002", {{"bpol", Value("POS2")}, {"paket", Value("P2")}});
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001"), Value(1)), 2) << info.cErrorMessage;
  const auto operace = info.oOperace;  // kept by the caller
  // The same job order is read twice on purpose. Before the first round the caller holds the old
  // list; before the second nobody holds the lists, which is the case in which an object might
  // fill its old ones again.
  for (const char* czak : {"SE000002", "SE000002"}) {
    ASSERT_EQ(info._get(Value(czak), Value(1)), 1) << info.cErrorMessage;
    EXPECT_NE(info.oOperace, operace);
    EXPECT_EQ(el(info, 1)->get("cKod").text(), "POS2");
    EXPECT_EQ(keys(info.oRekapitulace), (std::vector<std::string>{recapKey(1), recapKey(999), recapKey(3)}));
    EXPECT_EQ(keys(info.oPakety), std::vector<std::string>{joborder::packageKey("P2")});
    EXPECT_EQ(keys(info.oJobs), std::vector<std::string>{recapKey(0)});
    EXPECT_EQ(jobCount(info, recapKey(0)), 1u);
    EXPECT_DOUBLE_EQ(num(recap(info, recapKey(999)), "yCena_pred_slevou"), 0);
  }
  ASSERT_EQ(operace->count(), 2u) << "the kept list holds the first call's elements";
  EXPECT_EQ(operace->item(1).as<Bag>()->get("cKod").text(), "POS1");
  EXPECT_EQ(operace->item(2).as<Bag>()->get("cKod").text(), "DIL1");
}

TEST_F(InfoTest, TheClassIsCreatedByNameFromItsLibrary) {
  // The name in capitals and a relative path to the library are accepted. The cast checks that the
  // registry returned the real class, and the members after it are defaults set without any read.
  auto obj = h.classes->create("ZAK_OPERACE_INFO", "..\\classlbs\\zak_000.vcx");
  auto info = std::dynamic_pointer_cast<zak_operace_info>(obj);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->iVersion, 2);
  EXPECT_TRUE(info->lScatterName);
  EXPECT_EQ(info->cCRLF, "\r\n");
}

// The caller's header table stands where it stood, also after a failure
// behind the parameter test; a call that fails before it moves nothing.
TEST_F(InfoTest, TheCallersHeaderTableIsPutBack) {
  auto first = header("SE000001");
  header("SE000002");
  // A position of category 97 yields no element, so the read returns 0 although the table has a
  // row for the job order.
  position("SE000002", {{"bkods", Value(97)}});  // harmless
  auto& aozak = ds().use(schema::kAozak, "aozak");
  aozak.setOrder("CZAK");
  ASSERT_TRUE(aozak.seek(Value("SE000001")));
  {
    zak_operace_info info;
    EXPECT_EQ(info._get(Value("SE000002")), 0);
    // The record on which the caller stood is noted in the object, and the checks below show that
    // the area is back on it with its order kept.
    EXPECT_EQ(info.iAozak_id_current, first);
  }
  EXPECT_EQ(aozak["aozak_id"].integer(), first);
  EXPECT_EQ(aozak.order(), "CZAK");
  EXPECT_TRUE(ds().used("aozak"));
  EXPECT_FALSE(ds().used("aopozice")) << "tables the read opened are closed";
  {
    // The derived job order's slot fails after the parameter test.
    header("SE000003", {{"czakr", Value("SE000002")}, {"atypr", Value("7")}});
    zak_operace_info info;
    EXPECT_EQ(info._get(Value("SE000003")), -1);
    EXPECT_EQ(info.cErrorMessage.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u) << info.cErrorMessage;
  }
  EXPECT_EQ(aozak["aozak_id"].integer(), first);
}

// --------------------------------------------------------------- elements

TEST_F(InfoTest, ALabourPositionBecomesAnElementWithItsShare) {
  // Discounted from 1000 to 900, the position shows a discount of 100. Its cost is the rate of 200
  // times the worked quantity of 1.5, which gives 300, although 2 units are charged. The second
  // position has a share of 0 and yields no element.
  header("SE000001");
  position("SE000001", {{"bpol", Value("0101  ")}, {"btext1", Value("Výměna oleje ")}, {"btext3", Value("x")},
                        {"bskut", Value(2.0)}, {"bhodc", Value(db::Money::parse("500").value())},
                        {"bscnc", Value(db::Money::parse("1000").value())}, {"bslevc", Value(10.0)},
                        {"bkcnc", Value(db::Money::parse("900").value())}, {"bhodm", Value(db::Money::parse("200").value())},
                        {"bskutm", Value(1.5)}, {"paket", Value("OLEJ")}});
  position("SE000001", {{"kulcc", Value(0.0)}});  // wholly on derived job orders
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 1) << info.cErrorMessage;
  auto p = el(info, 1);
  // The exact number matters, because members of an element are read by position as long as its
  // shape is the original one.
  EXPECT_EQ(p->size(), 24u);
  EXPECT_EQ(str(p, "cTyp"), "P");
  EXPECT_EQ(str(p, "czak"), "SE000001");
  EXPECT_EQ(str(p, "cKod"), "0101");
  EXPECT_EQ(str(p, "cPopis_1"), "Výměna oleje");
  EXPECT_EQ(str(p, "cPopis_3"), "x");
  EXPECT_EQ(str(p, "cMJ"), "hod");
  EXPECT_DOUBLE_EQ(num(p, "nMnozstvi"), 2);
  EXPECT_DOUBLE_EQ(num(p, "yCena_MJ"), 500);
  EXPECT_DOUBLE_EQ(num(p, "yCena_pred_slevou"), 1000);
  EXPECT_DOUBLE_EQ(num(p, "yCena_po_sleve"), 900);
  EXPECT_DOUBLE_EQ(num(p, "ySleva"), 100);
  EXPECT_DOUBLE_EQ(num(p, "yZaklad_dph1"), 900);
  EXPECT_DOUBLE_EQ(num(p, "yNaklady_MJ"), 200);
  EXPECT_DOUBLE_EQ(num(p, "yNaklady"), 300);
  // Codes and descriptions are cut at the end, but the package keeps the width of its field.
  // Grouping compares that padded text, so cutting it would change the keys.
  EXPECT_EQ(str(p, "paket").size(), 60u) << "the package stays blank-padded";
  ASSERT_TRUE(p->get("oVeta").as<Bag>());
  EXPECT_EQ(p->get("oVeta").as<Bag>()->get("bpol").text().substr(0, 4), "0101");
  EXPECT_TRUE(p->get("oSkladova_karta").isNull());
}

// The texts of an element lose the blanks, tabs, line ends and NULs after
// them, however many and in whatever mix, and keep what stands before them.
TEST_F(InfoTest, TheTextsOfAnElementLoseWhatTrailsThem) {
  // The cases vary the length and the mix of what trails the text, including eight characters
  // exactly and seven with one blank. The text with a NUL is built with an explicit length, since
  // the literal alone would end at the NUL.
  const struct {
    std::string stored, read;
  } cases[] = {
      {"Olej", "Olej"},
      {"12345678", "12345678"},
      {"1234567 ", "1234567"},
      {"Olej        x", "Olej        x"},
      {"Olej" + std::string(20, ' ') + "\t" + std::string(9, ' '), "Olej"},
      {"Olej\r\n" + std::string(16, ' '), "Olej"},
      {std::string("Olej\0", 5) + std::string(11, ' '), "Olej"},
      {"Kapalina do ostřikovačů, letní směs 5 l", "Kapalina do ostřikovačů, letní směs 5 l"},
      {std::string(60, ' '), ""},
      {"", ""},
  };
  header("SE000001");
  // The second description puts two blanks in front of each text. They have to survive, except
  // where nothing else is left and the whole text becomes empty.
  for (const auto& c : cases) position("SE000001", {{"btext1", Value(c.stored)}, {"btext2", Value("  " + c.stored)}});
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), static_cast<int>(std::size(cases))) << info.cErrorMessage;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(str(el(info, i + 1), "cPopis_1"), cases[i].read) << i;
    EXPECT_EQ(str(el(info, i + 1), "cPopis_2"), cases[i].read.empty() ? "" : "  " + cases[i].read) << i;
  }
}

// A reader of elements gets each member by its position while the element
// has the members it was made with, and by its name once the caller has
// added or removed members.
TEST_F(InfoTest, AnElementsMembersAreReadWhateverTheCallerDidToIt) {
  header("SE000001");
  // Members of three types are read afterwards, so a wrong position would show as a wrong value or
  // a wrong type.
  position("SE000001", {{"bpol", Value("0101")}, {"btext1", Value("Seřízení")}, {"bskut", Value(2.0)}});
  const struct {
    const char* what;
    std::function<void(Bag&)> change;
    const char* kod;
  } cases[] = {
      {"as made", [](Bag&) {}, "0101"},
      {"a member overwritten", [](Bag& b) { b.set("CKOD", Value("0202")); }, "0202"},
      {"a member added", [](Bag& b) { b.set("cPoznamka", Value("x")); }, "0101"},
      {"an earlier member removed", [](Bag& b) { b.remove("cTyp"); }, "0101"},
  };
  for (const auto& c : cases) {
    // A new read for each case, as the change is made on the element itself and would carry over
    // to the next one.
    zak_operace_info info;
    ASSERT_EQ(info._get(Value("SE000001")), 1) << info.cErrorMessage;
    auto p = el(info, 1);
    c.change(*p);
    EXPECT_EQ(joborder::elementMember(*p, joborder::element::cKod).text(), c.kod) << c.what;
    EXPECT_EQ(joborder::elementMember(*p, joborder::element::cPopis_1).text(), "Seřízení") << c.what;
    EXPECT_DOUBLE_EQ(joborder::elementMember(*p, joborder::element::nMnozstvi).number(), 2) << c.what;
    EXPECT_EQ(joborder::elementMember(*p, joborder::element::yNaklady).type(), db::Type::Money) << c.what;
  }
}

TEST_F(InfoTest, LabourCostsFollowTheCategory) {
  // The category decides which fields make the cost. Where a position has no rate of its own, the
  // 300 of the settings row applies: category 98 divides it by prevod 2 to 150 and charges 2
  // worked units, which is 300 again. Category 99 with a rate of 200 takes the 3 charged units,
  // not the 5 worked ones, and gives 600.
  struct Case {
    int bkods;
    double bhodm, bmcn, bskut, bskutm, prevod, share;
    double unitCost, cost;
  } cases[] = {
      {10, 200, 0, 3, 2, 1, 1, 200, 400},     // rate × worked time
      {92, 200, 0, 3, 2, 1, 1, 0, 0},         // no cost
      {95, 0, 500, 3, 2, 1, 0.5, 500, 250},   // a whole amount times the share
      {98, 777, 0, 1, 2, 2, 1, 150, 300},     // the mechanics' rate per unit; bhodm is a price here
      {99, 0, 0, 3, 2, 0, 1, 300, 600},       // the mechanics' rate, prevod 0 read as 1
      {99, 200, 0, 3, 5, 1, 1, 200, 600},     // a rate of the own unit times the charged quantity
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case has a job order of its own, so each read returns a single element and its number
    // says which case failed.
    std::string czak = "SE00000" + std::to_string(++n);
    header(czak);
    position(czak, {{"bkods", Value(c.bkods)}, {"bhodm", Value(db::Money::fromDouble(c.bhodm))},
                    {"bmcn", Value(db::Money::fromDouble(c.bmcn))}, {"bskut", Value(c.bskut)},
                    {"bskutm", Value(c.bskutm)}, {"prevod", Value(c.prevod)}, {"kulcc", Value(c.share)}});
    zak_operace_info info;
    ASSERT_EQ(info._get(Value(czak)), 1) << c.bkods << " " << info.cErrorMessage;
    EXPECT_DOUBLE_EQ(num(el(info, 1), "yNaklady_MJ"), c.unitCost) << c.bkods;
    EXPECT_DOUBLE_EQ(num(el(info, 1), "yNaklady"), c.cost) << c.bkods;
  }
}

TEST_F(InfoTest, TheVatTypeChoosesTheBase) {
  // Types 0 and 7 fall back to the first base like type 1, while 3 and 4 both go to the base
  // without VAT. The two bases that were not chosen have to be 0, which is checked as well.
  struct Case {
    int typdph;
    const char* base;
  } cases[] = {{0, "yZaklad_dph1"}, {1, "yZaklad_dph1"}, {2, "yZaklad_dph2"},
               {3, "yZaklad_dph0"}, {4, "yZaklad_dph0"}, {7, "yZaklad_dph1"}};
  header("SE000001");
  for (const auto& c : cases)
    position("SE000001", {{"typdph", Value(c.typdph)}, {"bkcnc", Value(db::Money::parse("100").value())}});
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 6);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto e = el(info, i + 1);
    for (const char* base : {"yZaklad_dph1", "yZaklad_dph2", "yZaklad_dph0"})
      EXPECT_DOUBLE_EQ(num(e, base), std::string(base) == cases[i].base ? 100 : 0) << cases[i].typdph << base;
  }
}

TEST_F(InfoTest, AnIssueCountsPositiveAndTakesTheCostOfItsCostRow) {
  // Two units at 150 make 300, less 10 per cent 270. The issue has no cost itself, so it takes 80
  // from the first row with skod 27 for the same stock item, which gives 160; the second such row
  // with 99 is ignored.
  header("SE000001");
  insert(schema::kSklad, {{"poloz_id", Value(7)}, {"sklad_id", Value(1)}, {"sjkpov", Value("XC0698151")}});
  issue("SE000001", {{"poloz_id", Value(7)}, {"sjkpov", Value("XC0698151")}, {"snazev", Value("Destičky ")},
                     {"spocet", Value(-2.0)}, {"socena", Value(db::Money::parse("150").value())},
                     {"sslev", Value(10.0)}, {"scena", Value(db::Money())}});
  issue("SE000001", {{"poloz_id", Value(7)}, {"skod", Value(27)}, {"scena", Value(db::Money::parse("80").value())}});
  issue("SE000001", {{"poloz_id", Value(7)}, {"skod", Value(27)}, {"scena", Value(db::Money::parse("99").value())}});
  // A row from warehouse 997 with stock item 0 and a positive stored quantity, hence a return.
  // Quantity, price and cost all turn negative, its own cost of 30 is used, and no stock item is
  // attached.
  issue("SE000001", {{"sklad_id", Value(997)}, {"poloz_id", Value(0)}, {"sjkpov", Value("VOLNY")},
                     {"spocet", Value(1.0)}, {"socena", Value(db::Money::parse("50").value())},
                     {"scena", Value(db::Money::parse("30").value())}});
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 2) << "the cost rows are no elements";
  auto s = el(info, 1);
  EXPECT_EQ(str(s, "cTyp"), "S");
  EXPECT_EQ(str(s, "cKod"), "XC0698151");
  EXPECT_EQ(str(s, "cPopis_1"), "Destičky");
  EXPECT_EQ(str(s, "cMJ"), "ks");
  EXPECT_DOUBLE_EQ(num(s, "nMnozstvi"), 2);
  EXPECT_DOUBLE_EQ(num(s, "yCena_pred_slevou"), 300);
  EXPECT_DOUBLE_EQ(num(s, "yCena_po_sleve"), 270);
  EXPECT_DOUBLE_EQ(num(s, "yNaklady_MJ"), 80) << "the first cost row";
  EXPECT_DOUBLE_EQ(num(s, "yNaklady"), 160);
  ASSERT_TRUE(s->get("oSkladova_karta").as<Bag>());
  EXPECT_EQ(s->get("oSkladova_karta").as<Bag>()->get("poloz_id").integer(), 7);
  auto ret = el(info, 2);  // a return of a free issue
  EXPECT_DOUBLE_EQ(num(ret, "nMnozstvi"), -1);
  EXPECT_DOUBLE_EQ(num(ret, "yCena_po_sleve"), -50);
  EXPECT_DOUBLE_EQ(num(ret, "yNaklady"), -30);
  EXPECT_TRUE(ret->get("oSkladova_karta").isNull());
}

// A reservation of 2 at 100 with 50 per cent off gives 100, at cost 2 times 40. An open order of 3
// at 10 gives 30, so material totals 130. The last order is covered in full, 5 of 5, and leaves
// nothing open.
TEST_F(InfoTest, ReservationsAndOpenOrdersCountAsMaterial) {
  header("SE000001");
  insert(schema::kSklad, {{"poloz_id", Value(7)}, {"sjkpov", Value("A1")}});
  // A stock item with poloz_id 0 really exists here, so the null stock item expected below proves
  // that 0 is not looked up, and not just that nothing was found.
  insert(schema::kSklad, {{"poloz_id", Value(0)}, {"sjkpov", Value("NULA")}});
  insert(schema::kSkrezer, {{"czak", Value("SE000001")}, {"poloz_id", Value(7)}, {"skusy", Value(2.0)},
                            {"socena", Value(db::Money::parse("100").value())}, {"sslev", Value(50.0)},
                            {"scena", Value(db::Money::parse("40").value())}, {"typdph", Value(2)}});
  insert(schema::kSkobjed, {{"czak", Value("SE000001")}, {"poloz_id", Value(0)}, {"skusy", Value(3.0)},
                            {"sprocena", Value(db::Money::parse("10").value())}, {"typdph", Value(1)}});
  insert(schema::kSkobjed, {{"czak", Value("SE000001")}, {"skusy", Value(5.0)}, {"vykryto", Value(5.0)}});
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 2) << "a covered order is left out";
  auto r = el(info, 1);
  EXPECT_EQ(str(r, "cTyp"), "R");
  EXPECT_DOUBLE_EQ(num(r, "nKulance_Koef"), 1);
  EXPECT_DOUBLE_EQ(num(r, "yCena_pred_slevou"), 200);
  EXPECT_DOUBLE_EQ(num(r, "yCena_po_sleve"), 100);
  EXPECT_DOUBLE_EQ(num(r, "yZaklad_dph2"), 100);
  EXPECT_DOUBLE_EQ(num(r, "yNaklady"), 80);
  EXPECT_TRUE(r->get("oSkladova_karta").as<Bag>());
  auto o = el(info, 2);
  EXPECT_EQ(str(o, "cTyp"), "O");
  EXPECT_DOUBLE_EQ(num(o, "yCena_po_sleve"), 30);
  EXPECT_TRUE(o->get("oSkladova_karta").isNull()) << "no stock item is sought for poloz_id 0";
  auto material = recap(info, recapKey(2));
  EXPECT_EQ(str(material, "cTyp"), "Materiál");
  EXPECT_DOUBLE_EQ(num(material, "yCena_po_sleve"), 130);
}

// -------------------------------------------------------- recapitulation

TEST_F(InfoTest, TheRecapitulationSumsByKindAndEndsInTheTotal) {
  // The bases of the first rate are 1000 of labour, 10 of small consumables and -50 of the active
  // financial item, together 960, and 21 per cent of it is 201.6. The 200 of material falls under
  // the second rate, which is 0 on this header.
  header("SE000001", {{"djm", Value(db::Money::parse("10").value())}, {"asazdph2", Value(0.0)}});
  position("SE000001", {{"bkcnc", Value(db::Money::parse("1000").value())}, {"bscnc", Value(db::Money::parse("1000").value())}});
  issue("SE000001", {{"socena", Value(db::Money::parse("200").value())}, {"typdph", Value(2)}});
  // A first read serves to learn the header id, by which the financial items refer to the job
  // order.
  zak_operace_info probe;
  ASSERT_EQ(probe._get(Value("SE000001")), 2);
  auto aozakId = probe.iAozak_id;
  // The kinds of financial items are keyed at 100 plus their type, so type 5 appears as 105. Type
  // 6 has no active item and type 8 no description row, and neither gets an entry.
  insert(schema::kDfinpol, {{"typ_pol", Value(5)}, {"popis", Value("Záloha  ")}});
  insert(schema::kDfinpol, {{"typ_pol", Value(6)}, {"popis", Value("Dopravné")}});
  insert(schema::kZakFinpol, {{"aozak_id", Value(aozakId)}, {"typ_pol", Value(5)}, {"aktivni", Value(1)},
                              {"zaklad_dph", Value(db::Money::parse("-50").value())}, {"typdph", Value(1)}});
  insert(schema::kZakFinpol, {{"aozak_id", Value(aozakId)}, {"typ_pol", Value(5)}, {"aktivni", Value(1)},
                              {"zaklad_dph", Value(db::Money::parse("-25").value())}, {"typdph", Value(4)}});
  insert(schema::kZakFinpol, {{"aozak_id", Value(aozakId)}, {"typ_pol", Value(6)}, {"aktivni", Value(0)},
                              {"zaklad_dph", Value(db::Money::parse("999").value())}});
  insert(schema::kZakFinpol, {{"aozak_id", Value(aozakId)}, {"typ_pol", Value(8)}, {"aktivni", Value(1)},
                              {"zaklad_dph", Value(db::Money::parse("999").value())}});  // no such type

  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 2);
  EXPECT_EQ(keys(info.oRekapitulace),
            (std::vector<std::string>{recapKey(1), recapKey(999), recapKey(2), recapKey(3), recapKey(105)}));
  EXPECT_EQ(str(recap(info, recapKey(1)), "cTyp"), "Práce");
  auto fin = recap(info, recapKey(105));
  EXPECT_EQ(str(fin, "cTyp"), "Záloha");
  EXPECT_EQ(fin->get("iTyp").integer(), 105);
  // Two items of one type share an entry: -50 and -25 add up to -75, while each goes to the base
  // of its own VAT type.
  EXPECT_DOUBLE_EQ(num(fin, "yCena_po_sleve"), -75);
  EXPECT_DOUBLE_EQ(num(fin, "yZaklad_dph0"), -25);
  EXPECT_FALSE(recap(info, recapKey(1))->has("yDph1")) << "only the total has VAT amounts";
  auto total = recap(info, recapKey(999));
  EXPECT_EQ(total->get("iTyp").integer(), 999);
  EXPECT_DOUBLE_EQ(num(total, "yCena_po_sleve"), 1000 + 200 + 10 - 75);
  EXPECT_DOUBLE_EQ(num(total, "yZaklad_dph1"), 1000 + 10 - 50);
  EXPECT_DOUBLE_EQ(num(total, "yZaklad_dph2"), 200);
  EXPECT_DOUBLE_EQ(num(total, "yDph1"), 201.6);
  EXPECT_DOUBLE_EQ(num(total, "yDph2"), 0) << "no reduced rate on the job order";
  EXPECT_DOUBLE_EQ(num(total, "yKoncova_cena"), 1135 + 201.6);
}

// A read of several job orders takes the active financial items of those
// job orders, each into its own job order's entry, and no other's.
TEST_F(InfoTest, ACollectionReadTakesTheFinancialItemsOfItsJobOrdersAlone) {
  // The headers are created in the reverse order of their numbers, so ids and numbers run in
  // opposite directions. Items matched by their place in the list, and not by the id, would land
  // in the wrong entry.
  const std::int64_t first = header("SE000003"), second = header("SE000002"), other = header("SE000001");
  insert(schema::kDfinpol, {{"typ_pol", Value(5)}, {"popis", Value("Záloha")}});
  // The amounts of the three job orders are mixed, with two for the second. They give -22 and -30
  // and together -52; the 7 of the job order that was not asked for must show nowhere.
  for (auto [id, amount] : {std::pair{other, "7"}, {second, "-20"}, {first, "-30"}, {second, "-2"}})
    insert(schema::kZakFinpol, {{"aozak_id", Value(id)}, {"typ_pol", Value(5)}, {"aktivni", Value(1)},
                                {"zaklad_dph", Value(db::Money::parse(amount).value())}, {"typdph", Value(1)}});
  auto entries = Collection::make();
  for (const char* czak : {"SE000002", "SE000003"}) {
    auto e = Bag::make();
    e->set("czak", Value(czak));
    entries->add(Value(e));
  }
  zak_operace_info info;
  ASSERT_EQ(info._get_collection(Value(entries), Value(1)), 2) << info.cErrorMessage;
  EXPECT_DOUBLE_EQ(num(recap(info, "SE000002" + recapKey(105)), "yCena_po_sleve"), -22);
  EXPECT_DOUBLE_EQ(num(recap(info, "SE000003" + recapKey(105)), "yCena_po_sleve"), -30);
  EXPECT_DOUBLE_EQ(num(recap(info, "ALL" + recapKey(105)), "yCena_po_sleve"), -52);
  EXPECT_FALSE(info.oRekapitulace->hasKey("SE000001" + recapKey(105)));
}

TEST_F(InfoTest, SmallConsumablesTakeTheVatTypeOfCategory97) {
  // Without a position of category 97 the header decides: adanova 1 gives type 1, otherwise type
  // 4. A position of that category overrides both through its own typdph, yet adds no element.
  struct Case {
    int adanova;
    int carrier;  // typdph of a position of category 97, 0 none
    const char* base;
  } cases[] = {{1, 0, "yZaklad_dph1"}, {0, 0, "yZaklad_dph0"}, {1, 2, "yZaklad_dph2"}, {0, 4, "yZaklad_dph0"}};
  int n = 0;
  for (const auto& c : cases) {
    std::string czak = "SE00000" + std::to_string(++n);
    header(czak, {{"adanova", Value(c.adanova)}, {"djm", Value(db::Money::parse("40").value())}});
    if (c.carrier) position(czak, {{"bkods", Value(97)}, {"typdph", Value(c.carrier)}});
    zak_operace_info info;
    ASSERT_EQ(info._get(Value(czak)), 0) << "category 97 gives no element";
    EXPECT_DOUBLE_EQ(num(recap(info, recapKey(3)), c.base), 40) << n;
    // Repeats the rule of the fallback, so the number kept on the object is checked along with the
    // base that received the 40.
    EXPECT_EQ(info.iTypdphDJM, c.carrier ? c.carrier : c.adanova == 1 ? 1 : 4);
  }
}

TEST_F(InfoTest, PackagesSumTheirElements) {
  header("SE000001");
  // At 55 characters the code is longer than a package key, which is cut to 50.
  std::string longCode(55, 'P');
  position("SE000001", {{"paket", Value("SERVIS")}, {"bkcnc", Value(db::Money::parse("100").value())},
                        {"bscnc", Value(db::Money::parse("120").value())}});
  issue("SE000001", {{"paket", Value("SERVIS")}, {"socena", Value(db::Money::parse("50").value())}});
  issue("SE000001", {{"paket", Value(longCode)}, {"socena", Value(db::Money::parse("5").value())}});
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 3);
  ASSERT_EQ(info.oPakety->count(), 2u);
  auto servis = info.oPakety->item(joborder::packageKey("SERVIS")).as<Bag>();
  EXPECT_EQ(servis->get("cKod").text(), joborder::packageKey("SERVIS"));
  // The position gives 120 before and 100 after discount, the issue 50 in both, hence 170 and 150.
  EXPECT_DOUBLE_EQ(num(servis, "yCena_pred_slevou"), 170);
  EXPECT_DOUBLE_EQ(num(servis, "yCena_po_sleve"), 150);
  EXPECT_TRUE(info.oPakety->hasKey(std::string(50, 'P')));

  EXPECT_EQ(info._get_package_info(Value("SE000001"), Value("SERVIS")), 1);
  ASSERT_TRUE(info.oPaket);
  EXPECT_DOUBLE_EQ(num(info.oPaket, "yCena_po_sleve"), 150);
  // Asked again for the job order just read, it reads nothing again.
  issue("SE000001", {{"paket", Value("SERVIS")}, {"socena", Value(db::Money::parse("1").value())}});
  // The issue just added has the same package, so a sum still at 150 shows that the lists of the
  // previous read were used.
  EXPECT_EQ(info._get_package_info(Value("SE000001"), Value("SERVIS")), 1);
  EXPECT_DOUBLE_EQ(num(info.oPaket, "yCena_po_sleve"), 150);
  // An unknown package is no failure: the result stays 1 and oPaket is null, so callers have to
  // test the pointer.
  EXPECT_EQ(info._get_package_info(Value("SE000001"), Value("NENI")), 1);
  EXPECT_FALSE(info.oPaket);

  // A new object has nothing to reuse and therefore counts the late issue, 150 and 1.
  zak_operace_info fresh;
  EXPECT_EQ(fresh._get_package_info(Value("SE000001"), Value("SERVIS")), 1);
  EXPECT_DOUBLE_EQ(num(fresh.oPaket, "yCena_po_sleve"), 151);
  EXPECT_EQ(fresh._get_package_info(Value("SE999999"), Value("SERVIS")), -1);
  EXPECT_EQ(fresh.cErrorMessage, "Zakázka s předaným číslem neexistuje");
}

// ------------------------------------------------------- derived job orders

// A parent SE000001 with derived job orders in slots 2 (SE000002, slot noted
// on the child) and 3 (SE000003, slot only on the parent).
TEST_F(InfoTest, DerivedJobOrdersBearTheirSharesOfTheParentsItems) {
  header("SE000001", {{"czak2", Value("SE000002")}, {"czak3", Value("SE000003")}});
  header("SE000002", {{"czakr", Value("SE000001")}, {"atypr", Value("2")}});
  header("SE000003", {{"czakr", Value("SE000001")}});
  // The parent's own share is 0, so this position belongs wholly to the derived job orders: 0.4 in
  // slot 2 and 0.6 in slot 3. Slot 2 gets 3 times 0.4, or 1.2 units, and 400 of 1000; slot 3 gets
  // 300 of 500.
  position("SE000001", {{"kulcc", Value(0.0)}, {"kulc2", Value(0.4)}, {"kulc3", Value(0.6)}, {"bskut", Value(3.0)},
                        {"bhod2", Value(db::Money::parse("333").value())}, {"bscn2", Value(db::Money::parse("1000").value())},
                        {"bkcn2", Value(db::Money::parse("1000").value())}, {"bkcn3", Value(db::Money::parse("500").value())},
                        {"bslev3", Value(50.0)}});
  position("SE000001", {{"bkods", Value(97)}, {"kulcc", Value(0.0)}, {"kulc2", Value(1.0)}, {"typdph", Value(4)}});
  // Half of the four units fall to slot 2, priced at the slot's own 8 with its own discount of 25
  // per cent: 16 before and 12 after. The cost row of the parent gives 6 for each of the 2 units.
  issue("SE000001", {{"poloz_id", Value(5)}, {"kulcc", Value(0.5)}, {"kulc2", Value(0.5)}, {"spocet", Value(-4.0)},
                     {"socena", Value(db::Money::parse("10").value())}, {"socena2", Value(db::Money::parse("8").value())},
                     {"sslev2", Value(25.0)}});
  issue("SE000001", {{"poloz_id", Value(5)}, {"skod", Value(27)}, {"scena", Value(db::Money::parse("6").value())}});
  position("SE000002", {{"bkcnc", Value(db::Money::parse("70").value())}});

  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 1) << "only the parent's own share of the issue";
  EXPECT_DOUBLE_EQ(num(el(info, 1), "nKulance_Koef"), 0.5);

  ASSERT_EQ(info._get(Value("SE000002")), 3) << info.cErrorMessage;
  // The parent and the slot are kept on the object. For this child the slot is noted in its own
  // header, while the third job order has to find it by searching the parent's.
  EXPECT_EQ(info.cCzakR, "SE000001");
  EXPECT_EQ(info.cTypVRodici, "2");
  // A derived job order lists its own items before the parent's shares of the same kind.
  EXPECT_EQ(kinds(info), (std::vector<std::string>{"P", "P", "S"}));
  auto own = el(info, 1);
  EXPECT_DOUBLE_EQ(num(own, "yCena_po_sleve"), 70);
  auto shared = el(info, 2);
  EXPECT_EQ(str(shared, "czak"), "SE000002");
  EXPECT_DOUBLE_EQ(num(shared, "nKulance_Koef"), 0.4);
  EXPECT_DOUBLE_EQ(num(shared, "nMnozstvi"), 1.2);
  EXPECT_DOUBLE_EQ(num(shared, "yCena_po_sleve"), 400);
  EXPECT_DOUBLE_EQ(num(shared, "yCena_MJ"), 333);
  auto part = el(info, 3);
  EXPECT_DOUBLE_EQ(num(part, "nMnozstvi"), 2);
  EXPECT_DOUBLE_EQ(num(part, "yCena_MJ"), 8);
  EXPECT_DOUBLE_EQ(num(part, "yCena_pred_slevou"), 16);
  EXPECT_DOUBLE_EQ(num(part, "yCena_po_sleve"), 12);
  EXPECT_DOUBLE_EQ(num(part, "yNaklady"), 12) << "the parent's cost row";
  EXPECT_EQ(info.iTypdphDJM, 1) << "the parent's category 97 is not this job order's";

  ASSERT_EQ(info._get(Value("SE000003")), 1) << info.cErrorMessage;
  EXPECT_EQ(info.cTypVRodici, "3");
  EXPECT_DOUBLE_EQ(num(el(info, 1), "yCena_po_sleve"), 300);
  EXPECT_DOUBLE_EQ(num(el(info, 1), "nSleva_proc"), 50);
}

TEST_F(InfoTest, TheSlotOfADerivedJobOrder) {
  // Four situations: the parent names the child in two slots; the child names a parent that does
  // not exist; the parent exists but does not name the child; and the parent itself. The first is
  // settled in favour of the higher slot.
  header("SE000001", {{"czak2", Value("SE000002")}, {"czak5", Value("SE000002")}});
  header("SE000002", {{"czakr", Value("SE000001")}});
  header("SE000003", {{"czakr", Value("SE000009")}});
  header("SE000004", {{"czakr", Value("SE000001")}});
  zak_operace_info info;
  EXPECT_EQ(info._get(Value("SE000002")), 0);
  EXPECT_EQ(info.cTypVRodici, "5") << "the higher of two slots";
  EXPECT_EQ(info._get(Value("SE000003")), -2);
  // The two refusals differ in their second half, which tells whether the parent was missing or
  // just did not list the child.
  EXPECT_EQ(info.cErrorMessage,
            "Nepodařilo se zjistit vazbu z rodičovské zakázky (v datech není vyplněn údaj 'atypr' a rodičovská "
            "zakázka nebyla nalezena)");
  zak_operace_info other;
  EXPECT_EQ(other._get(Value("SE000004")), -2);
  EXPECT_EQ(other.cErrorMessage,
            "Nepodařilo se zjistit vazbu z rodičovské zakázky (v datech není vyplněn údaj 'atypr' a na rodičovské "
            "zakázce není odvozená zakázka uvedena)");
}

// ---------------------------------------------------------------- archive

TEST_F(InfoTest, AnArchivedJobOrderIsReadFromTheArchiveTwins) {
  header("SE000001", {{"aozak_id", Value(9001)}}, /*archive=*/true);
  position("SE000001", {{"bkcnc", Value(db::Money::parse("10").value())}}, schema::kAopoziceArchive);
  issue("SE000001", {{"socena", Value(db::Money::parse("20").value())}}, schema::kSkartyArchive);
  text("SE000001", 0, "Archivní text", 0, schema::kAotextArchive);
  // The reservation is inserted into the one table there is for it and still counts for the
  // archived job order, so the list ends in R.
  insert(schema::kSkrezer, {{"czak", Value("SE000001")}, {"skusy", Value(1.0)}});
  // Rows of the same number in the working item tables belong to no header there.
  position("SE000001", {{"bkcnc", Value(db::Money::parse("999").value())}});
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 3) << info.cErrorMessage;
  EXPECT_EQ(kinds(info), (std::vector<std::string>{"P", "S", "R"}));
  EXPECT_DOUBLE_EQ(num(el(info, 1), "yCena_po_sleve"), 10);
  EXPECT_EQ(info.cAliasAopozice, "_aopozic");
  EXPECT_EQ(info.cAliasSkarty, "_skarty");
  EXPECT_EQ(info.cTextZakazky, "Archivní text");
}

TEST_F(InfoTest, AJobOrderInBothHeaderTablesIsReadFromTheWorkingTables) {
  // The header and a position exist in both places with different prices, 10 and 20, so the price
  // in the result tells which of the tables was read.
  header("SE000001");
  header("SE000001", {{"aozak_id", Value(9001)}}, /*archive=*/true);
  position("SE000001", {{"bkcnc", Value(db::Money::parse("10").value())}});
  position("SE000001", {{"bkcnc", Value(db::Money::parse("20").value())}}, schema::kAopoziceArchive);
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 1);
  EXPECT_EQ(info.cAliasAozak, "aozak");
  EXPECT_DOUBLE_EQ(num(el(info, 1), "yCena_po_sleve"), 10);
}

// ------------------------------------------------------------ jobs, texts

TEST_F(InfoTest, ElementsAndTextLinesGoToTheirJobs) {
  // Five items go to three places: two to the job of this job order, one to a job recorded under
  // another job order, and two to the unassigned job. One of those two names no job, the other an
  // id without a record.
  header("SE000001");
  header("SE000002");
  auto brzdy = job("SE000001", "Brzdy");
  auto olej = job("SE000001", "Olej");
  auto cizi = job("SE000002", "Cizí");
  position("SE000001", {{"ajobs_id", Value(brzdy)}});
  issue("SE000001", {{"ajobs_id", Value(brzdy)}});
  issue("SE000001", {{"ajobs_id", Value(cizi)}});
  issue("SE000001", {{"ajobs_id", Value(424242)}});  // names no JOB record
  position("SE000001");
  text("SE000001", 0, "Zákazník   ", 0);
  text("SE000001", 0, "hlásí", 0);
  text("SE000002", 0, "jiná zakázka", 0);
  text("SE000001", 0, "Pískají", brzdy);
  text("SE000001", 1, "Vyměněny destičky", brzdy);
  text("SE000001", 1, "Bez jobu", 424242);
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 5) << info.cErrorMessage;
  // The foreign job is appended behind the job order's own records, because it is fetched when an
  // element first refers to it.
  EXPECT_EQ(keys(info.oJobs), (std::vector<std::string>{recapKey(0), recapKey(brzdy), recapKey(olej), recapKey(cizi)}));
  EXPECT_EQ(jobCount(info, recapKey(brzdy)), 2u);
  EXPECT_EQ(jobCount(info, recapKey(olej)), 0u);
  EXPECT_EQ(jobCount(info, recapKey(cizi)), 1u);
  EXPECT_EQ(jobCount(info, recapKey(0)), 2u);
  EXPECT_EQ(jobOf(info, recapKey(cizi))->get("czak").text(), "SE000002") << "a single read keeps the record's number";
  // The same element object stands in the list and in its job.
  EXPECT_EQ(jobOf(info, recapKey(brzdy))->get("oOperace").as<Collection>()->item(1).as<Bag>(), el(info, 1));
  EXPECT_EQ(jobOf(info, recapKey(0))->get("cTextZakazky").text(), "Zákazník\r\nhlásí");
  EXPECT_EQ(jobOf(info, recapKey(brzdy))->get("cTextZakazky").text(), "Pískají");
  EXPECT_EQ(jobOf(info, recapKey(brzdy))->get("cPopisOpravy").text(), "Vyměněny destičky");
  EXPECT_EQ(jobOf(info, recapKey(olej))->get("cTextZakazky").text(), "");
  EXPECT_EQ(jobOf(info, recapKey(cizi))->get("cTextZakazky").text(), "") << "its lines are another job order's";
  // The text of the job order joins its lines across all jobs, also the one whose job id has no
  // record, with line ends between them and trailing blanks cut. The unassigned job holds its own
  // two lines.
  EXPECT_EQ(info.cTextZakazky, "Zákazník\r\nhlásí\r\nPískají");
  EXPECT_EQ(info.cPopisOpravy, "Vyměněny destičky\r\nBez jobu");
  EXPECT_EQ(info.oTextZakazky->count(), 0u);
}

TEST_F(InfoTest, EachReadHasAnUnassignedJobOfItsOwn) {
  header("SE000001");
  header("SE000002");
  position("SE000001");
  position("SE000001");
  issue("SE000002");
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 2) << info.cErrorMessage;
  auto jobs = info.oJobs;  // kept by the caller
  auto first = jobOf(info, recapKey(0));
  // The caller marks the job it keeps. If the next read reused that object, the mark would turn up
  // there, or the kept job would lose its number and its elements.
  first->set("cPoznamka", Value("the caller's"));
  ASSERT_EQ(info._get(Value("SE000002")), 1) << info.cErrorMessage;
  auto second = jobOf(info, recapKey(0));
  EXPECT_NE(second, first);
  EXPECT_EQ(second->get("czak").text(), "SE000002");
  EXPECT_EQ(second->get("nadpis").text(), "nezařazeno");
  EXPECT_EQ(second->find("cPoznamka"), nullptr);
  EXPECT_EQ(jobCount(info, recapKey(0)), 1u);
  EXPECT_EQ(first->get("czak").text(), "SE000001");
  EXPECT_EQ(first->get("oOperace").as<Collection>()->count(), 2u) << "the kept job keeps its elements";

  // The JOB table gains a field: the next read's unassigned job has it.
  db::Layout grown;
  // Takes the current layout of the JOB table from the schema and adds one field to it. A template
  // of the unassigned job made from the earlier layout would now lack that field.
  for (const auto& t : schema::all())
    if (db::Engine::tableName(t.path) == db::Engine::tableName(schema::kZakJobs)) grown = t.layout;
  grown.C("poznamka", 20);
  h.engine->ensureTable(schema::kZakJobs, grown);
  ASSERT_EQ(info._get(Value("SE000001")), 2) << info.cErrorMessage;
  auto third = jobOf(info, recapKey(0));
  EXPECT_NE(third->find("poznamka"), nullptr);
  EXPECT_EQ(third->get("czak").text(), "SE000001");
  EXPECT_EQ(jobCount(info, recapKey(0)), 2u);
}

TEST_F(WithoutJobTable, EveryElementBelongsToTheUnassignedJob) {
  header("SE000001");
  // The position names job 5, which cannot be looked up without the table, so it falls to the
  // unassigned job. The text line of job 5 does not appear in that job's text.
  position("SE000001", {{"ajobs_id", Value(5)}});
  text("SE000001", 0, "bez jobu", 0);
  text("SE000001", 0, "s jobem", 5);
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 1) << info.cErrorMessage;
  EXPECT_EQ(keys(info.oJobs), (std::vector<std::string>{recapKey(0)}));
  auto unassigned = jobOf(info, recapKey(0));
  EXPECT_EQ(unassigned->size(), 10u) << "seven fields and the three members of a job";
  EXPECT_EQ(unassigned->get("nadpis").text(), "nezařazeno");
  EXPECT_EQ(unassigned->get("cis_job").integer(), 0);
  EXPECT_EQ(jobCount(info, recapKey(0)), 1u);
  EXPECT_EQ(unassigned->get("cTextZakazky").text(), "bez jobu");
}

TEST_F(OlderTextTable, WithoutJobReferencesEveryJobTakesEveryLine) {
  header("SE000001");
  auto j = job("SE000001", "Brzdy");
  text("SE000001", 0, "A   ");
  text("SE000001", 0, "B");
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 0) << info.cErrorMessage;
  // With no reference to go by, both lines belong to the unassigned job and to the real one alike,
  // while the text of the job order still has them once.
  EXPECT_EQ(jobOf(info, recapKey(0))->get("cTextZakazky").text(), "A\r\nB");
  EXPECT_EQ(jobOf(info, recapKey(j))->get("cTextZakazky").text(), "A\r\nB");
  EXPECT_EQ(info.cTextZakazky, "A\r\nB");
}

// ------------------------------------------------------------ list steps

namespace {

// Issues of one stock item as (quantity issued, unit price) pairs; a
// negative quantity is a return.
struct IssueRow {
  // The quantity is written as a person would say it, and issues() turns the sign for the table: 2
  // is stored as -2 and a return of 2 as 2.
  double qty;
  double price = 10;
  Row extra = {};
};

}  // namespace

class ListSteps : public InfoTest {
 protected:
  std::int64_t lastIssue = 0;  // the id of the last issue of issues()
  void SetUp() override {
    InfoTest::SetUp();
    header("SE000001");
  }
  void issues(std::initializer_list<IssueRow> rows) {
    for (const auto& s : rows) {
      lastIssue = issue("SE000001", {{"poloz_id", Value(7)}, {"sjkpov", Value("A1")}, {"spocet", Value(-s.qty)},
                         {"socena", Value(db::Money::fromDouble(s.price))}});
      // The extra fields are written in a second step into the record just appended, which is the
      // last of the table in an area opened without an order.
      if (s.extra.size()) {
        auto& wa = ds().use(schema::kSkarty, "_last", {.select = false});
        wa.goBottom();
        for (const auto& [name, value] : s.extra) wa.replace(name, value);
        ds().close("_last");
      }
    }
  }
  // Quantities of one kind in list order. The tests compare them exactly, which works because the
  // sums are rounded.
  std::vector<double> quantities(const zak_operace_info& info, const char* kind = "S") {
    std::vector<double> out;
    for (std::size_t i = 1; i <= info.oOperace->count(); ++i)
      if (el(info, i)->get("cTyp").text() == kind) out.push_back(num(el(info, i), "nMnozstvi"));
    return out;
  }
};

TEST_F(ListSteps, SummingAndNettingOfIssuesAndReturns) {
  // The two modes differ when signs are equal: 2 and 2 become 4 by summing and stay two lines by
  // netting. With 0.1, 0.2 and -0.3 summing leaves nothing, while netting sets the return against
  // the latest issue, leaving 0.1 and -0.1.
  struct Case {
    const char* name;
    std::vector<double> issued;
    std::vector<double> summed, netted;
  } cases[] = {
      {"issue and its return", {2, -2}, {}, {}},
      {"two issues", {2, 2}, {4}, {2, 2}},
      {"two issues and a return", {2, 2, -2}, {2}, {2}},
      {"an issue returned in two", {2, -1, -1}, {}, {}},
      {"a return before its issue", {-2, 2}, {}, {}},
      {"a return of more", {2, -3}, {-1}, {-1}},
      {"decimals that are no binary fractions", {0.3, -0.1, -0.2}, {}, {}},
      {"netting keeps repeated issues apart", {0.1, 0.2, -0.3}, {}, {0.1, -0.1}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string czak = "SE10000" + std::to_string(++n);
    header(czak);
    for (double q : c.issued)
      issue(czak, {{"poloz_id", Value(7)}, {"spocet", Value(-q)}, {"socena", Value(db::Money::parse("10").value())}});
    // Two objects are used because the flags of a call stay on the object.
    zak_operace_info sum, net;
    EXPECT_EQ(sum._get(Value(czak), Value(joborder::flags::kSumIssues)), static_cast<int>(c.summed.size())) << c.name;
    EXPECT_EQ(quantities(sum), c.summed) << c.name;
    EXPECT_EQ(net._get(Value(czak), Value(joborder::flags::kSumIssues | joborder::flags::kNetReturns)),
              static_cast<int>(c.netted.size()))
        << c.name;
    EXPECT_EQ(quantities(net), c.netted) << c.name;
  }
}

TEST_F(ListSteps, ASummedIssueKeepsItsElementsInTheJobAndTheRecapitulation) {
  // Issued 2, returned 2, issued 1: one line of 1 remains, worth 10. The three elements are still
  // filed under the job, since the jobs are filled before the list is shortened.
  issues({{2}, {-2}, {1}});
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001"), Value(1)), 1);
  auto line = el(info, 1);
  EXPECT_DOUBLE_EQ(num(line, "nMnozstvi"), 1);
  EXPECT_EQ(line->get("oVeta").as<Bag>()->get("id").integer(), lastIssue) << "the record of the group's last issue";
  EXPECT_EQ(jobCount(info, recapKey(0)), 3u);
  EXPECT_DOUBLE_EQ(num(recap(info, recapKey(2)), "yCena_po_sleve"), 10);
  ASSERT_TRUE(info.oVyscitaneVydeje);
  EXPECT_EQ(info.oVyscitaneVydeje->count(), 1u);
  // The flags stay: a later read without flags sums again.
  EXPECT_EQ(info._get(Value("SE000001")), 1);
  // The flags parameter replaces the stored flags when it is given; without it the earlier ones go
  // on applying.
  EXPECT_EQ(info.iFlags, 1);
}

TEST_F(ListSteps, IssuesThatDifferStayApart) {
  // Each case changes one field of the second of two equal issues. Each of these fields is part of
  // the group key, so the result must be 2 lines; a field dropped from the key would make it 1.
  struct Case {
    const char* name;
    Row second;
  } cases[] = {
      {"unit price", {{"socena", Value(db::Money::parse("11").value())}}},
      {"discount", {{"sslev", Value(5.0)}}},
      {"job", {{"ajobs_id", Value(3)}}},
      {"package", {{"paket", Value("SERVIS")}}},
      {"share", {{"kulcc", Value(0.5)}}},
      {"VAT type", {{"typdph", Value(2)}}},
      {"stock item", {{"poloz_id", Value(8)}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string czak = "SE20000" + std::to_string(++n);
    header(czak);
    issue(czak, {{"poloz_id", Value(7)}, {"socena", Value(db::Money::parse("10").value())}});
    issue(czak, {{"poloz_id", Value(7)}, {"socena", Value(db::Money::parse("10").value())}});
    // The change is made in the table after both rows are inserted, so the rest of the row is sure
    // to be equal.
    auto& wa = ds().use(schema::kSkarty, "_last", {.select = false});
    wa.goBottom();
    for (const auto& [name, value] : c.second) wa.replace(name, value);
    ds().close("_last");
    zak_operace_info info;
    EXPECT_EQ(info._get(Value(czak), Value(1)), 2) << c.name;
  }
}

TEST_F(ListSteps, FreeIssuesGoByCatalogueNumberUnderBit6) {
  // Two free issues with different numbers both have stock item 0, and two issues with the same
  // number have different stock items. By item the free ones merge, by number the other two do, so
  // both ways give 3 lines from different groups.
  issue("SE000001", {{"sklad_id", Value(997)}, {"sjkpov", Value("OLEJ")}, {"snazev", Value("Olej")}});
  issue("SE000001", {{"sklad_id", Value(997)}, {"sjkpov", Value("KAPALINA")}});
  issue("SE000001", {{"sklad_id", Value(2)}, {"poloz_id", Value(11)}, {"sjkpov", Value("A1")}});
  issue("SE000001", {{"sklad_id", Value(3)}, {"poloz_id", Value(12)}, {"sjkpov", Value("A1")}});
  zak_operace_info byItem, byNumber;
  ASSERT_EQ(byItem._get(Value("SE000001"), Value(1)), 3);
  EXPECT_EQ(str(el(byItem, 1), "cKod"), "OLEJ") << "free issues share stock item 0";
  EXPECT_EQ(str(el(byItem, 1), "cPopis_1"), "Olej");
  EXPECT_DOUBLE_EQ(num(el(byItem, 1), "nMnozstvi"), 2);
  ASSERT_EQ(byNumber._get(Value("SE000001"), Value(1 | 64)), 3);
  EXPECT_EQ(str(el(byNumber, 3), "cKod"), "A1");
  EXPECT_DOUBLE_EQ(num(el(byNumber, 3), "nMnozstvi"), 2);
  EXPECT_EQ(el(byNumber, 3)->get("oVeta").as<Bag>()->get("sklad_id").integer(), 2) << "the first one's warehouse";
}

TEST_F(ListSteps, TheFixedPriceMarker) {
  // When summing, the marker is ignored for the key alone: all three fall into one group of 1 + 1
  // - 1, which keeps the first element's package. When netting, the code is blanked on the
  // element, and the return cancels the second issue, which leaves the first.
  issues({{1, 10, {{"paket", Value("PEVNA_CENA")}}}, {1, 10}, {-1, 10}});
  zak_operace_info sum;
  ASSERT_EQ(sum._get(Value("SE000001"), Value(1)), 1);
  EXPECT_EQ(rtrimmed(str(el(sum, 1), "paket")), "PEVNA_CENA") << "the first one's package";
  EXPECT_DOUBLE_EQ(num(el(sum, 1), "nMnozstvi"), 1);
  zak_operace_info net;
  ASSERT_EQ(net._get(Value("SE000001"), Value(1 | 128)), 1);
  EXPECT_EQ(rtrimmed(str(el(net, 1), "paket")), "") << "emptied on the element";
  EXPECT_EQ(str(el(net, 1), "paket").size(), 60u);
}

TEST_F(ListSteps, PositionsSumByCodeAndTheListOrderFollowsTheSteps) {
  position("SE000001", {{"bpol", Value("A")}, {"bskut", Value(1.0)}, {"bkcnc", Value(db::Money::parse("10").value())}});
  issues({{1}});
  position("SE000001", {{"bpol", Value("A")}, {"bskut", Value(2.0)}, {"bkcnc", Value(db::Money::parse("10").value())}});
  insert(schema::kSkrezer, {{"czak", Value("SE000001")}, {"skusy", Value(1.0)}});
  insert(schema::kSkobjed, {{"czak", Value("SE000001")}, {"skusy", Value(1.0)}});
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001")), 5);
  EXPECT_EQ(kinds(info), (std::vector<std::string>{"P", "P", "S", "R", "O"}));
  ASSERT_EQ(info._get(Value("SE000001"), Value(1 | 2)), 4);
  // Each step puts its kind behind the others, so the list shows the order of the steps: issues
  // first and then positions give R, O, S, P. With the invoice order the issues are moved once
  // more and end up last.
  EXPECT_EQ(kinds(info), (std::vector<std::string>{"R", "O", "S", "P"}));
  // The quantities 1 and 2 add up to 3, and the two prices of 10 to 20.
  EXPECT_DOUBLE_EQ(num(el(info, 4), "nMnozstvi"), 3);
  EXPECT_DOUBLE_EQ(num(el(info, 4), "yCena_po_sleve"), 20);
  EXPECT_EQ(info.oVyscitanePozice->count(), 1u);
  ASSERT_EQ(info._get(Value("SE000001"), Value(1 | 2 | 32)), 4);
  EXPECT_EQ(kinds(info), (std::vector<std::string>{"R", "O", "P", "S"}));
}

TEST_F(ListSteps, TheInvoiceOrderFollowsTheWorkshopSettings) {
  // id, warehouse, group, catalogue number
  struct Part {
    int warehouse, group;
    const char* number;
  } parts[] = {{2, 1, "C"}, {1, 2, "B"}, {1, 1, "D"}, {2, 2, "A"}};
  for (const auto& p : parts)
    issue("SE000001", {{"sklad_id", Value(p.warehouse)}, {"skupina", Value(p.group)}, {"sjkpov", Value(p.number)},
                       {"poloz_id", Value(static_cast<int>(p.number[0]))}});
  struct Case {
    // Warehouse comes before group, and the issue or the catalogue number decides last. For 2, 1,
    // 0 the warehouse 1 gives B and D in the order of issue, then warehouse 2 gives C and A. For
    // 0, 0, 1 group 1 gives C and D, then group 2 gives A and B.
    int ord, byWarehouse, byGroup;
    const char* expected;
  } cases[] = {
      {0, 0, 0, "ABCD"}, {2, 0, 0, "CBDA"}, {2, 1, 0, "BDCA"}, {2, 0, 1, "CDBA"},
      {2, 1, 1, "DBCA"}, {0, 1, 0, "BDAC"}, {0, 0, 1, "CDAB"}, {0, 1, 1, "DBCA"},
  };
  for (const auto& c : cases) {
    // The settings row is changed before the object of the case is made, and a new object each
    // time keeps one case from seeing the switches of another.
    auto& settings = ds().use("servis\\free\\zakazky", "_s", {.select = false});
    settings.replace({{"z_ord_tmat", Value(c.ord)}, {"z_tvydskl", Value(c.byWarehouse)}, {"z_sortskup", Value(c.byGroup)}});
    ds().close("_s");
    zak_operace_info info;
    ASSERT_EQ(info._get(Value("SE000001"), Value(32)), 4);
    std::string order;
    for (std::size_t i = 1; i <= 4; ++i) order += str(el(info, i), "cKod");
    EXPECT_EQ(order, c.expected) << c.ord << c.byWarehouse << c.byGroup;
  }
}

TEST_F(ListSteps, ASummedLineSortsByItsLastIssue) {
  auto& settings = ds().use("servis\\free\\zakazky", "_s", {.select = false});
  settings.replace("z_ord_tmat", Value(2));
  ds().close("_s");
  // X is issued first and third, Y second. The summed X carries the id of the third issue, so it
  // sorts behind Y although it is the older line.
  issue("SE000001", {{"poloz_id", Value(1)}, {"sjkpov", Value("X")}});
  issue("SE000001", {{"poloz_id", Value(2)}, {"sjkpov", Value("Y")}});
  issue("SE000001", {{"poloz_id", Value(1)}, {"sjkpov", Value("X")}});
  zak_operace_info info;
  ASSERT_EQ(info._get(Value("SE000001"), Value(1 | 32)), 2);
  EXPECT_EQ(str(el(info, 1), "cKod"), "Y");
  EXPECT_EQ(str(el(info, 2), "cKod"), "X");
}

// -------------------------------------------------------------- collection

TEST_F(InfoTest, ACollectionReadKeepsTheJobOrdersApart) {
  header("SE000001", {{"djm", Value(db::Money::parse("1").value())}});
  // One job order is in the working tables and one in the archive, and they share a package code,
  // so a mix-up of either would show in the keys.
  header("SE000002", {{"aozak_id", Value(9002)}}, /*archive=*/true);
  position("SE000001", {{"bkcnc", Value(db::Money::parse("100").value())}, {"paket", Value("P")}});
  issue("SE000001", {{"poloz_id", Value(7)}});
  issue("SE000001", {{"poloz_id", Value(7)}});
  position("SE000002", {{"bkcnc", Value(db::Money::parse("50").value())}, {"paket", Value("P")}},
           schema::kAopoziceArchive);
  auto j = job("SE000002", "Archivní");
  text("SE000001", 0, "Text jedna");
  text("SE000002", 0, "Text dvě", 0, schema::kAotextArchive);

  auto entries = Collection::make();
  // Returns the entry it added, because the read writes its outcome into the caller's entries and
  // the checks look at them there.
  auto add = [&](Row fields) {
    auto e = Bag::make();
    for (const auto& [n, v] : fields) e->set(n, v);
    entries->add(Value(e));
    return e;
  };
  auto one = add({{"czak", Value("SE000001")}});
  auto two = add({{"aozak_id", Value(9002)}});
  auto missing = add({{"czak", Value("SE999999")}});
  auto shortKey = add({{"czak", Value("SE00001")}});
  auto nothing = add({});
  auto twice = add({{"czak", Value("SE000001")}});

  zak_operace_info info;
  // The result is the number of job orders filled, not of elements, of which there are 3. The
  // entries that failed do not spoil the result; each has -1 and a message of its own.
  ASSERT_EQ(info._get_collection(Value(entries), Value(1 | 512)), 2) << info.cErrorMessage;
  EXPECT_TRUE(info.lKolekce);
  EXPECT_EQ(info.iZakazekOK, 2);
  EXPECT_EQ(one->get("iResult").integer(), 1);
  EXPECT_EQ(two->get("iResult").integer(), 1);
  EXPECT_EQ(two->get("czak").text(), "SE000002");
  EXPECT_TRUE(two->get("oAozak").as<Bag>());
  EXPECT_EQ(missing->get("iResult").integer(), -1);
  EXPECT_EQ(missing->get("cErrorMessage").text(), "Zakázka s předaným číslem neexistuje");
  EXPECT_EQ(shortKey->get("cErrorMessage").text(), "Nebylo předáno korektní číslo ani ID zakázky");
  // An entry without number and id, and one with a number of the wrong length, get the same
  // message; an unknown number gets the one of a single read.
  EXPECT_EQ(nothing->get("cErrorMessage").text(), "Nebylo předáno korektní číslo ani ID zakázky");
  EXPECT_EQ(twice->get("iResult").integer(), -1) << "a job order named twice is filled once";

  // The positions of both job orders stand before the issue, since summing moved the issues to the
  // end.
  EXPECT_EQ(kinds(info), (std::vector<std::string>{"P", "P", "S"})) << "summed within each job order";
  EXPECT_EQ(str(el(info, 2), "czak"), "SE000002");
  EXPECT_DOUBLE_EQ(num(el(info, 3), "nMnozstvi"), 2);
  EXPECT_EQ(keys(info.oRekapitulace),
            (std::vector<std::string>{"SE000001" + recapKey(1), "ALL" + recapKey(1), "SE000001" + recapKey(999),
                                      "ALL" + recapKey(999), "SE000001" + recapKey(2), "ALL" + recapKey(2),
                                      "SE000001" + recapKey(3), "ALL" + recapKey(3), "SE000002" + recapKey(1),
                                      "SE000002" + recapKey(999), "SE000002" + recapKey(3)}));
  // The entries under ALL add the same kind over all job orders, 100 and 50 here.
  EXPECT_DOUBLE_EQ(num(recap(info, "ALL" + recapKey(1)), "yCena_po_sleve"), 150);
  EXPECT_EQ(str(recap(info, "ALL" + recapKey(1)), "cZak"), "ALL");
  // VAT is worked out for each job order: 21 per cent of 100 + 1. The total under ALL has no final
  // price and stays at 0.
  EXPECT_DOUBLE_EQ(num(recap(info, "SE000001" + recapKey(999)), "yDph1"), 21.21);
  EXPECT_DOUBLE_EQ(num(recap(info, "ALL" + recapKey(999)), "yKoncova_cena"), 0);
  EXPECT_TRUE(info.oPakety->hasKey("SE000001" + joborder::packageKey("P")));
  EXPECT_TRUE(info.oPakety->hasKey("SE000002" + joborder::packageKey("P")));
  EXPECT_EQ(keys(info.oJobs), (std::vector<std::string>{"SE000001" + recapKey(0), "SE000002" + recapKey(0),
                                                         "SE000002" + recapKey(j)}));
  // Each job order's unassigned job holds that job order's elements alone.
  EXPECT_EQ(jobCount(info, "SE000001" + recapKey(0)), 3u) << "both issues, summed in the list";
  EXPECT_EQ(jobCount(info, "SE000002" + recapKey(0)), 1u);
  EXPECT_EQ(jobOf(info, "SE000002" + recapKey(0))->get("oOperace").as<Collection>()->item(1).as<Bag>(), el(info, 2));
  EXPECT_EQ(jobOf(info, "SE000001" + recapKey(0))->get("cTextZakazky").text(), "Text jedna");
  EXPECT_EQ(jobOf(info, "SE000002" + recapKey(0))->get("cTextZakazky").text(), "Text dvě");
  // In a collection the texts are found in the jobs of each job order, and the text on the object
  // itself stays empty.
  EXPECT_EQ(info.cTextZakazky, "");
  EXPECT_EQ(info.cCzak, "SE000002") << "the last job order filled";
}

TEST_F(InfoTest, CollectionReadsWithoutRowCopiesOrOtherKeys) {
  header("SE000001");
  issue("SE000001", {{"poloz_id", Value(7)}});
  issue("SE000001", {{"poloz_id", Value(7)}});
  issue("SE000001", {{"poloz_id", Value(7)}, {"spocet", Value(1.0)}});
  // Makes a new collection for each call, since a read writes into the entries it is given.
  auto entries = [&] {
    auto c = Collection::make();
    auto e = Bag::make();
    e->set("czak", Value("SE000001"));
    c->add(Value(e));
    return c;
  };
  zak_operace_info info;
  EXPECT_EQ(info._get_collection(Value(Collection::make())), 0);
  // The result 1 counts the job order, while its list has three elements.
  EXPECT_EQ(info._get_collection(Value(entries())), 1);
  EXPECT_TRUE(el(info, 1)->get("oVeta").isNull()) << "no copies without bit 9";
  // The key by stock item reads poloz_id from the row copy, so without the copies the read fails
  // as a whole.
  EXPECT_EQ(info._get_collection(Value(entries()), Value(1)), -1) << "summing by stock item needs the copies";
  EXPECT_EQ(info.cErrorMessage.rfind("Došlo ke konfliktu:", 0), 0u);
  zak_operace_info other;
  // Netting, position sums and the invoice order have no effect without bit 0, or in a collection
  // at all, so the three issues stay apart and in place.
  EXPECT_EQ(other._get_collection(Value(entries()), Value(2 | 32 | 128 | 512)), 1);
  EXPECT_EQ(kinds(other), (std::vector<std::string>{"S", "S", "S"})) << "bits 1, 5 and 7 do nothing here";
  EXPECT_EQ(other._get_collection(Value("SE000001")), 0) << "a single key is tested and not filled";
  EXPECT_EQ(other._get_collection(Value("SE00001")), -2);
}

// ----------------------------------------------------------- business case

TEST_F(InfoTest, ABusinessCaseFollowsTheCreditNoteChain) {
  header("SE000001");  // the invoice
  header("DB000001", {{"adbps", Value("SE000001")}});  // credits it
  header("DB000002", {{"adbps", Value("DB000001")}, {"aozak_id", Value(9003)}}, /*archive=*/true);
  // Two units of item 7 are issued under the invoice and returned under the credit note. Netting
  // works across the job orders of the case and removes both, so just item 8 of the invoice is
  // left.
  issue("SE000001", {{"poloz_id", Value(7)}, {"spocet", Value(-2.0)}});
  issue("SE000001", {{"poloz_id", Value(8)}, {"spocet", Value(-1.0)}});
  issue("DB000001", {{"poloz_id", Value(7)}, {"spocet", Value(2.0)}});
  text("SE000001", 0, "Nečte se");

  zak_operace_info info;
  ASSERT_EQ(info._get_business_case(Value("DB000001"), Value(1 | 128)), 1) << info.cErrorMessage;
  EXPECT_TRUE(info.lKolekce);
  EXPECT_EQ(el(info, 1)->get("oVeta").as<Bag>()->get("poloz_id").integer(), 8);
  // The recapitulation keeps the two job orders apart, although the elements were netted across
  // them.
  EXPECT_TRUE(info.oRekapitulace->hasKey("DB000001" + recapKey(2)));
  EXPECT_TRUE(info.oRekapitulace->hasKey("SE000001" + recapKey(2)));
  EXPECT_EQ(info.cTextZakazky, "");
  EXPECT_EQ(jobOf(info, "SE000001" + recapKey(0))->get("cTextZakazky").text(), "") << "no texts are read";

  // Started from the last note by its id, the read goes on to the note that it credits and from
  // there to the invoice. The flags are not given and stay those of the first call.
  ASSERT_EQ(info._get_business_case(Value(9003)), 1) << "the whole chain from the archived note";
  EXPECT_EQ(info.iFlags, 1 | 128) << "the flags stay";
  EXPECT_EQ(str(el(info, 1), "czak"), "SE000001");
}

TEST_F(InfoTest, ABusinessCaseOfOneJobOrderReadsAsGetWithoutTexts) {
  // A header that credits itself would make an endless chain if followed blindly. It counts as a
  // case of one job order, and the keys then have no number in front.
  header("SE000001", {{"adbps", Value("SE000001")}});  // names itself
  position("SE000001");
  text("SE000001", 0, "Text");
  zak_operace_info info;
  ASSERT_EQ(info._get_business_case(Value(" SE000001 "), Value(0)), 1);
  EXPECT_FALSE(info.lKolekce);
  EXPECT_TRUE(info.oRekapitulace->hasKey(recapKey(1)));
  EXPECT_EQ(info.cTextZakazky, "");
  struct Case {
    Value key;
    const char* message;
  } cases[] = {
      {Value("SE00001"), kBadLength},
      {Value(Collection::make()), kBadKey},
      {Value(db::Date::ymd(2026, 1, 1)), kBadKey},
      {Value("SE999999"), "Zakázka s předaným číslem neexistuje"},
      {Value(777777), "Zakázka s předaným AOZAK_ID neexistuje"},
  };
  for (const auto& c : cases) {
    zak_operace_info refused;
    EXPECT_EQ(refused._get_business_case(c.key), -2) << c.key.toString();
    EXPECT_EQ(refused.cErrorMessage, c.message) << c.key.toString();
  }
}

// ---------------------------------------------------------- error writer

TEST_F(InfoTest, TheErrorWriterOfTheClass) {
  zak_operace_info info;
  // Without an error there is nothing to write: the result is empty and the message stays as it
  // was.
  EXPECT_EQ(info.zapis_error(nullptr, nullptr), "");
  ErrorInfo refusal{kRefusal, "User thrown error", "x.y", 1, {}};
  // With a target given, the text goes there and is also returned. The object's own message is
  // written by the calls without one, and just the first of these sets it.
  std::string target;
  auto text = info.zapis_error(nullptr, &refusal, &target);
  EXPECT_EQ(text, target);
  EXPECT_EQ(text.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u);
  EXPECT_EQ(info.cErrorMessage, "") << "a target leaves the message alone";
  ErrorInfo other{12, "Variable 'X' is not found", "x.y", 3, {}};
  info.zapis_error(nullptr, &other);
  EXPECT_NE(info.cErrorMessage.find("Variable 'X' is not found"), std::string::npos);
  auto first = info.cErrorMessage;
  info.zapis_error(nullptr, &refusal);
  EXPECT_EQ(info.cErrorMessage, first) << "the first message stays";
  // Only the error that is no plain refusal reached the log.
  auto log = framework::com_zapis_error::logFile();
  ASSERT_TRUE(log);
  std::ifstream in(*log);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find("Variable 'X' is not found"), std::string::npos);
  EXPECT_EQ(all.find("User thrown error"), std::string::npos);
}

// ------------------------------------------------------------ read-ahead

namespace {

// Everything a read answers, the copies of rows and stock items included.
std::string dump(const Value& v) {
  // Goes down through bags and collections and writes each name, key and value, so two equal dumps
  // mean equal content in equal order. It does not show whether two places hold the same object.
  if (auto b = v.as<Bag>()) {
    std::string s = "{";
    for (const auto& [name, member] : b->members()) s += name + "=" + dump(member) + ";";
    return s + "}";
  }
  if (auto c = v.as<Collection>()) {
    std::string s = "[";
    for (std::size_t i = 1; i <= c->count(); ++i) s += c->key(i) + ":" + dump(c->item(i)) + ",";
    return s + "]";
  }
  // The type stands in front of the value, so an empty text and a null, or a number and an amount
  // that print alike, still differ.
  return std::to_string(static_cast<int>(v.type())) + ":" + v.toString();
}

std::string dump(const zak_operace_info& info, int result) {
  // The result code and the message are part of the dump, so a read that fails has to fail in the
  // same way on both sides.
  return std::to_string(result) + "|" + info.cErrorMessage + "|" + info.cCzak + "|" + info.cCzakR + "|" +
         info.cTypVRodici + "|" + std::to_string(info.iAozak_id) + "|" + std::to_string(info.iTypdphDJM) + "|" +
         info.cTextZakazky + "|" + info.cPopisOpravy + "|" + dump(Value(info.oAozak)) + "|" +
         dump(Value(info.oOperace)) + "|" + dump(Value(info.oRekapitulace)) + "|" + dump(Value(info.oJobs)) + "|" +
         dump(Value(info.oPakety));
}

}  // namespace

class ReadAhead : public InfoTest {
 protected:
  // Job orders of every kind of item; the read-ahead names all but SE000005
  // (the parent of SE000004) and SE000008.
  void SetUp() override {
    InfoTest::SetUp();
    auto money = [](const char* m) { return Value(db::Money::parse(m).value()); };
    insert(schema::kSklad, {{"poloz_id", Value(7)}, {"sklad_id", Value(1)}, {"sjkpov", Value("XC0698151")}});
    insert(schema::kSklad, {{"poloz_id", Value(8)}, {"sklad_id", Value(2)}, {"sjkpov", Value("XC0698152")}});
    insert(schema::kDfinpol, {{"typ_pol", Value(5)}, {"popis", Value("Záloha")}});
    // The job orders cover the paths of a read: a parent with a child, a child whose parent is not
    // named for the read-ahead, an archived one, one with nothing but its header, and one left
    // unnamed altogether.
    auto parent = header("SE000001", {{"czak2", Value("SE000002")}, {"djm", money("35")}});
    header("SE000002", {{"czakr", Value("SE000001")}, {"atypr", Value("2")}});
    header("SE000004", {{"czakr", Value("SE000005")}, {"atypr", Value("1")}});
    header("SE000005");
    header("SE000006", {{"aozak_id", Value(9006)}}, /*archive=*/true);
    header("SE000007");
    header("SE000008");
    auto brzdy = job("SE000001", "Brzdy");
    position("SE000001", {{"bskut", Value(2.0)}, {"bkcnc", money("900")}, {"bscnc", money("1000")},
                          {"ajobs_id", Value(brzdy)}, {"paket", Value("BRZDY")}});
    position("SE000001", {{"bkods", Value(97)}, {"typdph", Value(4)}});
    // Belongs to the child in slot 2 alone: half of 4 units, and of 400.
    position("SE000001", {{"kulcc", Value(0.0)}, {"kulc2", Value(0.5)}, {"bskut", Value(4.0)}, {"bkcn2", money("400")}});
    position("SE000001", {{"bpol", Value("0199")}, {"bkcnc", money("77")}});
    issue("SE000001", {{"poloz_id", Value(7)}, {"spocet", Value(-2.0)}, {"socena", money("150")}, {"socena2", money("90")},
                       {"kulc2", Value(0.5)}});
    issue("SE000001", {{"poloz_id", Value(7)}, {"skod", Value(27)}, {"scena", money("80")}});
    issue("SE000001", {{"poloz_id", Value(9)}, {"socena", money("10")}});
    issue("SE000001", {{"poloz_id", Value(7)}, {"spocet", Value(1.0)}, {"socena", money("150")}});
    insert(schema::kSkrezer, {{"czak", Value("SE000001")}, {"poloz_id", Value(8)}, {"skusy", Value(2.0)},
                              {"socena", money("100")}});
    insert(schema::kSkobjed, {{"czak", Value("SE000001")}, {"poloz_id", Value(8)}, {"skusy", Value(3.0)},
                              {"sprocena", money("10")}});
    insert(schema::kSkobjed, {{"czak", Value("SE000001")}, {"skusy", Value(5.0)}, {"vykryto", Value(5.0)}});
    insert(schema::kZakFinpol, {{"aozak_id", Value(parent)}, {"typ_pol", Value(5)}, {"aktivni", Value(1)},
                                {"zaklad_dph", money("-500")}, {"typdph", Value(1)}});
    text("SE000001", 0, "Pískají brzdy", brzdy);
    text("SE000001", 1, "Vyměněny destičky", 0);
    position("SE000002", {{"bkcnc", money("70")}});
    position("SE000004", {{"bkcnc", money("40")}});
    position("SE000005", {{"kulcc", Value(0.0)}, {"kulc1", Value(1.0)}, {"bkcn1", money("60")}});
    position("SE000006", {{"bkcnc", money("10")}}, schema::kAopoziceArchive);
    issue("SE000006", {{"socena", money("20")}}, schema::kSkartyArchive);
    position("SE000008", {{"bkcnc", money("80")}});
    // A deleted position and issue.
    position("SE000001", {{"bkcnc", money("5000")}});
    issue("SE000002", {{"poloz_id", Value(8)}, {"socena", money("3000")}});
    for (const char* path : {schema::kAopozice, schema::kSkarty}) {
      auto& wa = ds().use(path, "_fixture", {.select = false});
      // The rows appended last are at the bottom of their tables and become the deleted ones.
      // Their large amounts would stand out if they were counted on one side and not on the other.
      wa.goBottom();
      wa.deleteRecord();
      ds().close("_fixture");
    }
  }

  // SE000003 has no header in either table, so reading ahead also has to cope with a number that
  // does not exist.
  const std::vector<std::string> named{"SE000001", "SE000002", "SE000004", "SE000006", "SE000007", "SE000003"};
};

TEST_F(ReadAhead, EachJobOrderReadsAsWithoutIt) {
  // Deleted rows are once visible and once hidden. Both sides run under the same setting, so
  // whatever it means for a read, they must agree.
  for (bool hidden : {false, true}) {
    ds().setDeletedHidden(hidden);
    auto tables = joborder::openInfoTables();
    // Six numbers fit into one part of 400, while parts of 2 make three, so the list below also
    // jumps between parts.
    for (std::size_t part : {400, 2}) {
      for (int flags : {0, 1, 1 | 32, 1 | 128}) {
        // Both objects live through the whole list, so anything carried over from one job order to
        // the next would show as well.
        zak_operace_info plain, ahead;
        ahead.readAhead(named, part);
        // Read once each and then again, out of the order named too.
        for (const char* czak : {"SE000001", "SE000002", "SE000004", "SE000005", "SE000006", "SE000007", "SE000008",
                                 "SE000003", "SE000002", "SE000001", "SE000007", "SE000004"}) {
          SCOPED_TRACE(std::string(czak) + " flags " + std::to_string(flags) + " part " + std::to_string(part) +
                       (hidden ? " deleted hidden" : ""));
          const int a = plain._get(Value(czak), Value(flags));
          const int b = ahead._get(Value(czak), Value(flags));
          EXPECT_EQ(dump(ahead, b), dump(plain, a));
        }
      }
    }
    // The tables stay open for all combinations of one setting and are released before the setting
    // changes.
    tables->release();
  }
  ds().setDeletedHidden(false);
}

// The caller hands over the headers it read itself (a query of the working
// header table, with the read mark taken before it).
TEST_F(ReadAhead, HeadersHandedOverReadAsWithoutThem) {
  auto money = [](const char* m) { return Value(db::Money::parse(m).value()); };
  // Changes an amount that ends up in the recapitulation, so a header that is out of date would
  // show in the dump.
  auto setDjm = [&](const char* czak, const char* djm) {
    auto& headers = ds().area("aozak");
    ASSERT_TRUE(headers.seek(Value(czak), "CZAK"));
    headers.replace("djm", money(djm));
  };
  // Stays 0 until the last case creates the header. It then also decides whether the query gets a
  // parameter, so that case has to remain the last one.
  std::int64_t second = 0;  // a second working header of SE000007
  const struct {
    const char* what;
    // An empty function means that the step is skipped. The three steps place a change before the
    // caller's query, between the query and the reading ahead, or after the latter.
    std::function<void()> before;   // before the caller's read
    std::function<void()> between;  // after it, before the reading ahead
    std::function<void()> after;    // after the reading ahead
    db::Sql select;
    std::size_t part;
  } cases[] = {
      {"as read", {}, {}, {}, "SELECT * FROM aozak", 400},
      {"as read, two at a time", {}, {}, {}, "SELECT * FROM aozak", 2},
      {"a header changed after they were read", {}, [&] { setDjm("SE000001", "36"); }, {}, "SELECT * FROM aozak", 400},
      {"a header changed before its part is read", {}, {}, [&] { setDjm("SE000007", "37"); }, "SELECT * FROM aozak", 2},
      {"a number with two headers, the later one handed over",
       [&] { second = header("SE000007", {{"djm", money("38")}}); }, {},
       {}, "SELECT * FROM aozak WHERE aozak_id = ?1", 400},
  };
  auto tables = joborder::openInfoTables();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) c.before();
    // Taken before the query, so that a change made after it can be told from what the query saw.
    // Taken later, the mark would cover changes that the rows do not contain.
    const auto mark = ds().readMark({schema::kAozak});
    auto& rows = ds().query(c.select, second ? std::vector<Value>{Value(second)} : std::vector<Value>{}, "_given");
    if (c.between) c.between();
    zak_operace_info plain, ahead;
    ahead.readAhead(named, c.part, {&rows, mark});
    if (c.after) c.after();
    for (const char* czak : {"SE000001", "SE000002", "SE000004", "SE000006", "SE000007", "SE000003", "SE000001"}) {
      SCOPED_TRACE(czak);
      // The plain object reads the tables as they are now, so its answer is the measure for the
      // headers that were handed over, also when these have been overtaken.
      const int a = plain._get(Value(czak), Value(1));
      const int b = ahead._get(Value(czak), Value(1));
      EXPECT_EQ(dump(ahead, b), dump(plain, a));
    }
    ds().close("_given");
  }
  tables->release();
}

TEST_F(ReadAhead, TheRowsAreThoseOfTheReadingUntilItIsDropped) {
  auto tables = joborder::openInfoTables();
  auto& positions = ds().area("aopozice");
  // The area stands on record 2 without an order. Reading ahead, and later the read that uses its
  // rows, must leave both as they are.
  positions.go(2);
  zak_operace_info info;
  info.readAhead(named);
  EXPECT_EQ(positions.order(), "") << "the order and record are put back";
  EXPECT_EQ(positions.recno(), 2);
  const int before = info._get(Value("SE000002"));
  ASSERT_GT(before, 0) << info.cErrorMessage;
  EXPECT_EQ(positions.recno(), 2) << "a job order read ahead moves no pointer";
  ASSERT_GT(info._get(Value("SE000008")), 0) << "one not named is walked";
  // Added after the reading ahead. It becomes visible through dropReadAhead, after which the same
  // job order has one element more.
  insert(schema::kAopozice, {{"czak", Value("SE000002")}, {"kulcc", Value(1.0)}, {"bkcnc", Value(db::Money::parse("1").value())}});
  info.dropReadAhead();
  EXPECT_EQ(positions.order(), "") << "dropped, the workspace is put back";
  EXPECT_EQ(info._get(Value("SE000002")), before + 1) << "dropped, it reads the tables as they are";
  tables->release();
}

// The item tables are read straight from the table, or (a work area with a
// relation) by walking its pointer; either way each stands where it stood,
// on its record or at its end, part after part.
TEST_F(ReadAhead, TheCallersWorkAreasStandWhereTheyStood) {
  const struct {
    const char* what;
    bool related;
    bool atEnd;
  } cases[] = {
      {"on a record", false, false},
      {"at the end", false, true},
      {"on a record, walked through a relation", true, false},
      {"at the end, walked through a relation", true, true},
  };
  auto tables = joborder::openInfoTables();
  // The relation set below leads from the number in an item table to this area, which needs the
  // order by number to be found in.
  ds().area("_aozak").setOrder("CZAK");
  std::vector<db::WorkArea*> areas;
  for (const char* a : {"aopozice", "skarty", "sklad"}) areas.push_back(&ds().area(a));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto* wa : areas)
      if (c.related && wa->hasField("czak")) wa->setRelation("czak", "_aozak");
    zak_operace_info plain, ahead;
    // In parts of 2 the numbers SE000001 and SE000007 fall into the first and the last part, so
    // the loop below goes back and forth between them.
    ahead.readAhead(named, 2);
    ASSERT_GE(ahead._get(Value("SE000001")), 0) << "its tables are open from now on";
    // Each of these reads a part and takes all its rows from there.
    for (const char* czak : {"SE000007", "SE000001", "SE000007"}) {
      SCOPED_TRACE(czak);
      std::vector<std::string> orders;
      for (auto* wa : areas) {
        orders.push_back(wa->order());
        if (c.atEnd) {
          wa->goBottom();
          // Skipping past the last record brings the area to its end, where it has no current
          // record. The number is therefore compared just in the other case.
          wa->skip();
        } else {
          wa->go(2);
        }
      }
      const int b = ahead._get(Value(czak), Value(1));
      for (std::size_t i = 0; i < areas.size(); ++i) {
        SCOPED_TRACE(areas[i]->alias());
        EXPECT_EQ(areas[i]->order(), orders[i]);
        EXPECT_EQ(areas[i]->eof(), c.atEnd);
        if (!c.atEnd) {
          EXPECT_EQ(areas[i]->recno(), 2);
        }
      }
      // The plain read comes after the checks of the positions, so that what they see is the work
      // of the other object alone.
      const int a = plain._get(Value(czak), Value(1));
      EXPECT_EQ(dump(ahead, b), dump(plain, a));
    }
    ahead.dropReadAhead();
    // The areas are shared by all cases, so the relations are taken off before the next one.
    for (auto* wa : areas) wa->clearRelations();
  }
  tables->release();
}

// The stock items are read with each part: a table that had none when an
// earlier part was read gives those it holds by the time of a later one.
TEST_F(InfoTest, TheStockItemsOfAPartAreThoseOfItsReading) {
  for (const char* czak : {"SE000011", "SE000012"}) {
    header(czak);
    issue(czak, {{"poloz_id", Value(7)}, {"socena", Value(db::Money::parse("25").value())}});
  }
  auto tables = joborder::openInfoTables();
  zak_operace_info plain, ahead;
  // Parts of one job order each, so the second is read after the stock item has been added below.
  // Both refer to the same stock item 7.
  ahead.readAhead({"SE000011", "SE000012"}, 1);
  ASSERT_EQ(ahead._get(Value("SE000011")), 1) << ahead.cErrorMessage;
  EXPECT_FALSE(el(ahead, 1)->get("oSkladova_karta").isObject()) << "no stock item yet";
  insert(schema::kSklad, {{"poloz_id", Value(7)}, {"sklad_id", Value(1)}, {"sjkpov", Value("QX-7")}});
  const int b = ahead._get(Value("SE000012"));
  ASSERT_EQ(b, 1) << ahead.cErrorMessage;
  ASSERT_TRUE(el(ahead, 1)->get("oSkladova_karta").isObject());
  // The plain read sees the new stock item in its table, and the answer from the later part must
  // equal it in full.
  EXPECT_EQ(dump(ahead, b), dump(plain, plain._get(Value("SE000012"))));
  tables->release();
}

TEST_F(ReadAhead, PendingRowsOfTheCallerAreReadThroughItsWorkArea) {
  auto tables = joborder::openInfoTables();
  auto& positions = ds().area("aopozice");
  // With buffering on, the change below stays pending in the caller's area and is not in the table
  // yet. Reading the table directly would miss the 44 and give the stored 40.
  positions.setBuffering(db::buffering::kTableOptimistic);
  ASSERT_TRUE(positions.seek(Value("SE000004"), "CZAK"));
  positions.replace("bkcnc", Value(db::Money::parse("44").value()));
  zak_operace_info info;
  info.readAhead(named);
  ASSERT_EQ(info._get(Value("SE000004")), 2) << info.cErrorMessage;
  EXPECT_DOUBLE_EQ(num(el(info, 1), "yCena_po_sleve"), 44) << "its own position, before its parent's share";
  // The pending change is thrown away before buffering is switched off, so it does not reach the
  // table.
  positions.tableRevert(db::Rows::All);
  positions.setBuffering(db::buffering::kNone);
  tables->release();
}

TEST_F(ReadAhead, EachTableHandsItsRowsToTheFirstReadAndALaterReadReadsTheTable) {
  auto money = [](const char* m) { return Value(db::Money::parse(m).value()); };
  const struct {
    const char* table;
    // Each function adds a row that changes the answer. Most find the job order by its number, the
    // financial items by the header id, so both are passed.
    std::function<void(const std::string& czak, std::int64_t id)> add;
  } cases[] = {
      {"positions", [&](const std::string& czak, std::int64_t) { position(czak, {{"bkcnc", money("31")}}); }},
      {"issues", [&](const std::string& czak, std::int64_t) { issue(czak, {{"socena", money("32")}}); }},
      {"reservations",
       [&](const std::string& czak, std::int64_t) {
         insert(schema::kSkrezer, {{"czak", Value(czak)}, {"skusy", Value(1.0)}, {"socena", money("33")}});
       }},
      {"supplier orders",
       [&](const std::string& czak, std::int64_t) {
         insert(schema::kSkobjed, {{"czak", Value(czak)}, {"skusy", Value(1.0)}, {"sprocena", money("34")}});
       }},
      {"texts", [&](const std::string& czak, std::int64_t) { text(czak, 0, "Doplněno později"); }},
      {"jobs", [&](const std::string& czak, std::int64_t) { job(czak, "Pozdější"); }},
      {"financial items",
       [&](const std::string&, std::int64_t id) {
         insert(schema::kZakFinpol, {{"aozak_id", Value(id)}, {"typ_pol", Value(5)}, {"aktivni", Value(1)},
                                     {"zaklad_dph", money("-35")}, {"typdph", Value(1)}});
       }},
  };
  auto tables = joborder::openInfoTables();
  for (const auto& c : cases) {
    // A job order with rows in every table, and one with none but its header.
    for (const char* czak : {"SE000001", "SE000007"}) {
      SCOPED_TRACE(std::string(c.table) + " of " + czak);
      zak_operace_info plain, ahead;
      const int a = plain._get(Value(czak));
      // Taken anew in each round, because the rows added in earlier rounds stay in the tables.
      const std::string before = dump(plain, a);
      ahead.readAhead(named);
      c.add(czak, plain.iAozak_id);
      const int b = ahead._get(Value(czak));
      EXPECT_EQ(dump(ahead, b), before) << "the first read takes the rows of the reading";
      const int later = ahead._get(Value(czak));
      const std::string after = dump(plain, plain._get(Value(czak)));
      // Guards the test itself: if the added row made no difference, the two comparisons around it
      // would prove nothing.
      EXPECT_NE(after, before) << "the row added shows";
      EXPECT_EQ(dump(ahead, later), after) << "a later read reads the table";
    }
  }
  tables->release();
}

TEST_F(ReadAhead, TheJobRecordsAreThoseOfTheReadingForTheFirstRead) {
  auto tables = joborder::openInfoTables();
  zak_operace_info info;
  info.readAhead(named);
  auto& jobs = ds().area("zak_jobs");
  // The pointer is put on a known record, and the job is then added through another alias, so a
  // different record number afterwards can only come from the read.
  jobs.goTop();
  const auto recno = jobs.recno();
  const auto later = job("SE000001", "Olej");
  ASSERT_GE(info._get(Value("SE000001")), 0) << info.cErrorMessage;
  EXPECT_FALSE(info.oJobs->hasKey(recapKey(later))) << "the first read takes the records read ahead";
  EXPECT_EQ(jobs.recno(), recno) << "and moves no pointer";
  ASSERT_GE(info._get(Value("SE000001")), 0) << info.cErrorMessage;
  EXPECT_TRUE(info.oJobs->hasKey(recapKey(later))) << "a later read reads the table";
  tables->release();
}

TEST_F(JobsByHeading, TheJobRecordsKeepTheirRecordOrderWhenReadAhead) {
  header("SE000001");
  // Created in the opposite order to the headings. Ordered by the tag, Brzdy would come first; the
  // expected list has Olej first, as the records stand, with and without reading ahead.
  const auto olej = job("SE000001", "Olej");
  const auto brzdy = job("SE000001", "Brzdy");  // first in the order of the tag
  auto tables = joborder::openInfoTables();
  zak_operace_info plain, ahead;
  ahead.readAhead({"SE000001"});
  ASSERT_GE(plain._get(Value("SE000001")), 0) << plain.cErrorMessage;
  ASSERT_GE(ahead._get(Value("SE000001")), 0) << ahead.cErrorMessage;
  const std::vector<std::string> order{recapKey(0), recapKey(olej), recapKey(brzdy)};
  EXPECT_EQ(keys(plain.oJobs), order);
  EXPECT_EQ(keys(ahead.oJobs), order);
  tables->release();
}
