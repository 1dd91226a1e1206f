/*
 * Exercises the PRISM actions of the order list from the provider up to the form. A provider's
 * _declare appends action records to the form's collection, and _do runs one action by its
 * identifier; later tests reach the same path through frmOrderList and its buttons. The fixture
 * supplies the conditions under which both actions are offered, and a test changes one of them at
 * a time. Modal windows are answered by scripts, which have to be registered before the call that
 * opens the window. Tests that put in their own HeadlessUi set the fixture's one back before the
 * local one goes out of scope.
 */
#include "reports/prism/orderlist_actions.h"

#include <optional>

#include "frame/close_hook.h"
#include "frame/module.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/joborders.h"
#include "host/schema/reports.h"
#include "host/session/formats.h"
#include "host/session/job_order.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"
#include "reports/prism/classes.h"
#include "reports/prism/period_dialog.h"
#include "reports/prism/prism_020.h"

using namespace reports::prism;
using host::db::Bag;
using host::db::BagPtr;
using host::db::Collection;
using host::db::Date;
using host::db::Value;
namespace ui = host::ui;

namespace {

// A settings form as the brand modules give it: modal, closed by its button.
class SettingsForm : public ui::Form {
 public:
  // The name is a parameter because the same form stands in for both brands' settings forms, and
  // modalForms() reports which of them was opened by that name.
  explicit SettingsForm(const char* name) {
    setName(name);
    Caption = "Nastavení parametrů hlášení Bryn Halde";
    WindowType = ui::WindowType::Modal;
    // Hiding ends the modal show, so a scripted click on this button lets the code under test go
    // on.
    add<ui::CommandButton>("cmdStorno").Click = [this] { hide(); };
  }
};

class OrderListTest : public host::testing::HostFixture {
 protected:
  // Sets the state in which both actions are offered: status 10, branch 1 with its row in
  // nast_063, and a start date of 01.03.2026, nine days before the server's date. Tests rely on
  // this and change only what they are about.
  void SetUp() override {
    HostFixture::SetUp();
    ui = std::make_shared<ui::HeadlessUi>();
    h.ui = ui;
    registerPrismClasses(*h.classes);
    // The provider and the period dialog create the extract by class name and library, so
    // prism_020 has to be registered under exactly this pair.
    h.classes->add(frame::classes::kPrism, frame::classes::kPrismLib, [] { return std::make_shared<prism_020>(); });
    auto firm = Bag::make();
    firm->set("f_id", 1).set("f_nazev", "Pobočka Brno");
    vc().setFirma(firm);
    vc().set("uzi_stat", 10);
    insert(host::schema::kBrandSettings063, {{"f_id", 1}, {"p_cislod", "D0001"}});
    startsOn(host::dtoc(Date::ymd(2026, 3, 1)));
  }
  void TearDown() override {
    // Looks at the fixture's own UI only. A test that swaps in a local HeadlessUi is not covered
    // by this check for the time of the swap.
    EXPECT_EQ(ui->takeFailures(), std::vector<std::string>{});
    HostFixture::TearDown();
  }

  // Writing and removing the file both go through this path, so a case can switch between a start
  // date, an empty file and no file.
  std::filesystem::path startFile() const {
    return std::filesystem::path(h.goVC->cfn_systemroot()) / "106" / "Prism_063" / "Prism_063_min.txt";
  }
  void startsOn(const std::string& content) { writeFile(startFile(), content); }

  // An order-list form as the host hands it in: a bag with the action
  // collection and the job-order object.
  static BagPtr orderList() {
    auto form = Bag::make();
    // The collection starts empty, so whatever actionIds finds in it afterwards was appended by
    // _declare.
    form->set("oAkceOrderList", Value(Collection::make()));
    form->set("cusZakazka", Value(Bag::make()));
    return form;
  }
  static std::vector<std::string> actionIds(const Bag& form) {
    std::vector<std::string> ids;
    auto list = form.get("oAkceOrderList").as<Collection>();
    // Collection items count from 1, hence the start at 1 and the inclusive upper bound.
    for (std::size_t i = 1; i <= list->count(); ++i) ids.push_back(list->item(i).as<Bag>()->get("c_id").text());
    return ids;
  }

