// The period dialog drawn by the Qt UI, without a screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "host/ui/qt/qt_ui.h"
#include "reports/prism/period_dialog.h"

using namespace reports::prism;
using host::db::Date;
using host::db::Value;
namespace ui = host::ui;
namespace hq = host::ui::qt;

namespace {

// The platform plugin is chosen once for the suite, before the first form is drawn; the tests
// build their own dialog and view.
class PeriodDialogQtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt reads the platform variable when the application object is built, so it has to be set
    // before this call. The 0 above keeps a value already in the environment, which lets the test
    // run on another platform.
    hq::ensureApplication();
  }
};

// Null when the control's widget is not a W, so the caller's template argument also states which
// Qt class is expected.
template <typename W>
W* widget(const hq::FormView& view, const ui::Form& form, const char* path) {
  return qobject_cast<W*>(view.widgetFor(form.get<ui::Control>(path)));
}

}  // namespace

TEST_F(PeriodDialogQtTest, EveryControlIsDrawnAndTheDialogRendersToAPng) {
  frmprism_davka dialog;
  dialog.Visible = true;
  hq::FormView view(dialog);
  view.showOffscreen();

  EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
  for (ui::Control* c : dialog.allControls()) {
    SCOPED_TRACE(c->path());
    EXPECT_TRUE(c->shownOnForm());
    QWidget* w = view.widgetFor(*c);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // A control reaching past the right or lower edge has its bottom right corner outside the
    // dialog and fails here.
    EXPECT_TRUE(view.dialog().rect().contains(w->mapTo(&view.dialog(), w->rect().bottomRight())));
  }

  EXPECT_EQ(view.dialog().windowTitle(), "PRISM");
  auto flags = view.dialog().windowFlags();
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(widget<QLabel>(view, dialog, "lblNadpis")->text(), "Opakované odeslání hlášení PRISM");
  EXPECT_EQ(widget<QLabel>(view, dialog, "lblObdobi")->text(), "(zakázky vyfakturované ve zvoleném období)");
  EXPECT_EQ(widget<QLabel>(view, dialog, "lblDatumOD")->text(), "Datum od:");
  EXPECT_EQ(widget<QLabel>(view, dialog, "lblDatumDO")->text(), "Datum do:");
  auto* run = widget<QPushButton>(view, dialog, "cmdVypocet");
  EXPECT_EQ(run->text(), "  Odeslat");
  EXPECT_FALSE(run->isEnabled());
  auto* exit = widget<QPushButton>(view, dialog, "cmdExit");
  EXPECT_EQ(exit->text(), " Zavřít");
  EXPECT_EQ(exit->toolTip(), "Zavřít okno");
  auto* from = widget<QLineEdit>(view, dialog, "cntDatumOD.txtdatum");
  auto* to = widget<QLineEdit>(view, dialog, "cntDatumDO.txtdatum");
  ASSERT_NE(from, nullptr);
  ASSERT_NE(to, nullptr);
  EXPECT_FALSE(from->isReadOnly());

  // Both dates entered: the boxes show them and the run button is on.
  ASSERT_TRUE(dialog.cntDatumOD.txtdatum.type(Value(Date::ymd(2026, 2, 1))));
  ASSERT_TRUE(dialog.cntDatumDO.txtdatum.type(Value(Date::ymd(2026, 2, 28))));
  // The dates were typed into the form's controls, not into the Qt widgets, so the view is brought
  // up to date before the widgets are read.
  view.sync();
  EXPECT_EQ(from->text(), "01.02.2026");
  EXPECT_EQ(to->text(), "28.02.2026");
  EXPECT_TRUE(run->isEnabled());

  QImage img = view.grab();
  // The grab is in device pixels: at a ratio of 2 a form 400 wide gives an image 800 wide.
  EXPECT_EQ(img.size(), QSize(dialog.Width, dialog.Height) * img.devicePixelRatio());
  std::filesystem::path png = std::filesystem::path(BRANDMOD_TEST_OUTPUT_DIR) / "prism_period_dialog.png";
  ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
}
