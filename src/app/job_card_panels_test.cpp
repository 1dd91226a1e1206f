// The panels of the job-order card on the demo dealership: texts and JOBs
// committed by the card's "Uložit" (or dropped by "Storno"), parts reserved
// and listed on the card, the card drawn by the Qt UI; and the IČV field of
// the card that creates, which the cost-centre list takes instead of a box
// of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/demo_root_qt_fixture.h"
#include "app/job_card.h"
#include "app/job_card_items.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/schema/vehicles.h"
#include "host/session/vorncommu.h"
#include "host/ui/qt/qt_ui.h"
#include "joborder/create/cost_centre.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = host::ui;
namespace db = host::db;
using db::Value;

constexpr const char* kOrder = "SP000146";
constexpr const char* kTexts = "cntPanely.pgfPanely.Page1.";
constexpr const char* kParts = "cntPanely.pgfPanely.Page2.";

std::string at(const char* page, const char* control) { return std::string(page) + control; }

class JobCardPanelsTest : public testing::DemoRootQtFixture {
 protected:
  // Changes one stored row, as the workshop's settings would.
  void storeField(const char* table, const char* field, const Value& v, const char* tag = {}, Value key = {}) {
    auto& ds = app->host().session();
    auto& wa = ds.use(table, "_fix", {.select = false});
    if (tag) ASSERT_TRUE(wa.seek(key, tag));
    else wa.goTop();
    wa.replace(field, v);
    ds.close("_fix");
  }
  void jobsInUse() { storeField(host::schema::kWorkshopSettings, "z_flags1", Value(256)); }
  // The stored rows of a table for the job order.
  std::vector<db::BagPtr> rowsOf(const char* table, const std::string& czak = kOrder) {
    host::TableReader reader(host::ownReadSession());
    std::vector<db::BagPtr> out;
    for (auto& r : reader.allRows(table))
      if (db::trimRight(r->get("czak").text()) == czak) out.push_back(r);
    return out;
  }
  // The stored text lines of a kind and JOB, one line each.
  std::vector<std::string> lines(int kind, std::int64_t job) {
    std::vector<std::string> out;
    for (auto& r : rowsOf(host::schema::kAotext))
      if (r->get("typ_textu").integer() == kind && r->get("ajobs_id").integer() == job)
        out.push_back(db::trimRight(r->get("t_poloz").text()));
    return out;
  }
  // A JOB and both texts of it typed and written on the card's first page.
  static ui::ModalScript& newJobWithTexts(ui::ModalScript& s) {
    return s.type(at(kTexts, "txtNadpis"), Value("Hluk při brzdění"))
        .click(at(kTexts, "cmdPridatJob"))
        .typeText(at(kTexts, "edtTextZakazky"), "Zákazník slyší pískání\r\nKontrolovat přední brzdy")
        .typeText(at(kTexts, "edtPopisOpravy"), "Vyměněny přední destičky")
        .click(at(kTexts, "cmdZapsatTexty"));
  }
};

}  // namespace

TEST_F(JobCardPanelsTest, TextsAndAJobWaitForTheCardsSaveAndStornoDropsThem) {
  jobsInUse();
  const auto before = rowsOf(host::schema::kAotext).size();
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "Uložit" : "Storno");
    auto& s = ui->onModal("frmZakazkaPolozky");
    s.check([&](ui::Form& f) {
      // The stored job-order text of no JOB shows when the card opens.
      EXPECT_EQ(f.get<ui::ComboBox>(at(kTexts, "cboJob")).Value, Value(0));
      std::string stored;
      for (const auto& line : lines(0, 0)) stored += line + "\r\n";
      EXPECT_FALSE(stored.empty());
      EXPECT_EQ(f.get<ui::EditBox>(at(kTexts, "edtTextZakazky")).Value.text(), stored);
    });
    newJobWithTexts(s).check([&](ui::Form& f) {
      auto& job = f.get<ui::ComboBox>(at(kTexts, "cboJob"));
      EXPECT_NE(job.Value, Value(0));  // the new JOB is the one chosen
      EXPECT_EQ(job.items().size(), 2u);
      EXPECT_EQ(rowsOf(host::schema::kZakJobs).size(), 0u);  // nothing stored before the card's Save
      EXPECT_EQ(rowsOf(host::schema::kAotext).size(), before);
    });
    s.click(save ? "cmdUlozit" : "cmdStorno");
    frmZakazkaPolozky card(kOrder);
    card.show(*ui);
  }
  auto jobs = rowsOf(host::schema::kZakJobs);
  ASSERT_EQ(jobs.size(), 1u);  // of the saved card only
  EXPECT_EQ(jobs[0]->get("cis_job"), Value(1));
  EXPECT_EQ(db::trimRight(jobs[0]->get("nadpis").text()), "Hluk při brzdění");
  const std::int64_t job = jobs[0]->get("ajobs_id").integer();
  EXPECT_EQ(lines(0, job), (std::vector<std::string>{"Zákazník slyší pískání", "Kontrolovat přední brzdy"}));
  EXPECT_EQ(lines(1, job), (std::vector<std::string>{"Vyměněny přední destičky"}));
  EXPECT_EQ(rowsOf(host::schema::kAotext).size(), before + 3);  // the lines of no JOB kept

  // Opened again, the card lists the stored JOB and shows its texts when it is chosen.
  ui->onModal("frmZakazkaPolozky")
      .pick(at(kTexts, "cboJob"), 2)
      .check([](ui::Form& f) {
        EXPECT_EQ(f.get<ui::ComboBox>(at(kTexts, "cboJob")).items()[1].text, "1 - Hluk při brzdění");
        EXPECT_EQ(f.get<ui::EditBox>(at(kTexts, "edtPopisOpravy")).Value.text(), "Vyměněny přední destičky\r\n");
      })
      .click("cmdStorno");
  frmZakazkaPolozky again(kOrder);
  again.show(*ui);
}

