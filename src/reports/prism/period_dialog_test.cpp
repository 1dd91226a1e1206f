/*
 * Plays scripted user input against the period dialog on a headless UI and checks the boxes shown,
 * the runs requested and the state of the user's session. A test queues its steps on the modal
 * script first and then calls resend(), which plays them while the dialog is open and returns
 * after it closed. The run button creates its extract through the class registry, where the
 * fixture puts ScriptedPrism; that one records its arguments and answers from the shared
 * RunScript. Tests that need the actual run frame call real() before resend() to register
 * prism_020 instead.
 */
#include "reports/prism/period_dialog.h"

#include <algorithm>
#include <optional>

#include "frame/module.h"
#include "host/schema/reports.h"
#include "host/session/formats.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"
#include "reports/prism/classes.h"
#include "reports/prism/prism_020.h"

using namespace reports::prism;
using host::db::Bag;
using host::db::Date;
using host::db::Value;
namespace ui = host::ui;

namespace {

// What the runs of the extract were asked, and what the next run answers.
struct RunScript {
  // The arguments of one _create, held by value so that they can be read after the dialog and its
  // extract are gone.
  struct Call {
    Value brand, from, to;
  };
  std::vector<Call> calls;
  // Without further setting a run succeeds with both counts at zero.
  int result = 1;
  std::string message;
  std::int64_t sent = 0, failed = 0;
  // Done during the run, in the user's session.
  std::function<void()> during;
};

// The extract as the dialog creates it, answering from the script.
class ScriptedPrism : public prism_020 {
 public:
  // Holds only a reference: the fixture's RunScript outlives each extract the registry creates,
  // and so collects the calls of them all.
  explicit ScriptedPrism(RunScript& script) : script_(script) {}
  // The call is recorded first, then the hook disturbs the session, and the answer is set last, so
  // nothing the hook does can change it. The outcome is left in the members as well as returned,
  // as the counts and the message have no other way to the dialog.
  int _create(const Value& brand, const Value& from, const Value& to) override {
    script_.calls.push_back({brand, from, to});
    if (script_.during) script_.during();
    iResult = script_.result;
    cErrorMessage = script_.message;
    iCountAll_succes = script_.sent;
    iCountAll_failed = script_.failed;
    return iResult;
  }

 private:
  RunScript& script_;
};

class PeriodDialogTest : public host::testing::HostFixture {
 protected:
  // The base fixture comes first because it provides the host h. scripted() follows
  // registerPrismClasses so that its registration of the extract is the one in force.
  void SetUp() override {
    HostFixture::SetUp();
    ui = std::make_shared<ui::HeadlessUi>();
    h.ui = ui;
    registerPrismClasses(*h.classes);
    scripted();
  }
  // Failures the headless UI gathered while playing the scripts surface here, so a test need not
  // ask for them itself.
  void TearDown() override {
    EXPECT_EQ(ui->takeFailures(), std::vector<std::string>{});
    HostFixture::TearDown();
  }
  // The dialog's runs go to the scripted extract, or to the real one.
  void scripted() {
    h.classes->add(frame::classes::kPrism, frame::classes::kPrismLib,
                   [this] { return std::make_shared<ScriptedPrism>(run); });
  }
  // Replaces the registration made in SetUp, for tests whose refusals or session changes must come
  // from the run frame itself.
  void real() {
    h.classes->add(frame::classes::kPrism, frame::classes::kPrismLib, [] { return std::make_shared<prism_020>(); });
  }
  // _resend of a fresh extract, as the order list's action calls it.
  int resend() {
    // This object only carries the call and any error code. The run is made by a second extract
    // from the registry, which is why a plain prism_020 here still leads to the scripted one.
    prism_020 extract;
    return _resend(extract, Value(63));
  }
  ui::ModalScript& dialog() { return ui->onModal(kPeriodDialog); }
  // The profile's folder Prism_0NN with brand 63 filled in; the start-date file the run frame asks
  // for lies here.
  std::filesystem::path prismFolder() const {
    return std::filesystem::path(h.goVC->cfn_systemroot()) / "106" / "Prism_063";
  }

