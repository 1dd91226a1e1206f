/*
 * Offers a brand's actions on an order-list form and runs the one that is picked. When the form
 * starts, it lists the open job orders, then has a provider append one property bag per action to
 * its oAkceOrderList collection, and turns those bags into buttons. A click builds a new provider
 * from the names stored in the bag and hands the bag's c_id back to it, which leads to a settings
 * form or to a resend. The form and the provider share state through the form's oAkceOrderList and
 * cusZakazka members. The same form also creates, opens and checks job orders, reading the list
 * again after a card closes.
 */
#include "reports/prism/orderlist_actions.h"

#include <algorithm>
#include <filesystem>

#include "frame/close_hook.h"
#include "frame/module.h"
#include "host/db/text.h"
#include "host/framework/wait.h"
#include "host/platform/text_file.h"
#include "host/session/errors.h"
#include "host/schema/joborders.h"
#include "host/session/formats.h"
#include "host/session/job_order.h"
#include "host/session/table_reader.h"
#include "host/session/vorncommu.h"
#include "host/ui/job_order_card.h"
#include "host/ui/ui.h"
#include "reports/prism/period_dialog.h"

namespace reports::prism {

namespace fs = std::filesystem;
namespace fw = host::framework;
namespace ui = host::ui;
using db::Value;

namespace {

// The host's error of a member that is not an object.
constexpr int kNotAnObject = 1924;

// The start-date file's text as it is read: upper case, without "=", "-",
// ":" and blanks.
std::string startDateText(std::string text) {
  text = db::upperName(text);
  // remove_if only moves the kept characters to the front, so erase has to cut off the leftover
  // tail. For example "ab = 1:2" ends as "AB12"; dots, slashes and line breaks stay in the text.
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '=' || c == '-' || c == ':' || c == ' '; }),
             text.end());
  return text;
}

// Forms opened without stopping their opener stay alive while they are shown.
std::vector<std::shared_ptr<ui::Form>>& openForms() {
  // One list for the whole process, built on the first call. It holds shared ownership: without an
  // entry here, a form still on screen would lose its last reference made here when
  // openSettingsForm returns.
  static std::vector<std::shared_ptr<ui::Form>> forms;
  return forms;
}

// A settings form by its name: modal ones return when closed. A form that is
// not there shows the failure box of the form that could not start.
void openSettingsForm(const char* name) {
  auto& h = host::host();
  // The form's name serves as both class and library name. A missing class is answered with a box
  // and a normal return, so nastav_prism still gives true; the raises below end in its catch
  // instead.
  if (!h.classes || !h.classes->has(name, name)) {
    fw::messageBox("Nepodařilo se vytvořit objekt pro správu datových souborů", fw::kMbOk | fw::kMbIconStop,
                   "Nelze pokračovat");
    return;
  }
  auto form = std::dynamic_pointer_cast<ui::Form>(h.classes->create(name, name));
  if (!form) host::raise(kNotAnObject, std::string(name) + " is not a form");
  if (!h.ui) host::raise(kNotAnObject, "The host has no UI to show " + std::string(name) + " on");
  auto& open = openForms();
  // Forms closed since the last call are dropped here, as nothing else removes them; otherwise the
  // list would hold each of them until the program ends.
  open.erase(std::remove_if(open.begin(), open.end(), [](const auto& f) { return !f->exists() || !f->Visible; }),
             open.end());
  form->show(*h.ui);
  // Visibility is tested only after show returns. A modal form is closed by then and is released
  // with the local pointer, while one that is still visible gets its lasting owner here.
  if (form->exists() && form->Visible) open.push_back(form);
}

// A new PRISM extract object from its class library.
std::shared_ptr<fw::BusinessObject> newExtract() {
  auto& h = host::host();
  // The result is never null: a missing registry, a failed creation and an object of another type
  // all raise, so proved_akci can dereference it without a test.
  if (!h.classes) host::raise(kNotAnObject, "The host has no class registry");
  auto extract = std::dynamic_pointer_cast<fw::BusinessObject>(h.classes->create(frame::classes::kPrism,
                                                                                  frame::classes::kPrismLib));
  if (!extract) host::raise(kNotAnObject, std::string(frame::classes::kPrism) + " is not an object");
  return extract;
}

}  // namespace

