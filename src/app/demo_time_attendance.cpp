#include "app/demo_time_attendance.h"

#include "host/schema/timeattendance.h"

namespace app::demo {

TableRows mechanics() {
  return {host::schema::kMechanics,
          {"p_id", "zak_os_cislo", "zak_prijme", "zak_jmeno"},
          {
              {301, 11, "Horák", "Jan"},           // Praha
              {302, 12, "Malý", "Pavel"},          // Praha
              {303, 21, "Šimek", "Ondřej"},        // Brno
              {399, 953, "Univerzální", "mechanik"},  // the universal mechanic
          }};
}

}  // namespace app::demo
