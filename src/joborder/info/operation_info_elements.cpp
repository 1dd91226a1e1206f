// The operation info's elements: labour positions, issued parts,
// reservations and open supplier orders of a job order, with the
// recapitulation, the packages and the VAT of the total they add to.
#include <unordered_map>

#include "host/framework/cdph.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/joborders.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/info/operation_info_parts.h"

namespace joborder {

using namespace opinfo;

// Members are set in the order of kElementMembers, because addElement hands over its values by
// position and not by name.
Bag makeElementShape() {
  Bag b;
  for (const char* m : kElementMembers) b.set(m, Value());
  return b;
}

namespace {

// The slot of a derived job order as an index 1..6.
int slotIndex(const std::string& slot) {
  // An empty text or a longer one such as "12" fails the length test and ends in the error below.
  // "3" gives 3, which callers add to the position of an own-share field to reach that slot's
  // column.
  if (slot.size() == 1 && slot[0] >= '1' && slot[0] <= '6') return slot[0] - '0';
  host::raise(db::err::kFieldNotFound, "The slot '" + slot + "' of a derived job order is not 1 to 6");
}

}  // namespace

namespace {

// The members of a recapitulation entry: iTyp, cTyp, cZak, the amounts and,
// for a total, the VAT and the final price.
constexpr std::size_t kFirstAmount = 3;
// The amounts take positions 3 to 9, so the two VAT members and the final price of a total stand
// at 10, 11 and 12.
constexpr std::size_t kFirstTotalMember = kFirstAmount + 7;
const char* const kTotalMembers[3] = {"yDph1", "yDph2", "yKoncova_cena"};

// The shape of an entry, all members null.
const Bag& recapShape(bool total) {
  // Built once, on the first call. Entries made from one shape share its names, which is how
  // flushRecapitulation recognises a bag that it can fill in one go.
  static const Bag shapes[2] = {[] {
                                  Bag b;
                                  for (const char* m : {"iTyp", "cTyp", "cZak"}) b.set(m, Value());
                                  for (const char* m : kAmountNames) b.set(m, Value());
                                  return b;
                                }(),
                                [] {
                                  Bag b;
                                  for (const char* m : {"iTyp", "cTyp", "cZak"}) b.set(m, Value());
                                  for (const char* m : kAmountNames) b.set(m, Value());
                                  for (const char* m : kTotalMembers) b.set(m, Value());
                                  return b;
                                }()};
  return shapes[total ? 1 : 0];
}

// A new entry of that shape with its values.
BagPtr newRecapEntry(bool total, std::vector<Value>&& values) {
  // The values must come in the shape's order: 10 for a plain entry, 13 for a total.
  return std::make_shared<Bag>(recapShape(total), std::move(values));
}

}  // namespace

// Gives an index and not a pointer, since recap_ grows while contributions come in and a pointer
// into it could go stale.
std::size_t zak_operace_info::recapEntry(const std::string& key) const {
  // A single job order has a few entries; a collection's are indexed.
  if (lKolekce) {
    auto it = recapIndex_.find(key);
    return it == recapIndex_.end() ? kNoEntry : it->second;
  }
  for (std::size_t i = 0; i < recap_.size(); ++i)
    if (recap_[i].key == key) return i;
  return kNoEntry;
}

// Sums are kept in the accumulators while rows are read. Until this runs, an entry's bag holds
// just the amounts of its first contribution, so it has to follow the last contribute and the VAT
// of finalizuj_soucet.
void zak_operace_info::flushRecapitulation() {
  for (auto& a : recap_) {
    if (a.bag->sharesNames(recapShape(a.total))) {
      // As made: all values at once, the first three kept.
      std::vector<Value> values(a.bag->size());
      // assign replaces the whole set of values, so iTyp, cTyp and cZak are carried over first or
      // they would be lost.
      for (std::size_t i = 0; i < kFirstAmount; ++i) values[i] = a.bag->value(i);
      for (std::size_t i = 0; i < 7; ++i) values[kFirstAmount + i] = Value(a.amounts[i]);
      if (a.total) {
        values[kFirstTotalMember] = Value(a.dph1);
        values[kFirstTotalMember + 1] = Value(a.dph2);
        values[kFirstTotalMember + 2] = Value(a.koncova);
      }
      a.bag->assign(std::move(values));
      continue;
    }
    // A bag whose names are no longer the shape's gets its members one by one, with the name given
    // beside the position.
    for (std::size_t i = 0; i < 7; ++i) a.bag->setAt(kFirstAmount + i, kAmountNames[i], Value(a.amounts[i]));
    if (a.total) {
      a.bag->setAt(kFirstTotalMember, kTotalMembers[0], Value(a.dph1));
      a.bag->setAt(kFirstTotalMember + 1, kTotalMembers[1], Value(a.dph2));
      a.bag->setAt(kFirstTotalMember + 2, kTotalMembers[2], Value(a.koncova));
    }
  }
}

bool zak_operace_info::napln_operace() {
  return step([&] {
    fillOne();
    flushRecapitulation();
  });
}

bool zak_operace_info::napln_operace_kolekce() {
  return step([&] {
    // fillOne and the methods under it take no parameters but read the current job order from
    // these fields, so each one is set anew before the call. iTypdphDJM matters most: napln_pozice
    // and napln_djm overwrite it, and a value left over would pass to the next order.
    for (const auto& o : orders_) {
      cCzak = o.czak;
      cCzakR = o.entry->get("czakR").text();
      cTypVRodici = o.entry->get("cTypVRodici").text();
      iTypdphDJM = static_cast<int>(o.entry->get("iTypdphDJM").integer());
      oAozak = o.entry->get("oAozak").as<Bag>();
      iAozak_id = o.aozak_id;
      // Has to come before fillOne, which reads positions and issues through the aliases chosen
      // here.
      useTablesOf(o.source);
      fillOne();
      // Reached once fillOne has returned, so an order whose filling throws is neither marked nor
      // counted here.
      o.entry->set("iResult", Value(1));
      ++iZakazekOK;
    }
    // Done once after the loop, because the "ALL" entries gather amounts from every order.
    flushRecapitulation();
  });
}

void zak_operace_info::useTablesOf(int source) {
  // Any source other than kWorking selects the archive tables.
  bool working = source == kWorking;
  cAliasAozak = working ? alias::kAozak : alias::kAozakArchive;
  cAliasAopozice = working ? alias::kAopozice : alias::kAopoziceArchive;
  cAliasSkarty = working ? alias::kSkarty : alias::kSkartyArchive;
  cTextAlias_ = working ? alias::kAotext : alias::kAotextArchive;
}

// The order of the steps matters. napln_pozice may find the VAT type that napln_djm uses, and
// finalizuj_soucet computes the VAT from the total's bases, so whatever adds to the total must run
// before it.
void zak_operace_info::fillOne() {
  jobLists_.clear();
  auto& settings = ds().area(alias::kZakazky);
  // Without a settings record the rate is 0, and the labour costs derived from it come to 0 as
  // well.
  sazbaMech_ = settings.eof() ? 0.0 : settings.get("z_sazbame").number();
  napln_pozice();
  napln_material();
  // Reservations and open supplier orders: the job order's own, always from
  // the working tables.
  const auto& cr = ds().area(alias::kSkrezer).positions(kReservationFields);
  eachRow(alias::kSkrezer, cCzak, [&](const Row& r) { pridej_rezervaci(r, cr); });
  const auto& co = ds().area(alias::kSkobjed).positions(kOrderFields);
  eachRow(alias::kSkobjed, cCzak, [&](const Row& r) {
    // A row with a non-zero vykryto is left out; the others count as open orders.
    if (at(r, co[R_vykryto], "vykryto").number() == 0) pridej_objednavku(r, co);
  });
  napln_djm();
  napln_finpol();
  finalizuj_soucet();
}

// Two passes: the order's own rows with share 0, then, for a derived order, the parent's rows with
// the share of its slot. Both end in pridej_pozici, and the elements carry the number of the
// current order, not the parent's.
void zak_operace_info::napln_pozice() {
  const char* table = cAliasAopozice.c_str();
  const auto& c = ds().area(table).positions(kPosFields);
  eachRow(table, cCzak, [&](const Row& r) {
    // A row of category 97 makes no element. It only supplies the VAT type of the small
    // consumables, and the parent's such row is skipped below without being used.
    if (at(r, c[P_bkods], "bkods").integer() == 97) {
      iTypdphDJM = static_cast<int>(at(r, c[P_typdph], "typdph").integer());
      return;
    }
    if (at(r, c[P_kulc], "kulcc").number() != 0) pridej_pozici(r, c, 0);
  });
  // slotIndex raises an error for anything but 1 to 6, so it is called only when there is a parent
  // order.
  if (cCzakR.empty()) return;
  int slot = slotIndex(cTypVRodici);
  eachRow(table, cCzakR, [&](const Row& r) {
    if (at(r, c[P_bkods], "bkods").integer() == 97) return;
    // The seven share columns lie side by side, own share first, so slot 3 reads kulc3. A share of
    // 0 means that the row does not concern this order.
    if (at(r, c[P_kulc + slot], "kulc").number() != 0) pridej_pozici(r, c, slot);
  });
}

void zak_operace_info::pridej_pozici(const Row& r, const std::vector<int>& c, int slot) {
  Element d;
  d.cTyp = "P";
  d.k = at(r, c[P_kulc + slot], "kulc").number();
  d.cenaMJ = at(r, c[P_bhod + slot], "bhod").money();
  double bskut = at(r, c[P_bskut], "bskut").number();
  // The share scales the quantity: 4 units with a share of 0.5 give 2. The amounts bscn and bkcn
  // below are for the whole row, so they are multiplied by the share alone and not by the
  // quantity.
  d.qty = bskut * d.k;
  d.mj = rtrim(at(r, c[P_bmj], "bmj").text());
  d.pred = money(at(r, c[P_bscn + slot], "bscn").number() * d.k);
  d.sleva = at(r, c[P_bslev + slot], "bslev").number();
  d.po = money(at(r, c[P_bkcn + slot], "bkcn").number() * d.k);
  d.typdph = static_cast<int>(at(r, c[P_typdph], "typdph").integer());
  d.kod = rtrim(at(r, c[P_bpol], "bpol").text());
  d.p1 = rtrim(at(r, c[P_btext1], "btext1").text());
  d.p2 = rtrim(at(r, c[P_btext2], "btext2").text());
  d.p3 = rtrim(at(r, c[P_btext3], "btext3").text());
  // A table without this column gives 0, while the fields read through `at` raise an error when
  // absent.
  d.ajobs = optInt(r, c[P_ajobs_id]);
  d.paket = at(r, c[P_paket], "paket").text();
  // Costs by the labour category; p is the units per hour, 0 read as 1.
  auto bkods = at(r, c[P_bkods], "bkods").integer();
  double bhodm = at(r, c[P_bhodm], "bhodm").number();
  double bskutm = at(r, c[P_bskutm], "bskutm").number();
  double p = at(r, c[P_prevod], "prevod").number();
  if (p == 0) p = 1;
  // Both stay 0 for a category that no branch below names, such as 90. The cost is for the whole
  // row; the share is applied once, at the end.
  double unit = 0, cost = 0;
  if (bkods < 90) {
    unit = bhodm;
    cost = bhodm * bskutm;
  } else if (bkods == 95 || bkods == 96) {
    unit = at(r, c[P_bmcn], "bmcn").number();
    cost = unit;  // a whole amount
  } else if (bkods == 98 || (bkods == 99 && bhodm == 0)) {
    // With a rate of 600 and p of 10 the unit costs 60, and a bskutm of 5 gives a cost of 300.
    unit = sazbaMech_ / p;
    cost = unit * bskutm;
  } else if (bkods == 99) {
    unit = bhodm;  // a rate of the position's own unit
    cost = bhodm * bskut;
  }
  d.nakladyMJ = money(unit);
  d.naklady = money(cost * d.k);
  // Labour has no stock item, hence false and 0. The row is copied last, because copying a row
  // read ahead gives its bag away and nothing can be read from it afterwards.
  addElement(std::move(d), lScatterName ? r.copy() : nullptr, false, 0);
}

void zak_operace_info::napln_material() {
  readIssues(cCzak, 0);
  if (!cCzakR.empty()) readIssues(cCzakR, slotIndex(cTypVRodici));
}

void zak_operace_info::readIssues(const std::string& czak, int slot) {
  const auto& c = ds().area(cAliasSkarty).positions(kIssFields);
  // One walk: the rows that become elements wait until the cost rows
  // (movement 27, the first one of each stock item) are known.
  struct Waiting {
    Element d;
    BagPtr copy;
    std::int64_t poloz;
    bool noCost;
  };
  // Elements are added after the walk, in the order in which their rows were read, so a cost row
  // may stand anywhere among the issues.
  std::vector<Waiting> waiting;
  std::unordered_map<std::int64_t, Money> costRows;
  eachRow(cAliasSkarty.c_str(), czak, [&](const Row& r) {
    std::int64_t poloz = at(r, c[S_poloz_id], "poloz_id").integer();
    if (at(r, c[S_skod], "skod").integer() == host::schema::kSkodCostRow) {
      // try_emplace leaves an existing entry alone, which makes the first cost row of an item win
      // over later ones.
      costRows.try_emplace(poloz, at(r, c[S_scena], "scena").money());
      return;
    }
    if (at(r, c[S_kulc + slot], "kulc").number() == 0) return;
    // Braces evaluate from left to right, so material reads its fields before r.copy() may move
    // the bag away. Swapping the two would read from an empty pointer.
    Waiting w{material(r, c, slot), lScatterName ? r.copy() : nullptr, poloz, false};
    w.noCost = w.d.nakladyMJ == Money();
    waiting.push_back(std::move(w));
  });
  for (auto& w : waiting) {
    if (w.noCost) {
      auto it = costRows.find(w.poloz);
      if (it != costRows.end()) {
        // A quantity of 4 with a cost row of 12.50 gives costs of 50. Without a cost row the item
        // keeps its zero cost.
        w.d.nakladyMJ = it->second;
        w.d.naklady = money(w.d.qty * it->second.toDouble());
      }
    }
    addElement(std::move(w.d), std::move(w.copy), true, w.poloz);
  }
}

zak_operace_info::Element zak_operace_info::material(const Row& r, const std::vector<int>& c, int slot) const {
  Element d;
  d.cTyp = "S";
  d.k = at(r, c[S_kulc + slot], "kulc").number();
  double spocet = at(r, c[S_spocet], "spocet").number();
  d.cenaMJ = at(r, c[S_socena + slot], "socena").money();
  // The sign is turned, so a negative spocet becomes a positive quantity: -4 with a share of 0.5
  // gives 2. At a price of 100 and a discount of 10 percent, pred is 200 and po 180.
  d.qty = -spocet * d.k;
  d.mj = rtrim(at(r, c[S_sjedno], "sjedno").text());
  d.pred = money(-spocet * d.cenaMJ.toDouble() * d.k);
  d.sleva = at(r, c[S_sslev + slot], "sslev").number();
  d.po = money(d.pred.toDouble() * (1 - d.sleva / 100));
  d.typdph = static_cast<int>(at(r, c[S_typdph], "typdph").integer());
  d.kod = rtrim(at(r, c[S_sjkpov], "sjkpov").text());
  d.p1 = rtrim(at(r, c[S_snazev], "snazev").text());
  d.p2 = rtrim(at(r, c[S_snazed], "snazed").text());
  d.ajobs = optInt(r, c[S_ajobs_id]);
  d.paket = at(r, c[S_paket], "paket").text();
  d.nakladyMJ = at(r, c[S_scena], "scena").money();  // 0: the cost row's, when there is one
  d.naklady = money(d.qty * d.nakladyMJ.toDouble());
  return d;
}

// A reservation ('R', price socena) or an open supplier order ('O', price sprocena).
void zak_operace_info::request(const Row& r, const std::vector<int>& c, const char* kind) {
  // One routine serves both kinds because their field sets agree in order, differing only in the
  // price column at R_price. R_vykryto exists for orders alone and must not be read here. No share
  // applies, so k stays 1.
  Element d;
  d.cTyp = kind;
  double skusy = at(r, c[R_skusy], "skusy").number();
  d.cenaMJ = at(r, c[R_price], "price").money();
  d.qty = skusy;
  d.mj = rtrim(at(r, c[R_sjedno], "sjedno").text());
  d.pred = money(skusy * d.cenaMJ.toDouble());
  d.sleva = at(r, c[R_sslev], "sslev").number();
  d.po = money(skusy * d.cenaMJ.toDouble() * (1 - d.sleva / 100));
  d.typdph = static_cast<int>(at(r, c[R_typdph], "typdph").integer());
  d.kod = rtrim(at(r, c[R_sjkpov], "sjkpov").text());
  d.p1 = rtrim(at(r, c[R_snazev], "snazev").text());
  d.p2 = rtrim(at(r, c[R_snazed], "snazed").text());
  d.ajobs = optInt(r, c[R_ajobs_id]);
  d.paket = at(r, c[R_paket], "paket").text();
  d.nakladyMJ = at(r, c[R_scena], "scena").money();
  d.naklady = money(skusy * d.nakladyMJ.toDouble());
  // Read before the call, since r.copy() may hand the row's bag over. A row without a positive
  // poloz_id gets no stock item copy.
  auto poloz = at(r, c[R_poloz_id], "poloz_id").integer();
  addElement(std::move(d), lScatterName ? r.copy() : nullptr, poloz > 0, poloz);
}

void zak_operace_info::pridej_rezervaci(const Row& r, const std::vector<int>& c) { request(r, c, "R"); }

void zak_operace_info::pridej_objednavku(const Row& r, const std::vector<int>& c) { request(r, c, "O"); }

// The common end of all four kinds of element: it builds the bag, lists it, then adds it to the
// recapitulation, its package and its job. Strings of `d` are moved into the bag on the way, so
// later steps must read them from `el`.
void zak_operace_info::addElement(Element&& d, BagPtr copy, bool stockCopy, std::int64_t poloz) {
  Money z1, z2, z0;
  // The base is the amount after discount. It goes whole into one of three: type 2 to z2, types 3
  // and 4 to z0, any other type to z1.
  splitBase(d.typdph, d.po, z1, z2, z0);
  Money sleva = d.pred - d.po;
  // The members in the order of kElementMembers.
  Value row, stockRow;
  // 1. The copies of the source row and of its stock item.
  if (lScatterName) {
    row = Value(std::move(copy));
    if (stockCopy) {
      bool known = false;
      auto ahead = stockAhead(poloz, known);
      // `known` with a null bag means that the item was looked up ahead and has no row, so the
      // member stays null without another seek.
      if (known) {
        if (ahead) stockRow = Value(std::move(ahead));
      } else {
        auto& sklad = ds().area(alias::kSklad);
        if (sklad.seek(Value(poloz), "POLOZ_ID")) stockRow = Value(sklad.scatter());
      }
    }
  }
  BagPtr el;
  {
    // Moved in, not copied through an initializer list.
    std::vector<Value> values;
    // The static assertions in the parts header check the names and not this sequence, so a new
    // member has to be inserted at the same place in both.
    values.reserve(element::kCount);
    values.emplace_back(cCzak);
    values.emplace_back(d.cTyp);
    values.push_back(std::move(row));
    values.push_back(std::move(stockRow));
    values.emplace_back(d.k);
    values.emplace_back(d.cenaMJ);
    values.emplace_back(d.qty);
    values.emplace_back(std::move(d.mj));
    values.emplace_back(d.pred);
    // This is the discount in percent; the `sleva` two lines below is its amount, pred less po.
    values.emplace_back(d.sleva);
    values.emplace_back(d.po);
    values.emplace_back(sleva);
    values.emplace_back(d.typdph);
    values.emplace_back(z1);
    values.emplace_back(z2);
    values.emplace_back(z0);
    values.emplace_back(std::move(d.kod));
    values.emplace_back(std::move(d.p1));
    values.emplace_back(std::move(d.p2));
    values.emplace_back(std::move(d.p3));
    values.emplace_back(d.ajobs);
    values.emplace_back(std::move(d.paket));
    values.emplace_back(d.nakladyMJ);
    values.emplace_back(d.naklady);
    el = std::make_shared<Bag>(elementShape(), std::move(values));
  }
  // 2. The list.
  oOperace->add(Value(el));
  // 3. The recapitulation, the total and the package.
  const Money amounts[7] = {d.naklady, d.pred, sleva, d.po, z1, z2, z0};
  // Only 'P' is labour. Issues, reservations and open orders all add to the material entry.
  bool labour = d.cTyp[0] == 'P';
  contribute(labour ? recap::kLabour : recap::kMaterial, labour ? txt::kLabour : txt::kMaterial, amounts);
  // The package is taken from the bag because d.paket was moved out above.
  pridej_do_paketu(el->value(element::paket).text(), d.pred, d.po);
  // 4. The job.
  zarad_do_jobu(el, d.ajobs);
}

// Adds the amounts to the entry of the kind and to the total. An entry is created by its first
// contribution, so the entries stand in the order in which kinds first appear, and the first label
// stays.
void zak_operace_info::contribute(int kind, const std::string& label, const Money (&amounts)[7]) {
  // `at`: where the entry of the key is kept once known, or null.
  auto addTo = [&](const std::string& key, int iTyp, const std::string& cTyp, const std::string& cZak, bool total,
                   std::size_t* at = nullptr) {
    // A remembered index spares the search by key for labour, material and the total. It remains
    // right because entries are appended and not moved.
    std::size_t found = at ? *at : kNoEntry;
    if (found == kNoEntry) found = recapEntry(key);
    if (found != kNoEntry) {
      if (at) *at = found;
      auto& a = recap_[found];
      for (int i = 0; i < 7; ++i) a.amounts[i] = a.amounts[i] + amounts[i];
      return;
    }
    // The size before the push is the index that the new entry will get; recapIndex_ below relies
    // on the same.
    if (at) *at = recap_.size();
    Accumulator a;
    a.total = total;
    for (int i = 0; i < 7; ++i) a.amounts[i] = amounts[i];
    std::vector<Value> values;
    values.reserve(kFirstTotalMember + 3);
    values.emplace_back(iTyp);
    values.emplace_back(cTyp);
    values.emplace_back(cZak);
    for (int i = 0; i < 7; ++i) values.emplace_back(amounts[i]);
    if (total)
      for (int i = 0; i < 3; ++i) values.emplace_back(Money());
    a.bag = newRecapEntry(total, std::move(values));
    // The collection and the accumulator share one bag, which lets flushRecapitulation fill it
    // later.
    oRekapitulace->add(Value(a.bag), key);
    if (lKolekce) recapIndex_.emplace(key, recap_.size());
    a.key = key;
    recap_.push_back(std::move(a));
  };
  static const std::string tLabour = recapKey(recap::kLabour), tMaterial = recapKey(recap::kMaterial),
                           tTotal = recapKey(recap::kTotal);
  std::string other;
  if (kind != recap::kLabour && kind != recap::kMaterial) other = recapKey(kind);
  const std::string& t = kind == recap::kLabour ? tLabour : kind == recap::kMaterial ? tMaterial : other;
  if (!lKolekce) {
    addTo(t, kind, label, cCzak, false,
          kind == recap::kLabour ? &recapAt_[0] : kind == recap::kMaterial ? &recapAt_[1] : nullptr);
    addTo(tTotal, recap::kTotal, txt::kTotal, cCzak, true, &recapAt_[2]);
    return;
  }
  // A collection keeps each sum twice, under the order's number and under "ALL". Labour of 100 in
  // one order and 50 in another leaves entries of 100, 50 and 150.
  addTo(cCzak + t, kind, label, cCzak, false);
  addTo("ALL" + t, kind, label, "ALL", false);
  addTo(cCzak + tTotal, recap::kTotal, txt::kTotal, cCzak, true);
  addTo("ALL" + tTotal, recap::kTotal, txt::kTotal, "ALL", true);
}

void zak_operace_info::pridej_do_paketu(const std::string& paket, Money pred, Money po) {
  // A blank package field means that the element belongs to no package.
  if (paket.find_first_not_of(' ') == std::string::npos) return;
  std::string code = packageKey(paket);
  // The order's number in the key keeps equal codes of different orders apart, while cKod shows
  // the code alone.
  std::string key = (lKolekce ? cCzak : std::string()) + code;
  // Position 0 stands for not found. Package sums are written straight into the entry and need no
  // flush.
  if (auto at = oPakety->indexOf(key)) {
    auto entry = oPakety->item(at).as<Bag>();
    entry->set("yCena_pred_slevou", Value(entry->get("yCena_pred_slevou").money() + pred));
    entry->set("yCena_po_sleve", Value(entry->get("yCena_po_sleve").money() + po));
    return;
  }
  auto entry = Bag::make();
  entry->set("cKod", Value(code)).set("yCena_pred_slevou", Value(pred)).set("yCena_po_sleve", Value(po));
  oPakety->add(Value(entry), key);
}

void zak_operace_info::napln_djm() {
  Money djm = oAozak->get("djm").money();
  // Still 0 when neither the caller nor a row of category 97 gave a type. An adanova of 1 then
  // means type 1, whose base is z1; anything else means type 4, whose base is z0.
  if (iTypdphDJM == 0) iTypdphDJM = oAozak->get("adanova").integer() == 1 ? 1 : 4;
  Money z1, z2, z0;
  splitBase(iTypdphDJM, djm, z1, z2, z0);
  // No cost and no discount, so the price before and after it is the same. The contribution is
  // made for a zero amount too, which gives the entry even then.
  const Money amounts[7] = {Money(), djm, Money(), djm, z1, z2, z0};
  contribute(recap::kSmallConsumables, txt::kDjm, amounts);
}

void zak_operace_info::napln_finpol() {
  for (const auto& item : finItems_) {
    // The list may hold items of several job orders, so those of other headers are passed over.
    if (item.aozak_id != iAozak_id) continue;
    Money z1, z2, z0;
    splitBase(item.typdph, item.zaklad, z1, z2, z0);
    const Money amounts[7] = {Money(), item.zaklad, Money(), item.zaklad, z1, z2, z0};
    // The item type is added to the base kind, so items of one type add up in a single entry under
    // the text of the first.
    contribute(recap::kFinancialBase + static_cast<int>(item.typ_pol), rtrim(item.popis), amounts);
  }
}

// The object is kept between calls and made again when the host, its registry or the registry's
// generation has changed, so a class registered later is picked up.
const host::framework::cdph& zak_operace_info::vatObject() {
  auto* h = host::currentHost();
  const host::ClassRegistry* registry = h ? h->classes.get() : nullptr;
  const std::uint64_t generation = registry ? registry->generation() : 0;
  if (!vat_ || vatHost_ != h || vatRegistry_ != registry || vatGeneration_ != generation) {
    // Dropped before the new one is made: if creation throws, the next call finds no object and
    // tries again.
    vat_.reset();
    std::shared_ptr<host::framework::cdph> made;
    if (registry) made = std::dynamic_pointer_cast<host::framework::cdph>(registry->create("cdph", host::framework::kLibCore));
    // With no registry, or when it yields nothing of type cdph, the plain class is used, so the
    // result is never null.
    vat_ = made ? std::move(made) : std::make_shared<host::framework::cdph>();
    vatHost_ = h;
    vatRegistry_ = registry;
    vatGeneration_ = generation;
  }
  return *vat_;
}

void zak_operace_info::finalizuj_soucet() {
  const std::size_t at = recapEntry((lKolekce ? cCzak : std::string()) + recapKey(recap::kTotal));
  if (at == kNoEntry) return;
  // The reference is good only while recap_ does not grow, so nothing may contribute between here
  // and the end.
  auto& total = recap_[at];
  const auto& vat = vatObject();
  const auto& vc = *host::host().goVC;
  Value rounding(vc.idph_zaok()), decimals(vc.idph_desm());
  double rate1 = oAozak->get("asazdph1").number();
  double rate2 = oAozak->get("asazdph2").number();
  // amounts[4] and amounts[5] are the summed bases z1 and z2, so VAT is computed once from each
  // sum and not element by element. A rate of 0 leaves its VAT at 0.
  if (rate1 != 0) total.dph1 = vat.dph(Value(total.amounts[4]), Value(rate1), {}, rounding, decimals).round(2);
  if (rate2 != 0) total.dph2 = vat.dph(Value(total.amounts[5]), Value(rate2), {}, rounding, decimals).round(2);
  // amounts[3] is the price after discount: 1200 with VAT of 210 and 0 gives 1410. The base z0 is
  // already in it and adds no VAT.
  total.koncova = total.amounts[3] + total.dph1 + total.dph2;
}

}  // namespace joborder
