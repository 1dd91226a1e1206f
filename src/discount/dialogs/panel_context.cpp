#include "discount/dialogs/panel_context.h"

#include "discount/dialogs/chooser.h"
#include "discount/dialogs/page.h"
#include "host/db/text.h"
#include "host/framework/wait.h"
#include "host/session/host.h"
#include "host/ui/job_order_card.h"

namespace discount::dialogs::panel {

namespace fw = host::framework;
using db::Value;

std::string Card::czak() const { return zak ? zak->getOr("czak", Value("")).toString() : std::string(); }

std::string Card::variant() const {
  if (!zak) return {};
  auto one = [&](const char* name) {
    std::string s = zak->getOr(name, Value(" ")).toString();
    return s.empty() ? std::string(" ") : s.substr(0, 1);
  };
  return one("dzk_id") + one("tzk_id");
}

Value Card::member(const char* name) const { return zak ? zak->getOr(name, Value()) : Value(); }

Card activeCard() {
  Card c;
  auto* h = host::currentHost();
  c.form = h && h->ui ? h->ui->activeForm() : nullptr;
  c.zak = host::ui::cusZakazka(c.form);
  if (!c.zak) return c;
  c.engine = std::dynamic_pointer_cast<zak_slevy>(host::ui::jobOrderMember(c.form, "oZak_slevy"));
  c.creating = host::ui::creatingJobOrder(c.form);
  c.holder = dynamic_cast<host::card::cntSlevaFrame*>(host::ui::panelHolder(c.form));
  return c;
}

bool search(Card& c, bool byNumber) {
  auto& e = *c.engine;
  e.lSlevaTechnik = true;
  e._zak_zjistit_slevu(Value(byNumber ? c.czak() : c.variant()), c.member("oObjednatel"), c.member("oVozidla"));
  e.lSlevaTechnik = false;
  if (e.cErrorMessage.empty()) return true;
  if (auto* h = host::currentHost(); h && h->ui) h->ui->notice(e.cErrorMessage);
  return false;
}

bool choose(Card& c, bool withCard) {
  auto& e = *c.engine;
  auto chooser = std::make_shared<frmvybratslevu>();
  if (withCard) {
    chooser->oZak_slevy = c.engine;
    chooser->oCusZakazka = c.zak;
  }
  chooser->napln_objekty(e.oSlevy_Narok, e.oZakaznik, e.oVozidlo);
  chooser->Show();
  if (!chooser->exists()) return false;
  e.iZdrojSlevy = chooser->iZdrojSlevy;
  chooser->release();
  return true;
}

void showStored(Card& c) {
  if (!c.holder || !c.engine) return;
  auto& e = *c.engine;
  e._zak_zjistit_slevu(Value(c.czak()), c.member("oObjednatel"), c.member("oVozidla"));
  e.iZdrojSlevy = e.oSleva_Uplatnena ? e.oSleva_Uplatnena->iZdrojSlevy : source::kNone;
  if (c.zak) {
    c.zak->set("lSmlouva", e.iZdrojSlevy != source::kNone);
    if (e.iZdrojSlevy == source::kNone) c.zak->set("zak_typslevy", 0);
  }
  c.holder->napln_objekty(Value(c.engine));
}

void applyAndShow(Card& c) {
  auto& e = *c.engine;
  if (e._zak_uplatnit_slevu(Value(c.czak()), Value(6)) != 1) {
    stop(e.cErrorMessage.empty() ? text("KRS30627") : e.cErrorMessage, text("KRS30628"));
  }
  showStored(c);
}

int ask(const std::string& t, const std::string& title) {
  return fw::messageBox(t, fw::kMbYesNo | fw::kMbIconQuestion, title);
}

void stop(const std::string& t, const std::string& title) { fw::messageBox(t, fw::kMbOk | fw::kMbIconStop, title); }

}  // namespace discount::dialogs::panel
