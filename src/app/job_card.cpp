#include "app/job_card.h"

#include <cstdio>

#include "app/card_layout.h"
#include "app/job_card_vehicle.h"
#include "discount/dialogs/chooser.h"
#include "discount/engine/zak_slevy.h"
#include "host/card/panel_holder.h"
#include "host/db/text.h"
#include "host/framework/framework_services.h"
#include "host/framework/vozy.h"
#include "host/schema/joborders.h"
#include "host/session/customer.h"
#include "host/session/host.h"
#include "host/session/table_reader.h"
#include "host/session/vorncommu.h"
#include "host/ui/job_order_card.h"
#include "joborder/create/choices.h"
#include "joborder/create/zak_tvorba.h"

namespace app {

using namespace app::layout;
namespace fw = host::framework;
using db::Value;

namespace {

constexpr const char* kTitle = "Zakázka";

std::string text(const Value& v) { return v.isText() ? db::trimRight(v.text()) : std::string(); }

std::string timeText(db::DateTime t) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.hour(), t.minute(), t.second());
  return b;
}

// What the card says about a chosen entitlement: its contract's description.
std::string describe(const discount::NarokPtr& n) {
  std::string what = n && n->oSmlouva ? text(n->oSmlouva->getOr("s_popis", Value())) : std::string();
  return what.empty() ? "zdroj " + std::to_string(n ? n->iZdrojSlevy : 0) : what;
}

}  // namespace

frmZakazka::frmZakazka() {
  setName("frmZakazka");
  setClassName(host::ui::card::kCardClass);
  dialogLook(*this, "Nová zakázka", 424);
  Width = 600;
  auto cus = db::Bag::make();
  cus->set("czak", std::string(8, ' ')).set("dzk_id", " ").set("tzk_id", " ");
  cus->set("oObjednatel", Value()).set("oKoncovy", Value()).set("oVozidla", Value()).set("oVzk", Value());
  cus->set("zak_datfa", db::Date()).set("zak_datuk", db::Date()).set("lSmlouva", false).set("zak_typslevy", 0);
  cus->set("iSmlouvaZdroj", 0).set("z_drzitel", "").set("z_odberatel", "");
  props().set(host::ui::card::kJobOrder, Value(cus));
  props().set(host::ui::card::kArea, host::ui::card::kCreating);

  label(*this, "lblVarianta", "Varianta:", 12);
  auto& variant = field<ui::ComboBox>(*this, "cboVarianta", 12, 310);
  variant.InteractiveChange = [this] { variantChanged(); };
  label(*this, "lblZakaznik", "Zákazník (číslo):", 44);
  auto& customer = field<ui::TextBox>(*this, "txtZakaznik", 44, 80);
  customer.Value = Value(0);
  customer.InteractiveChange = [this] { customerChanged(); };
  auto& customerName = add<ui::Label>("lblZakaznikJmeno");
  place(customerName, 230, 47, 220, 17);
  customerName.Caption = "zákazník nezvolen";
  label(*this, "lblVozidlo", "Vozidlo (číslo):", 76);
  auto& vehicle = field<ui::TextBox>(*this, "txtVozidlo", 76, 80);
  vehicle.Value = Value(0);
  vehicle.InteractiveChange = [this] { vehicleChanged(); };
  auto& vehicleName = add<ui::Label>("lblVozidloPopis");
  place(vehicleName, 230, 79, 220, 17);
  vehicleName.Caption = "bez vozidla";
  label(*this, "lblPrijem", "Příjem (datum, čas):", 108);
  field<ui::TextBox>(*this, "txtDatPrij", 108, 90).Value = Value(db::Date());
  auto& time = add<ui::TextBox>("txtCasPrij");
  place(time, 236, 108, 70, 23);
  time.MaxLength = 8;
  icv_ = std::make_unique<InternalNumberField>(*this, 316, 108);
  label(*this, "lblText", "Text zakázky:", 140);
  auto& body = field<ui::EditBox>(*this, "edtText", 140, 310);
  body.Height = 70;

  auto& discountButton = add<ui::CommandButton>("cmdSleva");
  discountButton.Caption = "Sleva...";
  discountButton.ToolTipText = "Vybrat slevu, na kterou má zákazník nárok";
  place(discountButton, 140, 222, 90, 27);
  discountButton.Click = [this] { vybratSlevu(); };
  auto& chosen = add<ui::Label>("lblSleva");
  chosen.Caption = "bez slevy";
  place(chosen, 240, 227, 340, 17);
  // The applied-discount panels: the one of the source chosen on the card.
  auto& holder = add<host::card::cntSlevaFrame>(host::ui::card::kPanelHolder);
  place(holder, 12, 256, 576, 76);
  holder.BorderWidth = 1;
  holder.vytvor_panely();

  auto& create = add<ui::CommandButton>("cmdVytvorit");
  create.Caption = "Vytvořit";
  create.Default = true;
  place(create, Width - 232, 346, 105, 27);
  create.Click = [this] {
    if (vytvorit() == 1) hide();
  };
  auto& cancel = add<ui::CommandButton>("cmdStorno");
  cancel.Caption = "Zrušit";
  cancel.Cancel = true;
  place(cancel, Width - 117, 346, 105, 27);
  cancel.Click = [this] { release(); };

  Init = [this] {
    auto& h = host::host();
    host::TableReader reader(host::ownReadSession());
    auto& list = get<ui::ComboBox>("cboVarianta");
    for (const auto& v : reader.allRows(host::schema::kVzk)) {
      const std::string code = text(v->get("dzk_id")) + text(v->get("tzk_id"));
      if (code.size() == 2) list.addItem(code + " - " + text(v->get("vzk_nazev")), Value(code));
    }
    const db::DateTime now = h.goVC->ServerNow();
    get<ui::TextBox>("txtDatPrij").Value = Value(now.date());
    get<ui::TextBox>("txtCasPrij").Value = Value(timeText(now));
    // The card's own engine, as the host's card keeps one.
    try {
      job()->set("oZak_slevy", h.classes->create(discount::kEngineClass, discount::kEngineLibrary));
    } catch (...) {
    }
    return true;
  };
}

