#include "host/card/job_card.h"

#include "host/db/text.h"
#include "host/ui/job_order_card.h"

namespace host::card {

namespace {

std::string textOf(const db::Bag& b, std::string_view name) {
  const db::Value* v = b.find(name);
  return v && v->isText() ? db::trimBoth(v->text()) : std::string();
}

ui::Label& line(ui::Form& f, const char* name, int top) {
  auto& l = f.add<ui::Label>(name);
  l.Move(12, top, 560, 17);
  return l;
}

}  // namespace

db::BagPtr jobOrderObject() {
  auto zak = db::Bag::make();
  zak->set("czak", std::string(8, ' ')).set("dzk_id", " ").set("tzk_id", " ");
  zak->set("oZak_slevy", db::Value()).set("oObjednatel", db::Value()).set("oKoncovy", db::Value());
  zak->set("oVozidla", db::Value()).set("oVzk", db::Value());
  zak->set("zak_datfa", db::Date()).set("zak_datuk", db::Date());
  zak->set("lSmlouva", false).set("zak_typslevy", 0).set("iSmlouvaZdroj", 0);
  zak->set("z_drzitel", "").set("z_odberatel", "");
  return zak;
}

frmZakazkaKarta::frmZakazkaKarta(db::BagPtr zak, bool creating) {
  setName("frmZakazkaKarta");
  Caption = "Zakázka";
  Width = 600;
  Height = 250;
  BorderStyle = 2;
  MaxButton = false;
  props().set(ui::card::kJobOrder, db::Value(std::move(zak)));
  props().set(ui::card::kArea, creating ? ui::card::kCreating : kArea);
  line(*this, "lblZakazka", 12);
  line(*this, "lblObjednatel", 34);
  line(*this, "lblKoncovy", 56);
  line(*this, "lblVozidlo", 78);
  auto& frame = add<ui::Label>("lblSleva");
  frame.Caption = "Sleva";
  frame.Move(12, 106, 120, 17);
  auto& h = add<cntSlevaFrame>(ui::card::kPanelHolder);
  h.Move(12, 126, 576, 76);
  h.BorderWidth = 1;
  h.vytvor_panely();
  auto& again = add<ui::CommandButton>("cmdPrepocitat");
  again.Caption = "Přepočítat slevy";
  again.ToolTipText = "Přepočítat ceny položek zakázky podle uplatněné slevy";
  again.Move(Width - 292, 212, 170, 27);
  again.Click = [this] {
    if (Prepocitat) Prepocitat();
  };
  again.RefreshHook = [this, &again] { again.Visible = static_cast<bool>(Prepocitat) && !ui::creatingJobOrder(this); };
  auto& exit = add<ui::CommandButton>("cmdZavrit");
  exit.Caption = "Zavřít";
  exit.Cancel = true;
  exit.Move(Width - 112, 212, 100, 27);
  exit.Click = [this] { hide(); };
  RefreshHook = [this] { holder().Refresh(); };
  showJobOrder();
}

db::BagPtr frmZakazkaKarta::cusZakazka() const { return ui::cusZakazka(this); }

cntSlevaFrame& frmZakazkaKarta::holder() const { return get<cntSlevaFrame>(ui::card::kPanelHolder); }

void frmZakazkaKarta::showJobOrder() {
  auto zak = cusZakazka();
  const std::string czak = textOf(*zak, "czak");
  const std::string variant = textOf(*zak, "dzk_id") + textOf(*zak, "tzk_id");
  get<ui::Label>("lblZakazka").Caption =
      (czak.empty() ? std::string("Nová zakázka") : "Zakázka " + czak) + ", varianta " + variant;
  get<ui::Label>("lblObjednatel").Caption = "Objednatel: " + textOf(*zak, "z_drzitel");
  get<ui::Label>("lblKoncovy").Caption = "Konečný zákazník: " + textOf(*zak, "z_odberatel");
  std::string vehicle = "bez vozidla";
  if (const db::Value* v = zak->find("oVozidla"); v && v->isObject())
    if (auto car = v->as<db::Bag>())
      vehicle = textOf(*car, "v_spz") + " " + textOf(*car, "v_kodmod");
  get<ui::Label>("lblVozidlo").Caption = "Vozidlo: " + db::trimBoth(vehicle);
  refresh();
  changed();
}

}  // namespace host::card
