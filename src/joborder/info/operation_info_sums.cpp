// The operation info's list steps of its flags: issued parts and labour
// positions summed by their key, returns netted against issues, issued parts
// in the order of the invoice print.
#include <algorithm>
#include <charconv>
#include <tuple>
#include <unordered_map>

#include "joborder/info/operation_info_parts.h"

namespace joborder {

using namespace opinfo;

namespace {

// A kind matches on exactly one character, so an element whose cTyp is empty or longer belongs to
// no kind and is left alone by the list steps.
bool isKind(const Bag& el, char kind) {
  const auto& t = member(el, element::cTyp).text();
  return t.size() == 1 && t[0] == kind;
}

// Appends a package code with its fixed-price markers blanked.
void appendWithoutFixedPrice(std::string& to, const std::string& paket) {
  constexpr std::string_view marker = "PEVNA_CENA";
  // The search starts at the appended text, so what the key already holds is not altered. The
  // marker gives way to as many blanks, so a padded code holding nothing else equals a blank code
  // of the same length.
  const std::size_t from = to.size();
  to += paket;
  for (auto p = to.find(marker, from); p != std::string::npos; p = to.find(marker, p + marker.size()))
    to.replace(p, marker.size(), marker.size(), ' ');
}

// Adds an element into the group element that stands for its group.
void addInto(Bag& group, const Bag& el) {
  // Rounding the sum lets 0.3 - 0.1 - 0.2 come out as exactly 0; the callers drop groups by
  // comparing with 0.
  double qty = roundQuantity(member(group, element::nMnozstvi).number() + member(el, element::nMnozstvi).number());
  setMember(group, element::nMnozstvi, Value(qty));
  for (element::Member m : {element::yCena_pred_slevou, element::yCena_po_sleve, element::ySleva, element::yZaklad_dph1, element::yZaklad_dph2,
                          element::yZaklad_dph0, element::yNaklady})
    setMember(group, m, Value(member(group, m).money() + member(el, m).money()));
  // Runs after the loop, because the unit cost is the summed cost over the summed quantity; a
  // quantity of 0 gives a cost of 0 instead of a division.
  Money naklady = member(group, element::yNaklady).money();
  setMember(group, element::yNaklady_MJ, Value(qty == 0 ? Money() : Money::fromDouble(naklady.toDouble() / qty)));
  // The group takes the id of the element added last, by which serazeni_polozek may sort it; the
  // other fields of its row copy stay the first element's.
  rowCopy(group).set("id", rowCopy(el).get("id"));
}

// Puts the elements of one kind behind the others, as `result` lists them.
void replaceKind(Collection& list, char kind, const std::vector<BagPtr>& result) {
  // Already so: the list ends in the result and holds no other element of the kind.
  const std::size_t n = list.count(), tail = n - std::min(n, result.size());
  // With 5 items and 2 results tail is 3: items 4 and 5 must be the very result objects, and items
  // 1 to 3 must not be of the kind.
  bool same = result.size() <= n;
  for (std::size_t i = 1; same && i <= n; ++i) {
    auto el = list.item(i).as<Bag>();
    same = i > tail ? el == result[i - tail - 1] : !el || !isKind(*el, kind);
  }
  if (same) return;
  std::vector<Value> rest;
  for (std::size_t i = 1; i <= list.count(); ++i) {
    auto el = list.item(i).as<Bag>();
    if (!el || !isKind(*el, kind)) rest.push_back(list.item(i));
  }
  list.clear();
  for (auto& v : rest) list.add(std::move(v));
  for (const auto& el : result) list.add(Value(el));
}

std::vector<BagPtr> elementsOf(const Collection& list, char kind) {
  std::vector<BagPtr> out;
  for (std::size_t i = 1; i <= list.count(); ++i) {
    auto el = list.item(i).as<Bag>();
    if (el && isKind(*el, kind)) out.push_back(el);
  }
  return out;
}

}  // namespace

// Elements with equal keys may be merged. The separator keeps neighbouring parts from running
// together, so 1 and 23 differ from 12 and 3.
std::string zak_operace_info::groupKey(const Bag& el, bool byStockItem, bool withCzak) const {
  std::string k;
  k.reserve(160);
  // A separator and the number in decimal, as std::to_string writes it.
  auto number = [&](std::int64_t n, bool separated = true) {
    char digits[24];
    if (separated) k += '\x1f';
    k.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  };
  // Needs the element's row copy, which the branch by catalogue number does without.
  if (isKind(el, 'S') && byStockItem) number(rowCopy(el).get("poloz_id").integer(), false);
  else k += member(el, element::cKod).text();
  number(member(el, element::yCena_MJ).money().units());
  number(fourPlaces(member(el, element::nSleva_proc).number()));
  number(member(el, element::ajobs_id).integer());
  k += '\x1f';
  appendWithoutFixedPrice(k, member(el, element::paket).text());
  number(fourPlaces(member(el, element::nKulance_Koef).number()));
  number(member(el, element::iTypDPH).integer());
  if (withCzak) (k += '\x1f') += member(el, element::czak).text();
  return k;
}

// Summing (bit 0), of issued parts or, for kind 'P', of labour positions.
CollectionPtr zak_operace_info::sumKind(char kind, bool byStockItem, bool withCzak) {
  auto groups = Collection::make();
  std::vector<BagPtr> order;  // the groups, in the order of `groups`
  for (auto& el : elementsOf(*oOperace, kind)) {
    const std::string key = groupKey(*el, byStockItem, withCzak);
    // indexOf counts from 1 and gives 0 for an absent key.
    if (const std::size_t at = groups->indexOf(key)) {
      addInto(*order[at - 1], *el);
    } else {
      // The first element becomes the group itself, so adding to it changes the object wherever
      // else it is held.
      groups->add(Value(el), key);
      order.push_back(std::move(el));
    }
  }
  // Groups that come to 0 leave the element list but stay in the returned collection.
  std::vector<BagPtr> kept;
  for (const auto& g : order)
    if (member(*g, element::nMnozstvi).number() != 0) kept.push_back(g);
  replaceKind(*oOperace, kind, kept);
  return groups;
}

void zak_operace_info::vyscitej_vydeje(bool withCzak) {
  oVyscitaneVydeje = sumKind('S', (iFlags & flags::kByCatalogueNumber) == 0, withCzak);
}

void zak_operace_info::vyscitej_pozice() { oVyscitanePozice = sumKind('P', false, false); }

void zak_operace_info::vyscitej_vydeje_pkx() {
  const bool byStockItem = (iFlags & flags::kByCatalogueNumber) == 0;
  std::vector<BagPtr> created;
  std::unordered_map<std::string, std::vector<std::size_t>> byKey;
  for (const auto& el : elementsOf(*oOperace, 'S')) {
    const std::string& paket = member(*el, element::paket).text();
    // Summing blanks the marker just in the key; here the element itself loses its package code,
    // which keeps its length.
    if (paket.rfind(txt::kFixedPrice, 0) == 0) setMember(*el, element::paket, Value(std::string(paket.size(), ' ')));
    std::string key = groupKey(*el, byStockItem, false);
    double qty = member(*el, element::nMnozstvi).number();
    auto& groups = byKey[key];
    BagPtr target;
    if (qty != 0) {
      // Newest first, and only against the opposite sign: 0.1, 0.2, -0.3 nets to 0.1 and -0.1. A
      // group already at 0 takes nothing more, and equal signs open a new group.
      for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        double g = member(*created[*it], element::nMnozstvi).number();
        if ((qty > 0 && g < 0) || (qty < 0 && g > 0)) {
          target = created[*it];
          break;
        }
      }
    }
    if (target) {
      addInto(*target, *el);
    } else {
      groups.push_back(created.size());
      created.push_back(el);
    }
  }
  auto list = Collection::make();
  std::vector<BagPtr> kept;
  for (const auto& g : created) {
    list->add(Value(g));
    if (member(*g, element::nMnozstvi).number() != 0) kept.push_back(g);
  }
  replaceKind(*oOperace, 'S', kept);
  oVyscitaneVydeje = list;
}

