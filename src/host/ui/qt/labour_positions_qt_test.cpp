// The labour-position form and the brand-1 diagnostic container drawn by
// the Qt UI, without a screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTableView>

#include "host/db/db.h"
#include "host/testing/temp_root.h"
#include "host/ui/labour_positions.h"
#include "host/ui/qt/qt_ui.h"

using namespace host::ui;
using host::db::Layout;
using host::db::Value;
namespace hq = host::ui::qt;

namespace {

// Each test gets an engine of its own with an open cSazby cursor of two rate rows, while the
// application is made once for the suite and shared.
class LabourPositionsQtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform variable has to be set before this call, because Qt picks its platform plugin
    // while the application object is constructed.
    hq::ensureApplication();
  }
  void SetUp() override {
    auto& rates = engine->session().createCursor(
        "cSazby", Layout().I("profese").C("druh", 50).N("bhodm", 10, 4).N("bhodc", 10, 4).N("sp_proc", 6, 2));
    for (auto [p, name, rate] : {std::tuple{1, "Mechanické práce", 1390.0}, std::tuple{3, "Elektrikářské práce", 1490.0}}) {
      rates.appendBlank();
      rates.replace({{"profese", p}, {"druh", name}, {"bhodm", 450.0}, {"bhodc", rate}, {"sp_proc", 10.0}});
    }
    rates.goTop();
  }
  host::testing::TempRoot root{"labour_qt"};
  // Built from root's path, so it must stay declared below root; members are destroyed in reverse
  // order, which lets the engine go first.
  std::unique_ptr<host::db::Engine> engine = std::make_unique<host::db::Engine>(root.path());
};

}  // namespace

TEST_F(LabourPositionsQtTest, TheFormWithTheContainerInPlaceOfItsButtonIsDrawn) {
  auto zak = host::db::Bag::make();
  zak->set("czak", "SP000146");
  FrmPoziceVykaz form(zak, 2);
  form.setDataSession(&engine->session());
  // The container where the module puts it: over the form's own button, which goes out of sight.
  auto& cnt = dynamic_cast<Container&>(form.cntTlacitka.adopt(positions::kDravikClass, std::make_unique<CntDravikPozice>()));
  // Read before the button is moved: with the two assignments swapped the container would follow
  // the button to -100.
  cnt.Top = form.cmdOmrila.Top;
  cnt.Visible = true;
  form.cmdOmrila.Top = -100;
  form.cmdZobrazit.Left += 30;
  form.Visible = true;

  hq::FormView view(form);
  view.showOffscreen();
  // cmdOmrila is still visible in the model but lies above its parent's top edge, so it is the one
  // path reported.
  EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{"cntTlacitka.cmdOmrila"});
  EXPECT_EQ(view.dialog().windowTitle(), "Výkaz práce - pozice");
  auto* table = qobject_cast<QTableView*>(view.widgetFor(form.grdSazby));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->model()->rowCount(), 2);
  // Qt counts sections from 0, so 3 is the fourth column.
  EXPECT_EQ(table->model()->headerData(3, Qt::Horizontal).toString(), "Cena za hodinu");
  // Row 1 is the second record, profese 3; trimmed() drops blanks that pad the 50-character field.
  EXPECT_EQ(table->model()->index(1, 1).data().toString().trimmed(), "Elektrikářské práce");
  auto* dravik = qobject_cast<QPushButton*>(view.widgetFor(cnt.get<Control>(positions::kOmrila)));
  ASSERT_NE(dravik, nullptr);
  EXPECT_TRUE(dravik->isVisible());
  EXPECT_EQ(dravik->text(), "Dravik");

  QImage img = view.grab();
  std::filesystem::path png = std::filesystem::path(BRANDMOD_TEST_OUTPUT_DIR) / "labour_positions.png";
  ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
}
