// The card's "warranty split" dialog on the demo dealership: the refusal's
// text shows in the dialog; drawn by the Qt UI without a screen.
#include "app/warranty_split_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "app/demo_root_fixture.h"
#include "app/job_card_items.h"
#include "host/ui/controls.h"
#include "host/ui/qt/qt_ui.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = host::ui;
namespace hq = host::ui::qt;
using host::db::Value;

class WarrantySplitDialogTest : public testing::DemoRootFixture {};

class WarrantySplitDialogQtTest : public testing::DemoRootFixture {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hq::ensureApplication();
  }
};

}  // namespace

TEST_F(WarrantySplitDialogTest, TheCardsSplitShowsTheRefusalInTheDialog) {
  ui->onModal("frmZakazkaPolozky")
      .click("cmdKulancePozice")
      .type("txtSjkpov", Value("OLEJ-5W30"))
      .type("txtSpocet", Value(-1.0))
      .type("txtSocena", Value(320.0))
      .click("cmdVydej")  // an issued line to split
      .click("cmdKulanceVydej")
      .click("cmdStorno");
  int refused = 0;
  for (const char* title : {"Kulanční rozdělení pozice", "Kulanční rozdělení výdeje"}) {
    ui->onModal("frmKulancniRozdeleni")
        .check([title](ui::Form& f) { EXPECT_EQ(f.Caption, title); })
        .type("txtCzak1", Value("ZZ"))
        .type("txtProc1", Value(50.0))
        .click("cmdRozdelit")
        .check([&refused](ui::Form& f) {
          EXPECT_EQ(f.get<ui::Label>("lblZprava").Caption, "Není povolena tvorba odvozené zakázky s variantou ZZ");
          ++refused;
        })
        .click("cmdZavrit");
  }
  frmZakazkaPolozky card("SB000089");
  card.show(*ui);
  EXPECT_TRUE(ui->boxes().empty());
  EXPECT_EQ(refused, 2);  // both dialogs were shown and refused
}

TEST_F(WarrantySplitDialogQtTest, TheDialogRendersToAPng) {
  frmKulancniRozdeleni dialog(std::make_shared<joborder::kulancni_rozdeleni_pozice>(), 1, "Kulanční rozdělení pozice");
  ASSERT_TRUE(dialog.init());
  dialog.Visible = true;
  hq::FormView view(dialog);
  view.showOffscreen();
  EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
  auto* go = qobject_cast<QPushButton*>(view.widgetFor(dialog.get<ui::Control>("cmdRozdelit")));
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->text(), "Rozdělit");
  QImage img = view.grab();
  fs::path png = fs::path(BRANDMOD_TEST_OUTPUT_DIR) / "warranty_split_dialog.png";
  ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
  EXPECT_GT(fs::file_size(png), 1000u);
}

}  // namespace app
