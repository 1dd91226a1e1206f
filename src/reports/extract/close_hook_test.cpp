/*
 * Runs the close hook against tables that hold one complete job order. A test blanks single items
 * in the tables, loads a close form from them, scripts the clicks the dialog is to receive and
 * then compares lCancel, cWarning, the result code and the list the dialog showed. The script has
 * to be set before the hook is called, since the dialog runs inside that call. The customer and
 * vehicle cards are callbacks that write to the same tables, so a correction reaches the hook
 * through its recalculation of the job order.
 */
#include "reports/extract/close_hook.h"

#include <functional>
#include <optional>

#include "host/db/text.h"
#include "host/framework/vozy.h"
#include "host/schema/joborders.h"
#include "host/schema/vehicles.h"
#include "host/session/app_object.h"
#include "host/session/job_order.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"
#include "reports/extract/classes.h"
#include "reports/extract/mandatory_dialog.h"

using namespace reports::extract;
using host::db::Bag;
using host::db::Date;
using host::db::Value;
namespace ui = host::ui;
namespace fw = host::framework;

namespace {

constexpr const char* kCustomers = "zakaznik\\zakaz_ev";
constexpr const char* kContacts = "zakaznik\\zakaz_ko";
constexpr const char* kChannels = "zakaznik\\zakaz_ts";

// The lines of the dialog's list, by bit, as the host's messages give them.
std::string line(int bit) { return "•  " + fw::messageText("COR" + std::to_string(bit + 5)) + "\r\n"; }

// Job order SP000001 of customer 100 (contact 1001) with vehicle 7, every
// mandatory item present; the server's date is 10.03.2026. The cards edit
// the tables as the host's cards would, and count how often they opened.
class CloseHookTest : public host::testing::HostFixture {
 public:
  // The base SetUp comes first because it prepares the host `h` that the rest fills. The classes
  // are registered because the hook creates its dialog by name. The rows are chained by their
  // keys: order to customer 100, its z_hkoid to contact 1001, and that zk_id to the e-mail row.
  void SetUp() override {
    HostFixture::SetUp();
    ui = std::make_shared<ui::HeadlessUi>();
    h.ui = ui;
    registerExtractClasses(*h.classes);
    h.goApp = std::make_shared<host::AppObject>();
    insert(kCustomers, {{"z_id", 100}, {"z_hkoid", 1001}});
    insert(kContacts, {{"zk_id", 1001}, {"z_id", 100}, {"zk_jmeno1", "Jan"}});
    insert(kChannels, {{"zs_id", 1}, {"zk_id", 1001}, {"zs_typ", 40}, {"zs_spoj", "jan@example.com"}});
    insert(host::schema::kVehicleTable, {{"v_id", 7},
                                         {"v_modelr", "2022"},
                                         {"v_spz", "1AB 2345"},
                                         {"v_dat_prod", Date::ymd(2022, 3, 18)}});
    insert(host::schema::kAozak, {{"czak", "SP000001"}, {"z_id", 100}, {"v_id", 7}});
    // Stands in for the customer card and demands customer 100 and flags 1 at each opening; a test
    // sets onCustomerCard to the edits the user would make there.
    vc().openCustomerCard = [this](std::int64_t id, int flags) {
      ++customerCards;
      EXPECT_EQ(id, 100);
      EXPECT_EQ(flags, 1);
      if (onCustomerCard) onCustomerCard();
    };
    // The viewer is set on the class and not on the fixture's host, so the former one is kept for
    // TearDown to put back.
    previousViewer = fw::O_VOZY::setCardViewer([this](const host::db::BagPtr& v) {
      ++vehicleCards;
      EXPECT_EQ(v->get("v_id").integer(), 7);
      if (onVehicleCard) onVehicleCard();
    });
  }
  // The viewer captures `this` and must be gone before the fixture is. An entry in takeFailures
  // fails the test that caused it, here at the latest.
  void TearDown() override {
    fw::O_VOZY::setCardViewer(previousViewer);
    EXPECT_EQ(ui->takeFailures(), std::vector<std::string>{});
    HostFixture::TearDown();
  }

