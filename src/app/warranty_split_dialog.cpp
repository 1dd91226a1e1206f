#include "app/warranty_split_dialog.h"

#include "app/card_layout.h"
#include "host/db/text.h"
#include "host/session/host.h"

namespace app {

using namespace app::layout;
using host::db::Value;
namespace db = host::db;

namespace {
constexpr int kRows = 6;
std::string n(const char* prefix, int row) { return prefix + std::to_string(row); }
}  // namespace

frmKulancniRozdeleni::frmKulancniRozdeleni(std::shared_ptr<joborder::WarrantySplit> split, std::int64_t id,
                                           const std::string& caption)
    : oSplit(std::move(split)), iID(id) {
  setName("frmKulancniRozdeleni");
  dialogLook(*this, caption.c_str(), 330);
  Width = 470;
  const bool material = std::dynamic_pointer_cast<joborder::kulancni_rozdeleni_materialu>(oSplit) != nullptr;
  int left = 12;
  for (const auto& [name, caption, width] :
       {std::tuple{"lblCzak", "Zakázka / varianta", 140}, {"lblProc", "Procento", 80}, {"lblSlot", "Odvoz", 60},
        {"lblCena", material ? "Cena za jednotku" : "Sazba", 120}}) {
    auto& l = add<ui::Label>(name);
    l.Caption = caption;
    place(l, left, 10, width, 17);
    left += width + 8;
  }
  for (int r = 1; r <= kRows; ++r) {
    const int top = 4 + r * 30;
    auto box = [&](const std::string& name, int x, int width, Value start) {
      auto& b = add<ui::TextBox>(name);
      place(b, x, top, width, 23);
      b.Value = std::move(start);
    };
    box(n("txtCzak", r), 12, 140, Value(std::string()));
    box(n("txtProc", r), 160, 80, Value(0.0));
    box(n("txtSlot", r), 248, 60, Value(0));
    box(n("txtCena", r), 316, 120, Value(0.0));
  }
  auto& message = add<ui::Label>("lblZprava");
  place(message, 12, 220, Width - 24, 54);
  message.Caption = "";
  auto& go = add<ui::CommandButton>("cmdRozdelit");
  go.Caption = "Rozdělit";
  go.Default = true;
  place(go, Width - 232, 284, 105, 27);
  go.Click = [this] { rozdelit(); };
  auto& close = add<ui::CommandButton>("cmdZavrit");
  close.Caption = "Zavřít";
  close.Cancel = true;
  place(close, Width - 117, 284, 105, 27);
  close.Click = [this] { hide(); };
}

int frmKulancniRozdeleni::rozdelit() {
  const bool material = std::dynamic_pointer_cast<joborder::kulancni_rozdeleni_materialu>(oSplit) != nullptr;
  auto request = db::Collection::make();
  for (int r = 1; r <= kRows; ++r) {
    const Value czak = get<ui::TextBox>(n("txtCzak", r)).Value;
    if (!czak.isText() || db::trimBoth(czak.text()).empty()) continue;
    auto e = db::Bag::make();
    e->set("czak", czak).set("nProc", get<ui::TextBox>(n("txtProc", r)).Value);
    const Value slot = get<ui::TextBox>(n("txtSlot", r)).Value;
    if (slot.isNumeric() && slot.number() != 0) e->set("iTypOdvoz", slot);
    const Value price = get<ui::TextBox>(n("txtCena", r)).Value;
    if (price.isNumeric() && price.number() != 0) e->set(material ? "yCenaMJ" : "ySazba", price);
    request->add(Value(e));
  }
  const int rc = oSplit->_write(Value(iID), Value(request));
  get<ui::Label>("lblZprava").Caption = rc == 1 ? std::string() : oSplit->cErrorMessage;
  if (rc == 1) hide();
  return rc;
}

bool openWarrantySplit(const std::shared_ptr<joborder::WarrantySplit>& split, std::int64_t id,
                       const std::string& caption) {
  auto* h = host::currentHost();
  if (!h || !h->ui || !split || id == 0) return false;
  frmKulancniRozdeleni dialog(split, id, caption);
  dialog.show(*h->ui);
  return true;
}

}  // namespace app
