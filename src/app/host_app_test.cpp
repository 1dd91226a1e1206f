#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/commands.h"
#include "app/demo_data.h"
#include "app/demo_import.h"
#include "app/host_app.h"
#include "app/discount_card.h"
#include "discount/dialogs/chooser.h"
#include "app/labour_positions.h"
#include "discount/engine/akce_na_dily.h"
#include "discount/engine/zak_slevy.h"
#include "discount/rates/zak_sazby.h"
#include "discount/rates/zak_spec_sazby.h"
#include "frame/module.h"
#include "host/framework/framework_services.h"
#include "host/framework/step.h"
#include "host/schema/joborders.h"
#include "host/session/app_object.h"
#include "host/session/customer.h"
#include "host/session/host_setup.h"
#include "host/session/table_reader.h"
#include "host/session/vorncommu.h"
#include "host/testing/temp_root.h"
#include "host/ui/controls.h"
#include "host/ui/form.h"
#include "host/ui/headless.h"
#include "host/ui/job_order_card.h"
#include "joborder/create/choices.h"
#include "joborder/create/zak_tvorba.h"
#include "joborder/items/classes.h"
#include "joborder/items/reservations.h"
#include "joborder/info/operation_info.h"
#include "timeattendance/custimepro.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using host::db::Date;
using host::db::DateTime;
using host::db::Value;

const Date kToday = Date::ymd(2026, 3, 10);

struct Result {
  int rc;
  std::string out;
  std::string err;
};

// Every file under a folder with its content and time of last change.
std::map<std::string, std::pair<std::string, fs::file_time_type>> filesUnder(const fs::path& dir) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_directory()) {
      files[fs::relative(e.path(), dir).generic_string() + "/"] = {};
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    files[fs::relative(e.path(), dir).generic_string()] = {std::string(std::istreambuf_iterator<char>(in), {}),
                                                           e.last_write_time()};
  }
  return files;
}

using host::testing::readFile;

class HostAppTest : public ::testing::Test {
 protected:
  void SetUp() override { clock = std::make_shared<host::ManualClock>(DateTime::of(kToday, 9, 15, 0)); }

  Result run(std::vector<std::string> args) {
    std::ostringstream out, err;
    int rc = runCommand(args, {out, err, clock, false});
    return {rc, out.str(), err.str()};
  }
  void init() {
    auto r = run({"init", root.string()});
    ASSERT_EQ(r.rc, kOk) << r.err;
  }
  std::unique_ptr<HostApp> open() { return std::make_unique<HostApp>(root, HostOptions{.clock = clock}); }
  void appendSetting(const std::string& line) {
    std::ofstream(root / host::Settings::kFileName, std::ios::binary | std::ios::app) << line << "\n";
  }

  host::testing::TempRoot dir{"host_app"};
  fs::path root = dir / "root";
  std::shared_ptr<host::ManualClock> clock;
};

TEST_F(HostAppTest, InitMakesARootThatReopensWithItsSettingsAndTheDemoRows) {
  init();
  auto app = open();
  const auto& vc = *app->host().goVC;
  EXPECT_EQ(vc.iNarodSpec(), 1);
  EXPECT_EQ(vc.cCurrency_kod(), "CZK");
  EXPECT_TRUE(vc.brandInstalled(20));
  EXPECT_TRUE(vc.brandInstalled(63));
  EXPECT_EQ(vc.uzi_uzjm(), "dvorakova");
  EXPECT_EQ(vc.oFirma()->get("f_id").integer(), 1);
  EXPECT_TRUE(vc.lProvozovny());
  EXPECT_EQ(vc.formats().dateFormat(), "DD.MM.YYYY");
  EXPECT_EQ(vc.cfn_systemroot(), (fs::absolute(root) / "system").lexically_normal().string());
  EXPECT_EQ(vc.ats_dph(Value(1)).number(), 21.0);
  EXPECT_EQ(vc.ats_dph(Value(2)).number(), 12.0);
  auto settings = app->host().goApp->oObecneNastaveni();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->get("z_sazbame").number(), 450.0);

  host::TableReader reader(vc.ownSession());
  const std::pair<const char*, std::size_t> counts[] = {
      {"system\\sysfma_d", 2},          {"020\\Free\\nast_020", 2},       {"063\\Free\\nast_063", 2},
      {"uzivatel\\uzivev_d", 5},        {"servis\\free\\zakazky", 1},     {"system\\sazbydph", 2},
      {"system\\doklrady", 13},         {"system\\stredisk", 4},          {"zakaznik\\zakaz_ev", 7},
      {"zakaznik\\zakaz_ko", 9},        {"zakaznik\\zakadr_d", 7},        {"zakaznik\\zakaz_ts", 15},
      {"zakaznik\\gdpr\\ge_spou", 3},   {"zakaznik\\gdpr\\zakaz_gdpr", 10}, {"vozidla\\vozid_ev", 13},
      {"sklady\\sklady", 4},            {"sklady\\sklad", 20},            {"servis\\ciselnik\\vzk", 11},
      {"servis\\zakazky\\aozak", 11},   {"servis\\zakazky\\aotext", 20},  {"servis\\zakazky\\aopozice", 17},
      {"sklady\\skarty", 15},           {"sklady\\skrezer", 1},           {"sklady\\skobjed", 1},
      {"servis\\free\\systzak", 11},    {"system\\oper_log", 0},        {"063\\Free\\prism_var_063", 3},
      {"063\\Free\\prism_kat_063", 4}, {"063\\Free\\prism_sucty_063", 4}, {"free\\csStat_f", 5},
      {"planovac\\objednav", 8},       {"Pneu\\pn_vozidlo", 3},          {"Pneu\\pn_sklad", 12},
      {"Pneu\\pn_pohyb", 12},          {"specifika\\cbx\\free\\FuelCode", 6},
      {"vozidla\\vozid_pm", 3},       {"Salon\\SystmSal\\sklnast", 3}, {"Salon\\SkladSal\\autaar", 4},
      {"Salon\\SkladSal\\evdokl", 5},  {"Salon\\SkladSal\\vybavy_a", 2}, {"Ojetin\\DATA\\ArchAuta", 2},
      {"Ojetin\\DATA\\ArchTech", 2},  {"sklady\\skdoda", 2},            {"servis\\ceniky\\cen_020", 3},
      {"servis\\ceniky\\cenik_x", 2}, {"sklady\\sklad_rs", 4},          {"free\\upd_karty", 11},
      {"free\\podpory", 0},
      {"servis\\free\\zakazky_restrikce", 1}, {"servis\\ciselnik\\vzk_stred", 2}, {"servis\\ciselnik\\vzkz", 1},
      {"005\\free\\nast_005", 2},
  };
  for (const auto& [table, n] : counts) EXPECT_EQ(reader.allRows(table).size(), n) << table;

  // No secret in the clear: every password the demo's settings name is empty.
  const std::pair<fs::path, int> settingsFiles[] = {{root / host::Settings::kFileName, 0},
                                                    {root / "system" / "106" / demo::kPrismCentralSettings, 1},
                                                    {root / "system" / "106" / demo::kExtractSettings, 3}};
  for (const auto& [file, expected] : settingsFiles) {
    std::istringstream lines(readFile(file));
    int passwords = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("password", 0) != 0 && line.rfind("cSFTPPwd", 0) != 0) continue;
      ++passwords;
      EXPECT_EQ(line.substr(line.find('=') + 1).find_first_not_of(" \r"), std::string::npos) << file << ": " << line;
    }
    EXPECT_EQ(passwords, expected) << file;
    if (expected > 0) {
      // The password the user fills in is for the file's owner alone.
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
          << file;
    }
  }
}

