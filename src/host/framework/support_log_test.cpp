/*
 * Runs the writer against a host with real tables in a temporary directory and reads the rows back
 * through storedRows, outside the session that wrote them. The tests cover the field values of
 * each writer, the replacement of unsuitable arguments, the error block, the box and the two
 * failure points before and after the insert. The last one checks that a buffered work area of the
 * caller does not hold a row back. The fixture's clock, UI and session properties are the inputs
 * the tests change.
 */
#include "host/framework/support_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/db/db.h"
#include "host/db/text.h"
#include "host/schema/framework.h"
#include "host/session/app_object.h"
#include "host/session/host_setup.h"
#include "host/session/test_ui.h"
#include "host/session/vorncommu.h"
#include "host/testing/temp_root.h"
#include "host/testing/test_host.h"

using namespace host;
using db::Value;
using framework::SupportLogCall;
using framework::SupportLogWriter;

namespace {

// Needed only for its class name, which the error block puts before the procedure.
class Caller : public db::Object {
 public:
  std::string className() const override { return "import_063_krs"; }
};

class SupportLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<ManualClock>(db::DateTime::of(db::Date::ymd(2026, 3, 10), 6, 30, 15));
    // The server offset of 3600 seconds sets server time apart from the workstation's clock.
    // Without it the check of p_datcas could not tell which of the two was written.
    Settings s = Settings::parse(
        "country = CZE\napp.id = 4\nuser.id = 7\nuser.name = Jana Dvořáková\nstation.id = 3\n"
        "station.name = SERVIS-01\nserver.offset = 3600\n");
    HostParts parts;
    parts.ui = ui;
    parts.clock = clock;
    // Makes the support log exist before the first insert; the writer itself does not create it.
    parts.createTables = true;
    h = makeHost(root, s, parts);
    // The writer takes no host argument and reads host(), so h has to be in scope for as long as a
    // test calls it.
    scope = std::make_unique<HostScope>(h);
  }
  void TearDown() override {
    // The scope ends before the host it was made for is emptied.
    scope.reset();
    h = Host{};
  }

  // The rows of the support log as another workstation reads them.
  std::vector<db::BagPtr> rows() { return host::testing::storedRows(*h.engine, schema::kSupportLogTable); }

  // A sample error whose four values can each be found again in the expected description.
  static ErrorInfo error() {
    ErrorInfo e;
    e.number = 1705;
    e.message = "File access is denied";
    e.procedure = "import_ceniky";
    e.line = 212;
    return e;
  }

  // Declared first and therefore destroyed last, after the host that keeps its tables in this
  // directory.
  host::testing::TempRoot root{"support_log"};
  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<host::testing::CountingUi> ui = std::make_shared<host::testing::CountingUi>();
  Host h;
  std::unique_ptr<HostScope> scope;
};

}  // namespace