  std::shared_ptr<ui::HeadlessUi> ui;
  RunScript run;
};

const Date kFrom = Date::ymd(2026, 2, 1);
const Date kTo = Date::ymd(2026, 2, 28);

// Goes through the control's path because the script's checks are handed the base Form, not
// frmprism_davka.
bool runEnabled(ui::Form& f) { return f.get<ui::CommandButton>("cmdVypocet").Enabled; }

}  // namespace

TEST_F(PeriodDialogTest, OpensWithTheRunButtonDisabledAndTheExitButtonOutOfTheTabOrder) {
  dialog()
      .check([](ui::Form& f) {
        EXPECT_FALSE(runEnabled(f));
        std::vector<std::string> tab;
        for (auto* c : f.tabOrder()) tab.push_back(c->path());
        // Neither button is listed: the exit button is kept out of the order and the run button is
        // still disabled.
        EXPECT_EQ(tab, (std::vector<std::string>{"cntDatumOD.txtdatum", "cntDatumOD.cmddatum", "cntDatumDO.txtdatum",
                                                 "cntDatumDO.cmddatum"}));
        EXPECT_FALSE(f.closeBox());  // no close box: only the exit button ends the dialog
        EXPECT_EQ(f.get<ui::Label>("lblObdobi").Caption, "(zakázky vyfakturované ve zvoleném období)");
      })
      .click("cmdExit");
  // 1 says that the dialog was shown, not that something was sent.
  EXPECT_EQ(resend(), 1);
}

// The steps build on each other within one showing of the dialog: after the first only one date is
// filled and the button is off, after the second both are and it is on. Typing and the date button
// are both tried, since either has to update the run button.
TEST_F(PeriodDialogTest, TheRunButtonNeedsBothDates) {
  // Each step, then whether the run button is enabled.
  struct Step {
    const char* what;
    std::function<void(ui::ModalScript&)> act;
    bool enabled;
  };
  const Step steps[] = {
      {"from typed", [](auto& s) { s.type("cntDatumOD.txtdatum", Value(kFrom)); }, false},
      {"to typed", [](auto& s) { s.typeText("cntDatumDO.txtdatum", "28.02.2026"); }, true},
      {"from cleared", [](auto& s) { s.type("cntDatumOD.txtdatum", Value(Date())); }, false},
      {"from picked with its button", [](auto& s) { s.chooseDate("cntDatumOD", kFrom); }, true},
      {"to cleared", [](auto& s) { s.type("cntDatumDO.txtdatum", Value(Date())); }, false},
      {"to picked with its button", [](auto& s) { s.chooseDate("cntDatumDO", kTo); }, true},
      {"a from later than to still runs", [](auto& s) { s.type("cntDatumOD.txtdatum", Value(Date::ymd(2026, 3, 5))); },
       true},
  };
  auto& scene = dialog();
  // This loop only queues; the actions and checks run inside resend(). The checks hold a reference
  // to an element of steps, so that array has to live until resend() has returned.
  for (const auto& step : steps) {
    step.act(scene);
    scene.check([&step](ui::Form& f) { EXPECT_EQ(runEnabled(f), step.enabled) << step.what; });
  }
  scene.click("cmdExit");
  EXPECT_EQ(resend(), 1);
  // The button was enabled several times but not clicked, so filling in dates alone must not start
  // a run.
  EXPECT_TRUE(run.calls.empty());
}