  // A field of a table written as another user would.
  void store(const char* table, const char* keyField, const Value& key, const char* field, const Value& v) {
    // Opened under an alias of its own and without being selected, so that a card callback can
    // write while the hook is at work without moving the current work area.
    auto& wa = ds().use(table, "_store", {.select = false});
    ASSERT_TRUE(wa.locate([&] { return wa[keyField] == key; }));
    wa.replace(field, v);
    ds().close("_store");
  }
  void vehicle(const char* field, const Value& v) { store(host::schema::kVehicleTable, "v_id", Value(7), field, v); }
  void firstName(const Value& v) { store(kContacts, "zk_id", Value(1001), "zk_jmeno1", v); }
  void email(const Value& v) { store(kChannels, "zs_id", Value(1), "zs_spoj", v); }
  // Every mandatory item present again.
  void complete() {
    // Puts back the values that SetUp inserted, for loops that change the same tables case after
    // case.
    vehicle("v_modelr", Value("2022"));
    vehicle("v_spz", Value("1AB 2345"));
    vehicle("v_dat_prod", Value(Date::ymd(2022, 3, 18)));
    firstName(Value("Jan"));
    email(Value("jan@example.com"));
  }

  // The host's close form of the job order as it stands in the tables.
  host::db::BagPtr closeForm() {
    auto form = Bag::make();
    // load reads the tables at this moment, so changes to the items must be stored before
    // closeForm is called; later ones show only after a recalculation.
    form->set("cusZakazka", Value(host::JobOrderObject::load("SP000001")));
    // proved_rekapitu raises an error when one of these three members is absent from the form;
    // empty objects are enough for it.
    form->set("oVyfa", Value(Bag::make())).set("oPok", Value(Bag::make())).set("oInt", Value(Bag::make()));
    return form;
  }
  ui::ModalScript& dialog() { return ui->onModal(kMandatoryDialog); }
  static std::string shown(ui::Form& f) { return f.get<ui::EditBox>("edtNadpis").Value.text(); }

  std::shared_ptr<ui::HeadlessUi> ui;
  int customerCards = 0, vehicleCards = 0;
  std::function<void()> onCustomerCard, onVehicleCard;
  fw::O_VOZY::CardViewer previousViewer;
};

}  // namespace

TEST_F(CloseHookTest, MissingItemsRefuseOrWarn) {
  struct Case {
    const char* what;
    std::function<void(CloseHookTest&)> change;
    std::vector<int> bits;  // the items listed, in bit order
    bool cancel;
    std::int64_t serverOffset = 0;  // seconds from the workstation's clock to the server's
  };
  // The server's date is 10.03.2026 at offset 0. With 86400 seconds it is the 11th, so a
  // registration on the 11th is no longer in the future; with -86400 it is the 9th, so one on the
  // 10th is, and bit 4 is listed.
  const Case cases[] = {
      {"everything present: no dialog", [](auto&) {}, {}, false},
      {"only the e-mail address", [](auto& t) { t.email(Value("  ")); }, {2}, false},
      {"only the plate", [](auto& t) { t.vehicle("v_spz", Value("")); }, {1}, false},
      {"the model year, with a warning beside it",
       [](auto& t) {
         t.vehicle("v_modelr", Value(""));
         t.email(Value(""));
       },
       {0, 2},
       true},
      {"only the first name", [](auto& t) { t.firstName(Value("")); }, {3}, true},
      {"a first registration after the server's date",
       [](auto& t) { t.vehicle("v_dat_prod", Value(Date::ymd(2026, 3, 11))); }, {4}, false},
      {"the same date when the server is a day ahead of the workstation",
       [](auto& t) { t.vehicle("v_dat_prod", Value(Date::ymd(2026, 3, 11))); }, {}, false, 86400},
      {"the workstation a day ahead of the server",
       [](auto& t) { t.vehicle("v_dat_prod", Value(Date::ymd(2026, 3, 10))); }, {4}, false, -86400},
      {"no first registration", [](auto& t) { t.vehicle("v_dat_prod", Value(Date())); }, {4}, false},
      {"everything missing",
       [](auto& t) {
         t.vehicle("v_modelr", Value(""));
         t.vehicle("v_spz", Value(""));
         t.vehicle("v_dat_prod", Value(Date()));
         t.email(Value(""));
         t.firstName(Value(""));
       },
       {0, 1, 2, 3, 4},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The tables keep the edits of the previous case, so each case starts from complete data.
    complete();
    c.change(*this);
    // Set in each case, also to 0, so that an offset does not carry over into the next one.
    h.goApp->setServerMachineSeconds(c.serverOffset);
    std::string list;
    for (int bit : c.bits) list += line(bit);
    // missingItems ends a list that is not empty with one more CR LF; an empty list gets none.
    if (!list.empty()) list += "\r\n";
    ui::HeadlessUi scripted;
    // A pointer that owns nothing: `scripted` lives on the stack, and each case gets a fresh
    // record of forms and boxes. h.ui must be set back before `scripted` goes out of scope at the
    // end of the round.
    h.ui = std::shared_ptr<ui::HeadlessUi>(std::shared_ptr<ui::HeadlessUi>(), &scripted);
    if (!c.bits.empty()) {
      scripted.onModal(kMandatoryDialog)
          .check([&](ui::Form& f) {
            EXPECT_EQ(shown(f), list);
            // The cast to a reference throws when the form shown is of another class, so it checks
            // the class as well as the version.
            EXPECT_EQ(dynamic_cast<frmnastavmandatory_020&>(f).iVersion, 1);
          })
          .click("cmdExit");
    }
    extract_020_akce hook;
    EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm())), 1) << hook.cErrorMessage;
    EXPECT_EQ(hook.iResult, 1);
    // Warnings alone leave this false even though the dialog was shown, as with the bits {2} or
    // {4}.
    EXPECT_EQ(hook.lCancel, c.cancel);
    // The refusal is the whole list without the bullet and the first blank.
    EXPECT_EQ(hook.cWarning, c.cancel ? list.substr(std::string("•").size() + 1) : "");
    if (c.cancel) {
      // Pins the cut at one blank followed by the first byte of the message: cutting a character
      // less would leave two blanks, one more would leave none.
      EXPECT_EQ(hook.cWarning.substr(0, 2), " " + fw::messageText("COR" + std::to_string(c.bits[0] + 5)).substr(0, 1));
    }
    EXPECT_EQ(scripted.modalForms().size(), c.bits.empty() ? 0u : 1u);
    EXPECT_TRUE(scripted.boxes().empty());
    EXPECT_EQ(scripted.takeFailures(), std::vector<std::string>{});
    h.ui = ui;
  }
}

