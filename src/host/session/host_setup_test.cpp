#include "host/session/host_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/schema/schema.h"
#include "host/schema/session_tables.h"
#include "host/session/app_object.h"
#include "host/session/vorncommu.h"
#include "host/testing/temp_root.h"
#include "host/testing/test_host.h"

using namespace host;
using db::Date;
using db::DateTime;
using db::Value;

namespace {

class HostSetupTest : public ::testing::Test {
 protected:
  void writeIni(const std::string& text) { host::testing::writeFile(root / Settings::kFileName, text); }

  // Rows put into the data root before the host is made.
  void prepare(const std::function<void(db::Engine&)>& fill) {
    db::Engine e(root);
    for (const auto& t : schema::sessionTables()) e.ensureTable(t.path, t.layout);
    fill(e);
  }

  static void insert(db::Engine& e, std::string_view path, host::testing::Row fields) {
    host::testing::insertRow(e.session(), path, fields);
  }

  host::testing::TempRoot root{"hostsetup"};
};

}  // namespace

TEST_F(HostSetupTest, SettingsFileSyntax) {
  auto s = Settings::parse(
      "\xEF\xBB\xBF# comment\r\n"
      "  Edition = 2  \r\n"
      "; another comment\n"
      "\n"
      "firm.name = Autoservis Novák = a syn\n"
      "brands = 20, 63\n"
      "EDITION = 1\n"
      "empty =\n");
  EXPECT_EQ(s.integer("edition", 0), 1);  // a later line wins; keys in any case
  EXPECT_EQ(s.text("firm.name"), "Autoservis Novák = a syn");
  EXPECT_EQ(s.integers("brands"), (std::vector<int>{20, 63}));
  EXPECT_TRUE(s.has("empty"));
  EXPECT_EQ(s.text("empty", "x"), "");
  EXPECT_EQ(s.text("missing", "x"), "x");

  try {
    Settings::parse("a = 1\nno equals sign here\n");
    FAIL() << "a bad line was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
  EXPECT_THROW(Settings::parse("= 5").text("x"), std::runtime_error);
  EXPECT_THROW(Settings::parse("edition = two").integer("edition", 1), std::runtime_error);
  EXPECT_THROW(Settings::parse("brands = 20,x").integers("brands"), std::runtime_error);

  struct Case {
    const char* text;
    bool value;
  } logicals[] = {{"1", true}, {"ON", true}, {"yes", true}, {"ano", true}, {"0", false}, {"off", false}, {"Ne", false}};
  for (const auto& c : logicals) EXPECT_EQ(Settings::parse(std::string("x = ") + c.text).logical("x", !c.value), c.value);
  EXPECT_THROW(Settings::parse("x = maybe").logical("x", false), std::runtime_error);
}

TEST_F(HostSetupTest, EveryLineEndReadsAlike) {
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    writeIni(std::string("# demo") + end + "edition = 2" + end + end + "user.login = novak" + end +
             "server.offset = -86400");
    Host h = makeHost(root);
    EXPECT_EQ(h.goVC->iNarodSpec(), 2);
    EXPECT_EQ(h.goVC->uzi_uzjm(), "novak");
    EXPECT_EQ(h.goApp->iServerMachineSeconds(), -86400);
  }
}

TEST_F(HostSetupTest, ASettingsFileThatIsNoRegularFileIsRefusedWithoutHanging) {
  const auto ini = root / Settings::kFileName;
  ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);  // opening it for reading would wait for a writer
  try {
    Settings::read(ini);
    FAIL() << "a FIFO was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
  }
  std::filesystem::remove(ini);
  writeIni(std::string(300 * 1024, '#'));
  EXPECT_THROW(Settings::read(ini), std::runtime_error);
}

