// Tables kept as dBASE files, through the engine as the business code uses
// them: creation from the exchange layouts, the bytes of the files, seeks and
// orders on every kind of key, changes, transactions and several writers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <functional>
#include <set>

#include "host/db/dbf/dbf_test_fixture.h"
#include "host/db/text.h"
#include "host/platform/winpath.h"

using namespace host::db;
using namespace host::db::dbf;
using namespace host::db::dbf::testing;
namespace schema = host::schema;
namespace platform = host::platform;

namespace {

class DbfStoreTest : public DbfFixture {
 protected:
  static void appendZak(WorkArea& wa, const std::string& czak, double id, Date received = Date::ymd(2026, 3, 10)) {
    auto b = wa.blankBag();
    b->set("cislo_zak", czak).set("zakazka_id", id).set("vstup_dat", received).set("prist_dat", received);
    wa.append(*b);
  }
  // What a reader of its own sees in the file: record count and the job-order numbers.
  std::vector<std::string> storedNumbers() {
    RawTable t = readTable(dbfOf("TPRO_ZAK"));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < t.records.size(); ++i) out.push_back(trimRight(t.cell(i, "CISLO_ZAK")));
    return out;
  }
};

std::string fieldText(const Field& f) {
  return f.name + " " + static_cast<char>(f.type) + " " + std::to_string(f.width) + " " + std::to_string(f.decimals);
}

}  // namespace

TEST_F(DbfStoreTest, ExchangeTablesAreMadeInAnEmptyFolderWithTheirLayoutAndTags) {
  for (const auto& t : schema::timeAttendanceTables()) createTable(*engine, t.path, t.layout);
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder())) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"TPRO_MEC.CDX", "TPRO_MEC.DBF", "TPRO_NH.CDX", "TPRO_NH.DBF", "TPRO_POZ.CDX",
                                          "TPRO_POZ.DBF", "TPRO_TR.CDX", "TPRO_TR.DBF", "TPRO_ZAK.CDX", "TPRO_ZAK.DBF"}));
  for (const auto& t : schema::timeAttendanceTables()) {
    SCOPED_TRACE(t.path);
    // Opened by its path, in any case and with or without the extension.
    auto& wa = ds().use(upperName(t.path), "t");
    ASSERT_EQ(wa.layout().size(), t.layout.size());
    for (std::size_t i = 0; i < t.layout.size(); ++i) EXPECT_EQ(fieldText(wa.layout()[i]), fieldText(t.layout[i]));
    ASSERT_EQ(wa.tags().size(), t.layout.tags().size());
    for (std::size_t i = 0; i < t.layout.tags().size(); ++i) {
      EXPECT_EQ(lowerName(wa.tags()[i]), t.layout.tags()[i].name);
      EXPECT_EQ(wa.layout().tags()[i].expr, t.layout.tags()[i].expr);
    }
    EXPECT_EQ(wa.recCount(), 0);
    ds().close("t");
    std::string stem = platform::fileStem(t.path);
    RawTable raw = readTable(dbfOf(stem));
    EXPECT_EQ(raw.version, 0x03);
    EXPECT_EQ(raw.flags, 0x01);  // a structural index exists
    EXPECT_EQ(raw.codePage, 0xC8);
    EXPECT_EQ(raw.year * 10000 + raw.month * 100 + raw.day, 20260310);
    EXPECT_EQ(raw.endMark, 0x1A);
    for (const auto& tag : check(stem)) {
      EXPECT_EQ(tag.levels, 1);
      EXPECT_TRUE(tag.entries.empty());
    }
  }
  EXPECT_EQ(errorOf([&] { createTable(*engine, schema::kTproZak, layoutOf(schema::kTproZak)); }), err::kFileInUse);
}