// The list shrinks with each card: the bits 0, 2 and 3 at first, 2 and 3 after the vehicle card,
// none after the customer card. No exit click is scripted, because the dialog leaves by itself
// once nothing is missing.
TEST_F(CloseHookTest, CompletingEveryItemOnTheCardsClosesTheDialogAndAllowsTheClose) {
  vehicle("v_modelr", Value(""));
  firstName(Value(""));
  email(Value(""));
  // The callback writes only to the table; the shorter list in the next check shows that the
  // dialog had the job order recalculated before it tested again.
  onVehicleCard = [this] { vehicle("v_modelr", Value("2022")); };
  onCustomerCard = [this] {
    firstName(Value("Jan"));
    email(Value("jan@example.com"));
  };
  dialog()
      .check([](ui::Form& f) { EXPECT_EQ(shown(f), line(0) + line(2) + line(3) + "\r\n"); })
      .click("cmdVozidlo")
      .check([](ui::Form& f) { EXPECT_EQ(shown(f), line(2) + line(3) + "\r\n"); })
      .click("cmdDrzitel");  // nothing is missing: the dialog hides itself
  extract_020_akce hook;
  EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm())), 1) << hook.cErrorMessage;
  EXPECT_FALSE(hook.lCancel);
  EXPECT_EQ(hook.cWarning, "");
  EXPECT_EQ(vehicleCards, 1);
  EXPECT_EQ(customerCards, 1);
  // The close form's job-order object was recalculated: it holds the card's data.
  auto zak = hook.oCusZakazka;
  // Trimmed on the right because the text may come back padded to the width of its field.
  EXPECT_EQ(host::db::trimRight(dynamic_cast<Bag&>(*zak).get("z_jmeno1").text()), "Jan");
}

