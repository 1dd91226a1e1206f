// The job-order card for a new job order drawn by the Qt UI, without a screen.
#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/demo_root_qt_fixture.h"
#include "app/job_card.h"
#include "host/ui/qt/qt_ui.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = host::ui;
namespace hq = host::ui::qt;
using host::db::Value;

class JobCardQtTest : public testing::DemoRootQtFixture {};

}  // namespace

TEST_F(JobCardQtTest, EveryControlIsDrawnAndTheCardRendersToAPng) {
  frmZakazka card;
  ASSERT_TRUE(card.init());
  // The card is driven directly, without a modal loop, so init() must have succeeded and Visible
  // be set before a view is built on it.
  card.Visible = true;
  ASSERT_TRUE(card.get<ui::ComboBox>("cboVarianta").pickText("SK - Karosárna Praha"));
  ASSERT_TRUE(card.get<ui::TextBox>("txtZakaznik").type(Value(1003)));
  // The fields are filled before the view exists, so the widgets are checked against values the
  // card already holds.
  ASSERT_TRUE(card.get<ui::TextBox>("txtVozidlo").type(Value(6003)));
  hq::FormView view(card);
  view.showOffscreen();
  // The holder shows the no-discount panel; the others stand hidden.
  ASSERT_TRUE(card.get<ui::Control>("cntSlevaFrame.cntuplsleva_0").shownOnForm());
  expectEveryControlDrawn(view, card);
  EXPECT_EQ(view.dialog().windowTitle(), "Nová zakázka");
  auto* variants = qobject_cast<QComboBox*>(view.widgetFor(card.get<ui::Control>("cboVarianta")));
  // qobject_cast gives null for a widget of another class too, so this checks the kind of widget
  // as well as its presence.
  ASSERT_NE(variants, nullptr);
  EXPECT_EQ(variants->currentText(), "SK - Karosárna Praha");
  auto* create = qobject_cast<QPushButton*>(view.widgetFor(card.get<ui::Control>("cmdVytvorit")));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->text(), "Vytvořit");
  auto* name = qobject_cast<QLabel*>(view.widgetFor(card.get<ui::Control>("lblZakaznikJmeno")));
  ASSERT_NE(name, nullptr);
  // Only the "customer does not exist" text is ruled out; the name itself is not compared.
  EXPECT_NE(name->text().toStdString(), "zákazník neexistuje");
  QImage img = view.grab();
  fs::path png = fs::path(BRANDMOD_TEST_OUTPUT_DIR) / "job_card_new.png";
  ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
  // A size above 1000 bytes rules out an empty file, not a wrong picture.
  EXPECT_GT(fs::file_size(png), 1000u);
}

}  // namespace app
