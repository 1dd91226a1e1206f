#include "app/reserve_parts.h"

#include <cstdio>

#include "app/card_layout.h"
#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/session/host.h"
#include "host/session/table_reader.h"

namespace app {

using namespace app::layout;
using db::Value;
namespace r = joborder::reservation;

namespace {

std::string number(double n) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", n);
  return b;
}
std::string text(const Value& v) { return v.isText() ? db::trimRight(v.text()) : v.toString(); }

}  // namespace

ReservePartsPanel::ReservePartsPanel(ui::Container& into, std::string czak) : cCzak(std::move(czak)), c_(into) {
  auto& c = c_;
  label(c, "lblDily", "Katalogová čísla:", 12);
  field<ui::TextBox>(c, "txtDily", 12, 400).Value = Value(std::string());
  label(c, "lblMnozstvi", "Množství:", 44);
  field<ui::TextBox>(c, "txtMnozstvi", 44, 80).Value = Value(1.0);
  label(c, "lblSklady", "Sklady:", 76);
  field<ui::TextBox>(c, "txtSklady", 76, 160).Value = Value(std::string());
  auto& substitutes = c.add<ui::CheckBox>("chkNahrady");
  substitutes.Caption = "Také náhrady";
  place(substitutes, 140, 108, 140, 20);
  auto& order = c.add<ui::CheckBox>("chkObjednat");
  order.Caption = "Objednat, co chybí";
  place(order, 290, 108, 170, 20);
  auto& reserve = c.add<ui::CommandButton>("cmdRezervovat");
  reserve.Caption = "Rezervovat";
  place(reserve, 140, 136, 105, 27);
  reserve.Click = [this] { rezervovat(); };
  label(c, "lblVysledek", "Výsledek:", 172);
  auto& result = field<ui::EditBox>(c, "edtVysledek", 172, 400);
  result.Height = 100;
  result.ReadOnly = true;
  label(c, "lblPrehled", "Zakázka má:", 282);
  auto& list = field<ui::EditBox>(c, "edtPrehled", 282, 400);
  list.Height = 100;
  list.ReadOnly = true;
}

void ReservePartsPanel::obnovit() { c_.get<ui::EditBox>("edtPrehled").Value = Value(prehled()); }

frmRezervaceDilu::frmRezervaceDilu(std::string czak)
    : panel_(*this, std::move(czak)), cCzak(panel_.cCzak), oRezervace(panel_.oRezervace) {
  setName("frmRezervaceDilu");
  dialogLook(*this, ("Rezervace dílů zakázky " + cCzak).c_str(), 450);
  Width = 560;
  get<ui::CommandButton>("cmdRezervovat").Default = true;
  auto& close = add<ui::CommandButton>("cmdZavrit");
  close.Caption = "Zavřít";
  close.Cancel = true;
  place(close, Width - 117, 412, 105, 27);
  close.Click = [this] { release(); };
  Init = [this] {
    panel_.obnovit();
    return true;
  };
}

int ReservePartsPanel::rezervovat() {
  if (!oRezervace) oRezervace = std::make_shared<joborder::rezervace_dilu>();
  auto& R = *oRezervace;
  const std::size_t before = R.oVysledky->count();
  auto& c = c_;
  const Value quantity = c.get<ui::TextBox>("txtMnozstvi").Value;
  auto request = db::Collection::make();
  const Value given = c.get<ui::TextBox>("txtDily").Value;
  for (const auto& piece : db::listEntries(given.isText() ? given.text() : std::string())) {
    if (piece.empty()) continue;
    auto part = db::Bag::make();
    part->set("cSjkpov", Value(piece)).set("nMnoz", quantity.isNumeric() ? quantity : Value(0.0));
    request->add(Value(part));
  }
  const Value warehouses = c.get<ui::TextBox>("txtSklady").Value;
  const bool all = !warehouses.isText() || db::trimBoth(warehouses.text()).empty();
  const std::int64_t flags = (c.get<ui::CheckBox>("chkNahrady").checked() ? r::kSubstitutes : 0) |
                             (c.get<ui::CheckBox>("chkObjednat").checked() ? r::kOrderShortfall : 0);
  const int rc = R._write(Value(cCzak), Value(request), {}, {}, all ? Value(0) : warehouses, Value(flags));
  std::string out;
  for (std::size_t i = before + 1; i <= R.oVysledky->count(); ++i) {
    auto e = R.oVysledky->item(i).as<db::Bag>();
    out += text(e->get("cSjkpov")) + ": požadováno " + number(e->get("nPozadavek").number()) + ", rezervováno " +
           number(e->get("nRezervovano").number()) + ", objednáno " + number(e->get("nObjednano").number()) + "\r\n";
    auto rows = e->get("oRozpis").as<db::Collection>();
    for (std::size_t j = 1; j <= rows->count(); ++j) {
      auto b = rows->item(j).as<db::Bag>();
      out += "  sklad " + b->get("iSklad_id").toString() + ": " + text(b->get("cSjkpov")) + " " +
             number(b->get("nRezervovano").number()) + "\r\n";
    }
  }
  if (rc != 1 || !R.cErrorMessage.empty()) out += R.cErrorMessage + "\r\n";
  c.get<ui::EditBox>("edtVysledek").Value = Value(out);
  obnovit();
  return rc;
}

std::string ReservePartsPanel::prehled() const {
  host::TableReader reader(host::ownReadSession());
  std::string out;
  for (const auto& [table, kind] : {std::pair{host::schema::kSkrezer, "rezervace"},
                                    std::pair{host::schema::kSkobjed, "objednávka"}}) {
    for (const auto& row : reader.allRows(table)) {
      if (text(row->get("czak")) != cCzak) continue;
      out += std::string(kind) + " sklad " + row->get("sklad_id").toString() + ": " + text(row->get("sjkpov")) +
             " " + number(row->get("skusy").number()) + " " + text(row->get("sjedno")) + "\r\n";
    }
  }
  return out.empty() ? "žádné" : out;
}

bool openReserveParts(host::Host& h, const std::string& czak) {
  if (!h.ui) return false;
  frmRezervaceDilu panel(czak);
  panel.show(*h.ui);
  return true;
}

}  // namespace app
