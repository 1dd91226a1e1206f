// The class library of the job-order services: the operation info, the
// selection, job-order creation and the items' classes register under it.
#pragma once

namespace joborder {

inline constexpr const char* kJobOrderLibrary = "zak_000";

}  // namespace joborder
