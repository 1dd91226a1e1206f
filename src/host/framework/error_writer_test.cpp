/*
 * Checks the error writer's returned text against what reaches the log on disk. The fixture
 * installs a host with a fixed clock, so whole log lines can be compared literally, and the cases
 * run through formatting only, recording, refusals with and without a user value, and a log that
 * cannot be written. The last test leaves the fixture out because it needs no host to be
 * installed.
 */
#include "host/framework/error_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/session/host.h"
#include "host/testing/host_fixture.h"

using namespace host;
using host::framework::com_zapis_error;
using host::framework::krs_zapis_error;

namespace {

// Supplies a known class name for the class field of the log line.
class Named : public db::Object {
 public:
  std::string className() const override { return "zak_slevy"; }
};

class ErrorWriterTest : public host::testing::BareHostFixture {
 protected:
  void SetUp() override {
    BareHostFixture::SetUp();
    // Must match the timestamp that opens the expected log line, 2025-11-03 14:05:09.
    clock->set(db::DateTime::of(db::Date::ymd(2025, 11, 3), 14, 5, 9));
  }
  // Reads the file anew at each call. It is also called before anything was recorded, so a log
  // that does not exist yet has to read as no lines.
  std::vector<std::string> logLines() const {
    return host::testing::readLines(root / "log" / com_zapis_error::kLogFileName);
  }
  static ErrorInfo error(int number, std::string message, db::Value userValue = {}) {
    ErrorInfo e;
    e.number = number;
    e.message = std::move(message);
    e.procedure = "zak_slevy._zak_uplatnit_slevu";
    e.line = 318;
    e.userValue = std::move(userValue);
    return e;
  }
};

}  // namespace

TEST_F(ErrorWriterTest, DescribesTheErrorAndRecordsItInWriteMode) {
  com_zapis_error w;
  auto e = error(1585, "Update conflict");
  const std::string text = "Chyba č. 1585: Update conflict\r\nProcedura: zak_slevy._zak_uplatnit_slevu\r\nŘádek: 318";

  EXPECT_EQ(w.zapis_error(e, std::make_shared<Named>(), 0), text);
  EXPECT_TRUE(logLines().empty()) << "mode 0 only formats";

  EXPECT_EQ(w.zapis_error(e, std::make_shared<Named>(), w.iEM_Write), text);
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  // The 1 between the line number 318 and the class is the data session's number.
  EXPECT_EQ(lines[0], "2025-11-03 14:05:09 | 1585 | zak_slevy._zak_uplatnit_slevu | 318 | 1 | zak_slevy | Update conflict");

  // Without an object the class is left empty.
  w.zapis_error(e, nullptr, w.iEM_Write);
  ASSERT_EQ(logLines().size(), 2u);
  // The two spaces between the bars are the empty class field: it keeps its place, so the message
  // stays the seventh field.
  EXPECT_NE(logLines()[1].find("| 1 |  | Update conflict"), std::string::npos);
}

TEST_F(ErrorWriterTest, RefusalIsWrittenOnlyWithAUserValue) {
  struct Case {
    db::Value userValue;
    bool written;
    std::string message;
  };
  const Case cases[] = {
      {db::Value(), false, "User thrown error"},
      {db::Value(""), false, "User thrown error"},
      {db::Value("Zakázka je vyfakturována"), true, "Zakázka je vyfakturována"},
  };
  // The older writer of _krs_tools behaves the same.
  com_zapis_error common;
  krs_zapis_error older;
  EXPECT_EQ(older.className(), "zapis_error");
  for (const com_zapis_error* w : {static_cast<const com_zapis_error*>(&common),
                                   static_cast<const com_zapis_error*>(&older)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(w->className() + " / " + c.userValue.toString());
      // Both writers append to the same log and it is not emptied between cases, so each case is
      // measured against the count just before it. After both rounds it holds two lines, one from
      // each writer.
      auto before = logLines().size();
      std::string text = w->zapis_error(error(kRefusal, kRefusalMessage, c.userValue), nullptr, w->iEM_Write);
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // check.
      EXPECT_EQ(text.rfind("Chyba č. 2071: " + c.message + "\r\n", 0), 0u) << text;
      auto lines = logLines();
      ASSERT_EQ(lines.size(), before + (c.written ? 1 : 0));
      if (c.written) {
        EXPECT_NE(lines.back().find("| 2071 |"), std::string::npos);
        EXPECT_NE(lines.back().find(c.message), std::string::npos);
      }
    }
  }
}

TEST_F(ErrorWriterTest, AFailingLogIsLeftOut) {
  std::filesystem::create_directories(root);
  // A plain file takes the name of the log's folder, so the log cannot be created beneath it.
  std::ofstream(root / "log") << "not a folder";
  com_zapis_error w;
  std::string text;
  EXPECT_NO_THROW(text = w.zapis_error(error(9, "Data type mismatch"), nullptr, w.iEM_Write));
  EXPECT_EQ(text.rfind("Chyba č. 9: Data type mismatch", 0), 0u);
}

TEST(ErrorWriter, WithoutAHostItStillDescribes) {
  // The test means something only while no earlier test has left a host installed.
  ASSERT_EQ(currentHost(), nullptr);
  com_zapis_error w;
  ErrorInfo e;
  e.number = 12;
  e.message = "Variable 'LCX' is not found";
  // Procedure and line were never set, so they show the defaults of ErrorInfo: an empty name and
  // 0.
  EXPECT_EQ(w.zapis_error(e, nullptr, w.iEM_Write), "Chyba č. 12: Variable 'LCX' is not found\r\nProcedura: \r\nŘádek: 0");
  EXPECT_FALSE(com_zapis_error::logFile().has_value());
}
