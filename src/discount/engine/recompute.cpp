// The full recomputation of a job order's items: every item back on
// standard rates and prices, the applied discount on them again, the item
// tables committed.
#include "discount/engine/zak_slevy.h"
#include "discount/rules/rows.h"
#include "host/db/deleted_rows.h"
#include "host/db/text.h"
#include "host/schema/customers.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/schema/vehicles.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace discount {

using db::Value;

namespace {

constexpr const char* kWorkshopSettings = "servis\\free\\zakazky";

// The two discounts that put every item on standard terms: the first takes
// every percent off, the second puts standard rates and prices on.
NarokPtr resetDiscount(int kind, int code, int labourKind) {
  auto n = add_narok_create_element();
  n->iZdrojSlevy = source::kJobOrderCard;
  n->oSlevM = materialDiscount(kind, 0);
  n->oSlevMsyst = materialDiscount(code, 0);
  n->oSlevP.push_back(labourRow(kAllCategories, labourKind));
  return n;
}

}  // namespace

int zak_slevy::_operace_prepocitat_slevu(const Value& tcCzak) {
  rp_ = Repricing{};
  rp_.flags = entry::kReprice;
  rp_.oneState = true;
  lZmenaSlevy = true;
  auto& session = ds();
  // The entry reads many rows and writes only into buffers until it
  // commits: its reads share one read transaction.
  db::ReadsHeld reads(session);
  const bool hidden = session.deletedHidden();
  session.setDeletedHidden(true);
  written_.startCall();
  const std::int64_t heldSource = iZdrojSlevy;
  rp_.headerOwn = session.find(alias::kAozak) == nullptr;
  const bool appliedOwn = session.find(alias::kTsSmlouvy) == nullptr;
  bool ok = lInitialized && vychozi_stav_operace_prepocitat_slevu() && open_data_operace_prepocitat_slevu() &&
            test_parametru_operace_prepocitat_slevu(tcCzak) && zjisti_uplatnenou_slevu(appliedOwn);
  if (ok) {
    // The discount read back decides (a brand's goes to its plug-in, a
    // contract's rabat rules hold), not what the engine held before.
    iZdrojSlevy = oSleva_Uplatnena->iZdrojSlevy;
    rp_.czak = tcCzak.text();
    // Every item off the discount onto standard terms and the discount on
    // again, all in one walk of the items.
    auto calls = operace_zrusit_slevy_a_nastavit_bezne_sazby_a_ceny();
    calls.push_back({calls.back().puvodni, 1});
    ok = upravit_slevu_na_operacich(std::move(calls));
  }
  if (!operace_save(ok)) ok = false;
  iZdrojSlevy = heldSource;
  // The resolver's tables were opened inside the entry's set: they go
  // first. The resolver itself serves the next entry.
  endResolverRun();
  releaseOf(oDataPrepocet);
  lZmenaSlevy = false;
  session.setDeletedHidden(hidden);
  if (ok) {
    iResult = 1;
    if (!oSleva_Uplatnena || oSleva_Uplatnena->iZdrojSlevy == source::kNone) iResult |= 2;
  } else {
    iResult = iResult < 0 ? (iResult & ~1) : -4;
  }
  return iResult;
}

bool zak_slevy::vychozi_stav_operace_prepocitat_slevu() {
  resetEntry();
  oRS = Value();
  rabatGroups_.clear();
  return true;
}

bool zak_slevy::open_data_operace_prepocitat_slevu() {
  return krok([&] {
    namespace schema = host::schema;
    oDataPrepocet = tableSetDataObject({
        {schema::kAopozice, tableBuffering(alias::kAopozice)},
        {schema::kSkobjed, tableBuffering(alias::kSkobjed)},
        {schema::kSkrezer, tableBuffering(alias::kSkrezer)},
        {schema::kSkkobjed, tableBuffering(alias::kSkkobjed)},
        {schema::kSkdoda, 0},
        {schema::kSkarty, tableBuffering(alias::kSkarty)},
        {schema::kSklad, 0},
        {kWorkshopSettings, 0},
        {schema::kVzk, 0},
        {schema::kCenikX, 0},
        // What the read-back and the part passes read besides.
        {schema::kAozak, headerBuffering()},
        {schema::kTsSmlouvy, 0},
        {schema::kTsSlevp, 0},
        {schema::kTsSlevm, 0},
        {schema::kSklady, 0},
        {schema::kSrabaty, 0},
        {schema::kRabatGroups, 0},
        {schema::kVehicleTable, 0},
    });
    openRegistered(*oDataPrepocet);
  });
}

bool zak_slevy::test_parametru_operace_prepocitat_slevu(const Value& tcCzak) {
  return krok([&] {
    if (!tcCzak.isText()) refuseWith(texts("KRS30649", "KRS30650"));
    if (db::charCount(tcCzak.text()) != 8) refuseWith(texts("KRS30652", "KRS30712"));
    auto header =
        rp_.headerOwn ? soughtHeader(ds().area(alias::kAozak), tcCzak.text()) : najdi_zakazku(tcCzak.text());
    if (!header) refuseWith(text("KRS30651"));
    oZakazka = header;
    std::int64_t customer = integerMember(header.get(), "f_id");
    if (customer == 0) customer = integerMember(header.get(), "z_id");
    auto& h = host::host();
    oZakaznik = h.goVC ? h.goVC->Zakaznik_Karta(Value(customer), 2, 3, ds().id()).as<db::Bag>() : nullptr;
    cCzak = tcCzak.text();
    // A fresh engine reprices as one that searched this job order: its
    // variant, brand and vehicle model.
    if (!napln_ovzk_jine_varianty(cCzak)) host::refuse();
    db::BagPtr vehicle;
    iZnacka_id = znacka_dotazu(integerMember(header.get(), "v_id"), &vehicle);
    if (db::trimRight(cKodMod).empty() && integerMember(header.get(), "v_id") > 0) {
      auto& vozid = ds().area(alias::kVozidEv);
      if (vozid.seek(Value(integerMember(header.get(), "v_id")), "V_ID"))
        cKodMod = db::trimRight(vozid.get("v_kodmod").toString());
    }
  });
}

std::vector<zak_slevy::RepricingCall> zak_slevy::operace_zrusit_slevy_a_nastavit_bezne_sazby_a_ceny() {
  return {{resetDiscount(3, 1, 2), 0}, {resetDiscount(5, 2, 1), 0}};
}

bool zak_slevy::operace_save(bool tlUlozit) {
  bool ok = true;
  if (tlUlozit) {
    bool own = false;
    const std::string failed = commitTables({{alias::kAopozice, lModifiedAopozice},
                                             {alias::kSkarty, lModifiedSkarty},
                                             {alias::kSkrezer, lModifiedSkrezer},
                                             {alias::kSkobjed, lModifiedSkobjed},
                                             {alias::kSkkobjed, lModifiedSkkobjed}},
                                            own);
    if (!failed.empty()) {
      if (own) operace_revert();
      iResult = -2;
      cErrorMessage = text("KRS30670") + " " + db::upperName(failed);
      ok = false;
    }
  } else {
    operace_revert();
    iResult = -2;
    setMessage(text("KRS30672"));
    ok = false;
  }
  lModifiedAopozice = lModifiedSkarty = lModifiedSkrezer = lModifiedSkobjed = lModifiedSkkobjed = false;
  return ok;
}

void zak_slevy::operace_revert() {
  if (ds().txnLevel() > 0) return;
  written_.discard(ds(), {alias::kAopozice, alias::kSkarty, alias::kSkrezer, alias::kSkobjed, alias::kSkkobjed});
}

}  // namespace discount
