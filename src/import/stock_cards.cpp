// The stock cards of the brand warehouses after a price list: each card whose
// part the open list holds gets the brand, the item's marketing code and the
// values its warehouse's rules (free\upd_karty, status 3) name, in one write;
// where the warehouse asks for it, the selling and service prices that the
// rules set are raised to its minimum margin. A warehouse is updated in one
// transaction, once per run.
//
// A rule names a field of the card (skl_pol) and its source (cen_pol, a
// leading "=" ignored): a field of the list item ("socena", "cenik.socena"),
// a field of the card ("sklad.scena"), or an arithmetic expression over them
// (host/db/arith.h). A rule that names anything else is refused before any
// card is touched. A price rule (its target's name holds "cena", in any
// letters) leaves the cards alone whose prices do not follow the list
// (volna_int not 0).
#include <algorithm>

#include "host/db/arith.h"
#include "host/db/text.h"
#include "host/session/host.h"
#include "import/import_063_krs.h"
#include "import/import_steps.h"

namespace importer {

using host::db::ArithmeticExpr;
using host::db::Bag;
using host::db::BagPtr;
using host::db::FieldType;
using host::db::Layout;
using host::db::trimBoth;
using host::db::trimRight;

namespace {

// Part numbers of skipped cards named in a warehouse's row.
constexpr std::size_t kSkippedShown = 50;

class RuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Kind { Text, Number, Date, Logical };

Kind kindOf(FieldType t) {
  switch (t) {
    case FieldType::Char:
    case FieldType::Memo: return Kind::Text;
    case FieldType::Numeric:
    case FieldType::Integer:
    case FieldType::Money: return Kind::Number;
    case FieldType::Date:
    case FieldType::DateTime: return Kind::Date;
    case FieldType::Logical: return Kind::Logical;
  }
  return Kind::Text;
}

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Text: return "text";
    case Kind::Number: return "číslo";
    case Kind::Date: return "datum";
    case Kind::Logical: return "logická hodnota";
  }
  return "";
}

}  // namespace

class import_063_krs::Rules {
 public:
  // Slots of card fields lie above those of the list item's fields.
  static constexpr int kCardSlot = 100000;

  struct Assignment {
    int target = -1;  // the card's field
    ArithmeticExpr source;
    bool price = false;  // the target's name holds "cena"
  };
  std::vector<Assignment> assignments;
  bool setsSocena = false;
  bool setsSprocena = false;
  std::string described;  // each applied rule's description and LF

  static Rules compile(host::db::WorkArea& table, std::int64_t warehouse, const Layout& card, const Layout& list) {
    Rules r;
    auto resolve = [&](std::string_view name) -> std::optional<int> {
      const auto dot = name.find('.');
      const std::string alias = dot == std::string_view::npos ? "cenik" : host::db::lowerName(name.substr(0, dot));
      const std::string_view field = dot == std::string_view::npos ? name : name.substr(dot + 1);
      if (alias == "cenik") {
        const int i = list.indexOf(field);
        if (i >= 0) return i;
      } else if (alias == "sklad") {
        const int i = card.indexOf(field);
        if (i >= 0) return kCardSlot + i;
      }
      return std::nullopt;
    };
    auto fieldOf = [&](int slot) -> const host::db::Field& {
      return slot >= kCardSlot ? card[static_cast<std::size_t>(slot - kCardSlot)] : list[static_cast<std::size_t>(slot)];
    };
    table.clearOrder();
    for (table.goTop(); !table.eof(); table.skip()) {
      if (table["sklad_id"].integer() != warehouse || table["status"].integer() != 3) continue;
      const std::string target = trimBoth(table["skl_pol"].text());
      std::string source = trimBoth(table["cen_pol"].text());
      if (!source.empty() && source[0] == '=') source = trimBoth(source.substr(1));
      const std::string popis = trimBoth(table["popis"].text());
      const std::string rule = "Pravidlo skladu " + std::to_string(warehouse) + " \"" + popis + "\" (" + target +
                               " = " + source + ") nelze použít: ";
      Assignment a;
      a.target = card.indexOf(target);
      if (target.empty() || a.target < 0)
        throw RuleError(rule + "\"" + target + "\" není pole skladové karty.");
      try {
        a.source = ArithmeticExpr::compile(source, resolve);
      } catch (const host::db::ArithmeticError& e) {
        throw RuleError(rule + e.what() + ". Pole ceníku se píší bez předpony nebo s cenik., pole karty se sklad.");
      }
      const auto& targetField = card[static_cast<std::size_t>(a.target)];
      const Kind targetKind = kindOf(targetField.type);
      if (auto single = a.source.singleField()) {
        const auto& from = fieldOf(*single);
        if (kindOf(from.type) != targetKind)
          throw RuleError(rule + "pole \"" + from.name + "\" (" + kindName(kindOf(from.type)) +
                          ") nelze zapsat do pole \"" + targetField.name + "\" (" + kindName(targetKind) + ").");
      } else {
        if (targetKind != Kind::Number)
          throw RuleError(rule + "výraz dává číslo a pole \"" + targetField.name + "\" je " + kindName(targetKind) + ".");
        for (int slot : a.source.slots())
          if (kindOf(fieldOf(slot).type) != Kind::Number)
            throw RuleError(rule + "pole \"" + fieldOf(slot).name + "\" není číslo.");
      }
      const std::string lower = host::db::lowerName(targetField.name);
      a.price = lower.find("cena") != std::string::npos;
      r.setsSocena = r.setsSocena || lower == "socena";
      r.setsSprocena = r.setsSprocena || lower == "sprocena";
      r.described += popis + "\n";
      r.assignments.push_back(std::move(a));
    }
    return r;
  }
};

