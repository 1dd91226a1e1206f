// Repricing of issued parts, reservations, supplier orders and claims: one
// family of passes told by a table of its members, and the customer's rabat
// group of the two rabat-matrix kinds.
#include "discount/engine/zak_slevy.h"
#include "discount/rules/rows.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace discount {

using db::Value;
using Hook = BrandDiscountPlugin::Hook;

namespace {

// Flags of a part row: bit 1 no discount, bit 2 no change of its price.
constexpr std::int64_t kPartUntouchable = 2 | 4;
// Compared with the order's tzk_tzk; a match selects the sales variant of the material group.
constexpr std::int64_t kSales = 9;
// The installation where kind 8 reprices supplier orders and claims too.
constexpr const char* kKind8Everywhere = "QUELMARD";

// Without a goVC object the answer is false, so kind 8 then leaves supplier orders and claims
// alone.
bool kind8OnOrders() {
  auto& h = host::host();
  return h.goVC && db::trimRight(h.goVC->cKodFirmy()) == kKind8Everywhere;
}

}  // namespace

// Holds what differs between the four tables, so that partPass and partStep can serve them all. A
// new difference belongs here as a field rather than as a test of the alias.
struct zak_slevy::PartTable {
  const char* alias;
  const char* idField;       // names the item in a failure
  Handover handover;
  // Base names of the columns; partStep appends the slot digit when the table has shares.
  const char* percentColumn;
  const char* priceColumn;
  bool shares;               // share columns, the price after discount, the parent's rows
  bool byCatalogue;          // standard price and part group also by catalogue number and supplier
  bool orderer;              // the orderer's rabat group, whatever the discount's subject
  bool kind8Always;          // else only in the installation kKind8Everywhere
};

namespace {

using T = zak_slevy::PartTable;
using H = zak_slevy::Handover;

// The one table with share columns, and so the one whose pass also walks the parent's rows.
const T kIssued{alias::kSkarty, "id",
                H{Hook::PrepocitatSkarty, &BrandDiscountPlugin::_prepocitat_skarty, &EngineState::oPar_prepocitat_skarty,
                  &EngineState::lModifiedSkarty},
                "sslev", "socena", true, false, false, true};
const T kReservations{alias::kSkrezer, "skrezer_id",
                      H{Hook::PrepocitatSkrezer, &BrandDiscountPlugin::_prepocitat_skrezer,
                        &EngineState::oPar_prepocitat_skrezer, &EngineState::lModifiedSkrezer},
                      "sslev", "socena", false, false, false, true};
// Orders and claims keep their price in sprocena, not socena, and a row may lack a stock item,
// hence the search by catalogue number.
const T kOrders{alias::kSkobjed, "skobjed_id",
                H{Hook::PrepocitatSkobjed, &BrandDiscountPlugin::_prepocitat_skobjed,
                  &EngineState::oPar_prepocitat_skobjed, &EngineState::lModifiedSkobjed},
                "sslev", "sprocena", false, true, true, false};
const T kClaims{alias::kSkkobjed, "skkobjed_id",
                H{Hook::PrepocitatSkkobjed, &BrandDiscountPlugin::_prepocitat_skkobjed,
                  &EngineState::oPar_prepocitat_skkobjed, &EngineState::lModifiedSkkobjed},
                "sslev", "sprocena", false, true, true, false};

// The columns of a share: the own share "C" has sslev, socena and skcenac,
// slot n has sslevn, socenan and skcenan.
std::string shareOf(const std::string& share) { return share == "C" || share == "c" ? std::string() : share; }

}  // namespace

bool zak_slevy::upravit_slevu_na_operacich_skarty() { return partPass(kIssued); }
bool zak_slevy::upravit_slevu_na_operacich_skrezer() { return partPass(kReservations); }
bool zak_slevy::upravit_slevu_na_operacich_skobjed() { return partPass(kOrders); }
bool zak_slevy::upravit_slevu_na_operacich_skkobjed() { return partPass(kClaims); }

bool zak_slevy::prepocitat_skarty(const MaterialPtr& toSlevM, const std::string& tcZnakKulan, int tiAkce) {
  return partStep(kIssued, toSlevM, tcZnakKulan, tiAkce);
}
// Tables without share columns pass "C", which partStep turns into an empty suffix.
bool zak_slevy::prepocitat_skrezer(const MaterialPtr& toSlevM, int tiAkce) {
  return partStep(kReservations, toSlevM, "C", tiAkce);
}
bool zak_slevy::prepocitat_skobjed(const MaterialPtr& toSlevM, int tiAkce) {
  return partStep(kOrders, toSlevM, "C", tiAkce);
}
bool zak_slevy::prepocitat_skkobjed(const MaterialPtr& toSlevM, int tiAkce) {
  return partStep(kClaims, toSlevM, "C", tiAkce);
}

