// The life of the one discount applied to a job order: apply, cancel and
// change, each storing at once with the items it repriced, and the commit
// and the discard of what the engine wrote.
#include <atomic>

#include "discount/engine/zak_slevy.h"
#include "discount/rules/rows.h"
#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/ui/job_order_card.h"

namespace discount {

using db::Value;

namespace {

constexpr const char* kNotEightCharacters = "KRS30676";
// The record of a job order without a stored row.
constexpr std::int64_t kNoStoredRow = -999999;
// Bit 1 of s_flags: the discount follows the orderer of the repair.
constexpr std::int64_t kFollowsOrderer = 2;

constexpr const char* kNoCardEngine =
    "Slevu zakázky lze zrušit jen z karty zakázky, která má objekt slev; sleva nebyla zrušena";

// A value that is missing or not numeric counts as 0, so no flag bit is set.
int flagsOf(const Value& tiFlags) { return tiFlags.isNumeric() ? static_cast<int>(tiFlags.integer()) : 0; }

host::ui::Form* activeForm() {
  auto* h = host::currentHost();
  return h && h->ui ? h->ui->activeForm() : nullptr;
}

// A material object or a labour row as a row of its table, by name.
db::BagPtr rowOf(const MaterialDiscount& m) {
  auto b = db::Bag::make();
  b->set("s_mater", m.s_mater).set("sm_proc", m.sm_proc).set("sm_zdroj", m.sm_zdroj).set("sm_cena", m.sm_cena);
  // An unset ts_id is left out of the row instead of being written as 0. The apply and the change
  // both set it before they build the row.
  if (m.ts_id) b->set("ts_id", *m.ts_id);
  return b;
}

db::BagPtr rowOf(const LabourDiscount& l) {
  auto b = db::Bag::make();
  b->set("p_id", l.p_id).set("s_prace", l.s_prace).set("sp_sazba", l.sp_sazba).set("sp_proc", l.sp_proc);
  b->set("p_popis", l.p_popis);
  if (l.ts_id) b->set("ts_id", *l.ts_id);
  return b;
}

}  // namespace

// ---- shared pieces ----------------------------------------------------------

void zak_slevy::resetEntry() {
  // Flags left from an earlier call would pull that call's tables into this commit, and an old
  // headerAlias_ could name a work area that has since been closed.
  lModifiedAopozice = lModifiedSkarty = lModifiedSkrezer = lModifiedSkobjed = lModifiedSkkobjed = lModifiedAozak =
      false;
  iResult = 0;
  cErrorMessage.clear();
  headerAlias_.clear();
}

// Frame shared by apply, cancel and change. The body writes into the buffers, zak_ulozit_slevu
// then commits or discards, and `after` runs once the commit has succeeded. With `open` false the
// body is skipped but the discard still runs, so the caller gets -2 and the general refusal text:
// applying source 6 ends with KRS30672.
template <typename Body, typename After>
int zak_slevy::storeEntry(bool open, Body&& body, After&& after) {
  auto& session = ds();
  const bool hidden = session.deletedHidden();
  // The searches and delete loops of the bodies count on deleted rows being out of sight. The
  // caller's setting is put back at the end, whatever the outcome.
  session.setDeletedHidden(true);
  written_.startCall();
  // Must be read before open_data. A table set that was already open belongs to an outer call and
  // is neither opened nor released here.
  const bool ownData = !oData;
  bool ok = open && (!ownData || open_data(true)) && body();
  // Called after a failed body too, because that is what discards the rows already written.
  const bool stored = zak_ulozit_slevu(ok);
  ok = ok && stored;
  // The discount is stored by now, so the outcome of the hook does not change iResult.
  if (ok) after();
  iResult = ok ? 1 : -2;
  // The resolver's tables were opened inside the engine's set: they go first.
  oSazby.reset();
  if (ownData) releaseData();
  session.setDeletedHidden(hidden);
  return iResult;
}

// Reads the first row of the settings table. A value of z_ukonzak above 0 closes ended job orders
// to discounts; without a settings row they stay open.
bool zak_slevy::endedLocked() const {
  auto& settings = ds().area(alias::kZakazky);
  settings.goTop();
  return !settings.eof() && settings.get("z_ukonzak").number() > 0;
}

// Must run inside krok, as it does in the three checks that call it: the lines after a refusal use
// the header without testing it again, so refuseWith has to leave the step. An invoiced job order
// (adatfa) is refused in every case, an ended one (adatuk) depending on endedLocked.
void zak_slevy::checkJobOrder(const Value& tcCzak) {
  if (!tcCzak.isText() || db::charCount(tcCzak.text()) != 8) refuseWith(texts("KRS30652", kNotEightCharacters));
  auto header = najdi_zakazku(tcCzak.text());
  if (!header) refuseWith(text("KRS30651"));
  // The repricing reads the parent, the customers and the order type from it.
  oZakazka = header;
  if (!dateMember(header.get(), "adatfa").isEmpty()) refuseWith(text("KRS30677"));
  if (!dateMember(header.get(), "adatuk").isEmpty() && endedLocked()) refuseWith(text("KRS30678"));
}

bool zak_slevy::storedHeader(const std::string& tcCzak) { return najdi_uplatnenou_smlouvu(tcCzak) != nullptr; }

// Leaves the pointer on the new row, from which zapis_slevy and zmena_slevy read the ts_id
// straight afterwards. The row is noted so that the commit and the discard can find it.
void zak_slevy::insertRow(const char* alias, const db::Bag& row) {
  auto& wa = ds().area(alias);
  wa.append(row);
  written_.noteAppended(wa);
}

// Finds the header row without disturbing a row the caller is editing. If the area already stands
// on the job order it is used as it is, pending or not. Otherwise a seek is made, unless row
// buffering holds a pending row of another job order. Null means that no such row was found.
db::WorkArea* zak_slevy::headerArea(const std::string& tcCzak) {
  auto& aozak = ds().area(alias::kAozak);
  const Value key{tcCzak};
  if (!aozak.eof() && !aozak.deleted() && db::comparePadded(aozak.get("czak").text(), tcCzak) == 0) return &aozak;
  const bool rowHeld = (aozak.buffering() == db::buffering::kRowPessimistic ||
                        aozak.buffering() == db::buffering::kRowOptimistic) &&
                       aozak.hasPending();
  if (!rowHeld) return aozak.seek(key, "CZAK") ? &aozak : nullptr;
  // Moving off the caller's pending row would store it: a work area of the
  // engine's own, which the release of its table set closes.
  static std::atomic<int> counter{0};
  // The counter is shared by all engines of the process, so two of them in one data session get
  // different aliases, such as _aozak_zw1 and _aozak_zw2.
  const std::string own = "_aozak_zw" + std::to_string(++counter);
  auto& wa = ds().use(aozak.tableName(), own, {.select = false});
  wa.setBuffering(db::buffering::kRowPessimistic);
  return wa.seek(key, "CZAK") ? &wa : nullptr;
}

bool zak_slevy::vynuluj_vlastni_slevu(const std::string& tcCzak) {
  return krok([&] {
    auto* wa = headerArea(tcCzak);
    if (!wa) refuseWith(text("KRS30651"));
    // Any own discount, also a negative one, gives way to the applied one.
    const bool any = wa->get("aslevj").number() != 0 || wa->get("asleva").number() != 0 ||
                     wa->get("aslevm").number() != 0;
    // With nothing to zero, lModifiedAozak stays false and the job-order table is left out of the
    // commit.
    if (!any) return;
    written_.note(*wa);
    wa->replace({{"aslevj", Value(0)}, {"asleva", Value(0.0)}, {"aslevm", Value(0.0)}});
    lModifiedAozak = true;
    // The row may lie in the engine's own work area, so the commit has to look for it under this
    // alias.
    headerAlias_ = wa->alias();
    // The header held in memory is kept in step with the row, because an apply or a change
    // reprices the items after this step and reads the header from there.
    if (oZakazka && db::comparePadded(member(oZakazka.get(), "czak").toString(), tcCzak) == 0)
      oZakazka->set("aslevj", Value(0)).set("asleva", Value(0.0)).set("aslevm", Value(0.0));
  });
}

// ---- commit and discard -----------------------------------------------------

std::string zak_slevy::commitTables(const std::vector<std::pair<std::string, bool>>& order, bool& own) {
  auto& session = ds();
  // With a transaction already open, the engine neither begins, ends nor rolls back: the outcome
  // is left to the caller.
  own = session.txnLevel() == 0;
  std::string failed;
  try {
    if (own) session.begin();
    for (const auto& [name, flagged] : order) {
      // A table that is not flagged, or not open in this session, is passed over without counting
      // as a failure.
      auto* wa = flagged ? session.find(name) : nullptr;
      if (!wa) continue;
      bool done = false;
      try {
        // An exception while a table is committed counts as a failure of that table, so its name
        // can be reported.
        done = written_.commit(*wa);
      } catch (...) {
      }
      if (!done) {
        failed = name;
        break;
      }
    }
    if (failed.empty() && own) session.end();
  } catch (...) {
    // Reached when, for example, begin or end throws. No single table is to blame then, so the
    // first of the list stands in, since an empty name would mean success.
    if (failed.empty()) failed = order.front().first;
  }
  // The noted rows are settled once every table went through, also inside a caller's transaction
  // that is still open.
  if (failed.empty()) written_.committed();
  else if (own && session.txnLevel() > 0) session.rollback();
  return failed;
}

bool zak_slevy::zak_ulozit_slevu(bool tlUlozit) {
  bool updated = true;
  if (tlUlozit) {
    // Either the caller's job-order area or the one headerArea opened for this call.
    const std::string header = headerAlias_.empty() ? std::string(alias::kAozak) : headerAlias_;
    bool own = false;
    std::string failed = commitTables({{alias::kTsSmlouvy, true},
                                       {alias::kTsSlevp, true},
                                       {alias::kTsSlevm, true},
                                       {alias::kAopozice, lModifiedAopozice},
                                       {alias::kSkarty, lModifiedSkarty},
                                       {alias::kSkrezer, lModifiedSkrezer},
                                       {alias::kSkobjed, lModifiedSkobjed},
                                       {alias::kSkkobjed, lModifiedSkkobjed},
                                       {header, lModifiedAozak}},
                                      own);
    if (!failed.empty()) {
      // Inside the caller's transaction the written rows stay pending, so that the caller can
      // decide about them together with its own work.
      if (own) revert();
      // The message should name the table, not an internal alias such as _aozak_zw1.
      if (failed == header) failed = alias::kAozak;
      iResult = -2;
      cErrorMessage = text("KRS30670") + " " + db::upperName(failed);
      updated = false;
    }
  } else {
    revert();
    iResult = -2;
    // A more exact message set by a refused check survives this one: an invoiced job order still
    // reports KRS30677.
    setMessage(text("KRS30672"));
  }
  // Cleared after success and failure alike, so that a later commit does not take these tables up
  // again.
  lModifiedAopozice = lModifiedSkarty = lModifiedSkrezer = lModifiedSkobjed = lModifiedSkkobjed = lModifiedAozak =
      false;
  return updated;
}

// ---- apply ------------------------------------------------------------------

int zak_slevy::_zak_uplatnit_slevu(const Value& tcCzak, const Value& tiFlags) {
  const int flags = flagsOf(tiFlags);
  if (lInitialized) {
    resetEntry();
    oRS = Value();
    rabatGroups_.clear();
  }
  // The order matters: the checks come first, since they also prove that tcCzak is text, then the
  // discount's rows, then the items. A failure at any point discards all of it.
  return storeEntry(
      lInitialized && source::applicable(iZdrojSlevy),
      [&] {
        if (!test_parametru_uplatnit_slevu(tcCzak) || !zapis_slevy(tcCzak.text())) return false;
        rp_ = Repricing{};
        rp_.czak = tcCzak.text();
        rp_.flags = flags;
        // 1 puts the discount on the items; the cancel passes 0 to take it off.
        return upravit_slevu_na_operacich(1);
      },
      [&] { specificke_operace_po_uplatneni_slevy(); });
}

bool zak_slevy::test_parametru_uplatnit_slevu(const Value& tcCzak) {
  return krok([&] {
    // A write sets iLastZSResult to 0, so each apply or change needs a new search first. A cancel
    // with the creating flag sets it to 1 and spares that search.
    if (iLastZSResult < 1) refuseWith(text("KRS30675") + " (.iLastZSResult < 1)");
    checkJobOrder(tcCzak);
    // A job order carries one applied discount. A second apply is refused until the first is
    // cancelled.
    if (storedHeader(tcCzak.text())) refuseWith(text("KRS30679"));
    auto chosen = oSlevy_Narok->bySource(iZdrojSlevy);
    if (!chosen) refuseWith(text("KRS30680") + " (" + std::to_string(iZdrojSlevy) + ")");
    oSleva_Uplatnena = chosen;
    if (!chosen->oSmlouva) chosen->oSmlouva = create_element_smlouva();
    if (chosen->iSubjekt) {
      const std::int64_t f = integerMember(chosen->oSmlouva.get(), "s_flags");
      // Only bit 1 is touched. With s_flags 3, subject 2 gives 1; with s_flags 1, any other
      // subject gives 3.
      chosen->oSmlouva->set("s_flags", *chosen->iSubjekt == 2 ? (f & ~kFollowsOrderer) : (f | kFollowsOrderer));
    }
  });
}

bool zak_slevy::zapis_slevy(const std::string& tcCzak) {
  return krok([&]() -> bool {
    auto& applied = *oSleva_Uplatnena;
    auto& record = *applied.oSmlouva;
    record.set("czak", tcCzak).set("s_zdroj", iZdrojSlevy);
    // A ts_id left from an earlier apply must not go into the new row. The table gives a new one,
    // which is read back and links the material and labour rows to this record.
    record.remove("ts_id");
    insertRow(alias::kTsSmlouvy, record);
    const std::int64_t id = ds().area(alias::kTsSmlouvy).get("ts_id").integer();
    record.set("ts_id", id);
    // The bits of iResult decide which rows are written, not whether the objects happen to be
    // filled.
    if (applied.iResult & found::kMaterial) {
      applied.oSlevMsyst->ts_id = id;
      insertRow(alias::kTsSlevm, *rowOf(*applied.oSlevMsyst));
    }
    if (applied.iResult & found::kLabour)
      for (const auto& row : applied.oSlevP) {
        row->ts_id = id;
        insertRow(alias::kTsSlevp, *rowOf(*row));
      }
    iLastZSResult = 0;
    return vynuluj_vlastni_slevu(tcCzak);
  });
}

bool zak_slevy::specificke_operace_po_uplatneni_slevy() {
  return krok([&] {
    if (!source::isBrand(iZdrojSlevy)) return;
    auto plugin = createPluginOfSource(iZdrojSlevy);
    if (plugin && plugin->has(BrandDiscountPlugin::Hook::ZakUplatnitSlevu)) plugin->_zak_uplatnit_slevu(*this);
  });
}

// ---- cancel -----------------------------------------------------------------

int zak_slevy::_zak_zrusit_slevu(const Value& tcCzak, const Value& tiFlags) {
  const int flags = flagsOf(tiFlags);
  if (lInitialized) {
    resetEntry();
    // Otherwise the step after the cancel could call the plug-in for a discount cancelled by an
    // earlier call.
    oSmlouva_kterou_rusime_ze_zakazky = nullptr;
  }
  return storeEntry(
      lInitialized,
      [&] {
        if (!test_parametru_zrusit_slevu(tcCzak)) return false;
        // For a job order being created no item is repriced. In the other case the items are
        // repriced first, while the discount's rows still exist, and zrus_slevu deletes them
        // afterwards.
        if ((flags & entry::kCreating) == 0) {
          rp_ = Repricing{};
          rp_.czak = tcCzak.text();
          rp_.flags = flags;
          if (!upravit_slevu_na_operacich(0)) return false;
        }
        return zrus_slevu(tcCzak.text(), flags);
      },
      [&] { specificke_operace_po_zruseni_slevy(); });
}

bool zak_slevy::test_parametru_zrusit_slevu(const Value& tcCzak) {
  return krok([&] {
    checkJobOrder(tcCzak);
    // Both members point to the same record. zrus_slevu drops oSmlouva, while the other is kept
    // for the hook that runs after the commit.
    if (auto stored = najdi_uplatnenou_smlouvu(tcCzak.text())) {
      oSmlouva = stored;
      oSmlouva_kterou_rusime_ze_zakazky = stored;
    } else {
      // Without a stored discount the cancel still goes on: the items return to standard terms and
      // the job order's own discount is zeroed. The record to be cancelled stays null, so no row
      // is deleted.
      oSmlouva = create_element_smlouva();
      oSmlouva->set("ts_id", kNoStoredRow);
    }
    if (integerMember(oZakazka.get(), "v_id") > 0) {
      auto vehicle = oVozy->call_frm(Value(integerMember(oZakazka.get(), "v_id")), Value(1),
                                     Value(host::framework::kVozyObject))
                         .as<db::Bag>();
      if (!vehicle || integerMember(vehicle.get(), "v_id") == 0) refuseWith(text("KRS30665"));
      if (!vehicle->has("v_kodmod")) refuseWith(texts("KRS30666", "KRS30667") + " .v_kodmod");
      if (!vehicle->get("v_kodmod").isText())
        refuseWith(texts("KRS30666", "KRS30659") + " .v_kodmod " + text("KRS30668"));
      oVozidlo = vehicle;
    }
    if (oVozidlo) {
      if (cKodModVse.empty())
        cKodModVse = db::padRight("…", static_cast<std::size_t>(ds().area(alias::kTfSlevm).fieldWidth("m_kodmod")));
      const std::string model = textMember(oVozidlo.get(), "v_kodmod").value_or(std::string());
      // Both codes are brought to the same width; a blank model takes the code that stands for
      // every model.
      cKodMod = db::trimRight(model).empty() ? cKodModVse : db::padRight(model, db::charCount(cKodModVse));
    }
    // The cancel belongs to the job-order card that holds an engine: without
    // it nothing would show that the items went back to standard prices.
    // Refused before anything is asked or repriced.
    if (!host::ui::jobOrderMember(activeForm(), "oZak_slevy")) refuseWith(kNoCardEngine);
  });
}

bool zak_slevy::zrus_slevu(const std::string& tcCzak, int tiFlags) {
  return krok([&]() -> bool {
    if (tiFlags & entry::kCreating) {
      // Lets an apply follow at once without a new search. The stored discount rows are left
      // alone.
      iLastZSResult = 1;
    } else if (oSmlouva_kterou_rusime_ze_zakazky) {
      const Value id = oSmlouva->get("ts_id");
      for (const char* name : {alias::kTsSlevp, alias::kTsSlevm}) {
        auto& wa = ds().area(name);
        wa.setOrder("TS_ID");
        for (bool at = wa.seek(id); at && !wa.eof() && wa.keyMatches(id);) {
          written_.note(wa);
          wa.deleteRecord();
          // Seeks again instead of skipping: the deleted row is hidden, so the seek lands on the
          // next row of the same ts_id or fails and ends the loop. With deleted rows visible it
          // would find the same row again.
          at = wa.seek(id);
        }
      }
      // Called for its side effect too: the search leaves the pointer on the row that is deleted
      // next.
      if (storedHeader(tcCzak)) {
        auto& ts = ds().area(alias::kTsSmlouvy);
        written_.note(ts);
        ts.deleteRecord();
      }
      oSmlouva = nullptr;
    }
    return vynuluj_vlastni_slevu(tcCzak);
  });
}

bool zak_slevy::specificke_operace_po_zruseni_slevy() {
  return krok([&] {
    if (!oSmlouva_kterou_rusime_ze_zakazky) return;
    // The source comes from the cancelled record, since iZdrojSlevy may have been set to something
    // else by a later search or by the caller.
    const std::int64_t cancelled = integerMember(oSmlouva_kterou_rusime_ze_zakazky.get(), "s_zdroj");
    if (!source::isBrand(cancelled)) return;
    auto plugin = createPluginOfSource(cancelled);
    if (plugin && plugin->has(BrandDiscountPlugin::Hook::ZakZrusitSlevu)) plugin->_zak_zrusit_slevu(*this);
  });
}

// ---- change -----------------------------------------------------------------

int zak_slevy::_zak_zmenit_slevu(const Value& tcCzak, const Value& tiFlags) {
  // Stays set through the checks, the repricing and the commit, and is taken back after a refused
  // change as well.
  lZmenaSlevy = true;
  const int flags = flagsOf(tiFlags);
  if (lInitialized) {
    resetEntry();
    oRS = Value();
    rabatGroups_.clear();
  }
  // Works for the job-order card's source alone; any other is turned away before the checks. No
  // plug-in hook follows a change.
  const int r = storeEntry(
      lInitialized && iZdrojSlevy == source::kJobOrderCard,
      [&] {
        if (!test_parametru_zmenit_slevu(tcCzak) || !zmena_slevy(tcCzak.text())) return false;
        rp_ = Repricing{};
        rp_.czak = tcCzak.text();
        rp_.flags = flags;
        return upravit_slevu_na_operacich(1);
      },
      [] {});
  lZmenaSlevy = false;
  return r;
}

bool zak_slevy::test_parametru_zmenit_slevu(const Value& tcCzak) {
  return krok([&] {
    if (iLastZSResult < 1) refuseWith(text("KRS30675") + " (.iLastZSResult < 1)");
    checkJobOrder(tcCzak);
    // A job order without a stored discount passes: zmena_slevy then inserts the record.
    if (auto stored = najdi_uplatnenou_smlouvu(tcCzak.text());
        stored && stored->get("s_zdroj").integer() != source::kJobOrderCard)
      refuseWith(text("KRS30706"));
    auto technician = oSlevy_Narok->bySource(source::kJobOrderCard);
    if (!technician) refuseWith(text("KRS30708") + " (" + std::to_string(source::kJobOrderCard) + ")");
    oSleva_Uplatnena = technician;
    if (!oSleva_Puvodni) napln_puvodni_slevu();
  });
}

bool zak_slevy::zmena_slevy(const std::string& tcCzak) {
  return krok([&]() -> bool {
    auto& applied = *oSleva_Uplatnena;
    if (!applied.oSmlouva) applied.oSmlouva = create_element_smlouva();
    auto& record = *applied.oSmlouva;
    record.set("czak", tcCzak).set("s_zdroj", source::kJobOrderCard);
    std::int64_t id = 0;
    // The stored record keeps its ts_id, so the rows that hang on it remain linked.
    if (auto stored = najdi_uplatnenou_smlouvu(tcCzak)) {
      id = stored->get("ts_id").integer();
      record.set("ts_id", id);
    } else {
      record.remove("ts_id");
      insertRow(alias::kTsSmlouvy, record);
      id = ds().area(alias::kTsSmlouvy).get("ts_id").integer();
      record.set("ts_id", id);
    }
    const Value key{id};

    // Material: overwritten, inserted or deleted.
    auto& slevm = ds().area(alias::kTsSlevm);
    const bool hasMaterial = slevm.seek(key, "TS_ID");
    if (applied.iResult & found::kMaterial) {
      applied.oSlevMsyst->ts_id = id;
      if (hasMaterial) {
        written_.note(slevm);
        slevm.gather(*rowOf(*applied.oSlevMsyst));
      } else {
        insertRow(alias::kTsSlevm, *rowOf(*applied.oSlevMsyst));
      }
    } else if (hasMaterial) {
      written_.note(slevm);
      slevm.deleteRecord();
    }

    // Labour: every row deleted, then each found again by its category
    // (deleted or not), undeleted and overwritten, or inserted.
    auto& slevp = ds().area(alias::kTsSlevp);
    auto& session = ds();
    const bool hidden = session.deletedHidden();
    // The labour rows deleted below, and those deleted by earlier changes, must stay visible to
    // the TS_P search so that they can be reused. Restore puts the setting back even when a step
    // is refused.
    session.setDeletedHidden(false);
    struct Restore {
      db::DataSession& s;
      bool hidden;
      ~Restore() { s.setDeletedHidden(hidden); }
    } restore{session, hidden};
    slevp.setOrder("TS_ID");
    // Skipping works here, unlike in the cancel, because deleted rows stay in view and the pointer
    // keeps its place.
    for (bool at = slevp.seek(key); at && !slevp.eof() && slevp.keyMatches(key); slevp.skip()) {
      if (slevp.deleted()) continue;
      written_.note(slevp);
      slevp.deleteRecord();
    }
    if (applied.iResult & found::kLabour) {
      for (const auto& row : applied.oSlevP) {
        row->ts_id = id;
        // With stored rows for categories -1 and 10 and a new discount that has -1 alone, both are
        // deleted above, then -1 is found, overwritten and recalled. One row remains in force and
        // none is inserted.
        if (slevp.seek(Value(labourRowKey(id, row->p_id)), "TS_P")) {
          written_.note(slevp);
          slevp.gather(*rowOf(*row));
          slevp.recall();
        } else {
          insertRow(alias::kTsSlevp, *rowOf(*row));
        }
      }
    }
    iLastZSResult = 0;
    return vynuluj_vlastni_slevu(tcCzak);
  });
}

}  // namespace discount
