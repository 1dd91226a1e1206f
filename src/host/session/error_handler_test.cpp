/*
 * Checks the handler's three outputs for one error: the entry in memory, the line in the log and
 * the message box. The fixture installs a host with a fixed clock and a UI that counts boxes, so
 * log lines can be compared as whole strings. Further tests take away the dialog, the UI, the log
 * folder and finally the host, and expect the entry to be recorded each time.
 */
#include "host/session/error_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/session/host.h"
#include "host/session/test_ui.h"
#include "host/testing/host_fixture.h"

using namespace host;
using host::testing::CountingUi;

namespace {

// An object with a fixed class name, the one thing Handle reads from the object it is given.
class Named : public db::Object {
 public:
  std::string className() const override { return "data_063"; }
};

class ErrorHandlerTest : public host::testing::BareHostFixture {
 protected:
  void SetUp() override {
    BareHostFixture::SetUp();
    // The log line starts with the host's clock, so a fixed time makes it predictable.
    clock->set(db::DateTime::of(db::Date::ymd(2024, 3, 5), 6, 10, 0));
    h.ui = fakeUi;
    h.goEr = std::make_shared<ErrorHandler>();
  }
  std::vector<std::string> logLines() const {
    return host::testing::readLines(root / "log" / ErrorHandler::kLogFileName);
  }

  // Kept beside h.ui so that a test can still count the boxes after it resets h.ui.
  std::shared_ptr<CountingUi> fakeUi = std::make_shared<CountingUi>();
};

}  // namespace

TEST_F(ErrorHandlerTest, RecordsAndShowsAnError) {
  auto obj = std::make_shared<Named>();
  // Session 3 differs from the 1 used in the other tests, so a swapped or fixed session number
  // would show up in the entry and the log.
  h.goEr->Handle(obj, 12, "data_063._open_tables", 42, 3, "Variable 'LCX' is not found");

  ASSERT_EQ(h.goEr->entries().size(), 1u);
  const auto& e = h.goEr->entries()[0];
  EXPECT_EQ(e.objectClass, "data_063");
  EXPECT_EQ(e.number, 12);
  EXPECT_EQ(e.procedure, "data_063._open_tables");
  EXPECT_EQ(e.line, 42);
  EXPECT_EQ(e.dataSession, 3);
  EXPECT_EQ(e.message, "Variable 'LCX' is not found");
  EXPECT_TRUE(e.shown);

  ASSERT_EQ(fakeUi->boxes.size(), 1u);
  const auto& box = fakeUi->boxes[0];
  EXPECT_EQ(box.icon, ui::Icon::Stop);
  EXPECT_EQ(box.buttons, ui::Buttons::Ok);
  EXPECT_EQ(box.title, ErrorHandler::kDialogTitle);
  EXPECT_EQ(box.text, ErrorHandler::dialogText(e));
  for (const char* part : {"12", "Variable 'LCX' is not found", "data_063._open_tables", "42"})
    EXPECT_NE(box.text.find(part), std::string::npos) << part;

  auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "2024-03-05 06:10:00 | 12 | data_063._open_tables | 42 | 3 | data_063 | Variable 'LCX' is not found");
}

TEST_F(ErrorHandlerTest, DialogIsSuppressedWhileAskedOrWithoutAUi) {
  h.goEr->lPreskocDialog = true;
  // Passes neither an object nor a message, which leaves two empty fields in the log line checked
  // below.
  h.goEr->Handle(nullptr, 2071, "custimepro.zapis", 7, 1);
  EXPECT_TRUE(fakeUi->boxes.empty());
  EXPECT_FALSE(h.goEr->entries().back().shown);
  EXPECT_TRUE(h.goEr->lPreskocDialog) << "the handler leaves the switch to its caller";

  h.goEr->lPreskocDialog = false;
  // The switch is off again here, so the missing UI alone must keep the box away.
  h.ui.reset();
  h.goEr->Handle(nullptr, 1098, "x.y", 1, 1, "no screen");
  EXPECT_TRUE(fakeUi->boxes.empty());
  EXPECT_FALSE(h.goEr->entries().back().shown);

  // Both are recorded and logged all the same; no object leaves its class empty.
  ASSERT_EQ(h.goEr->entries().size(), 2u);
  EXPECT_EQ(h.goEr->entries()[0].objectClass, "");
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  // The empty class and message keep their separators, so the number of columns stays the same.
  EXPECT_EQ(lines[0], "2024-03-05 06:10:00 | 2071 | custimepro.zapis | 7 | 1 |  | ");
}

TEST_F(ErrorHandlerTest, LogKeepsOneLinePerErrorWhateverTheMessage) {
  h.goEr->lPreskocDialog = true;
  h.goEr->Handle(nullptr, 1098, "a.b", 1, 1, "Při inicializaci:\r\n\r\nKonflikt:\r\nP: a.b\tx");
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  // Each CR LF pair turns into one " / ", so the doubled break gives " /  / " with two blanks in
  // the middle, and the tab becomes a single blank.
  EXPECT_NE(lines[0].find("Při inicializaci: /  / Konflikt: / P: a.b x"), std::string::npos) << lines[0];
}

TEST_F(ErrorHandlerTest, NeverThrows) {
  // The log folder cannot be made: a file stands in its place.
  std::filesystem::create_directories(root);
  std::ofstream(root / "log") << "not a folder";
  // The box fails as well, so one call meets both failures.
  fakeUi->throwOnBox = true;
  EXPECT_NO_THROW(h.goEr->Handle(nullptr, 9, "a.b", 1, 1, "Data type mismatch"));
  EXPECT_EQ(h.goEr->entries().size(), 1u);
  // The count of one shows that the failed log did not stop Handle from reaching the dialog.
  EXPECT_EQ(fakeUi->boxes.size(), 1u);
}

TEST(ErrorHandler, WithoutAnInstalledHostOnlyRecords) {
  // The test means something only with no host installed, hence the ASSERT: Handle must then skip
  // both the log and the box.
  ASSERT_EQ(currentHost(), nullptr);
  ErrorHandler er;
  EXPECT_NO_THROW(er.Handle(nullptr, 5, "p", 2, 1, "Record is out of range"));
  ASSERT_EQ(er.entries().size(), 1u);
  EXPECT_FALSE(er.entries()[0].shown);
  EXPECT_FALSE(ErrorHandler::logFile().has_value());
}
