#include "host/testing/test_host.h"

#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/session/error_handler.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"

namespace host::testing {

db::DateTime testNow() { return db::DateTime::of(db::Date::ymd(2026, 3, 10), 9, 15, 0); }

Host makeTestHost(const std::filesystem::path& root, TestHostOptions options) {
  auto classes = std::make_shared<ClassRegistry>();
  framework::registerFrameworkClasses(*classes);
  framework::registerFrameworkServices(*classes);
  if (options.classes) options.classes(*classes);
  HostParts parts;
  parts.goLn = std::make_shared<MessageLibrary>();
  parts.goEr = std::make_shared<ErrorHandler>();
  parts.ui = std::move(options.ui);
  parts.classes = classes;
  parts.clock = options.clock ? std::move(options.clock) : std::make_shared<ManualClock>(testNow());
  parts.createTables = options.createTables;
  return makeHost(root, parts);
}

void insertRow(db::DataSession& ds, std::string_view path, Row fields) {
  auto& wa = ds.use(path, "_fixture", {.select = false});
  auto row = wa.blankBag();
  for (const auto& [name, value] : fields) row->set(name, value);
  wa.append(*row);
  ds.close("_fixture");
}

db::Value storedValue(db::Engine& engine, std::string_view path, std::string_view keyField, const db::Value& key,
                      std::string_view field) {
  int id = engine.createSession();
  auto& other = engine.session(id);
  auto& wa = other.use(path, "t");
  db::Value result;
  for (wa.goTop(); !wa.eof(); wa.skip())
    if (wa.get(keyField) == key) result = wa.get(field);
  engine.releaseSession(id);
  return result;
}

int errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const db::Error& e) {
    return e.number();
  }
  return 0;
}

}  // namespace host::testing
