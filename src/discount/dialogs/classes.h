// The classes of the discount dialogs that the host creates by name.
#pragma once

#include "host/session/class_registry.h"

namespace discount::dialogs {

// Registers the library's classes with the class factory: the chooser
// frmvybratslevu in the engine's class library.
void registerDialogClasses(host::ClassRegistry& registry);

}  // namespace discount::dialogs