TEST_F(PeriodDialogTest, ASuccessfulRunReportsTheCountsAndClosesTheDialog) {
  run.sent = 3;
  run.failed = 1;
  dialog().type("cntDatumOD.txtdatum", Value(kFrom)).type("cntDatumDO.txtdatum", Value(kTo)).click("cmdVypocet");
  EXPECT_EQ(resend(), 1);

  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].brand.integer(), 63);
  EXPECT_EQ(run.calls[0].from.date(), kFrom);
  EXPECT_EQ(run.calls[0].to.date(), kTo);
  auto waits = ui->waitWindows();
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].text(), "Probíhá odesílání hlášení PRISM...");
  // The wait window must be gone once the run is over.
  EXPECT_FALSE(waits[0].open);
  ASSERT_EQ(ui->boxes().size(), 1u);
  const auto& box = ui->boxes()[0].box;
  EXPECT_EQ(box.title, "Dokončeno");
  EXPECT_EQ(box.icon, ui::Icon::Information);
  EXPECT_EQ(box.buttons, ui::Buttons::Ok);
  // The total is the sum of both counts, 3 sent and 1 failed giving 4; the failed ones get no line
  // of their own.
  EXPECT_EQ(box.text, "Zpracováno celkem 4 zakázek\r\nÚspěšně odesláno    3 zakázek\r\n");
}

TEST_F(PeriodDialogTest, AFailedRunShowsTheExtractsMessage) {
  run.result = -1;
  run.message = "Nepodařilo se otevřít potřebné datové soubory";
  dialog().type("cntDatumOD.txtdatum", Value(kFrom)).type("cntDatumDO.txtdatum", Value(kTo)).click("cmdVypocet");
  // The run's -1 reaches the user in the box only; _resend still answers 1.
  EXPECT_EQ(resend(), 1);
  ASSERT_EQ(ui->boxes().size(), 1u);
  const auto& box = ui->boxes()[0].box;
  EXPECT_EQ(box.title, "Hlášení PRISM");
  EXPECT_EQ(box.icon, ui::Icon::Exclamation);
  EXPECT_EQ(box.text, "Hlášení PRISM se nepodařilo odeslat:\r\nNepodařilo se otevřít potřebné datové soubory");
}

