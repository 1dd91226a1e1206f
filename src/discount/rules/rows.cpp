#include "discount/rules/rows.h"

#include "host/db/hostfn.h"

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

}  // namespace discount