TEST_F(HostSetupTest, ADataRootWithoutSettingsGetsTheDefaults) {
  Host h = makeHost(root);
  ASSERT_TRUE(h.engine && h.goVC && h.goApp && h.goap);
  EXPECT_FALSE(h.goLn || h.goEr || h.ui || h.classes);
  auto d = defaultFolders(root);
  auto& vc = *h.goVC;
  EXPECT_EQ(vc.cfn_dataroot(), d.dataRoot.string());
  EXPECT_EQ(vc.cfn_systemroot(), (d.dataRoot / "system").string());
  EXPECT_EQ(vc.cfl_apptemp(), (d.dataRoot / "temp" / "app").string());
  EXPECT_TRUE(std::filesystem::is_directory(vc.cfl_temproot()));
  EXPECT_TRUE(std::filesystem::path(vc.cfn_dataroot()).is_absolute());
  EXPECT_EQ(vc.iNarodSpec(), 1);
  EXPECT_EQ(vc.cStatVychozi(), "CZE");
  EXPECT_EQ(vc.cCurrency_symbol(), "Kč");
  EXPECT_EQ(vc.iZnacPodpory(), 0);
  EXPECT_EQ(vc.formats().dateFormat(), "DD.MM.YYYY");
  EXPECT_FALSE(h.goApp->iServerMachineSeconds());
  EXPECT_FALSE(h.goApp->oObecneNastaveni());        // no workshop settings table
  EXPECT_TRUE(h.goApp->oKomunik()->get("iZnackaID").isNull());
  EXPECT_EQ(h.goap->idph_zaok(), VatDefaults::dph_roundtype_alg);
  EXPECT_FALSE(h.engine->session(1).exact());
}

TEST_F(HostSetupTest, AWholeHostFromTheSettingsAndTheTables) {
  prepare([](db::Engine& e) {
    insert(e, "system\\sysfma_d", {{"f_id", 1}, {"f_hlavni", 1}, {"f_nazev", "Centrála"}});
    insert(e, "system\\sysfma_d", {{"f_id", 2}, {"f_nazev", "Pobočka Brno"}, {"f_platdph", 0}});
    insert(e, "servis\\free\\zakazky", {{"z_ukonzak", 1}, {"z_flags", 1 << 24}, {"z_sazbame", 450.0}});
  });
  writeIni(
      "edition = 2\n"
      "systemroot = sys\n"
      "temproot = " + (root / "tmp-elsewhere").string() + "\n"
      "firm.id = 2\n"
      "user.id = 7\nuser.name = Jana Malá\nuser.login = jmala\nuser.status = 10\n"
      "station.id = 3\nstation.name = PC-PRIJEM\napp.id = 1\n"
      "firmcode = VESTRUPA\naccount = Q7\nini.switches = TIMEPRO_POZICE\ntimepro = 1\n"
      "worksid = W01\ndirectsale = 99\nversion = 1.1900.1\ndevmode = on\n"
      "brands = 20,63\nbrand = 63\n"
      "vat.calc = 2\nvat.rounding = 1\nvat.decimals = 0\n"
      "server.offset = 120\n"
      "date = ANSI\ncentury = off\nexact = on\npoint = .\n");
  auto clock = std::make_shared<ManualClock>(DateTime::of(Date::ymd(2026, 3, 10), 9, 0, 0));
  HostParts parts;
  parts.clock = clock;
  Host h = makeHost(root, parts);
  HostScope scope(h);
  auto& vc = *h.goVC;

  EXPECT_EQ(vc.iNarodSpec(), 2);
  EXPECT_EQ(vc.cStatVychozi(), "SVK");
  EXPECT_EQ(vc.cCurrency_kod(), "EUR");
  EXPECT_EQ(vc.cfn_systemroot(), (std::filesystem::absolute(root) / "sys").lexically_normal().string());
  EXPECT_EQ(vc.cfl_temproot(), (root / "tmp-elsewhere").string());
  // The current firm is its sysfma_d row, with every field of it.
  EXPECT_EQ(vc.oFirma()->get("f_id").integer(), 2);
  EXPECT_EQ(vc.oFirma()->get("f_platdph").integer(), 0);
  EXPECT_TRUE(vc.oFirma()->has("f_psc"));
  EXPECT_TRUE(vc.lProvozovny());
  EXPECT_EQ(vc.uzi_id(), 7);
  EXPECT_EQ(vc.uzi_jmeno(), "Jana Malá");
  EXPECT_EQ(vc.uzi_uzjm(), "jmala");
  EXPECT_EQ(vc.uzi_stat(), 10);
  EXPECT_EQ(vc.sta_jmeno(), "PC-PRIJEM");
  EXPECT_EQ(vc.cKodFirmy(), "VESTRUPA");
  EXPECT_EQ(vc.cKodUcta(), "Q7");
  EXPECT_NE(vc.cVorn_ini_sit().find("TIMEPRO_POZICE"), std::string::npos);
  EXPECT_EQ(vc.iTimePro(), 1);
  EXPECT_EQ(vc.iez_primyprodej(), 99);
  EXPECT_EQ(vc.cVersion(), "1.1900.1");
  EXPECT_TRUE(vc.lDevMode());
  EXPECT_TRUE(vc.brandInstalled(20) && vc.brandInstalled(63));
  EXPECT_EQ(h.goApp->oKomunik()->get("iZnackaID").integer(), 63);
  EXPECT_EQ(h.goap->idph_tcal(), VatDefaults::s_dph);
  EXPECT_EQ(vc.idph_zaok(), VatDefaults::dph_roundtype_top);
  EXPECT_EQ(vc.idph_desm(), 0);

  // The workshop settings record and the server clock.
  auto settings = h.goApp->oObecneNastaveni();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->get("z_ukonzak").integer(), 1);
  EXPECT_EQ(settings->get("z_flags").integer() >> 24 & 1, 1);
  EXPECT_EQ(vc.ServerNow(), DateTime::of(Date::ymd(2026, 3, 10), 9, 2, 0));
  EXPECT_EQ(h.engine->now(), DateTime::of(Date::ymd(2026, 3, 10), 9, 0, 0));  // the engine's clock is the host's

  // Formats and the exact switch.
  EXPECT_EQ(dtoc(Date::ymd(2026, 3, 5)), "26.03.05");
  EXPECT_EQ(numberText(1.5, 1), "1.5");
  EXPECT_EQ(currencyText(db::Money::fromDouble(2)), "2.00 €");
  EXPECT_TRUE(h.engine->session(1).exact());
}

