// The classes of the time-attendance library that the host creates by name.
#pragma once

#include "host/session/class_registry.h"

namespace timeattendance {

// Registers the library's classes with the class factory: custimepro and
// custimepro_obecne of the time-attendance library.
void registerTimeAttendanceClasses(host::ClassRegistry& registry);

}  // namespace timeattendance
