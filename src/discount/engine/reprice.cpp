// Repricing of the items already on a job order: the dispatcher, its
// question, the hand-over to a brand plug-in and the labour positions.
#include <span>

#include "discount/engine/zak_slevy.h"
#include "discount/rules/rate_source.h"
#include "discount/rules/rows.h"
#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/framework/wait.h"
#include "host/schema/joborders.h"
#include "host/session/errors.h"
#include "host/session/host.h"

namespace discount {

using db::Value;
using Hook = BrandDiscountPlugin::Hook;

namespace {

// Categories above it take no special hourly rate; 97 is never repriced.
constexpr std::int64_t kLastTimedCategory = 89;
constexpr std::int64_t kNeverRepriced = 97;
// Flags of a position: bit 1 no discount, bit 4 no change of its price.
constexpr std::int64_t kPositionUntouchable = 2 | 16;

// The suffix of a share's columns: "c" for the own share "C", else the slot digit.
std::string shareSuffix(const std::string& share) { return share == "C" || share == "c" ? "c" : share; }

// The pointers tell handOver which plug-in method to call, which engine member takes the parameter
// bag and which modified flag to raise, so labour and part tables share one hand-over.
const zak_slevy::Handover kPositionHandover{Hook::PrepocitatAopozice, &BrandDiscountPlugin::_prepocitat_aopozice,
                                            &EngineState::oPar_prepocitat_aopozice, &EngineState::lModifiedAopozice};

}  // namespace

// Wraps the current oSleva_Puvodni and the action in a list of one, so a single call and a batch
// take the same path.
bool zak_slevy::upravit_slevu_na_operacich(int tiAkce) {
  return upravit_slevu_na_operacich(std::vector<RepricingCall>{{oSleva_Puvodni, tiAkce}});
}

// Runs the passes for a batch of calls in one walk per table: a row goes through the steps of all
// calls before the walk moves on. Returns true also when there is nothing to do or the user
// declines; false means that the question or an item failed.
bool zak_slevy::upravit_slevu_na_operacich(std::vector<RepricingCall> calls) {
  if ((rp_.flags & entry::kReprice) == 0 || calls.empty()) return true;
  // The question is put once for the whole batch, and its wording follows the first call's action.
  rp_.akce = calls.front().akce;
  bool reprice = false;
  if (!upravit_slevu_na_operacich_dotaz(reprice)) return false;
  if (!reprice) return true;
  // Without a brand source there is no plug-in, and the passes then calculate every row
  // themselves.
  rp_.plugin = source::isBrand(iZdrojSlevy) ? createPluginOfSource(iZdrojSlevy) : nullptr;
  // The fields found by position serve this walk, whose tables stay open.
  rp_.fieldIndexes.clear();
  // Emptied along with the indexes above, because both are recognised by the address of a layout.
  rp_.positionFields = {};
  // Taken before the list is moved away. enterCall overwrites oSleva_Puvodni during the passes,
  // and the line after them sets it to the last call's discount even if no row was walked.
  const NarokPtr last = calls.back().puvodni;
  rp_.calls = std::move(calls);
  // Each pass only when it has rows; an item that cannot be repriced ends
  // the operation, which then stores nothing.
  bool ok = (!(rp_.positions || rp_.parentPositions) || upravit_slevu_na_operacich_aopozice()) &&
            (!(rp_.parts || rp_.parentParts) || upravit_slevu_na_operacich_skarty()) &&
            (!rp_.reservations || upravit_slevu_na_operacich_skrezer()) &&
            (!rp_.orders || upravit_slevu_na_operacich_skobjed()) &&
            (!rp_.claims || upravit_slevu_na_operacich_skkobjed());
  rp_.calls.clear();
  oSleva_Puvodni = last;
  rp_.plugin.reset();
  rp_.toPlugin = false;
  return ok;
}

// Puts the engine into the state of one call before its steps run. A plug-in is given the engine
// itself, so it finds the replaced discount that belongs to this call.
void zak_slevy::enterCall(const RepricingCall& call) {
  oSleva_Puvodni = call.puvodni;
  rp_.akce = call.akce;
}

// The return value reports whether the step ran; the decision comes back in tlUpravit, which stays
// false on each early exit except the one that needs no question.
bool zak_slevy::upravit_slevu_na_operacich_dotaz(bool& tlUpravit) {
  tlUpravit = false;
  return krok([&] {
    // Stored rows only: a query does not see what waits in a buffer. The
    // engine writes nothing but buffers while an entry runs, so one answer
    // serves every dispatcher call of the entry.
    const std::string parent = db::trimRight(member(oZakazka.get(), "czakr").toString());
    const std::string slot = db::trimBoth(member(oZakazka.get(), "atypr").toString());
    // The parent's rows count only with a parent number and a slot of one digit from 1 to 6; a
    // slot such as "12" or "A" leaves the order with its own rows alone.
    const bool derived = !parent.empty() && slot.size() == 1 && slot[0] >= '1' && slot[0] <= '6';
    // Stands outside the cached part, so the share for the parent's walk is set again on later
    // calls of the entry as well.
    if (derived) cZnakKulan = slot;
    if (!rp_.counted) {
      // The parent number is kept untrimmed, as it serves as a query parameter and as the seek key
      // of the walks; the trimmed copy above only decides whether there is one.
      rp_.parent = derived ? member(oZakazka.get(), "czakr").toString() : std::string();
      // Whether each table has stored rows of the job order (of the parent
      // in the slot's share), as one value of one statement kept prepared by
      // the session, with the job orders as its parameters: bit n for the
      // n-th question.
      auto any = [](const char* table, const db::Sql& czak, const std::string& share = {}) {
        // A given share narrows the question to rows with a positive share column: slot "3" adds
        // the condition kulc3 > 0.
        const db::Sql rows = db::Sql("EXISTS (SELECT 1 FROM ") + db::Sql::identifier(table) + db::Sql(" WHERE czak = ") + czak;
        return (share.empty() ? rows : rows + db::Sql(" AND ") + db::Sql::identifier("kulc" + share) + db::Sql(" > 0")) +
               db::Sql(")");
      };
      // EXISTS yields 0 or 1, so the weights 1, 2, 4, 8 and 16 pack the answers into one number.
      // Stored positions and reservations alone give 1 + 4 = 5. The weights must match the masks
      // tested below.
      auto own = [&] {
        return db::Sql("SELECT ") + any(alias::kAopozice, "?1") + db::Sql(" + 2 * ") + any(alias::kSkarty, "?1") +
               db::Sql(" + 4 * ") + any(alias::kSkrezer, "?1") + db::Sql(" + 8 * ") + any(alias::kSkobjed, "?1") +
               db::Sql(" + 16 * ") + any(alias::kSkkobjed, "?1");
      };
      // The text for an order without a parent does not vary, so it is built once; with a parent
      // it depends on the slot and is put together anew.
      static const db::Sql kOwn = own();
      const Value bits = derived ? ds().queryValue(own() + db::Sql(" + 32 * ") + any(alias::kAopozice, "?2", slot) +
                                                        db::Sql(" + 64 * ") + any(alias::kSkarty, "?2", slot),
                                                    {Value(rp_.czak), Value(rp_.parent)})
                                 : ds().queryValue(kOwn, {Value(rp_.czak)});
      // A result that is not a number counts as no rows at all, so nothing is repriced.
      const std::int64_t has = bits.isNumeric() ? bits.integer() : 0;
      rp_.positions = (has & 1) != 0;
      rp_.parts = (has & 2) != 0;
      rp_.reservations = (has & 4) != 0;
      rp_.orders = (has & 8) != 0;
      rp_.claims = (has & 16) != 0;
      rp_.parentPositions = (has & 32) != 0;
      rp_.parentParts = (has & 64) != 0;
      rp_.counted = true;
    }
    // With no stored rows the user is not asked, and the dispatcher returns success without
    // repricing.
    if (!(rp_.positions || rp_.parts || rp_.reservations || rp_.orders || rp_.claims || rp_.parentPositions ||
          rp_.parentParts))
      return;
    if ((rp_.flags & entry::kAsk) == 0) {
      tlUpravit = true;
      return;
    }
    // When the user would have to be asked, a discount with neither a material kind nor labour
    // rows ends here with the answer no.
    const narok_slevy* applied = oSleva_Uplatnena.get();
    if (!applied || ((!applied->oSlevM || applied->oSlevM->s_mater == 0) && applied->oSlevP.empty())) return;
    namespace fw = host::framework;
    const int answer = fw::messageBox(text(rp_.akce == 0 ? "KRS30685" : "KRS30684") + "   ",
                                      fw::kMbYesNo | fw::kMbIconQuestion, text("KRS16"));
    // Any answer other than Yes declines the repricing, which is not an error.
    tlUpravit = answer == fw::kMbAnsYes;
  });
}

// Passes one row to the plug-in. The arguments travel in a bag stored in the engine member named
// by the hand-over, and share is null for tables without share columns, which leaves tcZnakKulan
// out of the bag. Only a result of 1 is success; otherwise the plug-in's message becomes the
// engine's.
bool zak_slevy::handOver(const Handover& h, db::WorkArea& wa, const char* discountName, const Value& discount,
                         const std::string* share, int tiAkce) {
  auto bag = db::Bag::make();
  bag->set(discountName, discount);
  if (share) bag->set("tcZnakKulan", *share);
  bag->set("tiAkce", tiAkce);
  this->*(h.parameters) = bag;
  // The flag is raised and the area noted before the call, so both hold even if the plug-in fails
  // halfway.
  this->*(h.modified) = true;
  written_.note(wa);
  if (((*rp_.plugin).*(h.call))(*this) == 1) return true;
  cErrorMessage = rp_.plugin->cErrorMessage;
  return false;
}

// Must run while the failed row is still current, since the text is built from its fields. The
// reason is copied first because the same member receives the finished message, in which it
// follows the item after a colon.
void zak_slevy::itemFailed(const db::WorkArea& wa, const char* idField) {
  const std::string reason = cErrorMessage;
  std::string item = "Nepodařilo se přecenit položku " + wa.alias() + " " + idField + " " + wa.get(idField).toString();
  if (wa.hasField("bpol")) item += " (" + db::trimRight(wa.get("bpol").toString()) + ")";
  else if (wa.hasField("sjkpov")) item += " (" + db::trimRight(wa.get("sjkpov").toString()) + ")";
  cErrorMessage = reason.empty() ? item : item + ": " + reason;
  iResult = -2;
}

// Walks the order's own positions in share "C", then the parent's positions in the slot's share.
// The first failure ends the pass.
bool zak_slevy::upravit_slevu_na_operacich_aopozice() {
  return krok([&]() -> bool {
    auto& wa = ds().area(alias::kAopozice);
    const Walked walked(rp_, alias::kAopozice, wa);
    // A plug-in that lacks this hook leaves the calculation to the engine's own code.
    rp_.toPlugin = rp_.plugin && rp_.plugin->has(Hook::PrepocitatAopozice);
    // An empty list for a missing discount. The references below bind to it, so it has to live as
    // long as the pass.
    const LabourRows none;
    const LabourRows& now = oSleva_Uplatnena ? oSleva_Uplatnena->oSlevP : none;
    // One position, in each call: the replaced discount's rows off, then the applied ones.
    auto position = [&](const std::string& share) -> bool {
      const std::int64_t category = wa.get("bkods").integer();
      struct Step {
        const LabourRows* rows;
        int kind;
        int action;
      };
      for (const auto& call : rp_.calls) {
        enterCall(call);
        // The old rows matter only when the discount is being changed and the call names the one
        // it replaces.
        const LabourRows& old = lZmenaSlevy && call.puvodni ? call.puvodni->oSlevP : none;
        // The order counts: removal with action 0 first restores the standard rate and a zero
        // percent, then the applied rows set their values on top. Swapped round, the removal would
        // wipe out the new discount. Kind 1 concerns the rate, kind 2 the percent. Without a
        // change the first two steps are cut off.
        const Step all[] = {{&old, 1, 0}, {&old, 2, 0}, {&now, 1, call.akce}, {&now, 2, call.akce}};
        for (const auto& s : std::span(all).subspan(lZmenaSlevy ? 0 : 2)) {
          LabourPtr row;
          if (!objekt_slevy_na_konkretni_pozici(category, *s.rows, row, s.kind)) {
            cErrorMessage = text("KRS30686");
            iResult = -2;
            return false;
          }
          if (!prepocitat_aopozice(row, share, s.action)) {
            itemFailed(wa, "id");
            return false;
          }
        }
      }
      return true;
    };
    // Visits the rows of one job order through the CZAK order, ending where the key no longer
    // matches. testFlags is off for the parent's rows, so their flags do not keep them from being
    // repriced.
    auto walk = [&](const std::string& czak, const std::string& share, bool testFlags) -> bool {
      const Value key{czak};
      wa.setOrder("CZAK");
      for (bool at = wa.seek(key); at && !wa.eof() && wa.keyMatches(key); wa.skip()) {
        if (wa.get("bkods").integer() == kNeverRepriced || host::schema::isHiddenPosition(wa.get("bpol"))) continue;
        // The mask is 18, so a position with either bit is skipped: flags of 16 or 3 skip it,
        // flags of 5 do not.
        if (testFlags && (wa.get("flags").integer() & kPositionUntouchable) != 0) continue;
        // The position's steps write it once at their end (also when one fails).
        if (!rp_.toPlugin) rp_.heldRow.start(wa);
        const bool done = position(share);
        rp_.heldRow.finish();
        if (!done) return false;
      }
      return true;
    };
    return (!rp_.positions || walk(rp_.czak, "C", true)) &&
           (!rp_.parentPositions || walk(rp_.parent, cZnakKulan, false));
  });
}

// Steps called from a pass work on the area being walked and so on its current row; outside it, or
// for another table, the area comes from the data session.
db::WorkArea& zak_slevy::itemArea(const char* alias) {
  return rp_.walked && rp_.walkedAlias == alias ? *rp_.walked : ds().area(alias);
}

// Looks a column up by name once per layout and answers from the map afterwards. The key holds the
// layout's address, which is why the dispatcher empties the map before a walk.
std::size_t zak_slevy::fieldIndex(const db::WorkArea& wa, const std::string& name) {
  auto key = std::make_pair(&wa.layout(), name);
  auto known = rp_.fieldIndexes.find(key);
  if (known == rp_.fieldIndexes.end())
    known = rp_.fieldIndexes.emplace(std::move(key), static_cast<std::size_t>(wa.layout().require(name))).first;
  return known->second;
}

// Keeps the column positions for the last layout and share, and finds them anew when either
// differs. Share "C" gives bhodc, bslevc, bscnc and bkcnc, slot "2" gives bhod2, bslev2 and so on;
// category and hours have no suffix.
const zak_slevy::PositionFields& zak_slevy::positionFields(const db::WorkArea& wa, const std::string& share) {
  auto& f = rp_.positionFields;
  if (f.layout == &wa.layout() && f.share == share) return f;
  const auto& layout = wa.layout();
  const std::string s = shareSuffix(share);
  auto at = [&](const std::string& name) { return static_cast<std::size_t>(layout.require(name)); };
  f.rate = at("bhod" + s);
  f.percent = at("bslev" + s);
  f.category = at("bkods");
  f.hours = at("bskut");
  f.price = at("bscn" + s);
  f.net = at("bkcn" + s);
  f.layout = &layout;
  f.share = share;
  return f;
}

// One step on one position: takes over or restores the rate or the percent, then derives price and
// net from both. A null toSlevP is allowed.
bool zak_slevy::prepocitat_aopozice(const LabourPtr& toSlevP, const std::string& tcZnakKulan, int tiAkce) {
  return krok([&]() -> bool {
    auto& wa = itemArea(alias::kAopozice);
    if (rp_.toPlugin) return handOver(kPositionHandover, wa, "toSlevP", Value(toSlevP), &tcZnakKulan, tiAkce);
    lModifiedAopozice = true;
    const PositionFields& f = positionFields(wa, tcZnakKulan);
    auto& row = rp_.heldRow;
    // Rate and percent are read through the held row, because an earlier step on this position may
    // have changed them and the row is written only after its last step.
    db::Money rate = row.get(wa, f.rate).money();
    double percent = row.get(wa, f.percent).number();
    const std::int64_t category = wa.get(f.category).integer();
    switch (toSlevP ? toSlevP->s_prace : 0) {
      case 1:
        // Leaves before the write, so for a category above 89 this step recalculates nothing.
        if (category > kLastTimedCategory) return true;
        if (tiAkce == 1) {
          rate = toSlevP->sp_sazba;
        } else if (!urci_sazbu(std::string(db::charPrefix(rp_.czak, 2)), cKodMod, category, rate)) {
          return false;
        }
        break;
      case 2:
        percent = tiAkce == 1 ? toSlevP->sp_proc : 0;
        break;
      // With no matching row, rate and percent stay as they are, but price and net are still
      // recalculated from them.
      default:
        break;
    }
    // A rate of 800, 1.5 hours and 10 percent give a price of 1200 and a net of 1080. The net
    // starts from the price already converted to Money.
    const db::Money price = db::Money::fromDouble(rate.toDouble() * wa.get(f.hours).number());
    const db::Money net = db::Money::fromDouble(price.toDouble() * (1 - percent / 100));
    row.write(wa, written_, {{f.rate, Value(rate)}, {f.percent, Value(percent)}, {f.price, Value(price)},
                             {f.net, Value(net)}});
    return true;
  });
}

// Captures the surroundings a resolver was created in, so that urci_sazbu can compare them with
// the present ones and drop a resolver that belongs to others.
zak_slevy::ResolverOrigin zak_slevy::ResolverOrigin::now() {
  auto& h = host::host();
  return {&h, h.engine.get(), h.classes.get(), h.classes ? h.classes->generation() : 0,
          h.engine ? h.dataSessionId() : 0};
}

// Does nothing unless a run was started, so a repeated call is harmless. The resolver survives the
// run but is marked as kept, which makes urci_sazbu replace it when next called without
// rp_.oneState.
void zak_slevy::endResolverRun() {
  if (!rp_.runStarted) return;
  rp_.runStarted = false;
  if (auto resolver = std::dynamic_pointer_cast<StandardRateSource>(oSazby)) resolver->endRun();
  resolverKept_ = oSazby != nullptr;
}

// Finds the standard hourly rate for a variant, a model code and a category. Answers are
// remembered in rp_.rates; a failed lookup is not, so the same question goes to the resolver
// again.
bool zak_slevy::urci_sazbu(const std::string& tcVar, const std::string& tcKodMod, std::int64_t tiP_id,
                           db::Money& tySazba) {
  return krok([&]() -> bool {
    const ResolverOrigin here = ResolverOrigin::now();
    if (oSazby && (!(resolverOrigin_ == here) || (resolverKept_ && !rp_.oneState))) oSazby.reset();
    if (!oSazby) {
      oSazby = host::host().classes->create(kRatesClass, kRatesLibrary);
      resolverOrigin_ = here;
    }
    resolverKept_ = false;
    auto resolver = std::dynamic_pointer_cast<StandardRateSource>(oSazby);
    // The code below uses resolver without a further test, so it relies on this call not
    // returning.
    if (!resolver) host::framework::notAnObject(kRatesClass);
    // One run spans the lookups made under rp_.oneState and is closed by endResolverRun.
    if (rp_.oneState && !rp_.runStarted) {
      resolver->startRun();
      rp_.runStarted = true;
    }
    // A blank model code is replaced before the cache is searched, so all blank codes share one
    // entry whatever their padding.
    const std::string model = db::trimRight(tcKodMod).empty() ? std::string("…") : tcKodMod;
    auto known = rp_.rates.find({tcVar, model, tiP_id});
    if (known != rp_.rates.end()) {
      tySazba = known->second;
      return true;
    }
    if (resolver->_urci_sazbu(Value(tcVar), Value(model), Value(tiP_id)) != 1) {
      // The resolver's own message tells why.
      setMessage(resolver->chyba());
      return false;
    }
    auto rates = resolver->sazba();
    // A successful answer without a rates record gives a zero rate, and that zero is remembered
    // too.
    tySazba = rates ? rates->get("bhodc").money() : db::Money();
    rp_.rates.emplace(std::make_tuple(tcVar, model, tiP_id), tySazba);
    return true;
  });
}

}  // namespace discount
