// The classes of the job-order library zak_000 that the host creates by
// name: the text placeholders and the selection of closed job orders.
#pragma once

#include "host/session/class_registry.h"

namespace joborder {

inline constexpr const char* kZakLibrary = "zak_000";

// Registers "zastupne_texty" and "vyber_zakazek_vcetne_polozek" of zak_000.
void registerSelectionClasses(host::ClassRegistry& registry);

}  // namespace joborder