TEST_F(HostSetupTest, FirmWithoutARowAndTheHeadOfficeByDefault) {
  writeIni("firm.id = 5\nfirm.name = Servis\nfirm.vat = 0\n");
  Host h = makeHost(root);
  EXPECT_EQ(h.goVC->oFirma()->get("f_id").integer(), 5);
  EXPECT_EQ(h.goVC->oFirma()->get("f_nazev").text(), "Servis");
  EXPECT_EQ(h.goVC->oFirma()->get("f_platdph").integer(), 0);
  EXPECT_FALSE(h.goVC->lProvozovny());
  h = Host{};

  std::filesystem::remove(root / Settings::kFileName);
  prepare([](db::Engine& e) {
    insert(e, "system\\sysfma_d", {{"f_id", 3}});
    insert(e, "system\\sysfma_d", {{"f_id", 4}, {"f_hlavni", 1}});
  });
  Host h2 = makeHost(root);
  EXPECT_EQ(h2.goVC->oFirma()->get("f_id").integer(), 4);
  EXPECT_FALSE(h2.goApp->oObecneNastaveni());  // the settings table is there but empty
}

TEST_F(HostSetupTest, BadSettingsAreReported) {
  for (const char* ini : {"edition = 3\n", "date = LUNAR\n", "hours = 13\n", "point = ,,\n", "timepro = yes\n",
                          "server.offset = 86401\n", "server.offset = -9223372036854775808\n"}) {
    SCOPED_TRACE(ini);
    writeIni(ini);
    EXPECT_THROW(makeHost(root), std::runtime_error);
  }
}

TEST_F(HostSetupTest, TablesAreCreatedOnRequest) {
  HostParts parts;
  parts.createTables = true;
  Host h = makeHost(root, parts);
  for (const auto& t : schema::all()) EXPECT_TRUE(h.engine->tableExists(t.path)) << t.path;
}
