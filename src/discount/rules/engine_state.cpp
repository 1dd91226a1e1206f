#include "discount/rules/engine_state.h"

#include "discount/rules/rows.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace discount {

using db::Value;

EngineState::EngineState(std::string className) : BusinessObject(std::move(className)) {}

EngineState::~EngineState() = default;

db::DataSession& EngineState::ds() const { return host::host().session(); }

db::Date EngineState::today() { return host::host().clock->now().date(); }

db::Date EngineState::serverToday() {
  auto& h = host::host();
  return h.goVC ? h.goVC->ServerNow().date() : today();
}

std::string EngineState::text(const char* id) { return host::framework::messageText(id); }

std::string EngineState::texts(const char* first, const char* second) { return text(first) + " - " + text(second); }

void EngineState::refuseKeeping(const std::string& message, std::source_location where) {
  setMessage(message);
  host::refuse({}, where);
}

int EngineState::stari_vozu_mesice() const {
  db::Date registered = dateMember(oVozidlo.get(), "v_dat_prod");
  if (registered.isEmpty()) return -1;
  db::Date now = serverToday();
  if (now < registered) return -1;
  return wholeMonths(registered, now);
}

bool EngineState::napln_ovzk(const std::string& tcVar) {
  return krok([&] {
    auto& vzk = ds().area(alias::kVzk);
    std::string key(db::charPrefix(tcVar, 2));
    if (!vzk.seek(Value(key), "DZTZ")) refuseKeeping(text("KRS30689"));
    oVzk = vzk.scatter();
  });
}

bool EngineState::napln_ovzk_jine_varianty(const std::string& tcVar) {
  const std::string var(db::charPrefix(tcVar, 2));
  return (oVzk && varianta_ovzk() == var) || napln_ovzk(var);
}

std::string EngineState::varianta_ovzk() const {
  return oVzk ? member(oVzk.get(), "dzk_id").toString() + member(oVzk.get(), "tzk_id").toString() : std::string();
}

std::string EngineState::zakazka_dotazu(const Value& tcCzak) {
  if (!tcCzak.isText() || db::charCount(tcCzak.text()) != 8) refuseWith(texts("KRS30652", "KRS30676"));
  const std::string czak = tcCzak.text();
  auto header = najdi_zakazku(czak);
  if (!header) refuseWith(text("KRS30651"));
  if (!oZakazka || db::comparePadded(member(oZakazka.get(), "czak").toString(), czak) != 0) oZakazka = header;
  return czak;
}

db::BagPtr EngineState::najdi_zakazku(std::string_view tcCzak) { return headerOf(ds(), alias::kAozak, tcCzak); }

db::BagPtr EngineState::zaznam_smlouvy(const db::WorkArea& tf_smlouvy) const {
  auto record = tf_smlouvy.scatter();
  record->set("m_kodmod", textMember(oVozidlo.get(), "v_kodmod").value_or(std::string()));
  return record;
}

LabourPtr EngineState::radek_prace(const db::BagPtr& row) const {
  auto r = labourRow(row->get("p_id").integer(), static_cast<int>(row->get("s_prace").integer()),
                     row->get("sp_sazba").money(), row->get("sp_proc").number());
  if (r->p_id == kAllCategories) {
    r->p_popis = "..." + text("KRS30615");
  } else {
    auto& prace = ds().area(alias::kTfPrace);
    if (prace.seek(Value(r->p_id), "P_ID")) r->p_popis = db::trimRight(prace.get("p_popis").text());
  }
  return r;
}

}  // namespace discount
