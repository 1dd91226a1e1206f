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

// Whole months from a start date to a day: the day steps back one calendar
// month at a time (to the last day of a shorter month, going on from the
// date so reached) while it is later than the start, and each step that
// lands on or after the start counts. 0 for a start on that day or later.
int wholeMonths(db::Date start, db::Date today);

}  // namespace discount
