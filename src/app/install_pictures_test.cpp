// The pictures of the module's forms in a demo installation: every one the
// forms name is there, at its size, and the forms show them.
#include "app/install_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "app/commands.h"
#include "app/host_app.h"
#include "discount/dialogs/entitlement_pages.h"
#include "discount/dialogs/nonaddressed_page.h"
#include "host/session/vorncommu.h"
#include "host/testing/temp_root.h"
#include "host/ui/qt/qt_ui.h"
#include "reports/prism/settings_form.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace hq = host::ui::qt;

// The colours of a picture: a blank one has one.
std::size_t colours(const QImage& img) {
  std::set<QRgb> seen;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) seen.insert(img.pixel(x, y));
  return seen.size();
}

TEST(InstallationPictures, InitDrawsEveryPictureTheFormsNameAndTheSettingsFormShowsThem) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const host::testing::TempRoot dir("pictures");
  std::ostringstream out, err;
  auto clock = std::make_shared<host::ManualClock>(host::db::DateTime::of(host::db::Date::ymd(2026, 3, 10), 9, 0, 0));
  ASSERT_EQ(runCommand({"init", (dir / "root").string()}, {out, err, clock, false}), kOk) << err.str();
  const fs::path folder = dir / "root" / "graphics" / "bmp";
  std::set<std::string> files;
  for (const auto& pic : modulePictures()) {
    SCOPED_TRACE(pic.file);
    EXPECT_TRUE(files.insert(pic.file).second);  // each file once, at one size
    QImage img(QString::fromStdString((folder / pic.file).string()));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(pic.width, pic.height));
    EXPECT_GT(colours(img), 2u);  // words or a symbol were drawn
  }
  EXPECT_NE(out.str().find("graphics/bmp: " + std::to_string(files.size()) + " pictures"), std::string::npos);

  // The settings form of the demo branch finds its pictures.
  HostApp app(dir / "root", HostOptions{.clock = clock});
  reports::prism::frmPrism063_nastaveni form;
  ASSERT_TRUE(form.init());
  form.Visible = true;
  hq::FormView view(form);
  view.showOffscreen();
  for (const char* path : {"pgfNastaveni.Page1.cnt_1.img_mechanicke", "pgfNastaveni.Page1.cnt_1.img_pult", "imgLogo"}) {
    auto* label = qobject_cast<QLabel*>(view.widgetFor(form.get<host::ui::Control>(path)));
    ASSERT_NE(label, nullptr) << path;
    EXPECT_FALSE(label->pixmap().isNull()) << path;
  }
  EXPECT_FALSE(qobject_cast<QPushButton*>(view.widgetFor(form.cmdSave))->icon().isNull());
  form.pgfNastaveni.setActivePage(2);
  view.sync();
  QImage shot = view.grab();
  EXPECT_TRUE(shot.save(QString::fromStdString((fs::path(BRANDMOD_TEST_OUTPUT_DIR) / "prism_settings_demo.png").string())));
  form.release();

  // So do the pages of the discount chooser.
  discount::dialogs::cntsleva_3 page;
  host::ui::Form holder;
  holder.adopt("cntSleva", std::make_unique<discount::dialogs::cntsleva_10>());
  holder.Visible = true;
  hq::FormView pages(holder);
  pages.showOffscreen();
  EXPECT_FALSE(QImage(QString::fromStdString(page.Image1.Picture)).isNull()) << page.Image1.Picture;
  auto* icon = qobject_cast<QLabel*>(pages.widgetFor(holder.get<host::ui::Control>("cntSleva.Image1")));
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->pixmap().isNull());
}

}  // namespace
}  // namespace app
