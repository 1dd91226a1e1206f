// The cost-centre dialog drawn by the Qt UI, without a screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTableView>

#include "host/schema/framework.h"
#include "host/ui/qt/qt_ui.h"
#include "joborder/create/cost_centre.h"
#include "joborder/create/steps_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;
namespace hq = host::ui::qt;

namespace {

class CostCentreQtTest : public StepsFixture {
 protected:
  // The platform variable must be set before the application object is created, because Qt reads
  // it at that moment. The last argument 0 keeps a value that is already in the environment, so a
  // developer can still run the test on a real screen.
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hq::ensureApplication();
  }
};

TEST_F(CostCentreQtTest, DrawnWithEveryControlVisible) {
  // Set before the form is built: the checks below expect the box cntIcv and its two children to
  // be visible.
  vc().set("cKodFirmy", "TOVRESKAN");
  auto& list = ds().createCursor("cTmpStrediska", db::Layout().C("cislo_po", 7).C("nazev_po", 50));
  list.load({{Value("100011"), Value("Servis osobní")}, {Value("300900"), Value("Interní")}});
  // Prepared by hand instead of through _do: the grid gets its cursor and data session before
  // init, and no modal loop runs that would block the checks.
  frmzak_vyberstrediska form;
  form.grdSeznam.RecordSource = "cTmpStrediska";
  form.grdSeznam.DataSession = &ds();
  form.init();
  form.Visible = true;
  hq::FormView view(form);
  view.showOffscreen();

  EXPECT_EQ(view.dialog().windowTitle(), QString::fromUtf8("Seznam středisek"));
  const auto flags = view.dialog().windowFlags();
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  for (const char* path : {"grdSeznam", "cmdVybrat", "cmdStorno", "cntIcv", "cntIcv.lblIcv", "cntIcv.txtIcv"}) {
    SCOPED_TRACE(path);
    // Asserted, not merely expected, because the next line dereferences the widget.
    ASSERT_NE(view.widgetFor(form.get<host::ui::Control>(path)), nullptr);
    EXPECT_TRUE(view.widgetFor(form.get<host::ui::Control>(path))->isVisible());
  }
  EXPECT_TRUE(view.controlsWithoutVisibleWidget().empty());
  auto* grid = qobject_cast<QTableView*>(view.widgetFor(form.grdSeznam));
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->model()->rowCount(), 2);
  EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Středisko"));
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Název"));
  EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QString("100011"));
  // The name column is 50 wide, so the cell may carry trailing blanks and only its start is
  // compared. The leading blank is not in the loaded row; it belongs to how the grid shows this
  // column.
  EXPECT_TRUE(grid->model()->index(0, 1).data().toString().startsWith(QString::fromUtf8(" Servis osobní")));
  EXPECT_EQ(qobject_cast<QPushButton*>(view.widgetFor(form.cmdVybrat))->text(), QString("Vybrat"));
  QImage img = view.grab();
  EXPECT_FALSE(img.isNull());
  const auto png = std::filesystem::path(BRANDMOD_TEST_OUTPUT_DIR) / "frmzak_vyberstrediska.png";
  // The picture is not compared with a reference; the test only needs it to be drawn and written.
  EXPECT_TRUE(img.save(QString::fromStdString(png.string())));
}

}  // namespace