  std::shared_ptr<ui::HeadlessUi> ui;
};

using Ids = std::vector<std::string>;
// The vectors are compared element by element, so the order matters: the settings action has to
// come before the resend.
const Ids kBoth = {"PRISM_063", "PRISM_063_RESEND"};
const Ids kResendOnly = {"PRISM_063_RESEND"};

}  // namespace

// The server's date is 10.03.2026 throughout.
TEST_F(OrderListTest, ActionsFollowTheUsersStatusTheBranchAndTheStartDate) {
  struct Case {
    const char* what;
    int status;
    std::int64_t branch;                  // f_id of the current firm
    std::optional<std::string> startFile; // nullopt: no file
    Ids expected;
  };
  // The start date is inclusive: 10.03.2026 equals the server's date and gives both actions,
  // 11.03.2026 gives none. A file whose text yields no date does not hold the actions back, while
  // a missing file does. Branch 2 gets nothing because the set-up inserted a settings row for f_id
  // 1 alone. In " = 11.03.2026 :- " the surrounding signs drop out, which leaves tomorrow's date
  // and so no actions.
  const Case cases[] = {
      {"status 10 sees both, settings first", 10, 1, "01.03.2026", kBoth},
      {"any other status sees the resend alone", 5, 1, "01.03.2026", kResendOnly},
      {"status 0", 0, 1, "01.03.2026", kResendOnly},
      {"the start date is today", 10, 1, "10.03.2026", kBoth},
      {"the start date is tomorrow", 10, 1, "11.03.2026", {}},
      {"a branch without a row in nast_063", 10, 2, "01.03.2026", {}},
      {"no start-date file", 10, 1, std::nullopt, {}},
      {"an empty start-date file", 10, 1, "", kBoth},
      {"a text that is no date", 5, 1, "od března", kResendOnly},
      {"a line break after the date", 10, 1, "11.03.2026\r\n", {}},
      {"= - : and blanks are dropped before the date is read", 10, 1, " = 11.03.2026 :- ", {}},
      {"the same around an earlier date", 10, 1, "=01.03.2026 ", kBoth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vc().set("uzi_stat", c.status);
    // Changes the firm bag from the set-up in place, so the next case has to set f_id again, as
    // this line does for each of them.
    vc().oFirma()->set("f_id", c.branch);
    // Without the removal a case with no file would read the one left by the case before it.
    std::filesystem::remove(startFile());
    if (c.startFile) startsOn(*c.startFile);
    // A new form and provider for each case, since _declare appends and earlier records would
    // otherwise add up.
    auto form = orderList();
    akce_orderlist__063 provider;
    // Offering nothing is still a success: the result is 1 in every case, and lPrismEnabled tells
    // whether there were actions.
    EXPECT_EQ(provider._declare(Value(form)), 1);
    EXPECT_EQ(actionIds(*form), c.expected);
    EXPECT_EQ(provider.lPrismEnabled, c.expected.size() > 0);
  }
}

TEST_F(OrderListTest, ActionRecordsNameWhereTheHostCreatesTheProviderFrom) {
  auto form = orderList();
  akce_orderlist__063 provider;
  ASSERT_EQ(provider._declare(Value(form)), 1);
  auto list = form->get("oAkceOrderList").as<Collection>();
  ASSERT_EQ(list->count(), 2u);
  const std::vector<std::pair<std::string, std::string>> prompts = {{"PRISM_063", "Nastavení hlášení PRISM"},
                                                                    {"PRISM_063_RESEND", "Opakované odeslání hlášení PRISM"}};
  // The list counts from 1 and the vector of prompts from 0, hence prompts[i - 1].
  for (std::size_t i = 1; i <= 2; ++i) {
    auto record = list->item(i).as<Bag>();
    EXPECT_EQ(list->key(i), "");  // appended without a key
    std::vector<std::string> names;
    for (const auto& [name, value] : record->members()) names.push_back(name);
    // Compares names and their order, so a member added, dropped or moved in the record fails
    // here.
    EXPECT_EQ(names, (std::vector<std::string>{"znac_id", "class", "classlib", "exe", "prompt", "picture", "c_id"}));
    EXPECT_EQ(record->get("znac_id").integer(), 63);
    EXPECT_EQ(record->get("c_id").text(), prompts[i - 1].first);
    EXPECT_EQ(record->get("prompt").text(), prompts[i - 1].second);
    EXPECT_TRUE(record->get("picture").text().ends_with(".png"));
    // The host makes the provider from the record.
    auto made = h.classes->createInModule(record->get("class").text(), record->get("classlib").text(),
                                          record->get("exe").text());
    // The cast gives null both for an object that was not created and for one of another class, so
    // a wrong class, classlib or exe in the record shows up here.
    EXPECT_NE(std::dynamic_pointer_cast<akce_orderlist__063>(made), nullptr);
  }
}

TEST_F(OrderListTest, AFormWithoutAnActionListTakesNoActionsAndSucceeds) {
  // "no member" leaves oAkceOrderList unset, while "null" sets it to a null value; the two reach
  // the provider differently and have to end alike.
  const std::pair<const char*, std::optional<Value>> lists[] = {
      {"no member", std::nullopt},
      {"a bag without a count", Value(Bag::make())},
      {"a number", Value(5)},
      {"null", Value()},
  };
  for (const auto& [what, list] : lists) {
    SCOPED_TRACE(what);
    auto form = Bag::make();
    form->set("cusZakazka", Value(Bag::make()));
    if (list) form->set("oAkceOrderList", *list);
    akce_orderlist__063 provider;
    // A form without a usable list is not an error: the result is 1 and the message stays empty. A
    // missing job-order object, in contrast, makes the call fail.
    EXPECT_EQ(provider._declare(Value(form)), 1);
    EXPECT_EQ(provider.cErrorMessage, "");
  }
}

// Two messages tell the faults apart. Null and plain text are no form at all, while a bag whose
// cusZakazka is missing or holds text is a form without a job-order object.
TEST_F(OrderListTest, AFormThatIsNoOrderListFailsBothEntries) {
  auto withoutJobOrder = Bag::make();
  withoutJobOrder->set("oAkceOrderList", Value(Collection::make()));
  // The member exists here but holds text, so testing for its presence alone would not be enough.
  auto jobOrderAsText = orderList();
  jobOrderAsText->set("cusZakazka", "25000123");
  const std::pair<Value, const char*> cases[] = {
      {Value(), "Nebyl předán odkaz na formulář zakázek"},
      {Value("frmOrderList"), "Nebyl předán odkaz na formulář zakázek"},
      {Value(withoutJobOrder), "Odkaz na formulář zakázek není korektní - neobsahuje objekt zakázky"},
      {Value(jobOrderAsText), "Odkaz na formulář zakázek není korektní - neobsahuje objekt zakázky"},
  };
  for (const auto& [form, message] : cases) {
    SCOPED_TRACE(message);
    {
      akce_orderlist__063 provider;
      EXPECT_EQ(provider._declare(form), -1);
      EXPECT_EQ(provider.cErrorMessage, message);
    }
    {
      // A second provider, so that the message left by _declare cannot satisfy the check on _do.
      akce_orderlist__063 provider;
      EXPECT_EQ(provider._do(form, Value(kActionResend)), -1);
      EXPECT_EQ(provider.cErrorMessage, message);
    }
  }
  // The resend identifier was valid in these calls, so an empty list shows that the form is
  // checked before the period dialog opens.
  EXPECT_TRUE(ui->modalForms().empty());
}

TEST_F(OrderListTest, AnUninitialisedProviderKeepsItsMessage) {
  struct Case {
    const char* what;
    std::function<void(host::Host&)> breakHost;
    const char* message;
  };
  const Case cases[] = {
      {"no goLn", [](host::Host& h) { h.goLn.reset(); }, "Není zaveden objekt jazykových knihoven (goLn)"},
      {"no goVC", [](host::Host& h) { h.goVC.reset(); }, "Není zaveden objekt VornCommu (goVc)"},
      {"no goEr", [](host::Host& h) { h.goEr.reset(); }, "Není zaveden objekt pro správu chybových stavů (goEr)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case resets a pointer in a copy of the host, which leaves the fixture's own host whole
    // for the next case and for TearDown.
    host::Host broken = h;
    c.breakHost(broken);
    // Has to come before the provider, whose constructor looks for these objects in the current
    // host.
    host::HostScope scope(broken);
    akce_orderlist__063 provider;
    EXPECT_FALSE(provider.lInitialized);
    // Construction leaves -2 in iResult, but the calls below answer -1, so the two values are not
    // interchangeable.
    EXPECT_EQ(provider.iResult, -2);
    auto form = orderList();
    EXPECT_EQ(provider._declare(Value(form)), -1);
    EXPECT_EQ(provider._do(Value(form), Value(kActionResend)), -1);
    // Read after both calls: neither may replace the constructor's message, which names the real
    // cause, with one about the form.
    EXPECT_EQ(provider.cErrorMessage, c.message);
    EXPECT_TRUE(actionIds(*form).empty());
  }
}

TEST_F(OrderListTest, TheProviderHoldsTheBrandSettingsUntilItIsReleased) {
  auto& session = ds();
  // Opens and selects a table of the user's first, so that the end of the test can show that the
  // selection survived the provider's own table.
  session.use("system\\sysfma_d", "firmy");
  ASSERT_EQ(session.currentAlias(), "FIRMY");
  {
    // The inner block sets the provider's lifetime: nast_063 stays open between calls and is
    // closed when the block ends.
    akce_orderlist__063 provider;
    ASSERT_EQ(provider._declare(Value(orderList())), 1);
    EXPECT_TRUE(session.used("nast_063"));
    // A second declaration of the same provider works on the same tables.
    EXPECT_EQ(provider._declare(Value(orderList())), 1);
  }
  EXPECT_FALSE(session.used("nast_063"));
  // The provider closes what it opened and leaves the user's table open and selected.
  EXPECT_TRUE(session.used("firmy"));
  EXPECT_EQ(session.currentAlias(), "FIRMY");
}

TEST_F(OrderListTest, DoRunsTheChosenActionOnAFreshExtract) {
  h.classes->add(kSettingsForm063, kSettingsForm063, [] { return std::make_shared<SettingsForm>(kSettingsForm063); });
  struct Case {
    Value id;
    std::vector<std::string> modalForms;
  };
  // An unknown identifier opens nothing and still counts as success. "prism_063_resend" differs in
  // case only, "PRISM_063 " by a trailing blank, and 63 is a number rather than text, so none of
  // them matches.
  const Case cases[] = {
      {Value(kActionSettings), {kSettingsForm063}},
      {Value(kActionResend), {kPeriodDialog}},
      {Value("prism_063_resend"), {}},  // identifiers are compared exactly
      {Value("PRISM_063 "), {}},
      {Value("PRISM_020"), {}},
      {Value(63), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toString());
    ui::HeadlessUi scripted;
    // The shared_ptr is built with an empty owner, so it points at the local object without ever
    // deleting it. It is valid only until the end of this pass, which is why h.ui is set back
    // below.
    h.ui = std::shared_ptr<ui::HeadlessUi>(std::shared_ptr<ui::HeadlessUi>(), &scripted);
    // The script is registered before _do because the modal form is shown and answered inside that
    // call.
    if (!c.modalForms.empty() && c.modalForms[0] == kSettingsForm063) scripted.onModal(kSettingsForm063).click("cmdStorno");
    if (!c.modalForms.empty() && c.modalForms[0] == kPeriodDialog) {
      // Checks that the brand number 63 reached the dialog, then leaves with Esc, which works
      // through cmdExit and its Cancel setting, so no extract is run.
      scripted.onModal(kPeriodDialog)
          .check([](ui::Form& f) { EXPECT_EQ(dynamic_cast<frmprism_davka&>(f).iZnacka, 63); })
          .key(ui::Key::esc());
    }
    akce_orderlist__063 provider;
    EXPECT_EQ(provider._do(Value(orderList()), c.id), 1);
    EXPECT_EQ(provider.cErrorMessage, "");
    EXPECT_EQ(scripted.modalForms(), c.modalForms);
    EXPECT_TRUE(scripted.boxes().empty());
    h.ui = ui;
  }
}

TEST_F(OrderListTest, DoFailsWhenTheExtractCannotBeMade) {
  // With the library missing the extract cannot be created, although the provider itself is
  // initialised.
  h.classes->setMissing(frame::classes::kPrismLib);
  akce_orderlist__063 provider;
  EXPECT_EQ(provider._do(Value(orderList()), Value(kActionResend)), -1);
  // Only the heading and the blank line after it are compared, because the rest is the described
  // error. The stream output shows the whole message when the check fails.
  EXPECT_TRUE(provider.cErrorMessage.starts_with("Došlo ke konfliktu:\r\n\r\n")) << provider.cErrorMessage;
  EXPECT_TRUE(ui->modalForms().empty());
}

TEST_F(OrderListTest, SettingsOpenByBrand) {
  h.classes->add(kSettingsForm063, kSettingsForm063, [] { return std::make_shared<SettingsForm>(kSettingsForm063); });
  h.classes->add(kSettingsForm020, kSettingsForm020, [] { return std::make_shared<SettingsForm>(kSettingsForm020); });
  // Brands are matched as numbers: 63 and 20 each open their own form, while 1, the text "63" and
  // null open none. All five return true.
  const std::pair<Value, std::vector<std::string>> cases[] = {
      {Value(63), {kSettingsForm063}},
      {Value(20), {kSettingsForm020}},
      {Value(1), {}},
      {Value("63"), {}},
      {Value(), {}},
  };
  for (const auto& [brand, forms] : cases) {
    SCOPED_TRACE(brand.toString());
    ui::HeadlessUi scripted;
    h.ui = std::shared_ptr<ui::HeadlessUi>(std::shared_ptr<ui::HeadlessUi>(), &scripted);
    // An empty list scripts nothing, so a form opened by mistake would show up in modalForms().
    for (const auto& f : forms) scripted.onModal(f).click("cmdStorno");
    prism_020 extract;
    EXPECT_TRUE(nastav_prism(extract, brand));
    EXPECT_EQ(scripted.modalForms(), forms);
    h.ui = ui;
  }
}

TEST_F(OrderListTest, ASettingsFormThatIsNotThereShowsTheFormsFailureBox) {
  // A class registry with the framework's classes only: no settings form.
  h.classes = std::make_shared<host::ClassRegistry>();
  host::framework::registerFrameworkClasses(*h.classes);
  host::framework::registerFrameworkServices(*h.classes);
  prism_020 extract;
  // A missing form is reported to the user in a box and the call still returns true; false is kept
  // for an error that is thrown, as the next test shows.
  EXPECT_TRUE(nastav_prism(extract, Value(63)));
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].box.title, "Nelze pokračovat");
  EXPECT_EQ(ui->boxes()[0].box.icon, ui::Icon::Stop);
  EXPECT_EQ(ui->boxes()[0].box.text, "Nepodařilo se vytvořit objekt pro správu datových souborů");
}