bool import_063_krs::aktualizuj_skladove_karty() {
  return step([&] {
    for (std::size_t i = 1; i <= oSklady->count(); ++i) {
      auto element = oSklady->item(i).as<Bag>();
      if (element->get("lAktualizovano").logical()) continue;
      if (upd_karty(element->get("sklad_id"), Value(kBrand))) element->set("lAktualizovano", true);
    }
  });
}

bool import_063_krs::upd_karty(const Value& warehouse, const Value& brand) {
  const std::int64_t id = warehouse.isNumeric() ? warehouse.integer() : 0;
  const std::int64_t code = brand.isNumeric() ? brand.integer() : 0;
  auto& ds = host::host().session();
  std::vector<std::string> skipped;
  std::string described, why;
  const bool ok = ownFailure(cErrorMessage, [&] {
    return step([&] {
      BagPtr record;
      auto& warehouses = ds.area("sklady");
      for (warehouses.goTop(); !warehouses.eof(); warehouses.skip())
        if (warehouses["sklad_id"].integer() == id) {
          record = warehouses.scatter();
          break;
        }
      Rules rules;
      try {
        rules = Rules::compile(ds.area("upd_karty"), id, ds.area("sklad").layout(), ds.area("cenik").layout());
      } catch (const RuleError& e) {
        refuseWith(e.what(), -1);
      }
      described = rules.described;
      const int level = ds.txnLevel();
      ds.begin();
      try {
        updateCards(id, code, rules, record.get(), skipped);
        ds.end();
      } catch (...) {
        while (ds.txnLevel() > level) ds.rollback();
        throw;
      }
    });
  }, why);
  const std::string where = "ve skladu " + std::to_string(id) + ". ";
  if (!ok) {
    zapis_log(Value(0), Value(""), Value("Konflikt při aktualizaci skladových karet " + where + host::kCrLf + why),
              std::nullopt, self());
    return false;
  }
  std::string text = "OK - proběhla aktualizace skladových karet " + where + "Aktualizované položky:" + host::kCrLf +
                     described;
  if (!skipped.empty()) {
    text += std::string(host::kCrLf) + "Karty s nulovou nákupní cenou, u nichž nelze ověřit minimální marži, " +
            "dostaly jen značku a marketingový kód (" + std::to_string(skipped.size()) + "):";
    for (std::size_t i = 0; i < skipped.size() && i < kSkippedShown; ++i) text += (i ? ", " : " ") + skipped[i];
    if (skipped.size() > kSkippedShown) text += " a další (" + std::to_string(skipped.size() - kSkippedShown) + ")";
  }
  zapis_log(Value(1), Value(""), Value(text), std::nullopt, self());
  return true;
}