TEST_F(DbfStoreTest, AFileIsOneTableByEveryPathThatNamesItAndCanBeUsedExclusively) {
  platform::DriveMap drives;
  drives.set('X', root);
  platform::setProcessDrives(drives);
  createTable(*engine, "X:\\Servis\\Free\\TimePro\\TPRO_ZAK.DBF", layoutOf(schema::kTproZak));
  EXPECT_TRUE(std::filesystem::exists(dbfOf("TPRO_ZAK")));
  auto& byDrive = ds().use("x:\\servis\\free\\timepro\\tpro_zak", "bydrive", {.exclusive = true});
  appendZak(byDrive, "SE000001", 472000001);
  int otherId = engine->createSession();
  auto& other = engine->session(otherId);
  EXPECT_EQ(errorOf([&] { other.use(schema::kTproZak); }), err::kFileInUse);
  ds().close("bydrive");
  auto& shared = other.use(schema::kTproZak);
  EXPECT_EQ(shared["cislo_zak"].text(), "SE000001          ");
  EXPECT_EQ(errorOf([&] { ds().use(schema::kTproZak, "again", {.exclusive = true}); }), err::kFileInUse);
  EXPECT_EQ(errorOf([&] { ds().use("Servis\\Free\\TimePro\\TPRO_XX"); }), err::kFileNotFound);
  engine->releaseSession(otherId);
  platform::setProcessDrives({});
  // A folder outside the data root, by its local path.
  auto outside = root.string() + "_outside";
  std::filesystem::create_directories(outside);
  createTable(*engine, outside + "/TPRO_MEC.DBF", layoutOf(schema::kTproMec));
  auto& mec = ds().use(outside + "\\tpro_mec.dbf");
  mec.appendBlank();
  mec.replace("zak_os_cis", 953);
  EXPECT_EQ(readTable(outside + "/TPRO_MEC.DBF").cell(0, "ZAK_OS_CIS"), "   953");
  ds().close("tpro_mec");
  std::filesystem::remove_all(outside);
}

