/*
 * Exercises the general procedures of qtmtools, from VAT and message boxes to drives, the packer's
 * progress and the mail client, against a host that talks to a headless UI instead of a screen.
 * The fixture builds a fresh host for each test and makes it the current one; the procedures find
 * the host there, so a test steers them by changing the host's fields, queuing answers in the UI
 * or replacing a hook. Results are read back from the return value, from the boxes and windows the
 * UI recorded, or from the text of the raised error. Most tests run a table of cases through one
 * loop, with the case named in the failure trace. State that belongs to the process (main window,
 * drive map, bell, mail launcher, current folder) has to be put back before the next test.
 */
#include "frame/qtmtools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "host/platform/email.h"
#include "host/platform/winpath.h"
#include "host/session/app_object.h"
#include "host/session/error_handler.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "host/session/vorncommu.h"
#include "host/testing/temp_root.h"
#include "host/ui/form.h"
#include "host/ui/headless.h"

namespace frame::qtmtools {
namespace {

namespace fs = std::filesystem;
namespace ui = host::ui;
using VD = host::VatDefaults;

// Expected amounts are parsed from decimal text, so a value such as 17.36 is compared as money and
// does not pass through a double on the way.
Money money(const char* text) { return Money::parse(text).value(); }

// The text of the host error that fn raises; "" when it raises none.
template <typename Fn>
std::string raisedText(Fn fn) {
  // Number and text are joined into one string, so a single comparison covers both: error 1098
  // with its text reads "1098 Špatně zadané parametry". An exception of another type is not caught
  // here and fails the test that called it.
  try {
    fn();
  } catch (const host::HostError& e) {
    return std::to_string(e.number()) + " " + e.what();
  }
  return {};
}

// A test may change h after SetUp, for example reset h.goap or replace h.ui, and the procedures
// see the change at their next call.
class QtmToolsTest : public ::testing::Test {
 protected:
  // The order matters: the host is made from the parts, and only then can the scope make it
  // current. The UI is also kept in a member of its own, so tests can queue answers and read boxes
  // as HeadlessUi.
  void SetUp() override {
    ui = std::make_shared<ui::HeadlessUi>();
    host::HostParts parts;
    parts.goLn = std::make_shared<host::MessageLibrary>();
    parts.goEr = std::make_shared<host::ErrorHandler>();
    parts.ui = ui;
    h = host::makeHost(root, parts);
    scope = std::make_unique<host::HostScope>(h);
    mainWindow() = MainWindow{};
    // The drive map belongs to the process, not to the host, so a new host does not reset it;
    // TearDown restores this copy.
    savedDrives = host::platform::processDrives();
  }

  void TearDown() override {
    // The work-message window outlives the call that opened it and shows itself through the UI's
    // wait window, so it is released first, while the host and its UI are still in place.
    releaseGowkmess();
    // A total left over from one test would choose the window class and the percentage in the next
    // one that calls packprocess.
    pitotalsize() = Value();
    mainWindow() = MainWindow{};
    host::platform::setProcessDrives(savedDrives);
    // The scope was made from h and ends before h is emptied.
    scope.reset();
    h = host::Host{};
  }