// ---- the provider ----

akce_orderlist__063::akce_orderlist__063() : BusinessObject(kOrderListProvider) {
  fw::HostChecks checks;
  checks.libraries = {"TIV"};
  // The constructor returns no answer about these checks. _declare and _do read lInitialized
  // instead, and when it is false they skip all their steps and return -1.
  initialise(checks, fw::Text());
}

akce_orderlist__063::~akce_orderlist__063() = default;

int akce_orderlist__063::_declare(const Value& form) {
  iResult = 0;
  // Each step runs only if the ones before it succeeded, and the order matters: otevri_data opens
  // nast_063, which deklaruj_akce counts rows in, and test_formulare fills oFrmZak, from which
  // deklaruj_akce takes the collection.
  bool ok = lInitialized;
  ok = ok && otevri_data();
  ok = ok && test_formulare(form);
  ok = ok && deklaruj_akce();
  iResult = ok ? 1 : -1;
  return iResult;
}

int akce_orderlist__063::_do(const Value& form, const Value& actionId) {
  iResult = 0;
  bool ok = lInitialized;
  // The form is checked again because the host runs an action on a new provider, whose oFrmZak and
  // oCusZakazka are still empty. A form without a job-order object gives -1 before the action id
  // is looked at. No tables are opened on this path.
  ok = ok && test_formulare(form);
  ok = ok && proved_akci(actionId);
  iResult = ok ? 1 : -1;
  return iResult;
}

bool akce_orderlist__063::otevri_data() {
  return step([&] {
    if (oData) return true;  // a second declaration keeps the tables of the first
    auto data = std::make_shared<frame::data_063>(Value(self()));
    data->_add_table(Value("063\\free\\nast_063.dbf"), Value("nast_063"));
    int opened = data->_open_tables();
    // The message has to be copied before the next line, since data is empty once it has been
    // moved into oData.
    std::string message = data->cErrorMessage;
    oData = std::move(data);
    if (opened != 1) refuseWith(message.empty() ? "Nepodařilo se otevřít potřebné datové soubory" : message, -1);
    return true;
  });
}

bool akce_orderlist__063::test_formulare(const Value& form) {
  return step([&] {
    require(form.isObject(), "Nebyl předán odkaz na formulář zakázek");
    oFrmZak = form.object();
    // memberOf gives a pointer that may be null, so the check below tests the pointer before the
    // value. The object is taken out only after both tests have passed.
    const Value* jobOrder = ui::memberOf(oFrmZak, "cusZakazka");
    require(jobOrder && jobOrder->isObject(), "Odkaz na formulář zakázek není korektní - neobsahuje objekt zakázky");
    oCusZakazka = jobOrder->object();
  });
}

db::BagPtr akce_orderlist__063::zaznam_akce(const std::string& promptId, const char* actionId) const {
  // The keys are a contract with the code that runs the action: runAction reads class, classlib
  // and exe to create the provider and passes c_id to _do, while showActions reads prompt and
  // picture. Renaming a key here breaks the matching read there.
  auto record = db::Bag::make();
  record->set("znac_id", 63)
      .set("class", kOrderListProvider)
      .set("classlib", kOrderListProviderLib)
      .set("exe", kOrderListProviderExe)
      .set("prompt", fw::messageText(promptId))
      .set("picture", kBrandLogo)
      .set("c_id", actionId);
  return record;
}

