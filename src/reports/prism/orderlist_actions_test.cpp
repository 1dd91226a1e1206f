#include "reports/prism/orderlist_actions.h"

#include <optional>

#include "frame/frame_fixture.h"
#include "frame/module.h"
#include "host/schema/reports.h"
#include "host/session/formats.h"
#include "host/ui/headless.h"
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
  explicit SettingsForm(const char* name) {
    setName(name);
    Caption = "Nastavení parametrů hlášení Bryn Halde";
    WindowType = ui::WindowType::Modal;
    add<ui::CommandButton>("cmdStorno").Click = [this] { hide(); };
  }
};

class OrderListTest : public frame::testing::ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    ui = std::make_shared<ui::HeadlessUi>();
    h.ui = ui;
    registerOrderListClasses(*h.classes);
    registerPeriodDialogClasses(*h.classes);
    h.classes->add(frame::classes::kPrism, frame::classes::kPrismLib, [] { return std::make_shared<prism_020>(); });
    auto firm = Bag::make();
    firm->set("f_id", 1).set("f_nazev", "Pobočka Brno");
    vc().setFirma(firm);
    vc().set("uzi_stat", 10);
    insert(host::schema::kBrandSettings063, {{"f_id", 1}, {"p_cislod", "D0001"}});
    startsOn(host::dtoc(Date::ymd(2026, 3, 1)));
  }
  void TearDown() override {
    EXPECT_EQ(ui->takeFailures(), std::vector<std::string>{});
    ModuleFixture::TearDown();
  }

  std::filesystem::path startFile() const {
    return std::filesystem::path(h.goVC->cfn_systemroot()) / "106" / "Prism_063" / "Prism_063_min.txt";
  }
  void startsOn(const std::string& content) { writeFile(startFile(), content); }

  // An order-list form as the host hands it in: a bag with the action
  // collection and the job-order object.
  static BagPtr orderList() {
    auto form = Bag::make();
    form->set("oAkceOrderList", Value(Collection::make()));
    form->set("cusZakazka", Value(Bag::make()));
    return form;
  }
  static std::vector<std::string> actionIds(const Bag& form) {
    std::vector<std::string> ids;
    auto list = form.get("oAkceOrderList").as<Collection>();
    for (std::size_t i = 1; i <= list->count(); ++i) ids.push_back(list->item(i).as<Bag>()->get("c_id").text());
    return ids;
  }

  std::shared_ptr<ui::HeadlessUi> ui;
};

using Ids = std::vector<std::string>;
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
    vc().oFirma()->set("f_id", c.branch);
    std::filesystem::remove(startFile());
    if (c.startFile) startsOn(*c.startFile);
    auto form = orderList();
    akce_orderlist__063 provider;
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
  for (std::size_t i = 1; i <= 2; ++i) {
    auto record = list->item(i).as<Bag>();
    EXPECT_EQ(list->key(i), "");  // appended without a key
    std::vector<std::string> names;
    for (const auto& [name, value] : record->members()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"znac_id", "class", "classlib", "exe", "prompt", "picture", "c_id"}));
    EXPECT_EQ(record->get("znac_id").integer(), 63);
    EXPECT_EQ(record->get("c_id").text(), prompts[i - 1].first);
    EXPECT_EQ(record->get("prompt").text(), prompts[i - 1].second);
    EXPECT_TRUE(record->get("picture").text().ends_with(".png"));
    // The host makes the provider from the record.
    auto made = h.classes->createInModule(record->get("class").text(), record->get("classlib").text(),
                                          record->get("exe").text());
    EXPECT_NE(std::dynamic_pointer_cast<akce_orderlist__063>(made), nullptr);
  }
}

TEST_F(OrderListTest, AFormWithoutAnActionListTakesNoActionsAndSucceeds) {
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
    EXPECT_EQ(provider._declare(Value(form)), 1);
    EXPECT_EQ(provider.cErrorMessage, "");
  }
}

TEST_F(OrderListTest, AFormThatIsNoOrderListFailsBothEntries) {
  auto withoutJobOrder = Bag::make();
  withoutJobOrder->set("oAkceOrderList", Value(Collection::make()));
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
      akce_orderlist__063 provider;
      EXPECT_EQ(provider._do(form, Value(kActionResend)), -1);
      EXPECT_EQ(provider.cErrorMessage, message);
    }
  }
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
    host::Host broken = h;
    c.breakHost(broken);
    host::HostScope scope(broken);
    akce_orderlist__063 provider;
    EXPECT_FALSE(provider.lInitialized);
    EXPECT_EQ(provider.iResult, -2);
    auto form = orderList();
    EXPECT_EQ(provider._declare(Value(form)), -1);
    EXPECT_EQ(provider._do(Value(form), Value(kActionResend)), -1);
    EXPECT_EQ(provider.cErrorMessage, c.message);
    EXPECT_TRUE(actionIds(*form).empty());
  }
}

