/*
 * Puts zak_tvorba into the host's class registry with a factory that makes a new object per call.
 */
#include "joborder/create/classes.h"

#include <memory>

#include "joborder/create/choices.h"
#include "joborder/create/zak_tvorba.h"

namespace joborder {

void registerCreationClasses(host::ClassRegistry& registry) {
  registry.add(kCreationClass, kJobOrderLibrary, [] { return std::make_shared<zak_tvorba>(); });
}

}  // namespace joborder