TEST_F(PeriodDialogTest, TheRunFramesRefusalsReachTheWarningBox) {
  real();
  struct Case {
    const char* what;
    // nullopt means no file at all, an empty string a file without content; both must lead to the
    // same refusal.
    std::optional<std::string> startFile;
    Date from, to;
    const char* message;
  };
  const Case cases[] = {
      {"an empty start-date file", "", kFrom, kTo, "Funkcionalita hlášení Prism není aktivována"},
      {"no start-date file", std::nullopt, kFrom, kTo, "Funkcionalita hlášení Prism není aktivována"},
      {"from later than to", "01.01.2026", kTo, kFrom,
       "Špatně definované období - začátek nastává později než jeho konec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is shared by the cases: without this the file written by the first would still be
    // there for the second, which needs it absent.
    std::filesystem::remove(prismFolder() / "Prism_063_min.txt");
    if (c.startFile) writeFile(prismFolder() / "Prism_063_min.txt", *c.startFile);
    // A UI of its own for each case, so that its list of boxes starts empty and must end with
    // exactly one.
    ui::HeadlessUi scripted;
    // Built on an empty owner, this pointer does not own the local UI and will not delete it.
    h.ui = std::shared_ptr<ui::HeadlessUi>(std::shared_ptr<ui::HeadlessUi>(), &scripted);
    scripted.onModal(kPeriodDialog)
        .type("cntDatumOD.txtdatum", Value(c.from))
        .type("cntDatumDO.txtdatum", Value(c.to))
        .click("cmdVypocet");
    EXPECT_EQ(resend(), 1);
    ASSERT_EQ(scripted.boxes().size(), 1u);
    EXPECT_EQ(scripted.boxes()[0].box.title, "Hlášení PRISM");
    EXPECT_EQ(scripted.boxes()[0].box.text, std::string("Hlášení PRISM se nepodařilo odeslat:\r\n") + c.message);
    // The fixture's UI goes back before the local one leaves scope, as h.ui would otherwise point
    // to a destroyed object.
    h.ui = ui;
  }
}

// Esc is tried with both dates filled in too, when the run button is enabled and a key taken for
// it would start a run.
TEST_F(PeriodDialogTest, EscAndTheExitButtonCloseWithoutARun) {
  const std::pair<const char*, std::function<void(ui::ModalScript&)>> ways[] = {
      {"Esc in the first date", [](auto& s) { s.type("cntDatumOD.txtdatum", Value(kFrom)).key(ui::Key::esc()); }},
      {"Esc with both dates", [](auto& s) {
         s.type("cntDatumOD.txtdatum", Value(kFrom)).type("cntDatumDO.txtdatum", Value(kTo)).key(ui::Key::esc());
       }},
      {"the exit button", [](auto& s) { s.click("cmdExit"); }},
  };
  for (const auto& [what, close] : ways) {
    SCOPED_TRACE(what);
    // The script is queued anew on each pass, for the next showing.
    close(dialog());
    EXPECT_EQ(resend(), 1);
  }
  EXPECT_TRUE(run.calls.empty());
  EXPECT_TRUE(ui->boxes().empty());
  EXPECT_TRUE(ui->waitWindows().empty());
}

TEST_F(PeriodDialogTest, ResendFailsWithoutADialog) {
  {
    // An extract that did not initialise keeps its code and shows nothing.
    host::Host broken = h;
    // Only the copy loses its language object; h stays whole for the second block.
    broken.goLn.reset();
    // The copy has to be the current host before the extract is built, since initialisation
    // happens in the constructor.
    host::HostScope scope(broken);
    prism_020 extract;
    ASSERT_FALSE(extract.lInitialized);
    // The extract's own code is passed on, not replaced by the general -1.
    EXPECT_EQ(_resend(extract, Value(63)), -2);
    EXPECT_EQ(extract.cErrorMessage, "Není zaveden objekt jazykových knihoven (goLn)");
  }
  {
    // A dialog that cannot be made is a caught error.
    h.classes->setMissing(frame::classes::kPrismLib);
    // Built directly and not through the registry, so the missing library stops only the creation
    // of the dialog.
    prism_020 extract;
    EXPECT_EQ(_resend(extract, Value(63)), -1);
    EXPECT_TRUE(extract.cErrorMessage.starts_with("Došlo ke konfliktu:\r\n\r\n")) << extract.cErrorMessage;
  }
  EXPECT_TRUE(ui->modalForms().empty());
}

// The user's session before and after a run: the current firm, the data
// session, the work areas with their order and record, the selected alias.
TEST_F(PeriodDialogTest, TheRunLeavesTheUsersSessionAsItWas) {
  for (int f : {1, 2, 3}) {
    insert("system\\sysfma_d", {{"f_id", f}, {"f_nazev", "Pobočka " + std::to_string(f)}});
    insert(host::schema::kBrandSettings063, {{"f_id", f}, {"p_cislod", "D000" + std::to_string(f)}});
  }
  // cPoznamka is a member added by the user's side, so a firm merely read again from the table
  // would not bring it back.
  auto firm = Bag::make();
  firm->set("f_id", 2).set("f_nazev", "Pobočka 2").set("cPoznamka", "vlastní člen uživatele");
  vc().setFirma(firm);
  auto& session = ds();
  auto& firms = session.use("system\\sysfma_d", "firmy");
  firms.setOrder("F_ID");
  firms.seek(Value(2));
  // Placed by record number, while the firm table above is placed by order and seek; both kinds of
  // position have to survive.
  auto& branches = session.use(host::schema::kBrandSettings063, "nast_063");
  branches.go(3);
  // A cursor has no table file to be opened from again, so its row shows that the area itself was
  // kept.
  auto& mine = session.createCursor("cMojeZakazky", host::db::Layout().C("czak", 8));
  mine.appendBlank();
  mine.replace("czak", "25000123");
  session.select("cMojeZakazky");
  const int userSession = h.dataSessionId();
  const auto firmRecno = firms.recno();

  // The run goes through the branches: another firm, the user's tables
  // walked and closed, tables and cursors of its own, its own selection, even
  // another data session - and the firm object the user holds is changed.
  run.during = [&] {
    // Changes the object the user holds, not just which object is current: putting the pointer
    // back would still leave the wrong name in it.
    firm->set("f_nazev", "Pobočka 3");
    vc().setFirma(Bag::make());
    vc().oFirma()->set("f_id", 3);
    firms.clearOrder();
    firms.goBottom();
    // A closed table has to come back under its alias and on record 3, whereas the table and
    // cursor opened next have to disappear.
    session.close("nast_063");
    session.use("system\\sysfma_d", "sysfma_d");
    session.createCursor("cVsechnyVarianty", host::db::Layout().C("var", 2));
    session.select("firmy");
    // The run ends in another data session, so the user's session must be made current again as
    // well; the reference session still means the user's.
    h.engine->setSession(h.engine->createSession());
  };
  dialog().type("cntDatumOD.txtdatum", Value(kFrom)).type("cntDatumDO.txtdatum", Value(kTo)).click("cmdVypocet");
  EXPECT_EQ(resend(), 1);
  ASSERT_EQ(run.calls.size(), 1u);

  EXPECT_EQ(h.dataSessionId(), userSession);
  // Compares the pointers: it must be the same object, not an equal copy.
  EXPECT_EQ(vc().oFirma(), firm);
  EXPECT_EQ(vc().oFirma()->get("f_id").integer(), 2);
  EXPECT_EQ(vc().oFirma()->get("f_nazev").text(), "Pobočka 2");
  EXPECT_EQ(vc().oFirma()->get("cPoznamka").text(), "vlastní člen uživatele");
  auto aliases = session.aliases();
  // Sorted because the order of the aliases is not part of what is promised.
  std::sort(aliases.begin(), aliases.end());
  EXPECT_EQ(aliases, (std::vector<std::string>{"CMOJEZAKAZKY", "FIRMY", "NAST_063"}));
  EXPECT_EQ(session.currentAlias(), "CMOJEZAKAZKY");
  EXPECT_EQ(firms.order(), "F_ID");
  EXPECT_EQ(firms.recno(), firmRecno);
  EXPECT_EQ(session.area("nast_063").recno(), 3);
  EXPECT_EQ(session.area("cMojeZakazky")["czak"].text(), "25000123");
}

TEST_F(PeriodDialogTest, ARealRunOverTheBranchesKeepsTheCurrentFirm) {
  real();
  for (int f : {1, 2, 3}) {
    insert("system\\sysfma_d", {{"f_id", f}, {"f_nazev", "Pobočka " + std::to_string(f)}});
    // The user's own firm 3 gets no brand settings, only 1 and 2 do, so a run that left its last
    // branch current would be noticed.
    if (f < 3) insert(host::schema::kBrandSettings063, {{"f_id", f}, {"p_cislod", "D000" + std::to_string(f)}});
  }
  // The run is refused without a start date; this one lies before the period.
  writeFile(prismFolder() / "Prism_063_min.txt", "01.01.2026");
  auto firm = Bag::make();
  firm->set("f_id", 3).set("f_nazev", "Pobočka 3");
  vc().setFirma(firm);
  // The user's form holds the firm table under the alias the extract opens
  // it by, standing on the user's own firm.
  auto& session = ds();
  auto& firms = session.use("system\\sysfma_d", "sysfma_d");
  firms.go(3);
  session.select("sysfma_d");

  dialog().type("cntDatumOD.txtdatum", Value(kFrom)).type("cntDatumDO.txtdatum", Value(kTo)).click("cmdVypocet");
  EXPECT_EQ(resend(), 1);
  ASSERT_EQ(ui->boxes().size(), 1u);
  // On a refusal the title differs, and the box text printed with the failure tells the reason.
  EXPECT_EQ(ui->boxes()[0].box.title, "Dokončeno") << ui->boxes()[0].box.text;
  EXPECT_EQ(vc().oFirma(), firm);
  EXPECT_EQ(session.aliases(), (std::vector<std::string>{"SYSFMA_D"}));
  EXPECT_EQ(session.currentAlias(), "SYSFMA_D");
  // The user had set no order, so one the run sets on this shared alias must be cleared again.
  EXPECT_EQ(firms.order(), "");
  EXPECT_EQ(firms.recno(), 3);
  // A resend leaves the last-run file as it was.
  EXPECT_FALSE(std::filesystem::exists(prismFolder() / "Prism_063_last.txt"));
}