TEST_F(OrderListTest, TheProviderHoldsTheBrandSettingsUntilItIsReleased) {
  auto& session = ds();
  session.use("system\\sysfma_d", "firmy");
  ASSERT_EQ(session.currentAlias(), "FIRMY");
  {
    akce_orderlist__063 provider;
    ASSERT_EQ(provider._declare(Value(orderList())), 1);
    EXPECT_TRUE(session.used("nast_063"));
    // A second declaration of the same provider works on the same tables.
    EXPECT_EQ(provider._declare(Value(orderList())), 1);
  }
  EXPECT_FALSE(session.used("nast_063"));
  EXPECT_TRUE(session.used("firmy"));
  EXPECT_EQ(session.currentAlias(), "FIRMY");
}

TEST_F(OrderListTest, DoRunsTheChosenActionOnAFreshExtract) {
  h.classes->add(kSettingsForm063, kSettingsForm063, [] { return std::make_shared<SettingsForm>(kSettingsForm063); });
  struct Case {
    Value id;
    std::vector<std::string> modalForms;
  };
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
    h.ui = std::shared_ptr<ui::HeadlessUi>(std::shared_ptr<ui::HeadlessUi>(), &scripted);
    if (!c.modalForms.empty() && c.modalForms[0] == kSettingsForm063) scripted.onModal(kSettingsForm063).click("cmdStorno");
    if (!c.modalForms.empty() && c.modalForms[0] == kPeriodDialog) {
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
  h.classes->setMissing(frame::classes::kPrismLib);
  akce_orderlist__063 provider;
  EXPECT_EQ(provider._do(Value(orderList()), Value(kActionResend)), -1);
  EXPECT_TRUE(provider.cErrorMessage.starts_with("Došlo ke konfliktu:\r\n\r\n")) << provider.cErrorMessage;
  EXPECT_TRUE(ui->modalForms().empty());
}

TEST_F(OrderListTest, SettingsOpenByBrand) {
  h.classes->add(kSettingsForm063, kSettingsForm063, [] { return std::make_shared<SettingsForm>(kSettingsForm063); });
  h.classes->add(kSettingsForm020, kSettingsForm020, [] { return std::make_shared<SettingsForm>(kSettingsForm020); });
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
    for (const auto& f : forms) scripted.onModal(f).click("cmdStorno");
    prism_020 extract;
    EXPECT_TRUE(nastav_prism(extract, brand));
    EXPECT_EQ(scripted.modalForms(), forms);
    h.ui = ui;
  }
}

TEST_F(OrderListTest, ASettingsFormThatIsNotThereShowsTheFormsFailureBox) {
  prism_020 extract;
  EXPECT_TRUE(nastav_prism(extract, Value(63)));
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].box.title, "Nelze pokračovat");
  EXPECT_EQ(ui->boxes()[0].box.icon, ui::Icon::Stop);
  EXPECT_EQ(ui->boxes()[0].box.text, "Nepodařilo se vytvořit objekt pro správu datových souborů");
}

TEST_F(OrderListTest, AnErrorWhileTheSettingsFormOpensIsCaught) {
  h.classes->add(kSettingsForm063, kSettingsForm063, []() -> host::db::ObjectPtr {
    throw std::runtime_error("nast_063 is locked");
  });
  prism_020 extract;
  EXPECT_FALSE(nastav_prism(extract, Value(63)));
  EXPECT_TRUE(extract.cErrorMessage.starts_with("Došlo ke konfliktu:\r\n\r\n")) << extract.cErrorMessage;
  EXPECT_NE(extract.cErrorMessage.find("nast_063 is locked"), std::string::npos);
}

TEST_F(OrderListTest, TheOrderListOffersTheDeclaredActionsAndRunsThePickedOne) {
  vc().set("uzi_stat", 5);
  auto jobOrder = Bag::make();
  jobOrder->set("czak", "25000123");
  frmOrderList list(jobOrder);
  ui->onModal("frmOrderList")
      .check([](ui::Form& f) {
        EXPECT_EQ(f.get<ui::CommandButton>("cntAkce.cmdAkce1").Caption, "Opakované odeslání hlášení PRISM");
        EXPECT_EQ(f.find("cntAkce.cmdAkce2"), nullptr);
        EXPECT_FALSE(f.get<ui::Label>("cntAkce.lblZadne").Visible);
      })
      .click("cntAkce.cmdAkce1")
      .key(ui::Key::esc());
  ui->onModal(kPeriodDialog).click("cmdExit");
  list.show(*ui);
  EXPECT_EQ(list.iDeclareResult, 1);
  EXPECT_EQ(list.iLastResult, 1);
  EXPECT_EQ(ui->modalForms(), (std::vector<std::string>{"frmOrderList", kPeriodDialog}));
}

TEST_F(OrderListTest, TheOrderListWithoutActions) {
  std::filesystem::remove(startFile());
  frmOrderList list;
  ASSERT_TRUE(list.init());
  EXPECT_EQ(list.iDeclareResult, 1);
  EXPECT_TRUE(list.actionRecords().empty());
  EXPECT_TRUE(list.get<ui::Label>("cntAkce.lblZadne").Visible);
  EXPECT_EQ(list.runAction(1), -1);
}