// The opposite order of the cards: the customer card supplies only the first name, which leaves
// bits 0 and 2, and the vehicle card then leaves bit 2. That bit is not in kRefusing, so the
// dialog stays open but leaving it allows the close.
TEST_F(CloseHookTest, ADialogLeftWithOnlyWarningsAllowsTheClose) {
  vehicle("v_modelr", Value(""));
  firstName(Value(""));
  email(Value(""));
  onCustomerCard = [this] { firstName(Value("Jan")); };
  onVehicleCard = [this] { vehicle("v_modelr", Value("2022")); };
  dialog()
      .click("cmdDrzitel")
      .click("cmdVozidlo")
      .check([](ui::Form& f) {
        EXPECT_TRUE(f.Visible);  // the e-mail address is still missing
        EXPECT_EQ(shown(f), line(2) + "\r\n");
      })
      .key(ui::Key::esc());  // the exit button is the Cancel button
  extract_020_akce hook;
  EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm())), 1);
  EXPECT_FALSE(hook.lCancel);
  EXPECT_EQ(hook.cWarning, "");
}

TEST_F(CloseHookTest, OneHookAnswersEachCloseAfresh) {
  extract_020_akce hook;
  vehicle("v_modelr", Value(""));
  // One click is scripted for the first call; the second call below has complete data and needs no
  // script.
  dialog().click("cmdExit");
  EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm())), 1);
  EXPECT_TRUE(hook.lCancel);
  EXPECT_FALSE(hook.cWarning.empty());
  vehicle("v_modelr", Value("2022"));
  EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm())), 1);
  EXPECT_FALSE(hook.lCancel);
  EXPECT_EQ(hook.cWarning, "");
  // A refused parameter test leaves no refusal of the close behind either.
  vehicle("v_modelr", Value(""));
  dialog().click("cmdExit");
  hook._akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm()));
  // A null form fails test_parametru, so no dialog runs; lCancel and cWarning are already cleared
  // by then, and the refusal of the call before is gone.
  EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value()), -2);
  EXPECT_FALSE(hook.lCancel);
  EXPECT_EQ(hook.cWarning, "");
  // vychozi_stav clears the texts and the result, not the refusal.
  dialog().click("cmdExit");
  hook._akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm()));
  EXPECT_TRUE(hook.vychozi_stav());
  EXPECT_EQ(hook.iResult, 0);
  EXPECT_EQ(hook.cWarning, "");
  EXPECT_TRUE(hook.lCancel);
}

// The two texts separate the two requirements: a value that is no object at all, and an object
// whose cusZakazka is absent or is itself a text. Both answer -2 with the bare message, without
// the PEL20040 text in front.
TEST_F(CloseHookTest, RefusedCallsShowNoDialog) {
  auto withoutJobOrder = Bag::make();
  withoutJobOrder->set("oVyfa", Value(Bag::make()));
  auto jobOrderNoObject = Bag::make();
  jobOrderNoObject->set("cusZakazka", Value("SP000001"));
  const std::pair<Value, const char*> cases[] = {
      {Value(), "Nebyl předán odkaz na formulář uzavření zakázky"},
      {Value("frmUzavreni"), "Nebyl předán odkaz na formulář uzavření zakázky"},
      {Value(withoutJobOrder), "Odkaz na formulář uzavření zakázky není korektní - neobsahuje objekt zakázky"},
      {Value(jobOrderNoObject), "Odkaz na formulář uzavření zakázky není korektní - neobsahuje objekt zakázky"},
  };
  for (const auto& [form, message] : cases) {
    SCOPED_TRACE(message);
    extract_020_akce hook;
    EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(form), -2);
    EXPECT_EQ(hook.cErrorMessage, message);
    EXPECT_FALSE(hook.lCancel);
  }
  EXPECT_TRUE(ui->modalForms().empty());
  EXPECT_TRUE(h.goEr->entries().empty());  // refusals are not recorded
  // The close form may be a form model with the members added at run time.
  ui::Form model;
  // props() holds members added at run time, which shows that the hook finds cusZakazka through
  // memberOf on a form that is no Bag.
  model.props().set("cusZakazka", Value(host::JobOrderObject::load("SP000001")));
  extract_020_akce hook;
  // The pointer does not own `model`, and the hook keeps it in oFrmUzavreni. `model` is declared
  // before the hook and so is destroyed after it.
  EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(host::db::ObjectPtr(host::db::ObjectPtr(), &model))), 1);
}