frmZakazka::~frmZakazka() = default;

db::BagPtr frmZakazka::job() const { return props().get(host::ui::card::kJobOrder).as<db::Bag>(); }

std::shared_ptr<discount::zak_slevy> frmZakazka::engine() const {
  return job()->getOr("oZak_slevy", Value()).as<discount::zak_slevy>();
}

std::int64_t frmZakazka::customer() const {
  const Value& v = get<ui::TextBox>("txtZakaznik").Value;
  return v.isNumeric() ? v.integer() : 0;
}

std::int64_t frmZakazka::vehicle() const {
  const Value& v = get<ui::TextBox>("txtVozidlo").Value;
  return v.isNumeric() ? v.integer() : 0;
}

void frmZakazka::variantChanged() {
  const std::string code = get<ui::ComboBox>("cboVarianta").Value.toString();
  auto cus = job();
  cus->set("dzk_id", code.substr(0, 1)).set("tzk_id", code.size() > 1 ? code.substr(1, 1) : " ");
  host::TableReader reader(host::ownReadSession());
  cus->set("oVzk", Value(reader.rowByKey(host::schema::kVzk, "DZTZ", Value(code))));
}

void frmZakazka::customerChanged() {
  auto cus = job();
  auto card = customer() > 0 ? host::host().goVC->customerCard(customer()) : nullptr;
  auto& name = get<ui::Label>("lblZakaznikJmeno");
  if (!card) {
    name.Caption = customer() > 0 ? "zákazník neexistuje" : "zákazník nezvolen";
    cus->set("oObjednatel", Value()).set("oKoncovy", Value()).set("z_drzitel", "").set("z_odberatel", "");
    return;
  }
  name.Caption = text(card->getOr("z_hledat", Value()));
  cus->set("oObjednatel", Value(card)).set("oKoncovy", Value(card));
  cus->set("z_drzitel", name.Caption).set("z_odberatel", name.Caption);
}

void frmZakazka::vehicleChanged() {
  auto record = vehicle() > 0 ? fw::vehicleRecord(vehicle()) : nullptr;
  auto& name = get<ui::Label>("lblVozidloPopis");
  const bool known = record && record->get("v_id").integer() != 0;
  if (vehicle() == 0) name.Caption = "bez vozidla";
  else if (!known) name.Caption = "vozidlo neexistuje";
  else name.Caption = text(record->get("v_spz")) + " " + text(record->get("v_model"));
  job()->set("oVozidla", known ? Value(record) : Value());
  icv_->vehicleChanged(known ? record : nullptr);
}