TEST_F(DbfStoreTest, LayoutsThatTheFilesCannotHoldAreRefusedAndLeaveNoFile) {
  struct Case {
    const char* what;
    Layout layout;
    int error;
  };
  const Case cases[] = {
      {"memo field", Layout().C("a", 2).M("poznamka"), err::kSyntax},
      {"logical field", Layout().L("hotovo"), err::kSyntax},
      {"integer field", Layout().I("id"), err::kSyntax},
      {"date-time field", Layout().T("kdy"), err::kSyntax},
      {"name of 11 characters", Layout().C("zakazka_id1", 5), err::kSyntax},
      {"text wider than 254", Layout().C("text", 255), err::kSyntax},
      {"number wider than 20", Layout().N("castka", 21, 2), err::kSyntax},
      {"decimals without room", Layout().N("castka", 4, 3), err::kSyntax},
      {"null values", Layout().C("a", 2).null(), err::kSyntax},
      {"a default", Layout().C("a", 2).defaultValue("x"), err::kSyntax},
      {"tag over a key of changing width", Layout().C("a", 5).tag("a", "TRIM(a)"), err::kSyntax},
      {"tag key longer than 240", Layout().C("a", 200).C("b", 50).tag("ab", "a+b"), err::kSyntax},
      {"tag name of 11 characters", Layout().C("a", 5).tag("zakazka_id1", "a"), err::kSyntax},
      {"logical tag key", Layout().C("a", 5).tag("t", "a = 'x'"), err::kSyntax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorOf([&] { createTable(*engine, "Servis\\Free\\TimePro\\BAD", c.layout); }), c.error);
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
  }
  EXPECT_EQ(errorOf([&] { createTable(*engine, "Servis\\Free\\Jinde\\TPRO_ZAK", layoutOf(schema::kTproZak)); }),
            err::kFileNotFound);
  EXPECT_EQ(errorOf([&] { createTable(*engine, "Servis\\Free\\TimePro\\TPRO_ZAK.TXT", layoutOf(schema::kTproZak)); }),
            err::kFunctionArgument);
  // A table of that name in the data root's database would hide the file.
  engine->ensureTable("servis\\free\\timepro\\tpro_zak", Layout().C("a", 1));
  EXPECT_EQ(errorOf([&] { create(schema::kTproZak); }), err::kFileInUse);
  EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

TEST_F(DbfStoreTest, RowsAreStoredInTheFileLayoutAndReadBackByAnotherEngine) {
  create(schema::kTproZak);
  create(schema::kTproPoz);
  create(schema::kTproNh);
  {
    auto& zak = ds().use(schema::kTproZak);
    auto b = zak.blankBag();
    b->set("cislo_zak", "SE123456").set("zakazka_id", 472123456).set("typ_zak", 2).set("vyrobce", "C");
    b->set("vstup_dat", Date::ymd(2026, 3, 9)).set("prist_cas", "0830").set("spz", "1AB 2345");
    zak.append(*b);
    auto& poz = ds().use(schema::kTproPoz);
    auto p = poz.blankBag();
    p->set("pozice_id", 2147483647).set("akce", "I").set("popis", "Výměna oleje, kontrola brzd – přední náprava ✓");
    poz.append(*p);
    auto& nh = ds().use(schema::kTproNh);
    auto n = nh.blankBag();
    n->set("nhod", -1.5).set("castka", 123456.785).set("datum", Date::ymd(1999, 12, 31));
    nh.append(*n);
    // Queries of the session go on while such tables are open (they do not see them).
    EXPECT_EQ(ds().queryValue("SELECT 41 + 1").integer(), 42);
    EXPECT_EQ(errorOf([&] { ds().queryValue("SELECT COUNT(*) FROM tpro_zak"); }), err::kAliasNotFound);
  }
  RawTable zak = readTable(dbfOf("TPRO_ZAK"));
  ASSERT_EQ(zak.count, 1u);
  EXPECT_EQ(zak.records[0], std::string(" ") + "SE123456          " + "472123456" + " 2" + "C" + "20260309" +
                                "        " + "0830" + "        " + "    " + "1AB 2345   " + " " + "        ");
  EXPECT_EQ(zak.endMark, 0x1A);
  RawTable poz = readTable(dbfOf("TPRO_POZ"));
  // Texts in Windows-1250; a character the code page lacks becomes '?'.
  std::string popis = "V\xFDm\xECna oleje, kontrola brzd \x96 p\xF8" "edn\xED n\xE1prava ?";
  popis.resize(60, ' ');
  EXPECT_EQ(poz.cell(0, "POPIS"), popis);
  EXPECT_EQ(poz.cell(0, "POZICE_ID"), " 2147483647");
  RawTable nh = readTable(dbfOf("TPRO_NH"));
  EXPECT_EQ(nh.cell(0, "NHOD"), "    -1.50");
  EXPECT_EQ(nh.cell(0, "CASTKA"), "123456.79");
  EXPECT_EQ(nh.cell(0, "DATUM"), "19991231");

  Engine other(root, options());
  auto& again = other.session().use("servis/free/timepro/tpro_poz");
  EXPECT_EQ(trimRight(again["popis"].text()), "Výměna oleje, kontrola brzd – přední náprava ?");
  EXPECT_DOUBLE_EQ(again["pozice_id"].number(), 2147483647);
  auto& z = other.session().use(schema::kTproZak);
  EXPECT_EQ(z["cislo_zak"].text(), "SE123456          ");
  EXPECT_DOUBLE_EQ(z["typ_zak"].number(), 2);
  EXPECT_EQ(z["vstup_dat"].date(), Date::ymd(2026, 3, 9));
  EXPECT_TRUE(z["dok_dat"].date().isEmpty());
  EXPECT_EQ(z["stav"].text(), " ");
}

TEST_F(DbfStoreTest, SeeksAndOrdersOnTextNumberAndDateKeys) {
  createTable(*engine, "Servis\\Free\\TimePro\\KEYS.DBF", Layout()
                                                         .C("cislo_zak", 8)
                                                         .N("castka", 9, 2)
                                                         .D("datum")
                                                         .tag("cislo_zak", "cislo_zak")
                                                         .tag("castka", "castka")
                                                         .tag("datum", "datum")
                                                         .tag("kombi", "cislo_zak+DTOS(datum)"));
  auto& wa = ds().use("servis\\free\\timepro\\keys");
  struct Row {
    const char* czak;
    double castka;
    Date datum;
  };
  const Row rows[] = {{"SE000200", 15.5, Date::ymd(2026, 3, 1)}, {"AB000001", -120.25, Date()},
                      {"SE000100", 0, Date::ymd(1999, 12, 31)},  {"SE000100", 99999.99, Date::ymd(2026, 1, 1)},
                      {"ZZ999999", -0.01, Date::ymd(2026, 3, 1)}};
  for (const auto& r : rows) {
    auto b = wa.blankBag();
    b->set("cislo_zak", r.czak).set("castka", r.castka).set("datum", r.datum);
    wa.append(*b);
  }
  struct Seek {
    const char* tag;
    Value key;
    std::int64_t recno;  // 0: not found
  };
  const Seek seeks[] = {
      {"cislo_zak", "SE000100", 3},     {"cislo_zak", "SE0002", 1},     {"cislo_zak", "SE0003", 0},
      {"cislo_zak", "ZZ", 5},           {"castka", -120.25, 2},         {"castka", 0, 3},
      {"castka", -0.01, 5},             {"castka", 15.49, 0},           {"datum", Date::ymd(2026, 3, 1), 1},
      {"datum", Date(), 2},             {"datum", Date::ymd(2026, 3, 2), 0}, {"kombi", "SE00010020260101", 4},
  };
  for (const auto& s : seeks) {
    SCOPED_TRACE(std::string(s.tag) + " " + s.key.toString());
    wa.setOrder(s.tag);
    EXPECT_EQ(wa.seek(s.key), s.recno != 0);
    if (s.recno) {
      EXPECT_EQ(wa.recno(), s.recno);
    }
  }
  struct Order {
    const char* tag;
    std::vector<std::int64_t> recnos;
  };
  const Order orders[] = {{"cislo_zak", {2, 3, 4, 1, 5}}, {"castka", {2, 5, 3, 1, 4}}, {"datum", {2, 3, 4, 1, 5}},
                          {"", {1, 2, 3, 4, 5}}};
  for (const auto& o : orders) {
    SCOPED_TRACE(o.tag);
    wa.setOrder(o.tag);
    std::vector<std::int64_t> forward, backward;
    for (wa.goTop(); !wa.eof(); wa.skip()) forward.push_back(wa.recno());
    for (wa.goBottom(); !wa.bof(); wa.skip(-1)) backward.insert(backward.begin(), wa.recno());
    EXPECT_EQ(forward, o.recnos);
    EXPECT_EQ(backward, o.recnos);
  }
  check("KEYS");
}

TEST_F(DbfStoreTest, ReplaceDeleteAndRecallKeepTheIndexWithTheTable) {
  create(schema::kTproZak);
  auto& zak = ds().use(schema::kTproZak);
  appendZak(zak, "SE000001", 472000001);
  appendZak(zak, "SE000002", 472000002);
  appendZak(zak, "SE000003", 472000003);
  zak.setOrder("cislo_zak");
  ASSERT_TRUE(zak.seek("SE000002"));
  zak.replace({{"cislo_zak", "AA000002"}, {"zakazka_id", 2}});  // both keys move
  check("TPRO_ZAK");
  EXPECT_FALSE(zak.seek("SE000002"));
  ASSERT_TRUE(zak.seek("AA000002"));
  EXPECT_EQ(zak.recno(), 2);
  zak.setOrder("zakazka_id");
  zak.goTop();
  EXPECT_EQ(zak.recno(), 2);
  zak.replace("stav", "U");  // a field that no tag holds
  EXPECT_EQ(readTable(dbfOf("TPRO_ZAK")).cell(1, "STAV"), "U");

  ASSERT_TRUE(zak.seek(472000001));
  zak.deleteRecord();
  EXPECT_EQ(readTable(dbfOf("TPRO_ZAK")).records[0][0], '*');
  check("TPRO_ZAK");  // a deleted row keeps its keys
  ds().setDeletedHidden(true);
  EXPECT_FALSE(zak.seek(472000001));
  ds().setDeletedHidden(false);
  ASSERT_TRUE(zak.seek(472000001));
  EXPECT_TRUE(zak.deleted());
  zak.recall();
  EXPECT_EQ(readTable(dbfOf("TPRO_ZAK")).records[0][0], ' ');
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"SE000001", "AA000002", "SE000003"}));
}

