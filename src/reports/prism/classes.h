// The classes of the PRISM library that the host creates by name.
#pragma once

#include "host/session/class_registry.h"

namespace reports::prism {

// Registers the library's classes with the class factory: the extract
// prism_020 and the bookings feed prism_020_job in their libraries, the
// period dialog in the extract's library, the settings form under its name,
// and the order-list provider in its library with the stand-in order list
// ("frmorderlist" in "orderlist").
void registerPrismClasses(host::ClassRegistry& registry);

}  // namespace reports::prism