TEST_F(JobCardPanelsTest, RefusalsOfTheTextWriterAndOfJobTvorbaAreShownAndNothingIsWritten) {
  struct Case {
    const char* czak;
    bool jobs;
    const char* button;
    const char* box;
  };
  const Case cases[] = {
      {kOrder, false, "cmdPridatJob", "JOB se nepodařilo přidat.\r\nNení nastavena práce s JOBy (požadavky)"},
      {"SP000145", true, "cmdPridatJob", "JOB se nepodařilo přidat.\r\nZakázka SP000145 je již uzavřená"},
      {"SP000145", false, "cmdZapsatTexty", "Text zakázky se nepodařilo zapsat.\r\nZakázka je již uzavřená"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.czak) + " " + c.button);
    storeField(host::schema::kWorkshopSettings, "z_flags1", Value(c.jobs ? 256 : 0));
    const auto boxes = ui->boxes().size();
    const auto texts = rowsOf(host::schema::kAotext, c.czak).size();
    ui->onModal("frmZakazkaPolozky")
        .check([](ui::Form& f) {
          // An invoiced job order's texts are read as an open one's.
          EXPECT_FALSE(f.get<ui::EditBox>(at(kTexts, "edtTextZakazky")).Value.text().empty());
        })
        .type(at(kTexts, "txtNadpis"), Value("Klepání"))
        .typeText(at(kTexts, "edtPopisOpravy"), "Dotaženo")
        .click(at(kTexts, c.button))
        .check([](ui::Form& f) { EXPECT_EQ(f.get<ui::ComboBox>(at(kTexts, "cboJob")).items().size(), 1u); })
        .click("cmdStorno");
    frmZakazkaPolozky card(c.czak);
    card.show(*ui);
    ASSERT_EQ(ui->boxes().size(), boxes + 1);
    EXPECT_EQ(ui->boxes().back().box.text, c.box);
    EXPECT_TRUE(rowsOf(host::schema::kZakJobs, c.czak).empty());
    EXPECT_EQ(rowsOf(host::schema::kAotext, c.czak).size(), texts);
  }
}

TEST_F(JobCardPanelsTest, PartsReservedOnTheCardShowTheServicesResultAndTheJobOrdersList) {
  ui->onModal("frmZakazkaPolozky")
      .page("cntPanely.pgfPanely", 2)
      .check([](ui::Form& f) {
        EXPECT_EQ(f.get<ui::EditBox>(at(kParts, "edtPrehled")).Value.text(), "rezervace sklad 1: CV-6011-330 1 ks\r\n");
      })
      .type(at(kParts, "txtDily"), Value("BH-22401-5RB"))
      .type(at(kParts, "txtMnozstvi"), Value(5.0))
      .type(at(kParts, "txtSklady"), Value("2"))
      .click(at(kParts, "chkObjednat"))
      .click(at(kParts, "cmdRezervovat"))
      .check([&](ui::Form& f) {
        EXPECT_EQ(f.get<ui::EditBox>(at(kParts, "edtVysledek")).Value.text(),
                  "BH-22401-5RB: požadováno 5, rezervováno 2, objednáno 3\r\n  sklad 2: BH-22401-5RB 2\r\n");
        const std::string list = f.get<ui::EditBox>(at(kParts, "edtPrehled")).Value.text();
        EXPECT_NE(list.find("rezervace sklad 2: BH-22401-5RB 2 ks"), std::string::npos) << list;
        EXPECT_NE(list.find("objednávka sklad 2: BH-22401-5RB 3 ks"), std::string::npos) << list;
        EXPECT_EQ(rowsOf(host::schema::kSkobjed).size(), 1u);  // reservations and orders are stored as written
      })
      .click("cmdUlozit");
  frmZakazkaPolozky card(kOrder);
  card.show(*ui);
  EXPECT_EQ(rowsOf(host::schema::kSkrezer).size(), 2u);
  EXPECT_TRUE(ui->boxes().empty());
}