TEST_F(DbfStoreTest, TransactionWritesReachTheFilesOnlyWhenTheOutermostOneCommits) {
  create(schema::kTproZak);
  auto& zak = ds().use(schema::kTproZak);
  zak.setBuffering(buffering::kTableOptimistic);
  int readerId = engine->createSession();
  auto& reader = engine->session(readerId).use(schema::kTproZak);

  // Committed: nothing in the file and nothing for another session until the end.
  ds().begin();
  appendZak(zak, "SE000001", 472000001);
  ASSERT_TRUE(zak.tableUpdate());
  zak.setOrder("cislo_zak");
  EXPECT_TRUE(zak.seek("SE000001"));  // this session sees its own row
  EXPECT_TRUE(storedNumbers().empty());
  reader.goTop();
  EXPECT_TRUE(reader.eof());
  ds().end();
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"SE000001"}));
  reader.goTop();
  EXPECT_EQ(reader["cislo_zak"].text(), "SE000001          ");
  check("TPRO_ZAK");

  // Rolled back: the file stays as it was and the row is pending again.
  ds().begin();
  appendZak(zak, "SE000002", 472000002);
  ASSERT_TRUE(zak.tableUpdate());
  ds().rollback();
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"SE000001"}));
  EXPECT_EQ(zak.tableRevert(Rows::All), 1);

  // Nested: the inner rollback takes back its own rows only; a key changed
  // inside moves at the outer commit.
  ds().begin();
  appendZak(zak, "SE000003", 472000003);
  ASSERT_TRUE(zak.tableUpdate());
  ds().begin();
  appendZak(zak, "SE000004", 472000004);
  ASSERT_TRUE(zak.seek("SE000001"));
  zak.replace("cislo_zak", "AA000001");
  ASSERT_TRUE(zak.tableUpdate());
  ds().rollback();
  zak.tableRevert(Rows::All);
  ds().begin();
  ASSERT_TRUE(zak.seek("SE000001"));
  zak.replace("cislo_zak", "AB000001");
  ASSERT_TRUE(zak.tableUpdate());
  ds().end();
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"SE000001"}));
  ds().end();
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"AB000001", "SE000003"}));
  check("TPRO_ZAK");

  // Unbuffered writes inside a transaction, and a table opened inside it.
  zak.setBuffering(buffering::kNone);
  ds().begin();
  zak.goTop();
  zak.replace("stav", "U");
  auto& late = ds().use(schema::kTproZak, "late");
  appendZak(late, "SE000005", 472000005);
  ds().rollback();
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"AB000001", "SE000003"}));
  EXPECT_EQ(readTable(dbfOf("TPRO_ZAK")).cell(0, "STAV"), " ");
  ds().close("late");
  ds().begin();
  auto& late2 = ds().use(schema::kTproZak, "late");
  appendZak(late2, "SE000006", 472000006);
  ds().close("late");  // the write outlives its work area until the transaction ends
  ds().end();
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"AB000001", "SE000003", "SE000006"}));
  check("TPRO_ZAK");
  engine->releaseSession(readerId);
}

