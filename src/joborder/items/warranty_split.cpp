/*
 * Splits one labour position or issued material line between its own job order and the derived
 * ones. A _write checks the whole request and resolves its elements to slots, then creates the
 * derived job orders still wanting, then prices the shares and puts the row into the table buffer;
 * a step runs only when the one before it succeeded. The steps hand results on through elements_,
 * oVytvoritZakazky and the record behind row(). Nothing is stored until _save(true), so several
 * _write calls can be committed together, while _save(false), revert and the destructor discard
 * what is pending.
 */
#include "joborder/items/warranty_split.h"

#include <cmath>
#include <stdexcept>

#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/items/item_rules.h"
#include "joborder/library.h"

namespace joborder {

using db::Value;
using items::num;
namespace a = items::alias;

namespace {

constexpr const char* kBadId = "Nesprávně předaný parametr ID - očekává se numerická hodnota";
constexpr const char* kBadRequest = "Nesprávně předaný parametr oKulance - očekává se objekt typu kolekce";
constexpr const char* kTooMany =
    "Nekorektní paramentr oKulance - požadovaný počet odvozených zakázek je větší než šest";
constexpr const char* kNoVariant = "Nepodařilo se načíst nastavení varianty zakázky";
constexpr const char* kCzakNotText =
    "Nesprávně naplněný parametr oKulance - vlastnost .czak musí být u všech elementů znaková";
constexpr const char* kCzakInvalid =
    "Nesprávně naplněný parametr oKulance - číslo zakázky (.czak) je u některého elementu neplatné";
constexpr const char* kPercentInvalid =
    "Nesprávně naplněný parametr oKulance - kulanční procento (.nProc) je u některého elementu neplatné";
constexpr const char* kSumOver = "Součet procent kulančního rozdělení je větší než 100";
constexpr const char* kCreationFailed = "Neúspěšná tvorba odvozené zakázky - ";
constexpr const char* kEarlierWriteFailed =
    "Předchozí zápis do bufferů neproběhl úspěšně, související změny v datech nelze akceptovat";
constexpr int kSlots = 6;

// Looks at the type and not at the content, so the text "10" is no number here. The row ID and
// nProc must pass it.
bool plainNumber(const Value& v) { return v.type() == db::Type::Number || v.type() == db::Type::Integer; }

// A share as the share fields store it (six decimals): a percent equals a
// stored share when they agree there, so a third stored as 0.333333 is 33.3333...%.
std::int64_t stored(double share) { return std::llround(share * 1e6); }
bool sameShare(double percent, double share) { return stored(percent / 100) == stored(share); }

std::string slotName(const char* prefix, int n) { return prefix + std::to_string(n); }

db::Money money(double v) { return db::Money::fromDouble(v); }

}  // namespace

// Only stores its arguments. Each derived constructor must set row_ to its own record and then
// call construct(), because row_ is still null here.
WarrantySplit::WarrantySplit(const char* className, FrameSettings settings, Texts texts)
    : JobOrderService(className, std::move(settings)), texts_(std::move(texts)) {}

// Discards whatever no _save has committed. An exception must not leave a destructor, hence the
// empty catch. The derived part is already gone at this point, so revert may not touch row() or
// call an override of the derived class.
WarrantySplit::~WarrantySplit() {
  try {
    revert();
  } catch (...) {
  }
}

std::vector<ServiceTable> WarrantySplit::tables() const {
  namespace s = host::schema;
  // Only the split record is marked as written, and its table buffering lets several split rows
  // wait together for one _save. The alias in texts_ decides between the material table and the
  // position table.
  return {{.path = s::kAozak},
          {.path = texts_.table == a::kSkarty ? s::kSkarty : s::kAopozice,
           .buffering = db::buffering::kTableOptimistic,
           .written = true},
          {.path = s::kVzk},
          {.path = s::kWorkshopSettings}};
}

// The creation object opens its own tables in the caller's data session.
void WarrantySplit::frameworkObjects() {
  auto* h = host::currentHost();
  if (!h || !h->classes) throw std::runtime_error("Třídu zak_tvorba nelze vytvořit");
  // A missing class and an object of another type both end in the exception below, so later steps
  // can use oTvorbaZakazky after a successful construction.
  oTvorbaZakazky = std::dynamic_pointer_cast<zak_tvorba>(h->classes->create(kCreationClass, kJobOrderLibrary));
  if (!oTvorbaZakazky) throw std::runtime_error("Třídu zak_tvorba nelze vytvořit");
}

// Turns every failure into null and leaves the decision to the caller: a position is then priced
// without a discount, whereas a material line without a given price fails.
std::shared_ptr<discount::zak_slevy> WarrantySplit::newEngine() {
  auto* h = host::currentHost();
  if (!h || !h->classes) return nullptr;
  try {
    return std::dynamic_pointer_cast<discount::zak_slevy>(
        h->classes->create(discount::kEngineClass, discount::kEngineLibrary));
  } catch (...) {
    return nullptr;
  }
}

// A job order is untaxed when the firm has f_platdph 0, when its variant has vzk_dan 1, or when
// its kind atypz is "N" and the variant has nep_nedan 1. With no firm object the first test is
// skipped. An "N" order whose variant lacks nep_nedan therefore stays taxable.
bool WarrantySplit::taxable(const db::Bag& aozak, const db::Bag& vzk) {
  auto firm = host::host().goVC->oFirma();
  if (firm && num(*firm, "f_platdph") == 0) return false;
  if (num(vzk, "vzk_dan") == 1) return false;
  return !(db::trimRight(items::text(aozak, "atypz")) == "N" && num(vzk, "nep_nedan") == 1);
}

// The request is kept as the caller's own collection, and its elements are changed in place. iID
// must be set before the steps run, since rozdelit looks the row up by it once more.
int WarrantySplit::_write(const Value& tiID, const Value& toKulance) {
  iID = tiID;
  oKulance = toKulance.as<db::Collection>();
  return entry([&] { return test_parametru(tiID, toKulance) && vytvorit_zakazky() && rozdelit(); });
}

// Refusals come in a fixed order: the arguments, the row and its header, the elements, then the
// totals. Elements get their trimmed or resolved czak and their cOdvoz as they are worked through,
// so a refusal late in the list leaves the earlier ones already changed.
bool WarrantySplit::test_parametru(const Value& tiID, const Value& toKulance) {
  return step([&] {
    // One object serves several _write calls, so the results of the last one go first. Old entries
    // in elements_ would also shift the positions that iElementNo relies on.
    elements_.clear();
    oVytvoritZakazky = db::Collection::make();
    lZmenaTypuDPH = false;
    require(plainNumber(tiID), kBadId);
    require(toKulance.isObject() && oKulance, kBadRequest);
    require(oKulance->count() <= kSlots, kTooMany);
    auto& ds = session();
    auto& wa = ds.area(texts_.table);
    require(wa.seek(tiID, "ID"), texts_.missing);
    extraCheck(wa);
    // Needs the table to stand on the row just found, as does extraCheck before it.
    require(items::rowAvailable(wa, texts_.probeField), texts_.occupied);
    auto& aozak = ds.area(a::kAozak);
    const bool endedRefused = items::endedOrdersRefused(ds);
    const std::string own = db::trimRight(wa["czak"].text());
    // Besides the state, this leaves the header table on the row's job order, which the scatter
    // into oAozak below depends on.
    const items::OrderState ownState = items::orderState(aozak, own, endedRefused);
    require(ownState != items::OrderState::Missing, texts_.noHeader);
    row() = wa.scatter();
    oAozak = aozak.scatter();
    // A filled czakr means that the job order is itself derived from another one, and such an
    // order cannot be split further.
    require(db::trimRight(items::text(*oAozak, "czakr")).empty(), texts_.onDerived);
    auto& vzk = ds.area(a::kVzk);
    // The first two characters of a job order number are its variant code, so PD000001 is looked
    // up as PD.
    require(vzk.seek(Value(own.substr(0, 2)), "DZTZ"), kNoVariant);
    oVzk = vzk.scatter();
    // readDerived replaces oVzk with the variant of each derived job order, so the own variant is
    // held here for the odvoz_ lookups further down.
    const db::BagPtr ownVariant = oVzk;
    const db::Bag& R = *row();
    // Starts true only for VAT type 4 on an untaxed job order. From here on a derived order or a
    // remaining own share can only turn it false, never true again.
    bool vat = items::integer(R, "typdph") == 4 && !taxable(*oAozak, *ownVariant);

    // The state and taxability of a derived job order found in the header table.
    auto readDerived = [&](const std::string& czak) {
      items::OrderState state = items::orderState(aozak, czak, endedRefused);
      // A missing header leaves no row to read, so the variant and the VAT flag stay untouched and
      // the caller decides what the absence means.
      if (state == items::OrderState::Missing) return state;
      auto header = aozak.scatter();
      require(vzk.seek(Value(czak.substr(0, 2)), "DZTZ"), kNoVariant);
      oVzk = vzk.scatter();
      vat = vat && taxable(*header, *oVzk);
      return state;
    };
    auto slotNumber = [&](int n) { return db::trimRight(items::text(*oAozak, slotName("czak", n))); };

    double sum = 0;
    // The collection counts from 1 and elements_ from 0, so item i ends up at elements_[i - 1].
    for (std::size_t i = 1; i <= oKulance->count(); ++i) {
      auto e = oKulance->item(i).as<db::Bag>();
      const Value czakValue = e ? e->getOr("czak", Value()) : Value();
      require(czakValue.isText(), kCzakNotText);
      const std::string czak = db::trimBoth(czakValue.text());
      e->set("czak", Value(czak));
      // Counts characters and not bytes, so an accented letter does not make a number or variant
      // look too long.
      const std::size_t length = db::charCount(czak);
      require(length == 8 || length == 2, kCzakInvalid);
      const Value percentValue = e->getOr("nProc", Value());
      require(plainNumber(percentValue) && percentValue.number() >= 0 && percentValue.number() <= 100,
              kPercentInvalid);
      const double percent = percentValue.number();
      const Value typ = e->getOr("iTypOdvoz", Value());
      // A slot counts as given only when it is a whole number from 1 to 6. Values such as 2.5 or 7
      // are not refused but become 0, which means that all slots are searched.
      const int given = typ.isNumeric() && typ.number() >= 1 && typ.number() <= kSlots &&
                                typ.number() == std::floor(typ.number())
                            ? static_cast<int>(typ.number())
                            : 0;
      Element element{e};
      if (length == 8) {
        for (int n = 1; n <= kSlots; ++n) {
          if (slotNumber(n) != czak) continue;
          const auto state = readDerived(czak);
          require(state != items::OrderState::Missing, "Odvozená zakázka " + czak + " v pracovní databázi neexistuje");
          // A closed or ended job order may still be named as long as its percent stays. With
          // kulc2 at 0.2, an nProc of 20 passes and marks the element frozen, while 50 is refused.
          const bool changes = !sameShare(percent, num(R, slotName("kulc", n)));
          require(!changes || state == items::OrderState::Open,
                  "Odvozená zakázka " + czak + " je již uzavřená nebo ukončená");
          element.slot = n;
          element.frozen = state != items::OrderState::Open;
        }
        require(element.slot != 0, "Zakázka " + czak + " není odvozenou zakázkou");
      } else {
        // A given slot narrows the search to that slot alone; otherwise slots 1 to 6 are tried in
        // order.
        const int first = given ? given : 1, last = given ? given : kSlots;
        bool metVariant = false;
        // The first slot whose number has the variant and an existing header decides. If that job
        // order is not open the request is refused, even when a later slot holds an open one.
        // Slots without a header are passed over, but metVariant remembers them for the choice of
        // the refusal text.
        for (int n = first; n <= last && element.slot == 0; ++n) {
          const std::string number = slotNumber(n);
          if (number.substr(0, 2) != czak || number.empty()) continue;
          metVariant = true;
          const auto state = readDerived(number);
          if (state == items::OrderState::Missing) continue;
          e->set("czak", Value(number));
          require(state == items::OrderState::Open,
                  "Na odvozené zakázce s variantou " + czak + " již nelze provádět změny v operacích.");
          element.slot = n;
        }
        // No existing job order fits, so one has to be created. It needs an empty slot for which
        // the own variant offers this code in odvoz_<n>. If slots 4, 5 and 6 offer GA and slot 5
        // is taken, GA goes to slot 4, or to slot 6 when that one was given.
        if (element.slot == 0) {
          for (int n = first; n <= last && element.slot == 0; ++n)
            if (db::trimRight(items::text(*ownVariant, slotName("odvoz_", n))) == czak && slotNumber(n).empty())
              element.slot = n;
          if (element.slot == 0) {
            if (metVariant) refuseWith("Na odvozené zakázce s variantou " + czak + " již nelze provádět změny v operacích.");
            refuseWith("Není povolena tvorba odvozené zakázky s variantou " + czak);
          }
          auto request = db::Bag::make();
          // iElementNo leads vytvorit_zakazky back to the element that must receive the new
          // number.
          request->set("cVar", Value(czak)).set("iElementNo", Value(static_cast<std::int64_t>(i)));
          if (given) request->set("iTypOdvoz", Value(given));
          oVytvoritZakazky->add(Value(request));
        }
      }
      e->set("cOdvoz", Value(std::to_string(element.slot)));
      elements_.push_back(element);
      sum += percent;
    }
    require(sum <= 100, kSumOver);
    nProcRodic = 100 - sum;
    // A closed or ended own job order blocks the split only when its remaining share changes. With
    // kulcc at 0.666667 and a third given away, 66.6667 percent rounds to the same stored share
    // and passes.
    if (!sameShare(nProcRodic, num(R, "kulcc"))) {
      require(ownState != items::OrderState::Closed, texts_.ownClosed);
      require(ownState != items::OrderState::Ended, texts_.ownEnded);
    }
    vat = vat && nProcRodic == 0;
    // Guards the slots whose share would change, including those that drop to 0 because the
    // request leaves them out. An element counts here only through its iTypOdvoz, so a closed job
    // order with a share must be named together with its slot. If kulc2 is 0.2 on a closed order
    // and the request gives 20 percent to slot 1 only, slot 2 would fall to 0 and the split is
    // refused.
    for (int n = 1; n <= kSlots; ++n) {
      double requested = 0;
      for (const auto& el : elements_) {
        const Value typ = el.bag->getOr("iTypOdvoz", Value());
        if (typ.isNumeric() && typ.number() == n) {
          requested = el.bag->get("nProc").number();
          break;
        }
      }
      if (sameShare(requested, num(R, slotName("kulc", n)))) continue;
      const std::string number = slotNumber(n);
      if (number.empty()) continue;
      const auto state = items::orderState(aozak, number, endedRefused);
      require(state != items::OrderState::Closed, texts_.identityPrefix + identity() + texts_.slotClosed + texts_.slotSuffix);
      require(state != items::OrderState::Ended, texts_.identityPrefix + identity() + texts_.slotEnded + texts_.slotSuffix);
    }
    // Set only once all checks have passed, so a refused request leaves the flag false.
    lZmenaTypuDPH = vat;
    // The state lookups moved the header table to derived job orders; this brings it back to the
    // row's own one.
    aozak.seek(Value(own), "CZAK");
  });
}

// Works through the creation requests of the check and puts each new number into its element. A
// failure does not stop the loop: the remaining requests are still tried, the last failure's text
// stays in cErrorMessage, and the step as a whole fails.
bool WarrantySplit::vytvorit_zakazky() {
  if (oVytvoritZakazky->count() == 0) return true;
  return step([&] {
    auto& vzk = session().area(a::kVzk);
    bool failed = false;
    for (std::size_t i = 1; i <= oVytvoritZakazky->count(); ++i) {
      auto request = oVytvoritZakazky->item(i).as<db::Bag>();
      auto bag = db::Bag::make();
      const db::Bag& H = *oAozak;
      bag->set("avar", request->get("cVar"))
          .set("aPrivez", H.get("aprivez"))
          .set("aTachom", H.get("atachom"))
          .set("aPohon", H.get("apohon"))
          .set("z_Id", H.get("z_id"))
          .set("v_id", H.get("v_id"))
          .set("czakr", H.get("czak"))
          .set("adatpr", H.get("adatpr"))
          .set("atimpr", H.get("atimpr"))
          .set("adatpv", H.get("adatpv"));
      // Passed on only when the caller gave a slot; otherwise the creation object picks it.
      if (request->has("iTypOdvoz")) bag->set("atypr", Value(std::to_string(request->get("iTypOdvoz").integer())));
      auto& element = elements_[static_cast<std::size_t>(request->get("iElementNo").integer()) - 1];
      if (oTvorbaZakazky->vytvorit(Value(bag)) != 1) {
        cErrorMessage = kCreationFailed + oTvorbaZakazky->cErrorMessage;
        failed = true;
        continue;
      }
      // Set before anything below can refuse, so that revert also discards a job order whose
      // variant then cannot be read.
      createdPending_ = true;
      element.bag->set("czak", oTvorbaZakazky->oParametry->get("czak"));
      const std::string created = oTvorbaZakazky->oAozak ? items::text(*oTvorbaZakazky->oAozak, "czak") : std::string();
      require(vzk.seek(Value(created.substr(0, 2)), "DZTZ"), kNoVariant);
      oVzk = vzk.scatter();
      // The check could not judge an order that did not exist yet, so its taxability is applied
      // here and may still cancel the VAT change.
      lZmenaTypuDPH = lZmenaTypuDPH && taxable(*oTvorbaZakazky->oAozak, *oVzk);
    }
    return !failed;
  });
}

// Writes the result of the two earlier steps into the row. By now each element carries a full job
// order number, whether it came as a number or as a variant.
bool WarrantySplit::rozdelit() {
  return step([&] {
    // Indexed by slot, so entry 0 stays unused. A slot that no element names keeps 0 and thereby
    // loses its share; an empty request gives the whole row back to its own job order.
    double shares[kSlots + 1] = {};
    for (auto& el : elements_) {
      shares[el.slot] = el.bag->get("nProc").number() / 100;
      // A share on a closed or ended job order keeps what it was invoiced with.
      if (el.frozen) continue;
      priceShare(*el.bag, el.slot, items::text(*el.bag, "czak"));
    }
    auto& R = *row();
    double sum = 0;
    for (int n = 1; n <= kSlots; ++n) {
      R.set(slotName("kulc", n), Value(shares[n]));
      sum += shares[n];
    }
    // Taken from the slots and not from nProcRodic. Two elements of 20 and 30 percent on the same
    // slot store the later 0.3 there, and 0.7 remains.
    R.set("kulcc", Value(1 - sum));
    if (lZmenaTypuDPH) R.set("typdph", Value(1));
    auto& wa = session().area(texts_.table);
    // Creation and pricing ran since the check, so the row is looked up again before the buffer is
    // written.
    wa.seek(iID, "ID");
    wa.gather(R);
    items::readBack(R, wa);
    ++iUncommittedItems;
  });
}

// Anything but a logical true means discard, and so does a true after a _write that failed. In
// both cases the pending changes are dropped and the result is -2, with a text that tells the two
// apart.
int WarrantySplit::_save(const Value& tlUlozit) {
  const bool save = tlUlozit.type() == db::Type::Logical && tlUlozit.logical();
  if (iResult >= 0 && save) {
    auto& ds = session();
    // A transaction is opened, ended or rolled back here only when the caller has none running.
    const bool own = ds.txnLevel() == 0;
    bool ok = step([&] {
      if (own) ds.begin();
      auto* wa = ds.find(texts_.table);
      if (wa && !wa->tableUpdate(db::Rows::All, true))
        refuseWith(texts::kTableUpdateFailed + db::upperName(texts_.table));
      // The job orders follow the rows inside the same transaction, so a number that cannot be
      // stored also undoes the split rows.
      if (oTvorbaZakazky && oTvorbaZakazky->oCislovac && oTvorbaZakazky->ulozit(Value(true)) != 1)
        refuseWith(oTvorbaZakazky->cErrorMessage);
      if (own) ds.end();
    });
    if (!ok) {
      if (own) {
        try {
          // The rollback has to come before revert, which leaves the table buffer alone while a
          // transaction is open. Inside a caller's transaction neither is done, and the buffers
          // stay for the caller to discard.
          if (ds.txnLevel() > 0) ds.rollback();
        } catch (...) {
        }
        revert();
      }
      if (iResult >= 0) iResult = -1;
    } else {
      // The new job orders now belong to the stored data or to the caller's transaction, so a
      // later revert or the destructor must not undo them.
      createdPending_ = false;
      iResult = 1;
    }
    iUncommittedItems = 0;
    return iResult;
  }
  revert();
  iResult = -2;
  cErrorMessage = save ? kEarlierWriteFailed : texts::kCancelledByCaller;
  return iResult;
}

void WarrantySplit::revert() {
  auto* h = host::currentHost();
  // The object may outlive the host or its engine. Then only the members are reset, since there is
  // no data session left to work on.
  if (h && h->engine) {
    auto& ds = session();
    // The alias may be a table the caller opened without buffering, in which case there is nothing
    // to revert.
    if (auto* wa = ds.find(texts_.table); wa && wa->buffering() > db::buffering::kNone && ds.txnLevel() == 0)
      wa->tableRevert(db::Rows::All);
    if (createdPending_ && oTvorbaZakazky) oTvorbaZakazky->revert();
  }
  createdPending_ = false;
  iUncommittedItems = 0;
}

// ---------------------------------------------------------------- positions

kulancni_rozdeleni_pozice::kulancni_rozdeleni_pozice()
    : WarrantySplit(kPositionSplitClass, {.init = Initialisation::AtConstruction},
                    {.table = a::kAopozice,
                     .probeField = "bdef",
                     .missing = "Pozice s předaným identifikátorem neexistuje",
                     .occupied = "Záznam je obsazen - s pozicí pravděpodobně pracuje jiný uživatel",
                     .noHeader = "Pozice je vykázána na neexistující zakázku",
                     .onDerived = "Pozice je vykázaná na odvozenou zakázku, nelze ji kulančně rozdělit",
                     .ownClosed = "Zakázka s uvedenou pozicí je již uzavřená",
                     .ownEnded = "Zakázka s uvedenou pozicí je již ukončená a na ukončených zakázkách není povoleno "
                                 "provádět operace",
                     .slotClosed = " je rozdělena mezi zakázky, z nichž některá je již uzavřená",
                     .slotEnded = " je rozdělena mezi zakázky, z nichž některá je již ukončená a na ukončených "
                                  "zakázkách není povoleno provádět operace",
                     .identityPrefix = "Pozice ",
                     .slotSuffix = ""}) {
  // row_ has to point to the record before construct() runs.
  row_ = &oPozice;
  construct();
}

std::string kulancni_rozdeleni_pozice::identity() const {
  return db::trimBoth(items::text(*oPozice, "bpol")) + " " + db::trimBoth(items::text(*oPozice, "btext1"));
}

// Takes the rate from the discount engine, else from the element, and multiplies it by the charged
// time bskut. With rate 900, time 2 and a discount of 10 percent the slot gets 900, 1800 and 1620.
void kulancni_rozdeleni_pozice::priceShare(db::Bag& element, int n, const std::string& czak) {
  auto& P = *oPozice;
  const std::int64_t category = items::integer(P, "bkods");
  Value rate = element.getOr("ySazba", Value());
  double percent = 0;
  if (auto engine = newEngine()) {
    if (auto answer = engine->_poz_zjistit_slevu(Value(czak), P.get("bkods"))) {
      // A special rate replaces the one in the element, and the caller finds it there afterwards.
      // Categories from 90 up ignore it.
      if (answer->s_prace == 1 && category < 90) {
        rate = Value(answer->sp_sazba);
        element.set("ySazba", rate);
      } else if (answer->s_prace == 2) {
        percent = answer->sp_proc;
      }
    }
  }
  const std::string slot = std::to_string(n);
  // An engine percent of 0 does not clear a discount: the bslev already in the slot goes on
  // applying.
  if (percent != 0) P.set("bslev" + slot, Value(percent));
  const double discount = num(P, "bslev" + slot);
  const double bskut = num(P, "bskut");
  double price = 0;
  // From category 90 the position's own rate bhodc is used and the element's rate is ignored.
  // Below that, a share without a rate returns here and keeps the prices it had.
  if (category >= 90) price = num(P, "bhodc");
  else if (rate.isNumeric() && rate.number() != 0) price = rate.number();
  else return;
  P.set("bhod" + slot, Value(money(price)));
  P.set("bscn" + slot, Value(money(price * bskut)));
  P.set("bkcn" + slot, Value(money(price * bskut * (1 - discount / 100))));
}

// ---------------------------------------------------------------- issued material

kulancni_rozdeleni_materialu::kulancni_rozdeleni_materialu()
    : WarrantySplit(kMaterialSplitClass, {.init = Initialisation::AtConstruction, .classLib = false},
                    {.table = a::kSkarty,
                     .probeField = "nah_vyd",
                     .missing = "Položka s předaným identifikátorem neexistuje",
                     .occupied = "Záznam je obsazen - s položkou pravděpodobně pracuje jiný uživatel",
                     .noHeader = "Položka je vydána na neexistující zakázku",
                     .onDerived = "Položka je vydaná na odvozenou zakázku, nelze ji kulančně rozdělit",
                     .ownClosed = "Zakázka s uvedenou položkou je již uzavřená",
                     .ownEnded = "Zakázka s uvedenou položkou je již ukončená a na ukončených zakázkách není "
                                 "povoleno provádět operace",
                     .slotClosed = " je rozdělena mezi zakázky, z nichž některá je již uzavřená",
                     .slotEnded = " je rozdělena mezi zakázky, z nichž některá je již ukončená a na ukončených "
                                  "zakázkách není povoleno provádět operace",
                     .identityPrefix = "Položka ",
                     .slotSuffix = "\r\nTato položka nebude převedena"}) {
  row_ = &oSkarty;
  construct();
}

// Codes 28 and 29 are refused only while bit 16 of z_flags2 is set.
void kulancni_rozdeleni_materialu::extraCheck(db::WorkArea& wa) {
  const std::int64_t code = wa["skod"].integer();
  if (!(items::workshopSetting(session(), "z_flags2").integer() & 16) || (code != 28 && code != 29)) return;
  refuseWith("Položka " + db::trimRight(wa["sjkpov"].text()) + "  (" + db::trimRight(wa["snazev"].text()) +
             ")\r\nbyla vydána do mínusu a takové položky je zakázáno převádět.");
}

std::string kulancni_rozdeleni_materialu::identity() const {
  return db::trimBoth(items::text(*oSkarty, "sjkpov")) + " " + db::trimBoth(items::text(*oSkarty, "snazev"));
}

// Prices a slot from the element's price or from the engine, then applies the slot's discount.
void kulancni_rozdeleni_materialu::priceShare(db::Bag& element, int n, const std::string& czak) {
  auto& S = *oSkarty;
  const std::string slot = std::to_string(n);
  const Value given = element.getOr("yCenaMJ", Value());
  // A given price settles the share without asking the engine: 300 with a present discount of 10
  // percent gives 270. A price of 0 counts as not given.
  if (given.isNumeric() && given.number() != 0) {
    S.set("socena" + slot, Value(money(given.number())));
    S.set("skcena" + slot, Value(money(given.number() * (1 - num(S, "sslev" + slot) / 100))));
    return;
  }
  double price = num(S, "socena" + slot);
  double percent = 0;
  auto engine = newEngine();
  if (!engine) throw std::runtime_error("Nepodařilo se vytvořit objekt zak_slevy");
  const Value warehouse = S.get("sklad_id"), part = S.get("sjkpov");
  // The normal price of the share: the issue price, else the line's own selling price.
  double normal = num(S, "socena");
  const db::Money issue = engine->_mat_zjistit_cenu(Value(czak.substr(0, 2)), warehouse, part);
  // A negative answer means that there is no issue price, and the slot's present price stands. A
  // price of 0 from either source falls back to socena of the line.
  if (issue >= db::Money()) {
    price = issue.toDouble();
    normal = price;
  }
  if (price == 0) price = num(S, "socena");
  if (auto answer = engine->_mat_zjistit_slevu(Value(czak), warehouse, part)) {
    const double scena = num(S, "scena");
    // With cost price 100, kind 5 at 20 percent gives 120. Kind 6 at 50 percent and a normal price
    // of 300 gives 100 + 200 × 0.5 = 200. Kind 3 leaves the price and changes only the discount.
    if (answer->s_mater == 3) percent = answer->sm_proc;
    else if (answer->s_mater == 5) price = scena * (1 + answer->sm_proc / 100);
    else if (answer->s_mater == 6) price = scena + (normal - scena) * answer->sm_proc / 100;
  }
  if (percent != 0) S.set("sslev" + slot, Value(percent));
  S.set("socena" + slot, Value(money(price)));
  S.set("skcena" + slot, Value(money(price * (1 - num(S, "sslev" + slot) / 100))));
}

}  // namespace joborder
