/*
 * Asks for a period, runs the PRISM extract over it and reports how it went. _resend creates the
 * dialog from the class registry and hands it the brand through _show; once both dates are filled,
 * the button starts vypocet, which runs a new extract in runExtract. The user's firm, data session
 * and work areas are recorded before that run and put back after it, whether it succeeded or
 * threw. openPrismPeriodDialog is the way in for a host that has no extract of its own yet.
 */
#include "reports/prism/period_dialog.h"

#include <memory>
#include <optional>
#include <vector>

#include "frame/module.h"
#include "host/framework/error_writer.h"
#include "host/framework/wait.h"
#include "host/session/errors.h"
#include "host/session/vorncommu.h"
#include "reports/prism/prism_020.h"

namespace reports::prism {

namespace fw = host::framework;
namespace ui = host::ui;
using db::Value;

namespace {

// Raised below when the class registry, the extract or the UI is not there.
constexpr int kNotAnObject = 1924;

// The user's session as a run of the extract finds it, put back when the run
// ends: the current firm of goVC (the branch loop replaces it), the current
// data session, its selected alias, and every work area open in it with its
// order and record (the extract opens the host's tables under their usual
// aliases, which the user's forms may hold already, and walks them). Work
// areas that the run opened and left are closed; tables it closed are opened
// again.
class UserSession {
 public:
  UserSession() : h_(host::host()) {
    if (h_.goVC) {
      if (const Value* firm = h_.goVC->find("oFirma")) {
        firm_ = *firm;
        // Copies the members as well as the reference, because a run may change the firm bag in
        // place and the reference alone would then lead to changed values.
        if (auto bag = firm->isObject() ? std::dynamic_pointer_cast<db::Bag>(firm->object()) : nullptr)
          firmMembers_ = *bag;
      }
    }
    sessionId_ = h_.dataSessionId();
    auto& ds = h_.session();
    alias_ = ds.currentAlias();
    for (const auto& alias : ds.aliases()) {
      auto& wa = ds.area(alias);
      Area a;
      a.alias = alias;
      a.table = wa.tableName();
      a.cursor = wa.isCursor();
      a.exclusive = wa.exclusive();
      a.readOnly = wa.readOnly();
      a.order = wa.order();
      a.eof = wa.eof();
      // The record number is taken only when the area stands on a record; at the end of file the
      // eof flag is what restore() goes by.
      if (!a.eof) a.recno = wa.recno();
      areas_.push_back(std::move(a));
    }
  }

  // An exception must not leave a destructor, since that would end the program.
  ~UserSession() {
    try {
      restore();
    } catch (...) {
      // What cannot be put back stays as the run left it.
    }
  }

 private:
  struct Area {
    std::string alias, table, order;
    bool cursor = false, exclusive = false, readOnly = false, eof = true;
    std::int64_t recno = 0;
  };

  void restore() {
    if (h_.goVC) {
      // Null means that there was no firm to begin with, so the member is removed again instead of
      // being set to null.
      if (firm_.isNull()) {
        h_.goVC->remove("oFirma");
      } else {
        // The old members go back into the same bag, so anyone else who holds that bag sees the
        // old values too.
        if (firmMembers_) {
          auto bag = std::dynamic_pointer_cast<db::Bag>(firm_.object());
          *bag = *firmMembers_;
        }
        h_.goVC->set("oFirma", firm_);
      }
    }
    // Comes before the work areas, because aliases are looked up in the current data session.
    if (h_.dataSessionId() != sessionId_) h_.engine->setSession(sessionId_);
    auto& ds = h_.session();
    for (const auto& alias : ds.aliases()) {
      bool known = false;
      // Aliases are compared in lower case, so a different spelling of the same alias does not
      // close a table of the user's.
      for (const auto& a : areas_) known = known || db::lowerName(a.alias) == db::lowerName(alias);
      if (!known) ds.close(alias);
    }
    for (const auto& a : areas_) {
      auto* wa = ds.find(a.alias);
      // Only tables are opened again. A cursor that the run closed has no table to reopen and is
      // skipped just below.
      if (!wa && !a.cursor) {
        try {
          wa = &ds.use(a.table, a.alias, {.exclusive = a.exclusive, .readOnly = a.readOnly, .select = false});
        } catch (...) {
          continue;
        }
      }
      if (!wa) continue;
      try {
        // The order goes back before the record, and only if the table still has that tag.
        if (wa->order() != a.order) {
          if (a.order.empty()) wa->clearOrder();
          else if (wa->hasTag(a.order)) wa->setOrder(a.order);
        }
        // The end of file is reached by going to the last record and one step further. In an empty
        // table there is no record to step from, hence the second eof test.
        if (a.eof) {
          wa->goBottom();
          if (!wa->eof()) wa->skip();
        } else if (wa->eof() || wa->recno() != a.recno) {
          wa->go(a.recno);
        }
      } catch (...) {
      }
    }
    // The selection comes last, after the steps that open, close and move work areas. An alias
    // that could not be reopened is left unselected.
    if (alias_.empty()) {
      if (!ds.currentAlias().empty()) ds.selectNone();
    } else if (ds.used(alias_)) {
      ds.select(alias_);
    }
  }