TEST_F(DbfStoreTest, InsideATransactionTheSessionSeesItsOwnRowsInEveryOrder) {
  create(schema::kTproZak);
  auto& zak = ds().use(schema::kTproZak);
  for (const char* c : {"SE000002", "SE000004", "SE000006"}) appendZak(zak, c, 1);
  int otherId = engine->createSession();
  auto& theirs = engine->session(otherId).use(schema::kTproZak);
  theirs.setOrder("cislo_zak");
  auto order = [](WorkArea& wa) {
    std::vector<std::int64_t> forward, backward;
    for (wa.goTop(); !wa.eof(); wa.skip()) forward.push_back(wa.recno());
    for (wa.goBottom(); !wa.bof(); wa.skip(-1)) backward.insert(backward.begin(), wa.recno());
    EXPECT_EQ(forward, backward);
    return forward;
  };
  ds().begin();
  appendZak(zak, "SE000005", 1);
  appendZak(zak, "SE000001", 1);
  zak.go(2);
  zak.replace("cislo_zak", "SE000007");  // a stored row's key moves
  zak.go(1);
  zak.deleteRecord();
  zak.setOrder("cislo_zak");
  EXPECT_EQ(order(zak), (std::vector<std::int64_t>{5, 1, 4, 3, 2}));
  ds().setDeletedHidden(true);
  EXPECT_EQ(order(zak), (std::vector<std::int64_t>{5, 4, 3, 2}));
  ds().setDeletedHidden(false);
  EXPECT_FALSE(zak.seek("SE000004"));
  EXPECT_TRUE(zak.seek("SE000007"));
  EXPECT_EQ(zak.recno(), 2);
  EXPECT_EQ(order(theirs), (std::vector<std::int64_t>{1, 2, 3}));
  ds().rollback();
  EXPECT_EQ(order(zak), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_FALSE(zak.deleted());
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"SE000002", "SE000004", "SE000006"}));
  check("TPRO_ZAK");
  engine->releaseSession(otherId);
}