TEST_F(CloseHookTest, AHookWithoutTheHostsObjectsKeepsItsInitialisationMessage) {
  struct Case {
    const char* what;
    std::function<void(host::Host&)> remove;
    const char* message;
  };
  const Case cases[] = {
      {"no goLn", [](auto& host) { host.goLn.reset(); }, "Není zaveden objekt jazykových knihoven (goLn)"},
      {"no goVC", [](auto& host) { host.goVC.reset(); }, "Není zaveden objekt VornCommu (goVc)"},
      {"no goEr", [](auto& host) { host.goEr.reset(); }, "Není zaveden objekt pro správu chybových stavů (goEr)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of the host, so that removing an object leaves the fixture's own host whole. The hook
    // is built inside the HostScope because its constructor makes the checks.
    host::Host bare = h;
    c.remove(bare);
    host::HostScope in(bare);
    extract_020_akce hook;
    EXPECT_FALSE(hook.lInitialized);
    // The second call shows that the uninitialised branch changes neither the result nor the
    // message, however often the host asks.
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm())), -2);
      EXPECT_EQ(hook.cErrorMessage, c.message);
    }
  }
  EXPECT_TRUE(ui->modalForms().empty());
}

// The model year is blank in both blocks, so a test that had run to its end would have refused the
// close. A failure inside the dialog thus counts as no finding: the hook answers 1 and lCancel
// stays false, while the user sees a box.
TEST_F(CloseHookTest, FailuresOfTheDialogAreShownAndAllowTheClose) {
  vehicle("v_modelr", Value(""));
  extract_020_akce hook;  // initialised while its framework library is there
  {
    // The dialog's framework classes are gone: its initialisation fails.
    h.classes->setMissing(host::framework::names::kComKrsTools);
    EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm())), 1);
    // The classes are put back before the ASSERT below, which would leave the test at once, and
    // because the second block needs a dialog that initialises.
    h.classes->setMissing(host::framework::names::kComKrsTools, false);
    EXPECT_FALSE(hook.lCancel);
    ASSERT_EQ(ui->boxes().size(), 1u);
    EXPECT_EQ(ui->boxes()[0].box.title, fw::messageText("0011214"));
    EXPECT_EQ(ui->boxes()[0].box.icon, ui::Icon::Exclamation);
    EXPECT_TRUE(ui->boxes()[0].box.text.starts_with("Konflikt:\r\nP: ")) << ui->boxes()[0].box.text;
    EXPECT_EQ(h.goEr->entries().size(), 1u);
    EXPECT_FALSE(h.goEr->entries()[0].shown);
  }
  {
    // A job-order object without the e-mail member: the test fails.
    auto form = closeForm();
    // Bit 0 is found before bit 2 raises the missing member, so the error overrides a refusing
    // item already seen.
    form->get("cusZakazka").as<Bag>()->remove("z_email");
    EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(form)), 1);
    EXPECT_FALSE(hook.lCancel);
    // The boxes add up over the test: the first belongs to the block above.
    ASSERT_EQ(ui->boxes().size(), 2u);
    EXPECT_TRUE(ui->boxes()[1].box.text.starts_with(fw::messageText("PEL20040") + "\r\n\r\n"))
        << ui->boxes()[1].box.text;
    EXPECT_NE(ui->boxes()[1].box.text.find("Z_EMAIL"), std::string::npos);
  }
  EXPECT_TRUE(ui->modalForms().empty());
}

TEST_F(CloseHookTest, AFailedRecalculationIsReportedAndTheDialogTestsAgain) {
  vehicle("v_modelr", Value(""));
  // A job-order object that the host cannot recalculate: a plain copy of its members.
  auto form = closeForm();
  auto copy = Bag::make();
  *copy = *form->get("cusZakazka").as<Bag>();
  form->set("cusZakazka", Value(copy));
  // The edit goes straight into the copy. A table edit would not be seen, because a plain Bag is
  // no JobOrderObject and proved_rekapitu fails before anything is read again.
  onVehicleCard = [&] { copy->get("oVozidla").as<Bag>()->set("v_modelr", "2022"); };
  dialog().click("cmdVozidlo");  // the test sees the model year and the dialog closes
  extract_020_akce hook;
  EXPECT_EQ(hook._akce_pred_zobrazenim_formulare_uzavreni(Value(form)), 1);
  EXPECT_FALSE(hook.lCancel);
  // The message of the failed recalculation stays on the hook although the call answers 1 and the
  // close is allowed.
  EXPECT_TRUE(hook.cErrorMessage.starts_with(fw::messageText("PEL20040") + "\r\n\r\n")) << hook.cErrorMessage;
  EXPECT_NE(hook.cErrorMessage.find("REKAPITU"), std::string::npos);
}

