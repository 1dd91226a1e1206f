// The contract entitlement (source 3) and the non-addressed contracts
// (source 10): finding the contract, and choosing among its material and
// labour rows by the vehicle's model, the job order's variant and the
// vehicle's age.
#include <array>
#include <optional>
#include <set>

#include "discount/rules/engine_state.h"
#include "discount/rules/rows.h"
#include "host/db/text.h"

namespace discount {

using db::Value;

namespace {

constexpr int kAnyKind = -1;

}  // namespace

// The model and variant keys of the four lookups, in their order: the
// variant counts before the model.
std::array<EngineState::KeyPair, 4> EngineState::keyPairs() const {
  std::string var = db::padRight(cVar, db::charCount(cVarVse));
  return {{{cKodMod, var}, {cKodModVse, var}, {cKodMod, cVarVse}, {cKodModVse, cVarVse}}};
}

bool EngineState::hasRows(const char* alias, std::int64_t s_id) {
  return ds().area(alias).seek(Value(s_id), "S_ID");
}

std::vector<std::int64_t> EngineState::categoriesOf(std::int64_t s_id) {
  std::set<std::int64_t> ids;
  for (const auto& row : rowsByKey(ds().area(alias::kTfSlevp), "S_ID", Value(s_id)))
    ids.insert(row->get("p_id").integer());
  return {ids.begin(), ids.end()};
}

// Rows of a contract's key (s_id, model[, category], variant) of one labour
// kind (or any), either those whose age range holds the age or those for any
// age (0 to 0).
std::vector<db::BagPtr> EngineState::rowsOf(const char* alias, const std::string& key, int kind, int months,
                                            bool anyAge) {
  const char* tag = std::string_view(alias) == alias::kTfSlevm ? "S_M_VAR" : "S_M_P_VAR";
  std::vector<db::BagPtr> out;
  for (auto& row : rowsByKey(ds().area(alias), tag, Value(key))) {
    if (kind != kAnyKind && row->get("s_prace").integer() != kind) continue;
    std::int64_t from = row->get("mes_od").integer(), to = row->get("mes_do").integer();
    bool fits = anyAge ? (from == 0 && to == 0) : (from <= months && months <= to);
    if (fits) out.push_back(std::move(row));
  }
  return out;
}

EngineState::Selection EngineState::vyber_bez_stari(std::int64_t s_id) {
  Selection s;
  const std::string id = keyOf(s_id);
  const auto pairs = keyPairs();
  if (hasRows(alias::kTfSlevm, s_id)) {
    auto& m = ds().area(alias::kTfSlevm);
    for (const auto& p : pairs) {
      if (!m.seek(Value(id + p.model + p.variant), "S_M_VAR")) continue;
      int code = static_cast<int>(m.get("s_mater").integer());
      double pct = m.get("sm_proc").number();
      s.material = true;
      s.stored = materialDiscount(code, pct);
      s.kind = materialDiscount(engineKind(code), pct);
      break;
    }
  }
  if (hasRows(alias::kTfSlevp, s_id)) {
    auto& l = ds().area(alias::kTfSlevp);
    for (std::int64_t category : categoriesOf(s_id)) {
      for (const auto& p : pairs) {
        if (!l.seek(Value(id + p.model + keyOf(category) + p.variant), "S_M_P_VAR")) continue;
        s.labour.push_back(radek_prace(l.scatter()));
        s.labourFound = true;
        break;
      }
    }
  }
  return s;
}

// The eight steps over the rows of the contract on which tf_smlouvy stands:
// each pair of model and variant, the rows of the age first, then those of
// any age; the first step that yields rows wins.
std::vector<db::BagPtr> EngineState::eightSteps(const char* table, std::optional<std::int64_t> category, int kind,
                                                int months, bool& found) {
  const std::string id = keyOf(ds().area(alias::kTfSmlouvy).get("s_id").integer());
  const std::string between = category ? keyOf(*category) : std::string();
  for (const auto& p : keyPairs())
    for (bool anyAge : {false, true}) {
      auto rows = rowsOf(table, id + p.model + between + p.variant, kind, months, anyAge);
      if (!rows.empty()) {
        found = true;
        return rows;
      }
    }
  found = false;
  return {};
}

std::vector<db::BagPtr> EngineState::prohledej_smlouvy_selekt_material(int tiMes, bool& tlSlevaMat) {
  return eightSteps(alias::kTfSlevm, std::nullopt, kAnyKind, tiMes, tlSlevaMat);
}

std::vector<db::BagPtr> EngineState::prohledej_smlouvy_selekt_pozice_1(int tiMes, std::int64_t tiP_id,
                                                                      bool& tlSlevaPoz) {
  return eightSteps(alias::kTfSlevp, tiP_id, 1, tiMes, tlSlevaPoz);  // special hourly rates
}

std::vector<db::BagPtr> EngineState::prohledej_smlouvy_selekt_pozice_2(int tiMes, std::int64_t tiP_id,
                                                                      bool& tlSlevaPoz) {
  return eightSteps(alias::kTfSlevp, tiP_id, 2, tiMes, tlSlevaPoz);  // percents
}

std::vector<db::BagPtr> EngineState::prohledej_smlouvy_selekt_pozice(int tiMes, std::int64_t tiP_id,
                                                                    bool& tlSlevaPoz) {
  // One category may carry a special rate and a percent: the rate comes first.
  bool rate = false, percent = false;
  auto rows = prohledej_smlouvy_selekt_pozice_1(tiMes, tiP_id, rate);
  auto more = prohledej_smlouvy_selekt_pozice_2(tiMes, tiP_id, percent);
  rows.insert(rows.end(), more.begin(), more.end());
  tlSlevaPoz = rate || percent;
  return rows;
}

EngineState::Selection EngineState::vyber_se_starim(std::int64_t s_id, int months) {
  Selection s;
  if (hasRows(alias::kTfSlevm, s_id)) {
    auto rows = prohledej_smlouvy_selekt_material(months, s.material);
    if (s.material) {
      int code = static_cast<int>(rows.front()->get("s_mater").integer());
      double pct = rows.front()->get("sm_proc").number();
      s.stored = materialDiscount(code, pct);
      s.kind = materialDiscount(engineKind(code), pct);
    }
  }
  if (hasRows(alias::kTfSlevp, s_id)) {
    for (std::int64_t category : categoriesOf(s_id)) {
      bool found = false;
      for (const auto& row : prohledej_smlouvy_selekt_pozice(months, category, found))
        s.labour.push_back(radek_prace(row));
      s.labourFound = s.labourFound || found;
    }
  }
  return s;
}

// Positions tf_smlouvy on the contract of the search or the preview; false
// when there is none to evaluate (no code, expired, or not defined).
bool EngineState::najdi_smlouvu() {
  auto& tf = ds().area(alias::kTfSmlouvy);
  if (iS_id != 0) {
    if (tf.seek(Value(iS_id), "S_ID")) return true;
  } else {
    if (db::trimRight(cS_kod).empty()) return false;
    if (dS_plat.isEmpty() || dS_plat < today()) return false;
    iResult |= found::kContractCode;
    if (tf.seek(Value(cS_kod), "S_KOD")) return true;
  }
  iResult |= found::kUndefinedContract;
  setMessage(text("KRS30674"));
  return false;
}

namespace {

// The selection becomes the engine's working contract state.
template <typename State, typename Sel>
void takeSelection(State& e, const Sel& s) {
  if (s.material) {
    e.oSlevMsyst = s.stored;
    e.oSlevM = s.kind;
    e.iResult |= found::kMaterial;
  }
  e.oSlevP = s.labour;
  if (s.labourFound) e.iResult |= found::kLabour;
}

}  // namespace

bool EngineState::prohledej_smlouvy() {
  return krok([&]() -> bool {
    if (!najdi_smlouvu()) return true;
    auto& tf = ds().area(alias::kTfSmlouvy);
    oSmlouva = zaznam_smlouvy(tf);
    takeSelection(*this, vyber_bez_stari(tf.get("s_id").integer()));
    return add_narok_smlouva(true);
  });
}

bool EngineState::prohledej_smlouvy_2() {
  return krok([&]() -> bool {
    int months = stari_vozu_mesice();
    if (!najdi_smlouvu()) return true;
    auto& tf = ds().area(alias::kTfSmlouvy);
    oSmlouva = zaznam_smlouvy(tf);
    takeSelection(*this, vyber_se_starim(tf.get("s_id").integer(), months));
    return add_narok_smlouva(true);
  });
}

bool EngineState::add_narok_smlouva(bool tlOK) {
  return krok([&] {
    auto n = add_narok_create_element();
    n->iZdrojSlevy = source::kContract;
    n->oSmlouva = oSmlouva ? oSmlouva->clone() : create_element_smlouva();
    n->oSlevM = materialDiscount(oSlevM->s_mater, oSlevM->sm_proc);
    n->oSlevMsyst = materialDiscount(oSlevMsyst->s_mater, oSlevMsyst->sm_proc);
    n->oSlevP = oSlevP;
    n->iResult = (iResult & (found::kLabour | found::kMaterial | found::kContractCode)) | (tlOK ? found::kDone : 0);
    if (lSmlouvaNaVozidlo) n->xSmlouvaNaVozidlo = true;
    oSlevy_Narok->add(n, keyOf(source::kContract));
  });
}

bool EngineState::add_narok_smlouva_neadresna(const NarokPtr& toSleva, const NarokPtr& toSmlouva, bool /*tlOK*/) {
  return krok([&] {
    if (!toSleva->oSmlouvy) toSleva->oSmlouvy = NarokCollection::make();
    toSleva->oSmlouvy->add(toSmlouva);
  });
}

bool EngineState::prohledej_neadresne_smlouvy() {
  return krok([&]() -> bool {
    auto& tf = ds().area(alias::kTfSmlouvy);
    int flags = tf.layout().indexOf("s_flags");
    if (flags < 0) return true;
    auto type = tf.layout()[static_cast<std::size_t>(flags)].type;
    if (type != db::FieldType::Integer && type != db::FieldType::Numeric) return true;

    // The flagged contracts, in stored order.
    std::vector<std::pair<std::int64_t, std::int64_t>> flagged;  // record, s_id
    tf.clearOrder();
    for (tf.goTop(); !tf.eof(); tf.skip())
      if (tf.get("s_flags").integer() & 1) flagged.emplace_back(tf.recno(), tf.get("s_id").integer());
    if (flagged.empty()) return true;

    const int months = stari_vozu_mesice();
    auto narok = add_narok_create_element();
    narok->iZdrojSlevy = source::kNonAddressed;
    narok->oSmlouvy = NarokCollection::make();
    int count = 0;
    for (const auto& [recno, s_id] : flagged) {
      tf.go(recno);
      if (tf.deleted() || tf.get("s_id").integer() != s_id) continue;  // no longer there
      std::int64_t contractFlags = tf.get("s_flags").integer();
      if (tf.get("s_pojist").integer() > 0 || lIgnorovat_neadresne_sml) continue;
      if ((contractFlags & 2) && lIgnorovat_neadresne_sml_nastavene_jako_neuplatnovat_automaticky) continue;

      auto entry = add_narok_create_element();
      entry->iZdrojSlevy = source::kNonAddressed;
      entry->oSmlouva = zaznam_smlouvy(tf);
      // A tariff without the age columns is chosen from without the age.
      Selection s = lSmlStariVozu ? vyber_se_starim(s_id, months) : vyber_bez_stari(s_id);
      if (s.material) {
        entry->oSlevMsyst = s.stored;
        entry->oSlevM = s.kind;
        entry->iResult |= found::kMaterial;
      }
      entry->oSlevP = s.labour;
      if (s.labourFound) entry->iResult |= found::kLabour;
      if (!(entry->iResult & (found::kLabour | found::kMaterial))) continue;

      narok->iResult = entry->iResult;
      narok->oSlevM = entry->oSlevM;
      narok->oSlevMsyst = entry->oSlevMsyst;
      narok->oSlevP = entry->oSlevP;
      narok->oSmlouva = entry->oSmlouva;
      ++count;
      if (!add_narok_smlouva_neadresna(narok, entry)) return false;
    }
    iPocet_neadres = count;
    if (count > 0) oSlevy_Narok->add(narok, keyOf(source::kNonAddressed));
    return true;
  });
}

}  // namespace discount