TEST_F(DbfStoreTest, WritersOfTwoSessionsTakeTurns) {
  create(schema::kTproZak);
  auto& mine = ds().use(schema::kTproZak);
  int otherId = engine->createSession();
  auto& theirs = engine->session(otherId).use(schema::kTproZak);
  ds().begin();
  appendZak(mine, "SE000001", 472000001);
  // The other session waits the busy time for the writer, then gives up; its reads go on.
  EXPECT_EQ(errorOf([&] { appendZak(theirs, "SE000002", 472000002); }), err::kFileInUse);
  theirs.goTop();
  EXPECT_TRUE(theirs.eof());
  ds().end();
  appendZak(theirs, "SE000002", 472000002);
  EXPECT_EQ(storedNumbers(), (std::vector<std::string>{"SE000001", "SE000002"}));
  check("TPRO_ZAK");
  engine->releaseSession(otherId);
}

TEST_F(DbfStoreTest, BufferedChangesConflictOnlyWithRealChangesOfAnotherSession) {
  create(schema::kTproZak);
  appendZak(ds().use(schema::kTproZak), "SE000001", 472000001);
  auto& mine = ds().use(schema::kTproZak, "mine");
  mine.setBuffering(buffering::kRowOptimistic);
  int otherId = engine->createSession();
  auto& theirs = engine->session(otherId).use(schema::kTproZak);
  mine.goTop();
  mine.replace("stav", "U");
  theirs.goTop();
  theirs.replace("stav", " ");  // written onto itself: no change
  EXPECT_TRUE(mine.tableUpdate());
  mine.replace("spz", "2CD 0001");
  theirs.goTop();
  theirs.replace("spz", "9ZZ 9999");
  EXPECT_FALSE(mine.tableUpdate());
  ASSERT_TRUE(mine.updateError());
  EXPECT_EQ(mine.updateError()->number(), err::kUpdateConflict);
  EXPECT_TRUE(mine.tableUpdate(Rows::All, true));  // forced
  EXPECT_EQ(readTable(dbfOf("TPRO_ZAK")).cell(0, "SPZ"), "2CD 0001   ");
  engine->releaseSession(otherId);
}

TEST_F(DbfStoreTest, TwoProcessesAppendingAtOnceLoseNothing) {
  create(schema::kTproZak);
  constexpr int kRows = 150;
  auto writer = [&](char letter) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    int rc = 0;
    try {
      EngineOptions o;
      o.busyTimeoutMs = 20000;
      Engine own(root, o);
      auto& zak = own.session().use(schema::kTproZak);
      for (int i = 0; i < kRows; ++i) {
        char czak[16];
        std::snprintf(czak, sizeof czak, "%c%c%06d", letter, letter, i);
        appendZak(zak, czak, i);
        if (i % 10 == 0) {  // and now and then a key change
          zak.replace("zakazka_id", 1000 + i);
        }
      }
    } catch (...) {
      rc = 1;
    }
    ::_exit(rc);
  };
  pid_t a = writer('A'), b = writer('B');
  for (pid_t p : {a, b}) {
    int status = 0;
    ::waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto numbers = storedNumbers();
  EXPECT_EQ(numbers.size(), 2u * kRows);
  EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), 2u * kRows);
  auto tags = check("TPRO_ZAK");
  EXPECT_GE(tags[0].levels, 2);
}