// Walks one part table like the labour pass: each row goes through all calls, is written once, and
// the first failure names the item and ends the pass.
bool zak_slevy::partPass(const PartTable& t) {
  return krok([&]() -> bool {
    auto& wa = ds().area(t.alias);
    const Walked walked(rp_, t.alias, wa);
    rp_.toPlugin = rp_.plugin && rp_.plugin->has(t.handover.hook);
    const MaterialPtr now = oSleva_Uplatnena ? oSleva_Uplatnena->oSlevM : nullptr;
    // One part, in each call: the replaced discount off, then the applied one.
    auto item = [&](const std::string& share) -> bool {
      for (const auto& call : rp_.calls) {
        enterCall(call);
        // May be null when the call names no replaced discount; partStep accepts that.
        const MaterialPtr old = lZmenaSlevy && call.puvodni ? call.puvodni->oSlevM : nullptr;
        // The removal comes first, because it puts back the standard price or a zero percent and
        // would otherwise undo the discount just applied.
        if ((lZmenaSlevy && !partStep(t, old, share, 0)) || !partStep(t, now, share, call.akce)) return false;
      }
      return true;
    };
    auto walk = [&](const std::string& czak, const std::string& share, bool testFlags) -> bool {
      const Value key{czak};
      wa.setOrder("CZAK");
      for (bool at = wa.seek(key); at && !wa.eof() && wa.keyMatches(key); wa.skip()) {
        // The mask is 6, so either bit keeps a part of the own order out. The parent's rows are
        // walked without this test.
        if (testFlags && (wa.get("flags").integer() & kPartUntouchable) != 0) continue;
        // The part's steps write it once at their end (also when one fails).
        if (!rp_.toPlugin) rp_.heldRow.start(wa);
        const bool done = item(share);
        rp_.heldRow.finish();
        if (!done) {
          itemFailed(wa, t.idField);
          return false;
        }
      }
      return true;
    };
    // The dispatcher also enters the pass when only the parent has parts. The own walk then needs
    // no test of its own, as it ends at once when the seek finds no row.
    return walk(rp_.czak, "C", true) && (!t.shares || !rp_.parentParts || walk(rp_.parent, cZnakKulan, false));
  });
}

// Chooses whose rabat group applies. With z_id 10 and f_id 25 the result is 25, but 10 if the
// caller wants the orderer, if the contract's s_flags contain 2, or if f_id is 0.
std::int64_t zak_slevy::rabatCustomer(bool orderer) const {
  const std::int64_t z = integerMember(oZakazka.get(), "z_id");
  if (orderer) return z;
  const db::Bag* record = oSleva_Uplatnena ? oSleva_Uplatnena->oSmlouva.get() : nullptr;
  if (integerMember(record, "s_flags") & 2) return z;
  const std::int64_t f = integerMember(oZakazka.get(), "f_id");
  return f != 0 ? f : z;
}

