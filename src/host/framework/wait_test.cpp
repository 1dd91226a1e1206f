#include "host/framework/wait.h"

#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"

namespace host::framework {
namespace {

class WaitTest : public host::testing::BareHostFixture {
 protected:
  void SetUp() override {
    BareHostFixture::SetUp();
    ui = std::make_shared<ui::HeadlessUi>();
    h.ui = ui;
  }
  std::shared_ptr<ui::HeadlessUi> ui;
};

TEST_F(WaitTest, WaitWindowShowsItsCaptionAndClosesOnRelease) {
  auto w = std::make_shared<com_frmcekejte>();
  EXPECT_FALSE(w->Visible);
  EXPECT_TRUE(ui->waitWindows().empty());  // nothing on screen before Show
  w->lblCekejte.Caption = "Probíhá kontrola ID vykázaných pozicí...";
  if (!w->Visible) w->Show();
  EXPECT_TRUE(w->Visible);
  w->lblCekejte.Caption = "Odesílá se hlášení na SFTP server (a.csv)";  // a window on screen follows its caption
  EXPECT_EQ(std::string(w->lblCekejte.Caption), "Odesílá se hlášení na SFTP server (a.csv)");
  ASSERT_EQ(ui->waitWindows().size(), 1u);
  auto rec = ui->waitWindows()[0];
  EXPECT_EQ(rec.texts, (std::vector<std::string>{"Probíhá kontrola ID vykázaných pozicí...",
                                                 "Odesílá se hlášení na SFTP server (a.csv)"}));
  EXPECT_EQ(rec.shown, 1);
  EXPECT_TRUE(rec.open);
  w.reset();
  EXPECT_FALSE(ui->waitWindows()[0].open);

  frmCekejte old;
  old.Show();
  old.Release();
  EXPECT_FALSE(old.Visible);
  EXPECT_FALSE(ui->waitWindows().back().open);
}

TEST_F(WaitTest, WaitWindowWithoutUiShowsNothing) {
  h.ui.reset();
  frmCekejte w;
  w.lblCekejte.Caption = "x";
  w.Show();
  EXPECT_FALSE(w.Visible);
}

TEST_F(WaitTest, MessageBoxStyleAsTheHostNumbersIt) {
  struct Case {
    int style;
    ui::Buttons buttons;
    ui::Icon icon;
    int defaultButton;
  } cases[] = {
      {0, ui::Buttons::Ok, ui::Icon::None, 1},
      {kMbYesNo | kMbIconQuestion, ui::Buttons::YesNo, ui::Icon::Question, 1},
      {kMbYesNoCancel | kMbIconExclamation | kMbDefault2, ui::Buttons::YesNoCancel, ui::Icon::Exclamation, 2},
      {53, ui::Buttons::RetryCancel, ui::Icon::Exclamation, 1},
      {kMbAbortRetryIgnore | kMbIconStop | kMbDefault3, ui::Buttons::AbortRetryIgnore, ui::Icon::Stop, 3},
      {kMbOkCancel | kMbIconInformation, ui::Buttons::OkCancel, ui::Icon::Information, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    auto pressed = ui::answersOf(c.buttons).back();
    ui->answer(pressed);
    EXPECT_EQ(messageBox("Text", c.style, "Titulek", 3000), static_cast<int>(pressed));
    const auto& b = ui->boxes().back().box;
    EXPECT_EQ(b.buttons, c.buttons);
    EXPECT_EQ(b.icon, c.icon);
    EXPECT_EQ(b.defaultButton, c.defaultButton);
    EXPECT_EQ(b.timeout, std::chrono::milliseconds(3000));
    EXPECT_EQ(b.title, "Titulek");
    EXPECT_EQ(b.text, "Text");
  }
  ui->answer(ui::Answer::TimedOut);
  EXPECT_EQ(messageBox("x", kMbYesNo, "", 100), kMbTimedOut);
  h.ui.reset();
  EXPECT_EQ(messageBox("Smazat?", kMbYesNo), kMbTimedOut);  // nobody answers yes on the user's behalf
}

}  // namespace
}  // namespace host::framework
