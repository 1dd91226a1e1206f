#include "reports/extract/mandatory_dialog.h"

#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/framework/step.h"
#include "host/framework/vozy.h"
#include "host/framework/wait.h"
#include "host/session/app_object.h"
#include "host/session/error_handler.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/extract/close_hook.h"

namespace reports::extract {

namespace fw = host::framework;
namespace ui = host::ui;
using db::Value;

namespace {

constexpr int kNotAnObject = 1924;

std::string text(const char* id) { return fw::messageText(id); }

// Hands an error to goEr with its dialog suppressed (the switch put back).
void recordQuietly(const db::ObjectPtr& object, const host::ErrorInfo& e) {
  auto* h = host::currentHost();
  if (!h || !h->goEr) return;
  bool saved = h->goEr->lPreskocDialog;
  h->goEr->lPreskocDialog = true;
  h->goEr->Handle(object, e.number, e.procedure, e.line, h->engine ? h->dataSessionId() : 0, e.message);
  h->goEr->lPreskocDialog = saved;
}

}  // namespace

frmnastavmandatory_020::frmnastavmandatory_020()
    : lblNadpis(add<ui::Label>("lblNadpis")),
      edtNadpis(add<ui::EditBox>("edtNadpis")),
      Image1(add<ui::Image>("Image1")),
      cmdDrzitel(add<ui::CommandButton>("cmdDrzitel")),
      cmdVozidlo(add<ui::CommandButton>("cmdVozidlo")),
      cmdExit(add<ui::CommandButton>("cmdExit")) {
  setName(kMandatoryDialog);
  setClassName(kMandatoryDialog);
  Caption = text("COR4");
  WindowType = ui::WindowType::Modal;
  AutoCenter = true;
  ControlBox = false;
  Closable = false;
  MinButton = MaxButton = false;
  Width = 420;
  Height = 234;

  auto* h = host::currentHost();
  auto picture = [h](const char* file) {
    return h && h->goVC ? host::installationPicture(*h->goVC, file) : std::string();
  };

  Image1.Picture = picture("mb_exlamation32.bmp");
  Image1.Left = 14;
  Image1.Top = 12;
  Image1.Width = 32;
  Image1.Height = 32;

  lblNadpis.Caption = text("COR1");
  lblNadpis.FontBold = true;
  lblNadpis.WordWrap = true;
  lblNadpis.Left = 60;
  lblNadpis.Top = 12;
  lblNadpis.Width = 346;
  lblNadpis.Height = 32;

  edtNadpis.ReadOnly = true;
  edtNadpis.ScrollBars = 0;
  edtNadpis.Left = 60;
  edtNadpis.Top = 50;
  edtNadpis.Width = 346;
  edtNadpis.Height = 112;

  struct ButtonDef {
    ui::CommandButton& button;
    std::string caption;
    const char* picture;
    int left;
  };
  for (ButtonDef b : {ButtonDef{cmdDrzitel, text("COR2"), "user24.bmp", 60},
                      ButtonDef{cmdVozidlo, text("COR2"), "carcard32.bmp", 178},
                      ButtonDef{cmdExit, " " + text("COR3"), "unikovyvychod32_1.bmp", 296}}) {
    b.button.Caption = b.caption;
    b.button.Picture = picture(b.picture);
    b.button.WordWrap = true;
    b.button.Left = b.left;
    b.button.Top = 174;
    b.button.Width = 110;
    b.button.Height = 46;
  }
  // The card buttons share their caption; the pictures and the tips tell them apart.
  cmdDrzitel.ToolTipText = "Karta zákazníka";
  cmdVozidlo.ToolTipText = "Karta vozidla";
  cmdDrzitel.Click = [this] { karta(true); };
  cmdVozidlo.Click = [this] { karta(false); };
  cmdExit.WordWrap = false;
  cmdExit.ToolTipText = text("PEL20053");
  cmdExit.Cancel = true;
  cmdExit.TabStop = false;
  cmdExit.Click = [this] { hide(); };
}

extract_020_akce* frmnastavmandatory_020::hook() const { return dynamic_cast<extract_020_akce*>(oParent.get()); }

int frmnastavmandatory_020::_do(const Value& toParent) {
  iResult = 0;
  cErrorMessage.clear();
  bool ok = parametry(toParent) && inicializace() && test_mandatory();
  auto* h = host::currentHost();
  if (ok) {
    if (iWarning != 0) {
      if (!h || !h->ui) {
        setMessage("The host has no UI to show " + std::string(kMandatoryDialog) + " on");
        ok = false;
      } else {
        show(*h->ui);
      }
    }
  }
  if (!ok) fw::messageBox(cErrorMessage, fw::kMbOk | fw::kMbIconExclamation, text("0011214"));
  if (ok) iResult = 1;
  else if (iResult >= 0) iResult = -1;
  return iResult;
}

bool frmnastavmandatory_020::parametry(const Value& toParent) {
  if (!toParent.isObject() || !dynamic_cast<extract_020_akce*>(toParent.object().get())) {
    iResult = -2;
    setMessage("Nebyl předán odkaz na objekt kontroly povinných údajů");
    return false;
  }
  oParent = toParent.object();
  auto& h = host::host();
  db::DateTime now = h.clock ? h.clock->now() : host::Clock().now();
  if (h.goApp)
    if (auto offset = h.goApp->iServerMachineSeconds()) now = now + *offset;
  tNow = now;
  return true;
}

bool frmnastavmandatory_020::inicializace() {
  try {
    oZapisError = std::dynamic_pointer_cast<fw::com_zapis_error>(
        fw::createFrameworkObject(fw::names::kZapisError, fw::names::kComKrsTools));
    if (!oZapisError) host::raise(kNotAnObject, "oZapisError is not an object");
    oMltMan = std::dynamic_pointer_cast<fw::com_mlt_manager>(
        fw::createFrameworkObject(fw::names::kMltManager, fw::names::kComKrsTools));
    if (!oMltMan) host::raise(kNotAnObject, "oMltMan is not an object");
    oMltMan->load_mlt("KRS");
    oMltMan->load_mlt("020");
    iVersion = 1;
    BorderStyle = 2;
    oFrmUzavreni = hook()->oFrmUzavreni;
    const Value* zak = ui::memberOf(oFrmUzavreni, "cusZakazka");
    if (!zak || !zak->isObject()) host::raise(kNotAnObject, "cusZakazka is not an object");
    cusZakazka = zak->object();
    lInitialized = true;
    return true;
  } catch (...) {
    host::ErrorInfo e = host::caught(std::current_exception());
    setMessage(host::conflictText(e));
    recordQuietly(db::ObjectPtr(db::ObjectPtr(), this), e);
    return false;
  }
}

bool frmnastavmandatory_020::test_mandatory() {
  try {
    auto* h = hook();
    auto* zak = h && h->oCusZakazka ? dynamic_cast<db::Bag*>(h->oCusZakazka.get()) : nullptr;
    if (!zak) host::raise(kNotAnObject, "cusZakazka is not an object");
    std::string lines;
    int bits = missingItems(*zak, 5, tNow.date(), &lines);
    iWarning = bits;
    cWarning = lines;
    edtNadpis.Value = Value(cWarning);
    return true;
  } catch (...) {
    host::ErrorInfo e = host::caught(std::current_exception());
    const fw::com_zapis_error fallback;
    const fw::com_zapis_error& writer = oZapisError ? *oZapisError : fallback;
    std::string described = writer.zapis_error(e, db::ObjectPtr(db::ObjectPtr(), this), writer.iEM_Write);
    setMessage(text("PEL20040") + host::kCrLf + host::kCrLf + described);
    return false;
  }
}

void frmnastavmandatory_020::karta(bool customer) {
  auto* h = hook();
  if (!h) return;
  try {
    auto& host = host::host();
    auto* zak = dynamic_cast<db::Bag*>(h->oCusZakazka.get());
    if (!zak) host::raise(kNotAnObject, "cusZakazka is not an object");
    if (customer) {
      if (!host.goVC) host::raise(kNotAnObject, "goVC is not an object");
      host.goVC->Zakaznik_Karta(zak->getOr("z_id", Value()), 1, 1, host.dataSessionId());
    } else {
      if (!host.classes) host::raise(kNotAnObject, "The host has no class registry");
      auto vozy = std::dynamic_pointer_cast<fw::O_VOZY>(host.classes->create("O_VOZY", fw::kLibVehicles));
      if (!vozy) host::raise(kNotAnObject, "O_VOZY is not an object");
      vozy->call_frm(zak->getOr("v_id", Value()), Value(1), Value(1));
    }
  } catch (...) {
    // As an error of the host's own event code: its handler records and shows it.
    host::ErrorInfo e = host::caught(std::current_exception());
    if (auto* hs = host::currentHost(); hs && hs->goEr)
      hs->goEr->Handle(db::ObjectPtr(db::ObjectPtr(), this), e.number, e.procedure, e.line,
                       hs->engine ? hs->dataSessionId() : 0, e.message);
  }
  h->proved_rekapitu();
  // A test that failed keeps the list it had, and the dialog stays open.
  if (test_mandatory() && iWarning == 0) hide();
}

std::vector<ui::PictureDef> mandatoryDialogPictures() {
  using Symbol = ui::PictureDef::Symbol;
  return {
      {"mb_exlamation32.bmp", 32, 32, "Upozornění", Symbol::Warning},
      {"user24.bmp", 24, 24, "Karta zákazníka", Symbol::Person},
      {"carcard32.bmp", 32, 32, "Karta vozidla", Symbol::Car},
      {"unikovyvychod32_1.bmp", 32, 32, "Zavřít", Symbol::Exit},
  };
}

}  // namespace reports::extract
