/*
 * Exercises a business object from its initialisation through single steps to whole entry calls,
 * and checks what each outcome leaves in iResult, cErrorMessage, goEr and the log file. The test
 * class wraps one kind of outcome in each of its steps, and its entry methods put startCall and
 * finishCall around them. Errors during initialisation are looked for in goEr, errors inside a
 * step in the log file, and refusals in neither. The fixture assembles the host by hand with a
 * fixed clock, so that messages and log lines can be compared as whole texts.
 */
#include "host/framework/step.h"

#include <gtest/gtest.h>

#include "host/session/class_registry.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/messages.h"
#include "host/session/test_ui.h"
#include "host/session/vorncommu.h"
#include "host/testing/host_fixture.h"

using namespace host;
using framework::HostChecks;
using framework::msg;
namespace texts = framework::texts;

namespace {

// A business object of the frame, with steps of every kind of failure.
class zkouska : public framework::BusinessObject {
 public:
  // The assignment and initialise share one source line, because the conflict text is compared
  // with this __LINE__. Both run in the constructor's body, after the zero initialisers of the
  // fields below, so the number stays set.
  explicit zkouska(const HostChecks& checks = {}) : BusinessObject("zkouska") { initLine = __LINE__; initialise(checks); }

  // A failed require gives the code -2 with this text, while true lets the body run to its end and
  // the step succeed.
  bool check(bool ok) {
    return step([&] { require(ok, "Nebyla předána zakázka"); });
  }
  // refuseWith carries its own code, so iResult becomes -3 here instead of the -2 of require.
  bool checkWithCode() {
    return step([&] { refuseWith("Chybí číselník středisek", -3); });
  }
  // All on one line so that stepLine equals the line the error is reported with. The alias does
  // not exist, so select fails with error 13.
  bool missingAlias() { stepLine = __LINE__; return step([&] { host::host().session().select("NEEXISTUJE"); }); }
  bool raised(framework::Text heading) {
    return step([&] {
      // Has to stay directly above the raise: the expected message holds the line of the raise
      // itself, which is __LINE__ + 1 only while nothing stands between the two.
      raiseLine = __LINE__ + 1;
      raise(1925, "Unknown member OVZK");
    }, heading);
  }
  bool declines() {
    return step([&] { return false; });
  }
  bool passes() {
    // The body answers nothing, unlike the one in declines, and a step whose body has no answer
    // counts as passed when it reaches its end.
    return step([&] { iResult = 0; });
  }
  // startCall drops the outcome of an earlier call, and finishCall makes the number from ok and
  // iResult: 1 for success, the code of a refusal otherwise. The && keeps the second step from
  // running once the first has failed.
  int entry(bool first, bool second) {
    startCall();
    bool ok = check(first) && check(second);
    return finishCall(ok);
  }
  // The failing step leaves iResult at 0, which finishCall turns into -1, so a caller can tell an
  // error from a refusal.
  int entryWithError() {
    startCall();
    return finishCall(missingAlias());
  }

  // These three hold the source lines the tests expect in messages. Each is 0 until its statement
  // has run, so read it only after the call.
  int initLine = 0;
  int stepLine = 0;
  int raiseLine = 0;
};

// A class whose initialisation reports without a heading.
struct Probe : framework::BusinessObject {
  // With both arguments empty the message starts directly with the "Konflikt:" block. The block's
  // "P:" line is expected to say Probe, the C++ type, and not the name given to the base.
  Probe() : BusinessObject("frmnastavmandatory_020") { initialise({}, {}); }
};

// Each test gets a new registry, message library and error handler, so a class marked missing or
// replaced in one test does not reach the next.
class StepTest : public host::testing::BareHostFixture {
 protected:
  void SetUp() override {
    // Runs first because the clock and the host used below are members of the base fixture.
    BareHostFixture::SetUp();
    // This moment is the first column of the expected log line, "2025-06-02 08:00:00".
    clock->set(db::DateTime::of(db::Date::ymd(2025, 6, 2), 8, 0, 0));
    h.goLn = std::make_shared<MessageLibrary>();
    h.goVC = std::make_shared<VornCommu>();
    h.goEr = std::make_shared<ErrorHandler>();
    h.ui = ui;
    h.classes = std::make_shared<ClassRegistry>();
    // Must precede any business object: the tests make initialise fail by changing entries of this
    // registry, so it creates its helper objects from there.
    framework::registerFrameworkClasses(*h.classes);
  }
  std::vector<std::string> frameworkLog() const {
    return host::testing::readLines(root / "log" / framework::com_zapis_error::kLogFileName);
  }
  std::string ps(const char* id) const { return h.goLn->PS(id); }

