#include "reports/veact/classes.h"

#include <memory>

#include "frame/module.h"
#include "reports/veact/veact_020.h"

namespace reports::veact {

void registerVeactClasses(host::ClassRegistry& registry) {
  registry.add(frame::classes::kVeact, frame::classes::kVeactLib, [] { return std::make_shared<veact_020>(); });
}

}  // namespace reports::veact