bool frmZakazka::vybratSlevu() {
  const std::string variant = get<ui::ComboBox>("cboVarianta").Value.toString();
  auto e = engine();
  if (variant.size() != 2 || customer() <= 0)
    return failed("Nejdříve zvolte variantu a zákazníka.", "", kTitle);
  if (!e) return failed("Karta nemá objekt slev.", "", kTitle);
  const int r = e->_zak_zjistit_slevu(Value(variant), Value(customer()), vehicle() > 0 ? Value(vehicle()) : Value());
  if (r <= 0) return failed("Nároky na slevu se nepodařilo zjistit.", e->cErrorMessage, kTitle);
  if (e->oSlevy_Narok->count() == 0) {
    fw::messageBox("Zákazník nemá nárok na žádnou slevu.", fw::kMbOk | fw::kMbIconInformation, kTitle);
    return false;
  }
  // The chooser with the card's engine and job-order object, as the card's
  // discount button opens it.
  auto form = std::make_shared<discount::dialogs::frmvybratslevu>();
  form->oZak_slevy = e;
  form->oCusZakazka = job();
  form->napln_objekty(e->oSlevy_Narok, e->oZakaznik, e->oVozidlo);
  form->Show();
  if (!form->exists()) return false;
  const std::int64_t source = form->iZdrojSlevy;
  form->release();
  job()->set("iSmlouvaZdroj", source);
  get<ui::Label>("lblSleva").Caption = "Zvolena sleva: " + describe(e->oSlevy_Narok->bySource(source));
  e->iZdrojSlevy = source;
  get<host::card::cntSlevaFrame>(host::ui::card::kPanelHolder).napln_objekty(Value(e));
  return true;
}

int frmZakazka::vytvorit() {
  auto& h = host::host();
  const std::string variant = get<ui::ComboBox>("cboVarianta").Value.toString();
  cErrorMessage.clear();
  if (variant.size() != 2 || customer() <= 0) {
    iResult = -2;
    failed("Zvolte variantu zakázky a zákazníka.", "", kTitle);
    return iResult;
  }
  std::shared_ptr<joborder::zak_tvorba> creation;
  try {
    creation = std::dynamic_pointer_cast<joborder::zak_tvorba>(
        h.classes->create(joborder::kCreationClass, joborder::kJobOrderLibrary));
  } catch (const std::exception& ex) {
    cErrorMessage = ex.what();
  }
  if (!creation) {
    iResult = -1;
    failed("Zakázku nelze vytvořit.", cErrorMessage, kTitle);
    return iResult;
  }
  const std::int64_t chosen = job()->get("iSmlouvaZdroj").integer();
  creation->lVybratSlevu = chosen == 0;  // a discount chosen on the card needs no chooser
  creation->lDotazNaOL = true;
  auto p = db::Bag::make();
  p->set("avar", variant).set("z_id", customer());
  if (vehicle() > 0) p->set("v_id", vehicle());
  p->set("adatpr", get<ui::TextBox>("txtDatPrij").Value).set("atimpr", get<ui::TextBox>("txtCasPrij").Value);
  const std::string body = get<ui::EditBox>("edtText").Value.toString();
  if (!db::trimBoth(body).empty()) p->set("text_zakazky", body);
  if (!icv_->value().empty()) p->set("icv", icv_->value());
  iResult = creation->vytvorit(Value(p));
  if (iResult != 1) {
    cErrorMessage = creation->cErrorMessage;
    failed("Zakázku se nepodařilo vytvořit.", cErrorMessage, kTitle);
    return iResult;
  }
  const std::string czak = p->get("czak").text();
  const int saved = creation->ulozit(Value(true));
  // A failure of the chooser after the commit leaves the job order stored.
  host::TableReader reader(host::ownReadSession());
  if (!reader.rowByKey(host::schema::kAozak, "CZAK", Value(czak))) {
    iResult = saved;
    cErrorMessage = creation->cErrorMessage;
    failed("Zakázku se nepodařilo uložit.", cErrorMessage, kTitle);
    return iResult;
  }
  cCzak = czak;
  iResult = 1;
  auto cus = job();
  cus->set("czak", czak).set("lSmlouva", creation->lSmlouva);
  if (saved != 1) failed("Zakázka " + czak + " byla uložena, slevu se nepodařilo uplatnit.", creation->cErrorMessage,
                         kTitle);
  if (!creation->lSmlouva && chosen > 0) {
    if (auto e = engine()) {
      e->iZdrojSlevy = chosen;
      if (e->_zak_uplatnit_slevu(Value(czak), Value(0)) == 1) cus->set("lSmlouva", true);
      else failed("Zakázka " + czak + " byla uložena, zvolenou slevu se nepodařilo uplatnit.", e->cErrorMessage, kTitle);
    }
  }
  fw::messageBox("Zakázka " + czak + " byla vytvořena.", fw::kMbOk | fw::kMbIconInformation, kTitle);
  return iResult;
}

std::string openNewJobCard(host::Host& h) {
  if (!h.ui) return {};
  frmZakazka card;
  card.show(*h.ui);
  return card.cCzak;
}

void registerJobCardClasses(host::ClassRegistry& registry) {
  registry.add(host::ui::card::kCardClass, host::ui::card::kCardLibrary,
               [] { return std::make_shared<frmZakazka>(); });
}

}  // namespace app