TEST_F(OrderListTest, AnErrorWhileTheSettingsFormOpensIsCaught) {
  // The class is registered here but its creation throws, which takes the path through the caught
  // error and not the one through the failure box.
  h.classes->add(kSettingsForm063, kSettingsForm063, []() -> host::db::ObjectPtr {
    throw std::runtime_error("nast_063 is locked");
  });
  prism_020 extract;
  EXPECT_FALSE(nastav_prism(extract, Value(63)));
  EXPECT_TRUE(extract.cErrorMessage.starts_with("Došlo ke konfliktu:\r\n\r\n")) << extract.cErrorMessage;
  // The text of the original exception has to survive inside the described message.
  EXPECT_NE(extract.cErrorMessage.find("nast_063 is locked"), std::string::npos);
}

TEST_F(OrderListTest, TheOrderListOffersTheDeclaredActionsAndRunsThePickedOne) {
  // Status 5 leaves the resend alone, so it takes the first button and no second one is created.
  vc().set("uzi_stat", 5);
  auto jobOrder = Bag::make();
  jobOrder->set("czak", "25000123");
  frmOrderList list(jobOrder);
  // The click on cmdAkce1 opens the period dialog while the list is still showing, so the Esc
  // after it is sent once that dialog has closed.
  ui->onModal("frmOrderList")
      .check([](ui::Form& f) {
        EXPECT_EQ(f.get<ui::CommandButton>("cntAkce.cmdAkce1").Caption, "Opakované odeslání hlášení PRISM");
        EXPECT_EQ(f.find("cntAkce.cmdAkce2"), nullptr);
        EXPECT_FALSE(f.get<ui::Label>("cntAkce.lblZadne").Visible);
      })
      .click("cntAkce.cmdAkce1")
      .key(ui::Key::esc());
  // Registered before show() because the dialog opens from within it.
  ui->onModal(kPeriodDialog).click("cmdExit");
  list.show(*ui);
  EXPECT_EQ(list.iDeclareResult, 1);
  EXPECT_EQ(list.iLastResult, 1);
  EXPECT_EQ(ui->modalForms(), (std::vector<std::string>{"frmOrderList", kPeriodDialog}));
}

