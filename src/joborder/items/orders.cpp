// Supplier orders of what a reservation left open, quotation claims, and
// what they need: the part's data from its stock card or from the
// warehouse's price lists, the order of those lists and the default order
// type of a warehouse.
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/framework/step.h"
#include "host/schema/pricelists.h"
#include "host/session/host.h"
#include "joborder/items/reservations.h"

namespace joborder {

using db::Value;
namespace r = reservation;

namespace {

// These names serve both as the work-area aliases looked up in the data session and, for the two
// order tables, as the table names noted in callRows_.
constexpr const char* kSkobjed = "skobjed";
constexpr const char* kSkkobjed = "skkobjed";
constexpr const char* kSklad = "sklad";
constexpr const char* kSklady = "sklady";
constexpr const char* kSkdoda = "skdoda";
constexpr const char* kSkurgent = "skurgent";
constexpr const char* kCenik = "cenik";

// A value that is not numeric counts as 0, so a missing reservation or VAT type needs no check by
// the caller.
double numberOf(const Value& v) { return v.isNumeric() ? v.number() : 0; }

}  // namespace

// ---- The order step and the claim path.

bool ReservationService::objednavka_() {
  return step([&]() -> bool {
    const Part& part = *call_.part;
    // What the reservation could not cover is ordered: with 8 wanted and 6 reserved, 2 go to
    // objednavka_dilu. Nothing reserved leaves the whole quantity.
    const double shortfall = part.nMnoz - numberOf(call_.result->get("nRezervovano"));
    if (!(shortfall > 0) || part.oSklady.empty()) return true;
    // Only the first warehouse of the part takes the order, even when a later one has its stock
    // card.
    call_.warehouse = part.oSklady.front();
    const double ordered = objednavka_dilu(shortfall, false);
    // A negative quantity means failure. Zero is a valid answer, given when the row was refused
    // because of another user's change.
    if (ordered < 0) return false;
    call_.result->set("nObjednano", Value(ordered));
    return true;
  });
}

bool ReservationService::cenova_nabidka_() {
  int index = 0;
  for (const auto& part : oDily) {
    // The call state points into oDily, so the list must not change while the loop runs.
    call_.part = &part;
    call_.index = ++index;
    call_.result = newResult(part);
    // The first failing part ends the loop. Its result is not added, while those of the earlier
    // parts stay in oVysledky.
    if (!narokovani_()) return false;
    oVysledky->add(Value(call_.result));
  }
  return true;
}

bool ReservationService::narokovani_() {
  return step([&]() -> bool {
    const Part& part = *call_.part;
    if (!(part.nMnoz > 0) || part.oSklady.empty()) return true;
    call_.warehouse = part.oSklady.front();
    // A claim covers the full quantity; unlike an order, it subtracts no reservation.
    const double claimed = objednavka_dilu(part.nMnoz, true);
    if (claimed < 0) return false;
    call_.result->set("nObjednano", Value(claimed));
    return true;
  });
}

// ---- The part's data.

double ReservationService::objednavka_dilu(double tnMnoz, bool claim) {
  const bool ok = step([&] {
    auto& ds = session();
    auto& sklad = ds.area(kSklad);
    const std::string& number = call_.part->cSjkpov;
    if (sklad.seek(Value(stockKey(sklad, call_.warehouse, number)), "SKLSJKPOV")) {
      oSklad = sklad.scatter();
      return;
    }
    // From here the part has no stock card. The blank record keeps oSklad usable by
    // objednavka_zapis when there is no list or no list holds the part.
    oSklad = sklad.blankBag();
    auto lists = urci_relevantni_cenik(call_.warehouse);
    if (!lists) return;
    for (const auto& name : *lists) {
      bool hit = false;
      if (open_data_cenik(name)) {
        auto& cenik = ds.area(kCenik);
        // The part number is padded to the field's width to form a full-length key for the seek.
        const Value key{db::padRight(number, static_cast<std::size_t>(cenik.fieldWidth("sjkpov")))};
        if (cenik.seek(key, "SJKPOV")) {
          auto record = cenik.scatter();
          // The price-list record is given the fields of a stock card that objednavka_zapis reads:
          // no stock item, hence poloz_id 0, and the VAT type under the name sdan.
          record->set("sklad_id", Value(call_.warehouse)).set("poloz_id", Value(0)).set("sdan", record->get("typdph"));
          oSklad = record;
          hit = true;
        }
      }
      // Leaving before the close below keeps the list that held the part open for the next part.
      if (hit) break;
      if (lZaviratDataCeniku || !edition_.reusePriceList) {
        oDataCenik.reset();
        openPriceList_.clear();
      }
    }
  });
  if (!ok) return -1;
  return objednavka_zapis(tnMnoz, claim);
}

std::optional<std::vector<std::string>> ReservationService::urci_relevantni_cenik(std::int64_t tiSklad) {
  // The answer is kept per warehouse, including the empty optional of a missing warehouse; a
  // failed step is not kept.
  if (auto known = callLists_.find(tiSklad); known != callLists_.end()) return known->second;
  std::optional<std::vector<std::string>> answer;
  const bool ok = step([&] {
    auto& ds = session();
    auto& sklady = ds.area(kSklady);
    if (!sklady.seek(Value(tiSklad), "SKLAD_ID")) return;
    // From here an empty list means a warehouse without price lists, while no value means that the
    // warehouse does not exist.
    answer.emplace();
    const auto byDefault = host::schema::defaultPriceListName(tiSklad);
    // A stored name becomes a file's name: only a plain name of a list.
    auto add = [&](const Value& stored) {
      const std::string name = db::trimRight(stored.isText() ? stored.text() : std::string());
      // A blank name stands for the warehouse's default list, if it has one. Names are compared
      // without regard to case and the first occurrence sets the place: cenA, blank, cenA, cenB
      // for warehouse 7 give cenA, cen_070, cenB.
      if (name.empty()) {
        if (!byDefault) return;
        for (const auto& n : *answer)
          if (db::lowerName(n) == db::lowerName(*byDefault)) return;
        answer->push_back(*byDefault);
        return;
      }
      // A bad name only leaves a message and is skipped; the remaining lists are still searched.
      if (!host::schema::isPriceListName(name)) {
        cErrorMessage = "Ceník \"" + name + "\" skladu " + std::to_string(tiSklad) +
                        " nemá platný název souboru ceníku (jen písmena, číslice, '_' a '-'); ceník byl vynechán";
        return;
      }
      for (const auto& n : *answer)
        if (db::lowerName(n) == db::lowerName(name)) return;
      answer->push_back(name);
    };
    // With ob_dod 1 the warehouse's own row names its single list and the suppliers are not read.
    if (numberOf(sklady.get("ob_dod")) == 1) {
      add(sklady.get("def_cen"));
      return;
    }
    auto& skdoda = ds.area(kSkdoda);
    const std::string order = skdoda.order();
    // Without an index order the suppliers are read in record order, which becomes the lookup
    // order of their lists. The previous order is set again after the scan.
    skdoda.clearOrder();
    for (skdoda.goTop(); !skdoda.eof(); skdoda.skip())
      if (skdoda.get("sklad_id").integer() == tiSklad) add(skdoda.get("def_cen"));
    skdoda.setOrder(order);
  });
  if (!ok) return std::nullopt;
  callLists_.emplace(tiSklad, answer);
  return answer;
}

bool ReservationService::open_data_cenik(const std::string& name) {
  if (edition_.reusePriceList && oDataCenik && db::lowerName(openPriceList_) == db::lowerName(name)) return true;
  // Every list opens under the same alias, so the previous data object has to go before the next
  // one is opened.
  oDataCenik.reset();
  openPriceList_.clear();
  bool opened = false;
  // The result of the step is not used: a list that cannot be opened returns false and the search
  // moves on to the next one.
  step([&] {
    auto data = std::dynamic_pointer_cast<host::framework::DataObject>(newDataObject());
    if (!data) return;
    data->_add_table(Value(host::schema::priceListPath(name)), Value(kCenik));
    if (data->_open_tables() == 1) {
      oDataCenik = data;
      openPriceList_ = name;
      opened = true;
      return;
    }
    cErrorMessage = data->cErrorMessage.empty() ? std::string(texts::kTablesNotOpened) : data->cErrorMessage;
  });
  return opened;
}

std::string ReservationService::vychozi_typob(std::int64_t tiSklad) {
  if (auto known = callOrderTypes_.find(tiSklad); known != callOrderTypes_.end()) return known->second;
  std::string answer;
  auto& ds = session();
  const std::string before = ds.currentAlias();
  const bool ok = step([&] {
    auto& sklady = ds.area(kSklady);
    // A missing warehouse gives brand 0, so only default rows with brand 0 can then match.
    const std::int64_t brand = sklady.seek(Value(tiSklad), "SKLAD_ID") ? sklady.get("znacka_id").integer() : 0;
    auto& urgent = ds.area(kSkurgent);
    const std::string order = urgent.order();
    urgent.clearOrder();
    for (urgent.goTop(); !urgent.eof(); urgent.skip()) {
      // The first row in record order that matches warehouse, brand and the default mark wins;
      // later defaults are ignored.
      if (urgent.get("sklad_id").integer() == tiSklad && urgent.get("znacka_id").integer() == brand &&
          urgent.get("urg_def").logical()) {
        answer = db::trimRight(urgent.get("typob").text());
        break;
      }
    }
    urgent.setOrder(order);
  });
  // The work area selected before the call is selected again, also after a failed step.
  if (!before.empty() && ds.used(before)) ds.select(before);
  // An empty type is kept too, so a warehouse without a default is scanned once.
  if (ok) callOrderTypes_.emplace(tiSklad, answer);
  return answer;
}

// ---- The order row and the claim row.

double ReservationService::objednavka_zapis(double tnMnoz, bool claim) {
  auto& ds = session();
  // The depth on entry tells the failure path below whether a transaction begun here is still
  // open.
  const int level = ds.txnLevel();
  double ordered = 0;
  const bool ok = step([&]() -> bool {
    const Part& part = *call_.part;
    const std::int64_t flags = part.iFlags;
    auto& rows = ds.area(claim ? kSkkobjed : kSkobjed);
    auto row = rows.blankBag();
    const auto& S = *oSklad;
    row->set("sklad_id", Value(call_.warehouse)).set("poloz_id", Value(numberOf(S.getOr("poloz_id", {}))));
    fillRequestFields(*row, claim);
    row->set("sjkpov", Value(part.cSjkpov));
    // Names: the record's, else the passed one split at the width of the first line.
    const std::string first = S.getOr("snazev", {}).isText() ? S.get("snazev").text() : std::string();
    const std::string second = S.getOr("snazed", {}).isText() ? S.get("snazed").text() : std::string();
    const auto width = static_cast<std::int64_t>(first.empty() ? rows.fieldWidth("snazev") : db::charCount(first));
    row->set("snazev", Value(db::trimBoth(first).empty() ? part.cNazev : first));
    row->set("snazed", Value(db::trimBoth(second).empty() ? db::fn::substr(part.cNazev, width + 1) : second));
    row->set("skusy", Value(tnMnoz));
    row->set("scena", S.getOr("scena", {}).isNumeric() ? S.get("scena") : Value(db::Money()));
    row->set("sjedno", S.getOr("sjedno", Value("")));
    // The request's flags are mapped to the bits stored in the row; kSent alone gives 32.
    row->set("flags", Value((flags & r::kNoDiscount ? 2 : 0) | (flags & r::kPriceLocked ? 4 : 0) |
                            (flags & r::kSent ? 32 : 0)));

    // Unit price.
    const auto price = cena_radku(part.yCena, !claim && edition_.priceWhenZero && (flags & r::kPriceWhenZero));
    if (!price) return false;
    row->set("sprocena", Value(*price));
    // Discount.
    if (lNezjistovatSlevu) row->set("sslev", Value(part.nSleva));
    else if (typRezObj() == r::kForJobOrder && !zjistit_slevu(*row, "sprocena", part.yCena, flags)) return false;
    // Order type.
    std::string typob;
    // A claim takes just the type passed in. An order with none, or an empty one, falls back to
    // the warehouse's default where the edition has it.
    if (claim) {
      if (call_.tcTypOb.isText()) typob = call_.tcTypOb.text();
    } else if (call_.tcTypOb.isText() && !call_.tcTypOb.text().empty()) {
      typob = call_.tcTypOb.text();
    } else if (edition_.defaultOrderType) {
      typob = vychozi_typob(call_.warehouse);
    }
    row->set("typob", Value(typob));
    const std::int64_t vat = static_cast<std::int64_t>(numberOf(S.getOr("sdan", {})));
    // VAT type 0, as in a blank record, is stored as 1; other values are kept.
    row->set("typdph", Value(vat == 0 ? 1 : vat));
    // Rows committed at once get their id inside their own transaction.
    if (!lTableUpdateWhenWrite && !drawId(*row)) return false;
    if (!claim) {
      row->set("spozn", Value(cSpozn)).set("ajobs_id", Value(part.ajobs_id));
      if (rows.hasField("NumComm")) row->set("NumComm", Value(cNumComm));
    } else {
      row->set("z_id", Value(0)).set("v_id", Value(0)).set("ajobs_id", Value(0));
    }
    row->remove(claim ? "skkobjed_id" : "skobjed_id");
    row->remove("dt_add");
    row->remove("uzi_id_add");
    if (lTableUpdateWhenWrite) {
      ds.begin();
      const Commit stored = commitRow(rows, *row, nullptr);
      // Without an id the step fails, and the transaction begun above is rolled back below if it
      // is still open.
      if (stored == Commit::NoId) return false;
      if (stored == Commit::Refused) {
        cErrorMessage = std::string(claim ? "Nárokování" : "Objednávku") + " dílu " + part.cSjkpov +
                        " se nepodařilo uložit: data mezitím změnil jiný uživatel";
        // A refused row does not fail the call: ordered stays 0, the message is set and the next
        // part can go on.
        return true;
      }
    } else {
      rows.append(*row);
      // A row not committed here is noted by table and record number, so that it can be found
      // again.
      callRows_.push_back({claim ? kSkkobjed : kSkobjed, rows.recno()});
    }
    copyToCursor(claim ? "cAddedSkkobjed" : "cAddedSkobjed", rows);
    ordered = tnMnoz;
    return true;
  });
  if (ok) return ordered;
  // Only a transaction deeper than the one on entry is rolled back; the caller's own stays open.
  if (ds.txnLevel() > level) ds.rollback();
  rowFailed();
  return -1;
}

}  // namespace joborder
