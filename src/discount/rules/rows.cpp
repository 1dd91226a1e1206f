#include "discount/rules/rows.h"

#include <algorithm>
#include <atomic>

#include "host/db/hostfn.h"
#include "host/db/text.h"

namespace discount {

db::Value member(const db::Bag* object, std::string_view name) {
  if (!object) return {};
  const db::Value* v = object->find(name);
  return v ? *v : db::Value();
}

std::optional<std::string> textMember(const db::Bag* object, std::string_view name) {
  db::Value v = member(object, name);
  if (!v.isText()) return std::nullopt;
  return v.text();
}

std::int64_t integerMember(const db::Bag* object, std::string_view name, std::int64_t fallback) {
  db::Value v = member(object, name);
  return v.isNumeric() ? v.integer() : fallback;
}

double numberMember(const db::Bag* object, std::string_view name, double fallback) {
  db::Value v = member(object, name);
  return v.isNumeric() ? v.number() : fallback;
}

db::Date dateMember(const db::Bag* object, std::string_view name) {
  db::Value v = member(object, name);
  if (v.type() == db::Type::Date || v.type() == db::Type::DateTime) return v.date();
  return {};
}

std::vector<db::BagPtr> rowsByKey(db::WorkArea& wa, std::string_view tag, const db::Value& key) {
  std::vector<db::BagPtr> rows;
  wa.setOrder(tag);
  for (bool found = wa.seek(key); found && !wa.eof() && wa.keyMatches(key); wa.skip()) rows.push_back(wa.scatter());
  return rows;
}

std::string labourRowKey(std::int64_t ts_id, std::int64_t p_id) { return db::fn::str(ts_id, 10) + db::fn::str(p_id, 10); }

db::BagPtr headerOf(db::DataSession& ds, std::string_view alias, std::string_view czak) {
  auto& aozak = ds.area(alias);
  const db::Value key{std::string(czak)};
  if (!aozak.eof() && !aozak.deleted() && db::comparePadded(aozak.get("czak").text(), key.text()) == 0)
    return aozak.scatter();
  const bool rowHeld = (aozak.buffering() == db::buffering::kRowPessimistic ||
                        aozak.buffering() == db::buffering::kRowOptimistic) &&
                       aozak.hasPending();
  if (!rowHeld) return soughtHeader(aozak, czak);
  // The stored header, read in a work area of its own.
  static std::atomic<int> counter{0};
  const std::string other = "_aozak_zs" + std::to_string(++counter);
  auto& stored = ds.use(aozak.tableName(), other, {.readOnly = true, .select = false});
  db::BagPtr row;
  try {
    if (stored.seek(key, "CZAK")) row = stored.scatter();
  } catch (...) {
    ds.close(other);
    throw;
  }
  ds.close(other);
  return row;
}

db::BagPtr soughtHeader(db::WorkArea& aozak, std::string_view czak) {
  return aozak.seek(db::Value{std::string(czak)}, "CZAK") ? aozak.scatter() : nullptr;
}

db::BagPtr customerGroup(const db::Bag* customer, int kind, std::int64_t brand) {
  auto groups = member(customer, "aRabGroups").as<db::Collection>();
  if (!groups) return nullptr;
  std::int64_t count = std::min<std::int64_t>(integerMember(customer, "iRabSkupin"),
                                              static_cast<std::int64_t>(groups->count()));
  db::BagPtr ofBrand, ofAll;
  for (std::int64_t i = 1; i <= count; ++i) {
    auto g = groups->item(static_cast<std::size_t>(i)).as<db::Bag>();
    if (!g || integerMember(g.get(), "rs_typ") != kind) continue;
    std::int64_t z = integerMember(g.get(), "znac_id");
    if (z == brand) ofBrand = g;
    if (z == kEveryBrand) ofAll = g;
  }
  return ofBrand ? ofBrand : ofAll;
}

int wholeMonths(db::Date start, db::Date today) {
  if (start.isEmpty() || today.isEmpty()) return 0;
  int n = 0;
  db::Date d = today;
  while (d > start) {
    d = db::fn::goMonth(d, -1);
    if (d.isEmpty()) break;
    if (d >= start) ++n;
  }
  return n;
}

bool numericColumn(const db::WorkArea& wa, std::string_view field) {
  int i = wa.layout().indexOf(field);
  if (i < 0) return false;
  auto t = wa.layout()[static_cast<std::size_t>(i)].type;
  return t == db::FieldType::Numeric || t == db::FieldType::Integer;
}

}  // namespace discount