TEST_F(OrderListTest, TheOrderListWithoutActions) {
  // Without the start-date file no action is declared, yet the declaration itself succeeds with 1.
  std::filesystem::remove(startFile());
  frmOrderList list;
  ASSERT_TRUE(list.init());
  EXPECT_EQ(list.iDeclareResult, 1);
  EXPECT_TRUE(list.actionRecords().empty());
  EXPECT_TRUE(list.get<ui::Label>("cntAkce.lblZadne").Visible);
  // Running an action number that has no record answers -1.
  EXPECT_EQ(list.runAction(1), -1);
}

namespace {

// A close hook as an extract library gives it: answers from the test and
// keeps what it was handed.
struct ScriptedCloseHook : host::framework::BusinessObject, frame::JobOrderCloseHook {
  ScriptedCloseHook() : BusinessObject(frame::classes::kCloseHook) {}
  int _akce_pred_zobrazenim_formulare_uzavreni(const Value& form) override {
    // Keeps the form it was given, so the test can look into it after the order list has closed.
    handed = form;
    // A refusal and a failure are separate answers: a refused closing has result 1 with lCancel
    // set, while a check that failed has another result and a message in cErrorMessage.
    lCancel = refuse;
    // The leading blank and the trailing line breaks are there to show that the list puts the
    // warning into its box unchanged.
    cWarning = refuse ? " modelový rok vozidla\r\n\r\n" : "";
    cErrorMessage = result == 1 ? "" : "Nebyl předán odkaz na formulář uzavření zakázky";
    return iResult = result;
  }
  int result = 1;
  bool refuse = false;
  Value handed;
};

}  // namespace