// One step on one part: the kind of the discount decides on a new price, a new percent, both or
// neither, and only what was decided is written. Action 1 applies, any other action takes the
// discount back.
bool zak_slevy::partStep(const PartTable& t, const MaterialPtr& toSlevM, const std::string& share, int tiAkce) {
  return krok([&]() -> bool {
    auto& wa = itemArea(t.alias);
    if (rp_.toPlugin)
      return handOver(t.handover, wa, "toSlevM", Value(toSlevM), t.shares ? &share : nullptr, tiAkce);
    this->*(t.handover.modified) = true;
    const bool ownShare = share == "C" || share == "c";
    const std::string s = t.shares ? shareOf(share) : std::string();
    const int kind = toSlevM ? toSlevM->s_mater : 0;
    const double p = toSlevM ? toSlevM->sm_proc : 0;
    // The base for the markups of kinds 5, 6 and 8, which start from scena and not from the price
    // in the row.
    const db::Money stock = wa.get("scena").money();
    const Value warehouse = wa.get("sklad_id");
    const std::string variant(db::charPrefix(rp_.czak, 2));
    const bool contractSource = iZdrojSlevy == source::kContract || iZdrojSlevy == source::kNonAddressed;

    // The standard price, taken before anything is written.
    auto standard = [&](db::Money& price) -> bool {
      if (t.shares && ownShare) {
        price = wa.get("sbcena").money();
        return true;
      }
      const std::int64_t item = wa.get("poloz_id").integer();
      if (!t.byCatalogue || item != 0) return vydejni_cena(warehouse, Value(item), Value(variant), price);
      return vydejni_cena(warehouse, wa.get("sjkpov"), Value(variant), price, wa.get("d_id"));
    };
    // The matrix row of the current row for the customer's group: its
    // discount and margin percents; none when there is no row.
    auto matrix = [&](std::optional<std::pair<double, double>>& row) -> bool {
      const std::int64_t customer = rabatCustomer(t.orderer);
      // Groups are remembered by customer, including the answer that there is none, so a walk over
      // many parts asks once per customer.
      auto known = rabatGroups_.find(customer);
      if (known == rabatGroups_.end()) {
        if (!urci_rabatovou_skupinu_zakaznika(Value(customer), kMaterialGroup)) return false;
        known = rabatGroups_.emplace(customer, oRS).first;
      }
      // Set on a remembered answer too, so oRS holds the same value as after a fresh lookup.
      oRS = known->second;
      auto group = known->second.isObject() ? known->second.as<db::Bag>() : nullptr;
      const std::string warehouseKey = db::fn::str(warehouse.integer(), 10);
      auto& sklad = ds().area(alias::kSklad);
      std::string partGroup;
      bool stockFound = true;
      if (!t.byCatalogue) {
        stockFound = sklad.seek(Value(wa.get("poloz_id").integer()), "POLOZ_ID");
        if (stockFound) partGroup = sklad.get("srabsk").toString();
      } else {
        const std::string sjkpov = wa.get("sjkpov").toString();
        // Padded to the full width of the field, because the key joins warehouse and part number
        // and its pieces must line up with the index.
        const std::string part = db::padRight(sjkpov, static_cast<std::size_t>(sklad.fieldWidth("sjkpov")));
        if (sklad.seek(Value(warehouseKey + part), "SKLSJKPOV")) {
          partGroup = sklad.get("srabsk").toString();
        } else {
          std::string list;
          // A part not held in the warehouse takes its group from the relevant price list. If it
          // is missing there as well, the group stays blank and the search goes on with that.
          if (!urci_relevantni_cenik(warehouse, list, wa.get("d_id"))) return false;
          auto& cenik = ds().area(list);
          const Value key{db::padRight(sjkpov, static_cast<std::size_t>(cenik.fieldWidth("sjkpov")))};
          if (cenik.seek(key, "SJKPOV")) partGroup = cenik.get("srabsk").toString();
        }
      }
      // Having no group or no stock item is not a failure: row stays empty and the caller falls
      // back.
      if (!group || !stockFound) return true;
      auto& srabaty = ds().area(alias::kSrabaty);
      const auto partWidth = static_cast<std::size_t>(srabaty.fieldWidth("srabats"));
      const std::string code =
          db::padRight(member(group.get(), "rs_kod").toString(), static_cast<std::size_t>(srabaty.fieldWidth("srabatz")));
      // The row for the exact part group wins; the one with a blank part group is tried second and
      // serves as the general rule.
      for (const std::string& g : {db::padRight(partGroup, partWidth), db::padRight("", partWidth)})
        if (srabaty.seek(Value(warehouseKey + g + code), "SRABATSSZ")) {
          row = std::make_pair(srabaty.get("shrabsl").number(), srabaty.get("shrabrb").number());
          return true;
        }
      return true;
    };

    // An empty optional means that the column is left alone, which differs from writing zero.
    std::optional<db::Money> price;
    std::optional<double> percent;
    db::Money standardPrice;
    switch (kind) {
      case 3:
        percent = tiAkce == 1 ? p : 0;
        break;
      // A markup on the stock price: 200 with 15 percent gives 230, and the discount percent is
      // zeroed so that it does not cut the new price. Taking it back restores the standard price
      // and leaves the percent as it is.
      case 5:
        if (tiAkce == 1) {
          price = db::Money::fromDouble(stock.toDouble() * (1 + p / 100));
          percent = 0;
        } else {
          if (!standard(standardPrice)) return false;
          price = standardPrice;
        }
        break;
      // Keeps p percent of the margin: stock 200, standard 300 and p of 40 give 200 + 100 * 0.4 =
      // 240. The standard price is needed in both directions.
      case 6:
        if (!standard(standardPrice)) return false;
        if (tiAkce == 1) {
          price = db::Money::fromDouble(stock.toDouble() + (standardPrice.toDouble() - stock.toDouble()) * p / 100);
          percent = 0;
        } else {
          price = standardPrice;
        }
        break;
      case 7:
        if (tiAkce == 1) {
          std::optional<std::pair<double, double>> row;
          if (!matrix(row)) return false;
          // Without a matrix row, the discount's own percent counts for the two contract sources,
          // and zero for others.
          percent = row ? row->first : (contractSource ? p : 0);
        } else {
          percent = 0;
        }
        break;
      case 8:
        // Leaves price and percent undecided, so a supplier order or claim is not changed by this
        // kind elsewhere.
        if (!t.kind8Always && !kind8OnOrders()) break;
        if (tiAkce == 1) {
          std::optional<std::pair<double, double>> row;
          if (!matrix(row)) return false;
          if (row || contractSource) {
            // Uses the second value of the matrix row, the margin: stock 200 and 25 percent give
            // 250. A contract source without a row uses p instead; any other source falls to the
            // standard price below.
            price = db::Money::fromDouble(stock.toDouble() * (1 + (row ? row->second : p) / 100));
            percent = 0;
          } else {
            if (!standard(standardPrice)) return false;
            price = standardPrice;
          }
        } else {
          if (!standard(standardPrice)) return false;
          price = standardPrice;
        }
        break;
      default:
        break;
    }
    // Tables with shares go on even when nothing was decided, since their price after discount is
    // still recalculated.
    if (!price && !percent && !t.shares) return true;
    auto& row = rp_.heldRow;
    auto& f = rp_.partFields;
    // Column positions hold for one layout, table and suffix; a change of any of them empties all
    // three.
    if (f.layout != &wa.layout() || f.table != &t || f.share != s) f = {&wa.layout(), &t, s, {}, {}, {}};
    // The name is built and looked up at first use, so a column that no step needs is not required
    // to exist.
    auto field = [&](std::optional<std::size_t>& known, auto name) {
      if (!known) known = fieldIndex(wa, name());
      return *known;
    };
    auto priceField = [&] { return field(f.price, [&] { return t.priceColumn + s; }); };
    auto percentField = [&] { return field(f.percent, [&] { return t.percentColumn + s; }); };
    if (price) row.write(wa, written_, {{priceField(), Value(*price)}});
    if (percent) row.write(wa, written_, {{percentField(), Value(*percent)}});
    if (t.shares) {
      const std::size_t net = field(f.net, [&] { return s.empty() ? std::string("skcenac") : "skcena" + s; });
      // Read back through the held row after the writes above, so a value set in this step counts
      // and an untouched one keeps its earlier state. A price of 250 with 10 percent gives 225.
      const double after = row.get(wa, priceField()).number() * (1 - row.get(wa, percentField()).number() / 100);
      row.write(wa, written_, {{net, Value(db::Money::fromDouble(after))}});
    }
    return true;
  });
}

