// The "reserve parts" panel of the job-order card on the demo data root:
// reserving with substitutes and ordering what is missing, the panel's
// result and list, drawn by the Qt UI without a screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/demo_root_qt_fixture.h"
#include "app/reserve_parts.h"
#include "host/schema/joborders.h"
#include "host/ui/qt/qt_ui.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = host::ui;
namespace hq = host::ui::qt;
using host::db::Value;

class ReservePartsTest : public testing::DemoRootQtFixture {
 protected:
  // Fills the panel and presses "Rezervovat".
  static int reserve(frmRezervaceDilu& panel, const char* parts, double quantity, const char* warehouses,
                     bool substitutes, bool order) {
    EXPECT_TRUE(panel.get<ui::TextBox>("txtDily").type(Value(parts)));
    EXPECT_TRUE(panel.get<ui::TextBox>("txtMnozstvi").type(Value(quantity)));
    EXPECT_TRUE(panel.get<ui::TextBox>("txtSklady").type(Value(warehouses)));
    auto& s = panel.get<ui::CheckBox>("chkNahrady");
    if (s.checked() != substitutes) s.click();
    auto& o = panel.get<ui::CheckBox>("chkObjednat");
    if (o.checked() != order) o.click();
    panel.get<ui::CommandButton>("cmdRezervovat").click();
    return panel.oRezervace ? panel.oRezervace->iResult : 0;
  }
  static std::string shown(frmRezervaceDilu& panel, const char* box) {
    return panel.get<ui::EditBox>(box).Value.text();
  }
};

}  // namespace

TEST_F(ReservePartsTest, ReservesWithSubstitutesOrdersTheRestAndListsBoth) {
  frmRezervaceDilu panel("SP000146");
  ASSERT_TRUE(panel.init());
  EXPECT_EQ(shown(panel, "edtPrehled"), "rezervace sklad 1: CV-6011-330 1 ks\r\n");  // of the demo
  // 24 oil filters in Praha and 8 of the new filter that supersedes them there.
  ASSERT_EQ(reserve(panel, "BH-15208-65F", 30, "2", true, false), 1) << panel.oRezervace->cErrorMessage;
  EXPECT_EQ(shown(panel, "edtVysledek"),
            "BH-15208-65F: požadováno 30, rezervováno 30, objednáno 0\r\n"
            "  sklad 2: BH-15208-65F 24\r\n"
            "  sklad 2: BH-15208-65G 6\r\n");
  // 2 spark plugs free in Praha; the other 3 are ordered there.
  ASSERT_EQ(reserve(panel, "BH-22401-5RB", 5, "2", false, true), 1) << panel.oRezervace->cErrorMessage;
  EXPECT_EQ(shown(panel, "edtVysledek"),
            "BH-22401-5RB: požadováno 5, rezervováno 2, objednáno 3\r\n"
            "  sklad 2: BH-22401-5RB 2\r\n");
  const std::string list = shown(panel, "edtPrehled");
  EXPECT_NE(list.find("rezervace sklad 2: BH-15208-65G 6 ks"), std::string::npos) << list;
  EXPECT_NE(list.find("objednávka sklad 2: BH-22401-5RB 3 ks"), std::string::npos) << list;
  EXPECT_EQ(stored(host::schema::kSklad, "POLOZ_ID", Value(9102), "srezer"), "4");
  // A part that no warehouse holds, without ordering: nothing, and no failure.
  ASSERT_EQ(reserve(panel, "BH-NIKDE-1", 1, "", false, false), 1);
  EXPECT_EQ(shown(panel, "edtVysledek"), "BH-NIKDE-1: požadováno 1, rezervováno 0, objednáno 0\r\n");
}

TEST_F(ReservePartsTest, ThePanelIsDrawnAndRendersToAPng) {
  frmRezervaceDilu panel("SP000146");
  ASSERT_TRUE(panel.init());
  panel.Visible = true;
  ASSERT_EQ(reserve(panel, "BH-15208-65F, BH-22401-5RB", 3, "2,3", true, true), 1);
  hq::FormView view(panel);
  view.showOffscreen();
  expectEveryControlDrawn(view, panel);
  EXPECT_EQ(view.dialog().windowTitle(), "Rezervace dílů zakázky SP000146");
  QImage img = view.grab();
  fs::path png = fs::path(BRANDMOD_TEST_OUTPUT_DIR) / "reserve_parts.png";
  ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
  EXPECT_GT(fs::file_size(png), 1000u);
}

}  // namespace app