TEST_F(CloseHookTest, TheRecalculationGoesToTheJobOrderFormWhenOneIsSet) {
  // Inherits from both classes because proved_rekapitu casts from the stored object across to
  // JobOrderForm. No close form is set, so a call can only have come through oFrmZak.
  struct Card : ui::Form, host::JobOrderForm {
    std::vector<std::string> calls;
    void rekapitu(const Value& czak) override { calls.push_back(czak.toString()); }
  };
  auto card = std::make_shared<Card>();
  extract_020_akce hook;
  hook.oCusZakazka = host::JobOrderObject::load("SP000001");
  hook.oFrmZak = card;
  EXPECT_TRUE(hook.proved_rekapitu());
  EXPECT_EQ(card->calls, std::vector<std::string>{"SP000001"});
  hook.oFrmZak = std::make_shared<ui::Form>();  // a form without the recalculation
  // The job-order object could recalculate itself, but a form that is set and lacks the method
  // ends in the error.
  EXPECT_FALSE(hook.proved_rekapitu());
  EXPECT_NE(hook.cErrorMessage.find("REKAPITU"), std::string::npos);
}

TEST_F(CloseHookTest, EachExtractLibraryCarriesTheHookAndItsDialog) {
  for (const char* library : {frame::classes::kExtractLib, frame::classes::kExtractTxtLib,
                              frame::classes::kExtractXmlLib}) {
    SCOPED_TRACE(library);
    auto hook = std::dynamic_pointer_cast<extract_020_akce>(h.classes->create(frame::classes::kCloseHook, library));
    ASSERT_TRUE(hook);
    EXPECT_TRUE(hook->lInitialized);
    EXPECT_EQ(hook->iVersion, 1);
    EXPECT_EQ(hook->classLibrary(), library);
    // The dialog comes from the hook's own library.
    h.classes->setMissing(library);
    vehicle("v_modelr", Value(""));
    EXPECT_EQ(hook->_akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm())), -1);
    EXPECT_TRUE(hook->cErrorMessage.starts_with(fw::messageText("PEL20040") + "\r\n\r\n")) << hook->cErrorMessage;
    h.classes->setMissing(library, false);
    vehicle("v_modelr", Value("2022"));
    EXPECT_EQ(hook->_akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm())), 1);
  }
}

TEST_F(CloseHookTest, TheHooksOwnTests) {
  extract_020_akce hook;
  EXPECT_EQ(hook.test_mandatory(), -1);  // no job order yet
  hook.oCusZakazka = host::JobOrderObject::load("SP000001");
  vehicle("v_dat_prod", Value(Date()));  // the fifth item is not its own
  firstName(Value(""));
  // The object was loaded before the two changes, so it has to be recalculated to see them. The
  // blank date is then in the object too and still does not show in the answer, which is bit 3
  // alone.
  dynamic_cast<host::JobOrderObject&>(*hook.oCusZakazka).rekapitu(Value("SP000001"), Value(1), {}, {}, {});
  EXPECT_EQ(hook.test_mandatory(), mandatory::kFirstName);
  // Blanks around an address are trimmed, one inside it is not accepted, and a number fails the
  // text test before its content is looked at.
  const std::pair<Value, bool> addresses[] = {
      {Value("jan@example.com"), true}, {Value(" jan@example.com  "), true}, {Value("jan@"), false},
      {Value("jan example@example.com"), false}, {Value(""), false}, {Value(42), false},
  };
  for (const auto& [address, plain] : addresses) EXPECT_EQ(hook.test_emailu(address), plain) << address.toString();
  for (bool (extract_020_akce::*entry)() : {&extract_020_akce::x_akce_na_zakazce, &extract_020_akce::x_akce_po_ulozeni_zakazky,
                                            &extract_020_akce::x_akce_po_uzavreni_zakazky, &extract_020_akce::vyber_a_proved_akci,
                                            &extract_020_akce::po_ulozeni_zakazky, &extract_020_akce::po_uzavreni_zakazky})
    EXPECT_TRUE((hook.*entry)());
}
