// The demo dealership's rows for workshop time attendance: the mechanics
// whose personal numbers the demo positions' slots hold.
#pragma once

#include "app/demo_data.h"

namespace app::demo {

TableRows mechanics();

}  // namespace app::demo