  // Members are destroyed in reverse order, so the temporary folder, declared first, outlasts the
  // host that was made on it.
  host::testing::TempRoot root{"qtmtools"};
  std::shared_ptr<ui::HeadlessUi> ui;
  host::Host h;
  std::unique_ptr<host::HostScope> scope;
  host::platform::DriveMap savedDrives;
};

// --- dph --------------------------------------------------------------------

TEST_F(QtmToolsTest, DphWithModesPassed) {
  // The rows are worked by hand. With s_dph, 21/121 = 0.17355 becomes 0.1736, so 100 gives 17.36
  // even unrounded, where the full coefficient would give 17.3554. A negative amount shows the
  // directions: -10.005 at 10 % is -1.0005, which goes up to -1.00 and down to -1.01. Decimals of
  // 2.9 count as 2, so 1.0005 goes up to 1.01; taken as 3 they would give 1.001. The first row has
  // a text as amount and a null rate, and still gives zero because ne_dph answers before the
  // arguments are examined.
  struct Case {
    const char* what;
    Value amount, rate, mode, rounding, decimals;
    const char* vat;
  } cases[] = {
      {"no VAT, whatever the amount", Value("x"), Value(), VD::ne_dph, VD::dph_roundtype_top, 2, "0"},
      {"no VAT of money", money("1234.56"), 21, VD::ne_dph, VD::dph_roundtype_alg, 2, "0"},
      {"including VAT: coefficient 0.1736", 100, 21, VD::s_dph, VD::dph_roundtype_top, 2, "17.36"},
      {"including VAT, not rounded", 100, 21, VD::s_dph, VD::dph_roundtype_not, 2, "17.36"},
      {"including VAT: 15/115 taken as 0.1304", 1000, 15, VD::s_dph, VD::dph_roundtype_not, 4, "130.4"},
      {"without VAT", 100, 21, VD::bez_dph, VD::dph_roundtype_top, 2, "21"},
      {"negative, up", -10.005, 10, VD::bez_dph, VD::dph_roundtype_top, 2, "-1.00"},
      {"negative, down", -10.005, 10, VD::bez_dph, VD::dph_roundtype_bot, 2, "-1.01"},
      {"negative, arithmetic", -10.005, 10, VD::bez_dph, VD::dph_roundtype_alg, 2, "-1.00"},
      {"negative, not rounded", -10.005, 10, VD::bez_dph, VD::dph_roundtype_not, 2, "-1.0005"},
      {"half away from zero", 12.5, 10, VD::bez_dph, VD::dph_roundtype_alg, 1, "1.3"},
      {"negative half away from zero", -12.5, 10, VD::bez_dph, VD::dph_roundtype_alg, 1, "-1.3"},
      {"up to whole units", 10.01, 10, VD::bez_dph, VD::dph_roundtype_top, 0, "2"},
      {"whole part of the decimals", 10.005, 10, VD::bez_dph, VD::dph_roundtype_top, 2.9, "1.01"},
      {"negative decimals: tens", 1234, 10, VD::bez_dph, VD::dph_roundtype_alg, -1, "120"},
      {"rate -100 including VAT has nothing to divide by", 100, -100, VD::s_dph, VD::dph_roundtype_alg, 2, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dph(c.amount, c.rate, c.mode, c.rounding, c.decimals), money(c.vat));
  }
}

TEST_F(QtmToolsTest, DphTakesTheHostDefaultsForWhatIsMissingOrWrong) {
  // These defaults differ from the values passed in the rows, so a result tells which were used:
  // all three together turn 17.36 into 17.3, rounded down to one decimal.
  h.goap->set("idph_tcal", VD::s_dph);
  h.goap->set("idph_zaok", VD::dph_roundtype_bot);
  h.goap->set("idph_desm", 1);
  // A mode counts only as a number equal to one of the known ones: 7, the text "1" and 33.33 all
  // fall back to s_dph and give 17.36, where a calculation without VAT would give 21.
  struct Case {
    const char* what;
    Value mode, rounding, decimals;
    const char* vat;
  } cases[] = {
      {"all defaults", Value(), Value(), Value(), "17.3"},
      {"a mode that is none of them", 7, VD::dph_roundtype_alg, 2, "17.36"},
      {"a mode given as text", "1", VD::dph_roundtype_alg, 2, "17.36"},
      {"rounding below the range", VD::bez_dph, 0, 2, "21"},
      {"rounding above the range", VD::bez_dph, 5, 2, "21"},
      {"rounding between two modes", 100.0 / 3, 2.5, 2, "17.36"},
      {"decimals as text", VD::bez_dph, VD::dph_roundtype_top, "2", "21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dph(100, 21, c.mode, c.rounding, c.decimals), money(c.vat));
  }
  // A default of "no VAT" is not the zero answer: it is computed as without VAT.
  h.goap->set("idph_tcal", VD::ne_dph);
  // 100 at 21 % is exactly 21, so the remaining defaults, down to one decimal, leave it as it is.
  EXPECT_EQ(dph(100, 21), money("21"));
}

TEST_F(QtmToolsTest, DphRefusesWhatItCannotCompute) {
  EXPECT_EQ(raisedText([] { dph("100", 21, VD::bez_dph); }), "1098 Špatně zadané parametry");
  EXPECT_EQ(raisedText([] { dph(100, Value(), VD::bez_dph); }), "1098 Špatně zadané parametry");
  // 1e16 at 10 % is 1e15, beyond the range of money, so the error is the host's own number 39 and
  // not 1098.
  EXPECT_EQ(raisedText([] { dph(1e16, 10, VD::bez_dph, VD::dph_roundtype_alg, 2); }),
            "39 Numeric overflow. Data was lost.");
  // Without goap the call fails only if a default is needed: the next line omits mode, rounding
  // and decimals, the one after it passes all three.
  h.goap.reset();
  EXPECT_EQ(raisedText([] { dph(100, 21); }), "1098 Není definován hlavní objekt aplikace 'goAp'");
  EXPECT_EQ(dph(100, 21, VD::bez_dph, VD::dph_roundtype_alg, 2), money("21"));  // nothing to default
}

// --- cmbx -------------------------------------------------------------------

TEST_F(QtmToolsTest, CmbxArgumentErrors) {
  // The style is found by counting from the end, as the last but one argument, and paragraphs are
  // numbered from 1. In the last row the style 64 is valid and the null in third place is the
  // first paragraph that is not a text, hence "3. parametr".
  struct Case {
    std::vector<Value> args;
    const char* error;
  } cases[] = {
      {{}, "1098 Příliž málo argumentů"},
      {{"Text", 0}, "1098 Příliž málo argumentů"},
      {{"Text", "64", "Titulek"}, "1098 Předposlední předaný parametr musí být numerický"},
      {{"Text", Value(), "Titulek"}, "1098 Předposlední předaný parametr musí být numerický"},
      {{5, "Text", 64, "Titulek"}, "1098 1. parametr musí být textový"},
      {{"A", "B", Value(), "D", 64, "Titulek"}, "1098 3. parametr musí být textový"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(raisedText([&] { cmbx(c.args); }), c.error);
  }
  // The arguments are examined before anything is shown, so a refused call leaves no box behind.
  EXPECT_TRUE(ui->boxes().empty());
}

TEST_F(QtmToolsTest, CmbxJoinsParagraphsAndPassesTheStyle) {
  // 64 is the information icon with button group 0, a lone OK, whose answer is 1.
  EXPECT_EQ(cmbx("První odstavec.", "Druhý odstavec.", 64, "Import ceníku"), 1);
  ASSERT_EQ(ui->boxes().size(), 1u);
  const auto& box = ui->boxes()[0].box;
  EXPECT_EQ(box.text, "První odstavec.\r\n\r\nDruhý odstavec.");
  EXPECT_EQ(box.title, "Import ceníku");
  EXPECT_EQ(box.buttons, ui::Buttons::Ok);
  EXPECT_EQ(box.icon, ui::Icon::Information);

  // The answer is queued before the call, because cmbx returns only when the box has been
  // answered. No is 7 in the host's numbering, and 4 + 32 + 256 splits into Yes/No, the question
  // icon and the second button as default.
  ui->answer(ui::Answer::No);
  EXPECT_EQ(cmbx("Pokračovat?", 4 + 32 + 256, "Dotaz"), 7);
  const auto& question = ui->boxes()[1].box;
  EXPECT_EQ(question.text, "Pokračovat?");
  EXPECT_EQ(question.buttons, ui::Buttons::YesNo);
  EXPECT_EQ(question.icon, ui::Icon::Question);
  EXPECT_EQ(question.defaultButton, 2);
}

TEST_F(QtmToolsTest, CmbxCaptionFromTheActiveFormOrTheMainWindow) {
  mainWindow().caption = "VORN Servis";
  ui::Form form;
  form.Caption = "Zakázka";
  // The row without a form has to come first: once shown, the form stays active for the rows after
  // it. Only the number -1 asks for the form's caption; 0 and a logical false lead to the main
  // window's.
  struct Case {
    const char* what;
    bool formOpen;
    Value caption;
    const char* title;
  } cases[] = {
      {"-1 without an active form", false, -1, "VORN Servis"},
      {"-1 with an active form", true, -1, "Zakázka"},
      {"another number", true, 0, "VORN Servis"},
      {"a logical value", true, false, "VORN Servis"},
      {"a text", true, "Vlastní", "Vlastní"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.formOpen && !ui->activeForm()) ui->show(form);
    cmbx("Text", 0, c.caption);
    EXPECT_EQ(ui->boxes().back().box.title, c.title);
  }
}

// --- formtompointer -----------------------------------------------------------

TEST_F(QtmToolsTest, FormToMousePointerKeepsWithinTheMainWindow) {
  // 5 % of 1010 is 50.5 and 95 % is 959.5; of 810, 40.5 and 769.5.
  struct Case {
    // Limits are fractional and the result is cut towards zero. Beyond the right edge, 959.5 - 200
    // = 759.5 gives 759. A form 950 wide would have to start at 9.5 to end in time, but the left
    // margin wins and gives 50. Vertically it is the other way round: 769.5 - 780 = -10.5 gives
    // -10, so a tall form starts above the window.
    const char* what;
    int mouseColumn, mouseRow, width, height;
    int left, top;
  } cases[] = {
      {"in the middle: at the pointer", 400, 300, 200, 100, 400, 300},
      {"near the left edge", 10, 300, 200, 100, 50, 300},
      {"just inside the left margin", 51, 300, 200, 100, 51, 300},
      {"beyond the right edge", 900, 300, 200, 100, 759, 300},
      {"near the top", 400, 10, 200, 100, 400, 40},
      {"beyond the bottom", 400, 700, 200, 100, 400, 669},
      {"wider than 90 %, pointer at the left edge", 0, 300, 950, 100, 50, 300},
      {"taller than 90 %: the far edge wins", 400, 0, 200, 780, 400, -10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mainWindow() = MainWindow{1010, 810, "VORN", c.mouseColumn, c.mouseRow};
    auto form = std::make_shared<ui::Form>();
    // The start position differs from every expected one, so a form that was not moved is noticed.
    form->Left = form->Top = 1;
    form->Width = c.width;
    form->Height = c.height;
    formtompointer(Value(form));
    EXPECT_EQ(form->Left, c.left);
    EXPECT_EQ(form->Top, c.top);
    EXPECT_EQ(form->Width, c.width);
    EXPECT_EQ(form->Height, c.height);
  }
}

TEST_F(QtmToolsTest, FormToMousePointerLeavesOtherValuesAlone) {
  // With the pointer at 0, 0 a form would be moved to the margins at 50 and 40, so a button still
  // at 300 proves it was passed over. The calls after it only have to return without an error.
  mainWindow() = MainWindow{1000, 800, "VORN", 0, 0};
  auto button = std::make_shared<ui::CommandButton>();
  button->Left = button->Top = 300;
  formtompointer(Value(button));
  EXPECT_EQ(button->Left, 300);
  EXPECT_EQ(button->Top, 300);
  formtompointer(Value(host::db::Bag::make()));
  formtompointer(Value(42));
  formtompointer(Value());
}

// --- ytoc, AlltStr, ctoy ----------------------------------------------------------

TEST_F(QtmToolsTest, YtocFormatsAmounts) {
  // Halves go away from zero: -1234.005 becomes -1 234,01. The long amount has to stay money
  // throughout, since a double near 1.2e14 moves in steps of 1/64 and would hold .671875 in place
  // of .675, ending in 67 instead of 68. A text is not converted, even when it looks like a
  // number.
  struct Case {
    Value amount;
    const char* text;
  } cases[] = {
      {1234567.5, "1 234 567,50 Kč"},
      {money("-1234.005"), "-1 234,01 Kč"},
      {0, "0,00 Kč"},
      {money("123456789012345.675"), "123 456 789 012 345,68 Kč"},
      {"1234", ""},
      {Value(), ""},
      {host::db::Date::ymd(2026, 3, 10), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ytoc(c.amount), c.text);
  }
  // The formats belong to this test's host, so they need no restoring.
  h.goVC->formats().point = '.';
  h.goVC->formats().currencySymbol = "EUR";
  h.goVC->formats().currencyLeft = true;
  EXPECT_EQ(ytoc(1234.5), "EUR 1 234.50");
}

TEST_F(QtmToolsTest, AlltStrGivesTheWholeNumber) {
  // Halves go away from zero, so 12.5 gives 13 and -12.5 gives -13, and -0.4 gives "0" without a
  // sign. The last number has eleven digits, one more than the standard width of ten.
  struct Case {
    double number;
    const char* text;
  } cases[] = {
      {3, "3"},           {12.5, "13"},         {-12.5, "-13"},
      {0.4, "0"},         {-0.4, "0"},          {1234567890, "1234567890"},
      {-123456789, "-123456789"}, {12345678901.0, "12345678901"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AlltStr(c.number), c.text);
  }
}

TEST_F(QtmToolsTest, CtoyReadsTheLeadingNumber) {
  // Leading blanks are skipped and whatever follows the number is ignored, but a number after
  // other text does not count: "abc 12" is zero. More than four places are rounded, so 1.23456
  // becomes 1.2346.
  struct Case {
    const char* text;
    const char* amount;
  } cases[] = {
      {"12.5", "12.5"}, {"  -3.25 Kč", "-3.25"}, {"1.23456", "1.2346"}, {"abc 12", "0"}, {"", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ctoy(c.text), money(c.amount));
  }
}

// --- ccase ------------------------------------------------------------------

TEST_F(QtmToolsTest, CcaseChoosesTheFirstMatchingCase) {
  // The count of arguments decides whether there is a default: {5, "D"} has two, an even count, so
  // "D" is the default and not a case value, while {5} alone gives null. With exact off the
  // comparison has a direction: "ABC" matches the case "AB", but "AB" does not match "ABC".
  struct Case {
    const char* what;
    bool exact;
    std::vector<Value> args;
    Value result;
  } cases[] = {
      {"second pair", false, {2, 1, "A", 2, "B"}, "B"},
      {"no match, default", false, {3, 1, "A", 2, "B", "D"}, "D"},
      {"no match, no default", false, {3, 1, "A", 2, "B"}, Value()},
      {"null equals null", false, {Value(), 1, "A", Value(), "N"}, "N"},
      {"null against a value", false, {Value(), 1, "A"}, Value()},
      {"a value against null", false, {1, Value(), "N", 1, "A"}, "A"},
      {"the first of two matches", false, {1, 1, "A", 1, "B"}, "A"},
      {"numeric kinds by value", false, {money("2"), 2.0, "B"}, "B"},
      {"different kinds do not match", false, {"1", 1, "A", "D"}, "D"},
      {"exact off: a text equals its beginning", false, {"ABC", "AB", "X"}, "X"},
      {"exact off: not a longer text", false, {"AB", "ABC", "X"}, Value()},
      {"exact on: whole texts", true, {"ABC", "AB", "X"}, Value()},
      {"exact on: trailing blanks do not count", true, {"AB  ", "AB", "X"}, "X"},
      {"only the compared value", false, {5}, Value()},
      {"no pairs, a default", false, {5, "D"}, "D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The exact switch belongs to the session and would carry over from row to row, so each row
    // sets it.
    host::setExact(h.session(), c.exact);
    Value r = ccase(c.args);
    // The type is compared as well as the value, which pins down the rows that expect null.
    EXPECT_EQ(r.type(), c.result.type());
    EXPECT_TRUE(r == c.result) << r.toString();
  }
  host::setExact(h.session(), false);
  EXPECT_EQ(ccase(3, 1, "A", 2, "B", "D").text(), "D");  // the variadic form
}

// --- bezdiakr ---------------------------------------------------------------

TEST_F(QtmToolsTest, BezdiakrRemovesCzechDiacritics) {
  // Only Czech letters are replaced. The row with Ä, ö, Ľ, ľ, ĺ, ô, ß and the euro sign has to
  // come back unchanged, together with its tab and line end.
  struct Case {
    const char* text;
    const char* plain;
  } cases[] = {
      {"ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ", "ACDEEINORSTUUYZ"},
      {"áčďéěíňóřšťúůýž", "acdeeinorstuuyz"},
      {"Příliš žluťoučký kůň úpěl ďábelské ódy", "Prilis zlutoucky kun upel dabelske ody"},
      {"Ůdolí ďolíček", "Udoli dolicek"},
      {"ÄöĽľĺôß € 123 abc-XYZ\t\r\n", "ÄöĽľĺôß € 123 abc-XYZ\t\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bezdiakr(c.text), c.plain);
  }
  // A value that is not text is refused, not converted: neither the number 5 nor null yields a
  // text.
  EXPECT_EQ(raisedText([] { bezdiakr(5); }), "1098 UDF BEZDIAKR\r\n\r\nDatový mišmaš");
  EXPECT_EQ(raisedText([] { bezdiakr(Value()); }), "1098 UDF BEZDIAKR\r\n\r\nDatový mišmaš");
}

// --- Chime ------------------------------------------------------------------

TEST_F(QtmToolsTest, ChimeRingsTheWholePartOfTheCount) {
  int rung = 0;
  // The bell refers to the local counter, so the previous one has to be put back before this test
  // returns.
  Bell previous = setBell([&] { ++rung; });
  // A count that is not a number, such as null or the text "4", rings once; a numeric count is cut
  // to its whole part, 2.9 to 2, and zero or less rings nothing.
  struct Case {
    Value count;
    int bells;
  } cases[] = {{Value(), 1}, {3, 3}, {2.9, 2}, {"4", 1}, {0, 0}, {-2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count.toString());
    rung = 0;
    Chime(c.count);
    EXPECT_EQ(rung, c.bells);
  }
  setBell(previous);
}

// --- DiskDrive_Ready ----------------------------------------------------------

class QtmDriveTest : public QtmToolsTest {
 protected:
  // Letters collect in the member map and the whole map is installed again on each call, so a
  // second drive is added without losing the first.
  void mapDrive(char letter, const fs::path& folder) {
    drives.set(letter, folder);
    host::platform::setProcessDrives(drives);
  }
  // The box shows the prompt between two carriage returns, with 32 blanks after it and one blank
  // at either end.
  static std::string shown(const std::string& prompt) { return " \r" + prompt + std::string(32, ' ') + "\r "; }
  host::platform::DriveMap drives;
};

TEST_F(QtmDriveTest, ReadyDriveAnswersItsFreeSpaceWithoutAsking) {
  mapDrive('D', root);
  // Only the first character names the drive; the rest of the path is not looked up, and no such
  // folder is created here.
  std::int64_t free = DiskDrive_Ready("D:\\data");
  EXPECT_GT(free, 0);
  EXPECT_LE(free, static_cast<std::int64_t>(fs::space(root).capacity));
  EXPECT_TRUE(ui->boxes().empty());
  EXPECT_GT(DiskDrive_Ready("d"), 0);  // either case
}

TEST_F(QtmDriveTest, NotReadyDriveAsksUntilCancelled) {
  // A letter mapped to a folder that does not exist counts as not ready. Retry leads to a second
  // look and a second box, Cancel ends the loop with -1.
  mapDrive('Q', root / "missing");
  ui->answer(ui::Answer::Retry).answer(ui::Answer::Cancel);
  EXPECT_EQ(DiskDrive_Ready("Q"), -1);
  ASSERT_EQ(ui->boxes().size(), 2u);
  for (const auto& rec : ui->boxes()) {
    EXPECT_EQ(rec.box.text, shown("Jednotka Q:\\ není připravena. Vložte médium a zkuste to znovu."));
    EXPECT_EQ(rec.box.title, "Jednotka Q:\\");
    EXPECT_EQ(rec.box.buttons, ui::Buttons::RetryCancel);
    EXPECT_EQ(rec.box.icon, ui::Icon::Exclamation);
  }

  ui->answer(ui::Answer::Cancel);
  // Texts passed by the caller replace both library messages, but the prompt gets the same
  // padding.
  EXPECT_EQ(DiskDrive_Ready("R:", "Vložte disketu.", "Záloha"), -1);  // R is not mapped at all
  EXPECT_EQ(ui->boxes().back().box.text, shown("Vložte disketu."));
  EXPECT_EQ(ui->boxes().back().box.title, "Záloha");
}

TEST_F(QtmDriveTest, UnattendedANotReadyDriveIsMinusOneWithoutAsking) {
  // A UI that reports nobody in attendance must not be asked: there would be no one to choose
  // between Retry and Cancel.
  class Nobody : public ui::HeadlessUi {
   public:
    bool attended() const override { return false; }
  };
  auto nobody = std::make_shared<Nobody>();
  auto saved = host::currentHost()->ui;
  host::currentHost()->ui = nobody;
  mapDrive('Q', root / "missing");
  EXPECT_EQ(DiskDrive_Ready("Q"), -1);
  EXPECT_TRUE(nobody->boxes().empty());
  mapDrive('D', root);
  EXPECT_GT(DiskDrive_Ready("D"), 0);
  host::currentHost()->ui = saved;
}

// A user who puts the medium in before pressing Retry.
class InsertingUi : public ui::HeadlessUi {
 public:
  explicit InsertingUi(fs::path folder) : folder_(std::move(folder)) {}
  ui::Answer messageBox(const ui::MessageBox& box) override {
    // The folder appears before the answer is given, so the look that follows Retry finds the
    // drive ready. Passing the box on to the base class keeps the queued answers and the record of
    // boxes working.
    fs::create_directories(folder_);
    return HeadlessUi::messageBox(box);
  }

 private:
  fs::path folder_;
};

TEST_F(QtmDriveTest, RetryAfterTheDriveBecameReady) {
  auto inserting = std::make_shared<InsertingUi>(root / "medium");
  h.ui = inserting;
  mapDrive('A', root / "medium");
  inserting->answer(ui::Answer::Retry);
  EXPECT_GT(DiskDrive_Ready("A"), 0);
  EXPECT_EQ(inserting->boxes().size(), 1u);
}

TEST_F(QtmDriveTest, WithoutUiANotReadyDriveDoesNotHang) {
  h.ui.reset();
  // With no UI to ask, the call has to give up at once instead of looping on a drive that never
  // becomes ready.
  EXPECT_EQ(DiskDrive_Ready("Z"), -1);
}

TEST_F(QtmDriveTest, DefaultDriveIsTheOneHoldingTheCurrentFolder) {
  fs::create_directories(root / "dms" / "data");
  // Both drives hold the current folder dms/data, E through the root and F through dms; F is
  // expected because its folder is the deeper one.
  mapDrive('E', root);
  mapDrive('F', root / "dms");
  // The current folder is shared by the whole process, so the answers are collected first and the
  // folder is restored before they are compared.
  fs::path saved = fs::current_path();
  fs::current_path(root / "dms" / "data");
  char innermost = defaultDrive();
  std::int64_t free = DiskDrive_Ready();
  fs::current_path(fs::temp_directory_path());
  char outside = defaultDrive();
  fs::current_path(saved);
  EXPECT_EQ(innermost, 'F');
  EXPECT_GT(free, 0);
  EXPECT_EQ(outside, 'C');
  EXPECT_TRUE(ui->boxes().empty());
}

// --- packprocess --------------------------------------------------------------

TEST_F(QtmToolsTest, PackprocessKeepsOneWorkMessageWindow) {
  // The total has to be set before the first packprocess, because the window's class is chosen
  // when it is created. 50 of 200 bytes then give 25 %, and both names are shown in lower case,
  // accented letters included.
  pitotalsize() = 200;
  EXPECT_EQ(gowkmess(), nullptr);
  packprocess("ZALOHA.ZIP", "DATA\\ŽLUŤ.DBF", 50, 0, 0);
  WorkMessage* w = gowkmess();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->className(), "frm_workmess2t");
  EXPECT_EQ(w->cmessage1, "Vytváří se svazek: zaloha.zip");
  EXPECT_EQ(w->cmessage2, "Komprimovaný soubor: data\\žluť.dbf");
  EXPECT_DOUBLE_EQ(w->npercent, 25);

  packprocess("ZALOHA.ZIP", "B.DBF", 150);
  // Later calls refill the same window: the pointer is unchanged and the UI counts a single
  // showing. 150 of 200 bytes give 75 %.
  EXPECT_EQ(gowkmess(), w);
  EXPECT_DOUBLE_EQ(w->npercent, 75);
  auto windows = ui->waitWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].shown, 1);
  EXPECT_EQ(windows[0].text(), "Vytváří se svazek: zaloha.zip\r\nKomprimovaný soubor: b.dbf\r\n75 %");

  pitotalsize() = 0;  // a total of zero shows nothing done rather than dividing by it
  packprocess("ZALOHA.ZIP", "C.DBF", 10);
  EXPECT_DOUBLE_EQ(w->npercent, 0);

  // The release destroys the window, so w must not be used from here on; the UI's record remains
  // and shows it closed.
  releaseGowkmess();
  EXPECT_EQ(gowkmess(), nullptr);
  EXPECT_FALSE(ui->waitWindows()[0].open);
}

TEST_F(QtmToolsTest, PackprocessWithoutTotalSize) {
  // A total that is not a number counts as unknown: the class is the one without the final t, and
  // the text has no percentage line.
  pitotalsize() = "neznámá";
  packprocess("A.ZIP", "B.DBF", 1000);
  ASSERT_NE(gowkmess(), nullptr);
  EXPECT_EQ(gowkmess()->className(), "frm_workmess2");
  EXPECT_DOUBLE_EQ(gowkmess()->npercent, 0);
  EXPECT_EQ(ui->waitWindows().at(0).text(), "Vytváří se svazek: a.zip\r\nKomprimovaný soubor: b.dbf");
}

// --- StartEmail ---------------------------------------------------------------

TEST_F(QtmToolsTest, StartEmailAnswersInTheShellsNumbering) {
  std::vector<std::vector<std::string>> started;
  int launcherAnswer = host::platform::kShellStarted;
  // The launcher stands in for the real mail client, records the argument list and answers what
  // the current row dictates. It refers to locals of this test, so the previous one is restored at
  // the end.
  auto previous = host::platform::setEmailLauncher([&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return launcherAnswer;
  });
  // A launcher's failure code is passed on as it is. An address with a query part or with
  // characters after a semicolon is refused before the launcher is reached, so the answer is the
  // bad format code although the launcher would have reported success.
  struct Case {
    const char* address;
    int launcher;
    int result;
    bool launched;
  } cases[] = {
      {"servis@dealer.cz", host::platform::kShellStarted, 33, true},
      {"servis@dealer.cz", host::platform::kShellFileNotFound, host::platform::kShellFileNotFound, true},
      {"servis@dealer.cz?bcc=x@y.cz", host::platform::kShellStarted, host::platform::kShellBadFormat, false},
      {"a@b.cz; rm -rf ~", host::platform::kShellStarted, host::platform::kShellBadFormat, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    started.clear();
    launcherAnswer = c.launcher;
    EXPECT_EQ(StartEmail(c.address), c.result);
    // One start is expected, with the program and the mailto text as two separate arguments.
    if (c.launched)
      EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", "mailto:" + std::string(c.address)}}));
    else
      EXPECT_TRUE(started.empty());
  }
  host::platform::setEmailLauncher(previous);
}

}  // namespace
}  // namespace frame::qtmtools
