// The PRISM settings form drawn by the Qt UI, without a screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "host/ui/qt/qt_ui.h"
#include "reports/prism/settings_fixture.h"

using namespace reports::prism;
using namespace reports::prism::settingstesting;
namespace hq = host::ui::qt;

namespace {

class SettingsFormQt : public SettingsFixture {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hq::ensureApplication();
  }
};

}  // namespace

TEST_F(SettingsFormQt, EveryTabIsDrawnWithItsControlsAndRendersToAPng) {
  accountRow(1, 1, "132", "110", 1, 3);
  variantRow("SP", 1, 1);
  categoryRow(3, 2, 1);
  frmPrism063_nastaveni form;
  ASSERT_TRUE(form.init());
  form.Visible = true;
  hq::FormView view(form);
  view.showOffscreen();

  EXPECT_EQ(view.dialog().windowTitle(), "Nastavení parametrů hlášení Bryn Halde");
  auto* tabs = qobject_cast<QTabWidget*>(view.widgetFor(form.pgfNastaveni));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), "Varianty zakázek");
  EXPECT_FALSE(tabs->isTabEnabled(3));
  EXPECT_EQ(qobject_cast<QPushButton*>(view.widgetFor(form.cmdSave))->text(), "  Uložit");
  EXPECT_EQ(qobject_cast<QPushButton*>(view.widgetFor(form.cmdExit))->text(), "    Storno");

  struct Tab {
    ui::Grid& grid;
    int rows;
    int checked;  // rows x columns of ticked boxes shown
    const char* png;
  };
  const Tab shown[] = {
      {form.grdVarianty, 3, 1, "prism_settings_variants.png"},
      {form.grdUcty, 4, 1, "prism_settings_accounts.png"},
      {form.grdSkupiny, 2, 1, "prism_settings_categories.png"},
  };
  for (int p = 1; p <= 3; ++p) {
    const Tab& t = shown[p - 1];
    SCOPED_TRACE(t.png);
    form.pgfNastaveni.setActivePage(p);
    view.sync();
    EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
    for (ui::Control* c : form.allControls()) {
      if (!c->shownOnForm()) continue;
      QWidget* w = view.widgetFor(*c);
      ASSERT_NE(w, nullptr) << c->path();
      EXPECT_TRUE(w->isVisible()) << c->path();
      EXPECT_TRUE(view.dialog().rect().contains(w->mapTo(&view.dialog(), w->rect().bottomRight()))) << c->path();
    }
    auto* table = qobject_cast<QTableView*>(view.widgetFor(t.grid));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), t.rows);
    ASSERT_EQ(table->model()->columnCount(), t.grid.columnCount());
    EXPECT_FALSE(table->verticalHeader()->isVisible());  // no record mark
    int checked = 0;
    for (int r = 0; r < t.rows; ++r)
      for (int c = 0; c < t.grid.columnCount(); ++c) {
        QVariant state = table->model()->index(r, c).data(Qt::CheckStateRole);
        // Every check-box column shows its box in every row.
        EXPECT_EQ(state.isValid(), t.grid.column(c + 1).Kind == ui::Column::CellKind::CheckBox);
        if (state.isValid() && state.toInt() == Qt::Checked) ++checked;
      }
    EXPECT_EQ(checked, t.checked);
    // The heading pictures stand above their columns, within the tab.
    for (int c = 1; c <= t.grid.columnCount(); ++c) {
      auto& col = t.grid.column(c);
      if (col.Kind != ui::Column::CellKind::CheckBox) continue;
      auto& heading = dynamic_cast<ui::Container*>(t.grid.parent())->get<ui::Image>("img_" + col.field());
      EXPECT_LE(heading.Top + heading.Height, t.grid.Top);
      EXPECT_EQ(heading.Width, col.Width);
    }
    QImage img = view.grab();
    EXPECT_EQ(img.size(), QSize(form.Width, form.Height) * img.devicePixelRatio());
    std::filesystem::path png = std::filesystem::path(BRANDMOD_TEST_OUTPUT_DIR) / t.png;
    ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
  }
}
