/*
 * Decides whether a job order may take item changes, and turns a caller's bag into a full table
 * record. A writer first passes its parameter through orderParameterRefusal, then completes the
 * bag with completeBag or a RecordCompletion. Both can hand out a list of positions, one per
 * layout field, which recordValues uses to build the row to append and readBack uses to copy the
 * stored row into the bag again. That list is valid only for the bag and layout it was made from.
 * The remaining functions read workshop settings, operation groups and the VAT type from tables,
 * bags and the session.
 */
#include "joborder/items/item_rules.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "host/schema/discount.h"
#include "host/schema/joborder_items.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/schema/timeattendance.h"
#include "host/schema/vehicles.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace joborder::items {

namespace {

// The invoice date is tested first, so an order with both dates is Closed whatever the setting
// says. An end date alone counts only when endedRefused is set; otherwise such an order is still
// Open.
OrderState stateOf(const db::Value& adatfa, const db::Value& adatuk, bool endedRefused) {
  if (!adatfa.empty()) return OrderState::Closed;
  if (endedRefused && !adatuk.empty()) return OrderState::Ended;
  return OrderState::Open;
}

}  // namespace

OrderState orderState(db::WorkArea& aozak, const std::string& czak, bool endedRefused) {
  if (!aozak.seek(db::Value(czak), "CZAK")) return OrderState::Missing;
  return stateOf(aozak["adatfa"], aozak["adatuk"], endedRefused);
}

// A header row in hand means the order exists, so this overload does not return Missing.
OrderState orderState(const db::Bag& header, bool endedRefused) {
  return stateOf(header.get("adatfa"), header.get("adatuk"), endedRefused);
}