  std::shared_ptr<host::testing::CountingUi> ui = std::make_shared<host::testing::CountingUi>();
};

}  // namespace

TEST_F(StepTest, InitialisationCreatesTheFrameworkObjects) {
  // The named libraries are loaded into the shared goLn, which is why loaded() is asked of the
  // host and not of z.
  zkouska z({.libraries = {"KRS", "106"}});
  EXPECT_TRUE(z.lInitialized);
  EXPECT_EQ(z.iResult, 0);
  EXPECT_EQ(z.cErrorMessage, "");
  ASSERT_TRUE(z.oCL);
  EXPECT_EQ(z.oCL->cCallerClass, "zkouska");
  EXPECT_TRUE(z.oMltMan);
  EXPECT_TRUE(z.oZapisError);
  EXPECT_TRUE(h.goLn->loaded("KRS"));
  EXPECT_TRUE(h.goLn->loaded("106"));
  EXPECT_TRUE(h.goEr->entries().empty());
}

TEST_F(StepTest, MissingHostObjectsGiveTheirTexts) {
  struct Case {
    const char* name;
    bool goLn, goVC, goEr;
    HostChecks checks;
    std::string message;
    // Whether oMltMan exists after the refusal. It is made once goLn has been accepted and before
    // goVC is tested, so a missing goVC or goEr still leaves it, while a missing goLn does not.
    // With the goLn test switched off and goLn absent, the refusal names goVC and there is no
    // manager either.
    bool managerMade;
  };
  const Case cases[] = {
      {"goLn", false, true, true, {}, "Není zaveden objekt jazykových knihoven (goLn)", false},
      {"goLn and goVC: goLn first", false, false, true, {}, texts::kNoGoLn, false},
      {"goVC", true, false, true, {}, "Není zaveden objekt VornCommu (goVc)", true},
      {"goVC, job-order text", true, false, true, {.goVcMissing = texts::kNoGoVC},
       "Není zaveden objekt VornCommu (goVC)", true},
      {"goVC, message", true, false, true, {.goVcMissing = msg("KRS30647")}, "Není zaveden objekt VornCommu (goVC)",
       true},
      {"goEr", true, true, false, {}, "Není zaveden objekt pro správu chybových stavů (goEr)", true},
      {"goEr, message", true, true, false, {.goErMissing = msg("KRS30648")}, MessageLibrary().PS("KRS30648"), true},
      {"goVC without a goLn test", false, false, true, {.goLn = false}, texts::kNoGoVc, false},
  };
  // Copies from which each case puts back the objects it wants, since the case before may have
  // emptied them in the host. The last case leaves goLn and goVC null.
  auto goLn = h.goLn;
  auto goVC = h.goVC;
  auto goEr = h.goEr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.goLn = c.goLn ? goLn : nullptr;
    h.goVC = c.goVC ? goVC : nullptr;
    h.goEr = c.goEr ? goEr : nullptr;
    zkouska z(c.checks);
    EXPECT_FALSE(z.lInitialized);
    EXPECT_EQ(z.iResult, -2);
    EXPECT_EQ(z.cErrorMessage, c.message);
    EXPECT_EQ(static_cast<bool>(z.oMltMan), c.managerMade);
    // The error writer comes after all three tests, so no refusal leaves one behind.
    EXPECT_FALSE(z.oZapisError);
  }
  // A refusal is recorded nowhere.
  EXPECT_TRUE(goEr->entries().empty());
  EXPECT_TRUE(frameworkLog().empty());
  EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(StepTest, ExtractEditionsNeedNoMessageLibrary) {
  h.goLn = nullptr;
  // Switching off the test alone is enough: initialisation goes on to the error writer and merely
  // leaves out the message manager.
  zkouska z({.goLn = false});
  EXPECT_TRUE(z.lInitialized);
  EXPECT_FALSE(z.oMltMan);
  EXPECT_TRUE(z.oZapisError);
}

