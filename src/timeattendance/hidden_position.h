// Writing hidden time positions: rows of a job order's labour positions that
// carry one mechanic's clocked time and nothing to charge, known by their code
// (host::schema::isHiddenPosition).
#pragma once

#include <cstdint>
#include <string>

#include "host/db/db.h"
#include "host/schema/joborders.h"

namespace timeattendance {

// What a new hidden time position carries.
struct HiddenTime {
  std::string czak;            // the job order
  std::int64_t mechanic = 0;   // his personal number
  host::db::Date day;          // the day of the time
  double time = 0;             // the clocked time
};

// Appends a hidden time position with the id given to the position work
// area (buffered or not, as the work area is); the work area stands on it
// afterwards. Every field it does not name is blank.
void appendHiddenPosition(host::db::WorkArea& positions, std::int64_t id, const HiddenTime& t);

// Appends a link row (real position id, or 0 for the job order as a whole,
// and the hidden position's id) to the link table.
void appendHiddenLink(host::db::WorkArea& links, std::int64_t realId, std::int64_t hiddenId);

}  // namespace timeattendance
