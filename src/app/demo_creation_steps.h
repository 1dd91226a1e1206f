// The demo dealership's settings for the steps of creating a job order: a
// variant of brand 5 and the Brno branch keeping brand-5 job-order texts in
// their own record, a variant whose mandatory cost centre is chosen from a
// list of its own, and a variant with a default end customer.
#pragma once

#include <vector>

#include "app/demo_data.h"

namespace app::demo {

std::vector<TableRows> creationStepSettings();

}  // namespace app::demo