namespace {

// The tests run from cheap to costly: the parameter's shape, the length of czak, then the order
// itself. endedRefused is a callable so that the settings table is read only after the first two
// have passed.
std::optional<std::string> refusalOf(db::DataSession& ds, const db::Value& parameter, const db::BagPtr& bag,
                                     const std::function<bool()>& endedRefused,
                                     const db::Bag* currentHeader = nullptr) {
  if (!parameter.isObject() || !bag) return std::string(kBadParameter) + "očekává se objekt";
  const db::Value czak = bag->getOr("czak", {});
  if (!czak.isText() || db::charCount(czak.text()) != 8)
    return std::string(kBadParameter) + "neplatné číslo zakázky (czak)";
  // The padded comparison ignores trailing blanks. If the passed header belongs to another order,
  // the code falls through to the seek in the header table.
  const bool known = currentHeader && db::comparePadded(text(*currentHeader, "czak"), czak.text()) == 0;
  switch (known ? orderState(*currentHeader, endedRefused())
                : orderState(ds.area(alias::kAozak), czak.text(), endedRefused())) {
    case OrderState::Missing:
      return std::string("Zakázka s předaným číslem neexistuje");
    case OrderState::Closed:
      return std::string("Zakázka je již uzavřená");
    case OrderState::Ended:
      return std::string("Zakázka je již ukončená a na ukončených zakázkách není povoleno provádět operace");
    case OrderState::Open:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> orderParameterRefusal(db::DataSession& ds, const db::Value& parameter,
                                                 const db::BagPtr& bag) {
  return refusalOf(ds, parameter, bag, [&] { return endedOrdersRefused(ds); });
}

std::optional<std::string> orderParameterRefusal(db::DataSession& ds, const db::Value& parameter,
                                                 const db::BagPtr& bag, bool endedRefused) {
  return refusalOf(ds, parameter, bag, [=] { return endedRefused; });
}

std::optional<std::string> orderParameterRefusal(db::DataSession& ds, const db::Value& parameter,
                                                 const db::BagPtr& bag, bool endedRefused,
                                                 const db::Bag* currentHeader) {
  return refusalOf(ds, parameter, bag, [=] { return endedRefused; }, currentHeader);
}

std::vector<ServiceTable> positionWriterTables() {
  namespace s = host::schema;
  // Only aopozice is marked as written and given table buffering; the other entries keep the
  // defaults of ServiceTable.
  return {{.path = s::kAozak},
          {.path = s::kAopozice, .buffering = db::buffering::kTableOptimistic, .written = true},
          {.path = s::kWorkshopCodeLists},
          {.path = s::kTypSazby},
          {.path = s::kVzk},
          {.path = s::kTrOper},
          {.path = s::kPozicMj},
          {.path = s::kWorkshopSettings},
          {.path = s::kVehicleTable}};
}

WorkshopSettings::WorkshopSettings(db::DataSession& ds) {
  auto& wa = ds.area(alias::kZakazky);
  wa.goTop();
  // With an empty table row_ stays null and each setting reads as 0. The read leaves the work area
  // on its first row, so a caller's position in it is lost.
  if (!wa.eof()) row_ = wa.scatter();
}

db::Value WorkshopSettings::operator[](std::string_view field) const { return row_ ? row_->get(field) : db::Value(0); }

db::Value workshopSetting(db::DataSession& ds, std::string_view field) { return WorkshopSettings(ds)[field]; }

bool endedOrdersRefused(db::DataSession& ds) { return WorkshopSettings(ds).endedOrdersRefused(); }

// Only the kind is compared, not the width or the range: a text longer than its Char field still
// fits.
bool fitsField(const db::Field& f, const db::Value& v) {
  using db::FieldType;
  switch (f.type) {
    case FieldType::Char:
    case FieldType::Memo:
      return v.isText();
    case FieldType::Numeric:
    case FieldType::Integer:
    case FieldType::Money:
      return v.isNumeric();
    case FieldType::Date:
      return v.type() == db::Type::Date;
    case FieldType::DateTime:
      return v.type() == db::Type::DateTime;
    case FieldType::Logical:
      return v.type() == db::Type::Logical;
  }
  return false;
}

void completeBag(db::Bag& bag, const db::Layout& layout, db::Bag* passed, std::vector<std::size_t>* positions) {
  // The fields the bag holds, by its members (fewer than the fields) looked up in the layout.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Maps each field to the index of its member in the bag; kNone marks a field the bag lacks.
  std::vector<std::size_t> at(layout.size(), kNone);
  const auto& members = bag.members();
  for (std::size_t m = 0; m < members.size(); ++m)
    if (const int i = layout.indexOf(members[m].first); i >= 0) at[static_cast<std::size_t>(i)] = m;
  // The fields the bag lacks are added together, after its own members, in the layout's order.
  std::vector<std::pair<std::string, db::Value>> missing;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const auto& f = layout[i];
    if (at[i] == kNone) {
      // The index is worked out before the member exists: with 3 members in the bag, the first
      // missing field gets 3 and the second 4. This holds because addMissing appends them in this
      // same order and the set below only replaces members already there.
      at[i] = members.size() + missing.size();
      missing.emplace_back(f.name, layout.blank(i));
      continue;
    }
    const db::Value* v = &members[at[i]].second;
    // Recorded before the replacement below, so passed receives the caller's own value even when
    // its kind does not fit.
    if (passed) passed->set(f.name, *v);
    if (!fitsField(f, *v)) bag.set(f.name, layout.blank(i));
  }
  bag.addMissing(std::move(missing));
  if (positions) *positions = std::move(at);
}

// The names must match in spelling and in order, since positions_ and fieldOf_ are tied to the
// member index. The same names in another order lead to a rebuild.
bool RecordCompletion::fits(const db::Bag& bag, const db::Layout& layout) const {
  if (!shape_ || layout_ != &layout || fields_ != layout.size()) return false;
  const auto& members = bag.members();
  if (members.size() != names_.size()) return false;
  for (std::size_t k = 0; k < members.size(); ++k)
    if (members[k].first != names_[k]) return false;
  return true;
}

void RecordCompletion::build(const db::Bag& bag, const db::Layout& layout) {
  layout_ = &layout;
  fields_ = layout.size();
  names_.clear();
  fieldOf_.clear();
  for (const auto& [name, value] : bag.members()) {
    names_.push_back(name);
    fieldOf_.push_back(layout.indexOf(name));
  }
  passed_.clear();
  for (std::size_t k = 0; k < fieldOf_.size(); ++k)
    if (fieldOf_[k] >= 0) passed_.push_back(k);
  // Sorting by field makes complete fill passed in the layout's order, as completeBag does. For
  // members that map to fields 5, -1 and 2, passed_ starts as 0, 2 and becomes 2, 0.
  std::sort(passed_.begin(), passed_.end(), [&](std::size_t a, std::size_t b) { return fieldOf_[a] < fieldOf_[b]; });
  // The shape is the completion of a bag of these names with blank values.
  auto shape = std::make_shared<db::Bag>();
  // The caller's names go in first, so member k of a bag is also member k of the shape. Names that
  // are no field get an empty value, which complete always overwrites.
  for (std::size_t k = 0; k < names_.size(); ++k)
    shape->set(names_[k], fieldOf_[k] >= 0 ? layout.blank(static_cast<std::size_t>(fieldOf_[k])) : db::Value());
  completeBag(*shape, layout, nullptr, &positions_);
  shape_ = std::move(shape);
}

// Gives the same result as completeBag but works from the kept shape, which is rebuilt only when
// the names or the layout differ from the last call.
void RecordCompletion::complete(db::Bag& bag, const db::Layout& layout, db::Bag* passed,
                                std::vector<std::size_t>* positions) {
  if (!fits(bag, layout)) build(bag, layout);
  std::vector<db::Value> given;
  given.reserve(names_.size());
  // The values are copied out first because the assignment of the shape below overwrites the whole
  // bag.
  for (const auto& [name, value] : bag.members()) given.push_back(value);
  // This must come before the loop that moves the values out of given. It includes values whose
  // kind does not fit.
  if (passed)
    for (std::size_t k : passed_) passed->set(layout[static_cast<std::size_t>(fieldOf_[k])].name, given[k]);
  // The bag receives a copy, so the kept shape still holds blanks for the next call.
  bag = *shape_;
  for (std::size_t k = 0; k < given.size(); ++k) {
    if (fieldOf_[k] >= 0) {
      const auto f = static_cast<std::size_t>(fieldOf_[k]);
      if (!fitsField(layout[f], given[k])) continue;  // the shape's blank stands
    }
    bag.setAt(k, names_[k], std::move(given[k]));
  }
  if (positions) *positions = positions_;
}

void readBack(db::Bag& bag, const db::WorkArea& wa) {
  const auto& l = wa.layout();
  const auto& values = wa.values();
  for (std::size_t i = 0; i < l.size(); ++i) bag.set(l[i].name, values[i]);
}

namespace {

// Whether two values are the very same: of one type, equal, and of one sign (0 and -0 differ).
bool sameValue(const db::Value& a, const db::Value& b) {
  if (a.type() != b.type() || !(a == b)) return false;
  return a.type() != db::Type::Number || std::signbit(a.number()) == std::signbit(b.number());
}

}  // namespace

// When the number of positions differs from the number of values, the list belongs to another
// layout, and the copy is done by field name instead.
void readBack(db::Bag& bag, const db::WorkArea& wa, const std::vector<std::size_t>& positions) {
  const auto& l = wa.layout();
  const auto& values = wa.values();
  if (positions.size() != values.size()) return readBack(bag, wa);
  // A member that holds the very value already stays as it is.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& members = bag.members();
    if (positions[i] < members.size() && sameValue(members[positions[i]].second, values[i])) continue;
    bag.setAt(positions[i], l[i].name, values[i]);
  }
}

std::vector<db::Value> recordValues(const db::Bag& bag, const db::Layout& layout,
                                    const std::vector<std::size_t>& positions) {
  std::vector<db::Value> row;
  const auto& members = bag.members();
  // An empty row tells the caller that the positions do not belong to this layout and that the
  // record has to be built another way.
  if (positions.size() != layout.size()) return row;
  row.reserve(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // A member that a step added since stands behind the others: the positions still hold.
    if (positions[i] >= members.size() || members[positions[i]].first.size() != layout[i].name.size()) return {};
    // An autoincrement takes its number from the table, never from the bag.
    row.push_back(layout[i].autoinc ? layout.blank(i) : members[positions[i]].second);
  }
  return row;
}

int vatType(const db::Bag& aozak, const db::Bag* vzk, const db::Value& given) {
  if (num(aozak, "avyvoz") > 0) return 3;
  auto* h = host::currentHost();
  auto firm = h && h->goVC ? h->goVC->oFirma() : nullptr;
  if (firm) {
    const db::Value* pays = firm->find("f_platdph");
    // Only a numeric 0 marks the firm as paying no VAT. Without a session, a firm or the field,
    // the decision passes on to the variant.
    if (pays && pays->isNumeric() && pays->number() == 0) return 4;
  }
  // The variant is demanded only here, so a null vzk is accepted for export orders and for firms
  // that pay no VAT.
  if (!vzk) throw db::Error(1924, "OVZK is not an object");
  // An untaxed variant wins over the given type: with vzk_dan 1 a given 2 still yields 4.
  if (num(*vzk, "vzk_dan") == 1) return 4;
  if (given.isNumeric() && given.number() >= 1 && given.number() <= 4) return static_cast<int>(given.integer());
  return 1;
}

// A missing member, a wrong kind and a real 0 all read as 0; a caller that must tell them apart
// has to look in the bag itself.
double num(const db::Bag& b, std::string_view name) {
  const db::Value* v = b.find(name);
  return v && v->isNumeric() ? v->number() : 0.0;
}

std::int64_t integer(const db::Bag& b, std::string_view name) {
  const db::Value* v = b.find(name);
  return v && v->isNumeric() ? v->integer() : 0;
}

std::string text(const db::Bag& b, std::string_view name) {
  const db::Value* v = b.find(name);
  return v && v->isText() ? v->text() : std::string();
}

GroupRows groupRows(db::DataSession& ds) {
  auto& wa = ds.area(alias::kTrOper);
  GroupRows out;
  // The width is kept because defaultGroup cuts the firm code to it before comparing; a longer
  // code would otherwise match no row.
  out.firmWidth = wa.fieldWidth("kodfirmy");
  // The walk keeps the table's order, on which defaultGroup depends since it takes the first
  // match. It leaves the work area at its end.
  for (wa.goTop(); !wa.eof(); wa.skip())
    out.rows.push_back({db::trimRight(wa["kodfirmy"].text()), wa["znac_podp"], wa["znac_id"].integer(),
                        wa["pozice"].integer(), wa["material"].integer(), wa["oper_id"].integer()});
  return out;
}

bool rowAvailable(db::WorkArea& wa, std::string_view field) {
  // A row with a negative record number skips the lock test and is judged by the write below
  // alone.
  if (wa.recno() >= 0 && wa.lockedByOther()) return false;
  try {
    // Writing the field's own value leaves the data as it was but shows whether the row accepts a
    // write. Only db::Error counts as a refusal; other exceptions reach the caller.
    wa.replace(field, wa[field]);
  } catch (const db::Error&) {
    return false;
  }
  return true;
}

}  // namespace joborder::items