// The card's IČV field while it creates: the cost-centre list shows no box
// of its own and takes the number typed on the card; opened from a form
// without that field, it shows its own box.
TEST_F(JobCardPanelsTest, TheCostCentreListTakesTheCardsIcvFieldAndShowsItsOwnBoxElsewhere) {
  app->host().goVC->set("cKodFirmy", "TOVRESKAN");
  storeField(host::schema::kVehicleTable, "v_vozidlo", Value(std::string()), "V_ID", Value(6001));
  ui->onModal("frmZakazka")
      .pick("cboVarianta", std::string("SV - Servis Praha, středisko ze seznamu"))
      .type("txtZakaznik", Value(1001))
      .type("txtVozidlo", Value(6001))
      .check([](ui::Form& f) {
        EXPECT_EQ(f.get<ui::TextBox>("cPageframe1.page2.cntPage.cntInterniCisloVozu.txtInterniCisloVozu").Value,
                  Value(std::string()));  // the vehicle has none
      })
      .type("cPageframe1.page2.cntPage.cntInterniCisloVozu.txtInterniCisloVozu", Value("IC00042"))
      .click("cmdVytvorit");
  ui->onModal(joborder::kCostCentreDialog)
      .check([](ui::Form& f) {
        EXPECT_FALSE(f.get<ui::Container>("cntIcv").Visible);
        EXPECT_EQ(dynamic_cast<joborder::frmzak_vyberstrediska&>(f).cIcv, Value("IC00042"));
      })
      .click("cmdVybrat");
  ui->onModal("frmvybratslevu").click("cmdExit");
  frmZakazka card;
  card.show(*ui);
  ASSERT_EQ(card.cCzak, "SV000001") << card.cErrorMessage;
  EXPECT_EQ(stored(host::schema::kAozak, "CZAK", Value("SV000001"), "stredisko"), "110");
  EXPECT_EQ(app->host().goVC->get("cIcv_Vybrane"), Value("IC00042"));
  host::TableReader reader(host::ownReadSession());
  auto values = reader.allRows(host::schema::kZakValues);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(db::trimRight(values[0]->get("zv_value").text()), "IC00042");

  // From the card of an existing job order, which has no such field.
  ui->onModal("frmZakazkaPolozky")
      .check([](ui::Form&) {
        joborder::vyber_strediska choice;
        EXPECT_EQ(db::trimRight(choice._do(Value("SV")).text()), "120");
      })
      .click("cmdStorno");
  ui->onModal(joborder::kCostCentreDialog)
      .check([](ui::Form& f) { EXPECT_TRUE(f.get<ui::Container>("cntIcv").Visible); })
      .type("cntIcv.txtIcv", Value("IC00043"))
      .row("grdSeznam", 2)
      .click("cmdVybrat");
  frmZakazkaPolozky other(kOrder);
  other.show(*ui);
  EXPECT_EQ(app->host().goVC->get("cIcv_Vybrane"), Value("IC00043"));
}

TEST_F(JobCardPanelsTest, TheCardWithItsPanelsIsDrawnAndRendersToAPng) {
  frmZakazkaPolozky card(kOrder);
  ASSERT_TRUE(card.init());
  card.Visible = true;
  for (int page : {1, 2}) {
    card.get<ui::PageFrame>("cntPanely.pgfPanely").setActivePage(page);
    host::ui::qt::FormView view(card);
    view.showOffscreen();
    EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{}) << page;
    QWidget* save = view.widgetFor(card.get<ui::Control>("cmdUlozit"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(view.dialog().rect().contains(save->mapTo(&view.dialog(), save->rect().bottomRight())));
    fs::path png = fs::path(BRANDMOD_TEST_OUTPUT_DIR) / ("job_card_panels_" + std::to_string(page) + ".png");
    ASSERT_TRUE(view.grab().save(QString::fromStdString(png.string())));
    EXPECT_GT(fs::file_size(png), 1000u);
  }
}

}  // namespace app