TEST_F(HostAppTest, InitWithTheSlovakEditionMakesASlovakRoot) {
  auto r = run({"init", root.string(), "--edition", "SK"});
  ASSERT_EQ(r.rc, kOk) << r.err;
  EXPECT_NE(r.out.find("brandmod.ini: Slovak edition"), std::string::npos) << r.out;
  auto app = open();
  const auto& vc = *app->host().goVC;
  EXPECT_EQ(vc.iNarodSpec(), 2);
  EXPECT_EQ(vc.cStatVychozi(), "SVK");
  EXPECT_EQ(vc.cCurrency_kod(), "EUR");
  EXPECT_TRUE(fs::exists(root / "system" / "106" / demo::kExtractSettings));

  // The brand data extract is the text edition here: both files of the day
  // are written and wait in CSV, as the endpoint files are empty.
  r = run({"run", "extract_063_automat", "--root", root.string()});
  ASSERT_EQ(r.rc, kOk) << r.err;
  const fs::path work = root / "system" / "106" / "Extract_063";
  const std::string tail = "_ViraviveVazavazev_BrynHalde_SK_" + clock->now().date().dtos() + "_63104.txt";
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(work / "CSV"))
    if (e.is_regular_file()) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"GSL_Sales" + tail, "GSL_Service" + tail})) << r.out;
  EXPECT_EQ(readFile(work / "CSV" / ("GSL_Service" + tail)).rfind("MANUFACTURER|COUNTRY CODE|", 0), 0u);
  EXPECT_NE(r.out.find("chybí adresa serveru (FConf\\fconf.txt)"), std::string::npos) << r.out;
  for (const char* file : {"fconf.txt", "uconf.txt", "pconf.txt", "dconf.txt"})
    EXPECT_EQ(fs::file_size(work / "FConf" / file), 0u) << file;
  EXPECT_EQ(fs::status(work / "FConf" / "pconf.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(HostAppTest, DemoRowsHangTogether) {
  init();
  auto app = open();
  host::TableReader r(app->host().goVC->ownSession());
  auto ids = [&](const char* table, const char* field) {
    std::set<std::int64_t> s;
    for (const auto& row : r.allRows(table)) s.insert(row->get(field).integer());
    return s;
  };
  const auto contacts = ids("zakaznik\\zakaz_ko", "zk_id");
  const auto customers = ids("zakaznik\\zakaz_ev", "z_id");
  const auto vehicles = ids("vozidla\\vozid_ev", "v_id");

  // Customers: each card has its main contact, its address and a way to reach it.
  for (auto id : customers) {
    auto card = host::CustomerCard::load(r.session(), id);
    ASSERT_TRUE(card) << id;
    EXPECT_EQ(card->currentContact(), card->get("z_hkoid").integer()) << id;
    EXPECT_GE(card->addressCount(), 1u) << id;
    EXPECT_FALSE(card->get("za_misto").text().empty()) << id;
  }
  for (const auto& v : r.allRows("vozidla\\vozid_ev")) {
    EXPECT_TRUE(customers.count(v->get("v_z_id").integer())) << v->get("v_id").integer();
    EXPECT_TRUE(contacts.count(v->get("v_ko_id").integer())) << v->get("v_id").integer();
  }
  for (const auto& c : r.allRows("zakaznik\\gdpr\\zakaz_gdpr")) EXPECT_TRUE(contacts.count(c->get("zk_id").integer()));

  // Job orders: parties exist, amounts add up, dates lie in the last weeks.
  std::map<std::string, double> labour, material;
  for (const auto& p : r.allRows(host::schema::kAopozice))
    labour[p->get("czak").text()] += p->get("bkcnc").number() * p->get("kulcc").number();
  for (const auto& s : r.allRows(host::schema::kSkarty))
    material[s->get("czak").text()] -=  // each invoice line in whole hellers
        std::round(s->get("skcenac").number() * s->get("kulcc").number() * s->get("spocet").number() * 100) / 100;
  const Date start = kToday - demo::kReportingStartsDaysAgo;
  int open = 0;
  std::map<std::string, int> reportedPerVariant;
  for (const auto& h : r.allRows(host::schema::kAozak)) {
    const std::string czak = h->get("czak").text();
    SCOPED_TRACE(czak);
    EXPECT_EQ(czak.substr(0, 2), h->get("avar").text());
    EXPECT_TRUE(customers.count(h->get("z_id").integer()));
    EXPECT_TRUE(contacts.count(h->get("k_id").integer()));
    EXPECT_TRUE(vehicles.count(h->get("v_id").integer()));
    EXPECT_GT(labour[czak], 0);
    const Date invoiced = h->get("adatfa").date();
    if (invoiced.isEmpty()) {
      ++open;
      EXPECT_EQ(h->get("adoklad").text().find_first_not_of(' '), std::string::npos);
      EXPECT_EQ(h->get("akoncena").number(), 0);
      continue;
    }
    EXPECT_LT(invoiced, kToday);
    EXPECT_GE(invoiced, kToday - 60);
    EXPECT_LE(h->get("adatpr").date(), invoiced);
    EXPECT_NE(h->get("adoklad").text().find_first_not_of(' '), std::string::npos);
    EXPECT_NEAR(h->get("aprac1").number(), labour[czak], 0.005);
    EXPECT_NEAR(h->get("amate1").number(), material[czak], 0.005);
    const double base = h->get("aprac1").number() + h->get("amate1").number() + h->get("djm").number();
    EXPECT_NEAR(h->get("adan1").number(), std::round(base * 21.0) / 100.0, 0.005);
    EXPECT_NEAR(h->get("akoncena").number(), base + h->get("adan1").number(), 0.005);
    if (invoiced >= start) ++reportedPerVariant[czak.substr(0, 2)];
  }
  EXPECT_EQ(open, 2);
  // Both branches have job orders in the first reporting period.
  EXPECT_GE(reportedPerVariant["SP"], 3);
  EXPECT_GE(reportedPerVariant["SB"], 2);
  EXPECT_GE(reportedPerVariant["ZP"], 1);

  // Numbering: no job order lies beyond the last number of its series.
  std::map<std::string, std::int64_t> seriesOf;
  for (const auto& v : r.allRows(host::schema::kVzk))
    seriesOf[v->get("dzk_id").text() + v->get("tzk_id").text()] = v->get("czk_id").integer();
  std::map<std::int64_t, std::int64_t> last;
  for (const auto& s : r.allRows("system\\doklrady")) last[s->get("czk_id").integer()] = s->get("czk_posl").integer();
  for (const auto& h : r.allRows(host::schema::kAozak)) {
    const std::string czak = h->get("czak").text();
    ASSERT_TRUE(seriesOf.count(czak.substr(0, 2))) << czak;
    EXPECT_LE(std::stoll(czak.substr(2)), last[seriesOf[czak.substr(0, 2)]]) << czak;
  }

  // Record ids: unique over the tables the allocator serves, and below its counter.
  const std::pair<const char*, const char*> idFields[] = {
      {"zakaznik\\zakaz_ev", "z_id"},      {"zakaznik\\zakaz_ko", "zk_id"},       {"zakaznik\\zakadr_d", "za_id"},
      {"zakaznik\\zakaz_ts", "zs_id"},     {"zakaznik\\gdpr\\zakaz_gdpr", "ou_id"}, {"vozidla\\vozid_ev", "v_id"},
      {"sklady\\sklad", "poloz_id"},       {host::schema::kAopozice, "id"},       {host::schema::kSkarty, "id"},
      {host::schema::kAotext, "id"},
  };
  std::set<std::int64_t> seen;
  const auto counter = r.allRows("system\\zzid").at(0)->get("zz_posl").integer();
  for (const auto& [table, field] : idFields)
    for (const auto& row : r.allRows(table)) {
      auto id = row->get(field).integer();
      EXPECT_TRUE(seen.insert(id).second) << table << " " << id;
      EXPECT_GT(id, 0);
      EXPECT_LT(id, counter) << table;
    }

  // The start-date files make the report jobs due: a date some weeks back.
  for (const char* file : {"Prism_063/Prism_063_min.txt", "Extract_063/Extract_063_min.txt", "Prism_job063/_min.txt",
                           "Veact/Veact_min.txt"})
    EXPECT_EQ(readFile(root / "system" / "106" / file), "10.02.2026") << file;
}

// The demo's discounts hang together: the engine finds them for its customers and vehicles.
TEST_F(HostAppTest, TheDemoDiscountsAreFoundForItsCustomersAndVehicles) {
  init();
  auto app = open();
  struct Case {
    const char* name;
    const char* variant;
    std::int64_t customer;
    Value vehicle;
    int result;
    std::vector<std::int64_t> sources;
  };
  const Case cases[] = {
      {"a fleet firm's vehicle of three years", "SB", 1003, Value(6003), 1 | 2 | 4 | 8, {3, 4, 8, 10}},
      {"a leasing firm whose contract has expired", "SP", 1005, Value(), 1, {10}},
      {"a vehicle with a service contract and a card holder", "SP", 1001, Value(6001), 1 | 2 | 4 | 8, {3, 8, 10}},
      {"an old van with a discount of its own", "SP", 1007, Value(6006), 1, {4, 1, 8, 10}},
      {"the brand's rabat groups", "SP", 1004, Value(6004), 1, {4, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = std::make_shared<discount::zak_slevy>();
    EXPECT_EQ(engine->_zak_zjistit_slevu(Value(c.variant), Value(c.customer), c.vehicle), c.result)
        << engine->cErrorMessage;
    EXPECT_EQ(engine->cErrorMessage, "");
    std::vector<std::int64_t> sources;
    for (std::size_t i = 1; i <= engine->oSlevy_Narok->count(); ++i)
      sources.push_back(engine->oSlevy_Narok->at(i)->iZdrojSlevy);
    EXPECT_EQ(sources, c.sources);
  }
}

// The bookings and consent feed on the demo root: its upload settings are
// there with nothing in them, for the owner alone, and a run leaves each
// branch's document waiting in XML, saying what to fill in.
TEST_F(HostAppTest, TheBookingsFeedWritesItsDocumentsOnTheDemoRoot) {
  init();
  const fs::path work = root / "system" / "106" / "Prism_job063";
  for (const char* f : {"FConf/sconf.txt", "FConf/uconf.txt", "FConf/pconf.txt", "_source.txt", "sendvorn_conf.txt"})
    EXPECT_EQ(fs::status(work / f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << f;
  for (const char* f : {"FConf/sconf.txt", "FConf/uconf.txt", "FConf/pconf.txt"}) EXPECT_EQ(readFile(work / f), "") << f;

  auto r = run({"run", "prism_063_job_automat", "--root", root.string()});
  ASSERT_EQ(r.rc, kOk) << r.err;
  EXPECT_NE(r.out.find("Pro odesílání do PRISM není nastaveno: adresa serveru (FConf\\sconf.txt)"), std::string::npos)
      << r.out;
  std::set<std::string> documents;
  for (const auto& e : fs::directory_iterator(work / "XML"))
    if (e.is_regular_file()) documents.insert(e.path().filename().string());
  EXPECT_EQ(documents, (std::set<std::string>{"BRYNHALDE_63-CZ-1047_20260310_091500.XML",
                                              "BRYNHALDE_63-CZ-1048_20260310_091500.XML"}));
  const std::string praha = readFile(work / "XML" / "BRYNHALDE_63-CZ-1047_20260310_091500.XML");
  const std::string brno = readFile(work / "XML" / "BRYNHALDE_63-CZ-1048_20260310_091500.XML");
  for (const char* id : {"8101", "8103"}) EXPECT_NE(praha.find("<Job Id=\"" + std::string(id) + "\""), std::string::npos) << id;
  for (const char* id : {"8102", "8105"}) EXPECT_NE(brno.find("<Job Id=\"" + std::string(id) + "\""), std::string::npos) << id;
  for (const char* id : {"8104", "8106"}) {  // a Corvel; a job order invoiced since
    EXPECT_EQ(praha.find("<Job Id=\"" + std::string(id) + "\""), std::string::npos) << id;
    EXPECT_EQ(brno.find("<Job Id=\"" + std::string(id) + "\""), std::string::npos) << id;
  }
  EXPECT_NE(brno.find("<RepairOrder Id=\"SB000089\">\n\r          <Code>ROZV</Code>\n\r          <Quantity>3.0</Quantity>"),
            std::string::npos)
      << brno;
  // Eva Malá withdrew her consent after she gave it.
  const auto eva = praha.find("<LastName>Malá</LastName>");
  ASSERT_NE(eva, std::string::npos);
  EXPECT_EQ(praha.substr(praha.find("<MarketingByTelephone>", eva), 25), "<MarketingByTelephone>N</");
}

// The Set-discount button of a demo job order's card, whose orderer and end customer differ.
TEST_F(HostAppTest, TheDiscountChooserOfADemoJobOrderHandsBackTheEntitlementPicked) {
  init();
  auto app = open();
  auto ui = std::make_shared<host::ui::HeadlessUi>();
  app->host().ui = ui;
  auto zak = cardJobOrder(app->host(), "SP000146");
  ASSERT_TRUE(zak);
  EXPECT_EQ(zak->get("oKoncovy").as<host::db::Bag>()->get("z_id").integer(), 1003);
  EXPECT_EQ(zak->get("oObjednatel").as<host::db::Bag>()->get("z_id").integer(), 1006);
  EXPECT_EQ(zak->get("dzk_id"), Value("S"));
  EXPECT_EQ(zak->get("tzk_id"), Value("P"));
  EXPECT_EQ(zak->get("oVozidla").as<host::db::Bag>()->get("v_id").integer(), 6005);

  auto captions = [](host::ui::Form& f, const char* frame) {
    std::vector<std::string> out;
    auto& pf = f.get<host::ui::PageFrame>(frame);
    for (int i = 1; i <= pf.pageCount(); ++i) out.push_back(pf.page(i).Caption);
    return out;
  };
  auto t = [](const char* id) { return host::framework::messageText(id); };
  ui->onModal(discount::dialogs::kChooserClass)
      .check([&](host::ui::Form& f) {
        // The end customer's: the fleet contract; the orderer's: his loyalty cards, of which
        // the first (a fixed rate and a material percent) is picked.
        EXPECT_TRUE(f.get<host::ui::OptionGroup>("opgZakaznik").Visible);
        EXPECT_EQ(captions(f, "pgfSlevy"),
                  (std::vector<std::string>{t("KRS3"), t("KRS30632"), t("KRS30633"), t("KRS30635"), t("000181")}));
      })
      .option("opgZakaznik", 1)
      .check([&](host::ui::Form& f) {
        EXPECT_EQ(captions(f, "pgfSlevy_objednatel"),
                  (std::vector<std::string>{t("KRS3"), t("KRS30635"), t("000181")}));
      })
      .page("pgfSlevy_objednatel", 2)
      .click("cmdUplatnit");
  ChosenDiscount chosen = chooseDiscount(app->host(), "SP000146");
  EXPECT_EQ(ui->takeFailures(), std::vector<std::string>{});
  EXPECT_TRUE(chosen.applied);
  EXPECT_EQ(chosen.source, 8);
  EXPECT_EQ(describe(chosen), "SP000146: source 8, for the orderer (iSubjekt 1)\n"
                              "  contract: " + t("KRS30709") + " - " + t("KRS30711") + "\n"
                              "  material: stored kind 1, engine kind 3, 3.00 %\n"
                              "  labour: category every, kind 1, rate 1150.00\n"
                              "  bits: labour, material\n");
  EXPECT_FALSE(app->host().session().used("aozak"));  // the card's header table is put back

  // Left with Exit: nothing handed back.
  ui->onModal(discount::dialogs::kChooserClass).click("cmdExit");
  chosen = chooseDiscount(app->host(), "SP000146");
  EXPECT_FALSE(chosen.applied);
  EXPECT_EQ(describe(chosen), "SP000146: nothing chosen (the chooser was left without Apply)\n");
  EXPECT_EQ(ui->takeFailures(), std::vector<std::string>{});
}

TEST_F(HostAppTest, TheLabourPositionFormShowsTheJobOrdersRatesWithItsContractLaidOverThem) {
  init();
  auto app = open();
  auto* ui = app->unattendedUi();
  ASSERT_TRUE(ui);
  std::vector<std::vector<double>> shown;  // profese, bhodc, sp_proc
  ui->onModal("frmPoziceVykaz")
      .check([&](host::ui::Form& f) {
        auto& grid = f.get<host::ui::Grid>("cntPozicnik.grdSazby");
        for (int r = 1; r <= grid.rowCount(); ++r)
          shown.push_back({grid.value(r, 1).number(), grid.value(r, 4).number(), grid.value(r, 5).number()});
      })
      .click("cntTlacitka.cmdZavrit");
  LabourPositions result;
  openLabourPositions(app->host(), "SB000089", result);
  EXPECT_TRUE(result.found);
  EXPECT_EQ(result.rates, 1);
  EXPECT_EQ(result.categories, 3);
  // The Brno variant's rates; the fleet contract: 10 % on every category, 1150 an hour on category 5.
  EXPECT_EQ(shown, (std::vector<std::vector<double>>{{1, 1290, 10}, {3, 1490, 10}, {5, 1150, 10}}));
  EXPECT_FALSE(app->host().session().used("cSazby"));  // closed with the form

  openLabourPositions(app->host(), "SB999999", result);
  EXPECT_FALSE(result.found);
  app.reset();
  // From the command line the form needs a person; a job order that is not there is said so.
  auto r = run({"dialog", "labour-positions", "SB000089", root.string()});
  EXPECT_EQ(r.rc, kFailed);
  EXPECT_NE(r.err.find("the labour-position form needs a person"), std::string::npos) << r.err;
  r = run({"dialog", "labour-positions", "SB999999", root.string()});
  EXPECT_EQ(r.rc, kFailed);
  EXPECT_NE(r.err.find("no job order SB999999"), std::string::npos) << r.err;
  r = run({"dialog", "labour-positions"});
  EXPECT_EQ(r.rc, kUsage);
  EXPECT_NE(r.err.find("needs a job-order number"), std::string::npos) << r.err;
}

TEST_F(HostAppTest, InitRefusesAFolderInUseWithoutForce) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* refusal;
  };
  const Case cases[] = {
      {"a data root", [&] { init(); }, "holds a data root already"},
      {"a folder with files", [&] {
         fs::create_directories(root);
         std::ofstream(root / "poznamky.txt") << "moje poznámky";
       }, "is not empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    c.prepare();
    const auto before = filesUnder(root);
    auto refused = run({"init", root.string()});
    EXPECT_EQ(refused.rc, kFailed);
    EXPECT_NE(refused.err.find(c.refusal), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(filesUnder(root), before);

    auto forced = run({"init", root.string(), "--force"});
    ASSERT_EQ(forced.rc, kOk) << forced.err;
    if (before.count("poznamky.txt")) {
      EXPECT_EQ(readFile(root / "poznamky.txt"), "moje poznámky");
    }
    auto app = open();
    host::TableReader r(app->host().goVC->ownSession());
    EXPECT_EQ(r.allRows("system\\sysfma_d").size(), 2u);  // replaced, not added to
    EXPECT_EQ(r.allRows(host::schema::kAozak).size(), 11u);
  }
}

TEST_F(HostAppTest, RunWithTestAnswersFalseAndTouchesNothing) {
  init();
  const auto before = filesUnder(root);
  for (const auto& p : frame::jobPrograms()) {
    SCOPED_TRACE(p.name);
    auto r = run({"run", p.name, "TEST", "--root", root.string()});
    EXPECT_EQ(r.rc, kOk) << r.err;
    EXPECT_NE(r.out.find(std::string(p.name) + " answered false"), std::string::npos) << r.out;
    EXPECT_EQ(filesUnder(root), before);
  }
}

// The VEACT export on the demo root leaves its six files in the pick-up
// folder, and nothing else there.
TEST_F(HostAppTest, TheVeactExportLeavesSixFilesInItsPickUpFolder) {
  init();
  auto r = run({"run", "veact_063_automat", "--root", root.string()});
  ASSERT_EQ(r.rc, kOk) << r.err;
  EXPECT_NE(r.out.find("veact_063_automat answered true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("support log (free\\podpory): 1 new row"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("failed"), std::string::npos) << r.out;
  const fs::path pickUp = root / "system" / "106" / "Veact" / "CSV";
  std::map<std::string, std::size_t> lines;  // data lines per kind
  for (const auto& e : fs::directory_iterator(pickUp)) {
    const std::string name = e.path().filename().string();
    const std::string text = readFile(e.path());
    std::size_t breaks = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++breaks;
    const bool positions = name.find("_Positions_") != std::string::npos;
    lines[name] = positions ? breaks - 1 : breaks;
  }
  const std::string stamp = "_20260310091500.csv";
  // Every invoice of the demo and its items; the customers with a consent
  // row; the vehicles of the job orders; the three stored sets; the bookings
  // of a brand vehicle, the tyre changes among them.
  EXPECT_EQ(lines, (std::map<std::string, std::size_t>{{"XXXX_Appointments" + stamp, 6},
                                                       {"XXXX_Customers" + stamp, 6},
                                                       {"XXXX_Invoices" + stamp, 9},
                                                       {"XXXX_Positions" + stamp, 39},
                                                       {"XXXX_Tires" + stamp, 3},
                                                       {"XXXX_Vehicles" + stamp, 8}}));
  const std::string tyres = readFile(pickUp / ("XXXX_Tires" + stamp));
  EXPECT_NE(tyres.find(";Winter;\"TiresOnly\";"), std::string::npos) << tyres;
  EXPECT_NE(tyres.find(";All-season;\"TiresOnly\";"), std::string::npos) << tyres;
  EXPECT_NE(tyres.find("\"Tervia\";false;60;215;\"V\";4;\"Quattro Season\""), std::string::npos) << tyres;
  const std::string vehicles = readFile(pickUp / ("XXXX_Vehicles" + stamp));
  EXPECT_NE(vehicles.find(";Diesel;"), std::string::npos) << vehicles;
  EXPECT_NE(vehicles.find(";Electric;"), std::string::npos) << vehicles;
  EXPECT_NE(readFile(pickUp / ("XXXX_Appointments" + stamp)).find("\"Přezutí na letní pneumatiky\""), std::string::npos);
  EXPECT_EQ(readFile(root / "system" / "106" / "Veact" / "Veact_last.txt"), "09.03.2026");
}

TEST_F(HostAppTest, ThePriceListImportImportsTheDemoMasterFile) {
  init();
  ASSERT_TRUE(fs::exists(root / "Import" / "063" / "BH_FR50Cz_Master.txt"));
  auto r = run({"run", "import_063_automat", "--root", root.string()});
  ASSERT_EQ(r.rc, kOk) << r.err << r.out;
  // The copy, each of the three lists and each warehouse's stock cards.
  EXPECT_NE(r.out.find("support log (free\\podpory): 7 new rows"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("failed"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(root / "Import" / "063" / "BH_FR50Cz_Master.txt"));
  EXPECT_FALSE(fs::exists(root / "Data" / "Spojovac" / "Slozky" / "Znac_63" / "Dosle" / "BH_FR50Cz_Master.txt"));

  HostApp app(root, {.clock = clock});
  host::TableReader reader(app.host().goVC->ownSession());
  app.host().goVC->ownSession().setDeletedHidden(true);
  for (const char* list : {"servis\\ceniky\\cen_020", "servis\\ceniky\\cen_030", "servis\\ceniky\\cen_bh_pris"}) {
    std::size_t brand = 0;
    for (const auto& row : reader.allRows(list)) brand += row->get("znac_id").integer() == 63 ? 1 : 0;
    EXPECT_EQ(brand, static_cast<std::size_t>(demo::kMasterItems)) << list;
  }
  // A Praha stock card now carries the list's price.
  for (const auto& row : reader.allRows(host::schema::kSklad))
    if (row->get("poloz_id").integer() == 9001) {
      EXPECT_EQ(row->get("socena").number(), 319.0);
    }

  auto launcher = run({"run", "import_063_launcher_save", "--root", root.string()});
  EXPECT_EQ(launcher.rc, kOk) << launcher.err;
  EXPECT_EQ(readFile(root / "vorn" / "Opravar" / "import_063_launcher.exe"),
            readFile(root / "vorn" / "063" / "inc_Import_063_launcher.exx"));
}

TEST_F(HostAppTest, ARunWhoseSettingsCannotWorkFailsOnStandardError) {
  init();
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* text;
  };
  const fs::path prism = root / "system" / "106" / "Prism_063";
  const Case cases[] = {
      {"the outgoing folder is a file",
       [&] {
         fs::remove_all(prism / "XML");
         std::ofstream(prism / "XML") << "x";
       },
       "cannot create directories"},
      {"the work folder is a file",
       [&] {
         fs::remove_all(root / "system" / "106");
         std::ofstream(root / "system" / "106") << "x";
       },
       "cannot create directories"},
      {"the system root cannot be made", [&] { appendSetting("systemroot = brandmod.ini/system"); },
       "cannot create directories"},
      {"a server clock far off", [&] { appendSetting("server.offset = 864000"); }, "server.offset must lie between"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    auto r = run({"run", "prism_063_automat", "--root", root.string()});
    EXPECT_EQ(r.rc, kFailed);
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    fs::remove_all(root);
    init();
  }
}

TEST_F(HostAppTest, CommandLinesThatCannotRunFailWithAClearText) {
  init();
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* text;
  };
  const Case cases[] = {
      {{"run", "nic_automat", "--root", root.string()}, kUsage, "unknown job program \"nic_automat\""},
      {{"run", "nic_automat", "--root", root.string()}, kUsage, "prism_063_automat"},
      {{"run", "--root", root.string()}, kUsage, "run needs a job program"},
      {{"run", "prism_063_automat", "--root", (dir / "nowhere").string()}, kFailed, "no data root at"},
      {{"run", "prism_063_automat", "--root"}, kUsage, "--root needs a folder"},
      {{"init"}, kUsage, "init needs one folder"},
      {{"demo", "a", "b"}, kUsage, "at most one folder"},
      {{"init", root.string(), "--quiet"}, kUsage, "unknown option --quiet"},
      {{"init", root.string(), "--edition", "de"}, kUsage, "--edition needs cz (Czech) or sk (Slovak)"},
      {{"init", root.string(), "--edition"}, kUsage, "--edition needs cz (Czech) or sk (Slovak)"},
      {{"serve"}, kUsage, "unknown command \"serve\""},
      {{"dialog", "prism-settings", root.string()}, kFailed, "the PRISM settings form needs a person"},
      {{"dialog", "prism-nastaveni", root.string()}, kUsage, "prism-period|prism-settings"},
      {{"dialog", "discount-chooser", "--root", root.string()}, kUsage, "needs a job order"},
      {{"dialog", "discount-chooser", "SP146", root.string()}, kUsage, "has 8 characters"},
      {{"dialog", "discount-chooser", "SP009999", root.string()}, kFailed, "no job order SP009999"},
      {{"dialog", "discount-chooser", "SP000146", root.string()}, kFailed, "needs a person"},
      {{"dialog", "discounts"}, kUsage, "brandmod dialog discount-chooser <czak>"},
      {{"dialog", "job-card"}, kUsage, "brandmod dialog job-card <czak> [dir], or --new [dir]"},
      {{"dialog", "job-card", "SB000089", root.string()}, kFailed, "the job-order card needs a person"},
      {{"dialog", "job-card", "SB999999", root.string()}, kFailed, "job order SB999999 is not in the working tables"},
      {{"dialog", "job-card", "--new", root.string()}, kFailed, "the job-order card needs a person"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    auto r = run(c.args);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// brandmod class creates a report-job class through the class factory and
// drives it as the host does: the XML edition of the brand data extract,
// due once, writes its documents; a class the module lacks is refused.
TEST_F(HostAppTest, ClassDrivesAReportJobAsTheHostDoes) {
  init();
  // The demo's settings name no dealer's identifier: the branches wait for it.
  auto r = run({"class", "extract_020_xml", "extract_020", "63", "--root", root.string()});
  ASSERT_EQ(r.rc, kOk) << r.err << r.out;
  EXPECT_NE(r.out.find("6301 failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Identifikátor dealera cDealerSK"), std::string::npos) << r.out;
  const fs::path extract = root / "system" / "106" / "Extract_063";
  std::string cfg = readFile(extract / "Extract_063_cfg.txt");
  cfg.replace(cfg.find("cDealerSK ="), 11, "cDealerSK = SK63101");
  std::ofstream(extract / "Extract_063_cfg.txt", std::ios::binary | std::ios::trunc) << cfg;

  r = run({"class", "extract_020_xml", "extract_020", "63", "--root", root.string()});
  ASSERT_EQ(r.rc, kOk) << r.err << r.out;
  for (const char* said : {"extract_020 (extract_020_xml), brand 63", "_is_scheduled(63) answered true",
                           "_create(63) answered 1", "_send_ftp() answered 1", "new        Extract_063/CSV/CLP-BH-AFTERSALES-SK63101-",
                           "changed    Extract_063/Extract_063.log", "6301 ok"})
    EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
  std::size_t documents = 0;
  bool discounted = false;  // the demo's Fjord with its fleet discount
  for (const auto& e : fs::directory_iterator(extract / "CSV")) {
    if (e.path().extension() != ".xml") continue;
    ++documents;
    discounted = discounted || readFile(e.path()).find("<discountAmount>-25000.00</discountAmount>") != std::string::npos;
  }
  EXPECT_GT(documents, 0u);
  EXPECT_TRUE(discounted);
  // Due no more today: nothing else is called.
  r = run({"class", "extract_020_xml", "extract_020", "63", "--root", root.string()});
  EXPECT_EQ(r.rc, kOk) << r.err;
  EXPECT_NE(r.out.find("_is_scheduled(63) answered false"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("_create"), std::string::npos) << r.out;
  // A brand the job refuses.
  r = run({"class", "extract_020_xml", "extract_020", "BH", "--root", root.string()});
  EXPECT_NE(r.out.find("_is_scheduled(\"BH\") answered false"), std::string::npos) << r.out;

  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* text;
  };
  const Case cases[] = {
      {{"class", "extract_020_xml", "extract_099", "63", "--root", root.string()}, kFailed,
       "the module has no class extract_099 in the library extract_020_xml"},
      {{"class", "extract_020_xml", "extract_020_akce", "63", "--root", root.string()}, kFailed,
       "is no report job"},
      {{"class", "extract_020_xml", "extract_020", "--root", root.string()}, kUsage,
       "class needs a library, a class and a brand"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    r = run(c.args);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  }
}

TEST_F(HostAppTest, HelpExplainsEveryCommandAndNamesEveryJobProgram) {
  auto r = run({"--help"});
  EXPECT_EQ(r.rc, kOk);
  for (const char* word : {"--version", "brandmod init <dir> [--force]", "brandmod run <program>", "TEST", "--root",
                           "brandmod demo [dir]", "brandmod dialog prism-settings",
                           "brandmod dialog discount-chooser <czak>", "brandmod dialog labour-positions <czak>",
                           "brandmod class <library> <class> <brand>", "brandmod dialog job-card --new"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  for (const auto& p : frame::jobPrograms()) {
    EXPECT_NE(r.out.find(p.name), std::string::npos) << p.name;
    EXPECT_FALSE(jobProgramText(p.name).empty()) << p.name;  // brandmod has words for every program
  }
  EXPECT_EQ(run({}).rc, kUsage);
  EXPECT_EQ(run({"--version"}).out.rfind("brandmod ", 0), 0u);
}

TEST_F(HostAppTest, DemoRunsEveryJobProgramOnAFreshRoot) {
  auto r = run({"demo", root.string()});
  ASSERT_EQ(r.rc, kOk) << r.err;
  for (const auto& p : frame::jobPrograms()) {
    EXPECT_NE(r.out.find(std::string("] ") + p.name), std::string::npos) << p.name;
    EXPECT_NE(r.out.find(std::string(p.name) + " answered true"), std::string::npos) << p.name;
  }
  EXPECT_NE(r.out.find("Demo finished"), std::string::npos);
  EXPECT_EQ(rootState(root), RootState::DemoRoot);
  // The PRISM extract finds job orders of both branches, each under its dealer number.
  std::set<std::string> dealers;
  for (const auto& e : fs::directory_iterator(root / "system" / "106" / "Prism_063" / "XML"))
    if (e.is_regular_file()) dealers.insert(e.path().filename().string().substr(0, 10));
  EXPECT_EQ(dealers, (std::set<std::string>{"63-CZ-1047", "63-CZ-1048"}));
  // The brand data extract writes the header and line files of both branches.
  std::set<std::string> extractFiles;
  for (const auto& e : fs::directory_iterator(root / "system" / "106" / "Extract_063" / "CSV"))
    if (e.is_regular_file()) {
      const std::string name = e.path().filename().string();
      extractFiles.insert(name.substr(0, name.find('_', name.find('_') + 1)));
    }
  EXPECT_EQ(extractFiles, (std::set<std::string>{"InvoiceHeader_63-CZ-1047", "InvoiceHeader_63-CZ-1048",
                                                 "InvoiceLine_63-CZ-1047", "InvoiceLine_63-CZ-1048"}));

  // A second demo replaces the root it made; a folder of someone else's stays.
  std::ofstream(root / "system" / "106" / "zbytek.txt") << "z minula";
  r = run({"demo", root.string()});
  ASSERT_EQ(r.rc, kOk) << r.err;
  EXPECT_FALSE(fs::exists(root / "system" / "106" / "zbytek.txt"));

  const fs::path other = dir / "other";
  fs::create_directories(other);
  std::ofstream(other / "data.txt") << "cizí";
  r = run({"demo", other.string()});
  EXPECT_EQ(r.rc, kFailed);
  EXPECT_NE(r.err.find("did not make"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(other / host::Settings::kFileName));
}

TEST(RegisterAllClasses, EveryPartOfTheProgramIsThere) {
  host::ClassRegistry registry;
  registerAllClasses(registry);
  const std::pair<const char*, const char*> classes[] = {
      {"_com_zapis_error", "_com__krs_tools"},                  // framework classes
      {"Ws_log", host::framework::kLibOperationLog},            // framework services
      {"ftp_vfs", "ftp_ws"},                                    // SFTP senders
      {"data__063", frame::classes::kData063Lib},               // the module's frame
      {joborder::kInfoClass, joborder::kInfoLibrary},            // job-order information
      {discount::kEngineClass, discount::kEngineLibrary},        // the discount engine
      {"frmprism063_nastaveni", "frmprism063_nastaveni"},       // the PRISM settings form
      {"extract_020_akce", frame::classes::kExtractLib},        // the close hook, in each extract library
      {"extract_020_akce", frame::classes::kExtractTxtLib},
      {"extract_020_akce", frame::classes::kExtractXmlLib},
      {"frmnastavmandatory_020", frame::classes::kExtractXmlLib},
      {"custimepro", timeattendance::kTimeProLibrary},          // workshop time attendance
      {frame::classes::kExtract, frame::classes::kExtractXmlLib},  // the brand data extract's XML edition
      {frame::classes::kExtract, frame::classes::kExtractTxtLib},  // and its Slovak text edition
      {frame::classes::kExtract, frame::classes::kExtractLib},   // the brand data extract
      {discount::dialogs::kChooserClass, discount::kEngineLibrary},  // and its chooser
      {discount::kRatesClass, discount::kRatesLibrary},          // the labour rates
      {discount::kSpecRatesClass, discount::kRatesLibrary},
      {discount::kPromotionCheckClass, discount::kEngineLibrary},
      {"cntdravikpozice", "integrace_dravik"},                   // the brand-1 module's container
      {"slevy_grupe", "_qor_tools"},                             // the maker's part-promotion searcher
      {"zvyhodneni_comm", "_com__krs_tools"},                    // and advantages module
      {joborder::kCreationClass, joborder::kJobOrderLibrary},    // job-order creation
      {host::ui::card::kCardClass, host::ui::card::kCardLibrary}, // and the host's job-order card
      {joborder::kReservationClass, joborder::kJobOrderLibrary},    // the part reservations
      {joborder::kOlderReservationClass, joborder::kJobOrderLibrary},
  };
  for (const auto& [cls, lib] : classes) EXPECT_TRUE(registry.has(cls, lib)) << cls << " of " << lib;
}

TEST(UnattendedUi, AnswersForNobodyAndNeverEndsTheProcess) {
  std::ostringstream progress;
  {
    UnattendedUi ui(&progress);
    host::ui::MessageBox box{"Odeslat hlášení znovu?", "Dotaz", host::ui::Buttons::YesNo, host::ui::Icon::Question, 2};
    EXPECT_EQ(ui.messageBox(box), host::ui::Answer::No);
    auto wait = ui.waitWindow("Odesílá se hlášení na SFTP server (a.xml)");
    wait->show();
    wait->setText("Odesílá se hlášení na SFTP server (b.xml)");
    host::ui::Form form;
    form.setName("frmprism_davka");
    EXPECT_THROW(ui.showModal(form), host::ui::ScriptError);
    EXPECT_EQ(ui.unattended(), std::vector<std::string>{"frmprism_davka"});
  }  // the script failure of the form ends nothing here
  const auto text = progress.str();
  EXPECT_NE(text.find("Odeslat hlášení znovu?"), std::string::npos);
  EXPECT_NE(text.find("(a.xml)"), std::string::npos);
  EXPECT_NE(text.find("(b.xml)"), std::string::npos);
  EXPECT_NE(text.find("frmprism_davka"), std::string::npos);
}

}  // namespace
}  // namespace app