  host::Host& h_;
  Value firm_;
  // Empty when the firm was missing or was not a bag; restore() then puts back the reference
  // alone.
  std::optional<db::Bag> firmMembers_;
  int sessionId_ = 1;
  std::string alias_;
  std::vector<Area> areas_;
};

// What a run of the extract answered.
struct RunOutcome {
  // Starts as a failure, so only an answer from the extract can turn it into a success.
  int result = -1;
  std::string message;
  std::int64_t sent = 0, failed = 0;
};

// A new PRISM extract from the dialog's class library runs the period; it is
// released before the user's session is put back.
RunOutcome runExtract(int brand, db::Date from, db::Date to) {
  RunOutcome out;
  // Declared outside the try block, while the extract lives inside it: the extract is destroyed
  // first, and its clean-up cannot disturb the restored state.
  UserSession session;
  try {
    auto& h = host::host();
    if (!h.classes) host::raise(kNotAnObject, "The host has no class registry");
    auto extract = std::dynamic_pointer_cast<prism_020>(h.classes->create(frame::classes::kPrism,
                                                                           frame::classes::kPrismLib));
    if (!extract) host::raise(kNotAnObject, std::string(frame::classes::kPrism) + " is not an object");
    extract->_create(Value(brand), Value(from), Value(to));
    // The answers are copied out here because the extract is gone when the block ends.
    out.result = extract->iResult;
    out.message = extract->cErrorMessage;
    out.sent = extract->iCountAll_succes;
    out.failed = extract->iCountAll_failed;
  } catch (...) {
    out.result = -1;
    out.message = host::caught(std::current_exception()).message;
  }
  return out;
}

std::string text(const char* id) { return fw::messageText(id); }

}  // namespace

void recordConflict(fw::BusinessObject& object, std::exception_ptr error) {
  host::ErrorInfo e = host::caught(error);
  // A refusal is not a conflict, so it leaves the object's message as it was.
  if (host::isRefusal(e)) return;
  fw::com_zapis_error fallback;
  const fw::com_zapis_error& writer = object.oZapisError ? *object.oZapisError : fallback;
  std::string described = writer.zapis_error(e, db::ObjectPtr(db::ObjectPtr(), &object), writer.iEM_Write);
  // The first message is kept, as it is nearer to the cause. The error has been passed to
  // zapis_error by then in either case.
  if (object.cErrorMessage.empty())
    object.cErrorMessage = std::string(fw::texts::kConflictHeading) + host::kCrLf + host::kCrLf + described;
}

// ---- the dialog ----

frmprism_davka::frmprism_davka()
    : lblNadpis(add<ui::Label>("lblNadpis")),
      lblObdobi(add<ui::Label>("lblObdobi")),
      lblDatumOD(add<ui::Label>("lblDatumOD")),
      cntDatumOD(add<ui::DateControl>("cntDatumOD")),
      lblDatumDO(add<ui::Label>("lblDatumDO")),
      cntDatumDO(add<ui::DateControl>("cntDatumDO")),
      cmdVypocet(add<ui::CommandButton>("cmdVypocet")),
      cmdExit(add<ui::CommandButton>("cmdExit")) {
  setName(kPeriodDialog);
  setClassName(kPeriodDialog);
  Caption = "PRISM";
  WindowType = ui::WindowType::Modal;
  AutoCenter = true;
  // Without a control box and with Closable off, the user leaves through cmdExit, and a finished
  // run closes the dialog itself.
  ControlBox = false;
  Closable = false;
  MinButton = MaxButton = false;
  BorderStyle = 2;
  Width = 340;
  Height = 175;

  lblNadpis.Caption = text("TIV1");
  lblNadpis.FontBold = true;
  lblNadpis.Alignment = ui::Align::Center;
  lblNadpis.Left = 10;
  lblNadpis.Top = 12;
  lblNadpis.Width = 320;
  lblNadpis.Height = 17;
  lblObdobi.Caption = "(" + text("TIV2") + ")";
  lblObdobi.Alignment = ui::Align::Center;
  lblObdobi.Left = 10;
  lblObdobi.Top = 31;
  lblObdobi.Width = 320;
  lblObdobi.Height = 17;

  struct Row {
    ui::Label& label;
    const char* message;
    ui::DateControl& date;
    int top;
  };
  for (Row row : {Row{lblDatumOD, "TIV3", cntDatumOD, 62}, Row{lblDatumDO, "TIV4", cntDatumDO, 94}}) {
    row.label.Caption = text(row.message);
    row.label.Alignment = ui::Align::Right;
    row.label.Left = 40;
    // Three units below the date field's top, 65 beside 62 in the first row, so the label sits
    // level with the text in the field.
    row.label.Top = row.top + 3;
    row.label.Width = 100;
    row.label.Height = 17;
    row.date.lautoheight = false;
    row.date.lautowidth = false;
    row.date.Left = 150;
    row.date.Top = row.top;
    row.date.txtdatum.ReadOnly = false;
    row.date.txtdatum.Format = "K";  // the whole date is selected on entry
    row.date.txtdatum.InteractiveChange = [this] { nastav_vypocet(); };
    // The framework's own handler is kept and called first, so the date it sets is already there
    // when the button's state is worked out.
    auto own = row.date.cmddatum.Click;
    row.date.cmddatum.Click = [this, own] {
      if (own) own();
      nastav_vypocet();
    };
  }
  // The keys that the framework's date controls send to a mechanic chooser,
  // a discount field and a mechanics panel do nothing here.
  auto noPanels = [](ui::Key k) {
    return (k.shift & ui::Key::kCtrl) != 0 && (k == ui::Key::ctrl('M') || k == ui::Key::ctrl('S') || k == ui::Key::ctrl('R'));
  };
  cntDatumOD.txtdatum.KeyPress = noPanels;
  cntDatumDO.cmddatum.KeyPress = noPanels;

  cmdVypocet.Caption = "  " + text("TIV5");
  // Stays disabled until nastav_vypocet finds both dates filled.
  cmdVypocet.Enabled = false;
  cmdVypocet.Left = 60;
  cmdVypocet.Top = 134;
  cmdVypocet.Width = 105;
  cmdVypocet.Height = 27;
  cmdVypocet.Click = [this] { vypocet(); };

  cmdExit.Caption = " " + text("TIV6");
  cmdExit.ToolTipText = text("10620689");
  // Lets Esc act as a click on this button.
  cmdExit.Cancel = true;
  cmdExit.TabStop = false;
  cmdExit.Left = 175;
  cmdExit.Top = 134;
  cmdExit.Width = 105;
  cmdExit.Height = 27;
  cmdExit.Click = [this] { hide(); };
}

void frmprism_davka::_show(const Value& brand) {
  // A brand that is not a number becomes 0 instead of raising an error.
  iZnacka = brand.isNumeric() ? static_cast<int>(brand.integer()) : 0;
  auto* h = host::currentHost();
  if (!h || !h->ui) host::raise(kNotAnObject, "The host has no UI to show frmprism_davka on");
  show(*h->ui);
}

void frmprism_davka::nastav_vypocet() {
  cmdVypocet.Enabled = !cntDatumOD.value().isEmpty() && !cntDatumDO.value().isEmpty();
}

void frmprism_davka::vypocet() {
  auto wait = std::make_shared<fw::com_frmcekejte>();
  wait->lblCekejte.Caption = text("TIV7") + "...";
  if (!wait->Visible) wait->Show();
  RunOutcome run = runExtract(iZnacka, cntDatumOD.value(), cntDatumDO.value());
  // Drops the wait window before a message box appears.
  wait.reset();

  if (run.result == 1) {
    // The first figure is the total and the second the successes: with 3 sent and 1 failed the
    // lines show 4 and 3.
    std::string lines = text("TIV8") + " " + std::to_string(run.sent + run.failed) + " " + text("TIV9") + host::kCrLf +
                        text("TIV10") + "    " + std::to_string(run.sent) + " " + text("TIV9") + host::kCrLf;
    fw::messageBox(lines, fw::kMbOk | fw::kMbIconInformation, "Dokončeno");
  } else {
    fw::messageBox(text("TIV11") + host::kCrLf + run.message, fw::kMbOk | fw::kMbIconExclamation, text("TIV12"));
  }
  // Closes the dialog after a failure as well, so another attempt starts from a new dialog.
  hide();
}

// ---- _resend ----

int _resend(fw::BusinessObject& extract, const Value& brand) {
  // An uninitialised extract opens no dialog, and its message stays as it is.
  bool ok = extract.lInitialized;
  if (ok) {
    try {
      auto& h = host::host();
      if (!h.classes) host::raise(kNotAnObject, "The host has no class registry");
      auto dialog =
          std::dynamic_pointer_cast<frmprism_davka>(h.classes->create(kPeriodDialog, frame::classes::kPrismLib));
      if (dialog) dialog->_show(brand);
      else ok = false;
    } catch (...) {
      recordConflict(extract, std::current_exception());
      ok = false;
    }
  }
  // Showing the dialog to its end counts as success, whatever the run inside it answered. On
  // failure a negative result already there is kept, so -2 stays -2, while 0 or more becomes -1.
  if (ok) extract.iResult = 1;
  else if (extract.iResult >= 0) extract.iResult = -1;
  return extract.iResult;
}

}  // namespace reports::prism

namespace reports {

int openPrismPeriodDialog(host::Host& h, int brand) {
  // Makes h the current host for the calls below, which look it up themselves instead of receiving
  // it.
  host::HostScope scope(h);
  std::shared_ptr<prism::prism_020> extract;
  try {
    if (h.classes)
      extract = std::dynamic_pointer_cast<prism::prism_020>(
          h.classes->create(frame::classes::kPrism, frame::classes::kPrismLib));
  } catch (...) {
  }
  // Covers a missing registry, an error during creation and an object of another class alike; the
  // caller gets -1 without a message.
  if (!extract) return -1;
  return prism::_resend(*extract, host::db::Value(brand));
}

}  // namespace reports
