// The mandatory-data dialog drawn by the Qt UI, without a screen, as the
// close hook shows it for a job order that lacks items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "host/framework/step.h"
#include "host/schema/joborders.h"
#include "host/schema/vehicles.h"
#include "host/session/job_order.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"
#include "host/ui/qt/qt_ui.h"
#include "reports/extract/classes.h"
#include "reports/extract/close_hook.h"
#include "reports/extract/mandatory_dialog.h"

using namespace reports::extract;
using host::db::Value;
namespace ui = host::ui;
namespace hq = host::ui::qt;

namespace {

class MandatoryDialogQt : public host::testing::HostFixture {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    hq::ensureApplication();
  }
};

}  // namespace

TEST_F(MandatoryDialogQt, EveryControlIsDrawnAndTheDialogRendersToAPng) {
  auto headless = std::make_shared<ui::HeadlessUi>();
  h.ui = headless;
  registerExtractClasses(*h.classes);
  insert("zakaznik\\zakaz_ev", {{"z_id", 100}, {"z_hkoid", 1001}});
  insert("zakaznik\\zakaz_ko", {{"zk_id", 1001}, {"z_id", 100}});
  insert(host::schema::kVehicleTable, {{"v_id", 7}, {"v_spz", "1AB 2345"}});
  insert(host::schema::kAozak, {{"czak", "SP000001"}, {"z_id", 100}, {"v_id", 7}});
  auto closeForm = host::db::Bag::make();
  closeForm->set("cusZakazka", Value(host::JobOrderObject::load("SP000001")));

  headless->onModal(kMandatoryDialog)
      .check([](ui::Form& f) {
        hq::FormView view(f);
        view.showOffscreen();
        EXPECT_EQ(view.controlsWithoutVisibleWidget(), std::vector<std::string>{});
        for (ui::Control* c : f.allControls()) {
          SCOPED_TRACE(c->path());
          QWidget* w = view.widgetFor(*c);
          ASSERT_NE(w, nullptr);
          EXPECT_TRUE(w->isVisible());
          EXPECT_TRUE(view.dialog().rect().contains(w->mapTo(&view.dialog(), w->rect().bottomRight())));
        }
        namespace fw = host::framework;
        EXPECT_EQ(view.dialog().windowTitle().toStdString(), fw::messageText("COR4"));
        EXPECT_FALSE(view.dialog().windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(view.dialog().windowFlags() & Qt::WindowMaximizeButtonHint);
        auto* heading = qobject_cast<QLabel*>(view.widgetFor(f.get<ui::Control>("lblNadpis")));
        EXPECT_EQ(heading->text().toStdString(), fw::messageText("COR1"));
        auto* list = qobject_cast<QPlainTextEdit*>(view.widgetFor(f.get<ui::Control>("edtNadpis")));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isReadOnly());
        EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Model year, e-mail address, first name and first registration are missing.
        const std::string shown = list->toPlainText().toStdString();
        for (int bit : {5, 7, 8, 9}) EXPECT_NE(shown.find(fw::messageText("COR" + std::to_string(bit))), std::string::npos);
        EXPECT_EQ(shown.find(fw::messageText("COR6")), std::string::npos);
        for (const char* card : {"cmdDrzitel", "cmdVozidlo"})
          EXPECT_EQ(qobject_cast<QPushButton*>(view.widgetFor(f.get<ui::Control>(card)))->text().toStdString(),
                    fw::messageText("COR2"));
        auto* exit = qobject_cast<QPushButton*>(view.widgetFor(f.get<ui::Control>("cmdExit")));
        EXPECT_EQ(exit->text().toStdString(), " " + fw::messageText("COR3"));
        EXPECT_EQ(exit->toolTip().toStdString(), fw::messageText("PEL20053"));

        QImage img = view.grab();
        EXPECT_EQ(img.size(), QSize(f.Width, f.Height) * img.devicePixelRatio());
        std::filesystem::path png = std::filesystem::path(BRANDMOD_TEST_OUTPUT_DIR) / "mandatory_dialog.png";
        ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
        EXPECT_GT(std::filesystem::file_size(png), 1000u);
      })
      .click("cmdExit");
  extract_020_akce hook;
  EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm)), 1);
  EXPECT_TRUE(hook.lCancel);
  EXPECT_EQ(headless->takeFailures(), std::vector<std::string>{});
}
