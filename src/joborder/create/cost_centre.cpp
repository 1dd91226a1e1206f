/*
 * Finds the cost centre for a job-order variant, by a preset value, by a modal dialog or by
 * answering that none was chosen. vyber_strediska::_do runs four steps in a fixed order: parametry
 * reads the variant and normalises the inputs, seznam builds the list cursor, restrikce works out
 * how strict the variant is, and volba decides and, where needed, shows frmzak_vyberstrediska over
 * that cursor. The steps hand their results on through members, so none can run before the ones
 * ahead of it. The internal vehicle number entered in the dialog is also left on goVC as
 * cIcv_Vybrane.
 */
#include "joborder/create/cost_centre.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>
#include <vector>

#include "host/db/text.h"
#include "host/framework/ciselniky.h"
#include "host/framework/framework_services.h"
#include "host/schema/joborders.h"
#include "host/session/class_registry.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "host/ui/ui.h"
#include "joborder/create/steps.h"
#include "joborder/create/zak_tvorba.h"

namespace joborder {

namespace schema = host::schema;
namespace ui = host::ui;
using db::Value;

namespace {

// The job-order card's own IČV field: a form that has it is the card.
constexpr const char* kCardIcvField = "cPageframe1.page2.cntPage.cntInterniCisloVozu.txtInterniCisloVozu";
// Width of the name column in the list cursor, and of the blank name given to a cost centre that
// the source list does not know.
constexpr std::size_t kNameWidth = 50;

bool textField(const db::WorkArea& wa, std::string_view name) {
  // The type is taken from a blank row, so the test also works on an empty table. The layout is
  // asked first, so a missing field answers false.
  const int i = wa.layout().indexOf(name);
  return i >= 0 && wa.blankBag()->get(name).isText();
}

// A cost centre that wants the vehicle's internal number: one ending in 011
// or 008, or with 90 as the first two of its last three characters.
bool wantsIcv(const std::string& centre) {
  const std::string c = db::trimBoth(centre);
  // Shorter texts have no last three characters to compare. For example \"12011\" ends in 011 and
  // \"1905\" has the tail 905, so both want the number; \"4190\" has the tail 190 and does not.
  if (c.size() < 3) return false;
  const std::string last = c.substr(c.size() - 3);
  return last == "011" || last == "008" || last.compare(0, 2, "90") == 0;
}

// The text member v_vozidlo of a vehicle object, trimmed; empty when there is none.
std::string internalNumber(const db::BagPtr& vehicle) {
  if (!vehicle) return {};
  const Value* v = vehicle->find("v_vozidlo");
  return v && v->isText() ? db::trimBoth(v->text()) : std::string();
}

}  // namespace

// ------------------------------------------------------------ the dialog

frmzak_vyberstrediska::frmzak_vyberstrediska()
    : grdSeznam(add<ui::Grid>("grdSeznam")),
      cmdVybrat(add<ui::CommandButton>("cmdVybrat")),
      cmdStorno(add<ui::CommandButton>("cmdStorno")),
      cntIcv(add<ui::Container>("cntIcv")),
      lblIcv(cntIcv.add<ui::Label>("lblIcv")),
      txtIcv(cntIcv.add<ui::TextBox>("txtIcv")) {
  setName(kCostCentreDialog);
  Caption = "Seznam středisek";
  WindowType = ui::WindowType::Modal;
  AutoCenter = true;
  // With no control box and no closing, the form is left through Vybrat, a double click on a row
  // or Storno, and these handlers set cStredisko before they hide it.
  ControlBox = false;
  Closable = false;
  MinButton = MaxButton = false;
  BorderStyle = 2;
  Width = 420;
  Height = 360;

  grdSeznam.Move(10, 10, 400, 270);
  grdSeznam.ReadOnly = true;
  grdSeznam.RecordMark = grdSeznam.DeleteMark = false;
  grdSeznam.ScrollBars = 2;
  grdSeznam.AllowHeaderSizing = grdSeznam.AllowRowSizing = false;
  auto& number = grdSeznam.addColumn("colCislo");
  number.Header1.Caption = "Středisko";
  number.Alignment = ui::Align::Center;
  number.Width = 100;
  number.Expression = [](const db::WorkArea& wa) { return Value(db::trimRight(wa.get("cislo_po").text())); };
  auto& name = grdSeznam.addColumn("colNazev");
  name.Header1.Caption = "Název";
  name.Width = 280;
  name.Expression = [](const db::WorkArea& wa) { return Value(" " + wa.get("nazev_po").text()); };
  for (auto* c : {&number, &name}) {
    c->ReadOnly = true;
    c->Movable = c->Resizable = false;
  }
  grdSeznam.DblClick = [this] { vybrat(); };

  cntIcv.Move(10, 290, 170, 30);
  lblIcv.Move(0, 5, 40, 20);
  lblIcv.Caption = "IČV:";
  txtIcv.Move(45, 2, 110, 24);
  txtIcv.MaxLength = 7;
  // Keeps cIcv in step with the typing, so it holds the text of the box whichever button ends the
  // dialog.
  txtIcv.InteractiveChange = [this] { cIcv = txtIcv.Value; };

  cmdVybrat.Move(200, 292, 100, 28);
  cmdVybrat.Caption = "Vybrat";
  cmdVybrat.Default = true;
  cmdVybrat.Click = [this] { vybrat(); };
  cmdStorno.Move(310, 292, 100, 28);
  cmdStorno.Caption = "Storno";
  cmdStorno.Cancel = true;
  cmdStorno.Click = [this] {
    cStredisko = Value(kNoCostCentre);
    hide();
  };
  lInitialized = true;
}

void frmzak_vyberstrediska::vybrat() {
  auto* wa = grdSeznam.workArea();
  if (!wa) return;
  // On an empty list there is no current row, so the blank row supplies an empty text. The answer
  // stays text and is not mistaken for the null that means failure.
  cStredisko = wa->eof() ? wa->blankBag()->get("cislo_po") : wa->get("cislo_po");
  cIcv = txtIcv.Value;
  const std::string icv = cIcv.isText() ? db::trimBoth(cIcv.text()) : std::string();
  // The number is demanded only while its box is visible. The return leaves the form open;
  // cStredisko is already set by then, but a later Vybrat or Storno overwrites it.
  if (cntIcv.Visible && icv.empty() && wantsIcv(cStredisko.text())) {
    ui::MessageBox box;
    box.text = "Zadejte prosím interní číslo vozidla";
    box.icon = ui::Icon::Exclamation;
    box.timeout = std::chrono::milliseconds(1000);
    host::host().ui->messageBox(box);
    txtIcv.setFocus();
    return;
  }
  hide();
}

Value frmzak_vyberstrediska::_do(const Value& tcAlias) {
  auto& h = host::host();
  iResult = 0;
  db::WorkArea* list = nullptr;
  // The list is looked up inside the second condition, so it stays null after either failure and
  // the one test below covers both. The caller then gets null and iResult -1, with the reason in
  // cErrorMessage.
  if (!lInitialized) cErrorMessage = "Formulář výběru střediska se nepodařilo připravit";
  else if (!tcAlias.isText() || !(list = h.session().find(tcAlias.text())))
    cErrorMessage = "Seznam středisek není otevřen";
  if (!list) {
    cStredisko = Value();
    cIcv = Value();
    ui::MessageBox box;
    box.text = cErrorMessage;
    box.title = "Akci nelze provést";
    box.icon = ui::Icon::Exclamation;
    h.ui->messageBox(box);
    iResult = -1;
    return Value();
  }
  // Set before the form is shown, so that no choice from an earlier run can be answered.
  cStredisko = Value(kNoCostCentre);
  list->goTop();
  // The IČV box: for the installation that keeps it, unless the choice was
  // started from the job-order card, which has a field of its own.
  const ui::Form* from = h.ui->activeForm();
  cntIcv.Visible = db::trimBoth(h.goVC->cKodFirmy()) == "TOVRESKAN" && !(from && from->find(kCardIcvField));
  txtIcv.Value = cIcv.isText() ? cIcv : Value(kNoCostCentre);
  grdSeznam.RecordSource = list->alias();
  grdSeznam.DataSession = &h.session();
  if (!cDefault.empty()) {
    // Compares only as many characters as cDefault has: \"11\" stops at the first row that begins
    // with 11, be it \"11\" or \"110\". Without a match the list stands on its first row.
    const std::size_t n = cDefault.size();
    if (!list->locate([&] { return list->get("cislo_po").text().compare(0, n, cDefault) == 0; })) list->goTop();
  }
  // The form is modal, so cStredisko is read only after a handler has hidden it.
  show(*h.ui);
  iResult = 1;
  return cStredisko;
}

// ------------------------------------------------------------ the choice

vyber_strediska::vyber_strediska()
    : JobOrderService(kCostCentreClass, {.init = Initialisation::AtConstruction, .classLib = false,
                                         .revertOnRelease = false}) {
  construct();
}

vyber_strediska::~vyber_strediska() = default;

std::vector<ServiceTable> vyber_strediska::tables() const {
  // Only the variants table is required. The two optional tables may be absent, which is why the
  // steps look them up with find and test the pointer.
  return {{.path = schema::kVzk, .tag = "DZTZ"},
          {.path = schema::kVzkStred, .optional = true},
          {.path = schema::kZakazkyRestrikce, .optional = true}};
}

Value vyber_strediska::_get_restriction(const Value& tcVar) {
  // With this flag volba returns before it chooses anything or opens the dialog, and _do turns the
  // restriction into null if a step fails, so a failure differs from 0, no restriction.
  lJenZjistitRestrikci = true;
  _do(tcVar);
  return iRestrikce;
}

Value vyber_strediska::_do(const Value& teVar) {
  iRestrikce = Value(0);
  cStredisko = Value();
  // Removes the number left by an earlier choice, so that a run without a dialog does not leave an
  // old one for the caller to pick up.
  if (lInitialized) host::host().goVC->remove("cIcv_Vybrane");
  entry([&] { return parametry(teVar) && seznam() && restrikce() && volba(teVar); });
  // After a failure the answer must be null, because an empty text means that no cost centre was
  // chosen.
  if (iResult != 1 && iResult != 0) {
    cStredisko = Value();
    if (lJenZjistitRestrikci) iRestrikce = Value();
  }
  // Both base classes have a cErrorMessage. The steps work with the one of the service, while a
  // caller holding a CostCentreChoice reads the other, so it is copied over.
  CostCentreChoice::cErrorMessage = JobOrderService::cErrorMessage;
  return cStredisko;
}

bool vyber_strediska::parametry(const Value& teVar) {
  return step([&] {
    auto& ds = session();
    // The variant arrives in one of three forms: a zak_tvorba, a bag with a bag oParametry, or the
    // variant itself as text. The first two are read through avar.
    Value given = teVar;
    if (auto* creation = dynamic_cast<zak_tvorba*>(teVar.isObject() ? teVar.object().get() : nullptr))
      given = creation->oParametry ? creation->oParametry->getOr("avar", Value()) : Value();
    else if (auto bag = teVar.as<db::Bag>())
      if (auto params = bag->getOr("oParametry", Value()).as<db::Bag>()) given = params->getOr("avar", Value());
    cVar = given.isText() ? db::trimBoth(given.text()) : std::string();
    // Counts characters and not bytes, so an accented letter counts as one. Anything but two
    // characters is treated as no variant.
    if (db::charCount(cVar) != 2) cVar.clear();
    // An unknown or malformed variant has neither a restriction nor a default.
    strPri_ = 0;
    vzkStr_.clear();
    if (!cVar.empty()) {
      auto& variants = ds.area("vzk");
      if (variants.seek(Value(cVar), "DZTZ")) {
        strPri_ = integerMember(variants.scatter(), "str_pri");
        vzkStr_ = db::trimRight(variants.get("vzk_str").text());
      } else {
        // Clearing the variant also keeps lVzkStred false below, so an unknown variant gets the
        // unfiltered list.
        cVar.clear();
      }
    }
    // From here on the later steps call text() and integer() on these members without testing
    // them, so wrong types are replaced by an empty text or mode 0.
    if (!cAliasZdroj.isText() || !ds.used(cAliasZdroj.text())) cAliasZdroj = Value(std::string());
    if (!cDefault.isText()) cDefault = Value(std::string());
    if (!iRezim.isNumeric() || (iRezim.number() != 0 && iRezim.number() != 1 && iRezim.number() != 2))
      iRezim = Value(0);
    auto* allowed = ds.find("vzk_stred");
    lVzkStred = false;
    if (!cVar.empty() && allowed) {
      // An open table without rows counts as if it were not there.
      allowed->goTop();
      lVzkStred = !allowed->eof();
    }
  });
}

bool vyber_strediska::seznam() {
  return step([&] {
    auto& h = host::host();
    auto& ds = session();
    std::vector<std::pair<std::string, std::string>> list;  // number, name
    db::WorkArea* preset = cAliasZdroj.text().empty() ? nullptr : ds.find(cAliasZdroj.text());
    // The caller's own list is used only if it has a text name and a text number, under either
    // field name. Otherwise the code list of cost centres is loaded.
    const bool usable = preset && textField(*preset, "nazev_po") &&
                        (textField(*preset, "cislo_po") || textField(*preset, "stredisko"));
    if (usable) {
      const std::string numberField = textField(*preset, "cislo_po") ? "cislo_po" : "stredisko";
      ui::forEachRow(*preset, [&] {
        if (!preset->deleted()) list.emplace_back(preset->get(numberField).text(), preset->get("nazev_po").text());
      });
      // Orders by number; rows with equal numbers keep the order they had in the source.
      std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
      auto codes = std::dynamic_pointer_cast<host::framework::ciselniky>(
          h.classes->create("ciselniky", host::framework::kLibCodeListsEet));
      // The code list is opened under cAliasSeznam, the same alias the finished cursor gets
      // further down.
      if (!codes || !codes->dej_ciselnik(Value(host::framework::kCiselnikStrediska), cAliasSeznam)) {
        std::string message = "Nepodařilo se načíst číselník středisek";
        if (codes && !codes->popischyby.empty()) message = codes->popischyby;
        if (codes && codes->kodchyby != 0) message += " (" + std::to_string(codes->kodchyby) + ")";
        refuseWith(message, -3);
      }
      auto& codeList = ds.area(cAliasSeznam);
      ui::forEachRow(codeList, [&] {
        if (!codeList.deleted()) list.emplace_back(codeList.get("cislo_po").text(), codeList.get("nazev_po").text());
      });
    }
    if (lVzkStred) {
      std::map<std::string, std::string> names;
      // Keyed by the trimmed number, so differing padding in the two tables does not matter. If a
      // number repeats, the first name is kept.
      for (const auto& [number, name] : list) names.emplace(db::trimRight(number), name);
      std::vector<std::pair<std::string, std::string>> own;
      auto& allowed = ds.area("vzk_stred");
      // The variant is split after its first character, not its first byte: \"SP\" gives S for
      // dzk_id and P for tzk_id.
      const std::string first(db::charPrefix(cVar, 1)), second(cVar.substr(first.size()));
      for (allowed.goTop(); !allowed.eof(); allowed.skip()) {
        if (allowed.deleted() || db::trimRight(allowed.get("dzk_id").text()) != first ||
            db::trimRight(allowed.get("tzk_id").text()) != second)
          continue;
        const std::string number = allowed.get("cislo_po").text();
        auto it = names.find(db::trimRight(number));
        // An allowed cost centre missing from the source list is still offered, with a blank name.
        own.emplace_back(number, it != names.end() ? it->second : std::string(kNameWidth, ' '));
      }
      // A variant with no rows of its own keeps the whole list.
      if (!own.empty()) list = std::move(own);
    }
    // The rows are already copied into list, so the code list, or the cursor of an earlier run,
    // can be closed to free the alias.
    if (ds.used(cAliasSeznam)) ds.close(cAliasSeznam);
    auto& cursor = ds.createCursor(cAliasSeznam, db::Layout().C("cislo_po", 7).C("nazev_po", kNameWidth));
    std::vector<std::vector<Value>> rows;
    for (auto& [number, name] : list) rows.push_back({Value(number), Value(name)});
    cursor.load(std::move(rows));
    cursor.goTop();
  });
}

bool vyber_strediska::restrikce() {
  return step([&] {
    // Answers 0 unless str_pri is 2. Then it is 2, lowered to 1 when flags_1 of the restriction
    // row has the bit of value 2: flags 6 give 1, flags 5 leave 2. A missing table or row also
    // leaves 2.
    int restriction = 0;
    if (strPri_ == 2) {
      restriction = 2;
      if (auto* r = session().find("zakazky_restrikce")) {
        const bool found =
            r->locate([&] { return !r->deleted() && r->get("rst_id") == Value(schema::kRestrictionCostCentre); });
        const Value flags = found ? r->get("flags_1") : Value();
        if (flags.isNumeric() && (flags.integer() & 2) != 0) restriction = 1;
      }
    }
    iRestrikce = Value(restriction);
  });
}

bool vyber_strediska::volba(const Value& teVar) {
  if (lJenZjistitRestrikci) return true;
  return step([&] {
    auto& h = host::host();
    const int mode = static_cast<int>(iRezim.integer());
    const int restriction = static_cast<int>(iRestrikce.integer());
    // Mode 0 always asks, and mode 1 asks only under restriction 1. Mode 2 under any restriction
    // takes the variant's own cost centre and asks only if that is empty. In mode 1 with
    // restriction 2, for example, nothing is asked and the answer is that none was chosen.
    bool dialog = mode == 0 || (mode == 1 && restriction == 1);
    if (mode == 2 && restriction != 0) {
      if (!vzkStr_.empty()) {
        cStredisko = Value(vzkStr_);
        return;
      }
      dialog = true;
    }
    if (!dialog) {
      cStredisko = Value(kNoCostCentre);
      return;
    }
    frmzak_vyberstrediska form;
    form.cDefault = cDefault.text();
    // The IČV as the vehicle of the caller has it, else the vehicle of the active form.
    std::string icv;
    if (auto* creation = dynamic_cast<zak_tvorba*>(teVar.isObject() ? teVar.object().get() : nullptr))
      icv = internalNumber(creation->oVozidlo);
    else if (auto bag = teVar.as<db::Bag>())
      icv = internalNumber(bag->getOr("oVozidlo", Value()).as<db::Bag>());
    // The active form is asked only when the caller's vehicle gave no number, and before the
    // dialog is shown, since the dialog would then be the active form itself.
    if (icv.empty())
      if (auto* active = h.ui->activeForm())
        if (const Value* v = active->props().find("oVozidlo")) icv = internalNumber(v->as<db::Bag>());
    if (!icv.empty()) form.cIcv = Value(icv);
    const Value answer = form._do(Value(cAliasSeznam));
    // Null means the dialog could not run. Storno answers kNoCostCentre and passes as a valid
    // choice.
    if (answer.isNull())
      refuseWith(form.cErrorMessage.empty() ? "Při výběru střediska uživatelem došlo k chybě" : form.cErrorMessage);
    cStredisko = answer;
    cIcv = form.cIcv;
    h.goVC->set("cIcv_Vybrane", cIcv);
  });
}

void registerCostCentreClasses(host::ClassRegistry& registry) {
  // Registered under the same constant that the constructor passes to its base, so the two names
  // cannot drift apart.
  registry.add(kCostCentreClass, kJobOrderLibrary, [] { return std::make_shared<vyber_strediska>(); });
}

}  // namespace joborder