void zak_operace_info::serazeni_polozek() {
  auto& settings = ds().area(alias::kZakazky);
  auto setting = [&](const char* name) -> std::int64_t {
    // A missing settings row or field reads as 0, which leaves the option off.
    if (settings.eof()) return 0;
    int i = settings.layout().indexOf(name);
    return i < 0 ? 0 : settings.get(static_cast<std::size_t>(i)).integer();
  };
  const bool byIssue = setting("z_ord_tmat") == 2;
  const bool byWarehouse = setting("z_tvydskl") == 1;
  const bool byGroup = setting("z_sortskup") == 1;
  using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::string, std::size_t>;
  std::vector<std::pair<Key, BagPtr>> issues;
  for (std::size_t n = 1; n <= oOperace->count(); ++n) {
    auto el = oOperace->item(n).as<Bag>();
    if (!el || !isKind(*el, 'S')) continue;
    const Bag& row = rowCopy(*el);
    auto i32 = [&](const char* m) { return static_cast<std::int32_t>(row.get(m).integer()); };
    // Criteria that are switched off hold the same value in every key. The list position comes
    // last, since std::sort does not keep the order of equal keys.
    Key key{byWarehouse ? i32("sklad_id") : 0, byGroup ? i32("skupina") : 0, byIssue ? i32("id") : 0,
            byIssue ? std::string() : row.get("sjkpov").text(), n};
    issues.emplace_back(std::move(key), el);
  }
  std::sort(issues.begin(), issues.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BagPtr> sorted;
  for (auto& [key, el] : issues) sorted.push_back(el);
  replaceKind(*oOperace, 'S', sorted);
}

// Summing or netting runs before sorting, so the order is made from the merged lines; a step that
// fails ends the rest. A collection gets the summing alone, with the job order number in the key.
bool zak_operace_info::postSteps(bool collection) {
  if (iFlags & flags::kSumIssues) {
    bool ok = step([&] {
      if (collection) vyscitej_vydeje(true);
      else if (iFlags & flags::kNetReturns) vyscitej_vydeje_pkx();
      else vyscitej_vydeje(false);
    });
    if (!ok) return false;
  }
  if (collection) return true;
  if (iFlags & flags::kSumPositions) {
    try {
      vyscitej_pozice();
    } catch (...) {
      auto e = host::caught(std::current_exception());
      if (!host::isRefusal(e)) zapis_error(self(), &e);
      return false;
    }
  }
  if (iFlags & flags::kInvoiceOrder) {
    if (!step([&] { serazeni_polozek(); })) return false;
  }
  return true;
}

}  // namespace joborder
