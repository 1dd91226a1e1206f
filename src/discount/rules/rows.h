// Reading the objects and tables the discount rules work on: members of the
// host's objects (customer, vehicle, variant and header records), which may
// lack a member or hold a value of another kind, and the rows of one key of
// an index tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/db.h"

namespace discount {

namespace db = host::db;

// A member's value when the object has it; null otherwise (also for no object).
db::Value member(const db::Bag* object, std::string_view name);
// A text member; nullopt when missing or not text.
std::optional<std::string> textMember(const db::Bag* object, std::string_view name);
// A numeric member as an integer or a number; the fallback when missing or
// not numeric.
std::int64_t integerMember(const db::Bag* object, std::string_view name, std::int64_t fallback = 0);
double numberMember(const db::Bag* object, std::string_view name, double fallback = 0);
// A date member (a date-time gives its date); the empty date otherwise.
db::Date dateMember(const db::Bag* object, std::string_view name);

// The rows whose key in a tag equals the key, in the tag's order (record
// order among equal keys), as bags of every field. The work area is left in
// that tag's order.
std::vector<db::BagPtr> rowsByKey(db::WorkArea& wa, std::string_view tag, const db::Value& key);

// Whether a work area has the field as a number (numeric or integer).
bool numericColumn(const db::WorkArea& wa, std::string_view field);

// The key of the labour rows of an applied discount in ts_slevp (tag TS_P):
// its ts_id and the category, each right-aligned in ten characters.
std::string labourRowKey(std::int64_t ts_id, std::int64_t p_id);

// The header of a job order (aozak) as a copy, from the work area of that
// alias: the current row when it is that job order, else the row found by
// CZAK, which becomes current, unless the current row is held in a row
// buffer with changes not yet stored (moving off it would store them): then
// the stored header is read without moving, in a work area of its own. Null
// when there is none.
db::BagPtr headerOf(db::DataSession& ds, std::string_view alias, std::string_view czak);
// The header found by CZAK in a work area that holds no row of anyone (one
// just opened), which becomes current. Null when there is none.
db::BagPtr soughtHeader(db::WorkArea& aozak, std::string_view czak);

// Rabat groups of a customer object by kind: 1 labour, 2 material on job
// orders of every order type but 9, 3 material on sales orders.
inline constexpr int kLabourGroup = 1;
inline constexpr int kMaterialGroup = 2;
inline constexpr int kSalesMaterialGroup = 3;
// Brand codes of a row or group for every brand, and of a variant of no
// brand (also 999999 there).
inline constexpr std::int64_t kEveryBrand = 999999;
inline constexpr std::int64_t kNoBrand = 999998;
// The customer's rabat group of a kind (aRabGroups 1 to iRabSkupin): the
// last one of the brand, else the last one for every brand; null when there
// is neither.
db::BagPtr customerGroup(const db::Bag* customer, int kind, std::int64_t brand);

// Whole months from a start date to a day: the day steps back one calendar
// month at a time (to the last day of a shorter month, going on from the
// date so reached) while it is later than the start, and each step that
// lands on or after the start counts. 0 for a start on that day or later.
int wholeMonths(db::Date start, db::Date today);

}  // namespace discount