TEST_F(OrderListTest, TheOrderListClosesThePickedJobOrderThroughTheEditionsCloseHook) {
  // The three rows cover the choices: one with customer and plate, one invoiced and therefore not
  // offered, and one without a plate, whose text gets no brackets.
  insert(host::schema::kAozak, {{"czak", "SP000146"}, {"aobjed", "Beneš Tomáš"}, {"aspz", "5AR 6620"}, {"z_id", 1006}});
  insert(host::schema::kAozak, {{"czak", "SP000139"}, {"adatfa", Date::ymd(2026, 3, 2)}});  // invoiced
  insert(host::schema::kAozak, {{"czak", "SB000089"}, {"aobjed", "Stavby Morava"}});
  std::shared_ptr<ScriptedCloseHook> hook;
  std::string library;
  for (const char* lib : {frame::classes::kExtractLib, frame::classes::kExtractTxtLib}) {
    // Registered in both libraries, with lib captured by value so that each creator records its
    // own. hook is captured by reference, so the creators hand out whichever hook the current case
    // has made.
    h.classes->add(frame::classes::kCloseHook, lib, [&hook, &library, lib] {
      library = lib;
      return hook;
    });
  }
  struct Case {
    const char* what;
    int result;
    bool refuse;
    int edition;
    ui::Icon icon;
    std::string text;
    const char* library;
  };
  // Edition 1 takes the hook from kExtractLib and edition 2 from kExtractTxtLib. The expected text
  // is the heading followed by cWarning for a refusal, or by cErrorMessage for a failed check.
  const Case cases[] = {
      {"allowed", 1, false, 1, ui::Icon::Information, "Zakázku SP000146 lze uzavřít.", frame::classes::kExtractLib},
      {"refused", 1, true, 1, ui::Icon::Stop, "Zakázku SP000146 nelze uzavřít:\r\n modelový rok vozidla\r\n\r\n",
       frame::classes::kExtractLib},
      {"the check failed", -2, false, 1, ui::Icon::Stop,
       "Kontrola před uzavřením zakázky SP000146 se nezdařila:\r\nNebyl předán odkaz na formulář uzavření zakázky",
       frame::classes::kExtractLib},
      {"the Slovak edition's hook", 1, false, 2, ui::Icon::Information, "Zakázku SP000146 lze uzavřít.",
       frame::classes::kExtractTxtLib},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made before the list, since the registered creators return what this variable holds at the
    // time of the click.
    hook = std::make_shared<ScriptedCloseHook>();
    hook->result = c.result;
    hook->refuse = c.refuse;
    vc().set("iNarodSpec", c.edition);
    ui::HeadlessUi scripted;
    h.ui = std::shared_ptr<ui::HeadlessUi>(std::shared_ptr<ui::HeadlessUi>(), &scripted);
    // pick counts from 1 while items() counts from 0, so picking 1 chooses items[0], SP000146.
    scripted.onModal("frmOrderList")
        .check([](ui::Form& f) {
          auto items = f.get<ui::ComboBox>("cboZakazka").items();
          ASSERT_EQ(items.size(), 2u);  // the open job orders only
          EXPECT_EQ(items[0].text, "SP000146 - Beneš Tomáš (5AR 6620)");
          EXPECT_EQ(items[1].text, "SB000089 - Stavby Morava");
        })
        .pick("cboZakazka", 1)
        .click("cmdUzavrit")
        .click("cmdZavrit");
    frmOrderList list;
    list.show(scripted);
    // The list passes the hook's result on as it is, so -2 arrives here as -2.
    EXPECT_EQ(list.iCloseResult, c.result);
    EXPECT_EQ(list.lCloseRefused, c.refuse);
    EXPECT_EQ(library, c.library);
    ASSERT_EQ(scripted.boxes().size(), 1u);
    EXPECT_EQ(scripted.boxes()[0].box.icon, c.icon);
    EXPECT_EQ(scripted.boxes()[0].box.text, c.text);
    // The host's close form: the job-order object of the picked job order and
    // the objects the recalculation takes.
    auto form = hook->handed.as<Bag>();
    ASSERT_TRUE(form);
    auto zak = std::dynamic_pointer_cast<host::JobOrderObject>(form->get("cusZakazka").object());
    ASSERT_TRUE(zak);
    EXPECT_EQ(zak->get("czak").text(), "SP000146");
    // The number comes from the inserted row, which shows that the object was filled from the
    // table and not just given the text of the pick.
    EXPECT_EQ(zak->get("z_id").integer(), 1006);
    for (const char* member : {"oVyfa", "oPok", "oInt"}) EXPECT_TRUE(form->get(member).isObject()) << member;
    EXPECT_EQ(list.get<ui::Label>("lblZakazka").Caption, "Akce značky - zakázka SP000146");
    EXPECT_EQ(scripted.takeFailures(), std::vector<std::string>{});
    h.ui = ui;
  }
  // Nothing picked: nothing to close, and no hook is made.
  hook.reset();
  library.clear();
  frmOrderList list;
  ASSERT_TRUE(list.init());
  // 0 stands for nothing picked and differs from the hook results used above, 1 and -2.
  EXPECT_EQ(list.closeJobOrder(), 0);
  EXPECT_EQ(library, "");
  EXPECT_EQ(ui->boxes().back().box.text, "Vyberte otevřenou zakázku");
  // A job order handed in is picked when it is open.
  auto open = Bag::make();
  open->set("czak", "SB000089");
  frmOrderList given(open);
  ASSERT_TRUE(given.init());
  EXPECT_EQ(given.get<ui::ComboBox>("cboZakazka").Value.text(), "SB000089");
  // SP000139 is invoiced, so it is not among the open job orders and cannot be picked.
  EXPECT_FALSE(given.pickJobOrder("SP000139"));
}