bool akce_orderlist__063::deklaruj_akce() {
  return step([&] {
    const Value* member = ui::memberOf(oFrmZak, "oAkceOrderList");
    // A missing member, a value that is no object and an object that is no collection all end as
    // null here. That counts as success with nothing appended, so _declare still gives 1.
    auto list = member && member->isObject() ? std::dynamic_pointer_cast<db::Collection>(member->object()) : nullptr;
    if (!list) return true;  // a list without a count takes no actions

    auto& vc = *host::host().goVC;
    auto firm = vc.oFirma();
    // Without a firm the id stays an empty Value, which is not numeric, so the declaration ends
    // successfully before the query runs.
    Value fId = firm ? firm->getOr("f_id", Value()) : Value();
    if (!fId.isNumeric()) return true;
    auto rows = host::host().session().queryValue("SELECT COUNT(*) FROM nast_063 WHERE f_id = ?", {fId});
    if (!rows.isNumeric() || rows.integer() == 0) return true;  // the branch does not report the brand

    nacti_datum_startu();  // a failure is recorded and the declaration goes on
    // The order of the two appends is the order of the buttons. With reporting enabled, status 10
    // gets two records, settings first; another status gets only the resend record; with reporting
    // not enabled there are none.
    if (lPrismEnabled && vc.uzi_stat() == kSettingsUserStatus) list->add(Value(zaznam_akce("TIV13", kActionSettings)));
    if (lPrismEnabled) list->add(Value(zaznam_akce("TIV14", kActionResend)));
    return true;
  });
}

bool akce_orderlist__063::nacti_datum_startu() {
  return step(
      [&] {
        auto& vc = *host::host().goVC;
        fs::path file = fs::path(vc.cfn_systemroot()) / "106" / "Prism_063" / "Prism_063_min.txt";
        auto text = host::platform::readTextFileIfPresent(file, host::platform::kStateFileLimit);
        // An absent file is no failure: lPrismEnabled keeps its initial false and no action is
        // offered.
        if (!text) return;
        db::Date start = host::ctod(startDateText(*text));
        // The start day itself counts as started: with today as day 10, a start on day 10 enables
        // the actions and one on day 11 does not. The flag is only ever set to true, so it is not
        // cleared by a later read.
        if (!(start > vc.ServerNow().date())) lPrismEnabled = true;
      },
      fw::texts::kConflict);
}

bool akce_orderlist__063::proved_akci(const Value& actionId) {
  return step([&] {
    // An id that is not text becomes an empty string and is turned away by the next test like an
    // unknown one, before an extract object is created.
    std::string id = actionId.isText() ? actionId.text() : std::string();
    if (id != kActionSettings && id != kActionResend) return;
    auto extract = newExtract();
    // nastav_prism records its errors on the extract, not on this provider, and its answer is
    // dropped here. The extract pointer held here is released when the step ends.
    if (id == kActionSettings) nastav_prism(*extract, Value(63));
    else _resend(*extract, Value(63));
  });
}

// ---- nastav_prism ----

bool nastav_prism(fw::BusinessObject& extract, const Value& brand) {
  // No exception leaves this function: whatever openSettingsForm raises is recorded on the extract
  // and answered with false. A brand that is not numeric, or is neither 63 nor 20, gives true
  // without opening anything.
  try {
    if (!brand.isNumeric()) return true;
    if (brand.number() == 63) openSettingsForm(kSettingsForm063);
    else if (brand.number() == 20) openSettingsForm(kSettingsForm020);
    return true;
  } catch (...) {
    recordConflict(extract, std::current_exception());
    return false;
  }
}

// ---- the stand-in order list ----