TEST_F(StepTest, InitialisationErrorIsAConflictRecordedWithoutADialog) {
  h.classes->setMissing("_com__krs_tools");
  // Both values are tried because initialisation changes lPreskocDialog while it records the
  // error. Starting from one value only would not show whether the old value or a fixed one is put
  // back.
  for (bool before : {false, true}) {
    SCOPED_TRACE(before);
    h.goEr->lPreskocDialog = before;
    zkouska z;
    EXPECT_FALSE(z.lInitialized);
    EXPECT_EQ(z.iResult, 0) << "the entry method makes it -1";
    EXPECT_EQ(z.cErrorMessage, ps("WYR20009") + "\r\n\r\nKonflikt:\r\nP: zkouska.init\r\nL: " +
                                   std::to_string(z.initLine) +
                                   "\r\nE: 1 - File '..\\krs_libs\\classlbs\\_com__krs_tools.vcx' does not exist");
    ASSERT_FALSE(h.goEr->entries().empty());
    // The handler is shared by both passes and its entries add up, so the last one belongs to the
    // object just made.
    const auto& e = h.goEr->entries().back();
    EXPECT_EQ(e.number, 1);
    EXPECT_EQ(e.procedure, "zkouska.init");
    EXPECT_EQ(e.line, z.initLine);
    EXPECT_EQ(e.objectClass, "zkouska");
    EXPECT_EQ(e.dataSession, h.dataSessionId());
    EXPECT_FALSE(e.shown);
    EXPECT_EQ(h.goEr->lPreskocDialog, before) << "the switch is put back";
  }
  EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(StepTest, InitialisationErrorWithoutHeadingAndWhenAConstructorDeclines) {
  // The later registration takes the place of the real error writer, and its constructor answers a
  // null pointer. Initialisation then raises 1924 for oZapisError.
  h.classes->add("_com_zapis_error", "_com__krs_tools", [] { return db::ObjectPtr(); });
  Probe p;
  EXPECT_FALSE(p.lInitialized);
  // rfind from position 0 is a test of the beginning only. The text is compared up to the "P:"
  // line because the line number after it is not kept by Probe.
  EXPECT_EQ(p.cErrorMessage.rfind("Konflikt:\r\nP: Probe.init\r\n", 0), 0u) << p.cErrorMessage;
  EXPECT_NE(p.cErrorMessage.find("E: 1924 - oZapisError is not an object"), std::string::npos);
  EXPECT_EQ(h.goEr->entries().back().number, 1924);
}

TEST_F(StepTest, RefusalEndsTheStepAndWritesNothing) {
  zkouska z;
  EXPECT_TRUE(z.check(true));
  EXPECT_FALSE(z.check(false));
  EXPECT_EQ(z.iResult, -2);
  EXPECT_EQ(z.cErrorMessage, "Nebyla předána zakázka");

  // A second object is needed because z already holds a message, and without a startCall in
  // between the first message stays.
  zkouska y;
  EXPECT_FALSE(y.checkWithCode());
  EXPECT_EQ(y.iResult, -3);
  EXPECT_EQ(y.cErrorMessage, "Chybí číselník středisek");

  EXPECT_TRUE(frameworkLog().empty());
  EXPECT_TRUE(h.goEr->entries().empty());
}

TEST_F(StepTest, OtherErrorsAreWrittenWithTheProcedureAndLineOfTheStep) {
  zkouska z;
  EXPECT_FALSE(z.missingAlias());
  EXPECT_EQ(z.iResult, 0) << "a step sets no code of its own";
  const std::string line = std::to_string(z.stepLine);
  EXPECT_EQ(z.cErrorMessage, "Došlo ke konfliktu:\r\n\r\nChyba č. 13: Alias 'NEEXISTUJE' is not found\r\n"
                             "Procedura: zkouska.missingAlias\r\nŘádek: " + line);
  auto log = frameworkLog();
  ASSERT_EQ(log.size(), 1u);
  // The columns are time, error number, procedure, line, data session, class and message.
  EXPECT_EQ(log[0], "2025-06-02 08:00:00 | 13 | zkouska.missingAlias | " + line + " | " +
                        std::to_string(h.dataSessionId()) + " | zkouska | Alias 'NEEXISTUJE' is not found");
  EXPECT_TRUE(h.goEr->entries().empty()) << "the error writer records it, not goEr";
  EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(StepTest, HeadingsOfTheCallers) {
  struct Case {
    framework::Text heading;
    std::string expected;
  };
  // A heading is either a fixed text or a message id looked up in the library. Only the first line
  // of the message changes with it.
  const Case cases[] = {
      {texts::kConflictHeading, "Došlo ke konfliktu:"},
      {msg("KRS30669"), MessageLibrary().PS("KRS30669")},
      {msg("PEL20040"), MessageLibrary().PS("PEL20040")},
      {msg("RUL33"), MessageLibrary().PS("RUL33")},
      {texts::kConflict, "Konflikt:"},
  };
  for (const auto& c : cases) {
    zkouska z;
    EXPECT_FALSE(z.raised(c.heading));
    EXPECT_EQ(z.cErrorMessage, c.expected + "\r\n\r\nChyba č. 1925: Unknown member OVZK\r\nProcedura: zkouska.raised"
                                            "\r\nŘádek: " + std::to_string(z.raiseLine));
  }
}

TEST_F(StepTest, FirstMessageOfACallIsReported) {
  // No startCall stands between the two steps, so they count as one call and the refusal's text is
  // kept.
  zkouska z;
  EXPECT_FALSE(z.check(false));
  EXPECT_FALSE(z.missingAlias());
  EXPECT_EQ(z.cErrorMessage, "Nebyla předána zakázka");
  EXPECT_EQ(frameworkLog().size(), 1u) << "the later error is still written";
}

TEST_F(StepTest, ABodyThatAnswersFalseFailsWithoutAMessage) {
  zkouska z;
  EXPECT_FALSE(z.declines());
  EXPECT_TRUE(z.passes());
  EXPECT_EQ(z.cErrorMessage, "");
  EXPECT_TRUE(frameworkLog().empty());
}

TEST_F(StepTest, EntryResultOfACall) {
  // One object serves all calls, to show that each starts clean: 1, then -2 with a text, then 1
  // with the text gone, then -1.
  zkouska z;
  EXPECT_EQ(z.entry(true, true), 1);
  EXPECT_EQ(z.entry(true, false), -2);
  EXPECT_EQ(z.cErrorMessage, "Nebyla předána zakázka");
  EXPECT_EQ(z.entry(true, true), 1);
  EXPECT_EQ(z.cErrorMessage, "") << "a later call does not report an earlier failure";
  EXPECT_EQ(z.entryWithError(), -1);
  EXPECT_EQ(z.cErrorMessage.rfind("Došlo ke konfliktu:", 0), 0u);
}

TEST_F(StepTest, AnObjectWithoutItsErrorWriterStillWritesTheError) {
  // Without oZapisError the step still composes the same message and adds its line to the same
  // log.
  zkouska z({.errorWriter = false});
  ASSERT_TRUE(z.lInitialized);
  ASSERT_FALSE(z.oZapisError);
  EXPECT_FALSE(z.missingAlias());
  EXPECT_NE(z.cErrorMessage.find("Chyba č. 13"), std::string::npos);
  EXPECT_EQ(frameworkLog().size(), 1u);
}