TEST_F(OrderListTest, TheOrderListOpensTheHostsCardOfThePickedJobOrderAndListsTheJobOrdersAfterIt) {
  insert(host::schema::kAozak, {{"czak", "SP000146"}, {"aobjed", "Beneš Tomáš"}});
  insert(host::schema::kAozak, {{"czak", "SB000089"}, {"aobjed", "Stavby Morava"}});
  std::vector<std::string> opened;
  // The ways the host can answer: no callback at all, true, false, or a raised error.
  enum class Card { Missing, Opens, Gone, Fails };
  struct Case {
    const char* what;
    Card card;
    bool pick;
    ui::Icon icon;
    std::string text;  // of the box; none when empty
  };
  const Case cases[] = {
      {"nothing picked", Card::Opens, false, ui::Icon::Information, "Vyberte otevřenou zakázku"},
      {"the host has no card", Card::Missing, true, ui::Icon::Stop, "Karta zakázky není k dispozici"},
      {"the card opens", Card::Opens, true, ui::Icon::None, ""},
      {"the job order is gone meanwhile", Card::Gone, true, ui::Icon::Stop, "Zakázka SB000089 už neexistuje"},
      {"the card fails", Card::Fails, true, ui::Icon::Stop,
       "Kartu zakázky SB000089 se nepodařilo otevřít:\r\nKarta nemá data zakázky"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    // Cleared first, so that the Missing case does not find the callback of an earlier one.
    vc().openJobOrderCard = nullptr;
    if (c.card != Card::Missing)
      vc().openJobOrderCard = [&, card = c.card](const std::string& czak) {
        opened.push_back(czak);
        if (card == Card::Fails) host::raise(1924, "Karta nemá data zakázky");
        return card == Card::Opens;
      };
    ui::HeadlessUi scripted;
    h.ui = std::shared_ptr<ui::HeadlessUi>(std::shared_ptr<ui::HeadlessUi>(), &scripted);
    auto& scene = scripted.onModal("frmOrderList");
    // Entry 2 is SB000089, which the texts of the later cases name.
    if (c.pick) scene.pick("cboZakazka", 2);
    scene.click("cmdOtevrit").click("cmdZavrit");
    frmOrderList list;
    list.show(scripted);
    // The callback gets the picked number exactly once, and is not called when nothing is picked.
    EXPECT_EQ(opened, c.pick && c.card != Card::Missing ? std::vector<std::string>{"SB000089"}
                                                        : std::vector<std::string>{});
    if (c.text.empty()) {
      EXPECT_TRUE(scripted.boxes().empty());
    } else {
      ASSERT_EQ(scripted.boxes().size(), 1u);
      EXPECT_EQ(scripted.boxes()[0].box.icon, c.icon);
      EXPECT_EQ(scripted.boxes()[0].box.text, c.text);
    }
    EXPECT_EQ(scripted.takeFailures(), std::vector<std::string>{});
    h.ui = ui;
  }
  // The callback refers to locals of this test, so it must not stay in the host longer than they
  // live.
  vc().openJobOrderCard = nullptr;

  // What the card changed shows in the list when it closes, the job order
  // opened still picked: here a job order created meanwhile, and the other
  // one invoiced.
  vc().openJobOrderCard = [&](const std::string& czak) {
    insert(host::schema::kAozak, {{"czak", "SK000001"}, {"aobjed", "Dvořák Jan"}});
    // Opened under its own alias and without selecting it, so the work area the list is using
    // stays as it was.
    auto& aozak = ds().use(host::schema::kAozak, "_zak", {.select = false});
    EXPECT_TRUE(aozak.seek(Value("SP000146"), "CZAK"));
    // The invoice date takes SP000146 off the open job orders, just as the new row adds SK000001.
    aozak.replace({{"adatfa", Value(Date::ymd(2026, 3, 9))}});
    ds().close("_zak");
    return czak == "SB000089";
  };
  // SB000089 is entry 2 before the card opens and entry 1 afterwards, so the pick has to be kept
  // by job-order number; keeping the position would move it to SK000001.
  ui->onModal("frmOrderList")
      .pick("cboZakazka", 2)
      .click("cmdOtevrit")
      .check([](ui::Form& f) {
        auto& pick = f.get<ui::ComboBox>("cboZakazka");
        ASSERT_EQ(pick.items().size(), 2u);
        EXPECT_EQ(pick.items()[0].text, "SB000089 - Stavby Morava");
        EXPECT_EQ(pick.items()[1].text, "SK000001 - Dvořák Jan");
        EXPECT_EQ(pick.Value.text(), "SB000089");
        EXPECT_EQ(f.get<ui::Label>("lblZakazka").Caption, "Akce značky - zakázka SB000089");
      })
      .click("cmdZavrit");
  frmOrderList list;
  list.show(*ui);
  EXPECT_TRUE(ui->boxes().empty());
  vc().openJobOrderCard = nullptr;
}
