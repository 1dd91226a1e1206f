#include "host/framework/class_lib.h"

#include <memory>

#include "host/framework/data_object.h"
#include "host/framework/error_writer.h"
#include "host/framework/mlt_manager.h"
#include "host/session/errors.h"
#include "host/session/host.h"

namespace host::framework {

void registerFrameworkClasses(ClassRegistry& registry) {
  registry.add(names::kZapisError, names::kComKrsTools, [] { return std::make_shared<com_zapis_error>(); });
  registry.add(names::kMltManager, names::kComKrsTools, [] { return std::make_shared<com_mlt_manager>(); });
  registry.add(names::kOldZapisError, names::kKrsTools, [] { return std::make_shared<krs_zapis_error>(); });
  registry.add(names::kClassLib, names::kClassLibLibrary, [] { return std::make_shared<krs_class_lib>(); });
  // The data object, in the common library and in the older one.
  registry.add("_com_data", names::kComKrsTools, [] { return std::make_shared<com_data>(); });
  registry.add("data", names::kKrsTools, [] { return std::make_shared<com_data>(); });
}

db::ObjectPtr createFrameworkObject(std::string_view className, std::string_view library) {
  auto* h = currentHost();
  if (h && h->classes) return h->classes->create(className, library);
  static const ClassRegistry carried = [] {
    ClassRegistry r;
    registerFrameworkClasses(r);
    return r;
  }();
  return carried.create(className, library);
}

void notAnObject(const char* member) {
  ErrorInfo e;
  e.number = 1924;  // the host's error of a member that is not an object
  e.message = std::string(member) + " is not an object";
  throw HostError(std::move(e));
}

}  // namespace host::framework
