#include "timeattendance/classes.h"

#include <memory>

#include "timeattendance/custimepro.h"
#include "timeattendance/custimepro_obecne.h"

namespace timeattendance {

void registerTimeAttendanceClasses(host::ClassRegistry& registry) {
  registry.add("custimepro", kTimeProLibrary, [] { return std::make_shared<custimepro>(); });
  registry.add("custimepro_obecne", kTimeProLibrary, [] { return std::make_shared<custimepro_obecne>(); });
}

}  // namespace timeattendance