frmOrderList::frmOrderList(db::BagPtr jobOrder) {
  setName("frmOrderList");
  setClassName("frmorderlist");
  Caption = "Seznam zakázek";
  WindowType = ui::WindowType::Modal;
  AutoCenter = true;
  BorderStyle = 2;
  MinButton = MaxButton = false;
  Width = 360;
  Height = 286;
  // A null argument gets an empty bag and a bag without czak gets a blank one, so cusZakazka is
  // always an object and the heading below can read czak. A bag passed in is shared with the
  // caller, so the added czak shows there too.
  if (!jobOrder) jobOrder = db::Bag::make();
  if (!jobOrder->has("czak")) jobOrder->set("czak", "");
  // Both members go into props(), where the provider's memberOf lookup and this form's own methods
  // find them by name.
  props().set("oAkceOrderList", Value(db::Collection::make()));
  props().set("cusZakazka", Value(jobOrder));

  auto& pick = add<ui::ComboBox>("cboZakazka");
  pick.Left = 10;
  pick.Top = 10;
  pick.Width = 230;
  pick.Height = 24;
  pick.ToolTipText = "Otevřená zakázka";
  pick.InteractiveChange = [this] { pickJobOrder(get<ui::ComboBox>("cboZakazka").Value.toString()); };
  auto& closing = add<ui::CommandButton>("cmdUzavrit");
  closing.Caption = "Uzavřít zakázku";
  closing.Left = 250;
  closing.Top = 9;
  closing.Width = 100;
  closing.Height = 26;
  closing.Click = [this] { closeJobOrder(); };

  auto& heading = add<ui::Label>("lblZakazka");
  // Blanks around the number are cut: " 123 " gives the heading "Akce značky - zakázka 123", and a
  // number of blanks alone gives the short heading.
  std::string czak = db::trimBoth(jobOrder->get("czak").toString());
  heading.Caption = czak.empty() ? "Akce značky" : "Akce značky - zakázka " + czak;
  heading.FontBold = true;
  heading.Left = 10;
  heading.Top = 46;
  heading.Width = 340;
  heading.Height = 17;
  auto& list = add<ui::Container>("cntAkce");
  list.Left = 10;
  list.Top = 70;
  list.Width = 340;
  list.Height = 160;
  auto& none = list.add<ui::Label>("lblZadne");
  none.Caption = "Značka nenabízí žádné akce";
  none.Left = 0;
  none.Top = 4;
  none.Width = 340;
  none.Height = 17;
  auto& create = add<ui::CommandButton>("cmdNova");
  create.Caption = "Nová zakázka";
  create.ToolTipText = "Založit novou zakázku na kartě zakázky";
  create.Left = 10;
  create.Top = 246;
  create.Width = 110;
  create.Height = 27;
  create.Click = [this] { newJobOrder(); };
  auto& open = add<ui::CommandButton>("cmdOtevrit");
  open.Caption = "Karta zakázky";
  open.ToolTipText = "Otevřít kartu vybrané zakázky";
  open.Left = 130;
  open.Top = 246;
  open.Width = 110;
  open.Height = 27;
  open.Click = [this] { openJobOrder(); };
  auto& close = add<ui::CommandButton>("cmdZavrit");
  close.Caption = " " + fw::messageText("TIV6");
  close.Cancel = true;
  close.Left = 250;
  close.Top = 246;
  close.Width = 100;
  close.Height = 27;
  close.Click = [this] { hide(); };
  // The order counts. listJobOrders may replace the bag in cusZakazka with a loaded job order,
  // which the provider then picks up in test_formulare, and declareActions must fill the
  // collection before showActions turns it into buttons. A failed declaration does not stop the
  // form, since the answer is always true.
  Init = [this] {
    listJobOrders();
    declareActions();
    showActions();
    return true;
  };
}

// This pointer shares no ownership: it is built on an empty owner, so releasing it never deletes
// the form, which openOrderList keeps on the stack. Whoever stores it, as the provider does in
// oFrmZak, must not use it after the form is gone.
db::Value frmOrderList::self() { return Value(db::ObjectPtr(db::ObjectPtr(), this)); }

db::CollectionPtr frmOrderList::actions() const {
  const Value* v = props().find("oAkceOrderList");
  return v && v->isObject() ? std::dynamic_pointer_cast<db::Collection>(v->object()) : nullptr;
}

std::vector<db::BagPtr> frmOrderList::actionRecords() const {
  std::vector<db::BagPtr> out;
  if (auto list = actions()) {
    // The collection counts from 1, so the bound is inclusive. Items that are not bags are
    // skipped, and record numbers can then differ from collection positions: if item 2 of 3 is no
    // bag, record 2 is item 3.
    for (std::size_t i = 1; i <= list->count(); ++i) {
      const Value& item = list->item(i);
      if (auto bag = item.isObject() ? std::dynamic_pointer_cast<db::Bag>(item.object()) : nullptr) out.push_back(bag);
    }
  }
  return out;
}

