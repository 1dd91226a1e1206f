// The batch request of the PRISM jobs (Davky\Davka.txt of the work folder):
// one line holding DAVKA_OD and a date, one holding DAVKA_DO and a date, in
// any case, with ":", "=" and blanks around them; a later line overrides an
// earlier one, a line whose date cannot be read is passed over.
//
//   auto asked = readBatchRequest(text);
//   if (asked.valid()) { dDatumOD = asked.from; dDatumDO = asked.to; }
#pragma once

#include <string_view>

#include "host/db/value.h"

namespace reports::prism {

struct BatchRequest {
  host::db::Date from, to;
  // Both dates given, and the end not before the start.
  bool valid() const { return !from.isEmpty() && !to.isEmpty() && !(to < from); }
};

// Dates in the host's date format.
BatchRequest readBatchRequest(std::string_view text);

}  // namespace reports::prism