// Leaves the customer's rabat group in oRS as a record, or false when there is none. partStep
// copies it from there into its cache.
bool zak_slevy::urci_rabatovou_skupinu_zakaznika(const Value& teZakaznik, int tiTyp) {
  return krok([&] {
    const bool sales = integerMember(oZakazka.get(), "tzk_tzk") == kSales;
    // The contract being applied decides for itself; else the engine's own.
    db::BagPtr contract = oSleva_Uplatnena ? oSleva_Uplatnena->oSmlouva : nullptr;
    if (!contract) contract = oSmlouva;
    db::BagPtr group;
    // Only the material group can come from the contract, and only when the discount's source is
    // one of the two contract kinds; otherwise the customer's record decides.
    if (tiTyp == kMaterialGroup && contract &&
        (iZdrojSlevy == source::kContract || iZdrojSlevy == source::kNonAddressed)) {
      group = skupina_smlouvy(contract.get());
    } else {
      db::BagPtr customer;
      // Accepts a customer record or a customer number. Any other value, or a number without a
      // goVC object, leaves customer null and ends in the refusal below.
      if (teZakaznik.isObject()) {
        customer = teZakaznik.as<db::Bag>();
      } else if (teZakaznik.isNumeric()) {
        auto& h = host::host();
        customer = h.goVC ? h.goVC->Zakaznik_Karta(teZakaznik, 2, 1, ds().id()).as<db::Bag>() : nullptr;
      }
      if (!customer) refuseWith(text("KRS30713"));
      // The labour group ignores the sales distinction; any other requested type becomes the sales
      // or the ordinary material group.
      const int kind = tiTyp == kLabourGroup ? kLabourGroup : (sales ? kSalesMaterialGroup : kMaterialGroup);
      group = customerGroup(customer.get(), kind, iZnacka_id);
    }
    oRS = group ? Value(group) : Value(false);
  });
}

}  // namespace discount