void frmOrderList::declareActions() {
  try {
    auto& h = host::host();
    // This provider lives only for the declaration. The records stay in the form's collection, and
    // runAction creates another provider from them. A missing registry or an object of another
    // type gives -1 without a box.
    auto provider = h.classes ? std::dynamic_pointer_cast<akce_orderlist__063>(
                                    h.classes->create(kOrderListProvider, kOrderListProviderLib))
                              : nullptr;
    iDeclareResult = provider ? provider->_declare(self()) : -1;
  } catch (...) {
    iDeclareResult = -1;  // the host goes on without the brand's actions
  }
}

void frmOrderList::showActions() {
  auto records = actionRecords();
  auto& list = get<ui::Container>("cntAkce");
  list.get<ui::Label>("lblZadne").Visible = records.empty();
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Button names count from 1 while i counts from 0. Each call adds new buttons and removes
    // none, so it is meant for the single call from Init.
    auto& button = list.add<ui::CommandButton>("cmdAkce" + std::to_string(i + 1));
    button.Caption = records[i]->getOr("prompt", Value("")).toString();
    button.Picture = records[i]->getOr("picture", Value("")).toString();
    button.Left = 0;
    // A row is 34 high, a button of 28 and a gap of 6. The container's 160 hold four buttons, the
    // fourth ending at 130; a fifth would end at 164.
    button.Top = static_cast<int>(i) * 34;
    button.Width = 300;
    button.Height = 28;
    button.TabIndex = static_cast<int>(i);
    // The button keeps the record's number, not the record, so a click acts on whatever stands at
    // that position in the collection at that moment.
    button.Click = [this, n = i + 1] { runAction(n); };
  }
}

int frmOrderList::runAction(std::size_t n) {
  auto records = actionRecords();
  // Both results are reset first, so a number out of range returns -1 with an empty cLastError and
  // not the outcome of an earlier action.
  iLastResult = -1;
  cLastError.clear();
  if (n < 1 || n > records.size()) return iLastResult;
  // The reference stays valid because the local vector shares ownership of the bag until the
  // method returns, even if the action changes the collection.
  const auto& record = *records[n - 1];
  auto text = [&](const char* name) { return record.getOr(name, Value("")).toString(); };
  try {
    auto& h = host::host();
    if (!h.classes) host::raise(kNotAnObject, "The host has no class registry");
    auto provider = std::dynamic_pointer_cast<akce_orderlist__063>(
        h.classes->createInModule(text("class"), text("classlib"), text("exe")));
    if (!provider) host::raise(kNotAnObject, text("class") + " is not an object");
    iLastResult = provider->_do(self(), record.getOr("c_id", Value()));
    // A provider that answers -1 shows no box here; its message is only kept in cLastError. The
    // box below is for exceptions, such as a provider that cannot be created.
    cLastError = provider->cErrorMessage;
  } catch (...) {
    cLastError = host::caught(std::current_exception()).message;
    fw::messageBox("Akci značky se nepodařilo spustit:\r\n" + cLastError, fw::kMbOk | fw::kMbIconStop,
                   "Seznam zakázek");
  }
  return iLastResult;
}

void frmOrderList::newJobOrder() {
  std::shared_ptr<ui::Form> card;
  try {
    auto& h = host::host();
    // The UI is tested before the card is created, so a card that exists also means show has a UI
    // to use. A missing registry, a missing UI and a failed creation all lead to the same box.
    if (h.classes && h.ui)
      card = std::dynamic_pointer_cast<ui::Form>(h.classes->create(ui::card::kCardClass, ui::card::kCardLibrary));
  } catch (...) {
    card.reset();
  }
  if (!card) {
    fw::messageBox("Karta zakázky není k dispozici", fw::kMbOk | fw::kMbIconStop, "Nová zakázka");
    return;
  }
  // The creating mode has to be set before show, because the list is read again right after show
  // returns and nothing sets it later.
  card->props().set(ui::card::kArea, ui::card::kCreating);
  card->show(*host::host().ui);
  listJobOrders();
}