void import_063_krs::updateCards(std::int64_t warehouse, std::int64_t brand, const Rules& rules,
                                 const Bag* warehouseRecord, std::vector<std::string>& skipped) {
  auto& ds = host::host().session();
  auto& card = ds.area("sklad");
  auto& list = ds.area("cenik");
  const Layout& cl = card.layout();
  const Layout& ll = list.layout();
  const int partField = cl.require("sjkpov");
  const int brandField = cl.indexOf("znac_id");
  const int codeField = cl.indexOf("smarkkod");
  const int freeField = cl.indexOf("volna_int");
  const int itemCode = ll.indexOf("smarkkod");
  const std::size_t listWidth = static_cast<std::size_t>(ll.width("sjkpov"));
  // A warehouse without the switch has the minimum margin off.
  const bool minimumMargin = warehouseRecord && warehouseRecord->has("smin_rab") &&
                             !warehouseRecord->get("smin_rab").empty();
  const double minRab = warehouseRecord && warehouseRecord->has("min_rab") ? warehouseRecord->get("min_rab").number() : 0;
  const bool marginRules = rules.setsSocena || rules.setsSprocena;
  const int cost = marginRules && minimumMargin ? cl.require("scena") : -1;
  const int selling = rules.setsSocena ? cl.require("socena") : -1;
  const int service = rules.setsSprocena ? cl.require("sprocena") : -1;

  // The warehouse's cards, found first: a rule may change the key they are found by.
  std::vector<std::int64_t> cards;
  const Value prefix(host::db::fn::str(warehouse, 10));
  card.setOrder("SKLSJKPOV");
  for (card.seek(prefix); !card.eof() && card.keyMatches(prefix); card.skip()) cards.push_back(card.recno());

  for (std::int64_t recno : cards) {
    card.go(recno);
    const std::string part = trimRight(card.get(static_cast<std::size_t>(partField)).text());
    if (part.empty() || host::db::charCount(part) > listWidth) continue;
    if (!list.seek(Value(host::db::padRight(part, listWidth)), "SJKPOV")) continue;
    const std::vector<Value> item = list.values();
    const std::vector<Value>& now = card.values();
    // The brand and the marketing code go to every card found.
    std::vector<Value> marked = now;
    if (brandField >= 0) marked[static_cast<std::size_t>(brandField)] = cl.fit(static_cast<std::size_t>(brandField), Value(brand));
    if (codeField >= 0 && itemCode >= 0)
      marked[static_cast<std::size_t>(codeField)] =
          cl.fit(static_cast<std::size_t>(codeField), item[static_cast<std::size_t>(itemCode)]);
    const bool follows = freeField < 0 || now[static_cast<std::size_t>(freeField)].integer() == 0;

    std::vector<Value> next = marked;
    auto valueOf = [&](int slot) -> Value {
      return slot >= Rules::kCardSlot ? next[static_cast<std::size_t>(slot - Rules::kCardSlot)]
                                      : item[static_cast<std::size_t>(slot)];
    };
    for (const auto& a : rules.assignments) {
      if (a.price && !follows) continue;
      const auto single = a.source.singleField();
      const Value v = single ? valueOf(*single) : Value(a.source.eval(valueOf));
      next[static_cast<std::size_t>(a.target)] = cl.fit(static_cast<std::size_t>(a.target), v);
    }
    if (brandField >= 0) next[static_cast<std::size_t>(brandField)] = cl.fit(static_cast<std::size_t>(brandField), Value(brand));

    if (cost >= 0 && follows) {
      const double purchase = next[static_cast<std::size_t>(cost)].number();
      if (purchase == 0) {
        // No margin over nothing: the card keeps its prices.
        skipped.push_back(part);
        next = marked;
      } else {
        auto raise = [&](int field) {
          if (field < 0) return;
          auto& price = next[static_cast<std::size_t>(field)];
          if (price.number() * 100 / purchase - 100 < minRab)
            price = cl.fit(static_cast<std::size_t>(field), Value(purchase * (1 + minRab / 100)));
        };
        raise(selling);
        raise(service);
      }
    }
    if (next == now) continue;
    BagPtr changed = card.scatter();
    for (std::size_t c = 0; c < cl.size(); ++c)
      if (!(next[c] == now[c])) changed->set(cl[c].name, next[c]);
    card.gather(*changed);
  }
}

}  // namespace importer
