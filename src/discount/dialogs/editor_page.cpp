#include "discount/dialogs/editor_page.h"

#include <cmath>

#include "host/framework/wait.h"

namespace discount::dialogs {

using db::Value;
namespace fw = host::framework;

namespace {

constexpr double kLimit = 100.0;

// A box with its title, its option group of the given captions, a value
// field and its label.
void layBox(ui::Container& box, int left, ui::Label& title, const char* heading, ui::OptionGroup& options,
            std::initializer_list<const char*> captions, ui::Label& label, ui::TextBox& field) {
  box.Move(left, 44, 272, 200);
  box.BorderWidth = 1;
  title.Caption = text(heading);
  title.FontBold = true;
  title.Move(8, 6, 256, 17);
  options.setButtonCount(static_cast<int>(captions.size()));
  options.Move(8, 26, 256, 4 + 22 * static_cast<int>(captions.size()));
  int n = 0;
  for (const char* caption : captions) {
    ui::OptionButton& b = options.button(++n);
    b.Caption = text(caption);
    b.Move(6, 4 + 22 * (n - 1), 244, 20);
  }
  options.Value = 1;
  label.Alignment = ui::Align::Right;
  label.Visible = false;
  label.Move(8, 138, 120, 17);
  field.Value = Value(0.0);
  field.Visible = false;
  field.Format = "K";
  field.Move(132, 135, 110, 21);
}

double numberOf(const ui::TextBox& field) { return field.Value.isNumeric() ? field.Value.number() : 0.0; }

}  // namespace

cntsleva_5::cntsleva_5()
    : Image1(add<ui::Image>("Image1")),
      lblNadpis(add<ui::Label>("lblNadpis")),
      cntSlevaMaterial(add<ui::Container>("cntSlevaMaterial")),
      lblMaterialTitulek(cntSlevaMaterial.add<ui::Label>("lblTitulek")),
      opgMaterial(cntSlevaMaterial.add<ui::OptionGroup>("opgTypSlevy")),
      txtSleva(cntSlevaMaterial.add<ui::TextBox>("txtSleva")),
      lblSleva(cntSlevaMaterial.add<ui::Label>("lblSleva")),
      cntSlevaPrace(add<ui::Container>("cntSlevaPrace")),
      lblPraceTitulek(cntSlevaPrace.add<ui::Label>("lblTitulek")),
      opgPrace(cntSlevaPrace.add<ui::OptionGroup>("opgTypSlevy")),
      txtSazba(cntSlevaPrace.add<ui::TextBox>("txtSazba")),
      lblSazba(cntSlevaPrace.add<ui::Label>("lblSazba")) {
  setUpPage(*this, "cntsleva_5", Image1, "zakazka1.bmp", lblNadpis, text("KRS30578"));
  layBox(cntSlevaMaterial, 8, lblMaterialTitulek, "KRS30579", opgMaterial,
         {"KRS30580", "KRS30581", "KRS30582", "KRS30583"}, lblSleva, txtSleva);
  txtSleva.InputMask = "999.99 %";
  layBox(cntSlevaPrace, 290, lblPraceTitulek, "KRS30406", opgPrace, {"KRS30580", "KRS30585", "KRS30586"}, lblSazba,
         txtSazba);

  opgMaterial.InteractiveChange = [this] {
    nastav_material();
    zapis_material();
  };
  txtSleva.Valid = [this] {
    if (!vRozsahu(percent())) return false;
    zapis_material();
    return true;
  };
  opgPrace.InteractiveChange = [this] {
    if (opgPrace.Value == 3 && std::fabs(labourValue()) > kLimit) txtSazba.Value = Value(0.0);
    nastav_praci();
    zapis_praci();
  };
  txtSazba.Valid = [this] {
    if (opgPrace.Value == 3 && !vRozsahu(labourValue())) return false;
    zapis_praci();
    return true;
  };
  RefreshHook = [this] {
    nastav_material();
    nastav_praci();
  };
}

double cntsleva_5::percent() const { return numberOf(txtSleva); }

double cntsleva_5::labourValue() const { return numberOf(txtSazba); }

bool cntsleva_5::napln_objekty(const NarokPtr& toSleva, const db::BagPtr&, const db::BagPtr&) {
  if (!toSleva) return false;
  oSleva = toSleva;
  if (!oSleva->oSlevP.empty() && oSleva->oSlevP.front()) {
    const LabourDiscount& first = *oSleva->oSlevP.front();
    opgPrace.Value = first.s_prace + 1;
    if (first.s_prace == 1) txtSazba.Value = Value(first.sp_sazba.toDouble());
    else if (first.s_prace == 2) txtSazba.Value = Value(first.sp_proc);
  }
  nastav_praci();
  if (oSleva->oSlevMsyst) {
    opgMaterial.Value = oSleva->oSlevMsyst->s_mater + 1;
    txtSleva.Value = Value(oSleva->oSlevMsyst->sm_proc);
  }
  nastav_material();
  return true;
}

void cntsleva_5::nastav_material() {
  static const char* const labels[] = {nullptr, nullptr, "KRS93", "KRS30618", "KRS30619"};
  const int option = opgMaterial.Value;
  const bool shown = option >= 2 && option <= 4;
  txtSleva.Visible = lblSleva.Visible = shown;
  txtSleva.InputMask = "999.99 %";
  if (shown) lblSleva.Caption = text(labels[option]) + ":";
}

void cntsleva_5::nastav_praci() {
  const int option = opgPrace.Value;
  const bool shown = option == 2 || option == 3;
  txtSazba.Visible = lblSazba.Visible = shown;
  if (option == 2) {
    // An hourly rate as money, with the currency symbol.
    txtSazba.InputMask = "99 999.99";
    txtSazba.Format = "K$";
    lblSazba.Caption = text("KRS243") + ":";
  } else if (option == 3) {
    txtSazba.InputMask = "999.99 %";
    txtSazba.Format = "K";
    lblSazba.Caption = text("KRS93") + ":";
  }
}

void cntsleva_5::zapis_material() {
  if (!oSleva) return;
  const int stored = std::max(0, opgMaterial.Value - 1);
  const double value = stored > 0 ? percent() : 0.0;
  if (!oSleva->oSlevMsyst) oSleva->oSlevMsyst = materialDiscount();
  if (!oSleva->oSlevM) oSleva->oSlevM = materialDiscount();
  oSleva->oSlevMsyst->s_mater = stored;
  oSleva->oSlevMsyst->sm_proc = value;
  oSleva->oSlevM->s_mater = engineKind(stored);
  oSleva->oSlevM->sm_proc = value;
  if (stored > 0) oSleva->iResult |= found::kMaterial;
  else oSleva->iResult &= ~found::kMaterial;
}

void cntsleva_5::zapis_praci() {
  if (!oSleva) return;
  oSleva->oSlevP.clear();
  oSleva->iResult &= ~found::kLabour;
  const int kind = opgPrace.Value - 1;
  if (kind != 1 && kind != 2) return;
  const double value = labourValue();
  oSleva->oSlevP.push_back(labourRow(kAllCategories, kind, kind == 1 ? db::Money::fromDouble(value) : db::Money(),
                                     kind == 2 ? value : 0.0));
  oSleva->iResult |= found::kLabour;
}

bool cntsleva_5::vRozsahu(double value) {
  if (std::fabs(value) <= kLimit) return true;
  fw::messageBox(text("KRS30617") + "!   ", fw::kMbOk | fw::kMbIconExclamation, text("KRS30323") + "...", kTimeoutMs);
  return false;
}

}  // namespace discount::dialogs