std::shared_ptr<host::JobOrderObject> frmOrderList::pickedJobOrder(const char* title) const {
  const Value* zak = props().find("cusZakazka");
  // The cast tells a loaded job order from the plain bag the constructor stores: until
  // pickJobOrder has succeeded, the member is only a bag and counts as nothing picked. A null
  // result means the box was already shown, so callers just return.
  auto jobOrder = zak && zak->isObject() ? std::dynamic_pointer_cast<host::JobOrderObject>(zak->object()) : nullptr;
  if (!jobOrder) fw::messageBox("Vyberte otevřenou zakázku", fw::kMbOk | fw::kMbIconInformation, title);
  return jobOrder;
}

void frmOrderList::openJobOrder() {
  constexpr const char* kTitle = "Karta zakázky";
  auto jobOrder = pickedJobOrder(kTitle);
  if (!jobOrder) return;
  const std::string czak = db::trimRight(jobOrder->get("czak").toString());
  auto& h = host::host();
  if (!h.goVC || !h.goVC->openJobOrderCard || !h.ui) {
    fw::messageBox("Karta zakázky není k dispozici", fw::kMbOk | fw::kMbIconStop, kTitle);
    return;
  }
  try {
    if (!h.goVC->openJobOrderCard(czak))
      fw::messageBox("Zakázka " + czak + " už neexistuje", fw::kMbOk | fw::kMbIconStop, kTitle);
  } catch (...) {
    fw::messageBox("Kartu zakázky " + czak + " se nepodařilo otevřít:\r\n" +
                       host::caught(std::current_exception()).message,
                   fw::kMbOk | fw::kMbIconStop, kTitle);
  }
  // This also runs after a false answer or a caught error, so a job order that no longer exists
  // drops out of the list.
  listJobOrders();  // as they stand after the card
}

void frmOrderList::listJobOrders() {
  auto& pick = get<ui::ComboBox>("cboZakazka");
  // The old items go before the read starts. If the read fails midway, the rows added so far stay
  // and can still be picked.
  pick.clear();
  try {
    host::TableReader reader(host::ownReadSession());
    for (const auto& row : reader.allRows(host::schema::kAozak)) {
      if (!row->get("adatfa").date().isEmpty()) continue;  // invoiced: closed already
      const std::string czak = db::trimRight(row->get("czak").toString());
      std::string text = czak + " - " + db::trimRight(row->get("aobjed").toString());
      const std::string plate = db::trimRight(row->get("aspz").toString());
      // The plate is added only when there is one: number 1024, customer FLEET and plate AB123
      // give "1024 - FLEET (AB123)". The item's value is the number alone, which pickJobOrder
      // compares.
      if (!plate.empty()) text += " (" + plate + ")";
      pick.addItem(text, Value(czak));
    }
  } catch (...) {
    // Without the job orders the list offers none to close.
  }
  const Value* zak = props().find("cusZakazka");
  auto bag = zak && zak->isObject() ? std::dynamic_pointer_cast<db::Bag>(zak->object()) : nullptr;
  // Picking the current number again restores the selection after the clear and loads the job
  // order afresh, so changes made on the card are taken over. If it is no longer listed,
  // cusZakazka keeps the object it had.
  if (bag) pickJobOrder(db::trimBoth(bag->getOr("czak", Value("")).toString()));
}

bool frmOrderList::pickJobOrder(const std::string& czak) {
  auto& pick = get<ui::ComboBox>("cboZakazka");
  bool listed = false;
  for (const auto& item : pick.items()) listed = listed || item.value.toString() == czak;
  // Both tests come before the first change, so a number that is not listed or cannot be loaded
  // leaves the selection, cusZakazka and the heading as they were.
  if (!listed) return false;
  auto zak = host::JobOrderObject::load(czak);
  if (!zak) return false;
  pick.Value = Value(czak);
  props().set("cusZakazka", Value(zak));
  get<ui::Label>("lblZakazka").Caption = "Akce značky - zakázka " + czak;
  return true;
}