TEST_F(SupportLogTest, EachWriterFillsTheTwelveFieldsItsOwnWay) {
  // Differs from the brand 63 passed in the call, so p_znacka shows its source: the extract writes
  // 63 from the call, the import 20 from here.
  h.goApp->oKomunik()->set("iZnackaID", 20);
  const struct {
    SupportLogWriter writer;
    // The name is put into the session object, and writtenName below says what should arrive. A
    // null becomes an empty text for the extract and VEACT but stays null for the import.
    Value userName;
    const char* kind;      // written as p_soubor
    std::int64_t brand;    // written as p_znacka
    Value writtenName;     // written as p_uzi_jm
  } cases[] = {
      {SupportLogWriter::SlovakExtract, Value("Jana Dvořáková"), "EX", 63, Value("Jana Dvořáková")},
      {SupportLogWriter::SlovakExtract, Value(), "EX", 63, Value("")},
      {SupportLogWriter::Veact, Value(), "EX", 20, Value("")},
      {SupportLogWriter::PriceListImport, Value("Jana Dvořáková"), "", 20, Value("Jana Dvořáková")},
      {SupportLogWriter::PriceListImport, Value(), "", 20, Value()},
  };
  for (const auto& c : cases) {
    h.goVC->set("uzi_jmeno", c.userName);
    int logged = 0;
    framework::writeSupportLogRow(c.writer,
                                  {.result = Value(1), .kind = Value("EX"), .fileName = Value("SER_063_20260309.txt"),
                                   .text = Value("OK - TXT bylo odesláno na SFTP"), .brand = 63},
                                  logged);
    EXPECT_EQ(logged, 1);
    // The rows add up over the cases, so the last one is the row just written.
    auto r = rows().back();
    // Character fields come back padded with spaces to their width, so they are trimmed before the
    // comparison. The memo p_popis is compared as it is.
    EXPECT_EQ(db::trimRight(r->get("p_soubor").text()), c.kind);
    EXPECT_EQ(r->get("p_znacka").integer(), c.brand);
    EXPECT_EQ(r->get("p_stat").text(), "CZE");
    EXPECT_EQ(r->get("p_aplik").integer(), 4);
    // The workstation's own time, not the server's (an hour ahead).
    EXPECT_EQ(r->get("p_datcas").dateTime(), clock->now());
    EXPECT_EQ(r->get("p_vysledek").integer(), 1);
    EXPECT_EQ(r->get("p_popis").text(), "OK - TXT bylo odesláno na SFTP");
    EXPECT_EQ(r->get("p_uzi_id").integer(), 7);
    EXPECT_EQ(r->get("p_sta_id").integer(), 3);
    // Null is tested on its own, because text() of the trimmed field could not be compared with a
    // null expectation.
    if (c.writtenName.isNull()) EXPECT_TRUE(r->get("p_uzi_jm").isNull());
    else EXPECT_EQ(db::trimRight(r->get("p_uzi_jm").text()), c.writtenName.text());
    EXPECT_EQ(db::trimRight(r->get("p_sta_jm").text()), "SERVIS-01");
    EXPECT_EQ(db::trimRight(r->get("p_jmenos").text()), "SER_063_20260309.txt");
  }
  EXPECT_EQ(rows().size(), std::size(cases));
  EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(SupportLogTest, TheImportSaysBrand63WithoutANumericBrandOfTheHost) {
  // Neither a null nor the text "63" is numeric, so both take the fallback and the text is not
  // converted.
  for (Value brand : {Value(), Value("63")}) {
    h.goApp->oKomunik()->set("iZnackaID", brand);
    int logged = 0;
    framework::writeSupportLogRow(SupportLogWriter::PriceListImport, {.result = Value(0)}, logged);
    EXPECT_EQ(rows().back()->get("p_znacka").integer(), 63);
  }
  // With the application object gone there is no oKomunik to ask, and the same fallback has to
  // apply without an error.
  h.goApp.reset();
  int logged = 0;
  framework::writeSupportLogRow(SupportLogWriter::PriceListImport, {.result = Value(0)}, logged);
  EXPECT_EQ(rows().back()->get("p_znacka").integer(), 63);
}

TEST_F(SupportLogTest, ArgumentsOfTheWrongKindAreWrittenAsZeroAndEmptyTexts) {
  int logged = 0;
  // Every argument has a kind its field does not expect. The numbers 5, 12 and 3.5 become empty
  // texts, and the texts "1" become 0 for both the result and the flags.
  framework::writeSupportLogRow(
      SupportLogWriter::SlovakExtract,
      {.result = Value("1"), .kind = Value(5), .fileName = Value(12), .text = Value(3.5), .flags = Value("1")}, logged);
  auto r = rows().back();
  EXPECT_EQ(r->get("p_vysledek").integer(), 0);
  EXPECT_EQ(db::trimRight(r->get("p_soubor").text()), "");
  EXPECT_EQ(db::trimRight(r->get("p_jmenos").text()), "");
  EXPECT_EQ(r->get("p_popis").text(), "");
  EXPECT_TRUE(ui->boxes.empty());  // flags that are not a number count as 0
}

TEST_F(SupportLogTest, AnErrorAddsItsBlockWithTheObjectOrWithoutIt) {
  auto caller = std::make_shared<Caller>();
  // No object is set yet, so the "P:" line holds the procedure alone.
  SupportLogCall call{.result = Value(0), .text = Value("Konflikt při importu ceníku"), .error = error()};
  EXPECT_EQ(framework::supportLogDescription(call),
            "Konflikt při importu ceníku\r\n"
            "E:  1705 - File access is denied\r\n"
            "P:  import_ceniky\r\n"
            "L:  212\r\n");
  call.object = caller;
  // A null text counts as empty, which leaves the CR LF before the block as the first thing in the
  // description.
  call.text = Value();
  EXPECT_EQ(framework::supportLogDescription(call),
            "\r\nE:  1705 - File access is denied\r\nP:  import_063_krs.import_ceniky\r\nL:  212\r\n");
  int logged = 0;
  framework::writeSupportLogRow(SupportLogWriter::Veact, call, logged);
  // The stored memo must equal the composed text in full, line breaks included.
  EXPECT_EQ(rows().back()->get("p_popis").text(), framework::supportLogDescription(call));
}

TEST_F(SupportLogTest, FlagBitZeroShowsTheWholeDescriptionAfterTheRowIsStored) {
  const struct {
    SupportLogWriter writer;
    const char* caption;
  } cases[] = {{SupportLogWriter::SlovakExtract, "Konflikt"},
               {SupportLogWriter::Veact, "Konflikt"},
               {SupportLogWriter::PriceListImport, "Nelze importovat"}};
  for (const auto& c : cases) {
    // The UI is shared by the cases, so it is emptied for the count of one box to hold each time.
    ui->boxes.clear();
    int logged = 0;
    // Flags 3 has bits 0 and 1 set: the box must appear because bit 0 is masked out, where a
    // comparison with 1 would miss it.
    SupportLogCall call{.result = Value(0), .text = Value("Soubor nelze načíst"), .error = error(),
                        .flags = Value(3)};
    framework::writeSupportLogRow(c.writer, call, logged);
    ASSERT_EQ(ui->boxes.size(), 1u);
    const auto& box = ui->boxes[0];
    EXPECT_EQ(box.text, framework::supportLogDescription(call));
    EXPECT_EQ(box.title, c.caption);
    EXPECT_EQ(box.icon, ui::Icon::Exclamation);
    EXPECT_EQ(box.buttons, ui::Buttons::Ok);
    EXPECT_EQ(box.timeout, std::chrono::milliseconds(5000));
  }
  // A box that fails leaves the row written and the caller told.
  ui->throwOnBox = true;
  // The mark starts at 0 again, so the 1 found after the exception comes from this call.
  int logged = 0;
  EXPECT_THROW(framework::writeSupportLogRow(SupportLogWriter::Veact, {.result = Value(1), .flags = Value(1)}, logged),
               std::runtime_error);
  EXPECT_EQ(logged, 1);
  // Three rows from the cases above and one from the call whose box failed.
  EXPECT_EQ(rows().size(), 4u);
}

TEST_F(SupportLogTest, ARowThatCannotBeStoredShowsNoBoxAndLeavesTheMarkAsItWas) {
  // The session's data root has no support log where the session object says it is.
  std::filesystem::create_directories(root / "elsewhere");
  // The directory exists but holds no tables. The writer builds the path from this property, so
  // the insert fails although the host's own tables are in place.
  h.goVC->set("cfn_dataroot", (root / "elsewhere").string());
  int logged = 0;
  EXPECT_ANY_THROW(framework::writeSupportLogRow(SupportLogWriter::PriceListImport,
                                                 {.result = Value(0), .text = Value("x"), .flags = Value(1)}, logged));
  // The exception leaves the writer before the mark and before the box, even though bit 0 asks for
  // one.
  EXPECT_EQ(logged, 0);
  EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(SupportLogTest, ARowIsStoredAtOnceAlsoWhereTheCallersSessionBuffersTheLog) {
  // The work area is opened once by the schema's name and once by the full path, since the writer
  // has to recognise the log in both forms.
  for (bool fullPath : {false, true}) {
    SCOPED_TRACE(fullPath);
    const std::string table =
        fullPath ? (root / "free").string() + "\\podpory.dbf" : std::string(schema::kSupportLogTable);
    // The alias is unlike the table's name, so the log cannot be found by alias.
    auto& mine = h.engine->session().use(table, "mojepodpory");
    mine.setBuffering(db::buffering::kTableOptimistic);
    // Counted after the work area is opened, and compared by difference because the second pass
    // finds the row of the first.
    const auto before = rows().size();
    int logged = 0;
    framework::writeSupportLogRow(SupportLogWriter::SlovakExtract, {.result = Value(1), .text = Value("OK")}, logged);
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(rows().size(), before + 1);  // another workstation sees it now
    // Flushing the caller's buffer must add nothing: the count stays at before + 1.
    EXPECT_TRUE(mine.tableUpdate());       // and nothing of it waits in the caller's buffer
    EXPECT_EQ(rows().size(), before + 1);
    // Frees the alias for the next pass.
    h.engine->session().close("mojepodpory");
  }
}