int frmOrderList::closeJobOrder() {
  // The results of an earlier check are cleared before anything can return, so 0 with no refusal
  // and no warning is what remains when no job order is picked.
  iCloseResult = 0;
  lCloseRefused = false;
  cCloseWarning.clear();
  auto jobOrder = pickedJobOrder("Uzavření zakázky");
  if (!jobOrder) return iCloseResult;
  const std::string czak = db::trimRight(jobOrder->get("czak").toString());
  // The host's close form, with the objects its recalculation takes.
  auto closeForm = db::Bag::make();
  // The hook gets the same job-order object the form holds, not a copy, so what it changes there
  // is visible in cusZakazka.
  closeForm->set("cusZakazka", Value(jobOrder));
  for (const char* member : {"oVyfa", "oPok", "oInt"}) closeForm->set(member, Value(db::Bag::make()));
  try {
    auto& h = host::host();
    if (!h.classes) host::raise(kNotAnObject, "The host has no class registry");
    // The value 2 selects the kExtractTxtLib edition of the hook; another value, or a missing
    // goVC, selects kExtractLib.
    const bool slovak = h.goVC && h.goVC->iNarodSpec() == 2;
    auto object = h.classes->create(frame::classes::kCloseHook,
                                    slovak ? frame::classes::kExtractTxtLib : frame::classes::kExtractLib);
    // The hook is a plain pointer into the object, which stays valid only while object is alive.
    // The flags must therefore be copied into the form before this block ends.
    auto* hook = dynamic_cast<frame::JobOrderCloseHook*>(object.get());
    if (!hook) host::raise(kNotAnObject, std::string(frame::classes::kCloseHook) + " is not an object");
    iCloseResult = hook->_akce_pred_zobrazenim_formulare_uzavreni(Value(closeForm));
    lCloseRefused = hook->lCancel;
    cCloseWarning = hook->cWarning;
    // An answer other than 1 means the check itself failed, and it is tested first because the
    // refusal flag matters only after a completed check. With 1, lCancel decides between refused
    // and allowed. This method only reports the outcome to the user.
    if (iCloseResult != 1) {
      auto* business = dynamic_cast<fw::BusinessObject*>(object.get());
      fw::messageBox("Kontrola před uzavřením zakázky " + czak + " se nezdařila:\r\n" +
                         (business ? business->cErrorMessage : std::string()),
                     fw::kMbOk | fw::kMbIconStop, "Uzavření zakázky");
    } else if (lCloseRefused) {
      fw::messageBox("Zakázku " + czak + " nelze uzavřít:\r\n" + cCloseWarning, fw::kMbOk | fw::kMbIconStop,
                     "Uzavření zakázky");
    } else {
      fw::messageBox("Zakázku " + czak + " lze uzavřít.", fw::kMbOk | fw::kMbIconInformation, "Uzavření zakázky");
    }
  } catch (...) {
    // An exception may come after the hook has answered, so the result is set back to 0 here.
    iCloseResult = 0;
    fw::messageBox("Kontrolu před uzavřením zakázky se nepodařilo spustit:\r\n" +
                       host::caught(std::current_exception()).message,
                   fw::kMbOk | fw::kMbIconStop, "Uzavření zakázky");
  }
  return iCloseResult;
}

}  // namespace reports::prism

namespace reports {

int openOrderList(host::Host& h, const std::string& czak) {
  // The scope is declared before the form and so outlives it: the form's methods reach the host
  // through host::host() while the list is shown.
  host::HostScope scope(h);
  if (!h.ui) return 1;
  auto jobOrder = host::db::Bag::make();
  // An empty number is stored as well; the form then shows the short heading and no job order is
  // preselected unless one with that number is listed.
  jobOrder->set("czak", czak);
  prism::frmOrderList list(jobOrder);
  list.show(*h.ui);
  return 0;
}

}  // namespace reports
